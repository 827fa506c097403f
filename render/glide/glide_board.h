// render/glide/glide_board.h — the Glide board this renderer is built for.
// One set of sources makes both Glide renderers: TesselFalcon on Glide 3
// and, with DM_TESSEL_HERON defined, TesselHeron on Glide 2. The board's own
// header comes in here, with the few names the Glide 2 one lacks.
#pragma once
#include <cstdint>

#ifdef DM_TESSEL_HERON
#include "glide2x.h"
// Glide 2 has no context: the renderer keeps the window-open flag in its place.
typedef uintptr_t GrContext_t;
#else
#include "glide3x.h"
#endif

#ifdef DM_TESSEL_HERON
constexpr bool k_bGlide2 = true;
#else
constexpr bool k_bGlide2 = false;
#endif

// Texture information as the renderer keeps it: levels of detail as the log2
// of the larger side and the aspect as log2 of width over height (Glide 3's
// counting). The Glide 2 renderer hands the board its own codes, counted the
// other way (256 -> 0 .. 1 -> 8; 8x1 -> 0 .. 1x8 -> 6), at the calls.
#ifdef DM_TESSEL_HERON
struct tdstTexInfo {
    GrLOD_t smallLodLog2;
    GrLOD_t largeLodLog2;
    GrAspectRatio_t aspectRatioLog2;
    GrTextureFormat_t format;
    void* data;
};
#define GR_LOD_LOG2_1 0
#define GR_LOD_LOG2_256 8
#define GR_ASPECT_LOG2_1x1 0

inline GrLOD_t fn_lGlide2Lod(int32_t lLodLog2)
{
    return GR_LOD_1 - lLodLog2;
}
inline GrAspectRatio_t fn_lGlide2Aspect(int32_t lAspectLog2)
{
    return GR_ASPECT_1x1 - lAspectLog2;
}
inline GrTexInfo fn_stBoardTexInfo(const tdstTexInfo& st)
{
    return {fn_lGlide2Lod(st.smallLodLog2), fn_lGlide2Lod(st.largeLodLog2), fn_lGlide2Aspect(st.aspectRatioLog2),
            st.format, st.data};
}
inline void grTexDownloadMipMap(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const tdstTexInfo* p_stInfo)
{
    const GrTexInfo st = fn_stBoardTexInfo(*p_stInfo);
    grTexDownloadMipMap(lTmu, ulStart, ulEvenOdd, &st);
}
inline void grTexSource(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const tdstTexInfo* p_stInfo)
{
    const GrTexInfo st = fn_stBoardTexInfo(*p_stInfo);
    grTexSource(lTmu, ulStart, ulEvenOdd, &st);
}
inline FxU32 fn_ulTexMemRequired(const tdstTexInfo& st)
{
    return grTexCalcMemRequired(fn_lGlide2Lod(st.smallLodLog2), fn_lGlide2Lod(st.largeLodLog2),
                                fn_lGlide2Aspect(st.aspectRatioLog2), st.format);
}
#else
typedef GrTexInfo tdstTexInfo;
inline FxU32 fn_ulTexMemRequired(const tdstTexInfo& st)
{
    return grTexCalcMemRequired(st.smallLodLog2, st.largeLodLog2, st.aspectRatioLog2, st.format);
}
#endif

// Glide 2 reads unit 1's own s and t only when told: the hint the renderer
// sends whenever its texture pass mode changes (nothing on Glide 3, whose
// vertex layout names them).
inline void fn_vSendStwHint(uint32_t ulMask)
{
#ifdef DM_TESSEL_HERON
    grHints(GR_HINT_STWHINT, ulMask);
#else
    (void)ulMask;
#endif
}
#ifdef DM_TESSEL_HERON
constexpr uint32_t k_ulStwOwnTmu1Coordinates = GR_STWHINT_ST_DIFF_TMU1;
#else
constexpr uint32_t k_ulStwOwnTmu1Coordinates = 0x10;
#endif
