// render/glide/glide_texlink.h — what the polygon passes read of the
// texture slots and how they bind one. The slot table itself belongs to the
// texture module (glide_texture.h).
#pragma once
#include <cstdint>

#include "glide_board.h"
#include "render_interface.h"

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
void fn_vBindTextureSlot(int32_t lSlot, uint32_t ulFlags);
