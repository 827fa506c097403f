/*
 * Pins the 16.16 arithmetic, the lookup tables and the random generator to literal expected
 * values, so a change of one unit in rounding shows up. The tables and the generator are
 * process-wide state: the FixMath fixture builds the tables before a test and resets the library
 * after it, while the plain tests either use no tables or call the reset themselves. The last test
 * loads a second copy of the math library at run time to show that the two copies do not share
 * tables.
 */
#include "math_internal.h"
#include "fixmath.h"
#include "random.h"

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

namespace {

class FixMath : public ::testing::Test {
protected:
    void SetUp() override { fn_vBuildFixedTables(); }
    void TearDown() override { Math_vResetLibrary(); }
};

TEST(FixArithmetic, ProductsFloorAndKeepTheLow32Bits)
{
    // A product is the 64-bit a * b shifted right by 16 and cut to 32 bits, with no saturation: -3
    // * 32768 = -98304 is -1.5 units and floors to -2.
    struct Case { int32_t a, b, lExpected; };
    constexpr Case k_aCases[] = {
        {65536, 65536, 65536},
        {65536, 32768, 32768},
        {1, 1, 0},                        // 2^-32 floors to 0
        {-1, 1, -1},                      // ... and to -1 below zero
        {-3, 32768, -2},                  // -1.5 units floor to -2, not -1
        {-65536, 32768, -32768},
        {-65536, -65536, 65536},
        {INT32_MAX, INT32_MAX, -65536},   // 2^46 - 2^16, low 32 bits
        {INT32_MIN, INT32_MIN, 0},        // 2^46, low 32 bits
        {INT32_MIN, 65536, INT32_MIN},
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lFixMul(c.a, c.b), c.lExpected) << c.a << " x " << c.b;
}

TEST(FixArithmetic, QuotientsTruncateTowardZero)
{
    // The quotient is a * 65536 / b in 64 bits, so its rounding differs from the product's below
    // zero.
    struct Case { int32_t a, b, lExpected; };
    constexpr Case k_aCases[] = {
        {65536, 131072, 32768},
        {1, 3, 21845},
        {-1, 3, -21845},                  // floor would give -21846
        {65536, -131072, -32768},
        {196608, 65536, 196608},
        {INT32_MAX, 65536 * 16384, 131071},
        {5, 0, 0},                        // no divisor: 0, like the reciprocal table's zero entry
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lFixDiv(c.a, c.b), c.lExpected) << c.a << " / " << c.b;
}

TEST_F(FixMath, TablesHoldTheirPinnedEntries)
{
    // Entry i is sqrt(i) in 16.16, truncated: index 8192 gives 5931641.6 and is stored as 5931641.
    EXPECT_EQ(g_a_lSqrtTable[8192], 5931641);
    EXPECT_EQ(g_a_lSqrtTable[10000], 6553600);
    EXPECT_EQ(g_a_lSqrtTable[32767], 11863102);
    EXPECT_EQ(g_a_lSinTable[0], 0);
    // One index step is 8 angle units, so index 12868 stands for 102944, about pi/2. Entries are
    // rounded, not truncated: this one is just under 8.
    EXPECT_EQ(g_a_lSinTable[1], 8);
    EXPECT_EQ(g_a_lSinTable[6434], 46341);   // just past 45 degrees
    EXPECT_EQ(g_a_lSinTable[12868], 65536);

    // Both lookups use the index i = value >> 8; the reciprocal is 2^24 / i truncated and the
    // square is i * i. For 3.0, i is 768, giving 21845 and 589824.
    struct Case { int32_t lValue, lInverse, lSquare; };
    constexpr Case k_aCases[] = {
        {-4194304, -1024, 268435456},       // -64.0: the first entry
        {4194048, 1024, 268402689},         // 63.99609375: the last
        {65536, 65536, 65536},
        {196608, 21845, 589824},            // 3.0
        {32 * 65536, 2048, 1024 * 65536},
        {256, 16777216, 1},                 // 1/256
        {-256, -16777216, 1},
        {0, 0, 0},                          // no reciprocal: 0
        {255, 0, 0},                        // below 1/256 reads the zero entry
        {-1, -16777216, 1},                 // -1 unit >> 8 is index -1
    };
    for (const Case& c : k_aCases) {
        EXPECT_EQ(fn_lInverseOf(c.lValue), c.lInverse) << c.lValue;
        EXPECT_EQ(fn_lSquareOf(c.lValue), c.lSquare) << c.lValue;
    }
    // Beyond the table the same rule is computed, not read past its end.
    EXPECT_EQ(fn_lInverseOf(100 * 65536), 655);
    // The index is -2^23 here, and 2^24 / -2^23 = -2.
    EXPECT_EQ(fn_lInverseOf(INT32_MIN), -2);
    EXPECT_EQ(fn_lSquareOf(100 * 65536), 25600 * 25600);
}

TEST_F(FixMath, SquareRootsComeFromTheTableAndNeverExceedTheRoot)
{
    // The argument is shifted by an even count into the index range 8192 to 32767, and the entry
    // is shifted back by half that count. For 2.0, 131072 >> 4 = 8192, and 5931641 * 4 / 256
    // truncates to 92681.
    struct Case { int32_t x, lExpected; };
    constexpr Case k_aCases[] = {
        {0, 0},
        {1, 0},
        {2, 362},
        {8191, 23169},           // just below the table range
        {8192, 23170},
        {65536, 65536},          // 1.0
        {25 * 65536, 5 * 65536},
        {2 * 65536, 92681},      // sqrt 2 = 1.41421...: 92681.9 truncated
        {INT32_MAX, 11863102},   // the largest even shift, 16
        {INT32_MIN, 11863282},   // 32768.0 as unsigned: shift 18 keeps the index in the table
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lFixSqrt(c.x), c.lExpected) << c.x;
    // Starts at 2 because an input of 1 gives 0, which would fail the lower bound. The unsigned
    // step wraps modulo 2^32, and the loop ends at the first value in the top sixteenth of the
    // range.
    for (uint32_t x = 2; x < 0xF0000000u; x = x * 3 + 7) {
        const double fRoot = std::sqrt((double)x * 65536.0);
        EXPECT_LE(fn_lFixSqrtScaled(x, 0), fRoot) << x;
        EXPECT_GT(fn_lFixSqrtScaled(x, 0), fRoot * 0.99) << x;
    }
}

TEST_F(FixMath, SineQuantisesTheAngleAndFoldsAnyTurn)
{
    // The index is (angle + 4) >> 3 after folding, so 3 reads entry 0 and 4 reads entry 1. A whole
    // turn is 411775 units.
    struct Case { int32_t lAngle, lSin; };
    constexpr Case k_aCases[] = {
        {0, 0},
        {3, 0},                       // rounds down to index 0
        {4, 8},                       // half a step rounds up
        {102944, 65536},
        {-102944, -65536},
        {102945, 65536},              // mirrored about pi/2
        {FIX_PI, 0},
        {-FIX_PI, 0},
        {3 * 411775 + 1000, 1000},    // whole turns fold away
        {-3 * 411775 + 1000, 1000},
        {-1000, -1000},
        {INT32_MIN, -60477},          // folds without overflow
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lFixSin(c.lAngle), c.lSin) << c.lAngle;
    EXPECT_EQ(fn_lFixCos(0), 65536);
    EXPECT_EQ(fn_lFixCos(FIX_PI), -65536);
    // Consistent with cosine being the sine of the angle plus 102944: INT32_MAX + 102944 wraps to
    // INT32_MIN + 102943.
    EXPECT_EQ(fn_lFixCos(INT32_MAX), fn_lFixSin(INT32_MIN + 102943));   // wraps, no overflow
}

TEST(FixArithmetic, AbsoluteValueAndExpApproximation)
{
    EXPECT_EQ(fn_ulFixAbs(-5), 5u);
    EXPECT_EQ(fn_ulFixAbs(5), 5u);
    // The unsigned result is what lets the magnitude 2^31 be represented.
    EXPECT_EQ(fn_ulFixAbs(INT32_MIN), 0x80000000u);
    // The approximation is 1 + x + x^2 / 2, a parabola, so it rises again below -1.0: -2.0 gives
    // 1.0, the same as 0.
    struct Case { int32_t x, lExpected; };
    constexpr Case k_aCases[] = {
        {0, 65536},
        {65536, 163840},    // 1 + 1 + 1/2
        {-65536, 32768},
        {3, 65539},         // square below one unit
        {-3, 65533},
        {-131072, 65536},   // 1 - 2 + 2
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_lFixExpApprox(c.x), c.lExpected) << c.x;
}

TEST_F(FixMath, RandomTableAndCursorFollowTheGenerator)
{
    // The generator from state 1 draws 16838, 5758, 10113.
    EXPECT_EQ(g_a_lRandomTable[0], 4 * 16838 - 65536);
    EXPECT_EQ(g_a_lRandomTable[1], 4 * 5758 - 65536);
    EXPECT_EQ(g_a_lRandomTable[2], 4 * 10113 - 65536);
    // A draw lies in 0 to 32767, so 4 * draw - 65536 runs from -65536 to 65532 in steps of 4.
    for (int32_t lValue : g_a_lRandomTable) {
        ASSERT_GE(lValue, -65536);
        ASSERT_LT(lValue, 65536);
        ASSERT_EQ(lValue % 4, 0);
    }
    EXPECT_EQ(g_uwRandomIndex, 0);
    const int32_t lFirst = fn_lNextRandomTableValue();
    // With the call above this makes 65536 draws, one full cycle, after which the 16-bit cursor is
    // back at 0 and the sequence repeats.
    for (int i = 1; i < 65536; ++i)
        fn_lNextRandomTableValue();
    EXPECT_EQ(g_uwRandomIndex, 0);
    EXPECT_EQ(fn_lNextRandomTableValue(), lFirst);
}

TEST(Random, GameGeneratorSeedsAndDrawsLikeTheFormula)
{
    // The unseeded draws below hold only from state 1, and an earlier test may have moved the
    // generator.
    Math_vResetLibrary();
    EXPECT_EQ(fn_lRand(), 16838);   // unseeded: state 1
    EXPECT_EQ(fn_lRand(), 5758);
    fn_vSRand(1);
    const int32_t a_lExpected[] = {16838, 5758, 10113, 17515, 31051};
    for (int32_t lExpected : a_lExpected)
        EXPECT_EQ(fn_lRand(), lExpected);
    // A seed's sequence is its own and repeats exactly.
    fn_vSRand(0x44534D52);
    const int32_t lA = fn_lRand(), lB = fn_lRand();
    fn_vSRand(0x44534D52);
    EXPECT_EQ(fn_lRand(), lA);
    EXPECT_EQ(fn_lRand(), lB);
    // This state acts as -1: 12345 - 1103515245 is 3191464396 modulo 2^32, whose upper half 48697
    // masked to 15 bits is 15929.
    uint32_t ulState = 0xFFFFFFFFu;   // wraps modulo 2^32
    EXPECT_EQ(fn_lRandomStep(&ulState), (int32_t)(((0xFFFFFFFFu * 1103515245u + 12345u) >> 16) & 0x7FFF));
    Math_vResetLibrary();
}

TEST_F(FixMath, BuildingTheTablesLeavesTheGameGeneratorAlone)
{
    // Returns the generator to state 1 after the fixture's own build, so that only the build on
    // the next line could disturb the first draw.
    Math_vResetLibrary();
    fn_vBuildFixedTables();
    EXPECT_EQ(fn_lRand(), 16838);
    Math_vResetLibrary();
}

} // namespace

#include <dlfcn.h>

namespace {

TEST(FixTables, EachLibraryLinkingTheMathHasItsOwnTables)
{
    // Clears tables an earlier test may have built; the zero expected at the end depends on it.
    Math_vResetLibrary();
    // RTLD_NOW makes unresolved symbols fail here, where dlerror can report them; RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded later.
    void* p_vLibrary = dlopen(DM_MATH_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(p_vLibrary, nullptr) << dlerror();
    auto pfnProbe = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(p_vLibrary, "DM_ProbeBuildAndReadSqrt"));
    ASSERT_NE(pfnProbe, nullptr);
    EXPECT_EQ(pfnProbe(10000), 6553600);
    // If the probe's table reference were bound to this program's array, its build would have left
    // 6553600 here.
    EXPECT_EQ(g_a_lSqrtTable[10000], 0);   // ours is still unbuilt
    dlclose(p_vLibrary);
}

} // namespace
