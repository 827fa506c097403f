// race/roadsigns.h — the road sign the track's "Signalisation" events put
// up for the local racer: which sign shows, how long, how it fades. The HUD
// (ui/minimap) finds the signs' glyphs and draws the one shown.
#pragma once
#include <cstdint>

#include "racescreen.h"   // the part the rooms above use

// "Signalisation": sign 1-9 shown for 5 seconds.
void fn_vSetRoadSign(int32_t lSign);
