// multiplayer/netmsg.h — game messages: the record and its wire form, the
// builders, the handler table and dispatch, reliable sends with their
// pending copies, and the scheduler of periodic tasks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tarray.h"

// Result codes of the protocol.
constexpr int k_iNetOk = 0;
constexpr int k_iNetNotDone = 0x8001;
constexpr int k_iNetNoTable = 0x8002;
constexpr int k_iNetBadArgument = 0x8003;
constexpr int k_iNetNothingToRun = 0x8005;
constexpr int k_iNetFailed = 0x8006;

// Context bits of handlers and tasks.
constexpr uint16_t k_uwNetCtxMenus = 1;
constexpr uint16_t k_uwNetCtxRace = 4;
constexpr uint16_t k_uwNetCtxRaceFrame = 16;
constexpr uint16_t k_uwNetCtxAll = 239;

// Id byte bits.
constexpr uint8_t k_ucNetIdMask = 0x3F;
constexpr uint8_t k_ucNetReliableBit = 0x40;
constexpr uint8_t k_ucNetAckBit = 0x80;

enum eNetMessageId : uint8_t {
    NETMSG_ALIVE = 1,
    NETMSG_CHEAT = 2,
    NETMSG_READYLIST = 3,
    NETMSG_ENDSESSION = 4,
    NETMSG_CHAT = 5,
    NETMSG_CARTUNING = 6,
    NETMSG_RACESETTINGS = 8,
    NETMSG_CARCHOICE = 9,
    NETMSG_READY = 10,
    NETMSG_NOTREADY = 11,
    NETMSG_STARTRACE = 12,
    NETMSG_JOINED = 13,
    NETMSG_STARTREQUEST = 14,
    NETMSG_STARTREPLY = 15,
    NETMSG_CARSTATE = 16,
    NETMSG_VERSION = 17,
    NETMSG_ENDRACE = 18,
    NETMSG_RESTARTRACE = 19,
    NETMSG_SYNCSTART = 20,
    NETMSG_SYNCACK = 21,
    NETMSG_SYNCTIME = 22,
    NETMSG_SYNCTIMEACK = 23,
    NETMSG_LEFTRACE = 24,
    NETMSG_EVCHECKPOINT = 25,
    NETMSG_EVRADAR = 26,
    NETMSG_EVDAMAGE = 27,
    NETMSG_EVAUTOPILOT = 28,
    NETMSG_STARTWAIT = 29,
    NETMSG_LOBBYDATA = 30,
    NETMSG_OPPONENTS = 31,
};

constexpr uint16_t k_uwNetPayloadMax = 512;
constexpr uint16_t k_uwNetHeaderSize = 5;        // time stamp, id byte
constexpr uint16_t k_uwNetNetLibPayloadMax = 507; // what NetLib carries in one 512-byte message
constexpr uint16_t k_uwNetWireMax = k_uwNetHeaderSize + k_uwNetPayloadMax;
constexpr uint16_t k_uwNetTagSize = 4;

struct tdstNetGameMessage {
    int32_t lTimeStamp;
    uint8_t ucId;
    uint8_t a_ucPayload[k_uwNetPayloadMax];
    uint16_t uwPeer;
    uint16_t uwLength;
    int32_t lReceiveTime;
};

extern tdstNetGameMessage g_stNetSendMessage;
// The payload bound of the active transport (512, or 507 on NetLib).
extern uint16_t g_uwNetPayloadLimit;

int NetMsg_Build(tdstNetGameMessage* p_stMsg, uint8_t ucId, const void* p_vPayload, uint16_t uwLength,
                 int32_t lTimeStamp);
// Appends within the transport's payload bound; what does not fit is cut.
int NetMsg_Append(tdstNetGameMessage* p_stMsg, const void* p_vBytes, uint16_t uwCount);
int NetMsg_Clear(tdstNetGameMessage* p_stMsg);
// Wire form: 4-byte time stamp, id byte, payload. Encode returns the size.
size_t NetMsg_Encode(const tdstNetGameMessage* p_stMsg, uint8_t* p_ucWire, size_t ulCapacity);
// False for fewer than 5 bytes or a payload beyond 512.
bool NetMsg_Decode(tdstNetGameMessage* p_stMsg, const uint8_t* p_ucWire, size_t ulSize);

// Handlers.
typedef void (*tdfnNetHandler)(tdstNetGameMessage* p_stMsg, int32_t lUser);
struct tdstNetGameHandler {
    void* p_vOwned;
    uint16_t uwId;
    int32_t lUser;
    tdfnNetHandler pfnHandler;
    uint16_t uwMask;
    void (*pfnRelease)(tdstNetGameHandler* p_stSelf);
};
constexpr int k_iNetHandlerSlots = 32;
struct tdstNetGameHandlerTable {
    tdstNetGameHandler* a_pSlots[k_iNetHandlerSlots];
    int (*pfnRegister)(tdstNetGameHandlerTable* p_stTable, uint16_t uwId, tdfnNetHandler pfnHandler,
                       uint16_t uwMask, int32_t lUser);
    int (*pfnUnregister)(tdstNetGameHandlerTable* p_stTable, uint16_t uwId);
};
tdstNetGameHandlerTable* NetMsg_CreateHandlerTable();
tdstNetGameHandlerTable* NetMsg_InitHandlerTable(tdstNetGameHandlerTable* p_stTable);
tdstNetGameHandler* NetMsg_CreateHandler();
tdstNetGameHandler* NetMsg_InitHandler(tdstNetGameHandler* p_stHandler);
int NetMsg_RegisterHandler(tdstNetGameHandlerTable* p_stTable, uint16_t uwId, tdfnNetHandler pfnHandler,
                           uint16_t uwMask, int32_t lUser);
int NetMsg_UnregisterHandler(tdstNetGameHandlerTable* p_stTable, uint16_t uwId);
void NetMsg_DestroyHandlerTable();
tdstNetGameHandlerTable* NetMsg_GetHandlerTable();
int NetGame_Dispatch(tdstNetGameMessage* p_stMsg);

// Reliable sends.
struct tdstNetGamePending;
typedef uint8_t (*tdfnNetAckCallback)(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser,
                                      tdstNetGameMessage* p_stAck);
struct tdstNetGamePending {
    uint8_t ucId;
    uint32_t ulFirstSend;
    uint8_t* p_ucPayload;
    uint16_t uwLength;
    uint16_t uwDestination;
    uint8_t ucPriority;
    uint32_t ulLastSend;
    uint32_t ulPeriod;
    uint32_t ulTimeOut;
    uint32_t ulSerial;
    tdfnNetAckCallback pfnCallback;
    int32_t lUser;
};
constexpr int k_iNetMaxPlayers = 8;
extern TArray* g_a_pNetPendingLists[k_iNetMaxPlayers];
extern uint32_t g_ulNetReliableSerial;

constexpr uint8_t k_ucNetAckDrop = 0;
constexpr uint8_t k_ucNetAckResendNow = 1;
constexpr uint8_t k_ucNetAckKeep = 2;

void NetMsg_CreatePendingLists();
void NetMsg_FreeAllPending();
void NetMsg_DeletePendingLists();
// Moves the lists with their players when the id table is re-sorted: entry
// i of the new order names the old index (or -1 for a new player).
void NetMsg_ReorderPendingLists(const int a_iOldIndex[k_iNetMaxPlayers]);
int NetMsg_SendReliable(uint16_t uwDest, tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint32_t ulTimeOut,
                        uint32_t ulPeriod, tdfnNetAckCallback pfnCallback, int32_t lUser);
int NetMsg_SendReliableToAll(tdstNetGameMessage* p_stMsg, uint8_t ucPriority, uint32_t ulTimeOut, uint32_t ulPeriod,
                             tdfnNetAckCallback pfnCallback, int32_t lUser);
tdstNetGamePending* NetMsg_AddPending(int iIndex, const tdstNetGameMessage* p_stMsg, uint8_t ucPriority,
                                      uint16_t uwDest, uint32_t ulTimeOut, uint32_t ulPeriod,
                                      tdfnNetAckCallback pfnCallback, int32_t lUser);
void NetMsg_ServicePending();
int NetMsg_Resend(tdstNetGamePending* p_stCopy);
int NetMsg_SendAck(tdstNetGameMessage* p_stMsg);
int NetMsg_OnAck(tdstNetGameMessage* p_stAck);
uint32_t NetMsg_ReadSerial(const tdstNetGameMessage* p_stMsg);
uint32_t NetMsg_PopTag(tdstNetGameMessage* p_stMsg);
int NetMsg_AppendU32(tdstNetGameMessage* p_stMsg, uint32_t ulValue);
uint32_t NetMsg_MakeTag(uint32_t ulSerial, uint8_t ucPriority);

uint8_t NetMsg_AckResend(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser, tdstNetGameMessage* p_stAck);
uint8_t NetMsg_AckDrop(uint8_t ucKind, tdstNetGamePending* p_stCopy, int32_t lUser, tdstNetGameMessage* p_stAck);

// Scheduler.
typedef int (*tdfnNetTask)(int32_t lUser);
struct tdstNetGameTask {
    tdfnNetTask pfnTask;
    int32_t lPriority;
    int32_t lUser;
};
constexpr int k_iNetContextLists = 5;
struct tdstNetGameScheduler {
    uint16_t uwContext;
    TArray* a_pLists[k_iNetContextLists];   // bits 1, 2, 4, 8, 16
    TArray* p_stAllTasks;
    TArray* p_stListOfLists;
    int (*pfnRun)(tdstNetGameScheduler* p_stSelf);
    int (*pfnAdd)(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask, int32_t lPriority,
                  int32_t lUser);
    int (*pfnRemove)(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask);
};
tdstNetGameScheduler* NetMsg_CreateScheduler();
tdstNetGameScheduler* NetMsg_InitScheduler(tdstNetGameScheduler* p_stScheduler);
tdstNetGameScheduler* NetMsg_GetScheduler();
void NetMsg_DestroyScheduler();
int NetMsg_SchedulerAdd(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask, int32_t lPriority,
                        int32_t lUser);
int NetMsg_SchedulerRemove(tdstNetGameScheduler* p_stSelf, tdfnNetTask pfnTask, uint16_t uwMask);
int NetMsg_SchedulerRun(tdstNetGameScheduler* p_stSelf);
tdstNetGameTask* NetMsg_FindTask(TArray* p_stList, tdfnNetTask pfnTask);

// The window's receive timer: reads NetLib into the buffered receiver while
// it runs, else does nothing (messages are taken in by the receive task).
void NetMsg_ReceiveTimer();

// The buffered receiver, which the game never starts: NetLib read on the
// window thread into a receive buffer (only the newest car state of each
// sender kept), swapped to the game thread and dispatched there. Records
// beyond 255 or beyond the 102,400-byte buffer are dropped.
void NetMsg_StartReceiver();
void NetMsg_StopReceiver();
void NetMsg_FreeReceiver();
bool NetMsg_AppendReceived(int32_t lTime, uint16_t uwSender, const uint8_t* p_ucWire, uint32_t ulSize);
void NetMsg_TakeReceived();
int NetMsg_DispatchReceived();
