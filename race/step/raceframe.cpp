// race/step/raceframe.cpp — the race's part of a race frame; see face/race.h.
#include "race.h"

#include "ambience.h"
#include "anim3d.h"
#include "anitex.h"
#include "cameras.h"
#include "cheats.h"
#include "frametime.h"
#include "framestate.h"
#include "hudfeed.h"
#include "inputops.h"
#include "laps.h"
#include "options.h"
#include "racepause.h"
#include "racequit.h"
#include "racerecords.h"
#include "racesound.h"
#include "racestep.h"
#include "replay.h"
#include "watch.h"

bool fn_bRaceFrameBegin()
{
    // The race's codes (the demo key among them) work paused or not.
    fn_vCheckCheatCodes();
    // The pause menu holds the race: no stepping and no race time.
    const bool bRunning = g_bRaceRunning || g_stGameMode.bNetwork;
    fn_vRaceRecordsBeforeStep();
    return bRunning;
}

void fn_vRaceFrameStep(bool bRunning)
{
    if (bRunning) fn_vStepRaceSimulation(false);
}

void fn_vRaceFrameAfterStep(bool bRunning)
{
    fn_vRaceRecordsAfterStep();
    fn_vUpdateTVCameras();
    // A replay that has played to its end holds the race clock where it stopped.
    if (bRunning && !g_bReplayEnded) fn_vSetRaceClock(g_lRaceClock + g_lFrameDelta);
    if (bRunning) fn_vUpdateAnims3D(g_lFrameDelta);
    fn_vUpdateAmbience(g_lFrameDelta);
    fn_vUpdateRaceSounds();
    fn_vFeedHudRaceState();
}

void fn_vRaceFrameRules(bool bRunning)
{
    if (g_stInputOps.p_fn_lReadAll) g_stInputOps.p_fn_lReadAll();
    if (bRunning) fn_vRaceRecordsFrame();
}

void fn_vRaceFrameLate(bool bRunning, int32_t lNetTimeMs)
{
    if (g_bRaceRunning) fn_vUpdateAnimatedTextures(g_lFrameDelta);
    if (g_stGameMode.eGameMode == GAMEMODE_ARCADE && bRunning) fn_vUpdateRacerTimers();
    if (g_stGameMode.bNetwork) {
        fn_vSmoothNetClock(fn_lFrameMs(g_lFrameDelta));
        // The network race time, which the remote cars' predictions read.
        fn_vSetNetRaceClock(int32_t((int64_t(lNetTimeMs) + g_lSmoothedFrameMs) * 65536 / 1000));
    }
}

void fn_vRaceFrameEnd()
{
    if (g_stPause.bEndRequest) {
        g_stPause.bEndRequest = false;
        fn_vRequestRaceQuit();
    }
    fn_vUpdateDemoCameras();
}
