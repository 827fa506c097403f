// render/glide/glide_internal.h — what only the Glide 3 renderer's own files
// and its own unit tests use: the routines that put each module's globals
// back to their start values (Init3DEngine calls them first, ShutDown3DEngine
// last, so init after shutdown equals a first init) and the probes the unit
// tests reach the library's insides with. The game sees none of it: it
// reaches the library through its export table only.
#pragma once
#include <cstdint>

#include "glide_board.h"
#include "render_interface.h"

// -- start values, one routine per module that owns globals ----------------

// Every module below, in dependency order; texture pixels go back through
// the release callback the game gave, so call it while that still holds.
void fn_vPutRendererToStart();

// glide_device.cpp: the device record, capabilities, adapter list, lock.
void fn_vClearDevice();
// glide_texture.cpp: download counters (the slot table itself empties
// through fn_vEmptyTextureSlots, which needs the release callback).
void fn_vClearTextureCounters();
// glide_texlink.cpp: the last detail scales bound.
void fn_vClearDetailScales();
// glide_sprite.cpp: the remembered rotation of the last sprite.
void fn_vClearSpriteAngle();
// glide_fog.cpp: table, colour, off.
void fn_vClearFog();
// glide_frame.cpp: frame values and the projection arrays.
void fn_vClearFrame();
// glide_poly.cpp: submission state (callback, passes of the car objects).
void fn_vClearPolygonState();
// glide_passes.cpp: the previous polygon's kind and the suppressed key.
void fn_vClearPassState();
// glide_clip.cpp: the car clipper's extras buffers.
void fn_vClearClipExtras();
// glide_deferred.cpp: the transparent, chrome and additive lists.
void fn_vClearDeferredLists();

// -- probes for the unit tests ---------------------------------------------

// What a fatal error does: by default the text goes to the error stream and
// the process ends with -100. A unit test installs one that returns;
// callers then give up what they were doing. Null puts the default back.
typedef void (*tdfn_vFalconFatal)(const char* szText);
void fn_vSetFalconFatalHandler(tdfn_vFalconFatal pfnHandler);

// A slot as a unit test builds it: its descriptor, unit, texture-memory
// start (already downloaded there) and Glide texture information (its
// pixels are not kept: the slot owns none).
struct tdstPlacedTextureSlot {
    tdstTextureDescriptor* p_stDescriptor = nullptr;
    int32_t lUnit = 0;
    int32_t lStart = -1;
    int32_t lDetailSlot = -1;
    tdstTexInfo stInfo{};
};
// Puts the slot straight into the slot table, bypassing texture sets.
void fn_vPlaceTextureSlot(int32_t lSlot, const tdstPlacedTextureSlot& stSlot);
