// tests/multiplayer/netreceiver_test.cpp — the buffered receiver the game
// never starts: newest car state per sender, the swap and the dispatch.
#include <string>

#include "mpfixture.h"
#include "netgame.h"

namespace {

int g_iSeen = 0;
std::string g_szSeen;
void fn_vSeen(tdstNetGameMessage* m, int32_t)
{
    ++g_iSeen;
    g_szSeen += std::string(reinterpret_cast<char*>(m->a_ucPayload), m->uwLength) + ";";
}

class NetReceiver : public MpTest {};

TEST_F(NetReceiver, KeepsTheNewestCarStateOfEachSenderAndEveryOtherMessage)
{
    fn_vSession({10, 20, 30}, 10);
    g_ucNetGameState = 3;
    NetMsg_RegisterHandler(NetMsg_GetHandlerTable(), 3, fn_vSeen, k_uwNetCtxMenus, 0);
    NetMsg_StartReceiver();
    auto fn_a_ucWire = [](uint8_t ucId, const std::string& s) {
        std::vector<uint8_t> a = {0, 0, 0, 0, ucId};
        a.insert(a.end(), s.begin(), s.end());
        return a;
    };
    auto fn_bAdd = [](uint16_t uwFrom, const std::vector<uint8_t>& a) {
        return NetMsg_AppendReceived(int32_t(FakeNet::ulNow), uwFrom, a.data(), uint32_t(a.size()));
    };
    EXPECT_TRUE(fn_bAdd(20, fn_a_ucWire(NETMSG_CARSTATE, "car-old")));
    EXPECT_TRUE(fn_bAdd(20, fn_a_ucWire(3, "chat-1")));
    EXPECT_TRUE(fn_bAdd(20, fn_a_ucWire(NETMSG_CARSTATE, "car")));        // shorter: in place
    EXPECT_TRUE(fn_bAdd(30, fn_a_ucWire(3, "chat-2")));
    EXPECT_TRUE(fn_bAdd(20, fn_a_ucWire(NETMSG_CARSTATE, "car-newest")));  // longer: moved to the end
    EXPECT_FALSE(fn_bAdd(20, {1, 2}));
    // "No player" marks the free car-state slots: as a sender it is refused
    // and the records stay as they are.
    EXPECT_FALSE(fn_bAdd(g_uwNetNoPlayer, fn_a_ucWire(NETMSG_CARSTATE, "no-player")));
    FakeNet::ulNow += 50;
    NetMsg_TakeReceived();
    // Car states go to the remote cars, the rest to dispatch, in order.
    EXPECT_EQ(NetMsg_DispatchReceived(), 3);
    EXPECT_EQ(g_szSeen, "chat-1;chat-2;");
    EXPECT_EQ(g_a_lNetLastHeard[1], int32_t(FakeNet::ulNow) - 50);
    // The receive buffer was emptied by the swap.
    NetMsg_TakeReceived();
    EXPECT_EQ(NetMsg_DispatchReceived(), 0);
    // It is bounded: at most 255 records.
    int n = 0;
    while (fn_bAdd(30, fn_a_ucWire(3, "x")) && n < 300)
        ++n;
    EXPECT_EQ(n, 255);
    NetMsg_StopReceiver();
    // The window's timer call does nothing.
    NetMsg_ReceiveTimer();
}

}  // namespace
