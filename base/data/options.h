// base/data/options.h — the visual options of DMR.ini, the participant set-up
// of each game mode and the player's preferences.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint32_t g_ulTrackOptions;
extern uint32_t g_ulPlayerCarOptions;
extern uint32_t g_ulOtherCarsOptions;

// The four game-option bytes of the race set-up. They live here, below the
// world, because the world's view transforms read the mirror bit and the
// track loaders the reverse bit.
extern uint8_t g_a_ucGameOptions[4];
constexpr uint8_t k_ucGameOptionMirror = 1u << 0;   // fourth byte: mirrored track
inline bool fn_bMirrorMode() { return (g_a_ucGameOptions[3] & k_ucGameOptionMirror) != 0; }
constexpr uint8_t k_ucGameOptionReversed = 1u << 7; // third byte: the track driven backwards
inline bool fn_bReversedTrack() { return (g_a_ucGameOptions[2] & k_ucGameOptionReversed) != 0; }

// The main INI file: install directory + "DMR.ini".
void fn_vGetMainIniPath(char* szDestination, size_t ulSize);

// Fills the three option words from section GRAPHICS, then masks them with
// the renderer's capability flag byte.
void fn_vReadGraphicsOptions(uint8_t ucEngineCapsFlags);

// What a race's game mode sets up (race-type values, traffic level, extra
// slot, ghost, participant counts).
struct tdstGameModeSetup {
    bool bKnownMode;            // false for a negative mode: nothing changes
    uint16_t uwRaceType[2];
    bool bSetTraffic;
    uint8_t ucTrafficLevel;
    uint8_t ucExtraSlots;
    bool bSetGhost;
    bool bGhostInRace;
    bool bSetCounts;            // false in a network race
    uint8_t ucHumans;
    uint8_t ucComputers;
    uint8_t ucTotal;
};
// ucFirstByte/ucFourthByte: the first and fourth game-options bytes;
// ucTotal: the racer count of the preferences; bRouteAvailable: the
// opponents' route is loaded.
tdstGameModeSetup fn_stGetGameModeSetup(uint8_t ucFirstByte, uint8_t ucFourthByte, uint8_t ucTotal,
                                        bool bRouteAvailable);

// Section PREFERENCES: the track folder name and the racer count (at most 22).
struct tdstPreferences {
    char szTrack[256];
    long lPlayers;
};
void fn_vReadPreferenceValues(tdstPreferences* p_stPreferences);

void fn_vOptionsNoOp();
