// race/car/car3d.h — a car's 3D model (tdst3DCar): its part objects, the detail
// and damage data block as the file holds it, the display frames and values.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

// The data block, kept in its file layout: five detail blocks (levels 0-4),
// each a level-of-detail record (its part count in the low 16 bits, its
// wheel count in the high 16) and 18 part entries of 324 bytes from byte 4:
// nine part slots, then light parts, then four wheels from entry 14. Detail
// block 1 is also the damage table (its counts are the record, its body and
// wheel entries the part table).
constexpr int32_t k_lCarDataBlockSize = 29180;
constexpr int32_t k_lCarDetailLevels = 5;
constexpr int32_t k_lCarDetailBlockSize = 5836;
constexpr int32_t k_lCarPartSlotSize = 324;
// In slot k, the entry of damage level l and variant v (its first 16-bit
// word a part object index, -1 none).
constexpr int32_t fn_lCarSlotEntryOffset(int32_t lLevel, int32_t lVariant) { return 20 + 52 * lVariant + 12 * lLevel; }
static_assert(k_lCarDetailLevels * k_lCarDetailBlockSize == k_lCarDataBlockSize);
static_assert(k_lCarDamageWheelEntries + 4 * k_lCarPartSlotSize == 2 * k_lCarDetailBlockSize);

// The level-of-detail record of level l: a 32-bit value at the block's start.
constexpr int32_t fn_lCarLodRecordOffset(int32_t lLevel) { return lLevel * k_lCarDetailBlockSize; }
// The part table's wheel entry w starts with the wheel's object value
// (16.16; its integer part the wheel's part object index).
constexpr int32_t k_lCarPartTableWheels = 4;
constexpr int32_t fn_lCarWheelObjectValueOffset(int32_t lWheel)
{
    return k_lCarDamageWheelEntries + lWheel * k_lCarPartSlotSize;
}
// The box the body points are made from: half extents x, y, z, a depth,
// then the centre x, y, z (16.16), in the room of detail block 0's part
// entry 9, which no pass reads at that level.
constexpr int32_t k_lCarBodyBoxOffset = 4 + 9 * k_lCarPartSlotSize;
constexpr int32_t k_lCarBodyBoxValues = 7;
// The two pitch lengths are the first and fifth of the model's five values.
constexpr int32_t k_lCarPitchLength0Value = 0;
constexpr int32_t k_lCarPitchLength1Value = 4;

// Parts a model may have: indices into them are 16-bit in the data block.
constexpr int32_t k_lMaxCarParts = 512;
constexpr int32_t k_lCarPartHitPoints = 1000000;

struct tdstCarBodyBox {
    int32_t lHalfX, lHalfY, lHalfZ;
    int32_t lDepth;
    tdstVector3D stCentre;
};

namespace car3d_detail {
inline int32_t fn_lBlockS32(const tdst3DCar* p_stCar, int32_t lOffset)
{
    if (!p_stCar || !p_stCar->p_ucData) return 0;
    const uint8_t* p = p_stCar->p_ucData + lOffset;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
} // namespace car3d_detail

// The wheel count of detail level lLevel (0-4); 0 without a model.
inline int32_t fn_lCarLodWheelCount(const tdst3DCar* p_stCar, int32_t lLevel)
{
    if (lLevel < 0 || lLevel >= k_lCarDetailLevels) return 0;
    return car3d_detail::fn_lBlockS32(p_stCar, fn_lCarLodRecordOffset(lLevel)) >> 16;
}
// The object value (16.16) of the part table's wheel entry lWheel (0-3).
inline int32_t fn_lCarWheelObjectValue(const tdst3DCar* p_stCar, int32_t lWheel)
{
    if (lWheel < 0 || lWheel >= k_lCarPartTableWheels) return 0;
    return car3d_detail::fn_lBlockS32(p_stCar, fn_lCarWheelObjectValueOffset(lWheel));
}
inline tdstCarBodyBox fn_stCarBodyBox(const tdst3DCar* p_stCar)
{
    int32_t a_l[k_lCarBodyBoxValues];
    for (int32_t i = 0; i < k_lCarBodyBoxValues; ++i)
        a_l[i] = car3d_detail::fn_lBlockS32(p_stCar, k_lCarBodyBoxOffset + 4 * i);
    return {a_l[0], a_l[1], a_l[2], a_l[3], {a_l[4], a_l[5], a_l[6]}};
}
inline int32_t fn_lCarPitchLength0(const tdst3DCar* p_stCar) { return p_stCar ? p_stCar->a_lValues[k_lCarPitchLength0Value] : 0; }
inline int32_t fn_lCarPitchLength1(const tdst3DCar* p_stCar) { return p_stCar ? p_stCar->a_lValues[k_lCarPitchLength1Value] : 0; }

// A car's 17 sound identifiers (bank << 16 | event): seven common to all
// cars, then ten of the car.
constexpr int32_t k_lCommonCarSounds = 7;
constexpr int32_t k_lOwnCarSounds = 10;
constexpr int32_t k_lCarSounds = k_lCommonCarSounds + k_lOwnCarSounds;
constexpr int32_t fn_lCarSoundId(int32_t lBank, int32_t lEvent) { return int32_t(uint32_t(lBank) << 16 | uint32_t(lEvent)); }
