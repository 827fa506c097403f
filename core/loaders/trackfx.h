// core/loaders/trackfx.h — a track's vertex lighting, particle emitters and
// halos (day or night variant), and the race memory estimate.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// What the readers need to know of the track's sectors, in sector order.
struct tdstSectorFacts {
    std::string szName;
    int32_t lVertexCount;
};

// sh2Day.bin or sh2Night.bin by the vertex-light set: false when the file
// is missing, damaged, or made for another track (another sector count).
bool fn_bReadVertexLighting(const std::vector<tdstSectorFacts>& a_stSectors);
// PtcDay.bin or PtcNight.bin by the night switch; emitters of sectors found
// by name. Reading ends when every emitter announced is accounted for, at
// the end of the file, or at a block of no emitters.
bool fn_bReadParticleEmitters(const std::vector<tdstSectorFacts>& a_stSectors);
// Reads and drops the rest of a block whose owner is not found; its emitter
// count (-1 when the file ended).
int32_t fn_vSkipParticleBlock(int32_t lOwnerKind);
// SprDay.bin or SprNight.bin by the night switch, into the sectors' halos.
bool fn_bReadHalos(const std::vector<tdstSectorFacts>& a_stSectors);

// One racer of the race: its car folder and skin.
struct tdstRacerCar {
    std::string szCar;
    std::string szSkin;
};
// Total memory size of the race data from the track folder's and the
// racers' car folders' memstats.bin (files not listed count 0).
int32_t fn_lEstimateRaceMemory(bool bReversed, int32_t lLighting, int32_t lVariant,
                               const std::vector<tdstRacerCar>& a_stRacers);
