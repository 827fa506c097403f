// race/face/raceevents.h — what the race did that the rooms above must act
// on, as data: the race fills it as things happen; after the race's call
// returns, the HUD and network play each read their part and clear it. The
// race never reads it back, so nothing above can steer it from here.
#pragma once
#include <cstdint>
#include <vector>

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

// Network play's part: one list in the order things happened, since the
// messages it becomes must reach the other machines in that order.
enum tdeRaceNetNews : uint8_t {
    RACE_NET_CHECKPOINT,           // a counted crossing of a racer simulated here
    RACE_NET_FINISH,               // a racer of this machine ends: local race over or retired
    RACE_NET_AUTOPILOT,            // a car taken out of the race
    RACE_NET_CAR_DAMAGE,           // a local car's damage levels changed
    RACE_NET_RADAR_RESULT,         // a new best of a racer simulated here at a radar
    RACE_NET_GRID_WAIT,            // the race is set up: every machine waits at the grid
    RACE_NET_RACING,               // the grid is released: the session races
    RACE_NET_RESULTS_RANKED,       // every racer done and the standings ranked
    RACE_NET_CHAMPIONSHIP_RESULTS, // a network championship race is over
    RACE_NET_LEFT_RACE,            // the race is left, the player stays in the session
    RACE_NET_LEAVE_SESSION,        // the race is left with the session
    RACE_NET_APPLY_CAR_SETUPS,     // the start fly-over is over: cars take the set-ups received
    RACE_NET_REMOTE_CONTROL_MODE,  // a cheat code: how the remote cars are driven (lValue)
};

constexpr int32_t k_lRaceNetDamageParts = 18;
constexpr int32_t k_lRaceNetRetired = 3;     // lValue of a finish: the countdown retired the racer
constexpr int32_t k_lRaceNetLocalOver = 2;   // lValue of a finish: the local player's race is over

// What the race knew when it happened: read later, the racer may have moved on.
struct tdstRaceNetEvent {
    tdeRaceNetNews eKind;
    int32_t lRacer;       // racer or car index
    int32_t lValue;       // autopilot value, radar index, finish kind, remote control kind
    // Crossings and finishes: the racer's progress (laps, last checkpoint,
    // time there, finished; lProgress < 0 before its first crossing).
    int32_t lProgress, lLaps, lCheckpoint, lTime, lFinished;
    int32_t lResultTime;  // a finishing crossing: the pilot's result value; a finish: its route progress
    int32_t lSpeed, lBonus;
    bool bAbove;          // a radar result above the limit
    uint8_t a_ucDamageLevels[k_lRaceNetDamageParts];
};

struct tdstRaceNetEventList {
    std::vector<tdstRaceNetEvent> a_stEvents;
};

struct tdstRaceEvents {
    tdstRaceHudEvents stHud;
    tdstRaceNetEventList stNet;
};

const tdstRaceEvents& fn_stRaceEvents();
void fn_vClearRaceHudEvents();
void fn_vClearRaceNetEvents();
