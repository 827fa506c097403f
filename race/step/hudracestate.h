// race/step/hudracestate.h — what the HUD shows of the race and the car:
// one record of values, filled by the race set-up's feed (hudfeed) each
// frame and at race start, and by tests. It sits with the race, which fills
// it; the HUD above only reads it (and the race end's nitro lines).
#pragma once
#include "racescreen.h"
