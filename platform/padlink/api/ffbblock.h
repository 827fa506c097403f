// platform/padlink/api/ffbblock.h — the force-feedback effect block a local
// car posts its effects in and the input wrapper plays them from. One record
// in memory shared by the game and the wrapper of this build, reached through
// the control player's effect pointer; fields by name.
//
// Every effect has a flags word: bit 0 stopped, bit 1 parameters changed,
// bit 2 request pending. The game writes an effect only while bit 2 is clear
// (the steering and centring forces excepted) and then sets it; the wrapper
// plays the effect and clears bit 2.
#pragma once
#include <cstdint>

constexpr uint32_t k_ulFFBStopped = 0x1;
constexpr uint32_t k_ulFFBChanged = 0x2;
constexpr uint32_t k_ulFFBRequest = 0x4;

// The effects in the order the wrapper's log counts them.
enum : int32_t {
    k_lFFBLogSurface, k_lFFBLogSteering, k_lFFBLogGear, k_lFFBLogImpact, k_lFFBLogBump,
    k_lFFBLogCrash, k_lFFBLogSuspended, k_lFFBLogSpecial, k_lFFBLogCentring, k_lFFBLogCount
};

constexpr int32_t k_lFFBNoGround = 11;          // surface kind of a wheel in the air
constexpr int32_t k_lFFBSurfaceKinds = 10;      // the track's surface records

// FFBTrack.bin's surface record for one surface kind.
struct tdstFFBSurfaceRecord {
    uint8_t ucEnabled;
    float fMagnitudeSlope, fMagnitudeOffset;
    float fFrequencySlope, fFrequencyOffset;
    uint32_t ulMinMagnitude, ulMaxMagnitude;
    float fMinFrequency, fMaxFrequency;          // Hz
    uint32_t ulMinAverageSpeed;                  // 16.16 m/s
};
struct tdstFFBTrackData {
    uint16_t uwLoaded;                           // 1 once read whole
    tdstFFBSurfaceRecord a_stSurfaces[k_lFFBSurfaceKinds];
};

struct tdstFFBSteeringCurve {
    float a_fSamples[64];
    float fInputOffset, fInputScale;
};
struct tdstFFBCarData {
    uint16_t uwLoaded;                           // 1 once read whole
    float a_a_fOutput[5][2];                     // scale, offset by steering row
    float a_a_fSpeed[5][2];                      // coefficient, offset by steering row
    tdstFFBSteeringCurve a_a_stCurves[5][3];     // [row][load class]
    int32_t a_a_lLoadThresholds[10][3];          // by steering row
    uint32_t a_a_a_ulImpactMin[3][2][3];         // [impact kind][group][column]
    uint32_t a_a_a_ulImpactMax[3][2][3];
    float a_a_a_a_fImpactCoefficients[3][2][3][2];   // slope, offset
    uint32_t a_a_a_ulImpactClass[3][2][3];       // [impact kind][group] thresholds
};

struct tdstFFBSteeringSlot {
    uint8_t ucActive;
    int32_t lRow, lLoadClass;
    uint32_t ulMagnitude;
    int32_t lInputRatio;                         // 16.16
};
struct tdstFFBSurfaceSlot {
    uint8_t ucValid;
    int32_t lKind;
    int32_t lWheelSpeed;                         // 16.16
    int32_t lReserved;
};
struct tdstFFBImpact {
    uint8_t ucPending;
    int32_t lKind, lClass, lNorm, lDirection;    // direction in degrees
    int32_t a_lComponents[3];                    // along the car's three axes
};

struct tdstFFBEffectBlock {
    float fStrength;                             // the menu's strength x 0.01
    float fSteeringGain, fImpactGain, fSurfaceGain, fCentringGain;
    tdstFFBTrackData* p_stTrack;                 // null: no track data
    tdstFFBCarData* p_stCar;                     // null: no car data
    tdstFFBSteeringSlot stSteerWheel0, stSteerWheel2;
    tdstFFBSurfaceSlot a_stSurface[4];           // wheels 2, 0, 3, 1
    tdstFFBImpact stFrontImpact, stRearImpact, stCollision;
    int32_t lLastGearChange;                     // 2 up, 3 down
    uint8_t a_ucFlagChanged[2], a_ucFlagToggle[2], a_ucFlagCopy[2];   // the car's two effect flags
    struct { uint32_t ulPending; int32_t lKind; int32_t lMagnitude; } stJolt;   // kind 0 bump, 5 hard crash, 6 crash
    int32_t lCentringSuspended;
    int32_t lSpecialStateSet;
    int32_t lSpecialStateKind;                   // non-zero: no steering force
    int32_t lCentringInput;                      // 16.16, -1.0 .. 1.0
    struct { uint32_t ulFlags; int32_t lKind; uint32_t ulMagnitude, ulPeriod; } stSurfaceEffect;   // period in us
    struct { uint32_t ulFlags; uint32_t ulMagnitude, ulMagnitudeCopy; } stSteeringEffect;
    struct { uint32_t ulFlags; int32_t lKind; } stGearEffect;
    struct { uint32_t ulFlags; int32_t lClass, lDirection; uint32_t ulMagnitude; } stImpactEffect;
    struct { uint32_t ulFlags; uint32_t ulMagnitude; } stBumpEffect;
    struct { uint32_t ulFlags; int32_t lKind; uint32_t ulMagnitude; } stCrashEffect;
    struct { uint32_t ulFlags; int32_t lValue; } stSuspendedEffect;
    struct { uint32_t ulFlags; int32_t lKind; } stSpecialEffect;
    struct { uint32_t ulFlags; int32_t lMagnitude; } stCentringEffect;
};

// The wrapper takes every pending request of the block: clears its bit 2 and
// hands the effect's index and magnitude (0 for those without one) to fnPlay.
template <class F>
void fn_vTakeFFBRequests(tdstFFBEffectBlock* b, F fnPlay)
{
    struct Entry { uint32_t* p_ulFlags; int32_t lMagnitude; };
    const Entry a_st[k_lFFBLogCount] = {
        {&b->stSurfaceEffect.ulFlags, int32_t(b->stSurfaceEffect.ulMagnitude)},
        {&b->stSteeringEffect.ulFlags, int32_t(b->stSteeringEffect.ulMagnitude)},
        {&b->stGearEffect.ulFlags, 0},
        {&b->stImpactEffect.ulFlags, int32_t(b->stImpactEffect.ulMagnitude)},
        {&b->stBumpEffect.ulFlags, int32_t(b->stBumpEffect.ulMagnitude)},
        {&b->stCrashEffect.ulFlags, int32_t(b->stCrashEffect.ulMagnitude)},
        {&b->stSuspendedEffect.ulFlags, 0},
        {&b->stSpecialEffect.ulFlags, 0},
        {&b->stCentringEffect.ulFlags, b->stCentringEffect.lMagnitude},
    };
    for (int32_t i = 0; i < k_lFFBLogCount; ++i)
        if (*a_st[i].p_ulFlags & k_ulFFBRequest) {
            *a_st[i].p_ulFlags &= ~k_ulFFBRequest;
            fnPlay(i, a_st[i].lMagnitude);
        }
}
