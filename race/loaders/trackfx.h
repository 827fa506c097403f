// race/loaders/trackfx.h — a track's vertex lighting, particle emitters and
// halos (day or night variant), and the race memory estimate.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The three readers read from the track's folder (g_szTrackDataDir) and
// fill the sector objects of the track read before (g_a_stSectors); each starts by taking its data off every sector object,
// so a file read again, or refused, leaves none of an earlier read.

// sh2Day.bin or sh2Night.bin by the vertex-light set into each sector
// object's vertex light values: false when the file is missing, damaged, or
// made for another track (another sector count); no sector then has any.
bool fn_bReadVertexLighting();
// PtcDay.bin or PtcNight.bin by the night switch; emitters of sectors found
// by name. Reading ends when every emitter announced is accounted for, at
// the end of the file, or at a block of no emitters. A second block for the
// same sector replaces the first's emitters.
bool fn_bReadParticleEmitters();
// Reads and drops the rest of a block whose owner is not found; its emitter
// count (-1 when the file ended).
int32_t fn_vSkipParticleBlock(int32_t lOwnerKind);
// SprDay.bin or SprNight.bin by the night switch, into the sector objects'
// halos; a block replaces its sector's halos.
bool fn_bReadHalos();

// One racer of the race: its car folder and skin.
struct tdstRacerCar {
    std::string szCar;
    std::string szSkin;
};
// Total memory size of the race data from the track folder's and the
// racers' car folders' memstats.bin (files not listed count 0).
int32_t fn_lEstimateRaceMemory(bool bReversed, int32_t lLighting, int32_t lVariant,
                               const std::vector<tdstRacerCar>& a_stRacers);
