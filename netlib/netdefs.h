// netlib/netdefs.h — the network library's status codes, request and player
// records and callback types, shared by every module of the library.
#pragma once
#include <cstdint>

// One status byte answered by every operation; 0 is success.
enum eNetLibStatus : uint8_t {
    NETLIB_OK = 0,
    NETLIB_TABLE_FULL = 1,
    NETLIB_JOIN_REFUSED = 4,
    NETLIB_JOIN_MISMATCH = 5,
    NETLIB_JOIN_BUSY = 6,
    NETLIB_NO = 7,
    NETLIB_WOULD_BLOCK = 8,
    NETLIB_EMPTY = 9,
    NETLIB_REFUSED = 10,
    NETLIB_ENUM_INCOMPLETE = 11,
    NETLIB_IS_SELF = 12,
    NETLIB_BAD_CHECKSUM = 13,
    NETLIB_TRUNCATED = 14,
    NETLIB_NOBODY = 15,
    NETLIB_NO_JOIN = 16,
    NETLIB_NO_MEMORY = 17,
    NETLIB_NOT_STARTED = 18,
    NETLIB_LIST_SHORT = 19,
    NETLIB_LIST_DONE = 20,
    NETLIB_JOIN_WAITING = 21,
    NETLIB_NO_MEMORY_SEND = 22,
    NETLIB_IN_SESSION = 24,
    NETLIB_NOT_HANDLED = 25,
    NETLIB_TIMEOUT = 28,
    NETLIB_JOIN_EXPIRED = 29,
    NETLIB_JOIN_VALID = 30,
    NETLIB_NO_CLOCK = 31,
    NETLIB_YES = 32,
    NETLIB_FAILED = 33,
    NETLIB_UNKNOWN_ORIGIN = 34,
    NETLIB_UNKNOWN_PLAYER = 35,
    NETLIB_UNKNOWN_DEST = 36,
    NETLIB_NOT_ROUTED = 37,
    NETLIB_NO_SESSION = 38,
    NETLIB_ALREADY_ROUTED = 39,
    NETLIB_NO_TRANSPORT = 40,
    NETLIB_ROUTES_FULL = 42,
    NETLIB_ROUTE_SET_EXISTS = 44,
    NETLIB_INCOMPLETE = 45,
    NETLIB_BUSY = 46,
    NETLIB_CONNECTION_LOST = 47,
    NETLIB_CHANNEL_CLOSED = 49,
    NETLIB_BAD_CHANNEL = 50,
    NETLIB_CHANNEL_UNKNOWN = 51,
    NETLIB_BAD_PORT = 52,
    NETLIB_PORT_UNAVAILABLE = 53,
    NETLIB_PORT_SETUP_FAILED = 54,
    NETLIB_SOCKET_ERROR = 58,
    NETLIB_NOT_READY = 59,
    NETLIB_ADDRESS_IN_USE = 60,
    NETLIB_SELECT_FAILED = 61,
    NETLIB_NETWORK_DOWN = 62,
    NETLIB_PARTIAL_SEND = 63,
    NETLIB_TAPI_FAILED = 72,
    NETLIB_BARRIER_WAITING = 73,
    NETLIB_BARRIER_COMPLETE = 74,
    NETLIB_BARRIER_OPEN = 75,
    NETLIB_BARRIER_MISSING = 76,
};

constexpr uint8_t NETLIB_ALL_PLAYERS = 254;   // destination: everybody; filter: any sender
constexpr uint8_t NETLIB_NO_PLAYER = 255;     // nobody, or a free slot

typedef void (*tdfnNetEndCallback)(uint8_t ucDestination, uint8_t ucTag, uint8_t ucReason, uint32_t ulUser);

struct tdstNetSendRequest {
    uint8_t ucDestination;
    int32_t lWaitTime;          // 0: return after queueing
    const void* p_vData;
    uint16_t uwSize;
    uint16_t uwPriority;
    uint16_t uwClass;
    uint16_t uwReplaceable;
    uint8_t ucReliability;      // 1 reliable, anything else sent once
    int32_t lGiveUpTime;
    int32_t lResendInterval;    // 0: never resent
    uint8_t ucTag;
    uint32_t ulUserValue;
    tdfnNetEndCallback pfnEnd;  // reason 0 given up, 2 acknowledged
};

struct tdstNetReceiveRequest {
    uint8_t ucSender;           // in: filter (254 any); out: the source
    uint32_t ulCapacity;        // in: buffer size; out: bytes copied
    uint32_t ulMessageSize;     // out: payload size
    void* p_vBuffer;            // may be null
    uint32_t ulWaitTime;        // 0: do not wait
    uint8_t ucTake;             // 1 remove, 0 peek
};

typedef uint8_t (*tdfnNetWaitTest)(uint32_t ulUser);
struct tdstNetWaitRequest {
    uint32_t ulTimeOut;
    tdfnNetWaitTest pfnTest;
    uint32_t ulUserValue;
    uint8_t ucContinue;
};

typedef uint8_t (*tdfnNetForEach)(uint8_t ucPlayer, int32_t lUser);
struct tdstNetForEachRequest {
    tdfnNetForEach pfnFunction;
    int32_t lUserValue;
    uint8_t ucContinue;
    uint8_t ucWithSelf;
};

struct tdstNetPlayer {
    uint8_t ucId;                 // 255 free
    uint8_t* p_ucData;            // owned
    uint8_t ucDataSize;
    uint8_t ucByteOrder;
    uint16_t uwKind;
    char* szDescription;          // owned, key='value' pairs
    uint16_t uwAdded;
    uint8_t ucAddressable;
    uint8_t* p_ucExchange;        // owned
    uint8_t ucExchangeSize;
};

struct tdstNetSession {
    uint8_t ucId;                 // 255 free
    tdstNetPlayer* p_stPlayers;   // max-players entries
    uint8_t* p_ucData;            // owned
    uint16_t uwMaxPlayers;
    uint16_t uwPlayerCount;
    int16_t wReserved;            // always -1
    uint8_t ucDataSize;
    uint8_t ucPlayerDataLimit;
};

typedef uint32_t (*tdfnNetClock)();
typedef uint32_t (*tdfnNetRandom)();
typedef void (*tdfnNetCopy)(void* p_vDest, const void* p_vSrc, uint32_t ulCount);
typedef void (*tdfnNetPlayerRemoved)(uint8_t ucPlayer, uint8_t ucReason);
typedef uint8_t (*tdfnNetSessionFilter)(const tdstNetSession* p_stSession);
typedef uint8_t (*tdfnNetJoinRequest)(const tdstNetPlayer* p_stCandidate, int32_t* p_lReason);
typedef void (*tdfnNetJoinHook)(tdstNetPlayer* p_stPlayer);
