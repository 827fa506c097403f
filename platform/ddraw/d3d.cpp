// platform/ddraw/d3d.cpp — the Direct3D half of our software device: the
// Direct3D object and its device list, the device with its render states,
// viewports, materials and textures, and TL-vertex drawing on the shared
// rasteriser (the rules are in ddraw.h).
#include "ddraw_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "softraster.h"

namespace ddsw {

namespace {

// The rasteriser's texture memory: room for the textures of a race.
constexpr uint32_t k_ulResidentBytes = 4u << 20;

// Turns the driver's feature switches into capability bits on top of a base offered with every
// driver. bAlwaysDepthTest reaches beyond depth: it also adds the zero source factor and the one
// destination factor.
D3DPRIMCAPS fn_stPrimCaps(const tdstSwDDrawDriver& d)
{
    D3DPRIMCAPS st{};
    st.dwSize = sizeof st;
    st.dwRasterCaps = (d.bDither ? D3DPRASTERCAPS_DITHER : 0) | (d.bTableFog ? D3DPRASTERCAPS_FOGTABLE : 0);
    st.dwZCmpCaps = D3DPCMPCAPS_LESSEQUAL | (d.bEqualDepthTest ? D3DPCMPCAPS_EQUAL : 0) |
                    (d.bAlwaysDepthTest ? D3DPCMPCAPS_ALWAYS : 0);
    st.dwSrcBlendCaps = D3DPBLENDCAPS_ONE | (d.bAlphaBlendFactors ? D3DPBLENDCAPS_SRCALPHA : 0) |
                        ((d.bMultiplyFactors || d.bAlwaysDepthTest) ? D3DPBLENDCAPS_ZERO : 0);
    st.dwDestBlendCaps = D3DPBLENDCAPS_ZERO | (d.bAlphaBlendFactors ? D3DPBLENDCAPS_INVSRCALPHA : 0) |
                         (d.bMultiplyFactors ? D3DPBLENDCAPS_SRCCOLOR : 0) |
                         (d.bAlwaysDepthTest ? D3DPBLENDCAPS_ONE : 0);
    st.dwShadeCaps = (d.bGouraudAlpha ? D3DPSHADECAPS_ALPHAGOURAUDBLEND : 0) |
                     (d.bSpecular ? D3DPSHADECAPS_SPECULARFLATRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB : 0);
    st.dwTextureCaps = d.bSquareOnly ? D3DPTEXTURECAPS_SQUAREONLY : 0;
    st.dwTextureFilterCaps = D3DPTFILTERCAPS_NEAREST | (d.bLinearFilter ? D3DPTFILTERCAPS_LINEAR : 0);
    st.dwTextureBlendCaps = D3DPTBLENDCAPS_DECAL | (d.bModulate ? D3DPTBLENDCAPS_MODULATE : 0);
    return st;
}

// The hardware description of the driver's device (flags 0: a software one).
D3DDEVICEDESC fn_stHardwareDesc(const tdstSwDDrawDriver& d, bool bHardware)
{
    D3DDEVICEDESC st{};
    st.dwSize = sizeof st;
    // A software description carries only its size; dwFlags 0 is what tells it from a hardware
    // one.
    if (!bHardware) return st;
    st.dwFlags = 0x1 | (d.bLineCaps ? D3DDD_LINECAPS : 0);
    st.dpcTriCaps = fn_stPrimCaps(d);
    if (d.bLineCaps) st.dpcLineCaps = st.dpcTriCaps;
    st.dwMinTextureWidth = st.dwMinTextureHeight = d.ulMinTextureWidth;
    // 256 agrees with fn_vBindTexture, which samples longer sides down to 256 texels.
    st.dwMaxTextureWidth = st.dwMaxTextureHeight = 256;
    return st;
}

// Describes one SWDD_TEX_ bit as a pixel format. The brace lists end with the bit count and then
// the red, green, blue and alpha masks. fn_vBindTexture tells formats apart by these masks, so a
// change here must be matched there. A bit outside the list yields only dwSize.
DDPIXELFORMAT fn_stTextureFormat(uint32_t ulBit)
{
    DDPIXELFORMAT st{};
    st.dwSize = sizeof st;
    switch (ulBit) {
    case SWDD_TEX_PAL8: st.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8, st.dwRGBBitCount = 8; break;
    case SWDD_TEX_4444:
        st = {sizeof st, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
        break;
    case SWDD_TEX_565: st = {sizeof st, DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0}; break;
    case SWDD_TEX_555: st = {sizeof st, DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0}; break;
    case SWDD_TEX_1555:
        st = {sizeof st, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
        break;
    case SWDD_TEX_8888:
        st = {sizeof st, DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        break;
    }
    return st;
}

// Maps handles to materials as void*, cast back in Clear. It does not lock by itself: callers hold
// the state's mutex while they use the map.
std::map<DWORD, void*>& fn_rMaterials()
{
    return fn_rState().mapMaterials;
}

// Textures and materials draw their handles from this one counter. Both GetHandle methods call it
// with the mutex already held, so that mutex must let one thread lock it twice.
DWORD fn_ulNewHandle()
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    return g.ulNextHandle++;
}

// Holds the colour for viewport clears. It enters the handle map at the first GetHandle, and the
// map keeps a plain pointer without a reference, so fn_vDestroy must take the entry out or Clear
// would read a dead object.
struct tdstMaterial final : tdstCounted<IDirect3DMaterial2> {
    tdstMaterial() { ++fn_rState().lLive; }
    void fn_vDestroy() override
    {
        --fn_rState().lLive;
        std::lock_guard lock(fn_rState().mutex);
        if (ulHandle) fn_rMaterials().erase(ulHandle);
    }
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetMaterial(LPD3DMATERIAL p_st) override
    {
        // A non-zero result from fn_hFault becomes the method's own answer, before any state has
        // changed.
        if (HRESULT h = fn_hFault("IDirect3DMaterial2::SetMaterial")) return h;
        if (!p_st) return E_INVALIDARG;
        stMaterial = *p_st;
        return D3D_OK;
    }
    HRESULT GetHandle(IDirect3DDevice2*, D3DMATERIALHANDLE* p_ul) override
    {
        if (HRESULT h = fn_hFault("IDirect3DMaterial2::GetHandle")) return h;
        if (!p_ul) return E_INVALIDARG;
        std::lock_guard lock(fn_rState().mutex);
        // The handle is made once and then repeated, so a number already given to SetBackground
        // stays good.
        if (!ulHandle) {
            ulHandle = fn_ulNewHandle();
            fn_rMaterials()[ulHandle] = this;
        }
        *p_ul = ulHandle;
        return D3D_OK;
    }
    D3DMATERIAL stMaterial{};
    DWORD ulHandle = 0;
};

struct tdstViewport final : tdstCounted<IDirect3DViewport2> {
    tdstViewport() { ++fn_rState().lLive; }
    void fn_vDestroy() override { --fn_rState().lLive; }
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT SetViewport2(LPD3DVIEWPORT2 p_st) override
    {
        if (HRESULT h = fn_hFault("IDirect3DViewport2::SetViewport2")) return h;
        if (!p_st) return E_INVALIDARG;
        stData = *p_st;
        return D3D_OK;
    }
    HRESULT SetBackground(D3DMATERIALHANDLE ul) override
    {
        if (HRESULT h = fn_hFault("IDirect3DViewport2::SetBackground")) return h;
        // Only the number is kept. Clear looks it up each time, so a later SetMaterial shows in
        // the next clear, and a material that is gone counts as none.
        ulBackground = ul;
        return D3D_OK;
    }
    HRESULT Clear(DWORD dwCount, LPD3DRECT a_stRects, DWORD dwFlags) override;
    D3DVIEWPORT2 stData{};
    DWORD ulBackground = 0;
    tdstDevice* p_stDevice = nullptr; // the device it was added to
};

// A texture view of a surface. It holds a reference, so the pixels outlive the caller's own
// surface pointer; pixels, version and handle all live in the surface, not here.
struct tdstTexture final : tdstCounted<IDirect3DTexture2> {
    explicit tdstTexture(tdstSurface* p) : p_stSurface(p)
    {
        ++fn_rState().lLive;
        p->AddRef();
    }
    void fn_vDestroy() override
    {
        --fn_rState().lLive;
        p_stSurface->Release();
    }
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetHandle(IDirect3DDevice2*, D3DTEXTUREHANDLE* p_ul) override
    {
        if (HRESULT h = fn_hFault("IDirect3DTexture2::GetHandle")) return h;
        if (!p_ul) return E_INVALIDARG;
        std::lock_guard lock(fn_rState().mutex);
        // The handle belongs to the surface, so two texture objects made from one surface answer
        // the same number and share one place in the rasteriser's memory.
        if (!p_stSurface->ulTextureHandle) p_stSurface->ulTextureHandle = fn_ulNewHandle();
        *p_ul = p_stSurface->ulTextureHandle;
        return D3D_OK;
    }
    HRESULT Load(IDirect3DTexture2* p_vSource) override
    {
        if (HRESULT h = fn_hFault("IDirect3DTexture2::Load")) return h;
        auto* p_stFrom = static_cast<tdstTexture*>(p_vSource);
        if (!p_stFrom) return E_INVALIDARG;
        tdstSurface& s = *p_stSurface;
        const tdstSurface& f = *p_stFrom->p_stSurface;
        if (s.bLost || f.bLost) return DDERR_SURFACELOST;
        // Load copies bytes without converting or scaling, so both the memory size and the bits
        // per pixel must agree.
        if (s.a_ucMemory.size() != f.a_ucMemory.size() || s.stFormat.dwRGBBitCount != f.stFormat.dwRGBBitCount)
            return D3DERR_TEXTURE_LOAD_FAILED;
        // Drawing still under way is finished before the pixels are replaced.
        fn_vFinishDrawing();
        s.a_ucMemory = f.a_ucMemory;
        // The new version makes fn_vBindTexture send the texture again at its next use; without it
        // the rasteriser would go on drawing the old copy. Palette and colour key are not taken
        // from the source.
        ++s.ulVersion;
        return D3D_OK;
    }
    tdstSurface* p_stSurface;
};

} // namespace

// ---- the device -------------------------------------------------------------

struct tdstDevice final : tdstCounted<IDirect3DDevice2> {
    tdstDevice(int32_t lDriver, tdstSurface* p_stTarget, bool bHardware);
    void fn_vDestroy() override;
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetCaps(LPD3DDEVICEDESC p_stHardware, LPD3DDEVICEDESC p_stEmulation) override
    {
        if (HRESULT h = fn_hFault("IDirect3DDevice2::GetCaps")) return h;
        if (p_stHardware) *p_stHardware = fn_stHardwareDesc(fn_rDriver(lDriver), bHardware);
        if (p_stEmulation) *p_stEmulation = fn_stHardwareDesc(fn_rDriver(lDriver), false);
        return D3D_OK;
    }
    HRESULT AddViewport(IDirect3DViewport2* p_v) override
    {
        if (HRESULT h = fn_hFault("IDirect3DDevice2::AddViewport")) return h;
        auto* p = static_cast<tdstViewport*>(p_v);
        if (!p) return E_INVALIDARG;
        // The device holds a reference for each entry in its list, and fn_vDestroy gives them
        // back. The pointer from viewport to device is not counted, so fn_vDestroy must also clear
        // it.
        p->AddRef();
        p->p_stDevice = this;
        a_p_stViewports.push_back(p);
        return D3D_OK;
    }
    HRESULT SetCurrentViewport(IDirect3DViewport2* p_v) override
    {
        if (HRESULT h = fn_hFault("IDirect3DDevice2::SetCurrentViewport")) return h;
        if (std::find(a_p_stViewports.begin(), a_p_stViewports.end(), p_v) == a_p_stViewports.end())
            return E_INVALIDARG;
        p_stCurrent = static_cast<tdstViewport*>(p_v);
        return D3D_OK;
    }
    HRESULT BeginScene() override
    {
        fn_vLog("BeginScene");
        if (HRESULT h = fn_hFault("IDirect3DDevice2::BeginScene")) return h;
        // Only the pairing of the two calls is checked; drawing does not look at bInScene.
        if (bInScene) return D3DERR_SCENE_IN_SCENE;
        bInScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        fn_vLog("EndScene");
        if (HRESULT h = fn_hFault("IDirect3DDevice2::EndScene")) return h;
        if (!bInScene) return D3DERR_SCENE_NOT_IN_SCENE;
        bInScene = false;
        return D3D_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE e, DWORD ul) override
    {
        fn_vLog("SetRenderState(" + std::to_string(int(e)) + "," + std::to_string(ul) + ")");
        if (HRESULT h = fn_hFault("IDirect3DDevice2::SetRenderState")) return h;
        // State 0 and numbers past the table are refused. Values are stored raw and get their
        // meaning in fn_bSettle at the next draw, so the order in which states are set does not
        // matter.
        if (int(e) <= 0 || int(e) >= D3DRENDERSTATE_COUNT) return E_INVALIDARG;
        a_ulState[e] = ul;
        return D3D_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE eType, D3DVERTEXTYPE eVertex, LPVOID p_v, DWORD ulCount,
                          DWORD) override
    {
        fn_vLog("DrawPrimitive(" + std::to_string(int(eType)) + "," + std::to_string(ulCount) + ")");
        if (HRESULT h = fn_hFault("IDirect3DDevice2::DrawPrimitive")) return h;
        if (eVertex != D3DVT_TLVERTEX || !p_v) return E_INVALIDARG;
        // Builds the plain index list 0, 1, 2 and so on, so that both draw calls share fn_hDraw.
        std::vector<WORD> a_uw(ulCount);
        for (DWORD i = 0; i < ulCount; ++i) a_uw[i] = WORD(i);
        return fn_hDraw(eType, static_cast<const D3DTLVERTEX*>(p_v), ulCount, a_uw.data(), ulCount);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, D3DVERTEXTYPE eVertex, LPVOID p_v, DWORD ulVertices,
                                 LPWORD a_uwIndices, DWORD ulIndices, DWORD) override
    {
        fn_vLog("DrawIndexedPrimitive(" + std::to_string(int(eType)) + "," + std::to_string(ulIndices) + ")");
        if (HRESULT h = fn_hFault("IDirect3DDevice2::DrawIndexedPrimitive")) return h;
        if (eVertex != D3DVT_TLVERTEX || !p_v || !a_uwIndices) return E_INVALIDARG;
        return fn_hDraw(eType, static_cast<const D3DTLVERTEX*>(p_v), ulVertices, a_uwIndices, ulIndices);
    }
    HRESULT SetClipStatus(LPD3DCLIPSTATUS p_st) override
    {
        if (HRESULT h = fn_hFault("IDirect3DDevice2::SetClipStatus")) return h;
        return p_st ? D3D_OK : E_INVALIDARG;
    }
    HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK pfn, LPVOID p_vContext) override
    {
        if (HRESULT h = fn_hFault("IDirect3DDevice2::EnumTextureFormats")) return h;
        if (!pfn) return E_INVALIDARG;
        const uint32_t ulOffered = fn_rDriver(lDriver).ulTextureFormats;
        // Formats are reported in the order of their bits, lowest first, and SWDD_TEX_8888 ends
        // the walk: a format with a higher bit would never be offered. A cancel from the callback
        // still counts as success.
        for (uint32_t ulBit = 1; ulBit <= SWDD_TEX_8888; ulBit <<= 1) {
            if (!(ulOffered & ulBit)) continue;
            DDSURFACEDESC st{};
            st.dwSize = sizeof st;
            st.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
            st.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
            st.ddpfPixelFormat = fn_stTextureFormat(ulBit);
            if (pfn(&st, p_vContext) == D3DENUMRET_CANCEL) break;
        }
        return D3D_OK;
    }

    HRESULT fn_hDraw(D3DPRIMITIVETYPE eType, const D3DTLVERTEX* a_stVertex, DWORD ulVertices, const WORD* a_uwIndex,
                     DWORD ulIndices);
    bool fn_bSettle(tdstSrState& s);
    void fn_vBindTexture(tdstSurface& t, tdstSrState& s);
    tdstSrVertex fn_stVertex(const D3DTLVERTEX& v, DWORD ulFlatColor, DWORD ulFlatSpecular) const;
    void fn_vAimTarget();

    int32_t lDriver;
    bool bHardware;
    tdstSurface* p_stTarget;
    tdstSrRaster* p_stRaster = nullptr;
    std::vector<tdstViewport*> a_p_stViewports;
    tdstViewport* p_stCurrent = nullptr;
    bool bInScene = false;
    DWORD a_ulState[D3DRENDERSTATE_COUNT]{};
    // The textures the rasteriser holds, each at its own place in its
    // memory, so that switching between them copies nothing; the last one
    // bound, and the palette the rasteriser has.
    struct tdstResident {
        // Handle, texture version, palette and palette version together decide whether an entry is
        // still current.
        DWORD ulHandle;
        uint32_t ulVersion, ulPaletteVersion;
        const void* p_vPalette;
        // The place in texture memory. ulBytes is the room of the place, which can be more than
        // the present texture fills.
        uint32_t ulStart, ulBytes;
        int32_t lFormat, lLod, lAspect;
        float fScaleS, fScaleT;
        bool bAlpha, bKey;
        uint32_t ulKey;
    };
    std::vector<tdstResident> a_stResident;
    // The first free byte. It only moves up until the whole list is emptied, so a place given up
    // by a grown texture is not reused before then.
    uint32_t ulResidentEnd = 0;
    const void* p_vPaletteSent = nullptr;
    uint32_t ulPaletteSentVersion = 0;
    // Copies of the resident entry last bound. fn_bSettle and fn_stVertex read them, so they must
    // be set before any vertex is converted.
    int32_t lBoundFormat = 0, lBoundLod = 0, lBoundAspect = 0;
    float fBoundScaleS = 0, fBoundScaleT = 0;
    bool bBoundAlpha = false, bBoundKey = false;
    uint32_t ulBoundKey = 0, ulBoundStart = 0;
    // The addresses last given to the rasteriser, compared in fn_vAimTarget.
    uint16_t* p_uwAimedColor = nullptr;
    uint16_t* p_uwAimedDepth = nullptr;
};

tdstDevice::tdstDevice(int32_t lDriver, tdstSurface* p_stTarget, bool bHardware)
    : lDriver(lDriver), bHardware(bHardware), p_stTarget(p_stTarget)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    ++g.lLive;
    p_stTarget->AddRef();
    p_stRaster = fn_p_stSrCreate(1, k_ulResidentBytes);
    // Depth testing starts enabled only if a depth surface is attached when the device is made;
    // one attached later needs ZENABLE set by the caller.
    a_ulState[D3DRENDERSTATE_ZENABLE] = p_stTarget->p_stDepth ? 1 : 0;
    a_ulState[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    a_ulState[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    a_ulState[D3DRENDERSTATE_SHADEMODE] = D3DSHADE_GOURAUD;
    a_ulState[D3DRENDERSTATE_TEXTUREMAPBLEND] = D3DTBLEND_MODULATE;
    a_ulState[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    a_ulState[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    a_ulState[D3DRENDERSTATE_TEXTUREADDRESS] = D3DTADDRESS_WRAP;
    a_ulState[D3DRENDERSTATE_TEXTUREMAG] = D3DFILTER_NEAREST;
    a_ulState[D3DRENDERSTATE_TEXTUREMIN] = D3DFILTER_NEAREST;
    a_ulState[D3DRENDERSTATE_CULLMODE] = 3;
    g.a_p_stDevices.push_back(this);
    g.p_stLastDevice = this;
}

void tdstDevice::fn_vDestroy()
{
    tdstMachineState& g = fn_rState();
    // The lock keeps fn_vFinishDrawing from walking the device list while this device leaves it.
    std::lock_guard lock(g.mutex);
    --g.lLive;
    // The rasteriser goes first, because it was aimed at the target's memory and the target is
    // released last.
    fn_vSrDestroy(p_stRaster);
    p_stRaster = nullptr;
    std::erase(g.a_p_stDevices, this);
    if (g.p_stLastDevice == this) g.p_stLastDevice = nullptr;
    for (tdstViewport* p : a_p_stViewports) {
        // The viewport may live on with other owners; with no device its Clear answers
        // E_INVALIDARG instead of using a dead one.
        p->p_stDevice = nullptr;
        p->Release();
    }
    a_p_stViewports.clear();
    p_stTarget->Release();
}

void fn_vFinishDevice(tdstDevice* p_stDevice)
{
    if (p_stDevice && p_stDevice->p_stRaster) fn_vSrFinish(p_stDevice->p_stRaster);
}

void fn_vFinishDrawing()
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    // Waits for every live device, since any of them may be using the memory the caller is about
    // to touch.
    for (tdstDevice* p : g.a_p_stDevices) fn_vFinishDevice(p);
}

// The rasteriser draws into the target's memory as it is now (a flip moves
// the memory between surfaces).
void tdstDevice::fn_vAimTarget()
{
    tdstSurface* p_stDepth = p_stTarget->p_stDepth;
    uint16_t* p_uwColor = reinterpret_cast<uint16_t*>(p_stTarget->a_ucMemory.data());
    uint16_t* p_uwDepth = p_stDepth ? reinterpret_cast<uint16_t*>(p_stDepth->a_ucMemory.data()) : nullptr;
    // Comparing addresses is enough to notice a flip, because it brings other memory under the
    // same surface; unchanged addresses save setting the target before each draw.
    if (p_uwColor == p_uwAimedColor && p_uwDepth == p_uwAimedDepth) return;
    tdstSrTarget st;
    st.p_uwColor = p_uwColor;
    st.p_uwDepth = p_uwDepth;
    st.lWidth = int32_t(p_stTarget->ulWidth);
    st.lHeight = int32_t(p_stTarget->ulHeight);
    fn_vSrSetTarget(p_stRaster, st);
    p_uwAimedColor = p_uwColor, p_uwAimedDepth = p_uwDepth;
}

tdstSwDDrawPicture fn_stDeviceTarget(tdstDevice* p_stDevice, bool bDepth)
{
    tdstSwDDrawPicture st;
    if (!p_stDevice) return st;
    // Pending drawing must be complete before the pixels are copied, or the picture could miss the
    // last primitives.
    fn_vFinishDevice(p_stDevice);
    const tdstSurface* p = bDepth ? p_stDevice->p_stTarget->p_stDepth : p_stDevice->p_stTarget;
    if (!p) return st;
    st.lWidth = int32_t(p->ulWidth), st.lHeight = int32_t(p->ulHeight);
    // The copy takes two bytes a pixel and rows without gaps. Without a device or a depth surface
    // the picture keeps its default state.
    st.a_uwPixels.resize(size_t(p->ulWidth) * p->ulHeight);
    std::memcpy(st.a_uwPixels.data(), p->a_ucMemory.data(), st.a_uwPixels.size() * 2);
    return st;
}

HRESULT tdstViewport::Clear(DWORD dwCount, LPD3DRECT a_stRects, DWORD dwFlags)
{
    fn_vLog("Clear(" + std::to_string(dwFlags) + ")");
    if (HRESULT h = fn_hFault("IDirect3DViewport2::Clear")) return h;
    if (!p_stDevice || (dwCount && !a_stRects)) return E_INVALIDARG;
    tdstDevice& d = *p_stDevice;
    if (d.p_stTarget->bLost) return DDERR_SURFACELOST;
    d.fn_vAimTarget();
    uint16_t uwColor = 0;
    {
        std::lock_guard lock(fn_rState().mutex);
        // With no material behind the handle the clear colour stays 0, which is black.
        auto it = fn_rMaterials().find(ulBackground);
        if (it != fn_rMaterials().end()) {
            const D3DCOLORVALUE& c = static_cast<tdstMaterial*>(it->second)->stMaterial.diffuse;
            // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, and 1.7
            // gives 255.
            auto fn_l = [](float f) { return int(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
            uwColor = fn_uwSrPack565(fn_l(c.r), fn_l(c.g), fn_l(c.b));
            // A green mask of 0x3E0 marks a 555 target: red moves down one bit and green loses its
            // lowest bit, so 0xF800 becomes 0x7C00 and 0xFFFF becomes 0x7FFF.
            if (d.p_stTarget->stFormat.dwGBitMask == 0x3E0)
                uwColor = uint16_t(((uwColor >> 11) << 10) | (((uwColor >> 6) & 0x1F) << 5) | (uwColor & 0x1F));
        }
    }
    // Only the rectangles passed in are cleared; a count of 0 clears nothing, and the size from
    // SetViewport2 plays no part.
    for (DWORD i = 0; i < dwCount; ++i) {
        tdstSrState s{};
        s.lClipMinX = a_stRects[i].x1, s.lClipMinY = a_stRects[i].y1;
        s.lClipMaxX = a_stRects[i].x2, s.lClipMaxY = a_stRects[i].y2;
        s.bRgbMask = (dwFlags & D3DCLEAR_TARGET) ? 1 : 0;
        s.bDepthMask = (dwFlags & D3DCLEAR_ZBUFFER) ? 1 : 0;
        // 0xFFFF is the largest depth value, so after the clear any primitive passes a
        // less-or-equal test. The two masks in s decide whether colour, depth or both are written.
        fn_vSrClear(d.p_stRaster, s, uwColor, 0xFFFF);
    }
    return D3D_OK;
}

namespace {

// The smallest power of two that holds ul, as an exponent: 100 gives 7, 256 gives 8, and both 0
// and 1 give 0.
int32_t fn_lLog2Ceil(uint32_t ul)
{
    int32_t l = 0;
    while ((1u << l) < ul) ++l;
    return l;
}

// Translates a Direct3D blend factor into the rasteriser's; a value not listed falls back to one.
int32_t fn_lSrBlend(DWORD ul)
{
    switch (ul) {
    case D3DBLEND_ZERO: return SR_BLEND_ZERO;
    case D3DBLEND_ONE: return SR_BLEND_ONE;
    case D3DBLEND_SRCCOLOR: return SR_BLEND_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return SR_BLEND_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return SR_BLEND_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return SR_BLEND_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return SR_BLEND_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return SR_BLEND_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return SR_BLEND_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return SR_BLEND_ONE_MINUS_DST_COLOR;
    default: return SR_BLEND_ONE;
    }
}

// Multiplying by 17 repeats the four bits, so 0xA becomes 0xAA and 0xF becomes 0xFF. Alpha is
// dropped, as a colour key compares colour only.
uint32_t fn_ulExpand4444(uint16_t uw)
{
    const uint32_t r = (uw >> 8) & 0xF, g = (uw >> 4) & 0xF, b = uw & 0xF;
    return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

uint32_t fn_ulExpand565(uint16_t uw)
{
    int r, g, b;
    fn_vSrExpand565(uw, r, g, b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// Green grows from five to six bits by repeating its top bit at the bottom: 31 becomes 63 and 16
// becomes 33, so full white stays full white.
uint16_t fn_uw555To565(uint16_t uw)
{
    const uint16_t g5 = (uw >> 5) & 0x1F;
    return uint16_t(((uw >> 10) & 0x1F) << 11 | ((g5 << 1) | (g5 >> 4)) << 5 | (uw & 0x1F));
}

// The single alpha bit becomes 0 or 15, and each colour loses its lowest bit: 0xFC00, opaque red,
// becomes 0xFF00.
uint16_t fn_uw1555To4444(uint16_t uw)
{
    return uint16_t(((uw & 0x8000) ? 0xF000 : 0) | ((uw >> 11) & 0xF) << 8 | ((uw >> 6) & 0xF) << 4 | ((uw >> 1) & 0xF));
}

// Keeps the top four bits of each channel, so 0x80FF4020 becomes 0x8F42.
uint16_t fn_uw8888To4444(uint32_t ul)
{
    return uint16_t((ul >> 28) << 12 | ((ul >> 20) & 0xF) << 8 | ((ul >> 12) & 0xF) << 4 | ((ul >> 4) & 0xF));
}

} // namespace

// Hands the texture to the rasteriser in a form it reads, when it changed.
void tdstDevice::fn_vBindTexture(tdstSurface& t, tdstSrState& s)
{
    const auto* p_stPalette = static_cast<const tdstPalette*>(t.p_stPalette);
    const uint32_t ulPaletteVersion = p_stPalette ? p_stPalette->ulVersion : 0;
    auto it = std::find_if(a_stResident.begin(), a_stResident.end(),
                           [&](const tdstResident& r) { return r.ulHandle == t.ulTextureHandle; });
    // A changed palette also counts as stale, though the indices are the same, because the entry's
    // colour key is worked out from the palette.
    if (it == a_stResident.end() || it->ulVersion != t.ulVersion || it->ulPaletteVersion != ulPaletteVersion ||
        it->p_vPalette != p_stPalette) {
        tdstResident r{};
        r.ulHandle = t.ulTextureHandle, r.ulVersion = t.ulVersion;
        r.ulPaletteVersion = ulPaletteVersion, r.p_vPalette = p_stPalette;
        const DDPIXELFORMAT& f = t.stFormat;
        const bool bPal = (f.dwFlags & DDPF_PALETTEINDEXED8) != 0;
        const bool b32 = f.dwRGBBitCount == 32;
        const bool b555 = f.dwRGBBitCount == 16 && f.dwGBitMask == 0x3E0;
        const bool b1555 = b555 && (f.dwRGBAlphaBitMask & 0x8000);
        const bool b4444 = f.dwRGBBitCount == 16 && f.dwGBitMask == 0xF0;
        // The rasteriser is given three forms: palettised stays 8-bit, everything with alpha
        // becomes 4444, and the rest becomes 565, with plain 555 converted on the way.
        r.lFormat = bPal ? SR_TEXFMT_P_8 : (b32 || b1555 || b4444) ? SR_TEXFMT_ARGB_4444 : SR_TEXFMT_RGB_565;
        r.bAlpha = r.lFormat == SR_TEXFMT_ARGB_4444;
        // Power-of-two sides, at most 256 and 8:1.
        int32_t lW = std::min(fn_lLog2Ceil(t.ulWidth), 8), lH = std::min(fn_lLog2Ceil(t.ulHeight), 8);
        // The shorter side is raised until the ratio is at most 8:1. A 256 by 16 texture has
        // exponents 8 and 4, so the height goes to 5, which is 32 rows.
        if (lW - lH > 3) lH = lW - 3;
        if (lH - lW > 3) lW = lH - 3;
        const uint32_t ulW = 1u << lW, ulH = 1u << lH;
        r.lLod = std::max(lW, lH);
        r.lAspect = lW - lH;
        // Texture coordinates run to 256 along the longer side whatever the real size: 128 by 64
        // gives scales of 256 and 128. fn_stVertex multiplies tu and tv by these.
        r.fScaleS = 256.0f * float(ulW) / float(1 << r.lLod);
        r.fScaleT = 256.0f * float(ulH) / float(1 << r.lLod);
        const uint32_t ulTexel = bPal ? 1 : 2;
        std::vector<uint8_t> a_uc(size_t(ulW) * ulH * ulTexel);
        for (uint32_t y = 0; y < ulH; ++y) {
            // Picks the nearest source row at or before the scaled position, so the result stays
            // inside the source: for 100 rows stretched to 128, row 127 reads 127 * 100 / 128 =
            // 99.
            const uint32_t ulSy = uint32_t(uint64_t(y) * t.ulHeight / ulH);
            for (uint32_t x = 0; x < ulW; ++x) {
                const uint32_t ulSx = uint32_t(uint64_t(x) * t.ulWidth / ulW);
                const size_t i = size_t(ulSy) * t.ulWidth + ulSx, o = size_t(y) * ulW + x;
                if (bPal) {
                    a_uc[o] = t.a_ucMemory[i];
                    continue;
                }
                uint16_t uw;
                if (b32) {
                    uint32_t ul;
                    std::memcpy(&ul, &t.a_ucMemory[i * 4], 4);
                    uw = fn_uw8888To4444(ul);
                } else {
                    std::memcpy(&uw, &t.a_ucMemory[i * 2], 2);
                    if (b1555) uw = fn_uw1555To4444(uw);
                    else if (b555) uw = fn_uw555To565(uw);
                }
                std::memcpy(&a_uc[o * 2], &uw, 2);
            }
        }
        // Its old place when it still fits there, else the end of the
        // others; with the memory full every texture goes and comes back
        // when next used.
        r.ulBytes = uint32_t(a_uc.size());
        if (it != a_stResident.end() && it->ulBytes >= r.ulBytes) {
            // The place keeps its old size even when the new image is smaller, so a later larger
            // one can still fit without moving.
            r.ulStart = it->ulStart, r.ulBytes = it->ulBytes;
        } else {
            if (it != a_stResident.end()) a_stResident.erase(it);
            // A 256 by 256 texture at two bytes a texel takes 131072 bytes, so 32 of them fill the
            // 4 MiB and the next one empties the list and starts at 0 again.
            if (ulResidentEnd + r.ulBytes > k_ulResidentBytes) a_stResident.clear(), ulResidentEnd = 0;
            r.ulStart = ulResidentEnd;
            // The end is rounded up to a multiple of 8: a 2 by 2 palettised texture fills 4 bytes
            // but moves it by 8.
            ulResidentEnd += (r.ulBytes + 7u) & ~7u;
        }
        fn_bSrDownload(p_stRaster, 0, r.ulStart, a_uc.data(), uint32_t(a_uc.size()));
        // The key as the rasteriser will see the keyed texels.
        r.bKey = t.bKey;
        // The key goes through the same conversion as the texels, or it would no longer match
        // them. A 1555 key of 0x7C1F becomes 0x0F0F and then 0xFF00FF. For a palettised texture
        // the low byte of the key picks a palette entry.
        if (bPal) r.ulKey = p_stPalette ? ((p_stPalette->a_stEntry[t.ulKey & 0xFF].peRed << 16) |
                                           (p_stPalette->a_stEntry[t.ulKey & 0xFF].peGreen << 8) |
                                           p_stPalette->a_stEntry[t.ulKey & 0xFF].peBlue)
                                        : 0;
        else if (b32) r.ulKey = fn_ulExpand4444(fn_uw8888To4444(t.ulKey));
        else if (b1555) r.ulKey = fn_ulExpand4444(fn_uw1555To4444(uint16_t(t.ulKey)));
        else if (b4444) r.ulKey = fn_ulExpand4444(uint16_t(t.ulKey));
        else if (b555) r.ulKey = fn_ulExpand565(fn_uw555To565(uint16_t(t.ulKey)));
        else r.ulKey = fn_ulExpand565(uint16_t(t.ulKey));
        // Searched again because the erase or clear above may have invalidated the iterator.
        it = std::find_if(a_stResident.begin(), a_stResident.end(),
                          [&](const tdstResident& e) { return e.ulHandle == t.ulTextureHandle; });
        if (it != a_stResident.end()) *it = r;
        else it = a_stResident.insert(a_stResident.end(), r);
    }
    const tdstResident& r = *it;
    // One palette table for all palettised textures: sent when another is wanted.
    if (r.lFormat == SR_TEXFMT_P_8 && p_stPalette &&
        (p_vPaletteSent != p_stPalette || ulPaletteSentVersion != ulPaletteVersion)) {
        uint32_t a_ul[256];
        for (int i = 0; i < 256; ++i) {
            const PALETTEENTRY& e = p_stPalette->a_stEntry[i];
            a_ul[i] = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
        }
        // Sent separately from the texels, since switching between two resident textures with
        // different palettes needs a new table but no new download.
        fn_vSrPalette(p_stRaster, a_ul, 0, 255);
        p_vPaletteSent = p_stPalette, ulPaletteSentVersion = ulPaletteVersion;
    }
    lBoundFormat = r.lFormat, lBoundLod = r.lLod, lBoundAspect = r.lAspect;
    fBoundScaleS = r.fScaleS, fBoundScaleT = r.fScaleT;
    bBoundAlpha = r.bAlpha, bBoundKey = r.bKey, ulBoundKey = r.ulKey, ulBoundStart = r.ulStart;
    tdstSrTmuState& u = s.a_stTmu[0];
    // The texture unit passes its own texel on unchanged; mixing with the vertex colour is left to
    // the combiners set in fn_bSettle.
    u.lRgbFunction = SR_FUNC_LOCAL, u.lRgbFactor = SR_FACTOR_ZERO;
    u.lAlphaFunction = SR_FUNC_LOCAL, u.lAlphaFactor = SR_FACTOR_ZERO;
    const bool bLinear = a_ulState[D3DRENDERSTATE_TEXTUREMAG] == D3DFILTER_LINEAR;
    u.lMagFilter = bLinear ? SR_FILTER_BILINEAR : SR_FILTER_POINT;
    u.lMinFilter = a_ulState[D3DRENDERSTATE_TEXTUREMIN] == D3DFILTER_LINEAR ? SR_FILTER_BILINEAR : SR_FILTER_POINT;
    const int32_t lClamp = a_ulState[D3DRENDERSTATE_TEXTUREADDRESS] == D3DTADDRESS_CLAMP ? SR_CLAMP_CLAMP : SR_CLAMP_WRAP;
    u.lClampS = u.lClampT = lClamp;
    u.lMipMapMode = SR_MIPMAP_DISABLE;
    u.bSource = 1;
    u.ulStart = ulBoundStart;
    // Both ends of the level range are the same, as only one image is downloaded and there are no
    // mip levels.
    u.lSmallLod = u.lLargeLod = lBoundLod;
    u.lAspect = lBoundAspect;
    u.lFormat = lBoundFormat;
    // Keying needs both the render state and a key on the texture itself.
    if (a_ulState[D3DRENDERSTATE_COLORKEYENABLE] && bBoundKey) {
        s.lChromakeyMode = SR_CHROMAKEY_ENABLE;
        s.ulChromakeyValue = ulBoundKey;
    }
}

// The state of the next primitive; false when its texture cannot be read.
bool tdstDevice::fn_bSettle(tdstSrState& s)
{
    // Starts from a zeroed state for each draw call, so nothing carries over from the previous one
    // except through a_ulState and the bound texture fields.
    s = tdstSrState{};
    const DWORD* a = a_ulState;
    tdstSurface* p_stTexture = fn_p_stSurfaceOfHandle(a[D3DRENDERSTATE_TEXTUREHANDLE]);
    const tdstSrCombine stIterated{SR_FUNC_LOCAL, SR_FACTOR_ZERO, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
    s.stColor = s.stAlpha = stIterated;
    // An unknown handle or a lost surface does not stop the draw: the primitive appears in its
    // vertex colours alone.
    if (p_stTexture && !p_stTexture->bLost) {
        fn_vBindTexture(*p_stTexture, s);
        const tdstSrCombine stTexture{SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
        if (a[D3DRENDERSTATE_TEXTUREMAPBLEND] == D3DTBLEND_DECAL) {
            s.stColor = s.stAlpha = stTexture;
        } else {
            // Modulate multiplies texel and vertex colour. Alpha is not multiplied: it comes from
            // the texture when its format has alpha, otherwise from the vertices.
            s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
            if (bBoundAlpha) s.stAlpha = stTexture;
        }
    }
    if (a[D3DRENDERSTATE_ALPHABLENDENABLE]) {
        s.a_lBlend[0] = fn_lSrBlend(a[D3DRENDERSTATE_SRCBLEND]);
        s.a_lBlend[1] = fn_lSrBlend(a[D3DRENDERSTATE_DESTBLEND]);
    } else {
        s.a_lBlend[0] = SR_BLEND_ONE, s.a_lBlend[1] = SR_BLEND_ZERO;
    }
    s.a_lBlend[2] = SR_BLEND_ONE, s.a_lBlend[3] = SR_BLEND_ZERO;
    const bool bDepth = a[D3DRENDERSTATE_ZENABLE] != 0;
    // Depth is ranked by w, which the rasteriser gets through the vertex's rhw; fn_stVertex does
    // not pass sz on.
    s.lDepthMode = bDepth ? SR_DEPTH_WBUFFER : SR_DEPTH_DISABLE;
    const DWORD ulFunction = a[D3DRENDERSTATE_ZFUNC];
    // Direct3D counts its comparisons from 1 and the rasteriser from 0, so D3DCMP_LESSEQUAL, 4,
    // becomes 3. Values outside 1 to 8 pass always.
    s.lDepthFunction = ulFunction >= 1 && ulFunction <= 8 ? int32_t(ulFunction) - 1 : SR_CMP_ALWAYS;
    // Switching the depth test off also stops depth writes, whatever ZWRITEENABLE says.
    s.bDepthMask = bDepth && a[D3DRENDERSTATE_ZWRITEENABLE] ? 1 : 0;
    s.bRgbMask = 1;
    s.lClipMaxX = int32_t(p_stTarget->ulWidth), s.lClipMaxY = int32_t(p_stTarget->ulHeight);
    // Both windings are drawn. The strip loop in fn_hDraw relies on this, as it does not swap the
    // corners of every other triangle.
    s.lCullMode = SR_CULL_DISABLE;
    const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
    // Must come after the blend factors are chosen, because stippling replaces blending: pixels
    // are written whole.
    if (d.bStippledAlpha && a[D3DRENDERSTATE_STIPPLEDALPHA]) {
        s.bStippledAlpha = 1;
        s.a_lBlend[0] = SR_BLEND_ONE, s.a_lBlend[1] = SR_BLEND_ZERO;
    }
    // A driver without table fog takes the fog amount from each vertex, which fn_stVertex fills
    // from the specular alpha.
    if (a[D3DRENDERSTATE_FOGENABLE] && !d.bTableFog) {
        s.lFogMode = SR_FOG_PER_VERTEX;
        s.ulFogColor = a[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
    }
    if (a[D3DRENDERSTATE_FOGENABLE] && a[D3DRENDERSTATE_FOGTABLEMODE] == D3DFOG_LINEAR && d.bTableFog) {
        float fStart, fEnd;
        // The states hold the bit pattern of a float in a DWORD, so the bits are copied; a cast
        // would convert the integer value instead.
        std::memcpy(&fStart, &a[D3DRENDERSTATE_FOGTABLESTART], 4);
        std::memcpy(&fEnd, &a[D3DRENDERSTATE_FOGTABLEEND], 4);
        s.lFogMode = SR_FOG_WITH_TABLE_ON_Q;
        s.ulFogColor = a[D3DRENDERSTATE_FOGCOLOR] & 0xFFFFFF;
        for (int32_t i = 0; i < SR_FOG_TABLE_SIZE; ++i) {
            const double w = fn_dSrFogIndexToW(i);
            // Fog rises in a line from start to end: with start 10 and end 110, w 60 gives 0.5,
            // stored as 128. When end is not above start, the fog switches on fully at end, which
            // also avoids dividing by zero.
            const double f = fEnd > fStart ? std::clamp((w - fStart) / (double(fEnd) - fStart), 0.0, 1.0)
                                           : (w >= fEnd ? 1.0 : 0.0);
            s.a_ucFogTable[i] = uint8_t(std::lround(f * 255.0));
        }
    }
    return true;
}

// Colour and specular come in separately from v, so that under flat shading fn_hDraw can pass
// those of another vertex while position and texture coordinates stay v's own.
tdstSrVertex tdstDevice::fn_stVertex(const D3DTLVERTEX& v, DWORD ulColor, DWORD ulSpecular) const
{
    tdstSrVertex st{};
    st.x = v.sx, st.y = v.sy;
    st.q = v.rhw;
    float r = float((ulColor >> 16) & 0xFF), g = float((ulColor >> 8) & 0xFF), b = float(ulColor & 0xFF);
    // The rasteriser vertex has no specular colour, so the highlight is added here and capped at
    // 255. It is therefore added before texturing.
    if (a_ulState[D3DRENDERSTATE_SPECULARENABLE]) {
        r = std::min(255.0f, r + float((ulSpecular >> 16) & 0xFF));
        g = std::min(255.0f, g + float((ulSpecular >> 8) & 0xFF));
        b = std::min(255.0f, b + float(ulSpecular & 0xFF));
    }
    st.r = r, st.g = g, st.b = b, st.a = float(ulColor >> 24);
    // Direct3D stores 255 for no fog and 0 for full fog; the rasteriser counts the other way, so
    // 255 becomes 0.
    st.f = float(255 - (v.specular >> 24)); // fog is per vertex even when flat
    // Coordinates are multiplied by rhw so they interpolate in perspective; dividing by q0
    // restores them. With tu 0.5, scale 256 and rhw 0.25, s0 is 32, and 32 / 0.25 is 128.
    st.s0 = v.tu * fBoundScaleS * v.rhw;
    st.t0 = v.tv * fBoundScaleT * v.rhw;
    st.q0 = v.rhw;
    return st;
}

HRESULT tdstDevice::fn_hDraw(D3DPRIMITIVETYPE eType, const D3DTLVERTEX* a_st, DWORD ulVertices, const WORD* a_uw,
                             DWORD ulIndices)
{
    if (p_stTarget->bLost) return DDERR_SURFACELOST;
    // All indices are checked before anything is drawn, so a bad one leaves the target untouched.
    for (DWORD i = 0; i < ulIndices; ++i)
        if (a_uw[i] >= ulVertices) return E_INVALIDARG;
    fn_vAimTarget();
    tdstSrState s;
    // Must run before the first fn_stAt, since binding the texture sets the scales that
    // fn_stVertex uses.
    fn_bSettle(s);
    const bool bFlat = a_ulState[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    // Under flat shading the vertex at position lFirst in the index list gives its colour to the
    // whole primitive.
    auto fn_stAt = [&](DWORD i, DWORD lFirst) {
        const D3DTLVERTEX& v = a_st[a_uw[i]];
        const D3DTLVERTEX& f = a_st[a_uw[lFirst]];
        return fn_stVertex(v, bFlat ? f.color : v.color, bFlat ? f.specular : v.specular);
    };
    switch (eType) {
    case D3DPT_TRIANGLELIST:
        // Adding to i rather than subtracting from the unsigned count keeps short lists from
        // wrapping round. Leftover indices are ignored: 7 indices make 2 triangles.
        for (DWORD i = 0; i + 2 < ulIndices; i += 3)
            fn_vSrDrawTriangle(p_stRaster, s, fn_stAt(i, i), fn_stAt(i + 1, i), fn_stAt(i + 2, i));
        break;
    case D3DPT_TRIANGLESTRIP:
        for (DWORD i = 0; i + 2 < ulIndices; ++i)
            fn_vSrDrawTriangle(p_stRaster, s, fn_stAt(i, i), fn_stAt(i + 1, i), fn_stAt(i + 2, i));
        break;
    case D3DPT_TRIANGLEFAN:
        // Each triangle joins the first vertex to the edge from i to i + 1, so 5 indices make 3
        // triangles. The flat colour comes from vertex i, not from the shared first vertex, or the
        // whole fan would have one colour.
        for (DWORD i = 1; i + 1 < ulIndices; ++i)
            fn_vSrDrawTriangle(p_stRaster, s, fn_stAt(0, i), fn_stAt(i, i), fn_stAt(i + 1, i));
        break;
    case D3DPT_LINELIST:
        for (DWORD i = 0; i + 1 < ulIndices; i += 2) fn_vSrDrawLine(p_stRaster, s, fn_stAt(i, i), fn_stAt(i + 1, i));
        break;
    case D3DPT_LINESTRIP:
        for (DWORD i = 0; i + 1 < ulIndices; ++i) fn_vSrDrawLine(p_stRaster, s, fn_stAt(i, i), fn_stAt(i + 1, i));
        break;
    case D3DPT_POINTLIST:
        for (DWORD i = 0; i < ulIndices; ++i) fn_vSrDrawPoint(p_stRaster, s, fn_stAt(i, i));
        break;
    default: return E_INVALIDARG;
    }
    return D3D_OK;
}

// ---- the Direct3D object ----------------------------------------------------

namespace {

struct tdstDirect3D final : tdstCounted<IDirect3D2> {
    explicit tdstDirect3D(int32_t lDriver) : lDriver(lDriver) { ++fn_rState().lLive; }
    void fn_vDestroy() override { --fn_rState().lLive; }
    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        if (ppv) *ppv = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK pfn, LPVOID p_vContext) override
    {
        if (HRESULT h = fn_hFault("IDirect3D2::EnumDevices")) return h;
        if (!pfn) return E_INVALIDARG;
        const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
        // The software rasteriser first, then the card's own device.
        GUID stRgb = IID_IDirect3DRGBDevice, stHal = IID_IDirect3DHALDevice;
        char szRgb[] = "RGB Emulation", szHal[] = "Direct3D HAL";
        D3DDEVICEDESC stNone = fn_stHardwareDesc(d, false), stEmulated = fn_stHardwareDesc(d, true);
        // The software device puts its abilities in the emulation description and leaves the
        // hardware one empty; the card's device below does the reverse. A cancel here ends the
        // enumeration with success.
        if (pfn(&stRgb, szRgb, szRgb, &stNone, &stEmulated, p_vContext) == D3DENUMRET_CANCEL) return D3D_OK;
        if (d.bHardwareDevice) {
            D3DDEVICEDESC stHardware = fn_stHardwareDesc(d, true), stEmpty = fn_stHardwareDesc(d, false);
            pfn(&stHal, szHal, szHal, &stHardware, &stEmpty, p_vContext);
        }
        return D3D_OK;
    }
    HRESULT CreateDevice(REFCLSID rclsid, IDirectDrawSurface* p_vTarget, IDirect3DDevice2** pp) override
    {
        if (!pp || !p_vTarget) return E_INVALIDARG;
        *pp = nullptr;
        // The out pointer is already null at this point, so a caller never finds an old value
        // after a failure.
        if (HRESULT h = fn_hFault("IDirect3D2::CreateDevice")) return h;
        auto* p_stTarget = static_cast<tdstSurface*>(p_vTarget);
        // The target must be 16-bit, because fn_vAimTarget hands its memory to the rasteriser as
        // uint16_t pixels.
        if (!(p_stTarget->ulCaps & DDSCAPS_3DDEVICE) || p_stTarget->stFormat.dwRGBBitCount != 16) return E_INVALIDARG;
        const bool bHal = rclsid == IID_IDirect3DHALDevice;
        // The hardware device is refused for the same drivers whose EnumDevices does not list it.
        if (bHal && !fn_rDriver(lDriver).bHardwareDevice) return E_NOINTERFACE;
        if (!bHal && !(rclsid == IID_IDirect3DRGBDevice)) return E_NOINTERFACE;
        *pp = new tdstDevice(lDriver, p_stTarget, bHal);
        return D3D_OK;
    }
    HRESULT CreateViewport(IDirect3DViewport2** pp, IUnknownDm*) override
    {
        if (!pp) return E_INVALIDARG;
        *pp = nullptr;
        if (HRESULT h = fn_hFault("IDirect3D2::CreateViewport")) return h;
        *pp = new tdstViewport;
        return D3D_OK;
    }
    HRESULT CreateMaterial(IDirect3DMaterial2** pp, IUnknownDm*) override
    {
        if (!pp) return E_INVALIDARG;
        *pp = nullptr;
        if (HRESULT h = fn_hFault("IDirect3D2::CreateMaterial")) return h;
        *pp = new tdstMaterial;
        return D3D_OK;
    }
    int32_t lDriver;
};

} // namespace

IDirect3D2* fn_p_stCreateDirect3D(int32_t lDriver)
{
    return new tdstDirect3D(lDriver);
}

// The texture takes its own reference on the surface, so the caller keeps the one it has.
IDirect3DTexture2* fn_p_stCreateTexture(tdstSurface* p_stSurface)
{
    return new tdstTexture(p_stSurface);
}

} // namespace ddsw
