// race/step/watch.cpp — the watched racer, the local views and the racers' timers.
#include "watch.h"

#include "camera.h"
#include "cameras.h"
#include "car.h"
#include "drivers.h"
#include "fatal.h"
#include "frametime.h"
#include "laps.h"
#include "options.h"
#include "random.h"
#include "raceend.h"
#include "racesound.h"

namespace {

// Chooses the racer a view follows, runs down the arcade timers and hands the demo's views from
// racer to racer. The walk through the table skips racers whose finished flag is set, and the
// demo's draw uses the same flag to count who is left. The timer and demo updates both subtract
// g_lFrameDelta, so each has to run once per frame. They find a view's racer in g_a_stCameras,
// which fn_vSetUpLocalPlayersCameras fills for the human players.
bool fn_bFinished(int32_t lSlot)
{
    return (g_a_stJoueurs[lSlot].ulDriveFlags & k_ulDriveFinished) != 0;
}

int32_t fn_lRacerCount()
{
    return Table_Joueurs.ucTotal < k_lMaxRacers ? Table_Joueurs.ucTotal : k_lMaxRacers;
}

uint8_t fn_ucStepToWatch(uint8_t ucSlot, int32_t lStep)
{
    const int32_t n = fn_lRacerCount();
    // An empty table leaves here too, before the modulo below could divide by zero.
    if (n <= 0 || ucSlot >= n) return ucSlot;
    int32_t r = ucSlot;
    // Adding n keeps a backward step from going negative: with n = 4, slot 0 and step -1 give (0 +
    // 4 - 1) % 4 = 3.
    do r = (r + n + lStep) % n;
    while (fn_bFinished(r) && r != ucSlot);
    return uint8_t(r);
}

} // namespace

uint8_t fn_ucNextRacerToWatch(uint8_t ucSlot) { return fn_ucStepToWatch(ucSlot, 1); }
uint8_t fn_ucPreviousRacerToWatch(uint8_t ucSlot) { return fn_ucStepToWatch(ucSlot, -1); }

uint8_t fn_ucWatchableRacer(uint8_t ucSlot)
{
    return ucSlot < k_lMaxCars && !fn_bFinished(ucSlot) ? ucSlot : fn_ucNextRacerToWatch(ucSlot);
}

uint8_t fn_ucWatchableRacerBackward(uint8_t ucSlot)
{
    return ucSlot < k_lMaxCars && !fn_bFinished(ucSlot) ? ucSlot : fn_ucPreviousRacerToWatch(ucSlot);
}

void fn_vSetUpLocalPlayersCameras()
{
    int32_t lCamera = 0;
    const int32_t lCount = g_a_stCars.lCount < k_lMaxCars ? g_a_stCars.lCount : k_lMaxCars;
    for (int32_t i = 0; i < lCount; ++i) {
        // The flags are compared whole, so a human participant with a further flag set gets no
        // view.
        if (g_a_stJoueurs[i].ulFlags != k_ulParticipantHuman) continue;
        if (lCamera >= 2)
            fn_vLocalizedFatalError("MENU", "MESSAGE", "Too much human players in Table_Joueurs (max=2)");
        g_a_stCameras[lCamera++].lFollowedCar = i;
    }
    g_stCurrentCamera.lCameraIndex = 0;
}

int32_t fn_lNextChaseType(int32_t lType, bool bTwoLocalPlayers)
{
    if (!bTwoLocalPlayers) return 3;
    return lType == 3 ? 4 : lType == 4 ? 5 : 3;
}

uint8_t g_bTimeWarningPlayed = 0;

void fn_vUpdateRacerTimers()
{
    const int32_t* p_lLocal = fn_p_lArcadeTimeLeft(Table_Joueurs.p_stCurrentRacer
                                                       ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer)
                                                       : 0);
    if (!p_lLocal || *p_lLocal == -1) return;
    const int32_t n = fn_lRacerCount();
    for (int32_t i = 0; i < n; ++i) {
        int32_t* p_l = fn_p_lArcadeTimeLeft(i);
        if (!p_l || *p_l == -1) continue;
        *p_l -= g_lFrameDelta;
        // Stopping at 0 also keeps a timer that has run out from landing on -1, which the test
        // above takes for no timer.
        if (*p_l < 0) *p_l = 0;
    }
    const int32_t lFollowed = g_a_stCameras[g_stCurrentCamera.lCameraIndex & 1].lFollowedCar;
    const int32_t* p_lT = fn_p_lArcadeTimeLeft(lFollowed);
    const int32_t T = p_lT ? *p_lT : -1;
    // At 4.75 s (0x4C000) the fraction 0xC000 is above one half and the warning sounds; at 4.5 s
    // (0x48000) it is not, and the flag is cleared for the next second.
    if ((T & 0xFFFF) > 0x8000 && T < 0x50000) {
        if (!g_bTimeWarningPlayed && !fn_bRaceOver()) {
            g_bTimeWarningPlayed = 1;
            fn_vRequestTimeWarningSound();
        }
    } else {
        g_bTimeWarningPlayed = 0;
    }
}

tdstDemoCameras g_stDemoCameras{};

void fn_vResetDemoCameras() { g_stDemoCameras = {}; }

void fn_vUpdateDemoCameras()
{
    if (!(g_a_ulRaceType[0] & k_ulRaceTypeDemoCameras)) return;
    tdstDemoCameras& D = g_stDemoCameras;
    if (D.lNextChange < 0) {
        // A demo race shows two views; the views are the watching rows.
        const int32_t V = fn_bSplitScreen() ? 2 : 1;
        const int32_t lView = V > 1 ? fn_lRand() % V : 0;
        if (fn_lRand() % 4 == 1) {
            const int32_t n = fn_lRacerCount();
            int32_t lFree = 0;
            for (int32_t i = 0; i < n; ++i) lFree += fn_bFinished(i) ? 0 : 1;
            const int32_t lFollowed = g_a_stCameras[lView].lFollowedCar;
            if (lFree > V) {
                const int32_t lFrom = lFollowed >= 0 && lFollowed < n ? lFollowed : 0;
                // With n = 6, V = 1 and racer 2 followed, the offset runs from 1 to 5, so racer 2
                // is not drawn again.
                fn_vWatchRacer(uint8_t((lFrom + 1 + fn_lRand() % (n - V)) % n), lView, 18);
            } else if (lFree > 0) {
                // k counts down on unfinished racers only, because && skips the decrement for
                // finished ones.
                int32_t k = fn_lRand() % lFree;
                for (int32_t i = 0; i < n; ++i)
                    if (!fn_bFinished(i) && k-- == 0) {
                        fn_vWatchRacer(uint8_t(i), lView, 18);
                        break;
                    }
            }
        }
        D.lNextChange = 5 * FIX_ONE + (fn_lRand() & 0x7FFF);
    } else {
        D.lNextChange -= g_lFrameDelta;
    }
    D.lTime += g_lFrameDelta;
    if (D.lTime > 94 * FIX_ONE) D.bEnded = true;
}
