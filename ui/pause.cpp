// ui/pause.cpp — in-race keys and the pause menu.
#include "pause.h"
#include "ui_internal.h"

#include "dictionary.h"
#include "enginedll.h"
#include "framestate.h"
#include "hudelements.h"
#include "race.h"
#include "raceaudio.h"
#include "racescreen.h"
#include "racehud.h"
#include "hudrace.h"
#include "frametime.h"
#include "transitions.h"
#include "win32_kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Turns the key states into in-race actions and runs the pause menu. The handlers refresh one
// shared latch and then ask fn_bPressed, so a held key acts once and blocks the others until it is
// released. fn_vHandlePause moves the race between running, paused with the menu and paused
// without it; in the menu it rebuilds and draws the entries, runs the chosen one and resumes.
// fn_vSetRaceKeyDefaults has to run first, because zeroed key codes count as never pressed.
tdstRaceKeys g_stRaceKeys = {};

namespace {

// In the order of eRaceKey. Code 0 leaves a key unassigned, since fn_bDown reports it as up.
constexpr uint8_t k_a_ucDefaultKeys[E_RACE_KEY_COUNT] = {1, 0, 200, 208, 203, 205, 28, 62, 63, 61, 64, 65, 201, 209, 14, 60};
constexpr uint8_t k_a_ucArrowKeys[] = {200, 208, 203, 205};
constexpr int32_t k_lDefaultPauseFrame = 2000;
constexpr uint32_t k_ulMirrorAllowedOption = 1u << 3;
constexpr int32_t k_lDamageGroup = 12;

bool fn_bDown(uint8_t ucCode)
{
    return ucCode != 0 && g_a_ucKeyState[ucCode].load() != 0;
}

// The latch clears once no race key nor arrow key is down.
void fn_vUpdateLatch()
{
    if (!g_stRaceKeys.bLatch) return;
    // Disabled keys count here too: holding one keeps the latch set although it cannot act itself.
    for (uint8_t uc : g_stRaceKeys.a_ucCode)
        if (fn_bDown(uc)) return;
    for (uint8_t uc : k_a_ucArrowKeys)
        if (fn_bDown(uc)) return;
    g_stRaceKeys.bLatch = false;
}

// True once per press of an enabled key (the latch holds it until released).
bool fn_bPressed(eRaceKey eKey, int32_t lPlayer = 0)
{
    if (g_stRaceKeys.bLatch || !g_stRaceKeys.a_a_bEnabled[std::clamp(lPlayer, 0, 1)][eKey]) return false;
    if (!fn_bDown(g_stRaceKeys.a_ucCode[eKey])) return false;
    // A true result uses up the press, so a caller must act on it at once and test its other
    // conditions before calling.
    g_stRaceKeys.bLatch = true;
    return true;
}

// The entry functions run from fn_vRunPauseMenu after the pause flags are cleared and before
// fn_vResumeRace.
void fn_vEntryContinue()
{
    if (g_stHudRace.bResultsShown) fn_vClearGlobalMusicEvent();
    fn_vApplySoundOptions();
    fn_vRaceContinue();
}

void fn_vEntryRestart()
{
    fn_vRaceRestart();
    fn_vApplySoundOptions();
    if (g_stHudRace.bReplay) fn_vShowHud(false);
}

void fn_vEntryEndRace()
{
    fn_vUpdateRacersNitro();
    fn_vRaceEnd();
    fn_vApplySoundOptions();
    // Makes the fn_vResumeRace that follows leave the race stopped.
    g_stPause.bEndRequest = true;
}

void fn_vEntryReplay()
{
    fn_vRaceReplay();
    fn_vShowHud(false);
}

void fn_vAddEntry(const char* szKey, tdfn_vPauseEntry pfnEntry)
{
    // The menu has four lines; a fifth entry is dropped silently.
    if (g_stPause.lCount >= 4) return;
    std::snprintf(g_stPause.a_szEntryKey[g_stPause.lCount], sizeof g_stPause.a_szEntryKey[0], "%s", szKey);
    g_stPause.a_pfnEntry[g_stPause.lCount++] = pfnEntry;
}

// A dark, see-through box the pause texts stand out on.
void fn_vDrawDarkBox(int32_t l, int32_t t, int32_t r, int32_t b)
{
    tdstPoliceQuad stQuad{};
    stQuad.ulFlags = 2;
    stQuad.lTextureSlot = -1;
    const int32_t a_lX[4] = {l, r, r, l}, a_lY[4] = {t, t, b, b};
    for (int32_t c = 0; c < 4; ++c) stQuad.a_stCorner[c] = {a_lX[c], a_lY[c], 16, 16, 16, 180, 0.0f, 0.0f};
    fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
}

void fn_vDrawPauseMenu()
{
    const tdstRaceHudElements& E = g_stRaceHudElements;
    int32_t l = 0, t = 0, r = 0, b = 0;
    // A result of 0 means the rectangle was filled in; otherwise the box is left out.
    if (fn_vGetHudFrameRect(E.lPauseFrame, 0, &l, &t, &r, &b) == 0) {
        // The frame is sized for four lines of 16 pixels, so three entries end the box 16 pixels
        // higher.
        fn_vDrawDarkBox(l, t, r, b + 16 * g_stPause.lCount - 64);
        // The list is rebuilt each frame and may have become shorter than the selection.
        if (g_stPause.lSelected >= 0 && g_stPause.lSelected < g_stPause.lCount)
            fn_vDrawHudTextBox(E.a_lPauseEntries[g_stPause.lSelected], l, r, 2);
    }
    // The key lines stand over the race itself: white on a white car
    // would not read.
    if (fn_vGetHudFrameRect(E.lPauseKeysFrame, 0, &l, &t, &r, &b) == 0) fn_vDrawDarkBox(l, t, r, b);
    fn_vDrawHudText(E.lPauseTitle, 255.0f, 0);
    for (int32_t i = 0; i < g_stPause.lCount; ++i)
        fn_vDrawHudText(E.a_lPauseEntries[i], i == g_stPause.lSelected ? 255.0f : 128.0f, 0);
    for (int32_t lLine : E.a_lPauseKeyLines) fn_vDrawHudText(lLine, 200.0f, 0);
}

} // namespace

void fn_vSetRaceKeyDefaults()
{
    std::memcpy(g_stRaceKeys.a_ucCode, k_a_ucDefaultKeys, sizeof k_a_ucDefaultKeys);
    for (auto& a_b : g_stRaceKeys.a_a_bEnabled) {
        std::fill(std::begin(a_b), std::end(a_b), true);
        // The game mode must already be set when the defaults are loaded, or the watch keys stay
        // enabled in mode 1.
        if (g_stHudRace.lGameMode == 1) a_b[E_KEY_WATCH_AHEAD] = a_b[E_KEY_WATCH_BEHIND] = false;
    }
    g_stRaceKeys.bLatch = false;
}

void fn_vInitRaceHud()
{
    fn_vBindRaceHudElements();
    fn_vPrepareRaceStart();
}

void fn_vPrepareRaceStart()
{
    fn_vSetRaceKeyDefaults();
    fn_vStopHudFades();
    fn_vStartRaceIntro();
    // Tested before fn_vSetRaceRunning below, which would hide that the race had been stopped.
    if (!g_bRaceRunning) {
        if (g_stHudRace.bResultsShown) fn_vClearGlobalMusicEvent();
        fn_vApplySoundOptions();
    }
    fn_vSetRaceRunning(true);
    // A request left from before the start would otherwise pause the new race in its first
    // fn_vHandlePause.
    g_stPause.bPauseRequest = false;
    std::memset(g_stPause.a_lPauseValues, 0, sizeof g_stPause.a_lPauseValues);
}

// Pause, the HUD switches, the gearbox and the mirror stay enabled; fn_vSetRaceKeyDefaults enables
// the rest again.
void fn_vDisableRaceKeys()
{
    for (auto& a_b : g_stRaceKeys.a_a_bEnabled)
        for (eRaceKey e : {E_KEY_MENU_UP, E_KEY_MENU_DOWN, E_KEY_MENU_LEFT, E_KEY_MENU_RIGHT, E_KEY_MENU_CHOOSE,
                           E_KEY_WATCH_AHEAD, E_KEY_WATCH_BEHIND})
            a_b[e] = false;
}

// Looks at the whole key-state array, so keys without a race action count, and the latch is
// ignored.
bool fn_bAnyKeyDown()
{
    for (const auto& uc : g_a_ucKeyState)
        if (uc.load() != 0) return true;
    return false;
}

// Blocks the calling thread, so the key states have to be updated from elsewhere. Time is counted
// in whole sleeps: a limit of 250 gives up after 300 ms.
int32_t fn_lWaitAnyKey(int32_t lMilliseconds)
{
    for (int32_t lWaited = 0;; lWaited += 100) {
        if (fn_bAnyKeyDown()) return 1;
        if (lMilliseconds >= 0 && lWaited >= lMilliseconds) return 0;
        Sleep(100);
    }
}

void fn_vHandleHudSwitchKeys()
{
    fn_vUpdateLatch();
    if (g_stRaceKeys.bLatch) return;
    // Read directly, so this key works whatever the enable table says, and it has to set the latch
    // itself.
    if (fn_bDown(g_stRaceKeys.a_ucCode[E_KEY_GAPS])) {
        g_stRaceKeys.bLatch = true;
        g_stHudSwitches.bGaps = !g_stHudSwitches.bGaps;
    } else if (fn_bPressed(E_KEY_LAP_TIMES)) {
        g_stHudSwitches.bLapTimes = !g_stHudSwitches.bLapTimes;
    } else if (g_bHudOverlayToggle && fn_bPressed(E_KEY_HUD_OFF)) {
        g_bHudOverlay = !g_bHudOverlay ? 1 : 0;
    }
}

void fn_vHandleRaceViewKeys()
{
    fn_vUpdateLatch();
    if (fn_bPressed(E_KEY_GEARBOX)) fn_vToggleLocalGearbox();
    for (eRaceKey eKey : {E_KEY_WATCH_AHEAD, E_KEY_WATCH_BEHIND}) {
        // Once the race is over, only a network player can go on using the watch keys.
        if (g_stHudRace.bRaceOver && !g_stHudRace.bNetwork) continue;
        if (!fn_bPressed(eKey)) continue;
        // Positions count up from the leader, so ahead is -1.
        const int32_t lDirection = eKey == E_KEY_WATCH_AHEAD ? -1 : 1;
        if (g_stHudRace.bResultsShown) {
            fn_vPageRaceResults(lDirection);
        } else {
            fn_vWatchNeighbourRacer(lDirection);
            fn_vResetTransitionGroup(k_lDamageGroup);
            fn_vShowDamageAgain();
            // Takes the present damage as the reference from which fn_vDisplayHud measures the
            // next change.
            fn_vResetDamageWatch();
        }
    }
    if ((g_stHudRace.ulDisplayOptions & k_ulMirrorAllowedOption) && fn_bPressed(E_KEY_MIRROR))
        g_stHudSwitches.bMirror = !g_stHudSwitches.bMirror;
}

void fn_vHandlePause(int32_t)
{
    fn_vUpdateLatch();
    if (!g_stPause.bPaused && g_bRaceRunning) {
        if (fn_bPressed(E_KEY_PAUSE) || g_stPause.bPauseRequest) {
            // The request is cleared even when pausing is refused, so it isn't kept for later.
            g_stPause.bPauseRequest = false;
            if (!g_stHudRace.bPauseRefused) {
                g_stPause.bPaused = g_stPause.bMenu = true;
                g_stPause.lSelected = 0;
                fn_vPauseRace();
            }
        } else if (fn_bPressed(E_KEY_PAUSE_NO_MENU)) {
            for (auto& a_l : g_stPause.a_lPauseValues) a_l[0] = 0, a_l[1] = 3;
            g_stPause.bPaused = true;
            g_stPause.bMenu = false;
            fn_vPauseRace();
        }
        // The menu is first drawn on the next call. The pause key is still latched then, so the
        // same press cannot end a pause without menu.
        return;
    }
    if (!g_stPause.bPaused) return;
    if (g_stPause.bMenu) {
        fn_vRunPauseMenu();
    } else if (fn_bPressed(E_KEY_PAUSE) || fn_bPressed(E_KEY_PAUSE_NO_MENU)) {
        g_stPause.bPaused = false;
        std::memset(g_stPause.a_lPauseValues, 0, sizeof g_stPause.a_lPauseValues);
        fn_vResumeRace();
    }
}

void fn_vPauseRace()
{
    // A second call while stopped must not overwrite the saved frame delta.
    if (!g_bRaceRunning) return;
    // Restored by fn_vResumeRace, so the first frame back uses an ordinary step.
    g_stPause.lSavedFrameDelta = g_lFrameDelta > 0 ? g_lFrameDelta : k_lDefaultPauseFrame;
    fn_vSetRaceRunning(false);
    fn_vSetRaceVolumeLines(0);
    if (g_stInputOps.p_fn_lStopAllFF) g_stInputOps.p_fn_lStopAllFF();
}

void fn_vResumeRace()
{
    // An entry may already have set the race running; then nothing is left to resume.
    if (g_bRaceRunning) return;
    fn_vSetFrameDelta(g_stPause.lSavedFrameDelta > 0 ? g_stPause.lSavedFrameDelta : k_lDefaultPauseFrame);
    // After an end request the race stays stopped, but sounds and force feedback still come back.
    if (!g_stPause.bEndRequest) fn_vSetRaceRunning(true);
    g_stPause.bPauseRequest = false;
    fn_vResumeGameSounds();
    if (g_stInputOps.p_fn_lStartAllFF) g_stInputOps.p_fn_lStartAllFF();
}

bool fn_bRaceRunning()
{
    return g_bRaceRunning;
}

void fn_vRequestPause()
{
    g_stPause.bPauseRequest = true;
}

// Sets the flags only; unlike fn_vPauseRace it neither stops the race nor saves the frame delta.
void fn_vSetPauseState(bool bPaused, bool bMenu)
{
    g_stPause.bPaused = bPaused;
    g_stPause.bMenu = bMenu;
}

void fn_vBuildPauseEntries()
{
    g_stPause.lCount = 0;
    const tdstHudRaceState& R = g_stHudRace;
    // The order of the tests matters: a replay comes before a network race, and both come before
    // the game mode.
    if (R.bReplay) {
        fn_vAddEntry("CREPL", fn_vEntryContinue);
        fn_vAddEntry("RREPL", fn_vEntryRestart);
        fn_vAddEntry("EREPL", fn_vEntryEndRace);
    } else if (R.bNetwork) {
        fn_vAddEntry("CONTI", fn_vEntryContinue);
        fn_vAddEntry(R.bInSession ? "NEXTR" : "QUITR", fn_vEntryEndRace);
        if (R.bMaster && R.bNetworkRestartAllowed) fn_vAddEntry("RESTR", fn_vEntryRestart);
    } else if (R.lGameMode == 3) {
        fn_vAddEntry("CONTI", fn_vEntryContinue);
        fn_vAddEntry("RETRY", fn_vEntryRestart);
        fn_vAddEntry(R.bNextRaceOpen ? "NEXTR" : "QUITR", fn_vEntryEndRace);
        if (R.bRecorded) fn_vAddEntry("REPLY", fn_vEntryReplay);
    } else if (R.lGameMode == 1) {
        fn_vAddEntry("CONTI", fn_vEntryContinue);
        fn_vAddEntry("RESTR", fn_vEntryRestart);
        fn_vAddEntry("ERACE", fn_vEntryEndRace);
    } else {
        fn_vAddEntry("CONTI", fn_vEntryContinue);
        fn_vAddEntry("RESTR", fn_vEntryRestart);
        fn_vAddEntry("ERACE", fn_vEntryEndRace);
        if (R.bRecorded) fn_vAddEntry("REPLY", fn_vEntryReplay);
    }
    const tdstRaceHudElements& E = g_stRaceHudElements;
    std::snprintf(fn_pGetHudTextBuffer(E.lPauseTitle, 0), k_lHudNameSize, "%s",
                  fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", "PAUSE"));
    for (int32_t i = 0; i < g_stPause.lCount; ++i)
        std::snprintf(fn_pGetHudTextBuffer(E.a_lPauseEntries[i], 0), k_lHudNameSize, "%s",
                      fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", g_stPause.a_szEntryKey[i]));
    // A player who paused to find a key finds it here.
    static const char* const k_a_szKeyLines[4] = {"KEYS0", "KEYS1", "KEYS2", "KEYS3"};
    for (int32_t i = 0; i < 4; ++i)
        if (E.a_lPauseKeyLines[i] >= 0)
            std::snprintf(fn_pGetHudTextBuffer(E.a_lPauseKeyLines[i], 0), k_lHudNameSize, "%s",
                          fn_szGetDictionnaryText(&g_stGameDictionnary, "HABIL", k_a_szKeyLines[i]));
}

void fn_vRunPauseMenu()
{
    fn_vBuildPauseEntries();
    fn_vDrawPauseMenu();
    if (g_stPause.lCount <= 0) return;
    if (fn_bPressed(E_KEY_MENU_UP)) {
        // Wraps at both ends: with three entries, up from 0 goes to 2 and down from 2 goes to 0.
        g_stPause.lSelected = g_stPause.lSelected <= 0 ? g_stPause.lCount - 1 : g_stPause.lSelected - 1;
    } else if (fn_bPressed(E_KEY_MENU_DOWN)) {
        g_stPause.lSelected = g_stPause.lSelected >= g_stPause.lCount - 1 ? 0 : g_stPause.lSelected + 1;
    } else if (fn_bPressed(E_KEY_MENU_CHOOSE)) {
        // Copied before the entry runs, since the entry may change g_stPause. The clamp covers a
        // list that has become shorter.
        const tdfn_vPauseEntry pfnEntry = g_stPause.a_pfnEntry[std::clamp(g_stPause.lSelected, 0, g_stPause.lCount - 1)];
        g_stPause.bPaused = g_stPause.bMenu = false;
        if (pfnEntry) pfnEntry();
        fn_vResumeRace();
    }
}

void fn_vUpdateRacersNitro()
{
    const int32_t lCount = std::clamp(g_stHudRace.lRacerCount, 0, k_lHudRaceMaxRacers);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstHudRacerNitro& st = g_stHudRace.a_stNitro[i];
        if (g_stHudRace.bNetwork && !st.bLocal) {
            // A remote racer's reserve is reduced by the nitro used rather than read from the car.
            st.lReserve = std::max(st.lReserve - st.lNitroUse, 0);
        } else if (g_stHudRace.lGameMode == 3 && st.bRetired) {
            st.lReserve = st.lStoredReserve;
        } else {
            // The car's nitro is 16.16, and its fraction is dropped: 3.5 leaves 3.
            st.lReserve = st.lCarNitro >> 16;
        }
    }
}

void fn_vClearPauseAndKeys()
{
    // All key codes become 0, so no race key reacts until the defaults are loaded again.
    g_stRaceKeys = tdstRaceKeys{};
    g_stPause = tdstPauseState{};
}
