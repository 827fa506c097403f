// multiplayer/netkq.h — the online-service transport: the client library
// "KQGame.dll" bound by name, and the game transport table filled with an
// implementation on that client. Everything runs on the game thread; the
// client calls our callbacks from inside KQ_Engine.
#pragma once
#include "netgame.h"
#include "netcar.h"
#include "netevent.h"
#include "netstartsync.h"
#include "netlobbyready.h"
#include "netlobbydata.h"

#include <cstdint>

// ---- the client library's entry points ---------------------------------------

typedef void (*tdfnKQMyId)(uint16_t uwId, uint16_t uwValue, uint8_t ucExpected);
typedef void (*tdfnKQNewPlayer)(uint16_t uwId, const char* szName);
typedef void (*tdfnKQPlayerId)(uint16_t uwId);
typedef void (*tdfnKQNoArgument)();
typedef void (*tdfnKQPlayerInfos)(uint16_t uwId, const void* p_vData, uint32_t ulSize);
typedef void (*tdfnKQPersonal)(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
typedef void (*tdfnKQEnumPlayer)(uint16_t uwId, const char* szName);

// Binding order; every name but KQ_GetVersion and KQ_SetSynchronizationDelay
// must be present.
enum eKQEntryPoint : int {
    KQ_GETVERSION, KQ_INITIALISATION, KQ_CONNECTGAME, KQ_DISCONNECTFROMGAME, KQ_ENGINE, KQ_FREE,
    KQ_DEBUGINIT, KQ_REGISTRATION, KQ_ENUMPLAYERS, KQ_GETPLAYERNAME, KQ_GETPLAYERID, KQ_GETPLAYERDATA,
    KQ_UPDATEPLAYERDATA, KQ_DELETEPLAYERDATA, KQ_STOREPLAYERINFOSINDATABASE,
    KQ_CANCELPLAYERINFOSSTORAGEINDATABASE, KQ_CREATEGROUP, KQ_DELETEGROUP, KQ_ADDPLAYERINGROUP,
    KQ_REMOVEPLAYERFROMGROUP, KQ_EMPTYGROUP, KQ_SENDMESSAGETOSERVER, KQ_SENDMESSAGETOONEPLAYER,
    KQ_SENDMESSAGETOALLPLAYERS, KQ_SENDMESSAGETOALLPLAYERSWITHECHO, KQ_SENDMESSAGETOGROUP,
    KQ_FIXMYIDCALLBACK, KQ_FIXNEWPLAYERCALLBACK, KQ_FIXPLAYERLEFTCALLBACK, KQ_FIXNEWMASTERCALLBACK,
    KQ_FIXDISCONNECTIONCALLBACK, KQ_FIXPLAYERINFOSCALLBACK, KQ_FIXPERSONALCALLBACK, KQ_DELETEPERSONALCALLBACK,
    KQ_STARTSERVERSYNCHRONIZATION, KQ_STOPSERVERSYNCHRONIZATION, KQ_GETSERVERTIME,
    KQ_SETSYNCHRONIZATIONDELAY, KQ_STARTLODESTARINTERFACE, KQ_CLOSELODESTARINTERFACE, KQ_ISGAMEALLOWED,
    KQ_INFORMINTERFACEGAMEFINISHED,
    KQ_ENTRY_POINTS
};
extern const char* const g_a_szKQEntryNames[KQ_ENTRY_POINTS];
extern void* g_a_pfnKQEntryPoints[KQ_ENTRY_POINTS];

// The signatures our client library exports (sizes are 32-bit, so a whole
// service record fits one call).
namespace kq {
typedef int (*GetVersion)(char* szBuffer, int iSize);
typedef int (*Initialisation)(const char* szGame, void* hWindow);
typedef int (*NoArgument)();
typedef int (*Registration)(const char* szName);
typedef int (*EnumPlayers)(tdfnKQEnumPlayer pfnCallback);
typedef int (*GetPlayerData)(uint16_t uwId, int iSlot, void* p_vData, uint32_t* p_ulSize);
typedef int (*UpdatePlayerData)(uint16_t uwId, int iSlot, const void* p_vData, uint32_t ulSize);
typedef int (*DeletePlayerData)(uint16_t uwId, int iSlot);
typedef int (*SendToServer)(int iId, int iFlag, const void* p_vData, uint32_t ulSize);
typedef int (*SendToOne)(int iId, uint16_t uwPlayer, int iPriority, const void* p_vData, uint32_t ulSize);
typedef int (*SendToAll)(int iId, int iPriority, const void* p_vData, uint32_t ulSize);
typedef int (*FixCallback)(void* pfnCallback);
typedef int (*FixPersonal)(tdfnKQPersonal pfnCallback, int iMessageId);
typedef int (*GetServerTime)(uint32_t* p_ulTime, uint32_t* p_ulSecond);
typedef int (*SetDelay)(int iDelay, int* p_iOld);
typedef int (*IsGameAllowed)(char* szName, char* szDescription);
typedef int (*InformFinished)(const char* szText);
} // namespace kq

// ---- module state ------------------------------------------------------------

constexpr uint8_t k_ucKQInitialised = 0x10;
constexpr uint8_t k_ucKQConnected = 0x20;
constexpr uint8_t k_ucKQReportEnd = 0x04;
constexpr uint8_t k_ucKQMasterKnown = 0x02;
constexpr uint8_t k_ucKQStartTime = 0x01;
constexpr int k_iKQDescriptionSize = 1024;
constexpr int k_iKQVersionSize = 16;
constexpr int k_iKQPlayerEntries = 8;
constexpr uint16_t k_uwKQNoPlayer = 0xFFFF;
extern uint8_t g_ucKQState;
extern char g_szKQVersion[k_iKQVersionSize];
extern char g_szKQPlayerName[k_iNetNameSize];
extern char g_szKQGameDescription[k_iKQDescriptionSize];

struct tdstKQPlayerEntry {
    uint16_t uwId;
    char szName[k_iNetNameSize];
};
extern tdstKQPlayerEntry g_a_stKQPlayers[k_iKQPlayerEntries];

// ---- binding and life cycle --------------------------------------------------

int NetKQ_BindClientLibrary();
int NetKQ_UnbindClientLibrary();
int NetKQ_Initialise();
int NetKQ_Connect();
bool NetKQ_IsInitialised();
bool NetKQ_SetReportEnd(bool bOn);
bool NetKQ_IsMasterKnown();
int NetKQ_GetGameInfo(const char** p_szName, const char** p_szDescription);
uint8_t NetKQ_GetExpectedPlayers();
void NetKQ_ResetState();
// Starts the service's own interface (the window procedure's private message).
long KQ_StartLodestarInterface();
void NetKQ_UseTransport();
int NetKQ_RegisterTask();
int NetKQ_RegisterSyncHandlers();
int NetKQ_PumpTask(int32_t lUser);

// The client calls used outside the transport (0 when unbound).
int NetKQ_IsGameAllowed(char* szName, char* szDescription);
int NetKQ_ConnectGame();
int NetKQ_Register(const char* szName);
int NetKQ_StartServerSync();
int NetKQ_StopServerSync();
int NetKQ_InformGameFinished();
int NetKQ_SendToServer(int iId, const void* p_vData, uint32_t ulSize);

// The game description "%s %i %i %i %s": track name, mirrored, race kind,
// reversed, weather word. The track is looked up by full name, then by
// folder; -1 when neither knows it.
struct tdstKQGameDescription {
    char szTrack[64];
    int32_t lMirrored;
    int32_t lRaceKind;
    int32_t lReversed;
    char szWeather[16];
    int32_t lCatalogueIndex;
};
bool NetKQ_ParseDescription(const char* szDescription, tdstKQGameDescription* p_stOut);
// Makes the described (found) track the current one and sets its folders.
void NetKQ_UseDescriptionTrack(const tdstKQGameDescription* p_stGame);

// ---- the transport slots -----------------------------------------------------

int NetKQ_Open();
void NetKQ_ResetPlayers();
void NetKQ_ResetStart();
void NetKQ_PublishSession();
void NetKQ_OnRaceLeft();
void NetKQ_Leave();
void NetKQ_Shutdown();
void NetKQ_CloseToJoiners();
void NetKQ_OpenToJoiners();
void NetKQ_RefreshPlayers(uint16_t uwDrop);
uint16_t NetKQ_GetMyId();
void NetKQ_DropPlayer(uint16_t uwId);
void NetKQ_Pump();
bool NetKQ_IsMaster();
uint16_t NetKQ_GetPlayerCount();
int NetKQ_SyncStart();
int NetKQ_SendToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
int NetKQ_SendToOne(uint16_t uwId, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint8_t ucReplaceable);
int NetKQ_Receive(tdstNetGameMessage* p_stMsg);
bool NetKQ_GetPlayerInfo(uint16_t uwId, tdstNetGamePlayerInfo* p_stInfo);
void NetKQ_PublishMyInfo();

// ---- callbacks and the rest --------------------------------------------------

void NetKQ_OnEnumPlayer(uint16_t uwId, const char* szName);
void NetKQ_OnGameMessage(uint16_t uwSender, const void* p_vData, uint32_t ulSize);
void NetKQ_OnMyId(uint16_t uwId, uint16_t uwValue, uint8_t ucExpected);
void NetKQ_OnNewPlayer(uint16_t uwId, const char* szName);
void NetKQ_OnDisconnection();
void NetKQ_OnPlayerLeft(uint16_t uwId);
void NetKQ_OnNewMaster(uint16_t uwId);
void NetKQ_OnPlayerInfos(uint16_t uwId, const void* p_vData, uint32_t ulSize);
void NetKQ_OnSyncStart(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetKQ_OnSyncAck(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetKQ_OnSyncTime(tdstNetGameMessage* p_stMsg, int32_t lUser);
void NetKQ_SetPriorities();
int NetKQ_ListPlayers(uint16_t uwDrop);
bool NetKQ_FillMessage(tdstNetGameMessage* p_stMsg, uint16_t uwSender, const void* p_vData, uint32_t ulSize);
int NetKQ_GetServerTimeWithin(uint32_t* p_ulTime, uint32_t* p_ulSecond, uint32_t ulTimeOutMs);
int NetKQ_MasterSyncWait(uint32_t ulStart);

// Players' statistics (12 ints), kept per player index and moved with it.
struct tdstKQPlayerStats {
    int32_t a_lValues[12];
};
extern tdstKQPlayerStats g_a_stKQPlayerStats[k_iNetMaxPlayers];
