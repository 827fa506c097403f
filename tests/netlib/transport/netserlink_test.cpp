// The serial link protocol: packet bytes, sequence arithmetic, the byte ring,
// the reorder window, and two ends delivering a stream in order over a line
// that drops, corrupts and delays packets (on a manual clock).
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "netmem.h"
#include "netserlink.h"

namespace {
class NetSerialLink : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(NetLib_eInitMemory(512 * 1024), 0); }
    void TearDown() override { NetLib_vCloseMemory(); }
};

// Byte i is ucSeed + 7i modulo 256, so seed 3 gives 3, 10, 17. As 7 is odd the pattern repeats
// only after 256 bytes, and a lost, doubled or swapped 30-byte piece shows up in a comparison.
std::vector<uint8_t> fn_a_ucBytes(size_t n, uint8_t ucSeed)
{
    std::vector<uint8_t> a(n);
    for (size_t i = 0; i < n; ++i) a[i] = uint8_t(ucSeed + i * 7);
    return a;
}
}  // namespace

TEST_F(NetSerialLink, PacketBytesAndSequenceArithmetic)
{
    uint8_t a_ucPacket[36];
    vL0PCWin95SerialBuildPacket(a_ucPacket, 255, 7, 0, nullptr);
    // The layout is the mark 0xA3, the sum with its low byte first, the sequence number, the
    // acknowledgement, the data length and 30 data bytes. The sum leaves out the mark and itself:
    // 0xFF + 0x07 + 0 = 0x0106.
    std::vector<uint8_t> a_ucWanted = {0xA3, 0x06, 0x01, 0xFF, 0x07, 0x00};
    a_ucWanted.resize(36, 0);
    EXPECT_EQ(std::vector<uint8_t>(a_ucPacket, a_ucPacket + 36), a_ucWanted);
    EXPECT_EQ(uwL0PCWin95SerialPacketSum(a_ucPacket), 0x0106);

    // Sequence numbers run from 0 to 254 and then wrap, because 255 means "no number" in both the
    // sequence and the acknowledgement field. Distances are therefore modulo 255: from 254 to 1 is
    // 1 - 254 + 255 = 2.
    EXPECT_EQ(ucL0PCWin95SerialSeqNext(254), 0);
    EXPECT_EQ(ucL0PCWin95SerialSeqNext(3), 4);
    EXPECT_TRUE(bL0PCWin95SerialSeqBefore(254, 0));
    EXPECT_FALSE(bL0PCWin95SerialSeqBefore(0, 254));
    EXPECT_FALSE(bL0PCWin95SerialSeqBefore(5, 5));
    EXPECT_TRUE(bL0PCWin95SerialSeqFollows(254, 0));
    EXPECT_EQ(ucL0PCWin95SerialSeqDistance(1, 254), 2);  // 254, 0, 1
    EXPECT_EQ(ucL0PCWin95SerialSeqDistance(9, 4), 5);
    EXPECT_EQ(ulL0PCWin95SerialCableResend(57600), 35u);
}

TEST_F(NetSerialLink, ByteRingRefusesWhenFullAndCarriesLargeMessagesAsOverflow)
{
    tdstL0SerialByteRing r{};
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(299));
    std::memset(m, 1, 299);
    // The result tells who owns the message: 0 means the bytes were copied and the caller still
    // frees its block, 1 means the ring keeps the block itself and frees it once drained, 2 means
    // nothing was taken.
    EXPECT_EQ(eL0PCWin95SerialRingPut(&r, m, 299), 0);
    NetLib_vFree(m);
    uint8_t a_ucTen[10] = {};
    EXPECT_EQ(eL0PCWin95SerialRingPut(&r, a_ucTen, 10), 2);
    uint8_t a_ucOut[300];
    EXPECT_EQ(lL0PCWin95SerialRingTake(&r, a_ucOut, 300), 299);
    EXPECT_EQ(lL0PCWin95SerialRingTake(&r, a_ucOut, 30), -1);

    std::vector<uint8_t> a_ucBig = fn_a_ucBytes(1000, 3);
    auto* p = static_cast<uint8_t*>(NetLib_pAlloc(1000));
    std::memcpy(p, a_ucBig.data(), 1000);
    // Counted while p is allocated, so one block fewer at the end shows that the ring freed p.
    size_t ulBlocks = NetLib_ulMemoryBlocks();
    EXPECT_EQ(eL0PCWin95SerialRingPut(&r, p, 1000), 1);
    EXPECT_EQ(eL0PCWin95SerialRingPut(&r, a_ucTen, 10), 2);  // an overflow is pending
    std::vector<uint8_t> a_ucGot;
    int32_t n;
    while ((n = lL0PCWin95SerialRingTake(&r, a_ucOut, 30)) > 0) {
        EXPECT_LE(n, 30);
        a_ucGot.insert(a_ucGot.end(), a_ucOut, a_ucOut + n);
    }
    EXPECT_EQ(a_ucGot, a_ucBig);
    EXPECT_EQ(NetLib_ulMemoryBlocks(), ulBlocks - 1);  // the ring gave the message back
}

TEST_F(NetSerialLink, ReorderWindowHandsOverInOrder)
{
    tdstL0SerialReorderWindow w;
    ASSERT_TRUE(bL0PCWin95SerialReorderCreate(&w, 11));
    std::vector<uint8_t> a0 = fn_a_ucBytes(30, 0), a1 = fn_a_ucBytes(30, 1), a2 = fn_a_ucBytes(10, 2);
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 2, 10, a2.data()), 0);
    // Packet 2 is stored, but 0 is expected next, so nothing can be handed over yet.
    EXPECT_EQ(lL0PCWin95SerialReorderContiguous(&w), 0);
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 1, 30, a1.data()), 0);
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 1, 30, a1.data()), 0);  // stored once
    uint8_t a_ucOut[70];
    EXPECT_EQ(eL0PCWin95SerialReorderRead(&w, a_ucOut, 1), 2);
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 0, 30, a0.data()), 0);
    EXPECT_EQ(w.lRunCount, 3);
    EXPECT_EQ(lL0PCWin95SerialReorderContiguous(&w), 70);
    EXPECT_EQ(eL0PCWin95SerialReorderRead(&w, a_ucOut, 71), 2);  // more than the run: nothing taken
    // Reads need not end on packet borders: 45 bytes take all of packet 0 and half of packet 1,
    // leaving 15 + 10 = 25 for the next read.
    ASSERT_EQ(eL0PCWin95SerialReorderRead(&w, a_ucOut, 45), 0);
    std::vector<uint8_t> a_ucAll = a0;
    a_ucAll.insert(a_ucAll.end(), a1.begin(), a1.end());
    a_ucAll.insert(a_ucAll.end(), a2.begin(), a2.end());
    EXPECT_EQ(std::vector<uint8_t>(a_ucOut, a_ucOut + 45), std::vector<uint8_t>(a_ucAll.begin(), a_ucAll.begin() + 45));
    ASSERT_EQ(eL0PCWin95SerialReorderRead(&w, a_ucOut, 25), 0);
    EXPECT_EQ(std::vector<uint8_t>(a_ucOut, a_ucOut + 25), std::vector<uint8_t>(a_ucAll.begin() + 45, a_ucAll.end()));
    EXPECT_EQ(w.ucExpected, 3);
    EXPECT_EQ(w.lFreeCount, 11);
    // A copy of something already handed over is accepted (acknowledged again) and not stored.
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 1, 30, a1.data()), 0);
    EXPECT_EQ(w.lFreeCount, 11);
    // Too far ahead of what the window can hold is refused.
    EXPECT_EQ(eL0PCWin95SerialReorderInsert(&w, 3 + 20, 5, a2.data()), 1);
    vL0PCWin95SerialReorderRelease(&w);
}

TEST_F(NetSerialLink, AcknowledgementsAndTheSendWindow)
{
    tdstL0SerialLink k;
    // Four send slots, a resend delay of 35 ticks and an 11-slot reorder window; the checks below
    // depend on these numbers.
    ASSERT_TRUE(bL0PCWin95SerialLinkStart(&k, 4, 35, 11));
    // Acknowledgement-only packets are never stored; data packets 6 then 5
    // are acknowledged 5 first.
    uint8_t p[36];
    vL0PCWin95SerialBuildPacket(p, 255, 255, 0, nullptr);
    bL0PCWin95SerialReceivePacket(&k, p, 0);
    EXPECT_EQ(ucL0PCWin95SerialChooseAck(&k.stAckList), 255);
    // Makes 5 the next number due, so packet 6 arrives early and 5 fills the gap.
    k.stReorder.ucExpected = 5;
    std::vector<uint8_t> d = fn_a_ucBytes(30, 9);
    vL0PCWin95SerialBuildPacket(p, 6, 255, 30, d.data());
    bL0PCWin95SerialReceivePacket(&k, p, 1);
    vL0PCWin95SerialBuildPacket(p, 5, 255, 30, d.data());
    bL0PCWin95SerialReceivePacket(&k, p, 2);
    EXPECT_EQ(ucL0PCWin95SerialChooseAck(&k.stAckList), 5);
    EXPECT_EQ(ucL0PCWin95SerialChooseAck(&k.stAckList), 6);

    // A full window takes nothing more from the ring until an acknowledgement frees a slot.
    std::vector<uint8_t> a_ucStream = fn_a_ucBytes(200, 1);
    auto* m = static_cast<uint8_t*>(NetLib_pAlloc(200));
    std::memcpy(m, a_ucStream.data(), 200);
    ASSERT_EQ(eL0PCWin95SerialRingPut(&k.stRing, m, 200), 0);
    NetLib_vFree(m);
    bool bDrained;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(ucL0PCWin95SerialFillSendSlot(&k, 10, &bDrained), 255);
        ASSERT_TRUE(bL0PCWin95SerialBuildNext(&k, 10));
        EXPECT_EQ(k.a_ucPacket[3], i);
    }
    EXPECT_EQ(ucL0PCWin95SerialFillSendSlot(&k, 10, &bDrained), 255);
    // Four packets of 30 bytes have left the ring: 200 - 120 = 80.
    EXPECT_EQ(ulL0PCWin95SerialRingHeld(&k.stRing), 80u);
    // The packets were built at 10, and a resend needs more than 35 ticks to pass: 45 - 10 is just
    // 35, 46 - 10 is 36.
    EXPECT_FALSE(bL0PCWin95SerialResendDue(&k, 45));
    EXPECT_TRUE(bL0PCWin95SerialResendDue(&k, 46));
    // Acknowledges packet 2 alone; one slot comes free although 0 and 1 were not named.
    vL0PCWin95SerialBuildPacket(p, 255, 2, 0, nullptr);
    EXPECT_FALSE(bL0PCWin95SerialReceivePacket(&k, p, 20));
    EXPECT_NE(ucL0PCWin95SerialFillSendSlot(&k, 20, &bDrained), 255);
    vL0PCWin95SerialLinkRelease(&k);
}

// Two ends over a line that loses, corrupts (the sum catches it) and delays
// packets; the whole stream arrives in order.
TEST_F(NetSerialLink, StreamArrivesInOrderOverALossyCorruptingLine)
{
    tdstL0SerialLink a, b;
    ASSERT_TRUE(bL0PCWin95SerialLinkStart(&a, 4, 35, 11));
    ASSERT_TRUE(bL0PCWin95SerialLinkStart(&b, 4, 35, 11));
    struct tdstInFlight {
        uint32_t ulDue;
        std::vector<uint8_t> a_ucBytes;
    };
    std::deque<tdstInFlight> aToB, bToA;
    // The fixed seed gives the same losses, damage and delays on every run.
    std::mt19937 rng(42);
    auto fn_vLine = [&](tdstL0SerialLink& from, std::deque<tdstInFlight>& q, uint32_t now) {
        std::vector<uint8_t> p(from.a_ucPacket, from.a_ucPacket + 36);
        uint32_t r = rng() % 100;
        if (r < 15) return;                              // lost
        // The XOR value is 1 to 255, never 0, so one data byte really changes, and an additive sum
        // notices a single changed byte. Rolls 15 to 29 land here, 15 in 100.
        if (r < 30) p[6 + rng() % 30] ^= uint8_t(1 + rng() % 255);  // corrupted
        // Due 5 to 24 ticks later. Only the front of the queue is looked at on delivery, so a
        // packet with an earlier due time waits behind a slower one; gaps in the sequence come
        // from lost and damaged packets.
        q.push_back({uint32_t(now + 5 + rng() % 20), p});
    };
    std::vector<uint8_t> a_ucStream = fn_a_ucBytes(6000, 5), a_ucGot;
    size_t ulPut = 0;
    // The loop counter is the clock for both ends. The limit ends a run whose stream stalls, and
    // the final comparison then fails.
    for (uint32_t now = 0; now < 200000 && a_ucGot.size() < a_ucStream.size(); ++now) {
        // Sender side: feed the ring in messages of up to 250 bytes.
        if (ulPut < a_ucStream.size()) {
            uint32_t n = uint32_t(std::min<size_t>(250, a_ucStream.size() - ulPut));
            std::lock_guard<std::mutex> g(a.mRing);
            // Pieces must stay small enough to be copied: a larger one would leave the ring
            // holding, and later freeing, a pointer into this vector. ulPut moves only on 0, so a
            // refused piece is offered again on the next tick.
            if (eL0PCWin95SerialRingPut(&a.stRing, a_ucStream.data() + ulPut, n) == 0) ulPut += n;
        }
        bool bDrained;
        for (auto* k : {&a, &b}) {
            ucL0PCWin95SerialFillSendSlot(k, now, &bDrained);
            // Asked even when no slot was filled, since resends and acknowledgements need packets
            // too. End b has no data of its own and sends only acknowledgements.
            if (bL0PCWin95SerialBuildNext(k, now)) fn_vLine(*k, k == &a ? aToB : bToA, now);
        }
        for (auto* q : {&aToB, &bToA}) {
            while (!q->empty() && q->front().ulDue <= now) {
                const std::vector<uint8_t>& p = q->front().a_ucBytes;
                // The receiver only takes packets whose sum holds.
                if (p[0] == 0xA3 && (p[1] | (p[2] << 8)) == uwL0PCWin95SerialPacketSum(p.data()))
                    bL0PCWin95SerialReceivePacket(q == &aToB ? &b : &a, p.data(), now);
                q->pop_front();
            }
        }
        // Asks for exactly the bytes that are in order, because a read of more than that is
        // refused whole.
        int32_t n = lL0PCWin95SerialReorderContiguous(&b.stReorder);
        if (n > 0) {
            std::vector<uint8_t> buf(static_cast<size_t>(n), 0);
            ASSERT_EQ(eL0PCWin95SerialReorderRead(&b.stReorder, buf.data(), n), 0);
            a_ucGot.insert(a_ucGot.end(), buf.begin(), buf.end());
        }
    }
    EXPECT_EQ(a_ucGot, a_ucStream);
    vL0PCWin95SerialLinkRelease(&a);
    vL0PCWin95SerialLinkRelease(&b);
}
