// race/loaders/carcatalogue.h — the car catalogue: every car folder under
// Databin\Cars\ with its carinfo.bin and its skins, built at start-up; cars
// are found by folder name, identifier or index, skins by name.
#pragma once
#include "options.h"

#include <cstdint>

constexpr long k_lCarInfoKind = 50;
constexpr int32_t k_lMaxCatalogueCars = 22;
constexpr int32_t k_lMaxCarSkins = 50;
constexpr int32_t k_lCarDescriptionSize = 1728;

struct tdstPilot;

struct tdstCarSkinSlot {
    char szFile[32];                    // the skin's file name without its extension
    char szName[33];                    // its display name
    int32_t lFirst, lSecond;
    uint8_t ucByte;
};

struct tdstCarCatalogueEntry {
    uint32_t ulCarId;
    char szFolder[32];
    char szTextA[14];
    char szTextB[14];
    int32_t lValueAfterTextB;
    uint8_t a_ucDescription[k_lCarDescriptionSize];
    int32_t a_lValues[4];
    uint8_t a_a_ucBlocks[2][20];
    float a_fPerformance[12];           // the file's integers times 0.01
    int32_t lValueBeforeBytes;
    uint8_t a_ucBytes[2];
    uint8_t ucNbSkins;
    tdstCarSkinSlot a_stSkins[k_lMaxCarSkins];
    uint8_t a_ucBlock[32];
    char szFinalText[33];
    // The driver records driving it in this race (the race set-up links them).
    uint8_t ucNbPilots;
    tdstPilot* a_p_stPilots[22];         // room for every driver record
};
// The car's class: the second of the two bytes.
inline uint8_t fn_ucCarClass(const tdstCarCatalogueEntry& stEntry) { return stEntry.a_ucBytes[1]; }

struct tdstCarCatalogue {
    uint8_t ucNbCars;
    tdstCarCatalogueEntry a_stCars[k_lMaxCatalogueCars];
};
extern tdstCarCatalogue g_stCarCatalogue;
extern tdstPreferences g_stStartPreferences;   // read with the catalogues

// The racer table reset, the track catalogue, the car catalogue, the preferences.
void fn_vLoadCatalogues();
void fn_vLoadCarCatalogue();
// The last step of the catalogues: DMR.ini's preferences make their track the
// current one (with its folders) and set the racer count (at most 22).
void fn_vReadPreferences();

// Index of the car whose folder name matches (any case); 0 when none.
int32_t fn_lFindCarByName(const char* szFolder);
tdstCarCatalogueEntry* fn_p_stFindCarById(uint32_t ulCarId);
int32_t fn_lFindCarIndexById(uint32_t ulCarId);   // -1 when none
// The skin slot whose file name matches szName cut at its first '.' (any
// case); -1 for a negative car index or no match.
int32_t fn_lFindSkinByName(int32_t lCar, const char* szName);

// Not called by the game.
int32_t fn_lFindCarIndexByName(const char* szFolder);   // -1 when none
int32_t fn_lFindSkinByCarId(uint32_t ulCarId, const char* szSkin);
int32_t fn_lFindSkinByCarName(const char* szFolder, const char* szSkin);
// Fourteen damage values per key Dam0..Dam3 of the sections LIFE, LIFE
// UPGRADE, LIFE CAISSE ELARGIE, LIFE UPGRADE CAISSE ELARGIE.
constexpr int32_t k_lDamageSettingValues = 14;
void fn_vReadCarDamageSettings(const char* szIniFile, float a_a_a_fDamage[4][4][k_lDamageSettingValues]);
