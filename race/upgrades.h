// race/upgrades.h — what an upgrade does to a racer: the opponents' wish
// test, the purchase, an opponent's buying walk between championship races,
// and the special parts and tyres turned into the car's damage variants.
#pragma once
#include <cstdint>

struct tdstRacer;
struct tdstUpgrade;
struct tdstCarDamage;
struct tdstDamageEntry;

uint8_t fn_bUpgradeNotWanted(const tdstRacer* p_stRacer, const tdstUpgrade* p_stItem);
void fn_vBuyUpgrade(tdstRacer* p_stRacer, const tdstUpgrade* p_stItem);
void fn_vBuyOpponentUpgrades(tdstRacer* p_stRacer, const tdstUpgrade* const* a_p_stList, int32_t lRace);

// The upgrade bytes a car shows: u1-u5, then the tyres-above-level-1 byte.
struct tdstUpgradeBytes {
    uint8_t a_ucSpecial[5];
    uint8_t ucTyresAboveLevel1;
};
// a_stModelTable: the car model's damage table, one entry per damage part
// (null: no model, the refreshed parts show nothing).
void fn_vSetUpgradeVariants(const tdstUpgradeBytes& stBytes, const tdstDamageEntry* a_stModelTable,
                            tdstCarDamage* p_stDamage);
void fn_vApplyAllUpgradeVariants();

// The text form of the shop, Data\Scripts\Inventory.inf; nothing calls it.
void fn_vReadInventoryFile();
