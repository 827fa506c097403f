// race/car/damage/damagemodel.h — the car damage model: hits turned into lost
// resistance and higher damage levels once per drawn frame, the racer's
// damage capacity and condition, the wreck test, and the levels in packed
// form for the network menus and the menu car views.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "cardamage.h"

#include <cstdint>

struct tdstJoueur;
struct tdstCarCatalogueEntry;

// Entries of the model's damage table: 14 body parts, then the 4 wheels.
constexpr int32_t k_lDamageLevels = 4;
constexpr int32_t k_lDamageVariants = 6;
constexpr int32_t k_lSteppedBodyParts = 8;   // the damage step and the totals use the first 8
// A wheel flies off only while the car's condition is below this.
constexpr int32_t k_lWheelLossCondition = 35;

// Part k (0-13 body, 14-17 wheels) of participant lCar's model; an entry
// without data when the car has no model.
tdstDamageEntry fn_stDamageEntry(int32_t lCar, int32_t lPart);
// The model's body and wheel counts, clamped to 0..14 and 0..4.
int32_t fn_lDamageBodyCount(int32_t lCar);
int32_t fn_lDamageWheelCount(int32_t lCar);
// Resistance (16.16) of part k, level L, variant V from a catalogue entry's
// float block; 0 for no entry, indices outside the table, or a value that
// is not a number; values beyond the 16.16 range are clamped.
int32_t fn_lCatalogueResistance(const tdstCarCatalogueEntry* p_stEntry, int32_t lPart, int32_t lLevel,
                                int32_t lVariant);
// The catalogue entry of participant lCar's racer (its driver's car; the
// car record's entry without a driver).
const tdstCarCatalogueEntry* fn_p_stRacerCatalogueEntry(int32_t lCar);

// Parts.
// The next level: its piece to detach, or -1 (already at the last level,
// or no part).
int32_t fn_lRaiseDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
// A frame's hit turned into damage for one part.
void fn_vApplyPartHit(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart, bool bWheel, tdstJoueur* p_stPlayer);
// Spreads hits between neighbouring body parts.
void fn_vSpreadBodyHits(tdstCarDamage* p_stDamage);

// Cars.
void fn_vResetAllCarsDamage();
void fn_vResetCarDamage(int32_t lCar);
void fn_vResetCarDamage(tdstJoueur* p_stPlayer);
void fn_vCarDamageStep(tdstJoueur* p_stPlayer, int32_t lUnused);
void fn_vComputeCarDamageTotals(int32_t lRacer, const tdstCarDamage* p_stDamage);
int32_t fn_lGetCarDamagePercent(const tdstJoueur* p_stPlayer);
// The condition of participant lCar in percent (100 outside the table).
int32_t fn_lCarConditionPercent(int32_t lCar);
bool fn_bIsCarWrecked(const tdstJoueur* p_stPlayer);

// Kept in the library; the game does not call these.
uint16_t fn_uwPackBodyDamageLevels(const uint8_t a_ucLevels[8]);
void fn_vUnpackBodyDamageLevels(uint16_t uwPacked, uint8_t a_ucLevels[8]);
uint32_t fn_ulPackWheelDamageLevels(const uint8_t a_ucLevels[4]);   // into bits 16-23
void fn_vUnpackWheelDamageLevels(uint32_t ulPacked, uint8_t a_ucLevels[4]);
void fn_vSetCarDamageLevels(tdstCarDamage* p_stDamage, uint32_t ulPacked);
uint32_t fn_ulGetCarDamageLevels(const tdstCarDamage* p_stDamage);
// Seven levels in 16 bits: part 1, part 0 x 4, part 2 x 8, wheel 2 x 32,
// wheel 0 x 128, wheel 3 x 512, wheel 1 x 2048 (part 0 shares bit 3 with
// part 2, so only its low bit comes back).
uint16_t fn_uwPackSevenDamageLevels(const tdstCarDamage* p_stDamage);
void fn_vUnpackSevenDamageLevels(uint16_t uwPacked, uint8_t a_ucLevels[7]);   // in packing order
// Part 6's and part 0's levels, then each wheel 0 intact, 1 damaged, 2 at
// level 2 or more or lost; two zero bytes.
void fn_vGetDamageStatus(const tdstCarDamage* p_stDamage, int32_t lCar, uint8_t a_ucStatus[8]);
void fn_vLowerDamagePartLevel(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
void fn_vRaiseDamagePartVariant(const tdstDamageEntry& stEntry, tdstDamagePart* p_stPart);
// The damage part of a collision-zone bit; -1 for a bit with no part.
int32_t fn_lDamagePartOfZoneBit(uint32_t ulZoneBit);

// The factor the damage setting picks (40.0, 20.0, 10.0); nothing reads it.
extern int32_t g_lDamageSettingFactor;
