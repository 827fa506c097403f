// gamebase/frame/framestate.cpp — the key-state array, the race-running flag
// and the game state (the frame time is base/data's frametime). Kept apart
// from the game core so the rooms below it read them without linking it.
#include "framestate.h"

#include "win32_kernel.h"

std::atomic<uint8_t> g_a_ucKeyState[256];
std::atomic<bool> g_bRaceRunning{false};
std::atomic<uint8_t> g_ucGameState{GAME_STATE_NONE};

void fn_vSetRaceRunning(bool bRunning) { g_bRaceRunning = bRunning; }

void fn_vSetKeyState(uint8_t ucScanCode, uint8_t ucValue) { g_a_ucKeyState[ucScanCode].store(ucValue); }

void fn_vClearKeyState()
{
    for (std::atomic<uint8_t>& ucState : g_a_ucKeyState)
        ucState.store(0, std::memory_order_relaxed);
}

void fn_vWaitKeyRelease(uint8_t ucScanCode)
{
    while (g_a_ucKeyState[ucScanCode].load(std::memory_order_acquire) != 0)
        Sleep(1);
}
