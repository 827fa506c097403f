// race/face/raceevents.h — what the race did that the rooms above must act
// on, as data: the race fills it as things happen; after the race's call
// returns, the HUD and network play each read their part and clear it. The
// race never reads it back, so nothing above can steer it from here.
#pragma once
#include <cstdint>

// The HUD's part.
struct tdstRaceHudEvents {
};

// Network play's part.
struct tdstRaceNetEventList {
};

struct tdstRaceEvents {
    tdstRaceHudEvents stHud;
    tdstRaceNetEventList stNet;
};

const tdstRaceEvents& fn_stRaceEvents();
void fn_vClearRaceHudEvents();
void fn_vClearRaceNetEvents();
