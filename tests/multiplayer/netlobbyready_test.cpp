// tests/multiplayer/netlobbyready_test.cpp — ready marks between joiners
// and the master over the recording transport.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "multiplayer_internal.h"
#include "byteio.h"
#include "drivers.h"
#include "menudll.h"
#include "menusettings.h"
#include "lobby_fixture.h"
#include "mpfixture.h"
#include "netlobbyready.h"
#include "championship.h"
#include "drivers.h"
#include "options.h"
#include "startintro.h"

namespace {

class LobbyReady : public LobbyTest {
protected:
    void SetUp() override
    {
        LobbyTest::SetUp();
        Table_Joueurs.ucHumans = 3;
        // The lobby shows the three players.
        s().stSession.ucLobbyPlayers = 3;
        const int32_t a_lIds[3] = {10, 20, 30};
        for (int i = 0; i < 3; ++i)
            s().a_stLobbyPlayers[i].lPlayerId = a_lIds[i];
    }
};

TEST_F(LobbyReady, ReadyByteMustMatchTheGameMode)
{
    s().stSavedSession.ucGameMode = 1;
    fn_vDeliver(20, NETMSG_READY, {0});
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_READYLIST).empty());
    fn_vDeliver(20, NETMSG_READY, {1});
    EXPECT_EQ(g_a_bNetSyncFlags[1], 1);
    EXPECT_EQ(s().a_stLobbyPlayers[1].ucReady & 3, 1);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuLobbyChanged);
    const auto a_stLists = fn_a_stSentWithId(NETMSG_READYLIST);
    ASSERT_EQ(a_stLists.size(), 1u);
    // Reliable: time stamp, id, the list, then the tag.
    const std::vector<uint8_t>& w = a_stLists[0].a_ucWire;
    ASSERT_EQ(w.size(), 5u + 1 + 18 + k_uwNetTagSize);
    const uint8_t* p = w.data() + 5;
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(fn_uwGetU16(p, 1), 10);
    EXPECT_EQ(fn_lGetS32(p, 3), 0);
    EXPECT_EQ(fn_uwGetU16(p, 7), 20);
    EXPECT_EQ(fn_lGetS32(p, 9), 1);
    // A game mode other than 0 and 1 takes any byte.
    s().stSavedSession.ucGameMode = 4;
    fn_vDeliver(30, NETMSG_READY, {7});
    EXPECT_EQ(g_a_bNetSyncFlags[2], 1);
}

TEST_F(LobbyReady, NotReadyOnlyWhileSomeoneIsNotReady)
{
    g_a_bNetSyncFlags[1] = 1;
    fn_vDeliver(20, NETMSG_NOTREADY, {});
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_READYLIST).size(), 1u);
    // Everyone ready: the start is under way and a late NOTREADY is ignored.
    for (int i = 0; i < 3; ++i)
        g_a_bNetSyncFlags[i] = 1;
    fn_vDeliver(20, NETMSG_NOTREADY, {});
    EXPECT_EQ(g_a_bNetSyncFlags[1], 1);
}

TEST_F(LobbyReady, ReadyListOnlyFromTheMasterAndWithinItsPayload)
{
    FakeNet::uwMe = 20;   // a joiner now
    std::vector<uint8_t> a(1 + 12);
    a[0] = 2;
    fn_vPutU16(a.data(), 1, 20);
    fn_vPutS32(a.data(), 3, 1);
    fn_vPutU16(a.data(), 7, 30);
    fn_vPutS32(a.data(), 9, 1);
    fn_vDeliver(30, NETMSG_READYLIST, a);   // not the master
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    std::vector<uint8_t> a_ucShort(a.begin(), a.end() - 1);
    fn_vDeliver(10, NETMSG_READYLIST, a_ucShort);
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    std::vector<uint8_t> a_ucMany = a;
    a_ucMany[0] = 9;
    fn_vDeliver(10, NETMSG_READYLIST, a_ucMany);
    EXPECT_EQ(g_a_bNetSyncFlags[1], 0);
    fn_vDeliver(10, NETMSG_READYLIST, a);
    EXPECT_EQ(g_a_bNetSyncFlags[1], 1);
    EXPECT_EQ(g_a_bNetSyncFlags[2], 1);
    EXPECT_EQ(s().a_stLobbyPlayers[2].ucReady & 3, 1);
    // The last post was for the other player; the own one said "ready".
    NetMenu_SetPlayerReady(20, 0);
    EXPECT_EQ(g_lNetMenuLastRequest, k_lNetMenuOwnReadyChanged);
    EXPECT_STREQ(g_szNetMenuLastText, "1");
}

} // namespace
