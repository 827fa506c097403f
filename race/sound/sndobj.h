// race/sound/sndobj.h — the game's sound object identifiers and object types.
// Every subsystem that requests a sound on a game object names it with one
// of these identifiers: the kind in the top four bits, the rest by kind.
#pragma once
#include <cstdint>

#include "raceaudio.h"   // the part the rooms above use
#include "vector3d.h"

constexpr int32_t SNDOBJ_KIND_SHIFT = 28;
constexpr uint32_t SNDOBJ_KIND_MASK = 0xF0000000u;
constexpr int32_t SNDOBJ_CAR = 0x10000000;          // | participant index
constexpr int32_t SNDOBJ_COLLIDABLE = 0x20000000;   // | scene object index
constexpr int32_t SNDOBJ_POSITION = 0x30000000;     // | index in the position registry
constexpr int32_t SNDOBJ_LISTENER = 0x40000000;
constexpr int32_t SNDOBJ_BEACON = 0x50000000;       // | beacon index
constexpr int32_t SNDOBJ_CAR_PART = 0x60000000;     // | car << 16 | point (0 first, else second)
constexpr int32_t SNDOBJ_ANIMATED = 0x70000000;     // | object << 16 | point

// Positions a sound may follow that no other object kind names: the caller
// keeps the position alive while a sound plays on it and forgets it after.
constexpr int32_t k_lSndPositionSlots = 32;
// The identifier for the position (SNDOBJ_POSITION | slot), or -1 when the
// registry is full.
int32_t fn_lRegisterSoundPosition(const tdstVector3D* p_stPosition);
void fn_vForgetSoundPosition(int32_t lObject);
