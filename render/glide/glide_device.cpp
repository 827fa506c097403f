// render/glide/glide_device.cpp — engine life cycle and the device layer.
#include "glide_device.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "fixmath.h"
#include "glide_fog.h"
#include "glide_frame.h"
#include "glide_internal.h"
#include "glide_poly.h"
#include "glide_sprite.h"
#include "glide_texture.h"
#include "win32_user.h"

// Opens, reopens and closes the Glide window and filters render-state calls, around one device
// record that the other renderer modules read. Init3DEngine opens the board at 640x480 and fills
// the record; Start3DEngine then moves to the viewport's resolution, Close3DEngine goes back to
// 640x480 and ShutDown3DEngine resets everything. fn_WMACTIVATE gives the board up and takes it
// back between those calls, which is why they hold the same mutex while they change the window.
// The fn_vCache functions skip values Glide already has, so code that sets state directly must
// invalidate the cache afterwards.
tdstFalconDevice g_stFalconDevice;
tdst3DEngineCaps g_stFalconCaps;
tdstAvailableAdapters g_stFalconAdapters;

const char* const g_szFalconDeviceError = "A error occur when trying to initialize the 3Dfx graphic card.";

// Code elsewhere keeps the index of a row, not its lCode: 320x240 is row 2 with code 1. Row 0 must
// stay 640x480, since it is both the start-up mode and the answer for an unknown size, and the
// zero width of the last row is what ends the search.
const tdstResolutionRow g_a_stResolutions[k_lResolutionRows] = {
    {7, 640, 480},   {0, 320, 200},  {1, 320, 240},   {2, 400, 256},    {3, 512, 384},     {4, 640, 200},
    {5, 640, 350},   {6, 640, 400},  {8, 800, 600},   {9, 960, 720},    {10, 856, 480},    {11, 512, 256},
    {12, 1024, 768}, {13, 1280, 1024}, {14, 1600, 1200}, {15, 400, 300}, {255, 0, 0}};

namespace {

// Does not return. The loop releases the mutex once for each time this thread took it and stops
// when ReleaseMutex fails, which means the thread no longer owns it.
void fn_vDefaultFatal(const char* szText)
{
    const HWND hWindow = g_stFalconDevice.hWindow;
    // The stream too, for a run nobody watches.
    std::fprintf(stderr, "Fatal error: %s\n", szText);
    MessageBoxA(hWindow, szText, "Fatal error", MB_ICONERROR);
    // The window thread may be waiting for the device lock (an activation)
    // while this thread holds it: give it up before waiting on that thread.
    if (HANDLE hSemDll = g_stFalconDevice.hSemDll)
        while (ReleaseMutex(hSemDll)) {
        }
    // SendMessageA waits until the window's thread has handled the message, so the game sees
    // WM_DESTROY before the process ends.
    SendMessageA(hWindow, WM_DESTROY, 0, 0);
    std::exit(-100);
}

// Window style of the game window, whose client area is sized to 640x480.
constexpr DWORD k_ulGameWindowStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

// AdjustWindowRectEx grows the rectangle outwards, so left and top can turn negative and the size
// has to be taken as a difference: a 4-pixel frame would give left -4 and right 644, a width of
// 648. The window is also moved to the screen's top left corner.
void fn_vSizeGameWindow(HWND hWindow)
{
    RECT stRect = {0, 0, 640, 480};
    AdjustWindowRectEx(&stRect, k_ulGameWindowStyle, FALSE, 0);
    SetWindowPos(hWindow, nullptr, 0, 0, stRect.right - stRect.left, stRect.bottom - stRect.top, 0);
}
// Not null at any time: fn_vSetFalconFatalHandler puts the default back when given null.
tdfn_vFalconFatal g_pfnFatal = fn_vDefaultFatal;

// -- state cache -------------------------------------------------------------

enum {
    k_lCacheAlphaBlend,
    k_lCacheAlphaCombine,
    k_lCacheColorCombine,
    // The two entries of each texture-unit pair must stay next to each other, because the setters
    // compute the index as the first entry plus the unit number.
    k_lCacheTexCombine0,
    k_lCacheTexCombine1,
    k_lCacheTexFilter0,
    k_lCacheTexFilter1,
    k_lCacheTexClamp0,
    k_lCacheTexClamp1,
    k_lCacheTexMipMap0,
    k_lCacheTexMipMap1,
    k_lCacheDepthFunction,
    k_lCacheDepthMask,
    k_lCacheDepthBias,
    k_lCacheFogMode,
    k_lCacheChromaMode,
    k_lCacheEntries
};
using tdaCacheEntry = std::array<int32_t, 5>;
// Unknown (all ones) from load on, so the first wanted value is always sent.
std::array<tdaCacheEntry, k_lCacheEntries> g_a_aCache = [] {
    std::array<tdaCacheEntry, k_lCacheEntries> a;
    for (tdaCacheEntry& e : a) e.fill(-1);
    return a;
}();

// True when the wanted values differ from the last ones sent (and keeps them).
bool fn_bCacheChanged(int lEntry, const tdaCacheEntry& aWanted)
{
    if (g_a_aCache[lEntry] == aWanted) return false;
    // Remembered before anything is sent, so a caller that gets true has to make the Glide call,
    // or the cache no longer matches the board.
    g_a_aCache[lEntry] = aWanted;
    return true;
}

// Fallbacks when the board has no chroma-range extension.
void fn_vChromaModeFallback(FxI32 lMode)
{
    // Only mode 1 turns the key on; other values turn it off.
    grChromakeyMode(lMode == 1 ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
}

void fn_vChromaRangeFallback(GrColor_t ulMin, GrColor_t, FxI32)
{
    // A plain chroma key holds a single colour, so the upper bound and the mode are dropped and
    // just ulMin is keyed out.
    grChromakeyValue(ulMin);
}

// Fills the two lookup tables for light levels 0 to 2047. The colour channel rises by half a unit
// per level up to level 511, then stays at 255 while the excess goes into the extra brightness:
// level 300 gives {150, 0}, level 600 gives {255, 22}, and 1024 or more gives {255, 127}.
void fn_vBuildRamps()
{
    tdstFalconDevice& d = g_stFalconDevice;
    for (int32_t i = 0; i < k_lRampSize; ++i) {
        if (i < 512) {
            d.a_fRamp[i][0] = float(i) * 0.5f;
            d.a_fRamp[i][1] = 0.0f;
        } else if (i < 1024) {
            d.a_fRamp[i][0] = 255.0f;
            d.a_fRamp[i][1] = float(i - 512) * 0.25f;
        } else {
            d.a_fRamp[i][0] = 255.0f;
            d.a_fRamp[i][1] = 127.0f;
        }
        // Zero below level 48, then the square of level/48, capped at 128: level 48 gives 1, level
        // 96 gives 4, level 480 gives 100, and the cap holds from level 544 on.
        float f = 0.0f;
        if (i >= 1024) {
            f = 128.0f;
        } else if (i >= 48) {
            const float r = float(i) / 48.0f;
            f = std::min(r * r, 128.0f);
        }
        d.a_fIntensity[i] = f;
    }
}

} // namespace

// The mutex counts, so each take needs its own release on the same thread; an early return in
// between would leave the other thread waiting forever.
void fn_vTakeSemDll()
{
    if (g_stFalconDevice.hSemDll) WaitForSingleObject(g_stFalconDevice.hSemDll, INFINITE);
}

void fn_vReleaseSemDll()
{
    if (g_stFalconDevice.hSemDll) ReleaseMutex(g_stFalconDevice.hSemDll);
}

void fn_vSetFalconFatalHandler(tdfn_vFalconFatal pfnHandler)
{
    g_pfnFatal = pfnHandler ? pfnHandler : fn_vDefaultFatal;
}

// The default handler ends the process, but an installed one may return, so callers follow this
// with a return or a break.
void fn_vFalconFatalError(const char* szText)
{
    g_pfnFatal(szText);
}

// Exact float comparison works here because the sizes are small whole numbers. A result of 0 does
// not tell a real 640x480 request from a size that was not found.
int32_t fn_lSelectResolutionRow(float fWidth, float fHeight)
{
    for (int32_t i = 0; g_a_stResolutions[i].fWidth != 0.0f; ++i)
        if (g_a_stResolutions[i].fWidth == fWidth && g_a_stResolutions[i].fHeight == fHeight) return i;
    return 0;
}

// Needed after anything that reaches Glide without the cache; otherwise a wanted value equal to
// the stale entry would be skipped.
void fn_vInvalidateStateCache()
{
    for (tdaCacheEntry& a : g_a_aCache) a.fill(-1);
}

void fn_vCacheAlphaBlend(int32_t lRgbSrc, int32_t lRgbDst, int32_t lAlphaSrc, int32_t lAlphaDst)
{
    // Unused places in an entry are filled with zeros, here and below, so that they compare equal
    // from call to call.
    if (fn_bCacheChanged(k_lCacheAlphaBlend, {lRgbSrc, lRgbDst, lAlphaSrc, lAlphaDst, 0}))
        grAlphaBlendFunction(lRgbSrc, lRgbDst, lAlphaSrc, lAlphaDst);
}

void fn_vCacheAlphaCombine(int32_t lFunction, int32_t lFactor, int32_t lLocal, int32_t lOther, int32_t bInvert)
{
    if (fn_bCacheChanged(k_lCacheAlphaCombine, {lFunction, lFactor, lLocal, lOther, bInvert}))
        grAlphaCombine(lFunction, lFactor, lLocal, lOther, bInvert);
}

void fn_vCacheColorCombine(int32_t lFunction, int32_t lFactor, int32_t lLocal, int32_t lOther, int32_t bInvert)
{
    if (fn_bCacheChanged(k_lCacheColorCombine, {lFunction, lFactor, lLocal, lOther, bInvert}))
        grColorCombine(lFunction, lFactor, lLocal, lOther, bInvert);
}

void fn_vCacheTexCombine(int32_t lTmu, int32_t lRgbFunction, int32_t lRgbFactor, int32_t lAlphaFunction,
                         int32_t lAlphaFactor)
{
    // The mask keeps the index within the pair of entries. The two invert flags are constant, so
    // they need no place in the entry.
    if (fn_bCacheChanged(k_lCacheTexCombine0 + (lTmu & 1), {lRgbFunction, lRgbFactor, lAlphaFunction, lAlphaFactor, 0}))
        grTexCombine(lTmu, lRgbFunction, lRgbFactor, lAlphaFunction, lAlphaFactor, FXFALSE, FXFALSE);
}

void fn_vCacheTexFilter(int32_t lTmu, int32_t lMin, int32_t lMag)
{
    if (fn_bCacheChanged(k_lCacheTexFilter0 + (lTmu & 1), {lMin, lMag, 0, 0, 0})) grTexFilterMode(lTmu, lMin, lMag);
}

void fn_vCacheTexClamp(int32_t lTmu, int32_t lS, int32_t lT)
{
    if (fn_bCacheChanged(k_lCacheTexClamp0 + (lTmu & 1), {lS, lT, 0, 0, 0})) grTexClampMode(lTmu, lS, lT);
}

void fn_vCacheTexMipMap(int32_t lTmu, int32_t lMode)
{
    if (fn_bCacheChanged(k_lCacheTexMipMap0 + (lTmu & 1), {lMode, 0, 0, 0, 0})) grTexMipMapMode(lTmu, lMode, FXFALSE);
}

void fn_vCacheDepthFunction(int32_t lFunction)
{
    if (fn_bCacheChanged(k_lCacheDepthFunction, {lFunction, 0, 0, 0, 0})) grDepthBufferFunction(lFunction);
}

void fn_vCacheDepthMask(int32_t bMask)
{
    if (fn_bCacheChanged(k_lCacheDepthMask, {bMask, 0, 0, 0, 0})) grDepthMask(bMask);
}

void fn_vCacheDepthBias(int32_t lLevel)
{
    if (fn_bCacheChanged(k_lCacheDepthBias, {lLevel, 0, 0, 0, 0})) grDepthBiasLevel(lLevel);
}

void fn_vCacheFogMode(int32_t lMode)
{
    if (fn_bCacheChanged(k_lCacheFogMode, {lMode, 0, 0, 0, 0})) grFogMode(lMode);
}

// The pointer is null until Init3DEngine installs the extension or the fallback. Values remembered
// before that do no harm, as the default state set afterwards empties the cache.
void fn_vCacheChromaRangeMode(int32_t lOn)
{
    if (fn_bCacheChanged(k_lCacheChromaMode, {lOn, 0, 0, 0, 0}) && g_stFalconDevice.pfnChromaRangeMode)
        g_stFalconDevice.pfnChromaRangeMode(lOn);
}

void fn_vSendChromaRange(uint32_t ulMin, uint32_t ulMax, int32_t lMode)
{
    if (g_stFalconDevice.pfnChromaRange) g_stFalconDevice.pfnChromaRange(ulMin, ulMax, lMode);
}

// Asks for two colour buffers and one auxiliary buffer, which serves as the depth buffer. On
// failure hContext stays 0, the value fn_WMACTIVATE takes as closed.
bool fn_bOpenGlideWindow(int32_t lRow)
{
    tdstFalconDevice& d = g_stFalconDevice;
    d.hContext = grSstWinOpen(reinterpret_cast<uintptr_t>(d.hWindow), g_a_stResolutions[lRow].lCode, 0,
                              GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 1);
    if (d.hContext == 0) {
        fn_vFalconFatalError(g_szFalconDeviceError);
        return false;
    }
    return true;
}

// Needs an open window and lTmuCount already read. The calls go straight to Glide because a
// freshly opened window shares nothing with what the cache remembers.
void fn_vSetDefaultState()
{
    tdstFalconDevice& d = g_stFalconDevice;
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LEQUAL);
    grDepthMask(FXTRUE);
    grSstOrigin(GR_ORIGIN_UPPER_LEFT);
    grCullMode(GR_CULL_DISABLE);
    // At most two units are set up, and the second is left alone on a board that has only one.
    for (GrChipID_t lTmu = GR_TMU0; lTmu < (d.lTmuCount > 1 ? 2 : 1); ++lTmu) {
        grTexCombine(lTmu, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                     GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
        grTexFilterMode(lTmu, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
        grTexClampMode(lTmu, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
        grTexMipMapMode(lTmu, GR_MIPMAP_DISABLE, FXFALSE);
    }
    grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    guGammaCorrectionRGB(1.4f, 1.4f, 1.4f);
    // This snapshot is what fn_WMACTIVATE loads into the window it reopens. Init3DEngine sizes the
    // buffer before the first call.
    if (!d.a_ucFrameState.empty()) grGlideGetState(d.a_ucFrameState.data());
    // The state was set around the cache: nothing it remembers holds now.
    fn_vInvalidateStateCache();
}

// Returns a static record that fn_vClearDevice empties, so the text does not outlast the next
// Init3DEngine or ShutDown3DEngine.
tdstAvailableAdapters* GetAvailableAdaptersDLL()
{
    g_stFalconAdapters.ucCount = 1;
    std::snprintf(g_stFalconAdapters.a_szName[0], k_lAdapterNameSize, "%s", "3Dfx2 renderer (3dfx2 graphics cards)");
    return &g_stFalconAdapters;
}

// Returns null when the board cannot be opened or queried, otherwise a pointer to the static
// capabilities. The game's allocation callbacks are stored only on success.
tdst3DEngineCaps* Init3DEngine(HWND hWindow, tdstTextureProjectDirectory* p_stDirectory,
                               tdstTextureSetList* p_stSets, tdfn_p_vRenderAlloc pfnAlloc, tdfn_vRenderFree pfnFree,
                               int32_t lAdapter)
{
    (void)lAdapter;
    // Whatever an earlier engine left (a shutdown leaves the same start
    // values; an init without one must not build on the last).
    fn_vPutRendererToStart();
    tdstFalconDevice& d = g_stFalconDevice;
    // A counted mutex rather than a semaphore: the frame's callbacks may
    // reach calls that take it again on the same thread.
    d.hSemDll = CreateMutexA(nullptr, FALSE, "SEMDLL");
    d.p_stDirectory = p_stDirectory;
    d.p_stSets = p_stSets;
    d.hWindow = hWindow;

    // Done before the lock is taken: resizing sends messages to the window's own thread, which
    // must not be waiting for that lock.
    fn_vSizeGameWindow(hWindow);
    fn_vTakeSemDll();
    bool bOpen = false;
    // Runs once; each break leads to the single release of the lock below.
    do {
        grGlideInit();
        FxI32 lBoards = 0;
        if (grGet(GR_NUM_BOARDS, sizeof(lBoards), &lBoards) == 0 || lBoards == 0) {
            fn_vFalconFatalError(g_szFalconDeviceError);
            break;
        }
        grSstSelect(0);
        if (!fn_bOpenGlideWindow(0)) break;
        FxI32 lTmus = 0;
        if (grGet(GR_NUM_TMU, sizeof(lTmus), &lTmus) == 0) {
            fn_vFalconFatalError(g_szFalconDeviceError);
            break;
        }
        d.lTmuCount = lTmus;
        grGet(GR_MEMORY_FB, sizeof(d.lFrameBufferMemory), &d.lFrameBufferMemory);
        d.ulTextureMemory = grTexMaxAddress(GR_TMU0) - grTexMinAddress(GR_TMU0);
        const char* szHardware = grGetString(GR_HARDWARE);
        d.lBoardType = 0;
        if (szHardware != nullptr) {
            if (strcasecmp(szHardware, "VOODOO BANSHEE") == 0) d.lBoardType = 3;
            else if (strcasecmp(szHardware, "VOODOO 2") == 0) d.lBoardType = 2;
            else if (strcasecmp(szHardware, "VOODOO RUSH") == 0) d.lBoardType = 1;
        }

        grCoordinateSpace(GR_WINDOW_COORDS);
        // The offsets are those of the 56-byte tdstRenderVertex: r at 12, a at 24, oow at 28, s0
        // at 32, s1 at 44. z at 8 is not declared, and both units use the shared 1/w because their
        // own Q is disabled. Moving a field means changing its offset here.
        grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_A, 24, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_Q, 28, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_ST0, 32, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_ST1, 44, GR_PARAM_ENABLE);
        grVertexLayout(GR_PARAM_Q0, 40, GR_PARAM_DISABLE);
        grVertexLayout(GR_PARAM_Q1, 52, GR_PARAM_DISABLE);

        FxI32 a_lDepth[2] = {0, 0};
        grGet(GR_WDEPTH_MIN_MAX, sizeof(a_lDepth), a_lDepth);
        d.lWDepthMin = a_lDepth[0];
        d.lWDepthMax = a_lDepth[1];
        FxI32 lStateSize = 0;
        grGet(GR_GLIDE_STATE_SIZE, sizeof(lStateSize), &lStateSize);
        // Sized before fn_vSetDefaultState, which saves into the frame buffer only when it is not
        // empty. The clamp keeps a negative size from becoming a huge unsigned one.
        d.a_ucFrameState.assign(size_t(std::max(lStateSize, 0)), 0);
        d.a_ucLineState.assign(size_t(std::max(lStateSize, 0)), 0);
        // The fallbacks go in first and are replaced only as a pair, so the extension's mode call
        // is not mixed with the fallback's range call.
        d.pfnChromaRangeMode = fn_vChromaModeFallback;
        d.pfnChromaRange = fn_vChromaRangeFallback;
        const char* szExtensions = grGetString(GR_EXTENSION);
        if (szExtensions != nullptr && std::strstr(szExtensions, "CHROMARANGE") != nullptr) {
            auto pfnMode = reinterpret_cast<tdfn_vChromaRangeModeExt>(grGetProcAddress("grChromaRangeModeExt"));
            auto pfnRange = reinterpret_cast<tdfn_vChromaRangeExt>(grGetProcAddress("grChromaRangeExt"));
            if (pfnMode != nullptr && pfnRange != nullptr) {
                d.pfnChromaRangeMode = pfnMode;
                d.pfnChromaRange = pfnRange;
            }
        }
        fn_vSetDefaultState();
        bOpen = true;
    } while (false);
    fn_vReleaseSemDll();
    if (!bOpen) return nullptr;

    fn_vBuildRamps();
    // Norme (view pyramid) reads this library's own square-root table.
    fn_vBuildSqrtTable();
    d.pfnAlloc = pfnAlloc;
    d.pfnFree = pfnFree;

    // These three modes are reported without asking; the larger ones below are added only if the
    // board lists them.
    g_stFalconCaps.ulResolutions = RES_512X384 | RES_640X400 | RES_640X480;
    const struct {
        int32_t lCode;
        uint32_t ulBit;
    } k_a_stQueried[] = {{GR_RESOLUTION_800x600, RES_800X600},
                         {GR_RESOLUTION_1024x768, RES_1024X768},
                         {GR_RESOLUTION_1280x1024, RES_1280X1024},
                         {GR_RESOLUTION_1600x1200, RES_1600X1200}};
    for (const auto& st : k_a_stQueried) {
        const GrResolution stQuery = {st.lCode, FxI32(GR_QUERY_ANY), 2, 1};
        // With no output array the call returns the size the answer would need, so zero means no
        // matching mode.
        if (grQueryResolutions(&stQuery, nullptr) != 0) g_stFalconCaps.ulResolutions |= st.ulBit;
    }
    g_stFalconCaps.ucFeatures = uint8_t((g_stFalconCaps.ucFeatures & 0xC0) | 0x3D);
    return &g_stFalconCaps;
}

// Returns 1 even when the window could not be opened; the viewport then keeps the size the game
// asked for.
int32_t Start3DEngine(tdstViewport* p_stViewport)
{
    if (p_stViewport == nullptr) return 1;
    tdstFalconDevice& d = g_stFalconDevice;
    fn_vTakeSemDll();
    const int32_t lRow = fn_lSelectResolutionRow(float(p_stViewport->lWidth), float(p_stViewport->lHeight));
    d.lCurrentRow = lRow;
    bool bOpen = true;
    // Row 0 is already open from Init3DEngine or Close3DEngine, so only another mode needs the
    // window closed and opened again.
    if (lRow != 0) {
        grSstWinClose(d.hContext);
        bOpen = fn_bOpenGlideWindow(lRow);
        if (bOpen) {
            fn_vSetDefaultState();
            // A new window starts without fog; the game's settings hold.
            fn_vReapplyFog();
        }
    }
    if (bOpen) {
        fn_vLayoutTextureMemory();
        d.p_stOverlayFont = p_stViewport->p_stOverlayFont;
        // The game reads back the mode actually set.
        const int32_t lWidth = int32_t(g_a_stResolutions[lRow].fWidth);
        const int32_t lHeight = int32_t(g_a_stResolutions[lRow].fHeight);
        p_stViewport->lWidth = lWidth;
        p_stViewport->lHeight = lHeight;
        // Right and bottom are inclusive: 800x600 gives 799 and 599. A size missing from the table
        // comes back as 640x480, with 639 and 479.
        p_stViewport->lRight = p_stViewport->lClipRight = lWidth - 1;
        p_stViewport->lBottom = p_stViewport->lClipBottom = lHeight - 1;
    }
    fn_vReleaseSemDll();
    return 1;
}

// Leaves Glide running with the 640x480 window open, so Start3DEngine can follow without another
// Init3DEngine.
int32_t Close3DEngine()
{
    tdstFalconDevice& d = g_stFalconDevice;
    fn_vTakeSemDll();
    if (d.lCurrentRow != 0) {
        grSstWinClose(d.hContext);
        if (fn_bOpenGlideWindow(0)) {
            fn_vSetDefaultState();
            fn_vReapplyFog();
        }
    }
    fn_vEmptyTextureSlots();
    // Back at 640x480, so the row says so too.
    d.lCurrentRow = 0;
    g_bChromePass = 0;
    g_lEnvSlot = -1;
    fn_vReleaseSemDll();
    return 1;
}

// Afterwards hSemDll is null, so activation messages return at once until the next Init3DEngine.
int32_t ShutDown3DEngine()
{
    grGlideShutdown();
    // Texture pixels go back through the game's release callback, the lock
    // is closed, and every global is at its start for the next Init3DEngine
    // (or for the library's unloading).
    fn_vPutRendererToStart();
    return 1;
}

// lActivation goes 0, 2, 1 when the window loses activation and 1, 2, 0 when it gets it back.
// While it is 2 neither branch applies, so the nested messages sent from here pass through; the
// mutex lets them in because they arrive on the owning thread.
int32_t fn_WMACTIVATE(WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    tdstFalconDevice& d = g_stFalconDevice;
    if (d.hSemDll == nullptr) return 1;
    fn_vTakeSemDll();
    // The low word is zero on deactivation; the high word, tested further down, is nonzero while
    // the window is minimized.
    if (LOWORD(wParam) == 0) {
        if (d.lActivation == 0 && d.hContext != 0) {
            d.lActivation = 2;
            grSstWinClose(d.hContext);
            d.hContext = 0;
            // The activation this causes finds the state "in progress".
            SendMessageA(d.hWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            // The desktop under the board's picture repaints.
            InvalidateRect(nullptr, nullptr, FALSE);
            d.lActivation = 1;
        }
    } else if (d.lActivation == 1 && HIWORD(wParam) == 0) {
        // In progress before the restore, whose own activation then leaves
        // the reopen to this call.
        d.lActivation = 2;
        SendMessageA(d.hWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
        if (d.hContext == 0) {
            if (fn_bOpenGlideWindow(d.lCurrentRow)) {
                // The reopened window has none of the old state: the snapshot goes in first, then
                // the cache is emptied because later cached changes are not in the snapshot, then
                // fog and texture memory are set up again.
                if (!d.a_ucFrameState.empty()) grGlideSetState(d.a_ucFrameState.data());
                fn_vInvalidateStateCache();
                fn_vReapplyFog();
                fn_vLayoutTextureMemory();
                d.lActivation = 0;
            }
        } else {
            d.lActivation = 0;
        }
    }
    fn_vReleaseSemDll();
    return 1;
}

int32_t fn_WMSYSKEYUP(WPARAM, LPARAM) { return 1; }
int32_t fn_WMMOVE(WPARAM, LPARAM) { return 1; }
int32_t fn_WMFOCUS(UINT, WPARAM, LPARAM) { return 1; }
int32_t fn_WMDISPLAYCHANGE(WPARAM, LPARAM) { return 1; }
int32_t fn_WMRESIZE(WPARAM, LPARAM) { return 1; }

// The handle is closed before the assignment, which would otherwise lose it. Assigning a fresh
// record also frees both state buffers and drops the game's callbacks.
void fn_vClearDevice()
{
    tdstFalconDevice& d = g_stFalconDevice;
    if (d.hSemDll) CloseHandle(d.hSemDll);
    d = tdstFalconDevice{};
    g_stFalconCaps = {};
    g_stFalconAdapters = {};
    fn_vInvalidateStateCache();
}

void fn_vPutRendererToStart()
{
    // First, while the device still holds the game's release callback.
    fn_vEmptyTextureSlots();
    fn_vClearTextureCounters();
    fn_vClearDetailScales();
    // The release callback is gone after this call, so anything that hands memory back to the game
    // has to come before it.
    fn_vClearDevice();
    fn_vClearSpriteAngle();
    fn_vClearFog();
    fn_vClearFrame();
    fn_vClearPolygonState();
    fn_vClearPassState();
    fn_vClearClipExtras();
    fn_vClearDeferredLists();
}
