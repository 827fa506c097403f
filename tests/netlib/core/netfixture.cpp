// tests/netlib/core/netfixture.cpp — recording transport and helpers.
#include "netfixture.h"

#include <cstring>

#include "netheader.h"
#include "netlib_internal.h"
#include "netmem.h"
#include "netplayer.h"
#include "netqueue.h"
#include "netroute.h"
#include "netsession.h"
#include "nettransport.h"

// Runs the library against an in-memory wire: accepted sends are copied into g_stWire, receives
// are popped from its queue, and time is a plain counter that tests move by hand. Start comes
// first, because it wipes that shared record, restarts the library and then registers the
// transport. AddRemote can then fill player slots and routes. fn_a_ucPeerMessage builds the bytes
// of an incoming message, and fn_eDeliver hands them straight to the receive path without going
// through the queue.
uint32_t g_ulTestClock = 0;
tdstWire g_stWire;

namespace {
uint32_t fn_ulTestClock() { return g_ulTestClock; }
uint16_t fn_uwZero(tdstNetTransport*) { return 0; }
uint16_t fn_uwOne(tdstNetTransport*) { return 1; }
uint16_t fn_uwNone(uint16_t) { return NETL0_NO_CHANNEL; }
uint8_t fn_eReceive(uint16_t* p_uwChannel, uint8_t** pp)
{
    if (g_stWire.a_a_ucIncoming.empty()) return 45;
    std::vector<uint8_t> a = g_stWire.a_a_ucIncoming.front();
    g_stWire.a_a_ucIncoming.erase(g_stWire.a_a_ucIncoming.begin());
    *pp = static_cast<uint8_t*>(NetLib_pAlloc(a.size()));
    if (*pp) std::memcpy(*pp, a.data(), a.size());
    *p_uwChannel = 1;
    return 0;
}
uint8_t fn_eSend(uint16_t uwChannel, uint8_t* m)
{
    // A negative limit means no limit. With 2, the sends that find 0 and 1 records pass and the
    // next gets 46; a refused message is not freed here, so it stays with the caller.
    if (g_stWire.iRefuseAfter >= 0 && int(g_stWire.a_stSent.size()) >= g_stWire.iRefuseAfter) return 46;
    // The copy must come before the free below, as an accepted message belongs to the transport.
    g_stWire.a_stSent.push_back({uwChannel, std::vector<uint8_t>(m, m + NetMsg_ulTotal(m))});
    NetLib_vFree(m);
    return 0;
}
uint8_t fn_eStatus(uint16_t uwChannel)
{
    // Looked up with find, since operator[] would add an entry and hide ucStatus for that channel.
    auto it = g_stWire.mChannelStatus.find(uwChannel);
    return it == g_stWire.mChannelStatus.end() ? g_stWire.ucStatus : it->second;
}
void fn_vClose(uint16_t uwChannel) { g_stWire.a_uwClosed.push_back(uwChannel); }
uint8_t fn_eOpen(uint16_t* p_uwChannel, uint32_t ulAddress)
{
    *p_uwChannel = uint16_t(ulAddress);
    return 0;
}
}  // namespace

void fn_vAddWire(uint8_t ucId)
{
    tdstNetTransport* t = NetLib_pAddTransport();
    ASSERT_NE(t, nullptr);
    t->ucId = ucId;
    // A walk over open channels yields 1 and then NETL0_NO_CHANNEL, so it ends after one step; the
    // broadcast walk does the same from 0.
    t->pfnFirstOpenChannel = fn_uwOne;
    t->pfnFirstBroadcastChannel = fn_uwZero;
    t->pfnNextOpenChannel = fn_uwNone;
    t->pfnNextBroadcastChannel = fn_uwNone;
    t->pfnReceive = fn_eReceive;
    t->pfnSend = fn_eSend;
    t->pfnChannelStatus = fn_eStatus;
    t->pfnCloseChannel = fn_vClose;
    t->pfnOpenChannelToAddress = fn_eOpen;
    t->ucAddressable = 1;
}

std::vector<uint8_t> fn_a_ucPeerMessage(uint8_t ucType, uint8_t ucSession, uint8_t ucSource, uint8_t ucDest,
                                        const std::vector<uint8_t>& a_ucPayload, uint8_t ucTag, uint8_t ucPriority)
{
    std::vector<uint8_t> a(NETL1_HEADER_SIZE + a_ucPayload.size());
    uint8_t* m = a.data();
    NetMsg_vSetSize(m, uint16_t(a_ucPayload.size()));
    NetMsg_vSetSource(m, ucSource);
    NetMsg_vSetDest(m, ucDest);
    NetMsg_vSetTag(m, ucTag);
    NetMsg_vSetType(m, ucType);
    NetMsg_vSetUrgency(m, ucPriority, 0, 0);
    if (!a_ucPayload.empty()) std::memcpy(m + NETL1_HEADER_SIZE, a_ucPayload.data(), a_ucPayload.size());
    // Finished as the peer's level 1 would: its session byte, its own message.
    uint8_t ucSavedSession = g_ucNetL1SessionByte, ucSavedLocal = g_ucNetL1LocalId;
    // Finishing the header reads these globals, and a source equal to the local id makes the
    // message count as the sender's own. They are restored afterwards so the library under test
    // keeps its identity.
    g_ucNetL1SessionByte = ucSession;
    g_ucNetL1LocalId = ucSource;
    NetLib_vFinishHeader(m);
    g_ucNetL1SessionByte = ucSavedSession;
    g_ucNetL1LocalId = ucSavedLocal;
    return a;
}

uint8_t fn_eDeliver(const std::vector<uint8_t>& a, uint16_t uwChannel, bool bPump)
{
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(a.size()));
    if (!m) return 17;
    std::memcpy(m, a.data(), a.size());
    // The receive path takes over m, so it is not touched again. The 2 matches the default id of
    // fn_vAddWire.
    uint8_t e = NetLib_eReceiveFromTransport(m, 2, uwChannel);
    if (bPump) NetLib_vUpdate();
    return e;
}

std::vector<tdstWireSend> fn_a_stSentOfType(uint8_t ucType)
{
    std::vector<tdstWireSend> a;
    for (auto& s : g_stWire.a_stSent)
        if (NetMsg_ucType(s.a_ucBytes.data()) == ucType) a.push_back(s);
    return a;
}

void NetTest::Start(uint32_t ulMemory, uint8_t ucLocalId, uint16_t uwMaxPlayers)
{
    NetLib_vDesInitializeGlobalData();   // a test may start again on its own
    // Besides emptying the records, this puts iRefuseAfter back to -1, so a refusal limit does not
    // leak into the next start.
    g_stWire = tdstWire{};
    g_ulTestClock = 1000;
    ASSERT_EQ(NetLib_eInitializeGlobalData(ulMemory, 0, 0, 0), 0);
    NetLib_vSetClockCallback(fn_ulTestClock, 1000);
    NetLib_vSetSessionId(ucLocalId);
    NetLib_vSetLocalId(ucLocalId);
    ASSERT_EQ(NetLib_eSetMaxPlayers(uwMaxPlayers), 0);
    fn_vAddWire();
}

void NetTest::TearDown() { NetLib_vDesInitializeGlobalData(); }

void NetTest::AddRemote(uint8_t ucId, uint16_t uwChannel, const std::vector<uint8_t>& a_ucData)
{
    // The first free slot, so table order is the order players were added.
    tdstNetPlayer* p = nullptr;
    // Id 255 marks a free slot; the loop stops as soon as p is set.
    for (uint16_t i = 0; i < NetLib_uwGetMaxPlayers() && !p; ++i)
        if (NetLib_pGetPlayerSlot(i)->ucId == 255) p = NetLib_pGetPlayerSlot(i);
    ASSERT_NE(p, nullptr);
    p->ucId = ucId;
    // The size is narrowed to eight bits, so a_ucData must hold at most 255 bytes.
    NetLib_eReplaceBytes(&p->p_ucData, &p->ucDataSize, a_ucData.data(), uint8_t(a_ucData.size()));
    NetLib_vAddPresentPlayer();
    ASSERT_EQ(NetLib_eAddRouteOf(ucId, 2, uwChannel), 0);
    NetLib_pAddToGroup(NetLib_ucGetMyPlayerId(), ucId);
}
