// race/raceevents.cpp — the race's event record; see face/raceevents.h.
#include "raceevents_fill.h"

namespace {
// One record serves both writers and readers; its HUD and network parts are emptied separately,
// each back to defaults.
tdstRaceEvents g_stRaceEvents;
}

const tdstRaceEvents& fn_stRaceEvents() { return g_stRaceEvents; }
tdstRaceEvents& fn_rRaceEventsToFill() { return g_stRaceEvents; }
void fn_vClearRaceHudEvents() { g_stRaceEvents.stHud = {}; }
void fn_vClearRaceNetEvents() { g_stRaceEvents.stNet = {}; }
