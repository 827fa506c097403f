/*
 * Pins the results of the library's fixed-point arithmetic and of the sound placement built on it:
 * volume by distance, pan, surround and Doppler pitch. Values carry 16 fraction bits, and the
 * expected numbers include the truncation, saturation and lost low bits of each routine, so a more
 * exact formula can fail here. The roll-off and Doppler tests also change settings that the
 * library keeps between calls, so the order of their steps matters.
 */
#include "snd_box_recorder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class SndMathTest : public ::testing::Test {
protected:
    SndBoxRecorder m_stBoxes;
};

// The value 1.0 with 16 fraction bits; 0x18000 is then 1.5.
constexpr SndReal k_rOne = 0x10000;

TEST_F(SndMathTest, MultiplicationTakesThePathItsMagnitudesChoose)
{
    struct Case { SndReal a, b, rResult; };
    // The rows reach the different paths. For 0x400 x 0x400 the quick path gives 4 x 4 = 0x10, the
    // same as the full product shifted down by 16. The magnitude of INT_MIN does not fit a signed
    // 32-bit value, hence its own row.
    const Case a_stCases[] = {
        {k_rOne, k_rOne, k_rOne},          // full product
        {0x400, 0x400, 0x10},              // both small: the quick path, exact
        {100, 3 * k_rOne, 300},            // a tiny: a x (b >> 8) >> 8
        {-3 * k_rOne, 100, -300},          // b tiny
        {-2 * k_rOne, 3 * k_rOne, -6 * k_rOne},
        {0x18000, -0x18000, -0x24000},     // 1.5 x -1.5
        {INT_MIN, k_rOne, INT_MIN},        // no overflow of the magnitude
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
        EXPECT_EQ(SND_fn_rMulRealRealSnd(c.a, c.b), c.rResult);
    }
    // The quick form drops the low 8 bits of each factor before multiplying: 0x180 x 0x180 =
    // 0x24000, which is 2.25.
    EXPECT_EQ(SND_fn_rMulRealRealQuickSnd(0x18000, 0x18000), (0x180 * 0x180));
}

TEST_F(SndMathTest, DivisionTruncatesAndAZeroDivisorSaturates)
{
    EXPECT_EQ(SND_fn_rDivRealRealSnd(k_rOne, 3 * k_rOne), 21845);
    // Truncation is towards zero; rounding down would give -21846.
    EXPECT_EQ(SND_fn_rDivRealRealSnd(-k_rOne, 3 * k_rOne), -21845);
    EXPECT_EQ(SND_fn_rDivRealRealSnd(5, 0), 0x7FFFFFFF);
    // The negative limit is the exact opposite of the positive one, not INT_MIN.
    EXPECT_EQ(SND_fn_rDivRealRealSnd(-5, 0), -0x7FFFFFFF);
    EXPECT_EQ(SND_fn_rDivRealRealSnd(0, 0), 0);
    EXPECT_EQ(SND_fn_rDivRealRealSnd(INT_MAX, 1), INT_MAX); // beyond 32 bits
    EXPECT_EQ(SND_fn_rSqrtRealSnd(4 * k_rOne), 2 * k_rOne);
    EXPECT_EQ(SND_fn_rSqrtRealSnd(-k_rOne), 0);
    EXPECT_EQ(SND_fn_rAbsRealSnd(-7), 7);
}

TEST_F(SndMathTest, PackedPairsKeepEightPointEight)
{
    // The first value goes to the high half and the second to the low half, each shifted down by
    // 8: 1.0 becomes 0x0100 and -1.0 becomes 0xFF00. Unpacking must extend the sign of each half.
    EXPECT_EQ(SND_fn_rtSndRealToSndRealTwin(k_rOne, -k_rOne), 0x0100FF00);
    SndReal rFirst = 0, rSecond = 0;
    SND_fn_vSndRealTwinToSndReal(0x0100FF00, &rFirst, &rSecond);
    EXPECT_EQ(rFirst, k_rOne);
    EXPECT_EQ(rSecond, -k_rOne);
    SND_fn_vSndRealTwinToSndReal(0x0100FF00, nullptr, &rSecond); // a null out is skipped
}

TEST_F(SndMathTest, VectorsLengthsAndProducts)
{
    SndVector stV{3 * k_rOne, -4 * k_rOne, 0};
    // This is the squared length, with no root taken: 9 + 16 = 25.
    EXPECT_EQ(SND_fn_rNormeVectorSnd(&stV), 25 * 65536);             // (x >> 8)^2 ...
    // The estimate is the larger component plus half the other, 4 + 1.5 = 5.5, against a true
    // length of 5.
    EXPECT_EQ(SND_fn_rPseudoNormeVectorSnd(&stV), 4 * k_rOne + 3 * k_rOne / 2);
    SndVector stHuge{INT_MAX, INT_MAX, INT_MAX};
    EXPECT_EQ(SND_fn_rNormeVectorSnd(&stHuge), INT_MAX);            // saturates
    SndVector stX{k_rOne, 0, 0}, stY{0, k_rOne, 0}, stOut;
    SND_fn_vProduitVectorSnd(&stX, &stY, &stOut);
    EXPECT_EQ(stOut.z, k_rOne);
    EXPECT_EQ(stOut.x, 0);
    EXPECT_EQ(SND_fn_rScalaireVectorSnd(&stV, &stV), 25 * k_rOne);
    EXPECT_EQ(SND_fn_rPseudoScalaireNormeVectorSnd(&stV, &stV), 25 * k_rOne);
}

TEST_F(SndMathTest, VolumeFallsFromNearToEightTimesNear)
{
    struct Case { SndReal rDistance; uint8_t ucVolume; };
    // These rows rely on the default pair, near 8 and no maximum, so they must run before the pair
    // is changed below. The ramp ends at 8 x 8 = 64; at 36 it gives 127 x 28 / 56 = 63.
    const Case a_stCases[] = {
        {0, 127}, {8 * k_rOne, 127}, {36 * k_rOne, 63}, {64 * k_rOne, 0}, {1000 * k_rOne, 0},
    };
    for (const Case& c : a_stCases) EXPECT_EQ(SND_fn_ucDistanceToVolume(c.rDistance), c.ucVolume) << c.rDistance;

    // A maximum distance freezes the volume there.
    tdstSndRollOff stPair{8 * k_rOne, 36 * k_rOne};
    SND_fn_vSetDefaultRollOff(&stPair);
    // Without the maximum, 50 would give 127 x 14 / 56 = 31; the volume stays at its value for 36.
    // Past 64 it is still 0.
    EXPECT_EQ(SND_fn_ucDistanceToVolume(50 * k_rOne), 63);
    EXPECT_EQ(SND_fn_ucDistanceToVolume(70 * k_rOne), 0);
    // The keep value in a field leaves the stored setting as it was, so the pair set above is read
    // back.
    tdstSndRollOff stKeep{C_rSndKeepRollOff, C_rSndKeepRollOff}, stRead;
    SND_fn_vSetDefaultRollOff(&stKeep);
    SND_fn_vGetDefaultRollOff(&stRead);
    EXPECT_EQ(stRead.rNear, 8 * k_rOne);
    EXPECT_EQ(stRead.rMax, 36 * k_rOne);
    // A maximum below near means none.
    tdstSndRollOff stBelow{8 * k_rOne, k_rOne};
    SND_fn_vSetDefaultRollOff(&stBelow);
    SND_fn_vGetDefaultRollOff(&stRead);
    EXPECT_EQ(stRead.rMax, C_rSndNoMaxDistance);

    tdstSndRollOff stOwn{2 * k_rOne, k_rOne};
    // The ramp runs from 2 to 16, so 9 lies halfway and gives 63.
    EXPECT_EQ(SND_fn_ucDistanceToVolumeEx(9 * k_rOne, &stOwn), 127 * 7 / 14);
    EXPECT_EQ(stOwn.rMax, C_rSndNoMaxDistance); // corrected in the caller's pair
    tdstSndRollOff stZero{0, 0};
    EXPECT_EQ(SND_fn_ucDistanceToVolumeEx(k_rOne, &stZero), 0); // no ramp to divide by
}

TEST_F(SndMathTest, PanAndSurroundFromThePosition)
{
    SndVector stListener{10 * k_rOne, 0, 0};
    SndVector stEar{0, k_rOne, 0}, stFront{k_rOne, 0, 0};
    // With no direction between source and listener both results fall to their middle, which is 64
    // for pan but 63 for surround.
    EXPECT_EQ(SND_fn_ucPositionToPan(&stListener, &stListener, 0, &stEar), 64);
    EXPECT_EQ(SND_fn_ucPositionToDolby(&stListener, &stListener, &stFront), 63);
    SndVector stRight{10 * k_rOne, 5 * k_rOne, 0}, stLeft{10 * k_rOne, -5 * k_rOne, 0};
    EXPECT_EQ(SND_fn_ucPositionToPan(&stRight, &stListener, 0, &stEar), 127);
    EXPECT_EQ(SND_fn_ucPositionToPan(&stLeft, &stListener, 0, &stEar), 0);
    SndVector stAhead{15 * k_rOne, 0, 0}, stBehind{5 * k_rOne, 0, 0};
    EXPECT_EQ(SND_fn_ucPositionToDolby(&stAhead, &stListener, &stFront), 0);
    EXPECT_EQ(SND_fn_ucPositionToDolby(&stBehind, &stListener, &stFront), 127);
    // The offset is equal along the front and ear axes, so the pan must lie strictly between
    // centre and full right.
    SndVector stHalf{10 * k_rOne + 4 * k_rOne, 4 * k_rOne, 0}; // 45 degrees to the right
    uint8_t ucPan = SND_fn_ucPositionToPan(&stHalf, &stListener, 0, &stEar);
    EXPECT_GT(ucPan, 64);
    EXPECT_LT(ucPan, 127);
}

TEST_F(SndMathTest, DopplerPitch)
{
    SndVector stSource{0, 0, 0}, stListener{100 * k_rOne, 0, 0}, stStill{0, 0, 0};
    EXPECT_EQ(SND_fn_rDopplerPitch(&stSource, &stStill, &stListener, &stStill), k_rOne);
    EXPECT_EQ(SND_fn_rDopplerPitch(&stSource, &stStill, &stSource, &stStill), k_rOne); // same place
    SND_fn_vSetDopplerFactor(0);
    // The source moves along x towards the listener at 100, so only the factor of 0 keeps the
    // pitch at 1.0 here.
    SndVector stMoving{30 * k_rOne, 0, 0};
    EXPECT_EQ(SND_fn_rDopplerPitch(&stSource, &stMoving, &stListener, &stStill), k_rOne); // no Doppler
    SND_fn_vSetDopplerFactor(k_rOne);
    EXPECT_NE(SND_fn_rDopplerPitch(&stSource, &stMoving, &stListener, &stStill), k_rOne);
}

TEST_F(SndMathTest, RandomStaysWithinItsRangeAndSystemTestsAnswer)
{
    for (int i = 0; i < 200; ++i) {
        SndReal r = SND_fn_rRandomSnd(10 * k_rOne);
        EXPECT_GE(r, 0);
        // Both ends of the range are allowed results.
        EXPECT_LE(r, 10 * k_rOne);
    }
    EXPECT_TRUE(SND_fn_bTestSnd_Win32());
    EXPECT_EQ(SND_fn_bTestSnd_Pentium(), 1);
    tdstSndWaveFormat stFormat{1, 2, 22050, 88200, 4, 16};
    EXPECT_FALSE(SND_fn_bTestSnd_WinMM(&stFormat)); // no wave driver library loaded
}

TEST_F(SndMathTest, AdaptingDivisionKeepsThePrecisionOfSmallValues)
{
    struct Case { SndReal a, b, rResult; };
    // The path depends on the size of a: below 0x8000 it can be shifted up by 16, and below
    // 0x800000 by 8, without leaving 31 bits. Beyond that the quotient is shifted up instead,
    // which costs low bits. For 256 / 16, 0x1000000 / 0x1000 = 0x1000, and shifting by 8 gives
    // 0x100000, or 16.
    const Case a_stCases[] = {
        {k_rOne / 4, 2 * k_rOne, k_rOne / 8},     // below 0x8000: a x 65536 / b
        {1, 3 * k_rOne, 0},                       // exact to the last unit
        {-0x7FFF, k_rOne, -0x7FFF},
        {16 * k_rOne, 2 * k_rOne, 8 * k_rOne},    // below 0x800000: a x 256 / (b >> 8)
        {3 * k_rOne, 0x180, 0x3000000},           // b loses its low byte: read as 0x100
        {256 * k_rOne, k_rOne / 2, 512 * k_rOne}, // large a, small b: (a / b) << 16
        {256 * k_rOne, 16 * k_rOne, 16 * k_rOne}, // both large: (a / (b >> 8)) << 8
        {-256 * k_rOne, 16 * k_rOne, -16 * k_rOne},
        {256 * k_rOne, 1, INT_MAX},               // the quotient leaves 32 bits: held
        {k_rOne, 0, INT_MAX},                     // no divisor
        {-k_rOne, 0x80, -INT_MAX},                // (b >> 8) comes to 0
        {0, 0, 0},
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
        EXPECT_EQ(SND_fn_rDivRealRealAdaptSnd(c.a, c.b), c.rResult);
    }
}

} // namespace
