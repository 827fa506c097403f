// race/step/hudracestate.h — what the HUD shows of the race and the car:
// one record of values, filled by the race set-up's feed (hudfeed) each
// frame and at race start, and by tests. It sits with the race, which fills
// it; the HUD above only reads it (and the race end's nitro lines).
#pragma once
#include <cstdint>

constexpr int32_t k_lHudRaceMaxRacers = 22;
constexpr int32_t k_lHudRaceLapTimes = 9;

struct tdstHudRacerDot {
    int32_t lX, lY;                     // 16.16 metres
    bool bLocal;                        // the local human (not remote), drawn last
    bool bHidden;                       // a hidden car has no dot
};

// What the end of a race does with a racer's nitro.
struct tdstHudRacerNitro {
    int32_t lReserve;                   // whole units
    int32_t lStoredReserve;             // the slot's stored reserve
    int32_t lCarNitro;                  // 16.16, what the car has left
    int32_t lNitroUse;                  // whole units used in a network race
    bool bRetired;                      // retired in the current championship race
    bool bLocal;                        // this machine's player
};

struct tdstHudRaceState {
    // Game mode byte (low 3 bits): 0 single race, 1 time attack, 3 championship.
    int32_t lGameMode;
    bool bNetwork, bMaster, bInSession, bNetworkRestartAllowed;
    bool bReplay, bRecorded, bNextRaceOpen, bGhostVariant;
    bool bRaceOver, bResultsShown, bPauseRefused, bSpectatorHidesOpponents;
    bool bTwoLocalPlayers, bMirrorTrack, bMiles, bMiniMapCheatOff, bRacerSignsOn;
    bool bNoOverlays;                   // the network race shown without overlays
    bool bDamageOn, bRankingSuppressed;
    uint32_t ulDisplayOptions;          // bit 2 needle trail, bit 3 mirror allowed, bit 4 mini-map, bit 5 split
    int32_t lTrackId, lTrackLaps;
    char szTrackFile[64];               // the track file: its texture project is the name up to the first '.'
    int32_t lRacerCount;
    int32_t lPosition;                  // the player's place, 0 the leader
    int32_t lLap;                       // completed laps; -1 before the first line
    int32_t a_lLapTimes[k_lHudRaceLapTimes];   // 16.16 s, finished laps
    int32_t lLapStartTime, lRaceTime;   // 16.16 s
    int32_t lCheckpointTimeLeft;        // 16.16 s, -1 none
    bool bWrongWay;
    // The watched car.
    int32_t lSpeed;                     // 16.16 metres a second
    int32_t lEngineSpeed, lEngineMax;   // 16.16 radians a second
    int32_t lGear;                      // 0 neutral, 1-7, 8 reverse
    int32_t lNitroAmount, lNitroCapacity;   // 16.16
    int32_t lDamage;                    // 16.16
    int32_t lForwardX, lForwardY;       // 16.16, the player car's forward direction
    int32_t lPlayerX, lPlayerY;         // 16.16 metres
    // Times at the watched player's last checkpoint, 16.16 s: the player's,
    // the leader's, the car ahead's and the car behind's (-1 while that car
    // has not passed there).
    int32_t lCheckpointTime, lLeaderTime, lAheadTime, lBehindTime;
    tdstHudRacerDot a_stDots[k_lHudRaceMaxRacers];
    int32_t lDotCount;
    // The route points of the track (16.16 metres) for the mini-map.
    const int32_t* p_lRoutePoints;      // x, y pairs
    int32_t lRoutePointCount;
    tdstHudRacerNitro a_stNitro[k_lHudRaceMaxRacers];
};
extern tdstHudRaceState g_stHudRace;

// Back to the start values: no lap yet, no checkpoint time, one racer.
void fn_vClearHudRaceRecord();
