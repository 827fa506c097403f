// render/glide/glide_texlookup.cpp — the texture exports the game builds
// faces, sprites and glyphs with: lookup by name, texture coordinates both
// ways, replacing a page's pixels, and dropping one texture set.
#include <algorithm>
#include <cstring>
#include <strings.h>

#include "glide_device.h"
#include "glide_texture.h"

namespace {

// Serves the game's texture requests by set name, texture name or slot id, working on the shared
// slot table and the device's set list. Names resolve to a descriptor and then to the slot holding
// it; coordinates convert between 16.16 fractions and texture units, 256 along the longer side.
// Sprites and faces are filled in from those two steps. Pixel replacement updates both the slot's
// copy and the board, while dropping a set renumbers palettes and swap groups and lays out texture
// memory again under the semaphore.
tdstTextureSet* fn_p_stFindSet(const char* szSet)
{
    tdstTextureSetList* p_stSets = g_stFalconDevice.p_stSets;
    if (p_stSets == nullptr || szSet == nullptr) return nullptr;
    for (int32_t i = 0; i < std::clamp(p_stSets->lCount, 0, NB_MAX_TEXTURE_SETS); ++i)
        if (strncasecmp(p_stSets->a_stSet[i].szName, szSet, sizeof(p_stSets->a_stSet[i].szName)) == 0)
            return &p_stSets->a_stSet[i];
    return nullptr;
}

// Compares descriptor addresses, not names, and returns the lowest matching slot; a descriptor no
// used slot holds gives -1.
int32_t fn_lSlotHolding(const tdstTextureDescriptor* p_stTexture)
{
    const tdstFalconTextures& T = g_stFalconTextures;
    for (int32_t i = 0; i < T.lSlotCount; ++i)
        if ((T.a_stSlot[i].ucFlags & k_ucSlotUsed) && T.a_stSlot[i].p_stDescriptor == p_stTexture) return i;
    return -1;
}

// Texture units of the longer side: 256; of the shorter one in proportion.
void fn_vScales(float fWidth, float fHeight, float& fSu, float& fSv)
{
    // A 128 by 64 texture gives 256 and 128.
    if (fWidth >= fHeight) {
        fSu = 256.0f;
        fSv = 256.0f * fHeight / fWidth;
    } else {
        fSv = 256.0f;
        fSu = 256.0f * fWidth / fHeight;
    }
}

void fn_vRescale(const tdstTextureDescriptor& D, int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    float fSu, fSv;
    // The edges are inclusive, so 0..127 is 128 texels.
    fn_vScales(float(D.lRight - D.lLeft + 1), float(D.lBottom - D.lTop + 1), fSu, fSv);
    for (int32_t i = 0; i < lCount; ++i) {
        // 65536 stands for the whole side: on the longer one it becomes 256 - 0.5 = 255.5, and
        // -65536 becomes -255.5.
        const float x = float(p_lIn[i * 2]) / 65536.0f, y = float(p_lIn[i * 2 + 1]) / 65536.0f;
        p_fOut[i * 2] = fSu * x + (x >= 0.0f ? -0.5f : 0.5f);
        p_fOut[i * 2 + 1] = fSv * y + (y >= 0.0f ? -0.5f : 0.5f);
    }
}

// Inside the slot table, whatever the slot holds: ids come from the game's
// data and an id past the table must not reach memory beyond it.
const tdstTextureDescriptor* fn_p_stDescriptorOf(int32_t lSlot)
{
    const tdstFalconTextures& T = g_stFalconTextures;
    if (lSlot < 0 || lSlot >= T.lSlotCount || lSlot >= NB_MAX_TEXTURE_SLOTS) return nullptr;
    return T.a_stSlot[lSlot].p_stDescriptor;
}

} // namespace

// Gives -1 both for an unknown name and for a texture known to its set that no slot holds.
int32_t Material2IdTextureDll(const char* szSet, const char* szTexture)
{
    const tdstTextureSet* p_stSet = fn_p_stFindSet(szSet);
    const tdstTextureDescriptor* p_stTexture = fn_p_stFindTextureInSet(p_stSet, szTexture, nullptr);
    return p_stTexture ? fn_lSlotHolding(p_stTexture) : -1;
}

tdstTextureDescriptor* IdTexture2AttrMapDll(int32_t lSlot)
{
    return const_cast<tdstTextureDescriptor*>(fn_p_stDescriptorOf(lSlot));
}

void RescaleTexCoordsDll(int32_t lSlot, int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    const tdstTextureDescriptor* p_D = fn_p_stDescriptorOf(lSlot);
    // On a bad id the output is left untouched, so callers cannot rely on it being filled.
    if (p_D == nullptr || p_lIn == nullptr || p_fOut == nullptr) return;
    fn_vRescale(*p_D, lCount, p_lIn, p_fOut);
}

void fn_vGetTexCoords(int32_t lSlot, int32_t lCount, const float* p_fIn, int32_t* p_lOut)
{
    const tdstTextureDescriptor* p_D = fn_p_stDescriptorOf(lSlot);
    if (p_D == nullptr || p_fIn == nullptr || p_lOut == nullptr) return;
    // A one-texel side would divide by zero: it counts as one.
    float fSu, fSv;
    fn_vScales(float(std::max(p_D->lRight - p_D->lLeft, 1)), float(std::max(p_D->lBottom - p_D->lTop, 1)), fSu, fSv);
    for (int32_t i = 0; i < lCount; ++i) {
        // The cast truncates toward zero. On the longer side 128.5 gives 128 * 65536 / 256 =
        // 32768, half the texture.
        p_lOut[i * 2] = int32_t((p_fIn[i * 2] - 0.5f) * 65536.0f / fSu);
        p_lOut[i * 2 + 1] = int32_t((p_fIn[i * 2 + 1] - 0.5f) * 65536.0f / fSv);
    }
}

// Fills a 2D sprite from an inclusive rectangle and returns its height, or 0 without an output
// record. Columns 0 to 63 give a width of 64.
int32_t InitDesSpriteDll(tdstDesSprite* p_stOut, tdstTextureDescriptor* p_stTexture, int32_t lLeft, int32_t lTop,
                         int32_t lRight, int32_t lBottom)
{
    if (p_stOut == nullptr) return 0;
    const int32_t lSlot = fn_lSlotHolding(p_stTexture);
    // A texture in no slot falls back to the last slot in the table, which is -1 when the table is
    // empty.
    p_stOut->lTextureSlot = lSlot >= 0 ? lSlot : g_stFalconTextures.lSlotCount - 1;
    p_stOut->lWidth = lRight - lLeft + 1;
    p_stOut->lHeight = lBottom - lTop + 1;
    if (p_stTexture && (p_stTexture->ulFlags & k_ulTexHoldsSlot)) {
        // The whole texture, whatever the rectangle says.
        const int32_t a_lIn[4] = {0, 0, 65536, 65536};
        float a_fOut[4];
        fn_vRescale(*p_stTexture, 2, a_lIn, a_fOut);
        p_stOut->fLeftU = a_fOut[0], p_stOut->fTopV = a_fOut[1];
        p_stOut->fRightU = a_fOut[2], p_stOut->fBottomV = a_fOut[3];
    } else {
        p_stOut->fLeftU = float(lLeft), p_stOut->fTopV = float(lTop);
        p_stOut->fRightU = float(lRight), p_stOut->fBottomV = float(lBottom);
    }
    return p_stOut->lHeight;
}

// The vertex count alone tells how p_vFace is read, so it must match the real face type. The
// result is the texture slot, and -1 also for untextured faces that were set up correctly.
int32_t InitFaceDll(void* p_vFace, const char* szSet, const char* szTexture, int32_t lVertexCount,
                    const int32_t* p_lFractions)
{
    if (p_vFace == nullptr) return -1;
    uint32_t* p_ulFlags;
    uintptr_t* p_ulMapping;
    if (lVertexCount == 3) {
        tdstTriangle* p_st = static_cast<tdstTriangle*>(p_vFace);
        p_ulFlags = &p_st->ulFlags;
        p_ulMapping = &p_st->ulMapping;
    } else if (lVertexCount == 4) {
        tdstQuadrilatere* p_st = static_cast<tdstQuadrilatere*>(p_vFace);
        p_ulFlags = &p_st->ulFlags;
        p_ulMapping = &p_st->ulMapping;
    } else {
        return -1;
    }
    switch (*p_ulFlags & 7) {
    case 1:
    case 2:
        // For untextured kinds the first fraction is the face's colour, stored where textured
        // kinds keep their UV reference.
        if (p_lFractions) *p_ulMapping = uint32_t(p_lFractions[0]);
        return -1;
    case 4:
    case 6: {
        tdstFaceUV* p_stUV = fn_p_stFaceUV(*p_ulMapping);
        if (p_stUV == nullptr) return -1;
        const int32_t lSlot = Material2IdTextureDll(szSet, szTexture);
        if (lSlot >= 0) {
            p_stUV->lTextureSlot = lSlot;
            if (p_lFractions) RescaleTexCoordsDll(lSlot, lVertexCount, p_lFractions, &p_stUV->a_fUV[0][0]);
            return lSlot;
        }
        // A missing texture shows as a flat red face.
        p_stUV->lTextureSlot = -1;
        *p_ulFlags = (*p_ulFlags & ~7u) | 1u;
        *p_ulMapping = 0xFF0000;
        return -1;
    }
    default: return -1;
    }
}

int32_t fn_lReplaceTexture(int32_t lSlot, uint32_t ulMask, int32_t lUnused, const void* p_vPixels)
{
    (void)lUnused;
    const tdstFalconDevice& d = g_stFalconDevice;
    tdstFalconTextures& T = g_stFalconTextures;
    if (d.hContext == 0 || lSlot < 0 || lSlot >= T.lSlotCount || lSlot >= NB_MAX_TEXTURE_SLOTS) return -1;
    tdstTextureSlot& s = T.a_stSlot[lSlot];
    // The mask must share at least one bit with the descriptor's flags, and a negative start means
    // the slot has no place in texture memory to download to.
    if (s.p_stDescriptor == nullptr || (ulMask & s.p_stDescriptor->ulFlags) == 0 || s.lStart < 0) return -1;
    if (p_vPixels == nullptr || s.stInfo.data == nullptr) return -1;
    // Kept in the slot too, so a later layout downloads the new picture; the
    // caller's buffer is only read.
    const uint32_t ulBytes = std::min(s.ulPixelBytes, grTexCalcMemRequired(s.stInfo.smallLodLog2, s.stInfo.largeLodLog2,
                                                                           s.stInfo.aspectRatioLog2, s.stInfo.format));
    // The count is the smaller of the slot's own size and what Glide needs for this format, so the
    // slot's buffer is not overrun. The caller must supply at least that many bytes, in the slot's
    // format.
    std::memcpy(s.stInfo.data, p_vPixels, ulBytes);
    grTexDownloadMipMap(GR_TMU0, FxU32(s.lStart), GR_MIPMAPLEVELMASK_BOTH, &s.stInfo);
    return 1;
}

// Frees the slots of the named set, then closes the gaps left in the palette table and the swap
// group numbers. Slots themselves are not moved, so ids held elsewhere for other sets stay valid.
// Both exits after the semaphore is taken must release it.
void fn_vFreeTextureProject(const char* szSet)
{
    tdstFalconTextures& T = g_stFalconTextures;
    tdstTextureSet* p_stSet = fn_p_stFindSet(szSet);
    if (p_stSet == nullptr) return;
    fn_vTakeSemDll();
    const bool bPalettised = p_stSet->lQuality == 0;
    // The limits start crossed over, so a set without palettes or groups leaves an empty range
    // that the later comparisons detect.
    int32_t lSmallPalette = NB_MAX_PALETTES, lLargePalette = 0;
    int32_t lSmallGroup = k_lSwapGroups, lLargeGroup = -1;
    bool bFound = false;
    for (int32_t i = 0; i < std::min(T.lSlotCount, NB_MAX_TEXTURE_SLOTS); ++i) {
        tdstTextureSlot& s = T.a_stSlot[i];
        if (!(s.ucFlags & k_ucSlotUsed) || s.p_stSet == nullptr ||
            strncasecmp(s.p_stSet->szName, p_stSet->szName, sizeof(p_stSet->szName)) != 0)
            continue;
        bFound = true;
        if (bPalettised && s.lPalette >= 0 && s.lPalette < NB_MAX_PALETTES) {
            lSmallPalette = std::min(lSmallPalette, s.lPalette);
            lLargePalette = std::max(lLargePalette, s.lPalette);
        }
        const int32_t g = s.p_stDescriptor ? s.p_stDescriptor->wSwapGroup : -1;
        if (g >= 0 && g < k_lSwapGroups) {
            lSmallGroup = std::min(lSmallGroup, g);
            lLargeGroup = std::max(lLargeGroup, g);
        }
        fn_vTextureFree(s.stInfo.data);
        s = tdstTextureSlot{};
    }
    if (!bFound) {
        fn_vReleaseSemDll();
        return;
    }
    int32_t n = 0;
    if (bPalettised && lSmallPalette <= lLargePalette) {
        // The whole range is freed, so a set's palettes must be contiguous: another set's palette
        // inside it would go too.
        n = lLargePalette - lSmallPalette + 1;
        tdstFalconDevice& d = g_stFalconDevice;
        for (int32_t p = lSmallPalette; p <= lLargePalette; ++p) {
            fn_vTextureFree(T.a_p_ulPalette[p]);
            T.a_p_ulPalette[p] = nullptr;
        }
        // Ascending order reads an entry before it is overwritten. With palettes 3 to 5 gone, n is
        // 3 and entry 6 moves to 3; the last n entries become null.
        for (int32_t p = lSmallPalette; p < NB_MAX_PALETTES; ++p)
            T.a_p_ulPalette[p] = p + n < NB_MAX_PALETTES ? T.a_p_ulPalette[p + n] : nullptr;
        if (d.p_stDirectory) d.p_stDirectory->lPaletteBase -= n;
    }
    const int32_t lGroups = lLargeGroup >= lSmallGroup ? lLargeGroup - lSmallGroup + 1 : 0;
    int32_t lHighest = -1;
    for (int32_t i = 0; i < std::min(T.lSlotCount, NB_MAX_TEXTURE_SLOTS); ++i) {
        tdstTextureSlot& s = T.a_stSlot[i];
        if (!(s.ucFlags & k_ucSlotUsed)) continue;
        lHighest = i;
        tdstTextureDescriptor* p_D = s.p_stDescriptor;
        // Slot and descriptor both store the index and must follow the shifted table: 7 becomes 4
        // in the same example.
        if (n > 0 && s.lPalette > lSmallPalette) {
            s.lPalette -= n;
            if (p_D) p_D->lPalette -= n;
        }
        // Removing groups 2 and 3 turns group 5 into 3.
        if (lGroups > 0 && p_D && p_D->wSwapGroup > lSmallGroup) p_D->wSwapGroup = int16_t(p_D->wSwapGroup - lGroups);
    }
    // Trailing free slots are cut off, free ones in between remain, and the count does not fall
    // below 1.
    T.lSlotCount = lHighest + 1 > 0 ? lHighest + 1 : 1;
    fn_vLayoutTextureMemory();
    fn_vReleaseSemDll();
}
