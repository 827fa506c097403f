// core/stub_core.h — entry points of the game core that other work builds:
// the race frame with its entry and exit, the loading picture. Stand-ins
// that do the least their callers need.
#pragma once
void fn_vEnterRace();    // state 7
void fn_vRaceFrame();    // state 4
void fn_vEndOfRace();    // state 8
void fn_vShowLoadingPicture();
