// base/math/fixmath.cpp — the start-up tables and the scalar functions.
#include "fixmath.h"
#include "math_internal.h"

#include <cmath>

#include "random.h"

// Builds the lookup tables once and then answers reciprocals, squares, sines and roots from them
// in integer arithmetic. fn_vBuildFixedTables has to run before the lookups: until then, and again
// after fn_vClearFixedTables, the entries are zero and sines and roots come out as 0. fn_llISqrt
// needs no table. The random table is read through one shared cursor, so each read changes what
// the next reader gets.
std::array<int32_t, 32768> g_a_lSqrtTable;
std::array<int32_t, k_lSinTableSize> g_a_lSinTable;
std::array<int32_t, k_lInverseTableSize> g_a_lInverseTable;
std::array<int32_t, k_lInverseTableSize> g_a_lSquareTable;
std::array<int32_t, 65536> g_a_lRandomTable;
uint16_t g_uwRandomIndex;

namespace {
constexpr int32_t k_lTableFirstValue = -4194304;   // -64.0
constexpr int32_t k_lTableLastValue = 4194048;     // 63.99609375
}

void fn_vBuildSqrtTable()
{
    // Lower entries stay unfilled because fn_lFixSqrtScaled shifts its argument into this range
    // first.
    for (int i = 8192; i <= 32767; ++i)
        g_a_lSqrtTable[i] = (int32_t)(65536.0 * std::sqrt((double)i));
}

void fn_vBuildSinTable()
{
    // One entry per 8 angle units, from 0 to 12868 * 8 = 102944, which is FIX_HALF_PI. Adding 0.5
    // rounds to nearest, as sines are not negative here.
    for (int i = 0; i < k_lSinTableSize; ++i)
        g_a_lSinTable[i] = (int32_t)(0.5 + 65536.0 * std::sin((double)i * (1.0 / 65536.0) * 8.0));
}

void fn_vBuildInverseTable()
{
    g_a_lInverseTable[k_lInverseTableZero] = 0;   // 1/0 has no entry; a quotient by it is 0
    for (int32_t v = k_lTableFirstValue; v <= k_lTableLastValue; v += 256)
        if (v != 0)
            g_a_lInverseTable[(v >> 8) + k_lInverseTableZero] = (int32_t)((int64_t{1} << 32) / v);
}

void fn_vBuildSquareTable()
{
    g_a_lSquareTable[k_lInverseTableZero] = 0;
    for (int32_t v = k_lTableFirstValue; v <= k_lTableLastValue; v += 256)
        if (v != 0)
            g_a_lSquareTable[(v >> 8) + k_lInverseTableZero] = (int32_t)(((int64_t)v * v) >> 16);
}

void fn_vBuildFixedTables()
{
    fn_vBuildSqrtTable();
    fn_vBuildSinTable();
    fn_vBuildInverseTable();
    fn_vBuildSquareTable();
    // Its own state from 1, so the table is the same on every run and the
    // game thread's generator is left untouched.
    uint32_t ulState = 1;
    for (int32_t& lEntry : g_a_lRandomTable)
        lEntry = 4 * fn_lRandomStep(&ulState) - 65536;
    g_uwRandomIndex = 0;
}

void fn_vClearFixedTables()
{
    g_a_lSqrtTable.fill(0);
    g_a_lSinTable.fill(0);
    g_a_lInverseTable.fill(0);
    g_a_lSquareTable.fill(0);
    g_a_lRandomTable.fill(0);
    g_uwRandomIndex = 0;
}

int32_t fn_lInverseOf(int32_t lValue)
{
    const int32_t lIndex = lValue >> 8;
    if (lIndex >= -k_lInverseTableZero && lIndex < k_lInverseTableZero)
        return g_a_lInverseTable[lIndex + k_lInverseTableZero];
    // Index 0 lies inside the table, so the divisor cannot be zero. 100.0 has index 25600 and
    // gives 655.
    return (int32_t)((int64_t{1} << 32) / ((int64_t)lIndex * 256));
}

int32_t fn_lSquareOf(int32_t lValue)
{
    const int32_t lIndex = lValue >> 8;
    if (lIndex >= -k_lInverseTableZero && lIndex < k_lInverseTableZero)
        return g_a_lSquareTable[lIndex + k_lInverseTableZero];
    // Keeps the low 32 bits: from index 46341, about 181.02, the square no longer fits a signed
    // result.
    return (int32_t)(uint32_t)((int64_t)lIndex * lIndex);
}

// The 16-bit cursor wraps exactly at the table's 65536 entries, so no bounds check is needed; type
// and size belong together.
int32_t fn_lNextRandomTableValue() { return g_a_lRandomTable[g_uwRandomIndex++]; }

int32_t fn_lFixSin(int32_t lAngle)
{
    int32_t n = lAngle;
    while (n > FIX_PI)
        n -= FIX_TWO_PI;
    while (n < -FIX_PI)
        n += FIX_TWO_PI;
    const int32_t m = n < 0 ? -n : n;
    // Folds the second quarter onto the first and rounds to the nearest entry; FIX_HALF_PI itself
    // reaches the last one, 12868.
    const int32_t lIndex = m <= FIX_HALF_PI ? (m + 4) >> 3 : (FIX_PI - m + 4) >> 3;
    const int32_t lSin = g_a_lSinTable[lIndex];
    return n < 0 ? -lSin : lSin;
}

int32_t fn_lFixCos(int32_t lAngle) { return fn_lFixSin(fn_lWrapAdd(lAngle, FIX_HALF_PI)); }

uint32_t fn_ulFixAbs(int32_t lValue)
{
    // Unsigned, so that INT32_MIN yields 2147483648 instead of overflowing.
    return lValue < 0 ? 0u - (uint32_t)lValue : (uint32_t)lValue;
}

int32_t fn_lFixExpApprox(int32_t x)
{
    // 1 + x + x²/2, close only for small x: 0.5 gives 106496, or 1.625.
    const int32_t lHalfSquare = fn_lFixMul(x, x) >> 1;
    return fn_lWrapAdd(fn_lWrapAdd(FIX_ONE, x), lHalfSquare);
}

int32_t fn_lFixSqrtScaled(uint32_t x, int lExtraShift)
{
    // Zero would never reach 8192 in the second loop below.
    if (x < 2)
        return 0;
    // The even shift that brings x into 8192..32767; a right shift of s
    // halves into a root shifted by s/2. Values from 2^31 (only whole-unit
    // squared lengths reach them) take the next even shift, 18, rather than
    // an index past the table.
    int lShift = 0;
    uint32_t ulIndex = x;
    while (ulIndex > 32767) {
        lShift += 2;
        ulIndex = x >> lShift;
    }
    while (ulIndex < 8192) {
        lShift -= 2;
        ulIndex = x << -lShift;
    }
    // For 1.0 the shift is 2 and the index 16384; its entry 128 * 65536 shifted right by 7 gives
    // 65536.
    const int lRootShift = lShift / 2 - 8 + lExtraShift;
    const uint32_t ulEntry = (uint32_t)g_a_lSqrtTable[ulIndex];
    return (int32_t)(lRootShift >= 0 ? ulEntry << lRootShift : ulEntry >> -lRootShift);
}

int32_t fn_lFixSqrt(int32_t x) { return fn_lFixSqrtScaled((uint32_t)x, 0); }

int64_t fn_llISqrt(int64_t n)
{
    if (n <= 0) return 0;
    // Finds the root bit by bit, with b stepping down the powers of four. For n = 10, b = 4 leaves
    // 6 and x = 4, then b = 1 leaves 1 and x = 3.
    int64_t x = 0, b = int64_t(1) << 62;
    while (b > n) b >>= 2;
    while (b) {
        if (n >= x + b) {
            n -= x + b;
            x = (x >> 1) + b;
        } else {
            x >>= 1;
        }
        b >>= 2;
    }
    return x;
}
