// base/data/options.h — the visual options of DMR.ini, the race's game mode
// and race type, the participant set-up of each game mode and the player's
// preferences.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint32_t g_ulTrackOptions;
void fn_vSetTrackOptions(uint32_t ulOptions);
extern uint32_t g_ulPlayerCarOptions;
extern uint32_t g_ulOtherCarsOptions;

// The race's game mode: four option bytes, read by the car, the race rules
// and the world (the view transforms read the mirror bit, the track loaders
// the reverse bit), so it lives here below them. The three-bit fields are
// signed, as the game reads them.
enum : int8_t {
    GAMEMODE_ARCADE = 0,        // a single race against opponents
    GAMEMODE_TIMEATTACK = 1,
    GAMEMODE_CHAMPIONSHIP = 3,
};
struct tdstGameMode {
    // first byte
    int8_t eGameMode : 3;
    int8_t ucTimeAttackKind : 3;        // time attack: 1, or 2 with the ghost choice; else 0
    uint8_t : 2;
    // second byte
    int8_t ucStartKind : 3;             // 0; the speed curves and ranking act only on 1
    int8_t ucStartStyle : 3;            // 1: fly-over and countdown start, stepped to 2
    uint8_t : 2;
    // third byte
    uint8_t : 3;
    int8_t ucDifficulty : 3;            // 0 easy, 1 medium, 2 hard
    uint8_t bGhostRacer : 1;
    uint8_t bReverse : 1;               // every loader takes the reverse variant
    // fourth byte
    uint8_t bMirror : 1;                // mirrored transforms and stereo
    uint8_t bNetwork : 1;
    uint8_t : 1;
    uint8_t bWrongWayOption : 1;        // read by the wrong-way detection
    uint8_t bNoCarCollisions : 1;       // cleared by the menus' hand-over
    uint8_t bNoObjectCollisions : 1;    // cleared by the menus' hand-over
    uint8_t bMph : 1;                   // speed unit, set at every race start
    uint8_t : 1;
};
static_assert(sizeof(tdstGameMode) == 4, "four option bytes");
extern tdstGameMode g_stGameMode;
inline bool fn_bMirrorMode() { return g_stGameMode.bMirror != 0; }
inline bool fn_bReversedTrack() { return g_stGameMode.bReverse != 0; }
// The race-type values the race options set by game mode (0 and 1 at the
// engine start): demo-race and demo-camera bits, and in the first value's
// third byte bits 1 and 2, which ask for two viewports.
extern uint32_t g_a_ulRaceType[2];
void fn_vSetRaceType(uint32_t ulFirst, uint32_t ulSecond);
// Two viewports (split screen): one of the two-view bits is set.
inline bool fn_bSplitScreen() { return ((g_a_ulRaceType[0] >> 16) & 0x6u) != 0; }

// The main INI file: install directory + "DMR.ini".
void fn_vGetMainIniPath(char* szDestination, size_t ulSize);

// Fills the three option words from section GRAPHICS, then masks them with
// the renderer's capability flag byte.
// A GRAPHICS switch of the INI file: true for ON (any case); anything else
// is off, and a value that is neither ON nor OFF is named once.
bool fn_bReadGraphicsSwitch(const char* szIni, const char* szKey, const char* szDefault);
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
