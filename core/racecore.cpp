// core/racecore.cpp — the race's game states: entering a race, its frame
// and drawing, its end and leaving it. The race rules are called by their
// names.
#include "racecore.h"
#include "race.h"

#include "ambience.h"
#include "racetables.h"
#include "core_internal.h"
#include "enginedll.h"
#include "events.h"
#include "frametime.h"
#include "gamememory.h"
#include "gamethread.h"
#include "halo.h"
#include "hudactions.h"
#include "hudelements.h"
#include "loading.h"
#include "menudll.h"
#include "minimap.h"
#include "options.h"
#include "pause.h"
#include "particles.h"
#include "racehud.h"
#include "racekeys.h"
#include "racescene.h"
#include "screenshot.h"
#include "camera.h"
#include "timing.h"
#include "viewport.h"
#include "win32_kernel.h"
#include "renderchoice.h"
#include "objdisplay.h"
#include "netcar.h"
#include "netgame.h"

#include <vector>

namespace {

constexpr uint8_t k_ucKeyCtrl = 0x1D;
constexpr uint8_t k_ucKeyF11 = 0x57;
constexpr uint32_t k_ulRaceMemoryMargin = 1048576;

} // namespace

uint8_t g_lRaceFrameCounter = 0;

void fn_vShowLoadingPicture()
{
    fn_vShowLoadingImage();
}

void fn_vClearRaceState()
{
    fn_vSetExtraParticipantSlots(0);
    g_stGameMode = {};
    fn_vClearKeyTyped();
    fn_vSetDebugDisplay(false);
}

// The race keys are the window thread's key table, cleared with it; keys
// held as the game starts stay held.
void fn_vClearRaceKeys() {}

void fn_vAdvanceChampionshipStage()
{
    if (g_stGameMode.ucStartStyle == 1) g_stGameMode.ucStartStyle = 2;
}

void fn_vEnterRace()
{
    const uint8_t ucMenuMode = fn_ucGetGameMemoryMode();
    if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryMenu)) fn_vDeleteGameMemoryBlock(k_ucGameMemoryMenu);
    fn_vPrepareRace();
    if (!Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryRace)) {
        uint32_t ulSize = fn_ulRaceMemoryEstimate();
        if (!g_stGameMode.bNetwork) ulSize += k_ulRaceMemoryMargin;
        fn_vInitGameMemoryBlock(k_ucGameMemoryRace, ulSize);
    }
    fn_vSelectGameMemoryMode(k_ucGameMemoryRace);
    fn_vSetRaceClock(0);
    fn_vInstallHudRaceOps();
    // The track load starts with the profile display off and the section
    // timers at zero.
    fn_vHideProfileDisplay();
    fn_vResetSectionTimers();
    const bool bStarted = fn_vStartRace() != 0;
    // What the start told the HUD (the overlay back to the start, the radar
    // texts cleared); network play hears of the grid before the race's
    // first frame.
    fn_vApplyRaceHudEvents();
    NetGame_TakeRaceEvents();
    if (!bStarted) {
        // A race that cannot start comes back to the menus.
        fn_vSelectGameMemoryMode(ucMenuMode);
        if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryRace)) fn_vDeleteGameMemoryBlock(k_ucGameMemoryRace);
        g_ucGameState = GAME_STATE_MENU_ENTER;
        return;
    }
    // The renderer's start leaves the fog off; a track whose ambience has
    // fog gets it back.
    fn_vEnableFogIfAllowed(1);
    // The car library's race-entry hook, then no pair of cars starts as
    // neighbours from the settling.
    fn_vRaceEntered();
    // The HUD starts at rest, takes the track's part, is laid out and bound,
    // builds its mini-map, then is set up for this race.
    fn_vResetHudState();
    fn_vFeedHudTrackState();
    fn_vLayoutHudViews();
    fn_vInitRaceHud();
    // The ambience chosen for this race starts again from its first state.
    fn_vSelectAmbience(g_stAmbience.lCurrentIndex);
    fn_vEnableFogIfAllowed(1);
    fn_vBuildMiniMap(nullptr);
    fn_vCreateCarLightHalos();
    fn_vInitHudForRace();
    // The settling gave the local players their views; their cameras start
    // behind their cars.
    fn_vPlaceRaceCameras();
    fn_vSetRaceRunning(true);
    g_ucGameState = GAME_STATE_RACE;
}

void fn_vDrawRaceOverlay()
{
    // The fly-over start's countdown, for the views the race shows.
    fn_vUpdateCountdown(fn_bSplitScreen() ? 2 : 1);
    fn_vDisplayHud(g_a_stCameras[0].lFollowedCar, 0);
    // The frame-profile timer spans one whole frame, from one overlay to the
    // next: it is stopped for the overlay to read and started again after.
    if (g_stProfileTimer.ulRunning) g_pfnProfileStop(0);
    fn_vDisplayDebugOverlay();
    g_pfnProfileStart(0);
    if (g_lStartSequenceState) fn_vDrawStartIntro(g_lScreenWidth);
    if (g_a_ucKeyState[k_ucKeyCtrl] && g_a_ucKeyState[k_ucKeyF11]) fn_vTakeScreenshot();
}

namespace {

void fn_vDrawMainView()
{
    tdstViewport* p_stView = fn_p_stSelectViewport(g_lMainViewport);
    if (!p_stView || !g_st3DEngineDll.Affichage3D) return;
    fn_vUpdateCameras();
    fn_xCall3DEngine(g_st3DEngineDll.Affichage3D, p_stView, static_cast<void*>(&g_stCurrentCamera.stFrame),
                     fn_vDrawSceneSectors, fn_vDrawSceneBackground, fn_vDrawSceneCars, nullptr,
                     fn_vDrawRaceOverlay);
}

} // namespace

void fn_vRaceFrame()
{
    ++g_lRaceFrameCounter;
    const bool bRunning = fn_bRaceFrameBegin();
    // Network play acts on what the race posted (a cheat's remote drive mode,
    // the released grid) before it updates the remote cars, and on the step's
    // crossings and finishes before its pump sends them, in their order.
    NetGame_TakeRaceEvents();
    if (g_stGameMode.bNetwork) NetCar_UpdateRemoteCars();
    fn_vRaceFrameStep(bRunning);
    fn_vApplyRaceHudEvents();
    NetGame_TakeRaceEvents();
    if (g_stGameMode.bNetwork) NetGame_RaceFramePump();
    fn_vRaceFrameAfterStep(bRunning);
    fn_vHandleRaceKeys();
    fn_vRaceFrameRules(bRunning);
    NetGame_TakeRaceEvents();
    fn_vFrameTimeStep();
    // The paused race's frames take no time: the resume restores it.
    if (!g_bRaceRunning && !g_stGameMode.bNetwork) fn_vSetFrameDelta(0);
    fn_vStartIntroFades(fn_bSplitScreen() ? 2 : 1);
    fn_vRaceFrameLate(bRunning, g_stGameMode.bNetwork ? NetGame_GetTime() : 0);
    // The objects drawn in this frame's views run their emitters once.
    fn_vSetDisplayFrameStamp(g_lFrameDelta, g_lRaceFrameCounter);
    if (g_bWindowHasFocus) {
        WaitForSingleObject(g_hSemAffichage, INFINITE);
        fn_vDrawMainView();
        ReleaseSemaphore(g_hSemAffichage, 1, nullptr);
        // The start countdown drawn with the overlay ends the fly-over.
        NetGame_TakeRaceEvents();
    } else {
        Sleep(10);
    }
    for (size_t i = 0; i < std::size(g_a_p_stParticleSystems); ++i)
        if (g_a_p_stParticleSystems[i] && (bRunning || i == 3)) fn_vUpdateParticleSystem(g_a_p_stParticleSystems[i], g_lFrameDelta);
    fn_vAdaptVisibilityRange();
    fn_vRaceFrameEnd();
    // Restarts go through the restart itself, never a new initialisation.
    if (g_bRestartRequested) {
        fn_vRestartRace();
        NetGame_TakeRaceEvents();
        g_bRestartRequested = 0;
    }
}

void fn_vQuitRaceState()
{
    fn_vQuitRace();
    // The other machines hear the race was left before anything else runs.
    NetGame_TakeRaceEvents();
}

void fn_vEndOfRace()
{
    fn_vAdvanceChampionshipStage();
    if (Mmg_fn_bBlockIsInUseForModule("Q7r", k_ucGameMemoryRace)) fn_vDeleteGameMemoryBlock(k_ucGameMemoryRace);
    // The trajectories and beacons lay in the race's memory: none is left to
    // follow or cross.
    fn_vLeaveRace();
    fn_vSetRaceRunning(false);
    g_ucGameState = GAME_STATE_MENU_ENTER;
}
