// core/events.h — what the window thread hands the game thread: the key
// state array (declared with the frame state, framestate.h), the mouse and
// key event rings, and the flags the two threads share. Each ring has one writer (the window thread) and one reader (the
// game thread); its positions are atomics, so no lock is needed.
#pragma once
#include "framestate.h"
#include "win32_types.h"

#include <atomic>
#include <cstdint>

extern std::atomic<uint8_t> g_ucLastKeyScanCode;  // 0 after any release
// The same two as the race's keys read them: the keys held in a race and
// the last one pressed.
inline std::atomic<uint8_t> (&g_a_ucRaceKeys)[256] = g_a_ucKeyState;
inline std::atomic<uint8_t>& g_ucLastKey = g_ucLastKeyScanCode;

struct tdstMenuCursorPos {
    std::atomic<int32_t> x;
    std::atomic<int32_t> y;
};
extern tdstMenuCursorPos g_stMenuCursorPos;

extern std::atomic<bool> g_bWindowHasFocus;
extern std::atomic<bool> g_bGameThreadPaused;
extern std::atomic<bool> g_bDisplayBusy;
extern std::atomic<uint8_t> g_bGameThreadReady;
extern std::atomic<bool> g_bMenuFrameShown;

// "SEM_AFFICHAGE": orders the window thread's pause of the game thread
// against the game thread's menu drawing.
extern HANDLE g_hSemAffichage;

constexpr int32_t k_lEventRingSize = 20;

struct tdstKeyEvent {
    uint32_t ulKey;       // virtual-key code, or the character of a character message
    uint32_t ulCode;      // keyboard code
    uint32_t ulCharacter; // 1 for a character message
};

// The keyboard code of a key-down from its message lParam: the scan code
// with bit 7 cleared, 0x80 added for an extended key; Pause gives 0xA0.
uint32_t fn_ulKeyboardCode(intptr_t lParam);
constexpr uint32_t k_ulKeyCodeReleaseEnterSpace = 0xEF;

// Mouse ring: window message numbers.
void fn_vResetMouseEvents(bool bReset);
void fn_vPushMouseEvent(uint32_t ulMessage);
uint32_t fn_ulPopMouseEvent(); // 0 when empty

// Key ring.
void fn_vFlushKeyEvents(bool bReset);
void fn_vPushKeyEvent(uint32_t ulKey, uint32_t ulCode, uint32_t ulCharacter);
// The event, valid until the window thread writes that slot again; null when empty.
const tdstKeyEvent* fn_p_stPopKeyEvent();

// Game thread: every pending event to the menu engine, by game state
// (mouse clicks in the menu state once a menu frame was shown; keys in the
// menu and edit-box states); the rest is dropped. The window thread pushes
// no auto-repeat: an arrow or a typed character still held 400 ms after its
// press acts again every 80 ms while it stays held (at most once a call),
// until another key is pressed or the menus are left.
void fn_vDispatchMouseEvents();
void fn_vDispatchKeyEvents();

// `g_ucLastKeyScanCode` := 0 and the key's state entry := 0.
void fn_vKeyReleased(uint8_t ucScanCode);
void fn_vClearKeyStates();

// Empties both rings with their positions at 0: start-up only, before the
// game thread exists.
void fn_vRestartEventRings();
