// platform/softraster/softraster.cpp — triangle set-up, specialised span
// routines, texture units and the band workers (rules in softraster.h).
#include "softraster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

#define SR_INLINE inline __attribute__((always_inline))
#define SR_LAMBDA_INLINE __attribute__((always_inline))

constexpr int32_t k_lAttributes = 11;
enum : int32_t { k_R, k_G, k_B, k_A, k_Q, k_S0, k_T0, k_Q0, k_S1, k_T1, k_Q1 };
constexpr int32_t k_lBandShift = 3;       // bands of 8 rows
constexpr int32_t k_lMaxThreads = 8;
constexpr size_t k_ulQueueLimit = 16384;  // triangles held before drawing

struct tdstRgba {
    float r, g, b, a;
};

tdstRgba fn_stFromArgb(uint32_t ul)
{
    return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), float((ul >> 24) & 0xFF)};
}

inline float fn_fClamp255(float f)
{
    if (!(f > 0.0f)) return 0.0f; // also NaN
    return f > 255.0f ? 255.0f : f;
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

// Fog factor 0..255 at depth w.
SR_INLINE float fn_fFogFactor(const uint8_t* a_ucTable, double w)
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
    return float(a_ucTable[i] + t * (a_ucTable[i + 1] - a_ucTable[i]));
}

SR_INLINE bool fn_bDepthPasses(int32_t lFunction, uint16_t uwNew, uint16_t uwOld)
{
    switch (lFunction) {
    case SR_CMP_NEVER: return false;
    case SR_CMP_LESS: return uwNew < uwOld;
    case SR_CMP_EQUAL: return uwNew == uwOld;
    case SR_CMP_LEQUAL: return uwNew <= uwOld;
    case SR_CMP_GREATER: return uwNew > uwOld;
    case SR_CMP_NOTEQUAL: return uwNew != uwOld;
    case SR_CMP_GEQUAL: return uwNew >= uwOld;
    default: return true;
    }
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
    v = fn_fClamp255(v);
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
    double dScale; // texels per unit of s and t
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

inline int32_t fn_lFloor(double d)
{
    const int32_t l = int32_t(d);
    return l - (d < double(l));
}

SR_INLINE int32_t fn_lAddress(int32_t i, int32_t lSize, int32_t lClamp)
{
    if (lClamp == SR_CLAMP_CLAMP) return i < 0 ? 0 : (i >= lSize ? lSize - 1 : i);
    return i & (lSize - 1); // sizes are powers of two
}

SR_INLINE tdstRgba fn_stFetch(const tdstUnit& u, double s, double t, double dLod)
{
    if (!u.bTexels) return {0, 0, 0, 0};
    int32_t lLevel = 0;
    if (u.st.lMipMapMode == SR_MIPMAP_NEAREST && dLod > 0.0)
        lLevel = std::min(int32_t(std::lround(std::min(dLod, 64.0))), u.lLevels - 1);
    const tdstLevel& L = u.a_stLevel[lLevel];
    double x = s * L.dScale, y = t * L.dScale;
    if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0, 0, 0};
    x = std::clamp(x, -1e6, 1e6);
    y = std::clamp(y, -1e6, 1e6);
    const int32_t lBytes = fn_lSrTexelBytes(u.st.lFormat);
    auto fn_stTexel = [&](int32_t i, int32_t j) SR_LAMBDA_INLINE {
        i = fn_lAddress(i, L.lWidth, u.st.lClampS);
        j = fn_lAddress(j, L.lHeight, u.st.lClampT);
        return fn_stDecode(L.p_ucTexels + (size_t(j) * size_t(L.lWidth) + size_t(i)) * size_t(lBytes), u.st.lFormat,
                           u.a_ulPalette);
    };
    const int32_t lFilter = dLod > 0.0 ? u.st.lMinFilter : u.st.lMagFilter;
    if (lFilter != SR_FILTER_BILINEAR) return fn_stTexel(fn_lFloor(x), fn_lFloor(y));
    const int32_t x0 = fn_lFloor(x - 0.5), y0 = fn_lFloor(y - 0.5);
    const float fx = float(x - 0.5 - x0), fy = float(y - 0.5 - y0);
    const tdstRgba a = fn_stTexel(x0, y0), b = fn_stTexel(x0 + 1, y0);
    const tdstRgba c = fn_stTexel(x0, y0 + 1), e = fn_stTexel(x0 + 1, y0 + 1);
    auto fn_f = [&](float pa, float pb, float pc, float pe) {
        return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pe * fx) * fy;
    };
    return {fn_f(a.r, b.r, c.r, e.r), fn_f(a.g, b.g, c.g, e.g), fn_f(a.b, b.b, c.b, e.b), fn_f(a.a, b.a, c.a, e.a)};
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

struct tdstSettled {
    tdstSrState st;      // clip window cut to the target
    uint32_t ulMemoryGeneration;
    tdstRgba stConstant;
    tdstRgba stFog;
    int32_t a_lChromaMin[3], a_lChromaMax[3];
    bool bUnit0, bUnit1; // units sampled
    bool bDepth;
    tdstUnit a_stUnit[2];
    tdfn_vSpan pfnSpan;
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
    std::condition_variable stWork, stDone;
    uint64_t ulRound = 0;
    int32_t lBusy = 0;
    bool bQuit = false;
    std::vector<tdstSrStats> a_stThreadStats;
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
                                const tdstRgba& stOther)
{
    const double q = v[lS + 2];
    const double s = q != 0.0 ? v[lS] / q : 0.0, t = q != 0.0 ? v[lS + 1] / q : 0.0;
    const double dLod = u.bLod ? fn_dUnitLod(u, T, v, lS, s, t) : 0.0;
    return fn_stTexUnit(u.st, fn_stFetch(u, s, t, dLod), stOther, dLod);
}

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
    // Texture values are stepped only where a unit is sampled.
    constexpr int32_t k_lStepped = bTex ? k_lAttributes : k_Q + 1;
    for (int32_t x = x0; x < x1; ++x) {
        if (x != x0)
            for (int32_t i = 0; i < k_lStepped; ++i) v[i] += T.a_dDx[i];
        ++stStats.ulIn;
        const double q = v[k_Q];
        const double w = (bDepth || bFog) ? (q > 0.0 ? 1.0 / q : HUGE_VAL) : 0.0;
        uint16_t uwDepth = 0;
        bool bDepthFails = false;
        if constexpr (bDepth) {
            const int32_t lEncoded = q > 0.0 ? fn_uwEncodeFiniteW(w) : 0xFFFF;
            uwDepth = uint16_t(std::clamp<int32_t>(lEncoded + lDepthBias, 0, 0xFFFF));
            bDepthFails = !fn_bDepthPasses(lDepthFunction, uwDepth, p_uwDepth[x]);
            // A pixel failing both counts as a chroma failure: only then is
            // the rest needed.
            if (bDepthFails && !bChroma) {
                ++stStats.ulDepthFail;
                continue;
            }
        }
        const tdstRgba stIter = {fn_fClamp255(float(v[k_R])), fn_fClamp255(float(v[k_G])),
                                 fn_fClamp255(float(v[k_B])), fn_fClamp255(float(v[k_A]))};
        tdstRgba stTex = {0, 0, 0, 0};
        if constexpr (bTex) {
            if (S.bUnit1) stTex = fn_stUnitOutput(S.a_stUnit[1], T, v, k_S1, stTex);
            stTex = fn_stUnitOutput(S.a_stUnit[0], T, v, k_S0, stTex);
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
            if (s.lChromakeyMode == SR_CHROMAKEY_ENABLE &&
                ((uint32_t(lKeyR) << 16) | (uint32_t(lKeyG) << 8) | uint32_t(lKeyB)) == ulKey) {
                ++stStats.ulChromaFail;
                continue;
            }
            if (s.lChromaRangeMode == SR_CHROMARANGE_ENABLE && lKeyR >= S.a_lChromaMin[0] &&
                lKeyR <= S.a_lChromaMax[0] && lKeyG >= S.a_lChromaMin[1] && lKeyG <= S.a_lChromaMax[1] &&
                lKeyB >= S.a_lChromaMin[2] && lKeyB <= S.a_lChromaMax[2]) {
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

        if constexpr (bFog) {
            const float f = fn_fFogFactor(s.a_ucFogTable, w) / 255.0f;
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
        L.dScale = double(1 << lLod) / 256.0;
        ulOffset += uint32_t(L.lWidth * L.lHeight * fn_lSrTexelBytes(st.lFormat));
    }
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
    const bool bFog = (s.lFogMode & SR_FOG_WITH_TABLE_ON_Q) != 0;
    const bool bBlend = !(s.a_lBlend[0] == SR_BLEND_ONE && s.a_lBlend[1] == SR_BLEND_ZERO);
    const bool bChroma = s.lChromakeyMode == SR_CHROMAKEY_ENABLE || s.lChromaRangeMode == SR_CHROMARANGE_ENABLE;
    S.pfnSpan = k_a_pfnSpans[(S.bUnit0 ? 1 : 0) | (bFog ? 2 : 0) | (S.bDepth ? 4 : 0) | (bBlend ? 8 : 0) |
                             (bChroma ? 16 : 0)];
    R.a_p_stSettled.push_back(std::move(p_st));
    return *R.a_p_stSettled.back();
}

// -- triangles ---------------------------------------------------------------

void fn_vValues(const tdstSrVertex& v, double* a_d)
{
    a_d[k_R] = v.r, a_d[k_G] = v.g, a_d[k_B] = v.b, a_d[k_A] = v.a, a_d[k_Q] = v.q;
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
    for (int32_t i = 0; i < k_lAttributes; ++i) {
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
    double a_d[k_lAttributes];
    const double dx = x0 + 0.5 - T.x0, dy = py - T.y0;
    for (int32_t i = 0; i < k_lAttributes; ++i) a_d[i] = T.a_dBase[i] + T.a_dDx[i] * dx + T.a_dDy[i] * dy;
    S.pfnSpan(S, T, stTarget, y, x0, x1, a_d, stStats);
}

// The rows of a triangle that thread lThread of lThreads owns.
void fn_vDrawTriangleRows(const tdstTriangle& T, const tdstSrTarget& stTarget, int32_t lThread, int32_t lThreads,
                          tdstSrStats& stStats)
{
    for (int32_t y = T.lY0; y < T.lY1; ++y) {
        if (lThreads > 1 && ((y >> k_lBandShift) % lThreads) != lThread) {
            y = (((y >> k_lBandShift) + 1) << k_lBandShift) - 1;
            continue;
        }
        fn_vDrawRow(T, stTarget, y, stStats);
    }
}

void fn_vAddStats(tdstSrStats& stTo, const tdstSrStats& st)
{
    stTo.ulIn += st.ulIn;
    stTo.ulChromaFail += st.ulChromaFail;
    stTo.ulDepthFail += st.ulDepthFail;
    stTo.ulAlphaFail += st.ulAlphaFail;
    stTo.ulOut += st.ulOut;
}

void fn_vDrawQueue(tdstSrRaster& R, int32_t lThread)
{
    // Counted on the thread's stack: shared counters would bounce between cores.
    tdstSrStats stStats = {};
    for (const tdstTriangle& T : R.a_stQueue) fn_vDrawTriangleRows(T, R.stTarget, lThread, R.lThreads, stStats);
    R.a_stThreadStats[size_t(lThread)] = stStats;
}

void fn_vWorker(tdstSrRaster* p_R, int32_t lThread)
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
        fn_vDrawQueue(R, lThread);
        {
            std::lock_guard<std::mutex> lock(R.stMutex);
            if (--R.lBusy == 0) R.stDone.notify_one();
        }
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
    p_R->a_stThreadStats.assign(size_t(p_R->lThreads), tdstSrStats{});
    for (int32_t i = 1; i < p_R->lThreads; ++i) p_R->a_thWorkers.emplace_back(fn_vWorker, p_R, i);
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
}

int32_t fn_lSrThreadCount(const tdstSrRaster* p_R)
{
    return p_R->lThreads;
}

void fn_vSrFinish(tdstSrRaster* p_R)
{
    tdstSrRaster& R = *p_R;
    if (!R.a_stQueue.empty()) {
        {
            std::lock_guard<std::mutex> lock(R.stMutex);
            R.lBusy = R.lThreads - 1;
            ++R.ulRound;
        }
        R.stWork.notify_all();
        fn_vDrawQueue(R, 0);
        {
            std::unique_lock<std::mutex> lock(R.stMutex);
            R.stDone.wait(lock, [&] { return R.lBusy == 0; });
        }
        R.a_stQueue.clear();
    }
    for (tdstSrStats& st : R.a_stThreadStats) {
        fn_vAddStats(R.stStats, st);
        st = {};
    }
    // Only the current state can still be used.
    if (R.a_p_stSettled.size() > 1) R.a_p_stSettled.erase(R.a_p_stSettled.begin(), R.a_p_stSettled.end() - 1);
}

void fn_vSrSetTarget(tdstSrRaster* p_R, const tdstSrTarget& stTarget)
{
    fn_vSrFinish(p_R);
    p_R->stTarget = stTarget;
    p_R->a_p_stSettled.clear();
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
        fn_vDrawTriangleRows(T, R.stTarget, 0, 1, R.stStats);
        return;
    }
    R.a_stQueue.push_back(T);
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
    for (int32_t y = s.lClipMinY; y < s.lClipMaxY; ++y) {
        const size_t ulRow = size_t(y) * size_t(R.stTarget.lWidth);
        if (s.bRgbMask) std::fill_n(R.stTarget.p_uwColor + ulRow + s.lClipMinX, s.lClipMaxX - s.lClipMinX, uwColor);
        if (s.bDepthMask && R.stTarget.p_uwDepth != nullptr)
            std::fill_n(R.stTarget.p_uwDepth + ulRow + s.lClipMinX, s.lClipMaxX - s.lClipMinX, uwDepth);
    }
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
    return true;
}

void fn_vSrPalette(tdstSrRaster* p_R, const uint32_t* a_ulEntries, int32_t lStart, int32_t lEnd)
{
    if (a_ulEntries == nullptr) return;
    fn_vSrFinish(p_R);
    lStart = std::max(lStart, 0);
    lEnd = std::min(lEnd, 255);
    for (int32_t i = lStart; i <= lEnd; ++i) p_R->a_ulPalette[i] = a_ulEntries[i] & 0xFFFFFF;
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

bool fn_bSrCutRegion(int32_t& x, int32_t& y, int32_t& lRegionWidth, int32_t& lRegionHeight, int32_t lWidth,
                     int32_t lHeight)
{
    const int64_t x0 = std::clamp<int64_t>(x, 0, lWidth), y0 = std::clamp<int64_t>(y, 0, lHeight);
    const int64_t x1 = std::clamp<int64_t>(int64_t(x) + std::max(lRegionWidth, 0), 0, lWidth);
    const int64_t y1 = std::clamp<int64_t>(int64_t(y) + std::max(lRegionHeight, 0), 0, lHeight);
    x = int32_t(x0), y = int32_t(y0);
    lRegionWidth = int32_t(std::max<int64_t>(x1 - x0, 0));
    lRegionHeight = int32_t(std::max<int64_t>(y1 - y0, 0));
    return lRegionWidth > 0 && lRegionHeight > 0;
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
