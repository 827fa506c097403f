// race/loaders/racefiles.cpp — track information, competitor and driver files.
#include "racefiles.h"
#include "loaders_internal.h"

#include "byteio.h"
#include "carcatalogue.h"
#include "dataconst.h"
#include "drivers.h"
#include "fatal.h"
#include "folders.h"
#include "random.h"
#include "shop.h"
#include "racetables.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tdstCompetitorRecord = std::array<uint8_t, k_lCompetitorRecordSize>;
using tdstPilotRecord = std::array<uint8_t, k_lPilotRecordSize>;

// Records read, and the folder (and file kind) they were read from.
struct tdstCompetitorCache {
    // Set once a read was tried, even a failed one, so a missing file is not opened again at each
    // lookup. The record list is then empty.
    bool bRead = false;
    std::string szFolder;
    std::vector<tdstCompetitorRecord> a_stRecords;
};
struct tdstPilotCache {
    bool bRead = false;
    std::string szFolder;
    // The kind belongs to the cache key with the folder: the same track has a separate file for
    // each driver kind.
    long lKind = 0;
    std::vector<tdstPilotRecord> a_stRecords;
};
tdstCompetitorCache g_stCompetitors;
tdstPilotCache g_stPilots;

// The text of a field of lSize bytes, ended within it.
std::string fn_szText(const uint8_t* p_uc, size_t ulSize)
{
    // strnlen stops at the field's end, so a text that fills its field without a terminator does
    // not run into the next one.
    return std::string(reinterpret_cast<const char*>(p_uc), strnlen(reinterpret_cast<const char*>(p_uc), ulSize));
}

// All or nothing: a record cut short empties the list, so callers see either the complete file or
// a count of 0. The data directory is left on the track's folder as a side effect.
template <typename tdRecord>
bool fn_bReadRecords(long lKind, std::vector<tdRecord>& a_stRecords)
{
    a_stRecords.clear();
    fn_vSetDataDirectory(g_szTrackDataDir);
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    int32_t lCount = 0;
    // A negative count is treated like a file cut short; a count of 0 is a good, empty file.
    bool bRead = fn_bReadFieldS32(lCount) && lCount >= 0;
    // One by one, so a count larger than the file costs nothing first.
    for (int32_t i = 0; bRead && i < lCount; ++i) {
        tdRecord st;
        bRead = fn_bReadDataFile(st.data(), long(st.size()));
        if (bRead) a_stRecords.push_back(st);
    }
    fn_vCloseDataFile();
    if (!bRead) {
        fn_bRefuseDataFile("records cut short", "the game goes on without the records it holds");
        a_stRecords.clear();
    }
    return bRead;
}

// Loads the competitor file on first use. The first record with exactly this name is returned, as
// a pointer into the cache, so it must not be kept past a new read or fn_vClearRaceDataFiles.
const tdstCompetitorRecord* fn_p_stFindCompetitor(const char* szCarName)
{
    if (!szCarName) return nullptr;
    fn_lReadCompBin();
    for (const tdstCompetitorRecord& st : g_stCompetitors.a_stRecords)
        if (fn_szText(st.data(), 32) == szCarName) return &st;
    return nullptr;
}

// The draw is reduced to a place in the list by remainder. For a list of 3 values at byte 328, a
// draw of 7 gives place 1 and reads the value at byte 332.
int32_t fn_lPick(const uint8_t* p_ucRecord, size_t ulCountAt, size_t ulListAt, int32_t lDraw)
{
    // A list holds 1 to 3 values; an empty one picks 0.
    const int32_t lCount = std::min<int32_t>(p_ucRecord[ulCountAt], 3);
    if (lCount == 0) return 0;
    return fn_lGetS32(p_ucRecord, ulListAt + 4 * size_t(lDraw % lCount));
}

} // namespace

// Reads into a local buffer first, so a short file changes nothing but the defaults set below. The
// fields take up the full 168 bytes: two 64-byte texts, four 4-byte values and six more from byte
// 144.
bool fn_bReadTrkInfoBin(tdstTrack* p_stTrack)
{
    if (!p_stTrack) return false;
    uint8_t a_uc[k_lTrackInfoSize] = {};
    fn_vSetDataDirectory(g_szTrackDataDir);
    bool bRead = false;
    if (fn_bOpenDataFile(k_lKindTrackInfo, fn_ulDataKindKey(k_lKindTrackInfo))) {
        bRead = fn_bReadDataFile(a_uc, sizeof a_uc);
        fn_vCloseDataFile();
        if (!bRead) fn_bRefuseDataFile("track information cut short", "the track is listed with default information");
    }
    tdstTrack& st = *p_stTrack;
    if (!bRead) {
        std::snprintf(st.szFullName, sizeof st.szFullName, "Full name not set");
        std::snprintf(st.szCountry, sizeof st.szCountry, "Country not set");
        st.lFlag = 1;
        st.lInfoValue = 0;
        st.lId = -1;
        st.lLaps = 1;
        std::memset(st.a_lValues, 0, sizeof st.a_lValues);
        return false;
    }
    // Goes through fn_szText because the field may lack a terminator; snprintf then cuts the text
    // to the entry's own size.
    std::snprintf(st.szFullName, sizeof st.szFullName, "%s", fn_szText(a_uc, 64).c_str());
    st.lFlag = fn_lGetS32(a_uc, 64);
    std::snprintf(st.szCountry, sizeof st.szCountry, "%s", fn_szText(a_uc + 68, 64).c_str());
    st.lInfoValue = fn_lGetS32(a_uc, 132);
    st.lId = fn_lGetS32(a_uc, 136);
    st.lLaps = fn_lGetS32(a_uc, 140);
    for (size_t i = 0; i < 6; ++i) st.a_lValues[i] = fn_lGetS32(a_uc, 144 + 4 * i);
    return true;
}

int32_t fn_lReadCompBin()
{
    // The file is the track's: another track's records are not this one's.
    if (!g_stCompetitors.bRead || g_stCompetitors.szFolder != g_szTrackDataDir) {
        // The result is not needed: a failed read leaves the list empty, and that is what the
        // returned count shows.
        fn_bReadRecords(k_lKindCompetitors, g_stCompetitors.a_stRecords);
        g_stCompetitors.bRead = true;
        g_stCompetitors.szFolder = g_szTrackDataDir;
    }
    return int32_t(g_stCompetitors.a_stRecords.size());
}

void fn_vApplyCompetitorParams(tdstRacer* p_stRacer)
{
    if (!p_stRacer) return;
    // Zeroed before the early returns, so a racer never keeps the values of an earlier car or
    // track.
    p_stRacer->stCompetitor = tdstCompetitorParams{};
    // The car's name is its catalogue entry's folder name; a racer without a
    // driver or car has none and gets zeros.
    const tdstPilot* p_stPilot = p_stRacer->p_stPilot;
    if (!p_stPilot || !p_stPilot->p_stCar) return;
    const tdstCompetitorRecord* p_st = fn_p_stFindCompetitor(p_stPilot->p_stCar->szFolder);
    if (!p_st) return;
    p_stRacer->stCompetitor.ucParam577 = (*p_st)[577];
    p_stRacer->stCompetitor.ucParam576 = (*p_st)[576];
    p_stRacer->stCompetitor.lParam580 = fn_lGetS32(p_st->data(), 580);
    // Only the low six bits are kept: 0xC5 becomes 0x05.
    p_stRacer->stCompetitor.ucFlags = uint8_t((*p_st)[584] & 0x3Fu);
}

// The pointer leads to a static string that the next call overwrites; a caller that needs the text
// longer must copy it. The second text has its own string, so one of each can be held together.
const char* fn_szGetCompetitorFirstText(const char* szCarName)
{
    static std::string szText;
    const tdstCompetitorRecord* p_st = fn_p_stFindCompetitor(szCarName);
    szText = p_st ? fn_szText(p_st->data() + 32, 32) : "NULL";
    return szText.c_str();
}

const char* fn_szGetCompetitorSecondText(const char* szCarName)
{
    static std::string szText;
    const tdstCompetitorRecord* p_st = fn_p_stFindCompetitor(szCarName);
    // The second text fills the bytes between the first text and the parameters at 576, up to 512
    // characters.
    szText = p_st ? fn_szText(p_st->data() + 64, 576 - 64) : "NULL";
    return szText.c_str();
}

// A kind outside the range returns 0 without touching the cache, so fn_vGetPilotRecord goes on
// serving the last file read.
int32_t fn_lReadPilotBin(long lKind)
{
    if (lKind < k_lKindPilots || lKind > k_lKindPilotsHard) return 0;
    // Per track and difficulty: a later race reads its own file.
    if (!g_stPilots.bRead || g_stPilots.lKind != lKind || g_stPilots.szFolder != g_szTrackDataDir) {
        fn_bReadRecords(lKind, g_stPilots.a_stRecords);
        g_stPilots.bRead = true;
        g_stPilots.lKind = lKind;
        g_stPilots.szFolder = g_szTrackDataDir;
    }
    return int32_t(g_stPilots.a_stRecords.size());
}

// Reads from the cache alone and opens no file, so fn_lReadPilotBin has to come first; before that
// every index gives the "NULL" driver.
void fn_vGetPilotRecord(int32_t lIndex, tdstPilot* p_stPilot)
{
    if (!p_stPilot) return;
    tdstPilot& P = *p_stPilot;
    if (lIndex < 0 || size_t(lIndex) >= g_stPilots.a_stRecords.size()) {
        std::snprintf(P.szName, sizeof P.szName, "NULL");
        std::snprintf(P.szSecondName, sizeof P.szSecondName, "NULL");
        P.lId = -1;
        P.a_ucAILevels[0] = 12, P.a_ucAILevels[1] = 1, P.a_ucAILevels[2] = 12;
        P.lTuningWord2 = 50;
        P.ucTuningByte2 = 0;
        P.ucTuningByte1 = 50;
        P.lTuningWord1 = 2000;
        P.lRoutePickA = P.lRoutePickB = 0;
        std::memset(P.a_lAIVectors, 0, sizeof P.a_lAIVectors);
        return;
    }
    const uint8_t* p_uc = g_stPilots.a_stRecords[size_t(lIndex)].data();
    std::snprintf(P.szName, sizeof P.szName, "%s", fn_szText(p_uc, 32).c_str());
    std::snprintf(P.szSecondName, sizeof P.szSecondName, "%s", fn_szText(p_uc + 32, 256).c_str());
    const int32_t lId = fn_lGetS32(p_uc, 288);
    // An id of -1 in the file means the driver's place in it: record 4 then gets id 4.
    P.lId = lId == -1 ? lIndex : lId;
    P.a_ucAILevels[0] = p_uc[292], P.a_ucAILevels[1] = p_uc[293], P.a_ucAILevels[2] = p_uc[294];
    P.lTuningWord2 = fn_lGetS32(p_uc, 296);
    P.ucTuningByte2 = p_uc[300];
    P.ucTuningByte1 = p_uc[301];
    P.lTuningWord1 = fn_lGetS32(p_uc, 304);
    // Both draws are made before the lists are looked at, B first. A record thus uses two random
    // numbers even when a list is empty, and swapping the lines would change which picks a given
    // random sequence yields.
    const int32_t lDrawB = fn_lRand();
    const int32_t lDrawA = fn_lRand();
    P.lRoutePickB = fn_lPick(p_uc, 324, 328, lDrawB);
    P.lRoutePickA = fn_lPick(p_uc, 308, 312, lDrawA);
    for (size_t i = 0; i < 6; ++i) P.a_lAIVectors[i] = fn_lGetS32(p_uc, 340 + 4 * i);
}

void fn_vClearRaceDataFiles()
{
    // Fresh caches have bRead false, which is what makes the next call read again even for the
    // same folder.
    g_stCompetitors = tdstCompetitorCache{};
    g_stPilots = tdstPilotCache{};
    fn_vClearUpgrades();
}
