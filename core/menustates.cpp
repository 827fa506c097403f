// core/menustates.cpp — the menu start, frame, text entry, results and the
// menu-sound project start. The menu frame holds "SEM_AFFICHAGE" while it
// draws so the window thread never suspends the game thread mid-copy.
#include "menustates.h"
#include "menudata.h"
#include "menurequests.h"
#include "menuviews.h"

#include "datapath.h"
#include "enginedll.h"
#include "events.h"
#include "folders.h"
#include "gamememory.h"
#include "gamethread.h"
#include "menudll.h"
#include "menuengine.h"
#include "race.h"
#include "raceaudio.h"
#include "racemenu.h"
#include "racetables.h"
#include "menusettings.h"
#include "options.h"
#include "random.h"
#include "fatal.h"
#include "sndexport.h"
#include "sndfile.h"
#include "sndlib.h"
#include "netmenusession.h"
#include "netmenu.h"
#include "netgame.h"
#include "win32_kernel.h"
#include "win32_module.h"
#include "win32_user.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Runs the game's menu states: start, frame, text entry, the sound library's own menus and the way
// out. fn_vMenuStart opens the menu engine and picks a page; fn_vMenuFrame then passes messages
// both ways, draws, moves the cursor and waits for the next frame. g_ucGameState hands control
// from one function to the next, and the settings record from fn_p_stSettings holds the player's
// choices. fn_vApplyMenuResults turns those into game mode, race choice and racer slot, then
// closes the engine, which g_bMenuEngineOpened lets happen once per start.
POINT g_stMenuLastCursorPos = {-1, -1};
// The last column and row belong to the area, as the test in fn_vMoveMenuCursor includes its
// edges: 0 to 639 is 640 pixels.
RECT g_stMenuClientRect = {0, 0, 639, 479};
// Negative for no request; from 0 up, fn_lNextMenuPage returns it before looking at the game mode.
int32_t g_lMenuRequestedPage = -1;
bool g_bMenuEngineOpened = false;
bool g_bFirstMenuStart = true;
// 0 in the game's own menus, 1 once the sound project has been started, 2 when leaving for it was
// asked. The sound library is also given its address.
uint8_t g_ucMenuSoundState = 0;

namespace {

// The engine's page stack as state 11 saved it.
struct tdstSavedPageStack {
    uint8_t a_ucStack[k_lMenuPageStackSize];
    int32_t lPosition;
    // Set when the sound project starts and cleared when fn_vMenuStart has put the stack back, so
    // a saved stack is used once.
    bool bSaved;
};
tdstSavedPageStack s_stSavedPageStack = {};

// The menu-sound library's entries; never bound by the game.
struct tdstMenuSoundDll {
    HMODULE hModule;
    void(WINAPI* pfnGetMenuInfo)(char*, char*, char*, int32_t*, HINSTANCE, volatile uint8_t*, uint8_t*);
    void(WINAPI* pfnInitMenu)();
    void(WINAPI* pfnResetMenu)();
};
tdstMenuSoundDll s_stMenuSoundDll = {};

// The menus show at the display rate, 60 frames a second, on the Win32
// layer's clock (a test's manual clock drives them too).
constexpr int64_t k_llMenuFrameNs = 1000000000 / 60;
// When the next frame is due, on the clock of fn_llClockNs; 0 means no frame has been paced since
// the menus started.
int64_t s_llMenuNextFrameNs = 0;

int64_t fn_llClockNs()
{
    LARGE_INTEGER st{};
    QueryPerformanceCounter(&st);
    // The raw count is taken as nanoseconds without asking for the counter's frequency, so the
    // pacing relies on a counter that runs at that rate.
    return st.QuadPart;
}

// Sleeps until the next frame is due (at least a millisecond, so the window
// thread gets its turn); a frame that ran late starts the count again.
void fn_vPaceMenuFrame()
{
    const int64_t llNow = fn_llClockNs();
    // More than a whole frame late, the timetable restarts from now, so a long stall is not
    // followed by a burst of hurried frames. A smaller delay is made up: 5 ms late leaves a wait
    // of about 12 ms.
    if (s_llMenuNextFrameNs == 0 || llNow - s_llMenuNextFrameNs > k_llMenuFrameNs) s_llMenuNextFrameNs = llNow;
    s_llMenuNextFrameNs += k_llMenuFrameNs;
    // Rounded up to whole milliseconds: a full frame of 16666666 ns waits 17 ms. The due time
    // keeps the exact sum, so the rounding does not add up from frame to frame.
    const int64_t llWaitMs = (s_llMenuNextFrameNs - llNow + 999999) / 1000000;
    Sleep(DWORD(std::max<int64_t>(llWaitMs, 1)));
}

// Asks the menu engine for the settings once and keeps the pointer in the global. Callers test the
// result for null.
tdstMenuSettings* fn_p_stSettings()
{
    if (!g_p_stMenuSettings)
        Menu_fn_vGetMenuSettings(&g_p_stMenuSettings);
    return g_p_stMenuSettings;
}

// The page the menus open on, or -1 when the start must run again (a lobby
// launch was served).
int32_t fn_lChooseStartPage(tdstMenuSettings* p_stMenu)
{
    if (NetMenu_LaunchedByKQClient()) {
        // The session is not started here: code 100203 goes into the menus' own queue and reaches
        // NetMenu_StartKQSession when the dispatcher next drains it.
        tdstMenuRequest stRequest{};
        stRequest.lCode = 100203;
        Menu_fn_bAddMenuToGameRequest(&stRequest);
        if (p_stMenu) p_stMenu->lLobbyDataComplete = 1;
        NetMenu_StartKQClient();
        return 0;
    }
    if (const int32_t lLaunch = NetMenu_LobbyLaunchWaiting()) {
        fn_vLaunchLanLobby();
        (void)lLaunch;
        // fn_vMenuStart returns on -1 without setting the game state.
        return -1;
    }
    const uint8_t ucKind = p_stMenu ? p_stMenu->ucConnectionKind : 0;
    if (ucKind == 0) {
        switch (g_stGameMode.eGameMode) {
        case GAMEMODE_ARCADE:
        case GAMEMODE_TIMEATTACK:
            return 1;
        case GAMEMODE_CHAMPIONSHIP:
            // With the next race open the championship moves on and shows page 2. Otherwise page 0
            // is shown, and only a race number of 6 moves it on.
            if (fn_bIsNextRaceOpen()) {
                fn_vNextChampionshipRace();
                return 2;
            }
            if (fn_ucGetChampionshipRace() == 6) fn_vNextChampionshipRace();
            return 0;
        default:
            return 0;
        }
    }
    fn_vNextChampionshipRace();
    NetMenu_PrepareMenuSession();
    int32_t lPage = 0;
    // Asked once and kept, so the page choice and the lobby reset at the end act on the same
    // answer, even after NetMenu_StartKQSession has run.
    const bool bInSession = NetMenu_InSession();
    if (ucKind == 5) {
        if (bInSession) {
            // Kind 5 takes the page from the menu's game kind, the other kinds from the current
            // game mode. p_stMenu cannot be null here, because ucKind is nonzero only when it was
            // read from it.
            lPage = p_stMenu->ucGameKind == 4 ? 5 : 4;
        } else {
            NetMenu_LeaveSession();
            NetMenu_StartKQSession();
        }
    } else if (bInSession) {
        lPage = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP ? 4 : 5;
    } else {
        NetMenu_LeaveSession();
    }
    if (bInSession) {
        NetMenu_ResetLobby(lPage);
        NetMenu_MasterAfterRace();
    }
    return lPage;
}

// Copies the engine's page to the screen through the renderer.
void fn_vShowMenuPage()
{
    fn_vDrawMenuViews();
    Menu_PreparePage();
    // Only the copy to the screen depends on focus, pause and a bound renderer entry; the views
    // are drawn and the page prepared before this test.
    if (g_bWindowHasFocus && !g_bGameThreadPaused && g_st3DEngineDll.AffichePageEcran)
        fn_xCall3DEngine(g_st3DEngineDll.AffichePageEcran,
                         reinterpret_cast<const uint16_t*>(Zelt_fn_lGetZeltEngineRenderBufferAdr()), 0, 0, 640, 480,
                         1, 0, -1);
}

// Scrolls every auto-scroll text that has a bar by one step.
void fn_vAutoScrollTexts()
{
    if (!Zelt_fn_bGetZeltEngineAutoScroll())
        return;
    const int32_t lCount = Menu_fn_lGetAutoScrollTextNb();
    for (int32_t i = 0; i < lCount; ++i) {
        tdstAutoScrollText* p_stText = Menu_fn_pstGetAutoScrollTextObj(i);
        if (!p_stText || !p_stText->bHasScrollBar)
            continue;
        int32_t lStep;
        // Only the high 16 bits of each coordinate are compared, so ends that differ in the low
        // bits alone count as the same place.
        const int32_t lAX = p_stText->lEndAX >> 16, lAY = p_stText->lEndAY >> 16;
        const int32_t lBX = p_stText->lEndBX >> 16, lBY = p_stText->lEndBY >> 16;
        if (lAX == lBX && lAY == lBY)
            lStep = Menu_fn_bGenericScrollTextIsVertical(p_stText) ? lBY - lAY : lBX - lAX;
        else
            lStep = -Menu_fn_lGenericScrollTextScrollStep(p_stText);
        Menu_fn_vScrollText(p_stText, lStep);
    }
    // The flag is taken down after the whole list has been walked, so the texts move again only
    // when it is raised anew.
    Zelt_fn_vSetZeltEngineAutoScroll(0);
}

// The system cursor follows into the menus as the engine's cursor object.
void fn_vMoveMenuCursor()
{
    POINT stPos{};
    GetCursorPos(&stPos);
    // GetCursorPos gives screen coordinates, while the last position and the client rectangle are
    // kept in client coordinates.
    ScreenToClient(g_hMainWindow, &stPos);
    // While the engine's mouse is off, the system cursor is put back to its last place each frame,
    // so the player cannot move it away.
    if (!Zelt_fn_bGetZeltMouseActive()) {
        Zelt_fn_vSetZeltEngineMouseNotMoved(0);
        // ClientToScreen overwrites its argument; the copy keeps g_stMenuLastCursorPos in client
        // coordinates.
        POINT stBack = g_stMenuLastCursorPos;
        ClientToScreen(g_hMainWindow, &stBack);
        SetCursorPos(stBack.x, stBack.y);
        return;
    }
    if (stPos.x == g_stMenuLastCursorPos.x && stPos.y == g_stMenuLastCursorPos.y)
        return;
    g_stMenuLastCursorPos = stPos;
    Zelt_fn_vSetZeltEngineMouseNotMoved(0);
    const bool bInside = stPos.x >= g_stMenuClientRect.left && stPos.x <= g_stMenuClientRect.right &&
                         stPos.y >= g_stMenuClientRect.top && stPos.y <= g_stMenuClientRect.bottom;
    if (bInside) {
        // The cursor object is placed relative to the engine's active coordinates, the mouse
        // message takes the client position as it is: x 250 with an active x of 100 puts the
        // object at 150.
        TDE_vChangeSuperObjetCoordinates(Menu_fn_pstGetCursorSO(), stPos.x - Zelt_fn_lGetZeltEngineActiveCoordinatesX(),
                                         stPos.y - Zelt_fn_lGetZeltEngineActiveCoordinatesY());
        Menu_fn_vProcessMouseMoveMessage(stPos.x, stPos.y);
        // ShowCursor counts its calls rather than setting a flag. Calling it only when the cursor
        // crosses the border keeps hides and shows in pairs; one hide per frame would need as many
        // shows to undo.
        if (!Zelt_fn_bGetZeltEngineMouseInClientArea()) {
            Zelt_fn_vSetZeltEngineMouseInClientArea(1);
            ShowCursor(FALSE);
        }
    } else if (Zelt_fn_bGetZeltEngineMouseInClientArea()) {
        Zelt_fn_vSetZeltEngineMouseInClientArea(0);
        ShowCursor(TRUE);
    }
}

// The racer slot's levels, options and car from the menus' choices.
void fn_vFillRacerSlot(tdstMenuSettings* p_stMenu, bool bChampionship)
{
    // Reads the slot from g_stMenuRaceChoice, so the race choice has to be set before this
    // function runs. The clamp keeps a bad number inside the table.
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[std::clamp<int32_t>(g_stMenuRaceChoice.lRacerSlot, 0, k_lMaxRacers - 1)];
    const uint8_t ucNitro = std::min<uint8_t>(p_stMenu->ucNitroLevel, 4);
    if (bChampionship) {
        p_stMenu->ucCarOption1 = 0;
        // Options 0, 1 and 2 are the bits 1, 2 and 4. Option 1 has just been cleared, so the
        // result is 0, 1, 4 or 5.
        stRacer.ucOptionBits = uint8_t((p_stMenu->ucCarOption2 ? 4 : 0) | (p_stMenu->ucCarOption1 ? 2 : 0) |
                                       (p_stMenu->ucCarOption0 ? 1 : 0));
        stRacer.ucNitroLevel = ucNitro;
        stRacer.lNitroAmount = p_stMenu->lNitroReserve;
        // 40 holds at nitro level 0 or without an item list. Otherwise the limit is read from the
        // items at level + 4, level 1 from item 5 and level 4 from item 8, with the index held
        // inside the list.
        int32_t lLimit = 40;
        if (ucNitro > 0 && p_stMenu->p_stUpgradeItems) {
            const tdstMenuUpgradeItem* a_stItems = static_cast<const tdstMenuUpgradeItem*>(p_stMenu->p_stUpgradeItems);
            lLimit = int32_t(a_stItems[std::min<int32_t>(ucNitro + 4, k_lMenuUpgradeItems - 1)].fValue);
        }
        stRacer.lNitroCapacity = lLimit;
    } else {
        // Outside the championship options 0 and 2 are given whatever the menus say, and the nitro
        // starts at full capacity.
        stRacer.ucOptionBits = 1 | 4;
        stRacer.ucNitroLevel = ucNitro;
        int32_t lValue = 60;
        if (ucNitro >= 1) {
            // A level with no place in the upgrade table gives a negative number, and the 60 of
            // level 0 stays.
            const int32_t lPlace = fn_lUpgradePlace(UPGRADE_NITRO_BOTTLE, ucNitro);
            if (lPlace >= 0) lValue = g_a_stUpgrades[lPlace].lValue;
        }
        stRacer.lNitroAmount = lValue;
        stRacer.lNitroCapacity = lValue;
    }
    stRacer.ucTyreLevel = p_stMenu->ucTyreLevel;
    stRacer.ucPreparationLevel = p_stMenu->ucPreparationLevel;
    // The slot is named after the chosen car's skin (car 0 and skin 0 for
    // values outside the tables).
    if (g_stCarCatalogue.ucNbCars > 0) {
        int32_t lCar = p_stMenu->lChosenCar;
        if (lCar < 0 || lCar >= g_stCarCatalogue.ucNbCars) lCar = 0;
        const tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[lCar];
        int32_t lSkin = p_stMenu->lChosenSkin;
        if (lSkin < 0 || lSkin >= std::min<int32_t>(stCar.ucNbSkins, k_lMaxCarSkins)) lSkin = 0;
        // A car without skins leaves the slot's former name as it was.
        if (stCar.ucNbSkins > 0)
            std::snprintf(stRacer.szSkinName, sizeof stRacer.szSkinName, "%s", stCar.a_stSkins[lSkin].szFile);
    }
    // The length is that of the racer's array, so the menu's a_ucFittedParts must be at least as
    // long.
    std::memcpy(stRacer.a_ucUpgradeLevels, p_stMenu->a_ucFittedParts, sizeof stRacer.a_ucUpgradeLevels);
    stRacer.ucTyresAboveLevel1 = p_stMenu->ucTyreLevel > 1 ? 1 : 0;
}

} // namespace

// Brings up memory, sounds and the engine before it asks for the settings, then chooses the page,
// fills the menu data and opens the menus. GAME_STATE_MENU is set near the end, so a start cut
// short by a lobby launch leaves the state as it was.
void fn_vMenuStart()
{
    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    Mmg_fn_vSetModeForModule("Q7r", k_ucGameMemoryMenu, g_ucQ7rChannel);
    fn_vResetMenu3D();
    fn_vLoadMenuSounds();
    fn_vApplySoundOptions();
    fn_vInitMenuEngine();
    // Set before the early return below, so fn_vApplyMenuResults knows there is an engine to close
    // even when the start was cut short.
    g_bMenuEngineOpened = true;
    tdstMenuSettings* p_stMenu = fn_p_stSettings();
    if (g_bFirstMenuStart)
        fn_vAllocMenuCatalogues();

    const int32_t lPage = fn_lChooseStartPage(p_stMenu);
    if (lPage < 0)
        return;

    // Reached only with a page chosen; a start that served a lobby launch does not count as the
    // first one.
    g_bFirstMenuStart = false;
    fn_vFillMenuData();
    if (p_stMenu)
        fn_vFillMenuInputDevices(*p_stMenu);

    char szText[256] = "";
    InitGameMenu(szText, g_stMenuEngineSources.szDiscDir ? g_stMenuEngineSources.szDiscDir : "",
                 "DMRMenu.BME", g_stMenuEngineSources.szLanguage ? g_stMenuEngineSources.szLanguage : "", lPage);
    // Has to follow InitGameMenu, which is given the chosen page, so that the stack saved by
    // fn_vMenuSoundProjectStart has the last word.
    if (s_stSavedPageStack.bSaved) {
        Zelt_fn_vSetZeltEnginePageStack(s_stSavedPageStack.a_ucStack);
        Zelt_fn_vSetZeltEnginePageStackPointer(s_stSavedPageStack.lPosition);
        s_stSavedPageStack.bSaved = false;
    }
    fn_vStopAllCarSounds();
    Zelt_fn_vSetZeltEngineStatus(0);
    Zelt_fn_vSetZeltEngineMouseInClientArea(0);
    g_bMenuFrameShown = false;
    // Makes the first frame pace itself from its own time, not from a due time left by an earlier
    // run of the menus.
    s_llMenuNextFrameNs = 0;
    g_ucGameState = GAME_STATE_MENU;
    g_ucMenuSoundState = 0;
    // Comes after fn_lChooseStartPage, which still had to choose by the former connection kind.
    if (p_stMenu && p_stMenu->lLobbyLaunched)
        p_stMenu->ucConnectionKind = 3;
}

// Messages to the menus are taken in first and the menus' requests are served after drawing and
// cursor work, so a request raised during the frame does not wait for the next one.
void fn_vMenuFrame()
{
    fn_vCheckCheatCodes();
    NetGame_TakeRaceEvents();
    NetMenu_LobbyFrame();
    Menu_fn_vProcessGameToMenuRequests();
    fn_vJoysticksToMenuKeys();
    if (Zelt_fn_eGetZeltEngineStatus() != 0) {
        // Set before the dispatch so that a start or quit request in the queue can replace it.
        // Without such a request the state stays at leaving.
        g_ucGameState = GAME_STATE_MENU_LEAVE;
        fn_vDispatchMenuRequests();
        return;
    }
    if (g_bWindowHasFocus) {
        // The race keys act only in the race state: nothing to run here.
        if (!g_bGameThreadPaused) {
            // Raised before the wait and dropped after the release, so the mark covers the whole
            // time the semaphore is wanted or held.
            g_bDisplayBusy = true;
            WaitForSingleObject(g_hSemAffichage, INFINITE);
            fn_vShowMenuPage();
            ReleaseSemaphore(g_hSemAffichage, 1, nullptr);
            g_bDisplayBusy = false;
        }
        fn_vAutoScrollTexts();
        fn_vMoveMenuCursor();
        // An open edit box moves the game to text entry from the next frame. The dispatch below
        // comes later, so a start or quit request still wins.
        if (Menu_fn_pstGetEditBox())
            g_ucGameState = GAME_STATE_EDITBOX_ENTER;
    }
    g_bMenuFrameShown = true;
    fn_vDispatchMenuRequests();
    fn_vPaceMenuFrame();
}

void fn_vMenuEditStart()
{
    // Drops the key events gathered so far, before the text entry frames begin.
    fn_vFlushKeyEvents(true);
    g_ucGameState = GAME_STATE_EDITBOX;
}

// A shorter menu frame for typing: no cheat codes, joystick keys, auto-scroll or cursor movement.
// It does not look at the engine's leave status either; that waits until fn_vMenuFrame runs again.
void fn_vMenuEditFrame()
{
    NetMenu_LobbyFrame();
    Menu_fn_vProcessGameToMenuRequests();
    if (g_bWindowHasFocus && !g_bGameThreadPaused)
        fn_vShowMenuPage();
    fn_vDispatchMenuRequests();
    // Goes back to the menu only if the dispatcher left the state alone; a start or quit request
    // has set its own state, which must not be overwritten.
    if (!Menu_fn_pstGetEditBox() && g_ucGameState == GAME_STATE_EDITBOX)
        g_ucGameState = GAME_STATE_MENU;
    fn_vPaceMenuFrame();
}

// Carries the menu's choices over to the race. The ghost is chosen while the catalogues still
// exist, then mode, race choice and racer slot are filled from the settings, and only then is the
// engine taken down.
void fn_vApplyMenuResults()
{
    // The results close the engine once; a second call (a leave request after
    // the leave status) finds it closed and changes nothing.
    if (!g_bMenuEngineOpened) {
        if (g_ucGameState == GAME_STATE_MENU_LEAVE)
            g_ucGameState = GAME_STATE_MENU_ENTER;
        return;
    }
    if (const tdstMenuSettings* p_stChosen = fn_p_stSettings()) {
        // The ghost choice names a file of the chosen track's list, which the
        // catalogues hold until they are freed.
        const int32_t lTrack = p_stChosen->lChosenTrack & 0xFF;
        const auto* a_stTracks = static_cast<const tdstMenuTrack*>(p_stChosen->p_stMenuTracks);
        // The track number was cut to its low byte and cannot be negative, so one comparison with
        // lNbTracks keeps it in the list. A missing list or a number past its end passes null.
        fn_vChooseMenuGhost(a_stTracks && lTrack < p_stChosen->lNbTracks ? reinterpret_cast<const uint8_t*>(&a_stTracks[lTrack]) : nullptr,
                            p_stChosen->lChosenGhost, p_stChosen->ucReversed != 0);
    }
    fn_vFreeMenuCatalogues();
    tdstMenuSettings* p_stMenu = fn_p_stSettings();
    if (p_stMenu) {
        // Changed as a copy and handed over whole by fn_vSetRaceChoice; fields not set below keep
        // their former values.
        tdstMenuRaceChoice stChoice = g_stMenuRaceChoice;
        bool bChampionship;
        if (p_stMenu->ucConnectionKind == 0) {
            g_stGameMode.bNetwork = 0;
            // Outside network play the race records its replay and ghost.
            g_stGameMode.bGhostRacer = 1;
            // The player is counted on top of the opponents: 3 opponents make 4 racers. The clamp
            // keeps the sum from 1 to k_lMaxRacers.
            stChoice.lNbRacers = std::clamp<int32_t>(p_stMenu->lNbOpponents, 0, k_lMaxRacers - 1) + 1;
            if (p_stMenu->ucGameKind != 6) g_stGameMode.ucTimeAttackKind = 0;
            switch (p_stMenu->ucGameKind) {
            case 4: g_stGameMode.eGameMode = GAMEMODE_ARCADE; break;
            case 6:
                g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
                // Variant 1 becomes kind 2 and every other variant kind 1; 0 is kept for the modes
                // that are no time attack.
                g_stGameMode.ucTimeAttackKind = p_stMenu->ucTimeAttackVariant == 1 ? 2 : 1;
                break;
            default: g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP; break;
            }
            bChampionship = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP;
            // The championship is fixed at 2. Otherwise the low three bits count, capped at 2: a
            // stored 9 gives 1, a stored 7 gives 2.
            g_stGameMode.ucDifficulty = bChampionship ? 2 : std::min<int32_t>(p_stMenu->ucDifficulty & 7, 2);
            stChoice.lTrack = bChampionship ? fn_lChampionshipTrack(fn_ucGetChampionshipRace())
                                            : (p_stMenu->lChosenTrack & 0xFF);
            g_stGameMode.bMirror = p_stMenu->lMirrored != 0;
            if (bChampionship) {
                p_stMenu->ucReversed = 0;
                g_stGameMode.bReverse = 0;
                int32_t lWeather;
                // Draws from 0 to 6 again until the result is not 2. The unsigned cast keeps the
                // remainder from being negative.
                do lWeather = int32_t(uint32_t(fn_lRand()) % 7);
                while (lWeather == 2);
                stChoice.lWeather = lWeather;
            } else {
                g_stGameMode.bReverse = p_stMenu->ucReversed != 0;
                stChoice.lWeather = std::clamp<int32_t>(p_stMenu->lWeather, 0, 6);
            }
            // Written back so that the settings agree with the weather drawn or clamped for the
            // race.
            p_stMenu->lWeather = stChoice.lWeather;
            stChoice.ucDamageMode = p_stMenu->lDamageOn ? 2 : 0;
            stChoice.lRacerSlot = 0;
        } else {
            g_stGameMode.bNetwork = 1;
            g_stGameMode.bGhostRacer = 0;
            // In a network race the session gives the local slot; outside it the player has slot
            // 0.
            stChoice.lRacerSlot = NetMenu_LocalRacerSlot();
            g_stGameMode.eGameMode = p_stMenu->ucGameKind == 4 ? GAMEMODE_ARCADE : GAMEMODE_CHAMPIONSHIP;
            bChampionship = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP;
            stChoice.ucDamageMode = p_stMenu->stSession.lDamageOn ? 2 : 0;
            stChoice.lWeather = std::clamp<int32_t>(p_stMenu->lWeather, 0, 6);
            // At least 1, so the race has a racer even if the session reports no players.
            const int32_t lPlayers = std::clamp<int32_t>(NetMenu_PlayerCount(), 1, k_lMaxNetRacers);
            const int32_t lOpponents = std::max<int32_t>(p_stMenu->stSession.ucOpponents, 0);
            stChoice.lNbRacers = lPlayers + lOpponents;
            if (stChoice.lNbRacers > k_lMaxNetRacers) {
                // Too many: only the humans race.
                stChoice.lNbRacers = lPlayers;
                // The opponents are dropped altogether, not trimmed to the free places, and the
                // session settings are changed to match.
                p_stMenu->stSession.ucOpponents = 0;
            }
            stChoice.lTrack = p_stMenu->lChosenTrack & 0xFF;
            fn_vSetLocalPilotMoney(p_stMenu->lMoney);
            g_stGameMode.bMirror = p_stMenu->stSession.lMirrored != 0;
            g_stGameMode.bReverse = p_stMenu->stSession.lReversed != 0;
            // A network championship keeps the difficulty it already had.
            if (!bChampionship) g_stGameMode.ucDifficulty = 1;
        }
        g_stGameMode.bNoCarCollisions = 0;
        g_stGameMode.bNoObjectCollisions = 0;
        ++stChoice.lApplied;
        // Must come before fn_vFillRacerSlot, which looks up its slot in the race choice.
        fn_vSetRaceChoice(stChoice);
        fn_vFillRacerSlot(p_stMenu, bChampionship);
    }
    // All use of the menu settings lies above this point; from here the menu, its project and
    // finally the engine are closed.
    Menu_fn_vDeleteRunTimeIncludedBitmaps();
    Menu_fn_vExit();
    Zelt_fn_vCloseProject();
    fn_vCloseMenuEngine();
    g_bMenuEngineOpened = false;
    g_bMenuFrameShown = false;
    fn_vClearKeyStates();
    // The menus left without asking for a race or to quit: they start again.
    if (g_ucGameState == GAME_STATE_MENU_LEAVE)
        g_ucGameState = GAME_STATE_MENU_ENTER;
}

// Opens the sound library's own menu project in place of the game's menus. The page stack is saved
// first so that a later fn_vMenuStart can bring the player back to the same place. Without the
// library's entries it runs the driver setup and sends the game back to the menu start.
void fn_vMenuSoundProjectStart()
{
    if (const void* p_vStack = Zelt_fn_lpGetZeltEnginePageStack())
        std::memcpy(s_stSavedPageStack.a_ucStack, p_vStack, sizeof s_stSavedPageStack.a_ucStack);
    s_stSavedPageStack.lPosition = Zelt_fn_lGetZeltEnginePageStackPointer();
    s_stSavedPageStack.bSaved = true;
    if (!s_stMenuSoundDll.pfnGetMenuInfo || !s_stMenuSoundDll.pfnInitMenu) {
        SND_fn_vSetupDriver();
        // This path restarts the menus on the page fn_lChooseStartPage picks, not on the saved
        // stack.
        s_stSavedPageStack.bSaved = false;
        g_ucMenuSoundState = 0;
        g_ucGameState = GAME_STATE_MENU_ENTER;
        return;
    }
    char szMenuName[100] = "", szSoundFolder[100] = "", szDataFolder[100] = "";
    int32_t lValue = 0;
    // The library gets the address of this copy, so what it writes there does not change
    // g_ucGameState; the sound state is passed directly.
    uint8_t ucGameState = g_ucGameState;
    s_stMenuSoundDll.pfnGetMenuInfo(szMenuName, szSoundFolder, szDataFolder, &lValue,
                                    g_stMenuEngineSources.hInstance, &ucGameState, &g_ucMenuSoundState);
    // The library fills these arrays itself, so an end is forced on both before they are used as
    // strings.
    szMenuName[sizeof szMenuName - 1] = szSoundFolder[sizeof szSoundFolder - 1] = '\0';
    // Room for the install folder, the sound folder and the eight characters of Databin with its
    // backslash.
    char szDataPath[sizeof g_szInstallDir + sizeof szSoundFolder + 8];
    std::snprintf(szDataPath, sizeof szDataPath, "%sDatabin\\%s", g_szInstallDir, szSoundFolder);
    char szProjectName[sizeof szDataPath + sizeof szMenuName + 4];
    // Folder and name are joined without a separator, so the folder the library returns has to end
    // in a backslash.
    std::snprintf(szProjectName, sizeof szProjectName, "%s%s.BME", szDataPath, szMenuName);
    // The project record: name at 0, data path at 100, 0 at 400, the value at
    // 408; its fields are fixed, so a longer path is cut there.
    uint8_t a_ucProject[416] = {};
    std::snprintf(reinterpret_cast<char*>(a_ucProject), 100, "%.99s", szProjectName);
    std::snprintf(reinterpret_cast<char*>(a_ucProject + 100), 300, "%.299s", szDataPath);
    std::memcpy(a_ucProject + 408, &lValue, 4);
    // Made known before the library starts its menu and the project is opened from that folder.
    SND_fn_vAddDataDirectory(szDataPath);
    s_stMenuSoundDll.pfnInitMenu();
    // When the project does not open the saved stack is given up, and the next menu start keeps
    // the page it chose.
    if (!Zelt_fn_bOpenProject(a_ucProject))
        s_stSavedPageStack.bSaved = false;
    fn_vStopAllCarSounds();
    Zelt_fn_vSetZeltEngineStatus(0);
    Zelt_fn_vSetZeltEngineMouseInClientArea(0);
    g_ucGameState = GAME_STATE_MENU;
    g_ucMenuSoundState = 1;
}

// Loads the library named after the driver's label and looks up its three entries. The result is
// the last Win32 error, not a success mark; whether the load worked shows in hModule.
uint32_t fn_vBindMenuSoundLibrary()
{
    char szCode[16] = "";
    if (g_stMenuEngineSources.pfnGetDriverLabel) g_stMenuEngineSources.pfnGetDriverLabel(szCode);
    // At most eight characters of the label go into the file name: ABCDEFGHIJ ends as ABCDEFGH.
    szCode[8] = '\0';
    char szPath[600];
    std::snprintf(szPath, sizeof szPath, "%s\\BELLKIT%s.DLL", SND_fn_szGetSoftDirectory(), szCode);
    // Cleared first, so a failed load leaves null entries and fn_vMenuSoundProjectStart takes its
    // driver setup path.
    s_stMenuSoundDll = {};
    s_stMenuSoundDll.hModule = LoadLibraryA(szPath);
    if (s_stMenuSoundDll.hModule) {
        // The exported names carry the stdcall argument size in bytes: @28 stands for seven
        // arguments of 4 bytes, so the pointer's type must keep that list.
        s_stMenuSoundDll.pfnGetMenuInfo = reinterpret_cast<decltype(s_stMenuSoundDll.pfnGetMenuInfo)>(
            GetProcAddress(s_stMenuSoundDll.hModule, "_BELLKIT_fn_vGetMenuInfo@28"));
        s_stMenuSoundDll.pfnInitMenu = reinterpret_cast<decltype(s_stMenuSoundDll.pfnInitMenu)>(
            GetProcAddress(s_stMenuSoundDll.hModule, "_BELLKIT_fn_vInitMenu@0"));
        s_stMenuSoundDll.pfnResetMenu = reinterpret_cast<decltype(s_stMenuSoundDll.pfnResetMenu)>(
            GetProcAddress(s_stMenuSoundDll.hModule, "_BELLKIT_fn_vResetMenu@0"));
    }
    return GetLastError();
}

// Reports true if either way of fn_vMenuSoundProjectStart is open: the loaded library or the
// driver setup.
void fn_vTestMenuSoundLibrary(void (*pfnReport)(bool bAvailable))
{
    if (pfnReport)
        pfnReport(s_stMenuSoundDll.hModule != nullptr || SND_fn_bCanSetupDriver());
}

void fn_vLeaveMenusForSoundProject()
{
    g_ucMenuSoundState = 2;
    g_ucGameState = GAME_STATE_MENU_LEAVE;
}

int32_t fn_lNextMenuPage()
{
    if (g_lMenuRequestedPage >= 0)
        return g_lMenuRequestedPage;
    const bool bModeBit2 = (g_stGameMode.eGameMode & 4) != 0;
    // Page 12 is for every difficulty other than 2, and for modes with bit 4 set whatever the
    // difficulty.
    if (!(g_stGameMode.ucDifficulty == 2 && !bModeBit2))
        return 12;
    if (g_stGameMode.eGameMode == GAMEMODE_ARCADE || g_stGameMode.bNetwork)
        return 160;
    // Network play was answered just above, so page 59 is reached only by a time attack outside
    // the network.
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK)
        return 59;
    return 160;
}

void fn_vLaunchLanLobby()
{
    // Read before the calls below, which set a new launch state. 1 creates a session and clears
    // the state; another value sets it to 2 and marks the session active. A connection that cannot
    // be chosen clears it too.
    const int32_t lLaunch = NetMenu_LobbyLaunchWaiting();
    tdstMenuSettings* p_stMenu = fn_p_stSettings();
    if (NetMenu_ChooseConnection(100200, 3)) {
        if (p_stMenu) NetMenu_SetPlayerName(p_stMenu->szPlayerName);
        if (lLaunch == 1) {
            if (p_stMenu) p_stMenu->lNetSessionActive = 0;
            NetMenu_ChooseCreateSession();
            NetMenu_SetLobbyLaunchState(0);
        } else {
            NetMenu_SetLobbyLaunchState(2);
            if (p_stMenu) p_stMenu->lNetSessionActive = 1;
        }
    } else {
        NetMenu_SetLobbyLaunchState(0);
    }
}

// Only puts values back to their start. It must not run ahead of fn_vApplyMenuResults, which would
// find g_bMenuEngineOpened false and skip closing the engine.
void fn_vClearMenuStates()
{
    g_stMenuLastCursorPos = {-1, -1};
    g_stMenuClientRect = {0, 0, 639, 479};
    g_lMenuRequestedPage = -1;
    g_bMenuEngineOpened = false;
    g_bFirstMenuStart = true;
    g_ucMenuSoundState = 0;
    fn_vSetRaceChoice({});
    s_stSavedPageStack = {};
    s_stMenuSoundDll = {};
    s_llMenuNextFrameNs = 0;
    fn_vClearMenuRequests();
    fn_vClearMenuViews();
}
