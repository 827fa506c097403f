// render/d3d/d3d_internal.h — what the files of the Direct3D renderer share:
// its DirectDraw and Direct3D objects, the engine, device, frame, fog and
// texture state, and the routines one file offers the others. The game sees
// none of it: it reaches the library through its export table only; the
// library's own unit tests include this header to look inside.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "ddraw.h"
#include "projection.h"
#include "render_interface.h"
#include "win32.h"

// ---- drivers and engine (d3dinit) -------------------------------------------

constexpr int32_t k_lMaxDDDrivers = 4;
constexpr uint32_t k_ulDriverPrimary = 1u << 0;
constexpr uint32_t k_ulDriverNonLocal = 1u << 3;
constexpr uint32_t k_ulDriverLineCaps = 1u << 6;
constexpr uint32_t k_ulDriverSquareOnly = 1u << 8;

struct tdstDDDriver {
    char szName[100];
    GUID stDriverGuid;
    GUID* p_DriverGUID;
    uint32_t ulFlags;
};

struct tdstDDDriversInfo {
    uint32_t ulCount;
    tdstDDDriver a_stDrivers[k_lMaxDDDrivers];
};

struct tdstDisplaySettings {
    tdstDDDriver stDriver;
};

// The capability flag word (bits 0 to 5 as the library sets them).
constexpr uint32_t k_ulFlag565 = 1u << 0;
constexpr uint32_t k_ulFlag555 = 1u << 1;
constexpr uint32_t k_ulFlagGouraudAlpha = 1u << 2;
constexpr uint32_t k_ulFlagEnvironment = 1u << 3;
constexpr uint32_t k_ulFlagDepthOnly = 1u << 4;

constexpr DWORD D3D_COOPLEVEL_FULLSCREEN = DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX;
constexpr DWORD D3D_COOPLEVEL_WINDOWED = DDSCL_NORMAL;

extern IDirectDraw2* D3D_gpDirectDraw;
extern IDirectDraw4* D3D_gpDirectDraw4;
extern IDirect3D2* D3D_gpD3d;
extern IDirect3DDevice2* D3D_gpD3DDevice;
extern IDirectDrawSurface* D3D_gpFrontBuffer;
extern IDirectDrawSurface* D3D_gpBackBuffer;
extern IDirectDrawSurface* D3D_gpZBuffer;
extern IDirect3DViewport2* D3D_gpViewport;
extern IDirect3DMaterial2* D3D_gpD3dMaterial;
extern tdstDDDriversInfo stDDDriversInfo;
extern tdstDisplaySettings D3D_g_stDisplaySettings;
extern D3DRECT D3D_gRectD3DSize;
extern void* D3D_gLockedSurface;

struct tdstPrismEngine {
    HWND hWindow = nullptr;          // g_hwnd
    tdstTextureProjectDirectory* p_stDirectory = nullptr;
    tdstTextureSetList* p_stSets = nullptr;
    tdfn_p_vRenderAlloc pfnAlloc = nullptr;
    tdfn_vRenderFree pfnFree = nullptr;
    bool bFullScreen = true;
    uint32_t ulModeBits = 0;         // 16-bit display modes of the chosen driver
    uint32_t ulCurrentMode = 0;
    int32_t lCurrentWidth = 0, lCurrentHeight = 0;
    uint32_t ulWantedMode = 0;
    uint32_t ulResolutions = 0;      // of the capability block
    uint32_t ulFlagWord = 0;
    int32_t lFlipChainCount = 0;
    int32_t lBackPitch = 0;
    uint32_t ulFreeTextureMemory = 0; // the capability test's figure
    uint32_t ulTextureBudget = 0;     // the texture cache's starting figure
    // Device capabilities.
    bool bTableFog = false, bModulate = false, bGouraudAlpha = false, bEnvironmentPass = false;
    uint8_t ucTransparentBlend = 2, ucMultiplyBlend = 2; // 1 yes, 2 no
    uint8_t ucMinTextureWidth = 1, ucTextureUnits = 1;
    int32_t lFullClearCounter = 0;
    RECT stSourceRect{}, stDestRect{};
};
extern tdstPrismEngine g_stPrism;
extern HINSTANCE g_hPrismInstance;
void fn_vSetPrismInstance(HINSTANCE hInstance);
// Cleared by the window hooks while the full-screen game has no focus.
extern std::atomic<uint8_t> g_ucDeviceReady;
// Set by a fatal report: every export is then a no-op.
extern std::atomic<bool> g_bPrismDead;
extern tdst3DEngineCaps g_stPrismCaps;

// The one library lock: the exports and the window hooks.
std::recursive_mutex& fn_rPrismMutex();

void D3D_fn_vEnumerateDrivers(tdstDDDriversInfo& stList);
bool D3D_fn_bCreateDirectDraw(int32_t lAdapter);
void D3D_fn_vReleaseObjects(bool bAll);
void D3D_fn_vGetDirectXVersion(DWORD* p_ulVersion, DWORD* p_ulPlatform);
bool D3D_fn_bIsDirectX6Present();

void D3D_fn_vResolutionToSize(uint32_t ulBit, int32_t* p_lWidth, int32_t* p_lHeight);
uint32_t D3D_fn_ulSizeToResolution(int32_t lWidth, int32_t lHeight);
void D3D_fn_vEnumDisplayModes(IDirectDraw2* p_stDirectDraw);
HRESULT D3D_fn_lTryDisplayMode(uint32_t ulBit, bool bWindowSize);
HRESULT D3D_fn_lCreateSurfaces(int32_t lWidth, int32_t lHeight, int32_t lBits);
bool D3D_fn_bCreateDevice(int32_t lWidth, int32_t lHeight);
void D3D_fn_vCreateClipper();
uint32_t D3D_fn_lGetFreeVideoMemory(DWORD ulCaps);
uint32_t D3D_fn_lGetFreeTextureMemory();
// The game window's client area sized, the window placed at 0, 0.
void fn_vSizeWindowClient(int32_t lWidth, int32_t lHeight);

// ---- errors and device utilities (d3dutils) ---------------------------------

struct tdstLastError {
    const char* szText = nullptr;
    const char* szCall = nullptr;
    const char* szFile = nullptr;
    int32_t lLine = 0;
};
extern tdstLastError D3D_g_stLastError;

HRESULT D3D_fn_lReportError(HRESULT hResult, const char* szCall, const char* szFile, int32_t lLine, int32_t bShow);
HRESULT D3D_fn_lReportIfFailed(HRESULT hResult, const char* szCall, const char* szFile, int32_t lLine, int32_t bShow);
const char* D3D_fn_szErrorText(HRESULT hResult);
void D3D_fn_vShowErrorReport();
void D3D_fn_vFatalError(const char* szText);

// A checked call: a failure is recorded with the call as written.
#define D3D_CHECK(call, file, show) \
    fn_hChecked((call), #call, file, __LINE__, show)
inline HRESULT fn_hChecked(HRESULT h, const char* szCall, const char* szFile, int32_t lLine, int32_t bShow)
{
    return h ? D3D_fn_lReportError(h, szCall, szFile, lLine, bShow) : h;
}

void D3D_fn_vClearViewport(bool bColour);
HRESULT D3D_fn_lPresent();
uint16_t* D3D_fn_pLockBackBuffer();
void D3D_fn_vUnlockBackBuffer();
bool D3D_fn_bSetupDeviceStates();
void D3D_fn_vRestoreLostSurfaces();
constexpr int32_t k_lLostSurfaceTries = 100;

void D3D_fn_vUpdateWindowRects();
void D3D_fn_vShowDriverReminder();
INT_PTR D3D_fn_ReminderDialogProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam);
void D3D_fn_vFeedHiddenKey(uint32_t ulKey);
void D3D_fn_vHiddenModeFrame(bool bAlreadyActive);
bool D3D_fn_bIsDesktop16Bits();
void fn_vRegisterReminderDialog();
struct tdstHiddenKeys {
    int32_t lPosition = 0;
    uint8_t ucMatched = 0;
    uint32_t ulHiddenMode = 0;
};
extern tdstHiddenKeys g_stHiddenKeys;

// Colour ramp (diffuse, specular) and intensity curve; the square roots are
// the 16.16 math's table (base/math).
constexpr int32_t k_lRampSize = 2048;
extern uint8_t g_a_a_ucColorRamp[k_lRampSize][2];
extern uint8_t g_a_ucIntensity[k_lRampSize];
void fn_vInitColorTables();
void fn_vInitSqrtTable();

// ---- frame, 2D page, render states (d3d3dloop) ------------------------------

struct tdstRenderStateCache {
    int32_t lGouraud, lDepthTest, lDepthWrite, lDepthFunction, lColorKey, lAlphaBlend, lSrcBlend, lDestBlend,
        lStippledAlpha, lFogEnable, lAddress, lTextureBlend;
    int32_t lTextureGroup; // 1, 2, 4, 6
    int32_t lBlendGroup;   // 0 to 4
};
extern tdstRenderStateCache g_stStateCache;

struct tdstPrismFrame {
    float fLeft, fTop, fRight, fBottom;
    int32_t lNear, lFar;
    double dCentreX;
    float fCentreX, fCentreY;
    int32_t lFocalX, lFocalY;
    float fFocalX, fFocalY, fFocalRatio;
    double dProjectionX, dProjectionY;
    int32_t bLetterbox;
    float fLetterboxRatio;
    uint8_t ucInvertCulling;
    uint8_t bSceneBegun, bClearPending, bHiddenModeActive;
};
extern tdstPrismFrame g_stPrismFrame;
extern D3DTLVERTEX g_a_stLineVertices[2];
extern D3DTLVERTEX g_a_stQuadVertices[4];

// Each sends its state only when it differs from the last sent.
void fn_vSetShadeGouraud(bool bGouraud);
void fn_vSetDepthTest(int32_t lOn);
void fn_vSetDepthWrite(int32_t lOn);
void fn_vSetDepthFunction(int32_t lFunction);
void fn_vSetColorKey(int32_t lOn);
void fn_vSetAlphaBlend(int32_t lOn);
void fn_vSetBlendFactors(int32_t lSrc, int32_t lDest);
void fn_vSetStippledAlpha(int32_t lOn);
void fn_vSetFogEnable(int32_t lOn);
void fn_vSetTextureAddress(int32_t lAddress);
void fn_vSetTextureBlend(int32_t lBlend);
void fn_vSetTextureGroup(int32_t lGroup);
void fn_vSetBlendGroup(int32_t lGroup);
// Blend groups 2 (shadow) and 3 (glow): the device's factors where it can
// blend them, else colour key, source alpha and stippled alpha.
void fn_vSetBlendOrKeyedAlpha(int32_t lGroup, bool bBlend, int32_t lSrc, int32_t lDest);
void fn_vResetStateCache();
void fn_vSetupViewport(tdstViewport* p_stViewport);
void fn_vDrawBackgroundQuad(const tdstViewport* p_stViewport, bool bTextured);

// ---- fog (d3d3dloop) --------------------------------------------------------

struct tdstPrismFog {
    int32_t lOn = 0;
    uint32_t ulColor = 0;
    int32_t lNear = 0, lFar = 0;
    uint8_t bDirty = 0, bApplyPending = 0;
    int32_t a_lVertexTable[64]{};
};
extern tdstPrismFog g_stPrismFog;
void fn_vApplyFogSettings();
void fn_vForceFogReapply();

// ---- texture surfaces (d3dtexture) ------------------------------------------

// Slot kinds and source formats of the slot flags word.
constexpr uint16_t k_uwKindMask = 0xF;
constexpr uint16_t k_uwKindTexture = 1, k_uwKindPage = 2, k_uwKindPageTexture = 3, k_uwKindShadow = 4;
constexpr int32_t k_lSourceShift = 4, k_lReductionShift = 8;
enum : uint16_t { SRC_PAL8 = 0, SRC_565 = 1, SRC_555 = 2, SRC_ALPHA16 = 3, SRC_32 = 5 };

struct tdstTextureSlot {
    tdstTextureSet* p_stSet;
    tdstTextureDescriptor* p_stDescriptor;
    int32_t lPalette;
    uint8_t a_ucColorKey[4];   // red, green, blue, enable
    IDirectDrawSurface* pMemorySurface;
    IDirectDrawSurface* pDeviceSurface;
    uint32_t Handle;           // -1 when released
    IDirectDrawPalette* pPalette;
    uint16_t uwWidth, uwHeight;
    int32_t lSize;
    uint16_t uwFlags;
    uint32_t ulKey;            // the key in the surface's pixel format
};
constexpr int32_t k_lTextureSlots = 1500;
constexpr int32_t k_lPalettes = 32;
extern tdstTextureSlot g_a_stTextureSlots[k_lTextureSlots];
extern int32_t g_lSlotHighWater;
extern IDirectDrawPalette* g_a_p_stPalettes[k_lPalettes];

inline uint16_t fn_uwSlotKind(const tdstTextureSlot& s) { return s.uwFlags & k_uwKindMask; }
inline uint16_t fn_uwSlotSource(const tdstTextureSlot& s) { return (s.uwFlags >> k_lSourceShift) & 0xF; }
inline void fn_vSetSlotSource(tdstTextureSlot& s, uint16_t uw)
{
    s.uwFlags = uint16_t((s.uwFlags & ~0xF0u) | (uw << k_lSourceShift));
}
inline uint16_t fn_uwSlotReduction(const tdstTextureSlot& s) { return (s.uwFlags >> k_lReductionShift) & 0xF; }
inline void fn_vSetSlotReduction(tdstTextureSlot& s, uint16_t uw)
{
    s.uwFlags = uint16_t((s.uwFlags & ~0xF00u) | ((uw & 0xF) << k_lReductionShift));
}

// Texture format mode (255 until chosen) and the offered formats.
enum : uint8_t { TEXMODE_PAL8 = 0, TEXMODE_565, TEXMODE_555, TEXMODE_4444, TEXMODE_1555, TEXMODE_8888 };
constexpr uint8_t k_ucOfferPal8 = 1, k_ucOffer4444 = 2, k_ucOffer565 = 4, k_ucOffer555 = 8, k_ucOffer1555 = 16,
                  k_ucOffer8888 = 32;
extern uint8_t g_ucTextureFormatMode;
extern uint8_t g_ucOfferedFormats;
extern DDSURFACEDESC g_ddTextureSurfaceDesc, g_dd4444TextureSurfaceDesc, g_dd565TextureSurfaceDesc,
    g_dd555TextureSurfaceDesc, g_dd1555TextureSurfaceDesc, g_dd8888TextureSurfaceDesc;

void D3D_fn_vChooseTextureFormat(int32_t lWanted);
IDirectDrawPalette* D3D_fn_pCreatePalette(const uint8_t* a_ucRgb);
IDirectDrawSurface* D3D_fn_pCreateMemoryTexture(void* p_vPixels, tdstTextureSlot& s);
HRESULT D3D_fn_lCreateDeviceTexture(tdstTextureSlot& s);
bool D3D_fn_bLoadDeviceTexture(tdstTextureSlot& s);
void D3D_fn_vReleaseTextureSurfaces(tdstTextureSlot& s);
void D3D_fn_vMirrorTexture(tdstTextureSlot& s);
IDirectDrawSurface* D3D_fn_vEnlargeTexture(IDirectDrawSurface* p_stSurface, int32_t lFactor);
void D3D_fn_vHalveTexture(tdstTextureSlot& s);
void D3D_fn_vConvert565To555(uint16_t* a_uw, int32_t lWidth, int32_t lHeight);
uint16_t D3D_fn_vConvert32To16(const uint8_t* p_ucTexel, const DDPIXELFORMAT& stFormat);
uint32_t D3D_fn_vConvert32To32(const uint8_t* p_ucTexel);

// ---- slots, cache and loading (d3dmaps) -------------------------------------

int32_t fn_lAllocTextureSlot();
void fn_vRescaleUV(int32_t lCount, const int32_t* p_lIn, float* p_fOut);
int32_t fn_lInitFaceUV(const char* szSet, const char* szTexture, int32_t lCount, const int32_t* p_lIn, float* p_fOut);
void fn_vSetCurrentTexture(int32_t lSlot, uint32_t ulFlags);
void fn_vLayoutTextureMemory();
void fn_vReleaseDeviceTextures();
void fn_vReloadDeviceTextures();
void fn_vReleaseAllTextureSlots();
void fn_vResetTextureSlots();
void fn_vMirrorTextures();
bool fn_bShrinkTexturesToFit();
void fn_vShrinkLargeTextures(int32_t lLimit);
void fn_vSwapCacheGroupTexture(int32_t lOccupant, int32_t lSlot);
tdstTextureDescriptor* fn_p_stFindTextureInSet(const tdstTextureSet* p_stSet, const char* szName, int32_t* p_lPage);
void fn_vCopyTextureRect(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D,
                         int32_t lBytesPerTexel, tdstTextureSlot& s);
void fn_vConvertToGrey(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D, int32_t lStep,
                       tdstTextureSlot& s);
void fn_vConvertToKeyMask(uint8_t* p_ucOut, const uint8_t* p_ucPage, tdstTextureDescriptor& D, int32_t lStep,
                          tdstTextureSlot& s, int32_t lThreshold);
void fn_vCombineColourAndAlpha(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D,
                               const uint8_t* p_ucAlphaPage, const tdstTextureDescriptor& A, int32_t lStep,
                               tdstTextureSlot& s);

struct tdstTextureCache {
    int32_t lCurrent = -1;
    int32_t lSuppressKey = 0;
    uint8_t bAllFit = 0;
    int32_t a_lOccupant[256];
    uint32_t ulFree = 0, ulNeed = 0;
};
extern tdstTextureCache g_stTextureCache;

// Descriptor bits the library reads and writes.
constexpr uint32_t k_ulDescKindMask = 0x3;
constexpr uint32_t k_ulDescNotMirrored = 1u << 2;
// The game marks environment maps with bit 4: they belong to a second
// texture unit, and this library drives one, so they get no surface.
constexpr uint32_t k_ulDescEnvironment = 1u << 4;
constexpr uint32_t k_ulDescFlipRows = 1u << 9;
constexpr uint32_t k_ulDescOwnSlot = 1u << 30;
constexpr uint32_t k_ulDescNotLoaded = 1u << 31;
constexpr uint32_t k_ulPageWhole = 1u << 1;
constexpr uint32_t k_ulPage16Bit = 1u << 2;
constexpr uint32_t k_ulPageOwnSlots = 1u << 3;


// ---- polygons (d3dpoly) -------------------------------------------------------

// One vertex of a renderer polygon: the device's transformed, lit vertex,
// then what clipping needs. The device reads the array as 32-byte vertices
// through k_a_uwEvenIndices, so only the first half of each entry is drawn.
struct tdstRenderVertex {
    D3DTLVERTEX stTL;              // screen x, y, z, rhw, colour, specular (fog in alpha), u, v
    int32_t lRed, lGreen, lBlue;   // vertex-colour values, ramp indices
    int32_t lX, lY, lZ;            // camera space, 16.16
    float fEnvU, fEnvV;            // environment (chrome) coordinates
};
static_assert(sizeof(tdstRenderVertex) == 64);

constexpr int32_t k_lMaxPolyVertices = 9;
constexpr int32_t k_lClipScratch = 110;
extern const WORD k_a_uwEvenIndices[k_lMaxPolyVertices];

// Polygon flag bits.
constexpr uint32_t k_ulPolyKindMask = 0x7;
constexpr uint32_t k_ulPolyDrawn = 1u << 3;
constexpr uint32_t k_ulPolyKeyed = 1u << 4;
constexpr uint32_t k_ulPolyTransparent = 1u << 5;
constexpr uint32_t k_ulPolyAtOnce = 1u << 7;
constexpr uint32_t k_ulPolyDoubleSided = 1u << 16;
constexpr uint32_t k_ulPolyDepthBias = 1u << 19;
// Display-object flag bits.
constexpr uint32_t k_ulObjectNoDeferral = 1u << 1;
constexpr uint32_t k_ulObjectEnvironment = 1u << 2;
constexpr uint32_t k_ulObjectInvertCulling = 1u << 5;

// The projection arrays ComputeProjections fills and the display calls read.
extern tdstProjectionArrays g_stPrismArrays;
// This library's frame values as the shared projection takes them.
tdstProjectionFrame fn_stProjectionFrame();

struct tdstSubmission {
    uint8_t bNoDeferral = 0;       // the current object's transparent faces are drawn at once
    uint8_t bEnvironment = 0;      // chrome copies wanted
    int32_t lEnvSlot = -1;
    uint32_t ulEnvColor = 0;       // white with the chrome alpha
    int32_t lClippedCount = 0;     // of the last near clip
};
extern tdstSubmission g_stSubmission;
extern float g_a_a_fEnvUV[NB_MAX_POINTS][2];

// Sees every polygon the rasteriser, the sprites, the streaks and the 2D
// calls hand to the device, as handed (the library's tests watch the
// drawing through it); null: nobody watches.
typedef void (*tdfn_vPolygonWatcher)(const tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulFlags,
                                     int32_t lSlotOrColor);
extern tdfn_vPolygonWatcher g_pfnPolygonWatcher;

int32_t fn_lClipPolygonNear(int32_t lCount, const tdstRenderVertex* p_stIn, tdstRenderVertex* p_stOut);
int32_t fn_lClipPolygonToView(tdstRenderVertex* p_stVertices, int32_t lCount, int32_t lEdgeMask);
int32_t fn_lDrawPolygon(tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulFlags, int32_t lSlotOrColor);
uint8_t fn_ucVertexFog(float z);
void fn_vCopyVertexColours(tdstRenderVertex* p_stVertices, const tdstVertexColor* p_stColors, const int32_t* a_lIndex);
void fn_vComputeEnvMapUV(const tdstDisplayObject* p_stObject, float (*a_fOut)[2]);
void fn_vClearPolygons();

// ---- deferred lists (d3dlists) ------------------------------------------------

struct tdstTransparentPoly {
    tdstRenderVertex a_stVertices[k_lMaxPolyVertices];
    int32_t lCount;
    uint32_t ulFlags;
    int32_t lSlotOrColor;
};
static_assert(sizeof(tdstTransparentPoly) == 588);
constexpr int32_t NB_MAX_TRANSPARENT_POLYS = 512;

struct tdstDeferredList {
    tdstTransparentPoly a_stPolys[NB_MAX_TRANSPARENT_POLYS];
    int32_t lCount = 0;
};
extern tdstDeferredList g_stTransparentList, g_stEnvironmentList, g_stCarEnvironmentList;
extern uint8_t g_bFlushingTransparent;

// False when the list is full: a transparent polygon is then drawn at once
// (traced once a frame), an environment copy is dropped.
bool fn_bAppendTransparentPoly(const tdstRenderVertex* p_stVertices, int32_t lCount, uint32_t ulFlags,
                               int32_t lSlotOrColor);
void fn_vAppendEnvironmentCopy(tdstDeferredList& stList, const tdstRenderVertex* p_stVertices, int32_t lCount);
void fn_vFlushTransparentPolys();
void fn_vFlushEnvironmentPolys();
void fn_vFlushCarEnvironmentPolys();
void fn_vClearDeferredLists();

// ---- sprites, text and quads (d3dsprite, d3dfont) ------------------------------

struct tdstSpriteRotation {
    float fAngle = 9999999.0f, fCos = 1.0f, fSin = 0.0f;
};
extern tdstSpriteRotation g_stSpriteRotation;
extern tdstRenderVertex g_a_stFontVertices[4];

int32_t fn_lClipSpriteToView(tdstRenderVertex* p_stVertices, int32_t lCount);
void fn_vEmitSpriteQuad(const tdstRenderVertex* p_stVertices);
// Draws vertices as a fan through the index table (3 to 9 of them).
HRESULT fn_hDrawFan(const tdstRenderVertex* p_stVertices, int32_t lCount);
void fn_vClearSprites();

// ---- the exports --------------------------------------------------------------

tdstAvailableAdapters* GetAvailableAdaptersDLL();
tdst3DEngineCaps* Init3DEngine(HWND hWindow, tdstTextureProjectDirectory* p_stDirectory, tdstTextureSetList* p_stSets,
                               tdfn_p_vRenderAlloc pfnAlloc, tdfn_vRenderFree pfnFree, int32_t lAdapter);
int32_t Start3DEngine(tdstViewport* p_stViewport);
int32_t ShutDown3DEngine();
int32_t Close3DEngine();
int32_t fn_WMSYSKEYUP(WPARAM wParam, LPARAM lParam);
int32_t fn_WMMOVE(WPARAM wParam, LPARAM lParam);
int32_t fn_WMFOCUS(UINT ulMessage, WPARAM wParam, LPARAM lParam);
int32_t fn_WMACTIVATE(WPARAM wParam, LPARAM lParam);
void Affichage3D(tdstViewport* p_stViewport, void* p_vContext, tdfn_vViewCallback pfnScene,
                 tdfn_vViewCallback pfnBackground, tdfn_vViewCallback pfnObjects, tdfn_vViewCallback pfnOverlay,
                 tdfn_v2DCallback pfn2D);
void AffichePageEcran(const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight,
                      int32_t lMode, int32_t lFlip, int32_t lPresent);
void fn_vScreenCapture(const char* szFile);
void TraceLigne(int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2,
                int32_t lAntialias);
void TraceRectangle(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint32_t ulColor);
void Trace_Cercle(int32_t lA, int32_t lB, int32_t lC, int32_t lD);
void fn_vEnableFog(int32_t lOn);
void fn_vFogSetColor(const tdstFogColor* p_stColor);
void fn_vSetFogSettings(int32_t lNear, int32_t lFar, const tdstFogColor* p_stColor);
int32_t InitTxtPrjctDll(tdstTextureSet* p_stSet, uint8_t* p_ucScratch);
int32_t InitDesSpriteDll(tdstDesSprite* p_stOut, tdstTextureDescriptor* p_stTexture, int32_t lLeft, int32_t lTop,
                         int32_t lRight, int32_t lBottom);
int32_t InitFaceDll(void* p_vFace, const char* szSet, const char* szTexture, int32_t lVertexCount,
                    const int32_t* p_lFractions);
void RescaleTexCoordsDll(int32_t lSlot, int32_t lCount, const int32_t* p_lIn, float* p_fOut);
void fn_vGetTexCoords(int32_t lSlot, int32_t lCount, const float* p_fIn, int32_t* p_lOut);
int32_t Material2IdTextureDll(const char* szSet, const char* szTexture);
tdstTextureDescriptor* IdTexture2AttrMapDll(int32_t lSlot);
int32_t fn_lReplaceTexture(int32_t lSlot, uint32_t ulMask, int32_t lUnused, const void* p_vPixels);
void fn_vFreeTextureProject(const char* szSet);
int32_t* GetBufferX3D();
int32_t* GetBufferY3D();
int32_t* GetBufferZ3D();
float* GetBufferX2D();
float* GetBufferY2D();
void ComputeProjections(tdstProjectionParams stParams);
void fn_vCalculNormalesPyramideVisionDll(const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid);
void DisplayTriangles(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayQuadrilateres(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayTrianglesCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void DisplayQuadrilateresCar(tdstDisplayObject* p_stObject, const tdstVertexColor* p_stColors);
void fn_vDisplaySprites3D(tdstSprite3D* p_stSprites, int32_t lCount, int32_t lUnused);
int32_t fn_vDisplayForGrndPolice(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lAlign, const char* szText,
                                 float fAlpha, int32_t lSizeShift);
void fn_vDisplayForGrndPoliceRot(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lPivotX, int32_t lPivotY,
                                 const char* szText, int32_t lAngle, int32_t lScale, uint32_t ulColor);
void fn_vDisplayPoliceQuadrilatere(tdstPoliceQuad* p_stQuad);

// ---- start values (each file's own; Init3DEngine and ShutDown3DEngine) ------
void fn_vClearEngine();
void fn_vClearUtilities();
void fn_vClearFrame();
void fn_vClearTextures();
void fn_vClearSlots();
