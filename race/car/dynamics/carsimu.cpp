// race/car/dynamics/carsimu.cpp — taking received states, advancing them to the
// network time, the meeting-point projections, the time factor, the
// steering target and the shortcut decision of a mechanically driven remote
// car.
#include "carsimu.h"

#include "routecursor.h"
#include "dynmath.h"
#include "carbhv.h"
#include "carsimu.h"
#include "racenet.h"
#include "routehelpers.h"
#include "routewidth.h"
#include "shortcuts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Keeps a received state of another car moving along the route between network samples and derives
// from it how the local car should be driven. A sample is taken into stReceived, then a prediction
// call advances that state to the current time, measures offsets from the simulated car and
// compares when both reach a common route point. The resulting ratio feeds the time factor, while
// the measured offsets feed the steering target, so prediction has to run before either. The
// shortcut step changes which route indices a later sample is read with. Per-car data is shared
// through g_a_stCarSimu and g_a_stJoueurs, matched by index.
int32_t g_lCarSimuSharedTimeFactor = FIX_ONE;

namespace {

// The largest int32_t, so a car that does not arrive compares later than or equal to every real
// arrival time.
constexpr int32_t k_lNoArrival = 0x7FFFFFFF;
constexpr int32_t k_lMinArrivalSpeed = 0x8000;     // 0.5
constexpr int32_t k_lDefaultReferenceSpeed = 200 * FIX_ONE;
// In seconds: the blend from received speed to route speed is spread over this span, counted from
// the sample's base time.
constexpr int32_t k_lExtrapolationHorizon = 30 * FIX_ONE;
constexpr int32_t k_lMaxLookAhead = 60 * FIX_ONE;
constexpr int32_t k_lLateralTargetWindow = 20;

// A remote car's received state as network play last told it; none
// without a session.
const tdstRaceNetRemoteCar* fn_p_stRemoteCar(int32_t lParticipant)
{
    return lParticipant >= 0 && lParticipant < k_lMaxCars ? &g_stRaceNetIn.a_stCar[lParticipant] : nullptr;
}

// Returns null both for an index out of range and for a car without a sample yet, so callers need
// a single test.
const tdstCarSimuSample* fn_p_stLatestSample(int32_t lParticipant)
{
    const tdstRaceNetRemoteCar* p_stCar = fn_p_stRemoteCar(lParticipant);
    return p_stCar && p_stCar->bHasSample ? &p_stCar->stLatest : nullptr;
}

int32_t fn_lLatency(int32_t lParticipant)
{
    const tdstRaceNetRemoteCar* p_stCar = fn_p_stRemoteCar(lParticipant);
    return p_stCar ? p_stCar->lLatency : 0;
}

bool fn_bIsShortcut(int32_t lRoute) { return lRoute >= k_lFirstShortcut && lRoute < k_lMaxRoutes; }

int32_t fn_lRouteLength(int32_t lRoute)
{
    return lRoute >= 0 && lRoute < k_lMaxRoutes ? g_a_stRoutes[lRoute].uwLength : 0;
}

// The most points a walk may visit: one lap of the longest route.
int32_t fn_lWalkBound()
{
    int32_t n = 0;
    for (const tdstRoute& R : g_a_stRoutes) n = std::max(n, R.lNbPoints);
    return n + 1;
}

// Null when the route is out of range or has no blocks; the meeting walks then run without an
// end-of-route stop.
const tdstRoutePoint* fn_p_stLastPointOf(int32_t lRoute)
{
    if (lRoute < 0 || lRoute >= k_lMaxRoutes) return nullptr;
    const tdstRoute& R = g_a_stRoutes[lRoute];
    return R.p_stBlocks && R.lNbBlocks > 0 ? R.p_stBlocks[R.lNbBlocks - 1].p_stLast : nullptr;
}

// Takes the cursor by value, so the caller's cursor stays where it is and only the returned copy
// has moved on.
tdstRouteCursor fn_stNext(tdstRouteCursor st)
{
    fn_vStepRouteCursor(&st);
    return st;
}

// The result is in whole route units, not 16.16, so callers multiply it by FIX_ONE before adding
// it to a distance. A missing point counts as no gap.
int32_t fn_lGapUnits(const tdstRoutePoint* a, const tdstRoutePoint* b, int32_t lRoute)
{
    if (!a || !b) return 0;
    return fn_lWrappedIndexDistance(a->uwDistance, b->uwDistance, fn_lRouteLength(lRoute));
}

// D / v as an arrival delay added to a time; no arrival below 0.5 speed.
int32_t fn_lArrival(int32_t lFrom, int32_t lDistance, int32_t lSpeed)
{
    if (lSpeed < k_lMinArrivalSpeed) return k_lNoArrival;
    // The shift is done in 64 bits because a 16.16 distance shifted again would not fit in 32.
    // Example: from 10.0 with distance 15.5 at speed 31.0 the delay is 0.5 and the result 10.5.
    // Results too large saturate at k_lNoArrival.
    const int64_t ll = int64_t(lFrom) + (int64_t(lDistance) << 16) / lSpeed;
    return int32_t(std::clamp<int64_t>(ll, INT32_MIN, k_lNoArrival));
}

// Unit length; a vector too short to carry a direction becomes zero.
void fn_vUnit(tdstVector3D& v)
{
    const int64_t L = dyn::Length(v);
    // 256 is 1/256 of a unit. The test also keeps a zero length out of the divisions below. A
    // vector (3.0, 4.0, 0) has length 5.0 and becomes (0.6, 0.8, 0).
    if (L < 256) {
        v = {0, 0, 0};
        return;
    }
    v = {int32_t((int64_t(v.x) << 16) / L), int32_t((int64_t(v.y) << 16) / L), int32_t((int64_t(v.z) << 16) / L)};
}

tdstVector3D fn_stUnitTowards(const tdstVector3D& from, const tdstVector3D& to)
{
    tdstVector3D v = dyn::Sub(to, from);
    fn_vUnit(v);
    return v;
}

// Gives -1 for null and for a record outside g_a_stCarSimu, which lets the other functions work on
// a free-standing record as long as it carries its own player pointer.
int32_t fn_lIndexOf(const tdstCarSimu* p_stSimu)
{
    if (!p_stSimu || p_stSimu < g_a_stCarSimu || p_stSimu >= g_a_stCarSimu + 22) return -1;
    return int32_t(p_stSimu - g_a_stCarSimu);
}

tdstJoueur* fn_p_stPlayerOf(tdstCarSimu* p_stSimu)
{
    if (!p_stSimu) return nullptr;
    // The record's own pointer wins over the array position; the index is only a fallback for
    // records that were not linked to a player.
    if (p_stSimu->p_stJoueur) return p_stSimu->p_stJoueur;
    const int32_t i = fn_lIndexOf(p_stSimu);
    return i >= 0 ? &g_a_stJoueurs[i] : nullptr;
}

} // namespace

bool fn_bPlaquedTransition(int32_t lParticipant)
{
    const tdstRaceNetRemoteCar* p_stCar = fn_p_stRemoteCar(lParticipant);
    return p_stCar && p_stCar->bPlaquedTransition;
}

// Milliseconds to 16.16 seconds: 1500 becomes 98304, which is 1.5. The product is formed in 64
// bits before the division.
int32_t fn_lNetMsToTime(int64_t llMs) { return int32_t((llMs * 65536) / 1000); }

// Copies a sample into stReceived if its route indices can be resolved. k_uwSimuOnShortcut chooses
// between the sample's shortcut indices and its main route indices, so that flag has to match the
// route the car is on. The cursor is built in a local first, so a rejected sample leaves the
// previous state whole.
bool fn_vCarSimuTakeReceived(tdstCarSimu* p_stSimu, const tdstCarSimuSample& stSample)
{
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer) return false;
    tdstCarSimuState& S = p_stSimu->stReceived;
    tdstRouteCursor stCursor{};
    int32_t lRoute;
    // Indices from the network are only taken when the loaded routes hold them.
    if (p_stSimu->uwFlags & k_uwSimuOnShortcut) {
        lRoute = stSample.lShortcutRoute;
        if (!fn_bSetRouteCursor(&stCursor, lRoute, stSample.lShortcutBlock, stSample.lShortcutPoint)) return false;
    } else {
        lRoute = p_stPlayer->lRouteIndex;
        if (!fn_bSetRouteCursor(&stCursor, lRoute, stSample.lRouteBlock, stSample.lRoutePoint)) return false;
    }
    S.stPosition = stSample.stPosition;
    S.lRoute = lRoute;
    S.stCursor = stCursor;
    S.stDirection = stSample.stHeading;
    // Only bit 0x40 follows the sample; the other state bits, such as the 0x02 used by the
    // extrapolation, survive a new sample.
    S.ucStateFlags = uint8_t((S.ucStateFlags & ~0x40u) | (stSample.ucFlags >= 1 ? 0x40u : 0u));
    S.lSpeed = stSample.lSpeed;
    // lTime moves on with each advance, while lBaseTime stays at the sample's time and anchors the
    // blend weight in fn_lExtrapolateReceived.
    S.lTime = S.lBaseTime = fn_lNetMsToTime(stSample.lSendTime);
    return true;
}

void fn_vCarSimuReceivePosition(int32_t lParticipant)
{
    if (lParticipant < 0 || lParticipant >= 22) return;
    tdstCarSimu& stSimu = g_a_stCarSimu[lParticipant];
    const tdstCarSimuSample* p_stSample = fn_p_stLatestSample(lParticipant);
    // A sample is used once: its receive time must be later than that of the last one accepted.
    if (!p_stSample || p_stSample->ulReceiveTime <= stSimu.ulLastSampleTime) return;
    // Leaving before ulLastSampleTime is written means a rejected sample is tried again on the
    // next call, for instance after the car has changed route.
    if (!fn_vCarSimuTakeReceived(&stSimu, *p_stSample)) return;
    stSimu.bActive = 1;
    if (fn_bPlaquedTransition(lParticipant) && g_stCarSimuParams.lPdstTimeHack > 0) {
        // During the transition the state is not advanced, so part of the transit time is added to
        // its timestamp here. The share is latency over lPdstTimeHack in 16.16: latency 50 against
        // 200.0 gives 16384, or 0.25, and a transit of 80 ms then adds 20 ms.
        const int64_t llRatio = (int64_t(fn_lLatency(lParticipant)) << 32) / g_stCarSimuParams.lPdstTimeHack;
        int64_t llTransit = int64_t(p_stSample->ulReceiveTime) - p_stSample->lSendTime;
        // A share above 1.0 is not applied, so the time added never exceeds the transit itself.
        if (llRatio <= FIX_ONE) llTransit = (llTransit * llRatio) >> 16;
        stSimu.stReceived.lTime = stSimu.stReceived.lBaseTime = fn_lNetMsToTime(p_stSample->lSendTime + llTransit);
    }
    stSimu.ulLastSampleTime = p_stSample->ulReceiveTime;
}

// Runs one prediction for a participant. The order matters: the received state is advanced first,
// because the offsets, the behind test and the time ratio are all measured against its new
// position and cursor. An inactive record returns k_lCarSimuNoState before the player and car are
// checked.
int32_t fn_lCarSimuPredict(int32_t lParticipant, int32_t lNow, int32_t* p_lRatio, int32_t lStep)
{
    if (lParticipant < 0 || lParticipant >= 22) return k_lCarSimuMissingArgument;
    tdstCarSimu& stSimu = g_a_stCarSimu[lParticipant];
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(&stSimu);
    if (!stSimu.bActive) return k_lCarSimuNoState;
    if (!p_stPlayer || !p_stPlayer->p_stCar) return k_lCarSimuMissingArgument;
    // fn_lCarSimuTimeRatio reads the current time from the record, so this must be set before it
    // is called.
    stSimu.lNow = lNow;
    fn_vCarSimuAdvanceReceived(&stSimu, lNow, lStep);
    fn_vCarSimuMeasureOffsets(&stSimu);
    stSimu.bCarBehind = fn_bIsRoutePositionBefore(p_stPlayer->lRouteIndex, &p_stPlayer->stRouteCursor,
                                                  &stSimu.stReceived.stCursor);
    stSimu.lTimeRatio = fn_lCarSimuTimeRatio(&stSimu);
    if (p_lRatio) *p_lRatio = stSimu.lTimeRatio;
    return k_lCarSimuOk;
}

void fn_vCarSimuAdvanceReceived(tdstCarSimu* p_stSimu, int32_t lNow, int32_t lStep)
{
    const int32_t i = fn_lIndexOf(p_stSimu);
    if (!p_stSimu || (i >= 0 && fn_bPlaquedTransition(i))) return;
    // The age counts from the last advance, not from the sample, since both advance functions
    // write lTime. A state more than one second old is moved along the route points in one jump; a
    // fresher one is extrapolated from its own position and heading.
    const int64_t llAge = int64_t(lNow) - p_stSimu->stReceived.lTime;
    if (llAge > FIX_ONE) fn_lStepReceivedAlongRoute(&p_stSimu->stReceived, lNow, lStep);
    else fn_lExtrapolateReceived(&p_stSimu->stReceived, lNow, k_lExtrapolationHorizon, lStep);
}

void fn_vCarSimuMeasureOffsets(tdstCarSimu* p_stSimu)
{
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer || !p_stPlayer->p_stCar) return;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    tdstVector3D v = dyn::Sub(p_stSimu->stReceived.stPosition, D.stPosition);
    // The length has to be taken before fn_vUnit overwrites the vector. If the two positions
    // nearly coincide, the direction and its cosine become zero, and fn_vCarSimuTargetPoint then
    // does not steer at the received position.
    p_stSimu->lDistance = dyn::Length(v);
    fn_vUnit(v);
    p_stSimu->stToReceived = v;
    p_stSimu->lCosToReceived = dyn::Dot(v, D.stAxisX);
    p_stSimu->lCosHeading = dyn::Dot(p_stSimu->stReceived.stDirection, D.stAxisX);
}

// Compares two absolute arrival times at a point ahead of both cars. Above 1.0 the local car
// arrives later than the received one and needs a longer step; below 1.0 it arrives earlier. With
// arrivals at 102.0 and 100.0 the ratio is 1.02.
int32_t fn_lCarSimuTimeRatio(tdstCarSimu* p_stSimu)
{
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer) return FIX_ONE;
    // Starts zeroed, so a projection that fails leaves lTime at 0 and also ends in the neutral
    // ratio below.
    tdstCarSimuState M{};
    fn_lProjectReceivedToMeeting(p_stPlayer->lRouteIndex, &p_stPlayer->stRouteCursor, &p_stSimu->stReceived, &M);
    fn_lProjectCarToMeeting(p_stPlayer->lRouteIndex, &M.stCursor, p_stPlayer, p_stSimu->lNow, &p_stSimu->stMeeting);
    // A received state that arrives at network time 0 gives no ratio.
    if (M.lTime == 0) return FIX_ONE;
    const int64_t ll = (int64_t(p_stSimu->stMeeting.lTime) << 16) / M.lTime;
    return int32_t(std::clamp<int64_t>(ll, INT32_MIN, INT32_MAX));
}

// Walks from the given cursor until it has passed the received cursor, then works out when the
// received car reaches that point at its present speed. If the starting cursor is already past it,
// no step is taken. On missing input p_stOut is left untouched.
int32_t fn_lProjectReceivedToMeeting(int32_t lRoute, const tdstRouteCursor* p_stCursor,
                                     const tdstCarSimuState* p_stReceived, tdstCarSimuState* p_stOut)
{
    if (!p_stCursor || !p_stReceived || !p_stOut || !p_stCursor->p_stPoint || !p_stReceived->stCursor.p_stPoint)
        return k_lCarSimuMissingArgument;
    const tdstRouteCursor& R = p_stReceived->stCursor;
    tdstRouteCursor W = *p_stCursor;
    const tdstRoutePoint* S = W.p_stPoint;
    const tdstRoutePoint* p_stRouteEnd = fn_bIsShortcut(lRoute) ? fn_p_stLastPointOf(lRoute) : nullptr;
    const bool bReceivedAtEnd =
        fn_bIsShortcut(p_stReceived->lRoute) && R.p_stPoint == fn_p_stLastPointOf(p_stReceived->lRoute);
    // A walk visits at most one lap of points.
    for (int32_t i = 0, n = fn_lWalkBound(); i < n; ++i) {
        if (!fn_bIsRoutePositionBefore(lRoute, &W, &R) && W.p_stPoint != R.p_stPoint) break;
        fn_vStepRouteCursor(&W);
        if (p_stRouteEnd && W.p_stPoint == p_stRouteEnd) break;
        // With the received car on the last point of its shortcut, a single step is enough.
        if (bReceivedAtEnd) break;
        // Back at the starting point: a full lap found no point beyond the received car.
        if (W.p_stPoint == S) break;
    }
    // The distance has two parts: the measured distance to the next route point, then whole route
    // units from there to the meeting point. With 3.5 to the next point and a gap of 12 the total
    // is 15.5.
    const tdstRouteCursor P1 = fn_stNext(R);
    const int32_t a = fn_lDistanceToRoutePoint(p_stReceived->stPosition, P1.p_stPoint);
    const int32_t g = fn_lGapUnits(P1.p_stPoint, W.p_stPoint, lRoute);
    const int32_t D = int32_t(std::min<int64_t>(int64_t(a) + int64_t(g) * FIX_ONE, INT32_MAX));
    tdstCarSimuState& O = *p_stOut;
    O = {};
    O.stPosition = W.p_stPoint->stPosition;
    O.lSpeed = p_stReceived->lSpeed;
    O.stCursor = W;
    O.lRoute = lRoute;
    O.lRouteDistance = D;
    O.lTime = fn_lArrival(p_stReceived->lTime, D, O.lSpeed);
    return k_lCarSimuOk;
}

// The counterpart for the local car: it starts from the meeting point already found and moves it
// further only if that point is not yet past the car. Time runs from lNow and speed comes from the
// dynamics, not from a received state.
int32_t fn_lProjectCarToMeeting(int32_t lRoute, const tdstRouteCursor* p_stMeeting, const tdstJoueur* p_stPlayer,
                                int32_t lNow, tdstCarSimuState* p_stOut)
{
    if (!p_stMeeting || !p_stPlayer || !p_stOut || !p_stPlayer->p_stCar || !p_stMeeting->p_stPoint ||
        !p_stPlayer->stRouteCursor.p_stPoint)
        return k_lCarSimuMissingArgument;
    const tdstRouteCursor& C = p_stPlayer->stRouteCursor;
    tdstRouteCursor W = *p_stMeeting;
    const tdstRoutePoint* S = W.p_stPoint;
    const tdstRoutePoint* p_stRouteEnd = fn_bIsShortcut(lRoute) ? fn_p_stLastPointOf(lRoute) : nullptr;
    for (int32_t i = 0, n = fn_lWalkBound(); i < n; ++i) {
        if (!fn_bIsRoutePositionBefore(lRoute, &W, &C) && W.p_stPoint != C.p_stPoint) break;
        fn_vStepRouteCursor(&W);
        if (p_stRouteEnd && (W.p_stPoint == p_stRouteEnd || C.p_stPoint == p_stRouteEnd)) break;
        if (W.p_stPoint == S) break;
    }
    const tdstCarDynamics& Dy = p_stPlayer->p_stCar->stDynamics;
    const tdstRouteCursor P1 = fn_stNext(C);
    const int32_t a = fn_lDistanceToRoutePoint(Dy.stPosition, P1.p_stPoint);
    const int32_t g = fn_lGapUnits(P1.p_stPoint, W.p_stPoint, lRoute);
    const int32_t D = int32_t(std::min<int64_t>(int64_t(a) + int64_t(g) * FIX_ONE, INT32_MAX));
    tdstCarSimuState& O = *p_stOut;
    O = {};
    O.stPosition = W.p_stPoint->stPosition;
    O.lSpeed = Dy.lSpeed;
    O.stCursor = W;
    O.lRoute = lRoute;
    O.lRouteDistance = D;
    O.lTime = fn_lArrival(lNow, D, O.lSpeed);
    return k_lCarSimuOk;
}

// Extra factor by gap in route units when no table is loaded. A gap of 5 gives 1.0, 10 gives 1.09,
// 16 gives 1.15. The second slope reaches 1.35 at 40, so it joins the constant that follows
// without a jump.
double fn_dBuiltInSpeedUp(int32_t G)
{
    if (G < 6) return 1.0;
    if (G < 16) return 1.0 + 0.01 * (G - 1);
    if (G < 40) return 1.0 + 0.01 * (0.8333333333333 * G + 1.666666666667);
    return 1.35;
}

// Turns the ratio into a scaled time step for the car. Ratios of 2.0 and above, or of 0.5 and
// below, are treated as no usable comparison and give 1.0. It relies on lTimeRatio and bCarBehind
// from the latest prediction.
void fn_vCarSimuTimeFactor(tdstCarSimu* p_stSimu, int32_t lStep)
{
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer) return;
    const int32_t r = p_stSimu->lTimeRatio;
    const int32_t G = fn_lGapUnits(p_stPlayer->stRouteCursor.p_stPoint, p_stSimu->stReceived.stCursor.p_stPoint,
                                   p_stPlayer->lRouteIndex);
    int32_t f;
    if (r > FIX_ONE && r < 2 * FIX_ONE) {
        double dSpeedUp = 1.0;
        if (p_stSimu->bCarBehind)
            dSpeedUp = g_stCarSimuParams.ucNbDeltaT > 0 ? fn_fDeltaTTableFactor(g_stCarSimuParams, float(G))
                                                         : fn_dBuiltInSpeedUp(G);
        // Only the speeding-up side is boosted and capped. A ratio of 1.10 with the car 10 units
        // behind gives 1.10 * 1.09, about 1.2, unless lMaxAdjustedDeltaT is lower.
        f = int32_t(std::min<double>(double(r) * dSpeedUp, double(g_stCarSimuParams.lMaxAdjustedDeltaT)));
    } else if (r > FIX_ONE / 2 && r < FIX_ONE) {
        f = r;
    } else {
        f = FIX_ONE;
    }
    // A zero factor, as a zero cap would give, must not reach the step: it would stop the car's
    // time altogether.
    if (f == 0) {
        p_stSimu->lTimeFactor = FIX_ONE;
        p_stSimu->lAdjustedStep = lStep;
        return;
    }
    p_stSimu->lTimeFactor = f;
    p_stSimu->lAdjustedStep = dyn::Mul(lStep, f);
}

// Moves the state to lNow + lStep, blending speed and heading towards the route as the sample
// ages. lHorizon is a divisor, hence the check for a positive value.
int32_t fn_lExtrapolateReceived(tdstCarSimuState* p_stState, int32_t lNow, int32_t lHorizon, int32_t lStep)
{
    if (!p_stState || !p_stState->stCursor.p_stPoint || lHorizon <= 0) return k_lCarSimuMissingArgument;
    tdstCarSimuState& S = *p_stState;
    const int32_t T = lNow + lStep;
    // Runs from 0 at the base time to 1.0 at the horizon: 3 seconds into a 30 second horizon gives
    // 0.1. The clamp also covers a base time later than T.
    const int32_t lWeight = int32_t(std::clamp<int64_t>(((int64_t(T) - S.lBaseTime) << 16) / lHorizon, 0, FIX_ONE));
    const int32_t lAdvance = T - S.lTime;
    if (lAdvance == 0) return k_lCarSimuOk;
    const tdstRoutePoint& K0 = *S.stCursor.p_stPoint;
    int32_t R = K0.lSpeed;
    if (R == 0 && S.stCursor.p_stBlock) R = S.stCursor.p_stBlock->lSpeedLimit;
    int32_t lSpeedWeight = lWeight;
    // With no speed on the point or its block the weight is zeroed, so the received speed is kept
    // unchanged whatever the reference says.
    if (R == 0) {
        R = k_lDefaultReferenceSpeed;
        lSpeedWeight = 0;
    }
    // With weight 0.1, a route speed of 60 and a state speed of 40 the result is 42. It is written
    // back to the state, so later calls blend from this value and not from the sample's.
    const int32_t lSpeed = int32_t((int64_t(lSpeedWeight) * R + int64_t(FIX_ONE - lSpeedWeight) * S.lSpeed) >> 16);
    tdstRouteCursor K{};
    fn_lCarSimuLookAhead(&S, &K, lStep);
    if (!K.p_stPoint) K = S.stCursor;
    const int32_t k = fn_lMaxCurveKindBefore(S.lRoute, &S.stCursor, &K);
    tdstVector3D u;
    int32_t q;
    // Bit 0x02 works once: for this step the state keeps its heading exactly, then the bit is
    // cleared and later steps follow the route again.
    if (k >= 0 && k <= 2 && (S.ucStateFlags & 0x02)) {
        u = S.stDirection;
        q = FIX_ONE;
        S.ucStateFlags &= uint8_t(~0x02u);
    } else {
        int32_t lLeft = 0, lRight = 0, lOffset = 0;
        fn_vGetRouteLateralRoom(&K, S.stPosition, &lLeft, &lRight, &lOffset);
        const int32_t M = g_stCarSimuParams.lMaxLatMarginPdst;
        // The side is chosen by the sign of the offset. While more than the margin remains on that
        // side, the state keeps its lateral offset and heads fully for a point beside the route;
        // otherwise it is drawn to the route point itself, at first only weakly.
        if ((lOffset > 0 && lLeft - lOffset > M) || (lOffset <= 0 && lRight - std::abs(lOffset) > M)) {
            tdstVector3D stTarget{};
            fn_lRouteLateralTarget(S.lRoute, &K, lOffset, &stTarget, k_lLateralTargetWindow);
            u = fn_stUnitTowards(S.stPosition, stTarget);
            q = FIX_ONE;
        } else {
            u = fn_stUnitTowards(S.stPosition, K.p_stPoint->stPosition);
            // The pull grows with the sample's age and shrinks when the way to the point lies
            // across the route direction, which avoids a sharp sideways turn.
            q = dyn::Mul(lWeight, std::abs(dyn::Dot(u, K.p_stPoint->stDirection)));
        }
    }
    const tdstVector3D n = dyn::Add(dyn::Scale(u, q), dyn::Scale(S.stDirection, FIX_ONE - q));
    const int32_t lTravel = dyn::Mul(lSpeed, lAdvance);
    S.stPosition = dyn::Add(S.stPosition, dyn::Scale(n, lTravel));
    S.stDirection = n;
    S.lSpeed = lSpeed;
    S.lTime = T;
    // Has to follow the position update, as the cursor is moved to match the new position.
    fn_bAdvanceRouteCursor(&S.stCursor, S.stPosition, 0);
    return k_lCarSimuOk;
}

// Catches up an old state by jumping along the route: speed 40 over 2.5 seconds is 100 units. The
// state lands exactly on a route point and takes its direction, so any lateral offset is lost; the
// speed stays.
int32_t fn_lStepReceivedAlongRoute(tdstCarSimuState* p_stState, int32_t lNow, int32_t lStep)
{
    if (!p_stState || !p_stState->stCursor.p_stPoint) return k_lCarSimuMissingArgument;
    tdstCarSimuState& S = *p_stState;
    const int32_t T = lNow + lStep;
    if (T == S.lTime) return k_lCarSimuOk;
    const int64_t llLap = int64_t(fn_lRouteLength(S.lRoute)) * FIX_ONE;
    int64_t d = (int64_t(S.lSpeed) * (int64_t(T) - S.lTime)) >> 16;
    // At most one lap is walked, however old the state is. A route of length 0 therefore allows no
    // forward travel.
    d = std::min(d, llLap);
    // The result goes to a local cursor, so a failed walk leaves the state as it was.
    tdstRouteCursor Q{};
    if (fn_lStepRouteByGap(S.lRoute, &S.stCursor, &Q, int32_t(std::clamp<int64_t>(d, INT32_MIN, INT32_MAX)), true) < 0 ||
        !Q.p_stPoint)
        return k_lCarSimuMissingArgument;
    fn_vStepRouteCursor(&Q);
    S.stPosition = Q.p_stPoint->stPosition;
    S.stDirection = Q.p_stPoint->stDirection;
    S.stCursor = Q;
    S.lTime = T;
    return k_lCarSimuOk;
}

// Finds the route position the state should head for. Faster travel, lateral distance and being
// off the road feed into the look-ahead, and a heading against the route makes the search run
// backwards.
int32_t fn_lCarSimuLookAhead(const tdstCarSimuState* p_stState, tdstRouteCursor* p_stOut, int32_t lStep)
{
    if (!p_stState || !p_stOut || !p_stState->stCursor.p_stPoint) return k_lCarSimuMissingArgument;
    const tdstCarSimuState& S = *p_stState;
    const tdstRoutePoint& K = *S.stCursor.p_stPoint;
    const bool bAgainst = dyn::Dot(S.stDirection, K.stDirection) <= 0;
    const int32_t s = std::max(0, S.lSpeed);
    int32_t lLeft = 0, lRight = 0, lOffset = 0;
    fn_vGetRouteLateralRoom(&S.stCursor, S.stPosition, &lLeft, &lRight, &lOffset);
    const bool bOffRoad = lLeft < -FIX_ONE || lRight < -FIX_ONE;
    int64_t L = fn_lCursorLookAheadDistance(&S.stCursor, s, bOffRoad, lStep);
    // Signed sideways distance from the state to the route point, positive when the point lies to
    // the left. For direction (1, 0) and a point 2.0 higher in y, m is 2.0, so the state is right
    // of the line.
    const int32_t m = dyn::Mul(K.stPosition.y - S.stPosition.y, K.stDirection.x) -
                      dyn::Mul(K.stPosition.x - S.stPosition.x, K.stDirection.y);
    const tdstRouteBlock* B = S.stCursor.p_stBlock;
    // On a kind 3 block with the state on the outer side of the bend, the aim point comes one unit
    // closer, so the turn starts a little earlier.
    if (!bOffRoad && B && fn_lBlockCurveKind(B) == 3 &&
        ((B->lBend > 1024 && m > 2048) || (B->lBend < -1024 && m < -2048)))
        L -= FIX_ONE;
    L += std::llabs(int64_t(m));
    // A sum below zero is also replaced by the maximum, not by zero.
    if (L < 0 || L > k_lMaxLookAhead) L = k_lMaxLookAhead;
    fn_vRouteCursorAtDistance(&S.stCursor, S.stPosition, p_stOut, int32_t(L), !bAgainst);
    return k_lCarSimuOk;
}

// Not a plain query: each call moves lLateralOffset towards its goal and returns the point at that
// offset. Bends choose the side by their sign; a straight keeps the side the offset is already on,
// with zero counting as right.
tdstVector3D fn_lCarSimuLateralPoint(tdstCarSimu* p_stSimu)
{
    const tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    const tdstRouteCursor& C = p_stSimu ? p_stSimu->stReceived.stCursor : tdstRouteCursor{};
    if (!p_stPlayer || !C.p_stPoint) return {};
    const tdstRoutePoint& K = *C.p_stPoint;
    const int32_t lKind = fn_lBlockCurveKind(C.p_stBlock);
    const int32_t lBend = C.p_stBlock ? C.p_stBlock->lBend : 0;
    const bool bLeft = lBend > 0 || (lKind == 0 && p_stSimu->lLateralOffset > 0);
    // The road bytes are quarter units, and the shift by 14 makes them 16.16: 40 becomes 10.0.
    const int32_t lHalf = (bLeft ? int32_t(K.ucLeftRoad) : int32_t(K.ucRightRoad)) << 14;
    // The goal is about 4.44 on kind 0 and 2.61 on kind 3, but it stays 4.0 inside the road edge.
    // A half width of 8.0 limits it to 4.0.
    int32_t lGoal = std::min(131072 + (4 - lKind) * 40000, lHalf - 4 * FIX_ONE);
    if (!bLeft) lGoal = -lGoal;
    // At most about 0.46 units per call, so a change of side is spread over several calls.
    const int32_t lMove = std::clamp(lGoal - p_stSimu->lLateralOffset, -30000, 30000);
    p_stSimu->lLateralOffset += lMove;
    return {K.stPosition.x - dyn::Mul(K.stDirection.y, p_stSimu->lLateralOffset),
            K.stPosition.y + dyn::Mul(K.stDirection.x, p_stSimu->lLateralOffset), K.stPosition.z};
}

// Chooses between steering at the received position and at the car's own target. Everything it
// compares was measured by the last prediction, so stale offsets would give a stale choice.
void fn_vCarSimuTargetPoint(tdstCarSimu* p_stSimu, const tdstVector3D& stOwn, tdstVector3D* p_stOut,
                            const tdstCarSimuSteerParams& stParams, int32_t lStep)
{
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stOut) return;
    // On a straight block the point beside the route is worked out too (its
    // offset moves); the choice below does not take it.
    if (fn_lBlockCurveKind(p_stSimu->stReceived.stCursor.p_stBlock) == 0) fn_lCarSimuLateralPoint(p_stSimu);
    const int32_t lSpeed = p_stPlayer->p_stCar->stDynamics.lSpeed;
    const int32_t k = fn_lMaxCurveKindBefore(p_stPlayer->lRouteIndex, &p_stPlayer->stRouteCursor,
                                             &p_stSimu->stReceived.stCursor);
    // A kind of -1 gives no curve to size the look-ahead by, so the distance comes from the car's
    // own cursor instead.
    const int32_t L = k == -1 ? fn_lCursorLookAheadDistance(&p_stPlayer->stRouteCursor, lSpeed, false, lStep)
                              : fn_lCurveLookAheadDistance(k, lSpeed, false, lStep);
    const int64_t llScaled = (int64_t(L) * stParams.lLookAheadScale) >> 16;
    // The cone angles are 16.16 radians. An angle of 0.5 gives a cosine of about 57513, and the
    // measured cosine must be larger for the direction to lie inside the cone.
    const int32_t lCos1 = int32_t(std::cos(stParams.lConeToReceived / 65536.0) * 65536.0);
    const int32_t lCos2 = int32_t(std::cos(stParams.lConeHeading / 65536.0) * 65536.0);
    // The received position is used only if the way there is no sharper than kind 1, it lies ahead
    // within its cone, both headings agree, and it is nearer than the scaled look-ahead. The
    // separate tests against zero keep out anything behind even with a wide cone.
    if (k <= 1 && p_stSimu->lCosToReceived > 0 && p_stSimu->lCosToReceived > lCos1 && p_stSimu->lCosHeading > 0 &&
        p_stSimu->lCosHeading > lCos2 && llScaled > p_stSimu->lDistance) {
        if (stParams.bObstacleTest &&
            fn_bWallBetween(p_stPlayer->p_stCar->stDynamics.stPosition, p_stSimu->stToReceived, p_stSimu->lDistance)) {
            *p_stOut = stOwn;
            return;
        }
        *p_stOut = p_stSimu->stReceived.stPosition;
        p_stSimu->bChasingOwnTarget = 0;
        return;
    }
    *p_stOut = stOwn;
    p_stSimu->bChasingOwnTarget = 1;
    if (p_stSimu->lDistance < k_lMaxLookAhead) {
        int32_t lOffset = p_stPlayer->lLateralOffset;
        if (fn_bClampedLateralTarget(p_stPlayer->stLookAheadCursor, p_stPlayer->stRouteCursor, p_stPlayer->lRouteIndex,
                                     k_lLateralTargetWindow, p_stPlayer->p_stCar->stDynamics.stPosition, &lOffset, p_stOut))
            p_stPlayer->lLateralTarget = lOffset;
    }
}

// Without bSteerToReceived the car's own target passes through unchanged. Either way the result is
// kept in stLastTarget; the early error returns write nothing.
int32_t fn_lCarSimuSteerTarget(int32_t lParticipant, const tdstVector3D& stOwn, tdstVector3D* p_stOut,
                               const tdstCarSimuSteerParams& stParams, int32_t lStep)
{
    if (lParticipant < 0 || lParticipant >= 22 || !p_stOut) return k_lCarSimuMissingArgument;
    tdstCarSimu& stSimu = g_a_stCarSimu[lParticipant];
    if (!stSimu.bActive) return k_lCarSimuNoState;
    if (!stSimu.bSteerToReceived) *p_stOut = stOwn;
    else fn_vCarSimuTargetPoint(&stSimu, stOwn, p_stOut, stParams, lStep);
    stSimu.stLastTarget = *p_stOut;
    return k_lCarSimuOk;
}

// Returns true only in the call that enters a shortcut; leaving one returns false. In uwFlags,
// bits 3 to 7 hold the candidate route, bits 8 to 12 the route taken, and 0x2000 marks the
// decision as made.
bool fn_bCarSimuShortcutStep(tdstCarSimu* p_stSimu)
{
    tdstJoueur* p_stPlayer = fn_p_stPlayerOf(p_stSimu);
    if (!p_stPlayer || !p_stPlayer->p_stCar) return false;
    uint16_t& F = p_stSimu->uwFlags;
    const int32_t r = (F >> 3) & 31;
    if (r < k_lFirstShortcut || (F & k_uwSimuOnShortcut)) {
        const tdstRouteBlock* B = p_stPlayer->stRouteCursor.p_stBlock;
        // A first branch that names a main route means this block leads off the shortcut, so the
        // car is put back on a main route here.
        if ((F & k_uwSimuOnShortcut) && B && B->p_stBranches && B->p_stBranches[0].ucRoute < k_lFirstShortcut) {
            int32_t lMain = p_stPlayer->p_stAIDriver ? p_stPlayer->p_stAIDriver->lHomeRoute : 0;
            if (lMain < 0 || lMain >= k_lMaxMainRoutes) lMain = 0;
            const tdstBranchEntry& E = B->p_stBranches[lMain];
            tdstRouteCursor stCursor{E.p_stTarget, E.p_stTarget ? E.p_stTarget->p_stFirst + E.ucPoint : nullptr};
            // The entry's point index is kept inside the target block, so the cursor cannot start
            // beyond its last point.
            if (stCursor.p_stPoint && E.p_stTarget->p_stLast && stCursor.p_stPoint > E.p_stTarget->p_stLast)
                stCursor.p_stPoint = E.p_stTarget->p_stLast;
            fn_vLeaveShortcut(p_stPlayer, lMain, stCursor.p_stBlock ? &stCursor : nullptr);
            // 0x3F00 covers the taken route and the decision bit together, so the next shortcut is
            // judged afresh.
            F = uint16_t(F & ~(k_uwSimuOnShortcut | k_uwSimuShortcutTwin | 0x3F00u));
            // The received state still refers to the shortcut, so it is rebuilt from the car after
            // the route change.
            fn_vInitCarSimuFromCar(&p_stSimu->stReceived, p_stPlayer);
        }
        return false;
    }
    const tdstCarSimuParams& P = g_stCarSimuParams;
    if (P.lTakeShortcut == 0 || r >= k_lMaxRoutes) return false;
    const tdstRoute& R = g_a_stRoutes[r];
    if (!R.p_stBlocks || R.lNbBlocks <= 0 || !R.p_stPoints) return false;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    tdstRouteCursor stNearest{};
    if (!fn_lFindNearestRoutePoint(D.stPosition, &stNearest, R.p_stBlocks, R.lNbBlocks) || !stNearest.p_stPoint)
        return false;
    if (fn_lDistanceToRoutePoint(D.stPosition, stNearest.p_stPoint) < P.lShortcutDistTest1) F |= k_uwSimuNearShortcutEntry;
    else F = uint16_t(F & ~k_uwSimuNearShortcutEntry);
    if (!(F & k_uwSimuNearShortcutEntry)) return false;
    bool bTake = (F & 0x2000) != 0;
    if (!bTake) {
        const tdstRoutePoint& First = R.p_stBlocks[0].p_stFirst ? *R.p_stBlocks[0].p_stFirst : R.p_stPoints[0];
        tdstRouteCursor stFirst{&R.p_stBlocks[0], const_cast<tdstRoutePoint*>(&First)};
        const tdstRouteCursor stAfter = fn_stNext(stFirst);
        const int32_t lDz = std::abs(First.stPosition.z - D.stPosition.z);
        const tdstVector3D v = dyn::Sub(p_stSimu->stReceived.stPosition, D.stPosition);
        // The car must be close to the entry and within 3.0 in height, which rules out a road
        // passing above or below. The received car must also lie far enough along the shortcut's
        // direction; v is not normalised, so that threshold is a distance.
        bTake = fn_lDistanceToRoutePoint(D.stPosition, &First) < P.lShortcutDistTest2 && lDz < 3 * FIX_ONE &&
                dyn::Dot(v, stAfter.p_stPoint->stDirection) > P.lShortcutDotProdTest;
    }
    if (!bTake) return false;
    // The old route bits are cleared before the new number is merged in. For route 20 the field
    // becomes 0x1400.
    F = uint16_t((F & ~0x1F00u) | k_uwSimuOnShortcut | k_uwSimuShortcutTwin | (uint16_t(r) << 8) | 0x2000u);
    // The player changes route before the received state is rebuilt from it, so that the state is
    // based on the shortcut.
    fn_vEnterShortcut(p_stPlayer, r, nullptr);
    fn_vInitCarSimuFromCar(&p_stSimu->stReceived, p_stPlayer);
    return true;
}

bool fn_bCarSimuShortcutStepByIndex(int32_t lParticipant)
{
    return lParticipant >= 0 && lParticipant < 22 && fn_bCarSimuShortcutStep(&g_a_stCarSimu[lParticipant]);
}

// Same projection, but starting from a stored state's route and cursor instead of a player's.
int32_t fn_lProjectFromState(const tdstCarSimuState* p_stFrom, const tdstCarSimuState* p_stReceived,
                             tdstCarSimuState* p_stOut)
{
    if (!p_stFrom) return k_lCarSimuMissingArgument;
    return fn_lProjectReceivedToMeeting(p_stFrom->lRoute, &p_stFrom->stCursor, p_stReceived, p_stOut);
}

// Limits how far a target may lie to the side of the car's motion, returning true only if it was
// moved. The angle is taken from the velocity, not the body axis, and at 5.0 or slower the target
// is left alone. Height is ignored and stays unchanged.
bool fn_lClampTargetToHeading(const tdstJoueur* p_stPlayer, tdstVector3D* p_stTarget)
{
    if (!p_stPlayer || !p_stPlayer->p_stCar || !p_stTarget) return false;
    const tdstCarDynamics& D = p_stPlayer->p_stCar->stDynamics;
    if (D.lSpeed <= 5 * FIX_ONE) return false;
    tdstVector3D stMotion = D.stVelocity;
    stMotion.z = 0;
    fn_vUnit(stMotion);
    tdstVector3D stTo = dyn::Sub(*p_stTarget, D.stPosition);
    stTo.z = 0;
    const int32_t lLength = dyn::Length(stTo);
    if (lLength == 0 || dyn::IsZero(stMotion)) return false;
    const double dLimit = 20.0 * 3.14159265358979323846 / 180.0;
    // atan2 of cross and dot product gives a signed angle, positive to the left, and works over
    // the full circle.
    const double dAngle = std::atan2(double(stMotion.x) * stTo.y - double(stMotion.y) * stTo.x,
                                     double(stMotion.x) * stTo.x + double(stMotion.y) * stTo.y);
    if (std::fabs(dAngle) <= dLimit) return false;
    tdstVector3D stTurned;
    // fn_vRotate2D turns clockwise for a positive angle.
    fn_vRotate2D(stMotion, int32_t(-(dAngle > 0 ? dLimit : -dLimit) * 65536.0), stTurned);
    // The horizontal distance is kept and only the bearing changes: a target 50 away at 45 degrees
    // left ends up 20 degrees left, about 47.0 forward and 17.1 sideways.
    p_stTarget->x = D.stPosition.x + dyn::Mul(stTurned.x, lLength);
    p_stTarget->y = D.stPosition.y + dyn::Mul(stTurned.y, lLength);
    return true;
}

// Converts to 16.16 and drops the remainder: 1.25 becomes 81920.
void fn_vSetTimeFactorFromFloat(float fFactor) { g_lCarSimuSharedTimeFactor = int32_t(fFactor * 65536.0f); }

int32_t fn_lCarSimuUnused() { return k_lCarSimuUnused; }
