// platform/ddraw/ddraw.h — our DirectDraw and Direct3D 6 (immediate mode) as
// the Direct3D renderer uses them: the records, codes and interfaces it
// calls, on a software device (swddraw.h holds the machine it runs on).
//
// Rules of the device (picture tests rely on them):
// - Objects are reference counted; QueryInterface answers the same object
//   for IDirectDraw/2/4 and for IDirectDrawSurface/3/4, a texture object for
//   IDirect3DTexture2. The object goes with its last Release; releases past
//   that are counted, never freed twice.
// - Every 16-bit surface has a pitch of width x 2. The primary's format is
//   5-6-5 unless the display is 5-5-5.
// - Flip swaps the memory of the chain's surfaces (the front gets the back
//   buffer's), then shows the front through the host (w32::fn_vPresentFrame);
//   a blit onto the primary shows the window's part of it.
// - DrawPrimitive and DrawIndexedPrimitive take D3DTLVERTEX only and draw on
//   platform/softraster with its rules: pixel centres at +0.5, top-left fill,
//   colours linear, u and v perspective correct; the depth buffer holds
//   w = 1 / rhw as the rasteriser encodes it (sz is not read; the renderer's
//   z is 1 - rhw, the same order). The specular colour is added to the
//   diffuse one before the texture stage when specular is enabled. Table
//   fog is linear in w between FOGTABLESTART and FOGTABLEEND. A device
//   without table fog draws the per-vertex fog of the specular alpha (255
//   clear, 0 all fog colour) as the rasteriser's SR_FOG_PER_VERTEX, with
//   fog amount 255 - specular alpha, when fog is enabled. A device that
//   draws stippled alpha keeps, with that state on, the pixels the
//   rasteriser's stipple pattern picks from the source alpha and writes them
//   unblended; other devices draw as the blending state says. Culling: none.
// - Textures reach the rasteriser as 5-6-5, 4-4-4-4 or 8-bit palettised:
//   5-5-5 widens its green by repeating its top bit, 1-5-5-5 and 8-8-8-8
//   keep the top bits of each channel in 4-4-4-4; sizes go up to the next
//   power of two (at most 256, at most 8:1) by repeating texels (nearest).
//   A colour key compares the texel's colour after that widening.
#pragma once
#include <cstddef>
#include <cstdint>

#include "win32_types.h"

#define DDRAW_API __attribute__((visibility("default")))

typedef struct _GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
} GUID, *LPGUID;
typedef const GUID& REFIID;
typedef const GUID& REFCLSID;
inline bool operator==(const GUID& a, const GUID& b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           __builtin_memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

// Interface identifiers (our own numbering).
DDRAW_API extern const GUID IID_IDirectDraw2;
DDRAW_API extern const GUID IID_IDirectDraw4;
DDRAW_API extern const GUID IID_IDirect3D2;
DDRAW_API extern const GUID IID_IDirectDrawSurface3;
DDRAW_API extern const GUID IID_IDirectDrawSurface4;
DDRAW_API extern const GUID IID_IDirect3DTexture2;
DDRAW_API extern const GUID IID_IDirect3DHALDevice;
DDRAW_API extern const GUID IID_IDirect3DMMXDevice;
DDRAW_API extern const GUID IID_IDirect3DRGBDevice;

// ---- results --------------------------------------------------------------
#define DD_OK 0
#define D3D_OK 0
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1
#define D3DENUMRET_CANCEL 0
#define D3DENUMRET_OK 1
#define MAKE_DDHRESULT(n) static_cast<HRESULT>(0x88760000u + (n))
#define E_NOTIMPL static_cast<HRESULT>(0x80004001u)
#define E_NOINTERFACE static_cast<HRESULT>(0x80004002u)
#define E_FAIL static_cast<HRESULT>(0x80004005u)
#define E_OUTOFMEMORY static_cast<HRESULT>(0x8007000Eu)
#define E_INVALIDARG static_cast<HRESULT>(0x80070057u)
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(10)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(120)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_NO3D MAKE_DDHRESULT(170)
#define DDERR_NOCOOPERATIVELEVELSET MAKE_DDHRESULT(212)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_NOTPALETTIZED MAKE_DDHRESULT(589)
#define D3DERR_TEXTURE_LOAD_FAILED MAKE_DDHRESULT(725)
#define D3DERR_SCENE_IN_SCENE MAKE_DDHRESULT(776)
#define D3DERR_SCENE_NOT_IN_SCENE MAKE_DDHRESULT(777)

// ---- DirectDraw flags -------------------------------------------------------
#define DDSCL_FULLSCREEN 0x1
#define DDSCL_NORMAL 0x8
#define DDSCL_EXCLUSIVE 0x10
#define DDSCL_ALLOWMODEX 0x40

#define DDSD_CAPS 0x1
#define DDSD_HEIGHT 0x2
#define DDSD_WIDTH 0x4
#define DDSD_PITCH 0x8
#define DDSD_BACKBUFFERCOUNT 0x20
#define DDSD_ZBUFFERBITDEPTH 0x40
#define DDSD_LPSURFACE 0x800
#define DDSD_PIXELFORMAT 0x1000

#define DDSCAPS_BACKBUFFER 0x4
#define DDSCAPS_COMPLEX 0x8
#define DDSCAPS_FLIP 0x10
#define DDSCAPS_FRONTBUFFER 0x20
#define DDSCAPS_OFFSCREENPLAIN 0x40
#define DDSCAPS_PRIMARYSURFACE 0x200
#define DDSCAPS_SYSTEMMEMORY 0x800
#define DDSCAPS_TEXTURE 0x1000
#define DDSCAPS_3DDEVICE 0x2000
#define DDSCAPS_VIDEOMEMORY 0x4000
#define DDSCAPS_ZBUFFER 0x20000
#define DDSCAPS_ALLOCONLOAD 0x4000000
#define DDSCAPS_LOCALVIDMEM 0x10000000
#define DDSCAPS_NONLOCALVIDMEM 0x20000000

#define DDPF_ALPHAPIXELS 0x1
#define DDPF_ALPHA 0x2
#define DDPF_PALETTEINDEXED8 0x20
#define DDPF_RGB 0x40
#define DDPF_ZBUFFER 0x400

#define DDLOCK_SURFACEMEMORYPTR 0x0
#define DDLOCK_WAIT 0x1
#define DDLOCK_WRITEONLY 0x20
#define DDLOCK_NOSYSLOCK 0x800
#define DDFLIP_WAIT 0x1
#define DDBLT_WAIT 0x1000000
#define DDCKEY_SRCBLT 0x8
#define DDPCAPS_8BIT 0x4
#define DDPCAPS_INITIALIZE 0x8
#define DDPCAPS_ALLOW256 0x40

#define DDCAPS_3D 0x1
#define DDCAPS2_NONLOCALVIDMEMCAPS 0x80000

// ---- Direct3D flags -------------------------------------------------------
typedef enum { D3DPT_POINTLIST = 1, D3DPT_LINELIST, D3DPT_LINESTRIP, D3DPT_TRIANGLELIST, D3DPT_TRIANGLESTRIP,
               D3DPT_TRIANGLEFAN } D3DPRIMITIVETYPE;
typedef enum { D3DVT_VERTEX = 1, D3DVT_LVERTEX, D3DVT_TLVERTEX } D3DVERTEXTYPE;
#define D3DDP_DONOTCLIP 0x4
#define D3DDP_DONOTUPDATEEXTENTS 0x8

typedef enum {
    D3DRENDERSTATE_TEXTUREHANDLE = 1,
    D3DRENDERSTATE_TEXTUREADDRESS = 3,
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_TEXTUREMAG = 17,
    D3DRENDERSTATE_TEXTUREMIN = 18,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_TEXTUREMAPBLEND = 21,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    D3DRENDERSTATE_STIPPLEDALPHA = 33,
    D3DRENDERSTATE_FOGCOLOR = 34,
    D3DRENDERSTATE_FOGTABLEMODE = 35,
    D3DRENDERSTATE_FOGTABLESTART = 36,
    D3DRENDERSTATE_FOGTABLEEND = 37,
    D3DRENDERSTATE_COLORKEYENABLE = 41,
    D3DRENDERSTATE_COUNT = 64,
} D3DRENDERSTATETYPE;

#define D3DSHADE_FLAT 1
#define D3DSHADE_GOURAUD 2
#define D3DCULL_NONE 1
#define D3DCMP_NEVER 1
#define D3DCMP_LESS 2
#define D3DCMP_EQUAL 3
#define D3DCMP_LESSEQUAL 4
#define D3DCMP_GREATER 5
#define D3DCMP_NOTEQUAL 6
#define D3DCMP_GREATEREQUAL 7
#define D3DCMP_ALWAYS 8
#define D3DBLEND_ZERO 1
#define D3DBLEND_ONE 2
#define D3DBLEND_SRCCOLOR 3
#define D3DBLEND_INVSRCCOLOR 4
#define D3DBLEND_SRCALPHA 5
#define D3DBLEND_INVSRCALPHA 6
#define D3DBLEND_DESTALPHA 7
#define D3DBLEND_INVDESTALPHA 8
#define D3DBLEND_DESTCOLOR 9
#define D3DBLEND_INVDESTCOLOR 10
#define D3DTBLEND_DECAL 1
#define D3DTBLEND_MODULATE 2
#define D3DFILTER_NEAREST 1
#define D3DFILTER_LINEAR 2
#define D3DTADDRESS_WRAP 1
#define D3DTADDRESS_CLAMP 3
#define D3DFOG_NONE 0
#define D3DFOG_LINEAR 3
#define D3DCLEAR_TARGET 0x1
#define D3DCLEAR_ZBUFFER 0x2
#define D3DCLIPSTATUS_STATUS 0x1

#define D3DDD_LINECAPS 0x200
#define D3DPRASTERCAPS_DITHER 0x1
#define D3DPRASTERCAPS_FOGTABLE 0x100
#define D3DPCMPCAPS_EQUAL 0x4
#define D3DPCMPCAPS_LESSEQUAL 0x8
#define D3DPCMPCAPS_ALWAYS 0x80
#define D3DPBLENDCAPS_ZERO 0x1
#define D3DPBLENDCAPS_ONE 0x2
#define D3DPBLENDCAPS_SRCCOLOR 0x4
#define D3DPBLENDCAPS_SRCALPHA 0x10
#define D3DPBLENDCAPS_INVSRCALPHA 0x20
#define D3DPSHADECAPS_SPECULARFLATRGB 0x200
#define D3DPSHADECAPS_SPECULARGOURAUDRGB 0x400
#define D3DPSHADECAPS_ALPHAGOURAUDBLEND 0x4000
#define D3DPTEXTURECAPS_SQUAREONLY 0x20
#define D3DPTFILTERCAPS_NEAREST 0x1
#define D3DPTFILTERCAPS_LINEAR 0x2
#define D3DPTBLENDCAPS_DECAL 0x1
#define D3DPTBLENDCAPS_MODULATE 0x2

// ---- records --------------------------------------------------------------
typedef struct _DDPIXELFORMAT {
    DWORD dwSize, dwFlags, dwFourCC, dwRGBBitCount, dwRBitMask, dwGBitMask, dwBBitMask, dwRGBAlphaBitMask;
} DDPIXELFORMAT, *LPDDPIXELFORMAT;
typedef struct _DDSCAPS {
    DWORD dwCaps;
} DDSCAPS, *LPDDSCAPS;
typedef struct _DDCOLORKEY {
    DWORD dwColorSpaceLowValue, dwColorSpaceHighValue;
} DDCOLORKEY, *LPDDCOLORKEY;
typedef struct _DDSURFACEDESC {
    DWORD dwSize, dwFlags, dwHeight, dwWidth;
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwZBufferBitDepth;
    DWORD dwAlphaBitDepth, dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
} DDSURFACEDESC, *LPDDSURFACEDESC;
typedef struct _DDCAPS {
    DWORD dwSize, dwCaps, dwCaps2, dwVidMemTotal, dwVidMemFree;
} DDCAPS, *LPDDCAPS;
typedef struct _DDDEVICEIDENTIFIER {
    char szDriver[512];
    char szDescription[512];
    DWORD dwVendorId, dwDeviceId, dwSubSysId, dwRevision;
} DDDEVICEIDENTIFIER, *LPDDDEVICEIDENTIFIER;
typedef struct tagPALETTEENTRY {
    BYTE peRed, peGreen, peBlue, peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct _D3DPrimCaps {
    DWORD dwSize, dwMiscCaps, dwRasterCaps, dwZCmpCaps, dwSrcBlendCaps, dwDestBlendCaps, dwAlphaCmpCaps,
        dwShadeCaps, dwTextureCaps, dwTextureFilterCaps, dwTextureBlendCaps, dwTextureAddressCaps;
} D3DPRIMCAPS;
typedef struct _D3DDeviceDesc {
    DWORD dwSize, dwFlags;
    D3DPRIMCAPS dpcLineCaps, dpcTriCaps;
    DWORD dwMinTextureWidth, dwMinTextureHeight, dwMaxTextureWidth, dwMaxTextureHeight;
} D3DDEVICEDESC, *LPD3DDEVICEDESC;
typedef struct _D3DTLVERTEX {
    float sx, sy, sz, rhw;
    DWORD color, specular;
    float tu, tv;
} D3DTLVERTEX, *LPD3DTLVERTEX;
static_assert(sizeof(D3DTLVERTEX) == 32);
typedef struct _D3DVIEWPORT2 {
    DWORD dwSize, dwX, dwY, dwWidth, dwHeight;
    float dvClipX, dvClipY, dvClipWidth, dvClipHeight, dvMinZ, dvMaxZ;
} D3DVIEWPORT2, *LPD3DVIEWPORT2;
typedef struct _D3DCOLORVALUE {
    float r, g, b, a;
} D3DCOLORVALUE;
typedef struct _D3DMATERIAL {
    DWORD dwSize;
    D3DCOLORVALUE diffuse, ambient, specular, emissive;
    float power;
    DWORD hTexture, dwRampSize;
} D3DMATERIAL, *LPD3DMATERIAL;
typedef struct _D3DRECT {
    LONG x1, y1, x2, y2;
} D3DRECT, *LPD3DRECT;
typedef struct _D3DCLIPSTATUS {
    DWORD dwFlags, dwStatus;
    float minx, maxx, miny, maxy, minz, maxz;
} D3DCLIPSTATUS, *LPD3DCLIPSTATUS;
typedef DWORD D3DTEXTUREHANDLE, D3DMATERIALHANDLE;

// ---- interfaces -----------------------------------------------------------
struct IUnknownDm {
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
protected:
    virtual ~IUnknownDm() = default;
};

struct IDirectDrawSurface;
struct IDirectDrawPalette;
struct IDirectDrawClipper;
struct IDirect3DDevice2;

struct IDirectDrawPalette : IUnknownDm {
    virtual HRESULT SetEntries(DWORD dwFlags, DWORD dwStart, DWORD dwCount, const PALETTEENTRY* a_stEntries) = 0;
    virtual HRESULT GetEntries(DWORD dwFlags, DWORD dwStart, DWORD dwCount, PALETTEENTRY* a_stEntries) = 0;
};

struct IDirectDrawClipper : IUnknownDm {
    virtual HRESULT SetHWnd(DWORD dwFlags, HWND hWnd) = 0;
};

struct IDirectDrawSurface : IUnknownDm {
    virtual HRESULT Lock(LPRECT lpRect, LPDDSURFACEDESC lpDesc, DWORD dwFlags, HANDLE hEvent) = 0;
    virtual HRESULT Unlock(LPVOID lpSurfaceData) = 0;
    virtual HRESULT Flip(IDirectDrawSurface* lpOverride, DWORD dwFlags) = 0;
    virtual HRESULT Blt(LPRECT lpDestRect, IDirectDrawSurface* lpSource, LPRECT lpSourceRect, DWORD dwFlags,
                        void* lpFx) = 0;
    virtual HRESULT GetAttachedSurface(LPDDSCAPS lpCaps, IDirectDrawSurface** lplpSurface) = 0;
    virtual HRESULT AddAttachedSurface(IDirectDrawSurface* lpSurface) = 0;
    virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC lpDesc) = 0;
    virtual HRESULT GetPixelFormat(LPDDPIXELFORMAT lpFormat) = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* lpPalette) = 0;
    virtual HRESULT SetColorKey(DWORD dwFlags, LPDDCOLORKEY lpKey) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* lpClipper) = 0;
};
typedef IDirectDrawSurface IDirectDrawSurface3;
typedef IDirectDrawSurface IDirectDrawSurface4;

typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC lpDesc, LPVOID lpContext);

struct IDirectDraw : IUnknownDm {
    virtual HRESULT GetCaps(LPDDCAPS lpDriverCaps, LPDDCAPS lpEmulationCaps) = 0;
    virtual HRESULT SetCooperativeLevel(HWND hWnd, DWORD dwFlags) = 0;
    virtual HRESULT SetDisplayMode(DWORD dwWidth, DWORD dwHeight, DWORD dwBpp, DWORD dwRefresh, DWORD dwFlags) = 0;
    virtual HRESULT EnumDisplayModes(DWORD dwFlags, LPDDSURFACEDESC lpDesc, LPVOID lpContext,
                                     LPDDENUMMODESCALLBACK lpCallback) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC lpDesc, IDirectDrawSurface** lplpSurface, IUnknownDm* pOuter) = 0;
    virtual HRESULT CreatePalette(DWORD dwFlags, const PALETTEENTRY* a_stEntries, IDirectDrawPalette** lplpPalette,
                                  IUnknownDm* pOuter) = 0;
    virtual HRESULT GetAvailableVidMem(LPDDSCAPS lpCaps, LPDWORD lpdwTotal, LPDWORD lpdwFree) = 0;
    virtual HRESULT GetDeviceIdentifier(LPDDDEVICEIDENTIFIER lpIdentifier, DWORD dwFlags) = 0;
    virtual HRESULT TestCooperativeLevel() = 0;
};
typedef IDirectDraw IDirectDraw2;
typedef IDirectDraw IDirectDraw4;

struct IDirect3DTexture2 : IUnknownDm {
    virtual HRESULT GetHandle(IDirect3DDevice2* lpDevice, D3DTEXTUREHANDLE* lpHandle) = 0;
    virtual HRESULT Load(IDirect3DTexture2* lpSource) = 0;
};

struct IDirect3DMaterial2 : IUnknownDm {
    virtual HRESULT SetMaterial(LPD3DMATERIAL lpMaterial) = 0;
    virtual HRESULT GetHandle(IDirect3DDevice2* lpDevice, D3DMATERIALHANDLE* lpHandle) = 0;
};

struct IDirect3DViewport2 : IUnknownDm {
    virtual HRESULT SetViewport2(LPD3DVIEWPORT2 lpData) = 0;
    virtual HRESULT SetBackground(D3DMATERIALHANDLE hMaterial) = 0;
    virtual HRESULT Clear(DWORD dwCount, LPD3DRECT lpRects, DWORD dwFlags) = 0;
};

typedef HRESULT (*LPD3DENUMTEXTUREFORMATSCALLBACK)(LPDDSURFACEDESC lpDesc, LPVOID lpContext);

struct IDirect3DDevice2 : IUnknownDm {
    virtual HRESULT GetCaps(LPD3DDEVICEDESC lpHardware, LPD3DDEVICEDESC lpEmulation) = 0;
    virtual HRESULT AddViewport(IDirect3DViewport2* lpViewport) = 0;
    virtual HRESULT SetCurrentViewport(IDirect3DViewport2* lpViewport) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE eState, DWORD dwValue) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE eType, D3DVERTEXTYPE eVertexType, LPVOID lpVertices,
                                  DWORD dwCount, DWORD dwFlags) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE eType, D3DVERTEXTYPE eVertexType, LPVOID lpVertices,
                                         DWORD dwVertexCount, LPWORD lpIndices, DWORD dwIndexCount,
                                         DWORD dwFlags) = 0;
    virtual HRESULT SetClipStatus(LPD3DCLIPSTATUS lpStatus) = 0;
    virtual HRESULT EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK lpCallback, LPVOID lpContext) = 0;
};

typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* lpGuid, LPSTR lpDescription, LPSTR lpName,
                                            LPD3DDEVICEDESC lpHardware, LPD3DDEVICEDESC lpEmulation,
                                            LPVOID lpContext);

struct IDirect3D2 : IUnknownDm {
    virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK lpCallback, LPVOID lpContext) = 0;
    virtual HRESULT CreateDevice(REFCLSID rclsid, IDirectDrawSurface* lpTarget, IDirect3DDevice2** lplpDevice) = 0;
    virtual HRESULT CreateViewport(IDirect3DViewport2** lplpViewport, IUnknownDm* pOuter) = 0;
    virtual HRESULT CreateMaterial(IDirect3DMaterial2** lplpMaterial, IUnknownDm* pOuter) = 0;
};

// ---- functions (also the built-in module "DDRAW.DLL") ---------------------
typedef BOOL (*LPDDENUMCALLBACKA)(GUID* lpGuid, LPSTR lpDescription, LPSTR lpName, LPVOID lpContext);
extern "C" {
DDRAW_API HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA lpCallback, LPVOID lpContext);
DDRAW_API HRESULT DirectDrawCreate(GUID* lpGuid, IDirectDraw** lplpDD, IUnknownDm* pOuter);
DDRAW_API HRESULT DirectDrawCreateClipper(DWORD dwFlags, IDirectDrawClipper** lplpClipper, IUnknownDm* pOuter);
}
typedef HRESULT (*tdfn_hDirectDrawCreate)(GUID*, IDirectDraw**, IUnknownDm*);
