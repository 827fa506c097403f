// render/glide/glide_texture.h — texture slots: texture sets turned into
// device textures, their place in texture memory, binding a slot as the
// current texture, the mirror flip, and the lookup exports built on them.
#pragma once
#include <cstdint>

#include "glide_board.h"
#include "glide_texlink.h"
#include "render_interface.h"

// Descriptor flag bits.
constexpr uint32_t k_ulTexClassMask = 0x3;       // 1 colour, 2 intensity, 3 colour + alpha texture
constexpr uint32_t k_ulTexNotMirrored = 1u << 2;
constexpr uint32_t k_ulTexHasDetail = 1u << 3;
constexpr uint32_t k_ulTexEnvironment = 1u << 4; // also: intensity texture with mip levels
constexpr uint32_t k_ulTexDetailFlag = 1u << 6;
constexpr uint32_t k_ulTexFlipRows = 1u << 9;
constexpr uint32_t k_ulTexHoldsSlot = 1u << 30;
constexpr uint32_t k_ulTexSkipped = 1u << 31;

// Page flag bits.
constexpr uint32_t k_ulPageWhole = 1u << 1;
constexpr uint32_t k_ulPageReplaceable = 1u << 2;
constexpr uint32_t k_ulPagePowerOfTwo = 1u << 3;

// Slot flag bits.
constexpr uint8_t k_ucSlotUsed = 1u << 0;
constexpr uint8_t k_ucSlotCut = 1u << 1; // cut from a page texture by texture: may join a swap group

constexpr int32_t k_lSwapGroups = 256;
constexpr int32_t k_lPalettesPerLoad = 20;

struct tdstTextureSlot {
    tdstTextureSet* p_stSet;
    tdstTextureDescriptor* p_stDescriptor;
    int32_t lPalette;        // global palette number, -1 none
    uint32_t ulZero;
    uint8_t ucFlags;         // k_ucSlot bits
    int32_t lDetailSlot;     // -1 none
    int32_t lTmu;            // 0 or 1
    int32_t lStart;          // texture-memory address, -1 none
    tdstTexInfo stInfo;        // data from the game's allocation callback
    uint32_t ulPixelBytes;   // size of stInfo.data
};

struct tdstFalconTextures {
    tdstTextureSlot a_stSlot[NB_MAX_TEXTURE_SLOTS];
    int32_t lSlotCount;      // one more than the highest slot used since the last reset
    uint32_t a_ulNextFree[2];
    int32_t a_lBoundSlot[2];
    int32_t a_lBoundPalette[2];
    uint32_t* a_p_ulPalette[NB_MAX_PALETTES]; // 256 entries 0x00RRGGBB each
    int32_t a_lGroupHolder[k_lSwapGroups];
    uint32_t ulBindBytes;       // downloaded by binds into swap-group areas
    uint32_t ulPaletteDownloads;
};
extern tdstFalconTextures g_stFalconTextures;

// Gives every used slot its texture memory again and downloads it.
void fn_vLayoutTextureMemory();
// Mirrors every mirrorable texture; a second flip undoes the first.
void fn_vFlipMirrorTextures();
// Empties the slot table, handing pixels and palettes to the release
// callback (Init3DEngine, Close3DEngine).
void fn_vEmptyTextureSlots();
// The slot when the id is inside the table and the slot is in use.
tdstTextureSlot* fn_p_stUsedTextureSlot(int32_t lSlot);
// Lowest free slot, -1 when all are used.
int32_t fn_lFindFreeTextureSlot();
// First texture of that name (any letter case) in the set's pages, with its
// set-local page index; NULL and -1 when none.
tdstTextureDescriptor* fn_p_stFindTextureInSet(const tdstTextureSet* p_stSet, const char* szName, int32_t* p_lPage);

// Pixels and palettes through the game's callbacks (the C heap when it
// gave none); zeroed.
void* fn_p_vTextureAlloc(uint32_t ulBytes);
void fn_vTextureFree(void* p_v);

// Device conversions.
uint16_t fn_uwConvert565(uint8_t ucRed, uint8_t ucGreen, uint8_t ucBlue, int32_t x, int32_t y);
int32_t fn_lLodFromSize(int32_t lSize);
int32_t fn_lAspectFromSize(int32_t lWidth, int32_t lHeight);

// The exports.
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
