// netlib/netserlink.cpp — serial link protocol logic.
#include "netserlink.h"

#include <cstring>

#include "netdefs.h"
#include "netmem.h"

// Turns outgoing messages into numbered packets and incoming packets back into an ordered byte
// stream, without touching a port itself. Outgoing bytes pass from the ring through
// lL0PCWin95SerialRingTake into a send slot, and bL0PCWin95SerialBuildNext puts the chosen slot,
// plus one due acknowledgement, into the link's packet buffer. Incoming packets go through
// bL0PCWin95SerialReceivePacket, which stores the data in the reorder window, queues an
// acknowledgement and retires the send slot that the packet acknowledges. A link must be started
// before any of this. The ring and the reorder window have their own locks, while the two slot
// lists have none.
uint16_t uwL0PCWin95SerialPacketSum(const uint8_t* p)
{
    uint32_t s = 0;
    // Starts after the start byte and the two sum bytes, so the sum never covers itself. The 33
    // bytes add up to at most 33 * 255 = 8415, which fits 16 bits.
    for (uint32_t i = 3; i < NETL0_SERIAL_PACKET; ++i) s += p[i];
    return uint16_t(s);
}

// Numbers run from 0 to 254, because 255 (NETL0_SERIAL_NONE) means "no packet": 254 is followed by
// 0.
uint8_t ucL0PCWin95SerialSeqNext(uint8_t a) { return a >= 254 ? 0 : uint8_t(a + 1); }
bool bL0PCWin95SerialSeqFollows(uint8_t a, uint8_t b) { return b == ucL0PCWin95SerialSeqNext(a); }
// Half-range comparison, so order survives the wrap: 250 is before 5 because uint8_t(5 - 250) is
// 11, while 5 is not before 250 because the difference is 245. It only holds while the compared
// numbers lie close together.
bool bL0PCWin95SerialSeqBefore(uint8_t a, uint8_t b) { return a != b && uint8_t(b - a) < 128; }
// Counts the steps forward from b to a. After a wrap one step is taken off for the unused value
// 255: from 253 to 2 gives uint8_t(2 - 253 - 1) = 4, namely 254, 0, 1, 2.
uint8_t ucL0PCWin95SerialSeqDistance(uint8_t a, uint8_t b) { return a < b ? uint8_t(a - b - 1) : uint8_t(a - b); }

void vL0PCWin95SerialBuildPacket(uint8_t* p, uint8_t ucSequence, uint8_t ucAcked, uint8_t ucLength,
                                 const uint8_t* p_ucData)
{
    // Clearing first gives the unused tail a fixed value, which matters because the sum runs over
    // all 36 bytes whatever the length.
    std::memset(p, 0, NETL0_SERIAL_PACKET);
    p[0] = NETL0_SERIAL_START;
    p[3] = ucSequence;
    p[4] = ucAcked;
    p[5] = ucLength;
    // There is no length check here: the caller keeps ucLength within 30, as 6 header bytes plus
    // 30 fill the packet exactly.
    if (p_ucData && ucLength) std::memcpy(p + 6, p_ucData, ucLength);
    uint16_t s = uwL0PCWin95SerialPacketSum(p);
    // The sum goes in low byte first, and only now, since it depends on every field written above.
    p[1] = uint8_t(s);
    p[2] = uint8_t(s >> 8);
}

// ---- Byte ring ----------------------------------------------------------

uint32_t ulL0PCWin95SerialRingHeld(const tdstL0SerialByteRing* r)
{
    // Adding the ring size before subtracting keeps the unsigned value from going below zero when
    // the write index has wrapped. With read 10 and write 5 it gives 295.
    return (r->ulWrite + NETL0_SERIAL_RING - r->ulRead) % NETL0_SERIAL_RING;
}
uint32_t ulL0PCWin95SerialRingFree(const tdstL0SerialByteRing* r)
{
    // One byte always stays unused, so equal indices can only mean an empty ring. Held plus free
    // is therefore 299: read 10 and write 5 leave 4 free.
    return (r->ulRead + NETL0_SERIAL_RING - 1 - r->ulWrite) % NETL0_SERIAL_RING;
}

void vL0PCWin95SerialRingReset(tdstL0SerialByteRing* r)
{
    NetLib_vFree(r->p_ucOverflow);
    std::memset(r, 0, sizeof *r);
}

namespace {
void fn_vRingCopyIn(tdstL0SerialByteRing* r, const uint8_t* p, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        r->a_ucData[r->ulWrite] = p[i];
        r->ulWrite = (r->ulWrite + 1) % NETL0_SERIAL_RING;
    }
}
}  // namespace

// Returns 0 when the whole message was copied and m stays with the caller, 1 when the ring has
// taken over m, and 2 when nothing was accepted. In case 1 the buffer is later released with
// NetLib_vFree, so m must come from the matching allocator and the caller must not free or reuse
// it.
uint8_t eL0PCWin95SerialRingPut(tdstL0SerialByteRing* r, uint8_t* m, uint32_t n)
{
    // While a long message is still draining, new ones are refused; otherwise their bytes would
    // land in the middle of it.
    if (r->p_ucOverflow) return 2;
    uint32_t ulFree = ulL0PCWin95SerialRingFree(r);
    if (n <= NETL0_SERIAL_RING - 1) {
        if (ulFree < n) return 2;
        fn_vRingCopyIn(r, m, n);
        return 0;
    }
    // A message over 299 bytes can never fit at once, so the ring is filled and the rest is
    // fetched from m later. For 500 bytes and an empty ring, 299 are copied and 201 wait.
    fn_vRingCopyIn(r, m, ulFree);
    r->p_ucOverflow = m;
    r->ulOverflowSize = n;
    r->ulOverflowMoved = ulFree;
    return 1;
}

// Copies up to n bytes and returns how many, or -1 when there are none, so a short count is normal
// at the end of the data.
int32_t lL0PCWin95SerialRingTake(tdstL0SerialByteRing* r, uint8_t* p, uint32_t n)
{
    // The pending message refills the ring only when the ring cannot satisfy the request. In the
    // 500-byte case, nine takes of 30 leave 29 bytes held; the tenth moves the remaining 201 in
    // and frees the message.
    if (ulL0PCWin95SerialRingHeld(r) < n && r->p_ucOverflow) {
        uint32_t ulLeft = r->ulOverflowSize - r->ulOverflowMoved;
        uint32_t ulMove = ulLeft < ulL0PCWin95SerialRingFree(r) ? ulLeft : ulL0PCWin95SerialRingFree(r);
        fn_vRingCopyIn(r, r->p_ucOverflow + r->ulOverflowMoved, ulMove);
        r->ulOverflowMoved += ulMove;
        if (r->ulOverflowMoved == r->ulOverflowSize) {
            NetLib_vFree(r->p_ucOverflow);
            r->p_ucOverflow = nullptr;
            r->ulOverflowSize = r->ulOverflowMoved = 0;
        }
    }
    uint32_t ulHeld = ulL0PCWin95SerialRingHeld(r);
    uint32_t k = n < ulHeld ? n : ulHeld;
    if (k == 0) return -1;
    for (uint32_t i = 0; i < k; ++i) {
        p[i] = r->a_ucData[r->ulRead];
        r->ulRead = (r->ulRead + 1) % NETL0_SERIAL_RING;
    }
    return int32_t(k);
}

// ---- Reorder window -----------------------------------------------------

bool bL0PCWin95SerialReorderCreate(tdstL0SerialReorderWindow* w, int32_t lItems)
{
    *w = tdstL0SerialReorderWindow{};
    // Index 0 is a valid item, so the cleared structure needs -1 as its empty-list mark.
    w->lHead = -1;
    w->p_stItems = static_cast<tdstL0SerialReorderItem*>(NetLib_pAlloc(sizeof(tdstL0SerialReorderItem) * size_t(lItems)));
    if (!w->p_stItems) return false;
    for (int32_t i = 0; i < lItems; ++i) w->p_stItems[i] = tdstL0SerialReorderItem{NETL0_SERIAL_NONE, 0, -1, {}};
    w->lItemCount = lItems;
    w->lFreeCount = lItems;
    return true;
}

void vL0PCWin95SerialReorderRelease(tdstL0SerialReorderWindow* w)
{
    NetLib_vFree(w->p_stItems);
    w->p_stItems = nullptr;
    w->lItemCount = 0;
    w->lFreeCount = 0;
    w->lHead = -1;
}

namespace {
// Claims an unused item and copies the data in, but leaves it unlinked: the caller must hook it
// into the list. The caller also has to have checked n, as the item holds 32 bytes.
int32_t fn_lTakeItem(tdstL0SerialReorderWindow* w, uint8_t a, uint8_t n, const uint8_t* p)
{
    if (w->lFreeCount <= 0) return -1;
    for (int32_t i = 0; i < w->lItemCount; ++i) {
        tdstL0SerialReorderItem& it = w->p_stItems[i];
        if (it.ucSequence != NETL0_SERIAL_NONE) continue;
        it.ucSequence = a;
        it.ucLength = n;
        it.lNext = -1;
        std::memcpy(it.a_ucData, p, n);
        --w->lFreeCount;
        return i;
    }
    return -1;
}

void fn_vFreeItem(tdstL0SerialReorderWindow* w, int32_t i)
{
    w->p_stItems[i].ucSequence = NETL0_SERIAL_NONE;
    w->p_stItems[i].lNext = -1;
    ++w->lFreeCount;
}
}  // namespace

// Keeps the list sorted by sequence and lRunCount and lRunBytes equal to the unbroken run that
// starts at the head. Returns 0 when the packet is stored or already known, and 1 when it is
// refused and has to come again.
uint8_t eL0PCWin95SerialReorderInsert(tdstL0SerialReorderWindow* w, uint8_t a, uint8_t n, const uint8_t* p)
{
    if (n > NETL0_SERIAL_DATA || a == NETL0_SERIAL_NONE) return 1;
    // Data already read counts as success, so the receiver acknowledges it again in case the first
    // acknowledgement was lost.
    if (bL0PCWin95SerialSeqBefore(a, w->ucExpected)) return 0;
    tdstL0SerialReorderItem* t = w->p_stItems;
    if (w->lHead < 0) {
        // A first packet too far ahead is refused, because the missing ones before it will need
        // items too: with 8 free items, 15 ahead of ucExpected is too far.
        if (int8_t(a - w->ucExpected) > w->lFreeCount) return 1;
        int32_t i = fn_lTakeItem(w, a, n, p);
        if (i < 0) return 1;
        w->lHead = i;
        w->lRunCount = 1;
        w->lRunBytes = n;
        return 0;
    }
    // Counts the numbers missing between the head and the new packet, as each of them will need an
    // item of its own later.
    uint8_t ucGaps = 0;
    int32_t lPrev = -1, lCur = w->lHead;
    while (lCur >= 0 && bL0PCWin95SerialSeqBefore(t[lCur].ucSequence, a)) {
        if (lPrev >= 0 && !bL0PCWin95SerialSeqFollows(t[lPrev].ucSequence, t[lCur].ucSequence))
            ucGaps = uint8_t(ucGaps + ucL0PCWin95SerialSeqDistance(t[lCur].ucSequence, t[lPrev].ucSequence) - 1);
        lPrev = lCur;
        lCur = t[lCur].lNext;
    }
    if (lPrev >= 0) {
        // Refuses the packet unless an item remains for every missing number before it. With 5
        // expected, head 7 and new packet 10, the numbers 5, 6, 8 and 9 are missing, so at least 5
        // free items are needed: four for them and one for this packet.
        ucGaps = uint8_t(ucGaps + ucL0PCWin95SerialSeqDistance(a, t[lPrev].ucSequence) - 1);
        if (int32_t(ucGaps) + ucL0PCWin95SerialSeqDistance(t[w->lHead].ucSequence, w->ucExpected) >= w->lFreeCount)
            return 1;
    }
    if (lCur < 0) {
        int32_t i = fn_lTakeItem(w, a, n, p);
        if (i < 0) return 1;
        t[lPrev].lNext = i;
        if (ucGaps == 0) {
            ++w->lRunCount;
            w->lRunBytes += n;
        }
        return 0;
    }
    // A duplicate of a stored packet succeeds without using an item or changing the run.
    if (t[lCur].ucSequence == a) return 0;
    if (lPrev < 0) {
        int32_t i = fn_lTakeItem(w, a, n, p);
        if (i < 0) return 1;
        t[i].lNext = w->lHead;
        // The new head either lengthens the old run at the front or, with a gap behind it, becomes
        // a run of one.
        bool bJoins = bL0PCWin95SerialSeqFollows(a, t[w->lHead].ucSequence);
        w->lHead = i;
        if (bJoins) {
            ++w->lRunCount;
            w->lRunBytes += n;
        } else {
            w->lRunCount = 1;
            w->lRunBytes = n;
        }
        return 0;
    }
    int32_t i = fn_lTakeItem(w, a, n, p);
    if (i < 0) return 1;
    t[lPrev].lNext = i;
    t[i].lNext = lCur;
    // With no gap before it, the packet extends the run and may connect it to items stored
    // earlier. If 5, 6, 8 and 9 are held, the run is 2; inserting 7 makes it 3 and the loop then
    // adds 8 and 9 for 5.
    if (ucGaps == 0) {
        ++w->lRunCount;
        w->lRunBytes += n;
        for (int32_t k = i; t[k].lNext >= 0 && bL0PCWin95SerialSeqFollows(t[k].ucSequence, t[t[k].lNext].ucSequence);
             k = t[k].lNext) {
            ++w->lRunCount;
            w->lRunBytes += t[t[k].lNext].ucLength;
        }
    }
    return 0;
}

int32_t lL0PCWin95SerialReorderContiguous(const tdstL0SerialReorderWindow* w)
{
    // The run counts as readable only if it starts at the expected number. After a gap the head
    // may have a run of its own that must wait.
    return w->lHead >= 0 && w->p_stItems[w->lHead].ucSequence == w->ucExpected ? w->lRunBytes : 0;
}

// All or nothing: returns 2 without touching the buffer or the window unless n bytes can be
// delivered in order. Takes no lock itself, so the caller has to hold the link's mReorder against
// a concurrent insert.
uint8_t eL0PCWin95SerialReorderRead(tdstL0SerialReorderWindow* w, uint8_t* p, int32_t n)
{
    if (n <= 0) return 0;
    if (w->lHead < 0 || w->p_stItems[w->lHead].ucSequence != w->ucExpected || w->lRunCount * 30 < n ||
        w->lRunBytes < n)
        return 2;
    tdstL0SerialReorderItem* t = w->p_stItems;
    int32_t lItem = w->lHead;
    int32_t lWanted = n;
    // Uses up the items that are smaller than the remaining request. An item that matches it
    // exactly is left for the step below, which also moves ucExpected on.
    while (t[lItem].ucLength < lWanted) {
        std::memcpy(p, t[lItem].a_ucData, t[lItem].ucLength);
        p += t[lItem].ucLength;
        lWanted -= t[lItem].ucLength;
        --w->lRunCount;
        w->lRunBytes -= t[lItem].ucLength;
        int32_t lNext = t[lItem].lNext;
        fn_vFreeItem(w, lItem);
        lItem = lNext;
    }
    std::memcpy(p, t[lItem].a_ucData, size_t(lWanted));
    t[lItem].ucLength = uint8_t(t[lItem].ucLength - lWanted);
    w->lRunBytes -= lWanted;
    if (t[lItem].ucLength == 0) {
        --w->lRunCount;
        w->ucExpected = ucL0PCWin95SerialSeqNext(t[lItem].ucSequence);
        int32_t lNext = t[lItem].lNext;
        fn_vFreeItem(w, lItem);
        lItem = lNext;
    } else {
        // A partly read item keeps its place with the rest moved to the front. Reading 40 bytes
        // from two items of 30 frees the first and leaves 20 in the second, whose number stays
        // expected so that the next read continues there.
        std::memmove(t[lItem].a_ucData, t[lItem].a_ucData + lWanted, t[lItem].ucLength);
        w->ucExpected = t[lItem].ucSequence;
    }
    w->lHead = lItem;
    // Once the run is used up, the next one is counted from the new head, even if numbers are
    // missing before it. The test against ucExpected holds it back until they arrive.
    if (w->lRunCount == 0 && lItem >= 0) {
        w->lRunCount = 1;
        w->lRunBytes = t[lItem].ucLength;
        for (int32_t k = lItem; t[k].lNext >= 0 && bL0PCWin95SerialSeqFollows(t[k].ucSequence, t[t[k].lNext].ucSequence);
             k = t[k].lNext) {
            ++w->lRunCount;
            w->lRunBytes += t[t[k].lNext].ucLength;
        }
    }
    return 0;
}

// ---- Slot lists -----------------------------------------------------------

bool bL0PCWin95SerialSlotListCreate(tdstL0SerialSlotList* l, int32_t lSlots, uint32_t ulResendInterval)
{
    l->p_stSlots = static_cast<tdstL0SerialSlot*>(NetLib_pAlloc(sizeof(tdstL0SerialSlot) * size_t(lSlots)));
    // A failed allocation leaves the count at 0, so loops over the list do nothing. The zero fill
    // below puts each slot in state SERIAL_SLOT_FREE.
    l->lSlotCount = l->p_stSlots ? lSlots : 0;
    l->ulResendInterval = ulResendInterval;
    if (l->p_stSlots) std::memset(l->p_stSlots, 0, sizeof(tdstL0SerialSlot) * size_t(lSlots));
    return l->p_stSlots != nullptr;
}

void vL0PCWin95SerialSlotListRelease(tdstL0SerialSlotList* l)
{
    NetLib_vFree(l->p_stSlots);
    l->p_stSlots = nullptr;
    l->lSlotCount = 0;
}

// Overdue packets go before new ones, and the one written longest ago goes first. Returns
// NETL0_SERIAL_NONE when nothing is waiting, so slot indices have to stay below 255.
uint8_t ucL0PCWin95SerialChooseSendSlot(tdstL0SerialSlotList* l, uint32_t ulNow)
{
    int32_t lBest = -1;
    for (int32_t i = 0; i < l->lSlotCount; ++i) {
        tdstL0SerialSlot& s = l->p_stSlots[i];
        // Wrap-safe: the time since the write passed the interval.
        if (s.ucState == SERIAL_SLOT_WRITTEN && ulNow - s.ulTime > l->ulResendInterval) s.ucState = SERIAL_SLOT_RESEND;
        // The signed difference orders two write times correctly even if the clock wrapped between
        // them.
        if (s.ucState == SERIAL_SLOT_RESEND && (lBest < 0 || int32_t(s.ulTime - l->p_stSlots[lBest].ulTime) < 0))
            lBest = i;
    }
    if (lBest >= 0) return uint8_t(lBest);
    for (int32_t i = 0; i < l->lSlotCount; ++i)
        if (l->p_stSlots[i].ucState == SERIAL_SLOT_FILLED &&
            (lBest < 0 || l->p_stSlots[i].ucSequence < l->p_stSlots[lBest].ucSequence))
            lBest = i;
    return lBest >= 0 ? uint8_t(lBest) : NETL0_SERIAL_NONE;
}

// Picks the earliest pending number and marks it sent at once, so each call uses up one
// acknowledgement and the result has to go into a packet.
uint8_t ucL0PCWin95SerialChooseAck(tdstL0SerialSlotList* l)
{
    int32_t lBest = -1;
    for (int32_t i = 0; i < l->lSlotCount; ++i) {
        if (l->p_stSlots[i].ucState != SERIAL_SLOT_ACK_PENDING) continue;
        if (lBest < 0 || bL0PCWin95SerialSeqBefore(l->p_stSlots[i].ucSequence, l->p_stSlots[lBest].ucSequence))
            lBest = i;
    }
    if (lBest < 0) return NETL0_SERIAL_NONE;
    l->p_stSlots[lBest].ucState = SERIAL_SLOT_ACKED;
    return l->p_stSlots[lBest].ucSequence;
}

// ---- Whole link ---------------------------------------------------------

uint32_t ulL0PCWin95SerialCableResend(uint32_t ulRate)
{
    // Examples: a rate of 9600 gives 150 + 10 = 160, and 115200 gives 12.5 + 10, cut to 22. A rate
    // of 0 avoids the division and gives 1000.
    return ulRate ? uint32_t(1440000.0 / double(ulRate) + 10.0) : 1000;
}

// Expects a link that holds nothing, since old pointers are overwritten here and not freed. All of
// them are cleared before the first allocation, so that the release after a partial failure never
// meets a stale one.
bool bL0PCWin95SerialLinkStart(tdstL0SerialLink* k, int32_t lWindow, uint32_t ulResendInterval, int32_t lReorderItems)
{
    k->ucNextSequence = 0;
    std::memset(k->a_ucPacket, 0, sizeof k->a_ucPacket);
    std::memset(&k->stRing, 0, sizeof k->stRing);
    k->stSendWindow = {};
    k->stAckList = {};
    k->stReorder = {};
    k->stReorder.lHead = -1;
    if (bL0PCWin95SerialSlotListCreate(&k->stSendWindow, lWindow, ulResendInterval) &&
        bL0PCWin95SerialSlotListCreate(&k->stAckList, lWindow, 0) &&
        bL0PCWin95SerialReorderCreate(&k->stReorder, lReorderItems))
        return true;
    vL0PCWin95SerialLinkRelease(k);
    return false;
}

// Takes neither lock, so no other thread may still be using the link.
void vL0PCWin95SerialLinkRelease(tdstL0SerialLink* k)
{
    vL0PCWin95SerialSlotListRelease(&k->stSendWindow);
    vL0PCWin95SerialSlotListRelease(&k->stAckList);
    vL0PCWin95SerialReorderRelease(&k->stReorder);
    vL0PCWin95SerialRingReset(&k->stRing);
}

// Picks a slot before taking any bytes, so data never leaves the ring without a place to go. A
// result of 255 with *p_bDrained false means the window is full; with true it means the ring is
// empty.
uint8_t ucL0PCWin95SerialFillSendSlot(tdstL0SerialLink* k, uint32_t, bool* p_bDrained)
{
    *p_bDrained = false;
    tdstL0SerialSlotList& l = k->stSendWindow;
    int32_t lSlot = -1;
    for (int32_t i = 0; i < l.lSlotCount && lSlot < 0; ++i)
        if (l.p_stSlots[i].ucState == SERIAL_SLOT_FREE) lSlot = i;
    for (int32_t i = 0; i < l.lSlotCount && lSlot < 0; ++i)
        if (l.p_stSlots[i].ucState == SERIAL_SLOT_ACKED) lSlot = i;
    // Without a free slot, the acknowledged one with the smallest write time is reused.
    if (lSlot >= 0 && l.p_stSlots[lSlot].ucState == SERIAL_SLOT_ACKED)
        for (int32_t i = 0; i < l.lSlotCount; ++i)
            if (l.p_stSlots[i].ucState == SERIAL_SLOT_ACKED && l.p_stSlots[i].ulTime < l.p_stSlots[lSlot].ulTime)
                lSlot = i;
    if (lSlot < 0) return NETL0_SERIAL_NONE;
    tdstL0SerialSlot& s = l.p_stSlots[lSlot];
    uint8_t a_ucData[NETL0_SERIAL_DATA];
    int32_t n;
    {
        // The lock covers the ring access alone and is not recursive, so the caller must not hold
        // mRing already. The slot is changed only after bytes were obtained.
        std::lock_guard<std::mutex> g(k->mRing);
        n = lL0PCWin95SerialRingTake(&k->stRing, a_ucData, NETL0_SERIAL_DATA);
    }
    if (n < 0) {
        *p_bDrained = true;
        return NETL0_SERIAL_NONE;
    }
    std::memcpy(s.a_ucData, a_ucData, size_t(n));
    s.ucState = SERIAL_SLOT_FILLED;
    s.ucLength = uint8_t(n);
    s.ucSequence = k->ucNextSequence;
    k->ucNextSequence = uint8_t((k->ucNextSequence + 1) % 255);
    return uint8_t(lSlot);
}

// Leaves the packet in a_ucPacket, which the next call overwrites, so it has to be written out
// first.
bool bL0PCWin95SerialBuildNext(tdstL0SerialLink* k, uint32_t ulNow)
{
    uint8_t ucSlot = ucL0PCWin95SerialChooseSendSlot(&k->stSendWindow, ulNow);
    if (ucSlot != NETL0_SERIAL_NONE) {
        tdstL0SerialSlot& s = k->stSendWindow.p_stSlots[ucSlot];
        // A resent packet keeps its sequence number but carries whichever acknowledgement is due
        // now, or 255 if there is none.
        vL0PCWin95SerialBuildPacket(k->a_ucPacket, s.ucSequence, ucL0PCWin95SerialChooseAck(&k->stAckList), s.ucLength,
                                    s.a_ucData);
        s.ucState = SERIAL_SLOT_WRITTEN;
        // Restarts the resend interval, for first writes and repeats alike.
        s.ulTime = ulNow;
        return true;
    }
    uint8_t ucAck = ucL0PCWin95SerialChooseAck(&k->stAckList);
    if (ucAck == NETL0_SERIAL_NONE) return false;
    // With no data to carry it, an acknowledgement travels alone under sequence 255, which the
    // receiver neither stores nor acknowledges.
    vL0PCWin95SerialBuildPacket(k->a_ucPacket, NETL0_SERIAL_NONE, ucAck, 0, nullptr);
    return true;
}

int32_t lL0PCWin95SerialOutstanding(const tdstL0SerialLink* k)
{
    int32_t n = 0;
    for (int32_t i = 0; i < k->stSendWindow.lSlotCount; ++i) {
        uint8_t s = k->stSendWindow.p_stSlots[i].ucState;
        // Relies on the numeric order of the states: filled, written and resend are adjacent.
        if (s >= SERIAL_SLOT_FILLED && s <= SERIAL_SLOT_RESEND) ++n;
    }
    return n;
}

// Applies the same overdue test as ucL0PCWin95SerialChooseSendSlot but changes no state, so it can
// be polled freely.
bool bL0PCWin95SerialResendDue(const tdstL0SerialLink* k, uint32_t ulNow)
{
    const tdstL0SerialSlotList& l = k->stSendWindow;
    for (int32_t i = 0; i < l.lSlotCount; ++i)
        if (l.p_stSlots[i].ucState == SERIAL_SLOT_WRITTEN && ulNow - l.p_stSlots[i].ulTime > l.ulResendInterval)
            return true;
    return false;
}

bool bL0PCWin95SerialReceivePacket(tdstL0SerialLink* k, const uint8_t* p, uint32_t ulNow)
{
    uint8_t ucSequence = p[3], ucAcked = p[4], ucLength = p[5];
    if (ucSequence != NETL0_SERIAL_NONE && ucLength <= NETL0_SERIAL_DATA) {
        tdstL0SerialSlotList& l = k->stAckList;
        int32_t lSlot = -1;
        // A repeat of a packet whose acknowledgement is still pending shares that slot, so one
        // number is not queued twice.
        for (int32_t i = 0; i < l.lSlotCount && lSlot < 0; ++i)
            if (l.p_stSlots[i].ucState == SERIAL_SLOT_ACK_PENDING && l.p_stSlots[i].ucSequence == ucSequence) lSlot = i;
        // Otherwise the free or already sent entry with the smallest time is taken. If every entry
        // is pending, the packet is dropped unacknowledged and the sender's resend brings it back.
        for (int32_t i = 0; i < l.lSlotCount && lSlot < 0; ++i) {
            uint8_t s = l.p_stSlots[i].ucState;
            if (s != SERIAL_SLOT_ACKED && s != SERIAL_SLOT_FREE) continue;
            int32_t lBest = i;
            for (int32_t j = i + 1; j < l.lSlotCount; ++j) {
                uint8_t t = l.p_stSlots[j].ucState;
                if ((t == SERIAL_SLOT_ACKED || t == SERIAL_SLOT_FREE) && l.p_stSlots[j].ulTime < l.p_stSlots[lBest].ulTime)
                    lBest = j;
            }
            lSlot = lBest;
        }
        if (lSlot >= 0) {
            uint8_t e;
            {
                std::lock_guard<std::mutex> g(k->mReorder);
                e = eL0PCWin95SerialReorderInsert(&k->stReorder, ucSequence, ucLength, p + 6);
            }
            // Only accepted packets are acknowledged, because the sender gives up its copy on
            // receiving the acknowledgement. A refused one stays in its window and is sent again.
            if (e == 0) {
                l.p_stSlots[lSlot].ucSequence = ucSequence;
                l.p_stSlots[lSlot].ucState = SERIAL_SLOT_ACK_PENDING;
                l.p_stSlots[lSlot].ulTime = ulNow;
            }
        }
    }
    if (ucAcked != NETL0_SERIAL_NONE)
        for (int32_t i = 0; i < k->stSendWindow.lSlotCount; ++i) {
            tdstL0SerialSlot& s = k->stSendWindow.p_stSlots[i];
            // Slots marked for resend count too: an acknowledgement that arrives late, but before
            // the repeat is written, cancels the repeat.
            if ((s.ucState == SERIAL_SLOT_WRITTEN || s.ucState == SERIAL_SLOT_RESEND) && s.ucSequence == ucAcked)
                s.ucState = SERIAL_SLOT_ACKED;
        }
    // Also true when nothing was outstanding before this packet, so it reports a state and not a
    // change.
    return lL0PCWin95SerialOutstanding(k) == 0;
}
