// platform/glide3x/glide3x.h — our software Glide 3: the calls the renderer
// library makes, rasterised into memory buffers so frames can be checked as
// pictures. Declarations and constant values are our own.
//
// Fixed rules (every picture test relies on them):
// - Board: one board, one or two texture units; what it reports comes from
//   the board model in swglide.h (tests may change it before grGlideInit).
// - Buffers: two RGB565 colour buffers and one 16-bit depth buffer at the
//   opened resolution, origin upper left. A new window starts black with
//   the depth buffer at its maximum (far). Drawing goes to the back buffer;
//   grBufferSwap presents it by copying it into the front buffer, which
//   holds the presented frame until the next swap; the back buffer keeps
//   its pixels (Glide leaves them undefined; this board shows its frames
//   in a window, by copy). The swap returns while the frame is still drawn,
//   as a board's does; it reaches the window once drawn, and every call that
//   reads or writes the buffers (LFB lock and read region, the hooks) waits
//   for it first.
// - State: grSstWinOpen sets every setting to its default (iterated colour
//   and alpha, blend ONE/ZERO, no depth buffering, clip window the whole
//   buffer, no chroma, no fog) except the vertex layout and coordinate
//   space, which belong to the board and survive closing the window.
// - Drawing: every rule of coordinates, fill, interpolation, the pixel
//   pipeline, combine, colour values, chroma, depth, fog, lines and points,
//   clipping and textures is the shared rasteriser's, written once in
//   platform/softraster/softraster.h. The board adds: vertex arrays are
//   triangle fans; antialiasing is recorded only; the LFB read region is
//   refused (not cut) when it does not lie inside the buffer.
// - One window per board: a second grSstWinOpen before grSstWinClose fails,
//   as does a resolution whose buffers do not fit the frame-buffer memory.
// - Gamma is recorded, not applied to the memory pixels.
// - grClipWindow is cut to the buffer; its maximum is exclusive.
// - Textures: each unit has its own memory (grTexMinAddress 0 to
//   grTexMaxAddress, the board's texture bytes); grTexDownloadMipMap copies
//   the levels from the largest down, one after the other; a download that
//   would not fit is refused.
// - The rasteriser's worker threads start with the first drawing after
//   grGlideInit and end with grGlideShutdown.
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

typedef uintptr_t GrContext_t;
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
typedef FxI32 GrCullMode_t;
typedef FxI32 GrBuffer_t;
typedef FxI32 GrLock_t;
typedef FxI32 GrLfbWriteMode_t;
typedef FxI32 GrTextureFilterMode_t;
typedef FxI32 GrTextureClampMode_t;
typedef FxI32 GrMipMapMode_t;
typedef FxU32 GrEnableMode_t;
typedef FxU32 GrCoordinateSpaceMode_t;
typedef void (*GrProc)();

// Chips.
#define GR_TMU0 0
#define GR_TMU1 1

// grGet queries.
#define GR_NUM_BOARDS 1
#define GR_NUM_TMU 2
#define GR_MEMORY_FB 3
#define GR_MEMORY_TMU 4
#define GR_WDEPTH_MIN_MAX 5
#define GR_GLIDE_STATE_SIZE 6
#define GR_VIEWPORT 7
#define GR_STATS_PIXELS_IN 8
#define GR_STATS_PIXELS_CHROMA_FAIL 9
#define GR_STATS_PIXELS_DEPTHFUNC_FAIL 10
#define GR_STATS_PIXELS_AFUNC_FAIL 11
#define GR_STATS_PIXELS_OUT 12

// grGetString queries.
#define GR_EXTENSION 1
#define GR_HARDWARE 2
#define GR_RENDERER 3
#define GR_VENDOR 4
#define GR_VERSION 5

// grReset.
#define GR_STATS_PIXELS 1

// Resolution codes.
#define GR_RESOLUTION_320x200 0
#define GR_RESOLUTION_320x240 1
#define GR_RESOLUTION_400x256 2
#define GR_RESOLUTION_512x384 3
#define GR_RESOLUTION_640x200 4
#define GR_RESOLUTION_640x350 5
#define GR_RESOLUTION_640x400 6
#define GR_RESOLUTION_640x480 7
#define GR_RESOLUTION_800x600 8
#define GR_RESOLUTION_960x720 9
#define GR_RESOLUTION_856x480 10
#define GR_RESOLUTION_512x256 11
#define GR_RESOLUTION_1024x768 12
#define GR_RESOLUTION_1280x1024 13
#define GR_RESOLUTION_1600x1200 14
#define GR_RESOLUTION_400x300 15
#define GR_RESOLUTION_COUNT 16
#define GR_QUERY_ANY 0xFFFFFFFFu

#define GR_REFRESH_60Hz 0
#define GR_COLORFORMAT_ARGB 0
#define GR_ORIGIN_UPPER_LEFT 0

// Coordinate space and vertex layout.
#define GR_WINDOW_COORDS 0
#define GR_PARAM_XY 1
#define GR_PARAM_Z 2
#define GR_PARAM_Q 3
#define GR_PARAM_RGB 4
#define GR_PARAM_A 5
#define GR_PARAM_ST0 6
#define GR_PARAM_ST1 7
#define GR_PARAM_Q0 8
#define GR_PARAM_Q1 9
#define GR_PARAM_DISABLE 0
#define GR_PARAM_ENABLE 1

// Primitive modes of vertex arrays.
#define GR_TRIANGLE_FAN 5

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
#define GR_COMBINE_OTHER_ITERATED 0
#define GR_COMBINE_OTHER_TEXTURE 1
#define GR_COMBINE_OTHER_CONSTANT 2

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

// Culling.
#define GR_CULL_DISABLE 0
#define GR_CULL_NEGATIVE 1
#define GR_CULL_POSITIVE 2

// Fog.
#define GR_FOG_DISABLE 0x000
#define GR_FOG_WITH_TABLE_ON_Q 0x002
#define GR_FOG_ADD2 0x200
#define GR_FOG_TABLE_SIZE 64

// Chroma key and the chroma-range extension.
#define GR_CHROMAKEY_DISABLE 0
#define GR_CHROMAKEY_ENABLE 1
#define GR_CHROMARANGE_DISABLE_EXT 0
#define GR_CHROMARANGE_ENABLE_EXT 1
#define GR_CHROMARANGE_RGB_ALL_EXT 0

// grEnable / grDisable.
#define GR_AA_ORDERED 1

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

// Texture formats.
#define GR_TEXFMT_INTENSITY_8 3
#define GR_TEXFMT_P_8 5
#define GR_TEXFMT_RGB_565 10
#define GR_TEXFMT_ARGB_4444 12
#define GR_TEXFMT_AP_88 14

// Mip levels by the log2 of their larger side, and the aspect as log2 of
// width over height.
typedef FxI32 GrLOD_t;
typedef FxI32 GrAspectRatio_t;
typedef FxI32 GrTextureFormat_t;
typedef FxU32 GrTexTable_t;
#define GR_LOD_LOG2_1 0
#define GR_LOD_LOG2_256 8
#define GR_ASPECT_LOG2_8x1 3
#define GR_ASPECT_LOG2_1x1 0
#define GR_ASPECT_LOG2_1x8 -3

struct GrTexInfo {
    GrLOD_t smallLodLog2;
    GrLOD_t largeLodLog2;
    GrAspectRatio_t aspectRatioLog2;
    GrTextureFormat_t format;
    void* data;     // the levels from the largest down, rows top to bottom
};

struct GrResolution {
    GrScreenResolution_t resolution;   // a code, or GR_QUERY_ANY
    GrScreenRefresh_t refresh;         // ignored: any refresh matches
    FxI32 numColorBuffers;
    FxI32 numAuxBuffers;
};

struct GrLfbInfo_t {
    FxI32 size;
    void* lfbPtr;
    FxU32 strideInBytes;
    GrLfbWriteMode_t writeMode;
    GrOriginLocation_t origin;
};

// Life cycle and queries.
GLIDE_API void grGlideInit();
GLIDE_API void grGlideShutdown();
GLIDE_API void grSstSelect(FxI32 lBoard);
GLIDE_API GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh,
                                   GrColorFormat_t lFormat, GrOriginLocation_t lOrigin, FxI32 lColorBuffers,
                                   FxI32 lAuxBuffers);
GLIDE_API FxBool grSstWinClose(GrContext_t hContext);
GLIDE_API FxU32 grGet(FxU32 ulName, FxU32 ulBytes, FxI32* p_lValues);
GLIDE_API const char* grGetString(FxU32 ulName);
GLIDE_API GrProc grGetProcAddress(const char* szName);
GLIDE_API FxI32 grQueryResolutions(const GrResolution* p_stTemplate, GrResolution* p_stOut);
GLIDE_API void grReset(FxU32 ulWhat);
GLIDE_API void grFinish();
GLIDE_API void grSplash(float x, float y, float w, float h, FxU32 ulFrame);

// Vertices and primitives.
GLIDE_API void grCoordinateSpace(GrCoordinateSpaceMode_t ulMode);
GLIDE_API void grVertexLayout(FxU32 ulParam, FxI32 lOffset, FxU32 ulMode);
GLIDE_API void grDrawLine(const void* p_vA, const void* p_vB);
GLIDE_API void grDrawTriangle(const void* p_vA, const void* p_vB, const void* p_vC);
GLIDE_API void grDrawVertexArrayContiguous(FxU32 ulMode, FxU32 ulCount, void* p_vVertices, FxU32 ulStride);
GLIDE_API void grEnable(GrEnableMode_t ulMode);
GLIDE_API void grDisable(GrEnableMode_t ulMode);
GLIDE_API void grCullMode(GrCullMode_t lMode);
GLIDE_API void grSstOrigin(GrOriginLocation_t lOrigin);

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
GLIDE_API void grConstantColorValue(GrColor_t ulColor);
GLIDE_API void grAlphaBlendFunction(GrAlphaBlendFnc_t lRgbSrc, GrAlphaBlendFnc_t lRgbDst, GrAlphaBlendFnc_t lAlphaSrc,
                                    GrAlphaBlendFnc_t lAlphaDst);
GLIDE_API void guGammaCorrectionRGB(float fRed, float fGreen, float fBlue);

// Chroma key; the range calls are reached through grGetProcAddress.
GLIDE_API void grChromakeyMode(GrChromakeyMode_t lMode);
GLIDE_API void grChromakeyValue(GrColor_t ulColor);
typedef void (*tdfn_vChromaRangeModeExt)(FxI32 lMode);
typedef void (*tdfn_vChromaRangeExt)(GrColor_t ulMin, GrColor_t ulMax, FxI32 lMode);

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
GLIDE_API void grTexDownloadTable(GrTexTable_t ulType, const void* p_vData);
GLIDE_API void grTexDownloadTablePartial(GrTexTable_t ulType, const void* p_vData, FxI32 lStart, FxI32 lEnd);
GLIDE_API void grTexLodBiasValue(GrChipID_t lTmu, float fBias);
GLIDE_API void grTexDetailControl(GrChipID_t lTmu, FxI32 lLodBias, FxU8 ucDetailScale, float fDetailMax);

// Linear frame buffer.
GLIDE_API FxBool grLfbLock(GrLock_t lType, GrBuffer_t lBuffer, GrLfbWriteMode_t lWriteMode, GrOriginLocation_t lOrigin,
                           FxBool bPixelPipeline, GrLfbInfo_t* p_stInfo);
GLIDE_API FxBool grLfbUnlock(GrLock_t lType, GrBuffer_t lBuffer);
GLIDE_API FxBool grLfbReadRegion(GrBuffer_t lBuffer, FxU32 ulX, FxU32 ulY, FxU32 ulWidth, FxU32 ulHeight,
                                 FxU32 ulStride, void* p_vDestination);

// Whole device state.
GLIDE_API void grGlideGetState(void* p_vState);
GLIDE_API void grGlideSetState(const void* p_vState);
