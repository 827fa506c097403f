// race/car/damage/cardamage.h — the damage block of a car: its body parts and
// wheels, each with its level, variant, the hits of the frame and what
// resistance its level has left; the trunk flags; and the wheel anchors and
// radii a damage reset gives back.
#pragma once
#include "vector3d.h"

#include <cstdint>

// The four display values: value a of the level record (the part object
// shown: body, ground shadow, two light variants; negative none).
constexpr int32_t k_iDamageBody = 0;
constexpr int32_t k_iDamageGround = 1;
constexpr int32_t k_iDamageLight = 2;
constexpr int32_t k_iDamageLightSecond = 3;
struct tdstDamagePart {
    int16_t a_wObject[4];
    int16_t wLevel;                     // 0 intact; a wheel that flew off holds the level count
    int16_t wVariant;                   // 0-5
    int32_t lHit;                       // 16.16, the hits of the current frame
    int32_t lResistance;                // 16.16, left at the current level
    int32_t lSendFlag;                  // 1: a network race sends the new level
};

constexpr int32_t k_lDamageParts = 18;
constexpr int32_t k_lBodyDamageParts = 14;
constexpr int32_t k_lFirstWheelDamagePart = 14;
constexpr int32_t k_lDamageWheels = 4;
struct tdstCarDamage {
    tdstDamagePart a_stPart[k_lDamageParts];   // 14 body slots, then the 4 wheels
    uint8_t ucHasLightParts;            // the low-trunk flag: the display draws the light parts
    uint8_t ucEnlargedTrunk;
    tdstVector3D a_stSavedAnchor[k_lDamageWheels];   // as at the last damage reset
    int32_t a_lSavedRadius[k_lDamageWheels];
};

// The race's damage setting: 0 off, 1, 2 or 3.
extern uint8_t g_ucDamageSetting;
