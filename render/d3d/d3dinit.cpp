// render/d3d/d3dinit.cpp — the Direct3D renderer's start and end: the
// DirectX probe, the listing of the display drivers with Direct3D hardware,
// the DirectDraw and Direct3D objects, the capability test over the screen
// sizes, the display modes with their surfaces and device, and the release
// of everything.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "d3d_internal.h"

// Init3DEngine clears all state, checks the DirectX version, picks a driver, creates the
// DirectDraw objects and tries screen sizes by actually setting them. Start3DEngine then switches
// to the size the game wants or a smaller one that counted, Close3DEngine goes back to the default
// size and ShutDown3DEngine releases everything. Mode changes run through D3D_fn_lTryDisplayMode
// into D3D_fn_lCreateSurfaces, which rebuilds the buffers and the device on top of the lasting
// DirectDraw objects. These globals are the shared state, and the engine entry points hold one
// recursive mutex while they work on it.
IDirectDraw2* D3D_gpDirectDraw = nullptr;
IDirectDraw4* D3D_gpDirectDraw4 = nullptr;
IDirect3D2* D3D_gpD3d = nullptr;
IDirect3DDevice2* D3D_gpD3DDevice = nullptr;
IDirectDrawSurface* D3D_gpFrontBuffer = nullptr;
IDirectDrawSurface* D3D_gpBackBuffer = nullptr;
IDirectDrawSurface* D3D_gpZBuffer = nullptr;
IDirect3DViewport2* D3D_gpViewport = nullptr;
IDirect3DMaterial2* D3D_gpD3dMaterial = nullptr;
tdstDDDriversInfo stDDDriversInfo;
tdstDisplaySettings D3D_g_stDisplaySettings;
D3DRECT D3D_gRectD3DSize;
// Non-null while the back buffer is locked; D3D_fn_vReleaseObjects uses it to unlock before the
// surface goes.
void* D3D_gLockedSurface = nullptr;
tdstPrismEngine g_stPrism;
HINSTANCE g_hPrismInstance = nullptr;

void fn_vSetPrismInstance(HINSTANCE hInstance) { g_hPrismInstance = hInstance; }
std::atomic<uint8_t> g_ucDeviceReady{1};
// Entry points such as Start3DEngine read this before they take the mutex, hence the atomic. While
// it is set they return at once; fn_vClearEngine clears it.
std::atomic<bool> g_bPrismDead{false};
tdst3DEngineCaps g_stPrismCaps;

namespace {

constexpr const char* k_szFile = "..\\d3dinit";
// Bytes that must still be free for textures once the buffers of a size exist; see fn_bSizeCounts.
constexpr uint32_t k_ulMinFreeTextureMemory = 1433600;

tdstAvailableAdapters s_stAdapters;

// Takes the pointer by reference and nulls it, so releasing twice does nothing and later null
// checks tell the truth.
template <class T> void fn_vRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

struct tdstSize {
    uint32_t ulBit;
    int32_t lWidth, lHeight;
};
// The bits rise with the size. Init3DEngine shifts left to try the next larger size and
// Start3DEngine shifts right to fall back to a smaller one, so a new entry must keep this order.
constexpr tdstSize k_a_stSizes[] = {{1, 512, 384},  {2, 640, 400},   {4, 640, 480},  {8, 800, 600},
                                    {16, 1024, 768}, {32, 1280, 1024}, {64, 1600, 1200}};

// Runs once per Direct3D device of a driver and records the hardware's line and square-texture
// flags in the driver's entry.
HRESULT fn_hEnumDevicesCallback(GUID* p_stGuid, LPSTR, LPSTR, LPD3DDEVICEDESC p_stHardware, LPD3DDEVICEDESC,
                                LPVOID p_vEntry)
{
    auto* p_stEntry = static_cast<tdstDDDriver*>(p_vEntry);
    if (!p_stGuid || !p_stHardware) return D3DENUMRET_CANCEL;
    // A software device has no hardware flags.
    if (p_stHardware->dwFlags == 0) return D3DENUMRET_OK;
    // Both flags are cleared first, so if a driver lists several hardware devices the last one
    // decides.
    p_stEntry->ulFlags &= ~(k_ulDriverLineCaps | k_ulDriverSquareOnly);
    if (p_stHardware->dwFlags & D3DDD_LINECAPS) p_stEntry->ulFlags |= k_ulDriverLineCaps;
    if (p_stHardware->dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_SQUAREONLY) p_stEntry->ulFlags |= k_ulDriverSquareOnly;
    return D3DENUMRET_OK;
}

// Adds a driver to the list only if it opens, offers IDirectDraw2 and reports 3D hardware.
// Returning TRUE after a failure skips that driver and lets the enumeration go on.
BOOL fn_bEnumDriversCallback(GUID* p_stGuid, LPSTR, LPSTR, LPVOID p_vList)
{
    auto& stList = *static_cast<tdstDDDriversInfo*>(p_vList);
    IDirectDraw* p_stDirectDraw = nullptr;
    if (D3D_CHECK(DirectDrawCreate(p_stGuid, &p_stDirectDraw, nullptr), k_szFile, 0)) return TRUE;
    IDirectDraw2* p_stDirectDraw2 = nullptr;
    if (p_stDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&p_stDirectDraw2))) {
        p_stDirectDraw->Release();
        return TRUE;
    }
    DDCAPS stDriver{}, stEmulation{};
    // DirectDraw requires a structure's size to be filled in before the call that uses it.
    stDriver.dwSize = stEmulation.dwSize = 380;
    D3D_CHECK(p_stDirectDraw2->GetCaps(&stDriver, &stEmulation), k_szFile, 0);
    if (!(stDriver.dwCaps & DDCAPS_3D)) {
        p_stDirectDraw2->Release();
        p_stDirectDraw->Release();
        return TRUE;
    }
    // The slot is filled in place but counts only once ulCount is raised at the end.
    tdstDDDriver& stEntry = stList.a_stDrivers[stList.ulCount];
    stEntry = tdstDDDriver{};
    IDirectDraw4* p_stDirectDraw4 = nullptr;
    if (!D3D_CHECK(p_stDirectDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&p_stDirectDraw4)),
                   k_szFile, 0)) {
        DDDEVICEIDENTIFIER stIdentifier{};
        D3D_CHECK(p_stDirectDraw4->GetDeviceIdentifier(&stIdentifier, 0), k_szFile, 0);
        std::snprintf(stEntry.szName, sizeof stEntry.szName, "%.99s", stIdentifier.szDescription);
        p_stDirectDraw4->Release();
    }
    // DirectDraw passes a null GUID for the primary display driver. Other GUIDs are copied, and
    // p_DriverGUID points into the entry itself, so whoever copies an entry must aim the pointer
    // at the new copy.
    if (p_stGuid) {
        stEntry.stDriverGuid = *p_stGuid;
        stEntry.p_DriverGUID = &stEntry.stDriverGuid;
    } else {
        stEntry.p_DriverGUID = nullptr;
        stEntry.ulFlags |= k_ulDriverPrimary;
    }
    if (stDriver.dwCaps2 & DDCAPS2_NONLOCALVIDMEMCAPS) stEntry.ulFlags |= k_ulDriverNonLocal;
    IDirect3D2* p_stD3d = nullptr;
    if (!D3D_CHECK(p_stDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&p_stD3d)), k_szFile, 0)) {
        D3D_CHECK(p_stD3d->EnumDevices(fn_hEnumDevicesCallback, &stEntry), k_szFile, 0);
        p_stD3d->Release();
    }
    p_stDirectDraw2->Release();
    p_stDirectDraw->Release();
    ++stList.ulCount;
    // FALSE ends the enumeration once the list is full, which keeps the next write inside
    // a_stDrivers.
    return stList.ulCount < uint32_t(k_lMaxDDDrivers);
}

HRESULT fn_hEnumDisplayModesCallback(LPDDSURFACEDESC p_stDesc, LPVOID)
{
    // Only 16-bit modes count, as the surfaces are made for 16 bits. A size missing from
    // k_a_stSizes yields 0 and leaves the bits unchanged.
    if (p_stDesc->ddpfPixelFormat.dwRGBBitCount == 16)
        g_stPrism.ulModeBits |= D3D_fn_ulSizeToResolution(int32_t(p_stDesc->dwWidth), int32_t(p_stDesc->dwHeight));
    return DDENUMRET_OK;
}

bool fn_bOutOfMemory(HRESULT h)
{
    return h == E_OUTOFMEMORY || h == DDERR_OUTOFVIDEOMEMORY;
}

// Tries a size for the capability test: the mode is set and the texture
// memory left is enough.
bool fn_bSizeCounts(uint32_t ulBit)
{
    if (!(g_stPrism.ulModeBits & ulBit)) return false;
    if (!g_stPrism.bFullScreen) fn_vSizeWindowClient(640, 480);
    // The order matters: ulFreeTextureMemory is measured while the surfaces are made, so it
    // describes this size only after the mode has been set successfully.
    return D3D_fn_lTryDisplayMode(ulBit, false) == 0 && g_stPrism.ulFreeTextureMemory > k_ulMinFreeTextureMemory;
}

} // namespace

std::recursive_mutex& fn_rPrismMutex()
{
    // Recursive, so a thread that already holds it can enter another locking function without
    // blocking itself. The local static is built on first use.
    static std::recursive_mutex s_mutex;
    return s_mutex;
}

// ---- sizes ----------------------------------------------------------------------

void D3D_fn_vResolutionToSize(uint32_t ulBit, int32_t* p_lWidth, int32_t* p_lHeight)
{
    // An unknown bit leaves both outputs untouched, and either output may be null.
    for (const tdstSize& st : k_a_stSizes)
        if (st.ulBit == ulBit) {
            if (p_lWidth) *p_lWidth = st.lWidth;
            if (p_lHeight) *p_lHeight = st.lHeight;
        }
}

// Needs an exact match; 0 means the size is not in the table.
uint32_t D3D_fn_ulSizeToResolution(int32_t lWidth, int32_t lHeight)
{
    for (const tdstSize& st : k_a_stSizes)
        if (st.lWidth == lWidth && st.lHeight == lHeight) return st.ulBit;
    return 0;
}

void fn_vSizeWindowClient(int32_t lWidth, int32_t lHeight)
{
    if (!g_stPrism.hWindow) return;
    RECT st{0, 0, lWidth, lHeight};
    // Grows the client rectangle by the window's borders, which makes left and top negative. With
    // borders of 3 pixels, 0 to 640 becomes -3 to 643, so the width is right - left = 646.
    AdjustWindowRectEx(&st, WS_POPUP | WS_VISIBLE | DS_MODALFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, FALSE, 0);
    SetWindowPos(g_stPrism.hWindow, nullptr, 0, 0, st.right - st.left, st.bottom - st.top, SWP_NOZORDER);
}

// ---- drivers and objects ----------------------------------------------------------

void D3D_fn_vEnumerateDrivers(tdstDDDriversInfo& stList)
{
    // The callback appends at ulCount, so a new listing has to start from 0.
    stList.ulCount = 0;
    D3D_CHECK(DirectDrawEnumerateA(fn_bEnumDriversCallback, &stList), k_szFile, 0);
}

// Returns static storage that the next call overwrites. The position of a name is the index
// D3D_fn_bCreateDirectDraw takes as lAdapter. Once the renderer is dead, the previous list comes
// back unchanged.
tdstAvailableAdapters* GetAvailableAdaptersDLL()
{
    if (g_bPrismDead) return &s_stAdapters;
    std::lock_guard lock(fn_rPrismMutex());
    D3D_fn_vEnumerateDrivers(stDDDriversInfo);
    s_stAdapters = tdstAvailableAdapters{};
    const uint32_t ulCount = std::min<uint32_t>(stDDDriversInfo.ulCount, k_lMaxDDDrivers);
    s_stAdapters.ucCount = uint8_t(ulCount);
    for (uint32_t i = 0; i < ulCount; ++i)
        std::snprintf(s_stAdapters.a_szName[i], sizeof s_stAdapters.a_szName[i], "Direct3D 6.0 (%s)",
                      stDDDriversInfo.a_stDrivers[i].szName);
    return &s_stAdapters;
}

// Climbs step by step, raising the version as each interface or export is found: 0x100, 0x200,
// 0x300, 0x500, 0x600. A missing newer interface keeps the version reached so far, while a failure
// to load, create, set the cooperative level or make a surface reports 0.
void D3D_fn_vGetDirectXVersion(DWORD* p_ulVersion, DWORD* p_ulPlatform)
{
    *p_ulVersion = 0, *p_ulPlatform = 0;
    OSVERSIONINFOA stVersion{};
    stVersion.dwOSVersionInfoSize = 148;
    if (!GetVersionExA(&stVersion)) return;
    // The DirectInputCreateA export is taken as the sign of version 3; the library is freed again
    // either way.
    auto fn_bDirectInput = [] {
        HMODULE h = LoadLibraryA("DINPUT.DLL");
        if (!h) {
            OutputDebugStringA("Couldn't LoadLibrary DInput\r\n");
            return false;
        }
        const bool bFound = GetProcAddress(h, "DirectInputCreateA") != nullptr;
        if (!bFound) OutputDebugStringA("Couldn't GetProcAddress DInputCreate\r\n");
        FreeLibrary(h);
        return bFound;
    };
    // NT 4 is judged by DirectInput alone and gets at most 0x300, so it fails the DirectX 6 check.
    // Older NT reports 0 for both values.
    if (stVersion.dwPlatformId == VER_PLATFORM_WIN32_NT && stVersion.dwMajorVersion <= 4) {
        *p_ulPlatform = VER_PLATFORM_WIN32_NT;
        if (stVersion.dwMajorVersion < 4) {
            *p_ulPlatform = 0;
            return;
        }
        *p_ulVersion = 0x200;
        if (fn_bDirectInput()) *p_ulVersion = 0x300;
        return;
    }
    *p_ulPlatform = stVersion.dwPlatformId == VER_PLATFORM_WIN32_NT ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    HMODULE hDDraw = LoadLibraryA("DDRAW.DLL");
    // The entry point is looked up at run time, so a machine without DDRAW.DLL gets an answer
    // instead of a load failure. The library must stay loaded until every object made from it is
    // released, hence FreeLibrary comes last on each path.
    auto pfnCreate = hDDraw ? reinterpret_cast<tdfn_hDirectDrawCreate>(GetProcAddress(hDDraw, "DirectDrawCreate"))
                            : nullptr;
    // Withdraws any version already found, so a DirectDraw that exists but cannot be used reads as
    // none.
    auto fn_vGiveUp = [&](const char* szWhy) {
        OutputDebugStringA(szWhy);
        *p_ulVersion = 0, *p_ulPlatform = 0;
    };
    if (!pfnCreate) {
        fn_vGiveUp("Couldn't LoadLibrary DDraw\r\n");
        if (hDDraw) FreeLibrary(hDDraw);
        return;
    }
    IDirectDraw* p_stDirectDraw = nullptr;
    if (pfnCreate(nullptr, &p_stDirectDraw, nullptr)) {
        fn_vGiveUp("Couldn't create DDraw\r\n");
        FreeLibrary(hDDraw);
        return;
    }
    *p_ulVersion = 0x100;
    IDirectDraw2* p_stDirectDraw2 = nullptr;
    if (p_stDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&p_stDirectDraw2))) {
        OutputDebugStringA("Couldn't QI DDraw2\r\n");
        p_stDirectDraw->Release();
        FreeLibrary(hDDraw);
        return;
    }
    p_stDirectDraw2->Release();
    *p_ulVersion = 0x200;
    if (fn_bDirectInput()) *p_ulVersion = 0x300;
    // DirectDraw refuses to create surfaces until a cooperative level is set; the normal level
    // works without a window.
    if (p_stDirectDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)) {
        fn_vGiveUp("Couldn't Set coop level\r\n");
        p_stDirectDraw->Release();
        FreeLibrary(hDDraw);
        return;
    }
    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    stDesc.dwFlags = DDSD_CAPS;
    stDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* p_stSurface = nullptr;
    if (p_stDirectDraw->CreateSurface(&stDesc, &p_stSurface, nullptr)) {
        fn_vGiveUp("Couldn't CreateSurface\r\n");
        p_stDirectDraw->Release();
        FreeLibrary(hDDraw);
        return;
    }
    IDirectDrawSurface3* p_stSurface3 = nullptr;
    // The surface interfaces tell the later versions apart: IDirectDrawSurface3 gives 0x500, and
    // only then is IDirectDrawSurface4 asked for, which gives 0x600.
    if (!p_stSurface->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<void**>(&p_stSurface3))) {
        *p_ulVersion = 0x500;
        p_stSurface3->Release();
        IDirectDrawSurface4* p_stSurface4 = nullptr;
        if (!p_stSurface->QueryInterface(IID_IDirectDrawSurface4, reinterpret_cast<void**>(&p_stSurface4))) {
            *p_ulVersion = 0x600;
            p_stSurface4->Release();
        }
    }
    p_stSurface->Release();
    p_stDirectDraw->Release();
    FreeLibrary(hDDraw);
}

bool D3D_fn_bIsDirectX6Present()
{
    DWORD ulVersion = 0, ulPlatform = 0;
    D3D_fn_vGetDirectXVersion(&ulVersion, &ulPlatform);
    return ulVersion >= 0x600;
}

// Drops all existing objects, lists the drivers again and opens the chosen one, leaving
// DirectDraw, Direct3D and the cooperative level ready. No surface or device is made yet. A false
// return leaves whatever was created for the next D3D_fn_vReleaseObjects(true).
bool D3D_fn_bCreateDirectDraw(int32_t lAdapter)
{
    D3D_fn_vReleaseObjects(true);
    D3D_fn_vEnumerateDrivers(stDDDriversInfo);
    if (stDDDriversInfo.ulCount == 0) {
        D3D_fn_vFatalError("No Direct3D acceleration card have been detected.\nPlease check your hardware.");
        return false;
    }
    // An index outside the list picks the last driver: with two drivers, both -1 and 5 become 1.
    if (lAdapter < 0 || uint32_t(lAdapter) >= stDDDriversInfo.ulCount) lAdapter = int32_t(stDDDriversInfo.ulCount) - 1;
    const tdstDDDriver& stChosen = stDDDriversInfo.a_stDrivers[lAdapter];
    IDirectDraw* p_stDirectDraw = nullptr;
    if (!D3D_CHECK(DirectDrawCreate(stChosen.p_DriverGUID, &p_stDirectDraw, nullptr), k_szFile, 0)) {
        D3D_fn_vEnumDisplayModes(p_stDirectDraw);
        p_stDirectDraw->Release();
        // Nulled so that the check after the second creation sees only that attempt's result.
        p_stDirectDraw = nullptr;
    }
    D3D_fn_vShowDriverReminder();
    D3D_g_stDisplaySettings.stDriver = stChosen;
    // The copy's GUID pointer names its own copy.
    if (stChosen.p_DriverGUID) D3D_g_stDisplaySettings.stDriver.p_DriverGUID = &D3D_g_stDisplaySettings.stDriver.stDriverGuid;
    g_stPrism.bFullScreen = true;
    {
        char szIni[MAX_PATH] = {}, szValue[16] = {};
        GetWindowsDirectoryA(szIni, sizeof szIni);
        std::strncat(szIni, "\\DMR.INI", sizeof szIni - std::strlen(szIni) - 1);
        GetPrivateProfileStringA("GRAPHICS", "WINDOWED", "0", szValue, sizeof szValue, szIni);
        // Windowed mode needs both the setting and the primary driver; a secondary 3D-only card
        // cannot draw into a desktop window, so it stays full screen.
        if (std::strcmp(szValue, "1") == 0 && (stChosen.ulFlags & k_ulDriverPrimary)) g_stPrism.bFullScreen = false;
    }
    // If the chosen driver cannot be opened, the null GUID falls back to the primary display
    // driver.
    if (D3D_CHECK(DirectDrawCreate(D3D_g_stDisplaySettings.stDriver.p_DriverGUID, &p_stDirectDraw, nullptr),
                  k_szFile, 0))
        D3D_CHECK(DirectDrawCreate(nullptr, &p_stDirectDraw, nullptr), k_szFile, 0);
    if (p_stDirectDraw) {
        D3D_CHECK(p_stDirectDraw->QueryInterface(IID_IDirectDraw2, reinterpret_cast<void**>(&D3D_gpDirectDraw)),
                  k_szFile, 0);
        D3D_CHECK(p_stDirectDraw->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&D3D_gpDirectDraw4)),
                  k_szFile, 0);
        // The interfaces obtained above hold their own references, so the first one can go. Only
        // IDirectDraw2 is required below; IDirectDraw4 may remain null.
        p_stDirectDraw->Release();
    }
    if (!D3D_gpDirectDraw) {
        D3D_fn_vFatalError("This application required DirectX 6.0.");
        return false;
    }
    const DWORD ulLevel = g_stPrism.bFullScreen ? D3D_COOPLEVEL_FULLSCREEN : D3D_COOPLEVEL_WINDOWED;
    if (D3D_CHECK(D3D_gpDirectDraw->SetCooperativeLevel(g_stPrism.hWindow, ulLevel), k_szFile, 0)) return false;
    if (D3D_CHECK(D3D_gpDirectDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&D3D_gpD3d)), k_szFile,
                  0)) {
        D3D_fn_vFatalError("This application required DirectX 6.0.");
        return false;
    }
    return true;
}

// With false, only what belongs to a screen mode goes and the DirectDraw and Direct3D objects stay
// for the next mode. With true, the textures and those objects go as well. It can be called at any
// time, as null pointers are skipped.
void D3D_fn_vReleaseObjects(bool bAll)
{
    // The unlock must come while the back buffer still exists.
    if (D3D_gLockedSurface && D3D_gpBackBuffer) D3D_gpBackBuffer->Unlock(D3D_gLockedSurface);
    D3D_gLockedSurface = nullptr;
    fn_vRelease(D3D_gpD3DDevice);
    fn_vRelease(D3D_gpViewport);
    fn_vRelease(D3D_gpBackBuffer);
    fn_vRelease(D3D_gpFrontBuffer);
    fn_vRelease(D3D_gpZBuffer);
    fn_vRelease(D3D_gpD3dMaterial);
    // A begun scene ends with its device; a flag left set would make Close3DEngine end a scene on
    // the new device.
    g_stPrismFrame.bSceneBegun = 0;
    if (!bAll) return;
    // Textures go before the DirectDraw objects they were made from.
    fn_vReleaseAllTextureSlots();
    fn_vRelease(D3D_gpD3d);
    fn_vRelease(D3D_gpDirectDraw);
    fn_vRelease(D3D_gpDirectDraw4);
}

// ---- display modes and surfaces ---------------------------------------------------

void D3D_fn_vEnumDisplayModes(IDirectDraw2* p_stDirectDraw)
{
    // The callback only adds bits, so modes of an earlier driver must be cleared first.
    g_stPrism.ulModeBits = 0;
    D3D_CHECK(p_stDirectDraw->EnumDisplayModes(0, nullptr, nullptr, fn_hEnumDisplayModesCallback), k_szFile, 0);
}

uint32_t D3D_fn_lGetFreeVideoMemory(DWORD ulCaps)
{
    // Without a DirectDraw object the answer is 0, which callers take as no memory.
    if (!D3D_gpDirectDraw) return 0;
    DDSCAPS stCaps{ulCaps};
    DWORD ulTotal = 0, ulFree = 0;
    D3D_CHECK(D3D_gpDirectDraw->GetAvailableVidMem(&stCaps, &ulTotal, &ulFree), k_szFile, 0);
    return ulFree;
}

uint32_t D3D_fn_lGetFreeTextureMemory()
{
    return D3D_fn_lGetFreeVideoMemory(DDSCAPS_TEXTURE);
}

// Returns 0 on success, 1 for a mode the driver did not list, E_OUTOFMEMORY for either kind of
// memory shortage, or another error. ulCurrentMode changes only on success. With bWindowSize false
// the window stays at 640x480 while the buffers take the size being tested.
HRESULT D3D_fn_lTryDisplayMode(uint32_t ulBit, bool bWindowSize)
{
    if (!(g_stPrism.ulModeBits & ulBit)) return 1;
    D3D_fn_vResolutionToSize(ulBit, &g_stPrism.lCurrentWidth, &g_stPrism.lCurrentHeight);
    if (!g_stPrism.bFullScreen) {
        if (bWindowSize) fn_vSizeWindowClient(g_stPrism.lCurrentWidth, g_stPrism.lCurrentHeight);
        else fn_vSizeWindowClient(640, 480);
    }
    const HRESULT h = D3D_fn_lCreateSurfaces(g_stPrism.lCurrentWidth, g_stPrism.lCurrentHeight, 16);
    if (fn_bOutOfMemory(h)) return E_OUTOFMEMORY;
    if (h) return h;
    fn_vInitSqrtTable();
    g_stPrism.ulCurrentMode = ulBit;
    return 0;
}

// Ties the front buffer, which in windowed mode is the whole desktop, to the game window so that
// blits stay inside its visible part. The surface keeps its own reference, so the local one is
// released.
void D3D_fn_vCreateClipper()
{
    IDirectDrawClipper* p_stClipper = nullptr;
    if (D3D_CHECK(DirectDrawCreateClipper(0, &p_stClipper, nullptr), k_szFile, 0)) return;
    if (!D3D_CHECK(p_stClipper->SetHWnd(0, g_stPrism.hWindow), k_szFile, 0))
        D3D_CHECK(D3D_gpFrontBuffer->SetClipper(p_stClipper), k_szFile, 0);
    p_stClipper->Release();
}

// Sets the mode, then rebuilds in a fixed order: front buffer, back buffer, depth buffer, device.
// Each step uses the one before it. The texture memory is measured last, when everything else has
// taken its share.
HRESULT D3D_fn_lCreateSurfaces(int32_t lWidth, int32_t lHeight, int32_t lBits)
{
    tdstPrismEngine& e = g_stPrism;
    if (!D3D_gpDirectDraw) return 1;
    if (e.bFullScreen) {
        D3D_CHECK(D3D_gpDirectDraw->SetCooperativeLevel(e.hWindow, D3D_COOPLEVEL_FULLSCREEN), k_szFile, 0);
        if (D3D_CHECK(D3D_gpDirectDraw->SetDisplayMode(DWORD(lWidth), DWORD(lHeight), DWORD(lBits), 0, 0), k_szFile, 0))
            return 1;
    } else {
        D3D_CHECK(D3D_gpDirectDraw->SetCooperativeLevel(e.hWindow, D3D_COOPLEVEL_WINDOWED), k_szFile, 0);
    }
    // Comes after the mode switch, so a refused mode returns with the old surfaces still in place,
    // but before the new ones are made, so the old ones free their video memory.
    D3D_fn_vReleaseObjects(false);
    const bool bNonLocal = (D3D_g_stDisplaySettings.stDriver.ulFlags & k_ulDriverNonLocal) != 0;

    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    if (e.bFullScreen) {
        stDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        stDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE |
                                DDSCAPS_VIDEOMEMORY;
        const uint64_t ullFree = uint64_t(D3D_fn_lGetFreeVideoMemory(DDSCAPS_LOCALVIDMEM)) +
                                 D3D_fn_lGetFreeVideoMemory(DDSCAPS_NONLOCALVIDMEM);
        // A third buffer needs a card with non-local memory and more free than four 16-bit
        // screens' worth plus 2 MB: 640x480 needs over 2457600 + 2097152 = 4554752 bytes. The
        // 64-bit sums cannot wrap.
        const bool bTriple = bNonLocal && uint64_t(lWidth) * uint64_t(lHeight) * 8 + 2097152 < ullFree;
        stDesc.dwBackBufferCount = bTriple ? 2 : 1;
        // Counts the front buffer too, so it is one more than dwBackBufferCount.
        e.lFlipChainCount = bTriple ? 3 : 2;
    } else {
        stDesc.dwFlags = DDSD_CAPS;
        stDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        e.lFlipChainCount = 1;
    }
    HRESULT h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &D3D_gpFrontBuffer, nullptr), k_szFile, 0);
    if (h) {
        const bool bTwoBack = e.bFullScreen && stDesc.dwBackBufferCount == 2;
        // The retries depend on the error. If two back buffers are unsupported or do not fit, one
        // is tried; other errors move the chain to non-local memory and then leave the placement
        // to DirectDraw.
        if (h == E_NOTIMPL && bTwoBack) {
            stDesc.dwBackBufferCount = 1, e.lFlipChainCount = 2;
            h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &D3D_gpFrontBuffer, nullptr), k_szFile, 0);
        } else if (fn_bOutOfMemory(h)) {
            if (!bTwoBack) return E_OUTOFMEMORY;
            stDesc.dwBackBufferCount = 1, e.lFlipChainCount = 2;
            h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &D3D_gpFrontBuffer, nullptr), k_szFile, 0);
            if (fn_bOutOfMemory(h)) return E_OUTOFMEMORY;
        } else {
            // Without non-local memory there is no other place to try, so the caller is told of a
            // memory shortage whatever the error was.
            if (!bNonLocal) return E_OUTOFMEMORY;
            stDesc.ddsCaps.dwCaps = (stDesc.ddsCaps.dwCaps & ~DDSCAPS_VIDEOMEMORY) | DDSCAPS_NONLOCALVIDMEM;
            h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &D3D_gpFrontBuffer, nullptr), k_szFile, 0);
            if (h) {
                stDesc.ddsCaps.dwCaps &= ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM);
                h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &D3D_gpFrontBuffer, nullptr), k_szFile, 0);
            }
        }
        if (h) return 1;
    }
    if (!e.bFullScreen) {
        D3D_fn_vCreateClipper();
        // In a window the front buffer is the desktop and has no flip chain, so the back buffer is
        // a separate off-screen surface of the client size.
        DDSURFACEDESC stBack{};
        stBack.dwSize = sizeof stBack;
        stBack.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        stBack.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY;
        stBack.dwWidth = DWORD(lWidth), stBack.dwHeight = DWORD(lHeight);
        h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stBack, &D3D_gpBackBuffer, nullptr), k_szFile, 0);
        if (h) return fn_bOutOfMemory(h) ? E_OUTOFMEMORY : h;
    } else {
        // In full screen the back buffer already exists in the flip chain. GetAttachedSurface adds
        // a reference, which D3D_fn_vReleaseObjects later gives back.
        DDSCAPS stCaps{DDSCAPS_BACKBUFFER};
        if (D3D_CHECK(D3D_gpFrontBuffer->GetAttachedSurface(&stCaps, &D3D_gpBackBuffer), k_szFile, 0)) return 1;
    }
    DDSURFACEDESC stDepth{};
    stDepth.dwSize = sizeof stDepth;
    stDepth.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
    stDepth.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
    stDepth.dwWidth = DWORD(lWidth), stDepth.dwHeight = DWORD(lHeight);
    stDepth.dwZBufferBitDepth = 16;
    h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDepth, &D3D_gpZBuffer, nullptr), k_szFile, 0);
    // The same ladder as for the front buffer: video memory, then non-local memory, then wherever
    // DirectDraw puts it. Cards without non-local memory get the first try only.
    if (h && bNonLocal) {
        stDepth.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_NONLOCALVIDMEM;
        h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDepth, &D3D_gpZBuffer, nullptr), k_szFile, 0);
        if (h) {
            stDepth.ddsCaps.dwCaps = DDSCAPS_ZBUFFER;
            h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDepth, &D3D_gpZBuffer, nullptr), k_szFile, 0);
        }
    }
    if (h) return fn_bOutOfMemory(h) ? E_OUTOFMEMORY : 1;
    // The depth buffer must be attached before the device is created, because the device takes its
    // depth buffer from the render target.
    if (D3D_CHECK(D3D_gpBackBuffer->AddAttachedSurface(D3D_gpZBuffer), k_szFile, 0)) return 1;
    DDSURFACEDESC stBackDesc{};
    stBackDesc.dwSize = sizeof stBackDesc;
    D3D_CHECK(D3D_gpBackBuffer->GetSurfaceDesc(&stBackDesc), k_szFile, 0);
    // The pitch is the distance between rows in bytes and can exceed the width times 2, so code
    // writing to the buffer must step by it.
    e.lBackPitch = stBackDesc.lPitch;
    if (!D3D_fn_bCreateDevice(lWidth, lHeight)) return 1;
    D3D_gRectD3DSize = D3DRECT{0, 0, lWidth, lHeight};
    e.ulFreeTextureMemory = D3D_fn_lGetFreeTextureMemory();
    e.ulTextureBudget = e.ulFreeTextureMemory;
    return 0;
}

// Makes the device on the current back buffer, then its viewport and background. Returns false if
// no device or viewport can be set up; a missing background material is tolerated.
bool D3D_fn_bCreateDevice(int32_t lWidth, int32_t lHeight)
{
    // Each creation runs only if the one before failed: hardware first, then the MMX and RGB
    // software devices.
    if (D3D_CHECK(D3D_gpD3d->CreateDevice(IID_IDirect3DHALDevice, D3D_gpBackBuffer, &D3D_gpD3DDevice), k_szFile, 0) &&
        D3D_CHECK(D3D_gpD3d->CreateDevice(IID_IDirect3DMMXDevice, D3D_gpBackBuffer, &D3D_gpD3DDevice), k_szFile, 0) &&
        D3D_CHECK(D3D_gpD3d->CreateDevice(IID_IDirect3DRGBDevice, D3D_gpBackBuffer, &D3D_gpD3DDevice), k_szFile, 0))
        return false;
    // A new device starts with its default states, so values remembered from the old one would
    // wrongly suppress state changes.
    fn_vResetStateCache();
    if (D3D_CHECK(D3D_gpD3d->CreateViewport(&D3D_gpViewport, nullptr), k_szFile, 0)) return false;
    // Direct3D accepts viewport data only once the viewport belongs to a device, so this precedes
    // SetViewport2.
    if (D3D_CHECK(D3D_gpD3DDevice->AddViewport(D3D_gpViewport), k_szFile, 0)) return false;
    D3DVIEWPORT2 stData{};
    stData.dwSize = 44;
    stData.dwWidth = DWORD(lWidth), stData.dwHeight = DWORD(lHeight);
    stData.dvClipWidth = float(lWidth), stData.dvClipHeight = float(lHeight);
    stData.dvMinZ = 0.0f, stData.dvMaxZ = 1.0f;
    if (D3D_CHECK(D3D_gpViewport->SetViewport2(&stData), k_szFile, 0)) return false;
    if (D3D_CHECK(D3D_gpD3DDevice->SetCurrentViewport(D3D_gpViewport), k_szFile, 0)) return false;
    if (!D3D_CHECK(D3D_gpD3d->CreateMaterial(&D3D_gpD3dMaterial, nullptr), k_szFile, 0)) {
        D3DMATERIAL stMaterial{};
        stMaterial.dwSize = 80;
        stMaterial.dwRampSize = 1;
        D3D_CHECK(D3D_gpD3dMaterial->SetMaterial(&stMaterial), k_szFile, 0);
        D3DMATERIALHANDLE ulHandle = 0;
        if (!D3D_CHECK(D3D_gpD3dMaterial->GetHandle(D3D_gpD3DDevice, &ulHandle), k_szFile, 0))
            D3D_CHECK(D3D_gpViewport->SetBackground(ulHandle), k_szFile, 0);
    }
    return true;
}

// ---- engine life cycle ------------------------------------------------------------

namespace {

// The size set last, written back to the game's viewport.
void fn_vWriteBackMode(tdstViewport* p_stViewport)
{
    p_stViewport->lWidth = g_stPrism.lCurrentWidth, p_stViewport->lHeight = g_stPrism.lCurrentHeight;
    // Right and bottom are the last pixels inside: a width of 640 gives 639.
    p_stViewport->lRight = p_stViewport->lClipRight = g_stPrism.lCurrentWidth - 1;
    p_stViewport->lBottom = p_stViewport->lClipBottom = g_stPrism.lCurrentHeight - 1;
}

// The mode set, its device states, window rectangles, a cleared and shown
// frame.
void fn_vEnterMode()
{
    D3D_fn_bSetupDeviceStates();
    D3D_fn_vUpdateWindowRects();
    D3D_fn_vClearViewport(true);
    D3D_fn_lPresent();
}

// Puts every part of the renderer back to its starting values. Both callers run
// D3D_fn_vReleaseObjects(true) first, while the state describing those objects is still there.
void fn_vPutToStart()
{
    fn_vClearEngine();
    fn_vClearUtilities();
    fn_vClearFrame();
    fn_vClearTextures();
    fn_vClearSlots();
    fn_vClearPolygons();
    fn_vClearDeferredLists();
    fn_vClearSprites();
}

} // namespace

// Leaves the COM pointers and the instance handle alone. The window, directory and allocators in
// g_stPrism are lost, so Init3DEngine stores them only after this.
void fn_vClearEngine()
{
    stDDDriversInfo = tdstDDDriversInfo{};
    D3D_g_stDisplaySettings = tdstDisplaySettings{};
    D3D_gRectD3DSize = D3DRECT{};
    g_stPrism = tdstPrismEngine{};
    g_stPrismCaps = tdst3DEngineCaps{};
    g_ucDeviceReady = 1;
    g_bPrismDead = false;
}

// The returned pointer is never null. On failure the caps keep their cleared values, so
// ulResolutions of 0 tells the caller that no mode is ready.
tdst3DEngineCaps* Init3DEngine(HWND hWindow, tdstTextureProjectDirectory* p_stDirectory, tdstTextureSetList* p_stSets,
                               tdfn_p_vRenderAlloc pfnAlloc, tdfn_vRenderFree pfnFree, int32_t lAdapter)
{
    std::lock_guard lock(fn_rPrismMutex());
    D3D_fn_vReleaseObjects(true);
    fn_vPutToStart();
    tdstPrismEngine& e = g_stPrism;
    e.hWindow = hWindow, e.p_stDirectory = p_stDirectory, e.p_stSets = p_stSets;
    e.pfnAlloc = pfnAlloc, e.pfnFree = pfnFree;
    fn_vResetTextureSlots();
    if (!D3D_fn_bIsDirectX6Present()) {
        D3D_fn_vFatalError("Please check that DirectX 6.0 or a later version is correctly installed on your computer.");
        return &g_stPrismCaps;
    }
    if (!D3D_fn_bCreateDirectDraw(lAdapter)) {
        if (!g_bPrismDead)
            D3D_fn_vFatalError("Error:  Please check that you have DirectX version 6.0 or a later version\n and that "
                               "you graphics card support Direct3D.");
        return &g_stPrismCaps;
    }
    e.ulResolutions = 0;
    // If 640x480 counts, the two smaller sizes are accepted without a test when the driver lists
    // them, since they need less memory. If it does not, only 512x384 gets a try.
    if (fn_bSizeCounts(RES_640X480)) {
        e.ulResolutions |= RES_640X480;
        if (e.ulModeBits & RES_640X400) e.ulResolutions |= RES_640X400;
        if (e.ulModeBits & RES_512X384) e.ulResolutions |= RES_512X384;
        for (uint32_t ulBit = RES_800X600; ulBit <= RES_1600X1200; ulBit <<= 1) {
            // Stops at the first size that fails, as larger ones need still more memory. If
            // 800x600 is not listed, 1024x768 is left out even when the driver offers it.
            if (!fn_bSizeCounts(ulBit)) break;
            e.ulResolutions |= ulBit;
        }
    } else if (fn_bSizeCounts(RES_512X384)) {
        e.ulResolutions |= RES_512X384;
    }
    if (e.ulResolutions == 0) {
        D3D_fn_vFatalError(e.bFullScreen ? "You don't have enough memory on your graphics card to run this game."
                                         : "You don't have enough memory on your graphics card to run this game in "
                                           "windowed mode.\nTry the fullscreen mode.");
        return &g_stPrismCaps;
    }
    // The largest size that counted, up to 640x480.
    const uint32_t ulFinish = (e.ulResolutions & RES_640X480) ? RES_640X480
                              : (e.ulResolutions & RES_640X400) ? RES_640X400 : RES_512X384;
    if (!e.bFullScreen) fn_vSizeWindowClient(640, 480);
    // The tests leave the last size tried in place, perhaps a failed one, so the final mode has to
    // be set again.
    if (D3D_fn_lTryDisplayMode(ulFinish, true) != 0 || !D3D_gpD3DDevice) {
        D3D_fn_vFatalError(e.bFullScreen ? "You don't have enough memory on your graphics card to run this game."
                                         : "You don't have enough memory on your graphics card to run this game in "
                                           "windowed mode.\nTry the fullscreen mode.");
        return &g_stPrismCaps;
    }
    D3D_fn_bSetupDeviceStates();
    if (e.ucTransparentBlend == 1) e.ulFlagWord |= k_ulFlagGouraudAlpha;
    if (e.bEnvironmentPass) e.ulFlagWord |= k_ulFlagEnvironment;
    D3D_fn_vUpdateWindowRects();
    D3D_fn_vClearViewport(true);
    D3D_fn_lPresent();
    g_stPrismCaps.ulResolutions = e.ulResolutions;
    // Only the low six bits of the flag word reach the game, and the copy is made after the flags
    // above are added.
    g_stPrismCaps.ucFeatures = uint8_t(e.ulFlagWord & 0x3F);
    return &g_stPrismCaps;
}

// Returns 1 when the wanted size or a smaller one is set and writes the real size back to the
// viewport. Init3DEngine must have run, since without a DirectDraw object it returns 0.
int32_t Start3DEngine(tdstViewport* p_stViewport)
{
    if (g_bPrismDead || !p_stViewport) return 0;
    std::lock_guard lock(fn_rPrismMutex());
    if (!D3D_gpDirectDraw) return 0;
    // The device textures go first, because a mode change replaces the device they belong to.
    fn_vReleaseDeviceTextures();
    uint32_t ulWanted = D3D_fn_ulSizeToResolution(p_stViewport->lWidth, p_stViewport->lHeight);
    g_stPrism.ulWantedMode = ulWanted;
    // The size is already set, so the surfaces and device are kept and only the texture memory is
    // laid out again.
    if (ulWanted != 0 && ulWanted == g_stPrism.ulCurrentMode && D3D_gpD3DDevice) {
        fn_vLayoutTextureMemory();
        fn_vWriteBackMode(p_stViewport);
        return 1;
    }
    while (ulWanted != 0 && !(ulWanted & g_stPrismCaps.ulResolutions)) ulWanted >>= 1;
    // Now the largest usable size not above the wanted one. Wanting 1280x1024 (32) when only 4, 8
    // and 16 counted gives 16, 1024x768. It is 0 if nothing that small counted or the size was not
    // in the table.
    g_stPrism.ulWantedMode = ulWanted;
    if (ulWanted == 0) {
        // No size of the card's: the mode stays as it is.
        fn_vLayoutTextureMemory();
        if (g_stPrism.ulCurrentMode) fn_vWriteBackMode(p_stViewport);
        return 0;
    }
    const HRESULT h = D3D_fn_lTryDisplayMode(ulWanted, true);
    // On failure the viewport keeps the size the game asked for.
    if (h != 0 || !D3D_gpD3DDevice) return 0;
    fn_vEnterMode();
    fn_vLayoutTextureMemory();
    fn_vWriteBackMode(p_stViewport);
    return 1;
}

// Ends the game's use of the renderer but keeps the DirectDraw objects and a device, so
// Start3DEngine can follow without another Init3DEngine.
int32_t Close3DEngine()
{
    if (g_bPrismDead) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    // An open scene is closed before the textures it may use are released.
    if (g_stPrismFrame.bSceneBegun && D3D_gpD3DDevice) {
        D3D_CHECK(D3D_gpD3DDevice->EndScene(), k_szFile, 0);
        g_stPrismFrame.bSceneBegun = 0;
    }
    fn_vReleaseAllTextureSlots();
    // Back to the default size, as the menus expect.
    if (D3D_gpDirectDraw && g_stPrism.ulCurrentMode != RES_640X480 && (g_stPrismCaps.ulResolutions & RES_640X480)) {
        if (D3D_fn_lTryDisplayMode(RES_640X480, true) == 0 && D3D_gpD3DDevice) fn_vEnterMode();
    }
    return 1;
}

// Does not test g_bPrismDead, so the objects are released even after a fatal error.
int32_t ShutDown3DEngine()
{
    std::lock_guard lock(fn_rPrismMutex());
    // Read beforehand: the release nulls D3D_gpDirectDraw and fn_vPutToStart clears bFullScreen.
    const bool bFull = g_stPrism.bFullScreen && D3D_gpDirectDraw;
    D3D_fn_vReleaseObjects(true);
    // ShowCursor raises a display counter rather than setting a state, so it runs just once here
    // and only after full screen.
    if (bFull) ShowCursor(TRUE);
    fn_vPutToStart();
    return 1;
}
