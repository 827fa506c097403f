// race/face/racenet.h — the race's side of a network race: the session flag it
// reads, what it keeps for the session to read, what the session tells it of
// each remote car, and what only the session can answer. What the other machines must hear of goes on the race's event
// record (face/raceevents.h). The multiplayer layer installs the session's
// hooks at its init; unset, the race runs as on a machine without a network
// layer.
#pragma once
#include "racecars.h"

#include <cstdint>

// A network session is open (set and cleared by the session).
extern bool g_bNetSessionActive;

// What the race keeps for network play to read: the opponents' driver's
// steer for each remote car, as the step chose it.
struct tdstRaceNetOut {
    int32_t a_lRemoteSteer[k_lMaxCars];
};
extern tdstRaceNetOut g_stRaceNetOut;
// A remote car's steer as the step chose it (cars outside the record: none);
// and every car's cleared for a new start.
void fn_vSetRemoteSteer(int32_t lCar, int32_t lSteer);
void fn_vClearRemoteSteers();

// A remote car's received state as network play last told it: the newest
// sample (none before the first), whether the car's drive record asks to go
// back to sample driving, and its display delay (ms). Network play sets it
// before it hands the car a sample and whenever that wish changes; the car's
// simplified simulation reads it. Cars outside the record: ignored.
struct tdstRaceNetRemoteCar {
    bool bHasSample;
    tdstCarSimuSample stLatest;
    bool bPlaquedTransition;
    int32_t lLatency;
};
struct tdstRaceNetIn {
    tdstRaceNetRemoteCar a_stCar[k_lMaxCars];
};
extern tdstRaceNetIn g_stRaceNetIn;
void fn_vSetRaceNetRemoteCar(int32_t lCar, const tdstRaceNetRemoteCar& stCar);

// What the race asks of the session in the middle of its set-up and step:
// its racers bound to their slots, the start moment agreed, and a remote
// car's drive mode.
struct tdstRaceNetSession {
    void (*pfnSetupLocalRacer)();
    void (*pfnAssignRacerSlots)();
    bool (*pfnStartSyncDone)();
    void (*pfnRefreshDriveKind)(int32_t lParticipant);
};
extern tdstRaceNetSession g_stRaceNetSession;
