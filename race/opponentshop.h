// race/opponentshop.h — computer opponents spending their money between
// championship races: pay, a better car or repairs, nitro, upgrades.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

int32_t fn_lOpponentCarValue(int32_t lRacer);
int32_t fn_lChooseOpponentCar(int32_t lRacer);      // catalogue index, -1 none
void fn_vRepairOpponentCar(int32_t lRacer);
void fn_vBuyOpponentNitro(int32_t lRacer);
void fn_vPickNewCarSkin(int32_t lRacer);
bool fn_bSkinUsedByOtherRacer(const char* szSkin, int32_t lRacer);
void fn_vResetOpponentCar(int32_t lRacer);
bool fn_bIsPreferredUpgradeGroup(int32_t lGroup);
void fn_vDumpOpponents();
void fn_vShopAllOpponents();
