// base/math/fixmath.h — 16.16 fixed-point numbers: constants, products and
// quotients, the tables built when the 3D engine starts, and the scalar
// functions read from them. Physics, replays and network prediction depend on
// these giving the same bits everywhere, so nothing here uses a float at run
// time except where a table is built.
#pragma once
#include <array>
#include <cstdint>

constexpr int32_t FIX_ONE = 65536;
constexpr int32_t FIX_PI = 205887;
constexpr int32_t FIX_HALF_PI = 102944;
constexpr int32_t FIX_TWO_PI = 411775;
constexpr int32_t FIX_GRAVITY = 642908;      // 9.81 m/s^2
constexpr int32_t FIX_KMH_PER_MS = 235930;   // 3.6: m/s to km/h
constexpr int32_t FIX_MPH_PER_MS = 147457;   // 2.25: m/s to mph

// 32-bit wrap-around, the integer behaviour the game's arithmetic relies on.
constexpr int32_t fn_lWrapAdd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
constexpr int32_t fn_lWrapSub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
constexpr int32_t fn_lWrapNeg(int32_t a) { return (int32_t)(0u - (uint32_t)a); }
constexpr int32_t fn_lWrapShl(int32_t a, int n) { return (int32_t)((uint32_t)a << n); }

// Product: the 64-bit product shifted right arithmetically by 16 (toward
// negative infinity), low 32 bits kept.
constexpr int32_t fn_lFixMul(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }

// Quotient: a x 65536 / b truncated toward zero, low 32 bits kept. A zero
// divisor gives 0, as a division through the reciprocal table does.
constexpr int32_t fn_lFixDiv(int32_t a, int32_t b)
{
    return b == 0 ? 0 : (int32_t)(((int64_t)a * 65536) / b);
}

// Tables, filled by fn_vBuildFixedTables and read-only afterwards.
constexpr int k_lSinTableSize = 12869;
constexpr int k_lInverseTableSize = 32768;   // values -64.0 .. 63.99609375 by 1/256
constexpr int k_lInverseTableZero = 16384;   // array position of index (value >> 8) == 0

extern std::array<int32_t, 32768> g_a_lSqrtTable;   // entries 8192..32767 used
extern std::array<int32_t, k_lSinTableSize> g_a_lSinTable;
extern std::array<int32_t, k_lInverseTableSize> g_a_lInverseTable;  // at (v >> 8) + 16384
extern std::array<int32_t, k_lInverseTableSize> g_a_lSquareTable;   // at (v >> 8) + 16384
extern std::array<int32_t, 65536> g_a_lRandomTable;
extern uint16_t g_uwRandomIndex;

void fn_vBuildSqrtTable();
void fn_vBuildSinTable();
void fn_vBuildInverseTable();
void fn_vBuildSquareTable();
void fn_vBuildFixedTables();       // all of the above, then the random table

// Reciprocal-table entry for a 16.16 value (FIX_ONE / value at 1/256
// resolution, 0 for magnitudes below 1/256). Values outside +-64.0 get the
// same rule computed directly rather than a read past the table.
int32_t fn_lInverseOf(int32_t lValue);
// Square-table entry for a 16.16 value: (value >> 8) squared.
int32_t fn_lSquareOf(int32_t lValue);
// The entry at the random cursor; the cursor then moves on (wrapping).
int32_t fn_lNextRandomTableValue();

int32_t fn_lFixSin(int32_t lAngle);
int32_t fn_lFixCos(int32_t lAngle);
uint32_t fn_ulFixAbs(int32_t lValue);
int32_t fn_lFixExpApprox(int32_t x);
// Table square root of a 16.16 value; never above the true root.
int32_t fn_lFixSqrt(int32_t x);
// The same table root shifted left by lExtraShift more bits (the whole-unit
// lengths use 8).
int32_t fn_lFixSqrtScaled(uint32_t x, int lExtraShift);
// The exact integer square root, rounded down (0 for n <= 0): for the
// simulation, which must not depend on the renderers' table.
int64_t fn_llISqrt(int64_t n);
