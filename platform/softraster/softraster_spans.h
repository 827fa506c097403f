// platform/softraster/softraster_spans.h — the rasteriser's span routines,
// what they share with the set-up, and the tables that choose them. Internal:
// the tables are made in several files (softraster_kind.cpp once per combine
// kind, softraster_general.cpp) so that they compile side by side.
#pragma once
#include "softraster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace softraster {

#define SR_INLINE inline __attribute__((always_inline))
#define SR_LAMBDA_INLINE __attribute__((always_inline))

constexpr int32_t k_lAttributes = 12;
enum : int32_t { k_R, k_G, k_B, k_A, k_Q, k_F, k_S0, k_T0, k_Q0, k_S1, k_T1, k_Q1 };
constexpr int32_t k_lBandShift = 3;       // bands of 8 rows
constexpr int32_t k_lMaxThreads = 8;
constexpr size_t k_ulQueueLimit = 16384;  // triangles held before drawing
constexpr int64_t k_llShareRows = 512;    // rows queued below which the caller draws alone

struct tdstRgba {
    float r, g, b, a;
};

inline tdstRgba fn_stFromArgb(uint32_t ul)
{
    return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), float((ul >> 24) & 0xFF)};
}

inline float fn_fClamp255(float f)
{
    f = f > 0.0f ? f : 0.0f; // also NaN
    return f < 255.0f ? f : 255.0f;
}

inline int fn_lRound255(float f)
{
    return static_cast<int>(fn_fClamp255(f) + 0.5f);
}

// -- tables ------------------------------------------------------------------

struct tdstTables {
    double a_dFogW[SR_FOG_TABLE_SIZE];
    double a_dFogInvSpan[SR_FOG_TABLE_SIZE]; // 1 / (w_i+1 - w_i)
    double a_dFogQFrom[SR_FOG_TABLE_SIZE];   // 1 / w_i, a little over (fn_bSpanUnfogged)
    double a_dFogQTo[SR_FOG_TABLE_SIZE];     // 1 / w_i, a little under (fn_lSpanFarFog)
    double a_dLog2[257];                      // log2(1 + i / 256)
    tdstTables()
    {
        for (int32_t i = 0; i < SR_FOG_TABLE_SIZE; ++i) a_dFogW[i] = std::ldexp(1.0, (i >> 2) + 3) / double(8 - (i & 3));
        for (int32_t i = 0; i + 1 < SR_FOG_TABLE_SIZE; ++i) a_dFogInvSpan[i] = 1.0 / (a_dFogW[i + 1] - a_dFogW[i]);
        for (int32_t i = 0; i < SR_FOG_TABLE_SIZE; ++i) a_dFogQFrom[i] = (1.0 / a_dFogW[i]) * (1.0 + 0x1p-30);
        for (int32_t i = 0; i < SR_FOG_TABLE_SIZE; ++i) a_dFogQTo[i] = (1.0 / a_dFogW[i]) * (1.0 - 0x1p-30);
        for (int32_t i = 0; i <= 256; ++i) a_dLog2[i] = std::log2(1.0 + i / 256.0);
    }
};
inline const tdstTables k_stTables;

inline uint64_t fn_ulBits(double d)
{
    uint64_t ul;
    std::memcpy(&ul, &d, sizeof(ul));
    return ul;
}

// log2 of a positive finite double: exponent plus the mantissa's table entry.
inline double fn_dLog2(double d)
{
    const uint64_t ul = fn_ulBits(d);
    const int32_t lExponent = int32_t((ul >> 52) & 0x7FF) - 1023;
    if (lExponent == -1023) return std::log2(d); // subnormal: never on a real step
    const uint32_t ulIndex = uint32_t((ul >> 44) & 0xFF);
    const double dFraction = double(ul & ((uint64_t(1) << 44) - 1)) * (1.0 / double(uint64_t(1) << 44));
    const double d0 = k_stTables.a_dLog2[ulIndex];
    return lExponent + d0 + (k_stTables.a_dLog2[ulIndex + 1] - d0) * dFraction;
}

SR_INLINE uint16_t fn_uwEncodeFiniteW(double w)
{
    if (!(w >= 1.0)) return 0;
    if (!(w < 65536.0)) return 0xFFFF;
    const uint64_t ul = fn_ulBits(w);
    const uint32_t ulExponent = uint32_t(((ul >> 52) & 0x7FF) - 1023);
    return uint16_t((ulExponent << 12) | uint32_t((ul >> 40) & 0xFFF));
}

// The depth of q with the bias: for w = 1/q in [1, 65536) the 4.12 code is
// the double's bits less those of 1.0, shifted; below and above that range
// the same subtraction is cut to 0 and 0xFFFF.
// w is 1 / q, worked out by the caller (several at once).
SR_INLINE uint16_t fn_uwBiasedDepthOfW(double q, double w, int32_t lBias)
{
    if (!(q > 0.0)) return uint16_t(std::clamp<int32_t>(0xFFFF + lBias, 0, 0xFFFF));
    const int64_t l = (int64_t(fn_ulBits(w)) - int64_t(0x3FF0000000000000)) >> 40;
    if (lBias == 0) return uint16_t(std::clamp<int64_t>(l, 0, 0xFFFF));
    return uint16_t(std::clamp<int32_t>(int32_t(std::clamp<int64_t>(l, 0, 0xFFFF)) + lBias, 0, 0xFFFF));
}

SR_INLINE uint16_t fn_uwBiasedDepth(double q, int32_t lBias)
{
    return fn_uwBiasedDepthOfW(q, 1.0 / q, lBias);
}

// Fog factor 0..255 at depth w (not rounded).
SR_INLINE double fn_dFogFactor(const uint8_t* a_ucTable, double w)
{
    const double* a_dW = k_stTables.a_dFogW;
    if (!(w > a_dW[0])) return a_ucTable[0];
    if (!(w < a_dW[SR_FOG_TABLE_SIZE - 1])) return a_ucTable[SR_FOG_TABLE_SIZE - 1];
    const int32_t lOctave = int32_t(((fn_ulBits(w) >> 52) & 0x7FF) - 1023); // w_4e = 2^e
    // The entry: the octave's first, on past each of the next three that w
    // reaches. The depths rise, so those reached are the first ones, and
    // the three comparisons need not wait for one another. Between the
    // first depth (1) and the last (2^18 / 5) the octave is 0..15, so all
    // three lie inside the table.
    static_assert(SR_FOG_TABLE_SIZE == 64, "16 octaves of four entries");
    const int32_t i0 = 4 * lOctave;
    const int32_t i = i0 + (w >= a_dW[i0 + 1]) + (w >= a_dW[i0 + 2]) + (w >= a_dW[i0 + 3]);
    const double t = (w - a_dW[i]) * k_stTables.a_dFogInvSpan[i];
    return a_ucTable[i] + t * (a_ucTable[i + 1] - a_ucTable[i]);
}

// The depth functions are bit sets: 1 passes less, 2 equal, 4 greater.
inline int32_t fn_lDepthMask(int32_t lFunction)
{
    return lFunction >= SR_CMP_NEVER && lFunction <= SR_CMP_ALWAYS ? lFunction : SR_CMP_ALWAYS;
}

SR_INLINE bool fn_bDepthPasses(int32_t lMask, uint16_t uwNew, uint16_t uwOld)
{
    const int32_t lOrder = (uwNew > uwOld) * 2 + (uwNew == uwOld); // 0 less, 1 equal, 2 greater
    return (lMask >> lOrder) & 1;
}

// A block's q stepped from a span's first as q += dq a pixel at a time:
// a_dQ[j] the value after j steps, q left after lBlock; done at once where
// that is the same arithmetic. When q (positive) and every sum stay well
// inside one binade [2^e, 2^(e+1)), whose doubles are the multiples of its
// spacing u, each step adds the same R, dq rounded to a multiple of u,
// unless dq lies halfway between two (the tie then goes by the sum's last
// bit): so the sums are q + j R, each product and sum exact. The
// additions one after another are a chain a block long; these are not.
// False where it cannot be shown; the caller then steps. R the step.
template <int32_t lBlock>
SR_INLINE bool fn_bEvenSteps(double q, double dq, double& R)
{
    const uint64_t ulExponent = fn_ulBits(q) & 0x7FF0000000000000ull;
    // Positive, finite, its spacing a normal double, 2^(e+1) finite.
    if (!(q > 0.0) || ulExponent <= (uint64_t(52) << 52) || ulExponent >= (uint64_t(0x7FE) << 52)) return false;
    double dLow, dSpacing;
    const uint64_t ulSpacing = ulExponent - (uint64_t(52) << 52);
    std::memcpy(&dLow, &ulExponent, sizeof(dLow));
    std::memcpy(&dSpacing, &ulSpacing, sizeof(dSpacing));
    const double dHigh = 2.0 * dLow;
    // R from the first step; exact (the two within one binade) wherever
    // the checks below pass.
    R = (q + dq) - q;
    const double dLast = q + double(lBlock) * R;
    const double dMin = std::min(q, dLast), dMax = std::max(q, dLast);
    // Every exact sum lies within u/2 of a q + j R: kept a spacing from
    // either end.
    if (!(dMin >= dLow + dSpacing && dMax <= dHigh - 2.0 * dSpacing)) return false;
    // dq - R is exact (the two within a factor of two, or R zero).
    return std::fabs(dq - R) != 0.5 * dSpacing;
}

// fn_bEvenSteps's block: a_dQ[j] = q + j R, q left after lBlock.
template <int32_t lBlock>
SR_INLINE bool fn_bStepsAtOnce(double& q, double dq, double* a_dQ)
{
    double R;
    if (!fn_bEvenSteps<lBlock>(q, dq, R)) return false;
    for (int32_t j = 0; j < lBlock; ++j) a_dQ[j] = q + double(j) * R;
    q += double(lBlock) * R;
    return true;
}

// A block's q one step at a time: where the steps are not even.
template <int32_t lBlock>
SR_INLINE void fn_vStepQ(double& q, double dq, double* a_dQ)
{
    for (int32_t j = 0; j < lBlock; ++j) a_dQ[j] = q, q += dq;
}

// A block's q, stepped at once where fn_bStepsAtOnce can, else one by one.
template <int32_t lBlock>
SR_INLINE void fn_vBlockOfQ(double& q, double dq, double* a_dQ)
{
    if (!fn_bStepsAtOnce<lBlock>(q, dq, a_dQ)) fn_vStepQ<lBlock>(q, dq, a_dQ);
}

// -- sub-spans ---------------------------------------------------------------

// s, t and the fog factor are exact at a span's first pixel, every 16th
// after it and its last, and linear in fixed point between (see the header).
constexpr int32_t k_lSubSpan = 16;
constexpr double k_dTexLimit = double(1 << 24); // s and t cut to +-2^24

// floor(d + 0.5) for |d| < 2^62.
SR_INLINE int64_t fn_llRound(double d)
{
    d += 0.5;
    const int64_t l = int64_t(d);
    return l - (d < double(l));
}

struct tdstTexEnd {
    int64_t S, T; // 1/65536ths of the s and t units
    bool bValid;  // finite
};

SR_INLINE tdstTexEnd fn_stTexAt(const double* v, const double* d, int32_t lS, int32_t k)
{
    const double dk = double(k);
    const double q = v[lS + 2] + d[lS + 2] * dk;
    const double dInvQ = q != 0.0 ? 1.0 / q : 0.0;
    const double s = (v[lS] + d[lS] * dk) * dInvQ, t = (v[lS + 1] + d[lS + 1] * dk) * dInvQ;
    if (!std::isfinite(s) || !std::isfinite(t)) return {0, 0, false};
    return {fn_llRound(std::clamp(s, -k_dTexLimit, k_dTexLimit) * 65536.0),
            fn_llRound(std::clamp(t, -k_dTexLimit, k_dTexLimit) * 65536.0), true};
}

SR_INLINE int32_t fn_lFogAt(const uint8_t* a_ucTable, const double* v, const double* d, int32_t k)
{
    const double q = v[k_Q] + d[k_Q] * double(k);
    const double w = q > 0.0 ? 1.0 / q : HUGE_VAL;
    return int32_t(fn_llRound(fn_dFogFactor(a_ucTable, w) * 65536.0));
}

struct tdstTexWalk {
    int64_t S, T, dS, dT;
    tdstTexEnd stEnd;
    bool bValid; // both ends of the current sub-span
};

// Walks a span's pixels 0..lLast: the texture coordinates of units 0 and 1
// and the fog factor, whichever are asked for.
template <bool bTex0, bool bTex1, bool bFog>
struct tdstWalk {
    double a_dV[k_lAttributes]; // at the span's first pixel
    const double* a_dD;
    const uint8_t* a_ucFog;
    int32_t lLast, lEnd;
    tdstTexWalk a_st[2];
    int32_t F, dF, lFogEnd; // fog in 1/65536ths
    // The whole factor every pixel of the current sub-span takes, its ends
    // too, where they share one (its ends round alike: the steps between lie
    // between them); -1 where not. The table's fog only.
    int32_t lSharedFog;
    // The pixel before which lSharedFog holds from the current on, -1
    // where it does not (the table's fog only).
    int32_t lSharedUntil;
    // Without a table (SR_FOG_PER_VERTEX): the vertices' fog, stepped a
    // pixel at a time as the colours are; F its whole value x 65536.
    double dVertexF, dVertexStep;

    SR_INLINE void fn_vTexEnd(tdstTexWalk& w, int32_t lS, int32_t k)
    {
        w.stEnd = fn_stTexAt(a_dV, a_dD, lS, lEnd);
        w.bValid = w.bValid && w.stEnd.bValid;
        // As the fog's: a whole sub-span's division by a constant is a shift.
        const int64_t lLength = lEnd - k;
        w.dS = lLength == k_lSubSpan ? (w.stEnd.S - w.S) / k_lSubSpan : (w.stEnd.S - w.S) / lLength;
        w.dT = lLength == k_lSubSpan ? (w.stEnd.T - w.T) / k_lSubSpan : (w.stEnd.T - w.T) / lLength;
    }
    // Pixel k is an exact point: the next one and the steps towards it.
    SR_INLINE void fn_vEnds(int32_t k)
    {
        lEnd = std::min(k + k_lSubSpan, lLast);
        if (lEnd == k) {
            lEnd = -1; // the last pixel: nothing follows
            if constexpr (bFog) lSharedFog = (F + 32768) >> 16;
            return;
        }
        if constexpr (bTex0) fn_vTexEnd(a_st[0], k_S0, k);
        if constexpr (bTex1) fn_vTexEnd(a_st[1], k_S1, k);
        if constexpr (bFog)
            if (a_ucFog) fn_vFogSteps(fn_lFogAt(a_ucFog, a_dV, a_dD, lEnd), k);
    }
    // The table's fog from pixel k (F) on to its next exact point, lEnd.
    SR_INLINE void fn_vFogSteps(int32_t lEndFog, int32_t k)
    {
        lFogEnd = lEndFog;
        // Most sub-spans are whole: their division by a constant is a shift.
        const int32_t lLength = lEnd - k;
        dF = lLength == k_lSubSpan ? (lFogEnd - F) / k_lSubSpan : (lFogEnd - F) / lLength;
        const int32_t f = (F + 32768) >> 16;
        lSharedFog = f == (lFogEnd + 32768) >> 16 ? f : -1;
        lSharedUntil = lSharedFog >= 0 ? lEnd : -1;
    }
    SR_INLINE tdstWalk(const double* v, const double* d, int32_t lPixels, const uint8_t* a_ucTable)
        : a_dD(d), a_ucFog(a_ucTable), lLast(lPixels - 1)
    {
        std::memcpy(a_dV, v, sizeof(a_dV));
        auto fn_vStart = [&](tdstTexWalk& w, int32_t lS) SR_LAMBDA_INLINE {
            const tdstTexEnd st = fn_stTexAt(a_dV, a_dD, lS, 0);
            w.S = st.S, w.T = st.T, w.bValid = st.bValid, w.dS = w.dT = 0;
        };
        if constexpr (bTex0) fn_vStart(a_st[0], k_S0);
        if constexpr (bTex1) fn_vStart(a_st[1], k_S1);
        if constexpr (bFog) {
            dF = 0, lSharedFog = -1, lSharedUntil = -1;
            if (a_ucFog) {
                F = fn_lFogAt(a_ucFog, a_dV, a_dD, 0);
            } else {
                dVertexF = a_dV[k_F], dVertexStep = a_dD[k_F];
                F = fn_lRound255(float(dVertexF)) << 16;
            }
        }
        fn_vEnds(0);
    }
    // The same walk from its first two exact points worked out beforehand
    // (its first pixel and the next, the last where the span is short):
    // a_stTex unit 0's (fn_stTexAt), a_lFogAt the table's fog (fn_lFogAt).
    SR_INLINE tdstWalk(const double* v, const double* d, int32_t lPixels, const uint8_t* a_ucTable,
                       const tdstTexEnd* a_stTex, const int32_t* a_lFogAt)
        : a_dD(d), a_ucFog(a_ucTable), lLast(lPixels - 1)
    {
        static_assert(!bTex1, "a short span's ends are unit 0's");
        std::memcpy(a_dV, v, sizeof(a_dV));
        if constexpr (bTex0) {
            tdstTexWalk& w = a_st[0];
            w.S = a_stTex[0].S, w.T = a_stTex[0].T, w.bValid = a_stTex[0].bValid, w.dS = w.dT = 0;
        }
        if constexpr (bFog) {
            dF = 0, lSharedFog = -1, lSharedUntil = -1;
            if (a_ucFog) {
                F = a_lFogAt[0];
            } else {
                dVertexF = a_dV[k_F], dVertexStep = a_dD[k_F];
                F = fn_lRound255(float(dVertexF)) << 16;
            }
        }
        // fn_vEnds(0), its exact point given.
        lEnd = std::min(k_lSubSpan, lLast);
        if (lEnd == 0) {
            lEnd = -1;
            if constexpr (bFog) lSharedFog = (F + 32768) >> 16;
            return;
        }
        if constexpr (bTex0) {
            tdstTexWalk& w = a_st[0];
            // Field by field: a copy of the whole was built of mixed-size
            // stores and read back at once, a stall at every span.
            w.stEnd.S = a_stTex[1].S, w.stEnd.T = a_stTex[1].T, w.stEnd.bValid = a_stTex[1].bValid;
            w.bValid = w.bValid && w.stEnd.bValid;
            w.dS = (w.stEnd.S - w.S) / int64_t(lEnd);
            w.dT = (w.stEnd.T - w.T) / int64_t(lEnd);
        }
        if constexpr (bFog)
            if (a_ucFog) fn_vFogSteps(a_lFogAt[1], 0);
    }
    // On to pixel k (the one after the current).
    SR_INLINE void fn_vNext(int32_t k)
    {
        if constexpr (bFog)
            if (!a_ucFog) dVertexF += dVertexStep, F = fn_lRound255(float(dVertexF)) << 16;
        if (k != lEnd) {
            if constexpr (bTex0) a_st[0].S += a_st[0].dS, a_st[0].T += a_st[0].dT;
            if constexpr (bTex1) a_st[1].S += a_st[1].dS, a_st[1].T += a_st[1].dT;
            if constexpr (bFog) F += dF;
            return;
        }
        auto fn_vArrive = [](tdstTexWalk& w) SR_LAMBDA_INLINE {
            w.S = w.stEnd.S, w.T = w.stEnd.T, w.bValid = w.stEnd.bValid;
        };
        if constexpr (bTex0) fn_vArrive(a_st[0]);
        if constexpr (bTex1) fn_vArrive(a_st[1]);
        if constexpr (bFog)
            if (a_ucFog) F = lFogEnd;
        fn_vEnds(k);
    }
    // The fog factor of the current pixel, a whole value.
    SR_INLINE int32_t fn_lFog() const { return (F + 32768) >> 16; }
};

// The fog factors (1/65536ths) of a block of lBlock pixels from k0, pixel j
// in a_lF[j], as the walk would give them a pixel at a time; then on to the
// next block. Blocks start on multiples of lBlock, and every exact point but
// the span's last falls on a multiple of 16, so only the last can lie inside
// a block. The vertices' fog is stepped a pixel at a time.
typedef tdstWalk<false, false, true> tdstFogWalk;

// Room for a span's fog walk, made only where the span is fogged: an empty
// std::optional had all of its room cleared at every span.
// Never destroyed: the walk must hold nothing that needs it.
static_assert(std::is_trivially_destructible_v<tdstFogWalk>);
struct tdstFogWalkRoom {
    alignas(tdstFogWalk) unsigned char a_ucRoom[sizeof(tdstFogWalk)];
    SR_INLINE void fn_vMake(const double* v, const double* d, int32_t n, const uint8_t* a_ucTable)
    {
        new (a_ucRoom) tdstFogWalk(v, d, n, a_ucTable);
    }
    SR_INLINE void fn_vMake(const double* v, const double* d, int32_t n, const uint8_t* a_ucTable,
                            const tdstTexEnd* a_stTex, const int32_t* a_lFogAt)
    {
        new (a_ucRoom) tdstFogWalk(v, d, n, a_ucTable, a_stTex, a_lFogAt);
    }
    SR_INLINE tdstFogWalk& operator*() { return *std::launder(reinterpret_cast<tdstFogWalk*>(a_ucRoom)); }
};

// The table's walk on past a block of lBlock pixels from k0 (fn_vFogBlock's
// step, its factors not asked for).
template <int32_t lBlock>
SR_INLINE void fn_vFogPast(tdstFogWalk& w, int32_t k0)
{
    const int32_t lEnd = w.lEnd;
    if (lEnd > k0 + lBlock)
        w.F += lBlock * w.dF;
    else if (lEnd == k0 + lBlock)
        w.fn_vNext(lEnd);
}

// The one whole factor the table's walk gives every pixel of a block of
// lBlock from k0 (its first m inside the span), where they share one; -1
// where they may not, or the vertices carry the fog. The factors are linear
// from the block's first, but for the span's last pixel, which may be an
// exact point inside the block: the first, the linear one at m - 1 and that
// end agreeing, every one between does.
template <int32_t lBlock>
SR_INLINE int32_t fn_lBlockFog(const tdstFogWalk& w, int32_t k0, int32_t m)
{
    if (!w.a_ucFog) return -1;
    if (w.lSharedFog >= 0) return w.lSharedFog;
    const int32_t f = (w.F + 32768) >> 16;
    if (((w.F + (m - 1) * w.dF + 32768) >> 16) != f) return -1;
    const int32_t lEnd = w.lEnd;
    if (lEnd > k0 && lEnd < k0 + lBlock && ((w.lFogEnd + 32768) >> 16) != f) return -1;
    return f;
}

template <int32_t lBlock>
SR_INLINE void fn_vFogBlock(tdstFogWalk& w, int32_t k0, int32_t* a_lF)
{
    if (!w.a_ucFog) {
        for (int32_t j = 0; j < lBlock; ++j) a_lF[j] = w.F, w.fn_vNext(k0 + j + 1);
        return;
    }
    for (int32_t j = 0; j < lBlock; ++j) a_lF[j] = w.F + j * w.dF;
    const int32_t lEnd = w.lEnd;
    if (lEnd > k0 && lEnd < k0 + lBlock) a_lF[lEnd - k0] = w.lFogEnd;
    fn_vFogPast<lBlock>(w, k0);
}

// -- combine -----------------------------------------------------------------

SR_INLINE float fn_fFactor(int32_t lFactor, float fLocal, float fLocalAlpha, float fOtherAlpha, float fTextureAlpha,
                        float fDetail)
{
    switch (lFactor) {
    case SR_FACTOR_LOCAL: return fLocal / 255.0f;
    case SR_FACTOR_OTHER_ALPHA: return fOtherAlpha / 255.0f;
    case SR_FACTOR_LOCAL_ALPHA: return fLocalAlpha / 255.0f;
    case SR_FACTOR_TEXTURE_ALPHA: return fTextureAlpha / 255.0f;
    case SR_FACTOR_ONE: return 1.0f;
    case SR_FACTOR_ONE_MINUS_LOCAL: return 1.0f - fLocal / 255.0f;
    case SR_FACTOR_ONE_MINUS_OTHER_ALPHA: return 1.0f - fOtherAlpha / 255.0f;
    case SR_FACTOR_ONE_MINUS_LOCAL_ALPHA: return 1.0f - fLocalAlpha / 255.0f;
    case SR_FACTOR_ONE_MINUS_TEXTURE_ALPHA: return 1.0f - fTextureAlpha / 255.0f;
    case SR_FACTOR_DETAIL_FACTOR: return fDetail;
    case SR_FACTOR_ONE_MINUS_DETAIL_FACTOR: return 1.0f - fDetail;
    default: return 0.0f;
    }
}

SR_INLINE float fn_fCombine(int32_t lFunction, float f, float fLocal, float fOther, float fLocalAlpha, bool bInvert)
{
    float v;
    switch (lFunction) {
    case SR_FUNC_LOCAL: v = fLocal; break;
    case SR_FUNC_LOCAL_ALPHA: v = fLocalAlpha; break;
    case SR_FUNC_SCALE_OTHER: v = f * fOther; break;
    case SR_FUNC_SCALE_OTHER_ADD_LOCAL: v = f * fOther + fLocal; break;
    case SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA: v = f * fOther + fLocalAlpha; break;
    case SR_FUNC_SCALE_OTHER_MINUS_LOCAL: v = f * (fOther - fLocal); break;
    case SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL: v = f * (fOther - fLocal) + fLocal; break;
    case SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = f * (fOther - fLocal) + fLocalAlpha; break;
    case SR_FUNC_SCALE_MINUS_LOCAL_ADD_LOCAL: v = fLocal - f * fLocal; break;
    case SR_FUNC_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = fLocalAlpha - f * fLocal; break;
    default: v = 0.0f; break;
    }
    v = float(fn_lRound255(v));
    return bInvert ? 255.0f - v : v;
}

inline bool fn_bFunctionReadsOther(int32_t lFunction)
{
    return lFunction >= SR_FUNC_SCALE_OTHER && lFunction <= SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA;
}

inline bool fn_bFactorIsOtherAlpha(int32_t lFactor)
{
    return lFactor == SR_FACTOR_OTHER_ALPHA || lFactor == SR_FACTOR_ONE_MINUS_OTHER_ALPHA;
}

inline bool fn_bFactorIsTextureAlpha(int32_t lFactor)
{
    return lFactor == SR_FACTOR_TEXTURE_ALPHA || lFactor == SR_FACTOR_ONE_MINUS_TEXTURE_ALPHA;
}

inline bool fn_bFactorIsDetail(int32_t lFactor)
{
    return lFactor == SR_FACTOR_DETAIL_FACTOR || lFactor == SR_FACTOR_ONE_MINUS_DETAIL_FACTOR;
}

SR_INLINE int fn_lBlendFactor(int32_t lFactor, int lSrc, int lSrcAlpha, int lDst)
{
    constexpr int k_lDstAlpha = 255; // no alpha buffer
    switch (lFactor) {
    case SR_BLEND_SRC_ALPHA: return lSrcAlpha;
    case SR_BLEND_SRC_COLOR: return lSrc;
    case SR_BLEND_DST_COLOR: return lDst;
    case SR_BLEND_DST_ALPHA: return k_lDstAlpha;
    case SR_BLEND_ONE: return 255;
    case SR_BLEND_ONE_MINUS_SRC_ALPHA: return 255 - lSrcAlpha;
    case SR_BLEND_ONE_MINUS_SRC_COLOR: return 255 - lSrc;
    case SR_BLEND_ONE_MINUS_DST_COLOR: return 255 - lDst;
    case SR_BLEND_ONE_MINUS_DST_ALPHA: return 255 - k_lDstAlpha;
    default: return 0;
    }
}

// -- textures ----------------------------------------------------------------

inline void fn_vLevelSize(int32_t lLod, int32_t lAspect, int32_t& lWidth, int32_t& lHeight)
{
    const int32_t lLarger = 1 << lLod;
    lWidth = lAspect >= 0 ? lLarger : std::max(1, lLarger >> -lAspect);
    lHeight = lAspect >= 0 ? std::max(1, lLarger >> lAspect) : lLarger;
}

struct tdstLevel {
    const uint8_t* p_ucTexels;
    int32_t lWidth, lHeight;
    int32_t lShift; // texel = s >> lShift in 1/65536ths (texel = s x size / 256)
};

// A texture unit with its source resolved: level addresses, what it needs.
struct tdstUnit {
    tdstSrTmuState st;
    bool bTexels;       // a source inside memory: otherwise black, alpha 0
    bool bLod;          // the level of detail decides something
    int32_t lLevels;    // largest first
    tdstLevel a_stLevel[9];
    double dLog2Scale;  // log2 of the largest level's texels per unit
    const uint32_t* a_ulPalette;
};

SR_INLINE tdstRgba fn_stDecode(const uint8_t* p_uc, int32_t lFormat, const uint32_t* a_ulPalette)
{
    switch (lFormat) {
    case SR_TEXFMT_INTENSITY_8: return {float(p_uc[0]), float(p_uc[0]), float(p_uc[0]), 255.0f};
    case SR_TEXFMT_P_8: {
        const uint32_t ul = a_ulPalette[p_uc[0]];
        return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), 255.0f};
    }
    case SR_TEXFMT_AP_88: {
        const uint32_t ul = a_ulPalette[p_uc[0]];
        return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), float(p_uc[1])};
    }
    case SR_TEXFMT_ARGB_4444: {
        const uint32_t uw = uint32_t(p_uc[0] | (p_uc[1] << 8));
        return {float(((uw >> 8) & 0xF) * 17), float(((uw >> 4) & 0xF) * 17), float((uw & 0xF) * 17),
                float((uw >> 12) * 17)};
    }
    default: {
        const uint32_t uw = uint32_t(p_uc[0] | (p_uc[1] << 8));
        const uint32_t r5 = (uw >> 11) & 0x1F, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
        return {float((r5 << 3) | (r5 >> 2)), float((g6 << 2) | (g6 >> 4)), float((b5 << 3) | (b5 >> 2)), 255.0f};
    }
    }
}

// Bilinear weights in 1/256ths (truncated), the sum rounded to whole values;
// a_ul are 0xAARRGGBB texels: upper left, upper right, lower left, lower right.
SR_INLINE uint32_t fn_ulBilinear(const uint32_t* a_ul, int32_t fx, int32_t fy)
{
    // Two channels a 64-bit word, 32 bits each: a sum stays below 2^24.
    const uint64_t a_ulWeight[4] = {uint64_t((256 - fx) * (256 - fy)), uint64_t(fx * (256 - fy)),
                                    uint64_t((256 - fx) * fy), uint64_t(fx * fy)};
    uint64_t ulRb = 0x0000800000008000ull, ulAg = 0x0000800000008000ull;
    for (int32_t i = 0; i < 4; ++i) {
        const uint64_t ul = a_ul[i];
        ulRb += (((ul & 0x00FF0000u) << 16) | (ul & 0xFFu)) * a_ulWeight[i];
        ulAg += (((ul & 0xFF000000u) << 8) | ((ul >> 8) & 0xFFu)) * a_ulWeight[i];
    }
    return uint32_t(((ulRb >> 16) & 0xFF) | ((ulRb >> 32) & 0xFF0000) | ((ulAg >> 8) & 0xFF00) |
                    ((ulAg >> 24) & 0xFF000000));
}

inline uint32_t fn_ulPack(const tdstRgba& st)
{
    return (uint32_t(st.a) << 24) | (uint32_t(st.r) << 16) | (uint32_t(st.g) << 8) | uint32_t(st.b);
}

inline tdstRgba fn_stUnpack(uint32_t ul)
{
    return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), float(ul >> 24)};
}

SR_INLINE int32_t fn_lAddress(int32_t i, int32_t lSize, int32_t lClamp)
{
    if (lClamp == SR_CLAMP_CLAMP) return i < 0 ? 0 : (i >= lSize ? lSize - 1 : i);
    return i & (lSize - 1); // sizes are powers of two
}

// Texel coordinates (1/65536ths) at a level: the texel under the point, or
// the one left of (above) the point's upper-left centre and the point's
// distance beyond that centre in 1/256ths.
SR_INLINE int32_t fn_lTexel(int64_t X)
{
    return int32_t(X >> 16);
}

SR_INLINE int32_t fn_lBilinearStart(int64_t X, int32_t& lFraction)
{
    const int64_t D = X - 32768;
    lFraction = int32_t(D >> 8) & 0xFF;
    return int32_t(D >> 16);
}

SR_INLINE tdstRgba fn_stFetch(const tdstUnit& u, const tdstTexWalk& stWalk, double dLod)
{
    if (!u.bTexels || !stWalk.bValid) return {0, 0, 0, 0};
    int32_t lLevel = 0;
    if (u.st.lMipMapMode == SR_MIPMAP_NEAREST && dLod > 0.0)
        lLevel = std::min(int32_t(std::lround(std::min(dLod, 64.0))), u.lLevels - 1);
    const tdstLevel& L = u.a_stLevel[lLevel];
    const int64_t X = stWalk.S >> L.lShift, Y = stWalk.T >> L.lShift;
    const int32_t lBytes = fn_lSrTexelBytes(u.st.lFormat);
    auto fn_stTexel = [&](int32_t i, int32_t j) SR_LAMBDA_INLINE {
        i = fn_lAddress(i, L.lWidth, u.st.lClampS);
        j = fn_lAddress(j, L.lHeight, u.st.lClampT);
        return fn_stDecode(L.p_ucTexels + (size_t(j) * size_t(L.lWidth) + size_t(i)) * size_t(lBytes), u.st.lFormat,
                           u.a_ulPalette);
    };
    const int32_t lFilter = dLod > 0.0 ? u.st.lMinFilter : u.st.lMagFilter;
    if (lFilter != SR_FILTER_BILINEAR) return fn_stTexel(fn_lTexel(X), fn_lTexel(Y));
    int32_t fx, fy;
    const int32_t x0 = fn_lBilinearStart(X, fx), y0 = fn_lBilinearStart(Y, fy);
    const uint32_t a_ul[4] = {fn_ulPack(fn_stTexel(x0, y0)), fn_ulPack(fn_stTexel(x0 + 1, y0)),
                              fn_ulPack(fn_stTexel(x0, y0 + 1)), fn_ulPack(fn_stTexel(x0 + 1, y0 + 1))};
    return fn_stUnpack(fn_ulBilinear(a_ul, fx, fy));
}

// One texture unit: local is its texel, other the upstream unit's output.
SR_INLINE tdstRgba fn_stTexUnit(const tdstSrTmuState& stTmu, const tdstRgba& stLocal, const tdstRgba& stOther, double dLod)
{
    const float fDetail = std::clamp(float((stTmu.lDetailBias - dLod) * stTmu.lDetailScale / 8.0), 0.0f,
                                     std::max(stTmu.fDetailMax, 0.0f));
    tdstRgba st;
    const float* a_fL = &stLocal.r;
    const float* a_fO = &stOther.r;
    float* a_fOut = &st.r;
    for (int c = 0; c < 3; ++c) {
        const float f = fn_fFactor(stTmu.lRgbFactor, a_fL[c], stLocal.a, stOther.a, stLocal.a, fDetail);
        a_fOut[c] = fn_fCombine(stTmu.lRgbFunction, f, a_fL[c], a_fO[c], stLocal.a, stTmu.bRgbInvert);
    }
    const float f = fn_fFactor(stTmu.lAlphaFactor, stLocal.a, stLocal.a, stOther.a, stLocal.a, fDetail);
    st.a = fn_fCombine(stTmu.lAlphaFunction, f, stLocal.a, stOther.a, stLocal.a, stTmu.bAlphaInvert);
    return st;
}

// -- settled state and set-up -----------------------------------------------

struct tdstSettled;
struct tdstTriangle;
struct tdstTarget;
typedef void (*tdfn_vSpan)(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                           int32_t x0, int32_t x1, double* a_dValue, tdstSrStats& stStats);

// The common states as whole-value arithmetic: one texture unit passing its
// texel on, one level, a combine from the short list below.
enum : int32_t {
    k_lKindOther,
    k_lKindLocal,
    k_lKindLocalAlpha,
    k_lKindModulate,          // local x other
    k_lKindModulateAddAlpha,  // local x other + local alpha
    k_lKindOtherAddAlpha,     // other + local alpha
    k_lKinds
};

// The colour key and the key range's ends as a texel's lanes (fn_ulSplit's
// order): the key without alpha, the range with alpha always inside.
struct tdstKeyLanes {
    bool bKey, bRange;
    int64_t llKey, llRangeMin, llRangeMax;
};

struct tdstFast {
    bool bFast;
    int32_t lColorKind, lAlphaKind;
    int32_t lColorLocal, lColorOther, lAlphaLocal, lAlphaOther; // 0 iterated, 1 constant, 2 texture
    bool bBlend, bChroma, bFog, bFogAdd2;
    bool bIterated; // a source or the blend reads the iterated colour
    bool bBlendOver; // source alpha over one minus source alpha
    int32_t lDepthMask;
    uint32_t a_ulConstant[4];
    uint32_t a_ulFog[3]; // black with ADD2
    const uint8_t* p_ucFogTable; // the walks' fog table; none where the vertices carry the fog
    // Unit 0's one level, widened and split (fn_ulSplit).
    const uint64_t* p_ulTexels;
    int32_t lWidth, lHeight;
    bool bClampS, bClampT;
    bool bWrap;          // both axes wrap
    int32_t lWidthLog2;
    uint32_t ulInsideS, ulInsideT; // width - 1, height - 1: a bilinear square starting below is inside
    int32_t lShift;
    // Where a span's fog is known from its ends' q alone (fn_vSettleFogDepths):
    // worked out once for the table, not at every span.
    int32_t lUnfogged; // k_lFogNever, k_lFogFromQ (ends' q >= dUnfoggedQ), k_lFogAlways
    double dUnfoggedQ;
    int32_t lFarFog;   // the same for the table's last factor, lLastFog, ends' q <= dFarQ
    double dFarQ;
    int32_t lLastFog;
    // A pixel's lanes as the state gives them (fn_vSettleLanes), not worked
    // out at every span: the constant colour, the fog colour, the key.
    int64_t llConstantLanes, llFogLanes;
    tdstKeyLanes stKey;
    int64_t llHalfTexel; // bilinear: half a texel in the level's fixed point, 32768 << lShift
};

enum : int32_t { k_lFogNever, k_lFogFromQ, k_lFogAlways };

// The table's zero prefix and last-value run as the depths fn_bSpanUnfogged
// and fn_lSpanFarFog compare a span's ends with. Its factor is 0 up to the
// depth of the table's last leading 0 entry (there exactly), and the last
// entry's from the depth of the first of the trailing entries equal to it
// on (there exactly, past the table's depths and at q not above 0 too). A
// span's depths lie between those of its ends, q being linear; the ends' q
// are kept a little past those depths, so that neither the division nor q's
// rounding at any exact point can carry one across.
inline void fn_vSettleFogDepths(tdstFast& F)
{
    const uint8_t* a_uc = F.p_ucFogTable;
    F.lUnfogged = F.lFarFog = k_lFogNever;
    F.dUnfoggedQ = F.dFarQ = 0.0;
    F.lLastFog = -1;
    if (!a_uc) return;
    int32_t lZeros = 0;
    while (lZeros < SR_FOG_TABLE_SIZE && a_uc[lZeros] == 0) ++lZeros;
    if (lZeros == SR_FOG_TABLE_SIZE) {
        F.lUnfogged = k_lFogAlways;
    } else if (lZeros > 0) {
        F.lUnfogged = k_lFogFromQ;
        F.dUnfoggedQ = k_stTables.a_dFogQFrom[lZeros - 1];
    }
    F.lLastFog = a_uc[SR_FOG_TABLE_SIZE - 1];
    int32_t lRun = SR_FOG_TABLE_SIZE - 1; // the run of entries equal to the last starts here
    while (lRun > 0 && a_uc[lRun - 1] == F.lLastFog) --lRun;
    if (lRun == 0) {
        F.lFarFog = k_lFogAlways;
    } else {
        F.lFarFog = k_lFogFromQ;
        F.dFarQ = k_stTables.a_dFogQTo[lRun];
    }
}

struct tdstSettled {
    tdstSrState st;      // clip window cut to the target
    uint32_t ulMemoryGeneration;
    tdstRgba stConstant;
    tdstRgba stFog;
    int32_t a_lChromaMin[3], a_lChromaMax[3];
    bool bUnit0, bUnit1; // units sampled
    bool bDepth;
    tdstUnit a_stUnit[2];
    tdstFast stFast;
    tdfn_vSpan pfnSpan;
    std::atomic<uint64_t>* p_ullCensus; // the state's pixels, with the census on
};

// Whether the colour key or the key range rejects a pixel whose other colour
// is (r, g, b), each 0 to 255.
inline bool fn_bChromaRejects(const tdstSettled& S, uint32_t ulKey, int32_t r, int32_t g, int32_t b)
{
    const tdstSrState& s = S.st;
    if (s.lChromakeyMode == SR_CHROMAKEY_ENABLE && ((uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b)) == ulKey)
        return true;
    return s.lChromaRangeMode == SR_CHROMARANGE_ENABLE && r >= S.a_lChromaMin[0] && r <= S.a_lChromaMax[0] &&
           g >= S.a_lChromaMin[1] && g <= S.a_lChromaMax[1] && b >= S.a_lChromaMin[2] && b <= S.a_lChromaMax[2];
}

// A source's largest level widened and split once, kept until a download
// or palette change touches it.
struct tdstWidened {
    int32_t lTmu, lFormat, lLod, lAspect;
    uint32_t ulStart, ulBytes;
    std::vector<uint32_t> a_ulPalette; // the one read through, where one is
    std::vector<uint64_t> a_ulTexels;
};

struct tdstTriangle {
    const tdstSettled* p_stSettled;
    double x0, y0;                       // where a_dBase holds
    double a_dBase[k_lAttributes];
    double a_dDx[k_lAttributes];
    double a_dDy[k_lAttributes];
    // Edges from their upper ends: long (top to bottom), upper and lower short.
    double a_dEdgeX[3], a_dEdgeY[3], a_dEdgeSlope[3];
    double dMidY;
    bool bMidLeft;
    bool bLod;                           // lines and points have none
    int32_t lY0, lY1;                    // rows
    int32_t lAttributes;                 // the first ones a span reads; the others stay 0
    // Worked out once for the face, not at every span: the colour's steps
    // along a row in the lanes' order (blue, green, red, alpha); whether
    // they are all zero (a flat row: adding zero leaves every pixel's colour
    // the span's first, or its sign of zero, which rounds the same, so a
    // span's colour is rounded once, not a block at a time); and where the
    // colour does not change down the face either, its one rounded value as
    // a pixel's lanes (every span's first colour is the base plus zeros).
    double a_dColorStep[4];
    bool bFlatRow, bFlatFace;
    int64_t llFlatLanes;
};

struct tdstSrRasterImpl;

// -- the span routines -------------------------------------------------------

inline void fn_vTexelSteps(const tdstTriangle& T, const double* v, int32_t lS, double s, double t, double q,
                           double dScale, double& dStep)
{
    // d(S/Q) = (dS - s dQ) / Q
    const double dInvQ = 1.0 / q;
    const double dsdx = (T.a_dDx[lS] - s * T.a_dDx[lS + 2]) * dInvQ, dtdx = (T.a_dDx[lS + 1] - t * T.a_dDx[lS + 2]) * dInvQ;
    const double dsdy = (T.a_dDy[lS] - s * T.a_dDy[lS + 2]) * dInvQ, dtdy = (T.a_dDy[lS + 1] - t * T.a_dDy[lS + 2]) * dInvQ;
    (void)v;
    dStep = std::max(dsdx * dsdx + dtdx * dtdx, dsdy * dsdy + dtdy * dtdy) * dScale;
}

SR_INLINE double fn_dUnitLod(const tdstUnit& u, const tdstTriangle& T, const double* v, int32_t lS, double s, double t)
{
    if (!T.bLod || !u.st.bSource) return 0.0;
    const double q = v[lS + 2];
    if (q == 0.0) return u.st.fLodBias;
    double dStep2;
    fn_vTexelSteps(T, v, lS, s, t, q, 1.0, dStep2);
    if (!(dStep2 > 0.0) || !std::isfinite(dStep2)) return u.st.fLodBias;
    return 0.5 * fn_dLog2(dStep2) + u.dLog2Scale + u.st.fLodBias;
}

SR_INLINE tdstRgba fn_stUnitOutput(const tdstUnit& u, const tdstTriangle& T, const double* v, int32_t lS,
                                const tdstTexWalk& stWalk, const tdstRgba& stOther)
{
    double dLod = 0.0;
    if (u.bLod) {
        // The level of detail from the derivatives at the pixel centre itself.
        const double q = v[lS + 2];
        const double dInvQ = q != 0.0 ? 1.0 / q : 0.0;
        dLod = fn_dUnitLod(u, T, v, lS, v[lS] * dInvQ, v[lS + 1] * dInvQ);
    }
    return fn_stTexUnit(u.st, fn_stFetch(u, stWalk, dLod), stOther, dLod);
}

// The stippled alpha's ordered pattern, [y & 3][x & 3].
inline constexpr int32_t k_a_a_lStipple[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

template <bool bTex, bool bFog, bool bDepth, bool bBlend, bool bChroma>
void fn_vSpan(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t x0,
              int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstSrState& s = S.st;
    uint16_t* p_uwColor = stTarget.p_uwColor + size_t(y) * size_t(stTarget.lWidth);
    uint16_t* p_uwDepth = bDepth ? stTarget.p_uwDepth + size_t(y) * size_t(stTarget.lWidth) : nullptr;
    const tdstRgba& stConst = S.stConstant;
    const int32_t lDepthFunction = s.lDepthFunction, lDepthBias = s.lDepthBias;
    const uint32_t ulKey = s.ulChromakeyValue & 0xFFFFFF;
    const int32_t lDepthMask = fn_lDepthMask(lDepthFunction);
    tdstWalk<bTex, bTex, bFog> stWalk(v, T.a_dDx, x1 - x0, s.a_ucFogTable);
    // Texture values are stepped only where a unit is sampled.
    constexpr int32_t k_lStepped = bTex ? k_lAttributes : k_F + 1;
    const bool bVertexFog = (s.lFogMode & SR_FOG_PER_VERTEX) != 0;
    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0) {
            for (int32_t i = 0; i < k_lStepped; ++i) v[i] += T.a_dDx[i];
            stWalk.fn_vNext(x - x0);
        }
        ++stStats.ulIn;
        const double q = v[k_Q];
        const double w = bDepth ? (q > 0.0 ? 1.0 / q : HUGE_VAL) : 0.0;
        uint16_t uwDepth = 0;
        bool bDepthFails = false;
        if constexpr (bDepth) {
            const int32_t lEncoded = q > 0.0 ? fn_uwEncodeFiniteW(w) : 0xFFFF;
            uwDepth = uint16_t(std::clamp<int32_t>(lEncoded + lDepthBias, 0, 0xFFFF));
            bDepthFails = !fn_bDepthPasses(lDepthMask, uwDepth, p_uwDepth[x]);
            // A pixel failing both counts as a chroma failure: only then is
            // the rest needed.
            if (bDepthFails && !bChroma) {
                ++stStats.ulDepthFail;
                continue;
            }
        }
        const tdstRgba stIter = {float(fn_lRound255(float(v[k_R]))), float(fn_lRound255(float(v[k_G]))),
                                 float(fn_lRound255(float(v[k_B]))), float(fn_lRound255(float(v[k_A])))};
        tdstRgba stTex = {0, 0, 0, 0};
        if constexpr (bTex) {
            if (S.bUnit1) stTex = fn_stUnitOutput(S.a_stUnit[1], T, v, k_S1, stWalk.a_st[1], stTex);
            stTex = fn_stUnitOutput(S.a_stUnit[0], T, v, k_S0, stWalk.a_st[0], stTex);
        }
        const tdstRgba& stColorLocal = s.stColor.lLocal == SR_LOCAL_CONSTANT ? stConst : stIter;
        const tdstRgba& stColorOther = s.stColor.lOther == SR_OTHER_TEXTURE    ? stTex
                                       : s.stColor.lOther == SR_OTHER_CONSTANT ? stConst
                                                                               : stIter;
        const float fLocalAlpha = s.stAlpha.lLocal == SR_LOCAL_CONSTANT ? stConst.a : stIter.a;
        const float fOtherAlpha = s.stAlpha.lOther == SR_OTHER_TEXTURE    ? stTex.a
                                  : s.stAlpha.lOther == SR_OTHER_CONSTANT ? stConst.a
                                                                          : stIter.a;
        if constexpr (bChroma) {
            const int lKeyR = fn_lRound255(stColorOther.r), lKeyG = fn_lRound255(stColorOther.g),
                      lKeyB = fn_lRound255(stColorOther.b);
            if (fn_bChromaRejects(S, ulKey, lKeyR, lKeyG, lKeyB)) {
                ++stStats.ulChromaFail;
                continue;
            }
            if (bDepthFails) {
                ++stStats.ulDepthFail;
                continue;
            }
        }
        float a_fColor[3];
        const float* a_fL = &stColorLocal.r;
        const float* a_fO = &stColorOther.r;
        for (int c = 0; c < 3; ++c) {
            const float f = fn_fFactor(s.stColor.lFactor, a_fL[c], fLocalAlpha, stColorOther.a, stTex.a, 0.0f);
            a_fColor[c] = fn_fCombine(s.stColor.lFunction, f, a_fL[c], a_fO[c], fLocalAlpha, s.stColor.bInvert);
        }
        const float fAlphaFactor = fn_fFactor(s.stAlpha.lFactor, fLocalAlpha, fLocalAlpha, fOtherAlpha, stTex.a, 0.0f);
        const float fAlpha =
            fn_fCombine(s.stAlpha.lFunction, fAlphaFactor, fLocalAlpha, fOtherAlpha, fLocalAlpha, s.stAlpha.bInvert);

        if (s.bStippledAlpha && fn_lRound255(fAlpha) < 16 * k_a_a_lStipple[y & 3][x & 3] + 8) {
            ++stStats.ulAlphaFail;
            continue;
        }
        if constexpr (bFog) {
            const float f = float(bVertexFog ? fn_lRound255(float(v[k_F])) : stWalk.fn_lFog()) / 255.0f;
            const float* a_fFog = &S.stFog.r;
            for (int c = 0; c < 3; ++c) {
                a_fColor[c] = (s.lFogMode & SR_FOG_ADD2) ? a_fColor[c] * (1.0f - f)
                                                         : a_fColor[c] + f * (a_fFog[c] - a_fColor[c]);
                a_fColor[c] = fn_fClamp255(a_fColor[c]);
            }
        }

        int a_lSrc[3] = {fn_lRound255(a_fColor[0]), fn_lRound255(a_fColor[1]), fn_lRound255(a_fColor[2])};
        if constexpr (bBlend) {
            const int lSrcAlpha = fn_lRound255(fAlpha);
            int a_lDst[3];
            fn_vSrExpand565(p_uwColor[x], a_lDst[0], a_lDst[1], a_lDst[2]);
            for (int c = 0; c < 3; ++c) {
                const int lFs = fn_lBlendFactor(s.a_lBlend[0], a_lSrc[c], lSrcAlpha, a_lDst[c]);
                const int lFd = fn_lBlendFactor(s.a_lBlend[1], a_lSrc[c], lSrcAlpha, a_lDst[c]);
                a_lSrc[c] = std::min(255, (a_lSrc[c] * lFs + a_lDst[c] * lFd + 127) / 255);
            }
        }
        if (s.bRgbMask) p_uwColor[x] = fn_uwSrPack565(a_lSrc[0], a_lSrc[1], a_lSrc[2]);
        if constexpr (bDepth)
            if (s.bDepthMask) p_uwDepth[x] = uwDepth;
        ++stStats.ulOut;
    }
}

SR_INLINE int32_t fn_lWrapOrClamp(int32_t i, int32_t lSize, bool bClamp)
{
    return bClamp ? (i < 0 ? 0 : (i >= lSize ? lSize - 1 : i)) : (i & (lSize - 1));
}

// Widened texels split into 16-bit lanes, 0x00AA00RR00GG00BB: a bilinear
// sample then takes two multiplications a pair of texels.
SR_INLINE uint64_t fn_ulSplit(uint32_t ul)
{
    uint64_t x = ul;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFull;
}

// The lanes tdstFast keeps for the spans, from the settled state.
inline void fn_vSettleLanes(tdstSettled& S)
{
    tdstFast& F = S.stFast;
    F.llConstantLanes = int64_t((uint64_t(F.a_ulConstant[3]) << 48) | (uint64_t(F.a_ulConstant[0]) << 32) |
                                (uint64_t(F.a_ulConstant[1]) << 16) | uint64_t(F.a_ulConstant[2]));
    F.llFogLanes = int64_t((uint64_t(F.a_ulFog[0]) << 32) | (uint64_t(F.a_ulFog[1]) << 16) | uint64_t(F.a_ulFog[2]));
    auto fn_llLanes = [](uint32_t ulAlpha, const int32_t* a_lRgb) {
        return int64_t((uint64_t(ulAlpha) << 48) | (uint64_t(uint16_t(a_lRgb[0])) << 32) |
                       (uint64_t(uint16_t(a_lRgb[1])) << 16) | uint64_t(uint16_t(a_lRgb[2])));
    };
    F.stKey = {S.st.lChromakeyMode == SR_CHROMAKEY_ENABLE, S.st.lChromaRangeMode == SR_CHROMARANGE_ENABLE,
               int64_t(fn_ulSplit(S.st.ulChromakeyValue & 0xFFFFFF)), fn_llLanes(0, S.a_lChromaMin),
               fn_llLanes(0x7FFF, S.a_lChromaMax)};
    F.llHalfTexel = int64_t(32768) << F.lShift;
}

// The bilinear rule on split texels: across first (a lane stays below 2^16),
// then down in 32-bit lanes; the same sum as fn_ulBilinear.
SR_INLINE uint64_t fn_ulBilinearSplit(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t fx, uint64_t fy)
{
    constexpr uint64_t k_ulLanes = 0x0000FFFF0000FFFFull, k_ulRound = 0x0000800000008000ull;
    constexpr uint64_t k_ulBytes = 0x000000FF000000FFull;
    const uint64_t h0 = a * (256 - fx) + b * fx, h1 = c * (256 - fx) + d * fx;
    const uint64_t lo = (((h0 & k_ulLanes) * (256 - fy) + (h1 & k_ulLanes) * fy + k_ulRound) >> 16) & k_ulBytes;
    const uint64_t hi =
        ((((h0 >> 16) & k_ulLanes) * (256 - fy) + ((h1 >> 16) & k_ulLanes) * fy + k_ulRound) >> 16) & k_ulBytes;
    return lo | (hi << 16);
}

template <bool bBilinear>
SR_INLINE uint64_t fn_ulFastFetch(const tdstFast& F, const tdstTexWalk& stWalk)
{
    if (!stWalk.bValid) return 0;
    const int64_t X = stWalk.S >> F.lShift, Y = stWalk.T >> F.lShift;
    const uint64_t* p_ul = F.p_ulTexels;
    const int32_t w = F.lWidth, h = F.lHeight;
    if constexpr (!bBilinear) {
        const int32_t i = fn_lWrapOrClamp(fn_lTexel(X), w, F.bClampS), j = fn_lWrapOrClamp(fn_lTexel(Y), h, F.bClampT);
        return p_ul[size_t(j) * size_t(w) + size_t(i)];
    } else {
        int32_t fx, fy;
        const int32_t x0 = fn_lBilinearStart(X, fx), y0 = fn_lBilinearStart(Y, fy);
        const int32_t i0 = fn_lWrapOrClamp(x0, w, F.bClampS), i1 = fn_lWrapOrClamp(x0 + 1, w, F.bClampS);
        const size_t j0 = size_t(fn_lWrapOrClamp(y0, h, F.bClampT)) * size_t(w);
        const size_t j1 = size_t(fn_lWrapOrClamp(y0 + 1, h, F.bClampT)) * size_t(w);
        return fn_ulBilinearSplit(p_ul[j0 + size_t(i0)], p_ul[j0 + size_t(i1)], p_ul[j1 + size_t(i0)],
                                  p_ul[j1 + size_t(i1)], uint64_t(fx), uint64_t(fy));
    }
}

template <int32_t lKind>
SR_INLINE uint32_t fn_ulCombineWhole(uint32_t l, uint32_t o, uint32_t la)
{
    if constexpr (lKind == k_lKindOther) return o;
    if constexpr (lKind == k_lKindLocal) return l;
    if constexpr (lKind == k_lKindLocalAlpha) return la;
    if constexpr (lKind == k_lKindModulate) return (l * o + 127) / 255;
    if constexpr (lKind == k_lKindModulateAddAlpha) return std::min(255u, (l * o + 127) / 255 + la);
    if constexpr (lKind == k_lKindOtherAddAlpha) return std::min(255u, o + la);
    return 0;
}

// The blend's source alpha from the alpha combine of the settled state.
SR_INLINE uint32_t fn_ulSourceAlpha(int32_t lAlphaKind, uint32_t la, uint32_t oa)
{
    switch (lAlphaKind) {
    case k_lKindOther: return oa;
    case k_lKindLocal: return la;
    case k_lKindModulate: return fn_ulCombineWhole<k_lKindModulate>(la, oa, la);
    case k_lKindModulateAddAlpha: return fn_ulCombineWhole<k_lKindModulateAddAlpha>(la, oa, la);
    case k_lKindOtherAddAlpha: return fn_ulCombineWhole<k_lKindOtherAddAlpha>(la, oa, la);
    default: return fn_ulCombineWhole<k_lKindLocalAlpha>(la, oa, la);
    }
}

// Where a span writes and what it may write.
struct tdstSpanOut {
    uint16_t* p_uwColor; // the row's pixels from the span's first
    uint16_t* p_uwDepth; // likewise, or none
    int32_t lDepthMask, lDepthBias;
    bool bRgbMask, bDepthMask;
};

SR_INLINE tdstSpanOut fn_stSpanOut(const tdstSettled& S, const tdstSrTarget& stTarget, int32_t y, int32_t x0,
                                   bool bDepth)
{
    const size_t ulAt = size_t(y) * size_t(stTarget.lWidth) + size_t(x0);
    return {stTarget.p_uwColor + ulAt, bDepth ? stTarget.p_uwDepth + ulAt : nullptr, S.stFast.lDepthMask,
            S.st.lDepthBias, S.st.bRgbMask != 0, S.st.bDepthMask != 0};
}

// The common states in whole values: the same pixels as fn_vSpan gives them.
// bCommon: colour local and alpha local iterated, colour other the texture.
template <int32_t lColorKind, bool bTex, bool bBilinear, bool bFog, bool bDepth, bool bBlend, bool bCommon>
void fn_vFastSpan(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t x0,
                  int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstSrState& s = S.st;
    const tdstFast& F = S.stFast;
    const auto [p_uwColor, p_uwDepth, lDepthMask, lDepthBias, bRgbMask, bDepthMask] =
        fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const uint32_t ulKey = s.ulChromakeyValue & 0xFFFFFF;
    const bool bChroma = F.bChroma;
    const uint32_t ulFogR = F.a_ulFog[0], ulFogG = F.a_ulFog[1], ulFogB = F.a_ulFog[2];
    const int32_t n = x1 - x0;
    double r = v[k_R], g = v[k_G], b = v[k_B], a = v[k_A], q = v[k_Q];
    const double dr = T.a_dDx[k_R], dg = T.a_dDx[k_G], db = T.a_dDx[k_B], da = T.a_dDx[k_A], dq = T.a_dDx[k_Q];
    tdstWalk<bTex, false, bFog> stWalk(v, T.a_dDx, n, F.p_ucFogTable);
    uint32_t ulChromaFail = 0, ulDepthFail = 0, ulOut = 0;
    for (int32_t k = 0; k < n; ++k, r += dr, g += dg, b += db, a += da, q += dq, stWalk.fn_vNext(k)) {
        uint16_t uwDepth = 0;
        bool bDepthFails = false;
        if constexpr (bDepth) {
            const int32_t lEncoded = q > 0.0 ? fn_uwEncodeFiniteW(1.0 / q) : 0xFFFF;
            uwDepth = uint16_t(std::clamp<int32_t>(lEncoded + lDepthBias, 0, 0xFFFF));
            bDepthFails = !fn_bDepthPasses(lDepthMask, uwDepth, p_uwDepth[k]);
            if (bDepthFails && !bChroma) {
                ++ulDepthFail;
                continue;
            }
        }
        const uint32_t ir = uint32_t(fn_lRound255(float(r))), ig = uint32_t(fn_lRound255(float(g))),
                       ib = uint32_t(fn_lRound255(float(b))), ia = uint32_t(fn_lRound255(float(a)));
        uint64_t ulTexel = 0;
        if constexpr (bTex) ulTexel = fn_ulFastFetch<bBilinear>(F, stWalk.a_st[0]);
        const uint32_t tr = uint32_t(ulTexel >> 32) & 0xFF, tg = uint32_t(ulTexel >> 16) & 0xFF,
                       tb = uint32_t(ulTexel) & 0xFF, ta = uint32_t(ulTexel >> 48);
        uint32_t lr, lg, lb, la, orr, og, ob, oa;
        if constexpr (bCommon) {
            lr = ir, lg = ig, lb = ib, la = ia, orr = tr, og = tg, ob = tb;
            oa = F.lAlphaOther == 2 ? ta : F.lAlphaOther == 1 ? F.a_ulConstant[3] : ia;
        } else {
            const uint32_t a_a_ul[3][4] = {{ir, ig, ib, ia}, {F.a_ulConstant[0], F.a_ulConstant[1], F.a_ulConstant[2],
                                           F.a_ulConstant[3]}, {tr, tg, tb, ta}};
            const uint32_t* a_ulL = a_a_ul[F.lColorLocal];
            const uint32_t* a_ulO = a_a_ul[F.lColorOther];
            lr = a_ulL[0], lg = a_ulL[1], lb = a_ulL[2], orr = a_ulO[0], og = a_ulO[1], ob = a_ulO[2];
            la = a_a_ul[F.lAlphaLocal][3], oa = a_a_ul[F.lAlphaOther][3];
        }
        if (bChroma) {
            if (fn_bChromaRejects(S, ulKey, int32_t(orr), int32_t(og), int32_t(ob))) {
                ++ulChromaFail;
                continue;
            }
            if (bDepthFails) {
                ++ulDepthFail;
                continue;
            }
        }
        uint32_t sr = fn_ulCombineWhole<lColorKind>(lr, orr, la), sg = fn_ulCombineWhole<lColorKind>(lg, og, la),
                 sb = fn_ulCombineWhole<lColorKind>(lb, ob, la);
        if constexpr (bFog) {
            // With ADD2 the fog colour is black.
            const uint32_t f = uint32_t(stWalk.fn_lFog()), fi = 255 - f;
            sr = (sr * fi + ulFogR * f + 127) / 255;
            sg = (sg * fi + ulFogG * f + 127) / 255;
            sb = (sb * fi + ulFogB * f + 127) / 255;
        }
        if constexpr (bBlend) {
            const uint32_t lSrcAlpha = fn_ulSourceAlpha(F.lAlphaKind, la, oa);
            int dr8, dg8, db8;
            fn_vSrExpand565(p_uwColor[k], dr8, dg8, db8);
            if (F.bBlendOver) {
                const uint32_t ulInv = 255 - lSrcAlpha;
                sr = (sr * lSrcAlpha + uint32_t(dr8) * ulInv + 127) / 255;
                sg = (sg * lSrcAlpha + uint32_t(dg8) * ulInv + 127) / 255;
                sb = (sb * lSrcAlpha + uint32_t(db8) * ulInv + 127) / 255;
            } else {
                int a_lSrc[3] = {int(sr), int(sg), int(sb)};
                const int a_lDst[3] = {dr8, dg8, db8};
                for (int c = 0; c < 3; ++c) {
                    const int lFs = fn_lBlendFactor(s.a_lBlend[0], a_lSrc[c], int(lSrcAlpha), a_lDst[c]);
                    const int lFd = fn_lBlendFactor(s.a_lBlend[1], a_lSrc[c], int(lSrcAlpha), a_lDst[c]);
                    a_lSrc[c] = std::min(255, (a_lSrc[c] * lFs + a_lDst[c] * lFd + 127) / 255);
                }
                sr = uint32_t(a_lSrc[0]), sg = uint32_t(a_lSrc[1]), sb = uint32_t(a_lSrc[2]);
            }
        }
        if (bRgbMask) p_uwColor[k] = uint16_t(((sr >> 3) << 11) | ((sg >> 2) << 5) | (sb >> 3));
        if constexpr (bDepth)
            if (bDepthMask) p_uwDepth[k] = uwDepth;
        ++ulOut;
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulChromaFail += ulChromaFail;
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#if defined(__SSE2__)
// The common sources with the four channels of a pixel side by side in 16-bit
// lanes (blue, green, red, alpha: the split texel's order), the same whole
// values as fn_vFastSpan step for step.

// The iterated colour rounded as fn_lRound255 does (the float conversion,
// clamp and + 0.5 per lane; max and min also turn NaN into 0).
SR_INLINE __m128i fn_xRoundIterated32(__m128d xBG, __m128d xRA)
{
    __m128 f = _mm_movelh_ps(_mm_cvtpd_ps(xBG), _mm_cvtpd_ps(xRA));
    f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
}

SR_INLINE __m128i fn_xRoundIterated(__m128d xBG, __m128d xRA)
{
    const __m128i x = fn_xRoundIterated32(xBG, xRA);
    return _mm_packs_epi32(x, x);
}

// (a fa + b fb + 127) / 255 per channel (fa + fb = 255) for the first four
// lanes, by one multiply-add on the pairs and the division in 32-bit lanes.
SR_INLINE __m128i fn_xMix32(__m128i xPairs, int32_t fa, int32_t fb)
{
    __m128i x = _mm_madd_epi16(xPairs, _mm_set1_epi32(int32_t((uint32_t(fb) << 16) | uint32_t(fa))));
    x = _mm_add_epi32(x, _mm_set1_epi32(127));
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}

SR_INLINE __m128i fn_xMix(__m128i xA, __m128i xB, int32_t fa, int32_t fb)
{
    const __m128i x = fn_xMix32(_mm_unpacklo_epi16(xA, xB), fa, fb);
    return _mm_packs_epi32(x, x);
}

// The fog as fn_xMix mixes it, in 16-bit lanes: (c (255 - f) + fog f + 127)
// / 255, each product and the sum below 2^16, the division by a high
// product: floor((x + 127) / 255) = ((x + 128) x 257) >> 16 for every x up
// to 255 x 255. xF is each lane's whole factor.
SR_INLINE __m128i fn_xFogMix(__m128i xColor, __m128i xFog, __m128i xF)
{
    const __m128i x =
        _mm_add_epi16(_mm_mullo_epi16(xColor, _mm_sub_epi16(_mm_set1_epi16(255), xF)), _mm_mullo_epi16(xFog, xF));
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// The fog of two pixels (one a half): f0 the first's fog factor, f1 the
// second's.
SR_INLINE __m128i fn_xFog2(__m128i xColor, __m128i xFog, int32_t f0, int32_t f1)
{
    const int16_t w0 = int16_t(f0), w1 = int16_t(f1);
    return fn_xFogMix(xColor, xFog, _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0));
}

// The colour combine in 16-bit lanes, whole values, in a register of any
// width (written without intrinsics, so the wide spans widen it): a product
// of two values divided as (x + 127) / 255 for x <= 255 x 255.
template <int32_t lColorKind, typename V>
SR_INLINE void fn_vCombineLanes(V& xColor, const V& xLocal, const V& xOther, const V& xLocalAlpha)
{
    typedef uint16_t tdU __attribute__((vector_size(sizeof(V))));
    typedef int16_t tdI __attribute__((vector_size(sizeof(V))));
    tdU x = tdU(xLocal) * tdU(xOther) + 127;
    const tdI lProduct = tdI((x + 1 + (x >> 8)) >> 8);
    tdI l = {};
    if constexpr (lColorKind == k_lKindOther) l = tdI(xOther);
    if constexpr (lColorKind == k_lKindLocal) l = tdI(xLocal);
    if constexpr (lColorKind == k_lKindLocalAlpha) l = tdI(xLocalAlpha);
    if constexpr (lColorKind == k_lKindModulate) l = lProduct;
    if constexpr (lColorKind == k_lKindModulateAddAlpha) l = lProduct + tdI(xLocalAlpha);
    if constexpr (lColorKind == k_lKindOtherAddAlpha) l = tdI(xOther) + tdI(xLocalAlpha);
    if constexpr (lColorKind == k_lKindModulateAddAlpha || lColorKind == k_lKindOtherAddAlpha) l = l < 255 ? l : 255;
    xColor = V(l);
}

template <int32_t lColorKind>
SR_INLINE __m128i fn_xCombine(__m128i xLocal, __m128i xOther, __m128i xLocalAlpha)
{
    __m128i xColor;
    fn_vCombineLanes<lColorKind>(xColor, xLocal, xOther, xLocalAlpha);
    return xColor;
}

// Pixels kept of a block's four bits (no population count instruction in
// the baseline): the sixteen counts as nibbles of one constant, so the count
// is a shift of a register, not a load from a table the block just stored.
SR_INLINE int32_t fn_lKept(uint32_t ulKeep)
{
    return int32_t((0x4332322132212110ull >> ((ulKeep & 15) * 4)) & 7);
}

// A block's pixels kept after the depth test (ulPass) and the key (ulKeyed),
// of those inside the span (ulValid, at most eight), with the failures
// counted: a pixel failing both counts as a key failure.
SR_INLINE uint32_t fn_ulKeptAfterTests(uint32_t ulValid, uint32_t ulPass, uint32_t ulKeyed, uint32_t& ulChromaFail,
                                       uint32_t& ulDepthFail)
{
    auto fn_lCount = [](uint32_t ul) { return uint32_t(fn_lKept(ul) + fn_lKept(ul >> 4)); };
    ulKeyed &= ulValid;
    ulChromaFail += fn_lCount(ulKeyed);
    ulDepthFail += fn_lCount(ulValid & ~ulPass & ~ulKeyed);
    return ulValid & ulPass & ~ulKeyed;
}

// The low 16 bits of four 32-bit lanes, side by side in the low half.
SR_INLINE __m128i fn_xLow16Of32(__m128i x)
{
    x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 2, 0)), _MM_SHUFFLE(3, 3, 2, 0));
    return _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 2, 0));
}

// Four pixels' unbiased depth codes (32-bit lanes) biased, cut to the code
// range, stored in a_uwDepth and tested against p_uwOld; bit j set where
// pixel j passes.
SR_INLINE uint32_t fn_ulDepthTest4(__m128i xNew, int32_t lDepthMask, int32_t lDepthBias, const uint16_t* p_uwOld,
                                   uint16_t* a_uwDepth)
{
    if (lDepthBias != 0) {
        xNew = _mm_add_epi32(xNew, _mm_set1_epi32(lDepthBias));
        xNew = _mm_andnot_si128(_mm_srai_epi32(xNew, 31), xNew);
        const __m128i xMax = _mm_set1_epi32(0xFFFF), xOver = _mm_cmpgt_epi32(xNew, xMax);
        xNew = _mm_or_si128(_mm_andnot_si128(xOver, xNew), _mm_and_si128(xOver, xMax));
    }
    const __m128i xOld =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p_uwOld)), _mm_setzero_si128());
    __m128i xPass = _mm_setzero_si128();
    if (lDepthMask & 1) xPass = _mm_cmplt_epi32(xNew, xOld);
    if (lDepthMask & 2) xPass = _mm_or_si128(xPass, _mm_cmpeq_epi32(xNew, xOld));
    if (lDepthMask & 4) xPass = _mm_or_si128(xPass, _mm_cmpgt_epi32(xNew, xOld));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a_uwDepth), fn_xLow16Of32(xNew));
    return uint32_t(_mm_movemask_ps(_mm_castsi128_ps(xPass)));
}

// The depths of the first m (1 to 4) of four pixels from their q, the four
// divisions two at a time; bit j set where pixel j passes the test against
// p_uwOld[j].
SR_INLINE uint32_t fn_ulDepthBlock(const double* a_dQ, int32_t m, int32_t lDepthMask, int32_t lDepthBias,
                                   const uint16_t* p_uwOld, uint16_t* a_uwDepth)
{
    const __m128d xQ01 = _mm_loadu_pd(a_dQ), xQ23 = _mm_loadu_pd(a_dQ + 2);
    const __m128d xW01 = _mm_div_pd(_mm_set1_pd(1.0), xQ01), xW23 = _mm_div_pd(_mm_set1_pd(1.0), xQ23);
    if (m == 4) {
        // All four in lanes: w cut to [1, 65535] (q <= 0 or NaN as far;
        // every w from 65528 on codes 0xFFFF) makes the code the bits'
        // difference from 1.0.
        const __m128d xOne = _mm_set1_pd(1.0), xFar = _mm_set1_pd(65535.0);
        auto fn_xCode = [&](__m128d xQ, __m128d xW) SR_LAMBDA_INLINE {
            const __m128d xNear = _mm_cmpgt_pd(xQ, _mm_setzero_pd());
            xW = _mm_or_pd(_mm_and_pd(xNear, xW), _mm_andnot_pd(xNear, xFar));
            xW = _mm_min_pd(_mm_max_pd(xW, xOne), xFar);
            return _mm_srli_epi64(_mm_sub_epi64(_mm_castpd_si128(xW), _mm_castpd_si128(xOne)), 40);
        };
        const __m128i xNew = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castsi128_ps(fn_xCode(xQ01, xW01)), _mm_castsi128_ps(fn_xCode(xQ23, xW23)), _MM_SHUFFLE(2, 0, 2, 0)));
        return fn_ulDepthTest4(xNew, lDepthMask, lDepthBias, p_uwOld, a_uwDepth);
    }
    alignas(16) double a_dW[4];
    _mm_store_pd(a_dW, xW01);
    _mm_store_pd(a_dW + 2, xW23);
    uint32_t ulKeep = 0;
    for (int32_t j = 0; j < m; ++j) {
        a_uwDepth[j] = fn_uwBiasedDepthOfW(a_dQ[j], a_dW[j], lDepthBias);
        ulKeep |= uint32_t(fn_bDepthPasses(lDepthMask, a_uwDepth[j], p_uwOld[j])) << j;
    }
    return ulKeep;
}

// Four 16-bit lanes, all ones where bit j of ulKeep is set.
SR_INLINE __m128i fn_xKeepMask(uint32_t ulKeep)
{
    const __m128i xBits = _mm_set_epi16(0, 0, 0, 0, 8, 4, 2, 1);
    const __m128i x = _mm_and_si128(_mm_set1_epi16(int16_t(ulKeep)), xBits);
    return _mm_cmpeq_epi16(x, xBits);
}

// Four pixels' colours (blue, green, red and alpha 16-bit lanes, two pixels
// a register) as four 565 values in the low half, as fn_uwLanes565 packs
// one: the fields kept in place and weighed into eight times the 565 value
// by one multiply-add (the fields never overlap, so the sums never carry).
SR_INLINE __m128i fn_x565Of4(__m128i x01, __m128i x23)
{
    const __m128i xFields = _mm_set_epi16(0, 0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8);
    const __m128i xPlace = _mm_set_epi16(0, 2048, 64, 1, 0, 2048, 64, 1);
    auto fn_xPack = [&](__m128i x) SR_LAMBDA_INLINE {
        const __m128i v = _mm_madd_epi16(_mm_and_si128(x, xFields), xPlace);
        return _mm_add_epi32(v, _mm_srli_epi64(v, 32)); // a pixel's sum in its even 32-bit lane
    };
    const __m128i x = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(fn_xPack(x01)), _mm_castsi128_ps(fn_xPack(x23)), _MM_SHUFFLE(2, 0, 2, 0)));
    return fn_xLow16Of32(_mm_srli_epi32(x, 3));
}

// Four 16-bit values stored where bit j of ulKeep is set, the others left as
// they are (the mask is made only for a block not wholly kept).
SR_INLINE void fn_vStoreKept(uint16_t* p_uw, __m128i xNew, uint32_t ulKeep)
{
    __m128i* p_x = reinterpret_cast<__m128i*>(p_uw);
    if (ulKeep == 0xF) {
        _mm_storel_epi64(p_x, xNew);
        return;
    }
    const __m128i xKeep = fn_xKeepMask(ulKeep), xOld = _mm_loadl_epi64(p_x);
    _mm_storel_epi64(p_x, _mm_or_si128(_mm_and_si128(xKeep, xNew), _mm_andnot_si128(xKeep, xOld)));
}

// The blend of a source colour (blue, green and red 16-bit lanes of
// ulColor) with the 565 pixel under it, as the same lanes.
SR_INLINE uint64_t fn_ulBlendLanes(const tdstSrState& s, const tdstFast& F, uint64_t ulColor, uint32_t lSrcAlpha,
                                   uint16_t uwDst)
{
    int dr8, dg8, db8;
    fn_vSrExpand565(uwDst, dr8, dg8, db8);
    if (F.bBlendOver) {
        const __m128i xDst = _mm_set_epi16(0, 0, 0, 0, 0, int16_t(dr8), int16_t(dg8), int16_t(db8));
        return uint64_t(_mm_cvtsi128_si64(fn_xMix(_mm_cvtsi64_si128(int64_t(ulColor)), xDst, int32_t(lSrcAlpha),
                                                  255 - int32_t(lSrcAlpha))));
    }
    int a_lSrc[3] = {int(ulColor >> 32) & 0xFF, int(ulColor >> 16) & 0xFF, int(ulColor) & 0xFF};
    const int a_lDst[3] = {dr8, dg8, db8};
    for (int c = 0; c < 3; ++c) {
        const int lFs = fn_lBlendFactor(s.a_lBlend[0], a_lSrc[c], int(lSrcAlpha), a_lDst[c]);
        const int lFd = fn_lBlendFactor(s.a_lBlend[1], a_lSrc[c], int(lSrcAlpha), a_lDst[c]);
        a_lSrc[c] = std::min(255, (a_lSrc[c] * lFs + a_lDst[c] * lFd + 127) / 255);
    }
    return (uint64_t(a_lSrc[0]) << 32) | (uint64_t(a_lSrc[1]) << 16) | uint64_t(a_lSrc[2]);
}

// Blue, green and red lanes (each below 256) to 565.
SR_INLINE uint16_t fn_uwLanes565(uint64_t ulColor)
{
    return uint16_t(((ulColor >> 24) & 0xF800) | ((ulColor >> 13) & 0x07E0) | ((ulColor >> 3) & 0x1F));
}

// fn_ulFastFetch in lanes: across with one multiply-add a pair of texels,
// down in single precision (every product and sum is a whole number below
// 2^24, so exact), then + 32768 and >> 16.
template <bool bBilinear, bool bWrap>
SR_INLINE __m128i fn_xFastFetch(const tdstFast& F, const tdstTexWalk& stWalk)
{
    if (!stWalk.bValid) return _mm_setzero_si128();
    const int64_t X = stWalk.S >> F.lShift, Y = stWalk.T >> F.lShift;
    const uint64_t* p_ul = F.p_ulTexels;
    const int32_t w = F.lWidth, h = F.lHeight;
    auto fn_xLoad = [&](size_t i) SR_LAMBDA_INLINE {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p_ul + i));
    };
    if constexpr (!bBilinear) {
        const int32_t i = fn_lWrapOrClamp(fn_lTexel(X), w, F.bClampS), j = fn_lWrapOrClamp(fn_lTexel(Y), h, F.bClampT);
        return fn_xLoad(size_t(j) * size_t(w) + size_t(i));
    } else {
        int32_t fx, fy;
        const int32_t x0 = fn_lBilinearStart(X, fx), y0 = fn_lBilinearStart(Y, fy);
        size_t i0, i1, j0, j1;
        if (__builtin_expect(uint32_t(x0) < F.ulInsideS && uint32_t(y0) < F.ulInsideT, 1)) {
            // All four texels inside the level: neither wrap nor clamp moves them.
            i0 = uint32_t(x0), i1 = i0 + 1;
            j0 = size_t(uint32_t(y0)) << F.lWidthLog2, j1 = j0 + size_t(w);
        } else if constexpr (bWrap) {
            // Both axes wrap: masks, and a shift for the row.
            const uint32_t ulMaskS = uint32_t(w - 1), ulMaskT = uint32_t(h - 1);
            i0 = uint32_t(x0) & ulMaskS, i1 = uint32_t(x0 + 1) & ulMaskS;
            j0 = size_t(uint32_t(y0) & ulMaskT) << F.lWidthLog2, j1 = size_t(uint32_t(y0 + 1) & ulMaskT) << F.lWidthLog2;
        } else {
            i0 = size_t(fn_lWrapOrClamp(x0, w, F.bClampS)), i1 = size_t(fn_lWrapOrClamp(x0 + 1, w, F.bClampS));
            j0 = size_t(fn_lWrapOrClamp(y0, h, F.bClampT)) * size_t(w);
            j1 = size_t(fn_lWrapOrClamp(y0 + 1, h, F.bClampT)) * size_t(w);
        }
        const __m128i xWx = _mm_set1_epi32(int32_t((uint32_t(fx) << 16) | uint32_t(256 - fx)));
        const __m128 h0 = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(fn_xLoad(j0 + i0), fn_xLoad(j0 + i1)), xWx));
        const __m128 h1 = _mm_cvtepi32_ps(_mm_madd_epi16(_mm_unpacklo_epi16(fn_xLoad(j1 + i0), fn_xLoad(j1 + i1)), xWx));
        const __m128 f = _mm_add_ps(_mm_add_ps(_mm_mul_ps(h0, _mm_set1_ps(float(256 - fy))),
                                               _mm_mul_ps(h1, _mm_set1_ps(float(fy)))),
                                    _mm_set1_ps(32768.0f));
        const __m128i x = _mm_srli_epi32(_mm_cvttps_epi32(f), 16);
        return _mm_packs_epi32(x, x);
    }
}

// Any sources (iterated, constant, texture) of the whole-value states; bTex:
// unit 0 is sampled.
template <int32_t lColorKind, bool bTex, bool bBilinear, bool bWrap, bool bFog, bool bDepth, bool bBlend>
void fn_vLaneSpan(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t x0,
                  int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstSrState& s = S.st;
    const tdstFast& F = S.stFast;
    // Plain locals, not a structured binding: the span's lambdas capture
    // them, which clang before 16 refuses for bindings.
    const tdstSpanOut stOut = fn_stSpanOut(S, stTarget, y, x0, bDepth);
    uint16_t* const p_uwColor = stOut.p_uwColor;
    uint16_t* const p_uwDepth = stOut.p_uwDepth;
    const int32_t lDepthMask = stOut.lDepthMask, lDepthBias = stOut.lDepthBias;
    const bool bRgbMask = stOut.bRgbMask, bDepthMask = stOut.bDepthMask;
    const uint32_t ulKey = s.ulChromakeyValue & 0xFFFFFF;
    const bool bChroma = F.bChroma;
    const __m128i xFog = _mm_set_epi16(0, 0, 0, 0, 0, int16_t(F.a_ulFog[0]), int16_t(F.a_ulFog[1]),
                                       int16_t(F.a_ulFog[2]));
    const __m128i xConstant = _mm_set_epi16(0, 0, 0, 0, int16_t(F.a_ulConstant[3]), int16_t(F.a_ulConstant[0]),
                                            int16_t(F.a_ulConstant[1]), int16_t(F.a_ulConstant[2]));
    const int32_t n = x1 - x0;
    __m128d xBG = _mm_set_pd(v[k_G], v[k_B]), xRA = _mm_set_pd(v[k_A], v[k_R]);
    const __m128d xdBG = _mm_set_pd(T.a_dDx[k_G], T.a_dDx[k_B]), xdRA = _mm_set_pd(T.a_dDx[k_A], T.a_dDx[k_R]);
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    tdstWalk<bTex, false, bFog> stWalk(v, T.a_dDx, n, F.p_ucFogTable);
    uint32_t ulChromaFail = 0, ulDepthFail = 0, ulOut = 0;
    const bool bIterated = F.bIterated;
    const __m128i xConstant2 = _mm_unpacklo_epi64(xConstant, xConstant), xFog2 = _mm_unpacklo_epi64(xFog, xFog);
    // The sources of pixel k with its iterated values (read only where
    // bIterated): 0 iterated, 1 constant, 2 texture.
    struct tdstSources {
        __m128i xIter, xTex;
    };
    auto fn_stSources = [&](__m128d xBGk, __m128d xRAk) SR_LAMBDA_INLINE {
        tdstSources st = {bIterated ? fn_xRoundIterated(xBGk, xRAk) : _mm_setzero_si128(), _mm_setzero_si128()};
        if constexpr (bTex) st.xTex = fn_xFastFetch<bBilinear, bWrap>(F, stWalk.a_st[0]);
        return st;
    };
    auto fn_xSource = [&](const tdstSources& st, int32_t lSource) SR_LAMBDA_INLINE {
        return lSource == 2 ? st.xTex : lSource == 1 ? xConstant : st.xIter;
    };
    auto fn_xLocalAlpha = [&](const tdstSources& st) SR_LAMBDA_INLINE {
        return _mm_shufflelo_epi16(fn_xSource(st, F.lAlphaLocal), 0xFF);
    };
    // The colour combine and fog of the current pixel.
    auto fn_xShade = [&](const tdstSources& st) SR_LAMBDA_INLINE {
        __m128i xColor = fn_xCombine<lColorKind>(fn_xSource(st, F.lColorLocal), fn_xSource(st, F.lColorOther),
                                                 fn_xLocalAlpha(st));
        if constexpr (bFog) {
            // With ADD2 the fog colour is black.
            const int32_t f = stWalk.fn_lFog();
            xColor = fn_xMix(xColor, xFog, 255 - f, f);
        }
        return xColor;
    };
    // Pixel k with its iterated values, after the depth test (bDepthFails
    // only with the key on: a pixel failing both counts as a key failure).
    auto fn_vPixel = [&](int32_t k, __m128d xBGk, __m128d xRAk, uint16_t uwDepth, bool bDepthFails) SR_LAMBDA_INLINE {
        const tdstSources st = fn_stSources(xBGk, xRAk);
        if (bChroma) {
            const uint64_t ulOther = uint64_t(_mm_cvtsi128_si64(fn_xSource(st, F.lColorOther)));
            const uint32_t orr = uint32_t(ulOther >> 32) & 0xFF, og = uint32_t(ulOther >> 16) & 0xFF,
                           ob = uint32_t(ulOther) & 0xFF;
            if (fn_bChromaRejects(S, ulKey, int32_t(orr), int32_t(og), int32_t(ob))) {
                ++ulChromaFail;
                return;
            }
            if (bDepthFails) {
                ++ulDepthFail;
                return;
            }
        }
        uint64_t ulColor = uint64_t(_mm_cvtsi128_si64(fn_xShade(st)));
        if constexpr (bBlend) {
            const uint32_t la = uint32_t(_mm_cvtsi128_si64(fn_xLocalAlpha(st))) & 0xFF;
            const uint32_t oa = uint32_t(uint64_t(_mm_cvtsi128_si64(fn_xSource(st, F.lAlphaOther))) >> 48);
            ulColor = fn_ulBlendLanes(s, F, ulColor, fn_ulSourceAlpha(F.lAlphaKind, la, oa), p_uwColor[k]);
        }
        if (bRgbMask) p_uwColor[k] = fn_uwLanes565(ulColor);
        if constexpr (bDepth)
            if (bDepthMask) p_uwDepth[k] = uwDepth;
        ++ulOut;
    };
    if (bDepth) {
        // Four pixels' depths first; only the pixels that pass are shaded.
        // With the key on every pixel's texel is still read: a pixel failing
        // both tests counts as a key failure.
        for (int32_t k0 = 0; k0 < n; k0 += 4) {
            const int32_t m = std::min(4, n - k0);
            double a_dQ[4];
            __m128d a_xBG[4] = {}, a_xRA[4] = {};
            for (int32_t j = 0; j < 4; ++j) a_dQ[j] = q, q += dq;
            if (bIterated)
                for (int32_t j = 0; j < 4; ++j)
                    a_xBG[j] = xBG, a_xRA[j] = xRA, xBG = _mm_add_pd(xBG, xdBG), xRA = _mm_add_pd(xRA, xdRA);
            uint16_t a_uwDepth[4];
            const uint32_t ulKeep = fn_ulDepthBlock(a_dQ, m, lDepthMask, lDepthBias, p_uwDepth + k0, a_uwDepth);
            if (bChroma) {
                for (int32_t j = 0; j < m; ++j) {
                    fn_vPixel(k0 + j, a_xBG[j], a_xRA[j], a_uwDepth[j], !((ulKeep >> j) & 1));
                    stWalk.fn_vNext(k0 + j + 1);
                }
                continue;
            }
            ulDepthFail += uint32_t(m - fn_lKept(ulKeep));
            if (!bBlend && m == 4) {
                // A whole block: four 565 pixels at once, those failing the
                // depth test keep what the buffers held.
                // Two pixels a register: shaded together as one is.
                __m128i a_xPair[2];
                for (int32_t j = 0; j < 4; j += 2) {
                    if (!((ulKeep >> j) & 3)) {
                        a_xPair[j / 2] = _mm_setzero_si128();
                        stWalk.fn_vNext(k0 + j + 1);
                        stWalk.fn_vNext(k0 + j + 2);
                        continue;
                    }
                    __m128i xTex0 = _mm_setzero_si128(), xTex1 = _mm_setzero_si128();
                    int32_t f0 = 0, f1 = 0;
                    if constexpr (bTex) xTex0 = fn_xFastFetch<bBilinear, bWrap>(F, stWalk.a_st[0]);
                    if constexpr (bFog) f0 = stWalk.fn_lFog();
                    stWalk.fn_vNext(k0 + j + 1);
                    if constexpr (bTex) xTex1 = fn_xFastFetch<bBilinear, bWrap>(F, stWalk.a_st[0]);
                    if constexpr (bFog) f1 = stWalk.fn_lFog();
                    stWalk.fn_vNext(k0 + j + 2);
                    const tdstSources st = {
                        bIterated ? _mm_packs_epi32(fn_xRoundIterated32(a_xBG[j], a_xRA[j]),
                                                    fn_xRoundIterated32(a_xBG[j + 1], a_xRA[j + 1]))
                                  : _mm_setzero_si128(),
                        _mm_unpacklo_epi64(xTex0, xTex1)};
                    auto fn_xSource2 = [&](int32_t lSource) SR_LAMBDA_INLINE {
                        return lSource == 2 ? st.xTex : lSource == 1 ? xConstant2 : st.xIter;
                    };
                    const __m128i xLocalAlpha =
                        _mm_shufflehi_epi16(_mm_shufflelo_epi16(fn_xSource2(F.lAlphaLocal), 0xFF), 0xFF);
                    __m128i xColor = fn_xCombine<lColorKind>(fn_xSource2(F.lColorLocal), fn_xSource2(F.lColorOther),
                                                             xLocalAlpha);
                    if constexpr (bFog) xColor = fn_xFog2(xColor, xFog2, f0, f1);
                    a_xPair[j / 2] = xColor;
                }
                if (ulKeep == 0) continue;
                if (bRgbMask) fn_vStoreKept(p_uwColor + k0, fn_x565Of4(a_xPair[0], a_xPair[1]), ulKeep);
                if constexpr (bDepth)
                    if (bDepthMask)
                        fn_vStoreKept(p_uwDepth + k0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a_uwDepth)), ulKeep);
                ulOut += uint32_t(fn_lKept(ulKeep));
                continue;
            }
            for (int32_t j = 0; j < m; ++j) {
                if ((ulKeep >> j) & 1) fn_vPixel(k0 + j, a_xBG[j], a_xRA[j], a_uwDepth[j], false);
                stWalk.fn_vNext(k0 + j + 1);
            }
        }
    } else {
        for (int32_t k = 0; k < n;
             ++k, xBG = _mm_add_pd(xBG, xdBG), xRA = _mm_add_pd(xRA, xdRA), q += dq, stWalk.fn_vNext(k)) {
            uint16_t uwDepth = 0;
            bool bDepthFails = false;
            if constexpr (bDepth) {
                uwDepth = fn_uwBiasedDepth(q, lDepthBias);
                bDepthFails = !fn_bDepthPasses(lDepthMask, uwDepth, p_uwDepth[k]);
            }
            fn_vPixel(k, xBG, xRA, uwDepth, bDepthFails);
        }
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulChromaFail += ulChromaFail;
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

// Untextured states without key or stipple, four pixels a block: the
// block's depths first (four divisions at once), and a block wholly behind
// the depth buffer is not shaded; then two pixels a register. Every value is
// stepped one pixel after another as fn_vLaneSpan steps it, so the pixels
// are the same.
template <int32_t lColorKind, bool bDepth, bool bBlend, bool bFog>
void fn_vQuadSpan(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, int32_t x0,
                  int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstSrState& s = S.st;
    const tdstFast& F = S.stFast;
    const auto [p_uwColor, p_uwDepth, lDepthMask, lDepthBias, bRgbMask, bDepthMask] =
        fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m128i xConstant = _mm_set_epi16(int16_t(F.a_ulConstant[3]), int16_t(F.a_ulConstant[0]),
                                            int16_t(F.a_ulConstant[1]), int16_t(F.a_ulConstant[2]),
                                            int16_t(F.a_ulConstant[3]), int16_t(F.a_ulConstant[0]),
                                            int16_t(F.a_ulConstant[1]), int16_t(F.a_ulConstant[2]));
    const bool bLocalConstant = F.lColorLocal == 1, bOtherConstant = F.lColorOther == 1;
    const bool bLocalAlphaConstant = F.lAlphaLocal == 1, bOtherAlphaConstant = F.lAlphaOther == 1;
    const int32_t n = x1 - x0;
    __m128d xBG = _mm_set_pd(v[k_G], v[k_B]), xRA = _mm_set_pd(v[k_A], v[k_R]);
    const __m128d xdBG = _mm_set_pd(T.a_dDx[k_G], T.a_dDx[k_B]), xdRA = _mm_set_pd(T.a_dDx[k_A], T.a_dDx[k_R]);
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    tdstFogWalkRoom stFogWalk;
    if constexpr (bFog) stFogWalk.fn_vMake(v, T.a_dDx, n, F.p_ucFogTable);
    const __m128i xFog2 = _mm_set_epi16(0, int16_t(F.a_ulFog[0]), int16_t(F.a_ulFog[1]), int16_t(F.a_ulFog[2]), 0,
                                        int16_t(F.a_ulFog[0]), int16_t(F.a_ulFog[1]), int16_t(F.a_ulFog[2]));
    // A flat span fogged (tdstTriangle's bFlatRow), as the wide spans take
    // it: its one colour combined once, then fogged and packed once for the
    // last whole factor a whole block shared (the iterated colour of every
    // pixel is the first's, or its sign of zero, which rounds the same).
    const bool bFlatFog = bFog && !bBlend && T.bFlatRow;
    __m128i xFlatShaded = _mm_setzero_si128(), x565FlatFog = _mm_setzero_si128();
    int32_t lFlatFog = -1;
    if (bFlatFog) {
        const __m128i xIter = fn_xRoundIterated(xBG, xRA);
        xFlatShaded = fn_xCombine<lColorKind>(
            bLocalConstant ? xConstant : xIter, bOtherConstant ? xConstant : xIter,
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(bLocalAlphaConstant ? xConstant : xIter, 0xFF), 0xFF));
    }
    uint32_t ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 4) {
        const int32_t m = std::min(4, n - k0);
        __m128 a_xIter[4];
        double a_dQ[4];
        for (int32_t j = 0; j < 4; ++j) {
            a_dQ[j] = q;
            a_xIter[j] = _mm_movelh_ps(_mm_cvtpd_ps(xBG), _mm_cvtpd_ps(xRA));
            xBG = _mm_add_pd(xBG, xdBG), xRA = _mm_add_pd(xRA, xdRA), q += dq;
        }
        // The block's fog factors; where the four share one, that one in
        // every lane.
        int32_t a_lFog[4] = {};
        __m128i xBlockFog = _mm_setzero_si128();
        int32_t lBlockFog = -1;
        if constexpr (bFog) {
            lBlockFog = fn_lBlockFog<4>(*stFogWalk, k0, m);
            if (lBlockFog >= 0) {
                fn_vFogPast<4>(*stFogWalk, k0);
                xBlockFog = _mm_set1_epi16(int16_t(lBlockFog));
            } else {
                fn_vFogBlock<4>(*stFogWalk, k0, a_lFog);
            }
        }
        uint32_t ulKeep = 0xFu >> (4 - m);
        uint16_t a_uwDepth[4] = {};
        if constexpr (bDepth) {
            ulKeep = fn_ulDepthBlock(a_dQ, m, lDepthMask, lDepthBias, p_uwDepth + k0, a_uwDepth);
            ulDepthFail += uint32_t(m - fn_lKept(ulKeep));
            if (ulKeep == 0) continue;
        }
        // Pixels j and j + 1 (iterated values rounded as fn_xRoundIterated
        // rounds them), their colours and their local alphas.
        auto fn_vPair = [&](int32_t j, __m128i& xIter, __m128i& xLocalAlpha) SR_LAMBDA_INLINE {
            auto fn_xRound = [](__m128 f) SR_LAMBDA_INLINE {
                f = _mm_min_ps(_mm_max_ps(f, _mm_setzero_ps()), _mm_set1_ps(255.0f));
                return _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
            };
            xIter = _mm_packs_epi32(fn_xRound(a_xIter[j]), fn_xRound(a_xIter[j + 1]));
            const __m128i xLocal = bLocalConstant ? xConstant : xIter;
            const __m128i xOther = bOtherConstant ? xConstant : xIter;
            xLocalAlpha =
                _mm_shufflehi_epi16(_mm_shufflelo_epi16(bLocalAlphaConstant ? xConstant : xIter, 0xFF), 0xFF);
            __m128i xColor = fn_xCombine<lColorKind>(xLocal, xOther, xLocalAlpha);
            // With ADD2 the fog colour is black.
            if constexpr (bFog)
                xColor = lBlockFog >= 0 ? fn_xFogMix(xColor, xFog2, xBlockFog)
                                        : fn_xFog2(xColor, xFog2, (a_lFog[j] + 32768) >> 16, (a_lFog[j + 1] + 32768) >> 16);
            return xColor;
        };
        if (!bBlend && m == 4) {
            // A whole block: four 565 pixels at once, those failing the
            // depth test keep what the buffers held.
            __m128i x565;
            if (bFlatFog && lBlockFog >= 0) {
                if (lBlockFog != lFlatFog) {
                    lFlatFog = lBlockFog;
                    const __m128i xFogged = fn_xFogMix(xFlatShaded, xFog2, xBlockFog);
                    x565FlatFog = fn_x565Of4(xFogged, xFogged);
                }
                x565 = x565FlatFog;
            } else {
                __m128i xIter, xLocalAlpha;
                const __m128i xColor01 = fn_vPair(0, xIter, xLocalAlpha), xColor23 = fn_vPair(2, xIter, xLocalAlpha);
                x565 = fn_x565Of4(xColor01, xColor23);
            }
            if (bRgbMask) fn_vStoreKept(p_uwColor + k0, x565, ulKeep);
            if constexpr (bDepth)
                if (bDepthMask)
                    fn_vStoreKept(p_uwDepth + k0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a_uwDepth)), ulKeep);
            ulOut += uint32_t(fn_lKept(ulKeep));
            continue;
        }
        for (int32_t j = 0; j < m; j += 2) {
            if (!((ulKeep >> j) & 3)) continue;
            __m128i xIter, xLocalAlpha;
            const __m128i xColor = fn_vPair(j, xIter, xLocalAlpha);
            const uint64_t a_ulColor[2] = {uint64_t(_mm_cvtsi128_si64(xColor)),
                                           uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(xColor, xColor)))};
            for (int32_t i = 0; i < 2 && j + i < m; ++i) {
                if (!((ulKeep >> (j + i)) & 1)) continue;
                const int32_t k = k0 + j + i;
                uint64_t ulColor = a_ulColor[i];
                if constexpr (bBlend) {
                    const __m128i xOtherAlpha = bOtherAlphaConstant ? xConstant : xIter;
                    const __m128i xLa = i ? _mm_unpackhi_epi64(xLocalAlpha, xLocalAlpha) : xLocalAlpha;
                    const __m128i xOa = i ? _mm_unpackhi_epi64(xOtherAlpha, xOtherAlpha) : xOtherAlpha;
                    const uint32_t la = uint32_t(_mm_cvtsi128_si64(xLa)) & 0xFF;
                    const uint32_t oa = uint32_t(uint64_t(_mm_cvtsi128_si64(xOa)) >> 48);
                    ulColor = fn_ulBlendLanes(s, F, ulColor, fn_ulSourceAlpha(F.lAlphaKind, la, oa), p_uwColor[k]);
                }
                if (bRgbMask) p_uwColor[k] = fn_uwLanes565(ulColor);
                if constexpr (bDepth)
                    if (bDepthMask) p_uwDepth[k] = a_uwDepth[j + i];
                ++ulOut;
            }
        }
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#if defined(__x86_64__)
// The same untextured spans with 256-bit registers, for machines that have
// them (chosen when the rasteriser is made): a pixel's four channels stepped
// by one addition, four depths by one division, the round, combine and 565
// pack of a whole block at once. Every lane does what the narrower span does
// to it, in the same order, so the pixels are the same.
// Every routine down to the matching end takes the target as its own
// attribute: clang takes none from GCC's target pragma.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

// fn_xRoundIterated32 on two pixels, one a 128-bit half.
SR_INLINE __m256i fn_yRoundIterated32(__m256 f)
{
    f = _mm256_min_ps(_mm256_max_ps(f, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(f, _mm256_set1_ps(0.5f)));
}

// fn_x565Of4 of four pixels in one register (pixel j in 64-bit lane j).
SR_INLINE __m128i fn_x565Of4Wide(__m256i y)
{
    const __m256i yFields = _mm256_set1_epi64x(0x000000F800FC00F8ll);
    const __m256i yPlace = _mm256_set1_epi64x(0x0000080000400001ll);
    __m256i v = _mm256_madd_epi16(_mm256_and_si256(y, yFields), yPlace);
    v = _mm256_srli_epi32(_mm256_add_epi32(v, _mm256_srli_epi64(v, 32)), 3);
    const __m128i x =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    return _mm_packus_epi32(x, x); // every value below 2^16
}

// fn_ulDepthBlock's four-pixel rule with one division for the four.
SR_INLINE uint32_t fn_ulDepthBlockWide(__m256d yQ, int32_t lDepthMask, int32_t lDepthBias, const uint16_t* p_uwOld,
                                       uint16_t* a_uwDepth)
{
    const __m256d yOne = _mm256_set1_pd(1.0), yFar = _mm256_set1_pd(65535.0);
    const __m256d yNear = _mm256_cmp_pd(yQ, _mm256_setzero_pd(), _CMP_GT_OQ);
    __m256d yW = _mm256_blendv_pd(yFar, _mm256_div_pd(yOne, yQ), yNear);
    yW = _mm256_min_pd(_mm256_max_pd(yW, yOne), yFar);
    const __m256i yCode = _mm256_srli_epi64(_mm256_sub_epi64(_mm256_castpd_si256(yW), _mm256_castpd_si256(yOne)), 40);
    const __m128i xNew =
        _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(yCode, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    return fn_ulDepthTest4(xNew, lDepthMask, lDepthBias, p_uwOld, a_uwDepth);
}

// The constant colour as four pixels' lanes.
SR_INLINE __m256i fn_yConstant4(const tdstFast& F)
{
    return _mm256_set1_epi64x(F.llConstantLanes);
}

// The lane steps that differ between register widths, for the routines
// written once for both (softraster_blend.inl): a pixel's four channels (a
// 64-bit lane) all equal to its alpha, 16-bit lanes interleaved, multiplied
// and added in pairs, packed from 32 bits.
SR_INLINE __m256i fn_vAlphaOf(__m256i y) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(y, 0xFF), 0xFF); }
SR_INLINE __m256i fn_vUnpackLo16(__m256i a, __m256i b) { return _mm256_unpacklo_epi16(a, b); }
SR_INLINE __m256i fn_vUnpackHi16(__m256i a, __m256i b) { return _mm256_unpackhi_epi16(a, b); }
SR_INLINE __m256i fn_vMultiplyAdd16(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
SR_INLINE __m256i fn_vPack32(__m256i a, __m256i b) { return _mm256_packs_epi32(a, b); }

// A span's first two exact points, its first pixel and pixel lNext (the
// last, or a sub-span on): unit 0's texture coordinates there (bTex,
// fn_stTexAt's rule) and the fog table's factors (fn_lFogAt's) worked out
// together, the four divisions as one, each lane the scalar rule's own
// steps.
struct tdstShortEnds {
    tdstTexEnd a_stTex[2];
    int32_t a_lFog[2];
};
template <bool bTex>
SR_INLINE void fn_vShortEnds(const double* v, const double* d, int32_t lNext, const uint8_t* a_ucFogTable,
                             tdstShortEnds& st)
{
    const double dk = double(lNext);
    const __m256d yK = _mm256_set_pd(dk, 0.0, dk, 0.0);
    // Unit 0's q at both points (lanes 0 and 1), the vertices' q (2 and 3).
    const __m256d yQ = _mm256_add_pd(_mm256_set_pd(v[k_Q], v[k_Q], v[k_Q0], v[k_Q0]),
                                     _mm256_mul_pd(_mm256_set_pd(d[k_Q], d[k_Q], d[k_Q0], d[k_Q0]), yK));
    const __m256d yInverse = _mm256_div_pd(_mm256_set1_pd(1.0), yQ);
    if constexpr (bTex) {
        // s and t (lanes 0 and 1, 2 and 3) times 1/q, 0 where q is 0.
        const __m256d yInvQ = _mm256_and_pd(yInverse, _mm256_cmp_pd(yQ, _mm256_setzero_pd(), _CMP_NEQ_UQ));
        const __m256d yST = _mm256_mul_pd(_mm256_add_pd(_mm256_set_pd(v[k_T0], v[k_T0], v[k_S0], v[k_S0]),
                                                        _mm256_mul_pd(_mm256_set_pd(d[k_T0], d[k_T0], d[k_S0], d[k_S0]), yK)),
                                          _mm256_permute4x64_pd(yInvQ, 0x44));
        const __m256d yAbs = _mm256_andnot_pd(_mm256_set1_pd(-0.0), yST);
        const int32_t lFinite = _mm256_movemask_pd(_mm256_cmp_pd(yAbs, _mm256_set1_pd(HUGE_VAL), _CMP_LT_OQ));
        const __m256d yCut = _mm256_min_pd(_mm256_max_pd(yST, _mm256_set1_pd(-k_dTexLimit)), _mm256_set1_pd(k_dTexLimit));
        // fn_llRound: floor(x + 1/2), whole values below 2^51 taken from the
        // bits of their sum with 2^52 + 2^51.
        const __m256d yMagic = _mm256_set1_pd(6755399441055744.0);
        const __m256d yFloor = _mm256_floor_pd(_mm256_add_pd(_mm256_mul_pd(yCut, _mm256_set1_pd(65536.0)), _mm256_set1_pd(0.5)));
        alignas(32) int64_t a_ll[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a_ll), _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(yFloor, yMagic)),
                                                                             _mm256_castpd_si256(yMagic)));
        for (int32_t i = 0; i < 2; ++i) {
            const bool bValid = ((lFinite >> i) & 5) == 5;
            st.a_stTex[i] = bValid ? tdstTexEnd{a_ll[i], a_ll[i + 2], true} : tdstTexEnd{0, 0, false};
        }
    }
    if (a_ucFogTable) {
        const __m256d yW = _mm256_blendv_pd(_mm256_set1_pd(HUGE_VAL), yInverse,
                                            _mm256_cmp_pd(yQ, _mm256_setzero_pd(), _CMP_GT_OQ));
        alignas(32) double a_dW[4];
        _mm256_store_pd(a_dW, yW);
        for (int32_t i = 0; i < 2; ++i)
            st.a_lFog[i] = int32_t(fn_llRound(fn_dFogFactor(a_ucFogTable, a_dW[i + 2]) * 65536.0));
    }
}

// Whether the table's fog leaves every pixel of a span as it is (a factor
// of 0 mixes every lane back to itself, so such a span draws as unfogged),
// by the depths fn_vSettleFogDepths kept.
SR_INLINE bool fn_bSpanUnfogged(const tdstFast& F, const double* v, const double* d, int32_t n)
{
    if (F.lUnfogged != k_lFogFromQ) return F.lUnfogged == k_lFogAlways;
    const double qFrom = F.dUnfoggedQ;
    return v[k_Q] >= qFrom && v[k_Q] + d[k_Q] * double(n - 1) >= qFrom;
}

// The table's last factor where it holds at every pixel of a span, -1 where
// it may not or there is no table.
SR_INLINE int32_t fn_lSpanFarFog(const tdstFast& F, const double* v, const double* d, int32_t n)
{
    if (F.lFarFog != k_lFogFromQ) return F.lFarFog == k_lFogAlways ? F.lLastFog : -1;
    const double qTo = F.dFarQ;
    return v[k_Q] <= qTo && v[k_Q] + d[k_Q] * double(n - 1) <= qTo ? F.lLastFog : -1;
}

// A walk whose factor holds from its first pixel to its last: no exact
// points on the way (F stays put with dF 0).
SR_INLINE void fn_vFogWalkHeld(const double* v, const double* d, int32_t n, const uint8_t* a_ucFogTable,
                               int32_t lFactor, tdstFogWalkRoom& stFogWalk)
{
    const int32_t a_lFog[2] = {lFactor << 16, lFactor << 16};
    stFogWalk.fn_vMake(v, d, n, a_ucFogTable, nullptr, a_lFog);
    tdstFogWalk& w = *stFogWalk;
    // Past any block's end (a span of one pixel already has none).
    if (w.lEnd >= 0) w.lEnd = w.lSharedUntil = INT32_MAX / 2;
}

// The fog's walk of a span, its first two exact points by fn_vShortEnds:
// the two divisions, one after the other, were most of a span's start.
// lFar is fn_lSpanFarFog's (-1 without a table).
SR_INLINE void fn_vFogWalkOf(const double* v, const double* d, int32_t n, const uint8_t* a_ucFogTable, int32_t lFar,
                             tdstFogWalkRoom& stFogWalk)
{
    if (!a_ucFogTable) {
        stFogWalk.fn_vMake(v, d, n, a_ucFogTable);
        return;
    }
    if (lFar >= 0) return fn_vFogWalkHeld(v, d, n, a_ucFogTable, lFar, stFogWalk);
    tdstShortEnds st = {};
    fn_vShortEnds<false>(v, d, std::min(k_lSubSpan, n - 1), a_ucFogTable, st);
    stFogWalk.fn_vMake(v, d, n, a_ucFogTable, nullptr, st.a_lFog);
}

// The texture's walk of a span and, with bFog, the fog's, their first two
// exact points by fn_vShortEnds. lFar is fn_lSpanFarFog's (-1 without fog
// or a table).
SR_INLINE tdstWalk<true, false, false> fn_stTexWalkOf(const double* v, const double* d, int32_t n,
                                                     const uint8_t* a_ucFogTable, bool bFog, int32_t lFar,
                                                     tdstFogWalkRoom& stFogWalk)
{
    tdstShortEnds st;
    fn_vShortEnds<true>(v, d, std::min(k_lSubSpan, n - 1), bFog && lFar < 0 ? a_ucFogTable : nullptr, st);
    if (lFar >= 0)
        fn_vFogWalkHeld(v, d, n, a_ucFogTable, lFar, stFogWalk);
    else if (bFog)
        stFogWalk.fn_vMake(v, d, n, a_ucFogTable, nullptr, st.a_lFog);
    return tdstWalk<true, false, false>(v, d, n, nullptr, st.a_stTex, nullptr);
}

// fn_vFogBlock's factors in one register, pixel j's in 32-bit lane j (of
// lBlock, 4 or 8): stored a lane at a time and read back whole, they
// stalled every block.
template <int32_t lBlock>
SR_INLINE __m256i fn_yFogBlock(tdstFogWalk& w, int32_t k0)
{
    if (!w.a_ucFog) {
        alignas(32) int32_t a_lF[8] = {};
        fn_vFogBlock<lBlock>(w, k0, a_lF);
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(a_lF));
    }
    const __m256i yLane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    __m256i y = _mm256_add_epi32(_mm256_set1_epi32(w.F), _mm256_mullo_epi32(_mm256_set1_epi32(w.dF), yLane));
    const int32_t lEnd = w.lEnd;
    if (lEnd > k0 && lEnd < k0 + lBlock)
        y = _mm256_blendv_epi8(y, _mm256_set1_epi32(w.lFogEnd), _mm256_cmpeq_epi32(yLane, _mm256_set1_epi32(lEnd - k0)));
    fn_vFogPast<lBlock>(w, k0);
    return y;
}

// A block's fog: the one whole factor its pixels share where bShared asks
// for it and there is one (fn_lBlockFog), the walk then on past the block;
// otherwise -1, and each pixel's factor in yFactors (fn_yFogBlock).
template <int32_t lBlock>
SR_INLINE int32_t fn_lFogOfBlock(tdstFogWalk& w, int32_t k0, int32_t m, bool bShared, __m256i& yFactors)
{
    // A block wholly before the end of a sub-span sharing one factor: F is
    // left behind, as that end sets it on arrival and nothing before reads it.
    if (bShared && k0 + lBlock < w.lSharedUntil) return w.lSharedFog;
    const int32_t f = bShared ? fn_lBlockFog<lBlock>(w, k0, m) : -1;
    if (f >= 0)
        fn_vFogPast<lBlock>(w, k0);
    else
        yFactors = fn_yFogBlock<lBlock>(w, k0);
    return f;
}

// A block's iterated colours rounded, pixel j in 64-bit lane j: pixels 0
// and 2 in the first register's halves, 1 and 3 in the second's, so the
// pack leaves them in order.
SR_INLINE __m256i fn_yIterated4(const __m128* a_xIter)
{
    return _mm256_packs_epi32(fn_yRoundIterated32(_mm256_set_m128(a_xIter[2], a_xIter[0])),
                              fn_yRoundIterated32(_mm256_set_m128(a_xIter[3], a_xIter[1])));
}

// A flat span's one colour, rounded, as a block's (bFlatRow): the face's
// own where the whole face is.
SR_INLINE __m256i fn_yFlat4(const tdstTriangle& T, __m256d yColor)
{
    if (T.bFlatFace) return _mm256_set1_epi64x(T.llFlatLanes);
    const __m128 x = _mm256_cvtpd_ps(yColor);
    const __m128 a_x[4] = {x, x, x, x};
    return fn_yIterated4(a_x);
}

// The depths of a block's first m pixels at k0 (a whole block by one
// division); bit j set where pixel j passes.
SR_INLINE uint32_t fn_ulDepthBlockOf(const tdstSpanOut& stOut, int32_t k0, const double* a_dQ, int32_t m,
                                     uint16_t* a_uwDepth)
{
    if (m < 4) return fn_ulDepthBlock(a_dQ, m, stOut.lDepthMask, stOut.lDepthBias, stOut.p_uwDepth + k0, a_uwDepth);
    return fn_ulDepthBlockWide(_mm256_set_pd(a_dQ[3], a_dQ[2], a_dQ[1], a_dQ[0]), stOut.lDepthMask, stOut.lDepthBias,
                               stOut.p_uwDepth + k0, a_uwDepth);
}

// A block's first m pixels passing the depth test (all of them without it),
// their depth codes in a_uwDepth; failures counted in ulDepthFail.
template <bool bDepth>
SR_INLINE uint32_t fn_ulDepthKept(const tdstSpanOut& stOut, int32_t k0, const double* a_dQ, int32_t m,
                                  uint16_t* a_uwDepth, uint32_t& ulDepthFail)
{
    if constexpr (!bDepth) return 0xFu >> (4 - m);
    const uint32_t ulKeep = fn_ulDepthBlockOf(stOut, k0, a_dQ, m, a_uwDepth);
    ulDepthFail += uint32_t(m - fn_lKept(ulKeep));
    return ulKeep;
}

// A block's first m pixels stored at k0 where bit j of ulKeep is set, as the
// state's masks allow.
template <bool bDepth>
SR_INLINE void fn_vStoreBlock(const tdstSpanOut& stOut, int32_t k0, int32_t m, __m128i x565, const uint16_t* a_uwDepth,
                              uint32_t ulKeep)
{
    if (m == 4) {
        // Pixels failing the depth test keep what the buffers held.
        if (stOut.bRgbMask) fn_vStoreKept(stOut.p_uwColor + k0, x565, ulKeep);
        if constexpr (bDepth)
            if (stOut.bDepthMask)
                fn_vStoreKept(stOut.p_uwDepth + k0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a_uwDepth)),
                              ulKeep);
        return;
    }
    // The span's last pixels: nothing written past its end.
    alignas(8) uint16_t a_uw565[4];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(a_uw565), x565);
    for (int32_t j = 0; j < m; ++j) {
        if (!((ulKeep >> j) & 1)) continue;
        if (stOut.bRgbMask) stOut.p_uwColor[k0 + j] = a_uw565[j];
        if constexpr (bDepth)
            if (stOut.bDepthMask) stOut.p_uwDepth[k0 + j] = a_uwDepth[j];
    }
}

// The 565 pixels of a block (pixel j in 16-bit lane j of the low half) as
// fn_vSrExpand565 widens them: blue, green and red 16-bit lanes, pixel j in
// 64-bit lane j. Each field is moved to the top of its lane and widened by a
// high product: (v5 x 33) >> 2 and (v6 x 65) >> 4.
SR_INLINE __m256i fn_yExpand565Wide(__m128i x565)
{
    const __m256i yRepeat = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 8, 9, 8, 9, 8, 9, -1, -1, 0, 1, 0, 1, 0, 1, -1,
                                             -1, 8, 9, 8, 9, 8, 9, -1, -1);
    const __m256i y = _mm256_shuffle_epi8(_mm256_cvtepu16_epi64(x565), yRepeat);
    const __m256i yField = _mm256_and_si256(_mm256_mullo_epi16(y, _mm256_set1_epi64x(0x0000000100010800ll)),
                                            _mm256_set1_epi64x(0x0000F80007E0F800ll));
    return _mm256_mulhi_epu16(yField, _mm256_set1_epi64x(0x0000010820800108ll));
}

// The 565 pixels under a block's first m pixels (no more than the span's).
SR_INLINE __m128i fn_x565Under4(const tdstSpanOut& stOut, int32_t k0, int32_t m)
{
    if (m == 4) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(stOut.p_uwColor + k0));
    alignas(8) uint16_t a_uwUnder[4] = {};
    for (int32_t j = 0; j < m; ++j) a_uwUnder[j] = stOut.p_uwColor[k0 + j];
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a_uwUnder));
}

// fn_vBlendFactor, fn_vSourceAlpha and fn_vBlend of 256-bit lanes.
namespace lanes256 {
#include "softraster_blend.inl"
}
using lanes256::fn_vBlend;
using lanes256::fn_vBlendFactor;
using lanes256::fn_vSourceAlpha;

// The fog colour's lanes, alpha 0 (black with ADD2), four pixels.
SR_INLINE __m256i fn_yFogLanes(const tdstFast& F)
{
    return _mm256_set1_epi64x(F.llFogLanes);
}

// The fog of a pixel's lanes as fn_vLaneSpan mixes it, in 16-bit lanes:
// (c (255 - f) + fog f + 127) / 255, each product and the sum below 2^16,
// the division by a high product: floor((x + 127) / 255) = ((x + 128) x
// 257) >> 16 for every x up to 255 x 255. yF is each lane's whole factor.
SR_INLINE __m256i fn_yFogMix(__m256i yShaded, __m256i yFog, __m256i yF)
{
    const __m256i x = _mm256_add_epi16(_mm256_mullo_epi16(yShaded, _mm256_sub_epi16(_mm256_set1_epi16(255), yF)),
                                       _mm256_mullo_epi16(yFog, yF));
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// The fog of four pixels, f pixel j's whole factor from its 1/65536ths in
// xFog: rounded, it is the high half of each 32-bit lane plus 32768, spread
// to that pixel's four lanes.
SR_INLINE __m256i fn_yFog4(__m256i yShaded, __m256i yFog, __m128i xFog)
{
    const __m256i yRounded = _mm256_cvtepu32_epi64(_mm_add_epi32(xFog, _mm_set1_epi32(32768)));
    const __m256i yHigh = _mm256_setr_epi8(2, 3, 2, 3, 2, 3, 2, 3, 10, 11, 10, 11, 10, 11, 10, 11, 2, 3, 2, 3, 2, 3, 2,
                                           3, 10, 11, 10, 11, 10, 11, 10, 11);
    return fn_yFogMix(yShaded, yFog, _mm256_shuffle_epi8(yRounded, yHigh));
}

// A span whose pixels all take one colour (x565, the block's four alike):
// only the depth test and the writes are left to do.
template <bool bDepth>
SR_INLINE void fn_vOneColourSpanWide(const tdstSpanOut& stOut, const tdstTriangle& T, const double* v, int32_t n,
                                    __m128i x565, tdstSrStats& stStats)
{
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    uint32_t ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 4) {
        const int32_t m = std::min(4, n - k0);
        double a_dQ[4];
        fn_vBlockOfQ<4>(q, dq, a_dQ);
        alignas(8) uint16_t a_uwDepth[4] = {};
        const uint32_t ulKeep = fn_ulDepthKept<bDepth>(stOut, k0, a_dQ, m, a_uwDepth, ulDepthFail);
        if (ulKeep == 0) continue;
        fn_vStoreBlock<bDepth>(stOut, k0, m, x565, a_uwDepth, ulKeep);
        ulOut += uint32_t(fn_lKept(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

// The table's fog at 255 mixes every colour to the fog's own: the shaded
// colour's product with 255 - 255 is 0 whatever the colour.
SR_INLINE __m128i fn_x565FullyFoggedWide(const tdstFast& F)
{
    return fn_x565Of4Wide(fn_yFogMix(_mm256_setzero_si256(), fn_yFogLanes(F), _mm256_set1_epi16(255)));
}

// fn_vQuadSpan, a block of four pixels in one register: the colour combine,
// fog and blend of the whole block at once.
// A block's colours are read only where the span is not flat, which the
// compiler cannot follow: its note on them is left out.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <int32_t lColorKind, bool bDepth, bool bBlend, bool bFog>
void fn_vQuadSpanWide(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                      int32_t x0, int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstFast& F = S.stFast;
    if constexpr (bFog)
        if (fn_bSpanUnfogged(F, v, T.a_dDx, x1 - x0))
            return fn_vQuadSpanWide<lColorKind, bDepth, bBlend, false>(S, T, stTarget, y, x0, x1, v, stStats);
    const tdstSpanOut stOut = fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m256i yConstant = fn_yConstant4(F);
    const bool bLocalConstant = F.lColorLocal == 1, bOtherConstant = F.lColorOther == 1;
    const bool bLocalAlphaConstant = F.lAlphaLocal == 1, bOtherAlphaConstant = F.lAlphaOther == 1;
    const int32_t n = x1 - x0;
    // Blue, green, red, alpha: the lanes' order.
    __m256d yColor = _mm256_set_pd(v[k_A], v[k_R], v[k_G], v[k_B]);
    const __m256d ydColor = _mm256_loadu_pd(T.a_dColorStep);
    const bool bFlat = T.bFlatRow;
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    auto fn_yShade = [&](__m256i yIter) SR_LAMBDA_INLINE {
        __m256i yShaded;
        fn_vCombineLanes<lColorKind>(yShaded, bLocalConstant ? yConstant : yIter, bOtherConstant ? yConstant : yIter,
                                     fn_vAlphaOf(bLocalAlphaConstant ? yConstant : yIter));
        return yShaded;
    };
    // A flat span is rounded and combined once; without fog or blend, packed once too.
    const __m256i yFlatIter = bFlat ? fn_yFlat4(T, yColor) : _mm256_setzero_si256();
    const __m256i yFlatShaded = bFlat ? fn_yShade(yFlatIter) : _mm256_setzero_si256();
    const __m256i yFog = fn_yFogLanes(F);
    // Without a blend reading the pixels under it, a flat span draws one
    // colour, fogged where the table's fog holds one factor along it; any
    // span does at a factor of 255.
    const int32_t lFar = bFog ? fn_lSpanFarFog(F, v, T.a_dDx, n) : -1;
    if constexpr (!bBlend) {
        if (!bFog && bFlat) return fn_vOneColourSpanWide<bDepth>(stOut, T, v, n, fn_x565Of4Wide(yFlatShaded), stStats);
        if (lFar == 255) return fn_vOneColourSpanWide<bDepth>(stOut, T, v, n, fn_x565FullyFoggedWide(F), stStats);
        if (lFar >= 0 && bFlat)
            return fn_vOneColourSpanWide<bDepth>(
                stOut, T, v, n, fn_x565Of4Wide(fn_yFogMix(yFlatShaded, yFog, _mm256_set1_epi16(int16_t(lFar)))),
                stStats);
    }
    tdstFogWalkRoom stFogWalk;
    if constexpr (bFog) fn_vFogWalkOf(v, T.a_dDx, n, F.p_ucFogTable, lFar, stFogWalk);
    // A flat span's fogged colour, packed, for the last whole factor a block
    // shared: the factor moves slowly along a row, often not at all.
    int32_t lFlatFog = -1;
    __m128i x565FlatFog = _mm_setzero_si128();
    const int32_t lBlendSrc = S.st.a_lBlend[0], lBlendDst = S.st.a_lBlend[1];
    uint32_t ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 4) {
        const int32_t m = std::min(4, n - k0);
        __m128 a_xIter[4];
        double a_dQ[4];
        fn_vBlockOfQ<4>(q, dq, a_dQ);
        if (!bFlat)
            for (int32_t j = 0; j < 4; ++j) a_xIter[j] = _mm256_cvtpd_ps(yColor), yColor = _mm256_add_pd(yColor, ydColor);
        __m256i yFogBlock = _mm256_setzero_si256();
        int32_t lBlockFog = -1;
        if constexpr (bFog) lBlockFog = fn_lFogOfBlock<4>(*stFogWalk, k0, m, bFlat && !bBlend, yFogBlock);
        const __m128i xFogBlock = _mm256_castsi256_si128(yFogBlock);
        alignas(8) uint16_t a_uwDepth[4] = {};
        const uint32_t ulKeep = fn_ulDepthKept<bDepth>(stOut, k0, a_dQ, m, a_uwDepth, ulDepthFail);
        if (ulKeep == 0) continue;
        __m128i x565;
        if (bFog && lBlockFog >= 0) {
            if (lBlockFog != lFlatFog) {
                lFlatFog = lBlockFog;
                x565FlatFog = fn_x565Of4Wide(fn_yFogMix(yFlatShaded, yFog, _mm256_set1_epi16(int16_t(lBlockFog))));
            }
            x565 = x565FlatFog;
        } else {
            const __m256i yIter = bFlat ? yFlatIter : fn_yIterated4(a_xIter);
            __m256i yShaded = bFlat ? yFlatShaded : fn_yShade(yIter);
            if constexpr (bFog) yShaded = fn_yFog4(yShaded, yFog, xFogBlock);
            if constexpr (bBlend) {
                const __m256i yDst = fn_yExpand565Wide(fn_x565Under4(stOut, k0, m));
                const __m256i yAlpha = fn_vSourceAlpha(F.lAlphaKind, fn_vAlphaOf(bLocalAlphaConstant ? yConstant : yIter),
                                                       fn_vAlphaOf(bOtherAlphaConstant ? yConstant : yIter));
                yShaded = fn_vBlend(yShaded, yDst, fn_vBlendFactor(lBlendSrc, yShaded, yAlpha, yDst),
                                    fn_vBlendFactor(lBlendDst, yShaded, yAlpha, yDst));
            }
            x565 = fn_x565Of4Wide(yShaded);
        }
        fn_vStoreBlock<bDepth>(stOut, k0, m, x565, a_uwDepth, ulKeep);
        ulOut += uint32_t(fn_lKept(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#pragma GCC diagnostic pop

// fn_vLaneSpan's textured states, four pixels a block: the four points'
// texels (each axis wrapped or clamped in lanes) at once. Bilinear: the
// texel squares and fractions, the texels a pair a load (gathered where a
// square's edge wraps or clamps), the filter two pixels a register; the
// filter's sums are fn_ulBilinearSplit's. The points are the walk's own
// (exact ends, whole-number steps). The fog after the combine and before
// the blend. The key, the blend and the masks take the block's pixels at
// once; a pixel failing key and depth counts as a key failure.
template <int32_t lColorKind, bool bDepth, bool bBilinear, bool bBlend, bool bChroma>
void fn_vTexSpanWide(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                     int32_t x0, int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstFast& F = S.stFast;
    const tdstSpanOut stOut = fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m256i yConstant = fn_yConstant4(F);
    const bool bIterated = F.bIterated;
    const int32_t n = x1 - x0;
    __m256d yColor = _mm256_set_pd(v[k_A], v[k_R], v[k_G], v[k_B]);
    const __m256d ydColor = _mm256_loadu_pd(T.a_dColorStep);
    const bool bFlat = T.bFlatRow;
    const __m256i yFlatIter = bIterated && bFlat ? fn_yFlat4(T, yColor) : _mm256_setzero_si256();
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    // The fog: a walk of its own on the same sub-spans, chosen at run time
    // (a second set of these spans would take as long to compile as the
    // first).
    const bool bFog = F.bFog && !fn_bSpanUnfogged(F, v, T.a_dDx, n);
    const int32_t lFar = bFog ? fn_lSpanFarFog(F, v, T.a_dDx, n) : -1;
    // At a factor of 255 the texels cannot show where neither the key nor a
    // blend reads them.
    if constexpr (!bBlend && !bChroma)
        if (lFar == 255) return fn_vOneColourSpanWide<bDepth>(stOut, T, v, n, fn_x565FullyFoggedWide(F), stStats);
    tdstFogWalkRoom stFogWalk;
    tdstWalk<true, false, false> stWalk = fn_stTexWalkOf(v, T.a_dDx, n, F.p_ucFogTable, bFog, lFar, stFogWalk);
    tdstTexWalk& stTex = stWalk.a_st[0];
    // The level: bilinear, (X >> lShift) - 32768 as one shift of X less
    // 32768 << lShift, taken from the low 32 bits of a logical shift (lShift
    // + 16 <= 32, so they are the arithmetic shift's); x lanes first, then y.
    const __m256i yHalf = bBilinear ? _mm256_set1_epi64x(F.llHalfTexel) : _mm256_setzero_si256();
    const __m128i xWhole = _mm_cvtsi32_si128(F.lShift + 16), xFraction = _mm_cvtsi32_si128(F.lShift + 8);
    const __m256i yLast = _mm256_setr_epi32(F.lWidth - 1, F.lWidth - 1, F.lWidth - 1, F.lWidth - 1,
                                            F.lHeight - 1, F.lHeight - 1, F.lHeight - 1, F.lHeight - 1);
    const int32_t lClampS = F.bClampS ? -1 : 0, lClampT = F.bClampT ? -1 : 0;
    const __m256i yClamp = _mm256_setr_epi32(lClampS, lClampS, lClampS, lClampS, lClampT, lClampT, lClampT, lClampT);
    const __m256i yRow = _mm256_setr_epi32(0, 0, 0, 0, F.lWidthLog2, F.lWidthLog2, F.lWidthLog2, F.lWidthLog2);
    const __m256i yOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const long long* p_llTexels = reinterpret_cast<const long long*>(F.p_ulTexels);
    const tdstKeyLanes& stKey = F.stKey;
    const __m256i yKey = _mm256_set1_epi64x(stKey.llKey), yRgb = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    const __m256i yRangeMin = _mm256_set1_epi64x(stKey.llRangeMin), yRangeMax = _mm256_set1_epi64x(stKey.llRangeMax);
    const int32_t lBlendSrc = S.st.a_lBlend[0], lBlendDst = S.st.a_lBlend[1];
    const __m256i yFog = fn_yFogLanes(F);
    uint32_t ulChromaFail = 0, ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 4) {
        const int32_t m = std::min(4, n - k0);
        __m128 a_xIter[4] = {};
        double a_dQ[4];
        fn_vBlockOfQ<4>(q, dq, a_dQ);
        if (bIterated && !bFlat)
            for (int32_t j = 0; j < 4; ++j) a_xIter[j] = _mm256_cvtpd_ps(yColor), yColor = _mm256_add_pd(yColor, ydColor);
        const uint32_t ulValid = 0xFu >> (4 - m);
        uint32_t ulPass = ulValid;
        alignas(8) uint16_t a_uwDepth[4] = {};
        if constexpr (bDepth) ulPass = fn_ulDepthBlockOf(stOut, k0, a_dQ, m, a_uwDepth);
        // The block's points: (S, T) of pixels 0 and 1, then 2 and 3, stepped
        // from pixel 0's; the span's last pixel is an exact end of its own.
        const __m128i xST = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&stTex.S));
        const __m128i xStep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&stTex.dS));
        const __m128i xST1 = _mm_add_epi64(xST, xStep), xStep2 = _mm_add_epi64(xStep, xStep);
        __m256i yST01 = _mm256_set_m128i(xST1, xST), yST23 = _mm256_set_m128i(_mm_add_epi64(xST1, xStep2),
                                                                               _mm_add_epi64(xST, xStep2));
        __m256i yValid = _mm256_set1_epi64x(stTex.bValid ? -1 : 0);
        const int32_t lEnd = stWalk.lEnd;
        if (__builtin_expect(lEnd > k0 && lEnd < k0 + 4, 0)) {
            alignas(32) int64_t a_llST[8], a_llValid[4];
            _mm256_store_si256(reinterpret_cast<__m256i*>(a_llST), yST01);
            _mm256_store_si256(reinterpret_cast<__m256i*>(a_llST + 4), yST23);
            _mm256_store_si256(reinterpret_cast<__m256i*>(a_llValid), yValid);
            const int32_t e = lEnd - k0;
            a_llST[2 * e] = stTex.stEnd.S, a_llST[2 * e + 1] = stTex.stEnd.T;
            a_llValid[e] = stTex.stEnd.bValid ? -1 : 0;
            yST01 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a_llST));
            yST23 = _mm256_load_si256(reinterpret_cast<const __m256i*>(a_llST + 4));
            yValid = _mm256_load_si256(reinterpret_cast<const __m256i*>(a_llValid));
        }
        // On to the next block: whole-number steps inside a sub-span.
        if (lEnd > k0 + 4)
            stTex.S += 4 * stTex.dS, stTex.T += 4 * stTex.dT;
        else if (lEnd == k0 + 4)
            stWalk.fn_vNext(lEnd);
        // The block's fog factors, or the one they share.
        __m256i yFogBlock = _mm256_setzero_si256();
        const int32_t lBlockFog = bFog ? fn_lFogOfBlock<4>(*stFogWalk, k0, m, true, yFogBlock) : -1;
        const __m128i xFogBlock = _mm256_castsi256_si128(yFogBlock);
        // Without the key a block wholly behind the depth buffer is not
        // shaded; with it every pixel's key test still counts.
        if (!bChroma && (ulPass & ulValid) == 0) {
            ulDepthFail += uint32_t(m);
            continue;
        }
        // Points' texels (bilinear: squares' upper-left texels) and
        // fractions, x0..x3 then y0..y3.
        auto fn_yLanes = [&](__m128i xShift) SR_LAMBDA_INLINE {
            const __m256i a = _mm256_srl_epi64(_mm256_sub_epi64(yST01, yHalf), xShift);
            const __m256i b = _mm256_srl_epi64(_mm256_sub_epi64(yST23, yHalf), xShift);
            return _mm256_permutevar8x32_epi32(_mm256_blend_epi32(a, _mm256_slli_epi64(b, 32), 0xAA), yOrder);
        };
        auto fn_yAddress = [&](__m256i a) SR_LAMBDA_INLINE {
            const __m256i yClamped = _mm256_min_epi32(_mm256_max_epi32(a, _mm256_setzero_si256()), yLast);
            return _mm256_sllv_epi32(_mm256_blendv_epi8(_mm256_and_si256(a, yLast), yClamped, yClamp), yRow);
        };
        const __m256i yStart = fn_yLanes(xWhole);
        __m256i yTex;
        if constexpr (!bBilinear) {
            const __m256i yAt = fn_yAddress(yStart);
            const __m128i xAt = _mm_add_epi32(_mm256_castsi256_si128(yAt), _mm256_extracti128_si256(yAt, 1));
            // Four loads: quicker than a gather on the machines measured.
            alignas(16) int32_t a_l[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(a_l), xAt);
            auto fn_xTwo = [&](int32_t a, int32_t b) SR_LAMBDA_INLINE {
                return _mm_insert_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p_llTexels + a_l[a])),
                                        p_llTexels[a_l[b]], 1);
            };
            yTex = _mm256_and_si256(_mm256_set_m128i(fn_xTwo(2, 3), fn_xTwo(0, 1)), yValid);
        } else {
            const __m256i yFraction = _mm256_and_si256(fn_yLanes(xFraction), _mm256_set1_epi32(0xFF));
            const __m256i yNear = fn_yAddress(yStart),
                          yFar = fn_yAddress(_mm256_add_epi32(yStart, _mm256_set1_epi32(1)));
            const __m128i xI0 = _mm256_castsi256_si128(yNear), xJ0 = _mm256_extracti128_si256(yNear, 1);
            const __m128i xI1 = _mm256_castsi256_si128(yFar), xJ1 = _mm256_extracti128_si256(yFar, 1);
            const __m128i xA = _mm_add_epi32(xJ0, xI0), xB = _mm_add_epi32(xJ0, xI1);
            const __m128i xC = _mm_add_epi32(xJ1, xI0), xD = _mm_add_epi32(xJ1, xI1);
            // Pixels 0 and 2 in one register's halves, 1 and 3 in another's: the
            // squares' upper (yAB..) and lower (yCD..) texel pairs side by side.
            __m256i yAB02, yAB13, yCD02, yCD13;
            const __m128i xOne = _mm_set1_epi32(1);
            if (__builtin_expect(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(xB, _mm_add_epi32(xA, xOne)),
                                                                 _mm_cmpeq_epi32(xD, _mm_add_epi32(xC, xOne)))) ==
                                     0xFFFF,
                                 1)) {
                // Every square's right texels next to its left ones: a load a pair.
                alignas(32) int32_t a_l[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(a_l), _mm256_set_m128i(xC, xA));
                auto fn_yPairs = [&](int32_t a, int32_t b) SR_LAMBDA_INLINE {
                    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p_llTexels + a_l[b]),
                                               reinterpret_cast<const __m128i*>(p_llTexels + a_l[a]));
                };
                const __m256i yInterleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1,
                                                             8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
                yAB02 = _mm256_shuffle_epi8(fn_yPairs(0, 2), yInterleave);
                yAB13 = _mm256_shuffle_epi8(fn_yPairs(1, 3), yInterleave);
                yCD02 = _mm256_shuffle_epi8(fn_yPairs(4, 6), yInterleave);
                yCD13 = _mm256_shuffle_epi8(fn_yPairs(5, 7), yInterleave);
            } else {
                const __m256i yA = _mm256_i32gather_epi64(p_llTexels, xA, 8);
                const __m256i yB = _mm256_i32gather_epi64(p_llTexels, xB, 8);
                const __m256i yC = _mm256_i32gather_epi64(p_llTexels, xC, 8);
                const __m256i yD = _mm256_i32gather_epi64(p_llTexels, xD, 8);
                yAB02 = _mm256_unpacklo_epi16(yA, yB), yAB13 = _mm256_unpackhi_epi16(yA, yB);
                yCD02 = _mm256_unpacklo_epi16(yC, yD), yCD13 = _mm256_unpackhi_epi16(yC, yD);
            }
            // Weights 256 - f and f in each 32-bit lane, a pixel's across its
            // 128-bit half, in the same order.
            const __m256i yWeight = _mm256_sub_epi32(
                _mm256_add_epi32(_mm256_slli_epi32(yFraction, 16), _mm256_set1_epi32(256)), yFraction);
            auto fn_yPick = [&](int32_t a, int32_t b) SR_LAMBDA_INLINE {
                return _mm256_permutevar8x32_epi32(yWeight, _mm256_setr_epi32(a, a, a, a, b, b, b, b));
            };
            const __m256i yWx02 = fn_yPick(0, 2), yWx13 = fn_yPick(1, 3), yWy02 = fn_yPick(4, 6),
                          yWy13 = fn_yPick(5, 7);
            // Across less 32768 (each then fits 16 bits signed), down by a second
            // multiply-add, 2^23 given back with the rounding.
            const __m256i yHalfSum = _mm256_set1_epi32(32768);
            const __m256i yTop = _mm256_packs_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yAB02, yWx02), yHalfSum),
                                                    _mm256_sub_epi32(_mm256_madd_epi16(yAB13, yWx13), yHalfSum));
            const __m256i yBottom = _mm256_packs_epi32(_mm256_sub_epi32(_mm256_madd_epi16(yCD02, yWx02), yHalfSum),
                                                       _mm256_sub_epi32(_mm256_madd_epi16(yCD13, yWx13), yHalfSum));
            const __m256i yRound = _mm256_set1_epi32((1 << 23) + 32768);
            const __m256i y02 = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(yTop, yBottom), yWy02), yRound), 16);
            const __m256i y13 = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(yTop, yBottom), yWy13), yRound), 16);
            // Pixel j in 64-bit lane j; a point not finite reads black.
            yTex = _mm256_and_si256(_mm256_packs_epi32(y02, y13), yValid);
        }
        const __m256i yIter = !bIterated ? _mm256_setzero_si256() : bFlat ? yFlatIter : fn_yIterated4(a_xIter);
        auto fn_ySource = [&](int32_t lSource) SR_LAMBDA_INLINE {
            return lSource == 2 ? yTex : lSource == 1 ? yConstant : yIter;
        };
        uint32_t ulKeyed = 0;
        if constexpr (bChroma) {
            const __m256i yOther = fn_ySource(F.lColorOther);
            if (stKey.bKey)
                ulKeyed = uint32_t(_mm256_movemask_pd(
                    _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(yOther, yRgb), yKey))));
            if (stKey.bRange) {
                // Rejected where no lane lies outside the range.
                const __m256i yOutside =
                    _mm256_or_si256(_mm256_cmpgt_epi16(yRangeMin, yOther), _mm256_cmpgt_epi16(yOther, yRangeMax));
                ulKeyed |= uint32_t(_mm256_movemask_pd(
                    _mm256_castsi256_pd(_mm256_cmpeq_epi64(yOutside, _mm256_setzero_si256()))));
            }
        }
        const uint32_t ulKeep = fn_ulKeptAfterTests(ulValid, ulPass, ulKeyed, ulChromaFail, ulDepthFail);
        if (ulKeep == 0) continue;
        const __m256i yLocalAlpha = fn_vAlphaOf(fn_ySource(F.lAlphaLocal));
        __m256i yShaded;
        fn_vCombineLanes<lColorKind>(yShaded, fn_ySource(F.lColorLocal), fn_ySource(F.lColorOther), yLocalAlpha);
        if (bFog)
            yShaded = lBlockFog >= 0 ? fn_yFogMix(yShaded, yFog, _mm256_set1_epi16(int16_t(lBlockFog)))
                                     : fn_yFog4(yShaded, yFog, xFogBlock);
        if constexpr (bBlend) {
            const __m256i yDst = fn_yExpand565Wide(fn_x565Under4(stOut, k0, m));
            const __m256i yAlpha = fn_vSourceAlpha(F.lAlphaKind, yLocalAlpha, fn_vAlphaOf(fn_ySource(F.lAlphaOther)));
            yShaded = fn_vBlend(yShaded, yDst, fn_vBlendFactor(lBlendSrc, yShaded, yAlpha, yDst),
                                fn_vBlendFactor(lBlendDst, yShaded, yAlpha, yDst));
        }
        fn_vStoreBlock<bDepth>(stOut, k0, m, fn_x565Of4Wide(yShaded), a_uwDepth, ulKeep);
        ulOut += uint32_t(fn_lKept(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulChromaFail += ulChromaFail;
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Untextured: combine kind x 8 + fog x 4 + blend x 2 + depth.
template <int lFlags>
constexpr tdfn_vSpan fn_pfnQuadSpanWideOf()
{
    return &fn_vQuadSpanWide<lFlags / 8, bool(lFlags & 1), bool(lFlags & 2), bool(lFlags & 4)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnQuadSpansWide(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnQuadSpanWideOf<a_l>()...};
}

// Textured: combine kind x 16 + key x 8 + blend x 4 + bilinear x 2 + depth.
template <int lFlags>
constexpr tdfn_vSpan fn_pfnTexSpanWideOf()
{
    return &fn_vTexSpanWide<lFlags / 16, bool(lFlags & 1), bool(lFlags & 2), bool(lFlags & 4), bool(lFlags & 8)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnTexSpansWide(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnTexSpanWideOf<a_l>()...};
}
#endif

// Untextured: combine kind x 8 + fog x 4 + blend x 2 + depth.
template <int lFlags>
constexpr tdfn_vSpan fn_pfnQuadSpanOf()
{
    return &fn_vQuadSpan<lFlags / 8, bool(lFlags & 1), bool(lFlags & 2), bool(lFlags & 4)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnQuadSpans(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnQuadSpanOf<a_l>()...};
}
#endif

// Flags: 1 texture, 2 bilinear, 4 fog, 8 depth, 16 blend, 32 common sources
// (see fn_vFastSpan; the lane spans take any), 64 both axes wrap; the
// combine kind above them. Bilinear and wrap need a texture; only the lane
// spans tell wrap apart.
template <int lFlags>
constexpr tdfn_vSpan fn_pfnFastSpanOf()
{
    constexpr bool bTex = lFlags & 1;
#if defined(__SSE2__)
    if constexpr (bTex || !(lFlags & 66))
        return &fn_vLaneSpan<lFlags / 128, bTex, bTex && (lFlags & 2), bTex && (lFlags & 64), bool(lFlags & 4),
                             bool(lFlags & 8), bool(lFlags & 16)>;
#endif
    return &fn_vFastSpan<lFlags / 128, bTex, bTex && (lFlags & 2), bool(lFlags & 4), bool(lFlags & 8),
                         bool(lFlags & 16), bTex && (lFlags & 32)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnFastSpans(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnFastSpanOf<a_l>()...};
}

template <int lFlags>
constexpr tdfn_vSpan fn_pfnSpanOf()
{
    return &fn_vSpan<bool(lFlags & 1), bool(lFlags & 2), bool(lFlags & 4), bool(lFlags & 8), bool(lFlags & 16)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnSpans(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnSpanOf<a_l>()...};
}

// The general spans: flags as fn_pfnSpanOf reads them (softraster_general.cpp).
extern const std::array<tdfn_vSpan, 32> k_a_pfnSpans;

// The whole-value spans of one combine kind (softraster_kind.cpp, built once
// per kind), each table indexed by its flags.
struct tdstKindSpans {
    std::array<tdfn_vSpan, 128> a_pfnFast;
#if defined(__SSE2__)
    std::array<tdfn_vSpan, 8> a_pfnQuad;
#endif
#if defined(__x86_64__)
    std::array<tdfn_vSpan, 8> a_pfnQuadWide;
    std::array<tdfn_vSpan, 16> a_pfnTexWide;
    // The 512-bit spans (softraster_spans512.h), flags as the 256-bit ones'.
    std::array<tdfn_vSpan, 8> a_pfnQuad512;
    std::array<tdfn_vSpan, 16> a_pfnTex512;
#endif
};

template <int32_t lKind>
const tdstKindSpans& fn_rKindSpans();

} // namespace softraster
