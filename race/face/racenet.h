// race/face/racenet.h — the race's side of a network race: the session flag it
// reads, what it keeps for the session to read and what only the session can
// answer. What the other machines must hear of goes on the race's event
// record (face/raceevents.h). The multiplayer layer installs the session's
// hooks at its init; unset, the race runs as on a machine without a network
// layer.
#pragma once
#include <cstdint>

// A network session is open (set and cleared by the session).
extern bool g_bNetSessionActive;

// What the race keeps for network play to read: the opponents' driver's
// steer for each remote car, as the step chose it.
constexpr int32_t k_lRaceNetOutCars = 22;
struct tdstRaceNetOut {
    int32_t a_lRemoteSteer[k_lRaceNetOutCars];
};
extern tdstRaceNetOut g_stRaceNetOut;
// A remote car's steer as the step chose it (cars outside the record: none);
// and every car's cleared for a new start.
void fn_vSetRemoteSteer(int32_t lCar, int32_t lSteer);
void fn_vClearRemoteSteers();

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
