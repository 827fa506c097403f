// tests/multiplayer/netmenusession_test.cpp — the network menus' connection
// and session commands over the real start-up (UDP inside the test's
// private network namespace), and their refusals before the network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "multiplayer_internal.h"
#include "cmdline.h"
#include "drivers.h"
#include "menudll.h"
#include "menusettings.h"
#include "netconn.h"
#include "netgame.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "netmenusession.h"
#include "netmenusettings.h"
#include "netns.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

// Drives the network menu commands directly and checks where their results land: the menu settings
// block, the network setup and the network globals. Each test works on its own zeroed block,
// swapped in behind g_p_stMenuSettings, while the setup and the globals outlive a test and are
// therefore reset around it. Session tests follow the menus' order: choose a connection, create,
// host, run a lobby frame, leave, close. Refusal tests check instead that an error text is set and
// that the network stays off.
class MenuSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        NetGame_ClearSession();
        setenv("DASHMOOR_NET_ADDRESS", "127.0.0.1", 1);
        setenv("DASHMOOR_NET_PEERS", "127.0.0.1", 1);
        // An existing setup is reused and the fixture never destroys it, so its fields can carry
        // values from one test into the next.
        m_p_stSetup = NetSetup_Get() ? NetSetup_Get() : NetSetup_Create();
        ASSERT_NE(m_p_stSetup, nullptr);
        m_p_stSetup->lTimeBetweenMsgs = -1;
        m_p_stOld = g_p_stMenuSettings;
        m_p_stSettings = std::make_unique<tdstMenuSettings>();
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        g_p_stMenuSettings = m_p_stSettings.get();
        std::snprintf(s().szPlayerName, sizeof s().szPlayerName, "Hostess");
        // Availability marks are globals; clearing them keeps one test's findings out of the next.
        for (uint8_t& b : g_a_bNetKindAvailable)
            b = 0;
        // Zeroed so that a request code seen later was posted by the test itself.
        g_lNetMenuLastRequest = 0;
    }
    void TearDown() override
    {
        // The network closes while g_p_stMenuSettings still points at this test's block, which
        // lives until the fixture is destroyed.
        NetMenu_CloseNetwork();
        NetGame_ClearSession();
        // The setup is shared, and the refusal test expects to find None when nothing has been
        // chosen.
        m_p_stSetup->eKind = eNetSetupKind::None;
        g_p_stMenuSettings = m_p_stOld;
        unsetenv("DASHMOOR_NET_ADDRESS");
        unsetenv("DASHMOOR_NET_PEERS");
    }
    tdstMenuSettings& s() { return *m_p_stSettings; }

    tdstNetGameSetup* m_p_stSetup = nullptr;
    std::unique_ptr<tdstMenuSettings> m_p_stSettings;
    tdstMenuSettings* m_p_stOld = nullptr;
};

TEST_F(MenuSession, ConnectionRefusalsSetTheirText)
{
    DM_REQUIRE_NET_NAMESPACE();
    // The start-up's probe finds no serial port here.
    struct Case { int32_t lCode; int32_t lText; };
    // Each row pairs a menu choice with the error text its refusal must leave; further refused
    // choices can be added as rows.
    const Case a_stCases[] = {{100201, 22}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.lCode);
        g_stGameMode.bNetwork = 0;
        s().lNetErrorText = 0;
        EXPECT_EQ(NetMenu_ChooseConnection(c.lCode, -1), 0);
        EXPECT_EQ(s().lNetErrorText, c.lText);
        EXPECT_EQ(g_lNetMenuLastRequest, 100111);
        // The refused choice is also left as decimal text, here 100201, so it is converted back
        // before comparing.
        EXPECT_EQ(std::atoi(g_szNetMenuLastText), c.lCode);
        EXPECT_EQ(g_stGameMode.bNetwork, 0);
    }
    // A code outside the known choices is refused as well, and the kind is still None after both
    // refusals.
    EXPECT_EQ(NetMenu_ChooseConnection(100299, -1), 0);
    EXPECT_EQ(m_p_stSetup->eKind, eNetSetupKind::None);
    // A lobby launch goes by TCP/IP.
    EXPECT_EQ(NetMenu_ChooseConnection(100200, 3), 1);
    // The second argument overrides the menu choice: 100200 with 3 gives kind 3 over UDP, while
    // the same code with -1 gives kind 1 over IPX in the next test.
    EXPECT_EQ(s().ucConnectionKind, 3);
    EXPECT_EQ(m_p_stSetup->eKind, eNetSetupKind::Udp);
}

TEST_F(MenuSession, ChoosingHostingAndClosing)
{
    DM_REQUIRE_NET_NAMESPACE();
    // The probe here finds IPX and TCP/IP and the null-modem's modem.
    ASSERT_EQ(NetMenu_ChooseConnection(100200, -1), 1);
    EXPECT_EQ(s().ucConnectionKind, 1);
    EXPECT_EQ(m_p_stSetup->eKind, eNetSetupKind::Ipx);
    EXPECT_EQ(g_eNetGameMode, eNetGameMode::Lan);
    EXPECT_EQ(s().stSession.ucMaxPlayers, 4);
    EXPECT_EQ(s().a_ucConnectionAvailable[0], 1);
    EXPECT_EQ(s().a_ucConnectionAvailable[2], 1);
    EXPECT_EQ(s().lConnectionChosen, 1);
    EXPECT_EQ(g_lNetMenuLastRequest, 100100);
    EXPECT_EQ(g_stGameMode.bNetwork, 1);
    EXPECT_STREQ(g_szNetPlayerName, "Hostess");
    // Chosen without closing the IPX connection first, so the command itself has to move the mode
    // from Lan to Modem.
    ASSERT_EQ(NetMenu_ChooseConnection(100202, -1), 1);
    EXPECT_EQ(g_eNetGameMode, eNetGameMode::Modem);
    EXPECT_EQ(m_p_stSetup->eKind, eNetSetupKind::Modem);
    NetMenu_CloseNetwork();
    EXPECT_FALSE(g_bNetOpen);
    EXPECT_EQ(g_stGameMode.bNetwork, 0);

    // Hosting on the Internet page.
    s().ucConnectionKind = 3;
    // Hosting: the session takes the player's name when it has none.
    ASSERT_EQ(NetMenu_ChooseCreateSession(), 1);
    // The page's kind 3 alone selects UDP and the Internet mode here; no connection code is passed
    // when creating.
    EXPECT_EQ(m_p_stSetup->ucPlayerType, 2);
    EXPECT_EQ(g_eNetGameMode, eNetGameMode::Internet);
    EXPECT_EQ(m_p_stSetup->eKind, eNetSetupKind::Udp);
    EXPECT_STREQ(s().stSession.szName, "Hostess");
    // The test never sets these two in its zeroed block, so the values come from the commands.
    EXPECT_EQ(s().stSession.lRaceValue, 40000);
    EXPECT_EQ(s().stSession.lDamageOn, 1);
    EXPECT_EQ(s().ucJoiner, 0);
    EXPECT_EQ(g_lNetMenuLastRequest, 100101);
    g_stNetLocalInfo = tdstNetGamePlayerInfo{0, 0, "Hostess", ""};
    // The fixture does not reset the chat line count, so hosting is measured against the count
    // taken here.
    const int32_t lLines = g_lNetMenuChatLines;
    // Emptied first, so the 10 points and the positive cash factor checked below can only come
    // from hosting.
    g_stChampionship = tdstChampionship{};
    ASSERT_EQ(NetMenu_HostSession(), 1);
    // A network game begins with a new championship, as the joiners' does.
    EXPECT_EQ(g_stChampionship.a_lPoints[0], 10);
    EXPECT_GT(g_stChampionship.a_fCashFactors[0], 0.0f);
    EXPECT_TRUE(g_bNetSessionActive);
    EXPECT_TRUE(NetConn_IsMaster());
    EXPECT_STREQ(g_stNetSessionData.szName, "Hostess");
    // The host takes the first lobby entry, with its own connection id and the ready mark 0x10.
    EXPECT_STREQ(s().a_stLobbyPlayers[0].szName, "Hostess");
    EXPECT_EQ(s().a_stLobbyPlayers[0].ucReady, 0x10);
    EXPECT_EQ(s().a_stLobbyPlayers[0].lPlayerId, NetConn_GetMyId());
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_MasterStartCheck);
    EXPECT_TRUE(g_stNetLobbySwitches.bCapacityCheck);
    EXPECT_TRUE(g_stNetLobbySwitches.bSettingsRefresh);
    EXPECT_EQ(g_lNetMenuChatLines, lLines + 1);   // the address to give the others
    // A frame of the lobby keeps the menus' session mark.
    NetMenu_LobbyFrame();
    EXPECT_EQ(s().lNetSessionActive, 1);

    // Leaving ends the session and switches off the lobby refreshes; closing the network is a
    // separate step that follows it.
    NetMenu_LeaveSession();
    EXPECT_FALSE(g_bNetSessionActive);
    EXPECT_FALSE(g_stNetLobbySwitches.bPlayerListRefresh || g_stNetLobbySwitches.bCapacityCheck);
    NetMenu_CloseNetwork();
    EXPECT_FALSE(g_bNetOpen);
    EXPECT_EQ(g_eNetGameMode, eNetGameMode::None);
    EXPECT_EQ(g_stGameMode.bNetwork, 0);
}

TEST_F(MenuSession, TypedAddressMustBeADottedQuad)
{
    // In turn: too few parts, a part above 255, an empty part, sixteen digits without a dot, and
    // no text at all.
    for (const char* szAddress : {"192.168.0", "1.2.3.256", "1..2.3", "1234567890123456", ""}) {
        SCOPED_TRACE(szAddress);
        std::memset(s().szHostAddress, 0, sizeof s().szHostAddress);
        // Copied without adding a terminator and cut at the field's size, so a text that fills the
        // field leaves it unterminated.
        std::memcpy(s().szHostAddress, szAddress, std::min(std::strlen(szAddress), sizeof s().szHostAddress));
        s().ucConnectionKind = 3;
        s().lNetErrorText = 0;
        EXPECT_EQ(NetMenu_JoinInternetSession(), 0);
        EXPECT_EQ(s().lNetErrorText, 10);
        EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuSessionFailed);
        // Cleared again so that the second join command has to set error 10 itself.
        s().lNetErrorText = 0;
        EXPECT_EQ(NetMenuJoinSession(), 0);
        EXPECT_EQ(s().lNetErrorText, 10);
        // The refusal comes before the network opens, so this test does not ask for the private
        // namespace.
        EXPECT_FALSE(g_bNetOpen);
    }
}

TEST_F(MenuSession, ResetLobbyLaunchForgetsTheLaunch)
{
    g_bNetLobbyLaunch = g_bNetLobbyHost = g_bNetLobbyCommandLine = true;
    s().lLobbyLaunched = 1;
    NetMenu_ResetLobbyLaunch();
    // The marks are joined with OR, so a single one left set fails the check.
    EXPECT_FALSE(g_bNetLobbyLaunch || g_bNetLobbyHost || g_bNetLobbyCommandLine);
    EXPECT_EQ(s().lLobbyLaunched, 0);
}

} // namespace
