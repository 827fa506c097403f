// platform/menu/api/menucatalogue.h — the element records of the arrays the
// settings block points to (cars and their skins, upgrade items, optional
// parts, tracks). The game fills them, our menu engine library shows them;
// every field but the pointers keeps its place in the menus' layout.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t k_lMenuPicturePathSize = 64;

struct tdstMenuSkin {
    char szName[64];
    int32_t lCleared;                   // 0 after every catalogue refresh
    int32_t lValue;
    int32_t lFlag;
};
static_assert(sizeof(tdstMenuSkin) == 76);

struct tdstMenuCar {
    int32_t lCarId;
    uint8_t ucUnused4;
    char szName[35];                    // upper-cased
    int32_t lPrice;
    float fPerformance0, fPerformance2, fPerformance3, fPerformance1;
    uint8_t a_ucUnused60[4];
    int32_t lValue64;                   // 40
    char szPictureC[k_lMenuPicturePathSize];
    char szPictureCS[k_lMenuPicturePathSize];
    char szPictureA[k_lMenuPicturePathSize];
    uint8_t a_ucDescription[1728];
    int32_t lValue1988;                 // 5
    int32_t lClass;
    int32_t lNbSkins;
    // The skins the online service's car records chose: a flagged variant
    // goes to the first, any other to the second.
    int32_t lFirstSkinChoice;
    int32_t lSecondSkinChoice;
    uint8_t a_ucUnused2008[4];
    uint8_t a_ucBytesA[16];
    uint8_t a_ucBytesB[16];
    uint8_t a_ucUnused2044[16];
    tdstMenuSkin* p_stSkins;            // lNbSkins records
};
static_assert(offsetof(tdstMenuCar, szName) == 5);
static_assert(offsetof(tdstMenuCar, lPrice) == 40);
static_assert(offsetof(tdstMenuCar, fPerformance1) == 56);
static_assert(offsetof(tdstMenuCar, lValue64) == 64);
static_assert(offsetof(tdstMenuCar, szPictureC) == 68);
static_assert(offsetof(tdstMenuCar, szPictureCS) == 132);
static_assert(offsetof(tdstMenuCar, szPictureA) == 196);
static_assert(offsetof(tdstMenuCar, a_ucDescription) == 260);
static_assert(offsetof(tdstMenuCar, lValue1988) == 1988);
static_assert(offsetof(tdstMenuCar, lNbSkins) == 1996);
static_assert(offsetof(tdstMenuCar, lFirstSkinChoice) == 2000);
static_assert(offsetof(tdstMenuCar, lSecondSkinChoice) == 2004);
static_assert(offsetof(tdstMenuCar, a_ucBytesA) == 2012);
static_assert(offsetof(tdstMenuCar, a_ucBytesB) == 2028);
static_assert(offsetof(tdstMenuCar, p_stSkins) >= 2060);

constexpr int32_t k_lMenuUpgradeItems = 9;
struct tdstMenuUpgradeItem {
    int32_t lType;                      // 2, 1 or 5
    int32_t lPrice;
    char szName[32];
    int32_t lLevel;
    float a_fValues[4];
    float fValue;                       // type 5: the nitro capacity
    uint8_t a_ucUnused64[8];
    float a_fType2Values[3];
};
static_assert(sizeof(tdstMenuUpgradeItem) == 84);
static_assert(offsetof(tdstMenuUpgradeItem, lLevel) == 40);
static_assert(offsetof(tdstMenuUpgradeItem, fValue) == 60);
static_assert(offsetof(tdstMenuUpgradeItem, a_fType2Values) == 72);

constexpr int32_t k_lMenuCarParts = 5;
constexpr int32_t k_lMenuUpgradeOthers = 3;
struct tdstMenuPart {
    char szName[36];
    int32_t lLevel;
    int32_t a_lValues[4];               // prices and values
};
static_assert(sizeof(tdstMenuPart) == 56);

constexpr int32_t k_lMenuGhostEntrySize = 523;
struct tdstMenuTrack {
    int32_t lTrackId;
    int32_t lFlag;
    char szName[44];                    // upper-cased
    char szBestLap[13];
    char szBestRace[13];
    char szPicture[70];
    uint8_t a_ucGhosts[2615];           // five 523-byte entries
    uint8_t a_ucReversedGhosts[2615];
    uint8_t a_ucUnused5378[2];
};
static_assert(offsetof(tdstMenuTrack, szName) == 8);
static_assert(offsetof(tdstMenuTrack, szBestLap) == 52);
static_assert(offsetof(tdstMenuTrack, szBestRace) == 65);
static_assert(offsetof(tdstMenuTrack, szPicture) == 78);
static_assert(offsetof(tdstMenuTrack, a_ucGhosts) == 148);
static_assert(offsetof(tdstMenuTrack, a_ucReversedGhosts) == 2763);
static_assert(sizeof(tdstMenuTrack) == 5380);
