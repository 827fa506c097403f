// ui/menudata.h — what the menu pages show, copied into the settings block
// before the menus run: the car and track catalogues with their pictures,
// the upgrade shop, money and damage, the saved cars and fresh selections.
#pragma once
#include "menucatalogue.h"

#include <cstddef>
#include <cstdint>

struct tdstMenuSettings;

// First menu start: the arrays, allocated once in the start-up block.
void fn_vAllocMenuCatalogues();
// Every menu start.
void fn_vFillMenuData();
// Prices the game may have changed since the fill.
void fn_vRefreshMenuCatalogueData();
// Menu results: the menu views' texture sets and blocks, the skin arrays.
void fn_vFreeMenuCatalogues();
// "PlayerData\Cars\*.saved car": at most 30 names, the count at 8116.
void fn_vListSavedCars();
// The local car's damage levels, remaining resistances and damage value into
// the settings, the value also into its racer slot; nothing without a car.
void fn_vCopyCarDamageToMenu();
// A car's damage value (16.16): the mean wear of its four tyres, which the
// next race of its player gives back to every wheel.
struct tdstJoueur;
int32_t fn_lCarDamageValue(const tdstJoueur& stPlayer);
// Not called by the game: the local pilot's money into settings 68.
void fn_vStoreLocalPilotMoney();
// A time of 16.16 seconds as the menus show it: "%u:%02u:%03u", or
// "%u:%03u" under a minute.
void fn_vFormatMenuTime(int32_t lTime, char* szOut, size_t ulSize);
