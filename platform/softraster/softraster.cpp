// platform/softraster/softraster.cpp — triangle set-up, specialised span
// routines, texture units and the band workers (rules in softraster.h).
#include "softraster.h"
#include "softraster_internal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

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

tdstRgba fn_stFromArgb(uint32_t ul)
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
    double a_dLog2[257];                      // log2(1 + i / 256)
    tdstTables()
    {
        for (int32_t i = 0; i < SR_FOG_TABLE_SIZE; ++i) a_dFogW[i] = std::ldexp(1.0, (i >> 2) + 3) / double(8 - (i & 3));
        for (int32_t i = 0; i + 1 < SR_FOG_TABLE_SIZE; ++i) a_dFogInvSpan[i] = 1.0 / (a_dFogW[i + 1] - a_dFogW[i]);
        for (int32_t i = 0; i <= 256; ++i) a_dLog2[i] = std::log2(1.0 + i / 256.0);
    }
};
const tdstTables k_stTables;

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
    int32_t i = 4 * lOctave;
    i += (i + 1 < SR_FOG_TABLE_SIZE && w >= a_dW[i + 1]);
    i += (i + 1 < SR_FOG_TABLE_SIZE && w >= a_dW[i + 1]);
    i += (i + 1 < SR_FOG_TABLE_SIZE && w >= a_dW[i + 1]);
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

    SR_INLINE void fn_vTexEnd(tdstTexWalk& w, int32_t lS, int32_t k)
    {
        w.stEnd = fn_stTexAt(a_dV, a_dD, lS, lEnd);
        w.bValid = w.bValid && w.stEnd.bValid;
        const int64_t lLength = lEnd - k;
        w.dS = (w.stEnd.S - w.S) / lLength;
        w.dT = (w.stEnd.T - w.T) / lLength;
    }
    // Pixel k is an exact point: the next one and the steps towards it.
    SR_INLINE void fn_vEnds(int32_t k)
    {
        lEnd = std::min(k + k_lSubSpan, lLast);
        if (lEnd == k) {
            lEnd = -1; // the last pixel: nothing follows
            return;
        }
        if constexpr (bTex0) fn_vTexEnd(a_st[0], k_S0, k);
        if constexpr (bTex1) fn_vTexEnd(a_st[1], k_S1, k);
        if constexpr (bFog) {
            lFogEnd = fn_lFogAt(a_ucFog, a_dV, a_dD, lEnd);
            dF = (lFogEnd - F) / (lEnd - k);
        }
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
        if constexpr (bFog) F = fn_lFogAt(a_ucFog, a_dV, a_dD, 0), dF = 0;
        fn_vEnds(0);
    }
    // On to pixel k (the one after the current).
    SR_INLINE void fn_vNext(int32_t k)
    {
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
        if constexpr (bFog) F = lFogEnd;
        fn_vEnds(k);
    }
    // The fog factor of the current pixel, a whole value.
    SR_INLINE int32_t fn_lFog() const { return (F + 32768) >> 16; }
};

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

bool fn_bFunctionReadsOther(int32_t lFunction)
{
    return lFunction >= SR_FUNC_SCALE_OTHER && lFunction <= SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA;
}

bool fn_bFactorIsOtherAlpha(int32_t lFactor)
{
    return lFactor == SR_FACTOR_OTHER_ALPHA || lFactor == SR_FACTOR_ONE_MINUS_OTHER_ALPHA;
}

bool fn_bFactorIsTextureAlpha(int32_t lFactor)
{
    return lFactor == SR_FACTOR_TEXTURE_ALPHA || lFactor == SR_FACTOR_ONE_MINUS_TEXTURE_ALPHA;
}

bool fn_bFactorIsDetail(int32_t lFactor)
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

void fn_vLevelSize(int32_t lLod, int32_t lAspect, int32_t& lWidth, int32_t& lHeight)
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

struct tdstFast {
    bool bFast;
    int32_t lColorKind, lAlphaKind;
    int32_t lColorLocal, lColorOther, lAlphaLocal, lAlphaOther; // 0 iterated, 1 constant, 2 texture
    bool bBlend, bChroma, bFogAdd2;
    bool bIterated; // a source or the blend reads the iterated colour
    bool bBlendOver; // source alpha over one minus source alpha
    int32_t lDepthMask;
    uint32_t a_ulConstant[4];
    uint32_t a_ulFog[3]; // black with ADD2
    // Unit 0's one level, widened and split (fn_ulSplit).
    const uint64_t* p_ulTexels;
    int32_t lWidth, lHeight;
    bool bClampS, bClampT;
    bool bWrap;          // both axes wrap
    int32_t lWidthLog2;
    uint32_t ulInsideS, ulInsideT; // width - 1, height - 1: a bilinear square starting below is inside
    int32_t lShift;
};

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
};

struct tdstSrRasterImpl;

} // namespace

struct tdstSrRaster {
    int32_t lTmuCount = 2;
    uint32_t ulTextureBytes = 0;
    std::vector<uint8_t> a_a_ucMemory[2];
    uint32_t a_ulPalette[256] = {};
    uint32_t ulMemoryGeneration = 0;
    tdstSrTarget stTarget;
    // States of the drawing not yet done; the last is the current one.
    std::vector<std::unique_ptr<tdstSettled>> a_p_stSettled;
    std::vector<tdstTriangle> a_stQueue;
    tdstSrStats stStats = {};

    int32_t lThreads = 1;
    std::vector<std::thread> a_thWorkers;
    std::mutex stMutex;
    std::condition_variable stWork;
    uint64_t ulRound = 0;
    bool bQuit = false;
    // With more than one thread the caller queues and bins the triangles;
    // at the next finish every thread, the caller too, takes bands in turn
    // and draws each band's triangles in submission order.
    std::vector<std::vector<uint32_t>> a_a_ulBand;
    // The bands on offer in the high half, the next one to take in the low
    // half: one word, so a worker that wakes after its batch is over finds
    // nothing to take instead of a stale count.
    std::atomic<uint64_t> ullOffer{0};
    // Bands drawn this batch; the caller waits for the bands taken, never
    // for a worker that has not woken yet.
    std::atomic<int32_t> lBandsDone{0};
    int64_t llQueuedRows = 0; // a batch this small the caller draws alone
    std::vector<tdstSrStats> a_stBandStats; // each written by its band's thread
    std::vector<std::unique_ptr<tdstWidened>> a_p_stWidened;
    size_t ulWidenedTexels = 0;
    bool bWholeValueSpans = true;
    bool bWideSpans = false; // the 256-bit spans where the machine has them
};

namespace {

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
constexpr int32_t k_a_a_lStipple[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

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
    tdstWalk<bTex, false, bFog> stWalk(v, T.a_dDx, n, s.a_ucFogTable);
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

// The fog of two pixels (one a half, as fn_xMix mixes one): f0 the first's
// fog factor, f1 the second's.
SR_INLINE __m128i fn_xFog2(__m128i xColor, __m128i xFog, int32_t f0, int32_t f1)
{
    return _mm_packs_epi32(fn_xMix32(_mm_unpacklo_epi16(xColor, xFog), 255 - f0, f0),
                           fn_xMix32(_mm_unpackhi_epi16(xColor, xFog), 255 - f1, f1));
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
    const auto [p_uwColor, p_uwDepth, lDepthMask, lDepthBias, bRgbMask, bDepthMask] =
        fn_stSpanOut(S, stTarget, y, x0, bDepth);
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
    tdstWalk<bTex, false, bFog> stWalk(v, T.a_dDx, n, s.a_ucFogTable);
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

// Untextured states without fog, key or stipple, four pixels a block: the
// block's depths first (four divisions at once), and a block wholly behind
// the depth buffer is not shaded; then two pixels a register. Every value is
// stepped one pixel after another as fn_vLaneSpan steps it, so the pixels
// are the same.
template <int32_t lColorKind, bool bDepth, bool bBlend>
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
            return fn_xCombine<lColorKind>(xLocal, xOther, xLocalAlpha);
        };
        if (!bBlend && m == 4) {
            // A whole block: four 565 pixels at once, those failing the
            // depth test keep what the buffers held.
            __m128i xIter, xLocalAlpha;
            const __m128i xColor01 = fn_vPair(0, xIter, xLocalAlpha), xColor23 = fn_vPair(2, xIter, xLocalAlpha);
            if (bRgbMask) fn_vStoreKept(p_uwColor + k0, fn_x565Of4(xColor01, xColor23), ulKeep);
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
#pragma GCC push_options
#pragma GCC target("avx2")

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

// fn_vQuadSpan without blending, a block of four pixels in one register.
template <int32_t lColorKind, bool bDepth>
void fn_vQuadSpanWide(const tdstSettled& S, const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y,
                      int32_t x0, int32_t x1, double* v, tdstSrStats& stStats)
{
    const tdstFast& F = S.stFast;
    const auto [p_uwColor, p_uwDepth, lDepthMask, lDepthBias, bRgbMask, bDepthMask] =
        fn_stSpanOut(S, stTarget, y, x0, bDepth);
    const __m256i yConstant = _mm256_set1_epi64x(
        int64_t((uint64_t(F.a_ulConstant[3]) << 48) | (uint64_t(F.a_ulConstant[0]) << 32) |
                (uint64_t(F.a_ulConstant[1]) << 16) | uint64_t(F.a_ulConstant[2])));
    const bool bLocalConstant = F.lColorLocal == 1, bOtherConstant = F.lColorOther == 1;
    const bool bLocalAlphaConstant = F.lAlphaLocal == 1;
    const int32_t n = x1 - x0;
    // Blue, green, red, alpha: the lanes' order.
    __m256d yColor = _mm256_set_pd(v[k_A], v[k_R], v[k_G], v[k_B]);
    const __m256d ydColor = _mm256_set_pd(T.a_dDx[k_A], T.a_dDx[k_R], T.a_dDx[k_G], T.a_dDx[k_B]);
    double q = v[k_Q];
    const double dq = T.a_dDx[k_Q];
    uint32_t ulDepthFail = 0, ulOut = 0;
    for (int32_t k0 = 0; k0 < n; k0 += 4) {
        const int32_t m = std::min(4, n - k0);
        __m128 a_xIter[4];
        double a_dQ[4];
        for (int32_t j = 0; j < 4; ++j) {
            a_dQ[j] = q;
            a_xIter[j] = _mm256_cvtpd_ps(yColor);
            yColor = _mm256_add_pd(yColor, ydColor), q += dq;
        }
        uint32_t ulKeep = 0xFu >> (4 - m);
        alignas(8) uint16_t a_uwDepth[4] = {};
        if constexpr (bDepth) {
            ulKeep = m == 4 ? fn_ulDepthBlockWide(_mm256_set_pd(a_dQ[3], a_dQ[2], a_dQ[1], a_dQ[0]), lDepthMask,
                                                  lDepthBias, p_uwDepth + k0, a_uwDepth)
                            : fn_ulDepthBlock(a_dQ, m, lDepthMask, lDepthBias, p_uwDepth + k0, a_uwDepth);
            ulDepthFail += uint32_t(m - fn_lKept(ulKeep));
            if (ulKeep == 0) continue;
        }
        // Pixels 0 and 2 in the first register's halves, 1 and 3 in the
        // second's, so the pack leaves them in order.
        const __m256i yIter = _mm256_packs_epi32(fn_yRoundIterated32(_mm256_set_m128(a_xIter[2], a_xIter[0])),
                                                 fn_yRoundIterated32(_mm256_set_m128(a_xIter[3], a_xIter[1])));
        const __m256i yLocalAlpha =
            _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(bLocalAlphaConstant ? yConstant : yIter, 0xFF), 0xFF);
        __m256i yShaded;
        fn_vCombineLanes<lColorKind>(yShaded, bLocalConstant ? yConstant : yIter, bOtherConstant ? yConstant : yIter,
                                     yLocalAlpha);
        const __m128i x565 = fn_x565Of4Wide(yShaded);
        if (m == 4) {
            // Pixels failing the depth test keep what the buffers held.
            if (bRgbMask) fn_vStoreKept(p_uwColor + k0, x565, ulKeep);
            if constexpr (bDepth)
                if (bDepthMask)
                    fn_vStoreKept(p_uwDepth + k0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a_uwDepth)), ulKeep);
        } else {
            // The span's last pixels: nothing written past its end.
            alignas(8) uint16_t a_uw565[4];
            _mm_storel_epi64(reinterpret_cast<__m128i*>(a_uw565), x565);
            for (int32_t j = 0; j < m; ++j) {
                if (!((ulKeep >> j) & 1)) continue;
                if (bRgbMask) p_uwColor[k0 + j] = a_uw565[j];
                if constexpr (bDepth)
                    if (bDepthMask) p_uwDepth[k0 + j] = a_uwDepth[j];
            }
        }
        ulOut += uint32_t(fn_lKept(ulKeep));
    }
    stStats.ulIn += uint32_t(n);
    stStats.ulDepthFail += ulDepthFail;
    stStats.ulOut += ulOut;
}

#pragma GCC pop_options

// Combine kind x 2 + depth.
template <int lFlags>
constexpr tdfn_vSpan fn_pfnQuadSpanWideOf()
{
    return &fn_vQuadSpanWide<lFlags / 2, bool(lFlags & 1)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnQuadSpansWide(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnQuadSpanWideOf<a_l>()...};
}

constexpr std::array<tdfn_vSpan, 2 * k_lKinds> k_a_pfnQuadSpansWide =
    fn_a_pfnQuadSpansWide(std::make_integer_sequence<int, 2 * k_lKinds>());
#endif

template <int lFlags>
constexpr tdfn_vSpan fn_pfnQuadSpanOf()
{
    return &fn_vQuadSpan<lFlags / 4, bool(lFlags & 2), bool(lFlags & 1)>;
}

template <int... a_l>
constexpr std::array<tdfn_vSpan, sizeof...(a_l)> fn_a_pfnQuadSpans(std::integer_sequence<int, a_l...>)
{
    return {fn_pfnQuadSpanOf<a_l>()...};
}

// Combine kind x 4 + depth x 2 + blend.
constexpr std::array<tdfn_vSpan, 4 * k_lKinds> k_a_pfnQuadSpans =
    fn_a_pfnQuadSpans(std::make_integer_sequence<int, 4 * k_lKinds>());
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

constexpr std::array<tdfn_vSpan, 128 * k_lKinds> k_a_pfnFastSpans =
    fn_a_pfnFastSpans(std::make_integer_sequence<int, 128 * k_lKinds>());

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

constexpr std::array<tdfn_vSpan, 32> k_a_pfnSpans = fn_a_pfnSpans(std::make_integer_sequence<int, 32>());

// -- census ------------------------------------------------------------------

// DASHMOOR_RASTER_CENSUS=<file>: pixels handed to each kind of state and
// its routine, counted for the whole process and written to the file (whole,
// at most once a second at a finish, and at the end) for the benches.
struct tdstCensus {
    std::string szPath;
    std::mutex stMutex;
    std::map<std::string, std::atomic<uint64_t>*> mCounts;
    std::deque<std::atomic<uint64_t>> a_ullCounts;
    std::chrono::steady_clock::time_point tLast;
};

tdstCensus* fn_p_stCensus()
{
    static tdstCensus* s_p_st = [] {
        const char* sz = std::getenv("DASHMOOR_RASTER_CENSUS");
        if (!sz || !*sz) return static_cast<tdstCensus*>(nullptr);
        auto* p_st = new tdstCensus;
        p_st->szPath = sz;
        p_st->tLast = std::chrono::steady_clock::now();
        return p_st;
    }();
    return s_p_st;
}

std::atomic<uint64_t>* fn_p_ullCensusCounter(const std::string& szKind)
{
    tdstCensus& C = *fn_p_stCensus();
    std::lock_guard<std::mutex> lock(C.stMutex);
    auto it = C.mCounts.find(szKind);
    if (it != C.mCounts.end()) return it->second;
    std::atomic<uint64_t>* p = &C.a_ullCounts.emplace_back(0);
    C.mCounts.emplace(szKind, p);
    return p;
}

void fn_vWriteCensus(bool bNow)
{
    tdstCensus* p_st = fn_p_stCensus();
    if (!p_st) return;
    tdstCensus& C = *p_st;
    std::lock_guard<std::mutex> lock(C.stMutex);
    const auto tNow = std::chrono::steady_clock::now();
    if (!bNow && tNow - C.tLast < std::chrono::seconds(1)) return;
    C.tLast = tNow;
    const std::string szPart = C.szPath + ".part";
    FILE* p_f = std::fopen(szPart.c_str(), "w");
    if (!p_f) return;
    for (const auto& [szKind, p] : C.mCounts)
        std::fprintf(p_f, "%llu %s\n", static_cast<unsigned long long>(p->load(std::memory_order_relaxed)),
                     szKind.c_str());
    std::fclose(p_f);
    std::rename(szPart.c_str(), C.szPath.c_str());
}

// -- settling ----------------------------------------------------------------

void fn_vSettleUnit(const tdstSrRaster& R, int32_t lTmu, const tdstSrTmuState& st, tdstUnit& u)
{
    u = tdstUnit{};
    u.st = st;
    u.a_ulPalette = R.a_ulPalette;
    const std::vector<uint8_t>& a_ucMemory = R.a_a_ucMemory[lTmu];
    u.bTexels = st.bSource && fn_bSrValidLevels(st.lSmallLod, st.lLargeLod, st.lAspect, st.lFormat) &&
                uint64_t(st.ulStart) + fn_ulSrLevelsBytes(st.lSmallLod, st.lLargeLod, st.lAspect, st.lFormat) <=
                    a_ucMemory.size();
    u.bLod = st.lMipMapMode == SR_MIPMAP_NEAREST || st.lMinFilter != st.lMagFilter ||
             fn_bFactorIsDetail(st.lRgbFactor) || fn_bFactorIsDetail(st.lAlphaFactor);
    u.dLog2Scale = double(std::clamp(st.lLargeLod, 0, 8)) - 8.0;
    if (!u.bTexels) return;
    u.lLevels = st.lLargeLod - st.lSmallLod + 1;
    uint32_t ulOffset = st.ulStart;
    for (int32_t i = 0; i < u.lLevels; ++i) {
        const int32_t lLod = st.lLargeLod - i;
        tdstLevel& L = u.a_stLevel[i];
        fn_vLevelSize(lLod, st.lAspect, L.lWidth, L.lHeight);
        L.p_ucTexels = a_ucMemory.data() + ulOffset;
        L.lShift = 8 - lLod;
        ulOffset += uint32_t(L.lWidth * L.lHeight * fn_lSrTexelBytes(st.lFormat));
    }
}

int32_t fn_lFastKind(const tdstSrCombine& c)
{
    if (c.bInvert) return -1;
    switch (c.lFunction) {
    case SR_FUNC_LOCAL: return k_lKindLocal;
    case SR_FUNC_LOCAL_ALPHA: return k_lKindLocalAlpha;
    case SR_FUNC_SCALE_OTHER:
        return c.lFactor == SR_FACTOR_ONE ? k_lKindOther : c.lFactor == SR_FACTOR_LOCAL ? k_lKindModulate : -1;
    case SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA:
        return c.lFactor == SR_FACTOR_ONE     ? k_lKindOtherAddAlpha
               : c.lFactor == SR_FACTOR_LOCAL ? k_lKindModulateAddAlpha
                                              : -1;
    default: return -1;
    }
}

constexpr size_t k_ulWidenedLimit = size_t(32) << 20; // texels kept widened

// Forgets the widened levels fn_bStale picks; settled states resolve again.
template <typename tdfn>
void fn_vDropWidened(tdstSrRaster& R, tdfn fn_bStale)
{
    const size_t ulBefore = R.a_p_stWidened.size();
    R.a_p_stWidened.erase(std::remove_if(R.a_p_stWidened.begin(), R.a_p_stWidened.end(),
                                         [&](const std::unique_ptr<tdstWidened>& p_st) {
                                             if (!fn_bStale(*p_st)) return false;
                                             R.ulWidenedTexels -= p_st->a_ulTexels.size();
                                             return true;
                                         }),
                          R.a_p_stWidened.end());
    if (R.a_p_stWidened.size() != ulBefore) ++R.ulMemoryGeneration;
}

// Unit lTmu's source's largest level as split texels (the source lies inside
// memory).
const uint64_t* fn_p_ulWidened(tdstSrRaster& R, int32_t lTmu, const tdstSrTmuState& t)
{
    for (const auto& p_st : R.a_p_stWidened)
        if (p_st->lTmu == lTmu && p_st->ulStart == t.ulStart && p_st->lFormat == t.lFormat &&
            p_st->lLod == t.lLargeLod && p_st->lAspect == t.lAspect)
            return p_st->a_ulTexels.data();
    int32_t w, h;
    fn_vLevelSize(t.lLargeLod, t.lAspect, w, h);
    if (R.ulWidenedTexels + size_t(w) * size_t(h) > k_ulWidenedLimit) {
        // Drawing still queued may read the old texels.
        fn_vSrFinish(&R);
        fn_vDropWidened(R, [](const tdstWidened&) { return true; });
    }
    auto p_st = std::make_unique<tdstWidened>();
    p_st->lTmu = lTmu, p_st->lFormat = t.lFormat, p_st->lLod = t.lLargeLod, p_st->lAspect = t.lAspect;
    p_st->ulStart = t.ulStart;
    const int32_t lBytes = fn_lSrTexelBytes(t.lFormat);
    p_st->ulBytes = uint32_t(w * h * lBytes);
    p_st->a_ulTexels.resize(size_t(w) * size_t(h));
    const uint8_t* p_uc = R.a_a_ucMemory[lTmu].data() + t.ulStart;
    for (size_t i = 0; i < p_st->a_ulTexels.size(); ++i)
        p_st->a_ulTexels[i] = fn_ulSplit(fn_ulPack(fn_stDecode(p_uc + i * size_t(lBytes), t.lFormat, R.a_ulPalette)));
    R.ulWidenedTexels += p_st->a_ulTexels.size();
    R.a_p_stWidened.push_back(std::move(p_st));
    return R.a_p_stWidened.back()->a_ulTexels.data();
}

const tdstSettled& fn_rSettle(tdstSrRaster& R, const tdstSrState& stState)
{
    if (!R.a_p_stSettled.empty()) {
        const tdstSettled& stLast = *R.a_p_stSettled.back();
        tdstSrState stCut = stState;
        fn_vSrCutClip(stCut, R.stTarget.lWidth, R.stTarget.lHeight);
        if (stLast.ulMemoryGeneration == R.ulMemoryGeneration && std::memcmp(&stLast.st, &stCut, sizeof(stCut)) == 0)
            return stLast;
    }
    auto p_st = std::make_unique<tdstSettled>();
    tdstSettled& S = *p_st;
    std::memset(static_cast<void*>(&S), 0, sizeof(S));
    S.st = stState;
    fn_vSrCutClip(S.st, R.stTarget.lWidth, R.stTarget.lHeight);
    S.ulMemoryGeneration = R.ulMemoryGeneration;
    const tdstSrState& s = S.st;
    S.stConstant = fn_stFromArgb(s.ulConstantColor);
    S.stFog = fn_stFromArgb(s.ulFogColor);
    const tdstRgba stMin = fn_stFromArgb(s.ulChromaMin), stMax = fn_stFromArgb(s.ulChromaMax);
    S.a_lChromaMin[0] = int32_t(stMin.r), S.a_lChromaMin[1] = int32_t(stMin.g), S.a_lChromaMin[2] = int32_t(stMin.b);
    S.a_lChromaMax[0] = int32_t(stMax.r), S.a_lChromaMax[1] = int32_t(stMax.g), S.a_lChromaMax[2] = int32_t(stMax.b);
    // Units are sampled only where a combine can show them.
    S.bUnit0 = s.stColor.lOther == SR_OTHER_TEXTURE || s.stAlpha.lOther == SR_OTHER_TEXTURE ||
               fn_bFactorIsTextureAlpha(s.stColor.lFactor) || fn_bFactorIsTextureAlpha(s.stAlpha.lFactor);
    const tdstSrTmuState& t0 = s.a_stTmu[0];
    S.bUnit1 = S.bUnit0 && R.lTmuCount > 1 &&
               (fn_bFunctionReadsOther(t0.lRgbFunction) || fn_bFunctionReadsOther(t0.lAlphaFunction) ||
                fn_bFactorIsOtherAlpha(t0.lRgbFactor) || fn_bFactorIsOtherAlpha(t0.lAlphaFactor));
    for (int32_t i = 0; i < std::min(2, R.lTmuCount); ++i) fn_vSettleUnit(R, i, s.a_stTmu[i], S.a_stUnit[i]);
    S.bDepth = s.lDepthMode != SR_DEPTH_DISABLE && R.stTarget.p_uwDepth != nullptr;
    const bool bFog = (s.lFogMode & (SR_FOG_WITH_TABLE_ON_Q | SR_FOG_PER_VERTEX)) != 0;
    const bool bBlend = !(s.a_lBlend[0] == SR_BLEND_ONE && s.a_lBlend[1] == SR_BLEND_ZERO);
    const bool bChroma = s.lChromakeyMode == SR_CHROMAKEY_ENABLE || s.lChromaRangeMode == SR_CHROMARANGE_ENABLE;
    S.pfnSpan = k_a_pfnSpans[(S.bUnit0 ? 1 : 0) | (bFog ? 2 : 0) | (S.bDepth ? 4 : 0) | (bBlend ? 8 : 0) |
                             (bChroma ? 16 : 0)];
    tdstFast& F = S.stFast;
    F.bBlend = bBlend, F.bChroma = bChroma, F.bFogAdd2 = (s.lFogMode & SR_FOG_ADD2) != 0;
    F.bBlendOver = s.a_lBlend[0] == SR_BLEND_SRC_ALPHA && s.a_lBlend[1] == SR_BLEND_ONE_MINUS_SRC_ALPHA;
    F.lDepthMask = fn_lDepthMask(s.lDepthFunction);
    F.a_ulConstant[0] = uint32_t(S.stConstant.r), F.a_ulConstant[1] = uint32_t(S.stConstant.g);
    F.a_ulConstant[2] = uint32_t(S.stConstant.b), F.a_ulConstant[3] = uint32_t(S.stConstant.a);
    if (!F.bFogAdd2)
        F.a_ulFog[0] = uint32_t(S.stFog.r), F.a_ulFog[1] = uint32_t(S.stFog.g), F.a_ulFog[2] = uint32_t(S.stFog.b);
    F.lColorKind = fn_lFastKind(s.stColor), F.lAlphaKind = fn_lFastKind(s.stAlpha);
    auto fn_lSource = [](int32_t lOther) { return lOther == SR_OTHER_TEXTURE ? 2 : lOther == SR_OTHER_CONSTANT ? 1 : 0; };
    F.lColorLocal = s.stColor.lLocal == SR_LOCAL_CONSTANT ? 1 : 0;
    F.lAlphaLocal = s.stAlpha.lLocal == SR_LOCAL_CONSTANT ? 1 : 0;
    F.lColorOther = fn_lSource(s.stColor.lOther);
    F.lAlphaOther = fn_lSource(s.stAlpha.lOther);
    // The iterated colour is read by a source, or by the blend's alpha.
    const bool bCombineReadsLocal = F.lColorKind != k_lKindOther;
    F.bIterated = F.lColorOther == 0 || (bCombineReadsLocal && (F.lColorLocal == 0 || F.lAlphaLocal == 0)) ||
                  (bBlend && (F.lAlphaLocal == 0 || F.lAlphaOther == 0));
    F.bFast = R.bWholeValueSpans && !s.bStippledAlpha && !(s.lFogMode & SR_FOG_PER_VERTEX) && F.lColorKind >= 0 && F.lAlphaKind >= 0 && !S.bUnit1 && !fn_bFactorIsTextureAlpha(s.stColor.lFactor) &&
              !fn_bFactorIsTextureAlpha(s.stAlpha.lFactor);
    bool bBilinear = false;
    if (F.bFast && S.bUnit0) {
        const tdstUnit& u = S.a_stUnit[0];
        const tdstSrTmuState& t = u.st;
        F.bFast = u.bTexels && !u.bLod && t.lRgbFunction == SR_FUNC_LOCAL && t.lAlphaFunction == SR_FUNC_LOCAL &&
                  !t.bRgbInvert && !t.bAlphaInvert;
        if (F.bFast) {
            F.p_ulTexels = fn_p_ulWidened(R, 0, t);
            F.lWidth = u.a_stLevel[0].lWidth, F.lHeight = u.a_stLevel[0].lHeight;
            F.bClampS = t.lClampS == SR_CLAMP_CLAMP, F.bClampT = t.lClampT == SR_CLAMP_CLAMP;
            F.bWrap = !F.bClampS && !F.bClampT;
            while ((1 << F.lWidthLog2) < F.lWidth) ++F.lWidthLog2;
            F.ulInsideS = uint32_t(F.lWidth - 1), F.ulInsideT = uint32_t(F.lHeight - 1);
            F.lShift = u.a_stLevel[0].lShift;
            bBilinear = t.lMagFilter == SR_FILTER_BILINEAR;
        }
    }
    if (F.bFast) {
        const bool bCommon = S.bUnit0 ? F.lColorLocal == 0 && F.lColorOther == 2 && F.lAlphaLocal == 0
                                      : F.lColorLocal == 0 && F.lColorOther == 0 && F.lAlphaLocal == 0 &&
                                            F.lAlphaOther == 0;
        S.pfnSpan = k_a_pfnFastSpans[F.lColorKind * 128 + (S.bUnit0 && F.bWrap ? 64 : 0) + (S.bUnit0 ? 1 : 0) + (bBilinear ? 2 : 0) + (bFog ? 4 : 0) +
                                     (S.bDepth ? 8 : 0) + (bBlend ? 16 : 0) + (bCommon ? 32 : 0)];
    }
#if defined(__SSE2__)
    const bool bQuad = F.bFast && !S.bUnit0 && !bFog && !bChroma;
    if (bQuad) S.pfnSpan = k_a_pfnQuadSpans[F.lColorKind * 4 + (S.bDepth ? 2 : 0) + (bBlend ? 1 : 0)];
#endif
#if defined(__x86_64__)
    const bool bQuadWide = bQuad && !bBlend && R.bWideSpans;
    if (bQuadWide) S.pfnSpan = k_a_pfnQuadSpansWide[F.lColorKind * 2 + (S.bDepth ? 1 : 0)];
#endif
    if (fn_p_stCensus()) {
        // Which routine and what it does: one line of the census.
        const char* szRoutine = F.bFast ? "whole" : "general";
#if defined(__SSE2__)
        if (F.bFast) szRoutine = bQuad ? "sse2-quads" : "sse2-lanes";
#endif
#if defined(__x86_64__)
        if (bQuadWide) szRoutine = "avx2-quads";
#endif
        char sz[256];
        std::snprintf(sz, sizeof sz, "%-10s %s%s%s%s%s%s%s colour %d/%d/%d alpha %d/%d/%d", szRoutine,
                      !S.bUnit0 ? "untextured" : bBilinear ? "bilinear" : "point",
                      S.bUnit1 ? "+unit1" : "", bFog ? ((s.lFogMode & SR_FOG_PER_VERTEX) ? " vertex-fog" : " fog") : "",
                      S.bDepth ? " depth" : "", bBlend ? (F.bBlendOver ? " blend-over" : " blend") : "",
                      bChroma ? " chroma" : "", s.bStippledAlpha ? " stipple" : "", s.stColor.lFunction,
                      s.stColor.lFactor, s.stColor.lOther, s.stAlpha.lFunction, s.stAlpha.lFactor, s.stAlpha.lOther);
        S.p_ullCensus = fn_p_ullCensusCounter(sz);
    }
    S.ulMemoryGeneration = R.ulMemoryGeneration; // widening may have dropped levels
    R.a_p_stSettled.push_back(std::move(p_st));
    return *R.a_p_stSettled.back();
}

// -- triangles ---------------------------------------------------------------

void fn_vValues(const tdstSrVertex& v, double* a_d)
{
    a_d[k_R] = v.r, a_d[k_G] = v.g, a_d[k_B] = v.b, a_d[k_A] = v.a, a_d[k_Q] = v.q, a_d[k_F] = v.f;
    a_d[k_S0] = v.s0, a_d[k_T0] = v.t0, a_d[k_Q0] = v.q0;
    a_d[k_S1] = v.s1, a_d[k_T1] = v.t1, a_d[k_Q1] = v.q1;
}

bool fn_bFiniteVertex(const tdstSrVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.q);
}

// A double cut to [lMin, lMax] (NaN to lMin) as an integer.
inline int32_t fn_lCut(double d, int32_t lMin, int32_t lMax)
{
    if (!(d > double(lMin))) return lMin;
    if (!(d < double(lMax))) return lMax;
    return int32_t(d);
}

bool fn_bSetUp(const tdstSettled& S, const tdstSrVertex& v0, const tdstSrVertex& v1, const tdstSrVertex& v2,
               tdstTriangle& T)
{
    const tdstSrState& s = S.st;
    if (!fn_bFiniteVertex(v0) || !fn_bFiniteVertex(v1) || !fn_bFiniteVertex(v2)) return false;
    const double dArea = (double(v1.x) - v0.x) * (double(v2.y) - v0.y) - (double(v2.x) - v0.x) * (double(v1.y) - v0.y);
    if (s.lCullMode == SR_CULL_NEGATIVE && dArea < 0.0) return false;
    if (s.lCullMode == SR_CULL_POSITIVE && dArea > 0.0) return false;

    // One set-up order for a given set of vertices.
    const tdstSrVertex* a_p[3] = {&v0, &v1, &v2};
    std::sort(a_p, a_p + 3, [](const tdstSrVertex* a, const tdstSrVertex* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    const double x0 = a_p[0]->x, y0 = a_p[0]->y, x1 = a_p[1]->x, y1 = a_p[1]->y, x2 = a_p[2]->x, y2 = a_p[2]->y;
    const double D = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (D == 0.0 || !std::isfinite(D)) return false;

    T.p_stSettled = &S;
    T.bLod = true;
    T.x0 = x0, T.y0 = y0;
    double a_d0[k_lAttributes], a_d1[k_lAttributes], a_d2[k_lAttributes];
    fn_vValues(*a_p[0], a_d0);
    fn_vValues(*a_p[1], a_d1);
    fn_vValues(*a_p[2], a_d2);
    // Untextured spans read no texture coordinates: their gradients (two
    // divisions each) are not worked out.
    T.lAttributes = S.bUnit0 ? k_lAttributes : k_F + 1;
    for (int32_t i = T.lAttributes; i < k_lAttributes; ++i) T.a_dBase[i] = T.a_dDx[i] = T.a_dDy[i] = 0.0;
    for (int32_t i = 0; i < T.lAttributes; ++i) {
        const double d1 = a_d1[i] - a_d0[i], d2 = a_d2[i] - a_d0[i];
        T.a_dBase[i] = a_d0[i];
        T.a_dDx[i] = (d1 * (y2 - y0) - d2 * (y1 - y0)) / D;
        T.a_dDy[i] = (d2 * (x1 - x0) - d1 * (x2 - x0)) / D;
    }
    auto fn_vEdge = [&](int32_t e, double xt, double yt, double xb, double yb) {
        T.a_dEdgeX[e] = xt;
        T.a_dEdgeY[e] = yt;
        T.a_dEdgeSlope[e] = yb > yt ? (xb - xt) / (yb - yt) : 0.0;
    };
    fn_vEdge(0, x0, y0, x2, y2);
    fn_vEdge(1, x0, y0, x1, y1);
    fn_vEdge(2, x1, y1, x2, y2);
    T.dMidY = y1;
    T.bMidLeft = D < 0.0;
    // Rows whose centres lie in [y0, y2).
    T.lY0 = fn_lCut(std::ceil(y0 - 0.5), s.lClipMinY, s.lClipMaxY);
    T.lY1 = fn_lCut(std::ceil(y2 - 0.5), s.lClipMinY, s.lClipMaxY);
    return T.lY0 < T.lY1;
}

void fn_vDrawRow(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t y, tdstSrStats& stStats)
{
    const tdstSettled& S = *T.p_stSettled;
    const double py = y + 0.5;
    const int32_t e = py < T.dMidY ? 1 : 2;
    const double xLong = T.a_dEdgeX[0] + (py - T.a_dEdgeY[0]) * T.a_dEdgeSlope[0];
    const double xShort = T.a_dEdgeX[e] + (py - T.a_dEdgeY[e]) * T.a_dEdgeSlope[e];
    const double xl = T.bMidLeft ? xShort : xLong, xr = T.bMidLeft ? xLong : xShort;
    // Centres in [xl, xr).
    const int32_t x0 = fn_lCut(std::ceil(xl - 0.5), S.st.lClipMinX, S.st.lClipMaxX);
    const int32_t x1 = fn_lCut(std::ceil(xr - 0.5), S.st.lClipMinX, S.st.lClipMaxX);
    if (x0 >= x1) return;
    if (S.p_ullCensus) S.p_ullCensus->fetch_add(uint64_t(x1 - x0), std::memory_order_relaxed);
    double a_d[k_lAttributes] = {};
    const double dx = x0 + 0.5 - T.x0, dy = py - T.y0;
    for (int32_t i = 0; i < T.lAttributes; ++i) a_d[i] = T.a_dBase[i] + T.a_dDx[i] * dx + T.a_dDy[i] * dy;
    S.pfnSpan(S, T, stTarget, y, x0, x1, a_d, stStats);
}

// Rows lFirst..lEnd (exclusive) of a triangle.
void fn_vDrawTriangleRows(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t lFirst, int32_t lEnd,
                          tdstSrStats& stStats)
{
    const int32_t y1 = std::min(T.lY1, lEnd);
    for (int32_t y = std::max(T.lY0, lFirst); y < y1; ++y) fn_vDrawRow(T, stTarget, y, stStats);
}

void fn_vAddStats(tdstSrStats& stTo, const tdstSrStats& st)
{
    stTo.ulIn += st.ulIn;
    stTo.ulChromaFail += st.ulChromaFail;
    stTo.ulDepthFail += st.ulDepthFail;
    stTo.ulAlphaFail += st.ulAlphaFail;
    stTo.ulOut += st.ulOut;
}

// Bands in turn until none is left: a band's rows belong to one thread, its
// triangles go in submission order, so the pixels never depend on who drew.
void fn_vDrawBands(tdstSrRaster& R)
{
    for (;;) {
        const uint64_t ull = R.ullOffer.fetch_add(1, std::memory_order_acquire);
        const int32_t lBand = int32_t(uint32_t(ull)), lBands = int32_t(ull >> 32);
        if (lBand >= lBands) return;
        const int32_t lFirst = lBand << k_lBandShift, lEnd = lFirst + (1 << k_lBandShift);
        // Counted on the band's own slot: shared counters would bounce between cores.
        tdstSrStats& stStats = R.a_stBandStats[size_t(lBand)];
        for (uint32_t i : R.a_a_ulBand[size_t(lBand)])
            fn_vDrawTriangleRows(R.a_stQueue[i], R.stTarget, lFirst, lEnd, stStats);
        if (R.lBandsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == lBands) R.lBandsDone.notify_one();
    }
}

void fn_vWorker(tdstSrRaster* p_R)
{
    tdstSrRaster& R = *p_R;
    uint64_t ulSeen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(R.stMutex);
            R.stWork.wait(lock, [&] { return R.bQuit || R.ulRound != ulSeen; });
            if (R.bQuit) return;
            ulSeen = R.ulRound;
        }
        fn_vDrawBands(R);
    }
}

int32_t fn_lThreadsWanted()
{
    const char* sz = std::getenv("DASHMOOR_RASTER_THREADS");
    if (sz != nullptr && *sz != '\0') {
        char* p_szEnd = nullptr;
        const long l = std::strtol(sz, &p_szEnd, 10);
        if (p_szEnd != sz && *p_szEnd == '\0' && l >= 1) return int32_t(std::min<long>(l, k_lMaxThreads));
    }
    const unsigned ulCores = std::thread::hardware_concurrency();
    return std::clamp<int32_t>(int32_t(ulCores), 1, k_lMaxThreads);
}

// Lines and points: single pixels through the span routine.
void fn_vDrawPixel(tdstSrRaster& R, const tdstSettled& S, int32_t x, int32_t y, const double* a_dValue)
{
    if (x < S.st.lClipMinX || x >= S.st.lClipMaxX || y < S.st.lClipMinY || y >= S.st.lClipMaxY) return;
    tdstTriangle T;
    std::memset(static_cast<void*>(&T), 0, sizeof(T));
    T.p_stSettled = &S;
    T.bLod = false;
    double a_d[k_lAttributes];
    std::memcpy(a_d, a_dValue, sizeof(a_d));
    if (S.p_ullCensus) S.p_ullCensus->fetch_add(1, std::memory_order_relaxed);
    S.pfnSpan(S, T, R.stTarget, y, x, x + 1, a_d, R.stStats);
}

} // namespace

// -- public ------------------------------------------------------------------

tdstSrRaster* fn_p_stSrCreate(int32_t lTmuCount, uint32_t ulTextureBytes)
{
    auto* p_R = new tdstSrRaster;
    p_R->lTmuCount = std::clamp(lTmuCount, 1, 2);
    p_R->ulTextureBytes = ulTextureBytes;
    p_R->lThreads = fn_lThreadsWanted();
    // The reference the benches time the fast spans against.
    const char* szSpans = std::getenv("DASHMOOR_RASTER_SPANS");
    p_R->bWholeValueSpans = !(szSpans != nullptr && std::strcmp(szSpans, "scalar") == 0);
#if defined(__x86_64__)
    // sse2: the baseline spans alone, as a machine without AVX2 draws.
    p_R->bWideSpans = !(szSpans != nullptr && std::strcmp(szSpans, "sse2") == 0) && __builtin_cpu_supports("avx2");
#endif
    for (int32_t i = 1; i < p_R->lThreads; ++i) p_R->a_thWorkers.emplace_back(fn_vWorker, p_R);
    return p_R;
}

void fn_vSrDestroy(tdstSrRaster* p_R)
{
    if (p_R == nullptr) return;
    fn_vSrFinish(p_R);
    {
        std::lock_guard<std::mutex> lock(p_R->stMutex);
        p_R->bQuit = true;
    }
    p_R->stWork.notify_all();
    for (std::thread& th : p_R->a_thWorkers) th.join();
    delete p_R;
    fn_vWriteCensus(true);
}

int32_t fn_lSrThreadCount(const tdstSrRaster* p_R)
{
    return p_R->lThreads;
}

void fn_vSrFinish(tdstSrRaster* p_R)
{
    tdstSrRaster& R = *p_R;
    if (!R.a_stQueue.empty()) {
        const int32_t lBands = int32_t(R.a_a_ulBand.size());
        R.a_stBandStats.assign(size_t(lBands), tdstSrStats{});
        R.lBandsDone.store(0, std::memory_order_relaxed);
        R.ullOffer.store(uint64_t(uint32_t(lBands)) << 32, std::memory_order_release);
        // Waking the workers costs more than a few rows take to draw.
        const bool bShare = R.llQueuedRows >= k_llShareRows;
        if (bShare) {
            {
                std::lock_guard<std::mutex> lock(R.stMutex);
                ++R.ulRound;
            }
            R.stWork.notify_all();
        }
        fn_vDrawBands(R);
        // Only bands another thread has taken and not finished are left.
        for (int32_t l = R.lBandsDone.load(std::memory_order_acquire); l != lBands;
             l = R.lBandsDone.load(std::memory_order_acquire))
            R.lBandsDone.wait(l, std::memory_order_acquire);
        R.ullOffer.store(0, std::memory_order_relaxed);
        for (const tdstSrStats& st : R.a_stBandStats) fn_vAddStats(R.stStats, st);
        if (fn_p_stCensus()) {
            static std::atomic<uint64_t>* s_p_ullBatches = fn_p_ullCensusCounter("batches drawn by every thread");
            static std::atomic<uint64_t>* s_p_ullAlone = fn_p_ullCensusCounter("batches drawn by the caller alone");
            (bShare ? s_p_ullBatches : s_p_ullAlone)->fetch_add(1, std::memory_order_relaxed);
        }
        R.llQueuedRows = 0;
        R.a_stQueue.clear();
        for (std::vector<uint32_t>& a_ul : R.a_a_ulBand) a_ul.clear();
    }
    fn_vWriteCensus(false);
    // Only the current state can still be used.
    if (R.a_p_stSettled.size() > 1) R.a_p_stSettled.erase(R.a_p_stSettled.begin(), R.a_p_stSettled.end() - 1);
}

void fn_vSrSetTarget(tdstSrRaster* p_R, const tdstSrTarget& stTarget)
{
    fn_vSrFinish(p_R);
    p_R->stTarget = stTarget;
    p_R->a_p_stSettled.clear();
    if (p_R->lThreads > 1)
        p_R->a_a_ulBand.resize(size_t((std::max(stTarget.lHeight, 0) + (1 << k_lBandShift) - 1) >> k_lBandShift));
}

void fn_vSrDrawTriangle(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a, const tdstSrVertex& b,
                        const tdstSrVertex& c)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr) return;
    const tdstSettled& S = fn_rSettle(R, stState);
    tdstTriangle T;
    if (!fn_bSetUp(S, a, b, c, T)) return;
    if (R.lThreads == 1) {
        fn_vDrawTriangleRows(T, R.stTarget, T.lY0, T.lY1, R.stStats);
        return;
    }
    const uint32_t ulIndex = uint32_t(R.a_stQueue.size());
    R.a_stQueue.push_back(T);
    R.llQueuedRows += T.lY1 - T.lY0;
    for (int32_t lBand = T.lY0 >> k_lBandShift; lBand <= (T.lY1 - 1) >> k_lBandShift; ++lBand)
        R.a_a_ulBand[size_t(lBand)].push_back(ulIndex);
    if (R.a_stQueue.size() >= k_ulQueueLimit) fn_vSrFinish(p_R);
}

void fn_vSrDrawLine(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a, const tdstSrVertex& b)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr || !fn_bFiniteVertex(a) || !fn_bFiniteVertex(b)) return;
    fn_vSrFinish(p_R);
    const tdstSettled& S = fn_rSettle(R, stState);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const bool bXMajor = std::fabs(dx) >= std::fabs(dy);
    const double dStart = bXMajor ? a.x : a.y, dDelta = bXMajor ? dx : dy;
    if (dDelta == 0.0) return;
    const double dLo = std::min(dStart, dStart + dDelta), dHi = std::max(dStart, dStart + dDelta);
    const int32_t lClipMin = bXMajor ? S.st.lClipMinX : S.st.lClipMinY;
    const int32_t lClipMax = bXMajor ? S.st.lClipMaxX : S.st.lClipMaxY;
    const int32_t lFirst = fn_lCut(std::floor(dLo - 0.5), lClipMin, lClipMax);
    const int32_t lEnd = fn_lCut(std::ceil(dHi), lClipMin, lClipMax);
    double a_dA[k_lAttributes], a_dB[k_lAttributes], a_d[k_lAttributes];
    fn_vValues(a, a_dA);
    fn_vValues(b, a_dB);
    for (int32_t i = lFirst; i < lEnd; ++i) {
        const double dCentre = i + 0.5;
        if (dCentre < dLo || dCentre >= dHi) continue;
        const double t = (dCentre - dStart) / dDelta;
        // Far-off ends must not overflow the pixel index.
        const double dMinor = std::clamp(bXMajor ? a.y + t * dy : a.x + t * dx, -1e9, 1e9);
        const int32_t x = bXMajor ? i : int32_t(std::floor(dMinor));
        const int32_t y = bXMajor ? int32_t(std::floor(dMinor)) : i;
        for (int32_t k = 0; k < k_lAttributes; ++k) a_d[k] = (1.0 - t) * a_dA[k] + t * a_dB[k];
        fn_vDrawPixel(R, S, x, y, a_d);
    }
}

void fn_vSrDrawPoint(tdstSrRaster* p_R, const tdstSrState& stState, const tdstSrVertex& a)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr || !fn_bFiniteVertex(a)) return;
    fn_vSrFinish(p_R);
    const tdstSettled& S = fn_rSettle(R, stState);
    const double x = std::floor(a.x), y = std::floor(a.y);
    if (x < 0 || y < 0 || x >= R.stTarget.lWidth || y >= R.stTarget.lHeight) return;
    double a_d[k_lAttributes];
    fn_vValues(a, a_d);
    fn_vDrawPixel(R, S, int32_t(x), int32_t(y), a_d);
}

void fn_vSrClear(tdstSrRaster* p_R, const tdstSrState& stState, uint16_t uwColor, uint16_t uwDepth)
{
    tdstSrRaster& R = *p_R;
    if (R.stTarget.p_uwColor == nullptr) return;
    fn_vSrFinish(p_R);
    tdstSrState s = stState;
    fn_vSrCutClip(s, R.stTarget.lWidth, R.stTarget.lHeight);
    // The board's "pixels drawn" includes what its clears fill.
    if (s.bRgbMask && s.lClipMaxX > s.lClipMinX && s.lClipMaxY > s.lClipMinY)
        R.stStats.ulOut += uint32_t(s.lClipMaxX - s.lClipMinX) * uint32_t(s.lClipMaxY - s.lClipMinY);
    for (int32_t y = s.lClipMinY; y < s.lClipMaxY; ++y) {
        const size_t ulRow = size_t(y) * size_t(R.stTarget.lWidth);
        if (s.bRgbMask) std::fill_n(R.stTarget.p_uwColor + ulRow + s.lClipMinX, s.lClipMaxX - s.lClipMinX, uwColor);
        if (s.bDepthMask && R.stTarget.p_uwDepth != nullptr)
            std::fill_n(R.stTarget.p_uwDepth + ulRow + s.lClipMinX, s.lClipMaxX - s.lClipMinX, uwDepth);
    }
}

void fn_vSrUseWholeValueSpans(tdstSrRaster* p_R, bool bOn)
{
    fn_vSrFinish(p_R);
    p_R->bWholeValueSpans = bOn;
    p_R->a_p_stSettled.clear();
}

tdstSrStats fn_stSrStats(tdstSrRaster* p_R)
{
    fn_vSrFinish(p_R);
    return p_R->stStats;
}

void fn_vSrResetStats(tdstSrRaster* p_R)
{
    fn_vSrFinish(p_R);
    p_R->stStats = {};
}

bool fn_bSrDownload(tdstSrRaster* p_R, int32_t lTmu, uint32_t ulStart, const void* p_vData, uint32_t ulBytes)
{
    tdstSrRaster& R = *p_R;
    if (lTmu < 0 || lTmu >= R.lTmuCount || p_vData == nullptr) return false;
    if (uint64_t(ulStart) + ulBytes > R.ulTextureBytes) return false;
    fn_vSrFinish(p_R);
    std::vector<uint8_t>& a_uc = R.a_a_ucMemory[lTmu];
    if (a_uc.size() != R.ulTextureBytes) {
        a_uc.assign(R.ulTextureBytes, 0);
        ++R.ulMemoryGeneration; // level addresses are worked out again
    }
    std::memcpy(a_uc.data() + ulStart, p_vData, ulBytes);
    fn_vDropWidened(R, [&](const tdstWidened& st) {
        return st.lTmu == lTmu && st.ulStart < ulStart + ulBytes && ulStart < st.ulStart + st.ulBytes;
    });
    return true;
}

void fn_vSrPalette(tdstSrRaster* p_R, const uint32_t* a_ulEntries, int32_t lStart, int32_t lEnd)
{
    if (a_ulEntries == nullptr) return;
    fn_vSrFinish(p_R);
    lStart = std::max(lStart, 0);
    lEnd = std::min(lEnd, 255);
    for (int32_t i = lStart; i <= lEnd; ++i) p_R->a_ulPalette[i] = a_ulEntries[i] & 0xFFFFFF;
    fn_vDropWidened(*p_R, [](const tdstWidened& st) {
        return st.lFormat == SR_TEXFMT_P_8 || st.lFormat == SR_TEXFMT_AP_88;
    });
}

int32_t fn_lSrTexelBytes(int32_t lFormat)
{
    switch (lFormat) {
    case SR_TEXFMT_INTENSITY_8:
    case SR_TEXFMT_P_8: return 1;
    case SR_TEXFMT_RGB_565:
    case SR_TEXFMT_ARGB_4444:
    case SR_TEXFMT_AP_88: return 2;
    default: return 0;
    }
}

bool fn_bSrValidLevels(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    return lSmallLod >= SR_LOD_LOG2_1 && lLargeLod <= SR_LOD_LOG2_256 && lSmallLod <= lLargeLod &&
           lAspect >= SR_ASPECT_LOG2_1x8 && lAspect <= SR_ASPECT_LOG2_8x1 && fn_lSrTexelBytes(lFormat) > 0;
}

uint32_t fn_ulSrLevelsBytes(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    uint32_t ulBytes = 0;
    for (int32_t l = lLargeLod; l >= lSmallLod && l >= 0; --l) {
        int32_t w, h;
        fn_vLevelSize(l, lAspect, w, h);
        ulBytes += uint32_t(w * h * fn_lSrTexelBytes(lFormat));
    }
    return ulBytes;
}

void fn_vSrCutClip(tdstSrState& s, int32_t lWidth, int32_t lHeight)
{
    s.lClipMinX = std::clamp(s.lClipMinX, 0, lWidth);
    s.lClipMaxX = std::clamp(s.lClipMaxX, s.lClipMinX, lWidth);
    s.lClipMinY = std::clamp(s.lClipMinY, 0, lHeight);
    s.lClipMaxY = std::clamp(s.lClipMaxY, s.lClipMinY, lHeight);
}

uint16_t fn_uwSrEncodeW(double w)
{
    if (std::isnan(w)) return 0xFFFF;
    return fn_uwEncodeFiniteW(w);
}

double fn_dSrFogIndexToW(int32_t i)
{
    return k_stTables.a_dFogW[std::clamp(i, 0, SR_FOG_TABLE_SIZE - 1)];
}
