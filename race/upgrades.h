// race/upgrades.h — what an upgrade does to a racer: the opponents' wish
// test, the purchase, an opponent's buying walk between championship races,
// and the special parts and tyres turned into the car's damage variants.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

struct tdstRacer;

uint8_t fn_bUpgradeNotWanted(const tdstRacer* p_stRacer, const tdstUpgrade* p_stItem);
void fn_vBuyUpgrade(tdstRacer* p_stRacer, const tdstUpgrade* p_stItem);
void fn_vBuyOpponentUpgrades(tdstRacer* p_stRacer, const tdstUpgrade* const* a_p_stList, int32_t lRace);

void fn_vApplyAllUpgradeVariants();

// The text form of the shop, Data\Scripts\Inventory.inf; nothing calls it.
void fn_vReadInventoryFile();
