// platform/ddraw/ddraw.cpp — the DirectDraw half of our software device:
// drivers from the machine profile, the DirectDraw object, surfaces with
// their memory accounted per driver, palettes, clippers, flips and blits
// shown through the host, and the built-in module "DDRAW.DLL".
#include "ddraw_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "exports.h"
#include "host_backend.h"
#include "win32_module.h"
#include "win32_user.h"

// Implements a DirectDraw driver set in plain memory, with one shared machine state behind every
// object. DirectDrawCreate picks a driver, the resulting object creates surfaces, and each surface
// is charged to its driver's local or non-local counter, though its pixels sit in an ordinary byte
// vector. Many calls first ask fn_hFault for a planned failure, so a test can make them fail on
// demand. Flip, and Blt onto a primary surface, finish pending drawing, change the pixels and then
// hand the picture to the host. Each surface registers itself in the state when constructed and
// leaves it in fn_vDestroy. A static object at the end installs the default machine before it
// registers the module.
const GUID IID_IDirectDraw2 = {0x444D0002, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectDraw4 = {0x444D0004, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirect3D2 = {0x444D0032, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectDrawSurface3 = {0x444D0053, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirectDrawSurface4 = {0x444D0054, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirect3DTexture2 = {0x444D0072, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirect3DHALDevice = {0x444D00D1, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirect3DMMXDevice = {0x444D00D2, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};
const GUID IID_IDirect3DRGBDevice = {0x444D00D3, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0}};

namespace ddsw {

// The state is built on the first call, so the static registration object at the end of the file
// can already use it while the library is loading. What that object's constructor builds here is
// also destroyed after it.
tdstMachineState& fn_rState()
{
    // Ours to the library's end: it goes when the library is unloaded.
    static tdstMachineState s_st;
    return s_st;
}

// DD_OK means no failure is planned and the caller carries on; any other value is returned by the
// caller as its own result. Entries are searched in the order they were added, so two plans for
// one call are used up one after the other. With lTimes 2 the first two calls fail, the second
// removes the entry, and the third gets DD_OK.
HRESULT fn_hFault(const char* szCall)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    for (auto it = g.a_stFaults.begin(); it != g.a_stFaults.end(); ++it) {
        if (it->szCall != szCall) continue;
        // The result is copied out first because the erase below destroys the entry.
        const HRESULT h = it->hResult;
        // Only a positive count runs down. A negative one stays in force until the list is
        // cleared.
        if (it->lTimes > 0 && --it->lTimes == 0) g.a_stFaults.erase(it);
        return h;
    }
    return DD_OK;
}

void fn_vLog(const std::string& szLine)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    // Lines are dropped while logging is off, so turning it on later doesn't bring back earlier
    // calls.
    if (g.bLog) g.a_szLog.push_back(szLine);
}

// A number outside the list yields a default-constructed driver, so callers can read fields
// without a check. Otherwise the reference points into the current machine and must not be held
// across fn_vSwDDrawSetMachine, which replaces the list.
const tdstSwDDrawDriver& fn_rDriver(int32_t lDriver)
{
    static const tdstSwDDrawDriver s_stNone{};
    const auto& a = fn_rState().stMachine.a_stDrivers;
    return lDriver >= 0 && size_t(lDriver) < a.size() ? a[size_t(lDriver)] : s_stNone;
}

// The green mask differs between the two layouts, 0x3E0 for 5-5-5 and 0x7E0 for 5-6-5, and the
// presenting code tests exactly that value to tell them apart. Changing it here means changing
// those tests too.
DDPIXELFORMAT fn_stFormat16(bool b555)
{
    DDPIXELFORMAT st{};
    st.dwSize = sizeof st;
    st.dwFlags = DDPF_RGB;
    st.dwRGBBitCount = 16;
    st.dwRBitMask = b555 ? 0x7C00 : 0xF800;
    st.dwGBitMask = b555 ? 0x3E0 : 0x7E0;
    st.dwBBitMask = 0x1F;
    return st;
}

// Returns a plain pointer with no reference added, and the lock is already released when the
// caller gets it.
tdstSurface* fn_p_stSurfaceOfHandle(DWORD ulHandle)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    // Zero is refused before the search, so a surface whose handle is zero can't be matched by it.
    if (ulHandle == 0) return nullptr;
    for (tdstSurface* p : g.a_p_stSurfaces)
        if (p->ulTextureHandle == ulHandle) return p;
    return nullptr;
}

namespace {

// The GUID is computed from the driver's place in the list, so none has to be stored: driver 2
// gets 0x444D1002 with a last byte of 2. DirectDrawCreate rebuilds the same value to compare, so
// reordering the drivers changes their GUIDs.
GUID fn_stDriverGuid(int32_t lDriver)
{
    return GUID{0x444D1000u + uint32_t(lDriver), 0x5744, 0x4444, {0, 0, 0, 0, 0, 0, 0, uint8_t(lDriver)}};
}

// A driver's own mode list replaces the built-in 16-bit modes completely; the two are not merged.
std::vector<tdstSwDDrawMode> fn_a_stModes(const tdstSwDDrawDriver& d)
{
    if (!d.a_stModes.empty()) return d.a_stModes;
    return {{512, 384, 16}, {640, 400, 16}, {640, 480, 16}, {800, 600, 16},
            {1024, 768, 16}, {1280, 1024, 16}, {1600, 1200, 16}};
}

// Takes ulBytes of the driver's memory of that kind; false when short.
bool fn_bTake(int32_t lDriver, eMemory eKind, uint32_t ulBytes)
{
    tdstMachineState& g = fn_rState();
    const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
    // System memory has no limit and no counter, and this test has to come before the code below,
    // which treats whatever is not Local as NonLocal.
    if (eKind == eMemory::System) return true;
    uint32_t& ulUsed = eKind == eMemory::Local ? g.a_ulLocalUsed[size_t(lDriver)] : g.a_ulNonLocalUsed[size_t(lDriver)];
    // Without bNonLocalCaps the total is zero, so a non-local request fails even if the profile
    // gives a size.
    const uint32_t ulTotal = eKind == eMemory::Local ? d.ulLocalBytes : (d.bNonLocalCaps ? d.ulNonLocalBytes : 0);
    // The sum is made in 64 bits so it can't wrap. In 32 bits, 0xFFFFFFF0 used plus 0x20 asked
    // would come to 0x10 and look as if it fitted.
    if (uint64_t(ulUsed) + ulBytes > ulTotal) return false;
    ulUsed += ulBytes;
    return true;
}

// Counterpart of fn_bTake; the kind must be the one the bytes were taken from.
void fn_vGive(int32_t lDriver, eMemory eKind, uint32_t ulBytes)
{
    tdstMachineState& g = fn_rState();
    // A surface can outlive the machine it was made on. If the new machine has fewer drivers, its
    // number has no counter any more and there is nothing to give back.
    if (eKind == eMemory::System || size_t(lDriver) >= g.a_ulLocalUsed.size()) return;
    uint32_t& ulUsed = eKind == eMemory::Local ? g.a_ulLocalUsed[size_t(lDriver)] : g.a_ulNonLocalUsed[size_t(lDriver)];
    // The subtraction stops at zero, so a counter can't wrap round to a huge used amount.
    ulUsed -= std::min(ulUsed, ulBytes);
}

// Where a surface with these capabilities may live, in order of trial.
std::vector<eMemory> fn_a_eKinds(DWORD ulCaps)
{
    // The first matching flag decides, so DDSCAPS_SYSTEMMEMORY wins even when a video memory flag
    // is set too. A list of one entry means there is no fallback: when that memory is full,
    // placing the surface fails.
    if (ulCaps & DDSCAPS_SYSTEMMEMORY) return {eMemory::System};
    if (ulCaps & DDSCAPS_NONLOCALVIDMEM) return {eMemory::NonLocal};
    if (ulCaps & DDSCAPS_LOCALVIDMEM) return {eMemory::Local};
    if (ulCaps & DDSCAPS_VIDEOMEMORY) {
        // Textures may go to non-local memory when the card has it.
        if (ulCaps & DDSCAPS_TEXTURE) return {eMemory::Local, eMemory::NonLocal};
        return {eMemory::Local};
    }
    // DirectDraw's choice: video memory first, then system memory.
    return {eMemory::Local, eMemory::NonLocal, eMemory::System};
}

// Charges the first kind with enough room and records it in eKind, which fn_vGive later needs to
// credit the same counter. A 256 by 256 texture at 16 bits needs 131072 bytes; with
// DDSCAPS_VIDEOMEMORY and only 100000 local bytes left, it goes to non-local memory if that has
// room. On failure nothing has been charged.
bool fn_bPlace(tdstSurface& s, DWORD ulCaps)
{
    for (eMemory e : fn_a_eKinds(ulCaps))
        if (fn_bTake(s.lDriver, e, s.ulBytes)) {
            s.eKind = e;
            return true;
        }
    return false;
}

// Writes a binary PPM, whose rows are packed at three bytes a pixel whatever the source pitch is.
// If the file can't be opened, the picture is skipped without an error.
void fn_vWritePpm(const std::string& szPath, const uint8_t* p_ucPixels, uint32_t w, uint32_t h, uint32_t ulPitch,
                  bool b555)
{
    FILE* p_stFile = std::fopen(szPath.c_str(), "wb");
    if (!p_stFile) return;
    std::fprintf(p_stFile, "P6\n%u %u\n255\n", w, h);
    std::vector<uint8_t> a_ucRow(size_t(w) * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            uint16_t uw;
            // Copying the two bytes avoids reading a 16-bit value through a byte pointer, which
            // carries no alignment promise.
            std::memcpy(&uw, p_ucPixels + size_t(y) * ulPitch + size_t(x) * 2, 2);
            const uint32_t r5 = b555 ? (uw >> 10) & 0x1F : uw >> 11, b5 = uw & 0x1F;
            // The top bits are repeated in the low ones so that full intensity becomes 255: five
            // bits of 31 give 248 | 7, six bits of 63 give 252 | 3. A plain shift would leave
            // white at 248 and 252. Red needs no mask in the 5-6-5 case, as the shift by 11 leaves
            // only its five bits.
            const uint32_t g = b555 ? (((uw >> 5) & 0x1F) << 3) | (((uw >> 5) & 0x1F) >> 2)
                                    : (((uw >> 5) & 0x3F) << 2) | (((uw >> 5) & 0x3F) >> 4);
            a_ucRow[x * 3] = uint8_t((r5 << 3) | (r5 >> 2));
            a_ucRow[x * 3 + 1] = uint8_t(g);
            a_ucRow[x * 3 + 2] = uint8_t((b5 << 3) | (b5 >> 2));
        }
        std::fwrite(a_ucRow.data(), 1, a_ucRow.size(), p_stFile);
    }
    std::fclose(p_stFile);
}

// With DASHMOOR_SWDDRAW_DUMP naming a folder, the presented pictures
// DASHMOOR_DUMP_SWAPS picks are written there as swap-<n>.ppm (8 bits a
// channel, widened by bit replication), so a test running a whole program
// sees them. DASHMOOR_SWDDRAW_DUMP_LAST names a file that holds the latest
// picture shown: a program stopped from outside leaves its last whole frame
// there.
void fn_vDumpPresent(uint32_t ulPresent, const uint8_t* p_ucPixels, uint32_t w, uint32_t h, uint32_t ulPitch, bool b555)
{
    const std::string szPath = w32::fn_szDumpedFramePath("DASHMOOR_SWDDRAW_DUMP", ulPresent);
    // An empty path means this picture was not picked for dumping.
    if (!szPath.empty()) fn_vWritePpm(szPath, p_ucPixels, w, h, ulPitch, b555);
    const char* szLast = std::getenv("DASHMOOR_SWDDRAW_DUMP_LAST");
    if (szLast && *szLast) {
        // Written aside, then renamed over the last one: never half a picture.
        const std::string szAside = std::string(szLast) + ".part";
        fn_vWritePpm(szAside, p_ucPixels, w, h, ulPitch, b555);
        std::rename(szAside.c_str(), szLast);
    }
}

// Callers must have finished drawing first, because the pixels are read straight from the
// surface's memory.
void fn_vShowFront(tdstSurface& stFront)
{
    tdstMachineState& g = fn_rState();
    w32::fn_vPresentFrame(stFront.hWindow, stFront.a_ucMemory.data(), int(stFront.ulWidth), int(stFront.ulHeight),
                          int(stFront.fn_ulPitch()),
                          stFront.stFormat.dwGBitMask == 0x3E0 ? w32::ePixelFormat::Rgb555 : w32::ePixelFormat::Rgb565);
    std::lock_guard lock(g.mutex);
    // The count goes up before the dump, so the file name carries the number of this picture and
    // not of the one before.
    ++g.ulPresents;
    fn_vDumpPresent(g.ulPresents, stFront.a_ucMemory.data(), stFront.ulWidth, stFront.ulHeight, stFront.fn_ulPitch(),
                    stFront.stFormat.dwGBitMask == 0x3E0);
}

// The object keeps only its driver number, its window and its cooperative flags. Driver data is
// looked up again on each call, so a machine set later also applies to objects that already exist.
struct tdstDirectDraw final : tdstCounted<IDirectDraw> {
    explicit tdstDirectDraw(int32_t lDriver) : lDriver(lDriver) { ++fn_rState().lLive; }
    void fn_vDestroy() override { --fn_rState().lLive; }

    // The newer DirectDraw interfaces are this same object with one more reference, so they share
    // its window and cooperative level. The Direct3D interface comes from fn_p_stCreateDirect3D,
    // which gets only the driver number. The output is cleared first, so it is null after a
    // refusal.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_INVALIDARG;
        *ppv = nullptr;
        const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
        if (riid == IID_IDirectDraw2 || riid == IID_IDirectDraw4) {
            // This one switch refuses both the version 2 and the version 4 interface.
            if (d.bNoDirectDraw2) return E_NOINTERFACE;
            AddRef();
            *ppv = static_cast<IDirectDraw*>(this);
            return DD_OK;
        }
        if (riid == IID_IDirect3D2) {
            if (HRESULT h = fn_hFault("IDirectDraw::QueryInterface(IDirect3D2)")) return h;
            if (d.bNoDirect3D) return E_NOINTERFACE;
            *ppv = fn_p_stCreateDirect3D(lDriver);
            return DD_OK;
        }
        return E_NOINTERFACE;
    }
    HRESULT GetCaps(LPDDCAPS p_stDriver, LPDDCAPS p_stEmulation) override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::GetCaps")) return h;
        const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
        tdstMachineState& g = fn_rState();
        if (p_stDriver) {
            // The caller's dwSize is saved because the memset below would wipe it.
            const DWORD ulSize = p_stDriver->dwSize;
            std::memset(p_stDriver, 0, sizeof *p_stDriver);
            p_stDriver->dwSize = ulSize;
            p_stDriver->dwCaps = d.b3D ? DDCAPS_3D : 0;
            p_stDriver->dwCaps2 = d.bNonLocalCaps ? DDCAPS2_NONLOCALVIDMEMCAPS : 0;
            p_stDriver->dwVidMemTotal = d.ulLocalBytes;
            p_stDriver->dwVidMemFree = d.ulLocalBytes - g.a_ulLocalUsed[size_t(lDriver)];
        }
        // The emulation block comes back all zero apart from its size, which reports no emulated
        // abilities.
        if (p_stEmulation) {
            const DWORD ulSize = p_stEmulation->dwSize;
            std::memset(p_stEmulation, 0, sizeof *p_stEmulation);
            p_stEmulation->dwSize = ulSize;
        }
        return DD_OK;
    }
    HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) override
    {
        // Logged before the failure check, so the log also holds calls that are then refused.
        fn_vLog("SetCooperativeLevel(" + std::to_string(dwFlags) + ")");
        if (HRESULT h = fn_hFault("IDirectDraw::SetCooperativeLevel")) return h;
        if ((dwFlags & DDSCL_FULLSCREEN) && !(dwFlags & DDSCL_EXCLUSIVE)) return E_INVALIDARG;
        // New surfaces copy this window when they are created. Those made earlier keep the window
        // they were given.
        hWindow = hWnd;
        ulCoop = dwFlags;
        if (hWnd) w32::fn_vHostFullScreen(hWnd, (dwFlags & DDSCL_FULLSCREEN) != 0);
        return DD_OK;
    }
    // Needs an earlier SetCooperativeLevel with DDSCL_EXCLUSIVE, and width, height and depth must
    // match a listed mode exactly. The mode is only recorded in the shared state, where
    // CreateSurface reads it to size a full-screen primary surface, so it has to be set before
    // that surface is made.
    HRESULT SetDisplayMode(DWORD w, DWORD h, DWORD bpp, DWORD, DWORD) override
    {
        fn_vLog("SetDisplayMode(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(bpp) + ")");
        if (HRESULT hr = fn_hFault("IDirectDraw::SetDisplayMode")) return hr;
        if (!(ulCoop & DDSCL_EXCLUSIVE)) return DDERR_NOEXCLUSIVEMODE;
        for (const tdstSwDDrawMode& m : fn_a_stModes(fn_rDriver(lDriver)))
            if (m.ulWidth == w && m.ulHeight == h && m.ulBpp == bpp) {
                fn_rState().stMode = m;
                return DD_OK;
            }
        return DDERR_INVALIDMODE;
    }
    HRESULT EnumDisplayModes(DWORD, LPDDSURFACEDESC, LPVOID p_vContext, LPDDENUMMODESCALLBACK pfn) override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::EnumDisplayModes")) return h;
        if (!pfn) return E_INVALIDARG;
        for (const tdstSwDDrawMode& m : fn_a_stModes(fn_rDriver(lDriver))) {
            // The description is built afresh for each mode, so whatever the callback writes into
            // it doesn't reach the next one.
            DDSURFACEDESC st{};
            st.dwSize = sizeof st;
            st.dwFlags = DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT | DDSD_PITCH;
            st.dwWidth = m.ulWidth, st.dwHeight = m.ulHeight;
            // The pitch is in bytes: 640 pixels at 16 bits give 1280.
            st.lPitch = LONG(m.ulWidth * m.ulBpp / 8);
            st.ddpfPixelFormat.dwSize = sizeof st.ddpfPixelFormat;
            st.ddpfPixelFormat.dwFlags = DDPF_RGB;
            st.ddpfPixelFormat.dwRGBBitCount = m.ulBpp;
            if (pfn(&st, p_vContext) == DDENUMRET_CANCEL) break;
        }
        return DD_OK;
    }
    HRESULT CreateSurface(LPDDSURFACEDESC p_stDesc, IDirectDrawSurface** pp, IUnknownDm*) override;
    HRESULT CreatePalette(DWORD dwFlags, const PALETTEENTRY* a_st, IDirectDrawPalette** pp, IUnknownDm*) override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::CreatePalette")) return h;
        if (!pp || !(dwFlags & DDPCAPS_8BIT)) return E_INVALIDARG;
        auto* p = new tdstPalette;
        // The entries are copied only when DDPCAPS_INITIALIZE is set as well, and then the whole
        // table is read, so the caller must supply a full one.
        if (a_st && (dwFlags & DDPCAPS_INITIALIZE)) std::memcpy(p->a_stEntry, a_st, sizeof p->a_stEntry);
        *pp = p;
        return DD_OK;
    }
    // Local memory counts unless non-local was asked for; non-local memory is added for textures
    // or on request, but not together with DDSCAPS_LOCALVIDMEM. With 8 MB local and 4 MB non-local
    // on a driver with bNonLocalCaps, DDSCAPS_TEXTURE reports 12 MB, DDSCAPS_TEXTURE with
    // DDSCAPS_LOCALVIDMEM 8 MB, DDSCAPS_NONLOCALVIDMEM 4 MB, and null capabilities 8 MB.
    HRESULT GetAvailableVidMem(LPDDSCAPS p_stCaps, LPDWORD p_ulTotal, LPDWORD p_ulFree) override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::GetAvailableVidMem")) return h;
        tdstMachineState& g = fn_rState();
        const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
        const DWORD ulCaps = p_stCaps ? p_stCaps->dwCaps : 0;
        uint64_t ullTotal = 0, ullFree = 0;
        const bool bNonLocal = d.bNonLocalCaps && !(ulCaps & DDSCAPS_LOCALVIDMEM) &&
                               ((ulCaps & (DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM)) != 0);
        if (!(ulCaps & DDSCAPS_NONLOCALVIDMEM)) {
            ullTotal += d.ulLocalBytes;
            ullFree += d.ulLocalBytes - g.a_ulLocalUsed[size_t(lDriver)];
        }
        if (bNonLocal) {
            ullTotal += d.ulNonLocalBytes;
            ullFree += d.ulNonLocalBytes - g.a_ulNonLocalUsed[size_t(lDriver)];
        }
        // The sums are kept in 64 bits and capped here, so two large memories report the highest
        // DWORD instead of a small wrapped number.
        if (p_ulTotal) *p_ulTotal = DWORD(std::min<uint64_t>(ullTotal, 0xFFFFFFFFu));
        if (p_ulFree) *p_ulFree = DWORD(std::min<uint64_t>(ullFree, 0xFFFFFFFFu));
        return DD_OK;
    }
    HRESULT GetDeviceIdentifier(LPDDDEVICEIDENTIFIER p_st, DWORD) override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::GetDeviceIdentifier")) return h;
        if (!p_st) return E_INVALIDARG;
        std::snprintf(p_st->szDriver, sizeof p_st->szDriver, "swddraw.drv");
        // A description longer than the field is cut and still ends in a zero.
        std::snprintf(p_st->szDescription, sizeof p_st->szDescription, "%s",
                      fn_rDriver(lDriver).szDeviceDescription.c_str());
        return DD_OK;
    }
    HRESULT TestCooperativeLevel() override
    {
        if (HRESULT h = fn_hFault("IDirectDraw::TestCooperativeLevel")) return h;
        return ulCoop == 0 ? DDERR_NOCOOPERATIVELEVELSET : DD_OK;
    }

    int32_t lDriver;
    HWND hWindow = nullptr;
    // Flags of the last accepted SetCooperativeLevel. Zero makes TestCooperativeLevel report that
    // no level is set; the exclusive bit allows SetDisplayMode and the full-screen bit allows a
    // flipping primary surface.
    DWORD ulCoop = 0;
};

// A primary surface takes its size from the display and may bring back buffers with it; any other
// surface takes its size from the description. Both ways build the surfaces first, then charge and
// allocate them together through fn_hPlaceAll, and set the output only on success.
HRESULT tdstDirectDraw::CreateSurface(LPDDSURFACEDESC p_stDesc, IDirectDrawSurface** pp, IUnknownDm*)
{
    if (!p_stDesc || !pp) return E_INVALIDARG;
    *pp = nullptr;
    // The capabilities count only if the description marks them as valid; otherwise they are zero
    // and the placement is left open.
    const DWORD ulCaps = (p_stDesc->dwFlags & DDSD_CAPS) ? p_stDesc->ddsCaps.dwCaps : 0;
    fn_vLog("CreateSurface(" + std::to_string(ulCaps) + ")");
    if (HRESULT h = fn_hFault("IDirectDraw::CreateSurface")) return h;
    tdstMachineState& g = fn_rState();
    // Held to the end, so the search for an existing primary surface and the creation of a new one
    // can't be split by another thread. The tdstSurface constructor locks the same mutex again, so
    // it has to be a recursive one.
    std::lock_guard lock(g.mutex);
    const tdstSwDDrawDriver& d = fn_rDriver(lDriver);
    if ((ulCaps & DDSCAPS_NONLOCALVIDMEM) && !d.bNonLocalCaps) return DDERR_INVALIDCAPS;

    // The surface is registered in the state as soon as it is constructed, but has no pixels yet;
    // only its size is worked out. 640 by 480 at 16 bits gives 614400 bytes.
    auto fn_p_stMake = [&](uint32_t w, uint32_t h, const DDPIXELFORMAT& stFormat, DWORD ulSurfaceCaps) {
        auto* p = new tdstSurface;
        p->lDriver = lDriver;
        p->ulCaps = ulSurfaceCaps;
        p->ulWidth = w, p->ulHeight = h;
        p->stFormat = stFormat;
        p->ulBytes = w * h * (stFormat.dwRGBBitCount / 8);
        p->hWindow = hWindow;
        return p;
    };
    // All or nothing: either every surface in the list is charged and gets memory, or none stays
    // behind. The pixels are allocated only once all of them have been placed.
    auto fn_hPlaceAll = [&](std::vector<tdstSurface*>& a_p) -> HRESULT {
        for (size_t i = 0; i < a_p.size(); ++i)
            if (!fn_bPlace(*a_p[i], ulCaps)) {
                // Only the surfaces before the failing one were charged. If the third of three
                // doesn't fit, i is 2 and surfaces 0 and 1 are given back.
                for (size_t k = 0; k < i; ++k) fn_vGive(lDriver, a_p[k]->eKind, a_p[k]->ulBytes);
                // The size is set to zero before the release because fn_vDestroy gives ulBytes
                // back too, and the same bytes would otherwise be credited twice.
                for (tdstSurface* p : a_p) p->ulBytes = 0, p->Release();
                return DDERR_OUTOFVIDEOMEMORY;
            }
        // Each kind of memory is backed by the same sort of zero-filled vector; the kind matters
        // for accounting, loss and the reported capabilities.
        for (tdstSurface* p : a_p) p->a_ucMemory.assign(p->ulBytes, 0);
        return DD_OK;
    };

    if (ulCaps & DDSCAPS_PRIMARYSURFACE) {
        const bool bFull = (ulCoop & DDSCL_FULLSCREEN) != 0;
        uint32_t w = g.stMode.ulWidth, h = g.stMode.ulHeight;
        // In a window, or in full screen before any mode was set, the primary surface covers the
        // host's whole screen.
        if (!bFull || w == 0) w = uint32_t(GetSystemMetrics(SM_CXSCREEN)), h = uint32_t(GetSystemMetrics(SM_CYSCREEN));
        // One primary surface per driver: another is refused while an earlier one is registered
        // and not marked bGone.
        for (tdstSurface* p : g.a_p_stSurfaces)
            if (p->lDriver == lDriver && (p->ulCaps & DDSCAPS_PRIMARYSURFACE) && !p->bGone) return MAKE_DDHRESULT(564);
        const DWORD ulBack = (ulCaps & DDSCAPS_FLIP) && (p_stDesc->dwFlags & DDSD_BACKBUFFERCOUNT)
                                 ? p_stDesc->dwBackBufferCount : 0;
        // A flipping primary surface needs full screen and at least one back buffer.
        if ((ulCaps & DDSCAPS_FLIP) && (!bFull || ulBack == 0)) return E_INVALIDARG;
        if (ulBack >= 2 && d.bComplexFlipNotImplemented) return E_NOTIMPL;
        const DDPIXELFORMAT stFormat = fn_stFormat16(d.bDisplay555);
        // With two back buffers this makes three equal surfaces: the front marked
        // DDSCAPS_FRONTBUFFER, the first back buffer marked DDSCAPS_BACKBUFFER, and the second
        // marked with neither. Equal sizes matter because Flip swaps their memory.
        std::vector<tdstSurface*> a_p{fn_p_stMake(w, h, stFormat, ulCaps | (ulBack ? DDSCAPS_FRONTBUFFER : 0))};
        for (DWORD i = 0; i < ulBack; ++i)
            a_p.push_back(fn_p_stMake(w, h, stFormat,
                                      (ulCaps & ~(DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER)) |
                                          (i == 0 ? DDSCAPS_BACKBUFFER : 0)));
        if (HRESULT hr = fn_hPlaceAll(a_p)) return hr;
        // The front surface takes over the creation references of the back buffers and releases
        // them in its fn_vDestroy.
        a_p[0]->a_p_stChain.assign(a_p.begin() + 1, a_p.end());
        *pp = a_p[0];
        return DD_OK;
    }
    // The limit of 4096 also keeps the byte count within 32 bits: 4096 by 4096 at 32 bits is
    // 67108864 bytes.
    if (!(p_stDesc->dwFlags & DDSD_WIDTH) || !(p_stDesc->dwFlags & DDSD_HEIGHT) || p_stDesc->dwWidth == 0 ||
        p_stDesc->dwHeight == 0 || p_stDesc->dwWidth > 4096 || p_stDesc->dwHeight > 4096)
        return E_INVALIDARG;
    DDPIXELFORMAT stFormat = fn_stFormat16(d.bDisplay555);
    // A depth surface ignores any pixel format in the description. A missing depth counts as 16,
    // the only one accepted.
    if (ulCaps & DDSCAPS_ZBUFFER) {
        const DWORD ulDepth = (p_stDesc->dwFlags & DDSD_ZBUFFERBITDEPTH) ? p_stDesc->dwZBufferBitDepth : 16;
        if (ulDepth != 16) return DDERR_INVALIDPIXELFORMAT;
        // The 16 fills the bit count from which fn_p_stMake works out the bytes.
        stFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_ZBUFFER, 0, 16, 0, 0xFFFF, 0, 0};
    } else if (p_stDesc->dwFlags & DDSD_PIXELFORMAT) {
        stFormat = p_stDesc->ddpfPixelFormat;
        const DWORD ulBits = stFormat.dwRGBBitCount;
        if (ulBits != 8 && ulBits != 16 && ulBits != 32) return DDERR_INVALIDPIXELFORMAT;
        // Eight-bit pixels are accepted only as palette indices, which is the flag SetPalette
        // checks later.
        if (ulBits == 8 && !(stFormat.dwFlags & DDPF_PALETTEINDEXED8)) return DDERR_INVALIDPIXELFORMAT;
    }
    std::vector<tdstSurface*> a_p{fn_p_stMake(p_stDesc->dwWidth, p_stDesc->dwHeight, stFormat, ulCaps)};
    if (HRESULT hr = fn_hPlaceAll(a_p)) return hr;
    *pp = a_p[0];
    return DD_OK;
}

} // namespace

// ---- surfaces ------------------------------------------------------------

tdstSurface::tdstSurface()
{
    // The list holds bare pointers with no reference, so a surface must take itself out in
    // fn_vDestroy. Being listed is what lets the machine lose, count or find it.
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    ++g.lLive;
    g.a_p_stSurfaces.push_back(this);
}

void tdstSurface::fn_vDestroy()
{
    tdstMachineState& g = fn_rState();
    // Pending drawing may still use this memory, so it has to end before anything below is freed.
    fn_vFinishDrawing();
    std::lock_guard lock(g.mutex);
    --g.lLive;
    std::erase(g.a_p_stSurfaces, this);
    fn_vGive(lDriver, eKind, ulBytes);
    // With the size at zero, nothing can be given back a second time for this surface.
    ulBytes = 0;
    // Swapping with an empty vector really frees the pixels; clear() would keep the capacity.
    std::vector<uint8_t>().swap(a_ucMemory);
    // Releasing a back buffer can run its own fn_vDestroy while the lock is held here, which again
    // relies on a recursive mutex.
    for (tdstSurface* p : a_p_stChain) p->Release();
    a_p_stChain.clear();
    if (p_stDepth) p_stDepth->Release();
    if (p_stPalette) p_stPalette->Release();
    if (p_stClipper) p_stClipper->Release();
    p_stDepth = nullptr, p_stPalette = nullptr, p_stClipper = nullptr;
}

// Only records the object together with the function that can delete it; nothing is deleted here.
void fn_vKeepHusk(void* p_vObject, void (*pfnDelete)(void*))
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    g.a_stHusks.push_back({p_vObject, pfnDelete});
}

HRESULT tdstSurface::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    // Both newer surface interfaces are this same object, so locks, versions and attachments are
    // shared between them.
    if (riid == IID_IDirectDrawSurface3 || riid == IID_IDirectDrawSurface4) {
        AddRef();
        *ppv = static_cast<IDirectDrawSurface*>(this);
        return DD_OK;
    }
    if (riid == IID_IDirect3DTexture2) {
        if (HRESULT h = fn_hFault("IDirectDrawSurface::QueryInterface(IDirect3DTexture2)")) return h;
        if (!(ulCaps & DDSCAPS_TEXTURE)) return E_NOINTERFACE;
        *ppv = fn_p_stCreateTexture(this);
        return DD_OK;
    }
    return E_NOINTERFACE;
}

// The rectangle is ignored: the caller gets a pointer to the first pixel of the whole surface and
// must step by lPitch. Only one lock can be open at a time, and Flip and Blt report busy until
// Unlock.
HRESULT tdstSurface::Lock(LPRECT, LPDDSURFACEDESC p_stDesc, DWORD, HANDLE)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::Lock")) return h;
    if (!p_stDesc) return E_INVALIDARG;
    if (bLost) return DDERR_SURFACELOST;
    if (bLocked) return DDERR_SURFACEBUSY;
    // Drawing still pending must land before the caller reads or writes the pixels directly.
    fn_vFinishDrawing();
    bLocked = true;
    // GetSurfaceDesc clears the structure, so the pointer and its flag must be added afterwards.
    GetSurfaceDesc(p_stDesc);
    p_stDesc->lpSurface = a_ucMemory.data();
    p_stDesc->dwFlags |= DDSD_LPSURFACE;
    return DD_OK;
}

HRESULT tdstSurface::Unlock(LPVOID)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::Unlock")) return h;
    if (!bLocked) return DDERR_NOTLOCKED;
    bLocked = false;
    // The version goes up on every successful unlock, even if the caller only read, since writes
    // through the pointer can't be seen.
    ++ulVersion;
    return DD_OK;
}

HRESULT tdstSurface::Flip(IDirectDrawSurface*, DWORD)
{
    fn_vLog("Flip");
    if (HRESULT h = fn_hFault("IDirectDrawSurface::Flip")) return h;
    if (a_p_stChain.empty()) return MAKE_DDHRESULT(582); // not flippable
    if (bLost) return DDERR_SURFACELOST;
    // One lost back buffer stops the flip before any memory has moved.
    for (tdstSurface* p : a_p_stChain)
        if (p->bLost) return DDERR_SURFACELOST;
    if (bLocked) return DDERR_SURFACEBUSY;
    fn_vFinishDrawing();
    // The front gets the back buffer's memory, each buffer the next one's,
    // the last the old front's.
    std::vector<uint8_t>* p_a_ucPrevious = &a_ucMemory;
    // With front A and back buffers B and C, the first swap gives B, A, C and the second B, C, A.
    // Whole vectors are exchanged, so no pixels are copied, and a pointer kept from an earlier
    // Lock now belongs to another surface of the chain.
    for (tdstSurface* p : a_p_stChain) {
        std::swap(*p_a_ucPrevious, p->a_ucMemory);
        p_a_ucPrevious = &p->a_ucMemory;
    }
    // Every surface in the chain now holds other pixels, so all the versions go up.
    for (tdstSurface* p : a_p_stChain) ++p->ulVersion;
    ++ulVersion;
    fn_vShowFront(*this);
    return DD_OK;
}

// Copies a rectangle with no scaling, colour conversion or fill; the flags and the last argument
// are ignored, and a source is required. A null rectangle means the whole surface. Copying onto a
// primary surface also shows the copied part.
HRESULT tdstSurface::Blt(LPRECT p_stDest, IDirectDrawSurface* p_vSource, LPRECT p_stSource, DWORD, void*)
{
    fn_vLog("Blt");
    if (HRESULT h = fn_hFault("IDirectDrawSurface::Blt")) return h;
    auto* p_stFrom = static_cast<tdstSurface*>(p_vSource);
    if (!p_stFrom) return E_INVALIDARG;
    if (bLost || p_stFrom->bLost) return DDERR_SURFACELOST;
    if (bLocked || p_stFrom->bLocked) return DDERR_SURFACEBUSY;
    // Rows are copied as raw bytes, so both sides must have the same pixel size.
    if (p_stFrom->stFormat.dwRGBBitCount != stFormat.dwRGBBitCount) return DDERR_INVALIDPIXELFORMAT;
    fn_vFinishDrawing();
    RECT stTo = p_stDest ? *p_stDest : RECT{0, 0, LONG(ulWidth), LONG(ulHeight)};
    RECT stFrom = p_stSource ? *p_stSource : RECT{0, 0, LONG(p_stFrom->ulWidth), LONG(p_stFrom->ulHeight)};
    // No stretching: the smaller of the two sizes, cut to both surfaces.
    LONG w = std::min(stTo.right - stTo.left, stFrom.right - stFrom.left);
    LONG h = std::min(stTo.bottom - stTo.top, stFrom.bottom - stFrom.top);
    // A start left of the destination moves the source along by the same amount. At left -10 with
    // a width of 100 and a source left of 0, 90 pixels are copied from source column 10 to column
    // 0. The next lines do the same for the top and for a source that starts outside.
    if (stTo.left < 0) w += stTo.left, stFrom.left -= stTo.left, stTo.left = 0;
    if (stTo.top < 0) h += stTo.top, stFrom.top -= stTo.top, stTo.top = 0;
    if (stFrom.left < 0) w += stFrom.left, stTo.left -= stFrom.left, stFrom.left = 0;
    if (stFrom.top < 0) h += stFrom.top, stTo.top -= stFrom.top, stFrom.top = 0;
    // Cuts the far edges once the starts are settled: 90 pixels placed at column 600 of a 640-wide
    // surface become 40.
    w = std::min({w, LONG(ulWidth) - stTo.left, LONG(p_stFrom->ulWidth) - stFrom.left});
    h = std::min({h, LONG(ulHeight) - stTo.top, LONG(p_stFrom->ulHeight) - stFrom.top});
    // Nothing left to copy counts as success, with no new version and no picture shown.
    if (w <= 0 || h <= 0) return DD_OK;
    // Offsets below count rows of ulWidth pixels without padding, as the memory was sized in
    // CreateSurface.
    const uint32_t ulTexel = stFormat.dwRGBBitCount / 8;
    for (LONG y = 0; y < h; ++y)
        std::memcpy(&a_ucMemory[(size_t(stTo.top + y) * ulWidth + size_t(stTo.left)) * ulTexel],
                    &p_stFrom->a_ucMemory[(size_t(stFrom.top + y) * p_stFrom->ulWidth + size_t(stFrom.left)) * ulTexel],
                    size_t(w) * ulTexel);
    ++ulVersion;
    if (ulCaps & DDSCAPS_PRIMARYSURFACE) {
        // The window shows its part of the screen.
        const HWND hShow = p_stClipper ? static_cast<tdstClipper*>(p_stClipper)->hWindow : hWindow;
        // The pointer starts at the first copied pixel but the pitch is the full surface's, so
        // each step lands on the same column of the next row. A clipper's window takes the place
        // of the one the surface was created with.
        w32::fn_vPresentFrame(hShow, &a_ucMemory[(size_t(stTo.top) * ulWidth + size_t(stTo.left)) * ulTexel], int(w),
                              int(h), int(fn_ulPitch()),
                              stFormat.dwGBitMask == 0x3E0 ? w32::ePixelFormat::Rgb555 : w32::ePixelFormat::Rgb565);
        std::lock_guard lock(fn_rState().mutex);
        ++fn_rState().ulPresents;
        fn_vDumpPresent(fn_rState().ulPresents, &a_ucMemory[(size_t(stTo.top) * ulWidth + size_t(stTo.left)) * ulTexel],
                        uint32_t(w), uint32_t(h), fn_ulPitch(), stFormat.dwGBitMask == 0x3E0);
    }
    return DD_OK;
}

// The caller receives an added reference and must release it. Only the first back buffer can be
// reached this way, and if both kinds are asked for, an attached depth surface wins.
HRESULT tdstSurface::GetAttachedSurface(LPDDSCAPS p_stCaps, IDirectDrawSurface** pp)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::GetAttachedSurface")) return h;
    if (!p_stCaps || !pp) return E_INVALIDARG;
    *pp = nullptr;
    tdstSurface* p_stFound = nullptr;
    if ((p_stCaps->dwCaps & DDSCAPS_BACKBUFFER) && !a_p_stChain.empty()) p_stFound = a_p_stChain[0];
    if ((p_stCaps->dwCaps & DDSCAPS_ZBUFFER) && p_stDepth) p_stFound = p_stDepth;
    if (!p_stFound) return DDERR_NOTFOUND;
    p_stFound->AddRef();
    *pp = p_stFound;
    return DD_OK;
}

// Only a depth surface of exactly the same size is accepted, and only one at a time. The reference
// taken here is held until fn_vDestroy.
HRESULT tdstSurface::AddAttachedSurface(IDirectDrawSurface* p_v)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::AddAttachedSurface")) return h;
    auto* p = static_cast<tdstSurface*>(p_v);
    if (!p || !(p->ulCaps & DDSCAPS_ZBUFFER) || p->ulWidth != ulWidth || p->ulHeight != ulHeight)
        return DDERR_CANNOTATTACHSURFACE;
    if (p_stDepth) return DDERR_SURFACEALREADYATTACHED;
    p->AddRef();
    p_stDepth = p;
    return DD_OK;
}

HRESULT tdstSurface::GetSurfaceDesc(LPDDSURFACEDESC p_st)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::GetSurfaceDesc")) return h;
    if (!p_st) return E_INVALIDARG;
    const DWORD ulSize = p_st->dwSize;
    std::memset(p_st, 0, sizeof *p_st);
    p_st->dwSize = ulSize;
    p_st->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
    p_st->dwWidth = ulWidth, p_st->dwHeight = ulHeight;
    p_st->lPitch = LONG(fn_ulPitch());
    p_st->ddpfPixelFormat = stFormat;
    DWORD ulMemory = eKind == eMemory::System ? DDSCAPS_SYSTEMMEMORY
                     : eKind == eMemory::Local ? DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM
                                               : DDSCAPS_VIDEOMEMORY | DDSCAPS_NONLOCALVIDMEM;
    // The memory flags asked for are replaced by where the surface really went. A texture created
    // with no memory flag that landed in non-local memory reports DDSCAPS_VIDEOMEMORY and
    // DDSCAPS_NONLOCALVIDMEM.
    p_st->ddsCaps.dwCaps = (ulCaps & ~(DDSCAPS_SYSTEMMEMORY | DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM |
                                      DDSCAPS_NONLOCALVIDMEM)) | ulMemory;
    if (stFormat.dwFlags & DDPF_ZBUFFER) p_st->dwFlags |= DDSD_ZBUFFERBITDEPTH, p_st->dwZBufferBitDepth = 16;
    return DD_OK;
}

HRESULT tdstSurface::GetPixelFormat(LPDDPIXELFORMAT p_st)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::GetPixelFormat")) return h;
    if (!p_st) return E_INVALIDARG;
    *p_st = stFormat;
    return DD_OK;
}

HRESULT tdstSurface::IsLost()
{
    return bLost ? DDERR_SURFACELOST : DD_OK;
}

// The answers come in a fixed order. After fn_vSwDDrawLoseSurfaces(true, 2), a lost primary
// surface gets DDERR_WRONGMODE once, DDERR_SURFACELOST twice, and then DD_OK. The failure count is
// shared, so another surface's Restore uses it up as well. The pixels are not touched.
HRESULT tdstSurface::Restore()
{
    fn_vLog("Restore");
    if (HRESULT h = fn_hFault("IDirectDrawSurface::Restore")) return h;
    // A surface that isn't lost returns here and uses up none of the planned failures.
    if (!bLost) return DD_OK;
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    if ((ulCaps & DDSCAPS_PRIMARYSURFACE) && g.bModeChanged) {
        g.bModeChanged = false;
        return DDERR_WRONGMODE;
    }
    if (g.lRestoreFailures > 0) {
        --g.lRestoreFailures;
        return DDERR_SURFACELOST;
    }
    bLost = false;
    // A complex surface comes back whole.
    for (tdstSurface* p : a_p_stChain) p->bLost = false;
    return DD_OK;
}

HRESULT tdstSurface::SetPalette(IDirectDrawPalette* p)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::SetPalette")) return h;
    if (!(stFormat.dwFlags & DDPF_PALETTEINDEXED8)) return DDERR_NOTPALETTIZED;
    // The new palette is referenced before the old one is released, so setting the same palette
    // again can't drop its last reference. Null detaches the palette.
    if (p) p->AddRef();
    if (p_stPalette) p_stPalette->Release();
    p_stPalette = p;
    // The same indices now stand for other colours, so the surface counts as changed.
    ++ulVersion;
    return DD_OK;
}

HRESULT tdstSurface::SetColorKey(DWORD dwFlags, LPDDCOLORKEY p_stKey)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::SetColorKey")) return h;
    if (!(dwFlags & DDCKEY_SRCBLT)) return E_INVALIDARG;
    // A null key turns colour keying off. Only the low value of the range is kept.
    bKey = p_stKey != nullptr;
    ulKey = p_stKey ? p_stKey->dwColorSpaceLowValue : 0;
    ++ulVersion;
    return DD_OK;
}

HRESULT tdstSurface::SetClipper(IDirectDrawClipper* p)
{
    if (HRESULT h = fn_hFault("IDirectDrawSurface::SetClipper")) return h;
    // Same order as in SetPalette, for the same reason. The clipper's window is where Blt shows a
    // primary surface.
    if (p) p->AddRef();
    if (p_stClipper) p_stClipper->Release();
    p_stClipper = p;
    return DD_OK;
}

// ---- palettes and clippers ------------------------------------------------

tdstPalette::tdstPalette() { ++fn_rState().lLive; }
void tdstPalette::fn_vDestroy() { --fn_rState().lLive; }
HRESULT tdstPalette::QueryInterface(REFIID, void** ppv)
{
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT tdstPalette::SetEntries(DWORD, DWORD dwStart, DWORD dwCount, const PALETTEENTRY* a_st)
{
    // The start is checked first, so 256 - dwStart can't wrap. From entry 250 a count of 6 is
    // accepted and 7 is refused.
    if (!a_st || dwStart > 256 || dwCount > 256 - dwStart) return E_INVALIDARG;
    // Entries set again as they were leave the version, so textures drawn
    // through the palette are not sent to the board again.
    if (std::memcmp(&a_stEntry[dwStart], a_st, dwCount * sizeof(PALETTEENTRY)) == 0) return DD_OK;
    std::memcpy(&a_stEntry[dwStart], a_st, dwCount * sizeof(PALETTEENTRY));
    ++ulVersion;
    return DD_OK;
}
HRESULT tdstPalette::GetEntries(DWORD, DWORD dwStart, DWORD dwCount, PALETTEENTRY* a_st)
{
    if (!a_st || dwStart > 256 || dwCount > 256 - dwStart) return E_INVALIDARG;
    std::memcpy(a_st, &a_stEntry[dwStart], dwCount * sizeof(PALETTEENTRY));
    return DD_OK;
}

tdstClipper::tdstClipper() { ++fn_rState().lLive; }
void tdstClipper::fn_vDestroy() { --fn_rState().lLive; }
HRESULT tdstClipper::QueryInterface(REFIID, void** ppv)
{
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
}
HRESULT tdstClipper::SetHWnd(DWORD, HWND hWnd)
{
    if (HRESULT h = fn_hFault("IDirectDrawClipper::SetHWnd")) return h;
    // Read by Blt at each copy to a primary surface, so a new window applies from the next one.
    hWindow = hWnd;
    return DD_OK;
}


} // namespace ddsw

using namespace ddsw;

// ---- functions --------------------------------------------------------------

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA pfn, LPVOID p_vContext)
{
    if (!pfn) return E_INVALIDARG;
    if (HRESULT h = fn_hFault("DirectDrawEnumerateA")) return h;
    // Works on a copy, so a callback that sets another machine doesn't disturb the loop.
    const std::vector<tdstSwDDrawDriver> a_stDrivers = fn_rState().stMachine.a_stDrivers;
    for (size_t i = 0; i < a_stDrivers.size(); ++i) {
        GUID stGuid = fn_stDriverGuid(int32_t(i));
        std::string szDescription = a_stDrivers[i].szDescription, szName = "display" + std::to_string(i);
        // The primary driver is announced with a null GUID, which is also how DirectDrawCreate
        // asks for it. The GUID and strings live only for the length of the call, so a callback
        // must copy what it wants to keep. Returning zero ends the listing.
        if (!pfn(a_stDrivers[i].bPrimary ? nullptr : &stGuid, szDescription.data(), szName.data(), p_vContext)) break;
    }
    return DD_OK;
}

// A null GUID picks the first driver marked primary; a given GUID is compared with the non-primary
// ones only, so a primary driver's computed GUID finds nothing.
HRESULT DirectDrawCreate(GUID* p_stGuid, IDirectDraw** pp, IUnknownDm*)
{
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (HRESULT h = fn_hFault("DirectDrawCreate")) return h;
    tdstMachineState& g = fn_rState();
    const auto& a = g.stMachine.a_stDrivers;
    int32_t lFound = -1;
    for (size_t i = 0; i < a.size() && lFound < 0; ++i)
        if (p_stGuid ? (!a[i].bPrimary && *p_stGuid == fn_stDriverGuid(int32_t(i))) : a[i].bPrimary)
            lFound = int32_t(i);
    if (lFound < 0) return MAKE_DDHRESULT(561); // no such driver
    if (a[size_t(lFound)].bFailCreate) return MAKE_DDHRESULT(563);
    *pp = new tdstDirectDraw(lFound);
    return DD_OK;
}

HRESULT DirectDrawCreateClipper(DWORD, IDirectDrawClipper** pp, IUnknownDm*)
{
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (HRESULT h = fn_hFault("DirectDrawCreateClipper")) return h;
    *pp = new tdstClipper;
    return DD_OK;
}

// ---- the machine ------------------------------------------------------------

tdstSwDDrawMachine fn_stSwDDrawDefaultMachine()
{
    // The default machine has a single driver, changed only by the environment: the local memory
    // size, and a "vertexfog" device without table fog and with stippled alpha. Other device names
    // leave the defaults.
    tdstSwDDrawMachine st;
    tdstSwDDrawDriver& d = st.a_stDrivers.emplace_back();
    d.ulLocalBytes = w32::fn_ulBoardMemoryBytes("DASHMOOR_SWDDRAW_MEMORY");
    const char* szDevice = std::getenv("DASHMOOR_SWDDRAW_DEVICE");
    if (szDevice && std::strcmp(szDevice, "vertexfog") == 0) {
        d.szDeviceDescription = "Dashmoor Software 3D (vertex fog)";
        d.bTableFog = false;
        d.bStippledAlpha = true;
    }
    return st;
}

// Replaces the drivers and clears the display mode, the planned failures and the planned restore
// answers. Live surfaces, the log and the object counters stay, so failures must be planned after
// this call.
void fn_vSwDDrawSetMachine(const tdstSwDDrawMachine& stMachine)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    g.stMachine = stMachine;
    // The counters are sized to the new driver list and then filled again from the live surfaces,
    // so each later release gives back bytes that are counted. A surface whose driver number no
    // longer exists is left out, and fn_vGive skips it by the same test.
    g.a_ulLocalUsed.assign(stMachine.a_stDrivers.size(), 0);
    g.a_ulNonLocalUsed.assign(stMachine.a_stDrivers.size(), 0);
    // What live surfaces hold stays counted on the driver of that number.
    for (tdstSurface* p : g.a_p_stSurfaces)
        if (size_t(p->lDriver) < g.a_ulLocalUsed.size() && p->eKind != eMemory::System)
            (p->eKind == eMemory::Local ? g.a_ulLocalUsed : g.a_ulNonLocalUsed)[size_t(p->lDriver)] += p->ulBytes;
    g.stMode = {0, 0, 0};
    g.a_stFaults.clear();
    g.bModeChanged = false;
    g.lRestoreFailures = 0;
}

const tdstSwDDrawMachine& fn_rSwDDrawMachine()
{
    return fn_rState().stMachine;
}

// The name has to match the text the call passes to fn_hFault, such as
// "IDirectDraw::CreateSurface". A negative count fails until cleared, and zero plans nothing.
void fn_vSwDDrawFail(const char* szCall, HRESULT hResult, int32_t lTimes)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    if (szCall && lTimes != 0) g.a_stFaults.push_back({szCall, hResult, lTimes});
}

void fn_vSwDDrawClearFailures()
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    g.a_stFaults.clear();
}

// Marks surfaces in local and non-local memory of every driver as lost; those in system memory
// survive. Both arguments overwrite earlier plans and are used up by Restore.
void fn_vSwDDrawLoseSurfaces(bool bModeChanged, int32_t lRestoreFailures)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    for (tdstSurface* p : g.a_p_stSurfaces)
        if (p->eKind != eMemory::System) p->bLost = true;
    g.bModeChanged = bModeChanged;
    g.lRestoreFailures = lRestoreFailures;
}

int32_t fn_lSwDDrawLiveObjects() { return fn_rState().lLive.load(); }
int32_t fn_lSwDDrawOverReleases() { return fn_rState().lOverReleases.load(); }
// Only the over-release count is reset. The live count has to keep following the objects that
// still exist.
void fn_vSwDDrawResetCounters() { fn_rState().lOverReleases = 0; }

void fn_vSwDDrawEnableLog(bool bOn)
{
    std::lock_guard lock(fn_rState().mutex);
    fn_rState().bLog = bOn;
}
const std::vector<std::string>& fn_rSwDDrawLog() { return fn_rState().a_szLog; }
void fn_vSwDDrawClearLog()
{
    std::lock_guard lock(fn_rState().mutex);
    fn_rState().a_szLog.clear();
}
// Counts log lines by their beginning: "CreateSurface(" finds all surface creations,
// "SetDisplayMode(640," only the modes 640 wide.
size_t fn_ulSwDDrawCount(const char* szPrefix)
{
    std::lock_guard lock(fn_rState().mutex);
    const size_t ulLength = std::strlen(szPrefix);
    return size_t(std::count_if(fn_rState().a_szLog.begin(), fn_rState().a_szLog.end(),
                                [&](const std::string& sz) { return sz.compare(0, ulLength, szPrefix) == 0; }));
}

tdstSwDDrawPicture fn_stSwDDrawTarget() { return fn_stDeviceTarget(fn_rState().p_stLastDevice, false); }
tdstSwDDrawPicture fn_stSwDDrawDepth() { return fn_stDeviceTarget(fn_rState().p_stLastDevice, true); }

tdstSwDDrawPicture fn_stSwDDrawFront()
{
    tdstMachineState& g = fn_rState();
    // Drawing is finished first, so the copy shows everything asked for up to now.
    fn_vFinishDrawing();
    std::lock_guard lock(g.mutex);
    tdstSwDDrawPicture st;
    for (tdstSurface* p : g.a_p_stSurfaces)
        if ((p->ulCaps & DDSCAPS_PRIMARYSURFACE) && !p->bGone) {
            st.lWidth = int32_t(p->ulWidth), st.lHeight = int32_t(p->ulHeight);
            st.a_uwPixels.resize(size_t(p->ulWidth) * p->ulHeight);
            // Two bytes a pixel are enough because CreateSurface makes primary surfaces in a
            // 16-bit format. With several primary surfaces the last one created is returned, and
            // with none the picture stays as constructed.
            std::memcpy(st.a_uwPixels.data(), p->a_ucMemory.data(), st.a_uwPixels.size() * 2);
        }
    return st;
}

uint32_t fn_ulSwDDrawPresents() { return fn_rState().ulPresents; }
tdstSwDDrawMode fn_stSwDDrawDisplayMode() { return fn_rState().stMode; }
uint32_t fn_ulSwDDrawUsedVideoMemory(int32_t lDriver)
{
    tdstMachineState& g = fn_rState();
    std::lock_guard lock(g.mutex);
    // A number the current machine doesn't have reports zero.
    if (lDriver < 0 || size_t(lDriver) >= g.a_ulLocalUsed.size()) return 0;
    return g.a_ulLocalUsed[size_t(lDriver)] + g.a_ulNonLocalUsed[size_t(lDriver)];
}

// ---- the built-in module ----------------------------------------------------

namespace {

const tdstExportEntry s_a_stDDrawExports[] = {
    {"DirectDrawCreate", reinterpret_cast<void*>(&DirectDrawCreate)},
    {"DirectDrawEnumerateA", reinterpret_cast<void*>(&DirectDrawEnumerateA)},
    {"DirectDrawCreateClipper", reinterpret_cast<void*>(&DirectDrawCreateClipper)},
};
// The 3 matches the rows of the table above and has to change with it.
const tdstModuleExports s_stDDrawModule = {s_a_stDDrawExports, 3, nullptr, nullptr, 0};

// Registered while this library is loaded: LoadLibraryA("DDRAW.DLL") then
// reaches this device.
struct tdstRegisterDDraw {
    tdstRegisterDDraw()
    {
        // The machine is set before the module is registered, so a program that reaches
        // DirectDrawCreate through it already finds a driver.
        fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
        w32::fn_vRegisterBuiltinModule("DDRAW.DLL", &s_stDDrawModule);
    }
    // Taking the entry out keeps the module list from pointing at a table inside an unloaded
    // library.
    ~tdstRegisterDDraw() { w32::fn_vRegisterBuiltinModule("DDRAW.DLL", nullptr); }
} s_stRegisterDDraw;

} // namespace
