// race/shop.h — the upgrade shop: 19 items in seven blocks, one block per
// kind, each level at a fixed place.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

constexpr int32_t k_lNbUpgradeKinds = 7;

// The first place of each block: wheel, preparation, special, assistance,
// nitro bottle, nitro refill, repairs.
extern tdstUpgrade* g_a_p_stUpgradeKinds[k_lNbUpgradeKinds];         // owned by shop.cpp

// Every item cleared, the block pointers set.
void fn_vClearUpgrades();
