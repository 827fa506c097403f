// race/car/dynamics/putback.cpp — a car on its roof, its side or its belly for
// about five seconds, or off the track, is put back on its route.
#include "dynamics.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "startgrid.h"
#include "cameras.h"
#include "shortcuts.h"
#include "beacons.h"
#include "camera.h"
#include "render_interface.h"
#include "frametime.h"

using namespace dyn;

namespace {

// Puts a stranded car back on its route. A per-step check accumulates the time a car spends on its
// body or overturned in one packed timer, and past the limit it calls the replacement. That takes
// a position and direction from the player's route cursor, or failing that from the ground under
// wheel 0, then resets the dynamics, places the car, and brings cameras and beacon crossings into
// line with the jump.
constexpr uint16_t k_uwNotResetPoint = 1u << 10;

// Steps the cursor past the points that are no reset point.
void fn_vSkipNoResetPoints(tdstRouteCursor& C)
{
    // The cursor is the player's own and moves for good. The guard ends the walk on a looped route
    // whose points are all flagged; running out of blocks leaves a null point, which the caller
    // must test.
    for (int32_t lGuard = 0; lGuard < 100000 && C.p_stPoint && (C.p_stPoint->uwFlags & k_uwNotResetPoint); ++lGuard) {
        if (C.p_stBlock && C.p_stPoint == C.p_stBlock->p_stLast) {
            C.p_stBlock = C.p_stBlock->p_stNext;
            C.p_stPoint = C.p_stBlock ? C.p_stBlock->p_stFirst : nullptr;
        } else
            ++C.p_stPoint;
    }
}

bool fn_bFaceCentre(const tdstWheelDynamics& W, tdstVector3D& stCentre)
{
    const tdstObject3D* O = W.p_stGroundObject;
    if (!O || !O->p_stVertices || W.lFaceIndex < 0) return false;
    const tdstVertex3D* V = O->p_stVertices;
    if (W.bQuadFace) {
        if (W.lFaceIndex >= O->wNbQuads) return false;
        const uint16_t* p = O->p_stQuads[W.lFaceIndex].a_uwVertex;
        // Four 16.16 coordinates can exceed 32 bits when added, hence the 64-bit sums.
        int64_t a[3] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) a[j] += V[p[i]][j];
        stCentre = {(int32_t)(a[0] / 4), (int32_t)(a[1] / 4), (int32_t)(a[2] / 4)};
        return true;
    }
    if (W.lFaceIndex >= O->wNbTriangles) return false;
    const uint16_t* p = O->p_stTriangles[W.lFaceIndex].a_uwVertex;
    tdstVector3D s = {};
    for (int i = 0; i < 3; ++i) s = Add(s, V[p[i]]);
    // 21845 / 65536 is one third in 16.16, so this averages the three corners.
    stCentre = Scale(s, 21845);
    return true;
}

}   // namespace

void fn_vCheckCarUpsideDown(tdstCar* p_stCar, int32_t dt)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    uint32_t t = D.ulUpsideDownTimer;
    // The high half holds the grace left and the low half the time accumulated, both in sixteenths
    // of dt's unit so that each fits 16 bits.
    const int32_t hi = (int32_t)(t >> 16), lo = (int32_t)(t & 0xFFFF);
    // Below -0.5 the car's Z axis leans more than 120 degrees from the vertical.
    const bool bUpside = D.a_stWheel[k_lBodyContact].bContact || D.stAxisZ.z < -32768;
    if (bUpside)
        t = ((uint32_t)k_lUpsideGrace << 16) + (uint32_t)(lo + ((dt + 39321 - 16 * hi) >> 4));
    else if (t != 0) {
        // Off its roof, the car uses up grace before the accumulated time is dropped: with hi =
        // 100 and dt = 160, g is 1440 and hi becomes 90. Only a negative g clears both halves.
        const int32_t g = 16 * hi - dt;
        t = g < 0 ? 0 : (uint32_t)lo + ((uint32_t)(g >> 4) << 16);
    }
    D.ulUpsideDownTimer = t;
    if (16 * (int32_t)(t & 0xFFFF) > k_lUpsideResetTime) fn_vReplaceCarOnTrack(p_stCar);
}

void fn_vReplaceCarOnTrack(tdstCar* p_stCar)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    tdstJoueur* P = fn_p_stPlayerOfCar(p_stCar);
    p_stCar->bSearchAllSectors = 1;
    // Copied before the placement overwrites it, as the crossing check below needs both ends of
    // the jump.
    const tdstVector3D stOld = D.a_stWheel[k_lBodyContact].stAnchorWorld;
    // Without a route or a face under wheel 0 the car stays where it is.
    tdstVector3D stPosition = D.stPosition, stDirection = D.stAxisX;
    bool bTarget = false;
    if (g_bRoutesLoaded && P) {
        tdstRouteCursor& C = P->stProgressCursor.p_stPoint ? P->stProgressCursor : P->stRouteCursor;
        fn_vSkipNoResetPoints(C);
        if (P->lRouteIndex >= k_lFirstShortcut) fn_vLeaveShortcut(P, -1, nullptr);
        // C refers to the player's cursor itself, so this test sees any change made by leaving the
        // shortcut.
        if (C.p_stPoint) {
            stPosition = C.p_stPoint->stPosition;
            stDirection = C.p_stPoint->stDirection;
            bTarget = true;
        }
    }
    if (!bTarget) {
        tdstVector3D stCentre;
        if (fn_bFaceCentre(D.a_stWheel[0], stCentre)) stPosition = stCentre;
        else stPosition.z -= 65536;   // the placement lifts the body by 1.0
    }
    D.ulUpsideDownTimer = 0;
    fn_vResetCarDynamics(&D);
    fn_vPlaceCarOnGrid(p_stCar, tdstStartPosition{stPosition, stDirection, {}}, false, 65536);
    if (p_stCar->lCarIndex == g_a_stCameras[0].lFollowedCar) fn_vPlaceViewCamera(0);
    if (P && !((P->ulFlags & k_ulParticipantRemote) && P->eControlMode != CONTROL_MODE_SIMPLIFIED))
        fn_vCheckBeaconCrossings(p_stCar, stOld, D.a_stWheel[k_lBodyContact].stAnchorWorld);
    if (P && P->p_stCarBehaviour) P->p_stCarBehaviour->ucSoundState = 0;
    if (fn_bTracksideCameraSelected(0, p_stCar->lCarIndex)) fn_vSwitchToNearestTVCamera(0, 0, p_stCar->lCarIndex);
}
