// netlib/netheader.h — the 12-byte level-1 header in front of every message:
// field access, the two checksums, the byte-order bits and the message types.
#pragma once
#include <cstddef>
#include <cstdint>

#include "byteio.h"

constexpr size_t NETL1_HEADER_SIZE = 12;

enum : uint8_t {
    NETL1_TYPE_USER0 = 0,
    NETL1_TYPE_USER = 1,
    NETL1_TYPE_ENUM_REQUEST = 3,
    NETL1_TYPE_UNKNOWN_SENDER = 4,
    NETL1_TYPE_UNKNOWN_DEST = 5,
    NETL1_TYPE_BOUNCED = 6,
    NETL1_TYPE_SESSION_DESC = 7,
    NETL1_TYPE_JOIN_REQUEST = 8,
    NETL1_TYPE_JOIN_CANCEL = 9,
    NETL1_TYPE_JOIN_CONFIRM = 10,
    NETL1_TYPE_JOIN_ACCEPTED = 11,
    NETL1_TYPE_MEMBER_LIST = 12,
    NETL1_TYPE_JOIN_REFUSED = 13,
    NETL1_TYPE_NOT_ADDRESSEE = 14,
    NETL1_TYPE_JOIN_BUSY = 15,
    NETL1_TYPE_LEAVE = 16,
    NETL1_TYPE_PLAYER_DATA = 17,
    NETL1_TYPE_SESSION_DATA = 18,
    NETL1_TYPE_TIME_PROBE = 19,
    NETL1_TYPE_TIME_ANSWER = 20,
    NETL1_TYPE_REMOVE_PLAYER = 21,
    NETL1_TYPE_ACK = 25,
    NETL1_TYPE_TABLE_SIZE = 26,
    NETL1_TYPE_SYS_ANNOUNCE = 27,
    NETL1_TYPE_SYS_CHANNEL = 28,
    NETL1_TYPE_SYS_UNGROUP = 29,
    NETL1_TYPE_BARRIER = 30,
    NETL1_TYPE_INVALID = 31,
};

// Offsets of the header fields.
enum : size_t {
    NETL1_OFS_CHECKSUM = 0,
    NETL1_OFS_SIZE = 4,
    NETL1_OFS_SESSION = 6,
    NETL1_OFS_SOURCE = 7,
    NETL1_OFS_DEST = 8,
    NETL1_OFS_TAG = 9,
    NETL1_OFS_FLAGS = 10,
};

inline uint32_t NetMsg_ulChecksum(const uint8_t* m) { return fn_ulGetU32(m, NETL1_OFS_CHECKSUM); }
inline uint16_t NetMsg_uwSize(const uint8_t* m) { return fn_uwGetU16(m, NETL1_OFS_SIZE); }
inline uint8_t NetMsg_ucSession(const uint8_t* m) { return m[NETL1_OFS_SESSION]; }
inline uint8_t NetMsg_ucSource(const uint8_t* m) { return m[NETL1_OFS_SOURCE]; }
inline uint8_t NetMsg_ucDest(const uint8_t* m) { return m[NETL1_OFS_DEST]; }
inline uint8_t NetMsg_ucTag(const uint8_t* m) { return m[NETL1_OFS_TAG]; }
inline uint16_t NetMsg_uwFlags(const uint8_t* m) { return fn_uwGetU16(m, NETL1_OFS_FLAGS); }
inline uint8_t NetMsg_ucPriority(const uint8_t* m) { return NetMsg_uwFlags(m) & 15; }
inline uint8_t NetMsg_ucClass(const uint8_t* m) { return (NetMsg_uwFlags(m) >> 4) & 15; }
inline uint8_t NetMsg_ucReplaceable(const uint8_t* m) { return (NetMsg_uwFlags(m) >> 8) & 1; }
inline uint8_t NetMsg_ucType(const uint8_t* m) { return (NetMsg_uwFlags(m) >> 9) & 31; }
inline uint8_t NetMsg_ucSenderOrder(const uint8_t* m) { return (NetMsg_uwFlags(m) >> 14) & 1; }
inline uint8_t NetMsg_ucOriginOrder(const uint8_t* m) { return (NetMsg_uwFlags(m) >> 15) & 1; }
inline uint8_t* NetMsg_pPayload(uint8_t* m) { return m + NETL1_HEADER_SIZE; }
inline const uint8_t* NetMsg_pPayload(const uint8_t* m) { return m + NETL1_HEADER_SIZE; }
inline size_t NetMsg_ulTotal(const uint8_t* m) { return NETL1_HEADER_SIZE + NetMsg_uwSize(m); }

inline void NetMsg_vSetSize(uint8_t* m, uint16_t v) { fn_vPutU16(m, NETL1_OFS_SIZE, v); }
inline void NetMsg_vSetSource(uint8_t* m, uint8_t v) { m[NETL1_OFS_SOURCE] = v; }
inline void NetMsg_vSetDest(uint8_t* m, uint8_t v) { m[NETL1_OFS_DEST] = v; }
inline void NetMsg_vSetTag(uint8_t* m, uint8_t v) { m[NETL1_OFS_TAG] = v; }
inline void NetMsg_vSetFlags(uint8_t* m, uint16_t v) { fn_vPutU16(m, NETL1_OFS_FLAGS, v); }
void NetMsg_vSetType(uint8_t* m, uint8_t ucType);
// Priority, class and replaceable bit together (what every sender sets).
void NetMsg_vSetUrgency(uint8_t* m, uint8_t ucPriority, uint8_t ucClass, uint8_t ucReplaceable);

// A new message block of 12 + payload bytes from the library's memory:
// type, size, destination and urgency set, source = local id, tag 255,
// payload zeroed. Null when memory is exhausted.
uint8_t* NetMsg_pNew(uint8_t ucType, uint16_t uwPayload, uint8_t ucDest, uint8_t ucPriority,
                     uint8_t ucClass = 0, uint8_t ucReplaceable = 0);
// A copy of a whole message from the library's memory, or null.
uint8_t* NetMsg_pCopy(const uint8_t* m);

void NetLib_vFinishHeader(uint8_t* m);
uint8_t NetLib_bCheckHeader(const uint8_t* m);   // 0, or 13 on a payload sum mismatch
void NetLib_vSwapHeader(uint8_t* m);
uint16_t NetLib_uwHeaderSum(const uint8_t* m);
uint16_t NetLib_uwPayloadSum(const uint8_t* m);
// What every receive path checks before level 1 sees a message: the sender's
// byte order (swapping when it differs) and the header sum. False: drop it.
bool NetLib_bAcceptReceivedHeader(uint8_t* m);
