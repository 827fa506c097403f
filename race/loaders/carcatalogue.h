// race/loaders/carcatalogue.h — the car catalogue: every car folder under
// Databin\Cars\ with its carinfo.bin and its skins, built at start-up; cars
// are found by folder name, identifier or index, skins by name.
#pragma once
#include "racetables.h"   // the part the rooms above use
#include "options.h"

#include <cstdint>

constexpr long k_lCarInfoKind = 50;

// The car's class: the second of the two bytes.
inline uint8_t fn_ucCarClass(const tdstCarCatalogueEntry& stEntry) { return stEntry.a_ucBytes[1]; }

extern tdstPreferences g_stStartPreferences;   // read with the catalogues

void fn_vLoadCarCatalogue();
// The last step of the catalogues: DMR.ini's preferences make their track the
// current one (with its folders) and set the racer count (at most 22).
void fn_vReadPreferences();

// Index of the car whose folder name matches (any case); 0 when none.
int32_t fn_lFindCarByName(const char* szFolder);

// Not called by the game.
int32_t fn_lFindCarIndexByName(const char* szFolder);   // -1 when none
int32_t fn_lFindSkinByCarId(uint32_t ulCarId, const char* szSkin);
int32_t fn_lFindSkinByCarName(const char* szFolder, const char* szSkin);
// Fourteen damage values per key Dam0..Dam3 of the sections LIFE, LIFE
// UPGRADE, LIFE CAISSE ELARGIE, LIFE UPGRADE CAISSE ELARGIE.
constexpr int32_t k_lDamageSettingValues = 14;
void fn_vReadCarDamageSettings(const char* szIniFile, float a_a_a_fDamage[4][4][k_lDamageSettingValues]);
