// platform/glide3x/glide3x.cpp — the software board: the Glide 3 calls, the
// board's state and buffers, drawn by the shared rasteriser (rules in
// glide3x.h and softraster.h). Built a second time with DM_SWGLIDE2 as the
// Glide 2 board (platform/glide2x, rules in glide2x.h): the same board
// behind the other API, its hooks in namespace swglide2.
#ifdef DM_SWGLIDE2
#include "glide2x.h"
#include "swglide2.h"
using swglide2::fn_stSwGlideDefaultBoard;
#else
#include "glide3x.h"
#include "swglide.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_backend.h"
#include "softraster.h"

#ifdef DM_SWGLIDE2
// Glide 2 has no vertex layout: the board reads GrVertex through a fixed one.
#define GR_PARAM_XY 1
// These numbers index a_stParams, so each must stay below k_lParamCount. grGlideInit fills the
// slots for XY, RGB, A, Q, ST0 and ST1; Q0 and Q1 stay disabled, which makes both texture units
// divide by the vertex's oow.
#define GR_PARAM_Q 3
#define GR_PARAM_RGB 4
#define GR_PARAM_A 5
#define GR_PARAM_ST0 6
#define GR_PARAM_ST1 7
#define GR_PARAM_Q0 8
#define GR_PARAM_Q1 9
// Settings that have no call in the Glide 2 header; they are defined here so that fn_vDefaultState
// can be written once for both builds.
#define GR_CHROMARANGE_DISABLE_EXT 0
#define GR_CULL_DISABLE 0
#define GR_WINDOW_COORDS 0
// Glide 2 hands out no context, but fn_hWinOpen and fn_bWinClose work with handles in both builds,
// so the type is supplied here.
typedef uintptr_t GrContext_t;
// Lets the drawing calls that both builds share be defined once and still match the header's
// prototypes: GrVertex records here, untyped pointers in the Glide 3 build.
typedef GrVertex tdVertexArg;
typedef GrState tdStateArg;
#else
typedef void tdVertexArg;
typedef void tdStateArg;
#endif

namespace {

// The board hands its codes to the rasteriser as they stand.
static_assert(GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA == SR_FUNC_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA &&
              GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL == SR_FUNC_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL);
// A renumbered code on either side stops the build here instead of selecting another mode while
// drawing. The asserts compare chosen codes, so a code newly passed through needs a check of its
// own.
static_assert(GR_COMBINE_FACTOR_ONE_MINUS_DETAIL_FACTOR == SR_FACTOR_ONE_MINUS_DETAIL_FACTOR &&
              GR_COMBINE_FACTOR_TEXTURE_ALPHA == SR_FACTOR_TEXTURE_ALPHA && GR_COMBINE_FACTOR_ONE == SR_FACTOR_ONE);
static_assert(GR_COMBINE_OTHER_TEXTURE == SR_OTHER_TEXTURE && GR_COMBINE_OTHER_CONSTANT == SR_OTHER_CONSTANT &&
              GR_COMBINE_LOCAL_CONSTANT == SR_LOCAL_CONSTANT);
static_assert(GR_BLEND_ONE_MINUS_DST_ALPHA == SR_BLEND_ONE_MINUS_DST_ALPHA && GR_BLEND_ONE == SR_BLEND_ONE &&
              GR_BLEND_SRC_ALPHA == SR_BLEND_SRC_ALPHA);
static_assert(GR_CMP_ALWAYS == SR_CMP_ALWAYS && GR_CMP_EQUAL == SR_CMP_EQUAL &&
              GR_DEPTHBUFFER_WBUFFER == SR_DEPTH_WBUFFER);
static_assert(GR_FOG_WITH_TABLE_ON_Q == SR_FOG_WITH_TABLE_ON_Q && GR_FOG_ADD2 == SR_FOG_ADD2 &&
              GR_FOG_TABLE_SIZE == SR_FOG_TABLE_SIZE);
static_assert(GR_CHROMAKEY_ENABLE == SR_CHROMAKEY_ENABLE);
static_assert(GR_TEXTUREFILTER_BILINEAR == SR_FILTER_BILINEAR && GR_TEXTURECLAMP_CLAMP == SR_CLAMP_CLAMP &&
              GR_MIPMAP_NEAREST == SR_MIPMAP_NEAREST);
static_assert(GR_TEXFMT_INTENSITY_8 == SR_TEXFMT_INTENSITY_8 && GR_TEXFMT_P_8 == SR_TEXFMT_P_8 &&
              GR_TEXFMT_RGB_565 == SR_TEXFMT_RGB_565 && GR_TEXFMT_ARGB_4444 == SR_TEXFMT_ARGB_4444 &&
              GR_TEXFMT_AP_88 == SR_TEXFMT_AP_88);

// One more than the highest parameter number used as an index, GR_PARAM_Q1 (9) in the Glide 2
// build. grVertexLayout refuses numbers from 10 up for the same reason.
constexpr int32_t k_lParamCount = 10;
using tdstSwTmuState = tdstSrTmuState;

// Where one vertex parameter lies in the caller's record: lOffset is in bytes from the start of
// the vertex, and further components follow at steps of 4 bytes. A disabled parameter is not read
// at all; fn_stReadVertex puts a default in its place.
struct tdstSwParam {
    int32_t lOffset;
    int32_t bEnabled;
};

// Everything grGlideGetState saves and grGlideSetState restores: what the
// rasteriser draws with, and the board's own settings.
struct tdstSwState : tdstSrState {
    int32_t lOrigin;
    uint32_t ulCoordinateSpace;
    uint32_t ulEnables;
    tdstSwParam a_stParams[k_lParamCount];
    uint32_t ulStwHint; // Glide 2: GR_STWHINT_ST_DIFF_TMU1 gives unit 1 its own s, t
};
#ifdef DM_SWGLIDE2
// GrState offers 192 words of 4 bytes, 768 bytes in all. grGlideGetState copies
// sizeof(tdstSwState) bytes into the caller's record, so a state that outgrew it would be written
// past its end.
static_assert(sizeof(tdstSwState) <= sizeof(GrState), "GrState must hold the whole device state");
#endif

// The whole board in one record. The color and depth vectors have contents only while bOpen is
// set. p_stRaster is a plain owning pointer that the record does not free, so it has to be
// destroyed before the record is overwritten, as fn_vDeviceToStart does.
struct tdstSwDevice {
    tdstSwGlideBoard stBoard = fn_stSwGlideDefaultBoard();
    bool bInit = false;
    bool bOpen = false;
    GrContext_t hContext = 0;
    uintptr_t hWindow = 0;              // where the presented frames show
    // Handles start at 1 because 0 is fn_hWinOpen's answer for a refusal and the value of hContext
    // while no window is open.
    GrContext_t hNextContext = 1;
    // Keeps the last code after the window closes, so a reader must look at bOpen as well, as
    // fn_lSwGlideResolution does.
    int32_t lResolution = -1;
    int32_t lWidth = 0, lHeight = 0;
    // 565 pixels, rows from the top, lWidth pixels to a row without padding. Two buffers are kept
    // whatever number of color buffers the program asked for.
    std::vector<uint16_t> a_uwColor[2];
    // Empty when the window was opened without an auxiliary buffer, so readers test for that
    // before indexing.
    std::vector<uint16_t> a_uwDepth;
    // Stays 1, because a swap copies the picture instead of exchanging the buffers: a_uwColor[1]
    // is drawn into and a_uwColor[0] is the front. Readers still go through lBack rather than
    // fixed numbers.
    int32_t lBack = 1;
    // Indexed by the caller's buffer code, GR_BUFFER_FRONTBUFFER (0) or GR_BUFFER_BACKBUFFER (1),
    // and not by way of lBack.
    bool a_bLocked[2] = {false, false};
    uint32_t ulSwapCount = 0;
    uint32_t ulSwapInterval = 0;
    // The frames presented, the last in lPresented: the drawing threads copy
    // a frame into one while the frame before, in the other, is still shown.
    tdstSwGlideFrame a_stPresented[2];
    int32_t lPresented = 0;
    // Red, green and blue as last set, for fn_vSwGlideGamma to report; the pixels handed to the
    // window are passed on without applying it.
    float a_fGamma[3] = {1.0f, 1.0f, 1.0f};
    tdstSwState stState = {};
    bool bLog = false;
    std::vector<std::string> a_szLog;
    // Three entries for each triangle, in drawing order; a fan adds three for each triangle it is
    // split into.
    std::vector<tdstSwGlideVertex> a_stTriangleLog;
    // The rasteriser with its texture memory and workers: made on first use,
    // ended by grGlideShutdown.
    tdstSrRaster* p_stRaster = nullptr;
};

// Its construction runs fn_stSwGlideDefaultBoard, so the frame buffer size is already asked for
// while the library loads, before grGlideInit. The API calls use this record without a lock.
tdstSwDevice g_stSwDevice;

// Everything back to a freshly loaded library but what the host set up: the
// board model and the call log, which belong to whoever drives the board.
void fn_vDeviceToStart()
{
    tdstSwDevice& d = g_stSwDevice;
    // The rasteriser ends first, since its workers draw into the color and depth vectors and copy
    // into the presented frames that the assignment below releases.
    fn_vSrDestroy(d.p_stRaster);
    tdstSwGlideBoard stBoard = std::move(d.stBoard);
    const bool bLog = d.bLog;
    std::vector<std::string> a_szLog = std::move(d.a_szLog);
    std::vector<tdstSwGlideVertex> a_stTriangleLog = std::move(d.a_stTriangleLog);
    // Besides the buffers this returns the handles to 1, the swap count to 0 and the gamma to 1.0,
    // and clears bInit. What has to survive was moved out above and is moved back below, so a new
    // member that belongs to the host must be added to both places.
    d = tdstSwDevice{};
    d.stBoard = std::move(stBoard);
    d.bLog = bLog;
    d.a_szLog = std::move(a_szLog);
    d.a_stTriangleLog = std::move(a_stTriangleLog);
}

struct tdstSwResolution {
    int32_t lWidth, lHeight;
};
// The row number is the resolution code, so the order is fixed: row 7 is 640 x 480 and row 12 is
// 1024 x 768, matching the GR_RESOLUTION codes.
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
    // vsnprintf cuts a line at 255 characters and still ends it with a zero, so a long argument
    // shortens the log line instead of running over szLine.
    std::vsnprintf(szLine, sizeof(szLine), szFormat, args);
    va_end(args);
    g_stSwDevice.a_szLog.emplace_back(szLine);
}

// Gives the rasteriser, creating it on the first call that needs it. The unit count is held to 1
// or 2, so a board model with 0 units still gets a rasteriser with one, while fn_bValidTmu refuses
// texture calls for it.
tdstSrRaster* fn_p_stRaster()
{
    tdstSwDevice& d = g_stSwDevice;
    if (d.p_stRaster == nullptr)
        d.p_stRaster = fn_p_stSrCreate(std::clamp(d.stBoard.lTmuCount, 1, 2), d.stBoard.ulTextureBytes);
    return d.p_stRaster;
}

// The board's buffers as the rasteriser's target.
void fn_vSetTarget()
{
    tdstSwDevice& d = g_stSwDevice;
    // With the window closed st goes over as constructed, carrying none of the board's buffers.
    tdstSrTarget st;
    if (d.bOpen) {
        // Drawing calls do not name their buffers, so the rasteriser works with these pointers
        // until the next call here. Code that reassigns or clears the vectors has to set the
        // target again.
        st.p_uwColor = d.a_uwColor[d.lBack].data();
        st.p_uwDepth = d.a_uwDepth.empty() ? nullptr : d.a_uwDepth.data();
        st.lWidth = d.lWidth;
        st.lHeight = d.lHeight;
    }
    fn_vSrSetTarget(fn_p_stRaster(), st);
}

// Every drawing call so far is in the buffers, and every swap's copies made.
void fn_vFinish()
{
    // Without a rasteriser nothing has been drawn yet, so there is nothing to wait for and none is
    // made just for that.
    if (g_stSwDevice.p_stRaster != nullptr) fn_vSrFinish(g_stSwDevice.p_stRaster);
}

// The frame a swap presented, now drawn, shown in the game's window (kept
// in memory when headless); called on the thread that drew it last.
void fn_vShowPresented(void* p_vFrame)
{
    const tdstSwDevice& d = g_stSwDevice;
    // The pointer is the a_stPresented entry that grBufferSwap queued. The next swap fills the
    // other entry, and only the one after it comes back to this one.
    const tdstSwGlideFrame& st = *static_cast<const tdstSwGlideFrame*>(p_vFrame);
    w32::fn_vShowFrameBehind(reinterpret_cast<HWND>(d.hWindow), st.a_uwPixels.data(), st.lWidth, st.lHeight,
                             st.lWidth * 2, w32::ePixelFormat::Rgb565);
}

void fn_vExpand565(uint16_t uw, int& r, int& g, int& b)
{
    fn_vSrExpand565(uw, r, g, b);
}

// -- primitives --------------------------------------------------------------

float fn_fReadFloat(const void* p_vVertex, int32_t lOffset)
{
    // Copied byte by byte because the offset comes from the caller and need not be a multiple of
    // 4; reading through a cast float pointer would require alignment.
    float f;
    std::memcpy(&f, static_cast<const uint8_t*>(p_vVertex) + lOffset, sizeof(f));
    return f;
}

// Turns a caller's vertex into the rasteriser's by way of the layout in a_stParams, so both APIs
// share one reader. In the Glide 2 build ST0 lies at byte 36 of GrVertex: index 0 reads s there
// and index 1 reads t at byte 40.
tdstSrVertex fn_stReadVertex(const void* p_vVertex)
{
    const tdstSwParam* a_st = g_stSwDevice.stState.a_stParams;
    auto fn_fGet = [&](int lParam, int lIndex, float fDefault) {
        const tdstSwParam& st = a_st[lParam];
        return st.bEnabled ? fn_fReadFloat(p_vVertex, st.lOffset + 4 * lIndex) : fDefault;
    };
    tdstSrVertex v;
    v.x = fn_fGet(GR_PARAM_XY, 0, 0.0f);
    v.y = fn_fGet(GR_PARAM_XY, 1, 0.0f);
    v.r = fn_fGet(GR_PARAM_RGB, 0, 0.0f);
    v.g = fn_fGet(GR_PARAM_RGB, 1, 0.0f);
    v.b = fn_fGet(GR_PARAM_RGB, 2, 0.0f);
    v.a = fn_fGet(GR_PARAM_A, 0, 0.0f);
    // Must be read before q0 and q1, which take this value when they have no parameter of their
    // own. Its default of 1 makes the division by q change nothing.
    v.q = fn_fGet(GR_PARAM_Q, 0, 1.0f);
    v.s0 = fn_fGet(GR_PARAM_ST0, 0, 0.0f);
    v.t0 = fn_fGet(GR_PARAM_ST0, 1, 0.0f);
    v.q0 = fn_fGet(GR_PARAM_Q0, 0, v.q);
    v.s1 = fn_fGet(GR_PARAM_ST1, 0, 0.0f);
    v.t1 = fn_fGet(GR_PARAM_ST1, 1, 0.0f);
    v.q1 = fn_fGet(GR_PARAM_Q1, 0, v.q);
#ifdef DM_SWGLIDE2
    // Runs after the ST1 read because Glide 2 has that parameter enabled from grGlideInit on, and
    // the copy must win. Only bit 0x10 counts: a hint of GR_STWHINT_W_DIFF_TMU0 (0x02) alone still
    // gives unit 1 the coordinates of unit 0.
    if (!(g_stSwDevice.stState.ulStwHint & GR_STWHINT_ST_DIFF_TMU1)) {
        v.s1 = v.s0;
        v.t1 = v.t0;
    }
#endif
    return v;
}

// Records the vertices as the rasteriser gets them, with defaults and the Glide 2 coordinate hint
// already applied. The per-unit q0 and q1 are not part of the record.
void fn_vLogTriangle(const tdstSrVertex& a, const tdstSrVertex& b, const tdstSrVertex& c)
{
    if (!g_stSwDevice.bLog) return;
    for (const tdstSrVertex* p : {&a, &b, &c})
        g_stSwDevice.a_stTriangleLog.push_back({p->x, p->y, p->q, p->r, p->g, p->b, p->a, p->s0, p->t0, p->s1, p->t1});
}

bool fn_bDrawable()
{
    // Asked before drawing, clearing, swapping or locking, since the color buffers are empty until
    // a window is open and again after it closes.
    return g_stSwDevice.bOpen && g_stSwDevice.lWidth > 0;
}

bool fn_bValidTmu(GrChipID_t lTmu);

void fn_vDefaultState(tdstSwState& s, int32_t lWidth, int32_t lHeight)
{
    // Zeroing first gives the fields not named below their value: clip minimums, depth bias, fog
    // table and coordinate hint. It wipes the vertex layout and coordinate space too, so a caller
    // that wants to keep those must save them.
    s = tdstSwState{};
    // Scaling the iterated color by one passes the interpolated vertex color through unchanged, so
    // an untouched state draws plain shaded triangles.
    s.stColor = {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_ITERATED, FXFALSE};
    s.stAlpha = s.stColor;
    // Order: RGB source, RGB destination, alpha source, alpha destination. One and zero make the
    // new pixel replace the old, so nothing blends until the program asks for it.
    s.a_lBlend[0] = GR_BLEND_ONE;
    s.a_lBlend[1] = GR_BLEND_ZERO;
    s.a_lBlend[2] = GR_BLEND_ONE;
    s.a_lBlend[3] = GR_BLEND_ZERO;
    s.lDepthMode = GR_DEPTHBUFFER_DISABLE;
    s.lDepthFunction = GR_CMP_LESS;
    s.bDepthMask = FXFALSE;
    s.bRgbMask = FXTRUE;
    s.bAlphaMask = FXFALSE;
    // With the minimums at 0 the clip window starts out as the whole buffer.
    s.lClipMaxX = lWidth;
    s.lClipMaxY = lHeight;
    s.lChromakeyMode = GR_CHROMAKEY_DISABLE;
    s.lChromaRangeMode = GR_CHROMARANGE_DISABLE_EXT;
    s.lFogMode = GR_FOG_DISABLE;
    s.lCullMode = GR_CULL_DISABLE;
    s.lOrigin = GR_ORIGIN_UPPER_LEFT;
    s.ulCoordinateSpace = GR_WINDOW_COORDS;
    for (tdstSwTmuState& t : s.a_stTmu) {
        // The values go by position in tdstSrTmuState, so a field added or moved there must be
        // followed here. No unit has a texture source until grTexSource sets bSource.
        t = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO,
             FXFALSE, FXFALSE, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTURECLAMP_WRAP,
             GR_TEXTURECLAMP_WRAP, GR_MIPMAP_DISABLE, FXFALSE, 0.0f, 0, 0, 0.0f, FXFALSE, 0, 0, 0, 0, 0};
    }
}

void fn_vClampClip(tdstSwState& s)
{
    fn_vSrCutClip(s, g_stSwDevice.lWidth, g_stSwDevice.lHeight);
}

// Tells whether the board model can open a mode with these buffers. At 2 bytes a pixel, 640 x 480
// with two color buffers and one depth buffer takes 307200 * 2 * 3 = 1843200 bytes and fits in 2
// MB; 1024 x 768 takes 4718592 and does not fit in 4 MB.
bool fn_bResolutionFits(int32_t lCode, int32_t lColorBuffers, int32_t lAuxBuffers)
{
    const tdstSwGlideBoard& b = g_stSwDevice.stBoard;
    // The range test comes first, since a code outside 0 to 15 would index past the table and
    // could shift the mask by too many bits.
    if (lCode < 0 || lCode >= GR_RESOLUTION_COUNT || !(b.ulResolutionMask & (1u << lCode))) return false;
    if (lColorBuffers < 1 || lColorBuffers > 3 || lAuxBuffers < 0 || lAuxBuffers > 1) return false;
    // The product is formed in 64 bits so that it cannot wrap and pass as a small size.
    const uint64_t ulBytes = uint64_t(k_a_stResolutions[lCode].lWidth) * uint64_t(k_a_stResolutions[lCode].lHeight) *
                             2u * uint64_t(lColorBuffers + lAuxBuffers);
    return ulBytes <= b.ulFrameBufferBytes;
}

bool fn_bValidTmu(GrChipID_t lTmu)
{
    // Capped at two units as in fn_p_stRaster, even when the board model claims more; with a count
    // of 0 no unit is valid.
    return lTmu >= 0 && lTmu < std::min(2, g_stSwDevice.stBoard.lTmuCount);
}

#ifndef DM_SWGLIDE2
// Local to this translation unit: a program reaches the two chroma range calls only through the
// pointers grGetProcAddress gives out.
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
#endif

// A GrTexInfo's levels and aspect as the rasteriser counts them (log2).
struct tdstSwLevels {
    int32_t lSmall, lLarge, lAspect, lFormat;
};
#ifdef DM_SWGLIDE2
// Glide 2 counts levels from 256 (0) down to 1 (8), aspects from 8x1 (0) to 1x8 (6).
int32_t fn_lLodLog2(GrLOD_t lLod)
{
    // GR_LOD_256 (0) gives 8, as 256 is 2 to the 8th, and GR_LOD_1 (8) gives 0. The order turns
    // round: the larger level has the smaller code but the larger log2.
    return 8 - lLod;
}
int32_t fn_lAspectLog2(GrAspectRatio_t lAspect)
{
    // GR_ASPECT_8x1 (0) gives 3, GR_ASPECT_1x1 (3) gives 0 and GR_ASPECT_1x8 (6) gives -3, so the
    // sign tells whether the texture is wide or tall.
    return 3 - lAspect;
}
tdstSwLevels fn_stLevels(const GrTexInfo& st)
{
    return {fn_lLodLog2(st.smallLod), fn_lLodLog2(st.largeLod), fn_lAspectLog2(st.aspectRatio), st.format};
}
// Only for the call log, which shows the codes in the caller's own numbering; the work itself uses
// fn_stLevels.
tdstSwLevels fn_stRawLevels(const GrTexInfo& st)
{
    return {st.smallLod, st.largeLod, st.aspectRatio, st.format};
}
#else
int32_t fn_lLodLog2(GrLOD_t lLod)
{
    return lLod;
}
int32_t fn_lAspectLog2(GrAspectRatio_t lAspect)
{
    return lAspect;
}
tdstSwLevels fn_stLevels(const GrTexInfo& st)
{
    return {st.smallLodLog2, st.largeLodLog2, st.aspectRatioLog2, st.format};
}
tdstSwLevels fn_stRawLevels(const GrTexInfo& st)
{
    return fn_stLevels(st);
}
#endif

} // namespace

// -- test and host hooks -----------------------------------------------------

#ifdef DM_SWGLIDE2
namespace swglide2 {
#endif

tdstSwGlideBoard fn_stSwGlideDefaultBoard()
{
    tdstSwGlideBoard b;
    b.lBoardCount = 1;
    b.lTmuCount = 2;
    b.ulFrameBufferBytes = w32::fn_ulBoardMemoryBytes("DASHMOOR_SWGLIDE_MEMORY");
    // 4 MB for each texture unit, the size the rasteriser is created with and grTexMaxAddress
    // reports.
    b.ulTextureBytes = 4u << 20;
    b.szHardware = "VOODOO 2";
    b.bChromaRange = true;
    // Sixteen codes give 0xFFFF, one bit per row of the resolution table; clearing bit n makes
    // fn_bResolutionFits refuse code n.
    b.ulResolutionMask = (1u << GR_RESOLUTION_COUNT) - 1u;
    b.bFailWinOpen = false;
    b.bFailLfbLock = false;
    b.bFailTmuQuery = false;
    return b;
}

void fn_vSwGlideSetBoard(const tdstSwGlideBoard& stBoard)
{
    // Queries and checks follow the new model at once, but a rasteriser that already exists keeps
    // the unit count and texture memory it was made with. Set the board before the first drawing
    // or texture call, or before grGlideInit, which drops the rasteriser and keeps the model.
    g_stSwDevice.stBoard = stBoard;
}

void fn_vSwGlideEnableCallLog(bool bOn)
{
    g_stSwDevice.bLog = bOn;
}

const std::vector<std::string>& fn_rSwGlideCallLog()
{
    // This is the live log, not a copy: calls made later append to it, which can invalidate
    // references to its lines.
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

// Counts by the start of the line, so arguments can be included: "grTexSource(1," counts the calls
// for unit 1. A name that begins another counts both: "grTexDownloadTable" also matches the
// grTexDownloadTablePartial lines.
size_t fn_ulSwGlideCountCalls(const char* szPrefix)
{
    const size_t ulLength = std::strlen(szPrefix);
    return size_t(std::count_if(g_stSwDevice.a_szLog.begin(), g_stSwDevice.a_szLog.end(),
                                [&](const std::string& sz) { return sz.compare(0, ulLength, szPrefix) == 0; }));
}

// Returns a copy of the buffer after waiting for the queued drawing. With no window open the frame
// is 0 x 0, and a code other than the front buffer's reads the back buffer.
tdstSwGlideFrame fn_stSwGlideReadBuffer(int32_t lBuffer)
{
    const tdstSwDevice& d = g_stSwDevice;
    tdstSwGlideFrame st;
    if (!d.bOpen) return st;
    fn_vFinish();
    st.lWidth = d.lWidth;
    st.lHeight = d.lHeight;
    st.a_uwPixels = d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack];
    return st;
}

uint16_t fn_uwSwGlidePixel(int32_t lBuffer, int32_t x, int32_t y)
{
    const tdstSwDevice& d = g_stSwDevice;
    // A point outside the window gives 0, which cannot be told from a black pixel.
    if (!d.bOpen || x < 0 || y < 0 || x >= d.lWidth || y >= d.lHeight) return 0;
    fn_vFinish();
    return d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack][size_t(y) * d.lWidth + x];
}

uint16_t fn_uwSwGlideDepth(int32_t x, int32_t y)
{
    const tdstSwDevice& d = g_stSwDevice;
    // 0 also stands for a window without a depth buffer; a buffer not yet drawn into holds 0xFFFF.
    if (!d.bOpen || x < 0 || y < 0 || x >= d.lWidth || y >= d.lHeight || d.a_uwDepth.empty()) return 0;
    fn_vFinish();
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
    // Counts from the last grGlideInit or grGlideShutdown; closing the window leaves it as it is.
    return g_stSwDevice.ulSwapCount;
}

uint32_t fn_ulSwGlideLastSwapInterval()
{
    return g_stSwDevice.ulSwapInterval;
}

const tdstSwGlideFrame& fn_rSwGlidePresentedFrame()
{
    // The swap's copy may still be running, so the frame is whole only after this wait. The
    // reference names one of two entries that swaps refill in turn, so copy the frame to keep it.
    fn_vFinish();
    return g_stSwDevice.a_stPresented[g_stSwDevice.lPresented];
}

// Writes a binary PPM, three bytes a pixel, from a finished copy of the buffer. It answers false
// when no window is open, the path is null, the file cannot be opened or a write falls short.
bool fn_bSwGlideWritePpm(int32_t lBuffer, const char* szPath)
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
    // fclose stands first so that the file is closed even after a failed row; its own result
    // counts because buffered bytes may only reach the disk there.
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
    return fn_uwSrEncodeW(w);
}

#ifdef DM_SWGLIDE2
} // namespace swglide2
using namespace swglide2;
#endif

// -- life cycle and queries --------------------------------------------------

void grGlideInit()
{
    // A board opened again starts as it did the first time.
    fn_vDeviceToStart();
    fn_vLog("grGlideInit()");
    // Set after the reset, which clears it; fn_hWinOpen refuses to open a window without it.
    g_stSwDevice.bInit = true;
#ifdef DM_SWGLIDE2
    // Glide 2 programs never describe their vertices, so the fixed GrVertex layout goes in here: x
    // at byte 0, r at 12, a at 28, oow at 32, and the units' sow at 36 and 48.
    tdstSwParam* a_st = g_stSwDevice.stState.a_stParams;
    a_st[GR_PARAM_XY] = {int32_t(offsetof(GrVertex, x)), 1};
    a_st[GR_PARAM_RGB] = {int32_t(offsetof(GrVertex, r)), 1};
    a_st[GR_PARAM_A] = {int32_t(offsetof(GrVertex, a)), 1};
    a_st[GR_PARAM_Q] = {int32_t(offsetof(GrVertex, oow)), 1};
    a_st[GR_PARAM_ST0] = {int32_t(offsetof(GrVertex, tmuvtx[0].sow)), 1};
    a_st[GR_PARAM_ST1] = {int32_t(offsetof(GrVertex, tmuvtx[1].sow)), 1};
#endif
}

void grGlideShutdown()
{
    fn_vLog("grGlideShutdown()");
    // Also covers a window left open, whose buffers go with the record. A new grGlideInit is
    // needed before the next open.
    fn_vDeviceToStart();
}

void grSstSelect(FxI32 lBoard)
{
    fn_vLog("grSstSelect(%d)", lBoard);
}

namespace {
// Opens the window for both APIs and answers a handle, or 0 when refused. The checks stand before
// the first assignment, so a refused open leaves the device as it was.
GrContext_t fn_hWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh,
                        GrColorFormat_t lFormat, GrOriginLocation_t lOrigin, FxI32 lColorBuffers, FxI32 lAuxBuffers)
{
    (void)lRefresh;
    tdstSwDevice& d = g_stSwDevice;
    // One window per board: a second open without a close is refused.
    if (!d.bInit || d.bOpen || d.stBoard.lBoardCount < 1 || d.stBoard.bFailWinOpen) return 0;
    if (lOrigin != GR_ORIGIN_UPPER_LEFT || lFormat != GR_COLORFORMAT_ARGB) return 0;
    if (!fn_bResolutionFits(lRes, lColorBuffers, lAuxBuffers)) return 0;
    d.lResolution = lRes;
    d.lWidth = k_a_stResolutions[lRes].lWidth;
    d.lHeight = k_a_stResolutions[lRes].lHeight;
    const size_t ulPixels = size_t(d.lWidth) * size_t(d.lHeight);
    // assign also clears, so a reopened window starts black rather than with the picture of the
    // last one.
    d.a_uwColor[0].assign(ulPixels, 0);
    d.a_uwColor[1].assign(ulPixels, 0);
    // 0xFFFF is the largest depth value. Without an auxiliary buffer the vector is left empty,
    // which the depth readers and fn_vSetTarget test for.
    d.a_uwDepth.assign(lAuxBuffers > 0 ? ulPixels : 0, 0xFFFF);
    d.lBack = 1;
    d.a_bLocked[0] = d.a_bLocked[1] = false;
    // The vertex layout is the board's: it survives closing the window.
    tdstSwParam a_stParams[k_lParamCount];
    // fn_vDefaultState zeroes the record these live in. In Glide 2 the layout is filled only by
    // grGlideInit, so without the copy each vertex read after an open would be made of defaults.
    std::memcpy(a_stParams, d.stState.a_stParams, sizeof(a_stParams));
    const uint32_t ulCoordinateSpace = d.stState.ulCoordinateSpace;
    fn_vDefaultState(d.stState, d.lWidth, d.lHeight);
    std::memcpy(d.stState.a_stParams, a_stParams, sizeof(a_stParams));
    d.stState.ulCoordinateSpace = ulCoordinateSpace;
    d.bOpen = true;
    d.hWindow = hWnd;
    // A board fills the screen, unless the player asked for a window.
    if (hWnd) w32::fn_vHostFullScreen(reinterpret_cast<HWND>(hWnd), !w32::fn_bHostWindowedAsked());
    d.hContext = d.hNextContext++;
    // Comes after bOpen, the sizes and the new vectors are in place; called earlier it would pass
    // a target without buffers.
    fn_vSetTarget();
    return d.hContext;
}

FxBool fn_bWinClose(GrContext_t hContext)
{
    tdstSwDevice& d = g_stSwDevice;
    if (!d.bOpen || hContext != d.hContext) return FXFALSE;
    // bOpen falls before fn_vSetTarget so that the rasteriser is given an empty target, and only
    // then are the vectors behind the old one cleared. The presented frames are left, so the last
    // one can still be read after closing.
    d.bOpen = false;
    fn_vSetTarget();
    d.hContext = 0;
    d.lWidth = d.lHeight = 0;
    d.a_uwColor[0].clear();
    d.a_uwColor[1].clear();
    d.a_uwDepth.clear();
    return FXTRUE;
}
} // namespace

#ifdef DM_SWGLIDE2
FxBool grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh, GrColorFormat_t lFormat,
                    GrOriginLocation_t lOrigin, FxI32 lColorBuffers, FxI32 lAuxBuffers)
{
    fn_vLog("grSstWinOpen(%d, %d, %d, %d, %d, %d)", lRes, lRefresh, lFormat, lOrigin, lColorBuffers, lAuxBuffers);
    return fn_hWinOpen(hWnd, lRes, lRefresh, lFormat, lOrigin, lColorBuffers, lAuxBuffers) != 0 ? FXTRUE : FXFALSE;
}

void grSstWinClose()
{
    fn_vLog("grSstWinClose()");
    // The caller has no handle to give, so the board passes its own. Closing twice does nothing,
    // as bOpen is already false.
    fn_bWinClose(g_stSwDevice.hContext);
}

FxBool grSstQueryHardware(GrHwConfiguration* p_stConfig)
{
    fn_vLog("grSstQueryHardware()");
    const tdstSwGlideBoard& b = g_stSwDevice.stBoard;
    if (p_stConfig == nullptr || b.lBoardCount < 1) return FXFALSE;
    *p_stConfig = GrHwConfiguration{};
    // Held to the four entries SSTs has room for. Only board 0 is described; further ones keep the
    // zeros set above.
    p_stConfig->num_sst = std::min(b.lBoardCount, 4);
    GrVoodooConfig_t& v = p_stConfig->SSTs[0].sstBoard;
    p_stConfig->SSTs[0].type = GR_SSTTYPE_VOODOO;
    // The shift turns bytes into whole megabytes, 4194304 into 4, and drops a remainder.
    v.fbRam = FxI32(b.ulFrameBufferBytes >> 20);
    v.nTexelfx = std::clamp(b.lTmuCount, 1, 2);
    for (int32_t i = 0; i < v.nTexelfx; ++i) v.tmuConfig[i].tmuRam = FxI32(b.ulTextureBytes >> 20);
    return FXTRUE;
}

FxU32 grSstScreenWidth()
{
    // 0 while no window is open, as closing resets the size.
    return FxU32(g_stSwDevice.lWidth);
}

FxU32 grSstScreenHeight()
{
    return FxU32(g_stSwDevice.lHeight);
}

void grSstIdle()
{
    fn_vLog("grSstIdle()");
    fn_vFinish();
}

void grSstPerfStats(GrSstPerfStats_t* p_stStats)
{
    fn_vLog("grSstPerfStats()");
    if (p_stStats == nullptr) return;
    // The fields of the answer are filled by position: pixels in, chroma, depth and alpha
    // failures, then pixels out.
    const tdstSrStats st = fn_stSrStats(fn_p_stRaster());
    *p_stStats = {st.ulIn, st.ulChromaFail, st.ulDepthFail, st.ulAlphaFail, st.ulOut};
}

void grSstResetPerfStats()
{
    fn_vLog("grSstResetPerfStats()");
    fn_vSrResetStats(fn_p_stRaster());
}

void grHints(GrHint_t lType, FxU32 ulMask)
{
    fn_vLog("grHints(%d, 0x%X)", lType, ulMask);
    // The new mask replaces the old one, so a mask of 0 makes unit 1 follow unit 0 again. Other
    // hint types are only logged.
    if (lType == GR_HINT_STWHINT) g_stSwDevice.stState.ulStwHint = ulMask;
}

void grGammaCorrectionValue(float fValue)
{
    fn_vLog("grGammaCorrectionValue(%g)", fValue);
    g_stSwDevice.a_fGamma[0] = g_stSwDevice.a_fGamma[1] = g_stSwDevice.a_fGamma[2] = fValue;
}
#else
GrContext_t grSstWinOpen(uintptr_t hWnd, GrScreenResolution_t lRes, GrScreenRefresh_t lRefresh,
                         GrColorFormat_t lFormat, GrOriginLocation_t lOrigin, FxI32 lColorBuffers, FxI32 lAuxBuffers)
{
    fn_vLog("grSstWinOpen(%d, %d, %d, %d, %d, %d)", lRes, lRefresh, lFormat, lOrigin, lColorBuffers, lAuxBuffers);
    return fn_hWinOpen(hWnd, lRes, lRefresh, lFormat, lOrigin, lColorBuffers, lAuxBuffers);
}

FxBool grSstWinClose(GrContext_t hContext)
{
    fn_vLog("grSstWinClose()");
    return fn_bWinClose(hContext);
}

// Answers the number of bytes written, or 0 with nothing written for an unknown name, a null
// pointer or too small a buffer. GR_VIEWPORT has four values and needs 16 bytes, so a caller
// offering 8 gets 0.
FxU32 grGet(FxU32 ulName, FxU32 ulBytes, FxI32* p_lValues)
{
    fn_vLog("grGet(%u, %u)", ulName, ulBytes);
    const tdstSwDevice& d = g_stSwDevice;
    FxI32 a_lOut[4];
    FxU32 ulCount = 1;
    // Relies on the statistics codes lying together between these two. The rasteriser is asked
    // only for them, so a plain query does not create one.
    const bool bStats = ulName >= GR_STATS_PIXELS_IN && ulName <= GR_STATS_PIXELS_OUT;
    const tdstSrStats stStats = bStats ? fn_stSrStats(fn_p_stRaster()) : tdstSrStats{};
    switch (ulName) {
    case GR_NUM_BOARDS: a_lOut[0] = d.stBoard.lBoardCount; break;
    case GR_NUM_TMU:
        if (d.stBoard.bFailTmuQuery) return 0;
        a_lOut[0] = d.stBoard.lTmuCount;
        break;
    // In bytes, unlike the megabytes of the Glide 2 hardware query.
    case GR_MEMORY_FB: a_lOut[0] = FxI32(d.stBoard.ulFrameBufferBytes); break;
    case GR_MEMORY_TMU: a_lOut[0] = FxI32(d.stBoard.ulTextureBytes); break;
    case GR_WDEPTH_MIN_MAX:
        a_lOut[0] = 0;
        a_lOut[1] = 0xFFFF;
        ulCount = 2;
        break;
    // What grGlideGetState copies; the caller has to provide a record at least this large.
    case GR_GLIDE_STATE_SIZE: a_lOut[0] = FxI32(sizeof(tdstSwState)); break;
    case GR_VIEWPORT:
        a_lOut[0] = 0;
        a_lOut[1] = 0;
        a_lOut[2] = d.lWidth;
        a_lOut[3] = d.lHeight;
        ulCount = 4;
        break;
    case GR_STATS_PIXELS_IN: a_lOut[0] = FxI32(stStats.ulIn); break;
    case GR_STATS_PIXELS_CHROMA_FAIL: a_lOut[0] = FxI32(stStats.ulChromaFail); break;
    case GR_STATS_PIXELS_DEPTHFUNC_FAIL: a_lOut[0] = FxI32(stStats.ulDepthFail); break;
    case GR_STATS_PIXELS_AFUNC_FAIL: a_lOut[0] = FxI32(stStats.ulAlphaFail); break;
    case GR_STATS_PIXELS_OUT: a_lOut[0] = FxI32(stStats.ulOut); break;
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
    // Follows the same flag as grGetProcAddress, so the extension is named exactly when its
    // functions can be had.
    case GR_EXTENSION: return d.stBoard.bChromaRange ? "CHROMARANGE" : "";
    // Points into the board record, so the text lasts only until the board model is replaced.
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

// Lists the modes that match the template and answers their size in bytes. Called with a null
// p_stOut it only counts, so a program asks for the size, allocates, and asks again with the same
// template. Nothing limits the number written, so the array must come from such a count.
FxI32 grQueryResolutions(const GrResolution* p_stTemplate, GrResolution* p_stOut)
{
    fn_vLog("grQueryResolutions(%d)", p_stTemplate ? p_stTemplate->resolution : -1);
    if (p_stTemplate == nullptr) return 0;
    FxI32 lCount = 0;
    for (int32_t lCode = 0; lCode < GR_RESOLUTION_COUNT; ++lCode) {
        // Only the resolution may be left open with GR_QUERY_ANY; the buffer counts are taken as
        // they stand and must be ones fn_bResolutionFits accepts.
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
    if (ulWhat == GR_STATS_PIXELS) fn_vSrResetStats(fn_p_stRaster());
}

void grFinish()
{
    // Does not wait: grLfbLock, grLfbReadRegion and the buffer hooks finish the drawing themselves
    // before they read.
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
    // A mode other than GR_PARAM_ENABLE switches the parameter off, and vertices then get its
    // default. The layout is part of the device state, so it is saved and restored with it.
    g_stSwDevice.stState.a_stParams[ulParam] = {lOffset, ulMode == GR_PARAM_ENABLE};
}

#endif

void grDrawLine(const tdVertexArg* p_vA, const tdVertexArg* p_vB)
{
    fn_vLog("grDrawLine()");
    if (!fn_bDrawable() || p_vA == nullptr || p_vB == nullptr) return;
    fn_vSrDrawLine(fn_p_stRaster(), g_stSwDevice.stState, fn_stReadVertex(p_vA), fn_stReadVertex(p_vB));
}

#ifdef DM_SWGLIDE2
// Antialiasing is recorded only: the line is drawn as grDrawLine draws it.
void grAADrawLine(const GrVertex* p_vA, const GrVertex* p_vB)
{
    fn_vLog("grAADrawLine()");
    if (!fn_bDrawable() || p_vA == nullptr || p_vB == nullptr) return;
    fn_vSrDrawLine(fn_p_stRaster(), g_stSwDevice.stState, fn_stReadVertex(p_vA), fn_stReadVertex(p_vB));
}
#endif

void grDrawTriangle(const tdVertexArg* p_vA, const tdVertexArg* p_vB, const tdVertexArg* p_vC)
{
    // The game's most frequent call: no formatting call unless logging.
    if (g_stSwDevice.bLog) fn_vLog("grDrawTriangle()");
    if (!fn_bDrawable() || p_vA == nullptr || p_vB == nullptr || p_vC == nullptr) return;
    const tdstSrVertex a = fn_stReadVertex(p_vA), b = fn_stReadVertex(p_vB), c = fn_stReadVertex(p_vC);
    // Only triangles that go on to the rasteriser are kept here, while the call log also has the
    // calls refused above.
    fn_vLogTriangle(a, b, c);
    fn_vSrDrawTriangle(fn_p_stRaster(), g_stSwDevice.stState, a, b, c);
}

#ifndef DM_SWGLIDE2
void grDrawVertexArrayContiguous(FxU32 ulMode, FxU32 ulCount, void* p_vVertices, FxU32 ulStride)
{
    fn_vLog("grDrawVertexArrayContiguous(%u, %u, %u)", ulMode, ulCount, ulStride);
    if (!fn_bDrawable() || p_vVertices == nullptr || ulMode != GR_TRIANGLE_FAN || ulCount < 3) return;
    const uint8_t* p_ucBase = static_cast<const uint8_t*>(p_vVertices);
    const tdstSrVertex v0 = fn_stReadVertex(p_ucBase);
    // Each step joins the first vertex to the next two, so a fan of n vertices gives n - 2
    // triangles: five give (0,1,2), (0,2,3) and (0,3,4). The first vertex is read once, before the
    // loop.
    for (FxU32 i = 1; i + 1 < ulCount; ++i) {
        // Multiplied as size_t so that a large count times the stride does not wrap at 32 bits.
        const tdstSrVertex b = fn_stReadVertex(p_ucBase + size_t(i) * ulStride);
        const tdstSrVertex c = fn_stReadVertex(p_ucBase + size_t(i + 1) * ulStride);
        fn_vLogTriangle(v0, b, c);
        fn_vSrDrawTriangle(fn_p_stRaster(), g_stSwDevice.stState, v0, b, c);
    }
}

void grEnable(GrEnableMode_t ulMode)
{
    fn_vLog("grEnable(%u)", ulMode);
    // One bit for each mode; the test is needed because shifting a 32-bit value by 32 or more is
    // undefined.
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
#endif

// -- buffers -----------------------------------------------------------------

void grBufferClear(GrColor_t ulColor, GrAlpha_t ucAlpha, FxU32 ulDepth)
{
    fn_vLog("grBufferClear(0x%08X, %u, 0x%X)", ulColor, unsigned(ucAlpha), ulDepth);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable()) return;
    const tdstSwState& s = d.stState;
    // The color has red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The buffer is 565
    // without alpha, so ucAlpha is only logged.
    const uint16_t uwColor = fn_uwSrPack565((ulColor >> 16) & 0xFF, (ulColor >> 8) & 0xFF, ulColor & 0xFF);
    // Capped rather than cut: 0x12345 becomes 0xFFFF, where a bare cast would leave 0x2345, a much
    // smaller depth.
    const uint16_t uwDepth = uint16_t(std::min<FxU32>(ulDepth, 0xFFFF));
    fn_vSrClear(fn_p_stRaster(), s, uwColor, uwDepth);
}

void grBufferSwap(FxU32 ulInterval)
{
    fn_vLog("grBufferSwap(%u)", ulInterval);
    tdstSwDevice& d = g_stSwDevice;
    if (!fn_bDrawable()) return;
    // Presented by copy, as a board showing its frames in a window does:
    // the back buffer keeps the picture just presented. The swap returns
    // while the drawing threads still draw, as a board's does: they copy
    // each band as they finish it, and the last shows the frame. What is
    // presented stays as it is while they may read it, and while the next
    // frame's bands copy into the other.
    std::vector<uint16_t>& a_uwFront = d.a_uwColor[1 - d.lBack];
    // Turned before the copy is queued, so the entry presented last is not the one written. After
    // grGlideInit the first swap fills entry 1, the second entry 0.
    d.lPresented = 1 - d.lPresented;
    tdstSwGlideFrame& stPresented = d.a_stPresented[d.lPresented];
    if (stPresented.lWidth != d.lWidth || stPresented.lHeight != d.lHeight ||
        a_uwFront.size() != d.a_uwColor[d.lBack].size()) {
        // resize may move the pixels while queued copies still use them, so they are finished
        // first. Both entries start out 0 x 0, so the first two swaps wait here and later ones of
        // the same size do not.
        fn_vFinish();
        a_uwFront.resize(d.a_uwColor[d.lBack].size());
        stPresented.a_uwPixels.resize(a_uwFront.size());
        stPresented.lWidth = d.lWidth;
        stPresented.lHeight = d.lHeight;
    }
    // One pass fills two places: the front buffer, which locks and hooks read, and the presented
    // frame, which the window shows. Both are complete only after fn_vFinish.
    fn_vSrCopyBehind(fn_p_stRaster(), a_uwFront.data(), stPresented.a_uwPixels.data(), &fn_vShowPresented,
                     &stPresented);
    // Raised before the dump path is asked for, so the first frame presented is number 1.
    ++d.ulSwapCount;
    d.ulSwapInterval = ulInterval;
    w32::fn_vPresentFrameBehind();
    // A program run as a whole shows its first frames to its test this way.
    const std::string szPath = w32::fn_szDumpedFramePath("DASHMOOR_SWGLIDE_DUMP", d.ulSwapCount);
    // Reading the front buffer waits for the copy, so a swap that dumps its frame does not return
    // early as others do.
    if (!szPath.empty()) fn_bSwGlideWritePpm(GR_BUFFER_FRONTBUFFER, szPath.c_str());
    // DASHMOOR_SWGLIDE_DUMP_LAST names a file holding the latest frame shown,
    // written aside and renamed over it, so a program stopped from outside
    // leaves its last whole frame.
    const char* szLast = std::getenv("DASHMOOR_SWGLIDE_DUMP_LAST");
    if (szLast != nullptr && *szLast != '\0') {
        const std::string szAside = std::string(szLast) + ".part";
        // Renamed only after a complete write, so a failed one leaves the file of the frame
        // before.
        if (fn_bSwGlideWritePpm(GR_BUFFER_FRONTBUFFER, szAside.c_str())) std::rename(szAside.c_str(), szLast);
    }
}

void grColorMask(FxBool bRgb, FxBool bAlpha)
{
    fn_vLog("grColorMask(%d, %d)", bRgb, bAlpha);
    // A nonzero flag of whatever value is stored as FXTRUE, so the state holds only 0 or 1.
    g_stSwDevice.stState.bRgbMask = bRgb ? FXTRUE : FXFALSE;
    g_stSwDevice.stState.bAlphaMask = bAlpha ? FXTRUE : FXFALSE;
}

void grClipWindow(FxU32 ulMinX, FxU32 ulMinY, FxU32 ulMaxX, FxU32 ulMaxY)
{
    fn_vLog("grClipWindow(%u, %u, %u, %u)", ulMinX, ulMinY, ulMaxX, ulMaxY);
    tdstSwState& s = g_stSwDevice.stState;
    // Limits that do not fit a signed integer are held at its maximum: 0xFFFFFFFF becomes
    // 2147483647 and is then cut to the window, where a bare cast would make it -1.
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
    // Depth values have 16 bits, so a bias of 65535 either way already spans the whole range;
    // 100000 is stored as 65535.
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

#ifdef DM_SWGLIDE2
void guColorCombineFunction(GrColorCombineFnc_t lFunction)
{
    fn_vLog("guColorCombineFunction(%d)", lFunction);
    // These presets write the same record as grColorCombine, so whichever call comes last decides.
    // An unknown code leaves the record as it was.
    tdstSrCombine& c = g_stSwDevice.stState.stColor;
    switch (lFunction) {
    case GR_COLORCOMBINE_ZERO: c = {GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_NONE,
                                    GR_COMBINE_OTHER_NONE, FXFALSE}; break;
    case GR_COLORCOMBINE_CCRGB: c = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_CONSTANT,
                                     GR_COMBINE_OTHER_NONE, FXFALSE}; break;
    case GR_COLORCOMBINE_ITRGB: c = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_ITERATED,
                                     GR_COMBINE_OTHER_NONE, FXFALSE}; break;
    // Other is the texture and the factor one, so the texel goes through unshaded.
    case GR_COLORCOMBINE_DECAL_TEXTURE: c = {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE,
                                             GR_COMBINE_LOCAL_NONE, GR_COMBINE_OTHER_TEXTURE, FXFALSE}; break;
    default: break;
    }
}

void guAlphaSource(GrAlphaSource_t lSource)
{
    fn_vLog("guAlphaSource(%d)", lSource);
    // The alpha counterpart of guColorCombineFunction, sharing its record with grAlphaCombine in
    // the same way.
    tdstSrCombine& c = g_stSwDevice.stState.stAlpha;
    switch (lSource) {
    case GR_ALPHASOURCE_CC_ALPHA: c = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE, GR_COMBINE_LOCAL_CONSTANT,
                                       GR_COMBINE_OTHER_NONE, FXFALSE}; break;
    case GR_ALPHASOURCE_ITERATED_ALPHA: c = {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_NONE,
                                             GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_NONE, FXFALSE}; break;
    case GR_ALPHASOURCE_TEXTURE_ALPHA: c = {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE,
                                            GR_COMBINE_LOCAL_NONE, GR_COMBINE_OTHER_TEXTURE, FXFALSE}; break;
    default: break;
    }
}
#else
void guGammaCorrectionRGB(float fRed, float fGreen, float fBlue)
{
    fn_vLog("guGammaCorrectionRGB(%g, %g, %g)", fRed, fGreen, fBlue);
    g_stSwDevice.a_fGamma[0] = fRed;
    g_stSwDevice.a_fGamma[1] = fGreen;
    g_stSwDevice.a_fGamma[2] = fBlue;
}
#endif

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
    // Copies 64 bytes, so the caller may reuse its table afterwards; a null pointer keeps the
    // current one.
    if (p_ucTable) std::memcpy(g_stSwDevice.stState.a_ucFogTable, p_ucTable, GR_FOG_TABLE_SIZE);
}

// Fills the caller's table only; the board's fog does not change until the table is given to
// grFogTable.
void guFogGenerateLinear(GrFog_t* p_ucTable, float fNear, float fFar)
{
    fn_vLog("guFogGenerateLinear(%g, %g)", fNear, fFar);
    if (p_ucTable == nullptr) return;
    for (int i = 0; i < GR_FOG_TABLE_SIZE; ++i) {
        // The w at which this entry applies, from the same conversion guFogTableIndexToW offers,
        // so tables a program builds itself line up with these.
        const double w = fn_dSrFogIndexToW(i);
        // An empty or inverted range fogs fully from near on.
        double f = fFar > fNear ? (w - fNear) / (double(fFar) - fNear) : (w >= fNear ? 1.0 : 0.0);
        f = std::clamp(f, 0.0, 1.0);
        // Rounds to the nearest step. With near 100 and far 500, an entry at w = 200 has f = 100 /
        // 400 = 0.25, and 0.25 * 255 + 0.5 = 64.25 is stored as 64.
        p_ucTable[i] = GrFog_t(f * 255.0 + 0.5);
    }
}

float guFogTableIndexToW(FxI32 lIndex)
{
    return float(fn_dSrFogIndexToW(lIndex));
}

// -- texture units -----------------------------------------------------------

void grTexCombine(GrChipID_t lTmu, GrCombineFunction_t lRgbFunction, GrCombineFactor_t lRgbFactor,
                  GrCombineFunction_t lAlphaFunction, GrCombineFactor_t lAlphaFactor, FxBool bRgbInvert,
                  FxBool bAlphaInvert)
{
    fn_vLog("grTexCombine(%d, %d, %d, %d, %d, %d, %d)", lTmu, lRgbFunction, lRgbFactor, lAlphaFunction, lAlphaFactor,
            bRgbInvert, bAlphaInvert);
    // A unit the board lacks is logged and otherwise ignored, here and in the other texture unit
    // calls; the check keeps the number from indexing past the units' states.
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
    // The end of the unit's memory in bytes, 0x400000 with the default 4 MB. A missing unit gets
    // 0, the same as its minimum address, which leaves no room.
    return fn_bValidTmu(lTmu) ? g_stSwDevice.stBoard.ulTextureBytes : 0;
}

FxU32 grTexCalcMemRequired(GrLOD_t lSmallLod, GrLOD_t lLargeLod, GrAspectRatio_t lAspect, GrTextureFormat_t lFormat)
{
    fn_vLog("grTexCalcMemRequired(%d, %d, %d, %d)", lSmallLod, lLargeLod, lAspect, lFormat);
    // Converted before the check, which expects log2 numbers. A Glide 2 chain from GR_LOD_256 to
    // GR_LOD_1 arrives as large 0, small 8 and becomes large 8, small 0.
    const int32_t lSmall = fn_lLodLog2(lSmallLod), lLarge = fn_lLodLog2(lLargeLod), lRatio = fn_lAspectLog2(lAspect);
    if (!fn_bSrValidLevels(lSmall, lLarge, lRatio, lFormat)) return 0;
    // The same sum grTexDownloadMipMap uses, so a program that moves its start address on by this
    // amount places its textures without overlap. Levels that are not valid gave 0 above.
    return fn_ulSrLevelsBytes(lSmall, lLarge, lRatio, lFormat);
}

void grTexDownloadMipMap(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo)
{
    // A null record is replaced by -1 in each field so that the call can still be logged before it
    // is refused.
    const tdstSwLevels L = p_stInfo ? fn_stLevels(*p_stInfo) : tdstSwLevels{-1, -1, -1, -1};
    // Logged as the caller passed them.
    const tdstSwLevels R = p_stInfo ? fn_stRawLevels(*p_stInfo) : tdstSwLevels{-1, -1, -1, -1};
    fn_vLog("grTexDownloadMipMap(%d, 0x%X, %u, %d, %d, %d, %d)", lTmu, ulStart, ulEvenOdd, R.lSmall, R.lLarge,
            R.lAspect, R.lFormat);
    if (!fn_bValidTmu(lTmu) || p_stInfo == nullptr || p_stInfo->data == nullptr) return;
    if (!fn_bSrValidLevels(L.lSmall, L.lLarge, L.lAspect, L.lFormat)) return;
    // The caller's data must hold this many bytes, with the levels one after another.
    const uint32_t ulBytes = fn_ulSrLevelsBytes(L.lSmall, L.lLarge, L.lAspect, L.lFormat);
    // A download past the unit's memory is refused, not wrapped or cut.
    fn_bSrDownload(fn_p_stRaster(), lTmu, ulStart, p_stInfo->data, ulBytes);
}

void grTexSource(GrChipID_t lTmu, FxU32 ulStart, FxU32 ulEvenOdd, const GrTexInfo* p_stInfo)
{
    fn_vLog("grTexSource(%d, 0x%X, %u)", lTmu, ulStart, ulEvenOdd);
    if (!fn_bValidTmu(lTmu) || p_stInfo == nullptr) return;
    tdstSwTmuState& u = g_stSwDevice.stState.a_stTmu[lTmu];
    // Marks the unit as having a texture. Only the address and shape are kept; the texels stay in
    // the unit's memory, so a later download to the same address changes what is drawn.
    u.bSource = FXTRUE;
    u.ulStart = ulStart;
    const tdstSwLevels L = fn_stLevels(*p_stInfo);
    u.lSmallLod = L.lSmall;
    u.lLargeLod = L.lLarge;
    u.lAspect = L.lAspect;
    u.lFormat = L.lFormat;
}

namespace {
// The board has one palette, shared by its texture units.
void fn_vPalette(GrTexTable_t ulType, const void* p_vData, FxI32 lStart, FxI32 lEnd)
{
    // Table types other than the palette are ignored. Entries are 32 bits each.
    if (ulType != GR_TEXTABLE_PALETTE || p_vData == nullptr) return;
    fn_vSrPalette(fn_p_stRaster(), static_cast<const uint32_t*>(p_vData), lStart, lEnd);
}
} // namespace

#ifdef DM_SWGLIDE2
void grTexDownloadTablePartial(GrChipID_t lTmu, GrTexTable_t ulType, const void* p_vData, FxI32 lStart, FxI32 lEnd)
{
    fn_vLog("grTexDownloadTablePartial(%d, %u, %d, %d)", lTmu, ulType, lStart, lEnd);
    fn_vPalette(ulType, p_vData, lStart, lEnd);
}

void grTexDownloadTable(GrChipID_t lTmu, GrTexTable_t ulType, const void* p_vData)
{
    fn_vLog("grTexDownloadTable(%d, %u)", lTmu, ulType);
    // The range includes both ends, so 0 to 255 replaces all 256 entries. The unit number is only
    // logged, as the palette is shared.
    fn_vPalette(ulType, p_vData, 0, 255);
}
#else
void grTexDownloadTablePartial(GrTexTable_t ulType, const void* p_vData, FxI32 lStart, FxI32 lEnd)
{
    fn_vLog("grTexDownloadTablePartial(%u, %d, %d)", ulType, lStart, lEnd);
    fn_vPalette(ulType, p_vData, lStart, lEnd);
}

void grTexDownloadTable(GrTexTable_t ulType, const void* p_vData)
{
    fn_vLog("grTexDownloadTable(%u)", ulType);
    fn_vPalette(ulType, p_vData, 0, 255);
}
#endif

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
    // Queued drawing must be in the buffer before the caller gets a pointer to it, or the workers
    // could still write over what the caller reads or writes.
    fn_vFinish();
    const int32_t lIndex = lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack;
    p_stInfo->size = FxI32(sizeof(GrLfbInfo_t));
    // The pointer leads into the buffer itself, so writes take effect directly and unlocking has
    // nothing to copy back. It is no longer valid once the window closes.
    p_stInfo->lfbPtr = d.a_uwColor[lIndex].data();
    // In bytes, 2 for each pixel: 1280 for a window 640 wide.
    p_stInfo->strideInBytes = FxU32(d.lWidth) * 2u;
    p_stInfo->writeMode = GR_LFBWRITEMODE_565;
    p_stInfo->origin = GR_ORIGIN_UPPER_LEFT;
    // A flag, not a count: locking the buffer twice succeeds, and one unlock releases it.
    d.a_bLocked[lBuffer] = true;
    return FXTRUE;
}

FxBool grLfbUnlock(GrLock_t lType, GrBuffer_t lBuffer)
{
    fn_vLog("grLfbUnlock(%d, %d)", lType, lBuffer);
    tdstSwDevice& d = g_stSwDevice;
    if (lBuffer != GR_BUFFER_FRONTBUFFER && lBuffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
    // An unlock without a lock before it answers false; the lock type is not compared with the one
    // used for locking.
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
    // Rows closer together than their own length would overlap: 100 pixels need a stride of at
    // least 200. With a larger stride the bytes between rows are left untouched.
    if (uint64_t(ulStride) < uint64_t(ulWidth) * 2u) return FXFALSE;
    fn_vFinish();
    const std::vector<uint16_t>& a_uw = d.a_uwColor[lBuffer == GR_BUFFER_FRONTBUFFER ? 1 - d.lBack : d.lBack];
    uint8_t* p_ucOut = static_cast<uint8_t*>(p_vDestination);
    // Copied row by row because the two strides differ, the buffer's being lWidth pixels and the
    // caller's ulStride bytes.
    for (FxU32 y = 0; y < ulHeight; ++y)
        std::memcpy(p_ucOut + size_t(y) * ulStride, &a_uw[size_t(ulY + y) * d.lWidth + ulX], size_t(ulWidth) * 2u);
    return FXTRUE;
}

// -- whole device state ------------------------------------------------------

void grGlideGetState(tdStateArg* p_vState)
{
    fn_vLog("grGlideGetState()");
    // A plain byte copy, so the state must stay free of pointers and owning members. Texture
    // memory, the palette and the buffers are not part of it.
    if (p_vState) std::memcpy(p_vState, &g_stSwDevice.stState, sizeof(tdstSwState));
}

void grGlideSetState(const tdStateArg* p_vState)
{
    fn_vLog("grGlideSetState()");
    if (p_vState == nullptr) return;
    // Takes the record as it is, vertex layout and coordinate hint included, so it must be one
    // that grGlideGetState filled.
    std::memcpy(&g_stSwDevice.stState, p_vState, sizeof(tdstSwState));
    // A state saved at another resolution must not clip beyond this buffer.
    fn_vClampClip(g_stSwDevice.stState);
}
