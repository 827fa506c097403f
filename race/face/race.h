// race/face/race.h — the race's part of a race frame, in the frame's order.
// The game program calls them in turn and does its own work between them:
// network play acts on the race's news, the race keys, the frame clock and
// the drawing.
#pragma once
#include <cstdint>

// The cheat codes and the records before the step; whether the race runs
// this frame (not paused, or a network race).
bool fn_bRaceFrameBegin();
// The simulation's step of a running race.
void fn_vRaceFrameStep(bool bRunning);
// The records after the step, the TV cameras, the race clock, the track's
// animations, ambience and sounds, the HUD's feed.
void fn_vRaceFrameAfterStep(bool bRunning);
// The input read, the race's rules for the frame (track logic, finish
// countdown, end of race).
void fn_vRaceFrameRules(bool bRunning);
// After the frame clock: the animated textures, the racers' timers and, in
// a network race, the race's clock from the session's time (ms).
void fn_vRaceFrameLate(bool bRunning, int32_t lNetTimeMs);
// The pause menu's end of the race asked, and the demo cameras.
void fn_vRaceFrameEnd();

// Entering a race, in the game program's order around its own memory and HUD
// work: the pilots, options and racers set up; the race memory the chosen
// cars and track need (bytes, before the program's margin); once the race
// has started, the car library's entry and no neighbours from the settling;
// the local players' cameras behind their cars.
void fn_vPrepareRace();
uint32_t fn_ulRaceMemoryEstimate();
void fn_vRaceEntered();
void fn_vPlaceRaceCameras();
// Leaving it: the routes and beacons lay in the race's memory, now freed.
void fn_vLeaveRace();
