// race/racerecords.h — the race frame's entry into the start overlay, the
// race end, the records and the replays.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

#include "raceend.h"

// The ghost file the menus chose for the next time-attack race ("" none).
extern char g_szChosenGhostFile[256];

// A new race: the last race's recording and playback cleared; the catalogue
// track of the race (its folder) becomes the current track, its records
// loaded (an unknown folder leaves the current track).
void fn_vSelectRaceTrack(const char* szFolder);
// Each race start and restart: results and race end cleared, the ghost
// loaded and the recording started, the start overlay armed.
void fn_vStartRaceRecords();
// Before the frame's physics: the ghost's playback frame, so the ghost and
// the cars move in the same step, and the start overlay.
void fn_vRaceRecordsBeforeStep();
// After the frame's physics: the recording of the new ghost.
void fn_vRaceRecordsAfterStep();
// Once a race frame: the track logic's crossings into the race end, the
// countdown and the end rules.
void fn_vRaceRecordsFrame();
// The track logic's progress as the race end reads it; new start-line
// crossings complete laps.
void fn_vFollowTrackLogic();
// What the local end rules look at, from the local car and the clocks.
tdstLocalEndState fn_stLocalEndState();
// Leaving the race: a new time-attack ghost saved, the track's records written.
void fn_vEndRaceRecords();
