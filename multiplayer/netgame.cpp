// multiplayer/netgame.cpp — the session on this machine: state and phases,
// open, connect, host or join, leave, lost connections and a new master,
// versions, the network clock, the pumps and the protocol's tasks.
#include "netgame.h"
#include "netmenulobby.h"
#include "netkq.h"
#include "netlobbydata.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "byteio.h"
#include "racecars.h"
#include "racenet.h"
#include "racescreen.h"
#include "racetables.h"
#include "netlaunch.h"
#include "dictionary.h"
#include "fatal.h"
#include "netconn.h"
#include "netlog.h"
#include "multiplayer_internal.h"
#include "netmenu.h"
#include "netmenukq.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"
#include "options.h"
#include "transitions.h"
#include "win32_user.h"
#include "win32_kernel.h"

namespace {
int fn_iNoOpen() { return 0; }
void fn_vNothing() {}
void fn_vNothingId(uint16_t) {}
uint16_t fn_uwNoId() { return 255; }
bool fn_bNo() { return false; }
uint16_t fn_uwNoCount() { return 0; }
int fn_iNotDone() { return k_iNetNotDone; }
int fn_iNoSendAll(tdstNetGameMessage*, uint8_t, uint8_t) { return k_iNetFailed; }
int fn_iNoSendOne(uint16_t, tdstNetGameMessage*, uint8_t, uint8_t) { return k_iNetFailed; }
int fn_iNoReceive(tdstNetGameMessage*) { return k_iNetNotDone; }
bool fn_bNoInfo(uint16_t, tdstNetGamePlayerInfo*) { return false; }

// The table before a transport is chosen: every slot answers "nothing".
constexpr tdstNetGameTransport k_stNoTransport = {
    fn_iNoOpen, fn_vNothing, fn_vNothing, fn_vNothing, fn_vNothing, fn_vNothing, fn_vNothing,
    fn_vNothing, fn_vNothing, fn_vNothingId, fn_uwNoId, fn_vNothingId, fn_vNothing, fn_bNo,
    fn_uwNoCount, fn_iNotDone, fn_iNoSendAll, fn_iNoSendOne, fn_iNoReceive, fn_bNoInfo, fn_vNothing,
};

// Which transport the table holds: 0 none, 1 NetLib, 3 the online service.
int s_iTransportInUse = 0;

// Starting value for the smallest delay: any sample below it takes its place.
constexpr int32_t k_lClockBigDelay = (1 << 28) - 1;
// One time for all players, set again whenever a player completes its first stage.
int32_t s_lClockSecondStageAt = 0;
constexpr int k_iLogChannel = 16;
}  // namespace

tdstNetGameTransport g_stNetGameTransport = k_stNoTransport;
// Serves both as the id of an empty slot and as the "not found" index, so an index must be
// compared with it before it is used on an array.
uint16_t g_uwNetNoPlayer = 255;
uint8_t g_a_ucNetPriorities[6] = {0, 0, 0, 15, 0, 15};

bool g_bNetOpen = false;
uint16_t g_uwNetPhase = k_uwNetPhaseNone;
uint16_t g_uwNetMasterId = k_uwNetMasterUnknown;
// One id per slot. Empty slots hold g_uwNetNoPlayer, not zero, which is why
// NetGame_ClearPlayerTable has to run before the table is searched.
uint16_t g_a_uwNetPlayerIds[k_iNetMaxPlayers];
int32_t g_a_lNetLastHeard[k_iNetMaxPlayers];
uint8_t g_a_bNetSyncFlags[k_iNetMaxPlayers];
uint8_t g_a_bNetLobbyFlagsA[k_iNetMaxPlayers];
uint8_t g_a_bNetLobbyFlagsB[k_iNetMaxPlayers];
uint8_t g_a_bNetLobbyFlagsC[k_iNetMaxPlayers];
uint8_t g_a_bNetSettingsAckFlags[k_iNetMaxPlayers];
uint8_t g_a_bNetAckFlags[k_iNetMaxPlayers];
int32_t g_lNetLastSend = 0;
bool g_bNetSessionEnded = false;
bool g_bNetRaceLocked = false;
bool g_bNetSlotsAssigned = false;
// Bits: 1 lets NetGame_RaceFramePump run, 2 makes NetGame_Pump call the start sync step. Bit 8 is
// looked at when the connection or the master is lost, and a changed master then sets 2 and 16.
uint8_t g_ucNetStartSync = 0;
uint16_t g_uwNetSessionCount = 0;
uint8_t g_ucNetGameState = 0;
// Two uses share this array: the first k_iNetMaxPlayers entries hold each player's version word, 0
// until it has arrived, and the NETTIME_ entries hold waits, limits and sequence numbers.
int32_t g_a_lNetTiming[k_iNetTimingSize];
bool g_bNetClockMapping = false;
tdstNetClockEstimate g_a_stNetClock[k_iNetMaxPlayers];
int32_t g_lNetOwnBuildWord = k_lNetBuildWord;

// ---------------------------------------------------------------- clock

int32_t NetGame_GetTime() { return int32_t(NetGame_Now()) - g_a_lNetTiming[NETTIME_START]; }
// Both times are relative to NETTIME_START, so they can be compared with each other but not with
// NetGame_Now.
int32_t NetGame_ToNetTime(int32_t lLocal) { return lLocal - g_a_lNetTiming[NETTIME_START]; }

void NetGame_ResetClockEstimate()
{
    for (auto& e : g_a_stNetClock) {
        e = tdstNetClockEstimate{};
        e.lFirstDelay = e.lSecondDelay = k_lClockBigDelay;
    }
    s_lClockSecondStageAt = 0;
}

void NetGame_SetClockMapping(bool bOn) { g_bNetClockMapping = bOn; }

// Samples are gathered in two stages with a pause between them. Each stage keeps its smallest
// delay and the time it was seen, since the smallest is the one least disturbed by waiting on the
// way. A line through the two points then gives drift and offset; later samples are ignored.
void NetGame_AddClockSample(int iPlayer, int32_t lReceiveTime, int32_t lDelay)
{
    if (iPlayer < 0 || iPlayer >= k_iNetMaxPlayers)
        return;
    tdstNetClockEstimate& e = g_a_stNetClock[iPlayer];
    if (e.lSecondCount >= k_lNetClockStage)
        return;
    if (e.lFirstCount < k_lNetClockStage) {
        if (lDelay < e.lFirstDelay) {
            e.lFirstDelay = lDelay;
            e.lFirstTime = lReceiveTime;
        }
        if (++e.lFirstCount == k_lNetClockStage)
            s_lClockSecondStageAt = NetGame_GetTime() + k_lNetClockPause;
        return;
    }
    // The pause holds back samples until the second stage has its first one. The signed difference
    // compares the two times against zero.
    if (e.lSecondCount == 0 && NetGame_GetTime() - s_lClockSecondStageAt < 0)
        return;
    if (lDelay < e.lSecondDelay) {
        e.lSecondDelay = lDelay;
        e.lSecondTime = lReceiveTime;
    }
    if (++e.lSecondCount == k_lNetClockStage) {
        // Example: smallest delays of -200 at 10000 and -190 at 20000 give a drift of 10 / 10000 =
        // 0.001 and an offset of -200 - 10 = -210. Equal times would divide by zero, so the drift
        // is then taken as 0.
        const int32_t lSpan = e.lSecondTime - e.lFirstTime;
        e.fDrift = lSpan ? float(e.lSecondDelay - e.lFirstDelay) / float(lSpan) : 0.0f;
        e.lOffset = e.lFirstDelay - int32_t(std::trunc(float(e.lFirstTime) * e.fDrift));
        // The offset is kept at or below zero; a positive one becomes 0.
        if (e.lOffset > 0)
            e.lOffset = 0;
    }
}

int32_t NetGame_MapTime(int iPlayer, int32_t lTime)
{
    if (!g_bNetClockMapping || iPlayer < 0 || iPlayer >= k_iNetMaxPlayers)
        return lTime;
    const tdstNetClockEstimate& e = g_a_stNetClock[iPlayer];
    return lTime + int32_t(std::trunc(float(lTime) * e.fDrift)) + e.lOffset;
}

// ---------------------------------------------------------------- pumps and tasks

uint16_t NetGame_ContextOf(uint8_t ucState)
{
    // State 3 gives the menu context and state 4 the race context; a state in neither list, such
    // as 5, gives 0. Handlers and tasks are registered with masks of the same bits.
    const bool bMenus = ucState == 3 || ucState == 6 || ucState == 31;
    const bool bRace = ucState == 4 || ucState == 7;
    return uint16_t((bMenus ? k_uwNetCtxMenus : 0) | (bRace ? k_uwNetCtxRace : 0));
}

int NetGame_Pump(uint8_t ucState)
{
    if (!g_bNetOpen)
        return k_iNetOk;
    // State and context are set before anything is pumped, because handlers called from the pump
    // ask for the state and the scheduler picks its tasks by the context.
    g_ucNetGameState = ucState;
    tdstNetGameScheduler* s = NetMsg_GetScheduler();
    if (s)
        s->uwContext = NetGame_ContextOf(ucState);
    NetMsg_ServicePending();
    g_stNetGameTransport.pfnPump();
    if (s)
        s->pfnRun(s);
    // The second pump gives the transport a turn after the tasks have sent their messages.
    g_stNetGameTransport.pfnPump();
    // While the start is being synchronised, the caller gets the step's result instead of
    // k_iNetOk.
    if (g_ucNetStartSync & 2)
        return NetGame_StartSyncStep();
    return k_iNetOk;
}

// Runs during race frames from the moment start sync bit 1 is set until the race is over.
void NetGame_RaceFramePump()
{
    if (!(g_ucNetStartSync & 1) || g_stRaceEnd.lRaceOver)
        return;
    tdstNetGameScheduler* s = NetMsg_GetScheduler();
    if (!s)
        return;
    // This replaces the context left by NetGame_Pump, so tasks registered for the race frame, such
    // as the car states, get their turn here. NetGame_Pump sets its own context again on its next
    // call.
    s->uwContext = k_uwNetCtxRaceFrame;
    s->pfnRun(s);
    g_stNetGameTransport.pfnPump();
}

int NetGame_KeepAlive(int32_t)
{
    if (!g_bNetSessionActive)
        return k_iNetOk;
    // The unsigned subtraction stays right when the clock wraps: from 0xFFFFFF00 to 0x100 is 512
    // elapsed.
    if (NetGame_Now() - uint32_t(g_lNetLastSend) <= uint32_t(g_a_lNetTiming[NETTIME_KEEPALIVE]))
        return k_iNetOk;
    const uint8_t ucByte = k_ucNetAliveByte;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ALIVE, &ucByte, 1, -1);
    g_stNetGameTransport.pfnSendToAll(&g_stNetSendMessage, NetGame_DefaultPriority(), 0);
    return k_iNetOk;
}

bool NetGame_CheckCompatible(int) { return true; }

// The master alone checks the others, and a player whose version word has not arrived yet is
// passed over until a later run.
int NetGame_PresenceCheck(int32_t)
{
    if (!g_bNetSessionActive || !g_stNetGameTransport.pfnIsMaster())
        return k_iNetOk;
    // The same index is used for the racer and for the player's slot, so human racers must stand
    // in the table in slot order.
    for (int i = 0; i < Table_Joueurs.ucHumans && i < k_iNetMaxPlayers; ++i) {
        const tdstRacer& r = Table_Joueurs.a_stRacer[i];
        if (fn_bIsLocalHumanRacer(r) || g_a_lNetTiming[i] == 0)
            continue;
        if (!NetGame_CheckCompatible(i))
            NetGame_SendEndSession(i, 2);
    }
    return k_iNetOk;
}

// Answers k_iNetNotDone as long as the player is unknown or has sent no version word, so a caller
// can tell waiting from checked.
int NetGame_PresenceCheckPlayer(uint16_t uwId)
{
    const int i = NetGame_PlayerIndex(uwId);
    if (i == g_uwNetNoPlayer || g_a_lNetTiming[i] == 0)
        return k_iNetNotDone;
    if (!NetGame_CheckCompatible(i))
        NetGame_SendEndSession(i, 2);
    return k_iNetOk;
}

int NetGame_PresenceCheckPlayerCopy(uint16_t uwId) { return NetGame_PresenceCheckPlayer(uwId); }

// The mask decides which pump runs a task. Car states belong to the race frame context alone,
// while the keep-alive is registered for all contexts.
int NetGame_RegisterTasks()
{
    tdstNetGameScheduler* s = NetMsg_GetScheduler();
    int iFailed = 0;
    iFailed |= NetMsg_SchedulerAdd(s, NetGame_PresenceCheck, k_uwNetCtxMenus, 20, 0);
    iFailed |= NetMsg_SchedulerAdd(s, NetEvent_FlushTask, 6, 11, 0);
    iFailed |= NetMsg_SchedulerAdd(s, NetGame_SendCarStatesTask, k_uwNetCtxRaceFrame, 10, 0);
    iFailed |= NetMsg_SchedulerAdd(s, NetGame_KeepAlive, k_uwNetCtxAll, 0, 0);
    return iFailed ? k_iNetFailed : k_iNetOk;
}

// ---------------------------------------------------------------- session state

void NetGame_SetPhase(int iKind)
{
    // Kinds 1 and 2 are both the lobby phase and differ in how long a player may be silent, 30000
    // against 150000.
    static const struct {
        uint16_t uwPhase;
        int32_t lSilent;
        bool bRefresh;
    } k_a_stPhases[] = {
        {k_uwNetPhaseNone, 30000, false},  {k_uwNetPhaseLobby, 30000, false}, {k_uwNetPhaseLobby, 150000, false},
        {k_uwNetPhaseRacing, 12500, true}, {k_uwNetPhaseAfter, 20000, true},
    };
    if (iKind < 0 || iKind > 4)
        return;
    g_uwNetPhase = k_a_stPhases[iKind].uwPhase;
    g_a_lNetTiming[NETTIME_SILENT] = k_a_stPhases[iKind].lSilent;
    // Racing and the time after it have shorter limits. Every player counts as just heard, so
    // silence from before the change is not held against the new limit.
    if (k_a_stPhases[iKind].bRefresh)
        for (auto& l : g_a_lNetLastHeard)
            l = int32_t(NetGame_Now());
}

int NetGame_PlayerIndex(uint16_t uwId)
{
    // Empty slots hold this very id, so without the test a search for "no player" would find the
    // first free slot.
    if (uwId == g_uwNetNoPlayer)
        return g_uwNetNoPlayer;
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] == uwId)
            return i;
    return g_uwNetNoPlayer;
}

bool NetGame_IsPlayer(uint16_t uwId) { return NetGame_PlayerIndex(uwId) != g_uwNetNoPlayer; }

void NetGame_ClearPlayerTable()
{
    for (auto& uw : g_a_uwNetPlayerIds)
        uw = g_uwNetNoPlayer;
}

void NetGame_ClearSyncFlags()
{
    for (auto& b : g_a_bNetSyncFlags)
        b = 0;
}

void NetGame_MarkSynced(uint16_t uwId)
{
    const int i = NetGame_PlayerIndex(uwId);
    if (i != g_uwNetNoPlayer)
        g_a_bNetSyncFlags[i] = 1;
}

// Returns whether every occupied slot is synced, not a number. An empty table counts as synced, 0
// against 0.
bool NetGame_CountSynced()
{
    int iPlayers = 0, iSynced = 0;
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        if (g_a_uwNetPlayerIds[i] == g_uwNetNoPlayer)
            continue;
        ++iPlayers;
        iSynced += g_a_bNetSyncFlags[i] ? 1 : 0;
    }
    return iSynced == iPlayers;
}

void NetGame_MarkOwnAck(uint16_t uwId)
{
    const int i = NetGame_PlayerIndex(uwId);
    if (i != g_uwNetNoPlayer)
        g_a_bNetAckFlags[i] = 1;
}

void NetGame_SetAllAcks(uint8_t ucValue)
{
    for (auto& b : g_a_bNetAckFlags)
        b = ucValue;
}

// Flags of empty slots do not matter, and an empty table counts as acknowledged.
bool NetGame_AllAcked()
{
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        if (g_a_uwNetPlayerIds[i] != g_uwNetNoPlayer && !g_a_bNetAckFlags[i])
            return false;
    return true;
}

namespace {
// The players' version words in the same array are left alone. The car state period stays -1 until
// NetGame_Connect sets it, and the highest sequence starts at -1, just below the first number, 0.
void fn_vTimingDefaults()
{
    g_a_lNetTiming[NETTIME_ENUM_WAIT] = 400;
    g_a_lNetTiming[NETTIME_JOIN_WAIT] = 10000;
    g_a_lNetTiming[NETTIME_ENUM_POLL] = 4000;
    g_a_lNetTiming[NETTIME_KEEPALIVE] = 5000;
    g_a_lNetTiming[NETTIME_SILENT] = 30000;
    g_a_lNetTiming[NETTIME_SYNC_LIMIT] = 45000;
    g_a_lNetTiming[NETTIME_SYNC_DELAY] = 4000;
    g_a_lNetTiming[NETTIME_CARSTATE_LAST] = 0;
    g_a_lNetTiming[NETTIME_CARSTATE_PERIOD] = -1;
    g_a_lNetTiming[NETTIME_NEXT_SEQUENCE] = 0;
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = -1;
    g_a_lNetTiming[NETTIME_START] = 0;
}

void fn_vLog(const char* szWhat, uint16_t uwFrom)
{
    NetLib_vLogPrintf(k_iLogChannel, "dropped %s from %u (master %u)", szWhat, unsigned(uwFrom),
                      unsigned(g_uwNetMasterId));
}
}  // namespace

bool NetGame_IsFromMaster(const tdstNetGameMessage* p_stMsg, const char* szWhat)
{
    // After leaving a session the master id is g_uwNetNoPlayer itself. The first test keeps a
    // message without a valid sender from matching it.
    if (p_stMsg->uwPeer != g_uwNetNoPlayer && p_stMsg->uwPeer == g_uwNetMasterId)
        return true;
    fn_vLog(szWhat, p_stMsg->uwPeer);
    return false;
}

// Resets the session's own variables but not the player table, which NetGame_Open clears
// separately once the transport is open.
void NetGame_ResetState()
{
    NetGame_SetPhase(0);
    g_bNetSessionActive = false;
    g_uwNetMasterId = k_uwNetMasterUnknown;
    g_lNetLastSend = 0;
    g_uwNetSessionCount = 0;
    g_bNetSlotsAssigned = false;
    fn_vTimingDefaults();
}

// Clears what belongs to one race or lobby round, including events not yet sent. Player ids,
// version words and sequence numbers survive, so the session itself goes on.
void NetGame_ResetRaceState()
{
    g_bNetSlotsAssigned = false;
    NetGame_ClearSyncFlags();
    g_lNetLastSend = 0;
    g_a_lNetTiming[NETTIME_CARSTATE_LAST] = 0;
    g_a_lNetTiming[NETTIME_SILENT] = 30000;
    g_bNetRaceLocked = false;
    g_bNetSessionEnded = false;
    NetEvent_ClearQueue();
    NetGame_ClearCarSetups();
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        g_a_bNetLobbyFlagsA[i] = g_a_bNetLobbyFlagsB[i] = 0;
    NetMenu_ClearLobbyCarChoices();
    NetMenu_ClearRaceStartFlag();
    NetGame_ResetStartSync();
    g_stNetGameTransport.pfnResetStart();
}

// Used after a successful host or join: beyond the race state it restarts the sequence numbers and
// forgets the version words, so that the next word from each player counts as its first.
void NetGame_ResetSession()
{
    g_stNetGameTransport.pfnReset();
    NetGame_ResetRaceState();
    g_a_lNetTiming[NETTIME_NEXT_SEQUENCE] = 0;
    g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] = -1;
    for (int i = 0; i < k_iNetMaxPlayers; ++i)
        g_a_lNetTiming[i] = 0;
}

int NetGame_RegisterHandlers()
{
    tdstNetGameHandlerTable* t = NetMsg_GetHandlerTable();
    // The mask names the contexts in which a message is handled: settings belong to the menus, car
    // states to the race, while alive, version and start messages are taken in all contexts.
    static const struct {
        uint8_t ucId;
        tdfnNetHandler pfn;
        uint16_t uwMask;
    } k_a_stHandlers[] = {
        {NETMSG_CHAT, NetGame_OnChat, k_uwNetCtxMenus},
        {NETMSG_ENDSESSION, NetGame_OnEndSession, k_uwNetCtxMenus},
        {NETMSG_ALIVE, NetGame_OnAlive, k_uwNetCtxAll},
        {NETMSG_RACESETTINGS, NetGame_OnRaceSettings, k_uwNetCtxMenus},
        {NETMSG_RESTARTRACE, NetGame_OnRestartRace, k_uwNetCtxRace},
        {NETMSG_CHEAT, NetGame_OnCheat, k_uwNetCtxRace},
        {NETMSG_ENDRACE, NetGame_OnEndRace, k_uwNetCtxRace},
        {NETMSG_LEFTRACE, NetGame_OnLeftRace, k_uwNetCtxRace},
        {NETMSG_VERSION, NetGame_OnVersion, k_uwNetCtxAll},
        {NETMSG_CARSTATE, NetCar_OnStates, k_uwNetCtxRace},
        {NETMSG_STARTWAIT, NetGame_OnStartWait, k_uwNetCtxAll},
    };
    int iFailed = 0;
    for (const auto& h : k_a_stHandlers)
        iFailed |= NetMsg_RegisterHandler(t, h.ucId, h.pfn, h.uwMask, 0);
    iFailed |= NetEvent_RegisterHandlers();
    return iFailed ? k_iNetFailed : k_iNetOk;
}

// The scheduler, handler table and pending lists must exist before anything is registered in them.
// Without a setup, or with any kind other than the online service, NetLib is used. The result is 1
// on both paths, so a failure shows when NetGame_Open opens the transport.
int NetGame_Init()
{
    NetMsg_CreateScheduler();
    NetMsg_CreateHandlerTable();
    NetMsg_CreatePendingLists();
    NetGame_RegisterHandlers();
    NetGame_RegisterTasks();
    NetMenu_RegisterHandlers();
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    if (p_stSetup && p_stSetup->eKind == eNetSetupKind::OnlineService) {
        NetKQ_UseTransport();
        NetKQ_RegisterTask();
        NetKQ_RegisterSyncHandlers();
        s_iTransportInUse = 3;
        return 1;
    }
    NetConn_UseTransport();
    NetConn_RegisterTasks();
    NetConn_RegisterSyncHandlers();
    s_iTransportInUse = 1;
    return 1;
}

void NetGame_DestroyTables()
{
    g_stNetGameTransport.pfnShutdown();
    NetMsg_DestroyHandlerTable();
    NetMsg_DestroyScheduler();
    NetMsg_DeletePendingLists();
    g_stNetGameTransport = k_stNoTransport;
    g_uwNetNoPlayer = 255;
    g_uwNetPayloadLimit = k_uwNetPayloadMax;
    s_iTransportInUse = 0;
}

// Returns 1 with a usable transport and 0 on failure. Calling it again for the same transport
// keeps the open one but still resets the session state.
int NetGame_Open()
{
    NetGame_ResetState();
    NetGame_SetPhase(0);
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    const int iWanted = p_stSetup && p_stSetup->eKind == eNetSetupKind::OnlineService ? 3 : 1;
    if (g_bNetOpen) {
        if (iWanted == s_iTransportInUse)
            return 1;
        // Another transport was asked for: the open one is closed first.
        NetGame_Close();
        // Closing may have left g_uwNetNoPlayer as the master id, so the state is reset a second
        // time.
        NetGame_ResetState();
    }
    NetGame_ResetClockEstimate();
    NetGame_SetClockMapping(false);
    if (!NetGame_Init() || !g_stNetGameTransport.pfnOpen()) {
        NetGame_DestroyTables();
        g_bNetOpen = false;
        return 0;
    }
    // Filled in after the transport is open, so the slots take the no-player id in force from then
    // on.
    NetGame_ClearPlayerTable();
    g_bNetOpen = true;
    return 1;
}

// Opens the transport and then the link that the setup asks for, with the waits and the car state
// period suited to it. Without a setup, or with an unlisted kind, an open transport is enough for
// success.
int NetGame_Connect()
{
    if (!NetGame_Open())
        return 0;
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    if (!p_stSetup)
        return 1;
    // A period of 0 or more from the setup wins, so 0 is a valid choice; a negative one selects
    // the link's default.
    auto fn_vPeriod = [&](int32_t lDefault) {
        g_a_lNetTiming[NETTIME_CARSTATE_PERIOD] = p_stSetup->lTimeBetweenMsgs >= 0 ? p_stSetup->lTimeBetweenMsgs : lDefault;
    };
    switch (p_stSetup->eKind) {
    case eNetSetupKind::Ipx:
        g_a_lNetTiming[NETTIME_ENUM_WAIT] = 400;
        fn_vPeriod(35);
        return NetConn_OpenIpx(k_uwNetGamePort);
    case eNetSetupKind::Udp:
        g_a_lNetTiming[NETTIME_ENUM_WAIT] = 400;
        fn_vPeriod(50);
        // Player type 1 hands the master's address to the connection; the others open without one.
        return p_stSetup->ucPlayerType == 1 ? NetConn_OpenUdp(k_uwNetGamePort, p_stSetup->szMasterAddress)
                                            : NetConn_OpenUdp(k_uwNetGamePort, nullptr);
    // The period is fixed at 50 here whatever the setup says, and no further link is opened.
    case eNetSetupKind::OnlineService:
        g_a_lNetTiming[NETTIME_ENUM_WAIT] = 400;
        g_a_lNetTiming[NETTIME_CARSTATE_PERIOD] = 50;
        return 1;
    case eNetSetupKind::Serial:
        g_a_lNetTiming[NETTIME_ENUM_WAIT] = 100;
        g_a_lNetTiming[NETTIME_ENUM_POLL] = 1000;
        fn_vPeriod(20);
        return NetConn_OpenSerial(p_stSetup->ucComPort);
    case eNetSetupKind::Modem:
        g_a_lNetTiming[NETTIME_ENUM_WAIT] = 100;
        g_a_lNetTiming[NETTIME_ENUM_POLL] = 4000;
        fn_vPeriod(50);
        return NetConn_OpenModem(0);
    default:
        return 1;
    }
}

// Returns nonzero on success. The session number matters on the LAN alone: serial and Internet
// joins take session 0, and a modem dials a number.
int NetGame_HostOrJoin(bool bHost, int iSession)
{
    // A session already in the lobby must be left before another is hosted or joined.
    if (g_uwNetPhase == k_uwNetPhaseLobby)
        return 0;
    int iResult = 0;
    const tdstNetGameSetup* p_stSetup = NetSetup_Get();
    switch (g_eNetGameMode) {
    case eNetGameMode::Serial:
        if (bHost) {
            iResult = NetConn_HostSession();
            break;
        }
        g_iNetError = 0;
        // Joining over the cable blocks for up to four rounds, each with a fresh session list.
        // With the serial poll time of 1000 set in NetGame_Connect that is about 4000 in all.
        for (int iRound = 0; iRound < 4 && !iResult; ++iRound) {
            NetConn_EndSessionList(true);
            NetConn_StartSessionList();
            const uint32_t ulStart = NetGame_Now();
            bool bFound = false;
            while (NetGame_Now() - ulStart <= uint32_t(g_a_lNetTiming[NETTIME_ENUM_POLL])) {
                g_stNetGameTransport.pfnPump();
                bFound = NetConn_ReadSessions() > 0;
                if (bFound && NetConn_JoinSession(0)) {
                    iResult = 1;
                    break;
                }
                // These errors end the attempt at once instead of using up the remaining rounds;
                // the list is closed first, as on the normal way out.
                if (bFound && (g_iNetError == 5 || g_iNetError == 7 || g_iNetError == 8)) {
                    NetConn_EndSessionList(true);
                    return 0;
                }
                // The wait runs inside this call, so the idle callback is what lets the rest of
                // the program keep working meanwhile.
                if (g_pfnNetIdle)
                    g_pfnNetIdle();
            }
            if (!iResult && iRound == 3 && !bFound)
                g_iNetError = 12;
        }
        NetConn_EndSessionList(true);
        break;
    case eNetGameMode::Modem:
        iResult = bHost ? NetConn_HostSession() : NetConn_Dial(p_stSetup ? p_stSetup->szPhoneNumber : "");
        break;
    case eNetGameMode::Lan:
        iResult = bHost ? NetConn_HostSession() : NetConn_JoinSession(iSession);
        NetConn_EndSessionList(true);
        break;
    case eNetGameMode::Internet:
        iResult = bHost ? NetConn_HostSession() : NetConn_JoinSession(0);
        break;
    default:
        return 0;
    }
    // The reset waits for success, so a failed attempt does not wipe the race state.
    if (iResult)
        NetGame_ResetSession();
    return iResult;
}

// The transport leaves first, while the session is still marked active; only then are the player
// table, start sync and master id cleared. Without a session just the phase is set.
void NetGame_LeaveSession()
{
    if (g_bNetSessionActive) {
        g_stNetGameTransport.pfnLeave();
        NetGame_SetPhase(0);
        g_bNetSessionActive = false;
        g_bNetSlotsAssigned = false;
        g_uwNetMasterId = g_uwNetNoPlayer;
        NetGame_ClearPlayerTable();
        NetGame_ResetStartSync();
        // Messages still waiting for an acknowledgement are freed, so none is resent into a later
        // session.
        NetMsg_FreeAllPending();
    } else {
        NetGame_SetPhase(0);
    }
    // When the game was launched from a lobby, leaving the session also closes the game.
    // SendMessageA returns after the window has handled WM_CLOSE, so the caller continues with the
    // closing already under way.
    if (g_bNetLobbyLaunch && g_hMainWindow)
        SendMessageA(g_hMainWindow, WM_CLOSE, 0, 0);
}

// The session is left while the transport can still send, and the tables go last. Mode and network
// flag are cleared even if nothing was open.
void NetGame_Close()
{
    if (g_bNetOpen) {
        NetGame_LeaveSession();
        g_stNetGameTransport.pfnShutdown();
        g_bNetOpen = false;
        NetGame_DestroyTables();
    }
    g_eNetGameMode = eNetGameMode::None;
    g_stGameMode.bNetwork = 0;
}

// Brings the whole multiplayer state back to how the program starts, across the other modules too.
// The close comes first because it still needs the transport and the tables.
void NetGame_ClearSession()
{
    NetGame_Close();
    NetGame_ResetState();
    NetGame_ClearPlayerTable();
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        g_a_lNetLastHeard[i] = 0;
        g_a_bNetSyncFlags[i] = g_a_bNetLobbyFlagsA[i] = g_a_bNetLobbyFlagsB[i] = g_a_bNetLobbyFlagsC[i] = 0;
        g_a_bNetSettingsAckFlags[i] = g_a_bNetAckFlags[i] = 0;
    }
    // This wipes the players' version words as well, so the named waits have to be filled in again
    // afterwards.
    for (int32_t& l : g_a_lNetTiming)
        l = 0;
    fn_vTimingDefaults();
    g_eNetGameMode = eNetGameMode::None;
    g_uwNetNoPlayer = 255;
    NetGame_ClearPlayers();
    NetGame_ClearSettings();
    NetConn_ClearConnections();
    NetKQ_ClearTransport();
    NetMenu_ClearLaunch();
    NetMenu_ClearLobbyMenus();
    NetMenu_ClearServiceLobby();
    NetMenu_ClearMenuTrace();
    NetMenu_ClearLobbyData();
    // The online service's transport sets priorities of its own.
    static const uint8_t k_a_ucStartPriorities[6] = {0, 0, 0, 15, 0, 15};
    std::memcpy(g_a_ucNetPriorities, k_a_ucStartPriorities, sizeof k_a_ucStartPriorities);
    NetGame_ResetClockEstimate();
    g_bNetClockMapping = false;
    NetGame_ResetStartSync();
    NetCar_ClearRemoteCars();
    NetEvent_ClearEvents();
    NetConn_ClearSyncFlags();
    g_ucNetGameState = 0;
    g_bNetRaceLocked = g_bNetSessionEnded = false;
    NetMenu_ClearLobbyParts();
    NetGame_InstallRaceHooks();
    g_lNetOwnBuildWord = k_lNetBuildWord;
    // The receiver is stopped before what it uses is freed.
    NetMsg_StopReceiver();
    NetMsg_FreeReceiver();
}

// ---------------------------------------------------------------- versions and session messages

int NetGame_SendVersion(uint16_t uwId)
{
    uint8_t a[4];
    // The word carries the build in its upper 16 bits, which is the part NetGame_OnVersion
    // compares.
    fn_vPutS32(a, 0, g_lNetOwnBuildWord);
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_VERSION, a, 4, -1);
    return NetMsg_SendReliable(uwId, &g_stNetSendMessage, NetGame_SixthPriority(), 11000, 5000, NetMsg_AckDrop, 0);
}

// The word is stored each time, but the mismatch is shown only for a player whose word was still
// 0, so repeated version messages do not repeat the notice.
void NetGame_OnVersion(tdstNetGameMessage* p_stMsg, int32_t)
{
    const int i = NetGame_PlayerIndex(p_stMsg->uwPeer);
    if (i == g_uwNetNoPlayer || p_stMsg->uwLength < 4)
        return;
    const int32_t lWord = fn_lGetS32(p_stMsg->a_ucPayload, 0);
    const int32_t lBefore = g_a_lNetTiming[i];
    g_a_lNetTiming[i] = lWord;
    if (lBefore == 0 && (lWord >> 16) != k_lNetBuild)
        NetMenu_ShowVersionMismatch(p_stMsg->uwPeer, lWord >> 16);
}

// The ordinary alive byte needs no work here. The old one is taken as the sign of build 39: a
// version message is made up in its name and passed to NetGame_OnVersion, so the build check has a
// single path.
void NetGame_OnAlive(tdstNetGameMessage* p_stMsg, int32_t lUser)
{
    if (p_stMsg->uwLength != 1 || p_stMsg->a_ucPayload[0] != k_ucNetOldAliveByte)
        return;
    tdstNetGameMessage stVersion;
    NetMsg_Clear(&stVersion);
    uint8_t a[4];
    fn_vPutS32(a, 0, (39 << 16) | k_lNetProtocol);
    NetMsg_Build(&stVersion, NETMSG_VERSION, a, 4, int32_t(NetGame_Now()) - 100);
    // NetGame_OnVersion finds the player by this id, so it must be that of the original sender.
    stVersion.uwPeer = p_stMsg->uwPeer;
    NetGame_OnVersion(&stVersion, lUser);
}

// Returns true once the message is on its way, 0 for a bad index, an empty slot or this machine
// itself. NetGame_AckDropPlayer decides what happens to a player who does not answer.
int NetGame_SendEndSession(int iIndex, uint8_t ucReason)
{
    if (iIndex < 0 || iIndex >= k_iNetMaxPlayers)
        return 0;
    const uint16_t uwId = g_a_uwNetPlayerIds[iIndex];
    if (uwId == g_uwNetNoPlayer || uwId == g_stNetGameTransport.pfnGetMyId())
        return 0;
    NetMsg_Clear(&g_stNetSendMessage);
    NetMsg_Build(&g_stNetSendMessage, NETMSG_ENDSESSION, &ucReason, 1, -1);
    return NetMsg_SendReliable(uwId, &g_stNetSendMessage, NetGame_DefaultPriority(), 10000, 3333,
                               NetGame_AckDropPlayer, 0) == k_iNetOk;
}

void NetGame_OnEndSession(tdstNetGameMessage* p_stMsg, int32_t)
{
    if (!NetGame_IsFromMaster(p_stMsg, "end of session"))
        return;
    // An empty payload counts as reason 0.
    const uint8_t ucReason = p_stMsg->uwLength ? p_stMsg->a_ucPayload[0] : 0;
    NetGame_LeaveSession();
    NetMenu_ShowDisconnection(ucReason);
    // Set after leaving, so that a connection loss reported afterwards by the online service does
    // not show a second notice.
    g_bNetSessionEnded = true;
}

namespace {
// Narrower than the menu context of NetGame_ContextOf, which also includes state 31.
bool fn_bMenuState() { return g_ucNetGameState == 3 || g_ucNetGameState == 6; }

// Falls back to the key when the text is missing or empty. A view promises no terminating zero, so
// callers make a std::string before asking for a C string.
std::string_view fn_svDictionary(const char* szSection, const char* szKey)
{
    const char* s = fn_szGetDictionnaryText(&g_stGameDictionnary, szSection, szKey);
    return s && *s ? s : szKey;
}
}  // namespace

void NetGame_OnConnectionLost(int iFlag)
{
    // The players' leaving may report the loss again (the cable's last
    // player): the first report does the work.
    static bool s_bInside = false;
    if (s_bInside)
        return;
    s_bInside = true;
    const bool bPointToPoint = g_eNetGameMode == eNetGameMode::Serial || g_eNetGameMode == eNetGameMode::Modem;
    if (bPointToPoint && (g_ucNetStartSync & 8))
        fn_vNetOverlayShow(k_iNetOverlaySync, std::string(fn_svDictionary("TRANSIT", "SYNCF")).c_str());
    const bool bLan = g_eNetGameMode == eNetGameMode::Lan || g_eNetGameMode == eNetGameMode::Internet;
    // A master in the menus of a two-player LAN or Internet game stays in its session when the
    // flag is zero. The guard must be released on this way out too, or later losses would be
    // ignored.
    if (bLan && Table_Joueurs.ucHumans == 2 && g_stNetGameTransport.pfnIsMaster() && fn_bMenuState() && !iFlag) {
        s_bInside = false;
        return;
    }
    // The others are reported as gone before NetGame_LeaveSession clears the table that names
    // them.
    for (int i = 0; i < k_iNetMaxPlayers; ++i) {
        const uint16_t uwId = g_a_uwNetPlayerIds[i];
        if (uwId != g_uwNetNoPlayer && uwId != g_stNetGameTransport.pfnGetMyId())
            NetGame_OnPlayerLeftSession(uwId);
    }
    fn_vNetOverlayShow(k_iNetOverlayNews, std::string(fn_svDictionary("NETWORK", "LOSTAC")).c_str());
    const bool bEnded = g_bNetSessionEnded;
    NetGame_LeaveSession();
    // Reason 4 stands for a call with the flag set and 1 for one without. If the online service's
    // session was already ended by its master, that notice has been shown and none follows.
    if (!(g_eNetGameMode == eNetGameMode::OnlineService && bEnded))
        NetMenu_ShowDisconnection(iFlag ? 4 : 1);
    s_bInside = false;
}

// The new master can carry on only with complete lobby data. Otherwise the session is left with
// reason 0, except with the online service, where it stays open.
void NetGame_OnMasterChanged()
{
    if (g_stNetGameTransport.pfnIsMaster()) {
        if (NetMenu_IsLobbyDataComplete()) {
            NetMenu_OnMasterChanged();
            // Numbering jumps well past the highest number seen, so that the new master's messages
            // rank above any the old one may still have had on the way.
            g_a_lNetTiming[NETTIME_NEXT_SEQUENCE] = g_a_lNetTiming[NETTIME_HIGHEST_SEQUENCE] + k_lNetMasterTakeover;
        } else if (g_eNetGameMode != eNetGameMode::OnlineService) {
            NetGame_LeaveSession();
            NetMenu_ShowDisconnection(0);
        }
    }
    if (g_ucNetStartSync & 8) {
        NetGame_ResetStartSync();
        // Set after the reset so that it is not wiped; bit 2 makes NetGame_Pump run the start sync
        // step again under the new master.
        g_ucNetStartSync = uint8_t(g_ucNetStartSync | 2 | 16);
    }
}

// ---------------------------------------------------------------- acknowledgement callbacks

namespace {
// An acknowledgement from someone no longer in the table is ignored; otherwise the no-player value
// would be used as an index.
void fn_vMarkSender(uint8_t* a_bFlags, const tdstNetGameMessage* p_stAck)
{
    const int i = NetGame_PlayerIndex(p_stAck->uwPeer);
    if (i != g_uwNetNoPlayer)
        a_bFlags[i] = 1;
}
}  // namespace

// For kind 0, which the marking callbacks below answer with a resend, the player the message was
// meant for is dropped. In either case the pending copy is finished with.
uint8_t NetGame_AckDropPlayer(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t, tdstNetGameMessage*)
{
    if (ucKind == 0)
        g_stNetGameTransport.pfnDropPlayer(p_stCopy->uwDestination);
    return k_ucNetAckDrop;
}

// Kind 0 returns before p_stAck is touched and asks for an immediate resend, so the message is
// repeated until the player is marked in the flags that NetGame_AllAcked reads.
uint8_t NetGame_AckMark(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage* p_stAck)
{
    if (ucKind == 0)
        return k_ucNetAckResendNow;
    fn_vMarkSender(g_a_bNetAckFlags, p_stAck);
    return k_ucNetAckDrop;
}

// Works like NetGame_AckMark but on flags of its own, so a settings acknowledgement cannot pass
// for another one.
uint8_t NetGame_AckMarkSettings(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage* p_stAck)
{
    if (ucKind == 0)
        return k_ucNetAckResendNow;
    fn_vMarkSender(g_a_bNetSettingsAckFlags, p_stAck);
    return k_ucNetAckDrop;
}

// Does not resend: with kind 1 the sender counts as synced for NetGame_CountSynced, and any other
// kind just lets the message go.
uint8_t NetGame_AckStartReply(uint8_t ucKind, tdstNetGamePending*, int32_t, tdstNetGameMessage* p_stAck)
{
    if (ucKind == 1)
        fn_vMarkSender(g_a_bNetSyncFlags, p_stAck);
    return k_ucNetAckDrop;
}

// ---------------------------------------------------------------- names

const char* NetGame_PlayerFirstName(uint16_t uwId)
{
    // For other players the result points into this buffer and lasts until the next call, so a
    // name to be kept must be copied. An unknown player gives an empty string, not null.
    static tdstNetGamePlayerInfo s_stInfo;
    if (uwId == g_stNetGameTransport.pfnGetMyId())
        return g_stNetLocalInfo.szName;
    return g_stNetGameTransport.pfnGetPlayerInfo(uwId, &s_stInfo) ? s_stInfo.szName : "";
}

// Has a buffer of its own, so a first and a second name can be held at the same time.
const char* NetGame_PlayerSecondName(uint16_t uwId)
{
    static tdstNetGamePlayerInfo s_stInfo;
    if (uwId == g_stNetGameTransport.pfnGetMyId())
        return g_stNetLocalInfo.szSecondName;
    return g_stNetGameTransport.pfnGetPlayerInfo(uwId, &s_stInfo) ? s_stInfo.szSecondName : "";
}

// Returns false without touching the output for an empty buffer or an unknown player. A name that
// is too long is cut, and the result is zero-terminated.
bool NetGame_CopyPlayerName(uint16_t uwId, char* szOut, int iSize)
{
    if (iSize <= 0 || !NetGame_IsPlayer(uwId))
        return false;
    std::snprintf(szOut, size_t(iSize), "%s", NetGame_PlayerFirstName(uwId));
    return true;
}

bool NetGame_CopyPlayerNameByIndex(int iIndex, char* szOut, int iSize)
{
    if (iIndex < 0 || iIndex >= k_iNetMaxPlayers)
        return false;
    return NetGame_CopyPlayerName(g_a_uwNetPlayerIds[iIndex], szOut, iSize);
}

// The first slot whose first or second name matches wins; case matters.
uint16_t NetGame_FindPlayerByName(const char* szName)
{
    for (uint16_t uwId : g_a_uwNetPlayerIds) {
        if (uwId == g_uwNetNoPlayer)
            continue;
        if (std::strcmp(NetGame_PlayerFirstName(uwId), szName) == 0 ||
            std::strcmp(NetGame_PlayerSecondName(uwId), szName) == 0)
            return uwId;
    }
    return g_uwNetNoPlayer;
}

// A name nobody has gives g_uwNetNoPlayer here as well, which must not be used as an index.
int NetGame_FindPlayerIndexByName(const char* szName) { return NetGame_PlayerIndex(NetGame_FindPlayerByName(szName)); }

int NetGame_CountPlayers()
{
    int n = 0;
    for (uint16_t uwId : g_a_uwNetPlayerIds)
        n += uwId != g_uwNetNoPlayer;
    return n;
}

// One player is this machine: 4 in the table give 3 remote ones, and an empty table gives 0 rather
// than -1.
int NetGame_CountRemotePlayers()
{
    const int n = NetGame_CountPlayers();
    return n > 0 ? n - 1 : 0;
}

// Counts the race's participants by their flag, not the session's slots, so it can differ from
// NetGame_CountPlayers.
int NetGame_CountHumanParticipants()
{
    int n = 0;
    for (int i = 0; i < Table_Joueurs.ucTotal && i < k_lMaxCars; ++i)
        n += (g_a_stJoueurs[i].ulFlags & k_ulParticipantHuman) != 0;
    return n;
}

void fn_vNetOverlayShow(int iGroup, const char* szText)
{
    constexpr int32_t k_lSyncVariable = 69, k_lNewsVariable = 66;
    // A negative group clears group 0 and shows nothing; the text is not looked at.
    if (iGroup < 0) {
        fn_vResetTransitionGroup(0);
        return;
    }
    // The reset before the start lets a message that is still showing begin anew with the new
    // text.
    fn_vResetTransitionGroup(iGroup);
    fn_vStartTransitionGroup(iGroup);
    fn_p_stSetTransitionVariable(iGroup == k_iNetOverlaySync ? k_lSyncVariable : k_lNewsVariable, szText, true);
}
