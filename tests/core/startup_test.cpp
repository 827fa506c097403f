// tests/core/startup_test.cpp — the install directory from the maker's INI,
// the ordered shutdown and the game core's init and close.
#include "anim3d.h"
#include "anitex.h"
#include "cmdline.h"
#include "enginedll.h"
#include "eventactions.h"
#include "hudfonts.h"
#include "controls.h"
#include "datapath.h"
#include "events.h"
#include "gamethread.h"
#include "graphicsdlg.h"
#include "inputops.h"
#include "loading.h"
#include "menudll.h"
#include "menujoykeys.h"
#include "renderchoice.h"
#include "screenshot.h"
#include "startup.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "drivers.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "particles.h"
#include "carbhv.h"
#include "particles.h"
#include "texset.h"
#include "timing.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The argument is a copy, so the caller's string keeps its slashes: "/tmp/a" comes back as
// "\tmp\a". The expected paths need this form because GetCurrentDirectoryA reports its folder with
// backslashes.
std::string fn_szWindowsForm(std::string szPath)
{
    for (char& cChar : szPath)
        if (cChar == '/')
            cChar = '\\';
    return szPath;
}

} // namespace

// Each case writes its own INI, starts from a chosen current folder, runs fn_vReadInstallSettings,
// then checks three results: the install directory, the language and the process's new current
// folder.
TEST(InstallSettingsTest, DirectoryFromTheMakersIniAlwaysEndsWithABackslash)
{
    TempDir stMachine;
    TempDir stInstall;
    stInstall.write("marker.txt", "x");
    const std::string szInstall = fn_szWindowsForm(stInstall.path().string());
    // The read moves the process's current folder, so the old one is kept here. It serves as the
    // first case's starting point and is restored at the end.
    char szPrevious[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof szPrevious, szPrevious);
    setenv("DASHMOOR_WINDOWS_DIR", stMachine.path().c_str(), 1);

    // The registered folder wins over a current folder holding a tree of its
    // own (the menu library); without one the program's folder is taken (the
    // game's own tests show that).
    TempDir stTree;
    stTree.write("kvx/dll/menu.dll", "x");
    const std::string szTree = fn_szWindowsForm(stTree.path().string());
    struct Case {
        const char* szIni;
        std::string szCurrent;
        std::string szExpected;
    };
    const Case k_a_stCases[] = {
        {"[DASHMOOR]\nDirectory=%s\n", szPrevious, szInstall + "\\"},
        {"[dashmoor]\ndirectory=%s\\\n", szTree, szInstall + "\\"},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szIni);
        // Set again for each case: the case before left the current folder at the install
        // directory, and the check on szNow would then pass even if the read moved nothing.
        SetCurrentDirectoryA(stCase.szCurrent.c_str());
        // Clears the INI of the case before, so only this case's spelling can be read. In the
        // first round there is no such file, and remove just returns false.
        std::filesystem::remove(stMachine.path() / "Quenby" / "Quenby.ini");
        char szText[1024];
        std::snprintf(szText, sizeof szText, stCase.szIni, szInstall.c_str());
        stMachine.write("Quenby/Quenby.ini", szText);
        fn_vReadInstallSettings("");
        EXPECT_EQ(std::string(g_szInstallDir), stCase.szExpected);
        // Neither INI text names a language, so this checks the value the read leaves when there
        // is no entry.
        EXPECT_STREQ(g_szLanguage, "English");
        char szNow[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof szNow, szNow);
        EXPECT_EQ(std::string(szNow) + "\\", stCase.szExpected) << "the install directory is the current one";
    }
    // Without this, later tests in the same process would start inside this test's temporary
    // folder.
    SetCurrentDirectoryA(szPrevious);
    unsetenv("DASHMOOR_WINDOWS_DIR");
}

// The thread takes the semaphore for each step and gives it back between steps. fn_vEndGameThread,
// called from the test's thread, has to end it while the semaphore is free, with exit code 0.
TEST(ShutdownTest, GameThreadStillRunningEndsBetweenTwoSteps)
{
    // Static because CreateThread needs a plain function pointer, so the lambda can capture
    // nothing. The destructor of the local tdstWatch reaches them the same way.
    static std::atomic<int> s_lStepsInside{0};
    static std::atomic<bool> s_bEndedInsideAStep{false};
    // Several rounds: an end taken at a random moment must miss the step
    // every time.
    for (int iRound = 0; iRound < 8; ++iRound) {
        SCOPED_TRACE(iRound);
        s_lStepsInside = 0;
        s_bEndedInsideAStep = false;
        // Count 1 of at most 1: the semaphore starts free, so the loop's first wait succeeds at
        // once, and one holder shuts out the other.
        g_hSemGameEngine = CreateSemaphoreA(nullptr, 1, 1, nullptr);
        // A state loop that never ends by itself.
        g_hGameThread = CreateThread(
            nullptr, 0,
            [](LPVOID) -> DWORD {
                // The loop below has no exit, so this destructor runs only when ending the thread
                // unwinds its stack. A count of 1 at that point means the end fell inside a step.
                struct tdstWatch {
                    ~tdstWatch()
                    {
                        if (s_lStepsInside != 0)
                            s_bEndedInsideAStep = true;
                    }
                } stWatch;
                for (;;) {
                    WaitForSingleObject(g_hSemGameEngine, INFINITE);
                    ++s_lStepsInside;
                    // A step spends its time on calls that are safe points (a
                    // wait, a message call): only the semaphore keeps the end
                    // out of it.
                    for (int i = 0; i < 1000; ++i)
                        DM_SafePoint();
                    // Must come before the release: once another thread can take the semaphore,
                    // the count has to read 0 already, or an end between two steps would be
                    // recorded as one inside a step.
                    --s_lStepsInside;
                    ReleaseSemaphore(g_hSemGameEngine, 1, nullptr);
                    // Outside the semaphore and with the count at 0, this is a point where the end
                    // may be taken.
                    DM_SafePoint();
                }
            },
            nullptr, 0, nullptr);
        Sleep(20);
        fn_vEndGameThread();
        // A zero timeout only looks at the handle, so the thread must already have ended when
        // fn_vEndGameThread returns.
        EXPECT_EQ(WaitForSingleObject(g_hGameThread, 0), WAIT_OBJECT_0);
        // Starts at 1 so that a failed GetExitCodeThread cannot pass for the expected 0.
        DWORD ulCode = 1;
        GetExitCodeThread(g_hGameThread, &ulCode);
        EXPECT_EQ(ulCode, 0u);
        EXPECT_FALSE(s_bEndedInsideAStep);
        EXPECT_EQ(WaitForSingleObject(g_hSemGameEngine, 0), WAIT_OBJECT_0) << "the semaphore is left free";
        CloseHandle(g_hGameThread);
        CloseHandle(g_hSemGameEngine);
        g_hGameThread = nullptr;
        g_hSemGameEngine = nullptr;
    }
}

namespace {

// A sample of every module's globals the game core's init puts back.
struct tdstGameCoreView {
    // Most pointers and handles are kept as a bool, set or not set, since an address says nothing
    // about a reset. Numbers and texts are kept by value.
    bool bLodestar, bLobby, bLobbyHost;
    uint8_t ucKeyA, ucLastKey, ucReady, ucGameState;
    int32_t lCursorX;
    bool bFocus, bPaused, bRaceRunning, bAffichage;
    bool bStartHandler, bSemGameEngine, bBufferX;
    uint32_t ulCpuClass;
    int64_t llCpuClockHz;
    tdfn_ulGetTimeMs pfnGetTimeMs;
    int32_t lFrameDelta, lProfileMode;
    uint32_t ulSectionAccumulated;
    int32_t lMenuPage, lHudFrameRate;
    bool bMenuOpened, bNetworkActive, bNetSetup;
    int32_t lExtraSlots;
    uint8_t ucStartStyle;
    bool bMirror;
    bool bDebugDisplay, bParticles;
    bool bInstance, bMenuDllHandle, bMenuSettings;
    bool bInputNotInitialised, bInputReset, bPlayerActions;
    uint8_t ucLayoutKey;
    bool bMenuKeyAllowed;
    bool bProgressBackground, bMenuBound;
    int32_t lScreenWidth, lDetailLevel;
    bool bAdapterChoice, bEngineCaps;
    uint32_t ulScreenshotNumber;
    int32_t lCarBehaviours;
    bool bCarParametersFromText;
    std::string szInstallDir, szLanguage;
    // The defaulted comparison covers each member, so a new member joins the checks by itself once
    // fn_stViewGameCore fills it.
    bool operator==(const tdstGameCoreView&) const = default;
};

// The values are matched to the members by position, so both lists must keep the same order.
// Arrays are sampled at one element, such as key 0x1E, section timer 3 and particle system 2, and
// the test must change those same elements.
tdstGameCoreView fn_stViewGameCore()
{
    return {g_bLodestarLaunch, g_bNetLobbyLaunch, g_bNetLobbyHost,
            g_a_ucKeyState[0x1E], g_ucLastKeyScanCode, g_bGameThreadReady, g_ucGameState,
            g_stMenuCursorPos.x, g_bWindowHasFocus, g_bGameThreadPaused, g_bRaceRunning, g_hSemAffichage != nullptr,
            g_a_pfnGameStateHandlers[GAME_STATE_START] != nullptr, g_hSemGameEngine != nullptr,
            g_p_lBufferX3D != nullptr,
            g_ucCpuClass, g_ulCpuClockHz, g_pfnGetTimeMs, g_lFrameDelta, g_lProfileDisplayMode,
            g_a_stSectionTimers[3].ulAccumulated,
            g_lMenuRequestedPage, g_lHudFrameRateSwitch, g_bMenuEngineOpened, g_bNetOpen,
            NetSetup_Get() != nullptr,
            g_lExtraParticipantSlots, uint8_t(g_stGameMode.ucStartStyle), g_stGameMode.bMirror != 0,
            g_bDebugDisplay, g_a_p_stParticleSystems[2] != nullptr,
            g_hInstance != nullptr, g_hMenuDll != nullptr, g_p_stMenuSettings != nullptr,
            g_stInputLayer.bNotInitialised, g_stInputOps.p_fn_lReset != nullptr,
            g_a_stGCDPlayers[0].p_stActions != nullptr, g_a_ucLayoutKeys[0], g_bMenuKeyAllowed,
            g_p_stProgressBackground != nullptr, g_stMenuDll.bBound,
            g_lScreenWidth, g_lDetailLevel, g_p_stAdapterChoice != nullptr, g_p_stEngineCaps != nullptr,
            g_ulScreenshotNumber, CAR_fn_lBehaviourCount(), CAR_fn_bParameterSourceIsText(),
            g_szInstallDir, g_szLanguage};
}

// Gives the input reset slot a non-null function; the view only tests that slot against null.
int32_t fn_lNoReset()
{
    return 0;
}

// Takes a view after a first init, changes the sampled globals, then expects that same view after
// the close and again after the next init.
TEST(GameCoreLife, InitAfterCloseEqualsFirstInit)
{
    fn_vInitGameCore();
    const tdstGameCoreView stFirst = fn_stViewGameCore();
    // These fixed values anchor the first view: comparing views with each other would not notice
    // an init that leaves the same wrong value each time.
    EXPECT_TRUE(stFirst.bInputNotInitialised);
    EXPECT_EQ(stFirst.lScreenWidth, 640);
    EXPECT_EQ(stFirst.lMenuPage, -1);

    // A run's worth of state in every module; the handles are only markers.
    static int32_t s_a_lBuffer[4];
    static uint16_t s_a_uwPicture[4];
    static int s_iMarker;
    // The address of a static is certain to be non-null, which is all the view asks of a handle.
    // It names no kernel object, so it must not be waited on.
    HANDLE hMarker = reinterpret_cast<HANDLE>(&s_iMarker);
    g_bLodestarLaunch = g_bNetLobbyLaunch = g_bNetLobbyHost = true;
    g_a_ucKeyState[0x1E] = 1;
    g_ucLastKeyScanCode = 0x1E;
    g_bGameThreadReady = 1;
    g_ucGameState = GAME_STATE_MENU;
    g_stMenuCursorPos.x = 320;
    g_bWindowHasFocus = g_bGameThreadPaused = g_bRaceRunning = true;
    g_hSemAffichage = hMarker;
    fn_vFillGameStateHandlers();
    g_hSemGameEngine = hMarker;
    g_p_lBufferX3D = s_a_lBuffer;
    g_ucCpuClass = 3;
    g_ulCpuClockHz = 1000000000;
    g_pfnGetTimeMs = fn_ulTimeQpc;
    g_lFrameDelta = 1092;
    g_lProfileDisplayMode = 2;
    g_a_stSectionTimers[3].ulAccumulated = 99;
    g_lMenuRequestedPage = 4;
    g_lHudFrameRateSwitch = 1;
    g_bMenuEngineOpened = true;
    g_bNetOpen = true;
    NetSetup_Create();
    g_lExtraParticipantSlots = 2;
    g_stGameMode.ucStartStyle = 1;
    g_stGameMode.bMirror = 1;
    g_bDebugDisplay = true;
    g_a_p_stParticleSystems[2] = fn_p_stCreateParticleSystem(0);
    g_hInstance = reinterpret_cast<HINSTANCE>(hMarker);
    g_hMenuDll = reinterpret_cast<HMODULE>(hMarker);
    g_stInputLayer.bNotInitialised = false;
    g_stInputOps.p_fn_lReset = fn_lNoReset;
    // The test keeps no other pointer to this array and does not delete it; after the close the
    // view expects the global to be null again.
    g_a_stGCDPlayers[0].p_stActions = new tdstControlAction[2]();
    g_a_ucLayoutKeys[0] = 0x10;
    g_bMenuKeyAllowed = false;
    g_p_stProgressBackground = s_a_uwPicture;
    g_stMenuDll.bBound = true;
    g_lScreenWidth = 1024;
    g_lDetailLevel = 0;
    g_p_stAdapterChoice = new tdstAdapterChoice();
    g_p_stEngineCaps = reinterpret_cast<tdst3DEngineCaps*>(s_a_lBuffer);
    g_ulScreenshotNumber = 12;
    CAR_fn_vAllocateBehaviours(k_lMaxCars);
    CAR_fn_vSetParameterSource(0);
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", "/games/dashmoor\\");
    std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", "German");
    // This view shows that the assignments above reach the sampled fields, so that equality with
    // stFirst after the close means something was really put back.
    const tdstGameCoreView stRun = fn_stViewGameCore();
    // Each field moved: a field the sample missed would hide a module's reset.
    EXPECT_NE(stRun.ucGameState, stFirst.ucGameState);
    EXPECT_NE(stRun.ulScreenshotNumber, stFirst.ulScreenshotNumber);
    EXPECT_NE(stRun.bNetSetup, stFirst.bNetSetup);
    EXPECT_NE(stRun.lCarBehaviours, stFirst.lCarBehaviours);
    EXPECT_NE(stRun.bCarParametersFromText, stFirst.bCarParametersFromText);
    EXPECT_NE(stRun.szInstallDir, stFirst.szInstallDir);
    EXPECT_NE(stRun.szLanguage, stFirst.szLanguage);

    // The close alone must bring back the first view; the init after it is checked separately, so
    // a reset done only by the init would show.
    fn_vCloseGameCore();
    EXPECT_EQ(fn_stViewGameCore(), stFirst);
    fn_vInitGameCore();
    EXPECT_EQ(fn_stViewGameCore(), stFirst);
    // The menu settings pointer outlives a close (the menu library leaks the
    // block on unload); an init forgets it.
    g_p_stMenuSettings = reinterpret_cast<tdstMenuSettings*>(s_a_lBuffer);
    fn_vCloseGameCore();
    EXPECT_NE(g_p_stMenuSettings, nullptr);
    fn_vInitGameCore();
    EXPECT_EQ(fn_stViewGameCore(), stFirst);
    fn_vCloseGameCore();
    g_p_stMenuSettings = nullptr;
}

} // namespace

tdstTextureDescriptor g_stWavingDescriptor;
// Only slot 9 has a descriptor. Any other slot gives null, as for a texture without attributes,
// which lets the test tell a bound glyph from an unbound one.
tdstTextureDescriptor* fn_p_stWavingAttr(int32_t lSlot)
{
    return lSlot == 9 ? &g_stWavingDescriptor : nullptr;
}

TEST(GameCoreWiring, HudGlyphsBindToAnimatedTexturesAndTimedEventsRunTheirChains)
{
    fn_vInitGameCore();
    // The animated texture below gets the same name. That shared text links the glyph in slot 9 to
    // it.
    std::strcpy(g_stWavingDescriptor.szAnimationName, "wave");
    g_st3DEngineDll.IdTexture2AttrMapDll = fn_p_stWavingAttr;
    tdstAnimatedTexture* p_stWave = fn_p_stGetFreeAnimatedTexture();
    p_stWave->ucState = k_ucAnimatedInUse;
    p_stWave->ucMode = k_ucAnimatedFlip;
    std::strcpy(p_stWave->szName, "wave");
    tdstDesSprite stGlyph{}, stOther{};
    stGlyph.lTextureSlot = 9;
    stOther.lTextureSlot = 3;
    // One entry for each character from 'a' to 'c': 'a' has slot 3 and no descriptor, 'b' has no
    // sprite, and 'c' has slot 9. Only the last may be bound, hence the expected count of 1.
    tdstDesSprite* a_p_stGlyphs[3] = {&stOther, nullptr, &stGlyph};
    g_a_stHudFonts[0] = {'a', 'c', a_p_stGlyphs};
    g_lNbHudFonts = 1;
    fn_vBindAnimatedTextures();
    // An ASSERT, since the next line reads element 0 and needs it to exist.
    ASSERT_EQ(p_stWave->lSpriteCount, 1);
    EXPECT_EQ(p_stWave->p_p_stSprites[0], &stGlyph);

    // A timed event's chain runs with the animated object in its context.
    static tdstAnim3D* s_p_stSeen = nullptr;
    // The lambda captures nothing and reports through the static s_p_stSeen. It returns null, so
    // it names no further node to run.
    tdstEventNode stNode{[](void*, tdstEventContext* p_stContext, tdstEventNode*) -> tdstEventNode* {
                             s_p_stSeen = p_stContext->p_stObject;
                             return nullptr;
                         },
                         nullptr, nullptr};
    tdstAnim3D& stAnim = g_a_stAnims3D[0];   // the world's close frees its list
    stAnim.wCurrentFrame = 4;
    fn_vInsertTimedEvent(&stAnim, 3, &stNode);
    fn_vRunTimedEventList(&stAnim);
    EXPECT_EQ(s_p_stSeen, &stAnim);
    // The font table points at glyphs on this test's stack, so it is emptied before they go out of
    // scope.
    g_lNbHudFonts = 0;
    g_a_stHudFonts[0] = {};
    g_st3DEngineDll = {};
    fn_vCloseGameCore();
    // stNode is local too, so the object's event list must not outlive the close.
    EXPECT_EQ(g_a_stAnims3D[0].p_stEventHead, nullptr);
}

TEST(KeptStartupRoutines, LanguagesAreTheSixNames)
{
    struct Case { const char* szName; int32_t lIndex; };
    // A name must match whole and in exact case. The -1 rows try a wrong case, an unknown name, an
    // empty text, a name one letter short and a null pointer.
    const Case a_stCases[] = {
        {"English", 0}, {"French", 1}, {"German", 2}, {"Spanish", 3}, {"Italian", 4}, {"Japanese", 5},
        {"english", -1}, {"Dutch", -1}, {"", -1}, {"Englis", -1}, {nullptr, -1},
    };
    char szSaved[sizeof g_szLanguage];
    std::memcpy(szSaved, g_szLanguage, sizeof szSaved);
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szName ? c.szName : "(null)");
        EXPECT_EQ(fn_lLanguageIndex(c.szName), c.lIndex);
        // A null name ends here: passing null to "%s" is undefined, and the global is an array
        // that cannot be null.
        if (!c.szName) continue;
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", c.szName);
        EXPECT_EQ(fn_bIsKnownLanguage(), c.lIndex >= 0);
    }
    std::memcpy(g_szLanguage, szSaved, sizeof szSaved);
}

TEST(KeptStartupRoutines, RectangleEdgesReachingTheFullScreenShrinkByTheFrames)
{
    // Read at run time, so the expected values follow whatever screen size the system reports.
    const int32_t lFullX = GetSystemMetrics(SM_CXFULLSCREEN), lFullY = GetSystemMetrics(SM_CYFULLSCREEN);
    const int32_t lInX = 2 * GetSystemMetrics(SM_CXBORDER) + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int32_t lInY = 2 * GetSystemMetrics(SM_CYBORDER) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
    // With a zero inset, shrinking an edge would look the same as cutting it at the full size, and
    // the cases would prove nothing.
    ASSERT_GT(lInX, 0);
    struct Case { int32_t l, t, r, b; RECT stExpected; };
    // With a full width of 640 and an inset of 8, a right edge of 639 stays, 640 becomes 632 and
    // 1280 also becomes 632. Left and top pass through unchanged, even when negative.
    const Case a_stCases[] = {
        {0, 0, 100, 50, {0, 0, 100, 50}},
        {5, 6, lFullX - 1, lFullY - 1, {5, 6, lFullX - 1, lFullY - 1}},
        {5, 6, lFullX, 50, {5, 6, lFullX - lInX, 50}},
        {0, 0, 100, lFullY + 300, {0, 0, 100, lFullY - lInY}},
        {-10, -20, lFullX * 2, lFullY, {-10, -20, lFullX - lInX, lFullY - lInY}},
    };
    for (const Case& c : a_stCases) {
        // These start values differ from the expected ones on every edge, so an edge left
        // unwritten is noticed.
        RECT stRect = {1, 2, 3, 4};
        fn_vClampRectToScreen(&stRect, c.l, c.t, c.r, c.b);
        EXPECT_EQ(stRect.left, c.stExpected.left);
        EXPECT_EQ(stRect.top, c.stExpected.top);
        EXPECT_EQ(stRect.right, c.stExpected.right) << c.r;
        EXPECT_EQ(stRect.bottom, c.stExpected.bottom) << c.b;
    }
}

TEST(KeptStartupRoutines, StoppingForTheLobbyFreesTheDisplayAndPausesTheGameThread)
{
    fn_vInitGameCore();
    // The thread reads this local through its argument, so the test must wait for the thread to
    // end before returning.
    std::atomic<bool> bStop{false};
    g_hSemAffichage = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    g_hGameThread = CreateThread(
        nullptr, 0,
        [](LPVOID p_vArg) -> DWORD {
            auto* p_bStop = static_cast<std::atomic<bool>*>(p_vArg);
            while (!*p_bStop) Sleep(1);
            return 0;
        },
        &bStop, 0, nullptr);
    g_bDisplayBusy = true;                   // a busy flag left set would block the pause forever
    fn_vStopGameForLobby();
    EXPECT_FALSE(g_bDisplayBusy);
    EXPECT_TRUE(g_bGameThreadPaused);
    // ResumeThread returns the suspend count from before the call, so 1 means suspended exactly
    // once and running again now. It must come before the INFINITE wait: a thread still suspended
    // would never see bStop.
    EXPECT_EQ(ResumeThread(g_hGameThread), 1u) << "suspended once";
    bStop = true;
    WaitForSingleObject(g_hGameThread, INFINITE);
    CloseHandle(g_hGameThread);
    g_hGameThread = nullptr;
    CloseHandle(g_hSemAffichage);
    g_hSemAffichage = nullptr;
    fn_vCloseGameCore();
}
