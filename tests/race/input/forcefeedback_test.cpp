// tests/race/input/forcefeedback_test.cpp — the force-feedback effects a car
// posts in its effect block, the effect data files and the set-up.
#include "forcefeedback.h"

#include "car.h"
#include "controls.h"
#include "fixmath.h"
#include "inputops.h"
#include "menusettings.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Checks the force-feedback effects at three levels: the step functions on a hand-made block, the
// decoding of the data files, and the set-up that creates the block for a player. A step takes the
// car's inputs and posts an effect by filling its record in the block and setting request or
// stopped flags; the tests clear those flags themselves where the wrapper would have consumed
// them. Most speeds, impacts and directions are 16.16 fixed point, so k_lOne is 1.0, while gains
// and curves are floats. The set-up tests replace global input state and restore it afterwards. A
// last test builds wheel contacts in a car and reads them back as step inputs.
constexpr int32_t k_lOne = 65536;

// A block with car and track data: surface kind 0 enabled (magnitude from
// offset 0.5 of 8000, frequency 0.5 of 40 Hz), impact gains 1.
struct FFBFixture : ::testing::Test {
    // The block keeps plain pointers to the track and car data, so all of them live in the fixture
    // for the length of a test.
    tdstFFBTrackData stTrack{};
    tdstFFBCarData stCar{};
    tdstFFBEffectBlock stBlock{};
    tdstFFBCarInputs stIn{};

    void SetUp() override
    {
        stTrack.uwLoaded = stCar.uwLoaded = 1;
        tdstFFBSurfaceRecord& r = stTrack.a_stSurfaces[0];
        // Gives the expected results used below: 0.5 x 8000 = 4000 for the magnitude and 0.5 x 40
        // = 20 Hz for the frequency, with a minimum magnitude of 100 and no minimum speed.
        r = {1, 0.0f, 0.5f, 0.0f, 0.5f, 100, 8000, 1.0f, 40.0f, 0};
        stBlock.p_stTrack = &stTrack;
        stBlock.p_stCar = &stCar;
        // Gains of 1 keep the expected magnitudes equal to the unscaled results.
        stBlock.fStrength = stBlock.fSteeringGain = stBlock.fImpactGain = 1.0f;
        stBlock.fSurfaceGain = stBlock.fCentringGain = 1.0f;
        // The rows form an identity matrix, so vectors keep their components when they are turned
        // into the car's axes.
        stIn.a_stRows[0] = {k_lOne, 0, 0};
        stIn.a_stRows[1] = {0, k_lOne, 0};
        stIn.a_stRows[2] = {0, 0, k_lOne};
        for (int32_t& l : stIn.a_lContactCounter) l = 5;
    }
    // Puts all four wheels on the same surface at the same speed, which makes the average speed
    // equal to lSpeed.
    void ground(int32_t lKind, int32_t lSpeed)
    {
        for (int w = 0; w < 4; ++w) {
            stIn.a_bGround[w] = true;
            stIn.a_lSurfaceKind[w] = lKind;
            stIn.a_lWheelSpeed[w] = lSpeed;
        }
    }
};

TEST_F(FFBFixture, AirborneWheelsStopTheSurfaceEffectOnceAndContactStartsItAgain)
{
    // The inputs still have every wheel off the ground, since ground() has not been called.
    FFB_fn_vSurfaceStep(&stBlock, stIn);
    for (const tdstFFBSurfaceSlot& s : stBlock.a_stSurface) EXPECT_EQ(s.lKind, k_lFFBNoGround);
    EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags, k_ulFFBStopped);
    // A stopped effect is not posted again: the wrapper's changes stay.
    stBlock.stSurfaceEffect.ulFlags = k_ulFFBStopped | 0x100;
    FFB_fn_vSurfaceStep(&stBlock, stIn);
    EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags, k_ulFFBStopped | 0x100);

    // The extra bit is removed so that the exact flag comparison after the contact sees only what
    // the step sets.
    stBlock.stSurfaceEffect.ulFlags = k_ulFFBStopped;
    ground(0, 10 * k_lOne);
    FFB_fn_vSurfaceStep(&stBlock, stIn);
    // Contact replaces the stopped flag; it is not merely joined by the request.
    EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags, k_ulFFBChanged | k_ulFFBRequest);
    EXPECT_EQ(stBlock.stSurfaceEffect.lKind, 0);
    EXPECT_EQ(stBlock.stSurfaceEffect.ulMagnitude, 4000u);
    // The period is in microseconds: 1000000 / 20 Hz = 50000.
    EXPECT_EQ(stBlock.stSurfaceEffect.ulPeriod, 50000u);   // 20 Hz
}

// Each row has a single reason to fail: the first uses the valid kind 0 with a minimum speed too
// high, the others drop the minimum and use a kind without a record.
TEST_F(FFBFixture, SurfacesWithoutUsableRecordGiveNoEffect)
{
    struct Case { int32_t lKind; uint32_t ulMinSpeed; const char* szWhy; };
    const Case a_st[] = {
        {0, 20 * k_lOne, "the average speed is below the record's minimum"},
        {10, 0, "kind 10 has no record"},
        {12, 0, "kind 12 has no record"},
        {15, 0, "kind 15 has no record"},
    };
    for (const Case& c : a_st) {
        stTrack.a_stSurfaces[0].ulMinAverageSpeed = c.ulMinSpeed;
        // Starts from empty flags, so the stopped flag must come from this step and not from the
        // previous row.
        stBlock.stSurfaceEffect = {};
        ground(c.lKind, 10 * k_lOne);
        FFB_fn_vSurfaceStep(&stBlock, stIn);
        EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags, k_ulFFBStopped) << c.szWhy;
    }
}

// An offset of -3 gives -3 x 8000 = -24000, which would turn into an enormous number if converted
// to unsigned before being limited.
TEST_F(FFBFixture, NegativeSurfaceValuesNeverBecomeHugeMagnitudes)
{
    stTrack.a_stSurfaces[0].fMagnitudeOffset = -3.0f;
    // The fixture's minimum of 100 would lift the result above 0 and hide the case.
    stTrack.a_stSurfaces[0].ulMinMagnitude = 0;
    ground(0, 10 * k_lOne);
    FFB_fn_vSurfaceStep(&stBlock, stIn);
    // No magnitude: the score is 0, so the effect stops.
    EXPECT_EQ(stBlock.stSurfaceEffect.ulFlags, k_ulFFBStopped);
    EXPECT_EQ(FFB_fn_ulSurfaceMagnitude(stTrack.a_stSurfaces[0], 10 * k_lOne), 0u);
}

// Covers the three outcomes of an impact: a capped hard crash (kind 5), a weaker jolt that is
// tripled (kind 6), and one too small to post.
TEST_F(FFBFixture, CrashJoltsByContactImpact)
{
    // ulPending is 0 in every row: the step settles the jolt at once, whether or not an effect was
    // posted.
    struct Case { int32_t lImpact; uint32_t ulPending; int32_t lKind; uint32_t ulMagnitude; };
    // x = v / 65536, y = 40 x^2.
    const Case a_st[] = {
        {2200000, 0, 5, 10000},             // hard crash: y capped at 10000
        {5 * k_lOne, 0, 6, 3000},           // y = 1000: tripled below 2000
        {3 * k_lOne, 0, 0, 0},              // y = 360: nothing
    };
    // 2200000 is about 33.6, so y is about 45000 and is cut to 10000. 5.0 gives 40 x 25 = 1000,
    // tripled to 3000; 3.0 gives only 360.
    for (const Case& c : a_st) {
        stBlock.stCrashEffect = {};
        stBlock.stJolt = {};
        // Entry 4 is the contact of the body; entries 0 to 3 belong to the wheels.
        stIn.a_lContactImpact[4] = c.lImpact;
        FFB_fn_vCrashStep(&stBlock, stIn);
        EXPECT_EQ(stBlock.stJolt.ulPending, c.ulPending) << c.lImpact;
        EXPECT_EQ(stBlock.stCrashEffect.lKind, c.lKind) << c.lImpact;
        EXPECT_EQ(stBlock.stCrashEffect.ulMagnitude, c.ulMagnitude) << c.lImpact;
        EXPECT_EQ(stBlock.stCrashEffect.ulFlags, c.lKind ? k_ulFFBRequest : 0u) << c.lImpact;
    }
    // The impact gain applies after the cap; a pending request is not overwritten.
    stBlock = {};
    // The reset block has no car or track data, so the crash step must work without either.
    stBlock.fImpactGain = 0.5f;
    stIn.a_lContactImpact[4] = 2200000;
    FFB_fn_vCrashStep(&stBlock, stIn);
    // Cap first, then gain: 10000 x 0.5 = 5000. In the other order, about 22500 would still be cut
    // to 10000.
    EXPECT_EQ(stBlock.stCrashEffect.ulMagnitude, 5000u);
    stIn.a_lContactImpact[4] = 5 * k_lOne;
    // This impact alone would post kind 6, but the first request has not been consumed, so kind 5
    // stays.
    FFB_fn_vCrashStep(&stBlock, stIn);
    EXPECT_EQ(stBlock.stCrashEffect.lKind, 5);
}

// The force opposes the steering value, hence the opposite signs, and its size is the input scaled
// to a maximum of 10000.
TEST_F(FFBFixture, CentringInputSaturatesAndFollowsTheSteeringValue)
{
    struct Case { int32_t lSteering; int32_t lInput; int32_t lMagnitude; };
    // 30.0 in either direction is beyond the limit and saturates at 65536. -10.0 gives 26214, and
    // 26214 x 10000 / 65536 is cut down to 3999.
    const Case a_st[] = {
        {30 * k_lOne, -65536, -10000},
        {-30 * k_lOne, 65536, 10000},
        {-10 * k_lOne, 26214, 3999},
        {0, 0, 0},
    };
    for (const Case& c : a_st) {
        FFB_fn_vCentringStep(&stBlock, c.lSteering);
        EXPECT_EQ(stBlock.lCentringInput, c.lInput) << c.lSteering;
        EXPECT_EQ(stBlock.stCentringEffect.lMagnitude, c.lMagnitude) << c.lSteering;
        // Zero force is posted too. The loop does not clear the flag between rows, so a new
        // centring value replaces a request that is still waiting.
        EXPECT_EQ(stBlock.stCentringEffect.ulFlags, k_ulFFBRequest);
    }
    // Value 1 suspends centring; the following step must post magnitude 0 for a steering value
    // that gave 3999 before.
    FFB_fn_vPostSuspendedEffect(&stBlock, 1);
    EXPECT_EQ(stBlock.stSuspendedEffect.ulFlags, k_ulFFBRequest);
    EXPECT_EQ(stBlock.stSuspendedEffect.lValue, 1);
    FFB_fn_vCentringStep(&stBlock, -10 * k_lOne);
    EXPECT_EQ(stBlock.stCentringEffect.lMagnitude, 0) << "suspended centring";
}

// The sign of the second component picks the side of the car, since an angle alone cannot tell
// left from right.
TEST_F(FFBFixture, ImpactDirections)
{
    struct Case { int32_t lSecond; float fAngle; int32_t lDirection; };
    // A negative component gives 180 + angle, otherwise 180 - angle: -5 with 90 is 270, 5 with 90
    // is 90. For -1 with 180 the sum of 360 wraps to 0.
    const Case a_st[] = {{0, 0.0f, 180}, {-5, 90.0f, 270}, {5, 90.0f, 90}, {0, 90.0f, 90}, {-1, 180.0f, 0}};
    for (const Case& c : a_st)
        EXPECT_EQ(FFB_fn_lImpactDirection(0, c.lSecond, c.fAngle), c.lDirection) << c.lSecond << " " << c.fAngle;
}

// Follows one impact from the raw vectors through class, direction and magnitude to the posted
// effect and its commit.
TEST_F(FFBFixture, AFrontImpactPostsItsClassDirectionAndMagnitude)
{
    // Kind 2 (index 1), group 1: class 1 above 100.0, column 1 magnitude 0.6 of 5000.
    stCar.a_a_a_ulImpactClass[1][1][0] = 1000u * k_lOne;
    stCar.a_a_a_ulImpactClass[1][1][1] = 100u * k_lOne;
    stCar.a_a_a_ulImpactClass[1][1][2] = 10u * k_lOne;
    stCar.a_a_a_ulImpactMax[1][1][1] = 5000;
    stCar.a_a_a_ulImpactMin[1][1][1] = 10;
    stCar.a_a_a_a_fImpactCoefficients[1][1][1][1] = 0.6f;
    // 200.0 lies between the thresholds 100.0 and 1000.0, which selects class 1.
    stIn.stVelocity = {200 * k_lOne, 0, 0};
    stIn.a_stContactDirection[2] = {k_lOne, 0, 0};
    // The second impact is passed with kind 0 and a zero vector, so only the front one is posted.
    FFB_fn_vImpactStep(&stBlock, stIn, 2, tdstVector3D{0, -3 * k_lOne, 0}, 0, tdstVector3D{});
    EXPECT_EQ(stBlock.stImpactEffect.ulFlags, k_ulFFBRequest);
    EXPECT_EQ(stBlock.stImpactEffect.lClass, 1);
    // The impact vector is perpendicular to the contact direction and its second component is
    // -3.0, so the angle is 90 and the direction 180 + 90 = 270.
    EXPECT_EQ(stBlock.stImpactEffect.lDirection, 270);   // at right angles, second component negative
    // The coefficient 0.6 of the maximum 5000 gives 3000, well above the minimum of 10.
    EXPECT_EQ(stBlock.stImpactEffect.ulMagnitude, 3000u);
    EXPECT_EQ(stBlock.stFrontImpact.ucPending, 0) << "pending impacts are cleared by the commit";
    EXPECT_EQ(stBlock.stFrontImpact.lNorm, 3 * k_lOne);

    // Nothing pending and the request consumed: the impact effect stops.
    stBlock.stImpactEffect.ulFlags = 0;
    FFB_fn_vCommitImpactStep(&stBlock);
    EXPECT_EQ(stBlock.stImpactEffect.ulFlags, k_ulFFBStopped);
    EXPECT_EQ(stBlock.stImpactEffect.lClass, 0);
}

// Class numbers do not rise with strength: above the first threshold is 3, above the second 1,
// above the third 2, and otherwise 0.
TEST_F(FFBFixture, ImpactClassesAndKindIndexes)
{
    stCar.a_a_a_ulImpactClass[2][0][0] = 300;
    stCar.a_a_a_ulImpactClass[2][0][1] = 200;
    stCar.a_a_a_ulImpactClass[2][0][2] = 100;
    struct Case { int32_t lKind; uint32_t ulValue; int32_t lClass; };
    // The thresholds are exclusive: 301 is class 3 but exactly 300 is class 1, and exactly 100 is
    // class 0. Kinds 0 and 5 have no table, so even 999 gives class 0.
    const Case a_st[] = {{3, 301, 3}, {3, 300, 1}, {3, 201, 1}, {3, 150, 2}, {3, 100, 0}, {0, 999, 0}, {5, 999, 0}};
    for (const Case& c : a_st)
        EXPECT_EQ(FFB_fn_lImpactClass(&stCar, c.lKind, 0, c.ulValue), c.lClass) << c.lKind << " " << c.ulValue;
    // Kinds 2 and 4 share index 1; -1 marks a kind without impact data and must not be used as an
    // array index.
    const int32_t a_lIndex[] = {-1, 0, 1, 2, 1, -1};
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(FFB_fn_lImpactKindIndex(k), a_lIndex[k]) << k;
}

// Gear changes are posted on request, while the special state and the toggles react only to a
// change.
TEST_F(FFBFixture, GearChangesAndStateKinds)
{
    FFB_fn_vPostGearEffect(&stBlock, 3);
    EXPECT_EQ(stBlock.lLastGearChange, 3);
    EXPECT_EQ(stBlock.stGearEffect.lKind, 3);
    EXPECT_EQ(stBlock.stGearEffect.ulFlags, k_ulFFBRequest);

    FFB_fn_vPostSpecialKind(&stBlock, 4);
    EXPECT_EQ(stBlock.lSpecialStateKind, 4);
    EXPECT_EQ(stBlock.lSpecialStateSet, 1);
    EXPECT_EQ(stBlock.stSpecialEffect.ulFlags, k_ulFFBRequest);
    // Stands for the wrapper taking the request; a repeated post would set the flag again.
    stBlock.stSpecialEffect.ulFlags = 0;
    FFB_fn_vPostSpecialKind(&stBlock, 4);
    EXPECT_EQ(stBlock.stSpecialEffect.ulFlags, 0u) << "the same kind is not posted again";

    const uint8_t a_ucFlags[2] = {1, 0};
    FFB_fn_vSyncToggles(&stBlock, a_ucFlags);
    // The second call passes the same flags, so the toggle must not flip back to 0. The changed
    // mark from the first call stays set.
    FFB_fn_vSyncToggles(&stBlock, a_ucFlags);
    EXPECT_EQ(stBlock.a_ucFlagToggle[0], 1);
    EXPECT_EQ(stBlock.a_ucFlagChanged[0], 1);
    EXPECT_EQ(stBlock.a_ucFlagCopy[0], 1);
    EXPECT_EQ(stBlock.a_ucFlagChanged[1], 0);
}

// The jolt magnitude is 20000 times the absolute bump value: 1/40 gives about 500, 1/4 gives 5000
// and -1 gives 20000. Wheels 0 and 2 are the front ones here.
TEST_F(FFBFixture, WheelBumpsJoltOnTheFrontWheels)
{
    FFB_fn_vBumpStep(&stBlock, k_lOne / 40, 2);   // f = 500: too small
    EXPECT_EQ(stBlock.stBumpEffect.ulFlags, 0u);
    FFB_fn_vBumpStep(&stBlock, k_lOne / 4, 1);    // rear wheel: kept, not posted
    // A rear-wheel bump is still recorded in the jolt, although no effect is posted for it.
    EXPECT_EQ(stBlock.stJolt.lMagnitude, 5000);
    EXPECT_EQ(stBlock.stBumpEffect.ulFlags, 0u);
    FFB_fn_vBumpStep(&stBlock, -k_lOne, 0);       // f = 20000, capped
    EXPECT_EQ(stBlock.stBumpEffect.ulFlags, k_ulFFBRequest);
    // The larger bump replaces the 5000 kept from the rear wheel and is cut to 10000.
    EXPECT_EQ(stBlock.stBumpEffect.ulMagnitude, 10000u);
    EXPECT_EQ(stBlock.stJolt.ulPending, 0u);
}

// Input 2.5 falls halfway between samples 20 and 30 and gives 25. Inputs outside the table stop at
// its ends: 500 gives the last sample, 630, and -7 the first, 0.
TEST_F(FFBFixture, SteeringCurvesInterpolateWithinTheirSamples)
{
    tdstFFBSteeringCurve stCurve{};
    for (int i = 0; i < 64; ++i) stCurve.a_fSamples[i] = float(i * 10);
    stCurve.fInputOffset = 0.0f;
    stCurve.fInputScale = 65.0f / 64.0f;   // u = x
    struct Case { float fInput, fValue; };
    // 63 is the last sample, where interpolation must not reach for a sample 64 that does not
    // exist.
    const Case a_st[] = {{0.0f, 0.0f}, {2.5f, 25.0f}, {62.0f, 620.0f}, {63.0f, 630.0f}, {500.0f, 630.0f}, {-7.0f, 0.0f}};
    for (const Case& c : a_st) EXPECT_FLOAT_EQ(FFB_fn_fCurveValue(&stCurve, c.fInput), c.fValue) << c.fInput;
}

// The posted magnitude moves a fifth of the way to the target at each step, so its result depends
// on the previous one kept in the block.
TEST_F(FFBFixture, SteeringForceSmoothsTowardsTheWheelsValue)
{
    // Both loads passed below are 500, between thresholds 0 and 1000, which puts the wheel in load
    // class 1.
    stCar.a_a_lLoadThresholds[1][0] = 0;
    stCar.a_a_lLoadThresholds[1][1] = 1000;
    stCar.a_a_lLoadThresholds[1][2] = 2000;
    // Flat curves return 1000 for any input, so the result depends only on the output factor and
    // the gains.
    for (tdstFFBSteeringCurve& c : stCar.a_a_stCurves[1]) {
        for (float& f : c.a_fSamples) f = 1000.0f;
        c.fInputScale = 1.0f;
    }
    stCar.a_a_fOutput[1][0] = 1.0f;
    // Kind 1 goes with the data above, which is filled at first index 1 only; the other entries of
    // those tables are zero.
    stIn.lDeviceKind = 1;
    stIn.a_bGround[0] = stIn.a_bGround[2] = true;
    // A divisor of 1.0 leaves the steering inputs unscaled.
    stIn.lSteeringDivisor = k_lOne;
    FFB_fn_vSteeringStep(&stBlock, stIn, 500, 500, 1.0f, 1.0f, 2.0f, 2.0f);
    EXPECT_EQ(stBlock.stSteerWheel0.lLoadClass, 1);
    EXPECT_EQ(stBlock.stSteerWheel0.ulMagnitude, 2000u);
    EXPECT_EQ(stBlock.stSteeringEffect.ulMagnitude, 400u);   // 0.2 x 2000 from 0
    EXPECT_EQ(stBlock.stSteeringEffect.ulFlags, k_ulFFBChanged | k_ulFFBRequest);
    FFB_fn_vSteeringStep(&stBlock, stIn, 500, 500, 1.0f, 1.0f, 2.0f, 2.0f);
    EXPECT_EQ(stBlock.stSteeringEffect.ulMagnitude, 720u);   // 0.8 x 400 + 0.2 x 2000
    stBlock.lSpecialStateKind = 2;
    FFB_fn_vSteeringStep(&stBlock, stIn, 500, 500, 1.0f, 1.0f, 2.0f, 2.0f);
    // Special state 2 silences the steering at once. Mere smoothing towards 0 would have left 0.8
    // x 720 = 576.
    EXPECT_EQ(stBlock.stSteeringEffect.ulMagnitude, 0u);
}

// The size decides whether a file is accepted: a full-length block of zeros decodes, one byte less
// does not.
TEST(FFBFiles, ShortFilesLeaveNoData)
{
    std::vector<uint8_t> a_uc(k_ulFFBCarFileSize, 0);
    tdstFFBCarData stCar;
    EXPECT_TRUE(FFB_fn_bDecodeCarFFB(a_uc.data(), k_ulFFBCarFileSize, &stCar));
    EXPECT_EQ(stCar.uwLoaded, 1);
    EXPECT_FALSE(FFB_fn_bDecodeCarFFB(a_uc.data(), k_ulFFBCarFileSize - 1, &stCar));
    // The same object was loaded just before, so a failed decode must also withdraw the loaded
    // mark.
    EXPECT_EQ(stCar.uwLoaded, 0);
    tdstFFBTrackData stTrack;
    std::vector<uint8_t> a_ucTrack(k_ulFFBTrackFileSize, 0);
    // The first surface record starts at byte 4, with its enabled flag first.
    a_ucTrack[4] = 1;                 // surface 0 enabled
    // The value is stored low byte first, so 0x10 in its first byte reads as 16.
    a_ucTrack[4 + 20] = 0x10;         // its minimum magnitude 16
    EXPECT_TRUE(FFB_fn_bDecodeTrackFFB(a_ucTrack.data(), k_ulFFBTrackFileSize, &stTrack));
    EXPECT_EQ(stTrack.a_stSurfaces[0].ucEnabled, 1);
    EXPECT_EQ(stTrack.a_stSurfaces[0].ulMinMagnitude, 16u);
    EXPECT_FALSE(FFB_fn_bDecodeTrackFFB(a_ucTrack.data(), 100, &stTrack));
    EXPECT_EQ(stTrack.uwLoaded, 0);
}

// The set-up with a stand-in joystick and counting wrapper operations.
struct FFBSetUp : ::testing::Test {
    // Static because the wrapper operations are plain function pointers and cannot reach a fixture
    // object; SetUp therefore has to zero the counters for each test.
    static inline int s_iPlays = 0, s_iStarts = 0;
    // The comma expression counts the call and then returns 0 as the result.
    static LONG fn_lPlay(tdstDInputDevice*, LONG, LONG) { return ++s_iPlays, 0; }
    static LONG fn_lStart() { return ++s_iStarts, 0; }

    std::unique_ptr<tdstMenuSettings> p_stSettings = std::make_unique<tdstMenuSettings>();
    tdstDInputDeviceInfo stInfo{};
    tdstDInputDevice stJoystick{};
    // The input layer expects an array of device pointers, so the single joystick is wrapped in
    // one.
    tdstDInputDevice* a_p_stJoysticks[1] = {&stJoystick};
    tdstInputLayer stSavedLayer{};
    tdstInputOps stSavedOps{};
    tdstGCDPlayer stControl{};
    tdstJoueur stPlayer{};

    void SetUp() override
    {
        s_iPlays = s_iStarts = 0;
        // Both globals are copied before they are changed, so that later tests get the previous
        // layer and operations back.
        stSavedLayer = g_stInputLayer;
        stSavedOps = g_stInputOps;
        std::memset(p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        p_stSettings->ucForceFeedback = 1;
        // Percentages: 80 must come out as a strength of 0.8, and the 50 in gain slot 1 as an
        // impact gain of 0.5.
        p_stSettings->uwForceFeedbackStrength = 80;
        p_stSettings->a_lForceFeedbackGains[1] = 50;
        g_p_stMenuSettings = p_stSettings.get();
        stInfo.lFFSupported = 1;
        stJoystick.p_stInfo = &stInfo;
        g_stInputLayer.ulNbJoysticks = 1;
        g_stInputLayer.a_p_stJoysticks = a_p_stJoysticks;
        g_stInputOps.p_fn_lPlayEffect = fn_lPlay;
        g_stInputOps.p_fn_lStartAllFF = fn_lStart;
        stPlayer.p_tdstGCDPlayer = &stControl;
    }
    void TearDown() override
    {
        // Released first, while the player and the replaced globals are still in place.
        fn_vReleaseCarForceFeedback(&stPlayer);
        g_stInputLayer = stSavedLayer;
        g_stInputOps = stSavedOps;
        // The settings are freed with the fixture, so the global pointer to them must not outlive
        // it.
        g_p_stMenuSettings = nullptr;
    }
};

TEST_F(FFBSetUp, NoBlockWithoutSwitchOrForceFeedbackJoystick)
{
    struct Case { uint8_t ucSwitch; uint32_t ulJoysticks; int32_t lSupported; const char* szWhy; };
    // Each row removes one condition and leaves the other two met, so every condition is shown to
    // be required by itself.
    const Case a_st[] = {{0, 1, 1, "switch off"}, {1, 0, 1, "no joystick"}, {1, 1, 0, "no force feedback"}};
    for (const Case& c : a_st) {
        p_stSettings->ucForceFeedback = c.ucSwitch;
        g_stInputLayer.ulNbJoysticks = c.ulJoysticks;
        stInfo.lFFSupported = c.lSupported;
        fn_vInitCarForceFeedback(&stPlayer);
        EXPECT_EQ(stControl.p_vFFEffect, nullptr) << c.szWhy;
    }
    EXPECT_EQ(s_iPlays, 0);
}

// The player has no car and no data folder is set up, so neither file can be loaded; the block is
// made all the same, with its gains from the settings.
TEST_F(FFBSetUp, MissingDataFilesMakeABlockButPlayNothing)
{
    fn_vInitCarForceFeedback(&stPlayer);
    auto* b = static_cast<tdstFFBEffectBlock*>(stControl.p_vFFEffect);
    ASSERT_NE(b, nullptr);
    EXPECT_FLOAT_EQ(b->fStrength, 0.8f);
    EXPECT_FLOAT_EQ(b->fImpactGain, 0.5f);
    EXPECT_EQ(b->p_stCar, nullptr);
    EXPECT_EQ(b->p_stTrack, nullptr);
    EXPECT_EQ(s_iPlays, 0);
    EXPECT_EQ(s_iStarts, 0);
    // The effect routines leave a block without data alone where they need it.
    FFB_fn_vUpdateSurfaceEffect(&stPlayer);
    // Without track data the surface step ends in the stopped state instead of reading through the
    // null pointer.
    EXPECT_EQ(b->stSurfaceEffect.ulFlags, k_ulFFBStopped);
    // A gear change needs no file data, so it is still posted.
    FFB_fn_vSetGearShiftEffect(&stPlayer, 2);
    EXPECT_EQ(b->stGearEffect.lKind, 2);
}

} // namespace

namespace {

// What the effect routines read of a local car: per wheel the contact, the
// surface kind (bits 23-26 of the face under it, 0 without a usable face),
// the speed of its hub and its counter; the five contacts' impacts.
TEST(FFBCarInputs, WheelsReadTheirContactSurfaceAndSpeedFromTheDynamics)
{
    fn_vBuildFixedTables();   // the lengths' square roots, as the game's start-up builds them
    tdstQuadrilatere a_stQuads[2]{};
    // Kind 9 sits in bits 23 to 26; the low bit is set as well to show that it is masked out.
    a_stQuads[1].ulFlags = (9u << 23) | 0x1u;
    tdstTriangle a_stTriangles[1]{};
    a_stTriangles[0].ulFlags = (3u << 23) | (1u << 27);   // a bit above the kind stays out
    tdstObject3D stGround{};
    stGround.wNbQuads = 2, stGround.wNbTriangles = 1;
    stGround.p_stQuads = a_stQuads, stGround.p_stTriangles = a_stTriangles;
    auto p_stCar = std::make_unique<tdstCar>();
    tdstJoueur stPlayer{};
    stPlayer.p_stCar = p_stCar.get();
    // What is written into one wheel, with the surface kind expected back in lKind.
    struct Wheel {
        bool bContact, bQuad;
        int32_t lFace, lCounter;
        tdstVector3D stVelocity;
        int32_t lKind;
    };
    // The velocity (3, 4, 0) has length 5, which gives an exact expected speed. Face 7 exceeds the
    // object's two quads, so it must read as kind 0 and not past the array.
    const Wheel k_a_stWheels[4] = {
        {true, true, 1, 3, {3 << 16, 4 << 16, 0}, 9},
        {true, false, 0, 1, {0, 0, 2 << 16}, 3},
        {false, true, 1, -2, {}, 9},               // in the air: the face it last stood on
        {true, true, 7, 5, {1 << 16, 0, 0}, 0},    // a face past the object's count
    };
    for (int32_t w = 0; w < 4; ++w) {
        tdstWheelDynamics& W = p_stCar->stDynamics.a_stWheel[w];
        W.bContact = k_a_stWheels[w].bContact;
        W.bQuadFace = k_a_stWheels[w].bQuad;
        W.lFaceIndex = k_a_stWheels[w].lFace;
        W.p_stGroundObject = &stGround;
        W.lContactCounter = k_a_stWheels[w].lCounter;
        W.stAnchorVelocity = k_a_stWheels[w].stVelocity;
        // A different value per wheel, 100 to 400, exposes entries copied to the wrong place.
        W.lImpactFactor = 100 * (w + 1);
    }
    p_stCar->stDynamics.a_stWheel[k_lBodyContact].lImpactFactor = 2200000;
    tdstFFBCarInputs stIn;
    fn_vGetFFBCarInputs(&stPlayer, &stIn);
    for (int32_t w = 0; w < 4; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(stIn.a_bGround[w], k_a_stWheels[w].bContact);
        EXPECT_EQ(stIn.a_lSurfaceKind[w], k_a_stWheels[w].lKind);
        EXPECT_EQ(stIn.a_lContactCounter[w], k_a_stWheels[w].lCounter);
        EXPECT_EQ(stIn.a_lContactImpact[w], 100 * (w + 1));
    }
    // The length comes from table-based square roots, so a tolerance of 64 (about 0.001) is
    // allowed.
    EXPECT_NEAR(stIn.a_lWheelSpeed[0], 5 << 16, 64);
    EXPECT_NEAR(stIn.a_lWheelSpeed[1], 2 << 16, 64);
    EXPECT_EQ(stIn.a_lContactImpact[4], 2200000);
    // No car: nothing on the ground.
    stPlayer.p_stCar = nullptr;
    // stIn still holds three wheels on the ground from the first call, so the flags must be
    // cleared actively when there is no car.
    fn_vGetFFBCarInputs(&stPlayer, &stIn);
    for (int32_t w = 0; w < 4; ++w) EXPECT_FALSE(stIn.a_bGround[w]);
}

} // namespace
