// ui/racerestart.h — the same race again, from the race frame (the pause
// menu's request) or on the network master's word.
#pragma once
#include <cstdint>

extern uint32_t g_ulStartTimeStamp;   // the start sequence's clock at the (re)start
// The same race again on every car: the frame clock restarted, the cars
// settled on the grid anew, the HUD's start prepared, the ambience selected
// again.
void fn_vRestartRace();
