// core/menurequests.cpp — the dispatcher of the menus' requests. The speaker
// and volume tests advance from sound end callbacks on the sound threads,
// so their marks and steps are atomics; the game-to-menu queue they post to
// is locked by the library.
#include "menurequests.h"
#include "menustates.h"
#include "menuviews.h"
#include "menudata.h"

#include "race.h"
#include "raceaudio.h"
#include "racetables.h"
#include "datapath.h"
#include "enginedll.h"
#include "gamethread.h"
#include "menudll.h"
#include "menusettings.h"
#include "netkqserver.h"
#include "netmenusession.h"
#include "options.h"
#include "sound3d.h"
#include "texset.h"
#include "win32_file.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the records the menus post into calls on the race, view, network, settings and sound code,
// and posts answers back to the menus. A record goes first through the switch of
// fn_vHandleMenuRequest, then to the network codes and last to the sound codes, where an unknown
// code has no effect. The speaker and volume tests outlast the request that starts them: each goes
// on from an end callback and keeps its place in the atomics below. fn_vClearMenuRequests puts
// those back to idle.
std::atomic<bool> s_bSpeakerTestRunning{false};
// Counts the speaker sounds that have ended since the test began; 0 means the opening sound is
// still to end.
std::atomic<int32_t> s_lSpeakerStep{0};
// Chosen when a test starts and read by each end callback: false runs the two-speaker sequence,
// true the table of steps.
std::atomic<bool> s_bFourSpeakers{false};
// True from the volume test's car sound until its end callback, so that a repeated request 100313
// does not stack the sounds.
std::atomic<bool> s_bVolumeTestSounding{false};

constexpr int32_t k_lLampCode = 100322;

// A menu event (resolved by the menu sound load) on an object in one of the
// game's sound types (0 for none); an event the load did not resolve is
// not requested.
void fn_vRequestMenuSound(int32_t lEvent, int32_t lObject, int32_t lType, SND_tdpfnEndCallback pfnEnd)
{
    // The range test has to come before the lookup, since lEvent can be a number taken straight
    // from a menu record, as in request 100304.
    if (lEvent < 0 || lEvent >= k_lMaxResolvedMenuSounds || !g_a_p_stMenuSoundEvents[lEvent]) return;
    SND_fn_lRequestEventOnObject(lObject, lType, g_a_p_stMenuSoundEvents[lEvent], 0, pfnEnd);
}

void fn_vLamp(int32_t lLamp, int32_t lOn)
{
    fn_vPostGameToMenu(k_lLampCode, lLamp, lOn, true);
}

// Declared ahead because the two functions need each other: fn_vPlaySpeaker names this one as its
// end callback, and this one calls fn_vPlaySpeaker for the next speaker.
void fn_vSpeakerTestEnd(uintptr_t);

void fn_vPlaySpeaker(int32_t lEvent, int32_t lSpeaker)
{
    // Each speaker is a sound object of its own, counted up from SNDOBJ_SPEAKER, so speaker 3
    // sounds on SNDOBJ_SPEAKER + 3. The callback is what moves the test on.
    fn_vRequestMenuSound(lEvent, SNDOBJ_SPEAKER + lSpeaker, g_lSndTypeSpeaker, fn_vSpeakerTestEnd);
}

// Four speakers: each step switches the former lamp off and sounds the next
// speaker with its lamp.
struct tdstSpeakerStep {
    int32_t lLampOff, lSpeaker, lLampOn;
};
// Speaker 3 and lamp 1001475 are started by fn_vStartSpeakerTest, so the first row puts out that
// lamp and each later row the one lit before it. The speakers sound in the order 3, 2, 5, 4.
constexpr tdstSpeakerStep k_a_stFourSpeakerSteps[] = {
    {1001475, 2, 1001477},
    {1001477, 5, 1001478},
    {1001478, 4, 1001476},
};

// Runs when a speaker sound ends and does the next step. With two speakers, step 0 moves the light
// from lamp 1001473 to 1001474 and sounds speaker 0, and step 1 ends the test. With four, steps 0
// to 2 come from the table and step 3 ends it.
void fn_vSpeakerTestEnd(uintptr_t)
{
    // fetch_add returns the value before the increment, so the end of the opening sound gives step
    // 0.
    const int32_t lStep = s_lSpeakerStep.fetch_add(1);
    if (!s_bFourSpeakers) {
        if (lStep == 0) {
            fn_vLamp(1001473, 0);
            fn_vPlaySpeaker(60, 0);
            fn_vLamp(1001474, 1);
        } else {
            fn_vLamp(1001474, 0);
            s_bSpeakerTestRunning = false;
        }
        return;
    }
    if (lStep < 3) {
        const tdstSpeakerStep& stStep = k_a_stFourSpeakerSteps[lStep];
        fn_vLamp(stStep.lLampOff, 0);
        SND_fn_vUpdateSound3D();
        fn_vPlaySpeaker(61, stStep.lSpeaker);
        SND_fn_vUpdateSound3D();
        fn_vLamp(stStep.lLampOn, 1);
        SND_fn_vUpdateSound3D();
    } else {
        fn_vLamp(1001476, 0);
        SND_fn_vUpdateSound3D();
        fn_vPostGameToMenu(100325);
        SND_fn_vUpdateSound3D();
        // Cleared last, once the lamp is out and the closing message is posted: from here a new
        // test may start and reset the step count.
        s_bSpeakerTestRunning = false;
    }
}

void fn_vStartSpeakerTest(int32_t lKind)
{
    // Other kinds are turned away before the running mark is taken, so they cannot block a later
    // test.
    if (lKind != 0 && lKind != 1) return;
    bool bIdle = false;
    // Tests and sets the mark in one operation: a request that comes while a test runs is dropped
    // and cannot reset the step count under it.
    if (!s_bSpeakerTestRunning.compare_exchange_strong(bIdle, true)) return;
    // The step and the speaker count must be set before the first sound is requested, because its
    // end callback reads both, possibly on another thread.
    s_lSpeakerStep = 0;
    s_bFourSpeakers = lKind == 1;
    if (lKind == 0) {
        fn_vLamp(1001473, 1);
        fn_vPlaySpeaker(60, 1);
    } else {
        fn_vLamp(1001475, 1);
        SND_fn_vUpdateSound3D();
        fn_vPostGameToMenu(100324);
        SND_fn_vUpdateSound3D();
        fn_vPlaySpeaker(61, 3);
        SND_fn_vUpdateSound3D();
    }
}

void fn_vVolumeTestEnd(uintptr_t)
{
    s_bVolumeTestSounding = false;
}

// "%sKVX\DLL\SND_KVX.INI" and the section of the current sound driver.
void fn_vSoundIniPath(char* szPath, size_t ulSize)
{
    // Nothing is put between the folder and KVX, so g_szInstallDir has to end in a backslash.
    std::snprintf(szPath, ulSize, "%sKVX\\DLL\\SND_KVX.INI", g_szInstallDir);
}
const char* fn_szSoundIniSection()
{
    // The section follows the driver in use now, so the 3D and 2D drivers each keep their own
    // voice count.
    return fn_bIsSound3DDriver() ? "Directx3D Options" : "Directx2D Options";
}

void fn_vWriteVoiceLevel(int32_t lLevel)
{
    if (lLevel < 0 || lLevel > 2) return;
    char szPath[600], szValue[16];
    fn_vSoundIniPath(szPath, sizeof szPath);
    // Levels 0, 1 and 2 are stored as 8, 12 and 16 voices; fn_vAnswerVoiceLevel compares against
    // the same numbers.
    std::snprintf(szValue, sizeof szValue, "%ld", long(8 + 4 * lLevel));
    WritePrivateProfileStringA(fn_szSoundIniSection(), "Nb Voices", szValue, szPath);
}

// Answers only when the stored count reaches the asked level, handing lValue back as it came. With
// 12 voices stored, levels 0 and 1 are answered and level 2 gets no message.
void fn_vAnswerVoiceLevel(int32_t lLevel, int32_t lValue)
{
    char szPath[600], szVoices[11] = "";
    fn_vSoundIniPath(szPath, sizeof szPath);
    // A missing file or key reads as 16, so all three levels are answered until a smaller count is
    // written.
    GetPrivateProfileStringA(fn_szSoundIniSection(), "Nb Voices", "16", szVoices, sizeof szVoices, szPath);
    const long lVoices = std::strtol(szVoices, nullptr, 10);
    if (lLevel == 0 || (lLevel == 1 && lVoices >= 12) || (lLevel == 2 && lVoices >= 16))
        fn_vPostGameToMenu(100323, lValue);
}

// The menu asks about one kind of speakers at a time. Only a match is answered; a configuration
// that cannot be read is treated like a mismatch, with no message.
void fn_vAnswerSpeakerConfig(int32_t lAsked, int32_t lValue)
{
    int32_t lConfig = 0, lSecond = 0;
    if (fn_bGetSpeakerConfiguration(&lConfig, &lSecond) && fn_bSpeakerKindMatches(lConfig, lAsked))
        fn_vPostGameToMenu(100320, lValue);
}


// lLine 0 is music, 1 the car, 2 the effects, and bMute picks the mute fields instead of the
// volumes. Another line stores nothing, but the options are applied in every case.
void fn_vStoreVolume(int32_t lLine, int32_t lValue, bool bMute)
{
    tdstMenuSettings* p_stMenu = g_p_stMenuSettings;
    if (p_stMenu) {
        int32_t* a_p_lVolume[3] = {&p_stMenu->lMusicVolume, &p_stMenu->lCarVolume, &p_stMenu->lEffectsVolume};
        int32_t* a_p_lMute[3] = {&p_stMenu->lMusicMuted, &p_stMenu->lCarMuted, &p_stMenu->lEffectsMuted};
        // The index binds before the star: the chosen row is indexed first, then the value is
        // written through the pointer found there.
        if (lLine >= 0 && lLine <= 2) *(bMute ? a_p_lMute : a_p_lVolume)[lLine] = lValue;
    }
    fn_vApplySoundOptions();
}

int32_t fn_lConnectionKind()
{
    // Missing settings count as kind 0, which fn_vApplyMenuResults treats as play outside the
    // network.
    return g_p_stMenuSettings ? g_p_stMenuSettings->ucConnectionKind : 0;
}

// The network menus' codes; false when the code is not one of them.
bool fn_bHandleNetMenuRequest(const tdstMenuRequest& stRequest)
{
    const int32_t lInt8 = fn_lGetMenuRequestInt(stRequest, 8);
    const int32_t lKind = fn_lConnectionKind();
    switch (stRequest.lCode) {
    case 100012:
        // Values other than 3 and 4 do nothing, yet the code still counts as handled and does not
        // go on to the sound requests.
        if (lInt8 == 3) NetKQServer_ApplyCarRecords();
        else if (lInt8 == 4) NetKQServer_IgnoreRequest();
        return true;
    case 100108: NetMenu_ApplyRaceSettings(0, nullptr); return true;
    case 100122: NetMenu_JoinFirstSession(); return true;
    case 100123: NetMenu_ShowModemSpeed(); return true;
    case 100200:
    case 100201:
    case 100202: NetMenu_ChooseConnection(stRequest.lCode, -1); return true;
    case 100203: NetMenu_StartKQSession(); return true;
    case 100204: NetMenu_ChooseCreateSession(); return true;
    case 100205: NetMenu_HostSession(); return true;
    case 100206: NetMenuJoinSession(); return true;
    case 100207: NetMenu_LeaveSession(); return true;
    case 100211: NetMenu_KickPlayer(); return true;
    case 100212: NetMenu_SendChat(); return true;
    case 100213:
    case 100214: NetMenu_Nothing(); return true;
    // Kinds 0 and 5 leave the polling alone, here and in 100216, but the code is still reported as
    // handled.
    case 100215: if (lKind != 0 && lKind != 5) NetMenu_SetSessionPolling(1); return true;
    case 100216: if (lKind != 0 && lKind != 5) NetMenu_SetSessionPolling(0); return true;
    case 100217: NetMenu_SetPlayerListRefresh(0); return true;
    case 100218: NetMenu_SetPlayerListRefresh(1); return true;
    case 100220:
        if (lInt8 == 1) NetMenu_SetReady();
        else if (lInt8 == 0) NetMenu_ClearReady(0);
        return true;
    case 100221: NetMenu_CloseNetwork(); return true;
    case 100223: NetMenu_RechooseConnection(); return true;
    case 100224: {
        char szText[256];
        fn_vGetMenuRequestText(stRequest, 8, szText, sizeof szText);
        NetMenu_ApplyRaceSettings(1, szText);
        return true;
    }
    case 100225: NetKQServer_SendSettingChange(&stRequest); return true;
    case 100227: NetMenu_JoinInternetSession(); return true;
    case 100228: NetMenu_QuitGame(); return true;
    case 100229: NetMenu_ResetLobbyLaunch(); return true;
    case 101000: NetMenu_CopyPlayerName(); return true;
    default: return false;
    }
}

void fn_vHandleSoundRequest(const tdstMenuRequest& stRequest)
{
    const int32_t lFirst = stRequest.lArgument;
    const int32_t lInt8 = fn_lGetMenuRequestInt(stRequest, 8);
    switch (stRequest.lCode) {
    case 100301: fn_vStoreVolume(lFirst, lInt8, false); break;
    case 100303: fn_vStoreVolume(lFirst, lInt8, true); break;
    case 100304:
        if (lInt8 == 1 && g_bSndMusicAllowed) {
            // The id holds the bank in the high 16 bits and the event in the low 16: bank 2 with
            // event 5 gives 0x20005. A number outside the loaded events leaves the former id in
            // place.
            if (lFirst >= 0 && lFirst < g_lNbMenuSoundEvents)
                g_lSndGlobalEventId = int32_t(g_a_stMenuSoundEvents[lFirst].uwBank) << 16 | g_a_stMenuSoundEvents[lFirst].uwEvent;
            fn_vRequestMenuSound(lFirst, -1, g_lSndTypeMusic, nullptr);
        } else {
            fn_vRequestMenuSound(lFirst, -1, 0, nullptr);
        }
        break;
    case 100307:
    case 100319: fn_vApplySoundOptions(); break;
    case 100311:
    case 100317: {
        char szName[256];
        fn_vGetMenuRequestText(stRequest, 8, szName, sizeof szName);
        // The name is text from the record, so it is checked before it is played or kept; a
        // refused name ends the request.
        if (!fn_bIsPlainSoundName(szName)) break;
        if (stRequest.lCode == 100311) fn_bPlayPlayerSoundFile(szName);
        else fn_vSetPlayerSoundFileName(szName);
        break;
    }
    case 100312:
        if (lFirst == 1) fn_vSetSoundOptions(255, 0, 70, 0, 180, 0);
        else if (lFirst == 2) fn_vSetSoundOptions(255, 1, 110, 0, 180, 0);
        break;
    case 100313: {
        bool bQuiet = false;
        // Only the car sound carries the end callback, so its end alone allows the next test; the
        // ambience sound is not waited for.
        if (s_bVolumeTestSounding.compare_exchange_strong(bQuiet, true)) {
            fn_vRequestMenuSound(14, -1, g_lSndTypeCar, fn_vVolumeTestEnd);
            fn_vRequestMenuSound(16, -1, g_lSndTypeAmbience, nullptr);
        }
        break;
    }
    case 100314:
        fn_vRequestMenuSound(58, -1, g_lSndTypeCar, nullptr);
        fn_vRequestMenuSound(57, -1, g_lSndTypeAmbience, nullptr);
        break;
    case 100315: fn_vWriteVoiceLevel(lFirst); break;
    case 100316: fn_vPostGameToMenu(100316, fn_bIsSound3DDriver() ? 1 : 0); break;
    case 100318: fn_vStartSpeakerTest(lFirst); break;
    case 100320: fn_vAnswerSpeakerConfig(lFirst, lInt8); break;
    case 100321: fn_vChangeSpeakerConfiguration(lFirst); break;
    case 100323: fn_vAnswerVoiceLevel(lFirst, lInt8); break;
    default: break;
    }
}

} // namespace

void fn_vHandleMenuRequest(const tdstMenuRequest& stRequest)
{
    switch (stRequest.lCode) {
    // The results come first because they turn the menu settings into the race choice and racer
    // slot; the views, textures and 3D engine are let go afterwards.
    case k_lMenuRequestStartRace:
        fn_vApplyMenuResults();
        fn_vHandOverRace();
        fn_vFreeMenuViews();
        fn_vUnloadTextureSet("3dobj");
        if (g_st3DEngineDll.Close3DEngine) fn_xCall3DEngine(g_st3DEngineDll.Close3DEngine);
        // Set after fn_vApplyMenuResults, which may itself change a leave state to
        // GAME_STATE_MENU_ENTER.
        g_ucGameState = GAME_STATE_RACE_ENTER;
        return;
    case k_lMenuRequestQuit:
        // The network is closed and the kind cleared before the results are applied, so they take
        // the branch for play outside the network and ask no session for players or slots.
        if (g_p_stMenuSettings && g_p_stMenuSettings->ucConnectionKind) {
            NetMenu_CloseNetwork();
            g_p_stMenuSettings->ucConnectionKind = 0;
        }
        fn_vApplyMenuResults();
        g_ucGameState = GAME_STATE_QUIT;
        return;
    case 100003: {
        const float fX = fn_fGetMenuRequestReal(stRequest, 8), fY = fn_fGetMenuRequestReal(stRequest, 12);
        const float fRight = fn_fGetMenuRequestReal(stRequest, 32), fBottom = fn_fGetMenuRequestReal(stRequest, 36);
        // A rectangle outside the page, or not a number, makes no view.
        for (float f : {fX, fY, fRight, fBottom})
            if (!std::isfinite(f) || f < 0.0f || f > 640.0f) return;
        // The record gives right and bottom edges, the view wants width and height: left 10.4 and
        // right 50.6 give x 10 and width 40. The check above keeps the values small enough for
        // int32_t.
        fn_vCreateMenuView(int32_t(std::lround(fX)), int32_t(std::lround(fY)), int32_t(std::lround(fRight - fX)),
                           int32_t(std::lround(fBottom - fY)), fn_ucGetMenuRequestByte(stRequest, 48));
        return;
    }
    case 100004: fn_vFreeMenuViews(); return;
    case 100005: fn_vShowMenuViews(fn_ucGetMenuRequestByte(stRequest, 48), 1); return;
    case 100006: fn_vShowMenuViews(fn_ucGetMenuRequestByte(stRequest, 48), 0); return;
    case 100007: {
        uint8_t a_ucAppearance[8], a_ucParts[12];
        std::memcpy(a_ucAppearance, reinterpret_cast<const uint8_t*>(&stRequest) + 16, 8);
        std::memcpy(a_ucParts, reinterpret_cast<const uint8_t*>(&stRequest) + 24, 12);
        fn_vShowCarInMenuViews(fn_ucGetMenuRequestByte(stRequest, 8), fn_wGetMenuRequestShort(stRequest, 12),
                               fn_wGetMenuRequestShort(stRequest, 14), a_ucAppearance, a_ucParts);
        return;
    }
    case 100010:
        fn_vShowUpgradeInMenuViews(fn_lGetMenuRequestInt(stRequest, 8), fn_ucGetMenuRequestByte(stRequest, 12));
        return;
    case 100011:
        fn_vShowTrackInMenuViews(fn_lGetMenuRequestInt(stRequest, 8), fn_lGetMenuRequestInt(stRequest, 12));
        return;
    // Compared with 0 before it is narrowed, because a plain cast to a byte would turn 256 into 0.
    case 100014: fn_vSaveMenuViewsShown(uint8_t(fn_lGetMenuRequestInt(stRequest, 8) != 0)); return;
    case 100015: fn_vRestoreMenuViewsShown(); return;
    case 100016: fn_vNewChampionship(); return;
    case 101001:
        // Refreshed before 100013 is posted, so the menus find the new data when they take the
        // message.
        fn_vRefreshMenuCatalogueData();
        fn_vPostGameToMenu(100013);
        return;
    default: break;
    }
    if (fn_bHandleNetMenuRequest(stRequest)) return;
    fn_vHandleSoundRequest(stRequest);
}

void fn_vDispatchMenuRequests()
{
    tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
    if (!p_stQueue)
        return;
    // The count is read again after each record: a record added while
    // dispatching is handled in this pass.
    for (int32_t i = 0; i < fn_lMenuRequestQueueCount(p_stQueue); ++i) {
        // A copy, so the handler's record stays the same whatever happens to the queue while it
        // runs.
        const tdstMenuRequest stRequest = p_stQueue->a_stRequests[i];
        fn_vHandleMenuRequest(stRequest);
    }
    p_stQueue->lCount = 0;
}

void MnuQ7_ChangeInstanceObject(int32_t lFirst, int32_t lSecond, int32_t lInstance)
{
    // The search takes the second number first, the reverse of this function's own order.
    Menu_fn_vChangeCurrentInstance(Menu_fn_pFindObjectInArea(lSecond, lFirst), lInstance);
}

// Resets the marks alone; it stops no sound and switches no lamp.
void fn_vClearMenuRequests()
{
    s_bSpeakerTestRunning = false;
    s_lSpeakerStep = 0;
    s_bFourSpeakers = false;
    s_bVolumeTestSounding = false;
}
