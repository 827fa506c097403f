// race/car/damage/cardamage.h — the damage block of a car: its body parts and
// wheels, each with its level, variant, the hits of the frame and what
// resistance its level has left; the trunk flags; and the wheel anchors and
// radii a damage reset gives back.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "vector3d.h"

#include <cstdint>

// The ground shadow's display value (the other three beside the damage
// records, racecars.h).
constexpr int32_t k_iDamageGround = 1;
constexpr int32_t k_lBodyDamageParts = 14;
// The race's damage setting: 0 off, 1, 2 or 3.
extern uint8_t g_ucDamageSetting;
