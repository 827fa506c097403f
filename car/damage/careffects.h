// car/damage/careffects.h — the nitro exhaust of a car: the flame and glow
// counters that rise while nitro burns and fade after, the nitro sound on
// its first frame, and flame particles strung along the way each exhaust
// point moved since the last frame.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;

constexpr int32_t k_lMaxExhaustPoints = 32;
constexpr int32_t k_lFlameMax = 63;
constexpr int32_t k_lGlowMax = 127;
constexpr int32_t k_lNitroOnSoundEvent = 13;   // entries of the car's sound-event table
constexpr int32_t k_lNitroOffSoundEvent = 16;

struct tdstCarNitroEffect {
    int32_t lFlame;                     // 0..63
    int32_t lGlow;                      // 0..127
    uint8_t ucFlameDisplay;             // what the car display shows of the flame
    tdstVector3D a_stExhaust[k_lMaxExhaustPoints];   // last exhaust points, world
};
extern tdstCarNitroEffect g_a_stNitroEffects[22];

// Every car's counters and points cleared (race start).
void fn_vClearNitroEffects();
// Once per drawn car and frame.
void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer);
