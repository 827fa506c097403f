// netlib/netlib_internal.h — what the network library's own files and its own
// tests share and no other folder may call: level 1's state, the session
// layer's globals and life-cycle pieces, the helpers passed between modules,
// the message handlers and the probes the tests read.
#pragma once
#include <cstdint>

#include "netdefs.h"
#include "netlist.h"

// ---- Level 1: local id, session byte, byte order, mode and options, the
// three queues; start and shut-down.
extern uint8_t g_ucNetL1LocalId;
extern uint8_t g_ucNetL1SessionByte;
extern uint8_t g_ucNetL1ByteOrder;
extern uint8_t g_ucNetL1Mode;
extern uint8_t g_ucNetL1BroadcastFanOut;
extern uint8_t g_ucNetL1BounceResend;
extern uint32_t g_ulNetL1QueueLimit;
extern tdstNetList g_stNetSendQueue;
extern tdstNetList g_stNetSystemQueue;
extern tdstNetList g_stNetUserQueue;

uint8_t NetLib_eInitLevel1(uint8_t ucMode, uint8_t ucBroadcastFanOut);  // 0 or 17
void NetLib_vShutdownLevel1();
void NetLib_vSetLevel1Id(uint8_t ucId);
void NetLib_vSetSessionByte(uint8_t ucValue);
uint8_t NetLib_ucGetByteOrder();
void NetLib_vResetByteOrder();
void NetLib_vSetQueueLimit(uint32_t ulLimit);
void NetLib_vSetBroadcastFanOut(uint8_t ucFlag);
void NetLib_vSetBounceResend(uint8_t ucFlag);
uint8_t NetLib_bGetBounceResend();

// ---- The transport registry's life with level 1, the pump and the
// session-level use of the hooks: the pump's channel poll (an idle
// function) and the announcement after a join.
void NetLib_vFreeTransports();
void NetLib_vClearTransports();
void NetLib_vShutdownTransports();
uint8_t NetLib_vPumpLevel1();
uint8_t NetLib_ePollTransportHooks();
void NetLib_vAnnounceAfterJoin();

// ---- Session-layer globals (owned by netsession.cpp).
extern bool g_bNetInitialised;
extern uint8_t g_ucNetMode;
extern uint32_t g_ulNetFourthValue;
extern tdfnNetClock g_pfnNetClock;
extern uint32_t g_ulNetClockRate;
extern tdfnNetRandom g_pfnNetRandom;
extern tdfnNetCopy g_pfnNetCopy;
extern tdfnNetPlayerRemoved g_pfnNetPlayerRemoved;
extern tdfnNetSessionFilter g_pfnNetSessionFilter;
extern tdfnNetJoinRequest g_pfnNetJoinRequest;
extern tdfnNetJoinHook g_pfnNetOwnJoinHook;
extern tdfnNetJoinHook g_pfnNetOtherJoinHook;

// Clock now (0 without a clock), and whether one is installed.
uint32_t NetLib_ulNow();
bool NetLib_bHasClock();
// Copies through the installed copy callback.
void NetLib_vCopy(void* p_vDest, const void* p_vSrc, uint32_t ulCount);
void NetLib_vCallJoinHooks();

// ---- Each module's part of start-up and shut-down, run in their order by
// NetLib_eInitializeGlobalData and NetLib_vDesInitializeGlobalData.
uint8_t NetLib_eInitPlayers(uint8_t ucId);  // one slot for the local player
void NetLib_vReleasePlayers();
uint8_t NetLib_eInitSend();                 // the reliable pending list
void NetLib_vReleaseSend();
uint8_t NetLib_eInitTiming();               // the delay queue
void NetLib_vReleaseTiming();
void NetLib_vResetBarrier();
void NetLib_vReleaseBarrier();
void NetLib_vReleaseJoin();

// ---- Clear routines: each puts its module's globals back to their start
// values and frees nothing (the blocks went, or go, with NetLib_vCloseMemory).
// Start-up runs them first and shut-down last, so a start after a shut-down
// is a first start.
void NetLib_vClearLevel1();       // level-1 globals and queues, routes, transports, hooks
void NetLib_vClearRouteState();   // route table, route sets, groups, the shuffle's generator
void NetLib_vClearPlayers();      // player table, session id and data, accept settings
void NetLib_vClearPendingSends(); // the reliable pending list
void NetLib_vClearEnumeration();  // enumeration idle (state 2), no table
void NetLib_vClearJoin();         // no joined session, no pending joiner
void NetLib_vClearTiming();       // no latency table, no delay queue, no simulated latency
void NetLib_vClearBarrier();      // no barrier, no announcements
// ---- Helpers passed between modules.
// Player records: copies into the library's memory and their release.
uint8_t NetLib_eReplaceBytes(uint8_t** pp_ucBlock, uint8_t* p_ucSize, const void* p_vData, uint8_t ucSize);
void NetLib_vClearPlayerRecord(tdstNetPlayer* p);
void NetLib_vFreePlayerSlot(tdstNetPlayer* p);
// Takes over a joined session's table: the local record goes to the slot
// after the session's players. 1 when the table has no free slot.
uint8_t NetLib_eAdoptSession(tdstNetSession* p_stSession);
// One more present player (a slot was just filled by an accept).
void NetLib_vAddPresentPlayer();

struct tdstNetPending {
    uint8_t* p_ucMessage;   // owned copy, addressed to one player
    uint32_t ulLastSent;
    uint32_t ulFirstSent;
    int32_t lGiveUpTime;
    int32_t lResendInterval;
    uint8_t ucTag;
    uint32_t ulUserValue;
    tdfnNetEndCallback pfnEnd;
};
typedef uint8_t (*tdfnNetHandler)(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
typedef void (*tdfnNetSwapper)(uint8_t* m);

// The library's own sends of a given message type (player and session data,
// barriers), the idle functions of the pump, and the handler tables.
uint8_t NetLib_eSendTypedMessage(const tdstNetSendRequest* r, uint8_t ucType);
uint8_t NetLib_eDispatchSystemMessages();
uint8_t NetLib_eResendPump();
// Sends a built message: through the delay queue when a latency is being
// simulated, else routed by table. On failure the caller still owns it.
uint8_t NetLib_eSendOut(uint8_t* m);
tdfnNetHandler NetLib_pfnGetHandler(uint8_t ucType);
tdfnNetSwapper NetLib_pfnGetSwapper(uint8_t ucType);

void NetLib_vClearSession(tdstNetSession* p_stSession);
uint8_t NetLib_eBroadcastEnumRequest(uint8_t ucPlayerDataLimit);
uint8_t* NetLib_eBuildSessionDescription(uint8_t ucPlayerDataLimit);
uint8_t NetLib_eParseSessionDescription(const uint8_t* m, tdstNetSession* p_stSession);
// For a join: moves the found session with that id out of the table (38 when
// none; 24 when two or more players are present here) and frees the rest of
// the enumeration, keeping the route sets unless it failed.
uint8_t NetLib_eTakeSessionForJoin(uint8_t ucSession, tdstNetSession* p_stOut);

bool NetLib_bIsPendingJoiner(uint8_t ucId);
void NetLib_vDropPendingJoiner();
tdstNetSession* NetLib_pGetJoinedSession();  // null outside a join

bool NetLib_bSimulatingLatency();
uint8_t NetLib_eDelaySend(uint8_t ucDestination, uint8_t* m);

// ---- Message handlers, indexed by type in the dispatcher's table.
uint8_t NetLib_eHandleUnknownSender(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleUnknownDest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleBounced(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleEnumRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSessionDescription(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinRequest(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinCancel(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinConfirm(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinAccepted(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleMemberList(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinRefused(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleNotAddressee(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleJoinBusy(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleLeave(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandlePlayerData(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSessionData(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleTimeProbe(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleTimeAnswer(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleRemovePlayer(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleAck(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleTableSize(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSysAnnounce(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSysChannel(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleSysUngroup(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);
uint8_t NetLib_eHandleBarrier(uint8_t* m, uint8_t ucTransport, uint16_t uwChannel);

// ---- Probes the tests read.
uint32_t NetLib_ulCountPending();            // reliable copies awaiting an answer
uint32_t NetLib_ulCountDelayed();            // messages held by the simulated latency
uint32_t NetLib_ulCountBarrierAnnouncements();
uint8_t NetLib_ucGetEnumerationState();      // 1 running, 2 idle
uint8_t NetLib_ucGetJoinState();
