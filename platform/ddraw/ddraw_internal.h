// platform/ddraw/ddraw_internal.h — what the DirectDraw and Direct3D halves
// of the software device share; not part of its interface.
#pragma once
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ddraw.h"
#include "swddraw.h"

namespace ddsw {

// Memory a surface lives in.
enum class eMemory { System, Local, NonLocal };

struct tdstPalette;
struct tdstDevice;

// Reference counting shared by every object; the live and over-release
// counts are the machine's.
// An object whose count reaches 0 lets go of everything it holds and is
// kept as a husk, so a release too many is counted rather than freeing
// memory twice.
template <class tdBase> struct tdstCounted : tdBase {
    std::atomic<long> lRefs{1};
    bool bGone = false;
    ULONG AddRef() override { return bGone ? 0 : ULONG(++lRefs); }
    ULONG Release() override;
    virtual void fn_vDestroy() = 0;
};

struct tdstSurface final : tdstCounted<IDirectDrawSurface> {
    tdstSurface();
    void fn_vDestroy() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT Lock(LPRECT lpRect, LPDDSURFACEDESC lpDesc, DWORD dwFlags, HANDLE hEvent) override;
    HRESULT Unlock(LPVOID lpSurfaceData) override;
    HRESULT Flip(IDirectDrawSurface* lpOverride, DWORD dwFlags) override;
    HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpSource, LPRECT lpSourceRect, DWORD dwFlags,
                void* lpFx) override;
    HRESULT GetAttachedSurface(LPDDSCAPS lpCaps, IDirectDrawSurface** lplpSurface) override;
    HRESULT AddAttachedSurface(IDirectDrawSurface* lpSurface) override;
    HRESULT GetSurfaceDesc(LPDDSURFACEDESC lpDesc) override;
    HRESULT GetPixelFormat(LPDDPIXELFORMAT lpFormat) override;
    HRESULT IsLost() override;
    HRESULT Restore() override;
    HRESULT SetPalette(IDirectDrawPalette* lpPalette) override;
    HRESULT SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpKey) override;
    HRESULT SetClipper(IDirectDrawClipper* lpClipper) override;

    int32_t lDriver = 0;
    DWORD ulCaps = 0;
    uint32_t ulWidth = 0, ulHeight = 0;
    DDPIXELFORMAT stFormat{};
    std::vector<uint8_t> a_ucMemory;
    eMemory eKind = eMemory::System;
    uint32_t ulBytes = 0;            // counted against the driver's memory
    bool bLost = false;
    bool bLocked = false;
    IDirectDrawPalette* p_stPalette = nullptr;
    bool bKey = false;
    DWORD ulKey = 0;
    IDirectDrawClipper* p_stClipper = nullptr;
    HWND hWindow = nullptr;          // the cooperative level's window
    std::vector<tdstSurface*> a_p_stChain; // a primary's back buffers, in flip order
    tdstSurface* p_stDepth = nullptr;      // attached depth buffer
    uint32_t ulVersion = 1;          // changes with the pixels
    DWORD ulTextureHandle = 0;

    uint32_t fn_ulPitch() const { return ulWidth * (stFormat.dwRGBBitCount / 8); }
};

struct tdstPalette final : tdstCounted<IDirectDrawPalette> {
    tdstPalette();
    void fn_vDestroy() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT SetEntries(DWORD dwFlags, DWORD dwStart, DWORD dwCount, const PALETTEENTRY* a_stEntries) override;
    HRESULT GetEntries(DWORD dwFlags, DWORD dwStart, DWORD dwCount, PALETTEENTRY* a_stEntries) override;
    PALETTEENTRY a_stEntry[256]{};
    uint32_t ulVersion = 1;
};

struct tdstClipper final : tdstCounted<IDirectDrawClipper> {
    tdstClipper();
    void fn_vDestroy() override;
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) override;
    HWND hWindow = nullptr;
};

// The machine and everything the device keeps besides its objects.
struct tdstMachineState {
    std::recursive_mutex mutex;
    tdstSwDDrawMachine stMachine;
    std::vector<uint32_t> a_ulLocalUsed, a_ulNonLocalUsed;
    tdstSwDDrawMode stMode{0, 0, 0};
    struct tdstFault {
        std::string szCall;
        HRESULT hResult;
        int32_t lTimes;
    };
    std::vector<tdstFault> a_stFaults;
    bool bModeChanged = false;
    int32_t lRestoreFailures = 0;
    std::atomic<int32_t> lLive{0}, lOverReleases{0};
    bool bLog = false;
    std::vector<std::string> a_szLog;
    uint32_t ulPresents = 0;
    std::vector<tdstSurface*> a_p_stSurfaces;
    std::vector<tdstDevice*> a_p_stDevices;
    tdstDevice* p_stLastDevice = nullptr;
    DWORD ulNextHandle = 1;
    std::map<DWORD, void*> mapMaterials; // by handle
    struct tdstHusk {
        void* p_vObject;
        void (*pfnDelete)(void*);
    };
    std::vector<tdstHusk> a_stHusks;
    // The husks go with the library: nobody can reach them after it.
    ~tdstMachineState()
    {
        for (tdstHusk& st : a_stHusks) st.pfnDelete(st.p_vObject);
    }
};
tdstMachineState& fn_rState();

// An injected failure for this call, or DD_OK.
HRESULT fn_hFault(const char* szCall);
void fn_vLog(const std::string& szLine);
// Every device's queued drawing reaches its buffers (before the buffers are
// read, written or swapped).
void fn_vFinishDrawing();
void fn_vFinishDevice(tdstDevice* p_stDevice);
const tdstSwDDrawDriver& fn_rDriver(int32_t lDriver);
tdstSurface* fn_p_stSurfaceOfHandle(DWORD ulHandle);

// Direct3D half.
IDirect3D2* fn_p_stCreateDirect3D(int32_t lDriver);
IDirect3DTexture2* fn_p_stCreateTexture(tdstSurface* p_stSurface);
tdstSwDDrawPicture fn_stDeviceTarget(tdstDevice* p_stDevice, bool bDepth);

DDPIXELFORMAT fn_stFormat16(bool b555);

void fn_vKeepHusk(void* p_vObject, void (*pfnDelete)(void*));

template <class tdBase> ULONG tdstCounted<tdBase>::Release()
{
    if (bGone) {
        ++fn_rState().lOverReleases;
        return 0;
    }
    const long lLeft = --lRefs;
    if (lLeft > 0) return ULONG(lLeft);
    bGone = true;
    fn_vDestroy();
    fn_vKeepHusk(this, [](void* p) { delete static_cast<tdstCounted*>(p); });
    return 0;
}

} // namespace ddsw
