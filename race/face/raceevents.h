// race/face/raceevents.h — what the race did that the rooms above must act
// on, as data: the race fills it as things happen; after the race's call
// returns, the HUD and network play each read their part and clear it. The
// race never reads it back, so nothing above can steer it from here.
#pragma once
#include <cstdint>

// The HUD's part. The HUD shows what it is told only at its next draw, so
// within one race call the last radar texts stand, a blink asked once stays
// asked, and every checkpoint flash counts (the first after a reset is
// ignored).
struct tdstRaceHudEvents {
    // The race (re)started: the overlay messages and the HUD back to the
    // start, before anything else of this record.
    bool bRaceStarted;
    // Radar texts: speeds in km/h, the 5-second blink, the minimum flag
    // (all 0: cleared).
    bool bRadarTexts;
    int32_t lRadarLastSpeed, lRadarNextSpeed;
    bool bRadarBlink, bRadarMinimum;
    // A local human's first pass at a checkpoint, or a new lap: the gaps.
    int32_t lCheckpointFlashes;
    // The start overlay's announcer: the start and the go.
    int32_t lIntroStartSounds, lIntroGoSounds;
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
