// platform/glide2x/glide2x.h — our software Glide 2: the calls the Glide 2
// renderer library makes, drawn by the same board as the Glide 3 one
// (platform/glide3x/glide3x.cpp built with DM_SWGLIDE2) into memory buffers.
// Declarations and constant values are our own.
//
// Fixed rules, beyond those of glide3x.h (buffers, drawing, clipping, the
// shared rasteriser's rules in softraster.h):
// - Vertices are GrVertex records (below); a triangle, line or point reads
//   x, y, r, g, b, a and oow, unit 0's sow and tow, and unit 1's sow and tow
//   only after grHints(GR_HINT_STWHINT, GR_STWHINT_ST_DIFF_TMU1); without
//   that hint unit 1 uses unit 0's coordinates. Every unit divides by the
//   vertex's oow.
// - Texture levels of detail and aspect ratios are Glide 2 codes: GR_LOD_256
//   (0) .. GR_LOD_1 (8), GR_ASPECT_8x1 (0) .. GR_ASPECT_1x8 (6).
// - grSstQueryHardware describes board 0 in megabytes (frame buffer, texture
//   memory per unit) from the board model; grSstWinOpen answers a boolean.
// - grSstPerfStats reports the rasteriser's pixel counts since the last
//   grSstResetPerfStats (or grGlideInit); grSstIdle waits for the drawing.
// - GrState holds the whole device state (its size is fixed).
// - Every symbol carries the version node GLIDE2 (and the Glide 3 board's
//   GLIDE3), so a renderer binds its own board when both are loaded.
#pragma once
#include <cstdint>

#define GLIDE_API extern "C" __attribute__((visibility("default")))

typedef int32_t FxI32;
typedef uint32_t FxU32;
typedef uint8_t FxU8;
typedef int32_t FxBool;
typedef float FxFloat;
#define FXTRUE 1
#define FXFALSE 0

typedef FxU32 GrColor_t;
typedef FxU8 GrAlpha_t;
typedef FxU8 GrFog_t;
typedef FxI32 GrChipID_t;
typedef FxI32 GrScreenResolution_t;
typedef FxI32 GrScreenRefresh_t;
typedef FxI32 GrColorFormat_t;
typedef FxI32 GrOriginLocation_t;
typedef FxI32 GrCombineFunction_t;
typedef FxI32 GrCombineFactor_t;
typedef FxI32 GrCombineLocal_t;
typedef FxI32 GrCombineOther_t;
typedef FxI32 GrAlphaBlendFnc_t;
typedef FxI32 GrCmpFnc_t;
typedef FxI32 GrDepthBufferMode_t;
typedef FxI32 GrFogMode_t;
typedef FxI32 GrChromakeyMode_t;
typedef FxI32 GrBuffer_t;
typedef FxI32 GrLock_t;
typedef FxI32 GrLfbWriteMode_t;
typedef FxI32 GrTextureFilterMode_t;
typedef FxI32 GrTextureClampMode_t;
typedef FxI32 GrMipMapMode_t;
typedef FxI32 GrColorCombineFnc_t;
typedef FxI32 GrAlphaSource_t;
typedef FxI32 GrHint_t;
typedef FxI32 GrLOD_t;
typedef FxI32 GrAspectRatio_t;
typedef FxI32 GrTextureFormat_t;
typedef FxU32 GrTexTable_t;

#define GR_TMU0 0
#define GR_TMU1 1

// Resolution codes (the same rows as Glide 3's).
#define GR_RESOLUTION_512x384 3
#define GR_RESOLUTION_640x400 6
#define GR_RESOLUTION_640x480 7
#define GR_RESOLUTION_800x600 8
#define GR_RESOLUTION_1024x768 12
#define GR_RESOLUTION_1280x1024 13
#define GR_RESOLUTION_1600x1200 14
#define GR_RESOLUTION_COUNT 16

#define GR_REFRESH_60Hz 0
#define GR_COLORFORMAT_ARGB 0
#define GR_ORIGIN_UPPER_LEFT 0

// Combine.
#define GR_COMBINE_FUNCTION_ZERO 0
#define GR_COMBINE_FUNCTION_LOCAL 1
#define GR_COMBINE_FUNCTION_LOCAL_ALPHA 2
#define GR_COMBINE_FUNCTION_SCALE_OTHER 3
#define GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL 4
#define GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA 5
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL 6
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL 7
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA 8
#define GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL 9
#define GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA 10
#define GR_COMBINE_FUNCTION_BLEND GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL
#define GR_COMBINE_FUNCTION_BLEND_OTHER GR_COMBINE_FUNCTION_SCALE_OTHER
#define GR_COMBINE_FUNCTION_BLEND_LOCAL GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL

#define GR_COMBINE_FACTOR_ZERO 0
#define GR_COMBINE_FACTOR_NONE GR_COMBINE_FACTOR_ZERO
#define GR_COMBINE_FACTOR_LOCAL 1
#define GR_COMBINE_FACTOR_OTHER_ALPHA 2
#define GR_COMBINE_FACTOR_LOCAL_ALPHA 3
#define GR_COMBINE_FACTOR_TEXTURE_ALPHA 4
#define GR_COMBINE_FACTOR_DETAIL_FACTOR 5
#define GR_COMBINE_FACTOR_ONE 8
#define GR_COMBINE_FACTOR_ONE_MINUS_LOCAL 9
#define GR_COMBINE_FACTOR_ONE_MINUS_OTHER_ALPHA 10
#define GR_COMBINE_FACTOR_ONE_MINUS_LOCAL_ALPHA 11
#define GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA 12
#define GR_COMBINE_FACTOR_ONE_MINUS_DETAIL_FACTOR 13

#define GR_COMBINE_LOCAL_ITERATED 0
#define GR_COMBINE_LOCAL_CONSTANT 1
#define GR_COMBINE_LOCAL_NONE GR_COMBINE_LOCAL_CONSTANT
#define GR_COMBINE_OTHER_ITERATED 0
#define GR_COMBINE_OTHER_TEXTURE 1
#define GR_COMBINE_OTHER_CONSTANT 2
#define GR_COMBINE_OTHER_NONE GR_COMBINE_OTHER_CONSTANT

// The utility combines: guColorCombineFunction and guAlphaSource.
#define GR_COLORCOMBINE_ZERO 0
#define GR_COLORCOMBINE_CCRGB 1
#define GR_COLORCOMBINE_ITRGB 2
#define GR_COLORCOMBINE_DECAL_TEXTURE 3
#define GR_ALPHASOURCE_CC_ALPHA 0
#define GR_ALPHASOURCE_ITERATED_ALPHA 1
#define GR_ALPHASOURCE_TEXTURE_ALPHA 2

// Blending.
#define GR_BLEND_ZERO 0
#define GR_BLEND_SRC_ALPHA 1
#define GR_BLEND_SRC_COLOR 2
#define GR_BLEND_DST_COLOR 3
#define GR_BLEND_DST_ALPHA 4
#define GR_BLEND_ONE 5
#define GR_BLEND_ONE_MINUS_SRC_ALPHA 6
#define GR_BLEND_ONE_MINUS_SRC_COLOR 7
#define GR_BLEND_ONE_MINUS_DST_COLOR 8
#define GR_BLEND_ONE_MINUS_DST_ALPHA 9

// Depth.
#define GR_DEPTHBUFFER_DISABLE 0
#define GR_DEPTHBUFFER_WBUFFER 1
#define GR_CMP_NEVER 0
#define GR_CMP_LESS 1
#define GR_CMP_EQUAL 2
#define GR_CMP_LEQUAL 3
#define GR_CMP_GREATER 4
#define GR_CMP_NOTEQUAL 5
#define GR_CMP_GEQUAL 6
#define GR_CMP_ALWAYS 7

// Fog.
#define GR_FOG_DISABLE 0x000
#define GR_FOG_WITH_TABLE_ON_Q 0x002
#define GR_FOG_ADD2 0x200
#define GR_FOG_TABLE_SIZE 64

// Chroma key.
#define GR_CHROMAKEY_DISABLE 0
#define GR_CHROMAKEY_ENABLE 1

// Hints.
#define GR_HINT_STWHINT 3
#define GR_STWHINT_W_DIFF_TMU0 0x02
#define GR_STWHINT_ST_DIFF_TMU1 0x10

// Buffers and the linear frame buffer.
#define GR_BUFFER_FRONTBUFFER 0
#define GR_BUFFER_BACKBUFFER 1
#define GR_LFB_READ_ONLY 0
#define GR_LFB_WRITE_ONLY 1
#define GR_LFBWRITEMODE_565 0

// Texture unit state.
#define GR_TEXTUREFILTER_POINT_SAMPLED 0
#define GR_TEXTUREFILTER_BILINEAR 1
#define GR_TEXTURECLAMP_WRAP 0
#define GR_TEXTURECLAMP_CLAMP 1
#define GR_MIPMAP_DISABLE 0
#define GR_MIPMAP_NEAREST 1
#define GR_MIPMAPLEVELMASK_EVEN 1
#define GR_MIPMAPLEVELMASK_ODD 2
#define GR_MIPMAPLEVELMASK_BOTH 3
#define GR_TEXTABLE_PALETTE 2

// Texture formats (the same numbers as Glide 3's).
#define GR_TEXFMT_INTENSITY_8 3
#define GR_TEXFMT_P_8 5
#define GR_TEXFMT_RGB_565 10
#define GR_TEXFMT_ARGB_4444 12
#define GR_TEXFMT_AP_88 14

// Levels of detail by size, largest first, and aspect ratios width x height.
#define GR_LOD_256 0
#define GR_LOD_128 1
#define GR_LOD_64 2
#define GR_LOD_32 3
#define GR_LOD_16 4
#define GR_LOD_8 5
#define GR_LOD_4 6
#define GR_LOD_2 7
#define GR_LOD_1 8
#define GR_ASPECT_8x1 0
#define GR_ASPECT_4x1 1
#define GR_ASPECT_2x1 2
#define GR_ASPECT_1x1 3
#define GR_ASPECT_1x2 4
#define GR_ASPECT_1x4 5
#define GR_ASPECT_1x8 6

struct GrTmuVertex {
    float sow, tow, oow;
};

struct GrVertex {
    float x, y, z;
    float r, g, b;
    float ooz;
    float a;
    float oow;
    GrTmuVertex tmuvtx[2];
};
static_assert(sizeof(GrVertex) == 60);

struct GrTexInfo {
    GrLOD_t smallLod;
    GrLOD_t largeLod;
    GrAspectRatio_t aspectRatio;
    GrTextureFormat_t format;
    void* data; // the levels from the largest down, rows top to bottom
};

// The hardware description grSstQueryHardware fills: memory in megabytes.
struct GrTMUConfig_t {
    FxI32 tmuRev;
    FxI32 tmuRam;
};
struct GrVoodooConfig_t {
    FxI32 fbRam;
    FxI32 fbiRev;
    FxI32 nTexelfx;
    FxBool sliDetect;
    GrTMUConfig_t tmuConfig[2];
};
#define GR_SSTTYPE_VOODOO 0
struct GrSstConfig_t {
    FxI32 type;
    GrVoodooConfig_t sstBoard;
};
struct GrHwConfiguration {
    FxI32 num_sst;
    GrSstConfig_t SSTs[4];
};

struct GrSstPerfStats_t {
    FxU32 pixelsIn;
    FxU32 chromaFail;
    FxU32 zFuncFail;
    FxU32 aFuncFail;
    FxU32 pixelsOut;
};

struct GrLfbInfo_t {
    FxI32 size;
    void* lfbPtr;
    FxU32 strideInBytes;
    GrLfbWriteMode_t writeMode;
    GrOriginLocation_t origin;
};

// The whole device state, fixed in size.
struct GrState {
    alignas(8) FxU32 a_ulPad[192];
};

// Life cycle and the board.
GLIDE_API void grGlideInit();
GLIDE_API void grGlideShutdown();
GLIDE_API FxBool grSstQueryHardware(GrHwConfiguration* p_stConfig);
GLIDE_API void grSstSelect(FxI32 lBoard);
GLIDE_API FxBool grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh,
                              GrColorFormat_t lFormat, GrOriginLocation_t lOrigin, FxI32 lColorBuffers,
                              FxI32 lAuxBuffers);
GLIDE_API void grSstWinClose();
GLIDE_API FxU32 grSstScreenWidth();
GLIDE_API FxU32 grSstScreenHeight();
GLIDE_API void grSstIdle();
GLIDE_API void grSstPerfStats(GrSstPerfStats_t* p_stStats);
GLIDE_API void grSstResetPerfStats();
GLIDE_API void grHints(GrHint_t lType, FxU32 ulMask);
GLIDE_API void grGammaCorrectionValue(float fValue);

// Primitives.
GLIDE_API void grDrawLine(const GrVertex* p_stA, const GrVertex* p_stB);
GLIDE_API void grAADrawLine(const GrVertex* p_stA, const GrVertex* p_stB);
GLIDE_API void grDrawTriangle(const GrVertex* p_stA, const GrVertex* p_stB, const GrVertex* p_stC);

// Buffers.
GLIDE_API void grBufferClear(GrColor_t ulColor, GrAlpha_t ucAlpha, FxU32 ulDepth);
GLIDE_API void grBufferSwap(FxU32 ulInterval);
GLIDE_API void grColorMask(FxBool bRgb, FxBool bAlpha);
GLIDE_API void grClipWindow(FxU32 ulMinX, FxU32 ulMinY, FxU32 ulMaxX, FxU32 ulMaxY);

// Depth.
GLIDE_API void grDepthBufferMode(GrDepthBufferMode_t lMode);
GLIDE_API void grDepthBufferFunction(GrCmpFnc_t lFunction);
GLIDE_API void grDepthMask(FxBool bMask);
GLIDE_API void grDepthBiasLevel(FxI32 lLevel);

// Colour path.
GLIDE_API void grColorCombine(GrCombineFunction_t lFunction, GrCombineFactor_t lFactor, GrCombineLocal_t lLocal,
                              GrCombineOther_t lOther, FxBool bInvert);
GLIDE_API void grAlphaCombine(GrCombineFunction_t lFunction, GrCombineFactor_t lFactor, GrCombineLocal_t lLocal,
                              GrCombineOther_t lOther, FxBool bInvert);
GLIDE_API void guColorCombineFunction(GrColorCombineFnc_t lFunction);
GLIDE_API void guAlphaSource(GrAlphaSource_t lSource);
GLIDE_API void grConstantColorValue(GrColor_t ulColor);
GLIDE_API void grAlphaBlendFunction(GrAlphaBlendFnc_t lRgbSrc, GrAlphaBlendFnc_t lRgbDst, GrAlphaBlendFnc_t lAlphaSrc,
                                    GrAlphaBlendFnc_t lAlphaDst);
GLIDE_API void grChromakeyMode(GrChromakeyMode_t lMode);
GLIDE_API void grChromakeyValue(GrColor_t ulColor);

// Fog.
GLIDE_API void grFogMode(GrFogMode_t lMode);
GLIDE_API void grFogColorValue(GrColor_t ulColor);
GLIDE_API void grFogTable(const GrFog_t* p_ucTable);
GLIDE_API void guFogGenerateLinear(GrFog_t* p_ucTable, float fNear, float fFar);
GLIDE_API float guFogTableIndexToW(FxI32 lIndex);

// Texture units.
GLIDE_API void grTexCombine(GrChipID_t lTmu, GrCombineFunction_t lRgbFunction, GrCombineFactor_t lRgbFactor,
                            GrCombineFunction_t lAlphaFunction, GrCombineFactor_t lAlphaFactor, FxBool bRgbInvert,
                            FxBool bAlphaInvert);
GLIDE_API void grTexFilterMode(GrChipID_t lTmu, GrTextureFilterMode_t lMin, GrTextureFilterMode_t lMag);
GLIDE_API void grTexClampMode(GrChipID_t lTmu, GrTextureClampMode_t lS, GrTextureClampMode_t lT);
GLIDE_API void grTexMipMapMode(GrChipID_t lTmu, GrMipMapMode_t lMode, FxBool bLodBlend);
GLIDE_API FxU32 grTexMinAddress(GrChipID_t lTmu);
GLIDE_API FxU32 grTexMaxAddress(GrChipID_t lTmu);
GLIDE_API FxU32 grTexCalcMemRequired(GrLOD_t lSmallLod, GrLOD_t lLargeLod, GrAspectRatio_t lAspect,
                                     GrTextureFormat_t lFormat);
GLIDE_API void grTexDownloadMipMap(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo);
GLIDE_API void grTexSource(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo);
GLIDE_API void grTexDownloadTable(GrChipID_t lTmu, GrTexTable_t ulType, const void* p_vData);
GLIDE_API void grTexDownloadTablePartial(GrChipID_t lTmu, GrTexTable_t ulType, const void* p_vData, FxI32 lStart,
                                         FxI32 lEnd);
GLIDE_API void grTexLodBiasValue(GrChipID_t lTmu, float fBias);
GLIDE_API void grTexDetailControl(GrChipID_t lTmu, FxI32 lLodBias, FxU8 ucDetailScale, float fDetailMax);

// Linear frame buffer.
GLIDE_API FxBool grLfbLock(GrLock_t lType, GrBuffer_t lBuffer, GrLfbWriteMode_t lWriteMode, GrOriginLocation_t lOrigin,
                           FxBool bPixelPipeline, GrLfbInfo_t* p_stInfo);
GLIDE_API FxBool grLfbUnlock(GrLock_t lType, GrBuffer_t lBuffer);
GLIDE_API FxBool grLfbReadRegion(GrBuffer_t lBuffer, FxU32 ulX, FxU32 ulY, FxU32 ulWidth, FxU32 ulHeight,
                                 FxU32 ulStride, void* p_vDestination);

// Whole device state.
GLIDE_API void grGlideGetState(GrState* p_stState);
GLIDE_API void grGlideSetState(const GrState* p_stState);
