// race/face/racemenu.h — what the menus and the HUD dressing use of the race
// beyond its records: the shop and upgrades, the race choice, the
// participants' set-up and the data readers of the menus.
#pragma once
#include <cstdint>

struct tdstCarCatalogueEntry;
struct tdstPilot;
struct tdstTrack;
struct tdstObject3D;
struct tdstDamageEntry;
struct tdstCarDamage;
struct tdst3DCar;
struct tdstCar;
struct tdstPolice;

// Shop and upgrades: the shop's items and what an upgrade shows on a car.
constexpr int32_t k_lNbUpgrades = 19;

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

// The place of a kind and level in the table, -1 for a kind outside 1-7 or a
// level its block does not hold.
int32_t fn_lUpgradePlace(uint8_t ucKind, uint8_t ucLevel);

// The upgrade bytes a car shows: u1-u5, then the tyres-above-level-1 byte.
struct tdstUpgradeBytes {
    uint8_t a_ucSpecial[5];
    uint8_t ucTyresAboveLevel1;
};
// a_stModelTable: the car model's damage table, one entry per damage part
// (null: no model, the refreshed parts show nothing).
void fn_vSetUpgradeVariants(const tdstUpgradeBytes& stBytes, const tdstDamageEntry* a_stModelTable,
                            tdstCarDamage* p_stDamage);

// Race choice: what the menus chose for the race beyond the game mode.

// What the menu results chose beyond the game mode: the race's racer count,
// track, weather and damage mode, and the local racer slot.
struct tdstMenuRaceChoice {
    int32_t lNbRacers;
    int32_t lTrack;                     // index in the track table
    int32_t lWeather;                   // 0-6
    uint8_t ucDamageMode;               // 0 off, 2 on
    int32_t lRacerSlot;
    int32_t lApplied;                   // how often the results were applied
};
extern tdstMenuRaceChoice g_stMenuRaceChoice;
// The menus' results applied.
void fn_vSetRaceChoice(const tdstMenuRaceChoice& stChoice);

// Participants' set-up: the driver records, their cars, the opponents' picks and shopping.

// The driver records of the coming race, from the driver file of the game
// mode and difficulty (none for an unknown difficulty: count 0).
void fn_vLoadPilots();
void fn_vLinkPilotToCar(tdstCarCatalogueEntry* p_stCar, tdstPilot* p_stPilot);
void fn_vUnlinkPilotFromCar(tdstPilot* p_stPilot);
// Gives opponent slot lSlot a car within one class of the player's that as
// few others drive as possible, and its least used skin, both drawn in
// random order.
void fn_vPickOpponent(int32_t lSlot);
// The car of the player's menu choice (by its catalogue index), null if none.
tdstCarCatalogueEntry* fn_p_stPlayerChosenCar();

bool fn_vAIChampionshipShopping(int32_t lRacer);

// Data readers of the menus and the HUD dressing: ghost lists, shop, car model, textures, sprites.

// Lists, prunes and sorts the ghosts of catalogue track lTrack into the menu
// track record; the number of reversed-track entries.
int32_t fn_vListGhostFiles(uint8_t* p_ucMenuTrackRecord, int32_t lTrack);

// Clears the shop table and fills it: each item at the place of its kind
// and level, named by the "INV" dictionary entry of its key; wheels,
// preparation, assistance and bottles with their 3D object from the file
// (texture set "3dobj"). Items of another kind, or of a level their kind
// has no place for, are read through and left out. False when upg.bin is
// missing, cut short or damaged (the table is then left empty).
bool fn_bReadUpgradeBin();

// Reads Graphic.Bin of the car's data folder into *pp_stCar (allocated when
// null), its parts' faces textured from szSetName. False (with a trace) when
// the file is missing, its part count is out of range or it is cut short:
// the model is then absent, never zeros. Memory running out is the fatal
// "MEMORY"/"ALLOCIN" error.
bool fn_vReadCarGraphicBin(const char* szCar, tdst3DCar** pp_stCar, const char* szSetName);

// Two header words, then per part in part order its vertex count of
// normals (three 16.16 values each). A part the file does not hold in full,
// and every part after it, keeps the normals its preparation computed.
void fn_vReadCarSmoothNormals(tdstCar* p_stCar);

constexpr long k_lPageKindHud = 2;

// Reads one project section from the open data file. A project already
// loaded, or one that does not fit the directory or the set list, is read
// through without effect; a damaged one registers nothing.
void fn_vReadTextureProject(long lPageKind);
// Reads <szSkin>.skn from the car data folder (key 0): its header and its
// project.
void fn_vReadSkinFile(const char* szSkin);

// True when the last project, animated texture or skin read came whole
// (false: the file ended early or held a record that cannot be read).
bool fn_bTextureProjectComplete();

// Reads one sprite set from the open file into p_stSet (null: read through)
// and its name into szName (256 characters; may be null). Each sprite is
// made by the renderer from its texture's descriptor and rectangle; a
// texture that no loaded set holds leaves its id without a sprite.
void fn_vReadSpriteSet(tdstPolice* p_stSet, char* szName);
// True when the last sprite set came whole.
bool fn_bSpriteSetComplete();

// The track's map for the menus: map3d.bin of Databin\Tracks\<folder>\ with
// one texture project (set "map3d") and one object. *p_p_stObject is the
// object, or null when the file is missing or damaged.
void fn_vReadMap3DBin(const tdstTrack* p_stTrack, tdstObject3D** p_p_stObject);
