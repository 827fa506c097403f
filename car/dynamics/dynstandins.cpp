// car/dynamics/dynstandins.cpp — STAND-INS (see dynstandins.h): the least the
// dynamics needs of subsystems not built yet.
#include "dynstandins.h"
#include "dynamics.h"
#include "dynmath.h"

#include <array>
#include <cstring>

uint8_t g_a_ucCarSoundState[22] = {};
int32_t g_a_a_lTyreSoundEvent[22][4] = {};
int32_t g_a_a_lTyreSoundStop[22][4] = {};
uint8_t g_a_ucSquealLevel[22] = {};
bool g_bSlipperyRoads = false;
int32_t g_bRaceSettling = 0;
bool g_bTimeAttack = false;

namespace {
std::array<int32_t, 8> s_a_lSoundRequests{};
}


void fn_vPlaceCarOnGrid(tdstCar* p_stCar, const tdstVector3D& stPosition, const tdstVector3D& stDirection, int32_t,
                        int32_t)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    tdstVector3D X = {stDirection.x, stDirection.y, 0};
    if (dyn::IsZero(X)) X = {65536, 0, 0};
    dyn::Normalize(X);
    D.stAxisX = X;
    D.stAxisY = {-X.y, X.x, 0};
    D.stAxisZ = {0, 0, 65536};
    D.stPosition = {stPosition.x, stPosition.y, stPosition.z + 65536};
    D.stVelocity = D.stAngularVelocity = {};
    fn_vComputeBodyAngles(&D);
    fn_vComputeWheelPositions(&D);
}

void fn_vLeaveShortcut(tdstJoueur*, int32_t) {}
void fn_vPlaceViewCamera(int32_t) {}
void fn_vSwitchToNearestTVCamera(int32_t, int32_t) {}
bool fn_bTracksideCameraSelected(int32_t, int32_t) { return false; }
void fn_vCheckBeaconCrossings(tdstCar*, const tdstVector3D&, const tdstVector3D&) {}

void fn_vWheelSurfaceEffects(tdstJoueur* p_stPlayer, const uint8_t*)
{
    if (p_stPlayer && p_stPlayer->p_stCar) fn_vUpdateTyreWear(p_stPlayer->p_stCar->stDynamics.a_stWheel);
}

int32_t fn_lGapToCarAhead(const tdstJoueur*) { return INT32_MAX; }

void fn_vRequestCarSound(int32_t, int32_t lEvent)
{
    if (lEvent >= 0 && lEvent < (int32_t)s_a_lSoundRequests.size()) ++s_a_lSoundRequests[lEvent];
}

int32_t fn_lCarSoundRequests(int32_t lEvent)
{
    return lEvent >= 0 && lEvent < (int32_t)s_a_lSoundRequests.size() ? s_a_lSoundRequests[lEvent] : 0;
}

void fn_vClearCarSoundRequests() { s_a_lSoundRequests.fill(0); }
