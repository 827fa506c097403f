// race/loaders/animfiles.h — a track's animation files: the models and their
// recorded animations (animodel.bin, animoder.bin reversed) and the animated
// objects and sectors placed on the track (animpos.bin, animposr.bin).
#pragma once
#include "eventnodes.h"

#include <cstdint>

struct tdstA3D;

constexpr long k_lAnimModelKind = 19;
constexpr long k_lAnimModelReversedKind = 20;
constexpr long k_lAnimPositionKind = 21;
constexpr long k_lAnimPositionReversedKind = 22;

// The event nodes the timed events of the animated objects name.
extern tdstEventNodeList g_stAnimEventList;

// Resets the animation tables, then reads the models and animations of the
// current track folder. A missing file leaves the tables empty; a damaged
// one (counts, a model index, transforms that do not match the model) too,
// with a trace. An animation whose variant the race mode turns off leaves
// its model with no objects.
void fn_vReadAnim3D(bool bReversed);
// One animation's frames from the open file: frame count, transforms per
// frame (written to *p_lPerFrame, for the caller to match with its model)
// and the transforms. Null, with a trace, when the record is damaged.
tdstA3D* fn_p_stReadBinaryA3D(tdstA3D* p_stA3D, int32_t* p_lPerFrame);
// Reads the event nodes, animated sectors, animated objects and per-sector
// lists. A missing file gives none; a damaged one (a count beyond its table,
// an index outside what it names) none either, with a trace.
void fn_vReadAnimPositions(bool bReversed);
