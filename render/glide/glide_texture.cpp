// render/glide/glide_texture.cpp — texture sets into texture slots, texture
// memory layout, binding and the mirror flip.
#include "glide_texture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "glide_device.h"
#include "glide_internal.h"
#include "glide_poly.h"
#include "quantizer.h"
#include "win32_module.h"

// Turns the texture descriptors of a set into slots, gives those slots texture memory and binds
// them for drawing. InitTxtPrjctDll picks one storage mode for the set, converts its pages and
// leaves the pixels in system memory. fn_vLayoutTextureMemory then downloads them, and
// fn_vBindTextureSlot selects a slot and swaps it in where a group shares one area.
// g_stFalconTextures holds the slots, palettes, memory cursors and bound state that these steps
// share. After a load or a mirror flip the layout has to run again before the changed slots can be
// bound with memory.
tdstFalconTextures g_stFalconTextures;

namespace {

// Pages are 256 texels on a side, so texel (x, y) of a page image or scratch page is at y * 256 +
// x.
constexpr int32_t k_lPageSide = 256;
constexpr int32_t k_lPageTexels = k_lPageSide * k_lPageSide;
constexpr uint32_t k_ulMagenta = 0xFF00FF;
// Magenta after fn_ulRgb555: 31 in the low field, 0 in the middle one and 31 << 10 make 0x7C1F.
constexpr uint32_t k_ulMagenta555 = 0x7C1F;
constexpr uint32_t k_ulSplitAddress = 0x200000;   // a texture may not straddle it
// This is 8 MB. fn_lPlaceTexture accepts exactly this much, while fn_vLayoutTextureMemory wants
// more, so a board with exactly 8 MB still uses swap groups.
constexpr uint32_t k_ulLargeTextureMemory = 0x800000;
#ifndef DM_TESSEL_HERON   // Glide 2 boards tell their texture unit 0 size instead
// Eight bytes short of 4 MB, so a board that reports slightly less than the full 4 MB still passes
// the test.
constexpr uint32_t k_ulSixteenBitMemory = 0x3FFFF8;
#endif
// Level 0 is included in the count.
constexpr int32_t k_lMaxMipLevels = 6;

// Ordered dither thresholds, indexed [y & 3][x & 3]. Each value from 0 to 15 appears once, which
// fn_uwConvert565 relies on to add less than one output step.
constexpr int32_t k_a_a_lDither[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The name is cut at 32 characters, which also bounds the read when a name fills its field without
// a terminator. A null name prints as empty.
void fn_vTrace(const char* szWhat, const char* szName)
{
    char szLine[160];
    std::snprintf(szLine, sizeof(szLine), "TesselFalcon: texture %.32s refused: %s\n", szName ? szName : "", szWhat);
    OutputDebugStringA(szLine);
}

int32_t fn_lTexelBytes(int32_t lFormat)
{
    return lFormat == GR_TEXFMT_P_8 || lFormat == GR_TEXFMT_INTENSITY_8 ? 1 : 2;
}

// Page pixels carry red in the low byte. Colour keys and device palettes carry it in bits 16 to
// 23, so these three helpers must not be used on them.
uint8_t fn_ucRed(uint32_t ul) { return uint8_t(ul & 0xFF); }
uint8_t fn_ucGreen(uint32_t ul) { return uint8_t((ul >> 8) & 0xFF); }
uint8_t fn_ucBlue(uint32_t ul) { return uint8_t((ul >> 16) & 0xFF); }

// Page pixels are 0xAABBGGRR; pure magenta is the same in either order.
bool fn_bMagenta(uint32_t ul)
{
    return (ul & 0xFFFFFF) == k_ulMagenta;
}

// Index into the colour histogram, 15 bits with red lowest. Dropping three bits a channel merges
// neighbours: red 8 to 15 all give 1.
uint32_t fn_ulRgb555(uint32_t ul)
{
    return uint32_t(fn_ucRed(ul) >> 3) | uint32_t(fn_ucGreen(ul) >> 3) << 5 | uint32_t(fn_ucBlue(ul) >> 3) << 10;
}

// Both edges belong to the rectangle, so left 0 and right 63 give a width of 64.
int32_t fn_lWidth(const tdstTextureDescriptor& D) { return D.lRight - D.lLeft + 1; }
int32_t fn_lHeight(const tdstTextureDescriptor& D) { return D.lBottom - D.lTop + 1; }

// Everything that indexes a page by a descriptor's rectangle depends on this test: with it passed,
// y * 256 + x stays inside the page's 65536 texels.
bool fn_bValidRectangle(const tdstTextureDescriptor& D)
{
    return D.lLeft >= 0 && D.lTop >= 0 && D.lLeft <= D.lRight && D.lTop <= D.lBottom && D.lRight < k_lPageSide &&
           D.lBottom < k_lPageSide;
}

int32_t fn_lClassOf(const tdstTextureDescriptor& D)
{
    return int32_t(D.ulFlags & k_ulTexClassMask);
}

// Swap group of a slot, -1 when it has none or one outside the table.
int32_t fn_lGroupOf(const tdstTextureSlot& s)
{
    if (!(s.ucFlags & k_ucSlotCut) || s.p_stDescriptor == nullptr) return -1;
    const int32_t g = s.p_stDescriptor->wSwapGroup;
    return g >= 0 && g < k_lSwapGroups ? g : -1;
}

uint32_t fn_ulMemRequired(const tdstTexInfo& st)
{
    return fn_ulTexMemRequired(st);
}

// Level sizes in texels of a chain as the board reads it.
uint32_t fn_ulChainTexels(int32_t lSmallLod, int32_t lLargeLod, int32_t lAspect)
{
    uint32_t ulTexels = 0;
    for (int32_t l = lLargeLod; l >= lSmallLod && l >= 0; --l) {
        const int32_t lLarger = 1 << l;
        const int32_t w = lAspect >= 0 ? lLarger : std::max(1, lLarger >> -lAspect);
        const int32_t h = lAspect >= 0 ? std::max(1, lLarger >> lAspect) : lLarger;
        ulTexels += uint32_t(w * h);
    }
    return ulTexels;
}

// -- one set load ------------------------------------------------------------

struct tdstSetLoad {
    tdstTextureSet* p_stSet;
    tdstTextureProjectDirectory* p_stDirectory;
    uint8_t* p_ucScratch;
    int32_t lMode;               // GR_TEXFMT_P_8 or GR_TEXFMT_RGB_565
    // Counts the device palettes this load has created, not those it found already there.
    // fn_vLoadWholePage uses it as its local palette number.
    int32_t lPalettesMade;
    // Local palette numbers from here up hold nothing, and fn_bEnsurePalette refuses them. It
    // stays 0 in a 565 load or when the histogram cannot be allocated.
    int32_t lQuantized;          // palettes quantized by this load
    // RGB byte triplets, 768 bytes for each local palette.
    std::array<uint8_t, k_lPalettesPerLoad * 256 * 3> a_ucPalettes;
};

// j counts from the set's first page. The const is cast away because the load writes colour keys
// and flags into the descriptors reached through the page.
tdstTexturePage* fn_p_stPageOf(const tdstTextureSet& stSet, const tdstTextureProjectDirectory& stDir, int32_t j)
{
    const int32_t lPage = stSet.lFirstPage + j;
    if (lPage < 0 || lPage >= NB_MAX_TEXTURE_PAGES) return nullptr;
    return const_cast<tdstTexturePage*>(&stDir.a_stPage[lPage]);
}

// Callers must expect null, both for a page number outside the table and for a page whose image
// pointer is not set.
const uint32_t* fn_p_ulImageOf(const tdstTextureSet& stSet, const tdstTextureProjectDirectory& stDir, int32_t j)
{
    const int32_t lPage = stSet.lFirstPage + j;
    if (lPage < 0 || lPage >= NB_MAX_TEXTURE_PAGES) return nullptr;
    return stDir.a_p_ulPageImage[lPage];
}

// The clamp keeps a negative or oversized count from the set out of the loops and out of the
// scratch buffer's size.
int32_t fn_lPageCount(const tdstTextureSet& stSet)
{
    return std::clamp(stSet.lPageCount, 0, NB_MAX_TEXTURE_PAGES);
}

// Every valid descriptor of the set's pages, with its set-local page index.
template <typename F> void fn_vForEachTexture(const tdstSetLoad& L, F fn)
{
    for (int32_t j = 0; j < fn_lPageCount(*L.p_stSet); ++j) {
        tdstTexturePage* p_stPage = fn_p_stPageOf(*L.p_stSet, *L.p_stDirectory, j);
        if (p_stPage == nullptr || p_stPage->p_stDescriptors == nullptr) continue;
        for (int32_t i = 0; i < p_stPage->lTextureCount; ++i) {
            tdstTextureDescriptor& D = p_stPage->p_stDescriptors[i];
            if (fn_bValidRectangle(D)) fn(D, j);
        }
    }
}

// Each page takes 65536 bytes, so page 2 starts at byte 131072. The buffer must hold that much for
// every page of the set.
uint8_t* fn_p_ucScratchPage(const tdstSetLoad& L, int32_t j)
{
    return L.p_ucScratch + size_t(j) * k_lPageTexels;
}

// The 8-bit page images of a palettised set: palette indices of the colour
// textures, the red byte of the others.
void fn_vBuildScratchPages(tdstSetLoad& L)
{
    const int32_t lBase = L.p_stDirectory->lPaletteBase;
    // At least one palette is built even for a set that declares none, and no more than
    // a_ucPalettes has room for.
    const int32_t lPalettes = std::min(std::max(L.p_stSet->lPaletteCount, 1), k_lPalettesPerLoad);
    uint32_t* a_ulHistogram = static_cast<uint32_t*>(fn_p_vTextureAlloc(k_lHistogramSize * sizeof(uint32_t)));
    if (a_ulHistogram == nullptr) return;
    for (int32_t p = 0; p < lPalettes; ++p) {
        std::memset(a_ulHistogram, 0, k_lHistogramSize * sizeof(uint32_t));
        // Bit 0 of the flags is set for classes 1 and 3, whose texels are palette indices, and
        // clear for class 2. Palette numbers in descriptors are global, so the base is taken off
        // to compare with the local p.
        auto fn_bColourOfPalette = [&](const tdstTextureDescriptor& D) {
            return (D.ulFlags & 1) && D.lPalette - lBase == p;
        };
        fn_vForEachTexture(L, [&](const tdstTextureDescriptor& D, int32_t j) {
            const uint32_t* a_ulImage = fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, j);
            if (!fn_bColourOfPalette(D) || a_ulImage == nullptr) return;
            for (int32_t y = D.lTop; y <= D.lBottom; ++y)
                for (int32_t x = D.lLeft; x <= D.lRight; ++x) {
                    const uint32_t ul555 = fn_ulRgb555(a_ulImage[y * k_lPageSide + x]);
                    // Magenta is left out of the count, because entry 0 is reserved for it and it
                    // should not use up one of the other 255 colours.
                    if (ul555 != k_ulMagenta555) ++a_ulHistogram[ul555];
                }
        });
        uint8_t* a_ucPalette = &L.a_ucPalettes[size_t(p) * 256 * 3];
        // Entry 0 is the key colour. The quantizer is given the space behind it, so its colour n
        // ends up as palette entry n + 1.
        a_ucPalette[0] = 255, a_ucPalette[1] = 0, a_ucPalette[2] = 255;
        fn_lQuantizeColors(a_ulHistogram, a_ucPalette + 3, 255);
        L.lQuantized = p + 1;
        // After fn_lQuantizeColors the histogram is read as a table from 555 colour to quantized
        // colour number, so this walk must come after that call and before the next palette's
        // memset.
        fn_vForEachTexture(L, [&](const tdstTextureDescriptor& D, int32_t j) {
            const uint32_t* a_ulImage = fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, j);
            if (!fn_bColourOfPalette(D) || a_ulImage == nullptr) return;
            uint8_t* p_ucPage = fn_p_ucScratchPage(L, j);
            for (int32_t y = D.lTop; y <= D.lBottom; ++y)
                for (int32_t x = D.lLeft; x <= D.lRight; ++x) {
                    const uint32_t ul = a_ulImage[y * k_lPageSide + x];
                    // Exact magenta becomes index 0. Other colours move up by one to step over it:
                    // quantized colour 0 is stored as 1 and 254 as 255.
                    p_ucPage[y * k_lPageSide + x] =
                        fn_bMagenta(ul) ? 0 : uint8_t(a_ulHistogram[fn_ulRgb555(ul)] + 1);
                }
        });
    }
    // Intensity textures need no palette: their red bytes go in whatever
    // palette number they carry.
    fn_vForEachTexture(L, [&](const tdstTextureDescriptor& D, int32_t j) {
        const uint32_t* a_ulImage = fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, j);
        if ((D.ulFlags & 1) || a_ulImage == nullptr) return;
        uint8_t* p_ucPage = fn_p_ucScratchPage(L, j);
        for (int32_t y = D.lTop; y <= D.lBottom; ++y)
            for (int32_t x = D.lLeft; x <= D.lRight; ++x)
                p_ucPage[y * k_lPageSide + x] = fn_ucRed(a_ulImage[y * k_lPageSide + x]);
    });
    fn_vTextureFree(a_ulHistogram);
}

// Device palette for a global palette number from one of this load's
// quantized palettes; false when either number is outside its table.
bool fn_bEnsurePalette(tdstSetLoad& L, int32_t lGlobal, int32_t lLocal)
{
    tdstFalconTextures& T = g_stFalconTextures;
    if (lGlobal < 0 || lGlobal >= NB_MAX_PALETTES) return false;
    if (T.a_p_ulPalette[lGlobal] != nullptr) return true;
    if (lLocal < 0 || lLocal >= L.lQuantized) return false;
    uint32_t* a_ul = static_cast<uint32_t*>(fn_p_vTextureAlloc(256 * sizeof(uint32_t)));
    if (a_ul == nullptr) return false;
    const uint8_t* a_uc = &L.a_ucPalettes[size_t(lLocal) * 256 * 3];
    for (int32_t i = 0; i < 256; ++i)
        a_ul[i] = uint32_t(a_uc[i * 3]) << 16 | uint32_t(a_uc[i * 3 + 1]) << 8 | a_uc[i * 3 + 2];
    a_ul[0] = k_ulMagenta;
    T.a_p_ulPalette[lGlobal] = a_ul;
    ++L.lPalettesMade;
    return true;
}

// A new slot for a descriptor, or NULL when the table is full.
tdstTextureSlot* fn_p_stNewSlot(tdstSetLoad& L, tdstTextureDescriptor& D, int32_t& lId)
{
    lId = fn_lFindFreeTextureSlot();
    if (lId < 0) {
        fn_vTrace("no free texture slot", D.szName);
        return nullptr;
    }
    tdstTextureSlot& s = g_stFalconTextures.a_stSlot[lId];
    s = tdstTextureSlot{};
    s.p_stSet = L.p_stSet;
    s.p_stDescriptor = &D;
    // In these three fields -1 stands for no palette, no detail texture and no texture memory.
    s.lPalette = -1;
    s.lDetailSlot = -1;
    s.lStart = -1;
    s.stInfo.largeLodLog2 = fn_lLodFromSize(std::max(fn_lWidth(D), fn_lHeight(D)));
    // One level to start with. Environment intensity textures lower the small LOD once their mip
    // levels are built.
    s.stInfo.smallLodLog2 = s.stInfo.largeLodLog2;
    s.stInfo.aspectRatioLog2 = fn_lAspectFromSize(fn_lWidth(D), fn_lHeight(D));
    return &s;
}

// This must be the last step of a loader, after the pixels are ready. lSlotCount is one past the
// highest slot ever used, not the number of used slots, so loops up to it still test the used
// flag.
void fn_vCommitSlot(tdstTextureSlot& s, int32_t lId, uint8_t ucFlags)
{
    s.ucFlags = ucFlags;
    g_stFalconTextures.lSlotCount = std::max(g_stFalconTextures.lSlotCount, lId + 1);
}

// Pixel buffer for at least lBytes, and never smaller than what the board
// reads for the slot's levels, so a download cannot read past it.
bool fn_bAllocPixels(tdstTextureSlot& s, uint32_t lBytes)
{
    const uint32_t ulBytes = std::max(lBytes, fn_ulMemRequired(s.stInfo));
    s.stInfo.data = fn_p_vTextureAlloc(ulBytes);
    s.ulPixelBytes = s.stInfo.data ? ulBytes : 0;
    return s.stInfo.data != nullptr;
}

// The key is read as 0xAARRGGBB. Position (0, 0) has dither threshold 0, so the key converts the
// same way each time: magenta gives 0xF81F.
uint16_t fn_uwKey565(tdstTextureDescriptor& D)
{
    const uint32_t k = D.ulColorKey;
    return fn_uwConvert565(uint8_t(k >> 16), uint8_t(k >> 8), uint8_t(k), 0, 0);
}

// Repeats the top bits of each field in its low bits so that full scale stays full scale: 31
// becomes 248 | 7 = 255. The top byte of the result is 0.
uint32_t fn_ulExpand565(uint16_t uw)
{
    const uint32_t r = (uw >> 11) & 0x1F, g = (uw >> 5) & 0x3F, b = uw & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

// The rectangle of a 32-bit page into RGB 565, keyed when the descriptor's
// key is active.
void fn_vConvertRect565(const uint32_t* a_ulImage, tdstTextureDescriptor& D, uint16_t* p_uwOut, bool bKey)
{
    // A key counts as active when its top byte is not 0.
    const bool bActive = bKey && (D.ulColorKey >> 24) != 0;
    const uint16_t uwKey = bActive ? fn_uwKey565(D) : 0;
    const int32_t w = fn_lWidth(D), h = fn_lHeight(D);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t ul = a_ulImage[(D.lTop + y) * k_lPageSide + D.lLeft + x];
            // The dither position counts from the rectangle's corner rather than the page's, so
            // the pattern does not depend on where the texture lies on its page.
            uint16_t uw = fn_uwConvert565(fn_ucRed(ul), fn_ucGreen(ul), fn_ucBlue(ul), x, y);
            if (bActive) {
                // Stays visible next to the key: the Glide 2 renderer moves
                // every field's lowest bit, the Glide 3 one green's only.
                if (fn_bMagenta(ul)) uw = uwKey;
                else if (uw == uwKey) uw ^= k_bGlide2 ? 0x0821u : 1u << 5;
            }
            p_uwOut[y * w + x] = uw;
        }
    // fn_vBindTextureSlot sends ulColorKey as the chroma colour, so it must equal what the stored
    // texels expand to. A key green of 0x80 is stored as 31 and comes back as 0x7D.
    if (bActive) D.ulColorKey = fn_ulExpand565(uwKey);
}

// Maps 0..255 to 0..15 by truncation: 15 gives 0, 16 gives 1, 128 gives 8 and 255 gives 15.
int32_t fn_lQuantize4(int32_t c)
{
    return (c * 4095 / 255) >> 8;
}

// Colour from D's pixels, alpha from the alpha texture's red bytes, into
// ARGB 4444 with error diffusion.
void fn_vConvertRect4444(const uint32_t* a_ulImage, const uint32_t* a_ulAlphaImage, tdstTextureDescriptor& D,
                         const tdstTextureDescriptor& A, uint16_t* p_uwOut)
{
    const int32_t w = fn_lWidth(D), h = fn_lHeight(D);
    const bool bActive = (D.ulColorKey >> 24) != 0;
    const uint32_t k = D.ulColorKey;
    // The key texel takes its alpha from the key's own top four bits, not from the alpha texture.
    const uint16_t uwKey = uint16_t((k >> 28) << 12 | fn_lQuantize4(int32_t((k >> 16) & 0xFF)) << 8 |
                                    fn_lQuantize4(int32_t((k >> 8) & 0xFF)) << 4 | fn_lQuantize4(int32_t(k & 0xFF)));
    std::vector<std::array<int32_t, 3>> a_aColumn(size_t(w) + 1, {0, 0, 0});
    for (int32_t y = 0; y < h; ++y) {
        std::array<int32_t, 3> aRunning = {0, 0, 0};
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t ul = a_ulImage[(D.lTop + y) * k_lPageSide + D.lLeft + x];
            // An alpha rectangle smaller than the colour one repeats its last column and row. With
            // 64 columns of colour and 32 of alpha, column 40 reads alpha column 31.
            const int32_t ax = std::min(A.lLeft + x, A.lRight), ay = std::min(A.lTop + y, A.lBottom);
            // Without an alpha image the texture is fully opaque.
            const int32_t lAlpha = a_ulAlphaImage ? fn_ucRed(a_ulAlphaImage[ay * k_lPageSide + ax]) : 255;
            const int32_t a_lIn[3] = {fn_ucRed(ul), fn_ucGreen(ul), fn_ucBlue(ul)};
            int32_t a_lQ[3];
            for (int32_t c = 0; c < 3; ++c) {
                const int32_t v = std::clamp(a_lIn[c] + aRunning[size_t(c)] + a_aColumn[size_t(x)][size_t(c)], 0, 255);
                a_lQ[c] = fn_lQuantize4(v);
                // A 4-bit level stands for 17 times its value. An input of 110 gives level 6,
                // which is 102, and the error of 8 is split into shares of 3, 2 and 3.
                const int32_t e = v - 17 * a_lQ[c];
                a_aColumn[size_t(x)][size_t(c)] += int32_t(e * 0.375);
                a_aColumn[size_t(x) + 1][size_t(c)] = int32_t(e * 0.25);
                aRunning[size_t(c)] = int32_t(e * 0.375);
            }
            uint16_t uw = uint16_t((lAlpha >> 4) << 12 | a_lQ[0] << 8 | a_lQ[1] << 4 | a_lQ[2]);
            if (bActive) {
                // The Glide 2 renderer keys only a magenta whose top byte is 0.
                if (k_bGlide2 ? ul == 0x00FF00FFu : fn_bMagenta(ul)) uw = uwKey;
                else if (uw == uwKey) uw ^= 1u << 4;
            }
            p_uwOut[y * w + x] = uw;
        }
    }
    if (bActive) {
        uint32_t ulExpanded = 0;
        // Widens each 4-bit field to 8 bits by 17, so 0xF becomes 0xFF, again to make the key
        // match the stored texels. 0xFF0F becomes 0xFFFF00FF, alpha included.
        for (int32_t f = 0; f < 4; ++f) ulExpanded |= uint32_t(((uwKey >> (4 * f)) & 0xF) * 17) << (8 * f);
        D.ulColorKey = ulExpanded;
    }
}

// The rectangle's bytes of an 8-bit image laid out as 256x256.
void fn_vCopyRect8(const uint8_t* p_ucPage, const tdstTextureDescriptor& D, uint8_t* p_ucOut)
{
    const int32_t w = fn_lWidth(D), h = fn_lHeight(D);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(p_ucOut + size_t(y) * w, p_ucPage + (D.lTop + y) * k_lPageSide + D.lLeft, size_t(w));
}

// Up to six levels, each texel the truncated average of its box of level 0.
int32_t fn_lBuildIntensityMips(uint8_t* p_ucLevels, int32_t w0, int32_t h0, int32_t lLargeLod)
{
    int32_t lLevels = 1;
    uint8_t* p_ucOut = p_ucLevels + size_t(w0) * h0;
    for (int32_t k = 1; k < k_lMaxMipLevels && k <= lLargeLod; ++k) {
        const int32_t W = w0 >> k, H = h0 >> k;
        if (W < 1 || H < 1) break;
        // Size of the box in level 0 that one texel covers. For 64 texels reduced to 16 it is 4,
        // so texel 3 averages columns 12 to 15.
        const int32_t bw = int32_t(std::lround(double(w0) / W)), bh = int32_t(std::lround(double(h0) / H));
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const int32_t x0 = x * w0 / W, y0 = y * h0 / H;
                uint32_t ulSum = 0, ulCount = 0;
                for (int32_t j = y0; j < std::min(y0 + bh, h0); ++j)
                    for (int32_t i = x0; i < std::min(x0 + bw, w0); ++i, ++ulCount) ulSum += p_ucLevels[j * w0 + i];
                *p_ucOut++ = uint8_t(ulCount ? ulSum / ulCount : 0);
            }
        ++lLevels;
    }
    return lLevels;
}

// Case is ignored and no more characters are compared than the name field holds.
bool fn_bNamed(const tdstTextureDescriptor& D, const char* szName)
{
    return strncasecmp(D.szName, szName, sizeof(D.szName)) == 0;
}

// The page's first descriptor stands for the full 256x256 page, and its rectangle is not used for
// the size. The slot is committed without the cut flag, so it never shares memory through a swap
// group.
void fn_vLoadWholePage(tdstSetLoad& L, tdstTexturePage& stPage, int32_t j)
{
    tdstTextureDescriptor& D = stPage.p_stDescriptors[0];
    int32_t lId;
    tdstTextureSlot* p_s = fn_p_stNewSlot(L, D, lId);
    if (p_s == nullptr) return;
    tdstTextureSlot& s = *p_s;
    const uint32_t* a_ulImage = fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, j);
    s.stInfo.smallLodLog2 = s.stInfo.largeLodLog2 = GR_LOD_LOG2_256;
    s.stInfo.aspectRatioLog2 = GR_ASPECT_LOG2_1x1;
    s.stInfo.format = L.lMode;
    s.lPalette = D.lPalette;
    // A whole page has no colour key. The 565 conversion below is likewise told not to apply one.
    D.ulColorKey = 0;
    // The local palette is the number made so far in this load, not the number minus the palette
    // base as in fn_vLoadTexture, so it depends on the order of the pages.
    if (L.lMode == GR_TEXFMT_P_8 && !fn_bEnsurePalette(L, D.lPalette, L.lPalettesMade)) {
        fn_vTrace("palette outside the tables", D.szName);
        return;
    }
    if (!fn_bAllocPixels(s, uint32_t(k_lPageTexels * fn_lTexelBytes(L.lMode)))) return;
    if (L.lMode == GR_TEXFMT_P_8) {
        std::memcpy(s.stInfo.data, fn_p_ucScratchPage(L, j), k_lPageTexels);
    } else if (a_ulImage != nullptr) {
        // The copy widens the rectangle to the full page without changing the descriptor itself.
        tdstTextureDescriptor stWhole = D;
        stWhole.lLeft = stWhole.lTop = 0;
        stWhole.lRight = stWhole.lBottom = k_lPageSide - 1;
        fn_vConvertRect565(a_ulImage, stWhole, static_cast<uint16_t*>(s.stInfo.data), false);
    }
    fn_vCommitSlot(s, lId, k_ucSlotUsed);
}

// Makes a 565 slot with zeroed pixels and copies no image into it. The levels come from the first
// descriptor's rectangle, but the buffer has room for a full page, 131072 bytes.
void fn_vLoadReplaceablePage(tdstSetLoad& L, tdstTexturePage& stPage)
{
    tdstTextureDescriptor& D = stPage.p_stDescriptors[0];
    if (!fn_bValidRectangle(D)) return;
    int32_t lId;
    tdstTextureSlot* p_s = fn_p_stNewSlot(L, D, lId);
    if (p_s == nullptr) return;
    p_s->stInfo.format = GR_TEXFMT_RGB_565;
    if (!fn_bAllocPixels(*p_s, uint32_t(k_lPageTexels * 2))) return;
    fn_vCommitSlot(*p_s, lId, k_ucSlotUsed);
}

// Settles first whether the board can use the texture and on which unit, then its palette, then
// its pixels by class. Each early return comes before fn_vCommitSlot, so a refused texture leaves
// its slot free.
void fn_vLoadTexture(tdstSetLoad& L, tdstTextureDescriptor& D, int32_t j, bool bKeyCleared)
{
    const tdstFalconDevice& d = g_stFalconDevice;
    if (D.ulFlags & k_ulTexSkipped) return;
    if (bKeyCleared) D.ulColorKey = 0;
    // A texture named mapenv is treated as an environment map even without the flag, except on a
    // single-unit board of type 3, where the name alone gets it dropped and a flagged one stays on
    // unit 0.
    const bool bMapEnv = fn_bNamed(D, "mapenv");
    int32_t lTmu = 0;
    if (k_bGlide2) {
        // Exactly two units: environment maps on the second; otherwise none.
        if (d.lTmuCount == 2) lTmu = (D.ulFlags & k_ulTexEnvironment) || bMapEnv ? 1 : 0;
        else if ((D.ulFlags & k_ulTexEnvironment) || bMapEnv) return;
    } else if (d.lTmuCount >= 2) {
        lTmu = (D.ulFlags & k_ulTexEnvironment) || bMapEnv ? 1 : 0;
    } else if (d.lBoardType == 3) {
        if (bMapEnv) return;
    } else if ((D.ulFlags & k_ulTexEnvironment) || bMapEnv) {
        return;
    }
    // This runs for intensity textures too, so in an 8-bit set their palette number also has to be
    // one that exists or can be made.
    if (L.lMode == GR_TEXFMT_P_8 && !fn_bEnsurePalette(L, D.lPalette, D.lPalette - L.p_stDirectory->lPaletteBase)) {
        fn_vTrace("palette outside the tables", D.szName);
        return;
    }
    int32_t lId;
    tdstTextureSlot* p_s = fn_p_stNewSlot(L, D, lId);
    if (p_s == nullptr) return;
    tdstTextureSlot& s = *p_s;
    s.lTmu = lTmu;
    // The Glide 2 renderer's car code takes a chrome pass once a set is in.
    if (k_bGlide2) g_bChromePass = 1;
    const uint32_t* a_ulImage = fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, j);
    const uint8_t* p_ucPage = fn_p_ucScratchPage(L, j);
    const bool bP8 = L.lMode == GR_TEXFMT_P_8;
    const uint32_t ulTexels = uint32_t(fn_lWidth(D) * fn_lHeight(D));
    // An 8-bit set can go on without the page image because it copies from the scratch page. The
    // 565 paths read the image directly.
    if (a_ulImage == nullptr && !bP8) return;

    // Stores the texture as plain colour, in the set's own format as a rule. With bUnitRule an
    // 8-bit set still stores a texture for unit 1 as 565. In the P_8 branch the descriptor's key
    // stays as it is, since keyed texels are already index 0.
    auto fn_bColour = [&](bool bUnitRule) {
        if (bP8 && !(bUnitRule && lTmu == 1)) {
            s.stInfo.format = GR_TEXFMT_P_8;
            s.lPalette = D.lPalette;
            if (!fn_bAllocPixels(s, ulTexels)) return false;
            fn_vCopyRect8(p_ucPage, D, static_cast<uint8_t*>(s.stInfo.data));
        } else {
            if (a_ulImage == nullptr) return false;
            s.stInfo.format = GR_TEXFMT_RGB_565;
            if (!fn_bAllocPixels(s, ulTexels * 2)) return false;
            fn_vConvertRect565(a_ulImage, D, static_cast<uint16_t*>(s.stInfo.data), true);
        }
        return true;
    };

    switch (fn_lClassOf(D)) {
    case 1:
        if (!fn_bColour(true)) return;
        break;
    case 2: {
        s.stInfo.format = GR_TEXFMT_INTENSITY_8;
        // The small LOD still equals the large one here, so the board's requirement covers one
        // level. An environment map therefore asks for a full 256x256 chain of 87381 bytes, which
        // leaves room for the mips written behind level 0.
        const uint32_t ulChain = fn_ulChainTexels(0, 8, 0);
        if (!fn_bAllocPixels(s, (D.ulFlags & k_ulTexEnvironment) ? std::max(ulChain, ulTexels * 2) : ulTexels))
            return;
        uint8_t* p_ucOut = static_cast<uint8_t*>(s.stInfo.data);
        if (bP8) {
            fn_vCopyRect8(p_ucPage, D, p_ucOut);
        } else {
            for (int32_t y = 0; y < fn_lHeight(D); ++y)
                for (int32_t x = 0; x < fn_lWidth(D); ++x)
                    p_ucOut[y * fn_lWidth(D) + x] = fn_ucRed(a_ulImage[(D.lTop + y) * k_lPageSide + D.lLeft + x]);
        }
        if (D.ulFlags & k_ulTexEnvironment) {
            const int32_t lLevels =
                fn_lBuildIntensityMips(p_ucOut, fn_lWidth(D), fn_lHeight(D), s.stInfo.largeLodLog2);
            // A 256x256 map with six levels gets small LOD 8 - 5 = 3, so its smallest level is
            // 8x8.
            s.stInfo.smallLodLog2 = s.stInfo.largeLodLog2 - (lLevels - 1);
        }
        break;
    }
    case 3: {
        int32_t jA = -1;
        const tdstTextureDescriptor* p_A = fn_p_stFindTextureInSet(L.p_stSet, D.szAlphaName, &jA);
        // Without a usable alpha texture in the same set, the texture is loaded as plain colour
        // instead of being refused.
        if (p_A == nullptr || !fn_bValidRectangle(*p_A)) {
            if (!fn_bColour(false)) return;
            break;
        }
        const tdstTextureDescriptor& A = *p_A;
        s.lPalette = D.lPalette;
        if (!fn_bAllocPixels(s, ulTexels * 2)) return;
        uint16_t* p_uwOut = static_cast<uint16_t*>(s.stInfo.data);
        if (bP8) {
            s.stInfo.format = GR_TEXFMT_AP_88;
            const uint8_t* p_ucAlpha = fn_p_ucScratchPage(L, jA);
            for (int32_t y = 0; y < fn_lHeight(D); ++y)
                for (int32_t x = 0; x < fn_lWidth(D); ++x) {
                    const int32_t ax = std::min(A.lLeft + x, A.lRight), ay = std::min(A.lTop + y, A.lBottom);
                    // Alpha goes in the high byte and the palette index in the low one: alpha 0x80
                    // with index 5 is 0x8005. The alpha position is clamped as in
                    // fn_vConvertRect4444.
                    p_uwOut[y * fn_lWidth(D) + x] = uint16_t(p_ucAlpha[ay * k_lPageSide + ax] << 8 |
                                                             p_ucPage[(D.lTop + y) * k_lPageSide + D.lLeft + x]);
                }
        } else {
            s.stInfo.format = GR_TEXFMT_ARGB_4444;
            fn_vConvertRect4444(a_ulImage, fn_p_ulImageOf(*L.p_stSet, *L.p_stDirectory, jA), D, A, p_uwOut);
        }
        break;
    }
    default:
        break; // a slot without pixels of its own
    }
    fn_vCommitSlot(s, lId, k_ucSlotUsed | k_ucSlotCut);
    D.ulFlags |= k_ulTexHoldsSlot;
}

// Texture memory for one slot, downloaded there; without room it has none.
// The slot's start, -1 when it has none.
int32_t fn_lPlaceTexture(tdstTextureSlot& s)
{
    const tdstFalconDevice& d = g_stFalconDevice;
    tdstFalconTextures& T = g_stFalconTextures;
    // Without pixels of its own (no texture, or set up already downloaded)
    // a slot keeps what it has.
    if (s.stInfo.data == nullptr) return s.lStart;
    s.lStart = -1;
    if (s.lTmu < 0 || s.lTmu > 1) return -1;
    // The Glide 2 renderer places every slot that has a descriptor.
    if (k_bGlide2 && s.p_stDescriptor == nullptr) return -1;
    // In the Glide 3 build an environment map on a board with fewer than two units gets memory
    // only on board type 3 with at least 8 MB.
    if (!k_bGlide2 && s.p_stDescriptor && (s.p_stDescriptor->ulFlags & k_ulTexEnvironment) && d.lTmuCount < 2 &&
        !(d.lBoardType == 3 && d.ulTextureMemory >= k_ulLargeTextureMemory))
        return -1;
    const uint32_t ulSize = fn_ulMemRequired(s.stInfo);
    // The sum is kept in 64 bits so that a start near the top of the range cannot wrap and pass
    // the limit test.
    uint64_t ullStart = T.a_ulNextFree[s.lTmu];
    // With the cursor at 0x1F0000 and a size of 0x20000 the end would be 0x210000, so the texture
    // starts at 0x200000 and the space before it stays unused.
    if (ullStart < k_ulSplitAddress && ullStart + ulSize > k_ulSplitAddress) ullStart = k_ulSplitAddress;
    if (ullStart + ulSize >= grTexMaxAddress(s.lTmu)) return -1;
    grTexDownloadMipMap(s.lTmu, FxU32(ullStart), GR_MIPMAPLEVELMASK_BOTH, &s.stInfo);
    s.lStart = int32_t(ullStart);
    T.a_ulNextFree[s.lTmu] = uint32_t(ullStart + ulSize);
    return s.lStart;
}

} // namespace

// Uses the device's allocator when it has one, otherwise malloc. The block is zeroed, which
// loaders rely on for slots that receive no image. Returns null on failure.
void* fn_p_vTextureAlloc(uint32_t ulBytes)
{
    const tdstFalconDevice& d = g_stFalconDevice;
    void* p_v = d.pfnAlloc ? d.pfnAlloc(ulBytes) : std::malloc(ulBytes);
    if (p_v) std::memset(p_v, 0, ulBytes);
    return p_v;
}

// The device's hooks must be set as a pair and stay the same while blocks are out, because the
// choice between pfnFree and free is made anew here.
void fn_vTextureFree(void* p_v)
{
    if (p_v == nullptr) return;
    const tdstFalconDevice& d = g_stFalconDevice;
    if (d.pfnFree) d.pfnFree(p_v);
    else std::free(p_v);
}

uint16_t fn_uwConvert565(uint8_t ucRed, uint8_t ucGreen, uint8_t ucBlue, int32_t x, int32_t y)
{
    const int32_t d = k_a_a_lDither[y & 3][x & 3];
    // 496 is 31 * 16, so the value is in sixteenths of an output step before the threshold is
    // added. Red 100 gives 195, or 12 and 3/16, and becomes 13 where the threshold is 13 or more
    // and 12 elsewhere. Full scale gives at most 511 >> 4 = 31, so no field overflows into the
    // next.
    const int32_t r = (int32_t(ucRed * 496 / 255.0 + 0.5) + d) >> 4;
    const int32_t g = (int32_t(ucGreen * 1008 / 255.0 + 0.5) + d) >> 4;
    const int32_t b = (int32_t(ucBlue * 496 / 255.0 + 0.5) + d) >> 4;
    return uint16_t(r << 11 | g << 5 | b);
}

// Sizes 2 to 256 give 1 to 8. Size 1, sizes that are not a power of two and larger ones all give
// 0.
int32_t fn_lLodFromSize(int32_t lSize)
{
    for (int32_t l = 1; l <= 8; ++l)
        if (lSize == (1 << l)) return l;
    return 0;
}

// 128x32 gives 2 and 32x128 gives -2. Square sizes give 0, and so do ratios past 8 to 1 or not a
// power of two.
int32_t fn_lAspectFromSize(int32_t lWidth, int32_t lHeight)
{
    for (int32_t a = 1; a <= 3; ++a) {
        if (lWidth == lHeight << a) return a;
        if (lHeight == lWidth << a) return -a;
    }
    return 0;
}

// Finding a slot does not claim it: the same number comes back until fn_vCommitSlot sets the used
// flag.
int32_t fn_lFindFreeTextureSlot()
{
    for (int32_t i = 0; i < NB_MAX_TEXTURE_SLOTS; ++i)
        if (!(g_stFalconTextures.a_stSlot[i].ucFlags & k_ucSlotUsed)) return i;
    return -1;
}

// Slot numbers from outside can be passed straight in: one out of range or not in use gives null.
tdstTextureSlot* fn_p_stUsedTextureSlot(int32_t lSlot)
{
    tdstFalconTextures& T = g_stFalconTextures;
    if (lSlot < 0 || lSlot >= T.lSlotCount || lSlot >= NB_MAX_TEXTURE_SLOTS) return nullptr;
    tdstTextureSlot& s = T.a_stSlot[lSlot];
    return (s.ucFlags & k_ucSlotUsed) ? &s : nullptr;
}

// The first match in page order wins. *p_lPage gets the page counted from the set's start, or -1
// when nothing is found. The rectangle is not checked, so a caller that reads pixels must do that.
tdstTextureDescriptor* fn_p_stFindTextureInSet(const tdstTextureSet* p_stSet, const char* szName, int32_t* p_lPage)
{
    if (p_lPage) *p_lPage = -1;
    const tdstTextureProjectDirectory* p_stDir = g_stFalconDevice.p_stDirectory;
    if (p_stSet == nullptr || p_stDir == nullptr || szName == nullptr) return nullptr;
    for (int32_t j = 0; j < fn_lPageCount(*p_stSet); ++j) {
        tdstTexturePage* p_stPage = fn_p_stPageOf(*p_stSet, *p_stDir, j);
        if (p_stPage == nullptr || p_stPage->p_stDescriptors == nullptr) continue;
        for (int32_t i = 0; i < p_stPage->lTextureCount; ++i)
            if (fn_bNamed(p_stPage->p_stDescriptors[i], szName)) {
                if (p_lPage) *p_lPage = j;
                return &p_stPage->p_stDescriptors[i];
            }
    }
    return nullptr;
}

// Loads one set, adding to the slots already there. The mode has to be settled and the scratch
// pages built before any page is loaded, since the loaders copy from them. Returns 1 on every
// path, also when there is no set or directory.
int32_t InitTxtPrjctDll(tdstTextureSet* p_stSet, uint8_t* p_ucScratch)
{
    const tdstFalconDevice& d = g_stFalconDevice;
    if (p_stSet == nullptr || d.p_stDirectory == nullptr) return 1;
    auto p_stLoad = std::make_unique<tdstSetLoad>();
    tdstSetLoad& L = *p_stLoad;
    L.p_stSet = p_stSet;
    L.p_stDirectory = d.p_stDirectory;
    L.lPalettesMade = 0;
    L.lQuantized = 0;
    const int32_t lPages = fn_lPageCount(*p_stSet);
    std::vector<uint8_t> a_ucOwnScratch;
    // A buffer from the caller must hold 65536 bytes for each page and is not cleared here.
    if (p_ucScratch == nullptr) {
        a_ucOwnScratch.assign(size_t(lPages) * k_lPageTexels, 0);
        p_ucScratch = a_ucOwnScratch.data();
    }
    L.p_ucScratch = p_ucScratch;

    const tdstTexturePage* p_stFirst = fn_p_stPageOf(*p_stSet, *L.p_stDirectory, 0);
    // The first page decides for the whole set.
    const bool bReplaceable = lPages > 0 && p_stFirst && (p_stFirst->ulFlags & k_ulPageReplaceable);
#ifdef DM_TESSEL_HERON
    // 16-bit sets need more than 2 MB on texture unit 0.
    const bool bSixteenBit = d.lTmu0Megabytes > 2;
#else
    const bool bSixteenBit = d.ulTextureMemory >= k_ulSixteenBitMemory;
#endif
    // Replaceable sets are stored as 565 whatever the memory. Other sets need both enough memory
    // and quality 1 or 3.
    if (bReplaceable || (bSixteenBit && (p_stSet->lQuality == 1 || p_stSet->lQuality == 3))) {
        L.lMode = GR_TEXFMT_RGB_565;
    } else {
        L.lMode = GR_TEXFMT_P_8;
        // Written back so that the set shows the quality it was really loaded with.
        p_stSet->lQuality = 0;
        fn_vBuildScratchPages(L);
    }

    for (int32_t j = 0; j < lPages; ++j) {
        tdstTexturePage* p_stPage = fn_p_stPageOf(*p_stSet, *L.p_stDirectory, j);
        if (p_stPage == nullptr || p_stPage->p_stDescriptors == nullptr || p_stPage->lTextureCount <= 0) continue;
        // A whole page that also has the power-of-two flag is cut into its textures like an
        // ordinary one, or treated as replaceable in such a set. When cut, its colour keys are
        // cleared.
        if ((p_stPage->ulFlags & k_ulPageWhole) && !(p_stPage->ulFlags & k_ulPagePowerOfTwo)) {
            fn_vLoadWholePage(L, *p_stPage, j);
        } else if (bReplaceable) {
            fn_vLoadReplaceablePage(L, *p_stPage);
        } else {
            for (int32_t i = 0; i < p_stPage->lTextureCount; ++i) {
                tdstTextureDescriptor& D = p_stPage->p_stDescriptors[i];
                if (!fn_bValidRectangle(D)) {
                    fn_vTrace("rectangle outside its page", D.szName);
                    continue;
                }
                fn_vLoadTexture(L, D, j, (p_stPage->ulFlags & k_ulPageWhole) != 0);
            }
        }
    }

    tdstFalconTextures& T = g_stFalconTextures;
    // Links are looked up after the page loop, because a detail texture may get its slot later
    // than the texture that uses it. Slots of earlier sets are looked up again as well.
    for (int32_t i = 0; i < T.lSlotCount; ++i) {
        tdstTextureSlot& s = T.a_stSlot[i];
        if (!(s.ucFlags & k_ucSlotUsed)) continue;
        s.lDetailSlot = -1;
        if (s.p_stDescriptor && (s.p_stDescriptor->ulFlags & k_ulTexHasDetail) && s.p_stSet)
            s.lDetailSlot = Material2IdTextureDll(s.p_stSet->szName, s.p_stDescriptor->szDetailName);
    }
    return 1;
}

// Hands out texture memory from the start again, so it must follow a load or a flip. Small boards
// let the slots of a swap group share one area, sized for the group's largest member and held by
// one slot at a time.
void fn_vLayoutTextureMemory()
{
    const tdstFalconDevice& d = g_stFalconDevice;
    tdstFalconTextures& T = g_stFalconTextures;
    for (int32_t u = 0; u < 2; ++u) {
        T.a_ulNextFree[u] = grTexMinAddress(u);
        // Clearing the bound slots and palettes makes the next bind send its source and palette
        // again.
        T.a_lBoundSlot[u] = -1;
        T.a_lBoundPalette[u] = -1;
    }
    std::fill(std::begin(T.a_lGroupHolder), std::end(T.a_lGroupHolder), -1);
    // Without an open context the cursors and bound state are reset, but nothing is downloaded.
    if (d.hContext == 0) return;

    const int32_t lCount = std::min(T.lSlotCount, NB_MAX_TEXTURE_SLOTS);
    // The Glide 2 renderer always keeps the swap groups.
    if (!k_bGlide2 && d.ulTextureMemory > k_ulLargeTextureMemory) {
        for (int32_t i = 0; i < lCount; ++i) {
            tdstTextureSlot& s = T.a_stSlot[i];
            if (!(s.ucFlags & k_ucSlotUsed)) continue;
            // With enough memory each slot gets its own place. The group number is erased in the
            // descriptor, so fn_vBindTextureSlot does not swap it.
            if (s.p_stDescriptor) s.p_stDescriptor->wSwapGroup = -1;
            fn_lPlaceTexture(s);
        }
        return;
    }
    std::array<int32_t, k_lSwapGroups> a_lLargest;
    std::array<uint32_t, k_lSwapGroups> a_ulLargest{};
    a_lLargest.fill(-1);
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstTextureSlot& s = T.a_stSlot[i];
        const int32_t g = (s.ucFlags & k_ucSlotUsed) ? fn_lGroupOf(s) : -1;
        if (g < 0) continue;
        const uint32_t ulSize = fn_ulMemRequired(s.stInfo);
        // On equal sizes the earlier slot stays the largest. For sizes 0x2000, 0x8000 and 0x4000
        // the second slot is placed, and the other two later fit in its area.
        if (a_lLargest[size_t(g)] < 0 || ulSize > a_ulLargest[size_t(g)]) {
            a_lLargest[size_t(g)] = i;
            a_ulLargest[size_t(g)] = ulSize;
        }
    }
    for (int32_t i = 0; i < lCount; ++i) {
        tdstTextureSlot& s = T.a_stSlot[i];
        if (!(s.ucFlags & k_ucSlotUsed)) continue;
        const int32_t g = fn_lGroupOf(s);
        if (g < 0) {
            fn_lPlaceTexture(s);
            continue;
        }
        // The area is taken when the first member is reached, though the slot placed there is the
        // largest and may come later in the table.
        if (T.a_lGroupHolder[g] < 0) {
            const int32_t lHolder = a_lLargest[size_t(g)];
            fn_lPlaceTexture(T.a_stSlot[lHolder]);
            T.a_lGroupHolder[g] = lHolder;
        }
        if (T.a_lGroupHolder[g] != i) s.lStart = -1; // shares the holder's area when bound
    }
}

// First makes the slot resident if its group's area is held by another, then sets source and
// palette if they changed, then sends the colour key.
void fn_vBindTextureSlot(int32_t lSlot, uint32_t ulPolygonFlags)
{
    tdstFalconTextures& T = g_stFalconTextures;
    tdstTextureSlot* p_s = fn_p_stUsedTextureSlot(lSlot);
    if (p_s == nullptr || p_s->lTmu < 0 || p_s->lTmu > 1) return;
    tdstTextureSlot& s = *p_s;
    const tdstTextureDescriptor* p_D = s.p_stDescriptor;
    const int32_t u = s.lTmu;

    const int32_t g = fn_lGroupOf(s);
    // The slot is downloaded over the current holder, which the layout chose to be at least as
    // large, and takes its place. The old holder's start becomes -1, so its own next bind swaps it
    // back in the same way.
    if (g >= 0 && T.a_lGroupHolder[g] >= 0 && T.a_lGroupHolder[g] != lSlot && s.stInfo.data != nullptr) {
        tdstTextureSlot& stHolder = T.a_stSlot[T.a_lGroupHolder[g]];
        if (stHolder.lStart >= 0) {
            grTexDownloadMipMap(u, FxU32(stHolder.lStart), GR_MIPMAPLEVELMASK_BOTH, &s.stInfo);
            s.lStart = stHolder.lStart;
            stHolder.lStart = -1;
            T.a_lGroupHolder[g] = lSlot;
            T.ulBindBytes += fn_ulMemRequired(s.stInfo);
        }
    }

    // A texture without memory leaves the previous source bound.
    if (T.a_lBoundSlot[u] != lSlot && s.lStart >= 0) {
        grTexSource(u, FxU32(s.lStart), GR_MIPMAPLEVELMASK_BOTH, &s.stInfo);
        T.a_lBoundSlot[u] = lSlot;
        const bool bPalette = s.stInfo.format == GR_TEXFMT_P_8 || s.stInfo.format == GR_TEXFMT_AP_88;
        // The palette is sent only when its number differs from the last one recorded for this
        // unit, so textures that share a palette do not pay for it again.
        if (bPalette && s.lPalette >= 0 && s.lPalette < NB_MAX_PALETTES && T.a_lBoundPalette[u] != s.lPalette &&
            T.a_p_ulPalette[s.lPalette] != nullptr) {
#ifdef DM_TESSEL_HERON
            grTexDownloadTable(u, GR_TEXTABLE_PALETTE, T.a_p_ulPalette[s.lPalette]);
#else
            grTexDownloadTable(GR_TEXTABLE_PALETTE, T.a_p_ulPalette[s.lPalette]);
#endif
            T.a_lBoundPalette[u] = s.lPalette;
            ++T.ulPaletteDownloads;
        }
        if (p_D && (p_D->ulFlags & k_ulTexHasDetail))
            g_stDetailScales = {p_D->fDetailScaleS, p_D->fDetailScaleT, (p_D->ulFlags & k_ulTexDetailFlag) != 0};
    }

    // This is outside the test above, so the key is sent even when the slot was already bound. The
    // range is one colour wide, and for palettised formats the key also replaces palette entry 0,
    // the index that magenta texels were given.
    if ((ulPolygonFlags & (1u << 4)) && p_D) {
        const uint32_t ulKey = p_D->ulColorKey;
        fn_vSendChromaRange(ulKey, ulKey, 0);
        if (s.stInfo.format == GR_TEXFMT_P_8 || s.stInfo.format == GR_TEXFMT_AP_88)
#ifdef DM_TESSEL_HERON
            grTexDownloadTablePartial(u, GR_TEXTABLE_PALETTE, &ulKey, 0, 0);
#else
            grTexDownloadTablePartial(GR_TEXTABLE_PALETTE, &ulKey, 0, 0);
#endif
    }
}

// Reverses the pixels in system memory, so a second call turns them back. The copy in texture
// memory no longer matches, so each start is dropped, and fn_vLayoutTextureMemory must run before
// the slots can be used again.
void fn_vFlipMirrorTextures()
{
    tdstFalconTextures& T = g_stFalconTextures;
    for (int32_t i = 0; i < std::min(T.lSlotCount, NB_MAX_TEXTURE_SLOTS); ++i) {
        tdstTextureSlot& s = T.a_stSlot[i];
        const tdstTextureDescriptor* p_D = s.p_stDescriptor;
        if (!(s.ucFlags & k_ucSlotUsed) || p_D == nullptr || (p_D->ulFlags & k_ulTexNotMirrored)) continue;
        s.lStart = -1;
        if (s.stInfo.data == nullptr || !fn_bValidRectangle(*p_D)) continue;
        const int32_t w = fn_lWidth(*p_D), h = fn_lHeight(*p_D), b = fn_lTexelBytes(s.stInfo.format);
        // Skips a slot whose buffer is smaller than the descriptor's rectangle, which would
        // otherwise be overrun.
        if (uint32_t(w * h * b) > s.ulPixelBytes) continue;
        uint8_t* p_uc = static_cast<uint8_t*>(s.stInfo.data);
        const size_t ulRow = size_t(w) * b;
        if (p_D->ulFlags & k_ulTexFlipRows) {
            std::vector<uint8_t> a_ucRow(ulRow);
            // Half the height is enough because each step swaps two rows. With an odd height the
            // middle row stays in place.
            for (int32_t y = 0; y < h / 2; ++y) {
                uint8_t* p_ucTop = p_uc + y * ulRow;
                uint8_t* p_ucBottom = p_uc + (h - 1 - y) * ulRow;
                std::memcpy(a_ucRow.data(), p_ucTop, ulRow);
                std::memcpy(p_ucTop, p_ucBottom, ulRow);
                std::memcpy(p_ucBottom, a_ucRow.data(), ulRow);
            }
        } else {
            // Texels are swapped as units of b bytes, so the two bytes of a 16-bit texel keep
            // their order.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w / 2; ++x)
                    std::swap_ranges(p_uc + y * ulRow + x * b, p_uc + y * ulRow + (x + 1) * b,
                                     p_uc + y * ulRow + (w - 1 - x) * b);
        }
    }
}

// Frees the pixels and palettes and returns the tables to their empty state. The sweep covers the
// full slot table, not just lSlotCount. Descriptors are not freed, since the slots merely point at
// them.
void fn_vEmptyTextureSlots()
{
    tdstFalconTextures& T = g_stFalconTextures;
    for (tdstTextureSlot& s : T.a_stSlot) {
        if (s.ucFlags & k_ucSlotUsed) fn_vTextureFree(s.stInfo.data);
        s = tdstTextureSlot{};
    }
    for (uint32_t*& p_ul : T.a_p_ulPalette) {
        fn_vTextureFree(p_ul);
        // Must be cleared, or fn_bEnsurePalette would take the freed block for an existing
        // palette.
        p_ul = nullptr;
    }
    T.lSlotCount = 0;
    for (int32_t u = 0; u < 2; ++u) {
        T.a_lBoundSlot[u] = -1;
        T.a_lBoundPalette[u] = -1;
        T.a_ulNextFree[u] = 0;
    }
    std::fill(std::begin(T.a_lGroupHolder), std::end(T.a_lGroupHolder), -1);
}

// fn_vBindTextureSlot adds to both counters and nothing else here resets them, so they cover the
// time since the last call.
void fn_vClearTextureCounters()
{
    tdstFalconTextures& T = g_stFalconTextures;
    T.ulBindBytes = 0;
    T.ulPaletteDownloads = 0;
}
