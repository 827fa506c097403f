// tests/multiplayer/netsetup_test.cpp — the set-up without menus: the
// [PNET] keys of "DMR.ini", the choice of start and step, and a cancelled
// set-up ending the program.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "gamethread.h"
#include "netgame.h"
#include "netconn.h"
#include "netsetup.h"
#include "netsetupdlg.h"
#include "netmenu.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"
#include "tempdir.h"

namespace {

// The fixture gives each test a temporary current folder and no set-up record. NetSetup_ReadIni is
// handed only the record, not a path, so the "DMR.ini" a test writes has to lie in the current
// folder. The session and the record are global state, which is why they are cleared both before
// and after a test.
class NetSetup : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        NetGame_ClearSession();
        NetSetup_ClearSetup();
    }
    void TearDown() override
    {
        NetGame_ClearSession();
        NetSetup_ClearSetup();
        // The old folder comes back here because m_dir is destroyed only after TearDown, and by
        // then the temporary folder is no longer the current one.
        std::filesystem::current_path(m_oldDir);
    }
    // Writes "DMR.ini" with both sections and reads it into the set-up record. NetSetup_Create
    // gives null while a record exists, so an existing one is reused. Callers that loop over cases
    // clear the set-up first, so that each case starts from a new record.
    tdstNetGameSetup* fn_p_stRead(const std::string& szPnet, const std::string& szPreferences = "")
    {
        m_dir.write("DMR.ini", "[PNET]\n" + szPnet + "\n[PREFERENCES]\n" + szPreferences + "\n");
        tdstNetGameSetup* p = NetSetup_Get() ? NetSetup_Get() : NetSetup_Create();
        NetSetup_ReadIni(p);
        return p;
    }

    TempDir m_dir{"netsetup"};
    std::filesystem::path m_oldDir;
};

TEST_F(NetSetup, CreationDefaultsAndOnlyOnce)
{
    // The request is made before the record exists, and the record created afterwards is expected
    // to show it as lStartWithoutMenus 1.
    NetSetup_SetRequested(true);
    tdstNetGameSetup* p = NetSetup_Create();
    ASSERT_NE(p, nullptr);
    // A second creation gives null instead of the existing record; code that may come second has
    // to ask NetSetup_Get.
    EXPECT_EQ(NetSetup_Create(), nullptr);
    EXPECT_EQ(NetSetup_Get(), p);
    EXPECT_EQ(p->lStartWithoutMenus, 1);
    EXPECT_STREQ(p->szMasterAddress, "xxx.xxx.xxx.xxx");
    EXPECT_EQ(p->ulLatency, 200u);
    EXPECT_EQ(p->ulLatencyVariation, 200u);
    EXPECT_EQ(p->lTimeBetweenMsgs, -1);
    EXPECT_EQ(p->pfnEnd, NetSetup_Release);
    // pfnEnd is set from creation on, while pfnStart stays null until the keys have been read.
    EXPECT_EQ(p->pfnStart, nullptr);
    // Releasing forgets the record.
    p->pfnEnd(p);
    EXPECT_EQ(NetSetup_Get(), nullptr);
}

// Each row holds the text of the [PNET] section and the values expected in the record. A count of
// 0 is taken as unset: NbPlayers=0 and NbPilots=0 give 2 and 3, whereas 5 and 4 are kept. A
// missing name comes from the role, but PlayerName=Ann stays "Ann" for a slave.
TEST_F(NetSetup, PnetKeys)
{
    struct {
        const char* szIni;
        eNetSetupKind eKind;
        // 0 is no role, 1 the slave and 2 the master; an unknown word such as "boss" leaves 0.
        uint8_t ucRole;
        int32_t lPlayers, lPilots, lOpponents;
        const char* szName;
        // Without their keys these are -1, 1 and 1. TYPEOFSIMU=plaquage turns the simulation type
        // to 0, and SKIPMPLAYERWINDOW=yes turns the dialogs to 0.
        int32_t lPeriod, lSimulation, lDialogs;
        uint8_t ucLatency;
    } a_stCases[] = {
        {"", eNetSetupKind::None, 0, 2, 3, 0, "", -1, 1, 1, 0},
        {"ConnectMode=ipx\nPlayerType=master", eNetSetupKind::Ipx, 2, 2, 3, 0, "Master", -1, 1, 1, 0},
        {"ConnectMode=LAN\nPlayerType=slave", eNetSetupKind::Ipx, 1, 2, 3, 0, "Slave", -1, 1, 1, 0},
        {"ConnectMode=internet\nPlayerName=Ann\nPlayerType=slave", eNetSetupKind::Udp, 1, 2, 3, 0, "Ann", -1, 1, 1, 0},
        {"ConnectMode=tcp\nNbPlayers=0\nNbPilots=0\nNbConcu=3", eNetSetupKind::Udp, 0, 2, 3, 3, "", -1, 1, 1, 0},
        {"ConnectMode=kq\nNbPlayers=5\nNbPilots=4", eNetSetupKind::OnlineService, 0, 5, 4, 0, "", -1, 1, 1, 0},
        {"ConnectMode=link\nTimeBetweenMsgs=40", eNetSetupKind::Serial, 0, 2, 3, 0, "", 40, 1, 1, 0},
        {"ConnectMode=modem\nTYPEOFSIMU=plaquage", eNetSetupKind::Modem, 0, 2, 3, 0, "", -1, 0, 1, 0},
        {"ConnectMode=carrier pigeon\nPlayerType=boss", eNetSetupKind::None, 0, 2, 3, 0, "", -1, 1, 1, 0},
        {"ConnectMode=standalone\nSKIPMPLAYERWINDOW=yes\nLatency=1", eNetSetupKind::None, 0, 2, 3, 0, "", -1, 1, 0, 1},
    };
    for (const auto& c : a_stCases) {
        // Without this the helper would reuse the last case's record, and a key missing from this
        // row could still show the earlier value.
        NetSetup_ClearSetup();
        tdstNetGameSetup* p = fn_p_stRead(c.szIni);
        EXPECT_EQ(p->eKind, c.eKind) << c.szIni;
        EXPECT_EQ(p->ucPlayerType, c.ucRole) << c.szIni;
        EXPECT_EQ(p->lPlayers, c.lPlayers) << c.szIni;
        EXPECT_EQ(p->lPilots, c.lPilots) << c.szIni;
        EXPECT_EQ(p->lOpponents, c.lOpponents) << c.szIni;
        EXPECT_STREQ(p->szPlayerName, c.szName) << c.szIni;
        EXPECT_EQ(p->lTimeBetweenMsgs, c.lPeriod) << c.szIni;
        EXPECT_EQ(p->lSimulationType, c.lSimulation) << c.szIni;
        EXPECT_EQ(p->lDialogs, c.lDialogs) << c.szIni;
        EXPECT_EQ(p->ucSimulateLatency, c.ucLatency) << c.szIni;
        EXPECT_STREQ(p->szSessionName, "Undefined") << c.szIni;
        EXPECT_STREQ(p->szCarName, "NULL") << c.szIni;
    }
    // Texts longer than the record's fields are cut, never copied past them.
    NetSetup_ClearSetup();
    const std::string szLong(400, 'a');
    tdstNetGameSetup* p =
        fn_p_stRead("SessionName=" + szLong + "\nMasterIP=" + szLong + "\nLatencyValue=35\nE3NETDEMO=2", "CAR=Vortex");
    // The last byte of the field is kept for the terminator, so 400 characters are cut to the
    // field's size less one.
    EXPECT_EQ(std::strlen(p->szSessionName), size_t(k_iNetSetupTextSize - 1));
    EXPECT_EQ(std::strlen(p->szMasterAddress), sizeof p->szMasterAddress - 1);
    EXPECT_EQ(p->ulLatency, 35u);
    EXPECT_EQ(p->lDemoNumber, 2);
    // The car is given in [PREFERENCES], unlike the other keys of this test, which are in [PNET].
    EXPECT_STREQ(p->szCarName, "Vortex");
}

// The two known words start from a mode other than the one they set, so a word that did nothing
// would fail. An unknown word has to leave the championship mode as it was.
TEST_F(NetSetup, GameModeWordSetsTheModeBits)
{
    struct {
        const char* szWord;
        int8_t cBefore, cAfter;
    } a_stCases[] = {{"timeattack", GAMEMODE_ARCADE, GAMEMODE_TIMEATTACK},
                     {"arcade", GAMEMODE_CHAMPIONSHIP, GAMEMODE_ARCADE},
                     {"other", GAMEMODE_CHAMPIONSHIP, GAMEMODE_CHAMPIONSHIP}};
    for (const auto& c : a_stCases) {
        NetSetup_ClearSetup();
        g_stGameMode = tdstGameMode{};
        g_stGameMode.eGameMode = c.cBefore;
        g_stGameMode.ucTimeAttackKind = 2;   // the byte's other bits stay
        fn_p_stRead(std::string("GameMode=") + c.szWord);
        EXPECT_EQ(g_stGameMode.eGameMode, c.cAfter) << c.szWord;
        EXPECT_EQ(g_stGameMode.ucTimeAttackKind, 2) << c.szWord;
    }
    // The game mode is a global outside the set-up record, so the last case's values are put back
    // to the initial ones here.
    g_stGameMode = tdstGameMode{};
}

// The rows show which key wins. Skipping the window comes before role and connection, the "kq"
// connection comes before the role, and only then does the role choose between master and joiner.
// Without a role both pointers stay null, so code that calls them has to check first.
TEST_F(NetSetup, StartAndStepChoice)
{
    using tdfnStart = long (*)(tdstNetGameSetup*);
    using tdfnStep = void (*)();
    struct {
        const char* szIni;
        tdfnStart pfnStart;
        tdfnStep pfnStep;
    } a_stCases[] = {
        {"SKIPMPLAYERWINDOW=yes\nPlayerType=master\nConnectMode=tcp", NetSetup_StartNoDialog, NetSetup_StepNoDialog},
        {"PlayerType=master\nConnectMode=kq", NetSetup_StartKQ, NetSetup_StepKQ},
        {"PlayerType=slave\nConnectMode=kq", NetSetup_StartKQ, NetSetup_StepKQ},
        {"PlayerType=master\nConnectMode=tcp", NetSetup_StartMaster, NetSetup_StepMaster},
        {"PlayerType=slave\nConnectMode=ipx", NetSetup_StartJoiner, NetSetup_StepJoiner},
        {"ConnectMode=tcp", nullptr, nullptr},
    };
    for (const auto& c : a_stCases) {
        NetSetup_ClearSetup();
        tdstNetGameSetup* p = fn_p_stRead(c.szIni);
        EXPECT_EQ(p->pfnStart, c.pfnStart) << c.szIni;
        EXPECT_EQ(p->pfnStep, c.pfnStep) << c.szIni;
    }
}

// The set-up start copies the record into the session's globals even when it then returns 0 for
// want of a role. A result of 0 therefore doesn't mean that the globals are unchanged.
TEST_F(NetSetup, StartMapsTheConnectionKindAndNeedsARole)
{
    struct {
        eNetSetupKind eKind;
        eNetGameMode eMode;
    } a_stCases[] = {
        {eNetSetupKind::Ipx, eNetGameMode::Lan},       {eNetSetupKind::Udp, eNetGameMode::Internet},
        {eNetSetupKind::OnlineService, eNetGameMode::OnlineService},
        {eNetSetupKind::Serial, eNetGameMode::Serial}, {eNetSetupKind::Modem, eNetGameMode::Modem},
    };
    for (const auto& c : a_stCases) {
        NetSetup_ClearSetup();
        tdstNetGameSetup* p = NetSetup_Create();
        p->eKind = c.eKind;
        // This value in the record is expected to come out as GAMEMODE_CHAMPIONSHIP in the global
        // game mode.
        p->ucGameMode = 3;
        std::snprintf(p->szPlayerName, sizeof p->szPlayerName, "Zed");
        std::snprintf(p->szSessionName, sizeof p->szSessionName, "Friday");
        // Without a role nothing is opened and the result is 0.
        EXPECT_EQ(NetSetup_Start(p), 0);
        EXPECT_EQ(g_eNetGameMode, c.eMode);
        EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
        EXPECT_TRUE(g_stGameMode.bNetwork);
        EXPECT_STREQ(g_szNetPlayerName, "Zed");
        EXPECT_STREQ(g_stNetSessionData.szName, "Friday");
        EXPECT_FALSE(g_bNetOpen);
    }
}

// The session-dialog starts set their connection kind and go through the
// set-up start: without a role it opens nothing, and neither does the start.
TEST_F(NetSetup, SessionDialogStartsNeedTheSetUpStart)
{
    struct {
        long (*pfnStart)(tdstNetGameSetup*);
        eNetSetupKind eKind;
    } a_stCases[] = {
        {NetSetup_StartIpxDialog, eNetSetupKind::Ipx},
        {NetSetup_StartTcpDialog, eNetSetupKind::Udp},
        {NetSetup_StartKQDialog, eNetSetupKind::OnlineService},
    };
    for (const auto& c : a_stCases) {
        NetSetup_ClearSetup();
        tdstNetGameSetup* p = NetSetup_Create();
        // The kind is emptied first, so that the value checked below can only have been set by the
        // start itself.
        p->eKind = eNetSetupKind::None;
        EXPECT_EQ(c.pfnStart(p), 0) << int(c.eKind);
        EXPECT_EQ(p->eKind, c.eKind);
        EXPECT_EQ(p->pfnStep, nullptr) << "no dialog step";
        EXPECT_FALSE(g_bNetOpen);
    }
}

TEST_F(NetSetup, NoDialogStepOnlyWatchesTheCancel)
{
    // No ConnectMode is given: the start without dialogs still returns 1, since it opens no
    // connection by itself.
    tdstNetGameSetup* p = fn_p_stRead("SKIPMPLAYERWINDOW=yes\nPlayerType=master");
    EXPECT_EQ(p->pfnStart(p), 1);
    NetSetup_Step();   // nothing to do without a cancel
    EXPECT_FALSE(NetSetup_QuitRequested());
    EXPECT_EQ(NetSetup_ExitCode(), 0);
    // Cancelled: the game loop ends and the program exits with -1.
    g_bNetSetupCancel = true;
    // A state other than GAME_STATE_NONE is needed here, or the change made by the cancelled step
    // couldn't be seen.
    g_ucGameState = GAME_STATE_LOBBY_START;
    NetSetup_Step();
    EXPECT_EQ(g_ucGameState, GAME_STATE_NONE);
    EXPECT_TRUE(NetSetup_QuitRequested());
    EXPECT_EQ(NetSetup_ExitCode(), -1);
}

// The length counts characters from the start, spaces included: 4 covers "kq g", which becomes "KQ
// G", and "ame" stays in lower case.
TEST_F(NetSetup, ToUpperConvertsTheGivenLength)
{
    char sz[] = "kq game";
    NetSetup_ToUpper(sz, 4);
    EXPECT_STREQ(sz, "KQ Game");
}

TEST_F(NetSetup, ApplyDefaultsNamesByRole)
{
    // A zeroed local record stands apart from the global one, so both functions work on whatever
    // record they are given. The zero counts become 2 and 3.
    tdstNetGameSetup st{};
    st.ucPlayerType = 2;
    NetSetup_ApplyDefaults(&st);
    EXPECT_STREQ(st.szPlayerName, "Master");
    EXPECT_EQ(st.lPlayers, 2);
    EXPECT_EQ(st.lPilots, 3);
    NetSetup_Reset(&st);
    EXPECT_STREQ(st.szPlayerName, "");
    EXPECT_EQ(st.lTimeBetweenMsgs, -1);
}

// The dialog only leaves a request when OK is pressed; NetSetup_Step later carries it out on the
// record and the globals. A change that wrote the record straight from the dialog procedure would
// break this split.
TEST_F(NetSetup, SettingsDialogLeavesItsChoiceToTheGameThread)
{
    tdstNetGameSetup* p = NetSetup_Create();
    p->lDialogs = 0;
    p->eKind = eNetSetupKind::Serial;
    std::snprintf(p->szPlayerName, sizeof p->szPlayerName, "Old");
    HWND hDlg = NetSetup_ShowDialogs();
    ASSERT_NE(hDlg, nullptr);
    char szText[64] = {};
    GetDlgItemTextA(hDlg, 1426, szText, sizeof szText);
    EXPECT_STREQ(szText, "Old");
    // Button 1433 is the one checked for the serial kind, and control 1426 holds the player name.
    EXPECT_EQ(IsDlgButtonChecked(hDlg, 1433), UINT(BST_CHECKED));
    // OK with a new name: nothing changes until the set-up step runs it.
    SetDlgItemTextA(hDlg, 1426, "New");
    // SendMessageA returns only after the dialog procedure has handled OK, so the window is
    // already gone at the next line while the request still waits.
    SendMessageA(hDlg, WM_COMMAND, IDOK, 0);
    EXPECT_FALSE(IsWindow(hDlg));
    EXPECT_EQ(NetSetup_PendingRequest(), eNetSetupRequest::SettingsOk);
    EXPECT_STREQ(p->szPlayerName, "Old");
    NetSetup_Step();
    EXPECT_EQ(NetSetup_PendingRequest(), eNetSetupRequest::None);
    EXPECT_STREQ(p->szPlayerName, "New");
    EXPECT_STREQ(g_szNetPlayerName, "New");
    EXPECT_EQ(p->eKind, eNetSetupKind::Serial);
    EXPECT_FALSE(g_bNetSetupCancel);

    // Choosing "Lodestar" and then Cancel: only the cancel flag is set.
    hDlg = NetSetup_ShowDialogs();
    ASSERT_NE(hDlg, nullptr);
    SendMessageA(hDlg, WM_COMMAND, 1424, 0);
    SendMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(g_bNetSetupCancel);
    EXPECT_FALSE(IsWindow(hDlg));
    // The choice made with 1424 was never confirmed, so the record keeps the serial kind.
    EXPECT_EQ(p->eKind, eNetSetupKind::Serial);
}

TEST_F(NetSetup, SessionDialogListsSessionsAndJoinsTheChosenOne)
{
    tdstNetGameSetup* p = NetSetup_Create();
    p->lDialogs = 0;
    NetSetup_ShowDialogs();   // the dialogs' resources
    // The session list is filled by hand, so the dialog has two entries to show without any
    // network search.
    g_uwNetSessionCount = 2;
    const char* a_szNames[2] = {"Alpha", "Bravo"};
    for (int i = 0; i < 2; ++i) {
        g_a_stNetSessions[i].bHasData = true;
        std::snprintf(g_a_stNetSessions[i].stData.szName, sizeof g_a_stNetSessions[i].stData.szName, "%s",
                      a_szNames[i]);
    }
    HWND hDlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(k_iNetDlgIpx), nullptr, NetSetup_IpxDlgProc, 0);
    ASSERT_NE(hDlg, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1430, LB_GETCOUNT, 0, 0), 2);
    SendDlgItemMessageA(hDlg, 1430, LB_SETCURSEL, 1, 0);
    // A refresh keeps the chosen entry.
    SendMessageA(hDlg, WM_USER, 0, 0);
    EXPECT_EQ(SendDlgItemMessageA(hDlg, 1430, LB_GETCURSEL, 0, 0), 1);
    // Button 1434 joins the selected entry. Index 1 is "Bravo", whose name has to reach both the
    // record and the session data, along with role 1 and the joiner's step.
    SendMessageA(hDlg, WM_COMMAND, 1434, 0);
    NetSetup_RunDialogRequest();
    EXPECT_STREQ(p->szSessionName, "Bravo");
    EXPECT_STREQ(g_stNetSessionData.szName, "Bravo");
    EXPECT_EQ(p->ucPlayerType, 1);
    EXPECT_EQ(p->pfnStep, NetSetup_StepJoiner);
    // Takes the two invented sessions out of the global list again.
    g_uwNetSessionCount = 0;
}

TEST_F(NetSetup, PlayersDialogStartsOnlyForAMasterWithCompany)
{
    tdstNetGameSetup* p = NetSetup_Create();
    p->lDialogs = 1;
    p->eKind = eNetSetupKind::OnlineService;
    p->ucPlayerType = 2;
    EXPECT_EQ(NetSetup_ShowDialogs(), nullptr);   // not for the online service
    p->eKind = eNetSetupKind::Udp;
    HWND hDlg = NetSetup_ShowPlayersDialog();
    ASSERT_NE(hDlg, nullptr);
    // OK is refused while no other player is in the session: the dialog stays open and the start
    // flag stays false.
    SendMessageA(hDlg, WM_COMMAND, IDOK, 0);   // alone: no start
    EXPECT_FALSE(g_bNetSetupStartPressed);
    EXPECT_TRUE(IsWindow(hDlg));
    // Closing the window counts as a cancel, just as the Cancel button does in the settings
    // dialog.
    SendMessageA(hDlg, WM_CLOSE, 0, 0);
    EXPECT_TRUE(g_bNetSetupCancel);
    EXPECT_FALSE(IsWindow(hDlg));
}

} // namespace
