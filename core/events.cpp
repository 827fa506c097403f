// core/events.cpp — key state, event rings and the shared flags.
#include "events.h"
#include "core_internal.h"
#include "gamethread.h"
#include "menudll.h"
#include "host_backend.h"
#include "win32.h"

std::atomic<uint8_t> g_ucLastKeyScanCode{0};
tdstMenuCursorPos g_stMenuCursorPos;
std::atomic<bool> g_bWindowHasFocus{false};
std::atomic<bool> g_bGameThreadPaused{false};
std::atomic<bool> g_bDisplayBusy{false};
std::atomic<uint8_t> g_bGameThreadReady{0};
std::atomic<bool> g_bMenuFrameShown{false};
HANDLE g_hSemAffichage = nullptr;

namespace {

// One slot always stays free, so a full ring holds 19 events.
template <typename T>
struct tdstEventRing {
    T a_tEntries[k_lEventRingSize];
    std::atomic<int32_t> lWrite{0}; // written by the window thread only
    std::atomic<int32_t> lRead{0};  // written by the game thread only

    static int32_t fn_lNext(int32_t lPosition) { return lPosition + 1 == k_lEventRingSize ? 0 : lPosition + 1; }

    void fn_vPush(const T& tEntry)
    {
        const int32_t lNext = fn_lNext(lWrite.load(std::memory_order_relaxed));
        if (lNext == lRead.load(std::memory_order_acquire))
            return; // full: the new event is dropped
        a_tEntries[lNext] = tEntry;
        lWrite.store(lNext, std::memory_order_release);
    }

    const T* fn_p_tPop()
    {
        const int32_t lRead0 = lRead.load(std::memory_order_relaxed);
        if (lRead0 == lWrite.load(std::memory_order_acquire))
            return nullptr;
        const int32_t lNext = fn_lNext(lRead0);
        lRead.store(lNext, std::memory_order_release);
        return &a_tEntries[lNext];
    }

    // The reader drops what is pending; only the writer's own thread (or a
    // start-up with no game thread yet) moves the write position.
    void fn_vDrop() { lRead.store(lWrite.load(std::memory_order_acquire), std::memory_order_release); }
    void fn_vRestart()
    {
        lWrite.store(0, std::memory_order_release);
        lRead.store(0, std::memory_order_release);
    }
};

// The menus repeat a held key themselves, as desktop toolkits do, and take
// no repeat from the host: a press acts once, and a key held past the delay
// acts again at the rate. Held is the host's word, counted from the host's
// press and only as far as the host has taken its input in, so a busy
// machine that hands the game a release late adds no repeat.
// Only the arrows and typed characters repeat, never Enter or Escape.
constexpr uint32_t k_ulMenuRepeatDelayMs = 400;
constexpr uint32_t k_ulMenuRepeatPeriodMs = 80;   // 12.5 a second

struct tdstMenuRepeat {
    bool bActive = false;
    tdstKeyEvent stEvent{};
    uint8_t ucHostCode = 0;   // scan code, +0x80 when extended
    uint32_t ulDownMs = 0;    // the host's press
    uint32_t ulNextMs = 0;    // the next repeat, on the same clock
};
tdstMenuRepeat s_stMenuRepeat;   // the game thread's

void fn_vStopMenuKeyRepeat()
{
    s_stMenuRepeat = {};
}

tdstEventRing<uint32_t> g_a_ulMouseEvents;
tdstEventRing<tdstKeyEvent> g_a_stKeyEvents;

} // namespace

uint32_t fn_ulKeyboardCode(intptr_t lParam)
{
    const uint32_t ulScan = (static_cast<uint32_t>(lParam) >> 16) & 0xFF;
    const bool bExtended = (static_cast<uint32_t>(lParam) >> 24) & 1;
    if (ulScan == 0x45 && !bExtended)
        return 0xA0;
    return (ulScan & 0x7F) | (bExtended ? 0x80 : 0);
}

// The game thread asks for a reset with the write position at 0 only where
// the window thread is not writing (start-up); otherwise it drops what is
// pending, so the window thread stays the ring's only writer.
void fn_vResetMouseEvents(bool bReset)
{
    (void)bReset;
    g_a_ulMouseEvents.fn_vDrop();
}

void fn_vPushMouseEvent(uint32_t ulMessage)
{
    g_a_ulMouseEvents.fn_vPush(ulMessage);
}

uint32_t fn_ulPopMouseEvent()
{
    const uint32_t* p_ulMessage = g_a_ulMouseEvents.fn_p_tPop();
    return p_ulMessage ? *p_ulMessage : 0;
}

void fn_vFlushKeyEvents(bool bReset)
{
    (void)bReset;
    g_a_stKeyEvents.fn_vDrop();
    fn_vStopMenuKeyRepeat();
}

void fn_vPushKeyEvent(uint32_t ulKey, uint32_t ulCode, uint32_t ulCharacter)
{
    g_a_stKeyEvents.fn_vPush(tdstKeyEvent{ulKey, ulCode, ulCharacter});
}

const tdstKeyEvent* fn_p_stPopKeyEvent()
{
    return g_a_stKeyEvents.fn_p_tPop();
}

void fn_vDispatchMouseEvents()
{
    while (uint32_t ulMessage = fn_ulPopMouseEvent()) {
        if (g_ucGameState != GAME_STATE_MENU || !g_bMenuFrameShown)
            continue;
        const int32_t lX = static_cast<int16_t>(g_stMenuCursorPos.x.load());
        const int32_t lY = static_cast<int16_t>(g_stMenuCursorPos.y.load());
        if (ulMessage == WM_LBUTTONDOWN)
            Menu_fn_vProcessButtonDownMessage(lX, lY, 1);
        else if (ulMessage == WM_LBUTTONUP)
            Menu_fn_vProcessButtonUpMessage(lX, lY, 1);
    }
}

namespace {

bool fn_bRepeats(const tdstKeyEvent& stEvent)
{
    if (stEvent.ulCharacter) return stEvent.ulKey != 0x0D && stEvent.ulKey != 0x1B;
    switch (stEvent.ulCode) {
    case 0x48: case 0xC8: case 0x50: case 0xD0: case 0x4B: case 0xCB: case 0x4D: case 0xCD: return true;
    default: return false;
    }
}

void fn_vDispatchKeyEvent(const tdstKeyEvent& stEvent)
{
    const uint8_t ucState = g_ucGameState;
    if (ucState == GAME_STATE_MENU) {
        if (stEvent.ulCharacter)
            return;
        int32_t a_lMessage[9] = {};
        a_lMessage[8] = static_cast<int32_t>(stEvent.ulCode);
        Menu_fn_vProcessInputMessages(a_lMessage);
    } else if (ucState == GAME_STATE_EDITBOX) {
        if (stEvent.ulCharacter)
            Menu_fn_vProcessKeyInEditBox(static_cast<int32_t>(stEvent.ulKey), 1);
        else if (stEvent.ulCode != k_ulKeyCodeReleaseEnterSpace)
            Menu_fn_vProcessKeyInEditBox(static_cast<int32_t>(stEvent.ulKey), 0);
    }
}

} // namespace

void fn_vDispatchKeyEvents()
{
    const uint8_t ucState = g_ucGameState;
    const bool bMenus = ucState == GAME_STATE_MENU || ucState == GAME_STATE_EDITBOX;
    while (const tdstKeyEvent* p_stEvent = fn_p_stPopKeyEvent()) {
        const tdstKeyEvent stEvent = *p_stEvent;
        // A press the menus take ends the repeat, or starts its own; a key
        // let go (Enter or Space) and a character outside a box do neither.
        const bool bTaken = ucState == GAME_STATE_EDITBOX || (ucState == GAME_STATE_MENU && !stEvent.ulCharacter);
        if (!bMenus) {
            s_stMenuRepeat.bActive = false;
        } else if (bTaken && stEvent.ulCode != k_ulKeyCodeReleaseEnterSpace) {
            tdstMenuRepeat& st = s_stMenuRepeat;
            st = {};
            st.ucHostCode = static_cast<uint8_t>(stEvent.ulCode);
            DWORD ulDownMs = 0;
            st.bActive = fn_bRepeats(stEvent) && w32::fn_bHostKeyDown(st.ucHostCode, ulDownMs);
            st.stEvent = stEvent;
            st.ulDownMs = ulDownMs;
            st.ulNextMs = ulDownMs + k_ulMenuRepeatDelayMs;
        }
        fn_vDispatchKeyEvent(stEvent);
    }
    tdstMenuRepeat& st = s_stMenuRepeat;
    if (!st.bActive) return;
    DWORD ulDownMs = 0;
    if (!bMenus || !w32::fn_bHostKeyDown(st.ucHostCode, ulDownMs) || ulDownMs != st.ulDownMs) {
        st.bActive = false;
        return;
    }
    // Compared as differences: the millisecond clock may wrap.
    const uint32_t ulNow = timeGetTime();
    if (static_cast<int32_t>(ulNow - st.ulNextMs) < 0 ||
        static_cast<int32_t>(w32::fn_ulHostInputTakenMs() - st.ulNextMs) < 0)
        return;
    // One repeat a frame at most, however late the frame: the rate holds.
    do st.ulNextMs += k_ulMenuRepeatPeriodMs;
    while (static_cast<int32_t>(ulNow - st.ulNextMs) >= 0);
    fn_vDispatchKeyEvent(st.stEvent);
}

void fn_vKeyReleased(uint8_t ucScanCode)
{
    g_ucLastKeyScanCode.store(0);
    fn_vSetKeyState(ucScanCode, 0);
}

void fn_vClearKeyStates()
{
    fn_vClearKeyState();
}

void fn_vRestartEventRings()
{
    g_a_ulMouseEvents.fn_vRestart();
    g_a_stKeyEvents.fn_vRestart();
    fn_vStopMenuKeyRepeat();
}

void fn_vClearEvents()
{
    fn_vRestartEventRings();
    fn_vClearKeyStates();
    g_ucLastKeyScanCode = 0;
    g_stMenuCursorPos.x = 0;
    g_stMenuCursorPos.y = 0;
    g_bWindowHasFocus = false;
    g_bGameThreadPaused = false;
    g_bDisplayBusy = false;
    g_bGameThreadReady = 0;
    fn_vSetRaceRunning(false);
    g_bMenuFrameShown = false;
    g_hSemAffichage = nullptr;
}
