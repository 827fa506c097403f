// race/raceoverlay.h — what the race shows over its view: the HUD overlay
// switches, and the table of overlay transitions whose groups and texts the
// race's end and results pages drive. The HUD reads the transitions' scripts
// into the table, steps and draws them (ui/transitions, ui/racehud).
#pragma once
#include <cstdint>

#include "racescreen.h"   // the part the rooms above use

tdstTransition* fn_p_stFindTransitionByVariable(int32_t lKind);
