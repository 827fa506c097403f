// render/glide/glide_texlink.h — what the polygon passes read of the
// texture slots and how they bind one. The slot table itself belongs to the
// texture module (glide_texture.h); tests may also put slots in it directly.
#pragma once
#include <cstdint>

#include "glide3x.h"
#include "render_interface.h"

// One more than the highest slot in use.
int32_t fn_lTextureSlotsInUse();
// The slot's descriptor; null for an id outside the slots in use.
const tdstTextureDescriptor* fn_p_stSlotDescriptor(int32_t lSlot);
// Its flags; 0 outside the slots in use.
uint32_t fn_ulSlotDescriptorFlags(int32_t lSlot);
// Glide format of the slot's texture; -1 outside the slots in use.
int32_t fn_lSlotTextureFormat(int32_t lSlot);
// The slot of its detail texture; -1 none or outside the slots in use.
int32_t fn_lSlotDetailSlot(int32_t lSlot);

// Detail scales of the last bound texture that has a detail texture.
struct tdstDetailScales {
    float fS = 0.0f, fT = 0.0f;
    bool bSwap = false;
};
extern tdstDetailScales g_stDetailScales;

// Makes the slot its unit's texture source; with polygon flags bit 4 the
// slot's colour key becomes the chroma range.
// Ids outside the table and free slots are ignored; a slot without texture
// memory leaves the previous source bound.
__attribute__((visibility("default"))) void fn_vBindTextureSlot(int32_t lSlot, uint32_t ulFlags);

// A slot as a test builds it: its descriptor, unit, texture-memory start
// (already downloaded there) and Glide texture information (its pixels are
// not kept: the slot owns none).
struct tdstTestTextureSlot {
    tdstTextureDescriptor* p_stDescriptor = nullptr;
    int32_t lUnit = 0;
    int32_t lStart = -1;
    int32_t lDetailSlot = -1;
    GrTexInfo stInfo{};
};
__attribute__((visibility("default"))) void fn_vSetTextureSlotForTest(int32_t lSlot, const tdstTestTextureSlot& stSlot);
void fn_vResetTextureLinkForTest();
