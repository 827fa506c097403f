// multiplayer/netgame.h — the session on this machine: the transport table,
// the shared records that cross it, the session state, the network clock,
// players and racer slots, race control, session data and race settings.
#pragma once
#include <cstdint>

#include "racetables.h"
#include "frameclock.h"
#include "netmsg.h"
#include "netsetup.h"
#include "racenet.h"

struct tdstNetGamePlayerInfo;

// The active transport: 21 operations.
struct tdstNetGameTransport {
    int (*pfnOpen)();
    void (*pfnReset)();
    void (*pfnResetStart)();
    void (*pfnPublishSession)();
    void (*pfnOnRaceLeft)();
    void (*pfnLeave)();
    void (*pfnShutdown)();
    void (*pfnCloseToJoiners)();
    void (*pfnOpenToJoiners)();
    void (*pfnRefreshPlayers)(uint16_t uwDrop);
    uint16_t (*pfnGetMyId)();
    void (*pfnDropPlayer)(uint16_t uwId);
    void (*pfnPump)();
    bool (*pfnIsMaster)();
    uint16_t (*pfnGetPlayerCount)();
    int (*pfnSyncStart)();
    int (*pfnSendToAll)(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
    int (*pfnSendToOne)(uint16_t uwId, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
    int (*pfnReceive)(tdstNetGameMessage* p_stMsg);
    bool (*pfnGetPlayerInfo)(uint16_t uwId, tdstNetGamePlayerInfo* p_stInfo);
    void (*pfnPublishMyInfo)();
};
extern tdstNetGameTransport g_stNetGameTransport;
extern uint16_t g_uwNetNoPlayer;
extern uint8_t g_a_ucNetPriorities[6];
inline uint8_t NetGame_DefaultPriority() { return g_a_ucNetPriorities[0]; }
inline uint8_t NetGame_SixthPriority() { return g_a_ucNetPriorities[5]; }

// Player info: 66 bytes on the wire.
constexpr int k_iNetNameSize = 32;
constexpr int k_iNetPlayerInfoSize = 66;
struct tdstNetGamePlayerInfo {
    uint8_t ucFlag;
    uint8_t ucTwoPlayers;
    char szName[k_iNetNameSize];
    char szSecondName[k_iNetNameSize];
};
void NetGame_EncodePlayerInfo(const tdstNetGamePlayerInfo* p_stInfo, uint8_t* p_ucWire);
void NetGame_DecodePlayerInfo(tdstNetGamePlayerInfo* p_stInfo, const uint8_t* p_ucWire);

// Session data: 56 bytes on the wire.
constexpr int k_iNetSessionDataSize = 56;
constexpr int k_iNetSessionKeySize = 18;
constexpr int k_iNetSessionNameSize = 20;
struct tdstNetGameSessionData {
    char szKey[k_iNetSessionKeySize];
    uint16_t uwMasterId;
    char szName[k_iNetSessionNameSize];
    uint8_t ucOpen;           // 1 open, 2 closed
    uint8_t ucMaxPlayers;     // 0 means 8
    uint8_t ucPlayers;
    uint8_t ucOpponents;
    uint8_t ucGameMode;
    int32_t lRaceValue;
    uint8_t ucTrackId;        // 255 none
};
void NetGame_EncodeSessionData(const tdstNetGameSessionData* p_stData, uint8_t* p_ucWire);
void NetGame_DecodeSessionData(tdstNetGameSessionData* p_stData, const uint8_t* p_ucWire);
extern tdstNetGameSessionData g_stNetSessionData;
extern tdstNetGamePlayerInfo g_stNetLocalInfo;

// Race settings: 20 bytes on the wire.
constexpr int k_iNetRaceSettingsSize = 20;
struct tdstNetGameRaceSettings {
    int32_t lSequence;
    int32_t lRaceValue;
    uint8_t ucGameMode;
    uint8_t ucTrackId;
    uint8_t ucWeather;
    uint8_t ucReversed;
    uint8_t ucMirrored;
    uint8_t ucMaxPlayers;
    uint8_t ucOpponents;
    uint8_t ucDamage;
    uint8_t ucOption5;
    uint8_t ucOption4;
    uint8_t ucKind;
    uint8_t ucReserved;
};
void NetGame_EncodeRaceSettings(const tdstNetGameRaceSettings* p_stSettings, uint8_t* p_ucWire);
void NetGame_DecodeRaceSettings(tdstNetGameRaceSettings* p_stSettings, const uint8_t* p_ucWire);
extern tdstNetGameRaceSettings g_stNetRaceSettings;
extern tdstNetGameRaceSettings g_stNetRaceSettingsConfirmed;

// The four connection enumerations are distinct types, never mixed.
// The game's network mode, eNetGameMode g_eNetGameMode: race/face/racetables.h,
// beside the network participants it is reset with.

// Session state.
extern uint16_t g_uwNetPhase;
constexpr uint16_t k_uwNetPhaseNone = 14;
constexpr uint16_t k_uwNetPhaseLobby = 13;
constexpr uint16_t k_uwNetPhaseRacing = 10;
constexpr uint16_t k_uwNetPhaseAfter = 15;
constexpr uint16_t k_uwNetMasterUnknown = 0xFFFF;
extern uint16_t g_uwNetMasterId;
extern uint16_t g_a_uwNetPlayerIds[k_iNetMaxPlayers];
extern int32_t g_a_lNetLastHeard[k_iNetMaxPlayers];
extern uint8_t g_a_bNetSyncFlags[k_iNetMaxPlayers];
extern uint8_t g_a_bNetLobbyFlagsA[k_iNetMaxPlayers];
extern uint8_t g_a_bNetLobbyFlagsB[k_iNetMaxPlayers];
extern uint8_t g_a_bNetLobbyFlagsC[k_iNetMaxPlayers];
extern uint8_t g_a_bNetSettingsAckFlags[k_iNetMaxPlayers];
extern uint8_t g_a_bNetAckFlags[k_iNetMaxPlayers];
extern int32_t g_lNetLastSend;
extern bool g_bNetSessionEnded;
extern bool g_bNetRaceLocked;
extern bool g_bNetSlotsAssigned;
extern uint8_t g_ucNetStartSync;
extern uint16_t g_uwNetSessionCount;
// The game state of the last pump (the dispatch reads its context from it).
extern uint8_t g_ucNetGameState;

// The timing block.
constexpr int k_iNetTimingSize = 160;
extern int32_t g_a_lNetTiming[k_iNetTimingSize];
enum : int {
    NETTIME_ENUM_WAIT = 8,
    NETTIME_JOIN_WAIT = 10,
    NETTIME_ENUM_POLL = 12,
    NETTIME_KEEPALIVE = 13,
    NETTIME_SILENT = 14,
    NETTIME_SYNC_LIMIT = 15,
    NETTIME_SYNC_DELAY = 16,
    NETTIME_CARSTATE_LAST = 147,
    NETTIME_CARSTATE_PERIOD = 148,
    NETTIME_NEXT_SEQUENCE = 149,
    NETTIME_HIGHEST_SEQUENCE = 150,
    NETTIME_START = 159,
};
constexpr int32_t k_lNetBuild = 51;
constexpr int32_t k_lNetProtocol = 11;
constexpr int32_t k_lNetBuildWord = (k_lNetBuild << 16) | k_lNetProtocol;
constexpr int32_t k_lNetMasterTakeover = 1000000;
constexpr uint8_t k_ucNetAliveByte = 51;
constexpr uint8_t k_ucNetOldAliveByte = 'z';

// The millisecond clock every wait and time-out reads: the game's own.
inline uint32_t NetGame_Now() { return g_pfnGetTimeMs(); }

// Clock.
int32_t NetGame_GetTime();
int32_t NetGame_ToNetTime(int32_t lLocal);
void NetGame_ResetClockEstimate();
void NetGame_SetClockMapping(bool bOn);
void NetGame_AddClockSample(int iPlayer, int32_t lReceiveTime, int32_t lDelay);
int32_t NetGame_MapTime(int iPlayer, int32_t lTime);
extern bool g_bNetClockMapping;
struct tdstNetClockEstimate {
    int32_t lFirstTime, lFirstDelay, lFirstCount;
    int32_t lSecondTime, lSecondDelay, lSecondCount;
    float fDrift;
    int32_t lOffset;
};
extern tdstNetClockEstimate g_a_stNetClock[k_iNetMaxPlayers];
constexpr int32_t k_lNetClockStage = 200;
constexpr int32_t k_lNetClockPause = 90000;

// Scheduler and pumps.
int NetGame_Pump(uint8_t ucState);
void NetGame_RaceFramePump();
// Acts on what the race posted for network play, in the order it happened,
// and clears it: called right after each race call that can post, before
// anything reads what the actions change.
void NetGame_TakeRaceEvents();
int NetGame_RegisterTasks();
int NetGame_KeepAlive(int32_t lUser);
int NetGame_PresenceCheck(int32_t lUser);
bool NetGame_CheckCompatible(int iSlot);
int NetGame_PresenceCheckPlayer(uint16_t uwId);
int NetGame_PresenceCheckPlayerCopy(uint16_t uwId);
uint16_t NetGame_ContextOf(uint8_t ucState);

// Session core.
void NetGame_SetPhase(int iKind);
int NetGame_PlayerIndex(uint16_t uwId);   // g_uwNetNoPlayer when absent
bool NetGame_IsPlayer(uint16_t uwId);
int NetGame_Init();
int NetGame_Open();
int NetGame_Connect();
int NetGame_HostOrJoin(bool bHost, int iSession);
void NetGame_ResetSession();
void NetGame_ResetRaceState();
void NetGame_ResetState();
void NetGame_LeaveSession();
// Closes the layer and puts the session state back to its start values.
void NetGame_ClearSession();
// The layer is open; a session is active (the flag is the race's, which
// reads it).
extern bool g_bNetOpen;
void NetGame_Close();
void NetGame_DestroyTables();
int NetGame_RegisterHandlers();
int NetGame_SendVersion(uint16_t uwId);
void NetGame_OnVersion(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetGame_OnAlive(tdstNetGameMessage* p_stMsg, int32_t lUser);
int NetGame_SendEndSession(int iIndex, uint8_t ucReason);
void NetGame_OnEndSession(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetGame_OnConnectionLost(int iFlag);
void NetGame_OnMasterChanged();
void NetGame_ClearPlayerTable();
void NetGame_ClearSyncFlags();
void NetGame_MarkSynced(uint16_t uwId);
bool NetGame_CountSynced();
uint16_t NetGame_FindPlayerByName(const char* szName);
int NetGame_FindPlayerIndexByName(const char* szName);
bool NetGame_CopyPlayerName(uint16_t uwId, char* szOut, int iSize);
bool NetGame_CopyPlayerNameByIndex(int iIndex, char* szOut, int iSize);
const char* NetGame_PlayerFirstName(uint16_t uwId);
const char* NetGame_PlayerSecondName(uint16_t uwId);
int NetGame_CountPlayers();
int NetGame_CountRemotePlayers();
int NetGame_CountHumanParticipants();
void NetGame_MarkOwnAck(uint16_t uwId);
void NetGame_SetAllAcks(uint8_t ucValue);
bool NetGame_AllAcked();
bool NetGame_IsFromMaster(const tdstNetGameMessage* p_stMsg, const char* szWhat);
uint8_t NetGame_AckDropPlayer(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser, tdstNetGameMessage* p_stAck);
uint8_t NetGame_AckMark(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser, tdstNetGameMessage* p_stAck);
uint8_t NetGame_AckMarkSettings(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser,
                                tdstNetGameMessage* p_stAck);
uint8_t NetGame_AckStartReply(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser,
                              tdstNetGameMessage* p_stAck);

// Players and racer slots.
struct tdstRacer;
// The machines of the race and their human racers: the race's network
// participant table (race/face/racetables.h, g_stNetParticipants).
extern uint8_t g_ucNetOpponentCount;
void NetGame_BuildPlayerList();
void NetGame_SetupLocalRacer();
void NetGame_BindNetPilots();
void NetGame_ClearRacerSlots();
void NetGame_AssignRacerSlots();
void NetGame_AfterRaceRefresh();
void NetGame_OnPlayerLeftRace(uint16_t uwId);
void NetGame_ReassignOpponents(uint16_t uwId);
void NetGame_OnPlayerLeftSession(uint16_t uwId);
void NetGame_SendLeftRace();
void NetGame_OnLeftRace(tdstNetGameMessage* p_stMsg, int32_t lUser);
int NetGame_SendEndRace();
void NetGame_OnEndRace(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetGame_OnRestartRace(tdstNetGameMessage* p_stMsg, int32_t lUser);
// What the race's restart asks of the session: one is open, this machine
// hosts it, and the empty restart message to the others (0 when sent).
bool fn_bNetSessionOpen();
bool fn_bNetIsHost();
int32_t fn_lNetSendRestart();
// True when the race may restart: no network session, or this machine hosts
// it and sent the restart to the others.
bool fn_bBroadcastRestart();
int NetGame_SendChat(uint16_t uwId, const char* szText);
void NetGame_OnChat(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetGame_SendCheatNotice();
void NetGame_OnCheat(tdstNetGameMessage* p_stMsg, int32_t lUser);
int NetGame_SendStartRequest();
void NetGame_OnStartRequest(tdstNetGameMessage* p_stMsg, int32_t lUser);

// Session data, player infos and race settings.
void NetGame_PublishSessionData();
bool NetGame_ReadSessionData();
int NetGame_GetPlayerNames(uint16_t uwId, char* szFirst, char* szSecond);
bool NetGame_NameClashes(const char* szName);
const struct tdstNetPlayer* NetGame_SessionMasterRecord(int iSession);
int NetGame_LocalPlayerCount(uint16_t uwId);
uint16_t NetGame_FindIdByName(const char* szName);
// The race-settings record refilled from the game's values (not sent).
void NetGame_BuildRaceSettings();
int NetGame_SendRaceSettings(uint8_t ucKind);
void NetGame_OnRaceSettings(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetGame_ApplyRaceSettings(const tdstNetGameRaceSettings* p_stRecord);
bool NetGame_RaceSettingsDiffer();
int NetGame_SendCarTuning(int iCar);
void NetGame_ApplyCarTuning(int iSlot, const uint8_t* p_ucRecord);
void NetGame_ApplyCarSetups();
void NetGame_ClearCarSetups();

// The race overlay's network messages: the group (7 the start
// synchronisation, its text in "vNetSynchro"; 10 the players' news, in
// "vPlayerLeft") restarted with the text; group -1 resets every group.
constexpr int k_iNetOverlaySync = 7;
constexpr int k_iNetOverlayNews = 10;
void fn_vNetOverlayShow(int iGroup, const char* szText);
