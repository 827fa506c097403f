// gamebase/frame/framestate.cpp — the key-state array, the race-running flag
// and the game state (the frame time is base/data's frametime). Kept apart
// from the game core so the rooms below it read them without linking it.
#include "framestate.h"

#include "win32_kernel.h"

#include <mutex>

std::atomic<uint8_t> g_a_ucKeyState[256];
std::atomic<bool> g_bRaceRunning{false};
std::atomic<uint8_t> g_ucGameState{GAME_STATE_NONE};

void fn_vSetRaceRunning(bool bRunning) { g_bRaceRunning = bRunning; }

namespace {

// What the window thread and the game thread's steps share of each key,
// under the lock: down on the keyboard, not yet seen by a step, let go
// while unseen (its release waits for the step after the one that sees it).
struct tdstKeyLatch {
    std::mutex mutex;
    bool a_bHeld[256] = {};
    bool a_bUnseen[256] = {};
    bool a_bReleaseLate[256] = {};
};

tdstKeyLatch& fn_stLatch()
{
    static tdstKeyLatch s_stLatch;
    return s_stLatch;
}

} // namespace

void fn_vSetKeyState(uint8_t ucScanCode, uint8_t ucValue)
{
    tdstKeyLatch& st = fn_stLatch();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.a_bHeld[ucScanCode] = ucValue != 0;
    if (ucValue != 0) {
        st.a_bUnseen[ucScanCode] = true;
        st.a_bReleaseLate[ucScanCode] = false;
        g_a_ucKeyState[ucScanCode].store(ucValue);
    } else if (st.a_bUnseen[ucScanCode] && g_a_ucKeyState[ucScanCode].load() != 0) {
        st.a_bReleaseLate[ucScanCode] = true;
    } else {
        g_a_ucKeyState[ucScanCode].store(0);
    }
}

void fn_vStepKeyStates()
{
    tdstKeyLatch& st = fn_stLatch();
    std::lock_guard<std::mutex> lock(st.mutex);
    for (int i = 0; i < 256; ++i) {
        if (st.a_bReleaseLate[i] && !st.a_bUnseen[i]) {
            st.a_bReleaseLate[i] = false;
            g_a_ucKeyState[i].store(0);
        }
        st.a_bUnseen[i] = false;
    }
}

void fn_vClearKeyState()
{
    tdstKeyLatch& st = fn_stLatch();
    std::lock_guard<std::mutex> lock(st.mutex);
    for (int i = 0; i < 256; ++i) {
        st.a_bHeld[i] = st.a_bUnseen[i] = st.a_bReleaseLate[i] = false;
        g_a_ucKeyState[i].store(0, std::memory_order_relaxed);
    }
}

bool fn_bKeyHeldNow(uint8_t ucScanCode)
{
    tdstKeyLatch& st = fn_stLatch();
    std::lock_guard<std::mutex> lock(st.mutex);
    return st.a_bHeld[ucScanCode];
}

// The keyboard itself, not the frames' view: a tap's late release comes only
// with the next step, which this wait holds up.
void fn_vWaitKeyRelease(uint8_t ucScanCode)
{
    while (fn_bKeyHeldNow(ucScanCode))
        Sleep(1);
}
