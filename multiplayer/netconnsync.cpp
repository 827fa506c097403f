// multiplayer/netconnsync.cpp — the NetLib transport's start exchange: the
// master gathers every player's answer, measures the latencies and sends
// each a start time in its own clock; all then wait for that moment. It
// blocks the game thread (about 70 s at worst) while it keeps receiving,
// acknowledging and sending keep-alives; every wait reads the injectable
// clock.
#include <cstring>

#include "byteio.h"
#include "multiplayer_internal.h"
#include "netconn.h"
#include "netplayer.h"
#include "netstartsync.h"
#include "nettiming.h"

// Both flag arrays are indexed by slot in g_a_uwNetPlayerIds, not by player id. The handlers at
// the end of the file set them while the master sits in its wait loops.
uint8_t g_a_ucNetSyncAcks[8];
uint8_t g_a_ucNetSyncTimeAcks[8];

namespace {
constexpr uint8_t k_ucNotEnded = 4, k_ucRetry = 16, k_ucEndRequested = 32;
constexpr int k_iFailed = k_iNetNotDone;

// Kept apart from fn_vWaitTurn because the joiner's loop picks its messages itself and needs only
// this closing part of a turn.
void fn_vTurnRest()
{
    NetGame_KeepAlive(0);
    NetConn_Pump();
    if (g_pfnNetIdle)
        g_pfnNetIdle();
}

// One turn of a wait: pending copies, one message taken and dispatched,
// the keep-alive and a pump.
void fn_vWaitTurn()
{
    NetMsg_ServicePending();
    tdstNetGameMessage stMsg;
    // Dispatching is what ends the master's waits: the ack handlers run from here and mark the
    // flags that the loops test.
    if (NetConn_Receive(&stMsg) == k_iNetOk)
        NetGame_Dispatch(&stMsg);
    fn_vTurnRest();
}

// Empty slots are skipped, so a player who leaves during a wait no longer holds it up.
bool fn_bAllMarked(const uint8_t* a_ucFlags)
{
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && !a_ucFlags[i])
            return false;
    return true;
}

bool fn_bAnyOtherMarked(const uint8_t* a_ucFlags)
{
    const uint16_t uwMe = NetConn_GetMyId();
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && g_a_uwNetPlayerIds[i] != uwMe && a_ucFlags[i])
            return true;
    return false;
}

// An id without a slot is ignored, which keeps the write inside the array.
void fn_vMark(uint8_t* a_ucFlags, uint16_t uwId)
{
    const int i = NetGame_PlayerIndex(uwId);
    if (i != g_uwNetNoPlayer)
        a_ucFlags[i] = 1;
}

void fn_vRemoveUnmarked(const uint8_t* a_ucFlags)
{
    // Ids and flags are copied first, so the loop works from one snapshot even if a removal
    // changes the shared tables.
    uint16_t a_uw[k_iNetMaxPlayers];
    std::memcpy(a_uw, g_a_uwNetPlayerIds, sizeof a_uw);
    const uint16_t uwMe = NetConn_GetMyId();
    uint8_t a_ucCopy[k_iNetMaxPlayers];
    std::memcpy(a_ucCopy, a_ucFlags, sizeof a_ucCopy);
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (a_uw[i] != g_uwNetNoPlayer && a_uw[i] != uwMe && !a_ucCopy[i])
            NetLib_eRemovePlayer(uint8_t(a_uw[i]));
}

int fn_iFail()
{
    NetGame_SetPhase(4);
    return k_iFailed;
}

// Without bToAll the message goes to the master. Both paths build it in the shared
// g_stNetSendMessage, overwriting what it held.
int fn_iSendSimple(uint8_t ucId, bool bToAll, const void* p_vPayload, uint16_t uwSize)
{
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, ucId, p_vPayload, uwSize, -1);
    return bToAll ? g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, g_a_ucNetPriorities[0], 0)
                  : g_stNetGameTransport.pfnSendToOne(g_uwNetMasterId, &g_stNetSendMessage,
                                                      NetGame_SixthPriority(), 0);
}

void fn_vWaitForStart()
{
    // The signed difference keeps the test right when the clock wraps: with a start of 0x10 and a
    // clock of 0xFFFFFFF0 it is -32, so the wait goes on. The two times must lie less than 2^31
    // apart.
    while (int32_t(NetGame_Now() - uint32_t(g_a_lNetTiming[NETTIME_START])) < 0)
        fn_vWaitTurn();
}

int fn_iMaster(uint32_t ulT0)
{
    if (fn_iSendSimple(NETMSG_SYNCSTART, true, nullptr, 0) != k_iNetOk)
        return fn_iFail();
    NetConn_Pump();
    std::memset(g_a_ucNetSyncAcks, 0, sizeof g_a_ucNetSyncAcks);
    fn_vMark(g_a_ucNetSyncAcks, NetConn_GetMyId());
    uint32_t ulLast = NetGame_Now();
    const uint32_t ulLimit = uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]);
    // The limit counts from the entry into NetConn_SyncStart, and repeating the message does not
    // extend it.
    while (!fn_bAllMarked(g_a_ucNetSyncAcks) && NetGame_Now() - ulT0 <= ulLimit) {
        fn_vWaitTurn();
        if (NetGame_Now() - ulLast > uint32_t(k_lNetSyncStartResend)) {
            fn_iSendSimple(NETMSG_SYNCSTART, true, nullptr, 0);
            ulLast = NetGame_Now();
        }
    }
    fn_vRemoveUnmarked(g_a_ucNetSyncAcks);
    // A master with no other player listed passes this test and goes on alone.
    if (!fn_bAnyOtherMarked(g_a_ucNetSyncAcks) && NetGame_CountPlayers() >= 2)
        return fn_iFail();
    // The flags are cleared before the start times go out, so an early answer cannot be wiped. The
    // master marks itself because it sends itself no message.
    std::memset(g_a_ucNetSyncTimeAcks, 0, sizeof g_a_ucNetSyncTimeAcks);
    fn_vMark(g_a_ucNetSyncTimeAcks, NetConn_GetMyId());
    if (!NetConn_MeasureLatency())
        return fn_iFail();
    NetConn_SendStartTimes();
    ulLast = NetGame_Now();
    const uint32_t ulT1 = ulLast;
    // Half the start delay: with a delay of 3000, the times are sent again once more than 1500 has
    // passed without all answers.
    const uint32_t ulResend = uint32_t(g_a_lNetTiming[NETTIME_SYNC_DELAY] / 2);
    while (!fn_bAllMarked(g_a_ucNetSyncTimeAcks) && NetGame_Now() - ulT1 <= uint32_t(k_lNetSyncTimeAckLimit)) {
        fn_vWaitTurn();
        if (NetGame_Now() - ulLast > ulResend) {
            NetConn_SendStartTimes();
            ulLast = NetGame_Now();
        }
    }
    // A single missing answer makes the start fail, even after the silent players have been
    // removed.
    if (!fn_bAllMarked(g_a_ucNetSyncTimeAcks)) {
        if (!fn_bAnyOtherMarked(g_a_ucNetSyncTimeAcks) && NetGame_CountPlayers() >= 2)
            return fn_iFail();
        // Those that never took a start time leave the session.
        fn_vRemoveUnmarked(g_a_ucNetSyncTimeAcks);
        return fn_iFail();
    }
    fn_vWaitForStart();
    NetGame_SetPhase(4);
    return k_iNetOk;
}

int fn_iJoiner(uint32_t ulT0)
{
    // A provisional value, replaced when the master's start time arrives.
    g_a_lNetTiming[NETTIME_START] = int32_t(ulT0 + uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]));
    bool bStartTime = false;
    // Time of the master's last sign of life. The limit therefore bounds its silence, not the
    // whole wait: with a limit of 1000, a keep-alive at 600 moves the deadline to 1600.
    uint32_t ulSign = ulT0;
    const uint32_t ulLimit = uint32_t(g_a_lNetTiming[NETTIME_SYNC_LIMIT]);
    // An end or retry request also leaves the loop; bStartTime is then still false and the start
    // fails.
    while (!(g_ucNetStartSync & (k_ucEndRequested | k_ucRetry)) && NetGame_Now() - ulSign < ulLimit) {
        NetMsg_ServicePending();
        tdstNetGameMessage stMsg;
        if (NetConn_Receive(&stMsg) == k_iNetOk) {
            const uint8_t ucId = stMsg.ucId & k_ucNetIdMask;
            const bool bFromMaster = stMsg.uwPeer == g_uwNetMasterId;
            if (ucId == NETMSG_SYNCSTART && bFromMaster) {
                // Every repeat is answered again, so a lost answer is made good by the master's
                // next SYNCSTART.
                if (fn_iSendSimple(NETMSG_SYNCACK, false, nullptr, 0) != k_iNetOk)
                    return fn_iFail();
                ulSign = NetGame_Now();
            } else if (ucId == NETMSG_SYNCTIME && bFromMaster && stMsg.uwLength >= 4) {
                // The value is used as it comes, since the master has already converted it to this
                // machine's clock.
                g_a_lNetTiming[NETTIME_START] = fn_lGetS32(stMsg.a_ucPayload, 0);
                g_uwNetPhase = k_uwNetPhaseRacing;
                if (fn_iSendSimple(NETMSG_SYNCTIMEACK, false, nullptr, 0) != k_iNetOk)
                    return fn_iFail();
                bStartTime = true;
                break;
            } else if (ucId == NETMSG_ALIVE && bFromMaster) {
                ulSign = NetGame_Now();
                NetGame_Dispatch(&stMsg);
            } else if (ucId != NETMSG_SYNCTIME) {
                // A SYNCTIME that is too short or not from the master is dropped; everything else
                // takes the normal route.
                NetGame_Dispatch(&stMsg);
            }
        }
        fn_vTurnRest();
    }
    if (!bStartTime)
        return fn_iFail();
    fn_vWaitForStart();
    NetGame_SetPhase(4);
    g_ucNetStartSync = uint8_t(g_ucNetStartSync & ~k_ucNotEnded);
    return k_iNetOk;
}
}  // namespace

int NetConn_SyncStart()
{
    const uint32_t ulT0 = NetGame_Now();
    // Only this bit is cleared. A retry or end request that is already set survives and stops the
    // joiner's loop before its first turn.
    g_ucNetStartSync = uint8_t(g_ucNetStartSync & ~k_ucNotEnded);
    g_a_lNetTiming[NETTIME_CARSTATE_LAST] = 0;
    return NetConn_IsMaster() ? fn_iMaster(ulT0) : fn_iJoiner(ulT0);
}

// A repeated answer just sets the same flag again.
void NetConn_OnSyncAck(tdstNetGameMessage* p_stMsg, int32_t) { fn_vMark(g_a_ucNetSyncAcks, p_stMsg->uwPeer); }

void NetConn_OnSyncTimeAck(tdstNetGameMessage* p_stMsg, int32_t)
{
    fn_vMark(g_a_ucNetSyncTimeAcks, p_stMsg->uwPeer);
}

int NetConn_RegisterSyncHandlers()
{
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    int iFailed = 0;
    // Both registrations are attempted even if the first fails; any nonzero result counts as
    // failure.
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_SYNCACK, NetConn_OnSyncAck, k_uwNetCtxRace, 0);
    iFailed |= NetMsg_RegisterHandler(t, NETMSG_SYNCTIMEACK, NetConn_OnSyncTimeAck, k_uwNetCtxRace, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

int NetConn_MeasureLatency()
{
    // Gives 1 for success and 0 for failure, so callers test it as a truth value and not against
    // k_iNetOk.
    return NetLib_eMeasureLatency(k_uwNetLatencyProbes, k_ulNetLatencyDuration) == NETLIB_OK;
}

// Each call picks a new moment counted from now, so a resend also moves the master's own start. At
// clock 50000 with a delay of 3000 the start is 53000 in the master's clock, and each player is
// sent that moment converted to its own.
void NetConn_SendStartTimes()
{
    const int32_t lStart = int32_t(NetGame_Now()) + g_a_lNetTiming[NETTIME_SYNC_DELAY];
    g_a_lNetTiming[NETTIME_START] = lStart;
    const uint16_t uwMe = NetConn_GetMyId();
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uw = g_a_uwNetPlayerIds[i];
        if (uw == g_uwNetNoPlayer || uw == uwMe)
            continue;
        uint8_t a[4];
        fn_vPutS32(a, 0, NetLib_lLocalTimeToPlayer(uint8_t(uw), lStart));
        NetMsg_Clear(&g_stNetSendMessage);
        NetMsg_Build(&g_stNetSendMessage, NETMSG_SYNCTIME, a, 4, -1);
        g_stNetGameTransport.pfnSendToOne(uw, &g_stNetSendMessage, NetGame_SixthPriority(), 0);
    }
    // One pump after the loop serves all the messages handed over in it.
    NetConn_Pump();
}

void NetConn_ClearSyncFlags()
{
    std::memset(g_a_ucNetSyncAcks, 0, sizeof g_a_ucNetSyncAcks);
    std::memset(g_a_ucNetSyncTimeAcks, 0, sizeof g_a_ucNetSyncTimeAcks);
}
