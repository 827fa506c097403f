// race/setup/watch.h — which racer a view watches, the local players'
// views at the start, and the racers' arcade timers.
#pragma once
#include <cstdint>

// The next / previous racer in table order that has not finished; the start
// racer itself when every racer has.
uint8_t fn_ucNextRacerToWatch(uint8_t ucSlot);
uint8_t fn_ucPreviousRacerToWatch(uint8_t ucSlot);
// The racer itself while it races, else the next (previous) one.
uint8_t fn_ucWatchableRacer(uint8_t ucSlot);
uint8_t fn_ucWatchableRacerBackward(uint8_t ucSlot);
// The first two participants that are only human follow views 1 and 2; a
// third is fatal.
void fn_vSetUpLocalPlayersCameras();
// The chase type a two-player camera key steps to: 3, 4, 5, then 3 again;
// one player always gets 3.
int32_t fn_lNextChaseType(int32_t lType, bool bTwoLocalPlayers);

extern uint8_t g_bTimeWarningPlayed;
// Once a race frame: every racer's arcade time left runs down by the frame
// (not below 0); the warning sounds once in each of the last five seconds'
// second halves for the racer the current camera follows, never once the
// race is over.
void fn_vUpdateRacerTimers();
