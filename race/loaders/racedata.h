// race/loaders/racedata.h — the track files behind the race rules and the
// track sounds: event definitions (Ev.Bin), beacons and checkpoints
// (Bal.Bin), curved road faces (bez.bin), the start grid (Gri.Bin), the
// localised sounds (hp.bin) and the track sound events (sndev.bin). Each
// reads from the current track data folder; the reversed track takes the
// reversed variant.
#pragma once
#include "geometry.h"

#include <cstdint>

struct tdstQuadrilatere;

constexpr long k_lBeaconsKind = 6, k_lBeaconsReversedKind = 7;
constexpr long k_lEventsKind = 8, k_lEventsReversedKind = 9;
constexpr long k_lGridKind = 10, k_lGridReversedKind = 11;
constexpr long k_lTrackSoundPointsKind = 33;
constexpr long k_lTrackSoundEventsKind = 43;
constexpr long k_lCurvedRoadKind = 44;
constexpr long k_lCurvedPatchSize = 84;
constexpr long k_lTrackSoundPointSize = 80;

// The parameter sets of every action the track uses. False when the file
// is missing, cut short or names an action the game does not register
// (after the box that says so).
bool fn_bReadEvBin(bool bReversed);
// The main event list, the beacons with their chains and the checkpoints.
// False when the file is missing or damaged: there are then no beacons.
// More than four checkpoints is the fatal error of the checkpoint table.
bool fn_bReadBalBin(bool bReversed);
// Curved patches of the road sectors' quadrilaterals. False when the file is
// missing or damaged: no quadrilateral has a patch.
bool fn_bReadBezBin();
// The start positions; none when the file is missing or damaged.
void fn_vReadGridBin(bool bReversed);
// Forgets the previous track's beacons, checkpoints and start grid, so a
// level load refused part-way leaves none of them for the next race.
void fn_vForgetTrackRaceData();
// The localised sound table; false (count 0) when missing or damaged.
bool fn_bReadTrackSoundPoints();
// The track sound event table; all zero without a usable file.
void fn_vReadTrackSoundEvents();

// The track's curved patches; a quadrilateral's last word holds the index
// of its patch plus one (0: none), never a pointer.
extern tdstCurvedPatch* g_a_stCurvedPatches;
extern int32_t g_lNbCurvedPatches;
const tdstCurvedPatch* fn_p_stGetQuadPatch(const tdstQuadrilatere* p_stQuad);
