// multiplayer/netconn.h — the NetLib transport of the game protocol and the
// NetLib connections: start-up, the cable, modem, IPX and UDP, finding,
// hosting and joining sessions.
#pragma once
#include <cstdint>

#include "netdefs.h"
#include "netgame.h"

// The physical connection now open.
enum class eNetConnKind : uint8_t { None = 0, Serial = 1, Ipx = 2, ModemAnswer = 4, Udp = 5 };
extern eNetConnKind g_eNetConnKind;

constexpr uint16_t k_uwNetGamePort = 1617;
constexpr int k_iNetMaxSessions = 16;
constexpr const char* k_szNetProductName = "Dashmoor";
extern char g_szNetSessionKey[k_iNetSessionKeySize];
extern uint8_t g_ucNetKindCount;
extern uint8_t g_a_bNetKindAvailable[5];
extern int g_iNetError;   // the network error text number for the menus

struct tdstNetFoundSession {
    tdstNetSession stSession;
    tdstNetPlayer a_stPlayers[k_iNetMaxPlayers];
    tdstNetGamePlayerInfo a_stInfos[k_iNetMaxPlayers];
    tdstNetGameSessionData stData;
    bool bHasData;
};
extern tdstNetFoundSession g_a_stNetSessions[k_iNetMaxSessions];
// Run between polls of the session finders' loops (a rest for tools and tests).
extern void (*g_pfnNetIdle)();

// Transport table.
void NetConn_UseTransport();
int NetConn_RegisterTasks();
int NetConn_RegisterSyncHandlers();
int NetConn_Open();
void NetConn_PublishSession();
void NetConn_Leave();
void NetConn_Shutdown();
void NetConn_CloseToJoiners();
void NetConn_OpenToJoiners();
void NetConn_RefreshPlayers(uint16_t uwDrop);
uint16_t NetConn_GetMyId();
void NetConn_DropPlayer(uint16_t uwId);
void NetConn_Pump();
bool NetConn_IsMaster();
uint16_t NetConn_GetPlayerCount();
int NetConn_SendToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
int NetConn_SendToOne(uint16_t uwId, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
bool NetConn_GetPlayerInfo(uint16_t uwId, tdstNetGamePlayerInfo* p_stInfo);
void NetConn_PublishMyInfo();
int NetConn_Receive(tdstNetGameMessage* p_stMsg);
int NetConn_ReceiveAndDispatch(tdstNetGameMessage* p_stMsg);
int NetConn_ReceiveTask(int32_t lUser);
int NetConn_WatchPlayerCount(int32_t lUser);
int NetConn_CheckSilentPeers(int32_t lUser);
void NetConn_OnPlayerRemoved(uint8_t ucId, uint8_t ucReason);
uint8_t NetConn_FilterSession(const tdstNetSession* p_stSession);
uint8_t NetConn_OnJoinRequest(const tdstNetPlayer* p_stJoiner, int32_t* p_lReason);

// Start and stop.
void NetInit();
int NetConn_Start();
int NetConn_Stop();
void NetConn_CloseConnections();
void NetConn_ProbeComPorts();
int NetConn_ListModems();
void NetConn_ProbeKinds();
int NetConn_OpenSerial(int iPort);
int NetConn_OpenIpx(uint16_t uwSocket);
int NetConn_OpenUdp(uint16_t uwPort, const char* szMaster);
int NetConn_OpenModem(int iModem);
int NetConn_Dial(const char* szNumber);
int NetConn_Answer();
void NetConn_InstallSerialLink();
void NetConn_HangUpModem();
int NetConn_GetLocalAddress(char* szBuffer, uint32_t ulSize);
void NetConn_OnCallState(uint8_t ucState, uint8_t ucReason);
typedef void (*tdfnNetCallState)(uint8_t ucState, uint8_t ucReason);
void NetConn_SetCallStateCallback(tdfnNetCallState pfn);
const char* NetConn_CallStateText();
const char* NetConn_CallReasonText();
int32_t NetConn_ConnectionSpeed();
// Accessors nothing in the game calls.
uint8_t NetConn_CurrentComPort();
int32_t NetConn_CurrentPort();
eNetConnKind NetConn_CurrentKind();
uint8_t NetConn_ModemCount();
const char* NetConn_ModemName(int iIndex);
const char* NetConn_ChosenModemName();
const uint8_t* NetConn_PortFlags();
const uint8_t* NetConn_KindFlags();
void NetConn_LastCallState(uint8_t* p_ucState, uint8_t* p_ucReason);
int NetConn_CopyModemNames(char (*a_szOut)[32], int iMax);
void NetConn_CloseUdpPort();

// The network error text numbers of a failed opening, by NetLib status.
int NetConn_SerialError(uint8_t e);
int NetConn_UdpError(uint8_t e);
int NetConn_ModemError(uint8_t e);
// A joiner named like the host: the last character turns from '1' to '2',
// from anything else to '1' (an empty name becomes "1").
void NetConn_SwitchNameEnding(char* szName);

// Sessions.
bool NetConn_StartSessionList();
int NetConn_ReadSessions();
int NetConn_PollSessionList();
void NetConn_EndSessionList(bool bFree);
int NetConn_FindSessions();
int NetConn_JoinFirstFound();
int NetConn_FindSessionByName(const char* szName);
// Hosting is always allowed in this game.
bool NetConn_HostingAllowed();
int NetConn_HostSession();
int NetConn_JoinSession(int iIndex);
