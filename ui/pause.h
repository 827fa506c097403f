// ui/pause.h — the in-race keys (pause, HUD switches, the racer to watch,
// the gearbox, the mirror) and the pause menu drawn with HUD elements,
// whose entries depend on the game mode. The pause record is the race's
// (racescreen.h).
#pragma once
#include "racescreen.h"

#include <cstdint>

// One scan code per key, in the key-state array's numbering.
enum eRaceKey : int32_t {
    E_KEY_PAUSE,
    E_KEY_PAUSE_NO_MENU,
    E_KEY_MENU_UP,
    E_KEY_MENU_DOWN,
    E_KEY_MENU_LEFT,
    E_KEY_MENU_RIGHT,
    E_KEY_MENU_CHOOSE,
    E_KEY_HUD_OFF,
    E_KEY_MIRROR,
    E_KEY_UNUSED_F3,
    E_KEY_LAP_TIMES,
    E_KEY_GAPS,
    E_KEY_WATCH_AHEAD,
    E_KEY_WATCH_BEHIND,
    E_KEY_GEARBOX,
    E_KEY_CAMERA,
    E_RACE_KEY_COUNT
};

struct tdstRaceKeys {
    uint8_t a_ucCode[E_RACE_KEY_COUNT];
    bool a_a_bEnabled[2][E_RACE_KEY_COUNT];   // per local player
    bool bLatch;                               // a key acted and is still down
};
extern tdstRaceKeys g_stRaceKeys;   // owned by pause.cpp

void fn_vInitRaceHud();
void fn_vPrepareRaceStart();
void fn_vSetRaceKeyDefaults();
void fn_vDisableRaceKeys();
bool fn_bAnyKeyDown();
// Polls every 100 ms until a key is down: 1 then, 0 when the time ran out
// (0 returns at once, a negative time never runs out).
int32_t fn_lWaitAnyKey(int32_t lMilliseconds);
// The HUD switches (lap times, checkpoint gaps, whole HUD).
void fn_vHandleHudSwitchKeys();
void fn_vHandleRaceViewKeys();
void fn_vHandlePause(int32_t lPlayers);
void fn_vPauseRace();
void fn_vResumeRace();
bool fn_bRaceRunning();
void fn_vRequestPause();
void fn_vSetPauseState(bool bPaused, bool bMenu);
// Builds the entries for the situation (dictionary section "HABIL").
void fn_vBuildPauseEntries();
void fn_vRunPauseMenu();
// Every racer's nitro reserve at the end of a race.
void fn_vUpdateRacersNitro();
