// render/common/render_interface.h — the contract between the game and its
// renderer library: the records that cross the boundary and the exported
// entry points with their decorated names, in the game's slot order.
//
// Calling order the libraries rely on:
// 1. GetAvailableAdaptersDLL on every candidate library (touches no device).
// 2. Once: Init3DEngine, then GetBufferX3D/Y3D/Z3D (addresses stay valid
//    until the library is unloaded).
// 3. Per display mode: InitTxtPrjctDll per texture set, the face, sprite and
//    lookup calls, then Start3DEngine.
// 4. Per frame and view: fn_vCalculNormalesPyramideVisionDll, Affichage3D;
//    inside its callbacks ComputeProjections, the display calls, sprites and
//    the 2D calls. Fog calls at any time while the device is open.
// 5. AffichePageEcran for 2D screens outside Affichage3D.
// 6. Close3DEngine on leaving a display mode (a mode change is always
//    Close3DEngine then Start3DEngine); fn_vFreeTextureProject for one set.
// 7. ShutDown3DEngine at exit, from the window thread. It leaves every
//    global of the library at its start value, and Init3DEngine starts by
//    putting them there: init after shutdown equals a first init, whether or
//    not FreeLibrary and LoadLibraryA came in between.
// Every record the game passes stays the game's; the adapter list, the
// capability block and the coordinate arrays are static in the library.
//
// What a renderer library may use of the game, and nothing else:
// - the allocation and release callbacks passed to Init3DEngine (texture
//   pixels and palettes; all of it handed back by ShutDown3DEngine);
// - the fatal path: a renderer's fatal error is its text on the error
//   stream and the end of the process with exit code -100, which is all
//   the game sees of it.
// Below the game it links only the platform (libdmwin32.so, the board's own
// library) and base/. A new service of the game reaches the renderer
// libraries through this interface, never by a static link to a game
// library: the game loads them with LoadLibraryA and binds the exports
// below by name, and their tests load them the same way.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vector3d.h"
#include "win32_types.h"

constexpr int32_t NB_MAX_POINTS = 10000;
constexpr int32_t NB_MAX_TEXTURE_SLOTS = 2048;
constexpr int32_t NB_MAX_PALETTES = 32;
constexpr int32_t NB_MAX_TEXTURE_PAGES = 256;
constexpr int32_t NB_MAX_TEXTURE_SETS = 256;
constexpr int32_t NB_MAX_ADAPTERS = 10;
constexpr int32_t k_lAdapterNameSize = 256;

// Resolution bits of tdst3DEngineCaps.
constexpr uint32_t RES_512X384 = 1;
constexpr uint32_t RES_640X400 = 2;
constexpr uint32_t RES_640X480 = 4;
constexpr uint32_t RES_800X600 = 8;
constexpr uint32_t RES_1024X768 = 16;
constexpr uint32_t RES_1280X1024 = 32;
constexpr uint32_t RES_1600X1200 = 64;

// Feature bits of tdst3DEngineCaps.
constexpr uint8_t k_ucCapsVideo555 = 1u << 1;
constexpr uint8_t k_ucCapsCarEffects = 1u << 2;
constexpr uint8_t k_ucCapsChrome = 1u << 3;
constexpr uint8_t k_ucCapsMirror = 1u << 4;
constexpr uint8_t k_ucCapsCompositeTextures = 1u << 5;

// Viewport flag bits the libraries read.
constexpr uint32_t k_ulViewSwapInterval = 1u << 0;
constexpr uint32_t k_ulViewLast = 1u << 1;
constexpr uint32_t k_ulViewClearColour = 1u << 2;
constexpr uint32_t k_ulViewMaskQuad = 1u << 3;
constexpr uint32_t k_ulViewClearDepth = 1u << 4;
constexpr uint32_t k_ulViewReverseCull = 1u << 5;
constexpr uint32_t k_ulViewLargeTextures = 1u << 7;
constexpr uint32_t k_ulViewMirrorTextures = 1u << 8;
constexpr uint32_t k_ulViewPixelStats = 1u << 9;
constexpr uint32_t k_ulViewBoardInfo = 1u << 10;
constexpr uint32_t k_ulViewLetterbox = 1u << 11;

// Clip-code bits of a projected vertex.
constexpr uint32_t k_ulClipLeft = 0x1;
constexpr uint32_t k_ulClipRight = 0x10;
constexpr uint32_t k_ulClipTop = 0x100;
constexpr uint32_t k_ulClipBottom = 0x1000;
constexpr uint32_t k_ulClipInDepth = 0x10000;  // near <= Z3D <= far
constexpr uint32_t k_ulClipBeforeFar = 0x100000; // Z3D <= far

// Eye position, then the rows right, up and viewing direction.
using tdstCameraFrame = tdstFrame3D;

// Count byte, then count names of 256 bytes each, the first right after it.
struct tdstAvailableAdapters {
    uint8_t ucCount;
    char a_szName[NB_MAX_ADAPTERS][k_lAdapterNameSize];
};
static_assert(offsetof(tdstAvailableAdapters, a_szName) == 1);

struct tdst3DEngineCaps {
    uint32_t ulResolutions; // RES_ bits
    uint8_t ucFeatures;     // k_ucCaps bits; bit 0 set by the libraries
};

struct tdstPolice;

struct tdstViewport {
    uint32_t ulFlags;           // k_ulView bits, the others the game's
    int32_t lFieldOfView;       // 16.16, scales the focal length
    int32_t lWidth, lHeight;    // display mode wanted
    int32_t lLeft, lTop, lRight, lBottom; // view rectangle, right and bottom inclusive
    int32_t lClipLeft, lClipTop, lClipRight, lClipBottom; // the game's
    int32_t lNear, lFar;        // 16.16
    int32_t lMaskTexture;       // slot of the mask quad
    float fMaskLeftU, fMaskTopV, fMaskRightU, fMaskBottomV;
    int32_t lScale;             // the game's
    int32_t lVisibilityRange;   // the game's
    tdstPolice* p_stOverlayFont;
};

struct tdstViewPyramid {
    tdstVector3D a_stNormal[4]; // top, the first axis's side, bottom, the opposite side
};

// Passed by value to ComputeProjections.
struct tdstProjectionParams {
    int32_t lCount;             // at most NB_MAX_POINTS
    const tdstVertex3D* p_stVertices;
    tdstVector3D stTranslation; // object origin in camera space
    tdstVector3D stRowX, stRowY, stRowZ; // camera axes in object axes
    int32_t lFlags;             // bit 0 transform; bits 1 and 2 project
};

struct tdstVertexColor {
    int32_t lRed, lGreen, lBlue; // lighting levels
};

struct tdstFaceUV {
    int32_t lTextureSlot; // -1 none
    // Three pairs for a triangle, four for a quadrilateral: allocate with
    // fn_ulFaceUVSize.
    float a_fUV[4][2];
};
constexpr size_t fn_ulFaceUVSize(int32_t lVertexCount)
{
    return offsetof(tdstFaceUV, a_fUV) + size_t(lVertexCount) * 2 * sizeof(float);
}

// Textured faces map to a tdstFaceUV, flat and Gouraud ones carry their
// colour 0x00RRGGBB in the same word.
struct tdstTriangle {
    tdstVector3D stNormal;
    uintptr_t ulMapping;
    uint32_t ulFlags;
    uint16_t a_uwVertex[3];
    int16_t wNextFace;
};

struct tdstQuadrilatere {
    tdstVector3D stNormal;
    uint32_t ulFlags;
    uintptr_t ulMapping;
    uint16_t a_uwVertex[4];
    int16_t wNextFace;
    int32_t lGameWord;
};

inline tdstFaceUV* fn_p_stFaceUV(uintptr_t ulMapping)
{
    return reinterpret_cast<tdstFaceUV*>(ulMapping);
}

struct tdstDisplayObject {
    uint32_t ulFlags;
    int32_t lShadingKind;
    int32_t lVertexCount, lTriangleCount, lQuadCount;
    const tdstVertex3D* p_stVertices;
    const tdstVertex3D* p_stNormals;
    tdstTriangle* p_stTriangles;
    tdstQuadrilatere* p_stQuads;
    const tdstMatrix3D* p_stOrientation; // car calls
    int32_t a_lPositionBy32[3];          // car calls
    tdstVector3D stEyeOffset;
    tdstVector3D stViewDirection;
    // Car calls only.
    tdstVector3D a_stChromeAxis[2];
    int32_t a_lGameWords[9];
    int32_t lChromeTexture; // -1 none
    int32_t lEnvTexture;    // -1 none
};

struct tdstSprite3D {
    int32_t a_lUnused[2];
    float fSizeX, fSizeY;
    float a_fRed[5], a_fGreen[5], a_fBlue[5], a_fAlpha[5]; // corners 0-3, centre 4
    float fAngle;          // degrees
    int32_t lTextureSlot;  // -1 none
    uint32_t ulFlags;
    int32_t a_lUnused2[3];
};
static_assert(sizeof(tdstSprite3D) == 120);

struct tdstTextureDescriptor {
    char szName[32];
    char szAlphaName[32];
    char szAnimationName[32];
    char szDetailName[32];
    int32_t lLeft, lTop, lRight, lBottom; // inclusive, inside the 256x256 page
    int32_t lPalette;
    uint32_t ulColorKey; // 0x00RRGGBB, top byte non-zero when active
    uint32_t ulFlags;
    float fDetailScaleS, fDetailScaleT;
    int16_t wSwapGroup;  // -1 none
};

struct tdstTexturePage {
    uint32_t ulFlags;
    int32_t lTextureCount;
    tdstTextureDescriptor* p_stDescriptors;
};

struct tdstTextureProjectDirectory {
    int32_t lPageCount;
    int32_t lPaletteBase;
    const uint32_t* a_p_ulPageImage[NB_MAX_TEXTURE_PAGES]; // 256x256, 0xAABBGGRR
    tdstTexturePage a_stPage[NB_MAX_TEXTURE_PAGES];
};

struct tdstTextureSet {
    char szName[12];
    int32_t lPaletteCount;
    int32_t lFirstPage;
    int32_t lPageCount;
    int32_t lQuality;
};

struct tdstTextureSetList {
    int32_t lCount;
    tdstTextureSet a_stSet[NB_MAX_TEXTURE_SETS];
};

struct tdstDesSprite {
    float fLeftU, fTopV, fRightU, fBottomV;
    int32_t lWidth, lHeight;
    int32_t lTextureSlot;
};

struct tdstPolice {
    uint8_t ucFirst, ucLast;
    tdstDesSprite** a_p_stGlyph; // by character code minus ucFirst; NULL: none
};

struct tdstPoliceCorner {
    int32_t lX, lY;
    int32_t lRed, lGreen, lBlue, lAlpha; // 0..255
    float fS, fT;
};

struct tdstPoliceQuad {
    uint32_t ulFlags;
    tdstPoliceCorner a_stCorner[4];
    int32_t lTextureSlot;
};

struct tdstFogColor {
    int32_t lRed, lGreen, lBlue;
};

typedef void* (*tdfn_p_vRenderAlloc)(uint32_t ulBytes);
typedef void (*tdfn_vRenderFree)(void* p_v);
typedef void (*tdfn_vViewCallback)(void* p_vContext);
typedef void (*tdfn_v2DCallback)();

// The exports, in the game's slot order: X(slot, name, decorated name,
// result, parameters). Slots 34 and 35 stay empty.
#define DM_RENDERER_EXPORTS(X)                                                                                    \
    X(0, GetAvailableAdaptersDLL, "_GetAvailableAdaptersDLL@0", tdstAvailableAdapters*, ())                     \
    X(1, GetBufferX3D, "_GetBufferX3D@0", int32_t*, ())                                                          \
    X(2, GetBufferY3D, "_GetBufferY3D@0", int32_t*, ())                                                          \
    X(3, GetBufferZ3D, "_GetBufferZ3D@0", int32_t*, ())                                                          \
    X(4, GetBufferX2D, "_GetBufferX2D@0", float*, ())                                                            \
    X(5, GetBufferY2D, "_GetBufferY2D@0", float*, ())                                                            \
    X(6, TraceLigne, "_TraceLigne@28", void,                                                                     \
      (int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2,                \
       int32_t lAntialias))                                                                                      \
    X(7, TraceRectangle, "_TraceRectangle@20", void,                                                             \
      (int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint32_t ulColor))                               \
    X(8, Trace_Cercle, "_Trace_Cercle@16", void, (int32_t lA, int32_t lB, int32_t lC, int32_t lD))               \
    X(9, AffichePageEcran, "_AffichePageEcran@32", void,                                                         \
      (const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, int32_t lMode,      \
       int32_t lFlip, int32_t lSwapInterval))                                                                    \
    X(10, fn_vDisplayForGrndPolice, "_fn_vDisplayForGrndPolice@28", int32_t,                                    \
      (tdstPolice * p_stFont, int32_t lX, int32_t lY, int32_t lAlign, const char* szText, float fAlpha,          \
       int32_t lSizeShift))                                                                                      \
    X(11, fn_vDisplayForGrndPoliceRot, "_fn_vDisplayForGrndPoliceRot@36", void,                                 \
      (tdstPolice * p_stFont, int32_t lX, int32_t lY, int32_t lPivotX, int32_t lPivotY, const char* szText,     \
       int32_t lAngle, int32_t lScale, uint32_t ulColor))                                                        \
    X(12, fn_vDisplayPoliceQuadrilatere, "_fn_vDisplayPoliceQuadrilatere@4", void, (tdstPoliceQuad * p_stQuad)) \
    X(13, ComputeProjections, "_ComputeProjections@60", void, (tdstProjectionParams stParams))                   \
    X(14, fn_vCalculNormalesPyramideVisionDll, "_fn_vCalculNormalesPyramideVisionDll@8", void,                  \
      (const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid))                                          \
    X(15, DisplayQuadrilateres, "_DisplayQuadrilateres@8", void,                                                 \
      (tdstDisplayObject * p_stObject, const tdstVertexColor* p_stColors))                                      \
    X(16, DisplayQuadrilateresCar, "_DisplayQuadrilateresCar@8", void,                                           \
      (tdstDisplayObject * p_stObject, const tdstVertexColor* p_stColors))                                      \
    X(17, DisplayTriangles, "_DisplayTriangles@8", void,                                                         \
      (tdstDisplayObject * p_stObject, const tdstVertexColor* p_stColors))                                      \
    X(18, DisplayTrianglesCar, "_DisplayTrianglesCar@8", void,                                                   \
      (tdstDisplayObject * p_stObject, const tdstVertexColor* p_stColors))                                      \
    X(19, Affichage3D, "_Affichage3D@28", void,                                                                  \
      (tdstViewport * p_stViewport, void* p_vContext, tdfn_vViewCallback pfnScene,                              \
       tdfn_vViewCallback pfnBackground, tdfn_vViewCallback pfnObjects, tdfn_vViewCallback pfnOverlay,          \
       tdfn_v2DCallback pfn2D))                                                                                  \
    X(20, InitTxtPrjctDll, "_InitTxtPrjctDll@8", int32_t, (tdstTextureSet * p_stSet, uint8_t* p_ucScratch))    \
    X(21, InitDesSpriteDll, "_InitDesSpriteDll@24", int32_t,                                                     \
      (tdstDesSprite * p_stOut, tdstTextureDescriptor* p_stTexture, int32_t lLeft, int32_t lTop, int32_t lRight, \
       int32_t lBottom))                                                                                         \
    X(22, InitFaceDll, "_InitFaceDll@20", int32_t,                                                               \
      (void* p_vFace, const char* szSet, const char* szTexture, int32_t lVertexCount,                            \
       const int32_t* p_lFractions))                                                                             \
    X(23, RescaleTexCoordsDll, "_RescaleTexCoordsDll@16", void,                                                  \
      (int32_t lSlot, int32_t lCount, const int32_t* p_lIn, float* p_fOut))                                     \
    X(24, fn_vGetTexCoords, "_fn_vGetTexCoords@16", void,                                                        \
      (int32_t lSlot, int32_t lCount, const float* p_fIn, int32_t* p_lOut))                                     \
    X(25, Material2IdTextureDll, "_Material2IdTextureDll@8", int32_t, (const char* szSet, const char* szTexture)) \
    X(26, IdTexture2AttrMapDll, "_IdTexture2AttrMapDll@4", tdstTextureDescriptor*, (int32_t lSlot))             \
    X(27, fn_lReplaceTexture, "_fn_lReplaceTexture@16", int32_t,                                                 \
      (int32_t lSlot, uint32_t ulMask, int32_t lUnused, const void* p_vPixels))                                  \
    X(28, fn_vFreeTextureProject, "_fn_vFreeTextureProject@4", void, (const char* szSet))                       \
    X(29, Init3DEngine, "_Init3DEngine@24", tdst3DEngineCaps*,                                                   \
      (HWND hWindow, tdstTextureProjectDirectory* p_stDirectory, tdstTextureSetList* p_stSets,                   \
       tdfn_p_vRenderAlloc pfnAlloc, tdfn_vRenderFree pfnFree, int32_t lAdapter))                                \
    X(30, ShutDown3DEngine, "_ShutDown3DEngine@0", int32_t, ())                                                  \
    X(31, Start3DEngine, "_Start3DEngine@4", int32_t, (tdstViewport * p_stViewport))                            \
    X(32, Close3DEngine, "_Close3DEngine@0", int32_t, ())                                                        \
    X(33, fn_WMSYSKEYUP, "_fn_WMSYSKEYUP@8", int32_t, (WPARAM wParam, LPARAM lParam))                           \
    X(36, fn_WMMOVE, "_fn_WMMOVE@8", int32_t, (WPARAM wParam, LPARAM lParam))                                   \
    X(37, fn_WMACTIVATE, "_fn_WMACTIVATE@8", int32_t, (WPARAM wParam, LPARAM lParam))                           \
    X(38, fn_WMFOCUS, "_fn_WMFOCUS@12", int32_t, (UINT ulMessage, WPARAM wParam, LPARAM lParam))              \
    X(39, fn_vDisplaySprites3D, "_fn_vDisplaySprites3D@12", void,                                                \
      (tdstSprite3D * p_stSprites, int32_t lCount, int32_t lUnused))                                             \
    X(40, fn_vSetFogSettings, "_fn_vSetFogSettings@12", void,                                                    \
      (int32_t lNear, int32_t lFar, const tdstFogColor* p_stColor))                                              \
    X(41, fn_vFogSetColor, "_fn_vFogSetColor@4", void, (const tdstFogColor* p_stColor))                         \
    X(42, fn_vEnableFog, "_fn_vEnableFog@4", void, (int32_t lOn))                                                \
    X(43, fn_vScreenCapture, "_fn_vScreenCapture@4", void, (const char* szFile))

constexpr int32_t k_lRendererSlotCount = 44;
constexpr int32_t k_lRendererBoundCount = 42;

// Exported by the Glide 3 library only; the game does not bind them.
#define DM_RENDERER_EXTRA_EXPORTS(X)                                                              \
    X(-1, fn_WMDISPLAYCHANGE, "_fn_WMDISPLAYCHANGE@8", int32_t, (WPARAM wParam, LPARAM lParam)) \
    X(-1, fn_WMRESIZE, "_fn_WMRESIZE@8", int32_t, (WPARAM wParam, LPARAM lParam))

// One pointer type per entry: tdfn_<name>.
#define DM_RENDERER_TYPEDEF(lSlot, name, szDecorated, tdResult, params) typedef tdResult(*tdfn_##name) params;
DM_RENDERER_EXPORTS(DM_RENDERER_TYPEDEF)
DM_RENDERER_EXTRA_EXPORTS(DM_RENDERER_TYPEDEF)
#undef DM_RENDERER_TYPEDEF
