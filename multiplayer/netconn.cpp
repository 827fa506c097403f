// multiplayer/netconn.cpp — the NetLib transport of the game protocol:
// the slots of the transport table, receiving, the NetLib tasks, and the
// connections (start-up, probing, opening, finding, hosting and joining).
#include "netconn.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byteio.h"
#include "datapath.h"
#include "racenet.h"
#include "racetables.h"
#include "fatal.h"
#include "netenum.h"
#include "netipx.h"
#include "netjoin.h"
#include "netgame.h"
#include "netlog.h"
#include "multiplayer_internal.h"
#include "menusettings.h"
#include "netmenu.h"
#include "netmenusettings.h"
#include "netmodem.h"
#include "netplayer.h"
#include "netsend.h"
#include "netserial.h"
#include "netsession.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "nettiming.h"
#include "netudp.h"
#include "options.h"
#include "win32_file.h"
#include "win32_user.h"

// Connects the game's message protocol to NetLib. NetConn_UseTransport fills the transport table
// through which the game layer sends, receives and controls sessions. NetConn_Open starts NetLib
// and installs its callbacks; a serial, modem, IPX or UDP link is then opened, sessions are read
// into g_a_stNetSessions, and one is hosted or joined. While a session is active, scheduler tasks
// drain messages, follow the player count and deal with silent peers. The player id table, the
// master id and the per-player arrays are shared with the game layer and have to change together
// whenever membership changes.
eNetConnKind g_eNetConnKind = eNetConnKind::None;
char g_szNetSessionKey[k_iNetSessionKeySize];
uint8_t g_ucNetKindCount = 0;
uint8_t g_a_bNetKindAvailable[5];
int g_iNetError = 0;
tdstNetFoundSession g_a_stNetSessions[k_iNetMaxSessions];
void (*g_pfnNetIdle)() = nullptr;

namespace {
constexpr UINT k_uiNetModemInit = 0x438;
constexpr UINT k_uiNetLibInit = 0x439;
constexpr uint32_t k_ulSerialRate = 57600;
constexpr uint32_t k_ulReceiveBuffer = k_uwNetWireMax;
constexpr int k_iLogChannel = 16;
constexpr int k_iComPorts = 4;
constexpr uint8_t k_ucNoPort = 255;

// Index of the open COM port, counted from 0 for COM1, or k_ucNoPort.
uint8_t s_ucComPort = k_ucNoPort;
uint8_t s_a_bPortAnswers[k_iComPorts];
uint8_t s_ucPortCount = 0;
// IPX socket or UDP port in use, -1 for none. g_eNetConnKind tells which of the two it is, so both
// must be set and cleared together.
int32_t s_lPort = -1;
uint8_t s_ucModemCount = 0;
// This array and the id array are owned here: NetConn_ListModems allocates them and
// fn_vFreeModemList releases them. Both have one entry more than s_ucModemCount.
char (*s_p_szModemNames)[32] = nullptr;
int32_t* s_p_lModemIds = nullptr;
bool s_bModemsListed = false;
// Index into the modem arrays of the line opened last, 255 for none.
uint8_t s_ucModem = 255;
uint8_t s_ucCallState = 0, s_ucCallReason = 0;
char s_szCallState[16], s_szCallReason[16];
int32_t s_lConnectionSpeed = 0;
tdfnNetCallState s_pfnCallState = nullptr;

uint32_t fn_ulNetLibClock() { return NetGame_Now(); }

void fn_vNetIdle()
{
    if (g_pfnNetIdle)
        g_pfnNetIdle();
}

void fn_vFreeModemList()
{
    // Deleting null does nothing, so this may run repeatedly. Clearing s_bModemsListed makes the
    // next NetConn_ListModems enumerate again instead of returning the old count.
    delete[] s_p_szModemNames;
    delete[] s_p_lModemIds;
    s_p_szModemNames = nullptr;
    s_p_lModemIds = nullptr;
    s_ucModemCount = 0;
    s_bModemsListed = false;
}

// The window thread runs the request; without a window (tools, tests) it
// runs here.
void fn_vAskWindow(UINT uiMessage, void (*pfnDirect)())
{
    // SendMessageA returns only after the window procedure has handled the message, so
    // NetConn_Start can look at g_ucNetKindCount straight afterwards.
    if (g_hMainWindow)
        SendMessageA(g_hMainWindow, uiMessage, 0, 0);
    else
        pfnDirect();
}

int fn_iLocalPlayers() { return g_stNetLocalInfo.ucTwoPlayers ? 2 : 1; }
}  // namespace

// Resets the bookkeeping alone: no port, socket or line is closed here. Anything still open has to
// go through NetConn_CloseConnections first, because the values that tell what to close are lost.
void NetConn_ClearConnections()
{
    fn_vFreeModemList();
    g_eNetConnKind = eNetConnKind::None;
    g_szNetSessionKey[0] = 0;
    g_ucNetKindCount = 0;
    for (uint8_t& b : g_a_bNetKindAvailable)
        b = 0;
    g_iNetError = 0;
    for (auto& f : g_a_stNetSessions)
        f = tdstNetFoundSession{};
    s_ucComPort = k_ucNoPort;
    for (uint8_t& b : s_a_bPortAnswers)
        b = 0;
    s_ucPortCount = 0;
    s_lPort = -1;
    s_ucModem = 255;
    s_ucCallState = s_ucCallReason = 0;
    s_szCallState[0] = s_szCallReason[0] = 0;
    s_lConnectionSpeed = 0;
    s_pfnCallState = nullptr;
}

// ---------------------------------------------------------------- transport table

void NetConn_UseTransport()
{
    // The initialiser is positional, so the entries must keep the member order of
    // tdstNetGameTransport. The empty lambdas fill slots that need no work with NetLib while
    // leaving them callable.
    g_stNetGameTransport = tdstNetGameTransport{
        NetConn_Open,          [] {},
        [] {},                 NetConn_PublishSession,
        [] {},                 NetConn_Leave,
        NetConn_Shutdown,      NetConn_CloseToJoiners,
        NetConn_OpenToJoiners, NetConn_RefreshPlayers,
        NetConn_GetMyId,       NetConn_DropPlayer,
        NetConn_Pump,          NetConn_IsMaster,
        NetConn_GetPlayerCount, NetConn_SyncStart,
        NetConn_SendToAll,     NetConn_SendToOne,
        NetConn_ReceiveAndDispatch, NetConn_GetPlayerInfo,
        NetConn_PublishMyInfo,
    };
    // The game layer compares ids with g_uwNetNoPlayer, so it has to take the value NetLib uses
    // for an empty slot.
    g_uwNetNoPlayer = NETLIB_NO_PLAYER;
    g_uwNetPayloadLimit = k_uwNetNetLibPayloadMax;
}

int NetConn_RegisterTasks()
{
    // Each task is added even when an earlier one failed; the results are ORed, so one nonzero
    // result makes the whole call fail.
    tdstNetGameScheduler* s = NetMsg_GetScheduler();
    int iFailed = 0;
    iFailed |= NetMsg_SchedulerAdd(s, NetConn_WatchPlayerCount, k_uwNetCtxMenus, 5, 0);
    iFailed |= NetMsg_SchedulerAdd(s, NetConn_ReceiveTask, k_uwNetCtxAll, -10, 0);
    iFailed |= NetMsg_SchedulerAdd(s, NetConn_CheckSilentPeers, k_uwNetCtxAll, 5, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

int NetConn_Open()
{
    if (!NetConn_Start())
        return 0;
    // Entry 4 keeps its present value: it is read into the local table before the copy overwrites
    // the global one.
    const uint8_t a_ucPriorities[6] = {0, 0, 0, 15, g_a_ucNetPriorities[4], 15};
    std::memcpy(g_a_ucNetPriorities, a_ucPriorities, sizeof a_ucPriorities);
    NetLib_vSetSessionFilterCallback(NetConn_FilterSession);
    NetLib_vSetJoinRequestCallback(NetConn_OnJoinRequest);
    NetLib_vSetPlayerRemovedCallback(NetConn_OnPlayerRemoved);
    NetLib_vSetJoinTimeOut(15000);
    NetLib_vSetAutoAcceptPlayers(1);
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    if (p_stSetup && p_stSetup->ucSimulateLatency)
        NetLib_vSetSimulatedLatency(p_stSetup->ulLatency, p_stSetup->ulLatencyVariation);
    // NetLib is given the same clock, NetGame_Now, that the time limits in this code are measured
    // with.
    NetLib_vSetClockCallback(fn_ulNetLibClock, 1000);
    return 1;
}

void NetConn_PublishSession()
{
    uint8_t a[k_iNetSessionDataSize];
    NetGame_EncodeSessionData(&g_stNetSessionData, a);
    NetLib_eSetSessionData(k_iNetSessionDataSize, a, 1);
}

// Without a session phase there is nothing to leave. Otherwise the session is left first, and only
// then is its published data withdrawn.
void NetConn_Leave()
{
    if (g_uwNetPhase == k_uwNetPhaseNone)
        return;
    NetLib_vFreeSessionEnumeration();
    NetLib_vLeaveSession();
    NetLib_eSetSessionData(0, nullptr, 1);
    NetLib_vUpdate();
}

// The session has to be left before NetConn_Stop, which closes the port and shuts NetLib down, so
// that the leave still has a link to work with.
void NetConn_Shutdown()
{
    if (g_uwNetPhase != k_uwNetPhaseNone)
        NetGame_LeaveSession();
    NetConn_Stop();
}

void NetConn_CloseToJoiners()
{
    if (g_uwNetPhase == k_uwNetPhaseNone)
        return;
    // The value 2 makes NetConn_OnJoinRequest refuse joiners with reason 1; NetConn_OpenToJoiners
    // and NetConn_HostSession set it to 1.
    g_stNetSessionData.ucOpen = 2;
    NetGame_PublishSessionData();
    NetLib_vFreeSessionEnumeration();
}

void NetConn_OpenToJoiners()
{
    if (g_uwNetPhase == k_uwNetPhaseNone)
        return;
    g_stNetSessionData.ucOpen = 1;
    NetGame_PublishSessionData();
}

// Rebuilds the player order from NetLib's id list. uwDrop names an id to leave out even if NetLib
// still lists it, as when NetConn_OnPlayerRemoved runs; g_uwNetNoPlayer leaves out nobody.
void NetConn_RefreshPlayers(uint16_t uwDrop)
{
    uint8_t a_ucIds[k_iNetMaxPlayers];
    // Goes in as the capacity of a_ucIds and comes back as the count, which is clamped below
    // before it bounds the loop.
    uint16_t uwCount = k_iNetMaxPlayers;
    const uint8_t e = NetLib_eGetPlayerIds(a_ucIds, &uwCount);
    // NETLIB_LIST_DONE counts as success too. Any other answer leaves the present player table
    // untouched.
    if (e != NETLIB_OK && e != NETLIB_LIST_DONE)
        return;
    if (uwCount > k_iNetMaxPlayers)
        uwCount = k_iNetMaxPlayers;
    uint16_t a_uwNew[k_iNetMaxPlayers];
    int n = 0;
    for (int i = 0; i < uwCount; ++i)
        if (a_ucIds[i] != NETLIB_NO_PLAYER && !(uwDrop != g_uwNetNoPlayer && a_ucIds[i] == uwDrop))
            a_uwNew[n++] = a_ucIds[i];
    // Eight ids at most: sorted in place by insertion (the library's sort
    // draws a false array-bounds warning from the optimiser here).
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && a_uwNew[j - 1] > a_uwNew[j]; --j) std::swap(a_uwNew[j - 1], a_uwNew[j]);
    // The ids are now ascending, so machines that know the same members give each player the same
    // index. The unused tail is filled because other loops walk all k_iNetMaxPlayers slots and
    // skip this value.
    for (int i = n; i < k_iNetMaxPlayers; ++i)
        a_uwNew[i] = g_uwNetNoPlayer;
    NetGame_ApplyPlayerOrder(a_uwNew, n);
}

void NetGame_ApplyPlayerOrder(const uint16_t* a_uwNew, int n)
{
    // Per-player state follows its player to the new index.
    int a_iOld[k_iNetMaxPlayers];
    // Everything is gathered into temporaries first and written back at the end. Moving entries in
    // place would overwrite a player's values before they were copied to the new index.
    int32_t a_lHeard[k_iNetMaxPlayers], a_lBuild[k_iNetMaxPlayers];
    uint8_t a_ucFlags[5][k_iNetMaxPlayers];
    uint8_t* const a_p_ucArrays[5] = {g_a_bNetSyncFlags, g_a_bNetLobbyFlagsA, g_a_bNetLobbyFlagsB,
                                      g_a_bNetLobbyFlagsC, g_a_bNetSettingsAckFlags};
    const int32_t lNow = int32_t(NetGame_Now());
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        // Looks the id up while the table still has its old order. If 2 and 5 were listed and 1
        // joins, the new order 1, 2, 5 gives a_iOld the values -1, 0, 1.
        const int o = a_uwNew[i] == g_uwNetNoPlayer ? g_uwNetNoPlayer : NetGame_PlayerIndex(a_uwNew[i]);
        a_iOld[i] = o == g_uwNetNoPlayer ? -1 : o;
        // A new player counts as heard just now, so NetConn_CheckSilentPeers does not find it
        // silent before its first message.
        a_lHeard[i] = a_iOld[i] >= 0 ? g_a_lNetLastHeard[o] : lNow;
        a_lBuild[i] = a_iOld[i] >= 0 ? g_a_lNetTiming[o] : 0;
        for (int k = 0; k < 5; ++k)
            a_ucFlags[k][i] = a_iOld[i] >= 0 ? a_p_ucArrays[k][o] : 0;
    }
    // The players' result rows move likewise; the opponents' rows follow
    // the human players'.
    int iOldHumans = 0;
    // The old number of humans marks the column where the opponents' results began.
    for (uint16_t uwId : g_a_uwNetPlayerIds)
        iOldHumans += uwId != g_uwNetNoPlayer;
    int32_t a_a_lRows[2][k_lMaxRacers] = {};
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < n; ++i)
            a_a_lRows[r][i] = a_iOld[i] >= 0 ? g_a_a_lNetRaceResults[r][a_iOld[i]] : 0;
        // Opponents move to the first column after the new human count. Going from two humans to
        // three shifts column 2 to column 3, and what would pass k_lMaxRacers falls off the end.
        for (int k = iOldHumans, i = n; k < k_lMaxRacers && i < k_lMaxRacers; ++k, ++i)
            a_a_lRows[r][i] = g_a_a_lNetRaceResults[r][k];
    }
    std::memcpy(g_a_a_lNetRaceResults, a_a_lRows, sizeof a_a_lRows);
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        g_a_uwNetPlayerIds[i] = a_uwNew[i];
        g_a_lNetLastHeard[i] = a_lHeard[i];
        g_a_lNetTiming[i] = a_lBuild[i];
        for (int k = 0; k < 5; ++k)
            a_p_ucArrays[k][i] = a_ucFlags[k][i];
    }
    // Receives the same map as used above: entry i is the former index of the player now at i, or
    // -1 for a new one.
    NetMsg_ReorderPendingLists(a_iOld);
}

uint16_t NetConn_GetMyId() { return NetLib_ucGetMyPlayerId(); }
void NetConn_DropPlayer(uint16_t uwId) { NetLib_eRemovePlayer(uint8_t(uwId)); }
void NetConn_Pump() { NetLib_vUpdate(); }

bool NetConn_IsMaster()
{
    // The unknown-master value is tested by itself, so while no master is known no machine takes
    // itself for one. Until g_bNetSessionActive is set the answer is false as well.
    return g_bNetSessionActive && g_uwNetMasterId != k_uwNetMasterUnknown && NetConn_GetMyId() == g_uwNetMasterId;
}

uint16_t NetConn_GetPlayerCount() { return NetLib_uwGetNumberOfPlayers(); }

namespace {
// Encodes the message and hands it to NetLib; both public send functions end here and differ in
// destination, class and whether the send time is recorded.
int fn_iSend(uint8_t ucDest, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable, uint16_t uwClass,
             uint8_t ucReliability, int32_t lGiveUp, int32_t lResend)
{
    // A stamp of -1 asks for the current time. It is written into the caller's message, so sending
    // the same message to a further player keeps the first stamp.
    if (p_stMsg->lTimeStamp == -1)
        p_stMsg->lTimeStamp = NetGame_GetTime();
    uint8_t a[k_uwNetWireMax];
    const size_t ulSize = NetMsg_Encode(p_stMsg, a, sizeof a);
    // Refuses a message the encoder gave no bytes for, or one whose payload is over the limit set
    // by NetConn_UseTransport.
    if (!ulSize || p_stMsg->uwLength > g_uwNetPayloadLimit)
        return k_iNetBadArgument;
    tdstNetSendRequest r{};
    r.ucDestination = ucDest;
    r.p_vData = a;
    r.uwSize = uint16_t(ulSize);
    r.uwPriority = ucPriority;
    r.uwClass = uwClass;
    r.uwReplaceable = ucReplaceable ? 1 : 0;
    r.ucReliability = ucReliability;
    r.lGiveUpTime = lGiveUp;
    r.lResendInterval = lResend;
    return NetLib_eSendMessage(&r) == NETLIB_OK ? k_iNetOk : k_iNetFailed;
}
}  // namespace

int NetConn_SendToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable)
{
    // The message id doubles as the NetLib class here, whereas NetConn_SendToOne passes 0.
    const int i = fn_iSend(NETLIB_ALL_PLAYERS, p_stMsg, ucPriority, ucReplaceable, p_stMsg->ucId, 255, 0, 0);
    // Only a successful send to everyone moves g_lNetLastSend, which NetConn_CheckSilentPeers uses
    // before it removes a silent player.
    if (i == k_iNetOk)
        g_lNetLastSend = int32_t(NetGame_Now());
    return i;
}

int NetConn_SendToOne(uint16_t uwId, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable)
{
    // NetLib ids are one byte. Without this test the cast below would turn an id such as 0x102
    // into player 2.
    if (uwId == g_uwNetNoPlayer || uwId > 0xFF)
        return k_iNetNotDone;
    return fn_iSend(uint8_t(uwId), p_stMsg, ucPriority, ucReplaceable, 0, 255, 0, 0);
}

bool NetConn_GetPlayerInfo(uint16_t uwId, tdstNetGamePlayerInfo* p_stInfo)
{
    if (uwId > 0xFF)
        return false;
    // The size travels in a byte, so 255 is the largest block NetLib can report. Data shorter than
    // a full player record is refused before decoding, which leaves p_stInfo unchanged on failure.
    uint8_t a[255];
    uint8_t ucSize = sizeof a;
    if (NetLib_eGetPlayerData(&ucSize, a, uint8_t(uwId)) != NETLIB_OK || ucSize < k_iNetPlayerInfoSize)
        return false;
    NetGame_DecodePlayerInfo(p_stInfo, a);
    return true;
}

// NetLib holds an encoded copy, so this has to be called again after g_stNetLocalInfo changes, as
// NetConn_JoinFirstFound does after switching the name.
void NetConn_PublishMyInfo()
{
    uint8_t a[k_iNetPlayerInfoSize];
    NetGame_EncodePlayerInfo(&g_stNetLocalInfo, a);
    NetLib_eSetMyPlayerData(k_iNetPlayerInfoSize, a, 1);
}

// ---------------------------------------------------------------- receiving

namespace {
// The next message from that sender (NETLIB_ALL_PLAYERS: from anyone).
int fn_iReceiveFrom(uint8_t ucSender, tdstNetGameMessage* p_stMsg)
{
    uint8_t a[k_ulReceiveBuffer];
    // The capacity field goes in as the buffer size and is read afterwards as the number of bytes
    // stored; a differing message size means the rest did not fit. k_iNetNotDone stands both for
    // nothing waiting and for a dropped message.
    tdstNetReceiveRequest r{ucSender, k_ulReceiveBuffer, 0, a, 0, 1};
    NetMsg_Clear(p_stMsg);
    if (NetLib_eReceiveMessage(&r) != NETLIB_OK)
        return k_iNetNotDone;
    // A message too short for its header, or cut, is dropped.
    if (r.ulMessageSize != r.ulCapacity || !NetMsg_Decode(p_stMsg, a, r.ulCapacity) || p_stMsg->ucId == 0)
        return k_iNetNotDone;
    // The sender's index is needed for the times below, so a message from a player not yet in the
    // id table is dropped.
    const int i = NetGame_PlayerIndex(r.ucSender);
    if (i == g_uwNetNoPlayer)
        return k_iNetNotDone;
    g_a_lNetLastHeard[i] = int32_t(NetGame_Now());
    p_stMsg->lReceiveTime = NetGame_GetTime();
    p_stMsg->uwPeer = r.ucSender;
    // The raw stamp from the wire is replaced by the mapped one for this sender, so handlers see
    // only the mapped value.
    p_stMsg->lTimeStamp = NetGame_MapTime(i, p_stMsg->lTimeStamp);
    return k_iNetOk;
}
}  // namespace

int NetConn_Receive(tdstNetGameMessage* p_stMsg) { return fn_iReceiveFrom(NETLIB_ALL_PLAYERS, p_stMsg); }

int NetConn_ReceiveAndDispatch(tdstNetGameMessage* p_stMsg)
{
    // Pumping first lets NetLib take in what has arrived. At most one message is handled per call,
    // and it stays in p_stMsg for the caller to inspect.
    NetConn_Pump();
    const int i = NetConn_Receive(p_stMsg);
    if (i == k_iNetOk)
        NetGame_Dispatch(p_stMsg);
    return i;
}

int NetConn_ReceiveTask(int32_t)
{
    tdstNetGameMessage stMsg;
    // The session flag is tested again on each round because a dispatched message may end the
    // session. The task does not pump NetLib itself.
    while (g_bNetSessionActive && NetConn_Receive(&stMsg) == k_iNetOk)
        NetGame_Dispatch(&stMsg);
    return k_iNetOk;
}

// ---------------------------------------------------------------- tasks and callbacks

int NetConn_WatchPlayerCount(int32_t)
{
    if (!g_bNetSessionActive)
        return k_iNetOk;
    // NetLib's count includes this machine while lNbRemote does not: a count of 3 matches two
    // remote players.
    if (int(NetLib_uwGetNumberOfPlayers()) - 1 != int(g_stNetParticipants.lNbRemote)) {
        NetConn_RefreshPlayers(g_uwNetNoPlayer);
        NetGame_BuildPlayerList();
        // Only the master describes the session: a joiner's copy is the one
        // it read when it joined, and would overwrite newer settings.
        if (NetConn_IsMaster()) {
            NetGame_SendRaceSettings(0);
            g_stNetGameTransport.pfnPublishSession();
        }
    }
    return k_iNetOk;
}

// Separates a peer that has gone quiet from a lost connection of this machine. Remote players are
// counted along with those unheard for longer than the silence limit, and the first silent one is
// remembered.
int NetConn_CheckSilentPeers(int32_t)
{
    const uint16_t uwMe = NetConn_GetMyId();
    const int32_t lNow = int32_t(NetGame_Now());
    int iRemote = 0, iSilent = 0;
    uint16_t uwFirstSilent = g_uwNetNoPlayer;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        if (uwId == g_uwNetNoPlayer || uwId == uwMe)
            continue;
        ++iRemote;
        if (lNow - g_a_lNetLastHeard[i] > g_a_lNetTiming[NETTIME_SILENT]) {
            if (!iSilent++)
                uwFirstSilent = uwId;
        }
    }
    // When every remote player is silent, this machine's own link is taken as lost. The exception
    // is a master with a single remote player, which removes that player and keeps its session.
    if (iRemote && iSilent == iRemote) {
        if (iRemote == 1 && NetConn_IsMaster())
            NetLib_eRemovePlayer(uint8_t(uwFirstSilent));
        else
            NetGame_OnConnectionLost(0);
        return k_iNetNotDone;
    }
    if (!iSilent)
        return k_iNetNotDone;
    // With only some players silent, one is removed per run, and only if this machine itself sent
    // to everyone within the keep-alive time.
    if (lNow - g_lNetLastSend < g_a_lNetTiming[NETTIME_KEEPALIVE])
        NetLib_eRemovePlayer(uint8_t(uwFirstSilent));
    return k_iNetOk;
}

void NetConn_OnPlayerRemoved(uint8_t ucId, uint8_t)
{
    const uint16_t uwId = ucId;
    // This machine's own removal is not handled here.
    if (uwId == g_uwNetNoPlayer || uwId == NetConn_GetMyId())
        return;
    // NetLib takes a leave in before the messages that came with it; what the
    // player sent before leaving is read first, while it is still in the
    // session: a master's end of race followed at once by its leave would
    // otherwise find another master and leave the players on their results.
    tdstNetGameMessage stMsg;
    while (g_bNetSessionActive && fn_iReceiveFrom(uint8_t(uwId), &stMsg) == k_iNetOk)
        NetGame_Dispatch(&stMsg);
    if (uwId == g_uwNetMasterId) {
        uint16_t uwNew = k_uwNetMasterUnknown;
        // The id table is kept ascending, so the first remaining id is the lowest, and machines
        // with the same table pick the same master without a message. With ids 1, 3 and 4, the
        // loss of master 1 makes 3 the master.
        for (uint16_t uwCandidate : g_a_uwNetPlayerIds)
            if (uwCandidate != uwId && uwCandidate != g_uwNetNoPlayer) {
                uwNew = uwCandidate;
                break;
            }
        g_uwNetMasterId = uwNew;
        if (uwNew == NetConn_GetMyId()) {
            // The new master reads the published session data before entering its own id, so that
            // it republishes the current settings and not an older local copy.
            NetGame_ReadSessionData();
            g_stNetSessionData.uwMasterId = uwNew;
            NetConn_PublishSession();
        } else if (uwNew != k_uwNetMasterUnknown) {
            // The other machines announce their version to the new master, as they did to the old
            // one when joining.
            NetGame_SendVersion(uwNew);
        }
        NetGame_OnMasterChanged();
    }
    // The leaver is still in the id table while the game layer handles its departure; the refresh
    // after it removes the id and shifts the indexes of later players.
    NetGame_OnPlayerLeftSession(uwId);
    NetConn_RefreshPlayers(uwId);
}

// Decides whether a session found by NetLib is listed. Data too short to decode, another product,
// too little room or a missing master hides it.
uint8_t NetConn_FilterSession(const tdstNetSession* s)
{
    if (!s->p_ucData || s->ucDataSize < k_iNetSessionDataSize)
        return NETLIB_NO;
    tdstNetGameSessionData st;
    NetGame_DecodeSessionData(&st, s->p_ucData);
    // The key is the product name followed directly by the protocol number in decimal, as
    // NetConn_Start builds it; the two parts are compared separately.
    const size_t ulProduct = std::strlen(k_szNetProductName);
    if (std::strncmp(st.szKey, k_szNetProductName, ulProduct) != 0)
        return NETLIB_NO;
    char szProtocol[8];
    std::snprintf(szProtocol, sizeof szProtocol, "%d", int(k_lNetProtocol));
    if (std::strcmp(st.szKey + ulProduct, szProtocol) != 0) {
        // Another protocol: listed, marked in its name.
        char szName[k_iNetSessionNameSize];
        // Five characters are held back for the blank, the three question marks and the closing
        // zero, so the mark survives even on a name of full length.
        std::snprintf(szName, sizeof szName, "%.*s ???", int(k_iNetSessionNameSize - 5), st.szName);
        // The marked name is written into NetLib's own encoded block so that a later decode shows
        // it. The offset 20 must stay in step with the place NetGame_EncodeSessionData gives the
        // name.
        std::memset(s->p_ucData + 20, 0, k_iNetSessionNameSize);
        std::memcpy(s->p_ucData + 20, szName, std::strlen(szName));
        return NETLIB_YES;
    }
    // All local players must fit. With a maximum of eight and two players on this machine, a count
    // of 6 passes and 7 is hidden.
    if (s->uwPlayerCount > k_iNetMaxPlayers - fn_iLocalPlayers())
        return NETLIB_NO;
    // The session is shown only if its master is among the players found; a session without a
    // player list is therefore hidden too.
    for (uint16_t i = 0; s->p_stPlayers && i < s->uwMaxPlayers; ++i)
        if (s->p_stPlayers[i].ucId != NETLIB_NO_PLAYER && s->p_stPlayers[i].ucId == st.uwMasterId)
            return NETLIB_YES;
    return NETLIB_NO;
}

namespace {
// A remote machine's player (first or second) of that name; the local
// names and the racers' are the session settings' own check.
bool fn_bRemotePlayerNamed(const char* szName)
{
    const uint16_t uwMe = NetConn_GetMyId();
    for (uint16_t uwId : g_a_uwNetPlayerIds) {
        tdstNetGamePlayerInfo st;
        if (uwId == g_uwNetNoPlayer || uwId == uwMe || !NetConn_GetPlayerInfo(uwId, &st))
            continue;
        if (std::strcmp(szName, st.szName) == 0 || (st.ucTwoPlayers && std::strcmp(szName, st.szSecondName) == 0))
            return true;
    }
    return false;
}

bool fn_bNameInSession(const char* szName)
{
    // An empty name never counts as taken.
    return *szName && (NetGame_NameClashes(szName) || fn_bRemotePlayerNamed(szName));
}
}  // namespace

// Answers a machine that wants to join, from the player data it published beforehand. Reason 1
// means not joinable now, 2 no room and 3 a name already in use; NetConn_JoinSession on the other
// side turns these into its error numbers.
uint8_t NetConn_OnJoinRequest(const tdstNetPlayer* p_stJoiner, int32_t* p_lReason)
{
    const bool bMenu = g_ucNetGameState == 3 || g_ucNetGameState == 6;
    if (!p_stJoiner->p_ucData || p_stJoiner->ucDataSize < k_iNetPlayerInfoSize || g_stNetSessionData.ucOpen == 2 ||
        !bMenu) {
        *p_lReason = 1;
        return NETLIB_NO;
    }
    tdstNetGamePlayerInfo st;
    NetGame_DecodePlayerInfo(&st, p_stJoiner->p_ucData);
    // A maximum of 0 stands for no setting and falls back to k_iNetMaxPlayers.
    const int iMax = g_stNetSessionData.ucMaxPlayers ? g_stNetSessionData.ucMaxPlayers : k_iNetMaxPlayers;
    // The joiner may bring two players. With a maximum of 4 and 3 present, a single player makes 4
    // and is let in, while a pair makes 5 and is refused.
    if (iMax < g_stNetSessionData.ucPlayers + (st.ucTwoPlayers ? 1 : 0) + 1) {
        *p_lReason = 2;
        return NETLIB_NO;
    }
    if (fn_bNameInSession(st.szName) || (st.ucTwoPlayers && fn_bNameInSession(st.szSecondName))) {
        *p_lReason = 3;
        return NETLIB_NO;
    }
    return NETLIB_YES;
}

// ---------------------------------------------------------------- start and stop

void NetInit()
{
    char szIni[600];
    std::snprintf(szIni, sizeof szIni, "%sDMR.ini", g_szInstallDir);
    // The value is in kilobytes, 1024 when the entry is absent, and is multiplied up to bytes for
    // NetLib.
    const uint32_t ulKb = GetPrivateProfileIntA("PNET", "NetLibMemory", 1024, szIni);
    if (NetLib_eInitializeGlobalData(ulKb * 1024, 0, 0, 0) != NETLIB_OK)
        NetLib_vLogPrintf(k_iLogChannel, "NetInit : NetLib_eInitializeGlobalData failed");
    NetLib_eSetMaxPlayers(k_iNetMaxPlayers);
    NetLib_vSetJoinTimeOut(60000);
    s_ucComPort = k_ucNoPort;
    g_eNetConnKind = eNetConnKind::None;
    // The ports and modems have to be probed before NetConn_ProbeKinds, which reads the counts
    // they leave.
    NetConn_ProbeComPorts();
    s_lPort = -1;
    s_ucModem = 255;
    s_pfnCallState = nullptr;
    NetConn_ListModems();
    NetConn_ProbeKinds();
}

// Starts NetLib once; further calls return 1 while it is open. It succeeds only if NetInit found
// at least one usable connection kind, and otherwise takes the initialisation back.
int NetConn_Start()
{
    if (g_bNetOpen)
        return 1;
    fn_vAskWindow(k_uiNetLibInit, NetInit);
    std::snprintf(g_szNetSessionKey, sizeof g_szNetSessionKey, "%s%i", k_szNetProductName, int(k_lNetProtocol));
    if (g_ucNetKindCount) {
        g_bNetOpen = true;
        return 1;
    }
    NetLib_vDesInitializeGlobalData();
    return 0;
}

int NetConn_Stop()
{
    // Must come before g_bNetOpen is cleared, because NetConn_CloseConnections does nothing once
    // that flag is false.
    NetConn_CloseConnections();
    if (g_bNetOpen) {
        NetLib_vDesInitializeGlobalData();
        g_bNetOpen = false;
    }
    fn_vFreeModemList();
    return 1;
}

void NetConn_CloseConnections()
{
    if (!g_bNetOpen)
        return;
    if (s_ucComPort != k_ucNoPort)
        vL0PCWin95SerialClosePortNum(s_ucComPort);
    s_ucComPort = k_ucNoPort;
    if (s_ucModem != 255)
        eL0PCWin95ModemHangUp();
    // The chosen modem is an index into this list, so it is reset along with it.
    fn_vFreeModemList();
    s_ucModem = 255;
    // Both kinds keep their number in s_lPort, so the kind decides which close call applies and is
    // cleared only after both tests.
    if (g_eNetConnKind == eNetConnKind::Ipx && s_lPort >= 0)
        vL0PCWin95IPXCloseSocket(uint16_t(s_lPort));
    if (g_eNetConnKind == eNetConnKind::Udp && s_lPort >= 0)
        vL0PCWin95UDPClosePort(uint16_t(s_lPort));
    s_lPort = -1;
    g_eNetConnKind = eNetConnKind::None;
}

void NetConn_ProbeComPorts()
{
    s_ucPortCount = 0;
    for (int i = 0; i < k_iComPorts; ++i) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "COM%d", i + 1);
        s_a_bPortAnswers[i] = eL0PCWin95SerialProbePort(sz) == NETLIB_YES;
        s_ucPortCount = uint8_t(s_ucPortCount + s_a_bPortAnswers[i]);
    }
}

int NetConn_ListModems()
{
    // The list is kept until fn_vFreeModemList runs, so repeated calls cost no new enumeration.
    if (s_bModemsListed)
        return s_ucModemCount;
    vL0PCWin95SerialInitProtocol(k_ulSerialRate);
    eL0PCWin95ModemInitProtocol(nullptr, k_ulSerialRate);
    int32_t lId = -1;
    char szName[32];
    int n = 0;
    // First pass, counting only: a first argument of 1 starts the enumeration and 0 continues it.
    // Stopping at 255 keeps the count within its byte.
    for (uint8_t ucFirst = 1; n < 255; ucFirst = 0, ++n)
        if (eL0PCWin95ModemEnumDevices(ucFirst, &lId, szName, sizeof szName) != NETLIB_OK || lId < 0)
            break;
    s_ucModemCount = uint8_t(n);
    // One extra zeroed entry gives the arrays a valid end, an empty name with id -1, even when
    // there are no modems.
    s_p_szModemNames = new char[n + 1][32]();
    s_p_lModemIds = new int32_t[n + 1];
    for (int i = 0; i <= n; ++i)
        s_p_lModemIds[i] = -1;
    // Second pass, filling the arrays. An entry that can no longer be read gets id -1, which
    // NetConn_Dial and NetConn_Answer refuse.
    for (int i = 0; i < n; ++i)
        if (eL0PCWin95ModemEnumDevices(uint8_t(i == 0), &s_p_lModemIds[i], s_p_szModemNames[i], 32) != NETLIB_OK)
            s_p_lModemIds[i] = -1;
    // The protocols were opened only for the enumeration and are closed in reverse order;
    // NetConn_InstallSerialLink sets them up again for real use.
    vL0PCWin95ModemCloseProtocol();
    vL0PCWin95SerialCloseProtocol();
    s_bModemsListed = true;
    return n;
}

void NetConn_ProbeKinds()
{
    // The first family stands for the input devices the menus listed.
    const tdstMenuSettings* p_stMenu = NetMenu_Settings();
    g_a_bNetKindAvailable[0] = p_stMenu && p_stMenu->lNbInputDevices != 0;
    g_a_bNetKindAvailable[1] = s_ucPortCount != 0;
    g_a_bNetKindAvailable[2] = s_ucModemCount != 0;
    g_a_bNetKindAvailable[3] = eL0PCWin95IPXFindFreeSocket() == NETLIB_YES;
    g_a_bNetKindAvailable[4] = eL0PCWin95UDPFindFreePort() == NETLIB_YES;
    // Each flag is 0 or 1, so their sum is the number of usable kinds; a sum of 0 makes
    // NetConn_Start fail.
    g_ucNetKindCount = 0;
    for (uint8_t b : g_a_bNetKindAvailable)
        g_ucNetKindCount = uint8_t(g_ucNetKindCount + b);
}

int NetConn_OpenSerial(int iPort)
{
    if (iPort == s_ucComPort)
        return 1;
    if (iPort >= k_iComPorts || iPort < 0)
        return 1;
    // One COM port is held at a time, so the former one is closed first. s_ucComPort takes the new
    // index only after the open succeeded.
    if (s_ucComPort != k_ucNoPort)
        vL0PCWin95SerialClosePortNum(s_ucComPort);
    vL0PCWin95SerialInitProtocol(k_ulSerialRate);
    char sz[8];
    std::snprintf(sz, sizeof sz, "COM%d", iPort + 1);
    g_eNetConnKind = eNetConnKind::Serial;
    const uint8_t e = eL0PCWin95SerialOpenPort(sz);
    if (e != NETLIB_OK) {
        g_iNetError = NetConn_SerialError(e);
        s_ucComPort = k_ucNoPort;
        return 0;
    }
    s_ucComPort = uint8_t(iPort);
    return 1;
}

int NetConn_OpenIpx(uint16_t uwSocket)
{
    // The same socket is kept open; a different one replaces it, and the old one is closed first.
    if (g_eNetConnKind == eNetConnKind::Ipx && s_lPort == uwSocket)
        return 1;
    if (g_eNetConnKind == eNetConnKind::Ipx && s_lPort >= 0)
        vL0PCWin95IPXCloseSocket(uint16_t(s_lPort));
    uint8_t e = eL0PCWin95IPXInitProtocol();
    if (e == NETLIB_OK)
        e = eL0PCWin95IPXOpenSocket(uwSocket);
    // A failed protocol start and a failed socket open share this path, which leaves no kind and
    // no port behind.
    if (e != NETLIB_OK) {
        vL0PCWin95IPXCloseProtocol();
        g_eNetConnKind = eNetConnKind::None;
        s_lPort = -1;
        g_iNetError = 0;
        return 0;
    }
    g_eNetConnKind = eNetConnKind::Ipx;
    s_lPort = uwSocket;
    return 1;
}

int NetConn_OpenUdp(uint16_t uwPort, const char* szMaster)
{
    // Unlike the IPX case, an open port is closed even when the number is the same, since szMaster
    // may differ.
    if (g_eNetConnKind == eNetConnKind::Udp && s_lPort >= 0)
        vL0PCWin95UDPClosePort(uint16_t(s_lPort));
    uint8_t e = eL0PCWin95UDPInitProtocol();
    // A non-empty szMaster is passed along with the port; null or an empty string opens the port
    // alone.
    if (e == NETLIB_OK)
        e = szMaster && *szMaster ? eL0PCWin95UDPAddPortSym(uwPort, szMaster) : eL0PCWin95UDPAddPort(uwPort);
    if (e != NETLIB_OK) {
        g_iNetError = NetConn_UdpError(e);
        vL0PCWin95UDPCloseProtocol();
        g_eNetConnKind = eNetConnKind::None;
        s_lPort = -1;
        return 0;
    }
    g_eNetConnKind = eNetConnKind::Udp;
    s_lPort = uwPort;
    return 1;
}

int NetConn_OpenModem(int iModem)
{
    if (iModem < 0 || iModem >= s_ucModemCount)
        return 0;
    // The line can be opened only after the serial and modem protocols are up, and the call-state
    // callback is installed with them.
    fn_vAskWindow(k_uiNetModemInit, NetConn_InstallSerialLink);
    const uint8_t e = eL0PCWin95ModemOpenLine(uint32_t(s_p_lModemIds[iModem]));
    if (e != NETLIB_OK) {
        g_iNetError = NetConn_ModemError(e);
        return 0;
    }
    s_ucModem = uint8_t(iModem);
    return 1;
}

// Needs a modem opened by NetConn_OpenModem whose id is valid. The line is hung up and opened
// afresh, so dialling does not start on a line still in use; call progress is reported through
// NetConn_OnCallState.
int NetConn_Dial(const char* szNumber)
{
    if (s_ucModem == 255 || !s_p_lModemIds || s_p_lModemIds[s_ucModem] < 0)
        return 0;
    eL0PCWin95ModemHangUp();
    if (eL0PCWin95ModemOpenLine(uint32_t(s_p_lModemIds[s_ucModem])) != NETLIB_OK)
        return 0;
    return eL0PCWin95ModemDial(szNumber) == NETLIB_OK;
}

int NetConn_Answer()
{
    if (s_ucModem == 255 || !s_p_lModemIds || s_p_lModemIds[s_ucModem] < 0)
        return 0;
    eL0PCWin95ModemHangUp();
    if (eL0PCWin95ModemOpenLine(uint32_t(s_p_lModemIds[s_ucModem])) != NETLIB_OK)
        return 0;
    // Set after the line is reopened, and the kind changes only then, so a failed open leaves
    // g_eNetConnKind as it was.
    vL0PCWin95ModemSetAutoAnswer(1);
    g_eNetConnKind = eNetConnKind::ModemAnswer;
    return 1;
}

void NetConn_InstallSerialLink()
{
    vL0PCWin95SerialInitProtocol(k_ulSerialRate);
    eL0PCWin95ModemInitProtocol(nullptr, k_ulSerialRate);
    vL0PCWin95ModemSetCallStateCallback(NetConn_OnCallState);
}

void NetConn_HangUpModem() { eL0PCWin95ModemHangUp(); }

int NetConn_GetLocalAddress(char* szBuffer, uint32_t ulSize)
{
    // The UDP protocol may not be running while another kind is in use, so it is started before
    // the address is asked for.
    if (g_eNetConnKind != eNetConnKind::Udp)
        eL0PCWin95UDPInitProtocol();
    return eL0PCWin95UDPGetLocalAddress(szBuffer, ulSize) == NETLIB_OK;
}

// Records each change of the modem call for the menus. The texts are looked up with bounds tests,
// so an unknown state gives an empty text. State 9 with reason 5 gives "DISCONNECTED: " and
// "BUSY"; in other states the reason text is empty.
void NetConn_OnCallState(uint8_t ucState, uint8_t ucReason)
{
    static const char* const k_a_szStates[] = {"IDLE",      "BUSY",       "OFFERING",  "ACCEPTED",  "DIALTONE",
                                               "DIALING",   "PROCEEDING", "RINGBACK",  "CONNECTED", "DISCONNECTED: "};
    static const char* const k_a_szReasons[] = {"NORMAL",      "UNKNOWN",    "REJECT",       "PICKUP",  "FORWARDED",
                                                "BUSY",        "NOANSWER",   "BADADDRESS",   "UNREACHABLE",
                                                "CONGESTION",  "INCOMPATIBLE", "UNAVAIL",    "NODIALTONE"};
    s_ucCallState = ucState;
    s_ucCallReason = ucReason;
    std::snprintf(s_szCallState, sizeof s_szCallState, "%s", ucState < 10 ? k_a_szStates[ucState] : "");
    std::snprintf(s_szCallReason, sizeof s_szCallReason, "%s",
                  ucState == 9 && ucReason < 13 ? k_a_szReasons[ucReason] : "");
    // State 8 is CONNECTED, when the line has a speed to read.
    if (ucState == 8)
        vL0PCWin95ModemGetBaudRate(&s_lConnectionSpeed);
    // Called last, so the callback already finds the new state, texts and speed.
    if (s_pfnCallState)
        s_pfnCallState(ucState, ucReason);
}

void NetConn_SetCallStateCallback(tdfnNetCallState pfn) { s_pfnCallState = pfn; }
const char* NetConn_CallStateText() { return s_szCallState; }
const char* NetConn_CallReasonText() { return s_szCallReason; }
int32_t NetConn_ConnectionSpeed() { return s_lConnectionSpeed; }
uint8_t NetConn_CurrentComPort() { return s_ucComPort; }
int32_t NetConn_CurrentPort() { return s_lPort; }
eNetConnKind NetConn_CurrentKind() { return g_eNetConnKind; }
uint8_t NetConn_ModemCount() { return s_ucModemCount; }
// The range test also covers no chosen modem: index 255 can never be below a one-byte count, so
// the name is empty.
const char* NetConn_ModemName(int i) { return i >= 0 && i < s_ucModemCount ? s_p_szModemNames[i] : ""; }
const char* NetConn_ChosenModemName() { return NetConn_ModemName(s_ucModem); }
const uint8_t* NetConn_PortFlags() { return s_a_bPortAnswers; }
const uint8_t* NetConn_KindFlags() { return g_a_bNetKindAvailable; }

void NetConn_LastCallState(uint8_t* p_ucState, uint8_t* p_ucReason)
{
    *p_ucState = s_ucCallState;
    *p_ucReason = s_ucCallReason;
}

int NetConn_CopyModemNames(char (*a_szOut)[32], int iMax)
{
    // Each row is copied as a full 32 bytes, so a_szOut needs iMax rows of that size; the result
    // is the number filled.
    int n = 0;
    for (; n < s_ucModemCount && n < iMax; ++n)
        std::memcpy(a_szOut[n], s_p_szModemNames[n], 32);
    return n;
}

void NetConn_CloseUdpPort()
{
    if (g_eNetConnKind == eNetConnKind::Udp && s_lPort >= 0)
        vL0PCWin95UDPClosePort(uint16_t(s_lPort));
}

// ---------------------------------------------------------------- sessions

int NetConn_SerialError(uint8_t e)
{
    // Maps the serial driver's answers to the numbers kept in g_iNetError; 0 stands for an error
    // without a number of its own.
    return e == NETLIB_NO_MEMORY ? 24 : e == NETLIB_PORT_UNAVAILABLE ? 22 : e == NETLIB_PORT_SETUP_FAILED ? 23 : 0;
}

int NetConn_UdpError(uint8_t e) { return e == '3' ? 20 : e == ':' ? 21 : 0; }

int NetConn_ModemError(uint8_t e)
{
    return e == NETLIB_NO_MEMORY ? 32 : e == NETLIB_BAD_PORT ? 34 : e == NETLIB_PORT_UNAVAILABLE ? 33 : 0;
}

// Changes a name without lengthening it: "Anna1" becomes "Anna2", and "Max" becomes "Ma1". For an
// empty name the buffer must hold two characters.
void NetConn_SwitchNameEnding(char* szName)
{
    const size_t n = std::strlen(szName);
    // An empty name gets one character to switch.
    if (n == 0) {
        szName[0] = '1';
        szName[1] = 0;
        return;
    }
    szName[n - 1] = szName[n - 1] == '1' ? '2' : '1';
}

bool NetConn_StartSessionList()
{
    return NetLib_eStartSessionEnumeration(1, uint32_t(g_a_lNetTiming[NETTIME_ENUM_WAIT]), k_iNetPlayerInfoSize) ==
           NETLIB_OK;
}

// Copies NetLib's enumeration into g_a_stNetSessions and returns how many were stored. On an error
// it returns -1 and leaves the former list and count in place.
int NetConn_ReadSessions()
{
    NetConn_Pump();
    uint16_t uwCount = 0;
    tdstNetSession* p = nullptr;
    const uint8_t e = NetLib_eGetEnumeratedSessions(&uwCount, &p);
    // An unfinished enumeration is accepted, so callers can use sessions found while the search
    // still runs.
    if (e != NETLIB_OK && e != NETLIB_ENUM_INCOMPLETE)
        return -1;
    const int n = std::min<int>(uwCount, k_iNetMaxSessions);
    for (int i = 0; i < n; ++i) {
        tdstNetFoundSession& f = g_a_stNetSessions[i];
        f = tdstNetFoundSession{};
        f.stSession = p[i];
        // These pointers lead into NetLib's enumeration memory, which is released separately; the
        // players and session data are decoded into the record instead.
        f.stSession.p_stPlayers = nullptr;
        f.stSession.p_ucData = nullptr;
        for (auto& pl : f.a_stPlayers)
            pl.ucId = NETLIB_NO_PLAYER;
        // k walks NetLib's slots and j packs the used ones: players in slots 0 and 2 end up as
        // entries 0 and 1.
        for (int k = 0, j = 0; p[i].p_stPlayers && k < p[i].uwMaxPlayers && j < k_iNetMaxPlayers; ++k) {
            const tdstNetPlayer& src = p[i].p_stPlayers[k];
            if (src.ucId == NETLIB_NO_PLAYER)
                continue;
            f.a_stPlayers[j] = tdstNetPlayer{};
            f.a_stPlayers[j].ucId = src.ucId;
            // A player with short data still gets an entry with its id, but its info stays at the
            // default.
            if (src.p_ucData && src.ucDataSize >= k_iNetPlayerInfoSize)
                NetGame_DecodePlayerInfo(&f.a_stInfos[j], src.p_ucData);
            ++j;
        }
        f.bHasData = p[i].p_ucData && p[i].ucDataSize >= k_iNetSessionDataSize;
        if (f.bHasData)
            NetGame_DecodeSessionData(&f.stData, p[i].p_ucData);
    }
    g_uwNetSessionCount = uint16_t(n);
    return n;
}

int NetConn_PollSessionList()
{
    NetConn_Pump();
    if (NetConn_ReadSessions() > 0) {
        // The search is stopped but not freed, which leaves the found session available for
        // joining.
        NetLib_vStopSessionEnumeration();
        return 1;
    }
    return 0;
}

void NetConn_EndSessionList(bool bFree)
{
    if (bFree)
        NetLib_vFreeSessionEnumeration();
    else
        NetLib_vStopSessionEnumeration();
}

namespace {
// Up to three rounds of enumerating and polling for the poll time.
bool fn_bFindRounds()
{
    for (int iRound = 0; iRound < 3; ++iRound) {
        NetConn_StartSessionList();
        const uint32_t ulStart = NetGame_Now();
        // The unsigned difference stays right when the clock wraps past its largest value.
        while (NetGame_Now() - ulStart <= uint32_t(g_a_lNetTiming[NETTIME_ENUM_POLL])) {
            NetConn_Pump();
            if (NetConn_ReadSessions() > 0) {
                NetLib_vStopSessionEnumeration();
                return true;
            }
            fn_vNetIdle();
        }
        // An empty round is released completely before the next one starts a new search.
        NetLib_vFreeSessionEnumeration();
    }
    return false;
}
}  // namespace

int NetConn_FindSessions() { return fn_bFindRounds() ? 1 : 0; }

namespace {
// Counts the first attempt, so at most four repeats follow it.
constexpr int k_iJoinTries = 5;

// The session found again by its id, with its members as they are now; the
// search runs on for one repeat so every member's answer is in.
bool fn_bFindSessionAgain(uint8_t ucSession)
{
    if (NetLib_eStartSessionEnumeration(k_iNetMaxSessions, uint32_t(g_a_lNetTiming[NETTIME_ENUM_WAIT]),
                                        k_iNetPlayerInfoSize) != NETLIB_OK)
        return false;
    // Runs until the session has been visible for NETTIME_ENUM_WAIT or the poll time is over. Each
    // read refills g_a_stNetSessions, so callers must not rely on earlier entries or indexes.
    const uint32_t ulStart = NetGame_Now();
    uint32_t ulFoundAt = 0;
    bool bFound = false;
    while (NetGame_Now() - ulStart <= uint32_t(g_a_lNetTiming[NETTIME_ENUM_POLL])) {
        NetConn_Pump();
        const int n = NetConn_ReadSessions();
        bool bThere = false;
        for (int i = 0; i < n && i < k_iNetMaxSessions; ++i)
            bThere |= g_a_stNetSessions[i].stSession.ucId == ucSession;
        if (bThere && !bFound) {
            bFound = true;
            ulFoundAt = NetGame_Now();
        }
        if (bFound && NetGame_Now() - ulFoundAt >= uint32_t(g_a_lNetTiming[NETTIME_ENUM_WAIT])) {
            NetLib_vStopSessionEnumeration();
            return true;
        }
        fn_vNetIdle();
    }
    // The poll time ran out before the extra wait did, but the session was seen, which is enough
    // to try joining.
    if (bFound) {
        NetLib_vStopSessionEnumeration();
        return true;
    }
    NetLib_vFreeSessionEnumeration();
    return false;
}

// Another machine joining at the same moment makes a member answer busy, or
// changes the members after this machine's search listed them: neither is a
// refusal, so the session is found again and the join tried once more.
uint8_t fn_eJoinFoundSession(tdstNetJoinRequest* p_stRequest)
{
    uint8_t e = NetLib_eJoinSession(p_stRequest);
    for (int iTry = 1; iTry < k_iJoinTries && (e == NETLIB_JOIN_BUSY || e == NETLIB_JOIN_MISMATCH); ++iTry) {
        NetLib_vLogPrintf(16, "join %u answered %u: the session is looked up again", unsigned(p_stRequest->ucSession),
                          unsigned(e));
        if (!fn_bFindSessionAgain(p_stRequest->ucSession))
            break;
        // Cleared so that a reason left by the earlier attempt is not reported for this one.
        p_stRequest->ulRefusalReason = 0;
        e = NetLib_eJoinSession(p_stRequest);
    }
    return e;
}
} // namespace

int NetConn_JoinFirstFound()
{
    if (!fn_bFindRounds())
        return 0;
    const tdstNetFoundSession& f = g_a_stNetSessions[0];
    // The first listed player has this machine's name, which the other side would refuse with
    // reason 3. The ending is switched and published again before joining.
    if (f.a_stPlayers[0].ucId != NETLIB_NO_PLAYER && std::strcmp(f.a_stInfos[0].szName, g_stNetLocalInfo.szName) == 0) {
        char szName[k_iNetNameSize];
        std::snprintf(szName, sizeof szName, "%s", g_stNetLocalInfo.szName);
        NetConn_SwitchNameEnding(szName);
        NetMenu_SetPlayerName(szName);
        g_stNetGameTransport.pfnPublishMyInfo();
    }
    const int i = NetConn_JoinSession(0);
    NetLib_vFreeSessionEnumeration();
    return i;
}

int NetConn_FindSessionByName(const char* szName)
{
    for (int i = 0; i < g_uwNetSessionCount && i < k_iNetMaxSessions; ++i) {
        const tdstNetFoundSession& f = g_a_stNetSessions[i];
        // Only the first four key characters are compared here; NetConn_JoinSession makes the
        // stricter test. The result is an index into g_a_stNetSessions, or 255 if no name matches.
        if (f.bHasData && std::strncmp(f.stData.szKey, g_szNetSessionKey, 4) == 0 &&
            std::strcmp(f.stData.szName, szName) == 0)
            return i;
    }
    return 255;
}

bool NetConn_HostingAllowed() { return true; }

// Publishes the session and this machine's player record, then makes the local tables describe a
// session with this machine as master and sole member.
int NetConn_HostSession()
{
    if (!NetConn_HostingAllowed()) {
        g_iNetError = 4;
        return 0;
    }
    const uint16_t uwMe = NetConn_GetMyId();
    std::memset(g_stNetSessionData.szKey, 0, sizeof g_stNetSessionData.szKey);
    std::memcpy(g_stNetSessionData.szKey, g_szNetSessionKey, strnlen(g_szNetSessionKey, 17));
    g_stNetSessionData.ucOpen = 1;
    g_stNetSessionData.ucMaxPlayers = g_stRaceValues.ucMaxPlayers;
    // 255 is passed on as it is, since it is not a track index that could be converted to an id.
    g_stNetSessionData.ucTrackId =
        g_stRaceValues.ucTrackIndex == 255 ? 255 : fn_ucNetTrackIdOfIndex(g_stRaceValues.ucTrackIndex);
    g_stNetSessionData.ucPlayers = uint8_t(fn_iLocalPlayers());
    uint8_t a[k_iNetSessionDataSize];
    NetGame_EncodeSessionData(&g_stNetSessionData, a);
    bool bOk = NetLib_eSetSessionData(k_iNetSessionDataSize, a, 1) == NETLIB_OK;
    g_stNetSessionData.uwMasterId = uwMe;
    NetGame_EncodeSessionData(&g_stNetSessionData, a);
    bOk = bOk && NetLib_eSetSessionData(k_iNetSessionDataSize, a, 1) == NETLIB_OK;
    uint8_t b[k_iNetPlayerInfoSize];
    NetGame_EncodePlayerInfo(&g_stNetLocalInfo, b);
    bOk = bOk && NetLib_eSetMyPlayerData(k_iNetPlayerInfoSize, b, 1) == NETLIB_OK;
    // The player table, phase and active flag are changed only below, so a failure in any of the
    // three publishing steps does not start a session locally.
    if (!bOk) {
        g_iNetError = 0;
        return 0;
    }
    NetLib_vSetAutoAcceptPlayers(1);
    g_uwNetMasterId = uwMe;
    // The old table is emptied first; the host then takes slot 0 with a fresh heard time.
    NetGame_ClearPlayerTable();
    g_a_uwNetPlayerIds[0] = uwMe;
    g_a_lNetLastHeard[0] = int32_t(NetGame_Now());
    NetGame_SetPhase(1);
    g_bNetSessionActive = true;
    g_stNetParticipants.stLocal.uwPlayerId = uwMe;
    g_stNetParticipants.lNbRemote = 0;
    Table_Joueurs.ucComputers = 0;
    // The racer table starts with the one or two people at this machine and no computer opponents.
    Table_Joueurs.ucHumans = uint8_t(fn_iLocalPlayers());
    Table_Joueurs.ucTotal = Table_Joueurs.ucHumans;
    NetConn_PublishMyInfo();
    return 1;
}

int NetConn_JoinSession(int iIndex)
{
    // Besides the index range, the entry needs decoded session data, because the key is checked
    // next.
    if (iIndex < 0 || iIndex >= k_iNetMaxSessions || iIndex >= g_uwNetSessionCount ||
        !g_a_stNetSessions[iIndex].bHasData)
        return 0;
    const tdstNetFoundSession& f = g_a_stNetSessions[iIndex];
    if (std::strncmp(f.stData.szKey, g_szNetSessionKey, 14) != 0) {
        g_iNetError = 7;
        return 0;
    }
    // Has to precede the join, as NetConn_OnJoinRequest judges the joiner by the name and player
    // count in this data.
    NetConn_PublishMyInfo();
    // The session id is copied into the request at once, because a repeated join refills the array
    // that f refers to.
    tdstNetJoinRequest r{uint32_t(g_a_lNetTiming[NETTIME_JOIN_WAIT]), f.stSession.ucId, 0};
    if (fn_eJoinFoundSession(&r) != NETLIB_OK) {
        // A taken name becomes error 5, a closed or full session error 8, and everything else 0.
        g_iNetError = r.ulRefusalReason == 3 ? 5 : (r.ulRefusalReason == 1 || r.ulRefusalReason == 2) ? 8 : 0;
        // After a failed join the published player and session data are withdrawn again.
        NetLib_eSetMyPlayerData(0, nullptr, 1);
        NetLib_eSetSessionData(0, nullptr, 1);
        return 0;
    }
    // The master's id comes from the session data. If that cannot be read or names nobody, the
    // master is marked unknown, so no player is mistaken for it.
    if (NetGame_ReadSessionData())
        g_uwNetMasterId = g_stNetSessionData.uwMasterId == NETLIB_NO_PLAYER ? k_uwNetMasterUnknown
                                                                            : g_stNetSessionData.uwMasterId;
    else
        g_uwNetMasterId = k_uwNetMasterUnknown;
    // Fills the id table from NetLib before the session becomes active, so the receive task can
    // match senders from its first run.
    NetConn_RefreshPlayers(g_uwNetNoPlayer);
    NetGame_SetPhase(1);
    g_bNetSessionActive = true;
    // Adds this machine's one or two players to the local copy of the count; the copy is not
    // published here.
    g_stNetSessionData.ucPlayers = uint8_t(g_stNetSessionData.ucPlayers + fn_iLocalPlayers());
    NetLib_vFreeSessionEnumeration();
    NetGame_BuildPlayerList();
    NetConn_PublishMyInfo();
    g_lNetLastSend = 0;
    NetGame_SendVersion(g_uwNetMasterId);
    return 1;
}
