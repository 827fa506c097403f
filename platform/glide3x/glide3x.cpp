// platform/glide3x/glide3x.cpp — the software board: state, buffers and the
// rasteriser behind the Glide 3 calls (rules in glide3x.h).
#include "glide3x.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "swglide.h"

namespace {

constexpr int32_t k_lParamCount = 10;
// Presented frames written when DASHMOOR_SWGLIDE_DUMP names a folder.
constexpr uint32_t k_ulDumpedSwaps = 4;

struct tdstSwCombine {
    int32_t lFunction;
    int32_t lFactor;
    int32_t lLocal;
    int32_t lOther;
    int32_t bInvert;
};

struct tdstSwTmuState {
    int32_t lRgbFunction;
    int32_t lRgbFactor;
    int32_t lAlphaFunction;
    int32_t lAlphaFactor;
    int32_t bRgbInvert;
    int32_t bAlphaInvert;
    int32_t lMinFilter;
    int32_t lMagFilter;
    int32_t lClampS;
    int32_t lClampT;
    int32_t lMipMapMode;
    int32_t bLodBlend;
    float fLodBias;
    int32_t lDetailBias;
    int32_t lDetailScale;
    float fDetailMax;
    // The source grTexSource chose.
    int32_t bSource;
    uint32_t ulStart;
    int32_t lSmallLod, lLargeLod, lAspect, lFormat;
};

struct tdstSwParam {
    int32_t lOffset;
    int32_t bEnabled;
};

// Everything grGlideGetState saves and grGlideSetState restores.
struct tdstSwState {
    tdstSwCombine stColor;
    tdstSwCombine stAlpha;
    uint32_t ulConstantColor;
    int32_t a_lBlend[4];
    int32_t lDepthMode;
    int32_t lDepthFunction;
    int32_t bDepthMask;
    int32_t lDepthBias;
    int32_t bRgbMask;
    int32_t bAlphaMask;
    int32_t lClipMinX, lClipMinY, lClipMaxX, lClipMaxY;
    int32_t lChromakeyMode;
    uint32_t ulChromakeyValue;
    int32_t lChromaRangeMode;
    uint32_t ulChromaMin;
    uint32_t ulChromaMax;
    int32_t lChromaRangeKind;
    int32_t lFogMode;
    uint32_t ulFogColor;
    uint8_t a_ucFogTable[GR_FOG_TABLE_SIZE];
    int32_t lCullMode;
    int32_t lOrigin;
    uint32_t ulCoordinateSpace;
    uint32_t ulEnables;
    tdstSwParam a_stParams[k_lParamCount];
    tdstSwTmuState a_stTmu[2];
};

struct tdstSwStats {
    uint32_t ulIn, ulChromaFail, ulDepthFail, ulAlphaFail, ulOut;
};

struct tdstSwDevice {
    tdstSwGlideBoard stBoard = fn_stSwGlideDefaultBoard();
    bool bInit = false;
    bool bOpen = false;
    GrContext_t hContext = 0;
    GrContext_t hNextContext = 1;
    int32_t lResolution = -1;
    int32_t lWidth = 0, lHeight = 0;
    std::vector<uint16_t> a_uwColor[2];
    std::vector<uint16_t> a_uwDepth;
    int32_t lBack = 1;
    bool a_bLocked[2] = {false, false};
    uint32_t ulSwapCount = 0;
    uint32_t ulSwapInterval = 0;
    tdstSwGlideFrame stPresented;
    tdstSwStats stStats = {};
    float a_fGamma[3] = {1.0f, 1.0f, 1.0f};
    tdstSwState stState = {};
    bool bLog = false;
    std::vector<std::string> a_szLog;
    std::vector<tdstSwGlideVertex> a_stTriangleLog;
    std::vector<uint8_t> a_a_ucTexMemory[2];
    uint32_t a_ulPalette[256] = {};
};

tdstSwDevice g_stSwDevice;

// Everything back to a freshly loaded library but what the host set up: the
// board model and the call log, which belong to whoever drives the board.
void fn_vDeviceToStart()
{
    tdstSwDevice& d = g_stSwDevice;
    tdstSwGlideBoard stBoard = std::move(d.stBoard);
    const bool bLog = d.bLog;
    std::vector<std::string> a_szLog = std::move(d.a_szLog);
    std::vector<tdstSwGlideVertex> a_stTriangleLog = std::move(d.a_stTriangleLog);
    d = tdstSwDevice{};
    d.stBoard = std::move(stBoard);
    d.bLog = bLog;
    d.a_szLog = std::move(a_szLog);
    d.a_stTriangleLog = std::move(a_stTriangleLog);
}

struct tdstSwResolution {
    int32_t lWidth, lHeight;
};
constexpr tdstSwResolution k_a_stResolutions[GR_RESOLUTION_COUNT] = {
    {320, 200}, {320, 240}, {400, 256},  {512, 384},   {640, 200},   {640, 350},   {640, 400},  {640, 480},
    {800, 600}, {960, 720}, {856, 480},  {512, 256},   {1024, 768},  {1280, 1024}, {1600, 1200}, {400, 300}};

// -- call log ---------------------------------------------------------------

__attribute__((format(printf, 1, 2))) void fn_vLog(const char* szFormat, ...)
{
    if (!g_stSwDevice.bLog) return;
    char szLine[256];
    va_list args;
    va_start(args, szFormat);
    std::vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    g_stSwDevice.a_szLog.emplace_back(szLine);
}

// -- colours -----------------------------------------------------------------

uint16_t fn_uwPack565(int r, int g, int b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

void fn_vExpand565(uint16_t uw, int& r, int& g, int& b)
{
    const int r5 = (uw >> 11) & 0x1F, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
    r = (r5 << 3) | (r5 >> 2);
    g = (g6 << 2) | (g6 >> 4);
    b = (b5 << 3) | (b5 >> 2);
}

float fn_fClamp255(float f)
{
    if (!(f > 0.0f)) return 0.0f; // also NaN
    return f > 255.0f ? 255.0f : f;
}

int fn_lRound255(float f)
{
    return static_cast<int>(fn_fClamp255(f) + 0.5f);
}

struct tdstRgba {
    float r, g, b, a;
};

tdstRgba fn_stFromArgb(uint32_t ul)
{
    return {float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), float((ul >> 24) & 0xFF)};
}

// -- depth and fog -----------------------------------------------------------

uint16_t fn_uwEncodeQ(double q)
{
    if (!(q > 0.0)) return 0xFFFF;
    return fn_uwSwGlideEncodeW(1.0 / q);
}

double fn_dFogIndexToW(int i)
{
    return std::ldexp(1.0, (i >> 2) + 3) / double(8 - (i & 3));
}

// Fog factor 0..255 for a pixel at depth w, between the table's entries.
float fn_fFogFactor(const uint8_t* a_ucTable, double w)
{
    if (!(w > fn_dFogIndexToW(0))) return a_ucTable[0];
    for (int i = 0; i < GR_FOG_TABLE_SIZE - 1; ++i) {
        const double w0 = fn_dFogIndexToW(i), w1 = fn_dFogIndexToW(i + 1);
        if (w < w1) {
            const double t = (w - w0) / (w1 - w0);
            return float(a_ucTable[i] + t * (a_ucTable[i + 1] - a_ucTable[i]));
        }
    }
    return a_ucTable[GR_FOG_TABLE_SIZE - 1];
}

bool fn_bDepthPasses(int32_t lFunction, uint16_t uwNew, uint16_t uwOld)
{
    switch (lFunction) {
    case GR_CMP_NEVER: return false;
    case GR_CMP_LESS: return uwNew < uwOld;
    case GR_CMP_EQUAL: return uwNew == uwOld;
    case GR_CMP_LEQUAL: return uwNew <= uwOld;
    case GR_CMP_GREATER: return uwNew > uwOld;
    case GR_CMP_NOTEQUAL: return uwNew != uwOld;
    case GR_CMP_GEQUAL: return uwNew >= uwOld;
    default: return true;
    }
}

// -- combine -----------------------------------------------------------------

float fn_fFactor(int32_t lFactor, float fLocal, float fLocalAlpha, float fOtherAlpha, float fTextureAlpha,
                 float fDetail = 0.0f)
{
    switch (lFactor) {
    case GR_COMBINE_FACTOR_LOCAL: return fLocal / 255.0f;
    case GR_COMBINE_FACTOR_OTHER_ALPHA: return fOtherAlpha / 255.0f;
    case GR_COMBINE_FACTOR_LOCAL_ALPHA: return fLocalAlpha / 255.0f;
    case GR_COMBINE_FACTOR_TEXTURE_ALPHA: return fTextureAlpha / 255.0f;
    case GR_COMBINE_FACTOR_ONE: return 1.0f;
    case GR_COMBINE_FACTOR_ONE_MINUS_LOCAL: return 1.0f - fLocal / 255.0f;
    case GR_COMBINE_FACTOR_ONE_MINUS_OTHER_ALPHA: return 1.0f - fOtherAlpha / 255.0f;
    case GR_COMBINE_FACTOR_ONE_MINUS_LOCAL_ALPHA: return 1.0f - fLocalAlpha / 255.0f;
    case GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA: return 1.0f - fTextureAlpha / 255.0f;
    case GR_COMBINE_FACTOR_DETAIL_FACTOR: return fDetail;
    case GR_COMBINE_FACTOR_ONE_MINUS_DETAIL_FACTOR: return 1.0f - fDetail;
    default: return 0.0f;
    }
}

float fn_fCombine(int32_t lFunction, float f, float fLocal, float fOther, float fLocalAlpha, bool bInvert)
{
    float v;
    switch (lFunction) {
    case GR_COMBINE_FUNCTION_LOCAL: v = fLocal; break;
    case GR_COMBINE_FUNCTION_LOCAL_ALPHA: v = fLocalAlpha; break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER: v = f * fOther; break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL: v = f * fOther + fLocal; break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA: v = f * fOther + fLocalAlpha; break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL: v = f * (fOther - fLocal); break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL: v = f * (fOther - fLocal) + fLocal; break;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = f * (fOther - fLocal) + fLocalAlpha; break;
    case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL: v = fLocal - f * fLocal; break;
    case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = fLocalAlpha - f * fLocal; break;
    default: v = 0.0f; break;
    }
    v = fn_fClamp255(v);
    return bInvert ? 255.0f - v : v;
}

// One texture unit: local is its texel, other the upstream unit's output.
tdstRgba fn_stTexUnit(const tdstSwTmuState& stTmu, const tdstRgba& stLocal, const tdstRgba& stOther, double dLod)
{
    const float fDetail =
        std::clamp(float((stTmu.lDetailBias - dLod) * stTmu.lDetailScale / 8.0), 0.0f, std::max(stTmu.fDetailMax, 0.0f));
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

int fn_lBlendFactor(int32_t lFactor, int lChannel, int lSrc, int lSrcAlpha, int lDst)
{
    constexpr int k_lDstAlpha = 255; // no alpha buffer
    switch (lFactor) {
    case GR_BLEND_SRC_ALPHA: return lSrcAlpha;
    case GR_BLEND_SRC_COLOR: return lSrc;
    case GR_BLEND_DST_COLOR: return lDst;
    case GR_BLEND_DST_ALPHA: return k_lDstAlpha;
    case GR_BLEND_ONE: return 255;
    case GR_BLEND_ONE_MINUS_SRC_ALPHA: return 255 - lSrcAlpha;
    case GR_BLEND_ONE_MINUS_SRC_COLOR: return 255 - lSrc;
    case GR_BLEND_ONE_MINUS_DST_COLOR: return 255 - lDst;
    case GR_BLEND_ONE_MINUS_DST_ALPHA: return 255 - k_lDstAlpha;
    default: (void)lChannel; return 0;
    }
}

// -- textures ----------------------------------------------------------------

int32_t fn_lTexelBytes(int32_t lFormat)
{
    switch (lFormat) {
    case GR_TEXFMT_INTENSITY_8:
    case GR_TEXFMT_P_8: return 1;
    case GR_TEXFMT_RGB_565:
    case GR_TEXFMT_ARGB_4444:
    case GR_TEXFMT_AP_88: return 2;
    default: return 0;
    }
}

bool fn_bValidLevels(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    return lSmallLod >= GR_LOD_LOG2_1 && lLargeLod <= GR_LOD_LOG2_256 && lSmallLod <= lLargeLod &&
           lAspect >= GR_ASPECT_LOG2_1x8 && lAspect <= GR_ASPECT_LOG2_8x1 && fn_lTexelBytes(lFormat) > 0;
}

void fn_vLevelSize(int32_t lLod, int32_t lAspect, int32_t& lWidth, int32_t& lHeight)
{
    const int32_t lLarger = 1 << lLod;
    lWidth = lAspect >= 0 ? lLarger : std::max(1, lLarger >> -lAspect);
    lHeight = lAspect >= 0 ? std::max(1, lLarger >> lAspect) : lLarger;
}

// Bytes of the levels from lLargeLod down to (not including) lStopLod.
uint32_t fn_ulLevelsBytes(int32_t lStopLod, int32_t lLargeLod, int32_t lAspect, int32_t lFormat)
{
    uint32_t ulBytes = 0;
    for (int32_t l = lLargeLod; l > lStopLod; --l) {
        int32_t w, h;
        fn_vLevelSize(l, lAspect, w, h);
        ulBytes += uint32_t(w * h * fn_lTexelBytes(lFormat));
    }
    return ulBytes;
}

int32_t fn_lAddress(int32_t i, int32_t lSize, int32_t lClamp)
{
    if (lClamp == GR_TEXTURECLAMP_CLAMP) return std::clamp(i, 0, lSize - 1);
    const int32_t m = i % lSize;
    return m < 0 ? m + lSize : m;
}

tdstRgba fn_stDecodeTexel(const uint8_t* p_uc, int32_t lFormat)
{
    const uint32_t* a_ulPalette = g_stSwDevice.a_ulPalette;
    auto fn_stPalette = [&](uint8_t ucIndex, float fAlpha) {
        const uint32_t ul = a_ulPalette[ucIndex];
        return tdstRgba{float((ul >> 16) & 0xFF), float((ul >> 8) & 0xFF), float(ul & 0xFF), fAlpha};
    };
    const uint16_t uw = uint16_t(p_uc[0] | (fn_lTexelBytes(lFormat) == 2 ? p_uc[1] << 8 : 0));
    switch (lFormat) {
    case GR_TEXFMT_INTENSITY_8: return {float(p_uc[0]), float(p_uc[0]), float(p_uc[0]), 255.0f};
    case GR_TEXFMT_P_8: return fn_stPalette(p_uc[0], 255.0f);
    case GR_TEXFMT_AP_88: return fn_stPalette(uint8_t(uw & 0xFF), float(uw >> 8));
    case GR_TEXFMT_ARGB_4444:
        return {float(((uw >> 8) & 0xF) * 17), float(((uw >> 4) & 0xF) * 17), float((uw & 0xF) * 17),
                float((uw >> 12) * 17)};
    default: {
        const int r5 = (uw >> 11) & 0x1F, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
        return {float((r5 << 3) | (r5 >> 2)), float((g6 << 2) | (g6 >> 4)), float((b5 << 3) | (b5 >> 2)), 255.0f};
    }
    }
}

// The texel colour of a unit at (s, t) for a level of detail; black with
// alpha 0 without a source that fits the unit's memory.
tdstRgba fn_stFetch(int32_t lTmu, double s, double t, double dLod)
{
    const tdstSwDevice& d = g_stSwDevice;
    const tdstSwTmuState& u = d.stState.a_stTmu[lTmu];
    const std::vector<uint8_t>& a_ucMemory = d.a_a_ucTexMemory[lTmu];
    if (!u.bSource || !fn_bValidLevels(u.lSmallLod, u.lLargeLod, u.lAspect, u.lFormat)) return {0, 0, 0, 0};
    if (uint64_t(u.ulStart) + fn_ulLevelsBytes(u.lSmallLod - 1, u.lLargeLod, u.lAspect, u.lFormat) >
        a_ucMemory.size())
        return {0, 0, 0, 0};
    int32_t lLod = u.lLargeLod;
    if (u.lMipMapMode == GR_MIPMAP_NEAREST && dLod > 0.0)
        lLod = u.lLargeLod - std::min(int32_t(std::lround(std::min(dLod, 64.0))), u.lLargeLod - u.lSmallLod);
    int32_t w, h;
    fn_vLevelSize(lLod, u.lAspect, w, h);
    const int32_t lBytes = fn_lTexelBytes(u.lFormat);
    const uint8_t* p_ucLevel =
        a_ucMemory.data() + u.ulStart + fn_ulLevelsBytes(lLod, u.lLargeLod, u.lAspect, u.lFormat);
    const double dScale = double(1 << lLod) / 256.0;
    double x = s * dScale, y = t * dScale;
    if (!std::isfinite(x) || !std::isfinite(y)) return {0, 0, 0, 0};
    x = std::clamp(x, -1e6, 1e6);
    y = std::clamp(y, -1e6, 1e6);
    auto fn_stTexel = [&](int32_t i, int32_t j) {
        i = fn_lAddress(i, w, u.lClampS);
        j = fn_lAddress(j, h, u.lClampT);
        return fn_stDecodeTexel(p_ucLevel + (size_t(j) * size_t(w) + size_t(i)) * size_t(lBytes), u.lFormat);
    };
    const int32_t lFilter = dLod > 0.0 ? u.lMinFilter : u.lMagFilter;
    if (lFilter != GR_TEXTUREFILTER_BILINEAR) return fn_stTexel(int32_t(std::floor(x)), int32_t(std::floor(y)));
    const double x0 = std::floor(x - 0.5), y0 = std::floor(y - 0.5);
    const float fx = float(x - 0.5 - x0), fy = float(y - 0.5 - y0);
    const tdstRgba a = fn_stTexel(int32_t(x0), int32_t(y0)), b = fn_stTexel(int32_t(x0) + 1, int32_t(y0));
    const tdstRgba c = fn_stTexel(int32_t(x0), int32_t(y0) + 1), e = fn_stTexel(int32_t(x0) + 1, int32_t(y0) + 1);
    auto fn_f = [&](float pa, float pb, float pc, float pe) {
        return (pa * (1 - fx) + pb * fx) * (1 - fy) + (pc * (1 - fx) + pe * fx) * fy;
    };
    return {fn_f(a.r, b.r, c.r, e.r), fn_f(a.g, b.g, c.g, e.g), fn_f(a.b, b.b, c.b, e.b), fn_f(a.a, b.a, c.a, e.a)};
}

// -- the pixel pipeline ------------------------------------------------------

struct tdstSwVertex {
    double x, y;
    float r, g, b, a;
    double q;
    double s0, t0, q0, s1, t1, q1;
    double a_dLod[2] = {0.0, 0.0}; // per unit, set by the triangle set-up
};

void fn_vShadePixel(int32_t x, int32_t y, const tdstSwVertex& stIn)
{
    tdstSwDevice& d = g_stSwDevice;
    const tdstSwState& s = d.stState;
    ++d.stStats.ulIn;

    const tdstRgba stIter = {fn_fClamp255(stIn.r), fn_fClamp255(stIn.g), fn_fClamp255(stIn.b), fn_fClamp255(stIn.a)};
    const tdstRgba stConst = fn_stFromArgb(s.ulConstantColor);

    // Unit 1's output is unit 0's other input; a missing unit 1 gives 0.
    tdstRgba stTex = {0, 0, 0, 0};
    if (d.stBoard.lTmuCount > 1)
        stTex = fn_stTexUnit(s.a_stTmu[1], fn_stFetch(1, stIn.s1, stIn.t1, stIn.a_dLod[1]), stTex, stIn.a_dLod[1]);
    stTex = fn_stTexUnit(s.a_stTmu[0], fn_stFetch(0, stIn.s0, stIn.t0, stIn.a_dLod[0]), stTex, stIn.a_dLod[0]);

    const tdstRgba& stColorLocal = s.stColor.lLocal == GR_COMBINE_LOCAL_CONSTANT ? stConst : stIter;
    const tdstRgba& stColorOther = s.stColor.lOther == GR_COMBINE_OTHER_TEXTURE ? stTex
                                   : s.stColor.lOther == GR_COMBINE_OTHER_CONSTANT ? stConst
                                                                                   : stIter;
    const float fLocalAlpha = s.stAlpha.lLocal == GR_COMBINE_LOCAL_CONSTANT ? stConst.a : stIter.a;
    const float fOtherAlpha = s.stAlpha.lOther == GR_COMBINE_OTHER_TEXTURE ? stTex.a
                              : s.stAlpha.lOther == GR_COMBINE_OTHER_CONSTANT ? stConst.a
                                                                              : stIter.a;

    // Chroma test on the colour combine's other input.
    const int lKeyR = fn_lRound255(stColorOther.r), lKeyG = fn_lRound255(stColorOther.g),
              lKeyB = fn_lRound255(stColorOther.b);
    if (s.lChromakeyMode == GR_CHROMAKEY_ENABLE &&
        ((uint32_t(lKeyR) << 16) | (uint32_t(lKeyG) << 8) | uint32_t(lKeyB)) == (s.ulChromakeyValue & 0xFFFFFF)) {
        ++d.stStats.ulChromaFail;
        return;
    }
    if (s.lChromaRangeMode == GR_CHROMARANGE_ENABLE_EXT) {
        const tdstRgba stMin = fn_stFromArgb(s.ulChromaMin), stMax = fn_stFromArgb(s.ulChromaMax);
        if (lKeyR >= stMin.r && lKeyR <= stMax.r && lKeyG >= stMin.g && lKeyG <= stMax.g && lKeyB >= stMin.b &&
            lKeyB <= stMax.b) {
            ++d.stStats.ulChromaFail;
            return;
        }
    }

    float a_fColor[3];
    const float* a_fL = &stColorLocal.r;
    const float* a_fO = &stColorOther.r;
    for (int c = 0; c < 3; ++c) {
        const float f = fn_fFactor(s.stColor.lFactor, a_fL[c], fLocalAlpha, stColorOther.a, stTex.a);
        a_fColor[c] = fn_fCombine(s.stColor.lFunction, f, a_fL[c], a_fO[c], fLocalAlpha, s.stColor.bInvert);
    }
    const float fAlphaFactor = fn_fFactor(s.stAlpha.lFactor, fLocalAlpha, fLocalAlpha, fOtherAlpha, stTex.a);
    const float fAlpha =
        fn_fCombine(s.stAlpha.lFunction, fAlphaFactor, fLocalAlpha, fOtherAlpha, fLocalAlpha, s.stAlpha.bInvert);

    if (s.lFogMode & GR_FOG_WITH_TABLE_ON_Q) {
        const double w = stIn.q > 0.0 ? 1.0 / stIn.q : HUGE_VAL;
        const float f = fn_fFogFactor(s.a_ucFogTable, w) / 255.0f;
        const tdstRgba stFog = fn_stFromArgb(s.ulFogColor);
        const float* a_fFog = &stFog.r;
        for (int c = 0; c < 3; ++c) {
            a_fColor[c] = (s.lFogMode & GR_FOG_ADD2) ? a_fColor[c] * (1.0f - f)
                                                     : a_fColor[c] + f * (a_fFog[c] - a_fColor[c]);
            a_fColor[c] = fn_fClamp255(a_fColor[c]);
        }
    }

    const size_t ulAt = size_t(y) * size_t(d.lWidth) + size_t(x);
    uint16_t uwDepth = 0;
    const bool bDepth = s.lDepthMode != GR_DEPTHBUFFER_DISABLE && !d.a_uwDepth.empty();
    if (bDepth) {
        const int32_t lDepth = std::clamp<int32_t>(int32_t(fn_uwEncodeQ(stIn.q)) + s.lDepthBias, 0, 0xFFFF);
        uwDepth = uint16_t(lDepth);
        if (!fn_bDepthPasses(s.lDepthFunction, uwDepth, d.a_uwDepth[ulAt])) {
            ++d.stStats.ulDepthFail;
            return;
        }
    }

    std::vector<uint16_t>& a_uwBack = d.a_uwColor[d.lBack];
    int a_lSrc[3] = {fn_lRound255(a_fColor[0]), fn_lRound255(a_fColor[1]), fn_lRound255(a_fColor[2])};
    const int lSrcAlpha = fn_lRound255(fAlpha);
    if (!(s.a_lBlend[0] == GR_BLEND_ONE && s.a_lBlend[1] == GR_BLEND_ZERO)) {
        int a_lDst[3];
        fn_vExpand565(a_uwBack[ulAt], a_lDst[0], a_lDst[1], a_lDst[2]);
        for (int c = 0; c < 3; ++c) {
            const int lFs = fn_lBlendFactor(s.a_lBlend[0], c, a_lSrc[c], lSrcAlpha, a_lDst[c]);
            const int lFd = fn_lBlendFactor(s.a_lBlend[1], c, a_lSrc[c], lSrcAlpha, a_lDst[c]);
            a_lSrc[c] = std::min(255, (a_lSrc[c] * lFs + a_lDst[c] * lFd + 127) / 255);
        }
    }

    if (s.bRgbMask) a_uwBack[ulAt] = fn_uwPack565(a_lSrc[0], a_lSrc[1], a_lSrc[2]);
    if (bDepth && s.bDepthMask) d.a_uwDepth[ulAt] = uwDepth;
    ++d.stStats.ulOut;
}

// -- primitives --------------------------------------------------------------

float fn_fReadFloat(const void* p_vVertex, int32_t lOffset)
{
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(p_vVertex) + lOffset, sizeof(f));
    return f;
}

tdstSwVertex fn_stReadVertex(const void* p_vVertex)
{
    const tdstSwParam* a_st = g_stSwDevice.stState.a_stParams;
    auto fn_fGet = [&](int lParam, int lIndex, float fDefault) {
        const tdstSwParam& st = a_st[lParam];
        return st.bEnabled ? fn_fReadFloat(p_vVertex, st.lOffset + 4 * lIndex) : fDefault;
    };
    tdstSwVertex v;
    v.x = fn_fGet(GR_PARAM_XY, 0, 0.0f);
    v.y = fn_fGet(GR_PARAM_XY, 1, 0.0f);
    v.r = fn_fGet(GR_PARAM_RGB, 0, 0.0f);
    v.g = fn_fGet(GR_PARAM_RGB, 1, 0.0f);
    v.b = fn_fGet(GR_PARAM_RGB, 2, 0.0f);
    v.a = fn_fGet(GR_PARAM_A, 0, 0.0f);
    v.q = fn_fGet(GR_PARAM_Q, 0, 1.0f);
    v.s0 = fn_fGet(GR_PARAM_ST0, 0, 0.0f);
    v.t0 = fn_fGet(GR_PARAM_ST0, 1, 0.0f);
    v.q0 = fn_fGet(GR_PARAM_Q0, 0, float(v.q));
    v.s1 = fn_fGet(GR_PARAM_ST1, 0, 0.0f);
    v.t1 = fn_fGet(GR_PARAM_ST1, 1, 0.0f);
    v.q1 = fn_fGet(GR_PARAM_Q1, 0, float(v.q));
    return v;
}

void fn_vLogTriangle(const tdstSwVertex& a, const tdstSwVertex& b, const tdstSwVertex& c)
{
    if (!g_stSwDevice.bLog) return;
    for (const tdstSwVertex* p : {&a, &b, &c})
        g_stSwDevice.a_stTriangleLog.push_back({float(p->x), float(p->y), float(p->q), p->r, p->g, p->b, p->a,
                                                float(p->s0), float(p->t0), float(p->s1), float(p->t1)});
}

tdstSwVertex fn_stMix3(const tdstSwVertex& a, const tdstSwVertex& b, const tdstSwVertex& c, double l0, double l1,
                       double l2)
{
    tdstSwVertex v;
    v.x = l0 * a.x + l1 * b.x + l2 * c.x;
    v.y = l0 * a.y + l1 * b.y + l2 * c.y;
    v.r = float(l0 * a.r + l1 * b.r + l2 * c.r);
    v.g = float(l0 * a.g + l1 * b.g + l2 * c.g);
    v.b = float(l0 * a.b + l1 * b.b + l2 * c.b);
    v.a = float(l0 * a.a + l1 * b.a + l2 * c.a);
    v.q = l0 * a.q + l1 * b.q + l2 * c.q;
    v.q0 = l0 * a.q0 + l1 * b.q0 + l2 * c.q0;
    v.q1 = l0 * a.q1 + l1 * b.q1 + l2 * c.q1;
    // s/w and t/w interpolate linearly; dividing by q gives s and t.
    auto fn_dPersp = [](double dOverW, double q) { return q != 0.0 ? dOverW / q : 0.0; };
    v.s0 = fn_dPersp(l0 * a.s0 + l1 * b.s0 + l2 * c.s0, v.q0);
    v.t0 = fn_dPersp(l0 * a.t0 + l1 * b.t0 + l2 * c.t0, v.q0);
    v.s1 = fn_dPersp(l0 * a.s1 + l1 * b.s1 + l2 * c.s1, v.q1);
    v.t1 = fn_dPersp(l0 * a.t1 + l1 * b.t1 + l2 * c.t1, v.q1);
    return v;
}

// log2 of the larger texel step between neighbouring pixels, plus the bias.
double fn_dLevelOfDetail(const tdstSwTmuState& u, double dsdx, double dtdx, double dsdy, double dtdy)
{
    if (!u.bSource) return 0.0;
    const double dScale = double(1 << std::clamp(u.lLargeLod, 0, 8)) / 256.0;
    const double dStep = std::max(std::hypot(dsdx, dtdx), std::hypot(dsdy, dtdy)) * dScale;
    if (!(dStep > 0.0) || !std::isfinite(dStep)) return u.fLodBias;
    return std::log2(dStep) + u.fLodBias;
}

bool fn_bDrawable()
{
    return g_stSwDevice.bOpen && g_stSwDevice.lWidth > 0;
}

// Pixel range [lMin, lMax) of the clip window covering [dMin, dMax].
void fn_vSpan(double dMin, double dMax, int32_t lClipMin, int32_t lClipMax, int32_t& lMin, int32_t& lMax)
{
    const double dLo = std::floor(std::max(dMin, double(lClipMin)));
    const double dHi = std::ceil(std::min(dMax, double(lClipMax)));
    lMin = int32_t(std::max(dLo, double(lClipMin)));
    lMax = int32_t(std::min(dHi, double(lClipMax)));
}

void fn_vRasterTriangle(tdstSwVertex v0, tdstSwVertex v1, tdstSwVertex v2)
{
    const tdstSwState& s = g_stSwDevice.stState;
    for (const tdstSwVertex* p : {&v0, &v1, &v2})
        if (!std::isfinite(p->x) || !std::isfinite(p->y)) return;

    const double dArea = (v1.x - v0.x) * (v2.y - v0.y) - (v2.x - v0.x) * (v1.y - v0.y);
    if (s.lCullMode == GR_CULL_NEGATIVE && dArea < 0.0) return;
    if (s.lCullMode == GR_CULL_POSITIVE && dArea > 0.0) return;

    // One set-up order for a given set of vertices: identical vertices give
    // identical interpolants whatever order they came in.
    tdstSwVertex a_st[3] = {v0, v1, v2};
    std::sort(a_st, a_st + 3, [](const tdstSwVertex& a, const tdstSwVertex& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    double A = (a_st[1].x - a_st[0].x) * (a_st[2].y - a_st[0].y) - (a_st[2].x - a_st[0].x) * (a_st[1].y - a_st[0].y);
    if (A == 0.0) return;
    if (A < 0.0) {
        std::swap(a_st[1], a_st[2]);
        A = -A;
    }
    const tdstSwVertex &a = a_st[0], &b = a_st[1], &c = a_st[2];

    int32_t lX0, lX1, lY0, lY1;
    fn_vSpan(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), s.lClipMinX, s.lClipMaxX, lX0, lX1);
    fn_vSpan(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), s.lClipMinY, s.lClipMaxY, lY0, lY1);

    struct tdstEdge {
        double x, y, dx, dy;
        bool bTopLeft;
        double fn_dAt(double px, double py) const { return dx * (py - y) - dy * (px - x); }
    };
    auto fn_stEdge = [](const tdstSwVertex& p, const tdstSwVertex& q) {
        const double dx = q.x - p.x, dy = q.y - p.y;
        return tdstEdge{p.x, p.y, dx, dy, dy < 0.0 || (dy == 0.0 && dx > 0.0)};
    };
    const tdstEdge e0 = fn_stEdge(b, c), e1 = fn_stEdge(c, a), e2 = fn_stEdge(a, b);
    auto fn_bIn = [](const tdstEdge& e, double dValue) { return dValue > 0.0 || (dValue == 0.0 && e.bTopLeft); };

    const bool bTextured = s.a_stTmu[0].bSource || s.a_stTmu[1].bSource;
    for (int32_t y = lY0; y < lY1; ++y) {
        const double py = y + 0.5;
        for (int32_t x = lX0; x < lX1; ++x) {
            const double px = x + 0.5;
            const double w0 = e0.fn_dAt(px, py), w1 = e1.fn_dAt(px, py), w2 = e2.fn_dAt(px, py);
            if (!fn_bIn(e0, w0) || !fn_bIn(e1, w1) || !fn_bIn(e2, w2)) continue;
            tdstSwVertex v = fn_stMix3(a, b, c, w0 / A, w1 / A, w2 / A);
            if (bTextured) {
                const tdstSwVertex vx = fn_stMix3(a, b, c, e0.fn_dAt(px + 1, py) / A, e1.fn_dAt(px + 1, py) / A,
                                                  e2.fn_dAt(px + 1, py) / A);
                const tdstSwVertex vy = fn_stMix3(a, b, c, e0.fn_dAt(px, py + 1) / A, e1.fn_dAt(px, py + 1) / A,
                                                  e2.fn_dAt(px, py + 1) / A);
                v.a_dLod[0] = fn_dLevelOfDetail(s.a_stTmu[0], vx.s0 - v.s0, vx.t0 - v.t0, vy.s0 - v.s0, vy.t0 - v.t0);
                v.a_dLod[1] = fn_dLevelOfDetail(s.a_stTmu[1], vx.s1 - v.s1, vx.t1 - v.t1, vy.s1 - v.s1, vy.t1 - v.t1);
            }
            fn_vShadePixel(x, y, v);
        }
    }
}

bool fn_bInClip(int32_t x, int32_t y)
{
    const tdstSwState& s = g_stSwDevice.stState;
    return x >= s.lClipMinX && x < s.lClipMaxX && y >= s.lClipMinY && y < s.lClipMaxY;
}

void fn_vRasterLine(const tdstSwVertex& a, const tdstSwVertex& b)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) return;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const bool bXMajor = std::fabs(dx) >= std::fabs(dy);
    const double dStart = bXMajor ? a.x : a.y, dDelta = bXMajor ? dx : dy;
    if (dDelta == 0.0) return;
    const double dLo = std::min(dStart, dStart + dDelta), dHi = std::max(dStart, dStart + dDelta);
    const tdstSwState& s = g_stSwDevice.stState;
    int32_t lFirst, lEnd;
    fn_vSpan(dLo - 0.5, dHi, bXMajor ? s.lClipMinX : s.lClipMinY, bXMajor ? s.lClipMaxX : s.lClipMaxY, lFirst, lEnd);
    for (int32_t i = lFirst; i < lEnd; ++i) {
        const double dCentre = i + 0.5;
        if (dCentre < dLo || dCentre >= dHi) continue;
        const double t = (dCentre - dStart) / dDelta;
        // Far-off ends must not overflow the pixel index.
        const double dMinor = std::clamp(bXMajor ? a.y + t * dy : a.x + t * dx, -1e9, 1e9);
        const int32_t x = bXMajor ? i : int32_t(std::floor(dMinor));
        const int32_t y = bXMajor ? int32_t(std::floor(dMinor)) : i;
        if (!fn_bInClip(x, y)) continue;
        fn_vShadePixel(x, y, fn_stMix3(a, b, b, 1.0 - t, t, 0.0));
    }
}

void fn_vDefaultState(tdstSwState& s, int32_t lWidth, int32_t lHeight)
{
    s = tdstSwState{};
    s.stColor = {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_ITERATED, FXFALSE};
    s.stAlpha = s.stColor;
    s.a_lBlend[0] = GR_BLEND_ONE;
    s.a_lBlend[1] = GR_BLEND_ZERO;
    s.a_lBlend[2] = GR_BLEND_ONE;
    s.a_lBlend[3] = GR_BLEND_ZERO;
    s.lDepthMode = GR_DEPTHBUFFER_DISABLE;
    s.lDepthFunction = GR_CMP_LESS;
    s.bDepthMask = FXFALSE;
    s.bRgbMask = FXTRUE;
    s.bAlphaMask = FXFALSE;
    s.lClipMaxX = lWidth;
    s.lClipMaxY = lHeight;
    s.lChromakeyMode = GR_CHROMAKEY_DISABLE;
    s.lChromaRangeMode = GR_CHROMARANGE_DISABLE_EXT;
    s.lFogMode = GR_FOG_DISABLE;
    s.lCullMode = GR_CULL_DISABLE;
    s.lOrigin = GR_ORIGIN_UPPER_LEFT;
    s.ulCoordinateSpace = GR_WINDOW_COORDS;
    for (tdstSwTmuState& t : s.a_stTmu) {
        t = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO,
             FXFALSE, FXFALSE, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTURECLAMP_WRAP,
             GR_TEXTURECLAMP_WRAP, GR_MIPMAP_DISABLE, FXFALSE, 0.0f, 0, 0, 0.0f, FXFALSE, 0, 0, 0, 0, 0};
    }
}

void fn_vClampClip(tdstSwState& s)
{
    const tdstSwDevice& d = g_stSwDevice;
    s.lClipMinX = std::clamp(s.lClipMinX, 0, d.lWidth);
    s.lClipMaxX = std::clamp(s.lClipMaxX, s.lClipMinX, d.lWidth);
    s.lClipMinY = std::clamp(s.lClipMinY, 0, d.lHeight);
    s.lClipMaxY = std::clamp(s.lClipMaxY, s.lClipMinY, d.lHeight);
}

bool fn_bResolutionFits(int32_t lCode, int32_t lColorBuffers, int32_t lAuxBuffers)
{
    const tdstSwGlideBoard& b = g_stSwDevice.stBoard;
    if (lCode < 0 || lCode >= GR_RESOLUTION_COUNT || !(b.ulResolutionMask & (1u << lCode))) return false;
    if (lColorBuffers < 1 || lColorBuffers > 3 || lAuxBuffers < 0 || lAuxBuffers > 1) return false;
    const uint64_t ulBytes = uint64_t(k_a_stResolutions[lCode].lWidth) * uint64_t(k_a_stResolutions[lCode].lHeight) *
                             2u * uint64_t(lColorBuffers + lAuxBuffers);
    return ulBytes <= b.ulFrameBufferBytes;
}

bool fn_bValidTmu(GrChipID_t lTmu)
{
    return lTmu >= 0 && lTmu < std::min(2, g_stSwDevice.stBoard.lTmuCount);
}

void grChromaRangeModeExt(FxI32 lMode)
{
    fn_vLog("grChromaRangeModeExt(%d)", lMode);
    g_stSwDevice.stState.lChromaRangeMode = lMode;
}

void grChromaRangeExt(GrColor_t ulMin, GrColor_t ulMax, FxI32 lMode)
{
    fn_vLog("grChromaRangeExt(0x%08X, 0x%08X, %d)", ulMin, ulMax, lMode);
    tdstSwState& s = g_stSwDevice.stState;
    s.ulChromaMin = ulMin;
    s.ulChromaMax = ulMax;
    s.lChromaRangeKind = lMode;
}

} // namespace

// -- test and host hooks -----------------------------------------------------

tdstSwGlideBoard fn_stSwGlideDefaultBoard()
{
    tdstSwGlideBoard b;
    b.lBoardCount = 1;
    b.lTmuCount = 2;
    b.ulFrameBufferBytes = 4u << 20;
    b.ulTextureBytes = 4u << 20;
    b.szHardware = "VOODOO 2";
    b.bChromaRange = true;
    b.ulResolutionMask = (1u << GR_RESOLUTION_COUNT) - 1u;
    b.bFailWinOpen = false;
    b.bFailLfbLock = false;
    b.bFailTmuQuery = false;
    return b;
}

void fn_vSwGlideSetBoard(const tdstSwGlideBoard& stBoard)
{
    g_stSwDevice.stBoard = stBoard;
}

void fn_vSwGlideEnableCallLog(bool bOn)
{
    g_stSwDevice.bLog = bOn;
}

const std::vector<std::string>& fn_rSwGlideCallLog()
{
    return g_stSwDevice.a_szLog;
}

void fn_vSwGlideClearCallLog()
{
    g_stSwDevice.a_szLog.clear();
    g_stSwDevice.a_stTriangleLog.clear();
}

const std::vector<tdstSwGlideVertex>& fn_rSwGlideTriangleLog()
{
    return g_stSwDevice.a_stTriangleLog;
}

size_t fn_ulSwGlideCountCalls(const char* szPrefix)
{
    const size_t ulLength = std::strlen(szPrefix);
    return size_t(std::count_if(g_stSwDevice.a_szLog.begin(), g_stSwDevice.a_szLog.end(),
                                [&](const std::string& sz) { return sz.compare(0, ulLength, szPrefix) == 0; }));
}

tdstSwGlideFrame fn_stSwGlideReadBuffer(GrBuffer_t lBuffer)
{
    const tdstSwDevice& d = g_stSwDevice;
    tdstSwGlideFrame st;
    if (!d.bOpen) return st;
    st.lWidth = d.lWidth;
    st.lHeight = d.lHeight;
    st.a_uwPixels = d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack];
    return st;
}

uint16_t fn_uwSwGlidePixel(GrBuffer_t lBuffer, int32_t x, int32_t y)
{
    const tdstSwDevice& d = g_stSwDevice;
    if (!d.bOpen || x < 0 || y < 0 || x >= d.lWidth || y >= d.lHeight) return 0;
    return d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack][size_t(y) * d.lWidth + x];
}

uint16_t fn_uwSwGlideDepth(int32_t x, int32_t y)
{
    const tdstSwDevice& d = g_stSwDevice;
    if (!d.bOpen || x < 0 || y < 0 || x >= d.lWidth || y >= d.lHeight) return 0;
    return d.a_uwDepth[size_t(y) * d.lWidth + x];
}

bool fn_bSwGlideWindowOpen()
{
    return g_stSwDevice.bOpen;
}

int32_t fn_lSwGlideResolution()
{
    return g_stSwDevice.bOpen ? g_stSwDevice.lResolution : -1;
}

uint32_t fn_ulSwGlideSwapCount()
{
    return g_stSwDevice.ulSwapCount;
}

uint32_t fn_ulSwGlideLastSwapInterval()
{
    return g_stSwDevice.ulSwapInterval;
}

const tdstSwGlideFrame& fn_rSwGlidePresentedFrame()
{
    return g_stSwDevice.stPresented;
}

bool fn_bSwGlideWritePpm(GrBuffer_t lBuffer, const char* szPath)
{
    const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(lBuffer);
    if (st.lWidth == 0 || szPath == nullptr) return false;
    FILE* p_stFile = std::fopen(szPath, "wb");
    if (p_stFile == nullptr) return false;
    std::fprintf(p_stFile, "P6\n%d %d\n255\n", st.lWidth, st.lHeight);
    std::vector<uint8_t> a_ucRow(size_t(st.lWidth) * 3);
    bool bOk = true;
    for (int32_t y = 0; y < st.lHeight && bOk; ++y) {
        for (int32_t x = 0; x < st.lWidth; ++x) {
            int r, g, b;
            fn_vExpand565(st.a_uwPixels[size_t(y) * st.lWidth + x], r, g, b);
            a_ucRow[size_t(x) * 3] = uint8_t(r);
            a_ucRow[size_t(x) * 3 + 1] = uint8_t(g);
            a_ucRow[size_t(x) * 3 + 2] = uint8_t(b);
        }
        bOk = std::fwrite(a_ucRow.data(), 1, a_ucRow.size(), p_stFile) == a_ucRow.size();
    }
    return std::fclose(p_stFile) == 0 && bOk;
}

void fn_vSwGlideGamma(float* p_fRed, float* p_fGreen, float* p_fBlue)
{
    *p_fRed = g_stSwDevice.a_fGamma[0];
    *p_fGreen = g_stSwDevice.a_fGamma[1];
    *p_fBlue = g_stSwDevice.a_fGamma[2];
}

uint16_t fn_uwSwGlideEncodeW(double w)
{
    if (std::isnan(w)) return 0xFFFF;
    if (w < 1.0) return 0;
    if (w >= 65536.0) return 0xFFFF;
    int lExponent;
    const double dMantissa = std::frexp(w, &lExponent); // w = m 2^e, m in [0.5, 1)
    const uint32_t ulFraction = uint32_t((dMantissa * 2.0 - 1.0) * 4096.0);
    return uint16_t((uint32_t(lExponent - 1) << 12) | std::min<uint32_t>(ulFraction, 0xFFF));
}

// -- life cycle and queries --------------------------------------------------

void grGlideInit()
{
    // A board opened again starts as it did the first time.
    fn_vDeviceToStart();
    fn_vLog("grGlideInit()");
    g_stSwDevice.bInit = true;
}

void grGlideShutdown()
{
    fn_vLog("grGlideShutdown()");
    fn_vDeviceToStart();
}

void grSstSelect(FxI32 lBoard)
{
    fn_vLog("grSstSelect(%d)", lBoard);
}

GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh,
                         GrColorFormat_t lFormat, GrOriginLocation_t lOrigin, FxI32 lColorBuffers, FxI32 lAuxBuffers)
{
    fn_vLog("grSstWinOpen(%d, %d, %d, %d, %d, %d)", lRes, lRefresh, lFormat, lOrigin, lColorBuffers, lAuxBuffers);
    (void)hWnd;
    tdstSwDevice& d = g_stSwDevice;
    // One window per board: a second open without a close is refused.
    if (!d.bInit || d.bOpen || d.stBoard.lBoardCount < 1 || d.stBoard.bFailWinOpen) return 0;
    if (lOrigin != GR_ORIGIN_UPPER_LEFT || lFormat != GR_COLORFORMAT_ARGB) return 0;
    if (!fn_bResolutionFits(lRes, lColorBuffers, lAuxBuffers)) return 0;
    d.lResolution = lRes;
    d.lWidth = k_a_stResolutions[lRes].lWidth;
    d.lHeight = k_a_stResolutions[lRes].lHeight;
    const size_t ulPixels = size_t(d.lWidth) * size_t(d.lHeight);
    d.a_uwColor[0].assign(ulPixels, 0);
    d.a_uwColor[1].assign(ulPixels, 0);
    d.a_uwDepth.assign(lAuxBuffers > 0 ? ulPixels : 0, 0xFFFF);
    d.lBack = 1;
    d.a_bLocked[0] = d.a_bLocked[1] = false;
    // The vertex layout is the board's: it survives closing the window.
    tdstSwParam a_stParams[k_lParamCount];
    std::memcpy(a_stParams, d.stState.a_stParams, sizeof(a_stParams));
    const uint32_t ulCoordinateSpace = d.stState.ulCoordinateSpace;
    fn_vDefaultState(d.stState, d.lWidth, d.lHeight);
    std::memcpy(d.stState.a_stParams, a_stParams, sizeof(a_stParams));
    d.stState.ulCoordinateSpace = ulCoordinateSpace;
    d.bOpen = true;
    d.hContext = d.hNextContext++;
    return d.hContext;
}

FxBool grSstWinClose(GrContext_t hContext)
{
    fn_vLog("grSstWinClose()");
    tdstSwDevice& d = g_stSwDevice;
    if (!d.bOpen || hContext != d.hContext) return FXFALSE;
    d.bOpen = false;
    d.hContext = 0;
    d.lWidth = d.lHeight = 0;
    d.a_uwColor[0].clear();
    d.a_uwColor[1].clear();
    d.a_uwDepth.clear();
    return FXTRUE;
}

FxU32 grGet(FxU32 ulName, FxU32 ulBytes, FxI32* p_lValues)
{
    fn_vLog("grGet(%u, %u)", ulName, ulBytes);
    const tdstSwDevice& d = g_stSwDevice;
    FxI32 a_lOut[4];
    FxU32 ulCount = 1;
    switch (ulName) {
    case GR_NUM_BOARDS: a_lOut[0] = d.stBoard.lBoardCount; break;
    case GR_NUM_TMU:
        if (d.stBoard.bFailTmuQuery) return 0;
        a_lOut[0] = d.stBoard.lTmuCount;
        break;
    case GR_MEMORY_FB: a_lOut[0] = FxI32(d.stBoard.ulFrameBufferBytes); break;
    case GR_MEMORY_TMU: a_lOut[0] = FxI32(d.stBoard.ulTextureBytes); break;
    case GR_WDEPTH_MIN_MAX:
        a_lOut[0] = 0;
        a_lOut[1] = 0xFFFF;
        ulCount = 2;
        break;
    case GR_GLIDE_STATE_SIZE: a_lOut[0] = FxI32(sizeof(tdstSwState)); break;
    case GR_VIEWPORT:
        a_lOut[0] = 0;
        a_lOut[1] = 0;
        a_lOut[2] = d.lWidth;
        a_lOut[3] = d.lHeight;
        ulCount = 4;
        break;
    case GR_STATS_PIXELS_IN: a_lOut[0] = FxI32(d.stStats.ulIn); break;
    case GR_STATS_PIXELS_CHROMA_FAIL: a_lOut[0] = FxI32(d.stStats.ulChromaFail); break;
    case GR_STATS_PIXELS_DEPTHFUNC_FAIL: a_lOut[0] = FxI32(d.stStats.ulDepthFail); break;
    case GR_STATS_PIXELS_AFUNC_FAIL: a_lOut[0] = FxI32(d.stStats.ulAlphaFail); break;
    case GR_STATS_PIXELS_OUT: a_lOut[0] = FxI32(d.stStats.ulOut); break;
    default: return 0;
    }
    const FxU32 ulNeeded = ulCount * FxU32(sizeof(FxI32));
    if (p_lValues == nullptr || ulBytes < ulNeeded) return 0;
    std::memcpy(p_lValues, a_lOut, ulNeeded);
    return ulNeeded;
}

const char* grGetString(FxU32 ulName)
{
    fn_vLog("grGetString(%u)", ulName);
    const tdstSwDevice& d = g_stSwDevice;
    switch (ulName) {
    case GR_EXTENSION: return d.stBoard.bChromaRange ? "CHROMARANGE" : "";
    case GR_HARDWARE: return d.stBoard.szHardware.c_str();
    case GR_RENDERER: return "Glide";
    case GR_VENDOR: return "Dashmoor software board";
    case GR_VERSION: return "3.0";
    default: return "";
    }
}

GrProc grGetProcAddress(const char* szName)
{
    fn_vLog("grGetProcAddress(%s)", szName ? szName : "(null)");
    if (szName == nullptr || !g_stSwDevice.stBoard.bChromaRange) return nullptr;
    struct tdstProc {
        const char* szName;
        GrProc pfn;
    };
    static const tdstProc k_a_stProcs[] = {
        {"grChromaRangeModeExt", reinterpret_cast<GrProc>(&grChromaRangeModeExt)},
        {"grChromaRangeExt", reinterpret_cast<GrProc>(&grChromaRangeExt)},
    };
    for (const tdstProc& st : k_a_stProcs)
        if (std::strcmp(st.szName, szName) == 0) return st.pfn;
    return nullptr;
}

FxI32 grQueryResolutions(const GrResolution* p_stTemplate, GrResolution* p_stOut)
{
    fn_vLog("grQueryResolutions(%d)", p_stTemplate ? p_stTemplate->resolution : -1);
    if (p_stTemplate == nullptr) return 0;
    FxI32 lCount = 0;
    for (int32_t lCode = 0; lCode < GR_RESOLUTION_COUNT; ++lCode) {
        if (FxU32(p_stTemplate->resolution) != GR_QUERY_ANY && p_stTemplate->resolution != lCode) continue;
        if (!fn_bResolutionFits(lCode, p_stTemplate->numColorBuffers, p_stTemplate->numAuxBuffers)) continue;
        if (p_stOut)
            p_stOut[lCount] = {lCode, p_stTemplate->refresh, p_stTemplate->numColorBuffers,
                               p_stTemplate->numAuxBuffers};
        ++lCount;
    }
    return lCount * FxI32(sizeof(GrResolution));
}

void grReset(FxU32 ulWhat)
{
    fn_vLog("grReset(%u)", ulWhat);
    if (ulWhat == GR_STATS_PIXELS) g_stSwDevice.stStats = {};
}

void grFinish()
{
    fn_vLog("grFinish()");
}

void grSplash(float x, float y, float w, float h, FxU32 ulFrame)
{
    fn_vLog("grSplash(%g, %g, %g, %g, %u)", x, y, w, h, ulFrame);
}

// -- vertices and primitives -------------------------------------------------

void grCoordinateSpace(GrCoordinateSpaceMode_t ulMode)
{
    fn_vLog("grCoordinateSpace(%u)", ulMode);
    g_stSwDevice.stState.ulCoordinateSpace = ulMode;
}

void grVertexLayout(FxU32 ulParam, FxI32 lOffset, FxU32 ulMode)
{
    fn_vLog("grVertexLayout(%u, %d, %u)", ulParam, lOffset, ulMode);
    // An offset outside a plausible vertex would read past the caller's data.
    if (ulParam >= FxU32(k_lParamCount) || lOffset < 0 || lOffset > 1024) return;
    g_stSwDevice.stState.a_stParams[ulParam] = {lOffset, ulMode == GR_PARAM_ENABLE};
}

void grDrawPoint(const void* p_vA)
{
    fn_vLog("grDrawPoint()");
    if (!fn_bDrawable() || p_vA == nullptr) return;
    const tdstSwVertex v = fn_stReadVertex(p_vA);
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
    const double x = std::floor(v.x), y = std::floor(v.y);
    if (x < 0 || y < 0 || x >= g_stSwDevice.lWidth || y >= g_stSwDevice.lHeight) return;
    if (fn_bInClip(int32_t(x), int32_t(y))) fn_vShadePixel(int32_t(x), int32_t(y), v);
}

void grDrawLine(const void* p_vA, const void* p_vB)
{
    fn_vLog("grDrawLine()");
    if (!fn_bDrawable() || p_vA == nullptr || p_vB == nullptr) return;
    fn_vRasterLine(fn_stReadVertex(p_vA), fn_stReadVertex(p_vB));
}

void grDrawTriangle(const void* p_vA, const void* p_vB, const void* p_vC)
{
    fn_vLog("grDrawTriangle()");
    if (!fn_bDrawable() || p_vA == nullptr || p_vB == nullptr || p_vC == nullptr) return;
    const tdstSwVertex a = fn_stReadVertex(p_vA), b = fn_stReadVertex(p_vB), c = fn_stReadVertex(p_vC);
    fn_vLogTriangle(a, b, c);
    fn_vRasterTriangle(a, b, c);
}

void grDrawVertexArrayContiguous(FxU32 ulMode, FxU32 ulCount, void* p_vVertices, FxU32 ulStride)
{
    fn_vLog("grDrawVertexArrayContiguous(%u, %u, %u)", ulMode, ulCount, ulStride);
    if (!fn_bDrawable() || p_vVertices == nullptr || ulMode != GR_TRIANGLE_FAN || ulCount < 3) return;
    const uint8_t* p_ucBase = static_cast<const uint8_t*>(p_vVertices);
    const tdstSwVertex v0 = fn_stReadVertex(p_ucBase);
    for (FxU32 i = 1; i + 1 < ulCount; ++i) {
        const tdstSwVertex b = fn_stReadVertex(p_ucBase + size_t(i) * ulStride);
        const tdstSwVertex c = fn_stReadVertex(p_ucBase + size_t(i + 1) * ulStride);
        fn_vLogTriangle(v0, b, c);
        fn_vRasterTriangle(v0, b, c);
    }
}

void grEnable(GrEnableMode_t ulMode)
{
    fn_vLog("grEnable(%u)", ulMode);
    if (ulMode < 32) g_stSwDevice.stState.ulEnables |= 1u << ulMode;
}

void grDisable(GrEnableMode_t ulMode)
{
    fn_vLog("grDisable(%u)", ulMode);
    if (ulMode < 32) g_stSwDevice.stState.ulEnables &= ~(1u << ulMode);
}

void grCullMode(GrCullMode_t lMode)
{
    fn_vLog("grCullMode(%d)", lMode);
    g_stSwDevice.stState.lCullMode = lMode;
}

void grSstOrigin(GrOriginLocation_t lOrigin)
{
    fn_vLog("grSstOrigin(%d)", lOrigin);
    g_stSwDevice.stState.lOrigin = lOrigin;
}

// -- buffers -----------------------------------------------------------------

void grBufferClear(GrColor_t ulColor, GrAlpha_t ucAlpha, FxU32 ulDepth)
{
    fn_vLog("grBufferClear(0x%08X, %u, 0x%X)", ulColor, unsigned(ucAlpha), ulDepth);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable()) return;
    const tdstSwState& s = d.stState;
    const uint16_t uwColor = fn_uwPack565((ulColor >> 16) & 0xFF, (ulColor >> 8) & 0xFF, ulColor & 0xFF);
    const uint16_t uwDepth = uint16_t(std::min<FxU32>(ulDepth, 0xFFFF));
    for (int32_t y = s.lClipMinY; y < s.lClipMaxY; ++y) {
        const size_t ulRow = size_t(y) * size_t(d.lWidth);
        for (int32_t x = s.lClipMinX; x < s.lClipMaxX; ++x) {
            if (s.bRgbMask) d.a_uwColor[d.lBack][ulRow + x] = uwColor;
            if (s.bDepthMask && !d.a_uwDepth.empty()) d.a_uwDepth[ulRow + x] = uwDepth;
        }
    }
}

void grBufferSwap(FxU32 ulInterval)
{
    fn_vLog("grBufferSwap(%u)", ulInterval);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable()) return;
    // Presented by copy, as a board showing its frames in a window does:
    // the back buffer keeps the picture just presented.
    d.a_uwColor[1 - d.lBack] = d.a_uwColor[d.lBack];
    ++d.ulSwapCount;
    d.ulSwapInterval = ulInterval;
    d.stPresented.lWidth = d.lWidth;
    d.stPresented.lHeight = d.lHeight;
    d.stPresented.a_uwPixels = d.a_uwColor[1 - d.lBack];
    // A program run as a whole shows its first frames to its test this way.
    const char* szDump = std::getenv("DASHMOOR_SWGLIDE_DUMP");
    if (szDump != nullptr && *szDump != '\0' && d.ulSwapCount <= k_ulDumpedSwaps) {
        const std::string szPath = std::string(szDump) + "/swap-" + std::to_string(d.ulSwapCount) + ".ppm";
        fn_bSwGlideWritePpm(GR_BUFFER_FRONTBUFFER, szPath.c_str());
    }
}

void grColorMask(FxBool bRgb, FxBool bAlpha)
{
    fn_vLog("grColorMask(%d, %d)", bRgb, bAlpha);
    g_stSwDevice.stState.bRgbMask = bRgb ? FXTRUE : FXFALSE;
    g_stSwDevice.stState.bAlphaMask = bAlpha ? FXTRUE : FXFALSE;
}

void grClipWindow(FxU32 ulMinX, FxU32 ulMinY, FxU32 ulMaxX, FxU32 ulMaxY)
{
    fn_vLog("grClipWindow(%u, %u, %u, %u)", ulMinX, ulMinY, ulMaxX, ulMaxY);
    tdstSwState& s = g_stSwDevice.stState;
    auto fn_lClamp = [](FxU32 ul) { return int32_t(std::min<FxU32>(ul, 0x7FFFFFFF)); };
    s.lClipMinX = fn_lClamp(ulMinX);
    s.lClipMinY = fn_lClamp(ulMinY);
    s.lClipMaxX = fn_lClamp(ulMaxX);
    s.lClipMaxY = fn_lClamp(ulMaxY);
    fn_vClampClip(s);
}

// -- depth -------------------------------------------------------------------

void grDepthBufferMode(GrDepthBufferMode_t lMode)
{
    fn_vLog("grDepthBufferMode(%d)", lMode);
    g_stSwDevice.stState.lDepthMode = lMode;
}

void grDepthBufferFunction(GrCmpFnc_t lFunction)
{
    fn_vLog("grDepthBufferFunction(%d)", lFunction);
    g_stSwDevice.stState.lDepthFunction = lFunction;
}

void grDepthMask(FxBool bMask)
{
    fn_vLog("grDepthMask(%d)", bMask);
    g_stSwDevice.stState.bDepthMask = bMask ? FXTRUE : FXFALSE;
}

void grDepthBiasLevel(FxI32 lLevel)
{
    fn_vLog("grDepthBiasLevel(%d)", lLevel);
    g_stSwDevice.stState.lDepthBias = std::clamp(lLevel, -0xFFFF, 0xFFFF);
}

// -- colour path -------------------------------------------------------------

void grColorCombine(GrCombineFunction_t lFunction, GrCombineFactor_t lFactor, GrCombineLocal_t lLocal,
                    GrCombineOther_t lOther, FxBool bInvert)
{
    fn_vLog("grColorCombine(%d, %d, %d, %d, %d)", lFunction, lFactor, lLocal, lOther, bInvert);
    g_stSwDevice.stState.stColor = {lFunction, lFactor, lLocal, lOther, bInvert ? FXTRUE : FXFALSE};
}

void grAlphaCombine(GrCombineFunction_t lFunction, GrCombineFactor_t lFactor, GrCombineLocal_t lLocal,
                    GrCombineOther_t lOther, FxBool bInvert)
{
    fn_vLog("grAlphaCombine(%d, %d, %d, %d, %d)", lFunction, lFactor, lLocal, lOther, bInvert);
    g_stSwDevice.stState.stAlpha = {lFunction, lFactor, lLocal, lOther, bInvert ? FXTRUE : FXFALSE};
}

void grConstantColorValue(GrColor_t ulColor)
{
    fn_vLog("grConstantColorValue(0x%08X)", ulColor);
    g_stSwDevice.stState.ulConstantColor = ulColor;
}

void grAlphaBlendFunction(GrAlphaBlendFnc_t lRgbSrc, GrAlphaBlendFnc_t lRgbDst, GrAlphaBlendFnc_t lAlphaSrc,
                          GrAlphaBlendFnc_t lAlphaDst)
{
    fn_vLog("grAlphaBlendFunction(%d, %d, %d, %d)", lRgbSrc, lRgbDst, lAlphaSrc, lAlphaDst);
    int32_t* a_l = g_stSwDevice.stState.a_lBlend;
    a_l[0] = lRgbSrc;
    a_l[1] = lRgbDst;
    a_l[2] = lAlphaSrc;
    a_l[3] = lAlphaDst;
}

void guGammaCorrectionRGB(float fRed, float fGreen, float fBlue)
{
    fn_vLog("guGammaCorrectionRGB(%g, %g, %g)", fRed, fGreen, fBlue);
    g_stSwDevice.a_fGamma[0] = fRed;
    g_stSwDevice.a_fGamma[1] = fGreen;
    g_stSwDevice.a_fGamma[2] = fBlue;
}

void grChromakeyMode(GrChromakeyMode_t lMode)
{
    fn_vLog("grChromakeyMode(%d)", lMode);
    g_stSwDevice.stState.lChromakeyMode = lMode;
}

void grChromakeyValue(GrColor_t ulColor)
{
    fn_vLog("grChromakeyValue(0x%08X)", ulColor);
    g_stSwDevice.stState.ulChromakeyValue = ulColor;
}

// -- fog ---------------------------------------------------------------------

void grFogMode(GrFogMode_t lMode)
{
    fn_vLog("grFogMode(0x%X)", lMode);
    g_stSwDevice.stState.lFogMode = lMode;
}

void grFogColorValue(GrColor_t ulColor)
{
    fn_vLog("grFogColorValue(0x%08X)", ulColor);
    g_stSwDevice.stState.ulFogColor = ulColor;
}

void grFogTable(const GrFog_t* p_ucTable)
{
    fn_vLog("grFogTable()");
    if (p_ucTable) std::memcpy(g_stSwDevice.stState.a_ucFogTable, p_ucTable, GR_FOG_TABLE_SIZE);
}

void guFogGenerateLinear(GrFog_t* p_ucTable, float fNear, float fFar)
{
    fn_vLog("guFogGenerateLinear(%g, %g)", fNear, fFar);
    if (p_ucTable == nullptr) return;
    for (int i = 0; i < GR_FOG_TABLE_SIZE; ++i) {
        const double w = fn_dFogIndexToW(i);
        // An empty or inverted range fogs fully from near on.
        double f = fFar > fNear ? (w - fNear) / (double(fFar) - fNear) : (w >= fNear ? 1.0 : 0.0);
        f = std::clamp(f, 0.0, 1.0);
        p_ucTable[i] = GrFog_t(f * 255.0 + 0.5);
    }
}

float guFogTableIndexToW(FxI32 lIndex)
{
    return float(fn_dFogIndexToW(std::clamp(lIndex, 0, GR_FOG_TABLE_SIZE - 1)));
}

// -- texture units -----------------------------------------------------------

void grTexCombine(GrChipID_t lTmu, GrCombineFunction_t lRgbFunction, GrCombineFactor_t lRgbFactor,
                  GrCombineFunction_t lAlphaFunction, GrCombineFactor_t lAlphaFactor, FxBool bRgbInvert,
                  FxBool bAlphaInvert)
{
    fn_vLog("grTexCombine(%d, %d, %d, %d, %d, %d, %d)", lTmu, lRgbFunction, lRgbFactor, lAlphaFunction, lAlphaFactor,
            bRgbInvert, bAlphaInvert);
    if (!fn_bValidTmu(lTmu)) return;
    tdstSwTmuState& t = g_stSwDevice.stState.a_stTmu[lTmu];
    t.lRgbFunction = lRgbFunction;
    t.lRgbFactor = lRgbFactor;
    t.lAlphaFunction = lAlphaFunction;
    t.lAlphaFactor = lAlphaFactor;
    t.bRgbInvert = bRgbInvert ? FXTRUE : FXFALSE;
    t.bAlphaInvert = bAlphaInvert ? FXTRUE : FXFALSE;
}

void grTexFilterMode(GrChipID_t lTmu, GrTextureFilterMode_t lMin, GrTextureFilterMode_t lMag)
{
    fn_vLog("grTexFilterMode(%d, %d, %d)", lTmu, lMin, lMag);
    if (!fn_bValidTmu(lTmu)) return;
    g_stSwDevice.stState.a_stTmu[lTmu].lMinFilter = lMin;
    g_stSwDevice.stState.a_stTmu[lTmu].lMagFilter = lMag;
}

void grTexClampMode(GrChipID_t lTmu, GrTextureClampMode_t lS, GrTextureClampMode_t lT)
{
    fn_vLog("grTexClampMode(%d, %d, %d)", lTmu, lS, lT);
    if (!fn_bValidTmu(lTmu)) return;
    g_stSwDevice.stState.a_stTmu[lTmu].lClampS = lS;
    g_stSwDevice.stState.a_stTmu[lTmu].lClampT = lT;
}

void grTexMipMapMode(GrChipID_t lTmu, GrMipMapMode_t lMode, FxBool bLodBlend)
{
    fn_vLog("grTexMipMapMode(%d, %d, %d)", lTmu, lMode, bLodBlend);
    if (!fn_bValidTmu(lTmu)) return;
    g_stSwDevice.stState.a_stTmu[lTmu].lMipMapMode = lMode;
    g_stSwDevice.stState.a_stTmu[lTmu].bLodBlend = bLodBlend ? FXTRUE : FXFALSE;
}

FxU32 grTexMinAddress(GrChipID_t lTmu)
{
    fn_vLog("grTexMinAddress(%d)", lTmu);
    return 0;
}

FxU32 grTexMaxAddress(GrChipID_t lTmu)
{
    fn_vLog("grTexMaxAddress(%d)", lTmu);
    return fn_bValidTmu(lTmu) ? g_stSwDevice.stBoard.ulTextureBytes : 0;
}

FxU32 grTexCalcMemRequired(GrLOD_t lSmallLod, GrLOD_t lLargeLod, GrAspectRatio_t lAspect, GrTextureFormat_t lFormat)
{
    fn_vLog("grTexCalcMemRequired(%d, %d, %d, %d)", lSmallLod, lLargeLod, lAspect, lFormat);
    if (!fn_bValidLevels(lSmallLod, lLargeLod, lAspect, lFormat)) return 0;
    return fn_ulLevelsBytes(lSmallLod - 1, lLargeLod, lAspect, lFormat);
}

void grTexDownloadMipMap(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo)
{
    fn_vLog("grTexDownloadMipMap(%d, 0x%X, %u, %d, %d, %d, %d)", lTmu, ulStart, ulEvenOdd,
            p_stInfo ? p_stInfo->smallLodLog2 : -1, p_stInfo ? p_stInfo->largeLodLog2 : -1,
            p_stInfo ? p_stInfo->aspectRatioLog2 : -1, p_stInfo ? p_stInfo->format : -1);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bValidTmu(lTmu) || p_stInfo == nullptr || p_stInfo->data == nullptr) return;
    if (!fn_bValidLevels(p_stInfo->smallLodLog2, p_stInfo->largeLodLog2, p_stInfo->aspectRatioLog2, p_stInfo->format))
        return;
    const uint32_t ulBytes = fn_ulLevelsBytes(p_stInfo->smallLodLog2 - 1, p_stInfo->largeLodLog2,
                                              p_stInfo->aspectRatioLog2, p_stInfo->format);
    // A download past the unit's memory is refused, not wrapped or cut.
    if (uint64_t(ulStart) + ulBytes > d.stBoard.ulTextureBytes) return;
    std::vector<uint8_t>& a_uc = d.a_a_ucTexMemory[lTmu];
    if (a_uc.size() != d.stBoard.ulTextureBytes) a_uc.assign(d.stBoard.ulTextureBytes, 0);
    std::memcpy(a_uc.data() + ulStart, p_stInfo->data, ulBytes);
}

void grTexSource(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo)
{
    fn_vLog("grTexSource(%d, 0x%X, %u)", lTmu, ulStart, ulEvenOdd);
    if (!fn_bValidTmu(lTmu) || p_stInfo == nullptr) return;
    tdstSwTmuState& u = g_stSwDevice.stState.a_stTmu[lTmu];
    u.bSource = FXTRUE;
    u.ulStart = ulStart;
    u.lSmallLod = p_stInfo->smallLodLog2;
    u.lLargeLod = p_stInfo->largeLodLog2;
    u.lAspect = p_stInfo->aspectRatioLog2;
    u.lFormat = p_stInfo->format;
}

void grTexDownloadTablePartial(GrTexTable_t ulType, const void* p_vData, FxI32 lStart, FxI32 lEnd)
{
    fn_vLog("grTexDownloadTablePartial(%u, %d, %d)", ulType, lStart, lEnd);
    if (ulType != GR_TEXTABLE_PALETTE || p_vData == nullptr) return;
    lStart = std::max(lStart, 0);
    lEnd = std::min(lEnd, 255);
    const uint32_t* a_ul = static_cast<const uint32_t*>(p_vData);
    for (FxI32 i = lStart; i <= lEnd; ++i) g_stSwDevice.a_ulPalette[i] = a_ul[i] & 0xFFFFFF;
}

void grTexDownloadTable(GrTexTable_t ulType, const void* p_vData)
{
    fn_vLog("grTexDownloadTable(%u)", ulType);
    const bool bLog = g_stSwDevice.bLog;
    g_stSwDevice.bLog = false;
    grTexDownloadTablePartial(ulType, p_vData, 0, 255);
    g_stSwDevice.bLog = bLog;
}

void grTexLodBiasValue(GrChipID_t lTmu, float fBias)
{
    fn_vLog("grTexLodBiasValue(%d, %g)", lTmu, fBias);
    if (fn_bValidTmu(lTmu)) g_stSwDevice.stState.a_stTmu[lTmu].fLodBias = fBias;
}

void grTexDetailControl(GrChipID_t lTmu, FxI32 lLodBias, FxU8 ucDetailScale, float fDetailMax)
{
    fn_vLog("grTexDetailControl(%d, %d, %u, %g)", lTmu, lLodBias, unsigned(ucDetailScale), fDetailMax);
    if (!fn_bValidTmu(lTmu)) return;
    tdstSwTmuState& u = g_stSwDevice.stState.a_stTmu[lTmu];
    u.lDetailBias = lLodBias;
    u.lDetailScale = ucDetailScale;
    u.fDetailMax = fDetailMax;
}

// -- linear frame buffer -----------------------------------------------------

FxBool grLfbLock(GrLock_t lType, GrBuffer_t lBuffer, GrLfbWriteMode_t lWriteMode, GrOriginLocation_t lOrigin,
                 FxBool bPixelPipeline, GrLfbInfo_t* p_stInfo)
{
    fn_vLog("grLfbLock(%d, %d, %d, %d, %d)", lType, lBuffer, lWriteMode, lOrigin, bPixelPipeline);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable() || p_stInfo == nullptr || d.stBoard.bFailLfbLock) return FXFALSE;
    if (lBuffer != GR_BUFFER_FRONTBUFFER && lBuffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
    if (lType != GR_LFB_READ_ONLY && lType != GR_LFB_WRITE_ONLY) return FXFALSE;
    // Only plain 565 writes in the window's own orientation are offered.
    if (lWriteMode != GR_LFBWRITEMODE_565 || lOrigin != GR_ORIGIN_UPPER_LEFT || bPixelPipeline) return FXFALSE;
    const int32_t lIndex = lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack;
    p_stInfo->size = FxI32(sizeof(GrLfbInfo_t));
    p_stInfo->lfbPtr = d.a_uwColor[lIndex].data();
    p_stInfo->strideInBytes = FxU32(d.lWidth) * 2u;
    p_stInfo->writeMode = GR_LFBWRITEMODE_565;
    p_stInfo->origin = GR_ORIGIN_UPPER_LEFT;
    d.a_bLocked[lBuffer] = true;
    return FXTRUE;
}

FxBool grLfbUnlock(GrLock_t lType, GrBuffer_t lBuffer)
{
    fn_vLog("grLfbUnlock(%d, %d)", lType, lBuffer);
    tdstSwDevice& d = g_stSwDevice;
    if (lBuffer != GR_BUFFER_FRONTBUFFER && lBuffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
    if (!d.a_bLocked[lBuffer]) return FXFALSE;
    d.a_bLocked[lBuffer] = false;
    return FXTRUE;
}

FxBool grLfbReadRegion(GrBuffer_t lBuffer, FxU32 ulX, FxU32 ulY, FxU32 ulWidth, FxU32 ulHeight, FxU32 ulStride,
                       void* p_vDestination)
{
    fn_vLog("grLfbReadRegion(%d, %u, %u, %u, %u, %u)", lBuffer, ulX, ulY, ulWidth, ulHeight, ulStride);
    const tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable() || p_vDestination == nullptr) return FXFALSE;
    if (lBuffer != GR_BUFFER_FRONTBUFFER && lBuffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
    // A region outside the buffer is refused rather than read past its end.
    if (uint64_t(ulX) + ulWidth > uint64_t(d.lWidth) || uint64_t(ulY) + ulHeight > uint64_t(d.lHeight)) return FXFALSE;
    if (uint64_t(ulStride) < uint64_t(ulWidth) * 2u) return FXFALSE;
    const std::vector<uint16_t>& a_uw = d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack];
    uint8_t* p_ucOut = static_cast<uint8_t*>(p_vDestination);
    for (FxU32 y = 0; y < ulHeight; ++y)
        std::memcpy(p_ucOut + size_t(y) * ulStride, &a_uw[size_t(ulY + y) * d.lWidth + ulX], size_t(ulWidth) * 2u);
    return FXTRUE;
}

// -- whole device state ------------------------------------------------------

void grGlideGetState(void* p_vState)
{
    fn_vLog("grGlideGetState()");
    if (p_vState) std::memcpy(p_vState, &g_stSwDevice.stState, sizeof(tdstSwState));
}

void grGlideSetState(const void* p_vState)
{
    fn_vLog("grGlideSetState()");
    if (p_vState == nullptr) return;
    std::memcpy(&g_stSwDevice.stState, p_vState, sizeof(tdstSwState));
    // A state saved at another resolution must not clip beyond this buffer.
    fn_vClampClip(g_stSwDevice.stState);
}
