// render/d3d/d3dtexture.cpp — the Direct3D renderer's texture surfaces: the
// texture format chosen from what the device offers, palettes, the
// system-memory copy of each slot and its video-memory surface, their
// loading and release, mirroring, enlarging and halving.
#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d_internal.h"

// Picks one texture format from those the device offers, then keeps two surfaces per slot: a
// system-memory copy that is edited and a video-memory one that is loaded from it. The format
// choice has to come first, since it fills the descriptor templates from which surfaces are made.
// D3D_fn_pCreateMemoryTexture turns source pixels into a memory surface and returns it, and
// D3D_fn_lCreateDeviceTexture builds the video one from the surface held in the slot. Mirroring
// and halving change the memory copy, so they drop the device surface and have it built again
// afterwards.
uint8_t g_ucTextureFormatMode = 255;
uint8_t g_ucOfferedFormats = 0;
// g_ddTextureSurfaceDesc is the template for the chosen format; the others keep what the device
// reported for each format, so a 4444 or 565 picture can have its own format whatever the choice.
DDSURFACEDESC g_ddTextureSurfaceDesc, g_dd4444TextureSurfaceDesc, g_dd565TextureSurfaceDesc,
    g_dd555TextureSurfaceDesc, g_dd1555TextureSurfaceDesc, g_dd8888TextureSurfaceDesc;

namespace {

constexpr const char* k_szFile = "..\\d3dtexture";

void fn_vResetDesc(DDSURFACEDESC& st)
{
    st = DDSURFACEDESC{};
    st.dwSize = sizeof st;
    st.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    st.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
}

// Called by Direct3D for each format, which is recognised by its bit masks. 555 and 1555 share the
// green mask 0x3E0 and differ only in the alpha bit 0x8000. Returning D3DENUMRET_OK keeps the
// enumeration going.
HRESULT fn_hFindTextureFormats(LPDDSURFACEDESC p_stDesc, LPVOID)
{
    const DDPIXELFORMAT& f = p_stDesc->ddpfPixelFormat;
    if (f.dwFlags & DDPF_PALETTEINDEXED8) {
        g_ucOfferedFormats |= k_ucOfferPal8;
        // The palettised format goes straight into the main template, so choosing it later needs
        // no copy; a 16-bit or 32-bit choice overwrites it.
        if (f.dwRGBBitCount == 8 && !(f.dwFlags & DDPF_ALPHA)) g_ddTextureSurfaceDesc.ddpfPixelFormat = f;
    } else if (f.dwRGBBitCount == 16 && f.dwGBitMask == 0x7E0 && f.dwBBitMask == 0x1F) {
        g_ucOfferedFormats |= k_ucOffer565;
        g_dd565TextureSurfaceDesc.ddpfPixelFormat = f;
    } else if (f.dwRGBBitCount == 16 && f.dwGBitMask == 0x3E0 && f.dwBBitMask == 0x1F) {
        if (f.dwRGBAlphaBitMask & 0x8000) {
            g_ucOfferedFormats |= k_ucOffer1555;
            g_dd1555TextureSurfaceDesc.ddpfPixelFormat = f;
        } else {
            g_ucOfferedFormats |= k_ucOffer555;
            g_dd555TextureSurfaceDesc.ddpfPixelFormat = f;
        }
    } else if (f.dwRGBBitCount == 16 && f.dwGBitMask == 0xF0 && f.dwBBitMask == 0xF && (f.dwRGBAlphaBitMask & 0xF000)) {
        g_ucOfferedFormats |= k_ucOffer4444;
        g_dd4444TextureSurfaceDesc.ddpfPixelFormat = f;
    } else if (f.dwRGBBitCount == 32 && f.dwGBitMask == 0xFF00 && f.dwBBitMask == 0xFF &&
               (f.dwRGBAlphaBitMask & 0xFF000000u)) {
        g_ucOfferedFormats |= k_ucOffer8888;
        g_dd8888TextureSurfaceDesc.ddpfPixelFormat = f;
    }
    return D3DENUMRET_OK;
}

// The first offered 16-bit format, in the library's order of preference.
void fn_vChoose16Bit()
{
    const struct {
        uint8_t ucOffer, ucMode;
        const DDSURFACEDESC* p_stDesc;
    } a_st[] = {{k_ucOffer565, TEXMODE_565, &g_dd565TextureSurfaceDesc},
                {k_ucOffer555, TEXMODE_555, &g_dd555TextureSurfaceDesc},
                {k_ucOffer1555, TEXMODE_1555, &g_dd1555TextureSurfaceDesc},
                {k_ucOffer4444, TEXMODE_4444, &g_dd4444TextureSurfaceDesc}};
    for (const auto& st : a_st)
        if (g_ucOfferedFormats & st.ucOffer) {
            g_ucTextureFormatMode = st.ucMode;
            g_ddTextureSurfaceDesc.ddpfPixelFormat = st.p_stDesc->ddpfPixelFormat;
            return;
        }
}

// The template comes by value, so setting the size leaves the shared one alone. The caller owns
// the surface; null means no DirectDraw object or a failed creation.
IDirectDrawSurface* fn_p_stCreateSurface(DDSURFACEDESC stDesc, uint32_t ulWidth, uint32_t ulHeight)
{
    stDesc.dwWidth = ulWidth, stDesc.dwHeight = ulHeight;
    IDirectDrawSurface* p = nullptr;
    if (!D3D_gpDirectDraw || D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDesc, &p, nullptr), k_szFile, 0))
        return nullptr;
    return p;
}

// Locks the whole surface, trying again while it is still being drawn and, if bAlsoLost is set,
// after restoring a lost one. Restore brings back the memory but not the picture. When the tries
// run out it returns false without a report.
bool fn_bLock(IDirectDrawSurface* p, DDSURFACEDESC& stDesc, DWORD ulFlags, bool bAlsoLost)
{
    for (int32_t lTry = 0; lTry < k_lLostSurfaceTries; ++lTry) {
        stDesc = DDSURFACEDESC{};
        stDesc.dwSize = sizeof stDesc;
        const HRESULT h = p->Lock(nullptr, &stDesc, ulFlags, nullptr);
        if (h == 0) return true;
        if (h == DDERR_WASSTILLDRAWING) continue;
        if (bAlsoLost && h == DDERR_SURFACELOST) {
            p->Restore();
            continue;
        }
        D3D_CHECK(h, k_szFile, 0);
        return false;
    }
    return false;
}

uint32_t fn_ulTexelBytes(const DDSURFACEDESC& st)
{
    return std::max<uint32_t>(st.ddpfPixelFormat.dwRGBBitCount / 8, 1);
}

// Bit 24 of the key word switches keying on; the 24 bits below it hold red, green and blue, red
// highest.
bool fn_bKeyEnabled(const tdstTextureSlot& s)
{
    return s.p_stDescriptor && (s.p_stDescriptor->ulColorKey & 0x01000000u);
}

} // namespace

// Fills the templates and sets the mode, which stays 255 without a device. With 8 MB free, lWanted
// 1 leads to a 16-bit format; with 6 MB it gives the palettised one if offered. lWanted 0 takes
// the palettised one, if offered, whatever the memory.
void D3D_fn_vChooseTextureFormat(int32_t lWanted)
{
    for (DDSURFACEDESC* p : {&g_ddTextureSurfaceDesc, &g_dd4444TextureSurfaceDesc, &g_dd565TextureSurfaceDesc,
                             &g_dd555TextureSurfaceDesc, &g_dd1555TextureSurfaceDesc, &g_dd8888TextureSurfaceDesc})
        fn_vResetDesc(*p);
    // The callback only adds bits, so offers from an earlier enumeration must be cleared first.
    g_ucOfferedFormats = 0;
    g_ucTextureFormatMode = 255;
    if (!D3D_gpD3DDevice) return;
    D3D_CHECK(D3D_gpD3DDevice->EnumTextureFormats(fn_hFindTextureFormats, nullptr), k_szFile, 0);
    const uint32_t ulFree = D3D_fn_lGetFreeTextureMemory();
    // Other quality values than 0, 1 and 3 ask for the smallest format.
    if (lWanted != 0 && lWanted != 1 && lWanted != 3) lWanted = 0;
    if (lWanted == 3 && (g_ucOfferedFormats & k_ucOffer8888) && ulFree > 15728640u) {
        g_ucTextureFormatMode = TEXMODE_8888;
        g_ddTextureSurfaceDesc.ddpfPixelFormat = g_dd8888TextureSurfaceDesc.ddpfPixelFormat;
        return;
    }
    const bool bPalettised = (g_ucOfferedFormats & k_ucOfferPal8) && (lWanted == 0 || ulFree <= 7340032u);
    if (bPalettised) {
        g_ucTextureFormatMode = TEXMODE_PAL8;
        return;
    }
    fn_vChoose16Bit();
}

// a_ucRgb holds 256 triples, but the first is ignored: entry 0 is forced to magenta, and index 0
// is what D3D_fn_lCreateDeviceTexture uses as the colour key.
IDirectDrawPalette* D3D_fn_pCreatePalette(const uint8_t* a_ucRgb)
{
    PALETTEENTRY a_st[256];
    a_st[0] = PALETTEENTRY{255, 0, 255, 0};
    for (int32_t i = 1; i < 256; ++i)
        a_st[i] = PALETTEENTRY{a_ucRgb[i * 3], a_ucRgb[i * 3 + 1], a_ucRgb[i * 3 + 2], 0};
    IDirectDrawPalette* p = nullptr;
    if (!D3D_gpDirectDraw ||
        D3D_CHECK(D3D_gpDirectDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256 | DDPCAPS_INITIALIZE, a_st, &p,
                                                  nullptr),
                  k_szFile, 0))
        return nullptr;
    return p;
}

// The green mask alone selects the layout; low bits are cut off and the fourth byte is not read.
// 200, 100, 50 gives 0xCB26 in 565, 0xFC63 in 4444 and 0x6586 in 555.
uint16_t D3D_fn_vConvert32To16(const uint8_t* p_ucTexel, const DDPIXELFORMAT& stFormat)
{
    const uint32_t r = p_ucTexel[0], g = p_ucTexel[1], b = p_ucTexel[2];
    if (stFormat.dwGBitMask == 0x7E0) return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    if (stFormat.dwGBitMask == 0xF0) return uint16_t(0xF000 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
    return uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

// The source has red in its first byte while the texel has blue lowest, so a plain copy would swap
// the two.
uint32_t D3D_fn_vConvert32To32(const uint8_t* p_ucTexel)
{
    return 0xFF000000u | uint32_t(p_ucTexel[0]) << 16 | uint32_t(p_ucTexel[1]) << 8 | p_ucTexel[2];
}

// The shift by six drops blue and the lowest green bit, and the shift back puts red and green in
// their 555 places: 0xCB26 becomes 0x6586. It works in place, and a negative size counts as zero.
void D3D_fn_vConvert565To555(uint16_t* a_uw, int32_t lWidth, int32_t lHeight)
{
    for (size_t i = 0; i < size_t(std::max(lWidth, 0)) * size_t(std::max(lHeight, 0)); ++i)
        a_uw[i] = uint16_t(((a_uw[i] >> 6) << 5) | (a_uw[i] & 0x1F));
}

// Returns a new surface the caller owns, or null, and updates the slot's key, stored format,
// palette, byte size and, for small pictures, its dimensions. The caller's pixels may change on
// the way, by key replacement or the 565 to 555 step.
IDirectDrawSurface* D3D_fn_pCreateMemoryTexture(void* p_vPixels, tdstTextureSlot& s)
{
    if (!p_vPixels || s.uwWidth == 0 || s.uwHeight == 0) return nullptr;
    const tdstTextureDescriptor* D = s.p_stDescriptor;
    const uint32_t ulKeyWord = D ? D->ulColorKey : 0;
    const uint32_t ulRed = (ulKeyWord >> 16) & 0xFF, ulGreen = (ulKeyWord >> 8) & 0xFF, ulBlue = ulKeyWord & 0xFF;
    const bool bKey = fn_bKeyEnabled(s);
    const size_t ulTexels = size_t(s.uwWidth) * s.uwHeight;
    const uint16_t uwSource = fn_uwSlotSource(s);
    IDirectDrawSurface* p_stSurface = nullptr;
    uint16_t* a_uw = static_cast<uint16_t*>(p_vPixels);
    if (uwSource == SRC_ALPHA16) {
        p_stSurface = fn_p_stCreateSurface(g_dd4444TextureSurfaceDesc, s.uwWidth, s.uwHeight);
        if (bKey) {
            s.ulKey = 0xF000 | (ulRed >> 4) << 8 | (ulGreen >> 4) << 4 | (ulBlue >> 4);
            // 0xFF0F is opaque magenta in 4444, the marker for see-through texels; it becomes the
            // key so that colour keying finds it.
            for (size_t i = 0; i < ulTexels; ++i)
                if (a_uw[i] == 0xFF0F) a_uw[i] = uint16_t(s.ulKey);
        }
    } else if (uwSource == SRC_565 || uwSource == SRC_555) {
        // Pages are keyed on pure magenta, 0xF81F in 565 and 0x7C1F in 555; other pictures on the
        // descriptor's colour.
        const bool bPage = (fn_uwSlotKind(s) & 2) != 0;
        if ((g_ucOfferedFormats & k_ucOffer565) && uwSource == SRC_565) {
            p_stSurface = fn_p_stCreateSurface(g_dd565TextureSurfaceDesc, s.uwWidth, s.uwHeight);
            s.ulKey = bPage ? 0xF81F : bKey ? ((ulRed >> 3) << 11 | (ulGreen >> 2) << 5 | (ulBlue >> 3)) : 0;
        } else if (g_ucOfferedFormats & k_ucOffer555) {
            // A 565 picture falls back to 555 when the device has no 565, and the slot must record
            // that because later steps read its format. A 555 picture is not turned into 565:
            // without an offered 555 the result is null.
            if (uwSource == SRC_565) D3D_fn_vConvert565To555(a_uw, s.uwWidth, s.uwHeight);
            fn_vSetSlotSource(s, SRC_555);
            p_stSurface = fn_p_stCreateSurface(g_dd555TextureSurfaceDesc, s.uwWidth, s.uwHeight);
            s.ulKey = bPage ? 0x7C1F : bKey ? ((ulRed >> 3) << 10 | (ulGreen >> 3) << 5 | (ulBlue >> 3)) : 0;
        } else {
            return nullptr;
        }
    } else {
        p_stSurface = fn_p_stCreateSurface(g_ddTextureSurfaceDesc, s.uwWidth, s.uwHeight);
    }
    if (!p_stSurface) return nullptr;
    // The slot takes its own reference to the shared palette and gives it back in
    // D3D_fn_vReleaseTextureSurfaces.
    if (uwSource == SRC_PAL8 && s.lPalette >= 0 && s.lPalette < k_lPalettes && g_a_p_stPalettes[s.lPalette]) {
        if (s.pPalette) s.pPalette->Release();
        s.pPalette = g_a_p_stPalettes[s.lPalette];
        s.pPalette->AddRef();
        D3D_CHECK(p_stSurface->SetPalette(s.pPalette), k_szFile, 0);
    }
    fn_vSetSlotReduction(s, 1);
    DDSURFACEDESC stLocked;
    if (!fn_bLock(p_stSurface, stLocked, DDLOCK_SURFACEMEMORYPTR | DDLOCK_NOSYSLOCK | DDLOCK_WAIT, false)) {
        p_stSurface->Release();
        return nullptr;
    }
    auto* p_ucTo = static_cast<uint8_t*>(stLocked.lpSurface);
    const uint16_t uwNow = fn_uwSlotSource(s);
    if (uwNow == SRC_PAL8) {
        for (uint32_t y = 0; y < s.uwHeight; ++y)
            std::memcpy(p_ucTo + size_t(y) * size_t(stLocked.lPitch), static_cast<uint8_t*>(p_vPixels) + size_t(y) * s.uwWidth,
                        s.uwWidth);
        s.lSize = int32_t(ulTexels);
    } else if (uwNow != SRC_32) {
        std::memcpy(p_ucTo, p_vPixels, ulTexels * 2);
        s.lSize = int32_t(ulTexels * 2);
    } else {
        const auto* p_ucFrom = static_cast<const uint8_t*>(p_vPixels);
        // Pure magenta marks see-through texels in 32-bit sources. With keying on, it is replaced
        // by the descriptor's key colour, the value the device surface is keyed on.
        auto fn_bMagenta = [](const uint8_t* p) { return p[0] == 255 && p[1] == 0 && p[2] == 255; };
        if (g_ucTextureFormatMode == TEXMODE_8888) {
            const uint8_t a_ucKey[3] = {uint8_t(ulRed), uint8_t(ulGreen), uint8_t(ulBlue)};
            s.ulKey = bKey ? D3D_fn_vConvert32To32(a_ucKey) : 0;
            auto* a_ul = reinterpret_cast<uint32_t*>(p_ucTo);
            for (size_t i = 0; i < ulTexels; ++i)
                a_ul[i] = (bKey && fn_bMagenta(p_ucFrom + i * 4)) ? s.ulKey : D3D_fn_vConvert32To32(p_ucFrom + i * 4);
            s.lSize = int32_t(ulTexels * 4);
        } else {
            const DDPIXELFORMAT& f = g_ddTextureSurfaceDesc.ddpfPixelFormat;
            // From here the picture is 16-bit and the slot must say so: D3D_fn_vMirrorTexture
            // takes its texel size from this and leaves 32-bit slots alone.
            fn_vSetSlotSource(s, f.dwGBitMask == 0x7E0 ? SRC_565 : f.dwGBitMask == 0xF0 ? SRC_ALPHA16 : SRC_555);
            const uint8_t a_ucKey[3] = {uint8_t(ulRed), uint8_t(ulGreen), uint8_t(ulBlue)};
            s.ulKey = bKey ? D3D_fn_vConvert32To16(a_ucKey, f) : 0;
            auto* a_uwTo = reinterpret_cast<uint16_t*>(p_ucTo);
            for (size_t i = 0; i < ulTexels; ++i) {
                const uint8_t* p = p_ucFrom + i * 4;
                uint16_t uw = D3D_fn_vConvert32To16(p, f);
                // Cutting to 16 bits can turn an ordinary colour into the key. With key 0xF81F in
                // 565, the texel 250, 3, 250 also gives 0xF81F; flipping bit 5, a green bit, makes
                // it 0xF83F.
                if (bKey) {
                    if (fn_bMagenta(p)) uw = uint16_t(s.ulKey);
                    else if (uw == s.ulKey) uw ^= 0x20; // stays visible
                }
                a_uwTo[i] = uw;
            }
            s.lSize = int32_t(ulTexels * 2);
        }
    }
    D3D_CHECK(p_stSurface->Unlock(stLocked.lpSurface), k_szFile, 0);
    const uint32_t ulMin = std::max<uint32_t>(g_stPrism.ucMinTextureWidth, 1);
    if (s.uwWidth < ulMin || s.uwHeight < ulMin) {
        // One factor for both sides keeps the shape. With a minimum of 8, a 2 x 16 picture takes
        // factor 4 and becomes 8 x 64, with 16 times the bytes. If enlarging fails, the small
        // surface is kept.
        int32_t lFactor = 2;
        while (uint32_t(lFactor) * s.uwWidth < ulMin || uint32_t(lFactor) * s.uwHeight < ulMin) lFactor *= 2;
        if (IDirectDrawSurface* p_stLarger = D3D_fn_vEnlargeTexture(p_stSurface, lFactor)) {
            p_stSurface = p_stLarger;
            s.lSize *= lFactor * lFactor;
            s.uwWidth = uint16_t(s.uwWidth * lFactor);
            s.uwHeight = uint16_t(s.uwHeight * lFactor);
        }
    }
    return p_stSurface;
}

// Returns 0 on success. Size and format come from the memory surface, so the device copy follows
// halving and enlarging by itself. An earlier device surface is released first, before the new one
// asks for video memory.
HRESULT D3D_fn_lCreateDeviceTexture(tdstTextureSlot& s)
{
    if (!s.pMemorySurface) return 1;
    if (s.pDeviceSurface) {
        s.pDeviceSurface->Release();
        s.pDeviceSurface = nullptr;
    }
    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    D3D_CHECK(s.pMemorySurface->GetSurfaceDesc(&stDesc), k_szFile, 0);
    DDSURFACEDESC stDevice{};
    stDevice.dwSize = sizeof stDevice;
    stDevice.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    stDevice.dwWidth = stDesc.dwWidth, stDevice.dwHeight = stDesc.dwHeight;
    stDevice.ddpfPixelFormat = stDesc.ddpfPixelFormat;
    stDevice.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_VIDEOMEMORY | DDSCAPS_ALLOCONLOAD;
    HRESULT h = D3D_CHECK(D3D_gpDirectDraw->CreateSurface(&stDevice, &s.pDeviceSurface, nullptr), k_szFile, 0);
    if (h) {
        s.pDeviceSurface = nullptr;
        return h;
    }
    if (s.pPalette) D3D_CHECK(s.pDeviceSurface->SetPalette(s.pPalette), k_szFile, 0);
    if (fn_bKeyEnabled(s)) {
        DDCOLORKEY stKey{};
        const bool bPal = (stDesc.ddpfPixelFormat.dwFlags & DDPF_PALETTEINDEXED8) != 0;
        // Palettised surfaces are keyed by index, here 0; others by the texel value kept in ulKey.
        // Equal ends make a range of one colour.
        stKey.dwColorSpaceLowValue = stKey.dwColorSpaceHighValue = bPal ? 0 : s.ulKey;
        D3D_CHECK(s.pDeviceSurface->SetColorKey(DDCKEY_SRCBLT, &stKey), k_szFile, 0);
    }
    D3D_fn_bLoadDeviceTexture(s);
    IDirect3DTexture2* p_stTexture = nullptr;
    h = D3D_CHECK(s.pDeviceSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&p_stTexture)),
                  k_szFile, 0);
    if (!h) {
        D3DTEXTUREHANDLE ulHandle = 0;
        h = D3D_CHECK(p_stTexture->GetHandle(D3D_gpD3DDevice, &ulHandle), k_szFile, 0);
        p_stTexture->Release();
        if (!h) {
            s.Handle = ulHandle;
            return 0;
        }
    }
    // 0 marks a failure to get a handle; a released slot has -1 instead.
    s.Handle = 0;
    return h;
}

// Copies the memory surface into video memory, for a new texture or after the device surface was
// lost. Restore gives back only the memory, so the whole picture is loaded again. A slot with no
// device surface has nothing to refresh and reports true.
bool D3D_fn_bLoadDeviceTexture(tdstTextureSlot& s)
{
    if (!s.pMemorySurface) return false;
    if (!s.pDeviceSurface) return true;
    if (D3D_CHECK(s.pDeviceSurface->Restore(), k_szFile, 0)) return false;
    IDirect3DTexture2 *p_stFrom = nullptr, *p_stTo = nullptr;
    D3D_CHECK(s.pMemorySurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&p_stFrom)), k_szFile, 0);
    D3D_CHECK(s.pDeviceSurface->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<void**>(&p_stTo)), k_szFile, 0);
    bool bLoaded = false;
    if (p_stFrom && p_stTo) bLoaded = !D3D_CHECK(p_stTo->Load(p_stFrom), k_szFile, 0);
    if (p_stFrom) p_stFrom->Release();
    if (p_stTo) p_stTo->Release();
    return bLoaded;
}

// Pointers are nulled after release, so a second call releases nothing twice. Size, key and format
// stay in the slot.
void D3D_fn_vReleaseTextureSurfaces(tdstTextureSlot& s)
{
    s.Handle = uint32_t(-1);
    for (IDirectDrawSurface** pp : {&s.pMemorySurface, &s.pDeviceSurface})
        if (*pp) (*pp)->Release(), *pp = nullptr;
    if (s.pPalette) s.pPalette->Release(), s.pPalette = nullptr;
}

// Reverses the order of the rows or, without the flip flag, of the texels in each row.
void D3D_fn_vMirrorTexture(tdstTextureSlot& s)
{
    const uint16_t uwSource = fn_uwSlotSource(s);
    if (uwSource == SRC_32 || !s.pMemorySurface) return;
    const bool bHadDevice = s.pDeviceSurface != nullptr;
    if (bHadDevice) s.pDeviceSurface->Release(), s.pDeviceSurface = nullptr;
    DDSURFACEDESC stDesc;
    if (fn_bLock(s.pMemorySurface, stDesc, DDLOCK_SURFACEMEMORYPTR | DDLOCK_NOSYSLOCK | DDLOCK_WAIT, true)) {
        const uint32_t ulTexel = uwSource == SRC_PAL8 ? 1 : 2;
        auto* p_uc = static_cast<uint8_t*>(stDesc.lpSurface);
        const uint32_t w = stDesc.dwWidth, h = stDesc.dwHeight;
        const size_t ulPitch = size_t(stDesc.lPitch);
        const bool bFlip = s.p_stDescriptor && (s.p_stDescriptor->ulFlags & k_ulDescFlipRows);
        std::vector<uint8_t> a_ucTemp(ulPitch);
        if (bFlip) {
            // Only half the rows are visited, or they would be swapped back: of five rows, 0 and 4
            // then 1 and 3 change places and row 2 stays.
            for (uint32_t y = 0; y < h / 2; ++y) {
                std::memcpy(a_ucTemp.data(), p_uc + y * ulPitch, ulPitch);
                std::memcpy(p_uc + y * ulPitch, p_uc + (h - 1 - y) * ulPitch, ulPitch);
                std::memcpy(p_uc + (h - 1 - y) * ulPitch, a_ucTemp.data(), ulPitch);
            }
        } else {
            // A width of 4 swaps texels 0 with 3 and 1 with 2. Whole texels move, so the two bytes
            // of a 16-bit one keep their order.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w / 2; ++x)
                    std::swap_ranges(p_uc + y * ulPitch + x * ulTexel, p_uc + y * ulPitch + (x + 1) * ulTexel,
                                     p_uc + y * ulPitch + (w - 1 - x) * ulTexel);
        }
        D3D_CHECK(s.pMemorySurface->Unlock(stDesc.lpSurface), k_szFile, 0);
    }
    if (bHadDevice) D3D_fn_lCreateDeviceTexture(s);
}

// Repeats each texel in a block of lFactor by lFactor. On success the old surface is released and
// the caller must use the returned one; on null the old one is still the caller's.
IDirectDrawSurface* D3D_fn_vEnlargeTexture(IDirectDrawSurface* p_stSurface, int32_t lFactor)
{
    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    D3D_CHECK(p_stSurface->GetSurfaceDesc(&stDesc), k_szFile, 0);
    DDSURFACEDESC stNew{};
    stNew.dwSize = sizeof stNew;
    stNew.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    stNew.ddpfPixelFormat = stDesc.ddpfPixelFormat;
    stNew.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* p_stLarger =
        fn_p_stCreateSurface(stNew, stDesc.dwWidth * uint32_t(lFactor), stDesc.dwHeight * uint32_t(lFactor));
    if (!p_stLarger) return nullptr;
    DDSURFACEDESC stFrom, stTo;
    if (!fn_bLock(p_stSurface, stFrom, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, false)) {
        p_stLarger->Release();
        return nullptr;
    }
    if (!fn_bLock(p_stLarger, stTo, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, false)) {
        p_stSurface->Unlock(stFrom.lpSurface);
        p_stLarger->Release();
        return nullptr;
    }
    const uint32_t ulTexel = fn_ulTexelBytes(stDesc);
    // With a factor of 2, new texel (5, 3) is read from (2, 1).
    for (uint32_t y = 0; y < stTo.dwHeight; ++y)
        for (uint32_t x = 0; x < stTo.dwWidth; ++x)
            std::memcpy(static_cast<uint8_t*>(stTo.lpSurface) + y * size_t(stTo.lPitch) + x * ulTexel,
                        static_cast<const uint8_t*>(stFrom.lpSurface) + (y / uint32_t(lFactor)) * size_t(stFrom.lPitch) +
                            (x / uint32_t(lFactor)) * ulTexel,
                        ulTexel);
    D3D_CHECK(p_stSurface->Unlock(stFrom.lpSurface), k_szFile, 0);
    D3D_CHECK(p_stLarger->Unlock(stTo.lpSurface), k_szFile, 0);
    // The palette goes with the picture.
    p_stSurface->Release();
    return p_stLarger;
}

// Swaps the memory surface for one with both sides halved. Sides below 2 are refused, since they
// would become zero. The slot keeps its old surface until the new one is filled, so a failure
// leaves the picture as it was.
void D3D_fn_vHalveTexture(tdstTextureSlot& s)
{
    if (!s.pMemorySurface || s.uwWidth < 2 || s.uwHeight < 2) return;
    const bool bHadDevice = s.pDeviceSurface != nullptr;
    if (bHadDevice) s.pDeviceSurface->Release(), s.pDeviceSurface = nullptr;
    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    D3D_CHECK(s.pMemorySurface->GetSurfaceDesc(&stDesc), k_szFile, 0);
    DDSURFACEDESC stNew{};
    stNew.dwSize = sizeof stNew;
    stNew.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    stNew.ddpfPixelFormat = stDesc.ddpfPixelFormat;
    stNew.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* p_stHalf = fn_p_stCreateSurface(stNew, stDesc.dwWidth / 2, stDesc.dwHeight / 2);
    DDSURFACEDESC stFrom, stTo;
    if (!p_stHalf || !fn_bLock(s.pMemorySurface, stFrom, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, false)) {
        if (p_stHalf) p_stHalf->Release();
        if (bHadDevice) D3D_fn_lCreateDeviceTexture(s);
        return;
    }
    if (!fn_bLock(p_stHalf, stTo, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT, false)) {
        s.pMemorySurface->Unlock(stFrom.lpSurface);
        p_stHalf->Release();
        if (bHadDevice) D3D_fn_lCreateDeviceTexture(s);
        return;
    }
    const uint32_t ulTexel = fn_ulTexelBytes(stDesc);
    // Takes the top left texel of each 2 x 2 block. Nothing is averaged, so palette indices and
    // key colours stay exact; a width of 7 gives 3, from columns 0, 2 and 4.
    for (uint32_t y = 0; y < stTo.dwHeight; ++y)
        for (uint32_t x = 0; x < stTo.dwWidth; ++x)
            std::memcpy(static_cast<uint8_t*>(stTo.lpSurface) + y * size_t(stTo.lPitch) + x * ulTexel,
                        static_cast<const uint8_t*>(stFrom.lpSurface) + (y * 2) * size_t(stFrom.lPitch) + (x * 2) * ulTexel,
                        ulTexel);
    s.pMemorySurface->Unlock(stFrom.lpSurface);
    p_stHalf->Unlock(stTo.lpSurface);
    if (s.pPalette) D3D_CHECK(p_stHalf->SetPalette(s.pPalette), k_szFile, 0);
    s.pMemorySurface->Release();
    s.pMemorySurface = p_stHalf;
    // The reduction doubles with each halving and stops at 8. A 64 x 64 picture in 16 bits goes
    // from 8192 bytes to 2048.
    fn_vSetSlotReduction(s, uint16_t(std::min(fn_uwSlotReduction(s) * 2, 8)));
    s.uwWidth = uint16_t(s.uwWidth / 2), s.uwHeight = uint16_t(s.uwHeight / 2);
    s.lSize /= 4;
    if (bHadDevice) D3D_fn_lCreateDeviceTexture(s);
}

// Goes back to the state before a format was chosen. Texture slots are not touched;
// D3D_fn_vReleaseTextureSurfaces frees their surfaces.
void fn_vClearTextures()
{
    g_ucTextureFormatMode = 255;
    g_ucOfferedFormats = 0;
    for (DDSURFACEDESC* p : {&g_ddTextureSurfaceDesc, &g_dd4444TextureSurfaceDesc, &g_dd565TextureSurfaceDesc,
                             &g_dd555TextureSurfaceDesc, &g_dd1555TextureSurfaceDesc, &g_dd8888TextureSurfaceDesc})
        fn_vResetDesc(*p);
}
