// render/glide/glide_device.h — the Glide 3 renderer's device: opening the
// board, display modes, activation, the "SEMDLL" lock, the state cache and
// the default state.
#pragma once
#include <cstdint>
#include <vector>

#include "glide_board.h"
#include "win32_kernel.h"
#include "render_interface.h"

struct tdstResolutionRow {
    int32_t lCode;   // Glide resolution code, 255 ends the table
    float fWidth, fHeight;
};
constexpr int32_t k_lResolutionRows = 17;
extern const tdstResolutionRow g_a_stResolutions[k_lResolutionRows];

constexpr int32_t k_lRampSize = 2048;

#ifdef DM_TESSEL_HERON
// The device vertex: Glide 2's GrVertex with two texture units, under the
// names the drawing code uses. ooz and the units' oow are not filled; z
// carries the clipper's camera depth while a polygon is cut.
struct tdstRenderVertex {
    float x, y, z;
    float r, g, b;      // 0..255
    float ooz;
    float a;            // 0..255
    float oow;          // 1/w
    float s0, t0;       // already multiplied by 1/w
    float oow0;
    float s1, t1;
    float oow1;
};
static_assert(sizeof(tdstRenderVertex) == sizeof(GrVertex));
inline const GrVertex* fn_p_stGrVertex(const tdstRenderVertex* p)
{
    return reinterpret_cast<const GrVertex*>(p);
}
// The drawing calls take the renderer's vertices as GrVertex records.
inline void grDrawTriangle(const tdstRenderVertex* a, const tdstRenderVertex* b, const tdstRenderVertex* c)
{
    grDrawTriangle(fn_p_stGrVertex(a), fn_p_stGrVertex(b), fn_p_stGrVertex(c));
}
inline void grDrawLine(const tdstRenderVertex* a, const tdstRenderVertex* b)
{
    grDrawLine(fn_p_stGrVertex(a), fn_p_stGrVertex(b));
}
#else
// The device vertex, as the vertex layout set at start-up reads it.
struct tdstRenderVertex {
    float x, y;
    float z;            // not read by the board: the clipper's camera depth
    float r, g, b, a;   // 0..255
    float oow;          // 1/w
    float s0, t0;       // already multiplied by 1/w
    float fUnused1;
    float s1, t1;
    float fUnused2;
};
static_assert(sizeof(tdstRenderVertex) == 56);
#endif

struct tdstFalconDevice {
    HWND hWindow = nullptr;
    GrContext_t hContext = 0;        // 0 while closed or released
    HANDLE hSemDll = nullptr;        // "SEMDLL", made by Init3DEngine
    int32_t lTmuCount = 0;
    uint32_t ulTextureMemory = 0;
    int32_t lFrameBufferMemory = 0;
    int32_t lBoardType = 0;          // 3 Banshee, 2 Voodoo 2, 1 Rush, 0 other
    int32_t lWDepthMin = 0, lWDepthMax = 0;
    std::vector<uint8_t> a_ucFrameState;
    std::vector<uint8_t> a_ucLineState;
#ifdef DM_TESSEL_HERON
    // What grSstQueryHardware said of board 0, in megabytes.
    int32_t lFrameBufferMegabytes = 0;
    int32_t lTmu0Megabytes = 0;
#else
    tdfn_vChromaRangeModeExt pfnChromaRangeMode = nullptr;
    tdfn_vChromaRangeExt pfnChromaRange = nullptr;
#endif
    int32_t lCurrentRow = 0;
    int32_t lActivation = 0;         // 0 in use, 1 released, 2 changing
    tdstTextureProjectDirectory* p_stDirectory = nullptr;
    tdstTextureSetList* p_stSets = nullptr;
    tdfn_p_vRenderAlloc pfnAlloc = nullptr;
    tdfn_vRenderFree pfnFree = nullptr;
    tdstPolice* p_stOverlayFont = nullptr;
    float a_fRamp[k_lRampSize][2];    // {channel, extra brightness} per level
    float a_fIntensity[k_lRampSize];
};
extern tdstFalconDevice g_stFalconDevice;
extern tdst3DEngineCaps g_stFalconCaps;
extern tdstAvailableAdapters g_stFalconAdapters;

// The lock the game thread and the window thread share; the owning thread
// may take it again. Nothing to take before Init3DEngine made it.
void fn_vTakeSemDll();
void fn_vReleaseSemDll();

// The box captioned "Fatal error" and WM_DESTROY to the game window; then
// the Glide 3 renderer ends the process with -100, while the Glide 2 one
// marks itself dead (every export does nothing from then on: the game ends
// on WM_DESTROY) and returns. Unit tests may install a handler that returns
// (glide_internal.h). Callers give up what they were doing.
void fn_vFalconFatalError(const char* szText);
// True once a fatal error of the Glide 2 renderer happened.
bool fn_bRendererDead();
extern const char* const g_szFalconDeviceError;

// Resolution row for a width and height; row 0 (640x480) when none fits.
int32_t fn_lSelectResolutionRow(float fWidth, float fHeight);

// State cache: each call reaches Glide only when the value differs from the
// last one sent. Every entry becomes unknown after a default state or a
// restore, which bypass it.
void fn_vInvalidateStateCache();
void fn_vCacheAlphaBlend(int32_t lRgbSrc, int32_t lRgbDst, int32_t lAlphaSrc, int32_t lAlphaDst);
void fn_vCacheAlphaCombine(int32_t lFunction, int32_t lFactor, int32_t lLocal, int32_t lOther, int32_t bInvert);
void fn_vCacheColorCombine(int32_t lFunction, int32_t lFactor, int32_t lLocal, int32_t lOther, int32_t bInvert);
void fn_vCacheTexCombine(int32_t lTmu, int32_t lRgbFunction, int32_t lRgbFactor, int32_t lAlphaFunction,
                         int32_t lAlphaFactor);
void fn_vCacheTexFilter(int32_t lTmu, int32_t lMin, int32_t lMag);
void fn_vCacheTexClamp(int32_t lTmu, int32_t lS, int32_t lT);
void fn_vCacheTexMipMap(int32_t lTmu, int32_t lMode);
void fn_vCacheDepthFunction(int32_t lFunction);
void fn_vCacheDepthMask(int32_t bMask);
void fn_vCacheDepthBias(int32_t lLevel);
void fn_vCacheFogMode(int32_t lMode);
void fn_vCacheDepthBufferMode(int32_t lMode);
void fn_vCacheChromaRangeMode(int32_t lOn);
// Glide 3: the range, sent every time. Glide 2: grChromakeyValue(ulMin)
// through the cache.
void fn_vSendChromaRange(uint32_t ulMin, uint32_t ulMax, int32_t lMode);
// The device state saved and restored around a line or an activation.
void fn_vGetDeviceState(std::vector<uint8_t>& a_ucState);
void fn_vSetDeviceState(const std::vector<uint8_t>& a_ucState);

// Opens the Glide window at a row; false after a fatal error.
bool fn_bOpenGlideWindow(int32_t lRow);
void fn_vSetDefaultState();

tdstAvailableAdapters* GetAvailableAdaptersDLL();
tdst3DEngineCaps* Init3DEngine(HWND hWindow, tdstTextureProjectDirectory* p_stDirectory,
                               tdstTextureSetList* p_stSets, tdfn_p_vRenderAlloc pfnAlloc, tdfn_vRenderFree pfnFree,
                               int32_t lAdapter);
int32_t Start3DEngine(tdstViewport* p_stViewport);
int32_t Close3DEngine();
int32_t ShutDown3DEngine();
int32_t fn_WMACTIVATE(WPARAM wParam, LPARAM lParam);
// Window messages that need nothing here.
int32_t fn_WMSYSKEYUP(WPARAM wParam, LPARAM lParam);
int32_t fn_WMMOVE(WPARAM wParam, LPARAM lParam);
int32_t fn_WMFOCUS(UINT ulMessage, WPARAM wParam, LPARAM lParam);
int32_t fn_WMDISPLAYCHANGE(WPARAM wParam, LPARAM lParam);
int32_t fn_WMRESIZE(WPARAM wParam, LPARAM lParam);
