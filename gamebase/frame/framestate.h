// gamebase/frame/framestate.h — what every room of the game reads of the
// frame: the key-state array the window thread writes, the race-running
// flag and the game state the game thread's state machine steps through.
#pragma once
#include <atomic>
#include <cstdint>

// The keys as the game's frames see them: 1 = down, by scan code. The window
// thread presses and lets go with fn_vSetKeyState; a key let go before any
// game step has seen it down stays down until the next step has (a tap
// between two frames is a press in the next frame), and is up after it.
extern std::atomic<uint8_t> g_a_ucKeyState[256];
void fn_vSetKeyState(uint8_t ucScanCode, uint8_t ucValue);
void fn_vClearKeyState();   // every key up, now
// The game thread, at the start of each step: the keys let go since the
// last step and seen down by it go up; every key down now counts as seen.
void fn_vStepKeyStates();
// Whether the key is down on the keyboard now, tap or no tap.
bool fn_bKeyHeldNow(uint8_t ucScanCode);
extern std::atomic<bool> g_bRaceRunning;
void fn_vSetRaceRunning(bool bRunning);

enum eGameState : uint8_t {
    GAME_STATE_NONE = 0,
    GAME_STATE_START = 1,
    GAME_STATE_QUIT = 2,
    GAME_STATE_MENU = 3,
    GAME_STATE_RACE = 4,
    GAME_STATE_EDITBOX_ENTER = 5,
    GAME_STATE_EDITBOX = 6,
    GAME_STATE_RACE_ENTER = 7,
    GAME_STATE_RACE_LEAVE = 8,
    GAME_STATE_MENU_ENTER = 9,
    GAME_STATE_MENU_LEAVE = 10,
    GAME_STATE_MENU_START = 11,
    GAME_STATE_RACE_END = 13,
    GAME_STATE_LOBBY_START = 31,
};
constexpr int k_lGameStateCount = 32;

extern std::atomic<uint8_t> g_ucGameState;

// Waits (1 ms a poll) until the key of that scan code is up.
void fn_vWaitKeyRelease(uint8_t ucScanCode);
