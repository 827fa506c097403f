// core/hudactions.cpp — the race operations behind the pause menu and the
// race keys; see the header.
#include "hudactions.h"

#include "camera.h"
#include "race.h"
#include "racecars.h"
#include "racetables.h"
#include "hudrace.h"
#include "netgame.h"
#include "options.h"
#include "racekeys.h"

#include <algorithm>

namespace {

int32_t fn_lRacers()
{
    return std::clamp<int32_t>(Table_Joueurs.ucTotal, 0, k_lProgressRacers);
}

void fn_vSaveCurrentTrackRecords()
{
    if (g_a_stTracks.p_stCurrentTrack) fn_vSaveTrackRecords(g_a_stTracks.p_stCurrentTrack);
}

// The race frame restarts the race at its end, once the pause menu is closed.
void fn_vHudRestart()
{
    if (!fn_bBroadcastRestart()) return;
    fn_vSaveCurrentTrackRecords();
    g_bRestartRequested = 1;
}

void fn_vHudEndRace()
{
    if (fn_bReplayingFinishedRace()) fn_vRestoreCarsState();
    // A local championship race left early: every racer still racing gets
    // its place, prize and points.
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && !g_stGameMode.bNetwork) fn_vCloseRaceResults();
    fn_vSaveCurrentTrackRecords();
    const tdstRacer* p_stLocal = Table_Joueurs.p_stCurrentRacer;
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK && p_stLocal && p_stLocal->p_stPilot) {
        const int32_t lRacer = int32_t(p_stLocal - Table_Joueurs.a_stRacer);
        fn_vSaveRecordFile(p_stLocal->p_stPilot, lRacer);
        if (g_a_stTracks.p_stCurrentTrack) fn_vUpdateTrackResults(lRacer, g_a_stTracks.p_stCurrentTrack);
    }
}

void fn_vHudReplay()
{
    if (!fn_bBroadcastRestart()) return;
    fn_vSaveCurrentTrackRecords();
    fn_vSaveCarsState();
    g_bRestartRequested = 1;
    g_a_stCameras[0].lFollowedCar = 0;
}

// The start sequence again with a fresh ranking (a restart's).
void fn_vHudStartIntro()
{
    fn_vStartIntroSequence();
    if (g_lStartIntroTexture >= 0) fn_vArmStartIntro();
    else fn_vReleaseStartSequence();
}

void fn_vHudPageResults(int32_t lDirection)
{
    fn_vShowRaceResults(false, lDirection);
}

void fn_vHudWatchNeighbour(int32_t lDirection)
{
    const int32_t lCount = fn_lRacers();
    const int32_t lWatched = g_a_stCameras[0].lFollowedCar;
    if (lWatched < 0 || lWatched >= lCount) return;
    // By the on-road order: ahead is the place before, behind the one after.
    const int32_t lPlace = fn_lGetRacerPosition(lWatched);
    g_a_stCameras[0].lFollowedCar =
        lDirection < 0 ? fn_lRacerAtPreviousPosition(lPlace) : fn_lRacerAtNextPosition(lPlace);
}

void fn_vHudToggleGearbox()
{
    if (g_lLocalRacer >= 0 && g_lLocalRacer < k_lMaxRacers) CAR_fn_vToggleAutomaticGearbox(&g_a_stJoueurs[g_lLocalRacer]);
}

} // namespace

void fn_vInstallHudRaceOps()
{
    // Continuing is the pause's own resume: nothing of the race to do.
    fn_vSetHudRaceOps({nullptr,
                       fn_vHudRestart,
                       fn_vHudEndRace,
                       fn_vHudReplay,
                       fn_vHudStartIntro,
                       fn_vHudPageResults,
                       fn_vHudWatchNeighbour,
                       fn_vHudToggleGearbox,
                       fn_vDisplayDamagePercent});
}
