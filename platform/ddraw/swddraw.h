// platform/ddraw/swddraw.h — the machine our DirectDraw runs on (display
// drivers, their memory, modes, texture formats and device capabilities),
// injected failures, and the hooks tests look into the device with. The
// machine is the host's: tests set it before the renderer opens anything.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ddraw.h"

struct tdstSwDDrawMode {
    uint32_t ulWidth, ulHeight, ulBpp;
};

// Texture formats a device offers (bits).
enum : uint32_t {
    SWDD_TEX_PAL8 = 1u << 0,
    SWDD_TEX_4444 = 1u << 1,
    SWDD_TEX_565 = 1u << 2,
    SWDD_TEX_555 = 1u << 3,
    SWDD_TEX_1555 = 1u << 4,
    SWDD_TEX_8888 = 1u << 5,
    SWDD_TEX_ALL = 0x3F,
};

struct tdstSwDDrawDriver {
    bool bPrimary = true;              // the display driver, enumerated without GUID
    std::string szDescription = "Display";
    std::string szDeviceDescription = "Dashmoor Software 3D";
    bool bFailCreate = false;          // DirectDrawCreate on it fails
    bool bNoDirectDraw2 = false;       // it does not answer IDirectDraw2
    bool bNoDirect3D = false;          // it does not answer IDirect3D2
    bool b3D = true;                   // DDCAPS_3D
    bool bNonLocalCaps = false;        // DDCAPS2_NONLOCALVIDMEMCAPS
    uint32_t ulLocalBytes = 16u << 20;
    uint32_t ulNonLocalBytes = 0;
    bool bHardwareDevice = true;       // a device with hardware flags is enumerated
    bool bLineCaps = true;
    bool bSquareOnly = false;
    uint32_t ulMinTextureWidth = 1;
    std::vector<tdstSwDDrawMode> a_stModes; // empty: the seven 16-bit sizes
    uint32_t ulTextureFormats = SWDD_TEX_ALL;
    bool bTableFog = true;             // without it the device draws the vertices' fog
    bool bStippledAlpha = false;       // draws the stippled alpha state (in place of blending)
    bool bLinearFilter = true;
    bool bModulate = true;
    bool bGouraudAlpha = true;
    bool bAlphaBlendFactors = true;    // source alpha and inverse source alpha
    bool bMultiplyFactors = true;      // zero and source colour
    bool bEqualDepthTest = true;
    bool bAlwaysDepthTest = true;      // with the zero and one factors
    bool bDither = true;
    bool bSpecular = true;
    bool bDisplay555 = false;
    bool bComplexFlipNotImplemented = false; // E_NOTIMPL for two back buffers
};

struct tdstSwDDrawMachine {
    std::vector<tdstSwDDrawDriver> a_stDrivers;
};

// One display driver with the video memory DASHMOOR_SWDDRAW_MEMORY gives
// (w32::fn_ulBoardMemoryBytes); DASHMOOR_SWDDRAW_DEVICE=vertexfog makes its
// device one without table fog that draws stippled alpha.
DDRAW_API tdstSwDDrawMachine fn_stSwDDrawDefaultMachine();
// Also puts the display back to the desktop and forgets injected failures.
DDRAW_API void fn_vSwDDrawSetMachine(const tdstSwDDrawMachine& stMachine);
DDRAW_API const tdstSwDDrawMachine& fn_rSwDDrawMachine();

// The next lTimes calls (-1: all) of a method answer hResult. Names are
// "Interface::Method", e.g. "IDirectDrawSurface::Lock",
// "IDirectDraw::TestCooperativeLevel", "IDirect3DDevice2::BeginScene".
DDRAW_API void fn_vSwDDrawFail(const char* szCall, HRESULT hResult, int32_t lTimes = -1);
DDRAW_API void fn_vSwDDrawClearFailures();
// Every surface in video memory is lost (another program took the display);
// with bModeChanged the primary's Restore answers DDERR_WRONGMODE once.
// lRestoreFailures: Restore answers DDERR_SURFACELOST that many times first.
DDRAW_API void fn_vSwDDrawLoseSurfaces(bool bModeChanged = false, int32_t lRestoreFailures = 0);

// Objects alive, and releases of objects already gone.
DDRAW_API int32_t fn_lSwDDrawLiveObjects();
DDRAW_API int32_t fn_lSwDDrawOverReleases();
DDRAW_API void fn_vSwDDrawResetCounters();

// Call log: with the log on, one line per device call, e.g.
// "SetRenderState(7,1)", "DrawPrimitive(6,4)", "Clear(3)", "Flip",
// "BeginScene", "SetDisplayMode(640,480,16)".
DDRAW_API void fn_vSwDDrawEnableLog(bool bOn);
DDRAW_API const std::vector<std::string>& fn_rSwDDrawLog();
DDRAW_API void fn_vSwDDrawClearLog();
DDRAW_API size_t fn_ulSwDDrawCount(const char* szPrefix);

// The render target and depth buffer of the last device made (finished
// drawing); empty when there is none.
struct tdstSwDDrawPicture {
    int32_t lWidth = 0, lHeight = 0;
    std::vector<uint16_t> a_uwPixels;
};
DDRAW_API tdstSwDDrawPicture fn_stSwDDrawTarget();
DDRAW_API tdstSwDDrawPicture fn_stSwDDrawDepth();
DDRAW_API tdstSwDDrawPicture fn_stSwDDrawFront();
// Pictures shown so far (flips and window blits); DASHMOOR_SWDDRAW_DUMP
// names a folder where the first four are written as swap-1.ppm ...,
// DASHMOOR_SWDDRAW_DUMP_LAST a file that always holds the latest one.
DDRAW_API uint32_t fn_ulSwDDrawPresents();
// The display mode set last (0 x 0 at the desktop).
DDRAW_API tdstSwDDrawMode fn_stSwDDrawDisplayMode();
// Video memory in use on a driver (local + non-local).
DDRAW_API uint32_t fn_ulSwDDrawUsedVideoMemory(int32_t lDriver);
