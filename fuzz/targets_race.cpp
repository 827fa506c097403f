// fuzz/targets_race.cpp — the race data a player can swap that the loaders
// put in the game's memory: the opponents' trajectories and the upgrade
// shop's items.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "dataconst.h"
#include "datafile.h"
#include "datapath.h"
#include "drivers.h"
#include "folders.h"
#include "gamememory.h"
#include "routes.h"
#include "shop.h"
#include "shopfile.h"
#include "trajfile.h"

#include <string>

namespace {

constexpr long k_lPathKindScripts = 7;

} // namespace

int FuzzTrajectories(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepareGameMemory();
    fn_vSetTrackFolders("fuzz");
    for (long lKind : {k_lTrajectoriesKind, k_lTrajectoriesReversedKind})
        fn_vFuzzWriteDataFile(std::string(g_szTrackDataDir) + g_a_szDataFileNames[lKind], fn_ulDataKindKey(lKind),
                              p_ucData, ulSize);
    // Three drivers picking trajectories 0, 1 and 5, as the race loads them.
    g_a_stPilots = tdstPilotTable{};
    for (int32_t lPick : {0, 1, 5}) g_a_stPilots.a_stPilots[g_a_stPilots.ucCount++].lRoutePickA = lPick;
    fn_vLoadTrajectories("fuzz");
    fn_bReadTrajectories("Databin\\Tracks\\fuzz\\", true, {0, 1, 5});
    fn_vClearRoutes();
    g_a_stPilots = tdstPilotTable{};
    fn_vFuzzEmptyRaceBlock();
    return 0;
}

int FuzzUpgrades(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepareGameMemory();
    char szFolder[512];
    fn_vBuildDataFilePath("", szFolder, sizeof szFolder, k_lPathKindScripts);
    fn_vFuzzWriteDataFile(std::string(szFolder) + g_a_szDataFileNames[k_lKindUpgrades],
                          fn_ulDataKindKey(k_lKindUpgrades), p_ucData, ulSize);
    // The items' objects go to the race block here (the game keeps them on
    // the heap for the whole run), so each input gives them back.
    fn_bReadUpgradeBin();
    fn_vClearUpgrades();
    fn_vFuzzEmptyRaceBlock();
    return 0;
}
