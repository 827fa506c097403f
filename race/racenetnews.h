// race/racenetnews.h — how the race tells network play what happened: each
// routine appends to the network part of the event record, in the order the
// race did things, with what the race knew at that moment.
#pragma once
#include <cstdint>
#include "raceevents.h"

// A counted crossing of a racer simulated here: its progress as it stands now.
void fn_vPostNetCheckpoint(int32_t lRacer);
// This machine's racers end: the local one's race is over (bLocal), or every
// racer of this machine not finished retires. Each takes its route progress
// as its finish key.
void fn_vPostNetFinish(bool bLocal);
void fn_vPostNetAutopilot(int32_t lCar, int32_t lValue);
// A local car's changed damage levels; the change marks are cleared.
void fn_vPostNetCarDamage(int32_t lCar);
void fn_vPostNetRadarResult(int32_t lRacer, int32_t lRadar, int32_t lSpeed, int32_t lBonus, bool bAbove);
// A moment of the race network play acts on (grid wait, racing, ...).
void fn_vPostNetMoment(tdeRaceNetNews eKind, int32_t lValue = 0);
