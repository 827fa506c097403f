// race/raceevents_fill.h — the race's own way to its event record: the files
// that post news write their part here; the rooms above only read it.
#pragma once
#include "raceevents.h"   // the part the rooms above use

tdstRaceEvents& fn_rRaceEventsToFill();
