// race/shop.h — the upgrade shop: 19 items in seven blocks, one block per
// kind, each level at a fixed place.
#pragma once
#include <cstdint>

struct tdstObject3D;

constexpr int32_t k_lNbUpgrades = 19;
constexpr int32_t k_lNbUpgradeKinds = 7;

enum eUpgradeKind : uint8_t {
    UPGRADE_WHEEL = 1,
    UPGRADE_PREPARATION = 2,
    UPGRADE_ASSISTANCE = 3,
    UPGRADE_SPECIAL = 4,
    UPGRADE_NITRO_BOTTLE = 5,
    UPGRADE_NITRO_REFILL = 6,
    UPGRADE_REPAIRS = 7,
};

struct tdstUpgrade {
    char szName[256];                   // the item's localised name
    uint8_t ucKind;                     // eUpgradeKind
    int32_t lPrice;
    char szDecoration[12];
    tdstObject3D* p_stObject;           // the shop's 3D view of wheels, preparation, assistance, bottles
    uint8_t ucAvailability;             // first championship race (from 1) offering it
    float fGrip, fAcceleration, fSpeed, fBrake;
    uint8_t ucLevel;
    int32_t lValue;                     // wheels: traces; bottles: capacity; refill: units
};

extern tdstUpgrade g_a_stUpgrades[k_lNbUpgrades];                    // owned by shop.cpp
// The first place of each block: wheel, preparation, special, assistance,
// nitro bottle, nitro refill, repairs.
extern tdstUpgrade* g_a_p_stUpgradeKinds[k_lNbUpgradeKinds];         // owned by shop.cpp

// The place of a kind and level in the table, -1 for a kind outside 1-7 or a
// level its block does not hold.
int32_t fn_lUpgradePlace(uint8_t ucKind, uint8_t ucLevel);
// Every item cleared, the block pointers set.
void fn_vClearUpgrades();
