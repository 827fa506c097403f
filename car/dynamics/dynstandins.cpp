// car/dynamics/dynstandins.cpp — STAND-INS (see dynstandins.h): the least the
// dynamics needs of subsystems not built yet.
#include "dynstandins.h"
#include "dynamics.h"
#include "dynmath.h"
#include "routes.h"
#include "grid.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"

#include <algorithm>
#include <cstdlib>

#include <array>
#include <cstring>

// Answers the dynamics' questions about routes, cameras and sounds in the simplest way. Leaving a
// shortcut runs the nearest-point search to set the player's route cursor again. Sound requests
// only raise a counter per event, which can be read back and cleared, while the camera and gap
// functions give fixed answers.
int32_t g_a_a_lTyreSoundEvent[22][4] = {};
int32_t g_a_a_lTyreSoundStop[22][4] = {};
uint8_t g_a_ucSquealLevel[22] = {};
bool g_bSlipperyRoads = false;

namespace {
std::array<int32_t, 8> s_a_lSoundRequests{};
}




bool fn_bFindNearestRoutePoint(const tdstVector3D& stPosition, tdstRouteCursor* p_stOut, int32_t lRoute)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return false;
    const tdstRoute& stRoute = g_a_stRoutes[lRoute];
    int64_t llBest = -1;
    for (int32_t b = 0; b < stRoute.lNbBlocks; ++b) {
        tdstRouteBlock& stBlock = stRoute.p_stBlocks[b];
        for (tdstRoutePoint* p = stBlock.p_stFirst; p && p <= stBlock.p_stLast; ++p) {
            // The larger of the x and y distances, height ignored: offsets 3 and 4 give 4. 64 bits
            // keep far-apart points from overflowing.
            const int64_t ll = std::max(std::llabs(int64_t(p->stPosition.x) - stPosition.x),
                                        std::llabs(int64_t(p->stPosition.y) - stPosition.y));
            // Strictly nearer, so the first of equal points wins.
            if (llBest < 0 || ll < llBest) {
                llBest = ll;
                *p_stOut = {&stBlock, p};
            }
        }
    }
    // False leaves *p_stOut as the caller had it.
    return llBest >= 0;
}

void fn_vLeaveShortcut(tdstJoueur* p_stPlayer, int32_t lRoute, int32_t)
{
    // A negative route becomes route 0.
    const int32_t lTo = lRoute < 0 ? 0 : lRoute;
    p_stPlayer->lRouteIndex = lTo;
    fn_bFindNearestRoutePoint(p_stPlayer->p_stCar->stDynamics.stPosition, &p_stPlayer->stRouteCursor, lTo);
}

void fn_vSwitchToNearestTVCamera(int32_t, int32_t) {}
bool fn_bTracksideCameraSelected(int32_t, int32_t) { return false; }

int32_t fn_lGapToCarAhead(const tdstJoueur*) { return INT32_MAX; }

void fn_vRequestCarSound(int32_t, int32_t lEvent)
{
    // Events outside 0 to 7 are dropped, not counted.
    if (lEvent >= 0 && lEvent < (int32_t)s_a_lSoundRequests.size()) ++s_a_lSoundRequests[lEvent];
}

int32_t fn_lCarSoundRequests(int32_t lEvent)
{
    return lEvent >= 0 && lEvent < (int32_t)s_a_lSoundRequests.size() ? s_a_lSoundRequests[lEvent] : 0;
}

void fn_vClearCarSoundRequests() { s_a_lSoundRequests.fill(0); }
