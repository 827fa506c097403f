// core/racekeys.cpp — in-race keys and the watched racer.
#include "racekeys.h"

#include "ambience.h"
#include "camera.h"
#include "race.h"
#include "racecars.h"
#include "racescreen.h"
#include "racetables.h"
#include "events.h"
#include "gamethread.h"
#include "options.h"
#include "pause.h"
#include "racecore.h"
#include "sector.h"
#include "racehud.h"
#include "timing.h"

// Turns key presses into camera requests, overlay changes and a switch between human and computer
// driving, once per race frame. fn_vHandleRaceKeys runs the view keys, then the demo key, the
// camera keys and the watch key. Two inputs are consulted: the key table, polled by code, and
// g_ucLastKey, the latest key. A handler that acts usually clears both, so the demo toggle running
// first leaves no last key for the camera keys in that frame.
uint8_t g_bDemoMode = 0;

namespace {

constexpr uint8_t k_ucKeyF12 = 0x58;
constexpr uint8_t k_ucKeyZero = 0x0B;
constexpr uint8_t k_ucKeyF2 = 0x3C;
constexpr uint8_t k_ucKeyF3 = 0x3D;
constexpr uint8_t k_ucKeyF8 = 0x42;
constexpr int32_t k_lSetCar = 3;
constexpr int32_t k_lSetTV = 0;

uint32_t g_ulRaceKeyLock = 0;

void fn_vClearKey(uint8_t ucCode)
{
    g_a_ucRaceKeys[ucCode] = 0;
}

void fn_vHudOverlay(uint8_t uc)
{
    fn_vSetHudOverlay(uc != 0);
}

// A local player's camera key in the race key table and its enable flag:
// the defaults give the first player F2; nothing binds the second's keys.
uint8_t fn_ucCameraKeyCode(int32_t lPlayer)
{
    return lPlayer == 0 ? g_stRaceKeys.a_ucCode[E_KEY_CAMERA] : 0;
}

bool fn_bCameraKeyEnabled(int32_t lPlayer)
{
    return g_stRaceKeys.a_a_bEnabled[lPlayer][E_KEY_CAMERA];
}

tdstJoueur* fn_p_stLocalPlayer()
{
    // The racer's position in the table doubles as the player index. No current racer gives player
    // 0, and an index outside the array gives null.
    const tdstRacer* p_stRacer = Table_Joueurs.p_stCurrentRacer;
    const int32_t l = p_stRacer ? int32_t(p_stRacer - Table_Joueurs.a_stRacer) : 0;
    return l >= 0 && l < k_lMaxCars ? &g_a_stJoueurs[l] : nullptr;
}

// A view's car camera key pressed: the car camera, or the next chase type.
void fn_vStepCameraType(int32_t lView)
{
    // From another camera set, the first press only returns to the car camera; the chase type
    // changes from the next press on.
    if (g_stCameraControl.a_stViewport[lView].lRequestedSet != k_lSetCar) {
        fn_lRequestViewportCamera(lView, k_lSetCar, 2);
        return;
    }
    const int32_t lType = fn_lNextChaseType(g_a_stCameras[lView].lType, fn_bTwoLocalPlayers());
    fn_lRequestViewportCameraMode(lView, k_lSetCar, 0, lType, 2);
}

} // namespace

void fn_vToggleDemoMode()
{
    const tdstJoueur* p_stLocal = fn_p_stLocalPlayer();
    const bool bLocalFinished = p_stLocal && (p_stLocal->ulDriveFlags & k_ulDriveFinished);
    // Clearing the key here drops the press, so it cannot take effect later.
    if (fn_bReplayingWholeRace() || fn_bRaceOver() || bLocalFinished) {
        fn_vClearKey(k_ucKeyF12);
        return;
    }
    // In network play only the camera and the flag change here; the car is not handed over and the
    // overlay is left alone.
    if (g_stGameMode.bNetwork) {
        g_ucLastKey = 0;
        fn_vClearKey(k_ucKeyF12);
        fn_lRequestViewportCamera(0, g_bDemoMode ? k_lSetCar : k_lSetTV, 2);
        g_bDemoMode = !g_bDemoMode;
        return;
    }
    if (fn_bLocalRaceOver()) return;   // the key stays down
    g_ucLastKey = 0;
    fn_vClearKey(k_ucKeyF12);
    if (g_bDemoMode) {
        fn_lRequestViewportCamera(0, k_lSetCar, 2);
        fn_vSetHumanControl(fn_p_stLocalPlayer());
        g_bDemoMode = 0;
        fn_vHudOverlay(1);
    } else {
        fn_lRequestViewportCamera(0, k_lSetTV, 2);
        fn_vGiveCarToAI(fn_p_stLocalPlayer());
        g_bDemoMode = 1;
        fn_vHudOverlay(0);
    }
}

void fn_vHandleCameraKeys()
{
    if (fn_bLocalRaceOver() && !g_stGameMode.bNetwork) return;
    if (g_ucLastKey == k_ucKeyF3) {
        g_ucLastKey = 0;
        fn_vClearKey(k_ucKeyF3);
        fn_vToggleCameraPullBack();
    }
    if (g_ucLastKey == k_ucKeyF8) {
        g_ucLastKey = 0;
        fn_vClearKey(k_ucKeyF8);
        g_ulRaceKeyLock = 0;
        // Unlike the demo key, this leaves the driver and g_bDemoMode untouched.
        if (g_stCameraControl.a_stViewport[0].lRequestedSet == k_lSetCar) {
            fn_lRequestViewportCamera(0, k_lSetTV, 2);
            fn_vHudOverlay(0);
        } else {
            fn_vHudOverlay(1);
            fn_lRequestViewportCamera(0, k_lSetCar, 2);
        }
    }
    if (g_ucLastKey == k_ucKeyF2) g_ulRaceKeyLock = 0;
    if (g_ulRaceKeyLock == 0 && fn_bCameraKeyEnabled(0)) {
        // The lock keeps the value read. A 0 means polling goes on next frame; a 1 steps the
        // camera once and then blocks both players' camera keys until F2 or F8 arrives as the last
        // key and resets it.
        g_ulRaceKeyLock = g_a_ucRaceKeys[fn_ucCameraKeyCode(0)];
        if (g_ulRaceKeyLock == 1) {
            // Only a network race gets here with the local race over, and its overlay then stays
            // as it is.
            if (!fn_bLocalRaceOver()) fn_vHudOverlay(1);
            g_ucLastKey = 0;
            fn_vClearKey(k_ucKeyF2);
            fn_vStepCameraType(0);
        }
    }
    if (g_ulRaceKeyLock == 0 && fn_bCameraKeyEnabled(1)) {
        g_ulRaceKeyLock = g_a_ucRaceKeys[fn_ucCameraKeyCode(1)];
        if (g_ulRaceKeyLock == 1 && fn_bTwoLocalPlayers()) fn_vStepCameraType(1);
    }
}

void fn_vHandleRaceKeys()
{
    if (g_ucGameState != GAME_STATE_RACE) return;
    fn_vHandleRaceViewKeys();
    if (g_a_ucRaceKeys[k_ucKeyF12] && g_ucCheatDemoKey) fn_vToggleDemoMode();
    fn_vHandleCameraKeys();
    if (g_a_ucRaceKeys[k_ucKeyZero]) fn_vWatchRacer(fn_ucWatchableRacer(0), 0, k_ucKeyZero);
}

// Cleared after the restart has run, so a request raised during the restart is dropped with it.
uint8_t g_bRestartRequested = 0;
