// multiplayer/netcarread.cpp — what a sending machine reads from one of its
// cars to pack it: the car's dynamics, its behaviour's steering, nitro and
// flags, and where its route cursor stands in the route graph.
#include <cstdlib>

#include "racecars.h"
#include "netcar.h"

namespace {
constexpr uint32_t k_ulInputFlags = (1u << 4) | (1u << 9);
constexpr uint8_t k_ucDisplayFlag = 0x40;
constexpr uint8_t k_ucNitroBurning = 2;

// For a computer car: the route point just behind its cursor is the point
// its driver is aiming at; for a human: its race-state marker is set.
bool fn_bRouteFlag(const tdstJoueur& J)
{
    if (!(J.ulFlags & k_ulParticipantAI) || !J.p_stAIDriver)
        return J.ucState != 0;
    const tdstRouteCursor& c = J.stRouteCursor;
    if (!c.p_stBlock || !c.p_stPoint)
        return false;
    const tdstRoutePoint* p = c.p_stPoint != c.p_stBlock->p_stFirst ? c.p_stPoint - 1
                              : c.p_stBlock->p_stPrevious                ? c.p_stBlock->p_stPrevious->p_stLast
                                                                         : nullptr;
    if (!p)
        return false;
    const tdstVector3D& T = J.p_stAIDriver->stTarget;
    return p->stPosition.x == T.x && p->stPosition.y == T.y && p->stPosition.z == T.z;
}
}  // namespace

void NetCar_ReadCarState(const tdstJoueur* p_stPlayer, tdstNetCarState* p_stState)
{
    *p_stState = tdstNetCarState{};
    if (!p_stPlayer || !p_stPlayer->p_stCar)
        return;
    const tdstJoueur& J = *p_stPlayer;
    const tdstCarDynamics& D = J.p_stCar->stDynamics;
    tdstNetCarState& s = *p_stState;
    s.lX = D.stPosition.x;
    s.lY = D.stPosition.y;
    s.lZ = D.stPosition.z;
    s.lSpeed = D.lSpeed;
    s.bSpeedNegative = D.lSpeed < 0;
    s.lHeading = D.lHeading;
    s.lPitch = D.lPitch;
    s.lRoll = D.lRoll;
    s.ucGear = D.ucGear;
    if (const tdstCarBehaviour* B = J.p_stCarBehaviour) {
        s.lSteering = B->lSteer;
        s.lMaxSteering = B->lMaxSteer;
        s.bInputFlag = (B->ulActions & k_ulInputFlags) != 0;
        s.bNitroBurning = B->ucNitroState == k_ucNitroBurning;
        s.bDisplayFlag = (B->ucDisplayFlags & k_ucDisplayFlag) != 0;
    }
    s.bRouteFlag = fn_bRouteFlag(J);
    s.lRouteNumber = J.lRouteIndex;
    // Segment: the block's place in its route's block table; node: the
    // point's place in its block.
    const tdstRouteCursor& c = J.stRouteCursor;
    if (c.p_stBlock && c.p_stPoint && J.lRouteIndex >= 0 && J.lRouteIndex < k_lMaxRoutes) {
        const tdstRoute& R = g_a_stRoutes[J.lRouteIndex];
        const ptrdiff_t lBlock = c.p_stBlock - R.p_stBlocks;
        const ptrdiff_t lPoint = c.p_stPoint - c.p_stBlock->p_stFirst;
        if (R.p_stBlocks && lBlock >= 0 && lBlock < R.lNbBlocks && lPoint >= 0 && lPoint < c.p_stBlock->ucNbPoints) {
            s.lSegment = int32_t(lBlock);
            s.lNode = int32_t(lPoint);
        }
    }
}
