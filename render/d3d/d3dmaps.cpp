// render/d3d/d3dmaps.cpp — the Direct3D renderer's texture slots and texture
// exports, the current texture with its video-memory cache groups, and the
// loading of texture projects with their image conversions.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "d3d_internal.h"
#include "quantizer.h"

// A slot ties a texture descriptor to a system-memory surface and, while it is resident, to a
// device surface. InitTxtPrjctDll fills slots from the pages of a set, fn_vLayoutTextureMemory
// then decides what fits in video memory, and fn_vSetCurrentTexture selects a slot, swapping it in
// first if its cache group holds another texture. Name lookups go from set to descriptor and then
// to the slot that points at that descriptor. Many scans stop at g_lSlotHighWater, so it must stay
// above the highest used slot.
tdstTextureSlot g_a_stTextureSlots[k_lTextureSlots];
int32_t g_lSlotHighWater = 0;
IDirectDrawPalette* g_a_p_stPalettes[k_lPalettes];
tdstTextureCache g_stTextureCache;

namespace {

constexpr const char* k_szFile = "..\\d3dmaps";
constexpr size_t k_ulConversionBytes = 262144;
constexpr size_t k_ulPageTexels = 256 * 256;

// Remembers the set found last, so that faces naming the same set one after another skip the
// search.
const tdstTextureSet* s_p_stLastSet = nullptr;

// The memory surface alone marks a slot as used. A slot that has been given a descriptor but no
// surface still counts as free, and fn_lAllocTextureSlot will hand it out again.
bool fn_bUsed(const tdstTextureSlot& s) { return s.pMemorySurface != nullptr; }

void fn_vTrace(const char* szName, const char* szWhat)
{
    char szLine[160];
    std::snprintf(szLine, sizeof szLine, "TesselPrism: texture %.32s refused: %s\r\n", szName ? szName : "", szWhat);
    OutputDebugStringA(szLine);
}

// Returns the cache group as an index into the 256 occupants, or -1 for a texture that shares its
// memory with no other and is loaded by the layout itself. Values outside 0 to 255 are treated as
// no group, which keeps the array accesses in range.
int32_t fn_lGroupOf(const tdstTextureSlot& s)
{
    if (!s.p_stDescriptor) return -1;
    const int32_t l = s.p_stDescriptor->wSwapGroup;
    return l >= 0 && l <= 255 ? l : -1;
}

bool fn_bOutOfMemory(HRESULT h) { return h == E_OUTOFMEMORY || h == DDERR_OUTOFVIDEOMEMORY; }

const tdstTextureSet* fn_p_stFindSet(const char* szSet)
{
    const tdstTextureSetList* p_stList = g_stPrism.p_stSets;
    if (!p_stList || !szSet) return nullptr;
    // The remembered pointer is checked against the bounds of the present list before it is read,
    // because g_stPrism.p_stSets may have changed since. The name comparison ignores case and
    // stops at the size of the name field, so a name that fills the field needs no terminator.
    if (s_p_stLastSet && s_p_stLastSet >= p_stList->a_stSet && s_p_stLastSet < p_stList->a_stSet + p_stList->lCount &&
        strncasecmp(s_p_stLastSet->szName, szSet, sizeof s_p_stLastSet->szName) == 0)
        return s_p_stLastSet;
    for (int32_t i = 0; i < std::min(p_stList->lCount, NB_MAX_TEXTURE_SETS); ++i)
        if (strncasecmp(p_stList->a_stSet[i].szName, szSet, sizeof p_stList->a_stSet[i].szName) == 0)
            return s_p_stLastSet = &p_stList->a_stSet[i];
    return nullptr;
}

tdstTexturePage* fn_p_stPage(const tdstTextureSet& stSet, int32_t j)
{
    tdstTextureProjectDirectory* p_stDir = g_stPrism.p_stDirectory;
    // Page numbers passed around here are relative to the set. With lFirstPage 10, page 2 of the
    // set is entry 12 of the directory.
    const int32_t lPage = stSet.lFirstPage + j;
    if (!p_stDir || lPage < 0 || lPage >= NB_MAX_TEXTURE_PAGES) return nullptr;
    return &p_stDir->a_stPage[lPage];
}

const uint8_t* fn_p_ucPageImage(const tdstTextureSet& stSet, int32_t j)
{
    tdstTextureProjectDirectory* p_stDir = g_stPrism.p_stDirectory;
    const int32_t lPage = stSet.lFirstPage + j;
    if (!p_stDir || lPage < 0 || lPage >= NB_MAX_TEXTURE_PAGES) return nullptr;
    return reinterpret_cast<const uint8_t*>(p_stDir->a_p_ulPageImage[lPage]);
}

int32_t fn_lPageCount(const tdstTextureSet& stSet)
{
    // The count is cut so that the set cannot run past the end of the directory. A set that starts
    // three pages before the end and claims five gets 3, and a negative count gives 0.
    return std::clamp(stSet.lPageCount, 0, NB_MAX_TEXTURE_PAGES - std::clamp(stSet.lFirstPage, 0, NB_MAX_TEXTURE_PAGES));
}

bool fn_bNamed(const tdstTextureDescriptor& D, const char* szName)
{
    return strncasecmp(D.szName, szName, sizeof D.szName) == 0;
}

// A rectangle inside its 256 x 256 page.
bool fn_bRectInPage(const tdstTextureDescriptor& D)
{
    // Right and bottom are inclusive: 0 to 255 spans a full page, and equal left and right
    // describe a single column.
    return D.lLeft >= 0 && D.lTop >= 0 && D.lRight < 256 && D.lBottom < 256 && D.lLeft <= D.lRight &&
           D.lTop <= D.lBottom;
}

} // namespace

// ---- slots and lookups ----------------------------------------------------------

int32_t fn_lAllocTextureSlot()
{
    // Takes the lowest free slot and raises the high-water mark at once. The slot is not reserved,
    // though: until the caller stores a memory surface in it, another call returns the same
    // number.
    for (int32_t i = 0; i < k_lTextureSlots; ++i)
        if (!fn_bUsed(g_a_stTextureSlots[i])) {
            if (i >= g_lSlotHighWater) g_lSlotHighWater = i + 1;
            return i;
        }
    return -1;
}

void fn_vRescaleUV(int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    if (!p_lIn || !p_fOut) return;
    // Inputs are 16.16 fixed point, two values per vertex, so 65536 becomes 1.0 and 32768 becomes
    // 0.5.
    for (int32_t i = 0; i < lCount * 2; ++i) p_fOut[i] = float(p_lIn[i]) * (1.0f / 65536.0f);
}

// The page reported through p_lPage counts from the first page of the set, ready for
// fn_p_ucPageImage, and is -1 when nothing is found. The first match in page order wins. The
// result points into the page's own descriptor array, so its address can be compared with the one
// kept in a slot.
tdstTextureDescriptor* fn_p_stFindTextureInSet(const tdstTextureSet* p_stSet, const char* szName, int32_t* p_lPage)
{
    if (p_lPage) *p_lPage = -1;
    if (!p_stSet || !szName) return nullptr;
    for (int32_t j = 0; j < fn_lPageCount(*p_stSet); ++j) {
        tdstTexturePage* p_stPage = fn_p_stPage(*p_stSet, j);
        if (!p_stPage || !p_stPage->p_stDescriptors) continue;
        for (int32_t i = 0; i < p_stPage->lTextureCount; ++i)
            if (fn_bNamed(p_stPage->p_stDescriptors[i], szName)) {
                if (p_lPage) *p_lPage = j;
                return &p_stPage->p_stDescriptors[i];
            }
    }
    return nullptr;
}

int32_t fn_lInitFaceUV(const char* szSet, const char* szTexture, int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    const tdstTextureSet* p_stSet = fn_p_stFindSet(szSet);
    if (!p_stSet) return -1;
    // The coordinates are written before the texture is looked up, so they are filled in even if
    // the texture turns out to be missing; an unknown set leaves them untouched.
    fn_vRescaleUV(lCount, p_lIn, p_fOut);
    const tdstTextureDescriptor* D = fn_p_stFindTextureInSet(p_stSet, szTexture, nullptr);
    if (!D) return -1;
    // The slot is matched by descriptor address, not by name. A descriptor whose slot has no
    // memory surface gives -1, the same as an unknown name.
    for (int32_t i = 0; i < g_lSlotHighWater; ++i)
        if (fn_bUsed(g_a_stTextureSlots[i]) && g_a_stTextureSlots[i].p_stDescriptor == D) return i;
    return -1;
}

int32_t Material2IdTextureDll(const char* szSet, const char* szTexture)
{
    if (g_bPrismDead) return -1;
    // A count of zero with null arrays turns the call into a pure lookup, as fn_vRescaleUV returns
    // at once.
    return fn_lInitFaceUV(szSet, szTexture, 0, nullptr, nullptr);
}

tdstTextureDescriptor* IdTexture2AttrMapDll(int32_t lSlot)
{
    if (g_bPrismDead || lSlot < 0 || lSlot >= g_lSlotHighWater || !fn_bUsed(g_a_stTextureSlots[lSlot])) return nullptr;
    return g_a_stTextureSlots[lSlot].p_stDescriptor;
}

void RescaleTexCoordsDll(int32_t, int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    fn_vRescaleUV(lCount, p_lIn, p_fOut);
}

void fn_vGetTexCoords(int32_t, int32_t lCount, const float* p_fIn, int32_t* p_lOut)
{
    if (!p_fIn || !p_lOut) return;
    // The reverse of fn_vRescaleUV. The conversion drops the fraction towards zero: 0.5 gives
    // 32768.
    for (int32_t i = 0; i < lCount * 2; ++i) p_lOut[i] = int32_t(p_fIn[i] * 65536.0f);
}

int32_t InitDesSpriteDll(tdstDesSprite* p_stOut, tdstTextureDescriptor* p_stTexture, int32_t lLeft, int32_t lTop,
                         int32_t lRight, int32_t lBottom)
{
    if (!p_stOut) return 0;
    int32_t lSlot = g_lSlotHighWater;
    for (int32_t i = 0; i < g_lSlotHighWater; ++i)
        if (g_a_stTextureSlots[i].p_stDescriptor == p_stTexture) {
            lSlot = i;
            break;
        }
    p_stOut->lTextureSlot = lSlot;
    // A texture with a slot of its own is shown whole, so its coordinates run from 0 to 1 whatever
    // the rectangle is. Otherwise the rectangle lies inside a 256-texel page and its edges are
    // divided by 255, which maps 255 to 1.0. Edges are inclusive in both branches: left 10 and
    // right 19 give a width of 10, the second time as 9 + 1.5 cut down.
    if (p_stTexture && (p_stTexture->ulFlags & k_ulDescOwnSlot)) {
        const int32_t a_lIn[4] = {0, 0, 65536, 65536};
        float a_fOut[4];
        fn_vRescaleUV(2, a_lIn, a_fOut);
        p_stOut->fLeftU = a_fOut[0], p_stOut->fTopV = a_fOut[1], p_stOut->fRightU = a_fOut[2], p_stOut->fBottomV = a_fOut[3];
        p_stOut->lWidth = lRight - lLeft + 1;
        p_stOut->lHeight = lBottom - lTop + 1;
    } else {
        p_stOut->fLeftU = float(lLeft) / 255.0f, p_stOut->fTopV = float(lTop) / 255.0f;
        p_stOut->fRightU = float(lRight) / 255.0f, p_stOut->fBottomV = float(lBottom) / 255.0f;
        p_stOut->lWidth = int32_t(float(lRight - lLeft) + 1.5f);
        p_stOut->lHeight = int32_t(float(lBottom - lTop) + 1.5f);
    }
    return p_stOut->lHeight;
}

int32_t InitFaceDll(void* p_vFace, const char* szSet, const char* szTexture, int32_t lVertexCount,
                    const int32_t* p_lFractions)
{
    if (g_bPrismDead || !p_vFace) return -1;
    uint32_t* p_ulFlags;
    uintptr_t* p_ulMapping;
    // Triangles and quadrilaterals keep their flags and mapping word in different structures; the
    // two pointers let the rest of the method treat them alike. Other vertex counts are refused.
    if (lVertexCount == 3) {
        auto* p = static_cast<tdstTriangle*>(p_vFace);
        p_ulFlags = &p->ulFlags, p_ulMapping = &p->ulMapping;
    } else if (lVertexCount == 4) {
        auto* p = static_cast<tdstQuadrilatere*>(p_vFace);
        p_ulFlags = &p->ulFlags, p_ulMapping = &p->ulMapping;
    } else {
        return -1;
    }
    // Kinds 4 and 6 are the textured ones, whose mapping word leads to a UV record through
    // fn_p_stFaceUV. For other kinds the mapping word holds a plain value, taken unconverted from
    // the first fraction, and no texture is looked up.
    const uint32_t ulKind = *p_ulFlags & 7;
    if (ulKind != 4 && ulKind != 6) {
        if (p_lFractions) *p_ulMapping = uint32_t(p_lFractions[0]);
        return -1;
    }
    tdstFaceUV* p_stUV = fn_p_stFaceUV(*p_ulMapping);
    if (!p_stUV) return -1;
    // Without fractions the count is zero, and the coordinates already in the record are kept
    // while the slot is still resolved.
    const int32_t lSlot = fn_lInitFaceUV(szSet, szTexture, p_lFractions ? lVertexCount : 0, p_lFractions,
                                         &p_stUV->a_fUV[0][0]);
    if (lSlot >= 0) {
        p_stUV->lTextureSlot = lSlot;
        return lSlot;
    }
    // A missing texture shows as a flat red face.
    p_stUV->lTextureSlot = -1;
    *p_ulFlags = (*p_ulFlags & ~7u) | 1u;
    *p_ulMapping = 0xFF0000;
    return -1;
}

// Replaces the pixels of a used slot. The source must hold uwWidth * uwHeight 16-bit texels,
// counted at the size the slot has now, which may be smaller than the original rectangle after
// squaring. Returns -1 when the slot or its format cannot take them.
int32_t fn_lReplaceTexture(int32_t lSlot, uint32_t, int32_t, const void* p_vPixels)
{
    if (g_bPrismDead || lSlot < 0 || lSlot >= k_lTextureSlots || !p_vPixels) return -1;
    tdstTextureSlot& s = g_a_stTextureSlots[lSlot];
    if (!fn_bUsed(s)) return -1;
    const uint16_t uwSource = fn_uwSlotSource(s);
    // New pixels are 5-6-5: a palettised slot cannot take them.
    if (uwSource == SRC_PAL8) return -1;
    if ((uwSource == SRC_565 || uwSource == SRC_555) && !(g_ucOfferedFormats & (k_ucOffer565 | k_ucOffer555))) return -1;
    const size_t ulTexels = size_t(s.uwWidth) * s.uwHeight;
    // Converted in a copy of our own: the caller's buffer stays as it was.
    std::vector<uint16_t> a_uw(static_cast<const uint16_t*>(p_vPixels), static_cast<const uint16_t*>(p_vPixels) + ulTexels);
    std::vector<uint8_t> a_ucWide;
    const void* p_vCopy = a_uw.data();
    size_t ulBytes = ulTexels * 2;
    switch (uwSource) {
    case SRC_555: D3D_fn_vConvert565To555(a_uw.data(), s.uwWidth, s.uwHeight); break;
    case SRC_ALPHA16:
        // Packs 5-6-5 into 4-4-4-4 with full alpha by keeping the top four bits of each channel.
        // Pure red 0xF800 becomes 0xFF00 and pure green 0x07E0 becomes 0xF0F0.
        for (uint16_t& uw : a_uw)
            uw = uint16_t(0xF000 | ((uw >> 12) & 0xF) << 8 | ((uw >> 7) & 0xF) << 4 | ((uw >> 1) & 0xF));
        break;
    case SRC_32:
        a_ucWide.resize(ulTexels * 4);
        for (size_t i = 0; i < ulTexels; ++i) {
            const uint16_t uw = a_uw[i];
            const uint32_t r5 = uw >> 11, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
            // Repeating the top bits in the low ones stretches each channel over the full 0 to 255
            // range: a red of 31 gives 248 | 7 = 255 and a red of 16 gives 128 | 4 = 132. A shift
            // alone would never reach full white.
            const uint32_t ul = 0xFF000000u | ((r5 << 3) | (r5 >> 2)) << 16 | ((g6 << 2) | (g6 >> 4)) << 8 | ((b5 << 3) | (b5 >> 2));
            std::memcpy(&a_ucWide[i * 4], &ul, 4);
        }
        p_vCopy = a_ucWide.data();
        ulBytes = ulTexels * 4;
        break;
    default: break;
    }
    // The device surface still shows the old pixels, so it is dropped here and made again from the
    // memory surface once that holds the new ones.
    if (s.pDeviceSurface) s.pDeviceSurface->Release(), s.pDeviceSurface = nullptr;
    DDSURFACEDESC stDesc{};
    stDesc.dwSize = sizeof stDesc;
    const HRESULT h = s.pMemorySurface->Lock(nullptr, &stDesc, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT | DDLOCK_WRITEONLY,
                                             nullptr);
    if (h == 0) {
        std::memcpy(stDesc.lpSurface, p_vCopy, std::min<size_t>(ulBytes, size_t(stDesc.lPitch) * stDesc.dwHeight));
        s.pMemorySurface->Unlock(stDesc.lpSurface);
        D3D_fn_lCreateDeviceTexture(s);
        return 1;
    }
    D3D_fn_lReportError(h,
                        "pTexInfo->pMemorySurface->Lock( NULL, &ddsd, DDLOCK_SURFACEMEMORYPTR | DDLOCK_WAIT | "
                        "DDLOCK_WRITEONLY, NULL )",
                        k_szFile, 1781, 0);
    D3D_fn_vReleaseTextureSurfaces(s);
    // The new memory surface takes the copy as it is in the slot's format.
    if (uwSource == SRC_32) {
        // A 32-bit copy converts again in the texture format.
        s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_ucWide.data(), s);
    } else {
        s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_uw.data(), s);
    }
    D3D_fn_lCreateDeviceTexture(s);
    return 1;
}

void fn_vFreeTextureProject(const char* szSet)
{
    if (g_bPrismDead || !szSet) return;
    // The same mutex guards InitTxtPrjctDll, so loading and freeing cannot change the slot and
    // palette tables at the same time.
    std::lock_guard lock(fn_rPrismMutex());
    // Collects the range of palette numbers used by the freed slots. Everything between the
    // smallest and the largest is released below, so the palettes of one set must form an unbroken
    // run that no other set shares.
    int32_t lSmallest = k_lPalettes, lLargest = -1;
    bool bAny = false;
    for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        if (!fn_bUsed(s) || !s.p_stSet || strncasecmp(s.p_stSet->szName, szSet, sizeof s.p_stSet->szName) != 0)
            continue;
        bAny = true;
        if (s.lPalette >= 0 && s.lPalette < k_lPalettes && fn_uwSlotSource(s) == SRC_PAL8) {
            lSmallest = std::min(lSmallest, s.lPalette);
            lLargest = std::max(lLargest, s.lPalette);
        }
        D3D_fn_vReleaseTextureSurfaces(s);
        s = tdstTextureSlot{};
        s.Handle = uint32_t(-1);
    }
    if (!bAny) return;
    if (lLargest >= lSmallest) {
        for (int32_t i = lSmallest; i <= lLargest; ++i)
            if (g_a_p_stPalettes[i]) g_a_p_stPalettes[i]->Release(), g_a_p_stPalettes[i] = nullptr;
        const int32_t lReleased = lLargest - lSmallest + 1;
        // Closes the gap by moving the later palettes down. If 3 to 5 were released, entry 3 takes
        // the old 6, entry 4 the old 7, and the last three entries become null.
        for (int32_t i = lSmallest; i < k_lPalettes; ++i)
            g_a_p_stPalettes[i] = i + lReleased < k_lPalettes ? g_a_p_stPalettes[i + lReleased] : nullptr;
        if (g_stPrism.p_stDirectory) g_stPrism.p_stDirectory->lPaletteBase -= lReleased;
        for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
            tdstTextureSlot& s = g_a_stTextureSlots[i];
            // Slots of the remaining sets must follow their palette to its new place, so a slot
            // that used 7 in that example now uses 4. The descriptor is renumbered with it,
            // because it holds the same number.
            if (!fn_bUsed(s) || s.lPalette <= lSmallest) continue;
            s.lPalette -= lReleased;
            if (s.p_stDescriptor) s.p_stDescriptor->lPalette -= lReleased;
        }
    }
    // Freed slots may have been at the top, so the mark is recomputed from the survivors; free
    // slots below it remain and are filled first by the next load.
    int32_t lHigh = 0;
    for (int32_t i = 0; i < g_lSlotHighWater; ++i)
        if (fn_bUsed(g_a_stTextureSlots[i])) lHigh = i + 1;
    g_lSlotHighWater = lHigh;
}

// ---- current texture and the video-memory cache ---------------------------------

void fn_vSetCurrentTexture(int32_t lSlot, uint32_t ulFlags)
{
    tdstTextureCache& c = g_stTextureCache;
    // Either of the bits in 0x60000 asks for wrapping, otherwise coordinates are clamped. The
    // environment pass uses this to let its chrome coordinates wrap.
    const int32_t lAddress = (ulFlags & 0x60000) ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    // Selecting the current slot again changes nothing but the address mode. Code that releases
    // device surfaces must therefore set lCurrent to -1, or the texture handle would not be sent
    // again.
    if (lSlot == c.lCurrent) {
        fn_vSetTextureAddress(lAddress);
        return;
    }
    if (lSlot < 0 || lSlot >= k_lTextureSlots) {
        if (D3D_gpD3DDevice)
            D3D_fn_lReportIfFailed(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0),
                                   "SET_RENDERSTATE(D3DRENDERSTATE_TEXTUREHANDLE, NULL)", k_szFile, 659, 0);
        c.lCurrent = -1;
        return;
    }
    tdstTextureSlot& s = g_a_stTextureSlots[lSlot];
    const int32_t lGroup = fn_lGroupOf(s);
    // When not everything fits, the textures of one group take turns in video memory. The occupant
    // is replaced before the device surface is tested below, so a texture that was swapped out is
    // created on demand.
    if (!c.bAllFit && lGroup >= 0 && c.a_lOccupant[lGroup] != lSlot) {
        fn_vSwapCacheGroupTexture(c.a_lOccupant[lGroup], lSlot);
        c.a_lOccupant[lGroup] = lSlot;
    }
    // Without a device surface the previous texture stays selected and lCurrent still names it.
    if (!s.pDeviceSurface) return;
    // A nonzero lSuppressKey switches colour keying off for one full selection and is then cleared
    // in the other branch, so the next texture that asks for a key gets it.
    if ((ulFlags & 0x10) && c.lSuppressKey == 0) {
        fn_vSetColorKey(1);
        if (s.pPalette) {
            // Palettised pages store key texels as index 0, and so the key colour has to be in
            // palette entry 0.
            const PALETTEENTRY stKey{s.a_ucColorKey[0], s.a_ucColorKey[1], s.a_ucColorKey[2], s.a_ucColorKey[3]};
            s.pPalette->SetEntries(0, 0, 1, &stKey);
        }
    } else {
        fn_vSetColorKey(0);
        c.lSuppressKey = 0;
    }
    fn_vSetTextureAddress(lAddress);
    // Kind bit 4 marks shadows. The factors ZERO and SRCCOLOR multiply what is already in the
    // frame by the texture: white leaves it alone and black darkens it fully.
    if (fn_uwSlotKind(s) & 4)
        fn_vSetBlendOrKeyedAlpha(2, g_stPrism.ucMultiplyBlend == 1, D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
    if (D3D_gpD3DDevice)
        D3D_fn_lReportIfFailed(D3D_gpD3DDevice->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, s.Handle),
                               "SET_RENDERSTATE(D3DRENDERSTATE_TEXTUREHANDLE, p_stTexInfo->Handle)", k_szFile, 711, 0);
    // A shadow selection is made again in full next time.
    c.lCurrent = (fn_uwSlotKind(s) & 4) ? -1 : lSlot;
}

void fn_vSwapCacheGroupTexture(int32_t lOccupant, int32_t lSlot)
{
    // The occupant goes first so that its memory is available to the newcomer. An occupant of -1
    // means that the group was empty. The memory surface of the outgoing texture stays, so it can
    // be loaded again later.
    if (lOccupant >= 0 && lOccupant < k_lTextureSlots && g_a_stTextureSlots[lOccupant].pDeviceSurface) {
        g_a_stTextureSlots[lOccupant].pDeviceSurface->Release();
        g_a_stTextureSlots[lOccupant].pDeviceSurface = nullptr;
    }
    if (lSlot >= 0 && lSlot < k_lTextureSlots) D3D_fn_lCreateDeviceTexture(g_a_stTextureSlots[lSlot]);
}

void fn_vShrinkLargeTextures(int32_t lLimit)
{
    tdstTextureCache& c = g_stTextureCache;
    // Stops as soon as the free memory covers the need plus a reserve of 51200 bytes, so textures
    // in higher slots keep their size if the lower ones have already made enough room.
    for (int32_t i = 0; i < g_lSlotHighWater && c.ulFree < c.ulNeed + 51200; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        // Page textures are left at full size, and so are members of cache groups, as they share
        // memory already.
        if (!fn_bUsed(s) || (fn_uwSlotKind(s) & 2) || fn_lGroupOf(s) >= 0) continue;
        const int32_t lMin = std::max<int32_t>(g_stPrism.ucMinTextureWidth, 1);
        // Halves a texture that reaches the limit on either side, has not been reduced yet, and
        // stays at or above the minimum width on both sides. With a minimum of 32, a 32 x 32
        // texture is kept because its half would be 16.
        if ((s.uwWidth >= lLimit || s.uwHeight >= lLimit) && fn_uwSlotReduction(s) == 1 && s.uwWidth / 2 >= lMin &&
            s.uwHeight / 2 >= lMin) {
            // The old size is taken out of the need and the new one added after halving: going
            // from 32768 to 8192 bytes lowers it by 24576. The minimum keeps the unsigned value
            // from wrapping below zero.
            c.ulNeed -= std::min<uint32_t>(c.ulNeed, uint32_t(s.lSize));
            D3D_fn_vHalveTexture(s);
            c.ulNeed += uint32_t(s.lSize);
        }
    }
}

bool fn_bShrinkTexturesToFit()
{
    // Starts with the large textures and moves to smaller ones when that was not enough, so small
    // textures lose detail last. False means that the need still does not fit after the pass at
    // 16.
    for (int32_t lLimit : {128, 128, 64, 64, 32, 16}) {
        fn_vShrinkLargeTextures(lLimit);
        if (g_stTextureCache.ulNeed + 51200 < g_stTextureCache.ulFree) return true;
    }
    return false;
}

// Decides between three cases. With ungrouped textures of 100000 bytes and one group of 50000,
// 40000 and 30000, the need is 150000 and the total 220000. With 300000 bytes free everything is
// loaded; with 210000 the group takes turns; with 190000, less than 150000 + 51200, textures are
// shrunk first.
void fn_vLayoutTextureMemory()
{
    tdstTextureCache& c = g_stTextureCache;
    c.ulFree = D3D_fn_lGetFreeTextureMemory();
    std::fill(std::begin(c.a_lOccupant), std::end(c.a_lOccupant), -1);
    int32_t a_lLargest[256];
    std::fill(std::begin(a_lLargest), std::end(a_lLargest), -1);
    uint64_t ullNeed = 0, ullTotal = 0;
    for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
        const tdstTextureSlot& s = g_a_stTextureSlots[i];
        if (!fn_bUsed(s)) continue;
        ullTotal += uint32_t(s.lSize);
        const int32_t g = fn_lGroupOf(s);
        if (g < 0) ullNeed += uint32_t(s.lSize);
        else if (a_lLargest[g] < 0 || g_a_stTextureSlots[a_lLargest[g]].lSize < s.lSize) a_lLargest[g] = i;
    }
    for (int32_t g = 0; g < 256; ++g)
        if (a_lLargest[g] >= 0) ullNeed += uint32_t(g_a_stTextureSlots[a_lLargest[g]].lSize);
    c.ulNeed = uint32_t(std::min<uint64_t>(ullNeed, 0xFFFFFFFFu));
    c.bAllFit = 0;
    if (c.ulFree < c.ulNeed + 51200) fn_bShrinkTexturesToFit();
    else if (ullTotal < c.ulFree) c.bAllFit = 1;
    // Creates a device texture and, for each extra amount listed, tries once more after an
    // out-of-memory result. The need is set to this texture plus the extra, which makes the
    // shrinking pass halve other textures: a 20000-byte texture asks for 71200 bytes, then for
    // 429600. Any other result, success included, ends the attempts.
    auto fn_vLoad = [&](tdstTextureSlot& s, std::initializer_list<uint32_t> a_ulExtra) {
        HRESULT h = D3D_fn_lCreateDeviceTexture(s);
        for (uint32_t ulExtra : a_ulExtra) {
            if (!fn_bOutOfMemory(h)) return;
            c.ulFree = D3D_fn_lGetFreeTextureMemory();
            c.ulNeed = uint32_t(s.lSize) + ulExtra;
            fn_bShrinkTexturesToFit();
            h = D3D_fn_lCreateDeviceTexture(s);
        }
    };
    for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        // Grouped textures wait for the loop below unless everything fits, in which case no
        // swapping takes place and they are loaded here like the rest.
        if (fn_bUsed(s) && (c.bAllFit || fn_lGroupOf(s) < 0)) fn_vLoad(s, {51200, 409600});
    }
    c.ulFree = D3D_fn_lGetFreeTextureMemory();
    if (c.bAllFit) return;
    for (int32_t g = 0; g < 256; ++g) {
        if (a_lLargest[g] < 0) continue;
        // The largest member is loaded first, so its memory is claimed while there is still a
        // chance to shrink others. Recording it as occupant lets fn_vSetCurrentTexture know what
        // to release on the first swap.
        c.a_lOccupant[g] = a_lLargest[g];
        fn_vLoad(g_a_stTextureSlots[a_lLargest[g]], {51200, 409600, 819200});
    }
}

void fn_vReleaseDeviceTextures()
{
    for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        if (s.pDeviceSurface) s.pDeviceSurface->Release(), s.pDeviceSurface = nullptr;
    }
    // Forgets the selection so that the next one sends the new handle; the memory surfaces are
    // kept and can supply new device textures.
    g_stTextureCache.lCurrent = -1;
}

void fn_vReloadDeviceTextures()
{
    // Refreshes the device surfaces that exist and creates none, so swapped-out textures stay out
    // of video memory.
    for (int32_t i = 0; i < g_lSlotHighWater; ++i)
        if (g_a_stTextureSlots[i].pDeviceSurface) D3D_fn_bLoadDeviceTexture(g_a_stTextureSlots[i]);
}

void fn_vReleaseAllTextureSlots()
{
    // Goes over the whole table instead of stopping at the high-water mark, so each slot ends up
    // empty with the handle -1.
    for (int32_t i = 0; i < k_lTextureSlots; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        D3D_fn_vReleaseTextureSurfaces(s);
        s = tdstTextureSlot{};
        s.Handle = uint32_t(-1);
    }
    for (IDirectDrawPalette*& p : g_a_p_stPalettes)
        if (p) p->Release(), p = nullptr;
    g_lSlotHighWater = 0;
    g_stTextureCache.lCurrent = -1;
}

void fn_vResetTextureSlots()
{
    // Pointers are dropped here without a Release, so surfaces must have been released beforehand;
    // fn_vReleaseAllTextureSlots is the one that does both.
    for (tdstTextureSlot& s : g_a_stTextureSlots) {
        s = tdstTextureSlot{};
        s.Handle = uint32_t(-1);
    }
    g_lSlotHighWater = 0;
    std::fill(std::begin(g_stTextureCache.a_lOccupant), std::end(g_stTextureCache.a_lOccupant), -1);
}

void fn_vMirrorTextures()
{
    for (int32_t i = 0; i < g_lSlotHighWater; ++i) {
        tdstTextureSlot& s = g_a_stTextureSlots[i];
        if (!fn_bUsed(s) || !s.p_stDescriptor || (s.p_stDescriptor->ulFlags & k_ulDescNotMirrored)) continue;
        const uint16_t uwKind = fn_uwSlotKind(s);
        // A kind with bit 2 but not bit 1 is passed over, while a kind that has both is mirrored
        // like an ordinary texture.
        if ((uwKind & 2) && !(uwKind & 1)) continue;
        D3D_fn_vMirrorTexture(s);
    }
}

// ---- conversions ------------------------------------------------------------------

namespace {

// Square-only devices: which way a conversion makes a rectangle square.
struct tdstSquare {
    int32_t lStepX = 1, lStepY = 1;     // every n-th texel or row taken
    int32_t lRepeatX = 1, lRepeatY = 1; // every texel or row repeated
};

// Returns steps and repeats of 1, meaning no change, unless the driver takes squares only. A 64 x
// 16 page that may stretch has its rows repeated four times and becomes 64 x 64; anything else
// keeps each fourth column and becomes 16 x 16. The ratio is a whole-number division, so the
// result is square when the longer side is a multiple of the shorter.
tdstSquare fn_stSquare(const tdstTextureSlot& s, int32_t w, int32_t h, bool bMayStretch)
{
    tdstSquare st;
    if (!(D3D_g_stDisplaySettings.stDriver.ulFlags & k_ulDriverSquareOnly) || w == h || w <= 0 || h <= 0) return st;
    const bool bPage = (fn_uwSlotKind(s) & 2) != 0;
    if (h < w) {
        const int32_t n = w / h;
        if (bPage && bMayStretch) st.lRepeatY = n;
        else st.lStepX = n;
    } else {
        const int32_t n = h / w;
        if (bPage && bMayStretch) st.lRepeatX = n;
        else st.lStepY = n;
    }
    return st;
}

// Shared loop of the conversions: it walks the output row by row without padding and gives the
// callback the output address and the texel's index in a page 256 texels wide. Callers multiply
// that index by their own bytes per texel.
template <class tdfn> void fn_vConvertRect(uint8_t* p_ucOut, const tdstTextureDescriptor& D, tdstTextureSlot& s,
                                           int32_t lOutBytes, bool bMayStretch, tdfn fn_vTexel)
{
    const int32_t w = D.lRight - D.lLeft + 1, h = D.lBottom - D.lTop + 1;
    const tdstSquare q = fn_stSquare(s, w, h, bMayStretch);
    const int32_t lOutW = w / q.lStepX * q.lRepeatX, lOutH = h / q.lStepY * q.lRepeatY;
    // Output larger than the conversion buffer is refused before anything is written, and the slot
    // then keeps its earlier size. The buffer holds a full page at four bytes a texel: 256 * 256 *
    // 4 = 262144.
    if (size_t(lOutW) * size_t(lOutH) * size_t(lOutBytes) > k_ulConversionBytes) return;
    size_t o = 0;
    for (int32_t y = 0; y < lOutH; ++y) {
        const int32_t lSourceY = D.lTop + (y / q.lRepeatY) * q.lStepY;
        for (int32_t x = 0; x < lOutW; ++x) {
            const int32_t lSourceX = D.lLeft + (x / q.lRepeatX) * q.lStepX;
            // For a 64 x 16 rectangle at left 32 and top 8 with a column step of 4, output column
            // 3 of the first row reads column 44, index 8 * 256 + 44 = 2092.
            fn_vTexel(p_ucOut + o, size_t(lSourceY) * 256 + size_t(lSourceX));
            o += size_t(lOutBytes);
        }
    }
    // The slot takes the size actually written, which the creation of the memory texture then
    // relies on.
    s.uwWidth = uint16_t(lOutW), s.uwHeight = uint16_t(lOutH);
}

} // namespace

void fn_vCopyTextureRect(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D,
                         int32_t lBytesPerTexel, tdstTextureSlot& s)
{
    fn_vConvertRect(p_ucOut, D, s, lBytesPerTexel, true, [&](uint8_t* p, size_t i) {
        std::memcpy(p, p_ucPage + i * size_t(lBytesPerTexel), size_t(lBytesPerTexel));
    });
}

void fn_vConvertToGrey(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D, int32_t lStep,
                       tdstTextureSlot& s)
{
    fn_vConvertRect(p_ucOut, D, s, 2, false, [&](uint8_t* p, size_t i) {
        const uint32_t c = p_ucPage[i * size_t(lStep)];
        // One byte serves all three channels of a 5-6-5 texel. A value of 200 gives 25, 50 and 25,
        // packed as 0xCE59.
        const uint16_t uw = uint16_t((c >> 3) << 11 | (c >> 2) << 5 | (c >> 3));
        std::memcpy(p, &uw, 2);
    });
    // The output is 5-6-5 whatever the page was, so the slot's source format has to be changed
    // before its surface is made.
    fn_vSetSlotSource(s, SRC_565);
}

void fn_vConvertToKeyMask(uint8_t* p_ucOut, const uint8_t* p_ucPage, tdstTextureDescriptor& D, int32_t lStep,
                          tdstTextureSlot& s, int32_t lThreshold)
{
    fn_vConvertRect(p_ucOut, D, s, 2, false, [&](uint8_t* p, size_t i) {
        // The texel 0x1082 holds 2, 4 and 2 in 5-6-5, which is 0x10 in each channel and so matches
        // the colour key set below. Bytes above the threshold thus become key texels and the
        // others black.
        const uint16_t uw = p_ucPage[i * size_t(lStep)] > lThreshold ? 0x1082 : 0;
        std::memcpy(p, &uw, 2);
    });
    // This changes the descriptor, not the slot, so the caller has to run fn_vFillKey again to
    // pass the new key on.
    D.ulColorKey = 0x01101010;
    fn_vSetSlotSource(s, SRC_565);
}

void fn_vCombineColourAndAlpha(uint8_t* p_ucOut, const uint8_t* p_ucPage, const tdstTextureDescriptor& D,
                               const uint8_t* p_ucAlphaPage, const tdstTextureDescriptor& A, int32_t lStep,
                               tdstTextureSlot& s)
{
    // Shifts an index in the colour rectangle to the same place in the alpha rectangle. With
    // colour at the page corner and alpha starting at column 64, the offset is 64.
    const int32_t lOffset = (A.lTop - D.lTop) * 256 + (A.lLeft - D.lLeft);
    fn_vConvertRect(p_ucOut, D, s, 2, false, [&](uint8_t* p, size_t i) {
        const int64_t lAlpha = int64_t(i) + lOffset;
        const uint32_t a =
            (lAlpha >= 0 && lAlpha < int64_t(k_ulPageTexels)) ? p_ucAlphaPage[size_t(lAlpha) * size_t(lStep)] : 255;
        const uint8_t* c = p_ucPage + i * size_t(lStep);
        // Four bits per channel with alpha on top: alpha 255 with colour bytes 200, 100 and 50
        // gives 0xFC63.
        const uint16_t uw = uint16_t((a >> 4) << 12 | (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
        std::memcpy(p, &uw, 2);
    });
    fn_vSetSlotSource(s, SRC_ALPHA16);
}

// ---- texture projects -------------------------------------------------------------

namespace {

// The set's pages as 8-bit images with a palette per palette number: each
// palette's colours quantized to 255 entries after the key entry 0.
bool fn_bBuildPalettizedPages(const tdstTextureSet& stSet, uint8_t* p_ucImages, uint8_t* p_ucPalettes,
                              std::vector<int32_t>& a_lPaletteOf)
{
    const int32_t lPages = fn_lPageCount(stSet);
    std::vector<int32_t> a_lNumbers;
    auto fn_lSlotOfPalette = [&](int32_t lPalette) {
        auto it = std::find(a_lNumbers.begin(), a_lNumbers.end(), lPalette);
        if (it != a_lNumbers.end()) return int32_t(it - a_lNumbers.begin());
        // Twenty palettes of 768 bytes fill the 15360 bytes that the caller provides. Texels of
        // any further palette get no owner and keep index 0.
        if (a_lNumbers.size() >= 20) return -1;
        a_lNumbers.push_back(lPalette);
        return int32_t(a_lNumbers.size() - 1);
    };
    std::vector<std::vector<uint32_t>> a_a_ulHistogram;
    std::memset(p_ucImages, 0, size_t(lPages) * k_ulPageTexels);
    // Which texels belong to which palette, then their colours counted.
    std::vector<int16_t> a_wOwner(size_t(lPages) * k_ulPageTexels, -1);
    for (int32_t j = 0; j < lPages; ++j) {
        tdstTexturePage* p_stPage = fn_p_stPage(stSet, j);
        const uint8_t* p_ucImage = fn_p_ucPageImage(stSet, j);
        if (!p_stPage || !p_ucImage || !p_stPage->p_stDescriptors) continue;
        for (int32_t i = 0; i < p_stPage->lTextureCount; ++i) {
            const tdstTextureDescriptor& D = p_stPage->p_stDescriptors[i];
            const bool bWhole = (p_stPage->ulFlags & k_ulPageWhole) && !(p_stPage->ulFlags & k_ulPageOwnSlots);
            if (D.lPalette < 0 || D.lPalette >= k_lPalettes) continue;
            const int32_t lSlot = fn_lSlotOfPalette(D.lPalette);
            if (lSlot < 0) continue;
            if (size_t(lSlot) >= a_a_ulHistogram.size()) a_a_ulHistogram.resize(size_t(lSlot) + 1, std::vector<uint32_t>(k_lHistogramSize, 0));
            // A whole page is treated as one rectangle of 256 x 256 with magenta as its key. It
            // takes the palette of its first usable descriptor, and the loop ends after that.
            const tdstTextureDescriptor R = bWhole ? tdstTextureDescriptor{{}, {}, {}, {}, 0, 0, 255, 255, 0, 0, 0, 0, 0, 0}
                                                   : D;
            if (!fn_bRectInPage(R)) continue;
            const bool bKey = bWhole || (D.ulColorKey & 0x01000000u);
            const uint32_t ulKey = bWhole ? 0xFF00FF : (D.ulColorKey & 0xFFFFFF);
            for (int32_t y = R.lTop; y <= R.lBottom; ++y)
                for (int32_t x = R.lLeft; x <= R.lRight; ++x) {
                    const size_t t = size_t(y) * 256 + size_t(x);
                    const uint8_t* c = p_ucImage + t * 4;
                    // Key texels get no owner, so they stay at index 0 and do not use up palette
                    // colours.
                    if (bKey && (uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]) == ulKey) continue;
                    a_wOwner[size_t(j) * k_ulPageTexels + t] = int16_t(lSlot);
                    // Colours are counted at five bits per channel. The bytes 255, 128 and 0 fall
                    // in cell 31 | 16 << 5 = 543.
                    ++a_a_ulHistogram[size_t(lSlot)][(c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10];
                }
            if (bWhole) break;
        }
    }
    for (size_t k = 0; k < a_a_ulHistogram.size(); ++k) {
        uint8_t a_ucQuantized[255 * 3] = {};
        // After this call the histogram cells are read as palette indices instead of counts, and
        // the second pass over the pages depends on that. The colours are copied three bytes in,
        // which leaves entry 0 for the key.
        fn_lQuantizeColors(a_a_ulHistogram[k].data(), a_ucQuantized, 255);
        std::memset(p_ucPalettes + k * 768, 0, 768);
        std::memcpy(p_ucPalettes + k * 768 + 3, a_ucQuantized, sizeof a_ucQuantized);
    }
    for (int32_t j = 0; j < lPages; ++j) {
        const uint8_t* p_ucImage = fn_p_ucPageImage(stSet, j);
        if (!p_ucImage) continue;
        for (size_t t = 0; t < k_ulPageTexels; ++t) {
            const int16_t wOwner = a_wOwner[size_t(j) * k_ulPageTexels + t];
            if (wOwner < 0) continue;
            const uint8_t* c = p_ucImage + t * 4;
            // The added one skips the key entry: the quantizer's colour 0 becomes index 1 and
            // colour 254 becomes 255.
            p_ucImages[size_t(j) * k_ulPageTexels + t] =
                uint8_t(a_a_ulHistogram[size_t(wOwner)][(c[0] >> 3) | (c[1] >> 3) << 5 | (c[2] >> 3) << 10] + 1);
        }
    }
    a_lPaletteOf = a_lNumbers;
    return true;
}

// Creates a palette the first time its number comes up; descriptors that share the number find it
// present and leave it. The position in a_lNumbers selects the 768-byte block, so the third number
// listed starts at byte 1536.
void fn_vMakePalette(int32_t lPalette, const uint8_t* p_ucPalettes, const std::vector<int32_t>& a_lNumbers)
{
    if (lPalette < 0 || lPalette >= k_lPalettes || g_a_p_stPalettes[lPalette]) return;
    auto it = std::find(a_lNumbers.begin(), a_lNumbers.end(), lPalette);
    if (it == a_lNumbers.end()) return;
    g_a_p_stPalettes[lPalette] = D3D_fn_pCreatePalette(p_ucPalettes + size_t(it - a_lNumbers.begin()) * 768);
}

void fn_vFillKey(tdstTextureSlot& s, uint32_t ulKeyWord)
{
    // Splits the key word into three colour bytes and a flag from bit 24: 0x01FF00FF becomes 255,
    // 0, 255 and 1.
    s.a_ucColorKey[0] = uint8_t(ulKeyWord >> 16), s.a_ucColorKey[1] = uint8_t(ulKeyWord >> 8);
    s.a_ucColorKey[2] = uint8_t(ulKeyWord), s.a_ucColorKey[3] = (ulKeyWord & 0x01000000u) ? 1 : 0;
}

} // namespace

// Loads the textures of a set into slots. The result is 0 only when the set has 16-bit pages and
// neither 16-bit format is offered; textures that are refused one by one are traced and the call
// still returns 1.
int32_t InitTxtPrjctDll(tdstTextureSet* p_stSet, uint8_t* p_ucScratch)
{
    if (g_bPrismDead || !p_stSet || !g_stPrism.p_stDirectory) return 1;
    std::lock_guard lock(fn_rPrismMutex());
    // The value 255 stands for a mode not chosen yet, so the first set to be loaded settles it
    // from its quality.
    if (g_ucTextureFormatMode == 255) D3D_fn_vChooseTextureFormat(p_stSet->lQuality);
    const tdstTextureSet& stSet = *p_stSet;
    const int32_t lPages = fn_lPageCount(stSet);
    if (lPages == 0) return 1;
    const tdstTexturePage* p_stFirst = fn_p_stPage(stSet, 0);
    // The first page decides for the whole set, so pages of different depths cannot be mixed in
    // one set.
    const bool b16 = p_stFirst && (p_stFirst->ulFlags & k_ulPage16Bit);
    const bool bPal = g_ucTextureFormatMode == TEXMODE_PAL8;
    if (b16 && !(g_ucOfferedFormats & (k_ucOffer565 | k_ucOffer555))) return 0;
    int32_t lBytes = 4;
    uint16_t uwSource = SRC_32;
    std::vector<uint8_t> a_ucOwnScratch, a_ucPalettes;
    std::vector<int32_t> a_lPaletteNumbers;
    if (b16) {
        lBytes = 2, uwSource = SRC_565;
    } else if (bPal) {
        lBytes = 1, uwSource = SRC_PAL8;
        // A scratch buffer passed in must hold 65536 bytes for each page of the set.
        if (!p_ucScratch) {
            a_ucOwnScratch.assign(size_t(lPages) * k_ulPageTexels, 0);
            p_ucScratch = a_ucOwnScratch.data();
        }
        a_ucPalettes.assign(15360, 0);
        fn_bBuildPalettizedPages(stSet, p_ucScratch, a_ucPalettes.data(), a_lPaletteNumbers);
    }
    auto fn_p_ucImage = [&](int32_t j) -> const uint8_t* {
        return bPal ? p_ucScratch + size_t(j) * k_ulPageTexels : fn_p_ucPageImage(stSet, j);
    };
    // Zeroed: a texture of kind 0 takes it as it stands.
    std::unique_ptr<uint8_t[]> p_ucConversion(new uint8_t[k_ulConversionBytes]());
    const bool bMultiply = g_stPrism.ucMultiplyBlend == 1;
    for (int32_t j = 0; j < lPages; ++j) {
        tdstTexturePage* p_stPage = fn_p_stPage(stSet, j);
        const uint8_t* p_ucImage = fn_p_ucImage(j);
        if (!p_stPage || !p_stPage->p_stDescriptors || !p_ucImage) continue;
        // Such a page becomes one texture in one slot, with its first descriptor standing for all
        // of it. Setting the swap group to -1 keeps the page out of the cache groups.
        if ((p_stPage->ulFlags & k_ulPageWhole) && !(p_stPage->ulFlags & k_ulPageOwnSlots)) {
            tdstTextureDescriptor& D = p_stPage->p_stDescriptors[0];
            if (p_stPage->lTextureCount <= 0) continue;
            if (bPal && (D.lPalette < 0 || D.lPalette >= k_lPalettes)) {
                fn_vTrace(D.szName, "palette number out of range");
                continue;
            }
            const int32_t lSlot = fn_lAllocTextureSlot();
            if (lSlot < 0) {
                fn_vTrace(D.szName, "every texture slot is in use");
                continue;
            }
            tdstTextureSlot& s = g_a_stTextureSlots[lSlot];
            D.wSwapGroup = -1;
            s.p_stSet = p_stSet, s.p_stDescriptor = &D;
            s.uwWidth = s.uwHeight = 256;
            s.uwFlags = uint16_t(k_uwKindPage | (uwSource << k_lSourceShift));
            s.lPalette = D.lPalette;
            D.ulColorKey = 0x01FF00FF;
            fn_vFillKey(s, D.ulColorKey);
            if (bPal) fn_vMakePalette(D.lPalette, a_ucPalettes.data(), a_lPaletteNumbers);
            // The surface is made from a copy, so the project's page image stays as it was
            // whatever happens to the buffer.
            std::vector<uint8_t> a_ucPage(p_ucImage, p_ucImage + k_ulPageTexels * size_t(lBytes));
            s.pMemorySurface = D3D_fn_pCreateMemoryTexture(a_ucPage.data(), s);
            // A slot without a surface must not be found by its descriptor, as InitDesSpriteDll
            // compares descriptors without checking that the slot is used.
            if (!s.pMemorySurface) s.p_stDescriptor = nullptr;
            continue;
        }
        for (int32_t i = 0; i < p_stPage->lTextureCount; ++i) {
            tdstTextureDescriptor& D = p_stPage->p_stDescriptors[i];
            if (D.ulFlags & k_ulDescNotLoaded) continue;
            if (!fn_bRectInPage(D)) {
                fn_vTrace(D.szName, "rectangle outside its page");
                continue;
            }
            if (bPal && (D.lPalette < 0 || D.lPalette >= k_lPalettes)) {
                fn_vTrace(D.szName, "palette number out of range");
                continue;
            }
            const int32_t lSlot = fn_lAllocTextureSlot();
            if (lSlot < 0) {
                fn_vTrace(D.szName, "every texture slot is in use");
                continue;
            }
            tdstTextureSlot& s = g_a_stTextureSlots[lSlot];
            s.p_stSet = p_stSet, s.p_stDescriptor = &D;
            s.uwFlags = uint16_t(k_uwKindTexture | (uwSource << k_lSourceShift));
            s.uwWidth = uint16_t(D.lRight - D.lLeft + 1), s.uwHeight = uint16_t(D.lBottom - D.lTop + 1);
            s.lPalette = D.lPalette;
            // Tells InitDesSpriteDll that the texture fills its slot, so sprites use coordinates
            // from 0 to 1 instead of positions in a page.
            D.ulFlags |= k_ulDescOwnSlot;
            if (p_stPage->ulFlags & k_ulPageWhole) {
                s.uwFlags = uint16_t(k_uwKindPageTexture | (uwSource << k_lSourceShift));
                D.ulColorKey = 0x01FF00FF;
            }
            fn_vFillKey(s, D.ulColorKey);
            if (bPal) fn_vMakePalette(D.lPalette, a_ucPalettes.data(), a_lPaletteNumbers);
            // An environment texture gets its descriptor fields but no surface, so its slot stays
            // free and the next texture may take it.
            if (D.ulFlags & k_ulDescEnvironment) continue;
            bool bSurface = true;
            // Grey and key masks read the first byte of each texel of the
            // page itself: the palettised scratch holds indices, one a texel.
            const uint8_t* p_ucTexels = fn_p_ucPageImage(stSet, j);
            const int32_t lStep = b16 ? 2 : 4;
            switch (D.ulFlags & k_ulDescKindMask) {
            case 2:
                if (!p_ucTexels) {
                    bSurface = false;
                } else if (fn_bNamed(D, "shadow") || fn_bNamed(D, "skid")) {
                    // With multiply blending the grey levels darken the frame gradually; without
                    // it the texture is reduced to black and key texels. The mask threshold is 170
                    // for the shadow and 100 for the skid.
                    if (bMultiply) fn_vConvertToGrey(p_ucConversion.get(), p_ucTexels, D, lStep, s);
                    else
                        fn_vConvertToKeyMask(p_ucConversion.get(), p_ucTexels, D, lStep, s,
                                             fn_bNamed(D, "shadow") ? 170 : 100);
                    // The shadow kind is what makes fn_vSetCurrentTexture set the multiply blend
                    // and select the texture in full each time.
                    s.uwFlags = uint16_t((s.uwFlags & ~k_uwKindMask) | k_uwKindShadow);
                } else if (fn_bNamed(D, "mapchrome")) {
                    if (g_stPrism.bEnvironmentPass) fn_vConvertToGrey(p_ucConversion.get(), p_ucTexels, D, lStep, s);
                    else bSurface = false;
                } else if (g_stPrism.ucTransparentBlend == 1) {
                    fn_vConvertToGrey(p_ucConversion.get(), p_ucTexels, D, lStep, s);
                } else {
                    fn_vConvertToKeyMask(p_ucConversion.get(), p_ucTexels, D, lStep, s, 100);
                }
                // The mask conversion may have replaced the descriptor's key, so the slot's copy
                // is filled in again.
                if (bSurface) fn_vFillKey(s, D.ulColorKey);
                break;
            case 3: {
                int32_t lAlphaPage = -1;
                const tdstTextureDescriptor* A = fn_p_stFindTextureInSet(p_stSet, D.szAlphaName, &lAlphaPage);
                const uint8_t* p_ucAlpha = lAlphaPage >= 0 ? fn_p_ucPageImage(stSet, lAlphaPage) : nullptr;
                // Alpha is merged in only if the device offers 4-4-4-4, Gouraud alpha is on and
                // the named alpha texture was found with its image. Ruling out 16-bit and
                // palettised pages guarantees the four bytes per texel that the step of 4 expects.
                // Otherwise the colour is copied without alpha.
                if ((g_ucOfferedFormats & k_ucOffer4444) && g_stPrism.bGouraudAlpha && A && p_ucAlpha && !b16 && !bPal)
                    fn_vCombineColourAndAlpha(p_ucConversion.get(), p_ucImage, D, p_ucAlpha, *A, 4, s);
                else
                    fn_vCopyTextureRect(p_ucConversion.get(), p_ucImage, D, lBytes, s);
                break;
            }
            case 1: fn_vCopyTextureRect(p_ucConversion.get(), p_ucImage, D, lBytes, s); break;
            default: break; // the conversion buffer as it stands
            }
            if (!bSurface) continue;
            // This comes after the conversion because the size and source format in the slot may
            // have been changed by it.
            s.pMemorySurface = D3D_fn_pCreateMemoryTexture(p_ucConversion.get(), s);
        }
    }
    return 1;
}

void fn_vClearSlots()
{
    // Sets the tables to their starting state without releasing anything, so no live surface or
    // palette may be left in them.
    for (tdstTextureSlot& s : g_a_stTextureSlots) {
        s = tdstTextureSlot{};
        s.Handle = uint32_t(-1);
    }
    for (IDirectDrawPalette*& p : g_a_p_stPalettes) p = nullptr;
    g_lSlotHighWater = 0;
    g_stTextureCache = tdstTextureCache{};
    // Written explicitly because 0 is a valid slot number and would claim that slot 0 occupies
    // each group.
    std::fill(std::begin(g_stTextureCache.a_lOccupant), std::end(g_stTextureCache.a_lOccupant), -1);
    s_p_stLastSet = nullptr;
}
