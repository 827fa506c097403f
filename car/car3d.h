// car/car3d.h — a car's 3D model (tdst3DCar): its part objects, the detail
// and damage data block as the file holds it, the display frames and values.
#pragma once
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

// The data block, kept in its file layout: five detail blocks (levels 0-4),
// each with nine part slots; the damage table overlaps detail block 1.
constexpr int32_t k_lCarDataBlockSize = 29180;
constexpr int32_t k_lCarDetailLevels = 5;
constexpr int32_t k_lCarDetailBlockSize = 5836;
constexpr int32_t k_lCarPartSlots = 9;
constexpr int32_t k_lCarPartSlotSize = 324;
// In slot k, the entry of damage level l and variant v (its first 16-bit
// word a part object index, -1 none).
constexpr int32_t fn_lCarSlotEntryOffset(int32_t lLevel, int32_t lVariant) { return 20 + 52 * lVariant + 12 * lLevel; }
constexpr int32_t k_lCarDamageBodyCount = 5836;     // i16
constexpr int32_t k_lCarDamageWheelCount = 5838;    // i16
constexpr int32_t k_lCarDamageBodyEntries = 5840;   // 14 x 324
constexpr int32_t k_lCarDamageWheelEntries = 10376; // 4 x 324
static_assert(k_lCarDetailLevels * k_lCarDetailBlockSize == k_lCarDataBlockSize);

// Parts a model may have: indices into them are 16-bit in the data block.
constexpr int32_t k_lMaxCarParts = 512;
constexpr int32_t k_lCarPartHitPoints = 1000000;

struct tdst3DCar {
    int32_t lNbParts;
    tdstObject3D** pp_stStructure;      // the part objects (kind 2)
    uint8_t* p_ucData;                  // k_lCarDataBlockSize bytes
    int32_t lDataValue;                 // the word before the block
    int32_t lUnfilled;
    int32_t lFrameValue;                // the word before the frames
    tdstFrame3D* a_p_stFrames[2];
    int32_t a_lValues[5];
    uint8_t ucByte;
    int32_t a_lMoreValues[3];
};

// A car's 17 sound identifiers (bank << 16 | event): seven common to all
// cars, then ten of the car.
constexpr int32_t k_lCommonCarSounds = 7;
constexpr int32_t k_lOwnCarSounds = 10;
constexpr int32_t k_lCarSounds = k_lCommonCarSounds + k_lOwnCarSounds;
constexpr int32_t fn_lCarSoundId(int32_t lBank, int32_t lEvent) { return int32_t(uint32_t(lBank) << 16 | uint32_t(lEvent)); }
