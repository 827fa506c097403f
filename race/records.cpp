// race/records.cpp — the track catalogue, records.bin and the players' .rcd.
#include "records.h"
#include "carcatalogue.h"
#include "championship.h"
#include "drivers.h"
#include "ghostfile.h"

#include "datafile.h"
#include "dataconst.h"
#include "fatal.h"
#include "folders.h"
#include "options.h"
#include "racefiles.h"
#include "raceend.h"
#include "routes.h"
#include "fixmath.h"
#include "paths.h"
#include "win32_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Builds the track catalogue from the folders on disk and keeps two kinds of records, the tables
// each track shares between players and one file per player and track. Catalogue entries are found
// by index, folder, full name or id, and the current track decides where the players' files go.
// Loading checks what a file held before the tables take it, and saving a track's records first
// merges what another running game wrote meanwhile. Results enter the tables in memory through the
// insert and update functions and reach the disk only through the save functions. Nothing is saved
// to the track's tables while a valid replay is loaded.
tdstTrackCatalogue g_a_stTracks = {};
// The catalogue index of each championship race, filled from the track ids below once the
// catalogue is read.
uint8_t g_a_ucChampionshipOrder[k_lNbChampionshipRaces] = {};

namespace {

constexpr uint32_t k_ulTrackRecordsKey = fn_ulDataKindKey(k_lKindTrackRecords);
constexpr uint32_t k_ulPlayerRecordKey = fn_ulNamedDataSetKey(E_NAMED_PLAYER_RECORD);
// Track ids in race order: race 0 runs on the track with id 4, race 1 on id 5.
constexpr int32_t k_a_lChampionshipIds[] = {4, 5, 2, 3, 1, 6, 7};
// Kind k's table lies at k_a_lKindSlot[k] × 360: kind 1 first, then 0, 3, 4, 5, 2.
constexpr int32_t k_a_lKindSlot[k_lNbRecordKinds] = {1, 0, 5, 2, 3, 4};
// 3.6 as 16.16: metres per second to km/h.
constexpr int64_t k_llKmhFactor = 235930;

// Cut to the field's size, as the stored layout has it.
template <size_t N>
void fn_vCopyText(char (&szDestination)[N], const char* szSource)
{
    // Leaves room for the terminator. A null source gives an empty text.
    const size_t ulLength = szSource ? std::min(std::strlen(szSource), N - 1) : 0;
    std::memcpy(szDestination, szSource ? szSource : "", ulLength);
    szDestination[ulLength] = '\0';
}

void fn_vAddTrackFolders(const char* szPattern)
{
    WIN32_FIND_DATAA stFound;
    HANDLE h = FindFirstFileA(szPattern, &stFound);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        if (g_a_stTracks.ucCount >= k_lMaxTracks) break;
        // Plain files and names starting with a dot, among them the "." and ".." entries, are
        // passed over. The continue still goes through FindNextFileA, so the search moves on.
        if (!(stFound.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || stFound.cFileName[0] == '.') continue;
        // A longer name could only be stored cut, and would then no longer lead to its folder.
        if (std::strlen(stFound.cFileName) >= sizeof(tdstTrack::szFolderName)) {
            fn_p_vDebugTrace("Track catalogue: folder name too long");
            continue;
        }
        // The comparison ignores case, so one folder never gets two entries.
        if (fn_bTrackFolderExists(stFound.cFileName)) continue;
        tdstTrack& st = g_a_stTracks.a_stTracks[g_a_stTracks.ucCount++];
        fn_vCopyText(st.szFolderName, stFound.cFileName);
    } while (FindNextFileA(h, &stFound));
    FindClose(h);
}

// Files kept as ".bad" this run, each told to the player once.
std::vector<std::string> s_a_szKeptShown;

// A player's file the game refused stays readable as "<name>.bad" beside
// the new one a save will put in its place, and the player is told once.
void fn_vKeepRefusedFile(const char* szFolder, const char* szName, const char* szWhy)
{
    const std::string szPath = std::string(szFolder) + szName;
    FILE* p_stFile = w32_fopen(szPath.c_str(), "rb");
    // Nothing can be kept if the file cannot be read, and then no message is shown either.
    if (!p_stFile) return;
    std::string szBytes;
    char a_cChunk[4096];
    for (size_t n; (n = std::fread(a_cChunk, 1, sizeof a_cChunk, p_stFile)) > 0;) szBytes.append(a_cChunk, n);
    std::fclose(p_stFile);
    // The player is told only after the copy has been written, so the message never promises a
    // file that is not there.
    if (!fn_bReplaceGameFile((szPath + ".bad").c_str(), szBytes.data(), szBytes.size())) return;
    // The copy is renewed each time, but the message for one path comes once a run.
    if (std::find(s_a_szKeptShown.begin(), s_a_szKeptShown.end(), szPath) != s_a_szKeptShown.end()) return;
    s_a_szKeptShown.push_back(szPath);
    const std::string szText = w32::fn_szFileToName(szPath) + " " + szWhy + ": Dashmoor keeps it as " + szName +
                               ".bad and saves the records anew beside it.";
    fn_vShowGameBox(szText.c_str(), "Dashmoor", E_BOX_INFORMATION);
}

constexpr char k_szDamaged[] = "is damaged";

// Average speed in km/h (16.16) from laps × lap length over a race time.
int32_t fn_lAverageSpeed(int32_t lLaps, int32_t lLapLength, int32_t lRaceTime)
{
    // A race time of zero or less would break the division, so it gives no speed.
    if (lRaceTime < 1) return 0;
    // Lengths and times are both 16.16, and the shift restores the fraction the division removes.
    // Three laps of 4000 m in 300 s give 40 m/s, which the factor turns into 144 km/h.
    const int64_t llMetresPerSecond = (int64_t(lLaps) * lLapLength << 16) / lRaceTime;
    return int32_t((llMetresPerSecond * k_llKmhFactor) >> 16);
}

} // namespace

int32_t fn_lRecordTableOffset(int32_t lKind)
{
    // Kind 2 has slot 5 and so starts at byte 1800. An unknown kind gives -1, which must not be
    // used as an offset.
    return lKind >= 0 && lKind < k_lNbRecordKinds ? k_a_lKindSlot[lKind] * 360 : -1;
}

void fn_vLoadTrackCatalogue()
{
    // Starting from an empty catalogue lets the function be called again. Pointers to tracks taken
    // earlier then refer to whatever is loaded into those places.
    g_a_stTracks = tdstTrackCatalogue{};
    fn_vAddTrackFolders("Databin\\Tracks\\*");
    for (int32_t t = 0; t < g_a_stTracks.ucCount; ++t) {
        tdstTrack& st = g_a_stTracks.a_stTracks[t];
        fn_vSetTrackFolders(st.szFolderName);
        fn_bReadTrkInfoBin(&st);
        fn_vLoadTrackRecords(&st);
    }
    for (int32_t i = 0; i < k_lNbChampionshipRaces; ++i) {
        const int32_t lIndex = i < int32_t(std::size(k_a_lChampionshipIds)) ? fn_lFindTrackById(k_a_lChampionshipIds[i]) : -1;
        // A race whose track is not installed, or that has no id in the list, falls back to
        // catalogue entry 0.
        g_a_ucChampionshipOrder[i] = uint8_t(lIndex < 0 ? 0 : lIndex);
    }
    // An empty catalogue leaves the current track null, so its users have to test it.
    g_a_stTracks.p_stCurrentTrack = g_a_stTracks.ucCount ? &g_a_stTracks.a_stTracks[0] : nullptr;
}

int32_t fn_lMenuTrackCount()
{
    return g_a_stTracks.ucCount;
}

const char* fn_szMenuTrackFolder(int32_t lIndex)
{
    // Gives an empty text rather than null for an index out of range.
    if (lIndex < 0 || lIndex >= fn_lMenuTrackCount()) return "";
    return g_a_stTracks.a_stTracks[lIndex].szFolderName;
}

int32_t fn_lGetCourseLength(int32_t lCourse)
{
    if (lCourse < 0 || lCourse >= k_lMaxMainRoutes) return 0;
    const tdstRoute& stRoute = g_a_stRoutes[lCourse];
    if (!stRoute.p_stPoints || stRoute.lNbPoints < 2) return 0;
    int64_t llLength = 0;
    for (int32_t i = 0; i < stRoute.lNbPoints; ++i) {
        const tdstVector3D& a = stRoute.p_stPoints[i].stPosition;
        // The modulo joins the last point to the first, since the course is a closed loop.
        const tdstVector3D& b = stRoute.p_stPoints[(i + 1) % stRoute.lNbPoints].stPosition;
        // Whole 1/256 metres keep the squares of long segments inside 64 bits.
        const int64_t dx = (int64_t(b.x) - a.x) >> 8, dy = (int64_t(b.y) - a.y) >> 8, dz = (int64_t(b.z) - a.z) >> 8;
        // The root is in 1/256 metres and the shift brings it back to 16.16. A segment of 10 m is
        // 655360, becomes 2560 for the squares and ends as 655360 again.
        llLength += fn_llISqrt(dx * dx + dy * dy + dz * dz) << 8;
    }
    // A 16.16 length in 32 bits ends just below 32768 m, so longer courses are held at that limit
    // instead of wrapping to a negative length.
    return int32_t(std::min<int64_t>(llLength, INT32_MAX));
}

// A race number out of range gives 0, which is also a valid track index.
int32_t fn_lChampionshipTrack(int32_t lRace)
{
    return lRace >= 0 && lRace < k_lNbChampionshipRaces ? g_a_ucChampionshipOrder[lRace] : 0;
}

int32_t fn_lFindTrackByFolder(const char* szName)
{
    for (int32_t t = 0; szName && t < g_a_stTracks.ucCount; ++t)
        if (strcasecmp(g_a_stTracks.a_stTracks[t].szFolderName, szName) == 0) return t;
    // No match gives 0, the same as a match on the first track. Ask fn_bTrackFolderExists first
    // where the difference matters.
    return 0;
}

int32_t fn_lFindTrackByFullName(const char* szName)
{
    for (int32_t t = 0; szName && t < g_a_stTracks.ucCount; ++t)
        if (strcasecmp(g_a_stTracks.a_stTracks[t].szFullName, szName) == 0) return t;
    // As with folders, 0 can mean the first track or no match, and fn_bTrackFullNameExists tells
    // them apart.
    return 0;
}

bool fn_bTrackFolderExists(const char* szName)
{
    for (int32_t t = 0; szName && t < g_a_stTracks.ucCount; ++t)
        if (strcasecmp(g_a_stTracks.a_stTracks[t].szFolderName, szName) == 0) return true;
    return false;
}

bool fn_bTrackFullNameExists(const char* szName)
{
    for (int32_t t = 0; szName && t < g_a_stTracks.ucCount; ++t)
        if (strcasecmp(g_a_stTracks.a_stTracks[t].szFullName, szName) == 0) return true;
    return false;
}

tdstTrack* fn_p_stGetTrackByFolder(const char* szName)
{
    // The existence test comes first because the index alone cannot report a miss.
    return fn_bTrackFolderExists(szName) ? &g_a_stTracks.a_stTracks[fn_lFindTrackByFolder(szName)] : nullptr;
}

int32_t fn_lFindTrackById(int32_t lId)
{
    for (int32_t t = 0; t < g_a_stTracks.ucCount; ++t)
        if (g_a_stTracks.a_stTracks[t].lId == lId) return t;
    // Unlike the name lookups, this one reports a miss as -1, so id lookups need no separate test.
    return -1;
}

tdstTrack* fn_p_stGetTrackById(int32_t lId)
{
    const int32_t lIndex = fn_lFindTrackById(lId);
    return lIndex < 0 ? nullptr : &g_a_stTracks.a_stTracks[lIndex];
}

// Turns a player or folder name into one that can stand in a path. "a/b" becomes "a%2Fb" and ".x"
// becomes "%2Ex".
void fn_vPlainFileName(const char* szName, char* szDestination, size_t ulSize)
{
    if (!szDestination || ulSize == 0) return;
    std::string szPlain;
    for (const char* p = szName ? szName : ""; *p; ++p) {
        // Taken as unsigned, since a byte above 0x7F could otherwise be negative, pass for a
        // control character and print as more than two hex digits.
        const unsigned char uc = static_cast<unsigned char>(*p);
        // What cannot stand in a file name is written as %XX, never dropped:
        // two names never share a file, and a leading dot never climbs.
        const bool bEscape = uc < 0x20 || uc == 0x7F || std::strchr("%\\/:*?\"<>|", uc) || (uc == '.' && p == szName);
        if (bEscape) {
            char a_cCode[4];
            std::snprintf(a_cCode, sizeof a_cCode, "%%%02X", uc);
            szPlain += a_cCode;
        } else {
            szPlain += char(uc);
        }
    }
    // A null or empty name still needs a file, so it gets this fixed one.
    if (szPlain.empty()) szPlain = "player";
    // A name too long for the buffer is cut before an escape, never inside one.
    size_t ulKeep = std::min(szPlain.size(), ulSize - 1);
    // Looks at the last two kept characters for the start of a cut escape. With room for four,
    // "ab%2Fc" would end as "ab%2", so the cut moves back and leaves "ab". The test can trust any
    // percent sign, because one in the name itself is escaped as well.
    for (size_t i = ulKeep > 2 ? ulKeep - 2 : 0; i < ulKeep; ++i) {
        if (szPlain[i] == '%') ulKeep = i;
    }
    std::memcpy(szDestination, szPlain.data(), ulKeep);
    szDestination[ulKeep] = '\0';
}

namespace {

// The file name players' names had before they were escaped: only a name
// that lost nothing then still finds its file that way.
bool fn_bOldFileName(const char* szName, char* szDestination, size_t ulSize)
{
    // These names could not be used as they stood, so no old file is looked for.
    if (!szName || !*szName || *szName == '.' || std::strpbrk(szName, "\\/:")) return false;
    // A result as long as the buffer or longer means the name was cut, and a cut name could match
    // another player's file.
    return std::snprintf(szDestination, ulSize, "%s.rcd", szName) < int(ulSize);
}

} // namespace

void fn_vGetPlayerRecordFolder(const tdstTrack* p_stTrack, char* szDestination, size_t ulSize)
{
    char szFolder[100];
    // A null track passes an empty name, which comes back as "player", so the path always has a
    // folder in its last part.
    fn_vPlainFileName(p_stTrack ? p_stTrack->szFolderName : "", szFolder, sizeof szFolder);
    std::snprintf(szDestination, ulSize, "playerdata\\records\\%s\\", szFolder);
}

void fn_vLoadTrackRecords(tdstTrack* p_stTrack)
{
    if (!p_stTrack) return;
    char szFolder[160];
    fn_vGetPlayerRecordFolder(p_stTrack, szFolder, sizeof szFolder);
    fn_vSetDataDirectory(szFolder);
    // When no file can be opened the track starts with empty tables, unlike the damaged file
    // below, which leaves them alone.
    if (!fn_bOpenDataFile(k_lKindTrackRecords, k_ulTrackRecordsKey)) {
        std::memset(p_stTrack->a_ucRecordTables, 0, sizeof p_stTrack->a_ucRecordTables);
        std::memset(p_stTrack->a_ucResultTables, 0, sizeof p_stTrack->a_ucResultTables);
        return;
    }
    // Both parts are read into buffers of their own, so a file that ends early cannot leave the
    // track with one new and one old table.
    std::vector<uint8_t> a_ucRecords(k_lTrackRecordTablesSize), a_ucResults(k_lTrackResultTablesSize);
    const bool bOk = fn_bReadDataFile(a_ucRecords.data(), k_lTrackRecordTablesSize) &&
                     fn_bReadDataFile(a_ucResults.data(), k_lTrackResultTablesSize);
    fn_vCloseDataFile();
    if (!bOk) {
        // A file cut short is refused whole: the tables keep what they held,
        // and the file's bytes are kept beside it before a save replaces it.
        fn_p_vDebugTrace("records.bin cut short: refused");
        fn_vKeepRefusedFile(szFolder, g_a_szDataFileNames[k_lKindTrackRecords], k_szDamaged);
        return;
    }
    std::memcpy(p_stTrack->a_ucRecordTables, a_ucRecords.data(), a_ucRecords.size());
    std::memcpy(p_stTrack->a_ucResultTables, a_ucResults.data(), a_ucResults.size());
    // Names end inside their fields and counts stay within the tables,
    // whatever the file held.
    auto* a_stEntries = reinterpret_cast<tdstRecordEntry*>(p_stTrack->a_ucRecordTables);
    for (int32_t i = 0; i < k_lNbRecordKinds * k_lRecordEntries; ++i) a_stEntries[i].szName[31] = '\0';
    auto* a_stBlocks = reinterpret_cast<tdstResultBlock*>(p_stTrack->a_ucResultTables);
    // One block for each mix of mirror and reverse, in the order fn_p_stGetResultBlock uses.
    for (int32_t b = 0; b < 4; ++b) {
        tdstResultBlock& st = a_stBlocks[b];
        // The counts bound later loops over the entries, so a value outside 0 to k_lRecordEntries
        // must not get through.
        st.lNbChampionship = std::clamp<int32_t>(st.lNbChampionship, 0, k_lRecordEntries);
        st.lNbSingle = std::clamp<int32_t>(st.lNbSingle, 0, k_lRecordEntries);
        for (auto& stEntry : st.a_stChampionship) stEntry.szName[35] = '\0';
        for (auto& stEntry : st.a_stSingle) stEntry.szName[31] = stEntry.szCarName[255] = '\0';
    }
}

namespace {

// The entries of two tables in one, best first, each entry once, at most
// ten: ours before theirs where they rank alike.
template <typename T, typename Before>
int32_t fn_lMergeEntries(T* a_stOurs, int32_t lOurs, const T* a_stTheirs, int32_t lTheirs, Before fn_bBefore)
{
    // Works on a copy, as the result is written back over a_stOurs. That table must have room for
    // k_lRecordEntries entries, even if fewer are in use.
    std::vector<T> a_st(a_stOurs, a_stOurs + lOurs);
    for (int32_t i = 0; i < lTheirs; ++i) {
        const T& st = a_stTheirs[i];
        // Entries already saved by this game come back from the file. Comparing their bytes keeps
        // them from doubling at every save.
        if (std::none_of(a_st.begin(), a_st.end(), [&](const T& o) { return std::memcmp(&o, &st, sizeof st) == 0; }))
            a_st.push_back(st);
    }
    // The stable sort is what keeps ours first among equals, since ours were put in first.
    std::stable_sort(a_st.begin(), a_st.end(), fn_bBefore);
    const int32_t lKept = std::min<int32_t>(int32_t(a_st.size()), k_lRecordEntries);
    // Places beyond the kept entries are cleared, and in the record tables a value of 0 marks the
    // end.
    for (int32_t i = 0; i < k_lRecordEntries; ++i) a_stOurs[i] = i < lKept ? a_st[size_t(i)] : T{};
    return lKept;
}

// What another game saved into the same records.bin since this one read it
// joins this one's tables before they replace the file.
void fn_vMergeSavedTrackRecords(tdstTrack* p_stTrack)
{
    // With no file yet there is nothing to join, and this game's tables are saved as they are.
    if (!fn_bOpenDataFile(k_lKindTrackRecords, k_ulTrackRecordsKey)) return;
    std::vector<uint8_t> a_ucRecords(k_lTrackRecordTablesSize), a_ucResults(k_lTrackResultTablesSize);
    const bool bOk = fn_bReadDataFile(a_ucRecords.data(), k_lTrackRecordTablesSize) &&
                     fn_bReadDataFile(a_ucResults.data(), k_lTrackResultTablesSize);
    fn_vCloseDataFile();
    if (!bOk) return;
    for (int32_t lKind = 0; lKind < k_lNbRecordKinds; ++lKind) {
        auto* a_stOurs = reinterpret_cast<tdstRecordEntry*>(p_stTrack->a_ucRecordTables + fn_lRecordTableOffset(lKind));
        tdstRecordEntry a_stTheirs[k_lRecordEntries];
        std::memcpy(a_stTheirs, a_ucRecords.data() + fn_lRecordTableOffset(lKind), sizeof a_stTheirs);
        auto fn_lCount = [](const tdstRecordEntry* a_st) {
            // The first value of 0 ends a table, so the entries in use are counted up to there.
            int32_t n = 0;
            while (n < k_lRecordEntries && a_st[n].lValue != 0) ++n;
            return n;
        };
        // Done before the merge so that these names have the same bytes as the ones
        // fn_vLoadTrackRecords cleaned, or equal entries would not be recognised.
        for (auto& st : a_stTheirs) st.szName[31] = '\0';
        fn_lMergeEntries(a_stOurs, fn_lCount(a_stOurs), a_stTheirs, fn_lCount(a_stTheirs),
                         [lKind](const tdstRecordEntry& a, const tdstRecordEntry& b) {
                             return fn_bRanksBefore(a.lValue, b.lValue, lKind);
                         });
    }
    auto* a_stOurs = reinterpret_cast<tdstResultBlock*>(p_stTrack->a_ucResultTables);
    for (int32_t b = 0; b < 4; ++b) {
        tdstResultBlock stTheirs;
        std::memcpy(&stTheirs, a_ucResults.data() + size_t(b) * sizeof stTheirs, sizeof stTheirs);
        tdstResultBlock& stOurs = a_stOurs[b];
        // The counts come straight from the file and must be bounded before the merge reads that
        // many entries.
        const int32_t lTheirsSingle = std::clamp<int32_t>(stTheirs.lNbSingle, 0, k_lRecordEntries);
        const int32_t lTheirsChampionship = std::clamp<int32_t>(stTheirs.lNbChampionship, 0, k_lRecordEntries);
        for (auto& st : stTheirs.a_stSingle) st.szName[31] = st.szCarName[255] = '\0';
        for (auto& st : stTheirs.a_stChampionship) st.szName[35] = '\0';
        stOurs.lNbSingle = fn_lMergeEntries(
            stOurs.a_stSingle, std::clamp<int32_t>(stOurs.lNbSingle, 0, k_lRecordEntries), stTheirs.a_stSingle,
            lTheirsSingle,
            [](const tdstSingleRaceResultEntry& a, const tdstSingleRaceResultEntry& b) { return a.lBestLap < b.lBestLap; });
        stOurs.lNbChampionship = fn_lMergeEntries(
            stOurs.a_stChampionship, std::clamp<int32_t>(stOurs.lNbChampionship, 0, k_lRecordEntries),
            stTheirs.a_stChampionship, lTheirsChampionship,
            [](const tdstChampionshipResultEntry& a, const tdstChampionshipResultEntry& b) { return a.lPrize > b.lPrize; });
    }
}

} // namespace

void fn_vSaveTrackRecords(tdstTrack* p_stTrack)
{
    if (!p_stTrack) return;
    // No records are taken from a replay.
    if (g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_VALID) return;
    char szFolder[160];
    fn_vGetPlayerRecordFolder(p_stTrack, szFolder, sizeof szFolder);
    fn_bCreateDirectoryPath(szFolder);
    // Both the merge and the write below open records.bin in this directory, so it has to be set
    // before either.
    fn_vSetDataDirectory(szFolder);
    // Two games on one player's folder: each reads the other's save under
    // the folder's lock before it writes its own.
    std::string szHost;
    w32::fn_bMapWritePath((std::string(szFolder) + g_a_szDataFileNames[k_lKindTrackRecords]).c_str(), szHost);
    // Held until the function returns, which covers both the read and the write. Released in
    // between, another game could save there and lose its entries.
    w32::tdstFolderLock oFolder(szHost);
    // Changes the tables in memory too, so this game also shows the other's entries from here on.
    fn_vMergeSavedTrackRecords(p_stTrack);
    if (!fn_bCreateDataFile(k_lKindTrackRecords, k_ulTrackRecordsKey)) return;
    fn_lWriteDataFile(p_stTrack->a_ucRecordTables, k_lTrackRecordTablesSize);
    fn_lWriteDataFile(p_stTrack->a_ucResultTables, k_lTrackResultTablesSize);
    fn_vCloseDataFile();
}

bool fn_bRanksBefore(int32_t lA, int32_t lB, int32_t lKind)
{
    // Kinds 0 and 1 are better when smaller, the others when larger. Equal values rank before each
    // other in neither direction, as a sort requires.
    return lKind <= 1 ? lA < lB : lA > lB;
}

// Returns true only when the entry takes first place. An entry placed lower is stored, but returns
// false like a refused one.
bool fn_bInsertRecordEntry(const char* szName, int32_t lValue, tdstRecordEntry* p_stTable, int32_t lKind)
{
    if (!p_stTable) return false;
    const tdstRecordEntry& stLast = p_stTable[k_lRecordEntries - 1];
    // Only a full table can refuse, and only a value worse than its last entry. A value equal to
    // the last one still gets in.
    if (stLast.lValue != 0 && fn_bRanksBefore(stLast.lValue, lValue, lKind)) return false;
    int32_t lPlace = 0;
    // Stops at the first entry that is not strictly better, so a new equal value goes ahead of the
    // old one. In a kind 0 table of 60 and 62, another 62 takes place 1.
    while (lPlace < k_lRecordEntries && p_stTable[lPlace].lValue != 0 &&
           fn_bRanksBefore(p_stTable[lPlace].lValue, lValue, lKind))
        ++lPlace;
    // Moves from the bottom up so that no entry is overwritten before it is copied. In a full
    // table the last one drops out.
    for (int32_t i = k_lRecordEntries - 1; i > lPlace; --i) p_stTable[i] = p_stTable[i - 1];
    p_stTable[lPlace] = tdstRecordEntry{};
    p_stTable[lPlace].lValue = lValue;
    fn_vCopyText(p_stTable[lPlace].szName, szName);
    return lPlace == 0;
}

tdstResultBlock* fn_p_stGetResultBlock(tdstTrack* p_stTrack)
{
    if (!p_stTrack) return nullptr;
    // Normal is 0, reverse 1, mirror 2 and mirrored reverse 3.
    const int32_t lIndex = 2 * g_stGameMode.bMirror + g_stGameMode.bReverse;
    return reinterpret_cast<tdstResultBlock*>(p_stTrack->a_ucResultTables) + lIndex;
}

// Returns null when the racer cannot have a result: not human, in a replay or without a finished
// lap. Otherwise the block comes back even if nothing was added, so a non-null result does not
// mean a new entry.
tdstResultBlock* fn_vUpdateTrackResults(int32_t lRacer, tdstTrack* p_stTrack)
{
    if (lRacer < 0 || lRacer >= k_lMaxRacers || !p_stTrack) return nullptr;
    const tdstRacer& stRacer = Table_Joueurs.a_stRacer[lRacer];
    const tdstPilot* p_stPilot = stRacer.p_stPilot;
    if ((stRacer.ucKind & k_ucRacerKindMask) != RACER_HUMAN || !p_stPilot) return nullptr;
    if (g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_VALID) return nullptr;
    const int32_t lLapsDone = fn_lRacerLapsDone(lRacer), lRaceTime = fn_lRacerRaceTime(lRacer);
    if (lLapsDone < 1) return nullptr;
    tdstResultBlock* p_stBlock = fn_p_stGetResultBlock(p_stTrack);
    // Stored inverted: 0 marks the racer at this machine, 1 any other.
    const int32_t lNotLocal = &stRacer == Table_Joueurs.p_stCurrentRacer ? 0 : 1;
    if (g_stGameMode.eGameMode == GAMEMODE_ARCADE) {
        // A lap time of zero or less means no lap was timed, and it would otherwise rank first.
        if (p_stPilot->lBestLap <= 0) return p_stBlock;
        const int32_t lCount = p_stBlock->lNbSingle < 0 ? 0 : std::min<int32_t>(p_stBlock->lNbSingle, k_lRecordEntries);
        // The search passes equal laps, so here an older result stays ahead of a new equal one,
        // unlike in fn_bInsertRecordEntry.
        int32_t lPlace = 0;
        while (lPlace < lCount && p_stBlock->a_stSingle[lPlace].lBestLap <= p_stPilot->lBestLap) ++lPlace;
        if (lPlace >= k_lRecordEntries) return p_stBlock;
        for (int32_t i = k_lRecordEntries - 1; i > lPlace; --i) p_stBlock->a_stSingle[i] = p_stBlock->a_stSingle[i - 1];
        tdstSingleRaceResultEntry& st = p_stBlock->a_stSingle[lPlace];
        // Clears what the shifted entry left, such as the end of a longer name. The merge compares
        // whole entries by their bytes, so leftovers would make equal ones differ.
        st = tdstSingleRaceResultEntry{};
        fn_vCopyText(st.szName, p_stPilot->szName);
        st.lBestLap = p_stPilot->lBestLap;
        st.lRaceTime = lRaceTime;
        fn_vCopyText(st.szCarName, p_stPilot->p_stCar ? p_stPilot->p_stCar->szFolder : "");
        st.ucDifficulty = uint8_t(g_stGameMode.ucDifficulty);
        st.ucHumans = Table_Joueurs.ucHumans;
        st.lNitroUsed = p_stPilot->lNitroUsed;
        st.lNotLocal = lNotLocal;
        // A full table keeps its count, since the new entry pushed the last one out.
        p_stBlock->lNbSingle = std::min(lCount + 1, k_lRecordEntries);
        return p_stBlock;
    }
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP) {
        const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
        // Only a race finished under the championship's rules is ranked.
        if (!p_stResult || p_stResult->ucFinished != RESULT_FINISHED) return p_stBlock;
        const int32_t lCount =
            p_stBlock->lNbChampionship < 0 ? 0 : std::min<int32_t>(p_stBlock->lNbChampionship, k_lRecordEntries);
        // As with laps, an equal prize earned earlier keeps its place.
        int32_t lPlace = 0;
        while (lPlace < lCount && p_stBlock->a_stChampionship[lPlace].lPrize >= p_stResult->lPrize) ++lPlace;
        if (lPlace >= k_lRecordEntries) return p_stBlock;
        for (int32_t i = k_lRecordEntries - 1; i > lPlace; --i)
            p_stBlock->a_stChampionship[i] = p_stBlock->a_stChampionship[i - 1];
        tdstChampionshipResultEntry& st = p_stBlock->a_stChampionship[lPlace];
        st = tdstChampionshipResultEntry{};
        fn_vCopyText(st.szName, p_stPilot->szName);
        st.lRaceTime = lRaceTime;
        st.lBestLap = p_stPilot->lBestLap;
        st.lRadarPasses = p_stPilot->ucRadarPasses;
        std::memcpy(st.a_lRadarValues, p_stPilot->a_lBestRadarSpeeds, sizeof st.a_lRadarValues);
        std::memcpy(st.a_lRadarBonuses, p_stPilot->a_lBestRadarBonuses, sizeof st.a_lRadarBonuses);
        st.lNitroUsed = p_stPilot->lNitroUsed;
        st.lPrize = p_stResult->lPrize;
        // In a network race the average speed is worked out for the local racer alone, and the
        // others keep 0.
        if (!g_stGameMode.bNetwork || !lNotLocal)
            st.lAverageSpeed = fn_lAverageSpeed(lLapsDone, fn_lGetCourseLength(0), lRaceTime);
        st.lNotLocal = lNotLocal;
        p_stBlock->lNbChampionship = std::min(lCount + 1, k_lRecordEntries);
    }
    return p_stBlock;
}

namespace {

tdstRecordFile& fn_stRecordImage(tdstPilot* p_stPilot)
{
    static_assert(sizeof(tdstPilot::a_ucRecordImage) == sizeof(tdstRecordFile));
    // The reference points into the pilot itself, so changes to the image are kept there until
    // fn_vSaveRecordFile writes them. The assertion guards the cast against a change of either
    // size.
    return *reinterpret_cast<tdstRecordFile*>(p_stPilot->a_ucRecordImage);
}

const char* fn_szCurrentTrackFolder()
{
    return g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->szFolderName : "";
}

// Smaller wins; 0 is unset.
void fn_vKeepBetter(int32_t& lBest, int32_t lValue)
{
    if (lValue > 0 && (lBest <= 0 || lValue < lBest)) lBest = lValue;
}

} // namespace

void fn_vLoadRecordFile(tdstPilot* p_stPilot)
{
    if (!p_stPilot) return;
    tdstRecordFile& stImage = fn_stRecordImage(p_stPilot);
    char szFolder[160], szPlayer[128], szFile[136];
    fn_vGetPlayerRecordFolder(g_a_stTracks.p_stCurrentTrack, szFolder, sizeof szFolder);
    fn_vPlainFileName(p_stPilot->szName, szPlayer, sizeof szPlayer);
    std::snprintf(szFile, sizeof szFile, "%s.rcd", szPlayer);
    fn_vSetDataDirectory(szFolder);
    // Read into a local copy, so the pilot's image changes only after the contents have been
    // checked.
    tdstRecordFile st{};
    bool bOk = false;
    bool bOpened = fn_bOpenDataFileByName(szFile, k_ulPlayerRecordKey);
    // Remembers that the file was found under its old name. The next save uses the new name and
    // does not replace it, so no copy has to be kept.
    bool bOldName = false;
    // Only a missing file leads to the old name. One that exists but could not be opened must not
    // be passed over for an older one. The error code is read at once, before another call can
    // change it.
    if (!bOpened && errno == ENOENT && fn_bOldFileName(p_stPilot->szName, szFile, sizeof szFile))
        bOpened = bOldName = fn_bOpenDataFileByName(szFile, k_ulPlayerRecordKey);
    if (bOpened) {
        bOk = fn_bReadDataFile(&st, sizeof st);
        fn_vCloseDataFile();
        if (!bOk) fn_vKeepRefusedFile(szFolder, szFile, k_szDamaged);
    }
    // The comparisons below need terminated texts, which the file's bytes do not ensure.
    st.szTrack[sizeof st.szTrack - 1] = '\0';
    st.szPlayer[sizeof st.szPlayer - 1] = '\0';
    // The file must name this track and this player, whatever the case of the letters, before its
    // records are taken.
    if (bOk && strcasecmp(st.szTrack, fn_szCurrentTrackFolder()) == 0 && strcasecmp(st.szPlayer, p_stPilot->szName) == 0) {
        stImage = st;
        return;
    }
    // Another player's or another track's file under this name is kept
    // before this player's save takes the name.
    if (bOk && !bOldName) fn_vKeepRefusedFile(szFolder, szFile, "belongs to another player or track");
    // Without a matching file the player starts from empty records that already carry the names
    // the next load will check.
    stImage = tdstRecordFile{};
    fn_vCopyText(stImage.szPlayer, p_stPilot->szName);
    fn_vCopyText(stImage.szTrack, fn_szCurrentTrackFolder());
}

void fn_vSaveRecordFile(tdstPilot* p_stPilot, int32_t lRacer)
{
    if (!p_stPilot) return;
    tdstRecordFile& stImage = fn_stRecordImage(p_stPilot);
    const int32_t lRaceTime = fn_lRacerRaceTime(lRacer);
    // With no race time the pilot keeps the average speed it had.
    if (lRaceTime != 0)
        p_stPilot->lAverageSpeed = fn_lAverageSpeed(fn_lRacerLapsDone(lRacer), fn_lGetCourseLength(0), lRaceTime);
    bool bSaveGhost = false;
    switch (g_stGameMode.eGameMode) {
    case GAMEMODE_ARCADE:
        fn_vKeepBetter(stImage.lSingleBestLap, p_stPilot->lBestLap);
        fn_vKeepBetter(stImage.lSingleBestRace, lRaceTime);
        break;
    case GAMEMODE_TIMEATTACK:
        // Takes only a lap that was newly kept in this session as a single ghost.
        if (g_bNewGhostLap && (g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_SINGLE_GHOST)) {
            const int32_t lLap = fn_lKeptGhostLapTime();
            // A stored time of zero or less means none yet, so the first lap counts. A lap equal
            // to the best one replaces nothing.
            if (lLap > 0 && (stImage.lTimeAttackBestLap <= 0 || lLap < stImage.lTimeAttackBestLap)) {
                stImage.lTimeAttackBestLap = lLap;
                // Only noted here, as the ghost is written after the record file.
                bSaveGhost = true;
            }
        }
        break;
    case GAMEMODE_CHAMPIONSHIP:
        fn_vKeepBetter(stImage.lChampionshipBestLap, p_stPilot->lBestLap);
        fn_vKeepBetter(stImage.lChampionshipBestRace, lRaceTime);
        for (int32_t i = 0; i < 8; ++i) {
            // Each radar keeps its own best, so the speed and the bonus of one radar may come from
            // different races.
            stImage.a_lRadarValues[i] = std::max(stImage.a_lRadarValues[i], p_stPilot->a_lBestRadarSpeeds[i]);
            stImage.a_lRadarBonuses[i] = std::max(stImage.a_lRadarBonuses[i], p_stPilot->a_lBestRadarBonuses[i]);
        }
        break;
    default:
        break;
    }
    char szFolder[160], szPlayer[128], szFile[136];
    fn_vGetPlayerRecordFolder(g_a_stTracks.p_stCurrentTrack, szFolder, sizeof szFolder);
    fn_vPlainFileName(p_stPilot->szName, szPlayer, sizeof szPlayer);
    std::snprintf(szFile, sizeof szFile, "%s.rcd", szPlayer);
    fn_bCreateDirectoryPath(szFolder);
    fn_vSetDataDirectory(szFolder);
    // Leaving here skips the ghost as well, so no ghost is written whose lap time the record file
    // lacks.
    if (!fn_bCreateDataFileByName(szFile, k_ulPlayerRecordKey)) return;
    fn_lWriteDataFile(&stImage, sizeof stImage);
    fn_vCloseDataFile();
    if (bSaveGhost) {
        // Record ghosts sit with the track's other ghosts, where the menus list them.
        std::snprintf(szFile, sizeof szFile, "%s.rcg", szPlayer);
        fn_vSaveGhost(szFile, nullptr);
    }
}
