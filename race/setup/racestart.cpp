// race/setup/racestart.cpp — race start and settling.
#include "racestart.h"

#include "cameras.h"
#include "careffects.h"
#include "cheats.h"
#include "cardisplay.h"
#include "controls.h"
#include "flyingparts.h"
#include "fixmath.h"
#include "laps.h"
#include "damagemodel.h"
#include "frametime.h"
#include "options.h"
#include "particles.h"
#include "radars.h"
#include "shortcuts.h"
#include "zoneactions.h"
#include "anim3d.h"
#include "racerecords.h"
#include "racestep.h"
#include "radars.h"
#include "random.h"
#include "startgrid.h"
#include "startintro.h"
#include "groundfaces.h"
#include "sector.h"
#include "aidriver.h"
#include "carbhv.h"
#include "dynamics.h"
#include "watch.h"
#include "enginedll.h"
#include "gamememory.h"
#include "replay.h"
#include "skid.h"
#include "curves.h"
#include "animsector.h"
#include <algorithm>
#include "fatal.h"
#include "menudll.h"
#include "menusettings.h"
#include "raceinit.h"
#include "viewport.h"
#include "renderchoice.h"
#include "loading.h"
#include "inputops.h"
#include "racenet.h"
#include "racenetnews.h"
#include "hudhooks.h"
#include "racesound.h"
#include "soundfeed.h"

#include <cstdio>
#include "win32_kernel.h"

#include <cstring>

int32_t g_bRaceSettling = 0;
int32_t g_lRaceTickDeadline = 10 * FIX_ONE;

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
    fn_vCheckAILevels();
    // The flags the shortcut event action sets and the opponents read: a
    // shortcut a human opened in one race is closed again in the next.
    for (int32_t r = k_lFirstShortcut; r < k_lFirstShortcut + k_lMaxShortcuts; ++r) g_a_bShortcutOpen[r] = 0;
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

namespace {

// The 12 stored parts (8 body parts, then the 4 road wheels) as damage
// slots; slots 8 to 11 repeat body parts 0, 1, 4 and 5.
constexpr int32_t k_a_lStoredPartSlot[k_lNbDamageParts] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};
constexpr int32_t k_a_lRepeatedBodyPart[4] = {0, 1, 4, 5};

} // namespace

void fn_vApplyStoredDamage(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= k_lMaxRacers || lRacer >= k_lMaxCars) return;
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[lRacer];
    tdstCarDamage& stDamage = g_a_stCarDamage[lRacer];
    const tdstCarCatalogueEntry* p_stEntry = stRacer.p_stPilot ? stRacer.p_stPilot->p_stCar : nullptr;
    const tdstMenuSettings* p_stMenu = &stRacer == Table_Joueurs.p_stCurrentRacer ? g_p_stMenuSettings : nullptr;
    const int32_t lBodies = fn_lDamageBodyCount(lRacer), lWheels = fn_lDamageWheelCount(lRacer);
    auto fn_bOnModel = [&](int32_t k) { return k < 14 ? k < lBodies : k - 14 < lWheels; };
    for (int32_t i = 0; i < k_lNbDamageParts; ++i) {
        const int32_t k = k_a_lStoredPartSlot[i];
        tdstDamagePart& P = stDamage.a_stPart[k];
        if (p_stMenu) {
            P.wLevel = int16_t(std::clamp<int32_t>(p_stMenu->a_lDamageLevels[i], 0, 3));
            // What is left can never exceed the level's whole resistance; a
            // part no race has worn is stored as the largest word.
            P.lResistance = int32_t(std::min<int64_t>(int64_t(p_stMenu->a_uwResistance[i]) << 16,
                                                      fn_lCatalogueResistance(p_stEntry, k, P.wLevel, P.wVariant)));
        } else {
            P.wLevel = int16_t(std::min<int32_t>(stRacer.a_ucStoredDamage[i], 3));
            // What is left of the stored level is that level's whole resistance.
            P.lResistance = fn_lCatalogueResistance(p_stEntry, k, P.wLevel, P.wVariant);
        }
        if (fn_bOnModel(k)) fn_lRefreshDamagePart(fn_stDamageEntry(lRacer, k), &P);
    }
    for (int32_t r = 0; r < 4; ++r) {
        tdstDamagePart& P = stDamage.a_stPart[8 + r];
        P.wLevel = stDamage.a_stPart[k_a_lRepeatedBodyPart[r]].wLevel;
        if (fn_bOnModel(8 + r)) fn_lRefreshDamagePart(fn_stDamageEntry(lRacer, 8 + r), &P);
    }
    if (p_stMenu) {
        stRacer.lTyreCondition = p_stMenu->lDamageValue;
        stRacer.lNitroAmount = p_stMenu->lNitroReserve;
    }
    fn_vComputeCarDamageTotals(lRacer, &stDamage);
}

void fn_vSetStartControls(tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer) return;
    p_stPlayer->a_lStartControls[0] = k_lStartControlFirst;
    p_stPlayer->a_lStartControls[1] = k_lStartControlSecond;
    // The first is the brake of the car's control word. Settling runs the
    // physics step alone, never the control steps: the car is held on its
    // full brake, no throttle, so none rolls off its place on a grade.
    if (tdstCarBehaviour* p_stB = p_stPlayer->p_stCarBehaviour) {
        p_stB->ulActions = uint32_t(k_lStartControlFirst);
        p_stB->lBrake = FIX_ONE;
        p_stB->lThrottle = 0;
    }
}

void fn_vCreateSkidMarks()
{
    if (!fn_bSkidMarksOn()) return;
    const int32_t lTotal = std::min<int32_t>(std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxRacers), k_lMaxSkidCars);
    for (int32_t i = 0; i < lTotal; ++i) {
        if (!fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[i])) continue;
        const tdstCar& stCar = g_a_stCars.a_stCar[i];
        for (int32_t w = 0; w < 4; ++w) {
            tdstSkid*& p_stSkid = g_a_p_stSkids[4 * i + w];
            p_stSkid = Create_Skid(p_stSkid, stCar.szTextureSet);
        }
    }
}

void fn_vResetSkidMarks()
{
    if (!fn_bSkidMarksOn()) return;
    const int32_t lTotal = std::min<int32_t>(std::min<int32_t>(Table_Joueurs.ucTotal, k_lMaxRacers), k_lMaxSkidCars);
    for (int32_t i = 0; i < lTotal; ++i) {
        if (!fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[i])) continue;
        for (int32_t w = 0; w < 4; ++w) fn_vResetSkid(g_a_p_stSkids[4 * i + w]);
    }
}

void fn_vFreeEventActionParams()
{
    const int32_t lCount = std::clamp<int32_t>(g_lNbEventActions, 0, k_lMaxEventActions);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstEventAction& stAction = g_a_stEventActions[i];
        if (!stAction.p_ucParameters) continue;
        fn_vGenFree(stAction.p_ucParameters, g_ucQ7rChannel);
        fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_FREE);
        // Never freed twice, never read once freed.
        stAction.p_ucParameters = nullptr;
        stAction.lNbParameterSets = 0;
    }
}

bool fn_bSpeedCurvesIncomplete()
{
    for (int32_t t = 0; t < 6; ++t)
        if (g_a_stSpeedCurves[t].lNbPoints < 2) return true;
    return false;
}

int32_t fn_lSettlingPass(bool bTransform, int32_t lStep)
{
    const int32_t lCount = fn_lParticipants();
    int32_t lSteps = 0;
    if (lStep <= 0) return 0;
    int32_t lTime = 0;
    while (lTime < k_lSettlingTime) {
        lTime += lStep;
        ++lSteps;
        for (int32_t i = 0; i < lCount; ++i) {
            tdstJoueur& P = g_a_stJoueurs[i];
            fn_vSetStartControls(&P);
            if (P.pfnPhysicsStep) P.pfnPhysicsStep(&P, lStep);
            if (bTransform && P.p_stCar) fn_vUpdateCarWorldTransform(P.p_stCar);
        }
    }
    return lSteps;
}

namespace {

// Every car's wheels as its race's own start placed them.
tdstWheelDynamics g_a_a_stStartWheels[k_lMaxCars][k_lCarContacts] = {};

// A restart under a replay reloads no car parameters: every car gets back
// the wheels its race started with (lost or flattened ones, their contacts
// and sectors included), so each play of the replay begins alike.
void fn_vRestoreStartWheels()
{
    const int32_t lCount = fn_lParticipants();
    for (int32_t i = 0; i < lCount; ++i)
        if (tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar)
            std::copy(std::begin(g_a_a_stStartWheels[i]), std::end(g_a_a_stStartWheels[i]), p_stCar->stDynamics.a_stWheel);
}

} // namespace

void fn_vResetRaceEffects()
{
    // No nitro flame or glow, and no skid mark, of the last race or try
    // carries over; smoke, sparks, flames and the weather copy the templates.
    fn_vClearNitroEffects();
    fn_vResetSkidMarks();
    fn_vInitParticleTemplates();
}

void fn_vSettleRaceStart()
{
    fn_vResetRaceEffects();
    fn_vSetParticipantKinds();
    if (g_bReplayActive) fn_vRestoreStartWheels();
    fn_vRestoreStoredDamage();
    fn_vInitParticipantCars();
    const int32_t lCount = fn_lParticipants();
    // The wheels' rest places as the damage resets put them back; at the
    // race's own start, the wheels a replay of it starts with.
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar;
        if (!p_stCar) continue;
        for (int32_t w = 0; w < k_lDamageWheels; ++w) {
            g_a_stCarDamage[i].a_stSavedAnchor[w] = p_stCar->stDynamics.a_stWheel[w].stAnchorLocal;
            g_a_stCarDamage[i].a_lSavedRadius[w] = p_stCar->stDynamics.a_stWheel[w].lRadius;
        }
        if (!g_bReplayActive)
            std::copy(std::begin(p_stCar->stDynamics.a_stWheel), std::end(p_stCar->stDynamics.a_stWheel), g_a_a_stStartWheels[i]);
    }
    // The overlay messages of the last race go; the HUD is shown again.
    fn_vResetRaceTransitions();
    fn_vResetRaceRouteState();
    // Nothing the last race or the last try collected or opened carries over.
    fn_vResetPlayerZones();
    fn_vResetReturnRoutes();
    fn_vResetCheckpointBonuses();
    fn_vUpdateMaxPhysicsStep();
    fn_vSetUpLocalPlayersCameras();
    // The settling runs in longest sub-steps; the frame time is one of them
    // until the next frame is timed.
    const int32_t lSettleStep = 2 * g_lPhysicsStepBase;
    fn_vSetFrameDelta(lSettleStep);
    g_bRaceSettling = 1;
    // The views ask for their car cameras again and start behind their cars:
    // the request is taken first, so the cameras are placed with their modes'
    // distance and height, not glided out of the cars.
    // The cars are drawn where the grid put them first, so the cameras start
    // behind them there and not where a restarted race left them.
    fn_vTransformAllCars();
    fn_vResetCameraRequests();
    fn_vUpdateCameras();
    fn_vPlaceViewCameras();
    // The start sequence holds the cars from here: every car settles with
    // its brake full on and its wheels straight, and none rolls off its place.
    fn_vArmStartIntro();
    if (fn_bSpeedCurvesIncomplete()) fn_lSettlingPass(false, lSettleStep);
    fn_lSettlingPass(true, lSettleStep);
    g_bRaceSettling = 0;
    // The settling's brake is let go: from here the control steps drive.
    for (int32_t i = 0; i < lCount; ++i)
        if (tdstCarBehaviour* p_stB = g_a_stJoueurs[i].p_stCarBehaviour) {
            p_stB->ulActions = 0;
            p_stB->lBrake = 0;
        }
    // Each settled car's body height over its ground point, which keeps
    // played-back and ghost cars on the road; a replay of a whole race keeps
    // the heights measured at the race's own start.
    const bool bWholeReplay = fn_bReplayingWholeRace();
    for (int32_t i = 0; i < lCount; ++i) {
        tdstCar* p_stCar = g_a_stJoueurs[i].p_stCar;
        if (!p_stCar) continue;
        const tdstCarDynamics& D = p_stCar->stDynamics;
        if (!bWholeReplay) fn_vSetCarRideHeight(i, D.stPosition.z - D.a_stWheel[0].stAnchorWorld.z + D.a_stWheel[0].lRadius);
        fn_vFindWheelGroundFaces(p_stCar, fn_p_stGetSector(p_stCar->lSector));
    }
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK && lCount > 1) fn_vSetCarRideHeight(1, g_a_lCarRideHeight[0]);
    fn_vResetSimulationChoice(lCount);
    // Every machine of a network race waits for the others at the grid.
    if (g_stGameMode.bNetwork) fn_vPostNetMoment(RACE_NET_GRID_WAIT);
    fn_vClearRemoteSteers();
    fn_vSetRaceClock(0);
    fn_vStartRaceRecords();
    for (int32_t i = 0; i < lCount; ++i) g_a_stJoueurs[i].ulInitialFlags = g_a_stJoueurs[i].ulFlags;
    fn_vClearLapRecords();
    fn_vSetupRadars();
    // The animated objects and the moving sectors start their moves again
    // from where the race began.
    fn_vRestartAllAnims3D();
    fn_vRestoreSectorAnims();
    if (g_stInputOps.p_fn_lStartAllFF) g_stInputOps.p_fn_lStartAllFF();
    fn_vResetEngineVoices();
}

void fn_vMirrorRaceCars()
{
    // The view mirrors the world: the cars' models are mirrored once more
    // to look as they are, and steering is swapped to turn the way it looks.
    // Each call is its own inverse; the race end makes the second.
    fn_vMirrorSteeringActions();
    fn_vMirrorCarBodies();
    fn_vMirrorWheelObjects();
}

int32_t g_lMainViewport = -1;

int32_t fn_vStartRace()
{
    g_stGameMode.bMph = g_p_stMenuSettings && g_p_stMenuSettings->ucHudMph == 1;
    // The burst and the flying pieces' buffers are built anew for this race.
    fn_vClearShards();
    fn_vClearFlyingPartBuffers();
    // Infinite nitro and no time-out last one race.
    fn_vClearRaceCheats();
    fn_vFreeAllViewports();
    // No replay plays into a new race: every car loads its own parameters
    // (the race's records start its ghost again).
    fn_vStopReplayPlayback();
    fn_vSelectRaceTrack(g_szRaceTrackName);
    if (fn_vInitRace() != 0) return 0;
    fn_vBindParticipants();
    fn_vSetParticipantKinds();
    fn_vInitShards();
    fn_vCreateSkidMarks();
    fn_vSaveSectorAnims();
    g_lMainViewport = fn_lAllocViewport();
    tdstViewport* p_stView = fn_p_stSelectViewport(g_lMainViewport);
    if (p_stView) fn_vFillRaceViewport(p_stView, g_lScreenWidth, g_lScreenHeight, g_lVisibilityRange, nullptr);
    if (g_stGameMode.bMirror) fn_vMirrorRaceCars();
    fn_vFreeProgressScreen();
    if (p_stView && g_st3DEngineDll.Start3DEngine) {
        fn_xCall3DEngine(g_st3DEngineDll.Start3DEngine, p_stView);
        const int32_t lWidth = p_stView->lRight + 1, lHeight = p_stView->lBottom + 1;
        if (lWidth != g_lScreenWidth || lHeight != g_lScreenHeight) {
            char szText[128];
            std::snprintf(szText, sizeof szText, "Unable to set the requested video mode. %dx%d will be used instead.",
                          int(lWidth), int(lHeight));
            fn_vShowGameBox(szText, "Error", E_BOX_ERROR);
            fn_vSetScreenSize(lWidth, lHeight);
        }
    }
    fn_vFillRaceSoundSetup();
    fn_vLoadRaceSounds();
    fn_vSettleRaceStart();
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
