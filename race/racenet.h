// race/racenet.h — the race's side of a network race: the session flag it
// reads, the events the other machines must hear of and what only the
// session can answer. The multiplayer layer installs both hook records at
// its init; unset, the race runs as on a machine without a network layer.
#pragma once
#include <cstdint>

// A network session is open (set and cleared by the session).
extern bool g_bNetSessionActive;

// The race's events the network hears of, each at the moment it happens.
struct tdstRaceNetEvents {
    void (*pfnCheckpoint)(int32_t lRacer);              // a counted crossing of a car simulated here
    void (*pfnFinish)(bool bLocal);                     // the local racer's end, or this machine's countdown out
    void (*pfnAutopilot)(int32_t lCar, int32_t lValue); // a car taken out of the race
    void (*pfnCarDamage)(int32_t lCar);                 // a local car's damage levels changed
    void (*pfnRemoteSteer)(int32_t lCar, int32_t lSteer); // the opponents' driver's steer for a remote car
    int32_t (*pfnRemoteCarry)(int32_t lCar);            // that steer as stored for the car, read back
    void (*pfnGridWait)();                              // the race is set up: every machine waits at the grid
    void (*pfnRacing)();                                // the grid is released: the session races
    void (*pfnResultsRanked)();                         // every racer done and the standings ranked
    void (*pfnChampionshipResults)();                   // a network championship race is over
    // A new best of a racer simulated here at a radar: its speed field and
    // bonus, and whether it was above the limit.
    void (*pfnRadarResult)(int32_t lRacer, int32_t lRadar, int32_t lSpeed, int32_t lBonus, bool bAbove);
    void (*pfnFinishLocalRace)();                       // the local race ends unfinished (nitro overdrawn)
    int (*pfnRemoteControlMode)(int iKind);             // a cheat code: how the remote cars are driven
    // The race is left: announced to the others while the player stays in
    // the session, else the session is left with it.
    void (*pfnLeftRace)();
    void (*pfnLeaveSession)();
    // The start fly-over is over: the cars take the set-ups received.
    void (*pfnApplyCarSetups)();
};
extern tdstRaceNetEvents g_stRaceNetEvents;

struct tdstCarSimuSample;
// What the race asks of the session: its racers bound to their slots, the
// start moment agreed, and each remote car's drive mode and received state.
struct tdstRaceNetSession {
    void (*pfnSetupLocalRacer)();
    void (*pfnAssignRacerSlots)();
    bool (*pfnStartSyncDone)();
    void (*pfnRefreshDriveKind)(int32_t lParticipant);
    // The newest received sample (null before the first), whether the car's
    // drive record asks to go back to sample driving, its display delay (ms).
    const tdstCarSimuSample* (*pfnLatestSample)(int32_t lParticipant);
    bool (*pfnPlaquedTransition)(int32_t lParticipant);
    int32_t (*pfnLatency)(int32_t lParticipant);
};
extern tdstRaceNetSession g_stRaceNetSession;
