// fuzz/targets_player.cpp — the player's files: a track's records.bin, a
// player's .rcd, ghosts (loaded and listed), the championship savegame.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "championship.h"
#include "dataconst.h"
#include "drivers.h"
#include "ghostfile.h"
#include "records.h"

#include <cstring>
#include <vector>

namespace {

// One track, "holly" of 3 laps, current; "Ann" the local driver.
void fn_vOneTrackAndDriver()
{
    // Both globals outlive a call, so they are reset whole before one entry is filled; otherwise
    // an earlier input's records would still be there.
    g_a_stTracks = tdstTrackCatalogue{};
    g_a_stTracks.ucCount = 1;
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    std::strcpy(st.szFolderName, "holly");
    std::strcpy(st.szFullName, "HOLLY");
    st.lLaps = 3;
    g_a_stTracks.p_stCurrentTrack = &st;
    g_a_stPilots = tdstPilotTable{};
    g_a_stPilots.ucCount = 1;
    std::strcpy(g_a_stPilots.a_stPilots[0].szName, "Ann");
    g_p_stLocalPilot = &g_a_stPilots.a_stPilots[0];
}

} // namespace

int FuzzTrackRecords(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vOneTrackAndDriver();
    // The folder in this path must match the szFolderName set above.
    fn_vFuzzWriteDataFile("playerdata\\records\\holly\\records.bin", fn_ulDataKindKey(k_lKindTrackRecords), p_ucData,
                          ulSize);
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    fn_vLoadTrackRecords(&st);
    // What the menus and the race end do with the tables.
    for (int32_t lKind = 0; lKind < k_lNbRecordKinds; ++lKind) {
        // The tables of all kinds share one byte block, so each is reached by its kind's offset
        // and then viewed as entries.
        auto* a_stTable = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(lKind));
        // The same time, 1 << 16 or 65536, goes into each kind's table, whatever the load left
        // there.
        fn_bInsertRecordEntry("Bob", 1 << 16, a_stTable, lKind);
    }
    fn_p_stGetResultBlock(&st);
    return 0;
}

int FuzzPlayerRecord(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vOneTrackAndDriver();
    // The file is named after the driver set up above, "Ann", whose pilot entry is then loaded.
    fn_vFuzzWriteDataFile("playerdata\\records\\holly\\Ann.rcd", fn_ulNamedDataSetKey(E_NAMED_PLAYER_RECORD), p_ucData,
                          ulSize);
    fn_vLoadRecordFile(&g_a_stPilots.a_stPilots[0]);
    return 0;
}

int FuzzGhost(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vOneTrackAndDriver();
    fn_vFuzzWriteDataFile("Databin\\Tracks\\holly\\f.gst", k_ulGhostKey, p_ucData, ulSize);
    fn_vLoadGhost("f.gst");
    fn_lKeptGhostLapTime();
    std::vector<uint8_t> a_ucMenuRecord(8192);
    fn_vListGhostFiles(a_ucMenuRecord.data(), 0);
    // The playback block is global, so it is emptied before the next input.
    g_stReplayPlayback = tdstReplayBlock{};
    return 0;
}

int FuzzSavegame(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // Written as it stands, with no key, unlike the data files above: the input is the entire
    // save.
    fn_vFuzzWriteFile("DataBin\\savegame1.sav", p_ucData, ulSize);
    fn_bLoadChampionship(nullptr);
    // Runs whether or not the load succeeded, so the next input starts from a new championship.
    fn_vNewChampionship();
    return 0;
}
