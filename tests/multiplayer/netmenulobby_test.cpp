// tests/multiplayer/netmenulobby_test.cpp — the lobby page over the
// recording transport: ready marks from the menus, the master's weather,
// kicks, chat lines, the players' list and the lobby frame's switches.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "carcatalogue.h"
#include "drivers.h"
#include "racetables.h"
#include "menudll.h"
#include "menusettings.h"
#include "lobby_fixture.h"
#include "mpfixture.h"
#include "netconn.h"
#include "netlaunch.h"
#include "netlobbydata.h"
#include "netlobbyready.h"
#include "netmenu.h"
#include "netmenulobby.h"
#include "netmenusettings.h"
#include "participants.h"
#include "multiplayer_internal.h"
#include "netgame.h"
#include "netkq.h"
#include "netkqserver.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netmenusession.h"
#include "netsetup.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

// Drives the lobby page through the calls the menus make and checks three results: the menus'
// settings record, the messages on the recording transport and the last request posted to the
// menus. The setup leaves three players listed, 10 as master, 20 and 30, at lobby indices 0 to 2,
// and the per-player flag arrays use the same indices. Ready marks lead to the master's start
// check, which sends settings and opponents, waits for acknowledgements, sends the start and hands
// over to the countdown through g_pfnNetLobbyHook. Tests become a joiner by changing
// FakeNet::uwMe.
class MenuLobby : public LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        Table_Joueurs.ucHumans = 3;
        NetMenu_RefreshPlayerList();
        // The first refresh may itself post a request and send a ready list, so both records are
        // emptied after it.
        g_lNetMenuLastRequest = 0;
        FakeNet::a_stSent.clear();
    }
    static std::vector<uint8_t> Payload(const tdstSent& st)
    {
        // The time stamp and the message id take five bytes in front of the data; the tag behind
        // it is still included.
        return std::vector<uint8_t>(st.a_ucWire.begin() + 5, st.a_ucWire.end());
    }
};

TEST_F(MenuLobby, PlayerListPutsTheMasterFirstAndKeepsSixEntries)
{
    // Seven players: the lobby shows six, the master first.
    FakeNet::uwMe = 30;
    fn_vSession({10, 20, 30, 40, 50, 60, 70}, 40);
    NetMenu_RefreshPlayerList();
    EXPECT_EQ(s().stSession.ucLobbyPlayers, 6);
    // The master comes first and the others keep the session's order; 70 is the seventh and gets
    // no entry.
    const int32_t a_lIds[6] = {40, 10, 20, 30, 50, 60};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s().a_stLobbyPlayers[i].lPlayerId, a_lIds[i]);
        EXPECT_EQ(std::string(s().a_stLobbyPlayers[i].szName), "P" + std::to_string(a_lIds[i]));
        EXPECT_EQ((s().a_stLobbyPlayers[i].ucReady & 0x10) != 0, i == 0);
        EXPECT_EQ(s().a_stLobbyPlayers[i].lCarId, -1);
    }
    // The selected entry is the one of this machine: player 30 stands at index 3.
    EXPECT_EQ(s().ucSelectedLobbyEntry, 3);
    // A known name keeps its entry (car and mute marks); a gone player's
    // entry is emptied.
    s().a_stLobbyPlayers[3].lCarId = 7;
    s().a_stLobbyPlayers[3].ucReady |= 0x04;
    // With 30 and 40 left, player 30 moves from entry 3 to entry 1, and its car and mute bits have
    // to move with it instead of staying at the index.
    fn_vSession({30, 40}, 40);
    NetMenu_RefreshPlayerList();
    EXPECT_EQ(s().stSession.ucLobbyPlayers, 2);
    EXPECT_EQ(s().a_stLobbyPlayers[1].lPlayerId, 30);
    EXPECT_EQ(s().a_stLobbyPlayers[1].lCarId, 7);
    EXPECT_EQ(s().a_stLobbyPlayers[1].ucReady & 0x0C, 0x04);
    EXPECT_EQ(s().a_stLobbyPlayers[2].lPlayerId, -1);
    EXPECT_EQ(s().a_stLobbyPlayers[2].szName[0], 0);
    EXPECT_EQ(NetMenu_PlayerListChanged(), 0);
    // The same players are present, but a new name alone is enough to count as a changed list.
    fn_vInfo(40, "Renamed");
    EXPECT_EQ(NetMenu_PlayerListChanged(), 1);
}

TEST_F(MenuLobby, MasterSendsTheReadyListToANewcomer)
{
    fn_vSession({10, 20, 30, 40}, 10);
    // A fourth player appears in a lobby showing three, so the master's refresh sends the ready
    // list once. The second refresh finds nobody new and sends nothing.
    Table_Joueurs.ucHumans = 4;
    NetMenu_RefreshPlayerList();
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_READYLIST).size(), 1u);
    EXPECT_EQ(s().ucSelectedLobbyEntry, 0);
    FakeNet::a_stSent.clear();
    NetMenu_RefreshPlayerList();
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_READYLIST).empty());
}

TEST_F(MenuLobby, JoinerReadySendsTheSavedGameModeToTheMaster)
{
    FakeNet::uwMe = 20;
    // Modes 0 and 1 travel as they are, since the master compares the byte with its own mode
    // there; for mode 3 a 0 is sent, as the master takes any byte then.
    for (uint8_t ucMode : {0, 1, 3}) {
        SCOPED_TRACE(int(ucMode));
        FakeNet::a_stSent.clear();
        s().stSavedSession.ucGameMode = ucMode;
        NetMenu_SetReady();
        const auto a = fn_a_stSentWithId(NETMSG_READY);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].uwTo, 10);
        EXPECT_EQ(Payload(a[0])[0], ucMode <= 1 ? ucMode : 0);
    }
    FakeNet::a_stSent.clear();
    NetMenu_ClearReady(0);
    const auto a = fn_a_stSentWithId(NETMSG_NOTREADY);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].uwTo, 10);
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);   // the master decides
}

TEST_F(MenuLobby, MasterReadyMarksItselfFixesTrackAndDrawsTheWeather)
{
    s().lChosenTrack = 5;
    s().lWeather = 2;
    // The weather starts as 2 in both places. The draw cannot return 2, so a changed value proves
    // that a draw took place.
    g_stRaceValues.ucWeather = 2;   // as the last settings change left it
    // Set beforehand to show that the master's ready clears old acknowledgements; otherwise a
    // start could count on answers to earlier settings.
    g_a_bNetSettingsAckFlags[1] = 1;
    g_stNetLobbySwitches.bCapacityCheck = true;
    NetMenu_SetReady();
    EXPECT_EQ(g_a_bNetSyncFlags[0], 1);
    EXPECT_EQ(s().a_stLobbyPlayers[0].ucReady & 3, 1);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_READYLIST).size(), 1u);
    EXPECT_EQ(g_a_bNetSettingsAckFlags[1], 0);
    EXPECT_EQ(s().lNetChosenTrack, 5);
    EXPECT_NE(s().lWeather, 2);
    // While the master is ready the capacity check stays off; NetMenu_ClearReady turns it on again
    // below.
    EXPECT_FALSE(g_stNetLobbySwitches.bCapacityCheck);
    // The settings the start check sends carry the drawn weather.
    FakeNet::a_stSent.clear();
    NetGame_SendRaceSettings(3);
    const auto a_stSettings = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    ASSERT_EQ(a_stSettings.size(), 1u);
    // Byte 10 of the race settings is the weather, so the joiners get the drawn value and not the
    // 2 from before.
    EXPECT_EQ(Payload(a_stSettings[0])[10], s().lWeather);
    // Marked already: no second list; a single race keeps the weather.
    FakeNet::a_stSent.clear();
    // Game kind 4 keeps the weather chosen in the menus, so the 2 survives a second ready call.
    s().ucGameKind = 4;
    s().lWeather = 2;
    NetMenu_SetReady();
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_READYLIST).empty());
    EXPECT_EQ(s().lWeather, 2);
    // Not ready again: the list goes out and the session may fill up.
    NetMenu_ClearReady(0);
    EXPECT_EQ(g_a_bNetSyncFlags[0], 0);
    EXPECT_EQ(s().a_stLobbyPlayers[0].ucReady & 3, 0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_READYLIST).size(), 1u);
    EXPECT_TRUE(g_stNetLobbySwitches.bCapacityCheck);
}

TEST(MenuLobbyWeather, DrawIsNeverNightAndCoversTheOthers)
{
    std::set<int32_t> seen;
    // 2000 different seeds are enough to expect each of the four allowed values at least once; 2
    // must not occur for a single one.
    for (uint32_t ul = 0; ul < 2000; ++ul) {
        const int32_t l = NetMenu_DrawWeather(ul * 7919u);
        ASSERT_NE(l, 2);
        ASSERT_GE(l, 0);
        ASSERT_LE(l, 4);
        seen.insert(l);
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 3, 4}));
}

TEST_F(MenuLobby, KickOnlyByTheMasterAndOnlyAListedPlayer)
{
    struct Case { uint16_t uwMe; uint16_t uwTarget; bool bSent; };
    // The master can kick the listed player 20 but not the unlisted 99, and a joiner cannot kick
    // at all even though 30 is listed.
    const Case a_stCases[] = {{10, 20, true}, {10, 99, false}, {20, 30, false}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.uwTarget);
        FakeNet::uwMe = c.uwMe;
        FakeNet::a_stSent.clear();
        // Both are cleared per case, because a kick that works leaves them alone and would
        // otherwise show the failure of another case.
        s().lNetErrorText = 0;
        g_lNetMenuLastRequest = 0;
        s().uwKickPlayerId = c.uwTarget;
        NetMenu_KickPlayer();
        const auto a = fn_a_stSentWithId(NETMSG_ENDSESSION);
        EXPECT_EQ(!a.empty(), c.bSent);
        if (c.bSent) {
            EXPECT_EQ(a[0].uwTo, c.uwTarget);
            EXPECT_EQ(s().lNetErrorText, 0);
        } else {
            // Both refusals look the same to the menus: error text 11 together with the
            // session-failed request.
            EXPECT_EQ(s().lNetErrorText, 11);
            EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuSessionFailed);
        }
    }
}

TEST_F(MenuLobby, ChatGoesToUnmutedOthersAndCommandsStayHere)
{
    s().a_stLobbyPlayers[2].ucReady |= 0x08;   // 30 muted
    std::snprintf(s().szChatLine, sizeof s().szChatLine, "hello");
    NetMenu_SendChat();
    auto a = fn_a_stSentWithId(NETMSG_CHAT);
    ASSERT_EQ(a.size(), 1u);
    // Of the two others, 30 is muted, so the single message goes to 20.
    EXPECT_EQ(a[0].uwTo, 20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Payload(a[0]).data())), "hello");
    FakeNet::a_stSent.clear();
    const int32_t lLines = g_lNetMenuChatLines;
    // The leading colon makes the line a command: it adds one line to the local chat and sends
    // nothing.
    std::snprintf(s().szChatLine, sizeof s().szChatLine, ":ranking");
    NetMenu_SendChat();
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_CHAT).empty());
    EXPECT_EQ(g_lNetMenuChatLines, lLines + 1);
    // A full line without its zero is sent cut, never read past.
    std::memset(s().szChatLine, 'x', sizeof s().szChatLine);
    NetMenu_SendChat();
    a = fn_a_stSentWithId(NETMSG_CHAT);
    ASSERT_EQ(a.size(), 1u);
    // The length equals the whole buffer, so the characters all arrive and the terminator is added
    // behind them in the message.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(Payload(a[0]).data())), sizeof s().szChatLine);
}

TEST_F(MenuLobby, NotReadyClearsTheCarChoiceMark)
{
    // Player 20 alone is ready. If all three were, the start would be under way and the NOTREADY
    // ignored.
    g_a_bNetSyncFlags[1] = 1;
    g_a_bNetLobbyFlagsA[1] = 1;
    fn_vDeliver(20, NETMSG_NOTREADY, {});
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    EXPECT_EQ(g_a_bNetLobbyFlagsA[1], 0);
}

TEST_F(MenuLobby, InitAndResetSetTheSwitches)
{
    // Everything starts switched on so that the init has to turn each switch off.
    g_stNetLobbySwitches = {true, true, true, true, 5, 6};
    g_pfnNetLobbyHook = [] {};
    s().a_stLobbyPlayers[1].ucReady = 0x1F;
    g_a_bNetLobbyParts[0] = 0;
    s().lLobbyDataComplete = 0;
    NetMenu_InitMenuSettings();
    EXPECT_EQ(g_pfnNetLobbyHook, nullptr);
    EXPECT_FALSE(g_stNetLobbySwitches.bSessionPolling || g_stNetLobbySwitches.bPlayerListRefresh ||
                 g_stNetLobbySwitches.bSettingsRefresh || g_stNetLobbySwitches.bCapacityCheck);
    // 0x1F becomes 0x10: the ready and mute bits go, bit 0x10 stays.
    EXPECT_EQ(s().a_stLobbyPlayers[1].ucReady, 0x10);
    EXPECT_EQ(s().a_stLobbyPlayers[1].lPlayerId, -1);
    EXPECT_EQ(s().a_stLobbyPlayers[1].lCarId, -1);
    // Outside a session there is nothing to wait for, so the init sets the lobby data to complete,
    // both in the settings and in the network's own marks.
    EXPECT_EQ(s().lLobbyDataComplete, 1);
    EXPECT_TRUE(NetMenu_IsLobbyDataComplete());

    s().a_stLobbyPlayers[0].ucReady = 0x13;
    s().lLobbyRefresh = 1;
    g_stNetLobbySwitches.bSessionPolling = true;
    // On the master the reset stops session polling, starts the players' list refresh and installs
    // the start check, from which a later race start comes.
    NetMenu_ResetLobby(0);
    EXPECT_EQ(s().a_stLobbyPlayers[0].ucReady, 0x10);
    EXPECT_EQ(s().lLobbyRefresh, 0);
    EXPECT_FALSE(g_stNetLobbySwitches.bSessionPolling);
    EXPECT_TRUE(g_stNetLobbySwitches.bPlayerListRefresh);
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_MasterStartCheck);
    FakeNet::uwMe = 20;
    NetMenu_ResetLobby(0);
    // A joiner gets no hook, since the start check is the master's work; the one left from the
    // call before has to go.
    EXPECT_EQ(g_pfnNetLobbyHook, nullptr);
    // The session's clear puts the switches back.
    g_stNetLobbySwitches.bCapacityCheck = true;
    NetGame_ClearSession();
    EXPECT_FALSE(g_stNetLobbySwitches.bCapacityCheck);
    EXPECT_FALSE(g_stNetLobbySwitches.bPlayerListRefresh);
}

TEST_F(MenuLobby, LobbyFrameRefreshesPlayersOnChangeOrEverySixSeconds)
{
    g_stNetLobbySwitches.bPlayerListRefresh = true;
    // The list was refreshed just now and nobody came or went, so the first frame must not post
    // anything.
    g_stNetLobbySwitches.ulPlayerListTime = FakeNet::ulNow;
    NetMenu_LobbyFrame();
    EXPECT_EQ(g_lNetMenuLastRequest, 0);
    EXPECT_EQ(s().lNetSessionActive, 1);
    EXPECT_EQ(s().ucJoiner, 0);
    fn_vSession({10, 20}, 10);
    // A changed list is taken at once, without waiting for the six seconds.
    NetMenu_LobbyFrame();
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuPlayersChanged);
    EXPECT_EQ(s().stSession.ucLobbyPlayers, 2);
    g_lNetMenuLastRequest = 0;
    // The same two players are still there; one millisecond past 6000 the list is refreshed by
    // time alone.
    FakeNet::ulNow += 6001;
    NetMenu_LobbyFrame();
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuPlayersChanged);
    // A joiner's frame marks the joiner; a closed network does nothing.
    FakeNet::uwMe = 20;
    NetMenu_LobbyFrame();
    EXPECT_EQ(s().ucJoiner, 1);
    g_bNetOpen = false;
    // 7 is a value the frame does not write, so finding it afterwards shows that the closed
    // network stopped the frame early.
    s().lNetSessionActive = 7;
    NetMenu_LobbyFrame();
    EXPECT_EQ(s().lNetSessionActive, 7);
}

TEST_F(MenuLobby, CapacityOpensAndClosesTheSessionAndSettingsRefreshEnds)
{
    s().stSession.ucMaxPlayers = 3;
    struct Case { uint8_t ucPlayers, ucOpenBefore, ucOpenAfter; };
    // With room for three, fewer players give 1 (open) and three or more give 2 (closed),
    // whichever value stood there before.
    const Case a_stCases[] = {{2, 2, 1}, {2, 1, 1}, {3, 1, 2}, {4, 2, 2}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.ucPlayers));
        g_stNetSessionData.ucPlayers = c.ucPlayers;
        g_stNetSessionData.ucOpen = c.ucOpenBefore;
        NetMenu_CheckCapacity();
        EXPECT_EQ(g_stNetSessionData.ucOpen, c.ucOpenAfter);
    }
    g_stNetLobbySwitches.bSettingsRefresh = true;
    g_stNetLobbySwitches.bCapacityCheck = false;
    // While acknowledgements are missing the refresh leaves its own switch on, so the next frame
    // asks again.
    NetGame_SetAllAcks(0);
    NetMenu_SettingsRefresh();
    EXPECT_TRUE(g_stNetLobbySwitches.bSettingsRefresh);
    NetGame_SetAllAcks(1);
    NetMenu_SettingsRefresh();
    // Once all have answered, the refresh switches itself off, turns the capacity check back on
    // and tells the menus.
    EXPECT_FALSE(g_stNetLobbySwitches.bSettingsRefresh);
    EXPECT_TRUE(g_stNetLobbySwitches.bCapacityCheck);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuAllAcknowledged);
    // Drops the acknowledgements just set, so the players have to confirm again.
    NetMenu_ResetReadyAndNotify();
    EXPECT_FALSE(NetGame_AllAcked());
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuPlayersChanged);
}

TEST_F(MenuLobby, SessionEntryLayout)
{
    tdstNetFoundSession stFound{};
    stFound.stSession.ucId = 3;
    std::snprintf(stFound.stData.szName, sizeof stFound.stData.szName, "Race night");
    stFound.stData.ucOpen = 1;
    stFound.stData.ucMaxPlayers = 6;
    stFound.stData.ucPlayers = 2;
    stFound.stData.ucOpponents = 4;
    stFound.stData.ucGameMode = 2;
    stFound.stData.lRaceValue = 40000;
    stFound.stData.ucTrackId = 9;
    tdstMenuSession st;
    // Filled with 0xAA first, so a byte the function fails to write does not pass as a zero.
    std::memset(&st, 0xAA, sizeof st);
    NetMenu_FillSessionEntry(&st, &stFound);
    // The entry is read as raw bytes because the layout itself is under test: id at 0, name at 4,
    // a text at 24, single bytes from 44, the race value at 52 and the track at 76.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&st);
    int32_t l = 0;
    std::memcpy(&l, p, 4);
    EXPECT_EQ(l, 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 4), "Race night");
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 24), "unknown");
    // In order: open, most players, players, opponents and the mode, where the found session's
    // ucGameMode of 2 becomes 1.
    EXPECT_EQ((std::vector<uint8_t>(p + 44, p + 49)), (std::vector<uint8_t>{1, 6, 2, 4, 1}));
    std::memcpy(&l, p + 52, 4);
    EXPECT_EQ(l, 40000);
    std::memcpy(&l, p + 76, 4);
    EXPECT_EQ(l, 9);
    // The found session uses 1 for open and 2 for closed; the menu entry has 1 and 0, so 2 must
    // not be copied through.
    stFound.stData.ucOpen = 2;
    NetMenu_FillSessionEntry(&st, &stFound);
    EXPECT_EQ(p[44], 0);
}

TEST_F(MenuLobby, CopyPlayerNameIsBounded)
{
    // The field is full and has no terminator. The copy must take its whole size, stop there and
    // add the zero in the longer global.
    std::memset(s().szPlayerName, 'n', sizeof s().szPlayerName);
    NetMenu_CopyPlayerName();
    EXPECT_EQ(std::strlen(g_szNetPlayerName), sizeof s().szPlayerName);
    std::snprintf(s().szPlayerName, sizeof s().szPlayerName, "Ana");
    NetMenu_CopyPlayerName();
    EXPECT_STREQ(g_szNetPlayerName, "Ana");
    EXPECT_STREQ(g_stNetLocalInfo.szName, "Ana") << "the name the others read from this machine";
    // A name set by the game (the online service's, a lobby launch's) goes
    // into the settings as well, so the menus' copy request keeps it.
    NetMenu_SetPlayerName("Kim");
    EXPECT_STREQ(s().szPlayerName, "Kim");
    NetMenu_CopyPlayerName();
    EXPECT_STREQ(g_szNetPlayerName, "Kim");
    EXPECT_STREQ(g_stNetLocalInfo.szName, "Kim");
}

TEST_F(MenuLobby, RaceSettingsGoFromTheSessionRecordToTheGameAndOut)
{
    s().stSession.ucOpponents = 3;
    s().stSession.ucMaxPlayers = 4;
    s().stSession.ucGameMode = 1;
    s().stSession.lDamageOn = 1;
    s().stSession.lRaceValue = 25000;
    s().stSession.lReversed = 1;
    s().stSession.lOption5 = 1;
    s().lWeather = 3;
    // An identifier the track table does not have gives index 255, the value for no track.
    s().lNetChosenTrack = 200;   // not in the game's table
    NetMenu_ApplyRaceSettings(0, nullptr);
    const tdstRaceValues& v = g_stRaceValues;
    EXPECT_EQ(Table_Joueurs.ucComputers, 3);
    EXPECT_EQ(v.ucMaxPlayers, 4);
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    // The menus' on/off switch becomes damage mode 2, not 1; on the receiving side mode 0 turns
    // into off.
    EXPECT_EQ(v.ucDamageMode, 2);
    EXPECT_EQ(v.lRaceValue, 25000);
    EXPECT_EQ(v.ucTrackIndex, 255);
    EXPECT_EQ(v.ucWeather, 3);
    EXPECT_EQ(g_stGameMode.bReverse, 1);
    // lOption5 switches the object collisions off and leaves the car collisions alone; lOption4 is
    // the one for the cars.
    EXPECT_EQ(g_stGameMode.bNoCarCollisions, 0);
    EXPECT_EQ(g_stGameMode.bNoObjectCollisions, 1);
    // The kind sent: 0 unchanged, 1 changed, 2 changed with a text (the
    // lobby starts again and waits for every acknowledgement).
    struct Case { int32_t lChanged; const char* szText; uint8_t ucKind; };
    const Case a_stCases[] = {{0, nullptr, 0}, {1, "", 1}, {1, "laps 3", 2}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.ucKind));
        FakeNet::a_stSent.clear();
        // Cleared per case, because a row that does not switch it on would otherwise show the
        // value of an earlier one.
        g_stNetLobbySwitches.bSettingsRefresh = false;
        NetMenu_ApplyRaceSettings(c.lChanged, c.szText);
        const auto a = fn_a_stSentWithId(NETMSG_RACESETTINGS);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(Payload(a[0])[18], c.ucKind);
        // Only the change with a text makes the master wait for answers, so the refresh switch
        // goes on for kind 2 alone.
        EXPECT_EQ(g_stNetLobbySwitches.bSettingsRefresh, c.ucKind == 2);
    }
    EXPECT_FALSE(NetGame_AllAcked());
    // The others still have to answer, but the master's own mark is set at once because it sends
    // itself no acknowledgement.
    EXPECT_EQ(g_a_bNetAckFlags[0], 1);
    // Only the master sends, and only from the lobby pages.
    FakeNet::a_stSent.clear();
    // Two separate reasons not to send: first the master in game state 5, then a joiner in state
    // 3, where a master would send.
    g_ucNetGameState = 5;
    NetMenu_ApplyRaceSettings(1, "");
    FakeNet::uwMe = 20;
    g_ucNetGameState = 3;
    NetMenu_ApplyRaceSettings(1, "");
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_RACESETTINGS).empty());
}

TEST_F(MenuLobby, ReceivedRaceSettingsFillTheSessionRecordByKind)
{
    FakeNet::uwMe = 20;
    g_stRaceValues.ucMaxPlayers = 5;
    g_stRaceValues.ucDamageMode = 0;
    g_stRaceValues.lRaceValue = 30000;
    g_stRaceValues.ucTrackIndex = 255;
    g_stGameMode.bReverse = 1;
    g_stGameMode.bNoCarCollisions = 1;
    g_stGameMode.bNoObjectCollisions = 0;
    Table_Joueurs.ucComputers = 2;
    // Kind, whether the record is saved, the last request.
    struct Case { uint8_t ucKind; bool bSaved; int32_t lLast; };
    // Kind 5 saves the record but posts no request, so the 0 set before stays. Kind 0 and the
    // unknown 9 post a request without saving.
    const Case a_stCases[] = {{0, false, 100108}, {1, true, 100108}, {2, true, 100106},
                              {3, true, 100108}, {5, true, 0},        {9, false, 100108}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(int(c.ucKind));
        s().stSavedSession = tdstMenuSession{};
        // Set to 1 in every round, so that the 0 expected below must come from damage mode 0.
        s().stSession.lDamageOn = 1;
        g_lNetMenuLastRequest = 0;
        const int32_t lLines = g_lNetMenuChatLines;
        NetMenu_OnRaceSettingsReceived(c.ucKind);
        EXPECT_EQ(s().stSession.ucOpponents, 2);
        EXPECT_EQ(s().stSession.ucMaxPlayers, 5);
        EXPECT_EQ(s().stSession.lDamageOn, 0);
        EXPECT_EQ(s().stSession.lRaceValue, 30000);
        EXPECT_EQ(s().stSession.lReversed, 1);
        EXPECT_EQ(s().stSession.lOption4, 1);
        EXPECT_EQ(s().stSession.lOption5, 0);
        // Track index 255 has no identifier to show, so the menus get -1.
        EXPECT_EQ(s().lNetChosenTrack, -1);
        EXPECT_EQ(s().stSavedSession.lRaceValue == 30000, c.bSaved);
        EXPECT_EQ(g_lNetMenuLastRequest, c.lLast);
        // Of these kinds, 1 alone adds a chat line, so the count grows by one there and stays
        // otherwise.
        EXPECT_EQ(g_lNetMenuChatLines, lLines + (c.ucKind == 1 ? 1 : 0));
    }
    // Another game mode than the saved one starts the lobby again.
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    // The game is in championship mode while the saved record says 0. The difference clears ready
    // marks and acknowledgements, since they were given for another mode.
    s().stSavedSession.ucGameMode = 0;
    s().a_stLobbyPlayers[0].ucReady = 1;
    NetGame_SetAllAcks(1);
    NetMenu_OnRaceSettingsReceived(1);
    EXPECT_EQ(s().stSession.ucGameMode, 1);
    EXPECT_EQ(s().a_stLobbyPlayers[0].ucReady & 3, 0);
    EXPECT_FALSE(NetGame_AllAcked());
}

TEST_F(MenuLobby, NewMasterTakesTheSavedSettings)
{
    // The value stands in the saved record alone. It must reach the session record, then the race
    // values, and go out once as race settings.
    s().stSavedSession.lRaceValue = 12345;
    s().ucJoiner = 1;
    NetMenu_OnMasterChanged();
    EXPECT_EQ(s().ucJoiner, 0);
    EXPECT_EQ(s().stSession.lRaceValue, 12345);
    EXPECT_EQ(g_stRaceValues.lRaceValue, 12345);
    EXPECT_TRUE(g_stNetLobbySwitches.bCapacityCheck);
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_MasterStartCheck);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_RACESETTINGS).size(), 1u);
    EXPECT_EQ(g_lNetMenuLastRequest, 100114);
    // After a change that made another machine master, this one becomes a joiner.
    FakeNet::uwMe = 20;
    NetMenu_OnMasterChanged();
    EXPECT_EQ(s().ucJoiner, 1);
    // A chat line names the sender's lobby entry.
    NetMenu_RefreshPlayerList();
    NetMenu_ShowChatLine(30, "P30", "hi");
    // 2 is the index of player 30 in the lobby list; a sender without an entry gets 255.
    EXPECT_STREQ(g_szNetMenuLastChat, "2 P30: hi");
    NetMenu_ShowChatLine(99, "X", "hi");
    EXPECT_STREQ(g_szNetMenuLastChat, "255 X: hi");
}

TEST_F(MenuLobby, StartMarksSkipTheOwnIdAndFreeIndices)
{
    // Pairs a flag array with the function that reads it, so one loop can check both kinds of
    // acknowledgement.
    struct Case { uint8_t* a_b; bool (*pfn)(); };
    const Case a_stCases[] = {{g_a_bNetSettingsAckFlags, NetMenu_AllStartPrepared},
                              {g_a_bNetLobbyFlagsC, NetMenu_AllOpponentsAcked}};
    for (const Case& c : a_stCases) {
        for (int i = 0; i < k_iNetMaxPlayers; ++i)
            c.a_b[i] = 0;
        // The own index 0 does not hold the check up, but 20 and 30 still do; it turns true once
        // both have answered.
        EXPECT_FALSE(c.pfn());
        c.a_b[1] = 1;
        EXPECT_FALSE(c.pfn());
        c.a_b[2] = 1;   // index 0 is this machine, 3-7 are free
        EXPECT_TRUE(c.pfn());
    }
    NetMenu_ClearStartFlags();
    EXPECT_FALSE(NetMenu_AllStartPrepared());
    // Car choices need both marks.
    g_a_bNetLobbyFlagsA[1] = g_a_bNetLobbyFlagsA[2] = 1;
    g_a_bNetLobbyFlagsB[1] = 1;
    EXPECT_FALSE(NetMenu_AllCarChoicesAcked());
    g_a_bNetLobbyFlagsB[2] = 1;
    EXPECT_TRUE(NetMenu_AllCarChoicesAcked());
}

TEST_F(MenuLobby, OpponentsResetAndSent)
{
    for (tdstNetOpponent& o : g_a_stNetOpponent) {
        o = tdstNetOpponent{};
        o.lCarId = 4;
        o.ucParts = 0x1F;
        o.ucLevels = 0xFF;
        o.lMoney = 5;
    }
    s().stSession.lRaceValue = 40000;
    // The argument is the first index to reset: entries 0 and 1 keep their car and money, the rest
    // start anew.
    NetMenu_ResetOpponents(2);
    EXPECT_EQ(g_a_stNetOpponent[1].lCarId, 4);
    EXPECT_EQ(g_a_stNetOpponent[1].lMoney, 5);
    for (int j = 2; j < k_iNetOpponents; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(g_a_stNetOpponent[j].lCarId, -1);
        EXPECT_EQ(g_a_stNetOpponent[j].ucFlags & 1, 1);
        EXPECT_EQ(g_a_stNetOpponent[j].ucParts, 0);
        // The low six bits are cleared and the top two, which are not sent, are kept: 0xFF becomes
        // 0xC0.
        EXPECT_EQ(g_a_stNetOpponent[j].ucLevels, 0xC0);
        EXPECT_EQ(g_a_stNetOpponent[j].lMoney, 40000);
    }
    s().stSession.ucOpponents = 3;
    // An acknowledgement from before must not count for the new list, so sending clears it and
    // sets the own mark at index 0.
    g_a_bNetLobbyFlagsC[1] = 1;
    ASSERT_EQ(NetMenu_SendOpponents(), k_iNetOk);
    const auto a = fn_a_stSentWithId(NETMSG_OPPONENTS);
    ASSERT_EQ(a.size(), 1u);
    // The message holds three entries, the session's number of opponents, and not the whole table.
    EXPECT_EQ(a[0].a_ucWire.size(), 5u + 3 * k_iNetOpponentEntrySize + k_uwNetTagSize);
    EXPECT_EQ(g_a_bNetLobbyFlagsC[0], 1);
    EXPECT_EQ(g_a_bNetLobbyFlagsC[1], 0);
}

TEST_F(MenuLobby, JoinerAsksForTheLobbyDataEveryFiveSeconds)
{
    FakeNet::uwMe = 20;
    NetMenu_SetLobbyDataComplete(0);
    // The stored time is when the next request is due. 100 ms early nothing is sent; at the exact
    // time the request goes to the master.
    g_ulNetLobbyDataRequestTime = FakeNet::ulNow + 100;
    NetMenu_RequestLobbyData();
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_LOBBYDATA).empty());
    FakeNet::ulNow += 100;
    NetMenu_RequestLobbyData();
    auto a = fn_a_stSentWithId(NETMSG_LOBBYDATA);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].uwTo, 10);
    const std::vector<uint8_t> p = Payload(a[0]);
    ASSERT_GE(p.size(), 344u);
    EXPECT_EQ(p[340], 2);
    // After a request the next one is due 5000 ms later: at 4999 the count stays 1, one
    // millisecond more makes it 2.
    FakeNet::ulNow += 4999;
    NetMenu_RequestLobbyData();
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_LOBBYDATA).size(), 1u);
    FakeNet::ulNow += 1;
    NetMenu_RequestLobbyData();
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_LOBBYDATA).size(), 2u);
    // Whole data, or the master: no request.
    NetMenu_SetLobbyDataComplete(1);
    // More than five seconds pass, so time no longer holds a request back. Complete data stops the
    // joiner, and being the master stops it afterwards although its data is marked incomplete.
    FakeNet::ulNow += 6000;
    NetMenu_RequestLobbyData();
    FakeNet::uwMe = 10;
    NetMenu_SetLobbyDataComplete(0);
    NetMenu_RequestLobbyData();
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_LOBBYDATA).size(), 2u);
}

TEST_F(MenuLobby, CountdownWaitsForTheCarChoicesThenLeavesTheMenus)
{
    g_pfnNetLobbyHook = NetMenu_RaceStartCountdown;
    s().a_stLobbyPlayers[1].ucReady = 1;
    NetMenu_RaceStartCountdown();
    // The car choices are still missing, so the countdown returns at once and keeps its place as
    // the hook for the next frame.
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_RaceStartCountdown);
    for (int i : {1, 2})
        g_a_bNetLobbyFlagsA[i] = g_a_bNetLobbyFlagsB[i] = 1;
    const uint32_t ulStart = FakeNet::ulNow;
    // The countdown waits inside the call. Each idle call moves the fake clock by 100 ms, and
    // without that the wait could not end here.
    g_pfnNetIdle = [] { FakeNet::ulNow += 100; };
    NetMenu_RaceStartCountdown();
    g_pfnNetIdle = nullptr;
    EXPECT_GE(FakeNet::ulNow - ulStart, 4333u);
    // The clock moves in steps of 100, so the wait of 4333 ms ends a little late, at about 4400;
    // two steps of slack are allowed.
    EXPECT_LT(FakeNet::ulNow - ulStart, 4333u + 200);
    EXPECT_EQ(g_lNetMenuLastRequest, 100001);
    // The hook is gone when the menus are left, so a later frame cannot start a second countdown.
    EXPECT_EQ(g_pfnNetLobbyHook, nullptr);
    EXPECT_EQ(s().a_stLobbyPlayers[1].ucReady & 3, 0);
}

TEST_F(MenuLobby, OwnCarChoiceFromTheMenusGoesToAll)
{
    const tdstCarCatalogue stOld = g_stCarCatalogue;
    g_stCarCatalogue.ucNbCars = 2;
    g_stCarCatalogue.a_stCars[0].ulCarId = 42;
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 1;
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[0].szFile, 32, "red");
    g_stCarCatalogue.a_stCars[1].ulCarId = 77;
    g_stCarCatalogue.a_stCars[1].ucNbSkins = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[1].a_stSkins[0].szFile, 32, "green");
    std::snprintf(g_stCarCatalogue.a_stCars[1].a_stSkins[1].szFile, 32, "blue");
    s().lChosenCar = 1;   // the catalogue's second car, id 77
    s().lChosenSkin = 1;
    s().a_lDamageLevels[0] = 3;
    // The nitro reserve and the nitro level are two separate values: 60 travels as lNitroLevel,
    // and the level 3 set below arrives in the field named ucEngineLevel.
    s().lNitroReserve = 60;
    // Fitted parts 0 and 4 become bits 0 and 4 of one byte, 0x11.
    s().a_ucFittedParts[0] = s().a_ucFittedParts[4] = 1;
    s().ucTyreLevel = 2;
    s().ucPreparationLevel = 1;
    s().ucNitroLevel = 3;
    std::snprintf(s().szSecondName, sizeof s().szSecondName, "Co-driver with a long name");
    ASSERT_EQ(NetMenu_SendCarChoice(), k_iNetOk);
    const auto a = fn_a_stSentWithId(NETMSG_CARCHOICE);
    ASSERT_EQ(a.size(), 1u);
    // 254 addresses all players, so one message is enough.
    EXPECT_EQ(a[0].uwTo, 254);
    tdstNetCarChoice c;
    NetMenu_DecodeCarChoice(&c, Payload(a[0]).data());
    // The menus hold an index into the catalogue, the message an identifier: index 1 becomes 77,
    // and skin index 1 of that car becomes blue.
    EXPECT_EQ(c.lCarId, 77);
    ASSERT_NE(fn_p_stPlayerChosenCar(), nullptr);
    EXPECT_EQ(int32_t(fn_p_stPlayerChosenCar()->ulCarId), c.lCarId) << "the others see the car this machine drives";
    EXPECT_STREQ(c.szSkin, "blue");
    EXPECT_EQ(c.ulDamageLevels & 3, 3u);
    EXPECT_EQ(c.lNitroLevel, 60);
    EXPECT_EQ(c.ucParts, 0x11);
    EXPECT_EQ(c.ucTyreLevel, 2);
    EXPECT_EQ(c.ucPreparation, 1);
    EXPECT_EQ(c.ucEngineLevel, 3);
    // The 16-byte field leaves 15 characters and a zero, so the name ends after the space behind
    // with.
    EXPECT_STREQ(c.szSecondName, "Co-driver with ");
    // The sender also stores its choice in its own place and sets both marks there, as no message
    // of its own comes back to do it.
    EXPECT_EQ(g_a_stNetCarChoice[0].uwSender, 10);
    EXPECT_EQ(g_a_bNetLobbyFlagsA[0], 1);
    EXPECT_EQ(g_a_bNetLobbyFlagsB[0], 1);
    NetMenu_OnCarChoiceAck(20);
    EXPECT_EQ(g_a_bNetLobbyFlagsB[1], 1);
    // No car chosen (or an unknown one): the first car, its first skin.
    s().lChosenCar = 5;
    NetMenu_BuildCarChoice(&c);
    EXPECT_EQ(c.lCarId, 42);
    EXPECT_STREQ(c.szSkin, "red");
    g_stCarCatalogue = stOld;
}

TEST_F(MenuLobby, MasterStartCheckSendsSettingsThenStartsOnceAcknowledged)
{
    s().lChosenTrack = 2;
    g_a_bNetSyncFlags[0] = g_a_bNetSyncFlags[1] = 1;   // 30 not ready
    // One player is not ready and therefore nothing is sent; the call can be repeated in each
    // frame until the conditions hold.
    NetMenu_MasterStartCheck();
    EXPECT_TRUE(FakeNet::a_stSent.empty());
    g_a_bNetSyncFlags[2] = 1;
    // Everybody is ready now, so the missing track is the one thing left that can stop the start.
    s().lChosenTrack = -1;   // no track
    NetMenu_MasterStartCheck();
    EXPECT_TRUE(FakeNet::a_stSent.empty());
    s().lChosenTrack = 2;
    NetMenu_MasterStartCheck();
    auto a = fn_a_stSentWithId(NETMSG_RACESETTINGS);
    ASSERT_EQ(a.size(), 1u);
    // Kind 3 marks the settings sent by the start check. The opponents go out in the same call,
    // and both have to be acknowledged.
    EXPECT_EQ(Payload(a[0])[18], 3);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_OPPONENTS).size(), 1u);
    EXPECT_EQ(s().lLobbyRefresh, 1);
    EXPECT_EQ(g_a_bNetSettingsAckFlags[0], 1);
    // Waiting for the acknowledgements.
    FakeNet::a_stSent.clear();
    // A second call without the answers must not send the start, even though all are ready and the
    // track is set.
    NetMenu_MasterStartCheck();
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_STARTRACE).empty());
    // Both arrays are needed: one for the settings, the other for the opponents. The master's own
    // marks were set when it sent them.
    for (int i : {1, 2})
        g_a_bNetSettingsAckFlags[i] = g_a_bNetLobbyFlagsC[i] = 1;
    NetMenu_MasterStartCheck();
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_CARCHOICE).size(), 1u);
    a = fn_a_stSentWithId(NETMSG_STARTRACE);
    ASSERT_EQ(a.size(), 1u);
    const std::vector<uint8_t> p = Payload(a[0]);
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[0], 3);
    // The grid is drawn at random, so the slots are compared as a set: 1, 2 and 3 each once, in
    // whatever order.
    EXPECT_EQ((std::set<int>{p[1], p[2], p[3]}), (std::set<int>{1, 2, 3}));
    // The countdown replaces the start check as the hook, so the next frame cannot send a second
    // start.
    EXPECT_EQ(g_pfnNetLobbyHook, &NetMenu_RaceStartCountdown);
}

} // namespace
