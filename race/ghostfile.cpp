// race/ghostfile.cpp — ghost files: saving the kept lap, loading the chosen
// ghost into the playback block, listing a track's ghosts for the menus.
#include "ghostfile.h"
#include "car.h"
#include "drivers.h"
#include "records.h"

#include "dataconst.h"
#include "datafile.h"
#include "fatal.h"
#include "options.h"
#include "win32_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

// Keeps one ghost lap in g_stReplayPlayback, which loading fills, saving writes to disk and
// listing borrows for its headers. A load reads the file into locals, checks it, and either moves
// the result into the block or sets up an empty ghost there, so the block ends up usable either
// way. A save writes that same block back in the order the loader reads it. Listing scans a
// track's folder, fills the menu's record with the fastest ghosts and deletes surplus files. It
// also blanks the playback header, so a ghost has to be loaded after a listing, not before.
tdstReplayBlock g_stReplayRecord = {};
tdstReplayBlock g_stReplayPlayback = {};
// Gates fn_vSaveGhost, which reads it but does not clear it: while it stays set, another call
// writes the ghost again.
bool g_bNewGhostLap = false;

namespace {

const char k_szTracksFolder[] = "Databin\\Tracks\\";

// Cut to the field's size, as the stored layout has it.
template <size_t N>
void fn_vCopyText(char (&szDestination)[N], const char* szSource)
{
    // A null source counts as empty text. Bytes after the terminator keep their old content, so a
    // field written to disk whole needs clearing first.
    const size_t ulLength = szSource ? std::min(std::strlen(szSource), N - 1) : 0;
    std::memcpy(szDestination, szSource ? szSource : "", ulLength);
    szDestination[ulLength] = '\0';
}

// With no current track this gives 1, so callers sizing lap tables still get one lap.
int32_t fn_lCurrentTrackLaps()
{
    return g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->lLaps : 1;
}

// The current track is a pointer into the catalogue's array, so subtracting the array's start
// gives its index.
int32_t fn_lCurrentTrackIndex()
{
    return g_a_stTracks.p_stCurrentTrack ? int32_t(g_a_stTracks.p_stCurrentTrack - g_a_stTracks.a_stTracks) : 0;
}

// Leaves the sample, event and timestamp vectors empty, not at their working size; whoever calls
// it has to fill them again, as fn_vPrepareEmptyGhost and fn_vLoadGhost do.
void fn_vClearBlock(tdstReplayBlock& st)
{
    st.stHeader = tdstGhostHeader{};
    st.a_stCars.clear();
    std::memset(st.szDriverName, 0, sizeof st.szDriverName);
    st.a_ulReserved[0] = st.a_ulReserved[1] = 0;
    st.a_stSamples.clear();
    st.a_stEvents.clear();
    st.a_lTimestamps.clear();
    st.ulSampleCursor = st.ulEventCursor = st.ulTimestampCursor = 0;
}

// A ghost with nothing recorded: the driver races alone and his first
// valid lap becomes the ghost.
void fn_vPrepareEmptyGhost()
{
    tdstReplayBlock& st = g_stReplayPlayback;
    fn_vClearBlock(st);
    // Nothing to show: participant 1 stays unseen on the grid.
    g_bShowGhostCar = false;
    st.stHeader.ucCars = 1;
    // fn_vSaveGhost refuses a block without the single-ghost flag, so it must be set here for a
    // first lap to be saved.
    st.stHeader.ulFlags = REPLAY_FLAG_SINGLE_GHOST | REPLAY_FLAG_VALID;
    st.stHeader.ucLaps = uint8_t(fn_lCurrentTrackLaps());
    st.stHeader.ulReverse = g_stGameMode.bReverse;
    st.a_stCars.resize(1);
    // At least one lap entry exists even for a lap count of 0, because fn_lKeptGhostLapTime takes
    // the time from lap 0.
    st.a_stCars[0].a_stLaps.assign(size_t(std::max(fn_lCurrentTrackLaps(), 1)), tdstGhostLap{});
    // The same sizes the loader gives a one-car ghost, so the block has equal room whether it came
    // from a file or not.
    st.a_stSamples.assign(k_lGhostMaxSamples, tdstGhostSample{});
    st.a_lTimestamps.assign(k_lGhostMaxSamples, 0);
    st.a_stEvents.assign(k_lGhostEventsPerCar, tdstGhostEvent{});
}

// Laps, cars, flags, time, samples, label and track name of the old 532-byte
// header (everything but the reverse flag, which the label tells).
void fn_vHeaderFromOld(const uint8_t* p_ucOld, tdstGhostHeader& st)
{
    // The old header is a byte-for-byte prefix of the current one. Fields beyond it keep the
    // caller's values, so the caller passes a zeroed header.
    std::memcpy(&st, p_ucOld, k_ulGhostHeaderOldSize);
    st.szTrackName[sizeof st.szTrackName - 1] = '\0';
    st.szLabel[sizeof st.szLabel - 1] = '\0';
    st.ulReverse = fn_bIsReverseGhostName(st.szLabel) ? 1 : 0;
}

// The header of an open ghost file, old or current form; false for any other
// magic or a file cut short.
bool fn_bReadGhostHeader(tdstGhostHeader& st, bool& bOld)
{
    // Sized for the current, larger header and zeroed; the old form fills only its front part.
    uint8_t a_uc[sizeof(tdstGhostHeader)] = {};
    // The magic is read alone because it decides how many header bytes follow: for the old
    // 532-byte form, 528 more.
    if (!fn_bReadDataFile(a_uc, 4)) return false;
    uint32_t ulMagic;
    std::memcpy(&ulMagic, a_uc, 4);
    bOld = ulMagic == k_ulGhostMagicOld;
    if (!bOld && ulMagic != k_ulGhostMagic) return false;
    const size_t ulSize = bOld ? k_ulGhostHeaderOldSize : sizeof(tdstGhostHeader);
    if (!fn_bReadDataFile(a_uc + 4, long(ulSize - 4))) return false;
    if (bOld) {
        fn_vHeaderFromOld(a_uc, st);
    } else {
        std::memcpy(&st, a_uc, sizeof st);
        // The text comes from a file and may lack its terminator; later copies and the reverse
        // check use strlen on it.
        st.szTrackName[sizeof st.szTrackName - 1] = '\0';
        st.szLabel[sizeof st.szLabel - 1] = '\0';
    }
    return true;
}

} // namespace

// Time of the first car's first lap in 16.16 seconds, 0 when there is none. The subtraction is
// done in 64 bits because the ends may be far apart: an end of 2147483647 and a start of -1 give
// 2147483648, which is rejected instead of wrapping negative.
int32_t fn_lKeptGhostLapTime()
{
    const tdstReplayBlock& st = g_stReplayPlayback;
    if (st.a_stCars.empty() || st.a_stCars[0].a_stLaps.empty()) return 0;
    // The times come from a file a player can swap: a lap that does not fit
    // is no lap.
    const int64_t llLap = int64_t(st.a_stCars[0].a_stLaps[0].lEnd) - st.a_stCars[0].a_stLaps[0].lStart;
    return llLap > 0 && llLap <= INT32_MAX ? int32_t(llLap) : 0;
}

// Builds the name from up to five letters of the track, one digit for the cars, the time in at
// least eight digits and the direction letter. Track "Monaco", one car and 90.5 s (5931008) in
// normal direction give "Monac105931008n.gst". The letter must stay right before the
// four-character extension, where fn_bIsReverseGhostName looks for it.
void fn_vFormatGhostFileName(const tdstGhostHeader& stHeader, bool bReverse, char* szDestination, size_t ulSize)
{
    std::snprintf(szDestination, ulSize, "%1.5s%1d%08d%c.gst", stHeader.szTrackName, stHeader.ucCars % 10,
                  stHeader.lTotalTime, bReverse ? 'r' : 'n');
}

// One minute is 0x3C0000 in 16.16 (60 x 65536). For 5931008 that leaves 1 minute and a rest of
// 1998848: 30 whole seconds and a fraction of 32768, which divided by 655 is 50, so "01:30:50".
// The largest fraction, 65535, would give 100 and is held at 99. The fixed, zero-padded width also
// lets fn_vListGhostFiles sort these texts as times.
void fn_vFormatGhostTime(int32_t lTime, bool bReverse, char* szDestination, size_t ulSize)
{
    const int32_t lMinutes = lTime / 0x3C0000;
    const int32_t lRest = lTime - lMinutes * 0x3C0000;
    // Two digits a field, as the list's column has room for.
    std::snprintf(szDestination, ulSize, "%2.2d:%2.2d:%2.2d%s", std::clamp(lMinutes, 0, 99),
                  std::clamp(lRest >> 16, 0, 59), std::clamp((lRest & 0xFFFF) / 655, 0, 99), bReverse ? " r" : "");
}

// Reads the fifth character from the end, the one before a four-character extension such as
// ".gst". Names shorter than five characters, and null, count as normal direction.
bool fn_bIsReverseGhostName(const char* szName)
{
    const size_t ulLength = szName ? std::strlen(szName) : 0;
    if (ulLength < 5) return false;
    const char c = szName[ulLength - 5];
    return c == 'r' || c == 'R';
}

// The result ends in a backslash, so callers can append a file name or search pattern directly.
void fn_vGetGhostFolder(int32_t lTrack, char* szDestination, size_t ulSize)
{
    const char* szFolder =
        lTrack >= 0 && lTrack < g_a_stTracks.ucCount ? g_a_stTracks.a_stTracks[lTrack].szFolderName : "";
    std::snprintf(szDestination, ulSize, "%s%s\\", k_szTracksFolder, szFolder);
}

// The direction is worked out again from the label and not copied, so it follows the file name
// even if the loaded flag differs.
void fn_vCopyGhostListEntry(const tdstGhostHeader& stLoaded, tdstGhostHeader* p_stEntry)
{
    if (!p_stEntry) return;
    p_stEntry->ucLaps = stLoaded.ucLaps;
    p_stEntry->ucCars = stLoaded.ucCars;
    p_stEntry->ulFlags = stLoaded.ulFlags;
    p_stEntry->lTotalTime = stLoaded.lTotalTime;
    p_stEntry->lNbSamples = stLoaded.lNbSamples;
    fn_vCopyText(p_stEntry->szLabel, stLoaded.szLabel);
    fn_vCopyText(p_stEntry->szTrackName, stLoaded.szTrackName);
    p_stEntry->ulReverse = fn_bIsReverseGhostName(stLoaded.szLabel) ? 1 : 0;
}

// Writes the playback block, not the record block. Null arguments mean the generated file name and
// the current track's folder. The header has to be complete before the first write, since it goes
// out first and the loader sizes everything after it from its counts.
void fn_vSaveGhost(const char* szFileName, const char* szFolder)
{
    if (!g_bNewGhostLap) return;
    tdstReplayBlock& st = g_stReplayPlayback;
    fn_vCopyText(st.stHeader.szTrackName,
                 g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->szFullName : "");
    if (!(st.stHeader.ulFlags & REPLAY_FLAG_SINGLE_GHOST)) return;
    const int32_t lCars = st.stHeader.ucCars;
    if (lCars < 1 || int32_t(st.a_stCars.size()) < lCars) return;
    // Must precede the name, which contains the total time.
    st.stHeader.lTotalTime = fn_lKeptGhostLapTime();
    char szName[256];
    fn_vFormatGhostFileName(st.stHeader, g_stGameMode.bReverse, szName, sizeof szName);
    st.stHeader.ulReverse = g_stGameMode.bReverse;
    // The whole field is written to the file, so clearing it keeps remains of a longer earlier
    // name out.
    std::memset(st.szDriverName, 0, sizeof st.szDriverName);
    if (g_p_stLocalPilot) fn_vCopyText(st.szDriverName, g_p_stLocalPilot->szName);
    if (szFileName) fn_vCopyText(szName, szFileName);
    // The label repeats the file name, so the direction letter can be read back from the header
    // alone.
    fn_vCopyText(st.stHeader.szLabel, szName);
    st.stHeader.ulMagic = k_ulGhostMagic;
    // The file is stored without the valid flag; fn_vLoadGhost sets it once the contents have
    // passed its checks.
    st.stHeader.ulFlags &= ~REPLAY_FLAG_VALID;

    char szDirectory[256];
    if (szFolder) fn_vCopyText(szDirectory, szFolder);
    else fn_vGetGhostFolder(fn_lCurrentTrackIndex(), szDirectory, sizeof szDirectory);
    // The folder must exist before the file can be created in it.
    fn_bCreateDirectoryPath(szDirectory);
    fn_vSetDataDirectory(szDirectory);
    // A ghost that cannot be saved costs the player the ghost, not the game.
    if (!fn_bCreateDataFileByName(szName, k_ulGhostKey)) return;

    const int32_t lLaps = st.stHeader.ucLaps;
    const int32_t lSamples = std::clamp<int32_t>(st.stHeader.lNbSamples, 0, int32_t(st.a_stSamples.size()));
    fn_lWriteDataFile(&st.stHeader, sizeof st.stHeader);
    for (int32_t c = 0; c < lCars; ++c) {
        tdstGhostCar& stCar = st.a_stCars[size_t(c)];
        fn_lWriteDataFile(stCar.szCarName, sizeof stCar.szCarName);
        fn_lWriteDataFile(stCar.a_ulReserved, sizeof stCar.a_ulReserved);
        for (int32_t k = 0; k < lLaps; ++k) {
            // Missing laps are written as blank ones: the loader expects exactly ucLaps entries
            // for each car, and a shorter run would shift everything behind it.
            const tdstGhostLap stLap = size_t(k) < stCar.a_stLaps.size() ? stCar.a_stLaps[size_t(k)] : tdstGhostLap{};
            fn_lWriteDataFile(&stLap, sizeof stLap);
        }
    }
    fn_lWriteDataFile(st.szDriverName, sizeof st.szDriverName);
    fn_lWriteDataFile(st.a_ulReserved, sizeof st.a_ulReserved);
    fn_lWriteDataFile(st.a_stSamples.data(), long(lSamples) * long(sizeof(tdstGhostSample)));
    // Cars share one timestamp per recording step, so 600 samples of 2 cars have 300 timestamps.
    for (int32_t i = 0; i < lSamples / lCars; ++i) {
        const int32_t l = size_t(i) < st.a_lTimestamps.size() ? st.a_lTimestamps[size_t(i)] : 0;
        fn_lWriteDataFile(&l, 4);
    }
    for (int32_t i = 0; i < k_lGhostEventsPerCar * lCars; ++i) {
        const tdstGhostEvent stEvent = size_t(i) < st.a_stEvents.size() ? st.a_stEvents[size_t(i)] : tdstGhostEvent{};
        fn_lWriteDataFile(&stEvent, sizeof stEvent);
    }
    fn_vCloseDataFile();
}

// Clears the block first, then ends either with the file's ghost or with an empty one; a null
// name, a file that won't open and a refused file all take the empty path. Racer kinds are changed
// only when a file is accepted.
void fn_vLoadGhost(const char* szFileName)
{
    tdstReplayBlock& st = g_stReplayPlayback;
    fn_vClearBlock(st);
    char szDirectory[256];
    fn_vGetGhostFolder(fn_lCurrentTrackIndex(), szDirectory, sizeof szDirectory);
    fn_vSetDataDirectory(szDirectory);
    if (!szFileName || !fn_bOpenDataFileByName(szFileName, k_ulGhostKey)) {
        fn_vPrepareEmptyGhost();
        return;
    }
    bool bOld = false;
    tdstGhostHeader stHeader{};
    bool bOk = fn_bReadGhostHeader(stHeader, bOld);
    // Taken before the checks below, so it may still be 0 here; the divisions by it are reached
    // only once bOk has confirmed at least one car.
    const int32_t lCars = stHeader.ucCars;
    const int32_t lLaps = fn_lCurrentTrackLaps();
    // Room for 12000 samples, 12000 / N timestamps, 48 events a car and the
    // track's laps: anything more is refused rather than overrun.
    bOk = bOk && lCars >= 1 && lCars <= k_lGhostMaxCars && stHeader.ucLaps == lLaps && stHeader.lNbSamples >= 0 &&
          stHeader.lNbSamples <= k_lGhostMaxSamples;
    // Read into locals so that a file failing halfway leaves no part of itself in the playback
    // block.
    std::vector<tdstGhostCar> a_stCars;
    char szDriver[32] = {};
    uint32_t a_ulReserved[2] = {};
    std::vector<tdstGhostSample> a_stSamples;
    std::vector<int32_t> a_lTimestamps;
    std::vector<tdstGhostEvent> a_stEvents;
    if (bOk) {
        a_stCars.resize(size_t(lCars));
        for (tdstGhostCar& stCar : a_stCars) {
            // Once bOk is false, each later read is skipped through the short circuit, and the
            // single test after closing handles the failure.
            bOk = bOk && fn_bReadDataFile(stCar.szCarName, sizeof stCar.szCarName) &&
                  fn_bReadDataFile(stCar.a_ulReserved, sizeof stCar.a_ulReserved);
            stCar.szCarName[sizeof stCar.szCarName - 1] = '\0';
            stCar.a_stLaps.assign(size_t(lLaps), tdstGhostLap{});
            bOk = bOk && fn_bReadDataFile(stCar.a_stLaps.data(), long(lLaps) * long(sizeof(tdstGhostLap)));
        }
        // The old form has no driver name at this place. Reading one anyway would consume the
        // reserved words and samples that follow, so the local driver's name is used.
        if (bOld) fn_vCopyText(szDriver, g_p_stLocalPilot ? g_p_stLocalPilot->szName : "");
        else bOk = bOk && fn_bReadDataFile(szDriver, sizeof szDriver);
        szDriver[sizeof szDriver - 1] = '\0';
        bOk = bOk && fn_bReadDataFile(a_ulReserved, sizeof a_ulReserved);
        a_stSamples.assign(k_lGhostMaxSamples, tdstGhostSample{});
        bOk = bOk && fn_bReadDataFile(a_stSamples.data(), long(stHeader.lNbSamples) * long(sizeof(tdstGhostSample)));
        // Buffers get full capacity whatever the header's sample count: 2 cars have 6000
        // timestamps and 96 events.
        a_lTimestamps.assign(size_t(k_lGhostMaxSamples / lCars), 0);
        bOk = bOk && fn_bReadDataFile(a_lTimestamps.data(), long(stHeader.lNbSamples / lCars) * 4);
        a_stEvents.assign(size_t(k_lGhostEventsPerCar * lCars), tdstGhostEvent{});
        bOk = bOk && fn_bReadDataFile(a_stEvents.data(), long(a_stEvents.size() * sizeof(tdstGhostEvent)));
    }
    fn_vCloseDataFile();
    if (!bOk) {
        fn_p_vDebugTrace("ghost file refused: an empty ghost instead");
        w32::fn_vSayFileOnce(std::string(szDirectory) + szFileName,
                             "cannot be used; the game races with an empty ghost instead");
        fn_vPrepareEmptyGhost();
        return;
    }
    st.stHeader = stHeader;
    st.a_stCars = std::move(a_stCars);
    std::memcpy(st.szDriverName, szDriver, sizeof szDriver);
    std::memcpy(st.a_ulReserved, a_ulReserved, sizeof a_ulReserved);
    st.a_stSamples = std::move(a_stSamples);
    st.a_lTimestamps = std::move(a_lTimestamps);
    st.a_stEvents = std::move(a_stEvents);
    // The played-back racers: every racer of a replay, else participant 1.
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lMaxRacers; ++r) {
        // Without the all-cars flag only slot 1 is played back, the same participant an empty
        // ghost keeps unseen.
        if (!(st.stHeader.ulFlags & REPLAY_FLAG_ALL_CARS) && r != 1) continue;
        uint8_t& ucKind = Table_Joueurs.a_stRacer[r].ucKind;
        // Replaces the low five kind bits and keeps the upper three, among them the remote bit.
        ucKind = uint8_t((ucKind & 0xE0) | RACER_GHOST);
    }
    st.stHeader.ulFlags |= REPLAY_FLAG_VALID;
    // The loaded lap is driven where the player sees it.
    g_bShowGhostCar = st.stHeader.lNbSamples > 0;
}

// Changes the disk as well as the menu record: ghosts beyond the places in the menu are deleted.
int32_t fn_vListGhostFiles(uint8_t* p_ucMenuTrackRecord, int32_t lTrack)
{
    if (!p_ucMenuTrackRecord) return 0;
    char szFolder[256];
    fn_vGetGhostFolder(lTrack, szFolder, sizeof szFolder);
    std::vector<tdstGhostListEntry> a_stNormal, a_stReverse;
    for (const char* szExtension : {"*.rcg", "*.gst"}) {
        const std::string szPattern = std::string(szFolder) + szExtension;
        WIN32_FIND_DATAA stFound;
        HANDLE h = FindFirstFileA(szPattern.c_str(), &stFound);
        if (h == INVALID_HANDLE_VALUE) continue;
        do {
            const std::string szPath = std::string(szFolder) + stFound.cFileName;
            fn_vSetDataDirectory(szFolder);
            // A listed file that vanished or cannot be read is passed over.
            if (!fn_bOpenDataFileByName(stFound.cFileName, k_ulGhostKey)) continue;
            tdstGhostHeader& stHeader = g_stReplayPlayback.stHeader;
            stHeader = tdstGhostHeader{};
            bool bOld = false;
            char a_cCar[k_ulGhostCarFileSize] = {};
            const bool bGhost = fn_bReadGhostHeader(stHeader, bOld);
            // The first car's record follows the header in both forms and begins with its name. If
            // it is cut short the ghost is still listed, with a blank car name.
            const bool bCar = bGhost && fn_bReadDataFile(a_cCar, sizeof a_cCar);
            // Closed before any branch, so the deletion below does not act on a file still held
            // open here.
            fn_vCloseDataFile();
            // A file that is no ghost stays: the player's files are not
            // the game's to delete on a guess.
            if (!bGhost) continue;
            // The limit is tested on both lists together: once either holds 100, further readable
            // ghosts of both directions are deleted.
            if (a_stNormal.size() >= 100 || a_stReverse.size() >= 100) {
                DeleteFileA(szPath.c_str());
                continue;
            }
            a_cCar[255] = '\0';
            tdstGhostListEntry stEntry{};
            fn_vFormatGhostTime(stHeader.lTotalTime, stHeader.ulReverse != 0, stEntry.szTime, sizeof stEntry.szTime);
            fn_vCopyText(stEntry.szFileName, stFound.cFileName);
            fn_vCopyText(stEntry.szCarName, bCar ? a_cCar : "");
            (stHeader.ulReverse ? a_stReverse : a_stNormal).push_back(stEntry);
        } while (FindNextFileA(h, &stFound));
        FindClose(h);
    }
    g_stReplayPlayback.stHeader = tdstGhostHeader{};
    auto fn_vPrune = [&](std::vector<tdstGhostListEntry>& a_st, size_t ulOffset) {
        if (a_st.empty()) return;
        // Comparing text is enough because every field has two digits: "01:30:50" sorts before
        // "01:31:02". Equal times keep the order in which they were found.
        std::stable_sort(a_st.begin(), a_st.end(), [](const tdstGhostListEntry& a, const tdstGhostListEntry& b) {
            return std::strcmp(a.szTime, b.szTime) < 0;
        });
        // After the sort the slowest are last, so these are the files removed from disk.
        for (size_t i = k_lMenuGhostEntries; i < a_st.size(); ++i)
            DeleteFileA((std::string(szFolder) + a_st[i].szFileName).c_str());
        // Entries are copied as raw bytes, so the entry's layout has to match the menu record's.
        // Places past the end of a short list are not touched and keep what the record held.
        for (size_t i = 0; i < a_st.size() && i < size_t(k_lMenuGhostEntries); ++i)
            std::memcpy(p_ucMenuTrackRecord + ulOffset + i * k_ulMenuGhostEntrySize, &a_st[i], k_ulMenuGhostEntrySize);
    };
    fn_vPrune(a_stNormal, k_ulMenuGhostListNormal);
    fn_vPrune(a_stReverse, k_ulMenuGhostListReverse);
    return int32_t(std::min<size_t>(a_stReverse.size(), k_lMenuGhostEntries));
}
