// render/d3d/d3dutils.cpp — the Direct3D renderer's error reports and fatal
// errors, its device services (clear, present, back-buffer lock, device
// states, lost surfaces), the window hooks with the driver reminder and the
// hidden texture mode, and the colour and square-root tables.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "d3d_internal.h"
#include "fixmath.h"
#include "host_backend.h"

// Holds one report at a time: each call of D3D_fn_lReportError overwrites it, and
// D3D_fn_vShowErrorReport reads it back. szText points at constant text from D3D_fn_szErrorText,
// so it needs no freeing; it is null again after fn_vClearUtilities.
tdstLastError D3D_g_stLastError;
// How far the key sequence has come and whether the hidden mode is on. D3D_fn_vFeedHiddenKey
// writes it, D3D_fn_vHiddenModeFrame reads ulHiddenMode, and fn_vClearUtilities resets it.
tdstHiddenKeys g_stHiddenKeys;
// Two bytes for each ramp step, filled by fn_vInitColorTables. D3D_fn_vHiddenModeFrame overwrites
// them in place, so the normal ramp comes back only when that table is built again.
uint8_t g_a_a_ucColorRamp[k_lRampSize][2];
// Runs from 0 to 128 as built by fn_vInitColorTables; the hidden mode puts 150 in most of it.
uint8_t g_a_ucIntensity[k_lRampSize];

namespace {

constexpr const char* k_szFile = "..\\d3dutils";

struct tdstErrorText {
    // Low 16 bits of the HRESULT, in decimal. DDERR_SURFACELOST is 0x887601C2, and 0x1C2 is 450,
    // the entry for lost surface memory.
    uint32_t ulCode;
    const char* szText;
};

// DirectDraw results by number (0x88760000 + n), in our own words, and the
// Direct3D results by their names.
constexpr tdstErrorText k_a_stErrorTexts[] = {
    {5, "The object has already been initialised"},
    {10, "This surface cannot be attached to the surface asked for"},
    {20, "This surface cannot be detached from the surface asked for"},
    {40, "Support is currently not available"},
    {55, "An exception was met while performing the operation"},
    {90, "The height of the rectangle given is not a multiple of the required alignment"},
    {95, "Cannot create a primary surface whose format differs from the display's"},
    {100, "One or more of the capability bits given to the call are wrong"},
    {110, "The clip list given is not supported"},
    {120, "The display mode asked for is not supported"},
    {130, "The object given to the call is not valid"},
    {145, "The pixel format given is not valid"},
    {150, "The rectangle given is not valid"},
    {160, "The operation cannot be done while surfaces are locked"},
    {170, "There is no 3D support present"},
    {180, "There is no alpha acceleration present"},
    {205, "No clip list is available"},
    {210, "The hardware has no colour conversion for this operation"},
    {212, "Create was called without the cooperative level set first"},
    {215, "The surface has no colour key"},
    {220, "The hardware has no support for the colour key asked for"},
    {225, "The operation needs the exclusive mode, which the program does not hold"},
    {230, "The hardware cannot flip"},
    {240, "There is no graphics device interface present"},
    {250, "Operation could not be carried out because there is no hardware present or available"},
    {255, "The item asked for was not found"},
    {260, "The hardware has no overlays"},
    {280, "The hardware has no support for the raster operation asked for"},
    {290, "The hardware cannot rotate"},
    {310, "The hardware cannot stretch"},
    {316, "The surface is not a 4-bit palette-indexed surface"},
    {317, "The surface is not a 4-bit colour index surface"},
    {320, "The operation needs an 8-bit palette-indexed surface"},
    {330, "The hardware has no texture mapping"},
    {335, "The hardware cannot wait for the vertical blank"},
    {340, "The hardware has no depth buffers"},
    {350, "The hardware cannot order overlays by depth"},
    {360, "The hardware needed for this operation is already in use"},
    {380, "DirectDraw does not have enough memory to perform the operation"},
    {382, "The hardware cannot clip overlays"},
    {384, "Only one overlay colour key can be active at a time"},
    {387, "The palette is busy"},
    {400, "No source colour key was set"},
    {410, "The surface is already attached"},
    {420, "The surface is already a dependency of another"},
    {430, "The surface is busy: it is locked by another thread"},
    {440, "The surface is hidden behind another"},
    {450, "Access to this surface is being refused because the surface memory is gone. The DirectDrawSurface "
          "object representing this surface should have Restore called on it"},
    {460, "The surface is not attached"},
    {470, "The height asked for is too large"},
    {480, "The size asked for is too large"},
    {490, "The width asked for is too large"},
    {510, "The pixel format is not supported"},
    {520, "The bit mask in the pixel format is not supported"},
    {537, "The vertical blank is in progress"},
    {540, "The previous blit to or from this surface is not finished"},
    {560, "The rectangle given is not aligned as the hardware needs"},
    {561, "The GUID given is not a DirectDraw driver's"},
    {562, "A DirectDraw object for this driver was already created"},
    {563, "There is no DirectDraw hardware"},
    {564, "A primary surface already exists"},
    {565, "Software emulation is not available"},
    {566, "The region given is too small"},
    {567, "The clipper is already using a window handle"},
    {568, "No clipper is attached to the surface"},
    {569, "No window handle was set"},
    {570, "The window was subclassed by another program"},
    {571, "A window handle is already set and cannot change"},
    {572, "No palette is attached to the surface"},
    {573, "The hardware has no 16 or 256 colour palettes"},
    {574, "A fast blit cannot be clipped"},
    {575, "The hardware cannot blit"},
    {576, "The hardware has no raster operations"},
    {577, "The overlay is not visible"},
    {578, "The overlay has no destination"},
    {579, "The overlay's position is not valid"},
    {580, "The surface is not an overlay"},
    {581, "The exclusive mode is already held"},
    {582, "The surface cannot be flipped"},
    {583, "The surface cannot be duplicated"},
    {584, "The surface was not locked"},
    {585, "No device context can be created for the surface"},
    {586, "The surface has no device context"},
    {587, "The surface was made in another display mode"},
    {588, "The surface was made by DirectDraw itself and cannot be released alone"},
    {589, "The surface is not palette indexed"},
    {700, "D3DERR_BADMAJORVERSION"},
    {701, "D3DERR_BADMINORVERSION"},
    {710, "D3DERR_EXECUTE_CREATE_FAILED"},
    {711, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {712, "D3DERR_EXECUTE_LOCK_FAILED"},
    {713, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {714, "D3DERR_EXECUTE_LOCKED"},
    {715, "D3DERR_EXECUTE_NOT_LOCKED"},
    {716, "D3DERR_EXECUTE_FAILED"},
    {717, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {720, "D3DERR_TEXTURE_NO_SUPPORT"},
    {721, "D3DERR_TEXTURE_CREATE_FAILED"},
    {722, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {723, "D3DERR_TEXTURE_LOCK_FAILED"},
    {724, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {725, "D3DERR_TEXTURE_LOAD_FAILED"},
    {727, "D3DERR_TEXTURELOCKED"},
    {728, "D3DERR_TEXTURE_NOT_LOCKED"},
    {730, "D3DERR_MATRIX_CREATE_FAILED"},
    {731, "D3DERR_MATRIX_DESTROY_FAILED"},
    {732, "D3DERR_MATRIX_SETDATA_FAILED"},
    {734, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {740, "D3DERR_MATERIAL_CREATE_FAILED"},
    {741, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {742, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {750, "D3DERR_LIGHT_SET_FAILED"},
};

// The dead flag goes up first, because releasing objects and sending WM_DESTROY can bring messages
// back into the window hooks. These test the flag before they take the mutex or touch a surface,
// and return at once.
void fn_vKillEngine()
{
    g_bPrismDead = true;
    D3D_fn_vReleaseObjects(true);
    if (g_stPrism.hWindow) SendMessageA(g_stPrism.hWindow, WM_DESTROY, 0, 0);
}

} // namespace

// Compares whole values for the general COM results first, then looks up DirectDraw and Direct3D
// results by number. The answer is constant text and never null, so callers may keep the pointer.
const char* D3D_fn_szErrorText(HRESULT hResult)
{
    const uint32_t ul = uint32_t(hResult);
    switch (ul) {
    case 0: return "No error";
    case 0x80004001u: return "Action not supported";
    case 0x80004005u: return "Generic failure";
    case 0x8007000Eu: return "DirectDraw does not have enough memory to perform the operation";
    case 0x80070057u: return "One or more of the parameters passed to the function are incorrect";
    default: break;
    }
    // The upper half has to match before the number is looked up. Otherwise an unrelated result
    // such as 0x80070005, whose low half is 5, would be given the text for an object already
    // initialised.
    if ((ul & 0xFFFF0000u) == 0x88760000u)
        for (const tdstErrorText& st : k_a_stErrorTexts)
            if (st.ulCode == (ul & 0xFFFF)) return st.szText;
    return "Unrecognized error value";
}

// Records the error, writes it to the debugger output and hands hResult back unchanged, so a
// caller can report and test in one expression. With bShow set it does not stop at a message:
// D3D_fn_vShowErrorReport also tears the engine down, so the device objects must not be relied on
// afterwards.
HRESULT D3D_fn_lReportError(HRESULT hResult, const char* szCall, const char* szFile, int32_t lLine, int32_t bShow)
{
    D3D_g_stLastError.szText = D3D_fn_szErrorText(hResult);
    D3D_g_stLastError.szCall = szCall;
    D3D_g_stLastError.szFile = szFile;
    D3D_g_stLastError.lLine = lLine;
    char szLine[512];
    // Null names become empty strings because %s needs a valid pointer. A longer line is cut to
    // 511 characters and stays terminated.
    std::snprintf(szLine, sizeof szLine, "TesselPrism: %s failed in %s line %d: %s\r\n", szCall ? szCall : "",
                  szFile ? szFile : "", int(lLine), D3D_g_stLastError.szText);
    OutputDebugStringA(szLine);
    if (bShow) D3D_fn_vShowErrorReport();
    return hResult;
}

// Any non-zero value is reported, so a success code such as S_FALSE (1) counts as well. Zero
// passes through and leaves the last recorded error as it was.
HRESULT D3D_fn_lReportIfFailed(HRESULT hResult, const char* szCall, const char* szFile, int32_t lLine, int32_t bShow)
{
    return hResult ? D3D_fn_lReportError(hResult, szCall, szFile, lLine, bShow) : hResult;
}

// The box comes before the teardown because it is owned by the game window, which is then sent
// WM_DESTROY. If nothing has been recorded yet, szText is null and an empty text is shown instead.
void D3D_fn_vShowErrorReport()
{
    MessageBoxA(g_stPrism.hWindow, D3D_g_stLastError.szText ? D3D_g_stLastError.szText : "", "D3D ERROR REPORT",
                MB_OK | MB_ICONEXCLAMATION);
    fn_vKillEngine();
    // Posts WM_QUIT to the calling thread's queue, so its message loop ends when it next fetches
    // the message; this call itself returns.
    PostQuitMessage(0);
}

// Unlike D3D_fn_vShowErrorReport it posts no quit message and records nothing. It returns to its
// caller with the engine dead, so the caller has to stop using the device by itself.
void D3D_fn_vFatalError(const char* szText)
{
    MessageBoxA(g_stPrism.hWindow, szText, "Fatal error", MB_OK | MB_ICONSTOP);
    fn_vKillEngine();
}

// ---- device services ----------------------------------------------------------

void D3D_fn_vClearViewport(bool bColour)
{
    // Depth is cleared on both paths. Colour is cleared as well when the caller asks for it or
    // while lFullClearCounter is not zero.
    if (!D3D_gpViewport) return;
    D3DRECT stRect = D3D_gRectD3DSize;
    if (bColour || g_stPrism.lFullClearCounter != 0) {
        D3D_CHECK(D3D_gpViewport->Clear(1, &stRect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER), k_szFile, 0);
        // Counts down to zero and stops there: a counter of 3 makes the next three clears full
        // ones. A negative value is not counted, so it would keep the colour clear on until
        // something else changes it.
        if (g_stPrism.lFullClearCounter > 0) --g_stPrism.lFullClearCounter;
    } else {
        D3D_CHECK(D3D_gpViewport->Clear(1, &stRect, D3DCLEAR_ZBUFFER), k_szFile, 0);
    }
}

// Ends the open scene, then flips in full screen or copies the visible part in a window. A return
// of 0 does not prove that a picture appeared: it is also the answer when a buffer is missing or
// the cooperative level test fails.
HRESULT D3D_fn_lPresent()
{
    if (!D3D_gpDirectDraw4 || !D3D_gpFrontBuffer || !D3D_gpBackBuffer) return 0;
    if (D3D_CHECK(D3D_gpDirectDraw4->TestCooperativeLevel(), k_szFile, 0)) return 0;
    // Lost surfaces are brought back before the scene is closed and shown. This may build the
    // surfaces anew, so pointers taken earlier must not be used after it.
    D3D_fn_vRestoreLostSurfaces();
    // Drawing has to be finished before the back buffer is flipped or copied. The flag is lowered
    // so that a second call without a new scene does not end the scene twice.
    if (g_stPrismFrame.bSceneBegun && D3D_gpD3DDevice) {
        D3D_CHECK(D3D_gpD3DDevice->EndScene(), k_szFile, 0);
        g_stPrismFrame.bSceneBegun = 0;
    }
    HRESULT h = 0;
    // A surface that stays lost drops the frame after so many tries.
    for (int32_t lTry = 0; lTry < k_lLostSurfaceTries; ++lTry) {
        // Tested again on each try, because the restore at the end of the loop can recreate the
        // surfaces and may leave none.
        if (!D3D_gpFrontBuffer || !D3D_gpBackBuffer) return h;
        if (g_stPrism.bFullScreen) {
            h = D3D_gpFrontBuffer->Flip(nullptr, DDFLIP_WAIT);
            // The exclusive mode has been lost, and without it a flip is refused. It is taken back
            // and the flip repeated once within the same try; the result of that second flip
            // decides what follows.
            if (h == DDERR_NOEXCLUSIVEMODE) {
                D3D_CHECK(h, k_szFile, 0);
                D3D_CHECK(D3D_gpDirectDraw->SetCooperativeLevel(g_stPrism.hWindow, D3D_COOPLEVEL_FULLSCREEN),
                          k_szFile, 0);
                h = D3D_gpFrontBuffer->Flip(nullptr, DDFLIP_WAIT);
            }
        } else {
            // D3D_fn_vUpdateWindowRects keeps both rectangles the same size, so the copy does not
            // stretch. They are copied to locals because Blt takes pointers to non-const
            // rectangles.
            RECT stDest = g_stPrism.stDestRect, stSource = g_stPrism.stSourceRect;
            h = D3D_gpFrontBuffer->Blt(&stDest, D3D_gpBackBuffer, &stSource, DDBLT_WAIT, nullptr);
            // A busy surface needs no restore; it just uses up one of the tries.
            if (h == DDERR_SURFACEBUSY || h == DDERR_WASSTILLDRAWING) continue;
        }
        // Success and errors other than a lost surface leave the loop here. Only a lost surface
        // goes on to be restored and tried again.
        if (h != DDERR_SURFACELOST) break;
        D3D_CHECK(h, k_szFile, 0);
        D3D_fn_vRestoreLostSurfaces();
    }
    if (h) D3D_CHECK(h, k_szFile, 0);
    return h;
}

// Returns 16-bit pixels, or null if there is no back buffer, the lock fails or the tries run out.
// The distance between rows is g_stPrism.lBackPitch in bytes, not in pixels: a pitch of 1280 means
// stepping the returned pointer by 640. After a successful lock, D3D_fn_vUnlockBackBuffer must be
// called before the buffer is shown.
uint16_t* D3D_fn_pLockBackBuffer()
{
    if (!D3D_gpBackBuffer) return nullptr;
    for (int32_t lTry = 0; lTry < k_lLostSurfaceTries; ++lTry) {
        DDSURFACEDESC stDesc{};
        stDesc.dwSize = sizeof stDesc;
        const HRESULT h = D3D_gpBackBuffer->Lock(nullptr, &stDesc, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, nullptr);
        if (h == 0) {
            // Kept because D3D_fn_vUnlockBackBuffer has to give the same address back, and because
            // a non-null value marks the buffer as locked.
            D3D_gLockedSurface = stDesc.lpSurface;
            g_stPrism.lBackPitch = stDesc.lPitch;
            return static_cast<uint16_t*>(stDesc.lpSurface);
        }
        if (h == DDERR_WASSTILLDRAWING) continue;
        if (h == DDERR_SURFACELOST) {
            D3D_fn_vRestoreLostSurfaces();
            // Restoring brings the memory back but not the picture, so the buffer is cleared and
            // shown once before the next try to lock it.
            D3D_fn_vClearViewport(true);
            D3D_fn_lPresent();
            // Both the restore and the present can recreate the surfaces, so the pointer is tested
            // before the loop uses it again.
            if (!D3D_gpBackBuffer) return nullptr;
            continue;
        }
        D3D_CHECK(h, k_szFile, 0);
        return nullptr;
    }
    return nullptr;
}

// Without a lock it does nothing, so a spare call is harmless. The address is forgotten only if
// Unlock succeeds; after a failure it stays, and the call can be repeated.
void D3D_fn_vUnlockBackBuffer()
{
    if (!D3D_gLockedSurface || !D3D_gpBackBuffer) return;
    if (!D3D_CHECK(D3D_gpBackBuffer->Unlock(D3D_gLockedSurface), k_szFile, 0)) D3D_gLockedSurface = nullptr;
}

// Turns the card's triangle capabilities into the engine's drawing choices and sets the fixed
// render states. The device and the front buffer must exist. Failed calls are only reported, and
// the answer is true in all cases. It runs again after D3D_fn_vRestoreLostSurfaces has rebuilt the
// surfaces.
bool D3D_fn_bSetupDeviceStates()
{
    D3DDEVICEDESC stHardware{}, stEmulation{};
    stHardware.dwSize = stEmulation.dwSize = sizeof(D3DDEVICEDESC);
    if (D3D_CHECK(D3D_gpD3DDevice->GetCaps(&stHardware, &stEmulation), k_szFile, 0)) {
        // With the capabilities zeroed, every test below fails and the plainest choices follow:
        // nearest filtering, no table fog, and 2 for both blend choices.
        stHardware = D3DDEVICEDESC{};
        stEmulation = D3DDEVICEDESC{};
    }
    tdstPrismEngine& e = g_stPrism;
    const D3DPRIMCAPS& c = stHardware.dpcTriCaps;
    e.bTableFog = (c.dwRasterCaps & D3DPRASTERCAPS_FOGTABLE) != 0;
    const DWORD ulFilter = (c.dwTextureFilterCaps & D3DPTFILTERCAPS_LINEAR) ? D3DFILTER_LINEAR : D3DFILTER_NEAREST;
    D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREMAG, ulFilter), k_szFile, 0);
    D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREMIN, ulFilter), k_szFile, 0);
    e.ucTextureUnits = 1;
    e.bModulate = (c.dwTextureBlendCaps & D3DPTBLENDCAPS_MODULATE) != 0;
    e.bGouraudAlpha = (c.dwShadeCaps & D3DPSHADECAPS_ALPHAGOURAUDBLEND) != 0;
    if ((c.dwShadeCaps & D3DPSHADECAPS_SPECULARGOURAUDRGB) && (c.dwShadeCaps & D3DPSHADECAPS_SPECULARFLATRGB))
        D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 1), k_szFile, 0);
    // All four abilities are needed together: modulation, interpolated alpha, and source alpha
    // with its inverse as blend factors. If one is missing, ucTransparentBlend becomes 2 and the
    // environment pass is off.
    const bool bTransparent = e.bModulate && e.bGouraudAlpha && (c.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) &&
                              (c.dwDestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA);
    e.ucTransparentBlend = bTransparent ? 1 : 2;
    e.bEnvironmentPass = bTransparent && (c.dwZCmpCaps & D3DPCMPCAPS_EQUAL);
    // A zero source factor with the source colour as destination factor gives 0 * source +
    // destination * source, which is the product of the two colours.
    e.ucMultiplyBlend = (e.bModulate && e.bGouraudAlpha && (c.dwSrcBlendCaps & D3DPBLENDCAPS_ZERO) &&
                         (c.dwDestBlendCaps & D3DPBLENDCAPS_SRCCOLOR)) ? 1 : 2;
    // Zero for the source and one for the destination gives 0 * source + 1 * destination. The
    // colour stays as it was while depth can still be written, and the ALWAYS comparison lets
    // every pixel through.
    const bool bDepthOnly = (c.dwZCmpCaps & D3DPCMPCAPS_ALWAYS) && (c.dwSrcBlendCaps & D3DPBLENDCAPS_ZERO) &&
                            (c.dwDestBlendCaps & D3DPBLENDCAPS_ONE);
    // The bit is cleared before it is set, so a value from an earlier device does not survive a
    // second call.
    e.ulFlagWord = (e.ulFlagWord & ~k_ulFlagDepthOnly) | (bDepthOnly ? k_ulFlagDepthOnly : 0);
    e.ucMinTextureWidth = uint8_t(stHardware.dwMinTextureWidth & 0xFF);
    D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1), k_szFile, 0);
    D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), k_szFile, 0);
    if (c.dwRasterCaps & D3DPRASTERCAPS_DITHER)
        D3D_CHECK(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1), k_szFile, 0);
    fn_vEnableFog(0);
    fn_vApplyFogSettings();
    fn_vSetTextureAddress(D3DTADDRESS_WRAP);
    D3DCLIPSTATUS stClip{};
    stClip.dwFlags = D3DCLIPSTATUS_STATUS;
    stClip.dwStatus = 0xFFF000;
    D3D_CHECK(D3D_gpD3DDevice->SetClipStatus(&stClip), k_szFile, 0);
    DDPIXELFORMAT stFormat{};
    stFormat.dwSize = sizeof stFormat;
    D3D_CHECK(D3D_gpFrontBuffer->GetPixelFormat(&stFormat), k_szFile, 0);
    e.ulFlagWord &= ~(k_ulFlag565 | k_ulFlag555);
    // Green tells the two layouts apart: 0x7E0 is bits 5 to 10, six bits wide, hence 565. Any
    // other mask counts as 555, including the zero left when GetPixelFormat fails. Both bits are
    // cleared first, so exactly one is set afterwards.
    e.ulFlagWord |= stFormat.dwGBitMask == 0x7E0 ? k_ulFlag565 : k_ulFlag555;
    return true;
}

void D3D_fn_vRestoreLostSurfaces()
{
    // The front buffer speaks for the whole set: unless it reports itself lost, nothing is
    // restored. This makes the call cheap enough for D3D_fn_lPresent to make it every time.
    if (!D3D_gpFrontBuffer || D3D_gpFrontBuffer->IsLost() != DDERR_SURFACELOST) return;
    HRESULT h = D3D_CHECK(D3D_gpFrontBuffer->Restore(), k_szFile, 0);
    if (h == DDERR_WRONGMODE) {
        // The display mode changed behind the game's back: everything anew.
        D3D_fn_lCreateSurfaces(g_stPrism.lCurrentWidth, g_stPrism.lCurrentHeight, 16);
        if (!D3D_gpFrontBuffer) return;
        // The result replaces the earlier one, so the test for the exclusive mode below judges the
        // new surface and not the old one.
        h = D3D_CHECK(D3D_gpFrontBuffer->Restore(), k_szFile, 0);
        // The states and the 565 or 555 flag belong to the device and format just replaced, so
        // they are set again.
        if (D3D_gpD3DDevice) D3D_fn_bSetupDeviceStates();
    }
    if (h == DDERR_NOEXCLUSIVEMODE) {
        D3D_CHECK(D3D_gpDirectDraw->SetCooperativeLevel(g_stPrism.hWindow, D3D_COOPLEVEL_FULLSCREEN), k_szFile, 0);
        D3D_CHECK(D3D_gpFrontBuffer->Restore(), k_szFile, 0);
    }
    // In full screen the back buffer is part of the front buffer's flip chain and comes back with
    // it. In a window it is a separate surface and needs its own Restore.
    if (D3D_gpBackBuffer && !g_stPrism.bFullScreen) D3D_CHECK(D3D_gpBackBuffer->Restore(), k_szFile, 0);
    if (D3D_gpZBuffer) D3D_CHECK(D3D_gpZBuffer->Restore(), k_szFile, 0);
    // Comes last because Restore returns memory without its contents; the textures have to be
    // filled again from the copies the engine keeps.
    fn_vReloadDeviceTextures();
}

// ---- window hooks -------------------------------------------------------------

void D3D_fn_vUpdateWindowRects()
{
    // Works out which part of the back buffer is visible and where it lands on the screen, for the
    // copy in D3D_fn_lPresent. Take a 640 by 480 window at (-100, 50) on an 800 by 600 screen: the
    // target (-100, 50, 540, 530) is cut to (0, 50, 540, 530), and the source becomes (100, 0,
    // 640, 480).
    if (!D3D_gpBackBuffer || !D3D_gpFrontBuffer) return;
    DDSURFACEDESC stBack{}, stFront{};
    stBack.dwSize = stFront.dwSize = sizeof(DDSURFACEDESC);
    D3D_CHECK(D3D_gpBackBuffer->GetSurfaceDesc(&stBack), k_szFile, 0);
    D3D_CHECK(D3D_gpFrontBuffer->GetSurfaceDesc(&stFront), k_szFile, 0);
    RECT stClient{};
    GetClientRect(g_stPrism.hWindow, &stClient);
    // A client area larger than the back buffer is limited to the buffer's size, so the picture is
    // shown unscaled at the top left and not stretched.
    RECT stSource{std::max<LONG>(stClient.left, 0), std::max<LONG>(stClient.top, 0),
                  std::min<LONG>(stClient.right, LONG(stBack.dwWidth)), std::min<LONG>(stClient.bottom, LONG(stBack.dwHeight))};
    // Negative or empty spans become a true empty rectangle, so the widths worked out below cannot
    // be negative.
    if (stSource.right <= stSource.left || stSource.bottom <= stSource.top) stSource = RECT{0, 0, 0, 0};
    const RECT stScreen{0, 0, LONG(stFront.dwWidth), LONG(stFront.dwHeight)};
    POINT stCorner{stSource.left, stSource.top};
    // Only the corner is converted. The target takes its size from the source, which keeps the two
    // equal.
    ClientToScreen(g_stPrism.hWindow, &stCorner);
    RECT stDest{stCorner.x, stCorner.y, stCorner.x + (stSource.right - stSource.left),
                stCorner.y + (stSource.bottom - stSource.top)};
    RECT stCut{std::max(stDest.left, stScreen.left), std::max(stDest.top, stScreen.top),
               std::min(stDest.right, stScreen.right), std::min(stDest.bottom, stScreen.bottom)};
    if (stCut.right <= stCut.left || stCut.bottom <= stCut.top) {
        // Wholly off the screen: nothing of the picture is shown.
        g_stPrism.stSourceRect = g_stPrism.stDestRect = RECT{0, 0, 0, 0};
        return;
    }
    // The source moves by what the screen cut off at the top left.
    stSource.left += stCut.left - stDest.left;
    stSource.top += stCut.top - stDest.top;
    // Right and bottom follow from the cut target's size, so whatever the screen hides on those
    // sides leaves the source too.
    stSource.right = stSource.left + (stCut.right - stCut.left);
    stSource.bottom = stSource.top + (stCut.bottom - stCut.top);
    g_stPrism.stSourceRect = stSource;
    g_stPrism.stDestRect = stCut;
}

int32_t fn_WMSYSKEYUP(WPARAM wParam, LPARAM)
{
    // Tested before the lock, so a message that arrives during or after fn_vKillEngine neither
    // waits for the mutex nor touches released objects. The other hooks open in the same way.
    if (g_bPrismDead) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    // Windows sends this message for keys released while Alt is held, so the sequence is typed
    // with Alt down.
    D3D_fn_vFeedHiddenKey(uint32_t(wParam));
    return 1;
}

int32_t fn_WMMOVE(WPARAM, LPARAM)
{
    if (g_bPrismDead) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    D3D_fn_vUpdateWindowRects();
    return 1;
}

// Matters in full screen with a live device; in a window it changes nothing. Any message other
// than WM_SETFOCUS is taken as losing the focus. The mutex stays held during SendMessageA, which
// returns only after the window procedure has handled the command.
int32_t fn_WMFOCUS(UINT ulMessage, WPARAM, LPARAM)
{
    if (g_bPrismDead) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    if (!D3D_gpD3DDevice || !g_stPrism.bFullScreen) return 1;
    if (ulMessage == WM_SETFOCUS) {
        // The window is restored before the surfaces, since a minimised full-screen program cannot
        // get its display surfaces back.
        SendMessageA(g_stPrism.hWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
        D3D_fn_vRestoreLostSurfaces();
        fn_vForceFogReapply();
        D3D_fn_vClearViewport(true);
        D3D_fn_lPresent();
        // Raised only after the surfaces are back and one cleared frame has been sent, while
        // losing the focus lowers it again.
        g_ucDeviceReady = 1;
        // Set after the clear above so that clear does not use up a count. The following frames
        // then wipe colour as well as depth, once for each count in lFlipChainCount.
        g_stPrism.lFullClearCounter = g_stPrism.lFlipChainCount;
    } else {
        SendMessageA(g_stPrism.hWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        g_ucDeviceReady = 0;
    }
    return 1;
}

int32_t fn_WMACTIVATE(WPARAM wParam, LPARAM)
{
    if (g_bPrismDead) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    // The low word is zero when the window is being deactivated; the high word carries the
    // minimised state and is masked off. Activation does not raise the flag here: that is left to
    // WM_SETFOCUS, after the surfaces are restored.
    if ((wParam & 0xFFFF) == 0 && g_stPrism.bFullScreen) g_ucDeviceReady = 0;
    return 1;
}

// Advances one step for each right key and starts over on a wrong one. The wrong key is not tried
// as a new beginning: after F5, F5 the position is 0, so F5 has to come once more before F2
// counts.
void D3D_fn_vFeedHiddenKey(uint32_t ulKey)
{
    static constexpr uint32_t k_a_ulSequence[4] = {VK_F5, VK_F2, VK_F8, VK_F6};
    tdstHiddenKeys& k = g_stHiddenKeys;
    // Once complete, further keys are ignored, which keeps the index inside the four entries and
    // the mode on until fn_vClearUtilities.
    if (k.lPosition >= 4) return;
    if (ulKey == k_a_ulSequence[k.lPosition]) {
        ++k.lPosition;
        k.ucMatched = 1;
    } else {
        k.lPosition = 0;
        k.ucMatched = 0;
    }
    if (k.lPosition == 4) k.ulHiddenMode = 1;
}

bool D3D_fn_bIsDesktop16Bits()
{
    HDC hDC = GetDC(nullptr);
    // Depth is planes times bits per plane: one plane of 16 bits gives 16, while four planes of
    // one bit give 4.
    const int iBits = GetDeviceCaps(hDC, PLANES) * GetDeviceCaps(hDC, BITSPIXEL);
    ReleaseDC(nullptr, hDC);
    return iBits == 16;
}

// ---- driver reminder --------------------------------------------------------

namespace {

// The number ties the registered template to the DialogBoxParamA call, and the next one ties the
// check box to the dialog procedure. Change them in one place only.
constexpr int k_iReminderDialog = 112;
constexpr int k_iReminderCheck = 1010;

// "Korrin.INI" lies in the machine folder, as a bare name finds it in the
// Windows directory.
std::string fn_szMachineIni(const char* szName)
{
    // Both the read in D3D_fn_vShowDriverReminder and the write in the dialog procedure build
    // their path here, so they meet in the same file.
    char szFolder[MAX_PATH] = {};
    GetWindowsDirectoryA(szFolder, sizeof szFolder);
    return std::string(szFolder) + "\\" + szName;
}

} // namespace

// Has to run before D3D_fn_vShowDriverReminder, which opens the dialog by this number.
void fn_vRegisterReminderDialog()
{
    w32::tdstDialogTemplate st;
    st.iId = k_iReminderDialog;
    st.szCaption = "Dashmoor - Direct3D";
    st.cx = 207, st.cy = 66;
    st.a_stControls = {
        {104, w32::eDialogControl::Image, "", 7, 7, 21, 20},
        {-1, w32::eDialogControl::Static,
         "For the best possible results on Direct3D, make sure that you have the latest driver for your graphics card.",
         34, 7, 111, 42},
        {IDOK, w32::eDialogControl::DefPushButton, "OK", 150, 7, 50, 14},
        {k_iReminderCheck, w32::eDialogControl::CheckBox, "Don't show me this reminder again.", 7, 49, 147, 10},
    };
    w32::fn_vRegisterDialogTemplate(g_hPrismInstance, st);
}

void D3D_fn_vShowDriverReminder()
{
    // Nobody would read it, and its unticked box would be written back.
    if (!w32::fn_stGetHostFacts().bShowsDialogs) return;
    const std::string szIni = fn_szMachineIni("Korrin.INI");
    char szValue[100] = {};
    // The stored value moves in steps. Missing or "2" shows the reminder without its check box,
    // and OK then stores "0". With "0" it appears with the box: left unticked it stores "0" again,
    // ticked it stores "1". Any other value, "1" among them, keeps it from being shown.
    GetPrivateProfileStringA("GRAPHICS", "D3DReminder", "2", szValue, sizeof szValue, szIni.c_str());
    LPARAM lParam;
    if (std::strcmp(szValue, "2") == 0) lParam = 0;
    else if (std::strcmp(szValue, "0") == 0) lParam = 1;
    else return;
    DialogBoxParamA(g_hPrismInstance, MAKEINTRESOURCEA(k_iReminderDialog), g_stPrism.hWindow,
                    D3D_fn_ReminderDialogProc, lParam);
}

INT_PTR D3D_fn_ReminderDialogProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam)
{
    switch (ulMessage) {
    case WM_INITDIALOG:
        // Placed by fixed offsets from the middle of the screen: at 640 by 480 the corner is at
        // (98, 76). The two zero sizes are ignored because of SWP_NOSIZE.
        SetWindowPos(hDlg, nullptr, GetSystemMetrics(SM_CXSCREEN) / 2 - 222, GetSystemMetrics(SM_CYSCREEN) / 2 - 164,
                     0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        // A hidden box cannot be ticked, so the first reminder always stores "0" and the choice is
        // offered the next time.
        if (lParam == 0) ShowWindow(GetDlgItem(hDlg, k_iReminderCheck), SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        // The low word is the control's number. Only OK closes the dialog; other commands, such as
        // the IDCANCEL sent by Escape, are accepted without effect. The tick is read while the
        // dialog still exists.
        if ((wParam & 0xFFFF) == IDOK) {
            const std::string szIni = fn_szMachineIni("Korrin.INI");
            WritePrivateProfileStringA("GRAPHICS", "D3DReminder",
                                       IsDlgButtonChecked(hDlg, k_iReminderCheck) ? "1" : "0", szIni.c_str());
            EndDialog(hDlg, 1);
        }
        return TRUE;
    default: return FALSE;
    }
}

// ---- tables -------------------------------------------------------------------

void fn_vInitColorTables()
{
    for (int32_t lBuild = 0; lBuild < 2; ++lBuild) {
        for (int32_t i = 0; i < 512; ++i) {
            // Two neighbouring steps share one value. Steps 0 and 1 give 25 in the first byte, and
            // steps 460 and 461 (a = 230) reach 255 with the second byte still 0.
            const int32_t a = i / 2;
            if (a + 25 <= 255) g_a_a_ucColorRamp[i][0] = uint8_t(a + 25), g_a_a_ucColorRamp[i][1] = 0;
            else g_a_a_ucColorRamp[i][0] = uint8_t(a), g_a_a_ucColorRamp[i][1] = uint8_t(a - 230);
        }
        g_a_a_ucColorRamp[511][0] = 255;
        // The first byte stays full while the second climbs by one every six steps: 25 at step
        // 512, and 85 from step 872 on, since 360 / 6 + 25 = 85.
        for (int32_t i = 512; i < 1024; ++i)
            g_a_a_ucColorRamp[i][0] = 255, g_a_a_ucColorRamp[i][1] = uint8_t(std::min((i - 512) / 6 + 25, 85));
        g_a_a_ucColorRamp[1023][1] = 85;
        for (int32_t i = 1024; i < k_lRampSize; ++i) g_a_a_ucColorRamp[i][0] = 255, g_a_a_ucColorRamp[i][1] = 85;
    }
    // Below 48 the ratio is under 1 and the curve is zero. Step 48 gives 1, step 96 gives 3 (2 to
    // the power 1.8 is about 3.48), and step 480 gives 63. At step 720 the power is about 130.9
    // and is held at 128.
    for (int32_t i = 0; i < k_lRampSize; ++i) {
        if (i < 48) g_a_ucIntensity[i] = 0;
        else if (i < 1024) g_a_ucIntensity[i] = uint8_t(std::min(128.0, std::trunc(std::pow(double(i) / 48.0, 1.8))));
        else g_a_ucIntensity[i] = 128;
    }
}

// Does more than the square roots: it also builds the colour tables and sets the constant fields
// of the shared line, quad and font vertices. These are already in screen space, so a depth of 0
// and an rhw of 1 place them in front without perspective. Code that changes these fields must put
// them back.
void fn_vInitSqrtTable()
{
    fn_vBuildSqrtTable();
    fn_vInitColorTables();
    for (D3DTLVERTEX& v : g_a_stLineVertices) v.sz = 0.0f, v.rhw = 1.0f;
    for (D3DTLVERTEX& v : g_a_stQuadVertices) v.sz = 0.0f, v.rhw = 1.0f, v.color = 0, v.specular = 0;
    for (tdstRenderVertex& v : g_a_stFontVertices) v.stTL.sz = 0.0f, v.stTL.rhw = 1.0f, v.stTL.specular = 0;
}

// ---- hidden texture mode ------------------------------------------------------

void D3D_fn_vHiddenModeFrame(bool bAlreadyActive)
{
    // Has two effects. With letterbox and 16-bit textures, one image takes the place of all
    // textures, and bAlreadyActive avoids repeating that work. Otherwise the colour tables are
    // overwritten on each call, whatever bAlreadyActive says.
    if (!g_stHiddenKeys.ulHiddenMode) return;
    if (g_stPrismFrame.bLetterbox && (g_ucTextureFormatMode == TEXMODE_565 || g_ucTextureFormatMode == TEXMODE_555)) {
        if (bAlreadyActive) return;
        HRSRC hFound = FindResourceA(reinterpret_cast<HMODULE>(g_hPrismInstance), MAKEINTRESOURCEA(121), "Image");
        const void* p_vImage = hFound ? LockResource(LoadResource(reinterpret_cast<HMODULE>(g_hPrismInstance), hFound))
                                      : nullptr;
        if (!p_vImage) return;
        tdstTextureSlot stTemporary{};
        stTemporary.uwWidth = 128, stTemporary.uwHeight = 64;
        stTemporary.uwFlags = k_uwKindTexture | (SRC_32 << k_lSourceShift);
        stTemporary.Handle = uint32_t(-1);
        // A private copy of 128 * 64 * 4 = 32768 bytes, because the locked resource belongs to the
        // module and is not meant to be written. The resource has to be at least that long.
        std::vector<uint8_t> a_ucPixels(static_cast<const uint8_t*>(p_vImage),
                                        static_cast<const uint8_t*>(p_vImage) + 128 * 64 * 4);
        tdstTextureDescriptor stNoKey{};
        // Points at a local, which is fine because the slots later receive only the surface and
        // the handle, not this descriptor.
        stTemporary.p_stDescriptor = &stNoKey;
        stTemporary.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_ucPixels.data(), stTemporary);
        // Read before the release, so the loop below still covers the slots that were in use even
        // if releasing them resets the mark.
        const int32_t lHighWater = g_lSlotHighWater;
        fn_vReleaseAllTextureSlots();
        // The slots are already empty at this point, so on failure they stay without textures;
        // only the temporary's own surfaces are given back.
        if (!stTemporary.pMemorySurface || D3D_fn_lCreateDeviceTexture(stTemporary) != 0) {
            D3D_fn_vReleaseTextureSurfaces(stTemporary);
            return;
        }
        // Every slot draws with the image; each holds a reference of its own.
        for (int32_t i = 0; i < lHighWater; ++i) {
            tdstTextureSlot& s = g_a_stTextureSlots[i];
            if (s.pDeviceSurface) s.pDeviceSurface->Release();
            // The count is raised before the pointer is stored. Three slots add three references
            // to the temporary's own; once that one is released below, the surface lives until the
            // last slot lets go.
            stTemporary.pDeviceSurface->AddRef();
            s.pDeviceSurface = stTemporary.pDeviceSurface;
            s.Handle = stTemporary.Handle;
        }
        D3D_fn_vReleaseTextureSurfaces(stTemporary);
        return;
    }
    // Every frame: a random colour ramp and a flat intensity curve, from a
    // fixed seed so replays look the same.
    uint32_t ulSeed = 0x44334433u;
    // The seed is local and starts from the same value on every call, so the colours stand still
    // from frame to frame instead of flickering. The unsigned product wraps at 32 bits, and each
    // draw lies between 0 and 32767.
    auto fn_ulRandom = [&ulSeed] {
        ulSeed = ulSeed * 1103515245u + 12345u;
        return (ulSeed >> 16) & 0x7FFF;
    };
    for (int32_t i = 0; i < k_lRampSize; ++i) {
        g_a_a_ucColorRamp[i][0] = uint8_t(fn_ulRandom() % 255);
        g_a_a_ucColorRamp[i][1] = uint8_t(fn_ulRandom() % 128);
    }
    // Step 0 and the steps from 1024 up are left alone, so they keep the 0 and 128 given by
    // fn_vInitColorTables.
    for (int32_t i = 1; i < 1024; ++i) g_a_ucIntensity[i] = 150;
}

// Switches the hidden mode off and lets the sequence be typed again. The tables it overwrote are
// not rebuilt here; that takes fn_vInitColorTables.
void fn_vClearUtilities()
{
    D3D_g_stLastError = {};
    g_stHiddenKeys = {};
}
