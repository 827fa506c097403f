// race/ai/aidrive.cpp — the opponents' pre-step and driving step.
#include "laps.h"
#include "aidrive.h"
#include "ai_internal.h"
#include "autopilot.h"
#include "curves.h"
#include "sectors.h"

#include "fatal.h"
#include "random.h"
#include "shortcuts.h"
#include "cursors.h"
#include "anim3d.h"
#include "drivers.h"
#include "racenet.h"
#include "routewidth.h"
#include "sector.h"

#include <cstdio>

namespace {

constexpr int32_t k_lWindow = 28519;   // +-0.43517: the whole steering window

// An obstacle sphere of an animated object: centre and radius (0: none).
struct tdstObstacleSphere {
    int32_t x, y, z, lRadius;
};

// The obstacle spheres of the animated objects listed for a sector (its
// null-ended block of 20 animated objects, each with its points' spheres).
int32_t fn_lSectorObstacles(int32_t lSector, tdstObstacleSphere* a_stOut, int32_t lMax)
{
    // Missing table or out-of-range sector, such as -1, gives no spheres. The table is flat, so
    // the block for sector 3 starts at slot 3 * k_lAnimsPerSector.
    if (!g_a_p_stSectorAnims || lSector < 0 || lSector >= g_lNbSectors) return 0;
    tdstAnim3D* const* a_p_stAnims = g_a_p_stSectorAnims + size_t(lSector) * k_lAnimsPerSector;
    int32_t n = 0;
    // A null slot ends the sector's list early, and a full output array ends it too; spheres
    // beyond lMax are dropped without notice.
    for (int32_t k = 0; k < k_lAnimsPerSector && a_p_stAnims[k] && n < lMax; ++k) {
        const tdstAnim3D& stAnim = *a_p_stAnims[k];
        if (!stAnim.p_stPoints) continue;
        for (int32_t i = 0; i < stAnim.ucNbObjects && n < lMax; ++i) {
            const tdstAnimObjectPoint& stPoint = stAnim.p_stPoints[i];
            // lValue serves as the radius. Zero radii are copied as well, so the caller has to
            // skip them.
            a_stOut[n++] = {stPoint.stWorld.x, stPoint.stWorld.y, stPoint.stWorld.z, stPoint.lValue};
        }
    }
    return n;
}

bool fn_bLocalHuman(const tdstJoueur* p_stPlayer)
{
    return (p_stPlayer->ulFlags & k_ulParticipantHuman) && !(p_stPlayer->ulFlags & k_ulParticipantRemote);
}

// Horizontal part of a . b.
int32_t fn_lDot2D(const tdstVector3D& a, const tdstVector3D& b) { return fn_lFixMul(a.x, b.x) + fn_lFixMul(a.y, b.y); }

int32_t fn_lMin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t fn_lMax(int32_t a, int32_t b) { return a > b ? a : b; }

// A branch entry at an index of a list, when it lies inside the table.
const tdstBranchEntry* fn_p_stBranchAt(const tdstBranchEntry* p_stList, int32_t lIndex)
{
    if (!p_stList || !g_p_stBranchEntries || lIndex < 0) return nullptr;
    const tdstBranchEntry* p_st = p_stList + lIndex;
    // The check is against the whole branch table, not the list of one block. An index past a
    // block's own entries can still land on a neighbour's entry, which is why fn_vBranchChoice
    // also compares ucRoute.
    if (p_st < g_p_stBranchEntries || p_st >= g_p_stBranchEntries + g_ucNbBranchEntries) return nullptr;
    return p_st;
}

// The entry's point in its target block; null when not there.
tdstRoutePoint* fn_p_stBranchPoint(const tdstBranchEntry* p_stEntry)
{
    if (!p_stEntry || !p_stEntry->p_stTarget || !p_stEntry->p_stTarget->p_stFirst) return nullptr;
    // ucPoint is an index into the target block, so it must stay below that block's point count.
    if (p_stEntry->ucPoint >= p_stEntry->p_stTarget->ucNbPoints) return nullptr;
    return p_stEntry->p_stTarget->p_stFirst + p_stEntry->ucPoint;
}

// Switches a computer driver between its home route and a shortcut by rewriting the route cursor
// and lRouteIndex together. The route of the block's first branch entry tells the two cases apart:
// below k_lFirstShortcut the car is being led home, otherwise a shortcut opens from this block.
void fn_vBranchChoice(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI)
{
    tdstRouteCursor& stCursor = p_stPlayer->stRouteCursor;
    if (!stCursor.p_stBlock || !stCursor.p_stPoint) return;
    const tdstBranchEntry* p_stFirst = fn_p_stBranchAt(stCursor.p_stBlock->p_stBranches, 0);
    if (!p_stFirst) return;
    if (p_stFirst->ucRoute < k_lFirstShortcut) {
        // A shortcut's end: back onto the home trajectory where it says.
        const tdstBranchEntry* p_stHome = fn_p_stBranchAt(stCursor.p_stBlock->p_stBranches, p_stAI->lHomeRoute);
        tdstRoutePoint* p_stPoint = fn_p_stBranchPoint(p_stHome);
        // The list is indexed by route number, so the entry found must also name that route;
        // otherwise the car stays where it is.
        if (!p_stPoint || p_stHome->ucRoute != p_stAI->lHomeRoute) return;
        p_stPlayer->lRouteIndex = p_stAI->lHomeRoute;
        stCursor = {p_stHome->p_stTarget, p_stPoint};
        // Back on the home route, the driver may draw again at the next shortcut.
        p_stAI->bBranchDecided = 0;
        return;
    }
    if (p_stFirst->ucRoute >= k_lMaxRoutes || !p_stFirst->p_stTarget || !p_stFirst->p_stTarget->p_stFirst) return;
    if (p_stFirst->ucPoint >= stCursor.p_stBlock->ucNbPoints) return;
    // The decision is taken at the exact point where the shortcut leaves the block, and not while
    // the shortcut is closed.
    if (stCursor.p_stPoint != stCursor.p_stBlock->p_stFirst + p_stFirst->ucPoint || !g_a_bShortcutOpen[p_stFirst->ucRoute])
        return;
    // bBranchDecided limits this to one draw; without it a car waiting on the point would draw
    // again on each step and nearly always end up in the shortcut. With lShortcutPercent at 30,
    // remainders below 30 take it.
    if (!p_stAI->bBranchDecided && fn_lRand() % 100 < p_stAI->lShortcutPercent) {
        // The progress cursor is set one step past the junction on the home route. It has to be
        // taken from stCursor before that is moved into the shortcut, just as lHomeRoute has to be
        // saved before lRouteIndex changes.
        tdstRouteCursor stAfter = stCursor;
        fn_vStepRouteCursor(&stAfter);
        p_stPlayer->stProgressCursor = stAfter;
        p_stAI->lHomeRoute = p_stPlayer->lRouteIndex;
        stCursor = {p_stFirst->p_stTarget, p_stFirst->p_stTarget->p_stFirst};
        p_stPlayer->lRouteIndex = p_stFirst->ucRoute;
    }
    p_stAI->bBranchDecided = 1;
}

// The side a passing car takes: weight the thin sector toward it, or pull
// the whole window down when the car is already far over.
void fn_vFavourSide(tdstJoueur* p_stPlayer, bool bRight)
{
    // Lateral offsets are positive to the left of the route, while steering angles are positive to
    // the right. The bounds are raw 16.16 angles, so 0 to 1 is a sliver beside straight ahead.
    if (bRight) {
        if (p_stPlayer->lLateralOffset < 2 * k_lAIOne)
            fn_vWeightSectors(0, 1, 5);
        else
            fn_vWeightSectors(-k_lWindow, k_lWindow, -5);
    } else {
        if (p_stPlayer->lLateralOffset > -2 * k_lAIOne)
            fn_vWeightSectors(-1, 0, 5);
        else
            fn_vWeightSectors(-k_lWindow, k_lWindow, -5);
    }
}

// One near car ahead of P (traffic pass step 1); bWithBehind is unused here.
void fn_vPassCarAhead(tdstJoueur* p_stPlayer, tdstAIDriver* p_stAI, const tdstConeEntry& E, int32_t* p_lCommand)
{
    tdstJoueur* p_stOther = E.p_stPlayer;
    const tdstCarDynamics& stOwn = fn_stAICarDynamics(p_stPlayer);
    const tdstCarDynamics& stOther = fn_stAICarDynamics(p_stOther);
    const int32_t lSpeed = stOwn.lSpeed;
    // The other car's velocity is projected on our own forward axis, so a car crossing our path
    // counts as nearly standing still and an oncoming one gives a large closing speed.
    const int32_t v_o = fn_lDotProduct(stOwn.stAxisX, stOther.stVelocity);
    const int32_t lClosing = lSpeed - v_o;
    const int32_t c = fn_lDot2D(stOwn.stAxisX, stOther.stAxisX);
    // Sideways clearance grows as the other car turns across us: 2.0 when the two are parallel,
    // 3.0 when they are at right angles.
    const int32_t w = 3 * k_lAIOne - fn_lAIAbs(c);
    const int32_t s = fn_lDot2D(stOther.stAxisX, stOwn.stAxisY);
    // The distance between centres is reduced by the car lengths: 4.0 when parallel, 3.0 when the
    // other stands crosswise. A parallel car 10.0 ahead leaves a gap of 6.0.
    const int32_t lGap = E.lForward - (4 * k_lAIOne - fn_lAIAbs(s));
    // Nothing to do when the other car is pulling away or already lies clear to the side.
    if (lClosing < 0 || fn_lAIAbs(E.lLateral) >= w) return;
    // A negative gap means the cars overlap lengthwise, so the car is handled as one alongside.
    if (lGap < 0) {
        fn_vAIAvoidSideCar(p_stPlayer, &E, p_lCommand);
        return;
    }
    const uint8_t ucAggr = p_stAI->ucAggressiveness;
    // The tolerance widens with speed: 164 is about 0.0025, which adds 0.2 at a speed of 80.0.
    const bool D = fn_lAIAbs(E.lLateral) <= w + fn_lLessShare(49152, 32768, ucAggr) + fn_lFixMul(164, fn_lAIAbs(lSpeed));
    int32_t R = 0;
    // R is the wider strip of road beside the other car. Road widths are bytes in quarter units,
    // hence the shift by 14: a left width of 20 is 5.0, and a car 1.0 left of the line leaves 4.0
    // there. Without a route point R stays 0.
    if (const tdstRoutePoint* p = p_stOther->stRouteCursor.p_stPoint)
        R = fn_lMax((int32_t(p->ucLeftRoad) << 14) - p_stOther->lLateralOffset,
                    (int32_t(p->ucRightRoad) << 14) + p_stOther->lLateralOffset);
    const bool bCanPass = lGap <= fn_lLessShare(13 * k_lAIOne, 10 * k_lAIOne, ucAggr) && lGap <= 5 * k_lAIOne &&
                          p_stPlayer->lLateralOffset <= k_lAIOne && R >= fn_lLessShare(4 * k_lAIOne, 4 * k_lAIOne, ucAggr) &&
                          lClosing >= fn_lLessShare(20 * k_lAIOne, 20 * k_lAIOne, ucAggr);
    const bool bBlocked = !bCanPass && (p_stOther->ulActiveActions & 1) && lGap > k_lAIOne && lSpeed > 80 * k_lAIOne && D;
    // Once the clock has passed 2.0, a car at 20.0 or slower is treated as an obstacle to drive
    // around. The clock test keeps the slow cars of the first moments from setting off detours.
    if (stOther.lSpeed <= 20 * k_lAIOne && g_lRaceClock > 2 * k_lAIOne) {
        p_stAI->bDetour = 1;
        const tdstVector3D stAside = fn_stAIScaled(stOwn.stAxisY, 5 * k_lAIOne);
        // The detour point lies 5.0 to the far side of the other car from where it sits in our
        // view: a car to our left is passed on its right. fn_vAIPickTargetPoint then aims at this
        // point until it is behind us.
        p_stAI->stDetourPoint = E.lLateral > 0 ? fn_stAISub(stOther.stPosition, stAside) : fn_stAIAdd(stOther.stPosition, stAside);
        p_stAI->lLateralHoldCount = 150;
        return;
    }
    if (!bBlocked) {
        // When the other car is nearly in line, the side with more room wins; otherwise the side
        // it is not on.
        fn_vFavourSide(p_stPlayer, D ? p_stPlayer->lRoomRight > p_stPlayer->lRoomLeft : E.lLateral > 0);
        // Being free to pass restarts the count, so the horn needs a fresh run of blocked steps.
        p_stAI->lHornCounter = 0;
        return;
    }
    fn_vWeightSectors(-k_lWindow, k_lWindow, -1);
    // lWas is the count before this step, so the horn sounds on the 31st blocked step at the
    // earliest. Behind a car that is not human the count goes on rising, and a human who blocks
    // later is then hooted at straight away.
    const int32_t lWas = p_stAI->lHornCounter++;
    if (lWas >= 30 && (p_stOther->ulFlags & k_ulParticipantHuman)) {
        char szText[96];
        std::snprintf(szText, sizeof szText, "%s: BEEP BEEP !!!", p_stPlayer->p_stPilot ? p_stPlayer->p_stPilot->szName : "");
        fn_p_vDebugTrace(szText);
        p_stAI->lHornCounter = 0;
        p_stAI->ulAIFlags |= k_ulAIHorn;
    }
}

// Steering angle toward a border point, taken as the ratio of sideways to forward distance rather
// than a true arctangent. A point 20.0 ahead and 5.0 to the left gives -0.25, since left is
// negative.
int32_t fn_lEdgeAngle(const tdstCarDynamics& stDynamics, const tdstVector3D& stBorder)
{
    const tdstVector3D stRel = fn_stAISub(stBorder, stDynamics.stPosition);
    const int32_t f = fn_lDotProduct(stDynamics.stAxisX, stRel), l = fn_lDotProduct(stDynamics.stAxisY, stRel);
    const int32_t lLimit = stDynamics.lSteerLimit;
    // Points almost level with the car would divide by nearly zero or give huge ratios, so they
    // return the full steering limit on their side.
    if (fn_lAIAbs(f) <= 0x400 || (fn_lAIAbs(l) > 100 * k_lAIOne && fn_lAIAbs(f) < k_lAIOne)) return l > 0 ? -lLimit : lLimit;
    return fn_lFixDiv(fn_lWrapNeg(l), fn_lAIAbs(f));
}

} // namespace

// Prepares what fn_lAIDrive reads later: it moves the route cursor, measures the car against the
// road at that cursor, then picks a target and the steering toward it. The cursor has to move
// first because the measures and targets below start from it.
void fn_vAIDriverStep(tdstJoueur* p_stPlayer)
{
    if (!g_bRoutesLoaded || !p_stPlayer->p_stCar) return;
    p_stPlayer->lBehindDistance = 0x7FFFFFFF;
    // Cleared here so that fn_lAIDrive works out the edge limits afresh for this step.
    p_stPlayer->a_ucRoadFlags[k_iEdgeSectorsDone] = 0;
    // The steering limits reopen to a quarter turn on both sides. fn_vAIEdgeSteerLimits can only
    // narrow them, so without this reset they would keep the tightest bend met so far.
    p_stPlayer->lLeftSteerLimit = -k_lHalfPi;
    p_stPlayer->lRightSteerLimit = k_lHalfPi;
    tdstCarDynamics& stDynamics = fn_stAICarDynamics(p_stPlayer);
    if (fn_bStepCursorForward(p_stPlayer, &p_stPlayer->stRouteCursor, stDynamics.stPosition))
        p_stPlayer->p_stLastPassedPoint = p_stPlayer->stRouteCursor.p_stPoint;
    if ((p_stPlayer->ulFlags & k_ulParticipantHuman) && p_stPlayer->lRouteIndex >= k_lFirstShortcut &&
        p_stPlayer->stRouteCursor.p_stPoint) {
        const tdstVector3D& p = p_stPlayer->stRouteCursor.p_stPoint->stPosition;
        const int64_t dx = int64_t(stDynamics.stPosition.x) - p.x, dy = int64_t(stDynamics.stPosition.y) - p.y;
        // Compares squared distances, which saves a root. The square of 200.0 in 16.16 is about
        // 1.7e14, so it needs 64 bits. Height is left out.
        if (dx * dx + dy * dy > (int64_t(200) << 16) * (int64_t(200) << 16)) fn_vLeaveShortcut(p_stPlayer, -1, nullptr);
    }
    // A local human needs the cursor and the shortcut check above, but no target.
    if (fn_bLocalHuman(p_stPlayer)) return;
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    // This is an equality, not a bit test: a participant with a further flag set beside
    // k_ulParticipantAI makes no branch choice.
    if (p_stPlayer->ulFlags == k_ulParticipantAI) fn_vBranchChoice(p_stPlayer, p_stAI);
    if (p_stPlayer->stRouteCursor.p_stPoint && p_stPlayer->stRouteCursor.p_stBlock) {
        fn_vGetRoadEdges(&p_stPlayer->stRouteCursor, &stDynamics, &p_stPlayer->lRoomLeft, &p_stPlayer->lRoomRight,
                         &p_stPlayer->lLateralOffset, &p_stPlayer->lCrossWidth);
        // The cosine between the road and the car's heading. Above 55000 (0.84, within about 33
        // degrees) the car is aligned; below 40000 in size (0.61, beyond about 52 degrees) it is
        // across. A car facing backwards is neither.
        const int32_t a = fn_lDotProduct(p_stPlayer->stRouteCursor.p_stPoint->stDirection, stDynamics.stAxisX);
        p_stPlayer->lRouteAlignment = a;
        p_stPlayer->a_ucRoadFlags[k_iAligned] = a > 55000;
        p_stPlayer->a_ucRoadFlags[k_iAcross] = fn_lAIAbs(a) < 40000;
        // Room is already reduced by half the cross width, so allowing minus one full cross width
        // lets the car's centre lie up to half a cross width beyond the road edge.
        p_stPlayer->a_ucRoadFlags[k_iOnRoad] =
            -p_stPlayer->lCrossWidth <= p_stPlayer->lRoomLeft && -p_stPlayer->lCrossWidth <= p_stPlayer->lRoomRight;
    }
    // A wrapping subtraction keeps the elapsed time right when the clock passes its top value.
    const int32_t lSinceHit = fn_lWrapSub(g_lRaceClock, p_stPlayer->lLastHitTime);
    // A negative difference counts as a recent hit too. At exactly 0x2000 neither branch runs and
    // the flag keeps its value.
    if (lSinceHit < 0x2000)
        p_stAI->bRecentlyHit = 1;
    else if (p_stAI->bRecentlyHit && lSinceHit > 0x2000)
        p_stAI->bRecentlyHit = 0;
    // Runs before the target is chosen, so a detour begun here already steers the car in this
    // step.
    fn_vAIObjectDetour(p_stPlayer);
    const bool bSideTarget = p_stPlayer->ulDriveFlags & k_ulDriveAutopilot;
    // A remote car gets no target steering here unless it runs in simplified mode; in autopilot
    // its target point alone is refreshed.
    if (!(p_stPlayer->ulFlags & k_ulParticipantRemote) || p_stPlayer->eControlMode == CONTROL_MODE_SIMPLIFIED) {
        tdstVector3D stTarget;
        if (bSideTarget)
            fn_vAISideTarget(p_stPlayer, &stTarget);
        else
            fn_vAIPickTargetPoint(p_stPlayer, &stTarget);
        p_stAI->stTarget = stTarget;
        p_stAI->lTargetSteer = fn_lSteerTowardPoint(stTarget, stDynamics.stPosition, stDynamics.stAxisX, stDynamics.stAxisY,
                                                    stDynamics.lSteerLimit, p_stPlayer->ulDriveFlags & k_ulDriveBackward);
    } else if (bSideTarget) {
        fn_vAISideTarget(p_stPlayer, &p_stAI->stTarget);
    }
    p_stPlayer->lLateralTargetSteer = fn_lAILateralTargetSteer(p_stPlayer);
    // While the hold count runs, the car keeps its lateral position instead of heading for the
    // target. The count goes down only on steps within 3.0 of the route line, so a car further out
    // keeps what is left of it.
    if (fn_lAIAbs(p_stPlayer->lLateralOffset) <= 3 * k_lAIOne && p_stAI->lLateralHoldCount != 0) {
        p_stAI->lTargetSteer = p_stPlayer->lLateralTargetSteer;
        --p_stAI->lLateralHoldCount;
    }
}

// Measures the car against the road at the cursor's point. With an incomplete cursor the four
// outputs are left as they were, so the caller must give them a value beforehand.
void fn_vGetRoadEdges(const tdstRouteCursor* p_stCursor, const tdstCarDynamics* p_stDynamics, int32_t* p_lRoomLeft,
                      int32_t* p_lRoomRight, int32_t* p_lLateralOffset, int32_t* p_lCrossWidth)
{
    if (!p_stCursor || !p_stCursor->p_stBlock || !p_stCursor->p_stPoint) return;
    const tdstRoutePoint& P = *p_stCursor->p_stPoint;
    const tdstVector3D stSide = fn_stAISide(P.stDirection);
    // The side vector has no z and points left, so the offset ignores height and is positive on
    // the left.
    const int32_t lOffset = fn_lDotProduct(fn_stAISub(p_stDynamics->stPosition, P.stPosition), stSide);
    // The width a 2.0 by 4.0 car takes up across the road: 2.0 when parallel, 4.0 when crosswise.
    // With a left width byte of 20 (5.0), offset 1.0 and cross width 2.0, the room on the left is
    // 5.0 - 1.0 - 1.0 = 3.0.
    const int32_t lCross = 2 * fn_lAIAbs(fn_lDotProduct(stSide, p_stDynamics->stAxisY)) +
                           4 * fn_lAIAbs(fn_lDotProduct(stSide, p_stDynamics->stAxisX));
    *p_lLateralOffset = lOffset;
    *p_lCrossWidth = lCross;
    *p_lRoomLeft = (int32_t(P.ucLeftRoad) << 14) - lOffset - lCross / 2;
    *p_lRoomRight = (int32_t(P.ucRightRoad) << 14) + lOffset - lCross / 2;
}

// Starts from the present offset and lets the helper clamp it. On failure it returns 0 and keeps
// the previous lLateralTarget; 0 is also a valid offset, so the result does not tell the two
// apart.
int32_t fn_lAISetLateralTarget(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut, int32_t lWindow)
{
    int32_t o = p_stPlayer->lLateralOffset;
    if (!fn_bClampedLateralTarget(p_stPlayer->stLookAheadCursor, p_stPlayer->stRouteCursor, p_stPlayer->lRouteIndex, lWindow,
                                  fn_stAICarDynamics(p_stPlayer).stPosition, &o, p_stOut))
        return 0;
    p_stPlayer->lLateralTarget = o;
    return o;
}

// Steering that keeps the car at its own clamped distance from the route line. fn_vAIDriverStep
// uses it in place of the target steering while the hold count runs.
int32_t fn_lAILateralTargetSteer(tdstJoueur* p_stPlayer)
{
    tdstVector3D stPoint;
    fn_lAISetLateralTarget(p_stPlayer, &stPoint, 20);
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    return fn_lSteerTowardPoint(stPoint, st.stPosition, st.stAxisX, st.stAxisY, st.lSteerLimit, false);
}

void fn_vAIPickTargetPoint(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    // A car rolling backwards looks ahead as if it stood still; squaring a negative speed term
    // would otherwise lengthen the look-ahead.
    const int32_t lSpeed = st.lSpeed < 0 ? 0 : st.lSpeed;
    if (p_stAI->bDetour) {
        // The detour is over once its point lies behind the car. The code then falls through to
        // the normal target in the same step, with 100 steps of lateral hold to avoid cutting
        // straight back.
        if (fn_lDotProduct(fn_stAISub(st.stPosition, p_stAI->stDetourPoint), st.stAxisX) > 0) {
            p_stAI->bDetour = 0;
            p_stAI->lLateralHoldCount = 100;
        } else {
            *p_stOut = p_stAI->stDetourPoint;
            return;
        }
    }
    const tdstRouteBlock* p_stBlock = p_stPlayer->stRouteCursor.p_stBlock;
    // Two bits of the block's kind, 0 to 3, set the base term: 8.0, 4.0, 2.0 or 1.0.
    const int32_t lKind = p_stBlock ? (p_stBlock->ucKind >> 1) & 3 : 0;
    const int32_t lBase = k_lAIOne << (3 - lKind);
    // The floor of 10000 keeps the divisor positive when the car is crosswise or facing back, and
    // limits the stretch to about 6.5 times. At speed 50.0, base 8.0 and full alignment, q is
    // 15.26 + 8.0 = 23.26.
    const int32_t q = fn_lFixDiv(fn_lFixMul(lSpeed, 20000) + lBase, fn_lMax(p_stPlayer->lRouteAlignment, 10000));
    const int64_t o = p_stPlayer->lLateralOffset;
    // Both terms are squares, worked in 64 bits. With q at 23.26 and an offset of 2.0, L is about
    // 541 + 8 = 549.
    int64_t L = ((int64_t(q) * q) >> 16) + 2 * ((o * o) >> 16);
    if (L < 0 || L > int64_t(30000) << 16) L = int64_t(30000) << 16;
    // Must come before the copy below, which hands out stTarget as it stands after this call.
    fn_p_stLookAhead(p_stPlayer, fn_vStepRouteCursor, L);
    *p_stOut = p_stAI->stTarget;
}

// Looks for an animated object standing on the route just ahead and, if no detour is under way,
// starts one around it. When several spheres qualify, the last in the list decides.
void fn_vAIObjectDetour(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    const tdstRoutePoint* p_stCursorPoint = p_stPlayer->stRouteCursor.p_stPoint;
    tdstObstacleSphere a_stSpheres[64];
    // Without a route point the count is 0, so the loop never reads the null p_stCursorPoint.
    const int32_t n = p_stCursorPoint ? fn_lSectorObstacles(p_stPlayer->p_stCar->lSector, a_stSpheres, 64) : 0;
    bool bCounted = false;
    tdstVector3D stKept{};
    for (int32_t i = 0; i < n; ++i) {
        const tdstObstacleSphere& s = a_stSpheres[i];
        if (s.lRadius == 0) continue;
        const tdstVector3D stCentre = {s.x, s.y, s.z};
        tdstRouteCursor stNear{};
        // A local copy of the block serves as the hint, so the search cannot move the player's own
        // cursor.
        tdstRouteBlock* p_stHint = p_stPlayer->stRouteCursor.p_stBlock;
        fn_vSeatCursorNearBlock(&stNear, s.x, s.y, &p_stHint, p_stPlayer->lRouteIndex);
        if (!stNear.p_stPoint) continue;
        const tdstRoutePoint& p = *stNear.p_stPoint;
        // An object counts as on the route when its nearest route point lies within its radius, by
        // Manhattan distance. That distance is never shorter than the straight one, so diagonal
        // cases are judged more strictly.
        if (fn_lAIManhattan(p.stPosition, stCentre) > s.lRadius) continue;
        // uwDistance falls in the direction searched: with the cursor at 120, points from 70 to
        // 120 qualify.
        if (p.uwDistance > p_stCursorPoint->uwDistance || int32_t(p.uwDistance) < int32_t(p_stCursorPoint->uwDistance) - 50)
            continue;
        // Leaves out objects well above or below the road, such as those on another level.
        if (fn_lAIAbs(fn_lWrapSub(s.z, p.stPosition.z)) > 6 * k_lAIOne) continue;
        const tdstVector3D stAside = fn_stAIScaled(fn_stAISide(p.stDirection), s.lRadius);
        // An object on the car's left is passed along its right edge, and the other way round, one
        // radius from its centre.
        const bool bLeft = fn_lDotProduct(fn_stAISub(stCentre, st.stPosition), st.stAxisY) > 0;
        stKept = bLeft ? fn_stAISub(stCentre, stAside) : fn_stAIAdd(stCentre, stAside);
        bCounted = true;
    }
    p_stAI->bObjectAhead = bCounted;
    // A detour already under way keeps its point; replacing it on each step would make the aim
    // jump between objects. The hold count is cleared because it would override the steering
    // toward the detour.
    if (bCounted && !p_stAI->bDetour) {
        p_stAI->bDetour = 1;
        p_stAI->stDetourPoint = stKept;
        p_stAI->lLateralHoldCount = 0;
    }
}

// Turns the state left by fn_vAIDriverStep into a pedal command and a steering angle. Traffic and
// road edges first weight or remove steering sectors, and fn_lChooseSteer then picks among what
// remains.
int32_t fn_lAIDrive(tdstJoueur* p_stPlayer, uint32_t* p_ulCommand)
{
    *p_ulCommand = 0;
    if (!p_stPlayer->p_stCar) return 0;
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    g_p_stAIPlayer = p_stPlayer;
    // Speed and velocity are replaced for the length of the decision and must be put back before
    // returning, or the car itself would lose its sideways and excess speed.
    const int32_t lSavedSpeed = st.lSpeed;
    const tdstVector3D stSavedVelocity = st.stVelocity;
    int32_t lForward = fn_lDotProduct(st.stVelocity, st.stAxisX);
    if (lForward > 100 * k_lAIOne) lForward = 100 * k_lAIOne;
    // Gears from 8 up are treated as reverse. In a lower gear a car rolling backwards is judged as
    // standing still.
    if (lForward < 0 && st.ucGear < 8) {
        lForward = 0;
        st.stVelocity = {};
    }
    st.lSpeed = lForward;
    if (p_stAI) p_stAI->bHeldForTraffic = 0;
    Determine_Cone_Visibilite(p_stPlayer);
    int32_t lCommand = 0;
    const bool bLocalHuman = fn_bLocalHuman(p_stPlayer);
    fn_vResetSteerSectors(&st, (p_stPlayer->ulFlags & k_ulParticipantAI) || p_stPlayer->eControlMode == CONTROL_MODE_SIMPLIFIED);
    const bool bOnRoad = p_stPlayer->a_ucRoadFlags[k_iOnRoad];
    const int32_t lCross = p_stPlayer->lCrossWidth;
    // A car standing across or against the road waits for traffic, provided it is on the road or
    // within a further 1.0 of it.
    if ((p_stPlayer->a_ucRoadFlags[k_iAcross] || p_stPlayer->lRouteAlignment < 0) && !bLocalHuman &&
        (bOnRoad || (p_stPlayer->lRoomLeft > -lCross - k_lAIOne && p_stPlayer->lRoomRight > -lCross - k_lAIOne)))
        fn_vAIHoldForTraffic(p_stPlayer, p_stPlayer->lRouteAlignment, &lCommand);
    if (!(p_stPlayer->ulDriveFlags & 0x80) && !bLocalHuman) fn_vAITrafficPass(p_stPlayer, &lCommand);
    // With no weighted sector left there is nothing to narrow down.
    if (bOnRoad && fn_lCountWeightedSectors() > 0) {
        if (!p_stPlayer->a_ucRoadFlags[k_iEdgeSectorsDone]) fn_vAIEdgeSectors(p_stPlayer);
        // A local human is merely discouraged from sectors beyond the limits, while for other
        // drivers those sectors are removed outright.
        if (bLocalHuman) {
            fn_vWeightSectors(-k_lHalfPi, p_stPlayer->lLeftSteerLimit, -6);
            fn_vWeightSectors(p_stPlayer->lRightSteerLimit, k_lHalfPi, -6);
        } else {
            fn_vRemoveSectors(-k_lHalfPi, p_stPlayer->lLeftSteerLimit);
            fn_vRemoveSectors(p_stPlayer->lRightSteerLimit, k_lHalfPi);
        }
    }
    // Kept because fn_lChooseSteer may change the command, and the reversing case below needs the
    // one decided by traffic alone.
    const int32_t c0 = lCommand;
    // A local human's preferred direction is the present angle of the first wheel; a driver with
    // AI data prefers the angle to its target.
    const int32_t lPreferred = bLocalHuman || !p_stAI ? st.a_stWheel[0].lSteerAngle : p_stAI->lTargetSteer;
    int32_t lSteer = fn_lChooseSteer(p_stPlayer, &lCommand, lPreferred);
    st.lSpeed = lSavedSpeed;
    st.stVelocity = stSavedVelocity;
    // When reversing is wanted, a command from the sector choice must not stop the car, so the
    // target steering and the earlier command are used instead.
    if ((p_stPlayer->ulDriveFlags & k_ulDriveReverseWanted) && lCommand != 0) {
        lSteer = p_stAI ? p_stAI->lTargetSteer : lSteer;
        lCommand = c0;
    }
    *p_ulCommand = fn_ulPackPedal(lCommand);
    if (p_stPlayer->ulFlags & k_ulParticipantRemote) fn_vSetRemoteSteer(p_stPlayer->p_stCar->lCarIndex, lSteer);
    // fn_vAIAfterHit reads the AI data without testing it, so the test belongs here.
    if (p_stAI) fn_vAIAfterHit(p_stPlayer);
    return lSteer;
}

void fn_vAITrafficPass(tdstJoueur* p_stPlayer, int32_t* p_lCommand)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    // The list ends at the first entry without a player. The order of the tests matters: a near
    // car both ahead and beside goes to fn_vPassCarAhead, which passes it on to the side handling
    // if the cars overlap.
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E) {
        const bool bNear = E->ulFlags & k_ucConeNear, bBeside = E->ulFlags & (k_ucConeLeft | k_ucConeRight);
        if (bNear && (E->ulFlags & k_ucConeAhead))
            fn_vPassCarAhead(p_stPlayer, p_stAI, *E, p_lCommand);
        else if (bBeside)
            fn_vAIAvoidSideCar(p_stPlayer, E, p_lCommand);
        else if (bNear && (E->ulFlags & k_ucConeBehind))
            fn_vAIWatchCarBehind(p_stPlayer, E);
    }
}

void fn_vAIAvoidSideCar(tdstJoueur* p_stPlayer, const tdstConeEntry* E, int32_t*)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    // A car more than 10.0 back is no longer alongside and is watched as a pursuer.
    if (E->lForward < -10 * k_lAIOne) {
        fn_vAIWatchCarBehind(p_stPlayer, E);
        return;
    }
    const tdstCarDynamics& stOwn = fn_stAICarDynamics(p_stPlayer);
    const tdstCarDynamics& stOther = fn_stAICarDynamics(E->p_stPlayer);
    const int32_t w = 3 * k_lAIOne - fn_lAIAbs(fn_lDot2D(stOwn.stAxisX, stOther.stAxisX));
    const int32_t lTolerance = fn_lLessShare(k_lAIOne, 58982, p_stAI->ucAggressiveness);
    // A car faster than its neighbour is pushed away a little harder.
    const int32_t lShift = stOwn.lSpeed > stOther.lSpeed ? 5 : 4;
    const int32_t t = fn_lWrapSub(g_lRaceClock, p_stPlayer->lLastHitTime);
    // Hitting back needs its behaviour bit, a clock past 2.0 and a car within 1.0 of the route
    // line.
    const bool bRetaliate = g_lRaceClock > 2 * k_lAIOne && (p_stAI->ucBehaviour & 2) &&
                            fn_lAIAbs(p_stPlayer->lLateralOffset) <= k_lAIOne;
    // Just after a hit the car swerves toward the other one: a positive lateral means the other is
    // on the left, and -10 to 0 is the left side. Up to 0xC00 the signs turn round and it swerves
    // away again.
    if (t < 0x800 && bRetaliate) {
        if (E->lLateral > 0)
            fn_vWeightSectors(-10, 0, 4);
        else
            fn_vWeightSectors(0, 10, 4);
    } else if (t < 0xC00 && bRetaliate) {
        if (E->lLateral < 0)
            fn_vWeightSectors(-10, 0, 4);
        else
            fn_vWeightSectors(0, 10, 4);
    } else if (t < 0x8000 && g_lRaceClock > 2 * k_lAIOne && (p_stAI->ucBehaviour & 4)) {
        // With this behaviour bit, a driver hit less than 0.5 ago is put off from going straight
        // ahead.
        fn_vWeightSectors(-10, 10, -2);
    } else if (fn_lAIAbs(E->lLateral) <= w + lTolerance) {
        if (E->lLateral >= 0)
            fn_vWeightSectors(0, 2, lShift);
        else
            fn_vWeightSectors(-2, 0, lShift);
    }
}

// Grants a burst of nitro when a faster car is about to catch up in nearly the same line.
void fn_vAIWatchCarBehind(tdstJoueur* p_stPlayer, const tdstConeEntry* E)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    const tdstCarDynamics& stOwn = fn_stAICarDynamics(p_stPlayer);
    const tdstCarDynamics& stOther = fn_stAICarDynamics(E->p_stPlayer);
    if (stOwn.lSpeed > stOther.lSpeed) return;
    const int32_t lClosing = fn_lDotProduct(stOwn.stAxisX, stOther.stVelocity) - stOwn.lSpeed;
    // Also keeps the division below to pursuers that really gain ground.
    if (lClosing <= 0x400) return;
    const int32_t lGap = -E->lForward - 4 * k_lAIOne;
    // Time until the gap closes. At a closing speed of 1.0 or less the gap itself is used, as if
    // the speed were 1.0, which keeps the quotient from growing out of range.
    const int32_t t = lClosing > k_lAIOne ? fn_lFixDiv(lGap, lClosing) : lGap;
    // Where the pursuer will be sideways on arrival. With a gap of 10.0 closing at 5.0, t is 2.0;
    // a lateral of 3.0 drifting at -1.0 then ends at 1.0, within the 2.0 allowed.
    const int32_t lPredicted = E->lLateral + fn_lFixMul(fn_lDotProduct(stOwn.stAxisY, stOther.stVelocity), t);
    const int32_t lNear = fn_lLessShare(5 * k_lAIOne, 4 * k_lAIOne, p_stAI->ucRearLevel);
    const int32_t lFar = fn_lLessShare(15 * k_lAIOne, 14 * k_lAIOne, p_stAI->ucRearLevel);
    // The gap must lie strictly between the two limits. The burst grows with ucReactionLevel: 20
    // steps at level 1, 38 at level 6 and 60 at level 12, with integer division.
    if (fn_lAIAbs(p_stPlayer->lLateralOffset) < lNear && lNear < lGap && lGap < lFar && fn_lAIAbs(lPredicted) <= 2 * k_lAIOne)
        p_stAI->lNitroSteps = 20 + (40 * (p_stAI->ucReactionLevel - 1)) / 11;
}

void fn_vAIHoldForTraffic(tdstJoueur* p_stPlayer, int32_t lAlignment, int32_t* p_lCommand)
{
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    uint32_t ulMask;
    // A car roughly in line with the road, either way round, watches both sides. One standing
    // across it watches the side traffic comes from: if the route runs toward its left, that is
    // the right.
    if (fn_lAIAbs(lAlignment) > 40000) {
        ulMask = k_ucConeLeft | k_ucConeRight;
    } else {
        const tdstRoutePoint* p = p_stPlayer->stRouteCursor.p_stPoint;
        ulMask = !p || fn_lDotProduct(p->stDirection, st.stAxisY) >= 0 ? k_ucConeRight : k_ucConeLeft;
    }
    // The direction the car is about to move in is watched as well, which depends on the gear.
    ulMask |= st.ucGear < 8 ? k_ucConeAhead : k_ucConeBehind;
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E) {
        if (!(E->ulFlags & ulMask)) continue;
        // One car faster than 5.0 and nearer than 50.0 is enough to hold. bHeldForTraffic is
        // cleared at the start of each fn_lAIDrive.
        if (fn_stAICarDynamics(E->p_stPlayer).lSpeed > 5 * k_lAIOne && E->lDistance < 50 * k_lAIOne) {
            *p_lCommand = 0xFFFF;
            if (p_stPlayer->p_stAIDriver) p_stPlayer->p_stAIDriver->bHeldForTraffic = 1;
            return;
        }
    }
}

void fn_vAIEdgeSectors(tdstJoueur* p_stPlayer)
{
    if (fn_bLocalHuman(p_stPlayer)) return;
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    const int32_t lHalfCross = p_stPlayer->lCrossWidth / 2;
    const tdstRoutePoint* P = p_stPlayer->stRouteCursor.p_stPoint;
    // Stricter than the on-road flag: the car's centre must still be between both road edges. The
    // last two tests also protect the uses of P and p_stAI below.
    bool bLimits = !(p_stPlayer->ulDriveFlags & k_ulDriveReverseWanted) && p_stPlayer->lRoomLeft >= -lHalfCross &&
                   p_stPlayer->lRoomRight >= -lHalfCross && P && p_stAI;
    // At 10.0 or slower, with at least 80000 (about 1.22) of verge distance left on both sides,
    // the car may leave the road to manoeuvre.
    if (bLimits && fn_lAIAbs(st.lSpeed) <= 10 * k_lAIOne) {
        const int32_t lVergeLeft = (int32_t(P->ucLeftVerge) << 14) - p_stPlayer->lLateralOffset;
        const int32_t lVergeRight = (int32_t(P->ucRightVerge) << 14) + p_stPlayer->lLateralOffset;
        if (lVergeLeft >= 80000 && lVergeRight >= 80000) bLimits = false;
    }
    if (bLimits) {
        int32_t n = fn_lAIBrakeCurve(p_stPlayer, st.lSpeed, st.lRating, g_lCurveGripWeight) >> 16;
        // Caps how far ahead the edges are read. Aggressiveness 1 looks at most 50 points ahead, 6
        // looks 41 and 12 looks 30.
        n = fn_lMin(n, 50 - (20 * (p_stAI->ucAggressiveness - 1)) / 11);
        fn_vAIEdgeSteerLimits(p_stPlayer, &p_stPlayer->stRouteCursor, n);
        if (p_stPlayer->lLeftSteerLimit >= p_stPlayer->lRightSteerLimit) {
            const int32_t L = p_stPlayer->lLeftSteerLimit, R = p_stPlayer->lRightSteerLimit;
            // Crossed limits mean no single angle clears both edges. If both lie on one side of
            // zero, the one nearer straight ahead is taken; otherwise their mean. Limits of 3000
            // and -1000 give 1000, and so the narrow window 990 to 1010.
            const int32_t lCentre = L <= 0 ? L : R >= 0 ? R : int32_t((int64_t(L) + R) / 2);
            p_stPlayer->lLeftSteerLimit = lCentre - 10;
            p_stPlayer->lRightSteerLimit = lCentre + 10;
        }
    }
    p_stPlayer->a_ucRoadFlags[k_iEdgeSectorsDone] = 1;
}

// Walks along the route and keeps the tightest angle met on both sides: the greatest for the left
// border, the smallest for the right. The walk uses a copy, so the player's cursor stays put.
void fn_vAIEdgeSteerLimits(tdstJoueur* p_stPlayer, const tdstRouteCursor* p_stCursor, int32_t lPoints)
{
    if (!p_stCursor || !p_stCursor->p_stPoint || !p_stCursor->p_stBlock) return;
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    const int32_t lRoute = p_stPlayer->lRouteIndex;
    const int32_t lLength = lRoute >= 0 && lRoute < k_lMaxRoutes ? g_a_stRoutes[lRoute].uwLength : 0;
    const int32_t lStart = p_stCursor->p_stPoint->uwDistance;
    tdstRouteCursor stWalk = *p_stCursor;
    // The fixed count ends the walk even on a looped route where the wanted distance is never
    // reached.
    for (int32_t i = 0; i < 1024; ++i) {
        const tdstRoutePoint* p_stOld = stWalk.p_stPoint;
        fn_vStepRouteCursor(&stWalk);
        // A step that does not move the cursor marks the end of the route.
        if (stWalk.p_stPoint == p_stOld) break;
        const tdstRoutePoint& p = *stWalk.p_stPoint;
        p_stPlayer->lLeftSteerLimit = fn_lMax(p_stPlayer->lLeftSteerLimit, fn_lEdgeAngle(st, p.stLeftBorder));
        p_stPlayer->lRightSteerLimit = fn_lMin(p_stPlayer->lRightSteerLimit, fn_lEdgeAngle(st, p.stRightBorder));
        // Tested after the limits are updated, so at least the next point counts even when lPoints
        // is 0.
        if (fn_lWrappedIndexDistance(p.uwDistance, lStart, lLength) >= lPoints) break;
    }
}

void fn_vAIAfterHit(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    const int32_t t = fn_lWrapSub(g_lRaceClock, p_stPlayer->lLastHitTime);
    const int32_t lShare = fn_lLevelShare(p_stAI->ucReactionLevel);
    // This assignment replaces whatever actions were active, rather than adding coasting to them.
    if (t < fn_lLessShare(4 * k_lAIOne, 3 * k_lAIOne, p_stAI->ucReactionLevel) && (p_stAI->ucBehaviour & 4))
        p_stPlayer->ulActiveActions = k_ulPedalCoast;
    // The time allowed is 4.0 plus 6.0 times the share, so a share of 0.5 gives 7.0. The two nitro
    // steps are renewed on each step while the car is aligned.
    if (t < 4 * k_lAIOne + fn_lFixMul(6 * k_lAIOne, lShare) && (p_stAI->ucBehaviour & 1) &&
        p_stPlayer->a_ucRoadFlags[k_iAligned])
        p_stAI->lNitroSteps = 2;
}

bool fn_bNearRoad(tdstJoueur* p_stPlayer)
{
    if (fn_stAICarDynamics(p_stPlayer).lSpeed <= 2 * k_lAIOne) return false;
    // The car is judged on the side it has drifted to. Room of -1.5 there counts as near, while 0
    // (still on the road) and -3.0 (too far out) do not.
    const int32_t lRoom = p_stPlayer->lLateralOffset >= 0 ? p_stPlayer->lRoomLeft : p_stPlayer->lRoomRight;
    return lRoom < 0 && lRoom >= -2 * k_lAIOne;
}

// The sign of x is lost in the quotient, so (1, 1) and (-1, -1) give the same angle and the result
// stays within a quarter turn of zero.
int32_t fn_lBearingAngle(int32_t x, int32_t y)
{
    if (fn_lAIAbs(x) < 0x400) return y >= 0 ? k_lHalfPi : -k_lHalfPi;
    // atan(t) folded into -pi/2..pi/2: t (pi/4 + 0.273 (1 - |t|)) on
    // |t| <= 1, pi/2 - atan(1/t) beyond.
    const auto fn_lAtanUnit = [](int32_t t) {
        const int32_t lAbs = fn_lAIAbs(t);
        return fn_lFixMul(t, 51472 + fn_lFixMul(17891, k_lAIOne - lAbs));
    };
    const int64_t llT = (int64_t(y) << 16) / x;
    if (llT >= -k_lAIOne && llT <= k_lAIOne) return fn_lAtanUnit(int32_t(llT));
    // Here |y| is greater than |x|, so y cannot be 0. For a slope of 2 the inverse is 0.5, giving
    // 1.571 - 0.461 = 1.110 against a true 1.107.
    const int32_t lInverse = int32_t((int64_t(x) << 16) / y);
    return (llT > 0 ? k_lHalfPi : -k_lHalfPi) - fn_lAtanUnit(lInverse);
}

tdstJoueur* fn_p_stAIMarkOvertake(tdstJoueur* p_stPlayer)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E) {
        // Both bits are required, so a car merely ahead or merely near is passed over. The first
        // match in list order is returned, not necessarily the closest.
        if ((E->ulFlags & (k_ucConeAhead | k_ucConeNear)) != (k_ucConeAhead | k_ucConeNear)) continue;
        if (p_stAI) p_stAI->lOvertakeSpeed = fn_stAICarDynamics(E->p_stPlayer).lSpeed;
        return E->p_stPlayer;
    }
    return nullptr;
}

void fn_vAIBlockObstacleSector(tdstJoueur* p_stPlayer, const tdstConeEntry* E)
{
    // The minimum distance keeps both divisions below away from zero.
    if (!(E->ulFlags & k_ucConeAhead) || E->lForward <= 0x400) return;
    const int32_t lHalfWidth = fn_lFixDiv(k_lAIOne, E->lForward);   // a car 2.0 wide seen from E.fwd
    // A car 10.0 ahead and 2.0 to the left lies at -0.2 with a half width of 0.1, so the sectors
    // from -0.3 to -0.1 are weighted down.
    const int32_t lAngle = fn_lWrapNeg(fn_lFixDiv(E->lLateral, E->lForward));
    (void)p_stPlayer;
    fn_vWeightSectors(lAngle - lHalfWidth, lAngle + lHalfWidth, -2);
}

bool fn_bAIArrivesFirst(tdstJoueur* p_stPlayer, tdstJoueur* p_stOther)
{
    const tdstAIDriver* p_stA = p_stPlayer->p_stAIDriver;
    const tdstAIDriver* p_stB = p_stOther->p_stAIDriver;
    if (!p_stA || !p_stB) return false;
    // The halfway point between the two targets stands for the place where the cars meet. The sums
    // are made in 64 bits because two large coordinates could overflow 32.
    const tdstVector3D stMid = {int32_t((int64_t(p_stA->stTarget.x) + p_stB->stTarget.x) / 2),
                                int32_t((int64_t(p_stA->stTarget.y) + p_stB->stTarget.y) / 2), 0};
    const tdstCarDynamics& a = fn_stAICarDynamics(p_stPlayer);
    const tdstCarDynamics& b = fn_stAICarDynamics(p_stOther);
    // The floor of 1 keeps a standing or reversing car from turning the products to zero or
    // negative. With A at 100 doing 50 and B at 60 doing 20, 100 * 20 is less than 60 * 50, so A
    // is first; a tie returns false.
    const int64_t llA = int64_t(fn_lAIManhattan(a.stPosition, stMid)) * fn_lMax(b.lSpeed, 1);
    const int64_t llB = int64_t(fn_lAIManhattan(b.stPosition, stMid)) * fn_lMax(a.lSpeed, 1);
    return llA < llB;   // distance over speed, cross-multiplied
}

// Handles cars ahead and alongside like fn_vAITrafficPass, but does not react to a near car that
// is merely behind.
void fn_vAITrafficPassOld(tdstJoueur* p_stPlayer, int32_t* p_lCommand)
{
    tdstAIDriver* p_stAI = p_stPlayer->p_stAIDriver;
    if (!p_stAI) return;
    for (const tdstConeEntry* E = g_a_stConeEntries; E->p_stPlayer; ++E) {
        if ((E->ulFlags & k_ucConeNear) && (E->ulFlags & k_ucConeAhead))
            fn_vPassCarAhead(p_stPlayer, p_stAI, *E, p_lCommand);
        else if (E->ulFlags & (k_ucConeLeft | k_ucConeRight))
            fn_vAIAvoidSideCar(p_stPlayer, E, p_lCommand);
    }
}

void fn_vAIAimOffsetOld(tdstJoueur* p_stPlayer, tdstVector3D* p_stOut, int32_t* p_lRoomLeft, int32_t* p_lRoomRight)
{
    const tdstCarDynamics& st = fn_stAICarDynamics(p_stPlayer);
    tdstRouteCursor stWalk = p_stPlayer->stRouteCursor;
    *p_stOut = st.stPosition;
    // Without a route point the aim stays at the car's own position and the two room outputs are
    // left untouched.
    if (!stWalk.p_stPoint) return;
    for (int32_t i = 0; i < 8; ++i) fn_vStepRouteCursor(&stWalk);
    int32_t lOffset = 0, lCross = 0;
    // The rooms compare the car's present position with the road eight steps on, so in a bend they
    // differ from those at its own cursor. The offset and cross width are not passed on.
    fn_vGetRoadEdges(&stWalk, &st, p_lRoomLeft, p_lRoomRight, &lOffset, &lCross);
    *p_stOut = stWalk.p_stPoint->stPosition;
}
