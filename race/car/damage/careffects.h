// race/car/damage/careffects.h — the nitro exhaust of a car: the flame and glow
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

struct tdstCar;
struct tdstSprite3D;
constexpr int32_t k_lMaxGlowSprites = 32;
constexpr int32_t k_lGlowColours = 8;       // colour words of the catalogue entry
// The nitro glow of a car: per exhaust point a trail of small sprites in
// the catalogue entry's colours drifting back from the point, then a white
// one; at most 32. None unless the entry names a glow texture the scene
// has. Fills the sprites and their world places; the count.
int32_t fn_lNitroGlowSprites(int32_t lCar, const tdstCar& stCar, const tdstVector3D* a_stPoints, int32_t lNbPoints,
                             int32_t lGlow, tdstSprite3D* a_stSprites, tdstVector3D* a_stAt);
// The same sprites projected and drawn with the scene's sprite drawing.
void fn_vDisplayNitroGlow(int32_t lCar, const tdstCar& stCar, const tdstVector3D* a_stPoints, int32_t lNbPoints,
                          int32_t lGlow);
// Every car's counters and points cleared (race start).
void fn_vClearNitroEffects();
// Once per drawn car and frame.
void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer);

// Sparks where a body scrapes or hits over a step of lStep: lStep >> 8 of
// them (four at 60 frames a second) scattered round the point in the four
// spark colours, and now and then one glow moving with the car. Nothing
// without a spark texture. Every request is counted (race statistics).
void fn_vEmitSparks(const tdstVector3D& stPoint, int32_t lSize, const tdstVector3D& stVelocity, int32_t lStep);
extern int32_t g_lNbSparkBursts;

// Per wheel of a car: the last dust or smoke puff, the value cleared when a
// step emits nothing, and the ground face the wheel stood on (its skid
// strip ends when the face changes).
struct tdstWheelEffects {
    tdstVector3D stLastPuff;
    bool bHasPuff;
    int32_t lEmitted;
    const void* p_vLastObject;
    int32_t lLastFace;
    uint8_t bLastContact;
};
extern tdstWheelEffects g_a_a_stWheelEffects[22][4];
// Once per dynamics step (of lStep) after the wheel contacts: skid marks,
// smoke and dust under the current local racer's wheels by their surface,
// and the tyre wear the skidding surfaces cause. a_bSpinBackward: per
// wheel, whether it spins backwards.
void fn_vUpdateSurfaceEffects(tdstJoueur* p_stPlayer, const uint8_t* a_bSpinBackward, int32_t lStep);
