// render/glide/glide_texlink.cpp — the slot queries and the binding on a
// minimal slot table.
#include "glide_texlink.h"

#include "glide_device.h"

tdstDetailScales g_stDetailScales;

namespace {

tdstTestTextureSlot g_a_stSlots[NB_MAX_TEXTURE_SLOTS];
int32_t g_lSlotsInUse = 0;
int32_t g_a_lBound[2] = {-1, -1};

const tdstTestTextureSlot* fn_p_stSlot(int32_t lSlot)
{
    if (lSlot < 0 || lSlot >= g_lSlotsInUse || g_a_stSlots[lSlot].p_stDescriptor == nullptr) return nullptr;
    return &g_a_stSlots[lSlot];
}

} // namespace

int32_t fn_lTextureSlotsInUse()
{
    return g_lSlotsInUse;
}

const tdstTextureDescriptor* fn_p_stSlotDescriptor(int32_t lSlot)
{
    const tdstTestTextureSlot* p = fn_p_stSlot(lSlot);
    return p ? p->p_stDescriptor : nullptr;
}

uint32_t fn_ulSlotDescriptorFlags(int32_t lSlot)
{
    const tdstTextureDescriptor* p = fn_p_stSlotDescriptor(lSlot);
    return p ? p->ulFlags : 0;
}

int32_t fn_lSlotTextureFormat(int32_t lSlot)
{
    const tdstTestTextureSlot* p = fn_p_stSlot(lSlot);
    return p ? p->stInfo.format : -1;
}

int32_t fn_lSlotDetailSlot(int32_t lSlot)
{
    const tdstTestTextureSlot* p = fn_p_stSlot(lSlot);
    return p ? p->lDetailSlot : -1;
}

void fn_vBindTextureSlot(int32_t lSlot, uint32_t ulFlags)
{
    const tdstTestTextureSlot* p = fn_p_stSlot(lSlot);
    if (p == nullptr) return;
    const int32_t lUnit = p->lUnit & 1;
    // No texture memory: the previous texture stays bound.
    if (g_a_lBound[lUnit] != lSlot && p->lStart >= 0) {
        grTexSource(lUnit, FxU32(p->lStart), GR_MIPMAPLEVELMASK_BOTH, &p->stInfo);
        g_a_lBound[lUnit] = lSlot;
        const tdstTextureDescriptor& d = *p->p_stDescriptor;
        if (d.ulFlags & (1u << 3)) g_stDetailScales = {d.fDetailScaleS, d.fDetailScaleT, (d.ulFlags & (1u << 6)) != 0};
    }
    if (ulFlags & (1u << 4)) {
        const uint32_t ulKey = p->p_stDescriptor->ulColorKey;
        fn_vSendChromaRange(ulKey, ulKey, 0);
    }
}

void fn_vSetTextureSlotForTest(int32_t lSlot, const tdstTestTextureSlot& stSlot)
{
    if (lSlot < 0 || lSlot >= NB_MAX_TEXTURE_SLOTS) return;
    g_a_stSlots[lSlot] = stSlot;
    if (lSlot >= g_lSlotsInUse) g_lSlotsInUse = lSlot + 1;
    g_a_lBound[0] = g_a_lBound[1] = -1;
}

void fn_vResetTextureLinkForTest()
{
    for (tdstTestTextureSlot& st : g_a_stSlots) st = {};
    g_lSlotsInUse = 0;
    g_a_lBound[0] = g_a_lBound[1] = -1;
    g_stDetailScales = {};
}
