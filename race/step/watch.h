// race/step/watch.h — which racer a view watches, the local players'
// views at the start, and the racers' arcade timers.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

// The next / previous racer in table order that has not finished; the start
// racer itself when every racer has.
uint8_t fn_ucNextRacerToWatch(uint8_t ucSlot);
uint8_t fn_ucPreviousRacerToWatch(uint8_t ucSlot);
// The racer itself while it races, else the previous one.
uint8_t fn_ucWatchableRacerBackward(uint8_t ucSlot);
// The first two participants that are only human follow views 1 and 2; a
// third is fatal.
void fn_vSetUpLocalPlayersCameras();

extern uint8_t g_bTimeWarningPlayed;
// Once a race frame: every racer's arcade time left runs down by the frame
// (not below 0); the warning sounds once in each of the last five seconds'
// second halves for the racer the current camera follows, never once the
// race is over.
void fn_vUpdateRacerTimers();

// The demo cameras: while the race type asks for them, every 5 to 5.5
// seconds a view may be handed to another racer (one chance in four); the
// demo ends after 94 seconds. Reset with the race.
constexpr uint32_t k_ulRaceTypeDemoCameras = 0x80000u;
struct tdstDemoCameras {
    int32_t lNextChange;   // 16.16 seconds to the next draw; negative: draw now
    int32_t lTime;         // 16.16 seconds of demo so far
    bool bEnded;
};
extern tdstDemoCameras g_stDemoCameras;
void fn_vResetDemoCameras();
void fn_vUpdateDemoCameras();
