// race/input/forcefeedback.cpp — force feedback of a local car; see forcefeedback.h.
#include "forcefeedback.h"

#include "car.h"
#include "carcatalogue.h"
#include "controls.h"
#include "datafile.h"
#include "dataconst.h"
#include "folders.h"
#include "inputops.h"
#include "menusettings.h"
#include "menudll.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Ceiling put on a magnitude before its gain is applied in the surface, impact and jolt paths; the
// steering target is held to it after its gain.
constexpr int32_t k_lMaxMagnitude = 10000;
// With the 2e-7 factor used below, this speed becomes 1.0, so capped speeds enter the surface
// formulas as 0 to 1.
constexpr uint32_t k_ulMaxAverageSpeed = 5000000;
// Wheel behind each surface slot: slot 0 holds wheel 2, slot 1 wheel 0, slot 2 wheel 3 and slot 3
// wheel 1.
constexpr int32_t k_a_lSurfaceWheel[4] = {2, 0, 3, 1};

// Float to a magnitude: truncated, never below 0.
uint32_t fn_ulMagnitude(float f)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0.
    if (!(f > 0.0f)) return 0;
    // 4294967040 is the largest float below 2^32; converting anything larger to uint32_t would be
    // undefined, so the result stops there.
    return f >= 4294967040.0f ? 0xFFFFFF00u : uint32_t(f);
}
// Truncates towards zero, with NaN read as 0 and values outside the int32_t range held at its
// ends, since a plain cast of those is undefined.
int32_t fn_lTrunc(float f)
{
    if (!(f == f)) return 0;
    if (f >= 2147483520.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

// The block hangs on the control player as an untyped pointer. Null means no force feedback for
// this player, and the participant routines then do nothing.
tdstFFBEffectBlock* fn_p_stBlock(const tdstJoueur* p_stPlayer)
{
    if (!p_stPlayer || !p_stPlayer->p_tdstGCDPlayer) return nullptr;
    return static_cast<tdstFFBEffectBlock*>(p_stPlayer->p_tdstGCDPlayer->p_vFFEffect);
}

// Dot product of 16.16 vectors. The products are summed in 64 bits, then shifted back: 2.0 times
// 3.0 is 131072 * 196608 >> 16 = 393216, or 6.0. Results beyond 32 bits are held at the limits.
int32_t fn_lDot(const tdstVector3D& a, const tdstVector3D& b)
{
    const int64_t ll = (int64_t(a.x) * b.x + int64_t(a.y) * b.y + int64_t(a.z) * b.z) >> 16;
    return ll > INT32_MAX ? INT32_MAX : ll < INT32_MIN ? INT32_MIN : int32_t(ll);
}
// Length in the same unit as the components. The squares are taken in double because they would
// overflow 32 bits.
int32_t fn_lNorme(const tdstVector3D& v)
{
    const double d = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    return d >= 2147483647.0 ? INT32_MAX : int32_t(d);
}
// Negated as unsigned, so INT32_MIN gives 2147483648 instead of overflowing.
uint32_t fn_ulAbs(int32_t l) { return l < 0 ? 0u - uint32_t(l) : uint32_t(l); }

// Row of the car tables for the device: kind 3 uses row 0, other kinds row 1. Output, speed, curve
// and load tables are indexed with it.
int32_t fn_lRow(const tdstFFBCarInputs& stIn) { return stIn.lDeviceKind == 3 ? 0 : 1; }

// Records an impact: kind, class, norm, components and direction.
void fn_vRecordImpact(tdstFFBImpact& st, const tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn,
                      int32_t lKind, int32_t lGroup, uint32_t ulValue, const tdstVector3D& stVector)
{
    // Marks the record for FFB_fn_vCommitImpactStep, which clears the mark whether or not the
    // impact is played.
    st.ucPending = 1;
    st.lKind = lKind;
    // The class comes from ulValue, the speed along the contact, and not from the vector's length.
    // Class 0 means too weak, and the commit skips such a record.
    st.lClass = FFB_fn_lImpactClass(p_stBlock->p_stCar, lKind, lGroup, ulValue);
    st.lNorm = fn_lNorme(stVector);
    // Projects the vector on the car's own axes, so the direction is relative to the car and not
    // to the track.
    for (int i = 0; i < 3; ++i) st.a_lComponents[i] = fn_lDot(stVector, stIn.a_stRows[i]);
    // Cosine of the angle between the vector and the car's first axis; a zero vector counts as
    // angle 0. The norm is truncated, so the ratio can pass 1 slightly, and without the clamp acos
    // would return NaN.
    float fCos = st.lNorm ? float(st.a_lComponents[0]) / float(st.lNorm) : 1.0f;
    fCos = std::clamp(fCos, -1.0f, 1.0f);
    const float fAngle = std::acos(fCos) * 57.29578f;
    st.lDirection = FFB_fn_lImpactDirection(st.a_lComponents[0], st.a_lComponents[1], fAngle);
}

// Magnitude of an impact: a coefficient times the table's maximum, held between minimum and
// maximum, then capped and scaled. With coefficient 0.5, maximum 8000, minimum 5000 and gain 0.5:
// 4000 is raised to 5000 and comes out as 2500.
uint32_t fn_ulImpactMagnitude(const tdstFFBEffectBlock* p_stBlock, int32_t lKind, int32_t lGroup, int32_t lClass)
{
    const int32_t k = FFB_fn_lImpactKindIndex(lKind);
    if (k < 0 || !p_stBlock->p_stCar) return 0;
    int32_t lColumn;
    // Classes 1 and 2 share a column, class 3 has its own, and class 0 has no magnitude.
    if (lClass == 1 || lClass == 2) lColumn = 1;
    else if (lClass == 3) lColumn = 0;
    else return 0;
    const tdstFFBCarData& c = *p_stBlock->p_stCar;
    const uint32_t ulMax = c.a_a_a_ulImpactMax[k][lGroup][lColumn];
    const uint32_t ulMin = c.a_a_a_ulImpactMin[k][lGroup][lColumn];
    uint32_t ulM = fn_ulMagnitude(c.a_a_a_a_fImpactCoefficients[k][lGroup][lColumn][1] * float(ulMax));
    if (ulM > ulMax) ulM = ulMax;
    // Tested after the maximum, so the minimum wins if the table has them crossed.
    if (ulM < ulMin) ulM = ulMin;
    if (ulM > uint32_t(k_lMaxMagnitude)) ulM = k_lMaxMagnitude;
    // The gain comes last, so a gain below 1 can bring the result under the table's minimum.
    return fn_ulMagnitude(float(ulM) * p_stBlock->fImpactGain);
}

} // namespace

// ---- pieces -----------------------------------------------------------------------------
void FFB_fn_vResetBlock(tdstFFBEffectBlock* p_stBlock)
{
    // The two data pointers and five gains outlive the wipe. The block owns the data it points to,
    // so clearing the pointers would leak it; all flags, pending marks and effects return to zero.
    tdstFFBTrackData* p_stTrack = p_stBlock->p_stTrack;
    tdstFFBCarData* p_stCar = p_stBlock->p_stCar;
    const float a_f[5] = {p_stBlock->fStrength, p_stBlock->fSteeringGain, p_stBlock->fImpactGain,
                          p_stBlock->fSurfaceGain, p_stBlock->fCentringGain};
    *p_stBlock = {};
    p_stBlock->fStrength = a_f[0];
    p_stBlock->fSteeringGain = a_f[1];
    p_stBlock->fImpactGain = a_f[2];
    p_stBlock->fSurfaceGain = a_f[3];
    p_stBlock->fCentringGain = a_f[4];
    p_stBlock->p_stTrack = p_stTrack;
    p_stBlock->p_stCar = p_stCar;
}

// Picks the steering curve for a load from three ascending thresholds, each range including its
// lower end. With 100, 200 and 300, a load of 150 gives class 1 and 200 gives class 2; loads below
// 100 or from 300 up give class 0.
int32_t FFB_fn_lLoadClass(const tdstFFBCarData* p_stCar, int32_t lRow, int32_t lLoad)
{
    if (!p_stCar || lRow < 0 || lRow >= 10) return 0;
    const int32_t* t = p_stCar->a_a_lLoadThresholds[lRow];
    if (lLoad < t[0]) return 0;
    if (lLoad < t[1]) return 1;
    if (lLoad < t[2]) return 2;
    return 0;
}

// Maps the input to a position among the samples and blends the two neighbours. With offset 0 and
// scale 1, input 13 lands on 12.8: 0.2 of sample 12 plus 0.8 of sample 13.
float FFB_fn_fCurveValue(const tdstFFBSteeringCurve* p_stCurve, float fInput)
{
    float fU = (fInput - p_stCurve->fInputOffset) * p_stCurve->fInputScale * 64.0f / 65.0f;
    // NaN would pass through the clamp unchanged, and converting it to an index is undefined.
    if (!(fU == fU)) fU = 0.0f;
    // The curve holds 64 samples: past its ends it stays on its last segment's end.
    fU = std::clamp(fU, 0.0f, 63.0f);
    // Stopping at 62 keeps i + 1 inside the array. Position 63 then has a fraction of 1 and gives
    // exactly the last sample.
    const int32_t i = std::min(int32_t(fU), 62);
    const float fFrac = fU - float(i);
    return (1.0f - fFrac) * p_stCurve->a_fSamples[i] + fFrac * p_stCurve->a_fSamples[i + 1];
}

// Index into the car's impact tables. Kinds 2 and 4 share one entry; an unknown kind gives -1,
// which callers must test before indexing.
int32_t FFB_fn_lImpactKindIndex(int32_t lKind)
{
    switch (lKind) {
    case 1: return 0;
    case 2:
    case 4: return 1;
    case 3: return 2;
    default: return -1;
    }
}

// Class numbers are not in order of strength: 3 is the strongest, then 1, then 2, and 0 is none.
// With thresholds 300, 200 and 100, a value of 250 gives 1, 150 gives 2 and exactly 100 gives 0.
// The thresholds have to descend for each class to be reachable.
int32_t FFB_fn_lImpactClass(const tdstFFBCarData* p_stCar, int32_t lKind, int32_t lGroup, uint32_t ulValue)
{
    const int32_t k = FFB_fn_lImpactKindIndex(lKind);
    if (k < 0 || !p_stCar) return 0;
    const uint32_t* h = p_stCar->a_a_a_ulImpactClass[k][lGroup];
    if (ulValue > h[0]) return 3;
    if (ulValue > h[1]) return 1;
    if (ulValue > h[2]) return 2;
    return 0;
}

// Extends the 0 to 180 degree angle to a full circle by the sign of the second component, then
// turns it by half a circle. At 90 degrees, a negative second component gives 270 and a positive
// one 90. The result stays within 0 to 359; the first component is not used.
int32_t FFB_fn_lImpactDirection(int32_t, int32_t lSecond, float fAngle)
{
    const int32_t lD = fn_lTrunc(lSecond < 0 ? fAngle : 360.0f - fAngle);
    return lD >= 180 ? lD - 180 : lD + 180;
}

// The speed is the average over the four wheels, and a record applies from its minimum speed
// upwards.
bool FFB_fn_bSurfaceRecordUsable(const tdstFFBTrackData* p_stTrack, int32_t lKind, uint32_t ulSpeed)
{
    // Only kinds 0-9 have a record: wheels on other faces give no effect.
    if (!p_stTrack || lKind < 0 || lKind >= k_lFFBSurfaceKinds) return false;
    const tdstFFBSurfaceRecord& st = p_stTrack->a_stSurfaces[lKind];
    return st.ucEnabled && st.ulMinAverageSpeed <= ulSpeed;
}

// Linear in the speed, as a share of the record's maximum. At speed 2500000 with slope 0.5, offset
// 0.25 and maximum 8000, the share is 0.5 and the magnitude about 4000.
uint32_t FFB_fn_ulSurfaceMagnitude(const tdstFFBSurfaceRecord& st, uint32_t ulSpeed)
{
    uint32_t ulM = fn_ulMagnitude((float(ulSpeed) * 2e-7f * st.fMagnitudeSlope + st.fMagnitudeOffset) *
                                  float(st.ulMaxMagnitude));
    if (ulM > st.ulMaxMagnitude) ulM = st.ulMaxMagnitude;
    // A negative share has already become 0, so it is raised to the minimum here.
    if (ulM < st.ulMinMagnitude) ulM = st.ulMinMagnitude;
    return ulM;
}

// Same linear rule as the magnitude, but kept as a float; the minimum is applied last and wins
// over the maximum.
float FFB_fn_fSurfaceFrequency(const tdstFFBSurfaceRecord& st, uint32_t ulSpeed)
{
    float fF = (float(ulSpeed) * 2e-7f * st.fFrequencySlope + st.fFrequencyOffset) * st.fMaxFrequency;
    if (fF > st.fMaxFrequency) fF = st.fMaxFrequency;
    if (fF < st.fMinFrequency) fF = st.fMinFrequency;
    return fF;
}

// ---- steps --------------------------------------------------------------------------------
void FFB_fn_vSurfaceStep(tdstFFBEffectBlock* b, const tdstFFBCarInputs& stIn)
{
    // The four wheels compete for one surface effect: each slot is rated at the common average
    // speed and the strongest one sets the effect. The sum is 64-bit because four 32-bit speeds
    // could overflow.
    int64_t llSum = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t w = k_a_lSurfaceWheel[k];
        tdstFFBSurfaceSlot& s = b->a_stSurface[k];
        s.ucValid = 1;
        // A wheel off the ground is marked so that the choice below passes over it.
        s.lKind = stIn.a_bGround[w] ? stIn.a_lSurfaceKind[w] : k_lFFBNoGround;
        s.lWheelSpeed = stIn.a_lWheelSpeed[w];
        s.lReserved = 0;
        // Wheels in the air still count in the average, which divides by four in any case.
        llSum += s.lWheelSpeed;
    }
    int64_t llS = llSum / 4;
    if (llS > k_ulMaxAverageSpeed) llS = k_ulMaxAverageSpeed;
    const uint32_t ulS = llS < 0 ? 0 : uint32_t(llS);
    int32_t lBestKind = -1;
    uint32_t ulBestM = 0;
    float fBestF = 0.0f, fBestScore = 0.0f;
    for (const tdstFFBSurfaceSlot& s : b->a_stSurface) {
        if (s.lKind == k_lFFBNoGround || !FFB_fn_bSurfaceRecordUsable(b->p_stTrack, s.lKind, ulS)) continue;
        const tdstFFBSurfaceRecord& r = b->p_stTrack->a_stSurfaces[s.lKind];
        const uint32_t ulM = FFB_fn_ulSurfaceMagnitude(r, ulS);
        const float fF = FFB_fn_fSurfaceFrequency(r, ulS);
        // Magnitude times frequency decides. The comparison is strict, so the earlier slot wins a
        // tie and a score of 0 is not chosen.
        const float fScore = float(ulM) * fF;
        if (fScore > fBestScore) {
            fBestScore = fScore;
            lBestKind = s.lKind;
            ulBestM = ulM;
            fBestF = fF;
        }
    }
    // A million divided by the frequency: 50 gives 20000. The lower limit on the frequency rules
    // out a division by zero.
    const uint32_t ulPeriod = fBestF >= 0.001f ? fn_ulMagnitude(1000000.0f / fBestF) : 0;
    auto& e = b->stSurfaceEffect;
    if (lBestKind < 0 || fBestF < 0.001f || ulPeriod == 0) {
        // An effect already stopped keeps its flags; otherwise the stop replaces them, dropping a
        // request still waiting.
        if (!(e.ulFlags & k_ulFFBStopped)) e.ulFlags = k_ulFFBStopped;
        return;
    }
    e.lKind = lBestKind;
    e.ulMagnitude = fn_ulMagnitude(float(std::min(ulBestM, uint32_t(k_lMaxMagnitude))) * b->fSurfaceGain);
    e.ulPeriod = ulPeriod;
    // Leaving the stopped state needs its flag removed, or the new request would still read as
    // stopped.
    if (e.ulFlags & k_ulFFBStopped) e.ulFlags &= ~(k_ulFFBStopped | k_ulFFBChanged);
    e.ulFlags |= k_ulFFBChanged | k_ulFFBRequest;
}

// Turns the loads and inputs of wheels 0 and 2 into one steering force: curve value times
// multiplier per wheel, scaled by the car's output row, combined, then smoothed against the last
// output. Without car data the effect is left as it was.
void FFB_fn_vSteeringStep(tdstFFBEffectBlock* b, const tdstFFBCarInputs& stIn, int32_t lLoad0, int32_t lLoad2,
                          float fInput0, float fInput2, float fMultiplier0, float fMultiplier2)
{
    if (!b->p_stCar) return;
    const tdstFFBCarData& c = *b->p_stCar;
    const int32_t r = fn_lRow(stIn);
    struct Wheel { tdstFFBSteeringSlot* p; int32_t lWheel, lLoad; float fInput, fMul; };
    const Wheel a_st[2] = {{&b->stSteerWheel2, 2, lLoad2, fInput2, fMultiplier2},
                           {&b->stSteerWheel0, 0, lLoad0, fInput0, fMultiplier0}};
    for (const Wheel& w : a_st) {
        tdstFFBSteeringSlot& s = *w.p;
        s.lRow = r;
        s.lLoadClass = FFB_fn_lLoadClass(&c, r, w.lLoad);
        // A special state mutes the steering force; the input ratio keeps its last value.
        if (b->lSpecialStateKind) {
            s.ulMagnitude = 0;
        } else {
            const float fY = FFB_fn_fCurveValue(&c.a_a_stCurves[r][s.lLoadClass], w.fInput);
            s.ulMagnitude = fn_ulMagnitude(fY * w.fMul);
            // The multiplier over the 16.16 divisor, itself in 16.16: multiplier 2.0 with divisor
            // 262144 (4.0) gives 32768, or 0.5. A zero divisor gives 0.
            s.lInputRatio = stIn.lSteeringDivisor ? fn_lTrunc(w.fMul * 65536.0f / (float(stIn.lSteeringDivisor) / 65536.0f))
                                                  : 0;
        }
        // A wheel off the ground still counts while its contact counter is at most 1. Without a
        // car the inputs hold 2, which leaves both wheels inactive.
        s.ucActive = (stIn.a_bGround[w.lWheel] || stIn.a_lContactCounter[w.lWheel] <= 1) ? 1 : 0;
    }
    auto& e = b->stSteeringEffect;
    const uint32_t ulPrevious = e.ulMagnitude;
    // Both values start from the last output, so an inactive wheel holds the force instead of
    // pulling it to zero.
    float fValue1 = float(e.ulMagnitude), fValue2 = float(e.ulMagnitudeCopy);
    const float fScale = c.a_a_fOutput[r][0], fOffset = c.a_a_fOutput[r][1];
    const float fCoef = c.a_a_fSpeed[r][0], fSpeedOffset = c.a_a_fSpeed[r][1];
    bool bSpeedFactor = false;
    if (b->stSteerWheel0.ucActive) {
        b->stSteerWheel0.ucActive = 0;
        float f1 = 1.0f;
        // The flag copies come from FFB_fn_vSyncToggles. When one is set, the force grows or
        // shrinks with the speed: the factor is 1 plus the offset plus the coefficient times the
        // scaled speed.
        if (b->a_ucFlagCopy[0]) {
            f1 = fCoef * float(b->a_stSurface[0].lWheelSpeed) * 2e-7f + fSpeedOffset + 1.0f;
            bSpeedFactor = true;
        }
        fValue1 = float(b->stSteerWheel0.ulMagnitude) * f1 * fScale * b->fSteeringGain + fOffset * b->fSteeringGain;
    }
    if (b->stSteerWheel2.ucActive) {
        b->stSteerWheel2.ucActive = 0;
        float f2 = 1.0f;
        if (b->a_ucFlagCopy[1]) {
            f2 = fCoef * float(b->a_stSurface[1].lWheelSpeed) * 2e-7f + fSpeedOffset + 1.0f;
            bSpeedFactor = true;
        }
        fValue2 = float(b->stSteerWheel2.ulMagnitude) * f2 * fScale * b->fSteeringGain + fOffset * b->fSteeringGain;
    }
    // Without a speed factor the two values are averaged: 4000 and 6000 give 5000. With one on
    // either side, the first value is used alone. The sum is 64-bit because two saturated values
    // would overflow.
    int32_t lK = bSpeedFactor ? fn_lTrunc(fValue1)
                              : fn_lTrunc(float(int64_t(fn_lTrunc(fValue1)) + fn_lTrunc(fValue2)) * 0.5f);
    lK = std::clamp(lK, 0, k_lMaxMagnitude);
    // Each step moves one fifth of the way to the target: from 5000 towards 10000 the output is
    // 6000. A special state cuts to 0 at once, and the force later builds up again from there.
    const uint32_t ulOut = b->lSpecialStateKind ? 0 : fn_ulMagnitude(0.8f * float(ulPrevious) + 0.2f * float(lK));
    e.ulFlags = k_ulFFBChanged;
    e.ulMagnitude = e.ulMagnitudeCopy = ulOut;
    e.ulFlags |= k_ulFFBRequest;
}

void FFB_fn_vImpactStep(tdstFFBEffectBlock* b, const tdstFFBCarInputs& stIn, int32_t lFront,
                        const tdstVector3D& stFront, int32_t lRear, const tdstVector3D& stRear)
{
    // Stored even when 0, so a kind from an earlier step cannot be taken for a current one.
    b->stFrontImpact.lKind = lFront;
    b->stRearImpact.lKind = lRear;
    // Without an impact there is no commit here; FFB_fn_vCommitImpactEffects can still run one and
    // let the effect stop.
    if (!lFront && !lRear) return;
    if (lFront)
        fn_vRecordImpact(b->stFrontImpact, b, stIn, lFront, 1,
                         fn_ulAbs(fn_lDot(stIn.stVelocity, stIn.a_stContactDirection[2])), stFront);
    if (lRear)
        fn_vRecordImpact(b->stRearImpact, b, stIn, lRear, 1,
                         fn_ulAbs(fn_lDot(stIn.stVelocity, stIn.a_stContactDirection[0])), stRear);
    FFB_fn_vCommitImpactStep(b);
}

void FFB_fn_vCollisionStep(tdstFFBEffectBlock* b, const tdstFFBCarInputs& stIn, int32_t lKind,
                           const tdstVector3D& stImpulse)
{
    if (lKind) {
        // Brings the impulse to unit length in 16.16, so the dot product below is the car's speed
        // along it. A zero impulse keeps a zero direction, hence speed 0, class 0 and no effect.
        const int32_t lNorm = fn_lNorme(stImpulse);
        tdstVector3D stUnit{};
        if (lNorm)
            stUnit = {int32_t((int64_t(stImpulse.x) << 16) / lNorm), int32_t((int64_t(stImpulse.y) << 16) / lNorm),
                      int32_t((int64_t(stImpulse.z) << 16) / lNorm)};
        fn_vRecordImpact(b->stCollision, b, stIn, lKind, 0, fn_ulAbs(fn_lDot(stIn.stVelocity, stUnit)), stImpulse);
    }
    // Commits even without a collision, which also lets an impact effect that has ended go to
    // stopped.
    FFB_fn_vCommitImpactStep(b);
}

// Front, rear and collision records share one effect. The first in this order that is pending with
// a kind and a class is taken, even if a later one is stronger.
void FFB_fn_vCommitImpactStep(tdstFFBEffectBlock* b)
{
    struct Choice { tdstFFBImpact* p; int32_t lGroup; };
    const Choice a_st[3] = {{&b->stFrontImpact, 1}, {&b->stRearImpact, 1}, {&b->stCollision, 0}};
    const Choice* p_stChosen = nullptr;
    for (const Choice& c : a_st)
        if (c.p->ucPending && c.p->lKind && c.p->lClass) {
            p_stChosen = &c;
            break;
        }
    auto& e = b->stImpactEffect;
    if (p_stChosen) {
        const tdstFFBImpact& st = *p_stChosen->p;
        const uint32_t ulM = fn_ulImpactMagnitude(b, st.lKind, p_stChosen->lGroup, st.lClass);
        // An impact is played only if the last request has been taken and the class differs from
        // the current one. The same class can therefore not restart until an idle commit has reset
        // it to 0.
        if (!(e.ulFlags & k_ulFFBRequest) && st.lClass != e.lClass) {
            e.ulFlags = 0;
            e.lClass = st.lClass;
            e.lDirection = st.lDirection;
            e.ulMagnitude = ulM;
            // Raised only after the other fields are filled in, so a raised request goes with a
            // complete effect.
            e.ulFlags = k_ulFFBRequest;
        }
    } else if (!(e.ulFlags & (k_ulFFBRequest | k_ulFFBStopped))) {
        // Clearing the class lets an equal impact through next time and gives FFB_fn_vCentringStep
        // its force back.
        e.lClass = e.lDirection = 0;
        e.ulMagnitude = 0;
        e.ulFlags = k_ulFFBStopped;
    }
    // Records that were not chosen are dropped as well; nothing is queued for the next commit.
    b->stFrontImpact.ucPending = b->stRearImpact.ucPending = b->stCollision.ucPending = 0;
}

void FFB_fn_vCrashStep(tdstFFBEffectBlock* b, const tdstFFBCarInputs& stIn)
{
    // The hardest of the five contacts decides.
    int32_t lV = stIn.a_lContactImpact[0];
    for (int32_t i = 1; i < 5; ++i) lV = std::max(lV, stIn.a_lContactImpact[i]);
    const float fX = float(lV) / 65536.0f;
    // Grows with the square of the impact: 5.0 gives 1000 and 10.0 gives 4000.
    const float fY = fX * fX * 40.0f;
    // About 32.04 in 16.16, where the square is already far past the cap, so kind 5 carries the
    // full 10000.
    if (lV > 2100000) {
        b->stJolt = {1, 5, int32_t(fn_ulMagnitude(std::min(fY, float(k_lMaxMagnitude))))};
    } else if (fY > 600.0f) {
        float fM = std::min(fY, float(k_lMaxMagnitude));
        // Lifts the weaker hits: 1000 becomes 3000, while 4000 stays as it is.
        if (fM <= 2000.0f) fM *= 3.0f;
        b->stJolt = {1, 6, int32_t(fn_ulMagnitude(fM))};
    }
    // Does nothing unless a jolt is pending, so impacts under both limits end here without effect.
    FFB_fn_vCommitEffect(b);
}

void FFB_fn_vBumpStep(tdstFFBEffectBlock* b, int32_t lImpact, int32_t lWheel)
{
    const bool bFront = lWheel == 0 || lWheel == 2;
    // Wheels 0 and 2 start from nothing, so a magnitude left by an earlier jolt cannot hide
    // theirs.
    if (bFront) b->stJolt.lMagnitude = 0;
    // Kind 0 sends the jolt to the bump effect in FFB_fn_vCommitEffect.
    b->stJolt.lKind = 0;
    // An impact of 16384, or 0.25, gives 5000. Results up to 1000, an impact of 0.05, are ignored.
    const float fF = float(fn_ulAbs(lImpact)) / 65536.0f * 20000.0f;
    if (fF <= 1000.0f) return;
    const float fH = std::min(fF, float(k_lMaxMagnitude));
    if (fH > float(b->stJolt.lMagnitude)) b->stJolt.lMagnitude = fn_lTrunc(fH);
    // Only wheels 0 and 2 post the effect.
    if (bFront && b->stJolt.lMagnitude) {
        b->stJolt.ulPending = 1;
        b->stJolt.lMagnitude = fn_lTrunc(fH);
        FFB_fn_vCommitEffect(b);
    }
}

// Crash and bump steps share stJolt; its kind tells which effect receives it. The pending mark is
// cleared even when that effect still has a request waiting, so the new jolt is then lost rather
// than delayed.
void FFB_fn_vCommitEffect(tdstFFBEffectBlock* b)
{
    if (!b->stJolt.ulPending) return;
    const float fM = float(std::clamp(b->stJolt.lMagnitude, 0, k_lMaxMagnitude)) * b->fImpactGain;
    if (b->stJolt.lKind == 5 || b->stJolt.lKind == 6) {
        b->stJolt.ulPending = 0;
        auto& e = b->stCrashEffect;
        if (!(e.ulFlags & k_ulFFBRequest)) {
            e.ulFlags = 0;
            e.lKind = b->stJolt.lKind;
            e.ulMagnitude = fn_ulMagnitude(fM);
            e.ulFlags |= k_ulFFBRequest;
        }
    } else if (b->stJolt.lKind == 0) {
        b->stJolt.ulPending = 0;
        auto& e = b->stBumpEffect;
        if (!(e.ulFlags & k_ulFFBRequest)) {
            e.ulFlags = 0;
            e.ulMagnitude = fn_ulMagnitude(fM);
            e.ulFlags |= k_ulFFBRequest;
        }
    }
}

void FFB_fn_vCentringStep(tdstFFBEffectBlock* b, int32_t lSteering)
{
    constexpr int32_t k_lSaturation = 25 << 16;
    // Full force from 25.0 in 16.16 on either side. In between it is the steering over 25 with the
    // sign reversed, pushing back towards the centre: 12.5 gives -32768, which becomes -5000 at
    // gain 1.
    if (lSteering > k_lSaturation) b->lCentringInput = -65536;
    else if (lSteering < -k_lSaturation) b->lCentringInput = 65536;
    else b->lCentringInput = int32_t(-(int64_t(lSteering) * 65536) / 1638400);
    auto& e = b->stCentringEffect;
    e.ulFlags = 0;
    // Centring gives way while it is suspended and while an impact class is set, until the impact
    // commit resets that class.
    if (b->lCentringSuspended || b->stImpactEffect.lClass) e.lMagnitude = 0;
    else e.lMagnitude = fn_lTrunc(float(b->lCentringInput) / 65536.0f * 10000.0f * b->fCentringGain);
    // Requested even at magnitude 0, so that the previous force is replaced.
    e.ulFlags |= k_ulFFBRequest;
}

// Does not wait for an earlier request: a quick second gear change overwrites the first.
void FFB_fn_vPostGearEffect(tdstFFBEffectBlock* b, int32_t lKind)
{
    b->lLastGearChange = lKind;
    b->stGearEffect.ulFlags = 0;
    b->stGearEffect.lKind = lKind;
    b->stGearEffect.ulFlags |= k_ulFFBRequest;
}

void FFB_fn_vPostSuspendedEffect(tdstFFBEffectBlock* b, int32_t lValue)
{
    // Any non-zero value holds back the centring force; only the value 1 also posts an effect, and
    // 0 lifts the hold silently.
    b->lCentringSuspended = lValue;
    if (lValue != 1) return;
    b->stSuspendedEffect.ulFlags = 0;
    b->stSuspendedEffect.lValue = 1;
    b->stSuspendedEffect.ulFlags |= k_ulFFBRequest;
}

void FFB_fn_vPostSpecialKind(tdstFFBEffectBlock* b, int32_t lKind)
{
    // Set before the early return, because FFB_fn_vSteeringStep mutes on this field whether or not
    // an effect is posted. Kind 0 ends the mute.
    b->lSpecialStateKind = lKind;
    b->lSpecialStateSet = 1;
    auto& e = b->stSpecialEffect;
    // A waiting request is not overwritten, and repeating the current kind does not restart the
    // effect.
    if ((e.ulFlags & k_ulFFBRequest) || e.lKind == lKind) return;
    e.ulFlags = 0;
    e.lKind = lKind;
    e.ulFlags = k_ulFFBRequest;
}

// Compares the player's flags with the copies: a difference flips the toggle, marks a change and
// updates the copy. The speed factor in the steering step reads the copies, so a new flag has no
// influence there until this has run.
void FFB_fn_vSyncToggles(tdstFFBEffectBlock* b, const uint8_t a_ucFlags[2])
{
    for (int i = 0; i < 2; ++i)
        if (a_ucFlags[i] != b->a_ucFlagCopy[i]) {
            b->a_ucFlagToggle[i] = uint8_t(!b->a_ucFlagToggle[i]);
            b->a_ucFlagChanged[i] = 1;
            b->a_ucFlagCopy[i] = a_ucFlags[i];
        }
}

// ---- the routines on a participant ------------------------------------------------------------
#define DM_FFB_WITH_BLOCK(p)                         \
    tdstFFBEffectBlock* b = fn_p_stBlock(p);         \
    if (!b) return;                                  \
    tdstFFBCarInputs stIn{};                         \
    fn_vGetFFBCarInputs(p, &stIn)

void FFB_fn_vUpdateSurfaceEffect(tdstJoueur* p)
{
    // The macro declares b and stIn and returns from the routine when the player has no block, so
    // it suits only void functions and comes first.
    DM_FFB_WITH_BLOCK(p);
    FFB_fn_vSurfaceStep(b, stIn);
}
void FFB_fn_vUpdateSteeringEffect(tdstJoueur* p, int32_t lLoad0, int32_t lLoad2, float fInput0, float fInput2,
                                  float fMultiplier0, float fMultiplier2)
{
    DM_FFB_WITH_BLOCK(p);
    // The speed factor reads the wheel speeds in the surface slots; they are current only if
    // FFB_fn_vUpdateSurfaceEffect ran before this in the same step.
    FFB_fn_vSteeringStep(b, stIn, lLoad0, lLoad2, fInput0, fInput2, fMultiplier0, fMultiplier2);
}
void FFB_fn_vSetGearShiftEffect(tdstJoueur* p, int32_t lKind)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vPostGearEffect(b, lKind);
}
void FFB_fn_vSetImpactEffects(tdstJoueur* p, int32_t lFront, const tdstVector3D& stFront, int32_t lRear,
                              const tdstVector3D& stRear)
{
    DM_FFB_WITH_BLOCK(p);
    FFB_fn_vImpactStep(b, stIn, lFront, stFront, lRear, stRear);
}
void FFB_fn_vSetCollisionEffect(tdstJoueur* p, int32_t lKind, const tdstVector3D& stImpulse)
{
    DM_FFB_WITH_BLOCK(p);
    FFB_fn_vCollisionStep(b, stIn, lKind, stImpulse);
}
void FFB_fn_vCommitImpactEffects(tdstJoueur* p)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vCommitImpactStep(b);
}
void FFB_fn_vUpdateCrashEffect(tdstJoueur* p)
{
    DM_FFB_WITH_BLOCK(p);
    FFB_fn_vCrashStep(b, stIn);
}
void FFB_fn_vSetEffectKind(tdstJoueur* p, int32_t lKind)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vPostSpecialKind(b, lKind);
}
void FFB_fn_vSyncEffectToggles(tdstJoueur* p)
{
    // p can be read here because the lookup gives null for a null player.
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vSyncToggles(b, p->a_ucEffectFlags);
}
void FFB_fn_vUpdateWheelBumpEffect(tdstJoueur* p, int32_t lImpact, int32_t lWheel)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vBumpStep(b, lImpact, lWheel);
}
void FFB_fn_vSuspendCentring(tdstJoueur* p, int32_t lValue)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vPostSuspendedEffect(b, lValue);
}
void FFB_fn_vUpdateCentringEffect(tdstJoueur* p, int32_t lSteering)
{
    if (tdstFFBEffectBlock* b = fn_p_stBlock(p)) FFB_fn_vCentringStep(b, lSteering);
}

namespace {
// Static storage starts at zero, so both tables hold zeros until fn_vResetLevelDefaults runs.
int32_t g_a_lFFBLevels[6];
int32_t g_a_lFFBLevelFlags[2];
} // namespace

void fn_vResetLevelDefaults()
{
    for (int32_t& l : g_a_lFFBLevels) l = 0x8000;
    g_a_lFFBLevelFlags[0] = 1;
    g_a_lFFBLevelFlags[1] = 0;
}

// ---- data files -------------------------------------------------------------------------------
namespace {
// Bounded little-endian cursor. A read past the end returns 0 and clears bOk, which stays cleared,
// so the decoders read straight through and test it once at the end.
struct Reader {
    const uint8_t* p;
    uint32_t ulSize, ulAt = 0;
    bool bOk = true;
    uint32_t u32()
    {
        if (ulAt + 4 > ulSize) {
            bOk = false;
            return 0;
        }
        // Bytes 10 27 00 00 give 0x2710, or 10000. The top byte is widened to unsigned first,
        // since shifting it as an int could reach the sign bit.
        const uint32_t ul = p[ulAt] | p[ulAt + 1] << 8 | p[ulAt + 2] << 16 | uint32_t(p[ulAt + 3]) << 24;
        ulAt += 4;
        return ul;
    }
    int32_t s32() { return int32_t(u32()); }
    float f32()
    {
        const uint32_t ul = u32();
        float f;
        // Copies the bits; reading the integer through a float pointer would break the aliasing
        // rules.
        std::memcpy(&f, &ul, 4);
        return f == f ? f : 0.0f;   // a damaged value reads as 0
    }
};
} // namespace

// The order of the reads is the file's layout, so no line can move without shifting everything
// after it. A short file leaves the remaining fields at 0 and uwLoaded at 0.
bool FFB_fn_bDecodeTrackFFB(const uint8_t* p_ucFile, uint32_t ulSize, tdstFFBTrackData* p_stData)
{
    *p_stData = {};
    Reader r{p_ucFile, ulSize};
    // The first word is skipped, not checked; the records start at byte 4.
    r.u32();
    for (tdstFFBSurfaceRecord& s : p_stData->a_stSurfaces) {
        s.ucEnabled = uint8_t(r.u32() & 0xFF);
        s.fMagnitudeSlope = r.f32();
        s.fMagnitudeOffset = r.f32();
        s.fFrequencySlope = r.f32();
        s.fFrequencyOffset = r.f32();
        s.ulMinMagnitude = r.u32();
        s.ulMaxMagnitude = r.u32();
        s.fMinFrequency = r.f32();
        s.fMaxFrequency = r.f32();
        s.ulMinAverageSpeed = r.u32();
    }
    p_stData->uwLoaded = r.bOk ? 1 : 0;
    return r.bOk;
}

bool FFB_fn_bDecodeCarFFB(const uint8_t* p_ucFile, uint32_t ulSize, tdstFFBCarData* p_stData)
{
    *p_stData = {};
    Reader r{p_ucFile, ulSize};
    r.u32();
    for (auto& a : p_stData->a_a_fOutput) for (float& f : a) f = r.f32();
    for (auto& a : p_stData->a_a_fSpeed) for (float& f : a) f = r.f32();
    // Each curve is its samples followed by its own offset and scale.
    for (auto& a : p_stData->a_a_stCurves)
        for (tdstFFBSteeringCurve& c : a) {
            for (float& f : c.a_fSamples) f = r.f32();
            c.fInputOffset = r.f32();
            c.fInputScale = r.f32();
        }
    for (auto& a : p_stData->a_a_lLoadThresholds) for (int32_t& l : a) l = r.s32();
    // The impact tables come one whole table after another: all minimums, all maximums, all
    // coefficients, then the class thresholds.
    for (auto& a : p_stData->a_a_a_ulImpactMin) for (auto& b : a) for (uint32_t& u : b) u = r.u32();
    for (auto& a : p_stData->a_a_a_ulImpactMax) for (auto& b : a) for (uint32_t& u : b) u = r.u32();
    for (auto& a : p_stData->a_a_a_a_fImpactCoefficients)
        for (auto& b : a) for (auto& c : b) for (float& f : c) f = r.f32();
    for (auto& a : p_stData->a_a_a_ulImpactClass) for (auto& b : a) for (uint32_t& u : b) u = r.u32();
    p_stData->uwLoaded = r.bOk ? 1 : 0;
    return r.bOk;
}

namespace {
// Reads a file of known size into the vector. Once opened, the file is closed on failure as well
// as on success.
bool fn_bReadFFBFile(long lKind, uint32_t ulSize, std::vector<uint8_t>& a_uc)
{
    if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) return false;
    a_uc.assign(ulSize, 0);
    const bool bOk = fn_bReadDataFile(a_uc.data(), long(ulSize));
    fn_vCloseDataFile();
    return bOk;
}
} // namespace

bool FFB_fn_bReadCarFFB(const char* szCar, tdstFFBCarData* p_stBuffer)
{
    *p_stBuffer = {};
    // The folder call comes before g_szCarDataDir is used.
    fn_vSetCarFolders(szCar);
    fn_vSetDataDirectory(g_szCarDataDir);
    std::vector<uint8_t> a_uc;
    if (!fn_bReadFFBFile(k_lFFBCarKind, k_ulFFBCarFileSize, a_uc)) return false;
    return FFB_fn_bDecodeCarFFB(a_uc.data(), uint32_t(a_uc.size()), p_stBuffer);
}

bool FFB_fn_bReadTrackFFB(const char* szTrack, tdstFFBTrackData* p_stBuffer)
{
    *p_stBuffer = {};
    fn_vSetTrackFolders(szTrack);
    fn_vSetDataDirectory(g_szTrackDataDir);
    std::vector<uint8_t> a_uc;
    if (!fn_bReadFFBFile(k_lFFBTrackKind, k_ulFFBTrackFileSize, a_uc)) return false;
    return FFB_fn_bDecodeTrackFFB(a_uc.data(), uint32_t(a_uc.size()), p_stBuffer);
}

// ---- set-up -------------------------------------------------------------------------------------
void FFB_fn_vLoadCarFFB(tdstJoueur* p)
{
    tdstFFBEffectBlock* b = fn_p_stBlock(p);
    if (!b) return;
    const char* szCar = p->p_stCar && p->p_stCar->p_stCatalogueEntry ? p->p_stCar->p_stCatalogueEntry->szFolder : "";
    // Read into a local first, so the block's data is replaced only by a complete table.
    tdstFFBCarData stCar;
    if (FFB_fn_bReadCarFFB(szCar, &stCar) && stCar.uwLoaded) {
        // An existing table is reused on a reload; a new one is allocated only the first time.
        if (!b->p_stCar) b->p_stCar = static_cast<tdstFFBCarData*>(std::calloc(1, sizeof(tdstFFBCarData)));
        if (b->p_stCar) *b->p_stCar = stCar;
    } else {
        std::free(b->p_stCar);
        // With no car data the steering step returns early and impacts get class 0.
        b->p_stCar = nullptr;
    }
    tdstFFBTrackData stTrack;
    if (FFB_fn_bReadTrackFFB(fn_szFFBTrackFolder(), &stTrack) && stTrack.uwLoaded) {
        if (!b->p_stTrack) b->p_stTrack = static_cast<tdstFFBTrackData*>(std::calloc(1, sizeof(tdstFFBTrackData)));
        if (b->p_stTrack) *b->p_stTrack = stTrack;
    } else {
        std::free(b->p_stTrack);
        // With no track data no surface record is usable, so the surface effect goes to stopped.
        b->p_stTrack = nullptr;
    }
}

void fn_vInitCarForceFeedback(tdstJoueur* p)
{
    if (!p || !p->p_tdstGCDPlayer || !g_p_stMenuSettings) return;
    const tdstMenuSettings& s = *g_p_stMenuSettings;
    // Force feedback must be set to exactly 1, and only the first joystick is considered.
    if (s.ucForceFeedback != 1 || g_stInputLayer.ulNbJoysticks < 1 || !g_stInputLayer.a_p_stJoysticks) return;
    tdstDInputDevice* p_stJoystick = g_stInputLayer.a_p_stJoysticks[0];
    if (!p_stJoystick || !p_stJoystick->p_stInfo || !p_stJoystick->p_stInfo->lFFSupported) return;
    // Frees the block of an earlier set-up, which would leak once the pointer is overwritten. It
    // comes after the checks, so a refused set-up leaves the old block in place.
    fn_vReleaseCarForceFeedback(p);
    auto* b = static_cast<tdstFFBEffectBlock*>(std::calloc(1, sizeof(tdstFFBEffectBlock)));
    if (!b) return;
    // Attached before loading, because FFB_fn_vLoadCarFFB finds the block through the player.
    p->p_tdstGCDPlayer->p_vFFEffect = b;
    // The settings are percentages: 80 becomes 0.8.
    b->fStrength = float(s.uwForceFeedbackStrength) * 0.01f;
    b->fSteeringGain = float(s.a_lForceFeedbackGains[0]) * 0.01f;
    b->fImpactGain = float(s.a_lForceFeedbackGains[1]) * 0.01f;
    b->fSurfaceGain = float(s.a_lForceFeedbackGains[2]) * 0.01f;
    b->fCentringGain = float(s.a_lForceFeedbackGains[3]) * 0.01f;
    FFB_fn_vLoadCarFFB(p);
    // The device is started only with both tables loaded. If one is missing the block stays
    // attached, and the steps work with what there is.
    if (b->p_stCar && b->p_stTrack && g_stInputOps.p_fn_lPlayEffect && g_stInputOps.p_fn_lStartAllFF) {
        g_stInputOps.p_fn_lPlayEffect(p_stJoystick, LONG(s.uwForceFeedbackStrength), 0);
        g_stInputOps.p_fn_lStartAllFF();
    }
}

void fn_vReleaseCarForceFeedback(tdstJoueur* p)
{
    tdstFFBEffectBlock* b = fn_p_stBlock(p);
    if (!b) return;
    // The tables go first, as their pointers live in the block. Clearing the player's pointer at
    // the end makes a second call return at once instead of freeing twice.
    std::free(b->p_stCar);
    std::free(b->p_stTrack);
    std::free(b);
    p->p_tdstGCDPlayer->p_vFFEffect = nullptr;
}
