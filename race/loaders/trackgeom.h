// race/loaders/trackgeom.h — a track's geometry set: its texture project,
// its sectors (RTE.Bin), the sectors' links (ZON.Bin) and the ground kinds
// (Terrain.Bin) the car simulation reads through a face's flags.
#pragma once
#include <cstdint>

constexpr long k_lSectorsKind = 4;       // RTE.Bin
constexpr long k_lZonesKind = 5;         // ZON.Bin
constexpr long k_lGroundKindsKind = 12;  // Terrain.Bin
constexpr long k_lDayProjectKind = 34;   // chpday.bin
constexpr long k_lNightProjectKind = 35; // chpnight.bin

constexpr int32_t k_lNbGroundKinds = 10;
constexpr long k_lGroundKindRecordSize = 44;
constexpr long k_lGroundKindsFileSize = k_lNbGroundKinds * k_lGroundKindRecordSize;

// One ground kind; a face's kind is bits 23 to 26 of its flags (kinds 10 to
// 15 use the first record).
struct tdstGroundKind {
    int32_t lGrip;
    int32_t lRollingResistance;
    int32_t lBumpAmplitude;             // 16.16, the road bump's height
    int32_t lColour;
    int32_t lEffectBits;
    int32_t bRollingEvents, bSquealEvents, bSpinEvents;
    // (start, stop) events of rolling, squeal and spin, each value split
    // into its high half (signed) and low half (unsigned).
    int32_t a_a_lEvents[6][2];
};
extern tdstGroundKind g_a_stGroundKinds[k_lNbGroundKinds];

// The record of a face's ground kind (bits 23-26 of its flags word).
const tdstGroundKind& fn_stGroundKindOfFace(uint32_t ulFaceFlags);

// Reads the sector array from the open RTE.Bin, the sectors' faces taking
// their textures from szSetName. False when the array cannot be allocated
// or a sector's record is refused; the sectors are then empty.
bool ReadBinRTE(const char* szSetName);
// ZON.Bin from the open file, into the sectors read before. False on a
// record cut short, a sector index outside the sectors or a neighbour list
// over its limit; the sectors keep what was read before the fault.
bool fn_bReadZonBin();
bool fn_vReadZoneRecord();
// Terrain.Bin: the 440 bytes, and their conversion into a table of ten.
bool fn_vReadTerrainBin(uint8_t* p_ucBuffer);
void fn_vConvertGroundKinds(const uint8_t* p_ucBuffer, tdstGroundKind* p_stTable);

// The set loader, from the current track data folder, the ambience's
// lighting choosing the day or the night set. False when one of its four
// files is missing or refused: the level cannot be loaded.
bool fn_vReadTrackGeometry();

// Index of the first sector named szName (any case), -1 when none.
int32_t fn_lFindSectorByName(const char* szName);

// No sectors, zero ground kinds and no bump from them; the memory belongs
// to the race block.
void fn_vClearTrackGeometry();
