// Route table, route sets and fan-out groups.
#include <gtest/gtest.h>

#include "netfixture.h"
#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netqueue.h"
#include "netroute.h"

using RouteTest = NetTest;

namespace {
// A session description as a member sends it (players only, no data).
std::vector<uint8_t> fn_a_ucDescription(uint8_t ucSession, uint8_t ucSender, std::vector<uint8_t> a_ucIds)
{
    // The fourth byte is the number of players, and the ids follow from the sixth on. For players
    // 30 and 31 the payload is 1, 8, 0, 2, 0, 30, 31, then two zeros and two more for each player.
    std::vector<uint8_t> p = {ucSession, 8, 0, uint8_t(a_ucIds.size()), 0};
    p.insert(p.end(), a_ucIds.begin(), a_ucIds.end());
    p.push_back(0);  // no session data
    p.push_back(0);  // data limit
    // One pair of zero bytes for each id. The number of pairs has to match the player count above.
    for (size_t i = 0; i < a_ucIds.size(); ++i) p.insert(p.end(), {0, 0});
    return fn_a_ucPeerMessage(NETL1_TYPE_SESSION_DESC, ucSession, ucSender, 10, p);
}
}  // namespace

TEST_F(RouteTest, TableKeepsRoutedEntriesAndRefusesToShrinkBelowThem)
{
    EXPECT_EQ(NetLib_uwGetRouteTableSize(), 7);
    for (uint8_t id : {20, 21, 22}) ASSERT_EQ(NetLib_eAddRouteOf(id, 2, id), 0);
    // Player 21 already has a route. A second one is refused, even on a different channel, instead
    // of replacing the first.
    EXPECT_EQ(NetLib_eAddRouteOf(21, 2, 9), 39);
    // Three routes do not fit in two places, so the size stays at 7. Three places are just enough,
    // and after that the table is full and the next player is refused.
    EXPECT_EQ(NetLib_eSetRouteTableSize(2), 1);
    EXPECT_EQ(NetLib_uwGetRouteTableSize(), 7);
    EXPECT_EQ(NetLib_eSetRouteTableSize(3), 0);
    EXPECT_EQ(NetLib_uwCountRoutes(), 3);
    EXPECT_EQ(NetLib_eAddRouteOf(23, 2, 1), 42);
    EXPECT_GE(NetLib_iFindRoute(22), 0);
    EXPECT_EQ(NetLib_iFindRoute(10), -1);  // the local player is never routed
    EXPECT_EQ(NetLib_eDropRoute(10), 35);
}

TEST_F(RouteTest, SharedChannelClosesWithItsLastRoute)
{
    NetLib_eAddRouteOf(20, 2, 5);
    NetLib_eAddRouteOf(21, 2, 5);
    // Players 20 and 21 share channel 5, so dropping the first must not close it, or 21 would lose
    // its connection as well.
    EXPECT_EQ(NetLib_eDropRoute(20), 0);
    EXPECT_TRUE(g_stWire.a_uwClosed.empty());
    EXPECT_EQ(NetLib_eDropRoute(21), 0);
    EXPECT_EQ(g_stWire.a_uwClosed, std::vector<uint16_t>{5});
    // A route that is already gone is reported and does not close the channel a second time.
    EXPECT_EQ(NetLib_eDropRoute(21), 35);
}

TEST_F(RouteTest, EmptiedGroupGoesAndItsFanOutReachesNobody)
{
    NetLib_eAddRouteOf(20, 2, 5);
    ASSERT_NE(NetLib_pAddToGroup(10, 20), nullptr);
    // Adding the same member twice counts once. If it were listed twice, a single removal would
    // not empty the group.
    NetLib_pAddToGroup(10, 20);
    const uint8_t* p;
    uint8_t n;
    NetLib_vGetGroup(10, &p, &n);
    EXPECT_EQ(n, 1);
    NetLib_pRemoveFromGroup(10, 20);
    // The group itself disappears with its last member, so code that holds a group pointer cannot
    // rely on it after a removal.
    EXPECT_EQ(NetLib_pFindGroup(10), nullptr);
    uint8_t* m = NetMsg_pNew(NETL1_TYPE_USER, 2, 254, 0);
    EXPECT_EQ(NetLib_eRouteByTable(m), 0);  // released, nothing queued
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
}

TEST_F(RouteTest, IdsThatAreNoPlayerNeverJoinAGroupNotEvenFromAChannelNotice)
{
    // 254 addresses everybody and 255 is refused as a member too. Had either got into a group, a
    // broadcast would carry an address without a route.
    for (uint8_t ucMember : {254, 255}) EXPECT_EQ(NetLib_pAddToGroup(10, ucMember), nullptr) << int(ucMember);
    // A channel notice claiming to come from 255 (any station can send one).
    AddRemote(20, 5);
    auto m = fn_a_ucPeerMessage(NETL1_TYPE_SYS_CHANNEL, 10, 255, 10, {255, 0});
    fn_eDeliver(m, 6);
    const uint8_t* p;
    uint8_t n;
    NetLib_vGetGroup(10, &p, &n);
    // The notice arrived on channel 6 with 255 both as sender and in its payload, yet the local
    // group still holds only player 20.
    EXPECT_EQ(std::vector<uint8_t>(p, p + n), std::vector<uint8_t>{20});
    // So a broadcast leaves nothing behind that no transport would take.
    ASSERT_EQ(NetLib_eRouteByTable(NetMsg_pNew(NETL1_TYPE_USER, 2, 254, 0)), 0);
    NetLib_vFlushSendQueue();
    EXPECT_EQ(NetLib_uwListCount(&g_stNetSendQueue), 0u);
}

TEST_F(RouteTest, SelectingASessionClosesChannelsOnlyOtherSessionsUsed)
{
    auto a = fn_a_ucDescription(1, 30, {30, 31});
    auto b = fn_a_ucDescription(2, 40, {40});
    ASSERT_EQ(NetLib_eAddRouteSet(a.data(), 2, 3), 0);
    ASSERT_EQ(NetLib_eAddRouteSet(b.data(), 2, 4), 0);
    // A session that already has a route set cannot be added again; later descriptions go through
    // the update or merge calls.
    EXPECT_EQ(NetLib_eAddRouteSet(a.data(), 2, 3), 44);
    // A second member of session 1 answers on its own channel.
    auto a2 = fn_a_ucDescription(1, 31, {30, 31});
    // Only the route of the player that sent the description moves to the channel it came on.
    // Player 31 changes to 6, while 30 stays on 3 although the description lists it too.
    EXPECT_EQ(NetLib_eUpdateRouteSet(a2.data(), 2, 6), 0);
    EXPECT_EQ(NetLib_eSelectRouteSet(1), 0);
    // Channel 4 belonged to session 2 alone. Channels 3 and 6 are used by the selected session and
    // must stay open.
    EXPECT_EQ(g_stWire.a_uwClosed, std::vector<uint16_t>{4});
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(30))->wChannel, 3);
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(31))->wChannel, 6);
    EXPECT_EQ(NetLib_uwGetRouteTableSize(), 7);
    // Selecting a set uses up the others as well, so session 2 would have to be found again before
    // it could be chosen.
    EXPECT_EQ(NetLib_eSelectRouteSet(2), 38);
}

TEST_F(RouteTest, MergeFollowsTheNewestPlayerList)
{
    auto a = fn_a_ucDescription(1, 30, {30, 31});
    NetLib_eAddRouteSet(a.data(), 2, 3);
    auto b = fn_a_ucDescription(1, 30, {30, 32});
    // Unlike an update, a merge takes over the new list as a whole: 31 is no longer in it and
    // loses its route, 32 is added, and 30 moves to channel 7 along with it.
    EXPECT_EQ(NetLib_eMergeRouteSet(b.data(), 2, 7), 0);
    NetLib_eSelectRouteSet(1);
    EXPECT_EQ(NetLib_iFindRoute(31), -1);
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(32))->wChannel, 7);
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(30))->wChannel, 7);
}

TEST_F(RouteTest, MalformedDescriptionBuildsNoRouteSet)
{
    auto a = fn_a_ucDescription(1, 30, {30, 31});
    // The player count is at offset 3 behind the 12-byte header. It now says 40 while only two ids
    // follow, so trusting it would read past the end of the message.
    a[12 + 3] = 40;  // claims more players than it carries
    // The header is finished again after the payload was changed, so that the two belong together
    // and the false count is what gets refused.
    NetLib_vFinishHeader(a.data());
    EXPECT_EQ(NetLib_eAddRouteSet(a.data(), 2, 3), 33);
    EXPECT_EQ(NetLib_pFindRouteSet(1), nullptr);
}

TEST_F(RouteTest, RouteToAddressJoinsTheLocalGroup)
{
    // The wire is transport 2 and no transport 9 is registered, so no route is made and the same
    // player can be opened right afterwards.
    EXPECT_EQ(NetLib_eOpenRouteToAddress(50, 9, 1), 40);
    EXPECT_EQ(NetLib_eOpenRouteToAddress(50, 2, 12), 0);
    EXPECT_EQ(NetLib_pGetRoute(NetLib_iFindRoute(50))->wChannel, 12);
    EXPECT_TRUE(NetLib_bIsInGroup(10, 50));
    EXPECT_EQ(NetLib_bIsAddressable(50), 1);
    // The answer for no is 35 and not 0, so the result has to be compared with 1; used as a plain
    // condition it would be true for both players.
    EXPECT_EQ(NetLib_bIsAddressable(51), 35);
}
