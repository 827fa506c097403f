// race/setup/racestart.cpp — race start and settling.
#include "racestart.h"

#include "cameras.h"
#include "car.h"
#include "damagemodel.h"
#include "drivers.h"
#include "fixmath.h"
#include "laps.h"
#include "damagemodel.h"
#include "frametime.h"
#include "options.h"
#include "racerecords.h"
#include "racestep.h"
#include "radars.h"
#include "random.h"
#include "startgrid.h"
#include "groundfaces.h"
#include "sector.h"
#include "stub_dynamics.h"
#include "stub_racesetup.h"
#include "watch.h"
#include "enginedll.h"
#include "fatal.h"
#include "menudll.h"
#include "menusettings.h"
#include "raceinit.h"
#include "viewport.h"
#include "renderchoice.h"
#include "loading.h"
#include "hudelements.h"
#include "hudfeed.h"
#include "inputops.h"
#include "minimap.h"
#include "pause.h"
#include "racehud.h"
#include "racekeys.h"
#include "racesound.h"
#include "soundfeed.h"

#include <cstdio>
#include "win32_kernel.h"

#include <cstring>

int32_t g_bRaceSettling = 0;
int32_t g_lRaceTickDeadline = 10 * FIX_ONE;
int32_t g_a_lSettledHeight[22] = {};
int32_t g_a_lShortcutOpen[10] = {};

namespace {

constexpr int32_t k_lSettlingTime = 0x20000;   // 2.0 s

int32_t fn_lParticipants()
{
    const int32_t l = g_a_stCars.lCount;
    return l < 0 ? 0 : l > k_lMaxCars ? k_lMaxCars : l;
}

} // namespace

void fn_vClearPlayerDamageState(tdstJoueur* p_stPlayer)
{
    if (p_stPlayer) std::memset(p_stPlayer->a_a_ucDamageState, 0, sizeof p_stPlayer->a_a_ucDamageState);
}

void fn_vResetRaceTick()
{
    const int32_t lTotal = Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
    for (int32_t i = 0; i < lTotal; ++i) fn_vClearPlayerDamageState(&g_a_stJoueurs[i]);
    g_lRaceTickDeadline = 10 * FIX_ONE;
    fn_vSRand(timeGetTime());
}

void fn_vRaceTick(int32_t lRaceTime)
{
    if (lRaceTime > g_lRaceTickDeadline) g_lRaceTickDeadline = lRaceTime + 10 * FIX_ONE;
}

void fn_vResetRaceRouteState()
{
    fn_vCheckOpponentsStart();
    for (int32_t& l : g_a_lShortcutOpen) l = 0;
}

void fn_vRestoreStoredDamage()
{
    fn_vResetAllCarsDamage();
    if (g_stGameMode.eGameMode != GAMEMODE_CHAMPIONSHIP) {
        if (Table_Joueurs.p_stCurrentRacer) Table_Joueurs.p_stCurrentRacer->lTyreCondition = 0;
        return;
    }
    const int32_t lTotal = Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
    for (int32_t i = 0; i < lTotal; ++i) fn_vApplyStoredDamage(i);
}

int32_t fn_lSettlingPass(bool bTransform)
{
    const int32_t lCount = fn_lParticipants();
    int32_t lSteps = 0;
    if (g_lFrameDelta <= 0) return 0;
    int32_t lTime = 0;
    while (lTime < k_lSettlingTime) {
        lTime += g_lFrameDelta;
        ++lSteps;
        for (int32_t i = 0; i < lCount; ++i) {
            tdstJoueur& P = g_a_stJoueurs[i];
            fn_vSetStartControls(&P);
            if (P.pfnPhysicsStep) P.pfnPhysicsStep(&P);
            if (bTransform && P.p_stCar) fn_vUpdateCarWorldTransform(P.p_stCar);
        }
    }
    return lSteps;
}

void fn_vSettleRaceStart()
{
    fn_vSetParticipantKinds();
    fn_vRestoreStoredDamage();
    fn_vInitParticipantCars();
    fn_vResetRaceRouteState();
    g_lMaxPhysicsStep = 2 * g_lPhysicsStepBase;
    fn_vSetUpLocalPlayersCameras();
    g_lFrameDelta = 2 * g_lPhysicsStepBase;
    g_bRaceSettling = 1;
    // The views ask for their car cameras again and start behind their cars:
    // the request is taken first, so the cameras are placed with their modes'
    // distance and height, not glided out of the cars.
    fn_vResetCameraRequests();
    fn_vUpdateCameras();
    fn_vPlaceViewCameras();
    if (fn_bSpeedCurvesIncomplete()) fn_lSettlingPass(false);
    fn_lSettlingPass(true);
    g_bRaceSettling = 0;
    const int32_t lCount = fn_lParticipants();
    for (int32_t i = 0; i < lCount && i < 22; ++i) {
        tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar;
        if (!p_stCar) continue;
        g_a_lSettledHeight[i] = p_stCar->stDynamics.stPosition.z;
        fn_vFindWheelGroundFaces(p_stCar, fn_p_stGetSector(p_stCar->lSector));
    }
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK && lCount > 1) g_a_lSettledHeight[1] = g_a_lSettledHeight[0];
    fn_vStartRaceRecords();
    g_lNbSimplifiedCars = 0;
    for (int32_t i = 0; i < lCount; ++i) g_a_stJoueurs[i].ulInitialFlags = g_a_stJoueurs[i].ulFlags;
    fn_vClearLapRecords();
    fn_vSetupRadars();
    fn_vResetHudState();
    if (g_stInputOps.p_fn_lStartAllFF) g_stInputOps.p_fn_lStartAllFF();
    fn_vResetEngineVoices();
}

int32_t g_lMainViewport = -1;

int32_t fn_vStartRace()
{
    g_stGameMode.bMph = g_p_stMenuSettings && g_p_stMenuSettings->ucHudMph == 1;
    fn_vFreeAllViewports();
    fn_vSelectRaceTrack(g_szRaceTrackName);
    if (fn_vInitRace() != 0) return 0;
    fn_vBindParticipants();
    fn_vSetParticipantKinds();
    g_lMainViewport = fn_lAllocViewport();
    tdstViewport* p_stView = fn_p_stSelectViewport(g_lMainViewport);
    if (p_stView) fn_vFillRaceViewport(p_stView, g_lScreenWidth, g_lScreenHeight, g_lVisibilityRange, nullptr);
    fn_vFreeProgressScreen();
    if (p_stView && g_st3DEngineDll.Start3DEngine) {
        fn_xCall3DEngine(g_st3DEngineDll.Start3DEngine, p_stView);
        const int32_t lWidth = p_stView->lRight + 1, lHeight = p_stView->lBottom + 1;
        if (lWidth != g_lScreenWidth || lHeight != g_lScreenHeight) {
            char szText[128];
            std::snprintf(szText, sizeof szText, "Unable to set the requested video mode. %dx%d will be used instead.",
                          int(lWidth), int(lHeight));
            fn_vShowGameBox(szText, "Error", E_BOX_ERROR);
            g_lScreenWidth = lWidth;
            g_lScreenHeight = lHeight;
        }
    }
    fn_vFillRaceSoundSetup();
    fn_vLoadRaceSounds();
    fn_vSettleRaceStart();
    // The HUD laid out and bound, its mini-map built, then set up for this race.
    fn_vFeedHudTrackState();
    fn_vLayoutHudViews();
    fn_vInitRaceHud();
    fn_vBuildMiniMap(nullptr);
    fn_vInitHudForRace();
    return 1;
}

void fn_vCloseRaceView()
{
    if (g_st3DEngineDll.Close3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Close3DEngine);
    fn_vEndRadars();
    fn_vUnloadRaceSounds();
    fn_vFreeAllViewports();
    g_lMainViewport = -1;
}
