// netlib/netserlink.h — the serial link: the level-1 byte stream cut into
// 36-byte packets (start byte 0xA3, 16-bit sum), numbered, acknowledged,
// resent after a fixed interval and handed over in order through a reorder
// window. Pure logic: the serial ports and the modem run it on their lines.
#pragma once
#include <cstdint>
#include <mutex>

constexpr uint8_t NETL0_SERIAL_START = 0xA3;
constexpr uint32_t NETL0_SERIAL_PACKET = 36;
constexpr uint32_t NETL0_SERIAL_DATA = 30;
constexpr uint32_t NETL0_SERIAL_RING = 300;
constexpr uint8_t NETL0_SERIAL_NONE = 255;

enum : uint8_t {
    SERIAL_SLOT_FREE = 0,
    SERIAL_SLOT_FILLED = 1,
    SERIAL_SLOT_WRITTEN = 2,
    SERIAL_SLOT_RESEND = 3,
    SERIAL_SLOT_ACKED = 4,      // send window: acknowledged; acknowledgement list: sent
    SERIAL_SLOT_ACK_PENDING = 5,
};

struct tdstL0SerialSlot {
    uint32_t ulTime;
    uint8_t ucSequence;
    uint8_t ucState;
    uint8_t ucLength;
    uint8_t a_ucData[NETL0_SERIAL_DATA];
};

struct tdstL0SerialSlotList {
    tdstL0SerialSlot* p_stSlots;
    int32_t lSlotCount;
    uint32_t ulResendInterval;
};

struct tdstL0SerialReorderItem {
    uint8_t ucSequence;  // 255 free
    uint8_t ucLength;
    int32_t lNext;
    uint8_t a_ucData[32];
};

struct tdstL0SerialReorderWindow {
    int32_t lItemCount;
    uint8_t ucExpected;
    int32_t lHead;
    int32_t lRunCount;
    int32_t lFreeCount;
    int32_t lRunBytes;
    tdstL0SerialReorderItem* p_stItems;
};

struct tdstL0SerialByteRing {
    uint8_t a_ucData[NETL0_SERIAL_RING];
    uint32_t ulRead;
    uint32_t ulWrite;
    uint8_t* p_ucOverflow;
    uint32_t ulOverflowSize;
    uint32_t ulOverflowMoved;
};

// Link state of one port. The ring lock covers the ring and slot filling,
// the reorder lock the reorder window.
struct tdstL0SerialLink {
    tdstL0SerialSlotList stSendWindow;
    tdstL0SerialSlotList stAckList;
    uint8_t ucNextSequence;
    uint8_t a_ucPacket[NETL0_SERIAL_PACKET];
    tdstL0SerialByteRing stRing;
    tdstL0SerialReorderWindow stReorder;
    std::mutex mRing;
    std::mutex mReorder;
};

uint16_t uwL0PCWin95SerialPacketSum(const uint8_t* p_ucPacket);
uint8_t ucL0PCWin95SerialSeqNext(uint8_t a);
bool bL0PCWin95SerialSeqFollows(uint8_t a, uint8_t b);
bool bL0PCWin95SerialSeqBefore(uint8_t a, uint8_t b);
uint8_t ucL0PCWin95SerialSeqDistance(uint8_t a, uint8_t b);
// The packet in its 36 bytes: start, sum, sequence, acknowledged, length, data (zero past the length).
void vL0PCWin95SerialBuildPacket(uint8_t* p_ucPacket, uint8_t ucSequence, uint8_t ucAcked, uint8_t ucLength,
                                 const uint8_t* p_ucData);

void vL0PCWin95SerialRingReset(tdstL0SerialByteRing* r);  // releases a pending overflow
uint8_t eL0PCWin95SerialRingPut(tdstL0SerialByteRing* r, uint8_t* p_ucMessage, uint32_t ulSize);
int32_t lL0PCWin95SerialRingTake(tdstL0SerialByteRing* r, uint8_t* p_ucBuffer, uint32_t n);
uint32_t ulL0PCWin95SerialRingHeld(const tdstL0SerialByteRing* r);
uint32_t ulL0PCWin95SerialRingFree(const tdstL0SerialByteRing* r);

bool bL0PCWin95SerialReorderCreate(tdstL0SerialReorderWindow* w, int32_t lItems);
void vL0PCWin95SerialReorderRelease(tdstL0SerialReorderWindow* w);
uint8_t eL0PCWin95SerialReorderInsert(tdstL0SerialReorderWindow* w, uint8_t ucSequence, uint8_t ucLength,
                                      const uint8_t* p_ucData);
int32_t lL0PCWin95SerialReorderContiguous(const tdstL0SerialReorderWindow* w);
uint8_t eL0PCWin95SerialReorderRead(tdstL0SerialReorderWindow* w, uint8_t* p_ucBuffer, int32_t n);

bool bL0PCWin95SerialSlotListCreate(tdstL0SerialSlotList* l, int32_t lSlots, uint32_t ulResendInterval);
void vL0PCWin95SerialSlotListRelease(tdstL0SerialSlotList* l);
uint8_t ucL0PCWin95SerialChooseSendSlot(tdstL0SerialSlotList* l, uint32_t ulNow);
uint8_t ucL0PCWin95SerialChooseAck(tdstL0SerialSlotList* l);

// Whole link: windows, ring and reorder window allocated and empty; false
// (and nothing held) when memory runs out. Release gives everything back.
bool bL0PCWin95SerialLinkStart(tdstL0SerialLink* k, int32_t lWindow, uint32_t ulResendInterval, int32_t lReorderItems);
void vL0PCWin95SerialLinkRelease(tdstL0SerialLink* k);
uint32_t ulL0PCWin95SerialCableResend(uint32_t ulRate);  // 1,440,000 / rate + 10, truncated

// Fills one send slot from the ring (under the ring lock): the slot index,
// or 255; *p_bDrained when the ring was found empty.
uint8_t ucL0PCWin95SerialFillSendSlot(tdstL0SerialLink* k, uint32_t ulNow, bool* p_bDrained);
// Writer steps 2-5: true when a packet was built in the link's packet buffer.
bool bL0PCWin95SerialBuildNext(tdstL0SerialLink* k, uint32_t ulNow);
// One received, framed packet. Answers true when, after it, no send slot is
// outstanding (the all-acknowledged event).
bool bL0PCWin95SerialReceivePacket(tdstL0SerialLink* k, const uint8_t* p_ucPacket, uint32_t ulNow);
// Slots in states 1 to 3; a written slot whose resend is due.
int32_t lL0PCWin95SerialOutstanding(const tdstL0SerialLink* k);
bool bL0PCWin95SerialResendDue(const tdstL0SerialLink* k, uint32_t ulNow);
