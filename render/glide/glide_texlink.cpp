// render/glide/glide_texlink.cpp — the slot queries the polygon passes make,
// on the texture module's slot table.
#include "glide_texlink.h"

#include "glide_internal.h"
#include "glide_texture.h"

// Answers questions about a texture slot by id for the polygon and sprite code, and holds the
// shared detail scales. The queries go through fn_p_stUsedTextureSlot and turn its null into a
// neutral answer: null, 0 or -1. fn_vPlaceTextureSlot fills a slot directly.
tdstDetailScales g_stDetailScales;

const tdstTextureDescriptor* fn_p_stSlotDescriptor(int32_t lSlot)
{
    const tdstTextureSlot* p = fn_p_stUsedTextureSlot(lSlot);
    return p ? p->p_stDescriptor : nullptr;
}

uint32_t fn_ulSlotDescriptorFlags(int32_t lSlot)
{
    const tdstTextureDescriptor* p = fn_p_stSlotDescriptor(lSlot);
    return p ? p->ulFlags : 0;
}

int32_t fn_lSlotTextureFormat(int32_t lSlot)
{
    const tdstTextureSlot* p = fn_p_stUsedTextureSlot(lSlot);
    return p ? p->stInfo.format : -1;
}

int32_t fn_lSlotDetailSlot(int32_t lSlot)
{
    const tdstTextureSlot* p = fn_p_stUsedTextureSlot(lSlot);
    return p ? p->lDetailSlot : -1;
}

void fn_vPlaceTextureSlot(int32_t lSlot, const tdstPlacedTextureSlot& stSlot)
{
    tdstFalconTextures& T = g_stFalconTextures;
    if (lSlot < 0 || lSlot >= NB_MAX_TEXTURE_SLOTS) return;
    tdstTextureSlot& s = T.a_stSlot[lSlot];
    // Freed before the reset below, which would lose the pointer.
    if (s.ucFlags & k_ucSlotUsed) fn_vTextureFree(s.stInfo.data);
    s = tdstTextureSlot{};
    s.p_stDescriptor = stSlot.p_stDescriptor;
    s.lPalette = -1;
    // Without a descriptor the slot ends up free.
    s.ucFlags = stSlot.p_stDescriptor ? k_ucSlotUsed : 0;
    s.lDetailSlot = stSlot.lDetailSlot;
    s.lTmu = stSlot.lUnit & 1;
    s.lStart = stSlot.lStart;
    s.stInfo = stSlot.stInfo;
    s.stInfo.data = nullptr; // the test's pixels stay the test's
    if (lSlot >= T.lSlotCount) T.lSlotCount = lSlot + 1;
    // Neither unit's bound slot is trusted any more, as the replaced slot may have been the
    // current one.
    T.a_lBoundSlot[0] = T.a_lBoundSlot[1] = -1;
}

void fn_vClearDetailScales()
{
    g_stDetailScales = {};
}
