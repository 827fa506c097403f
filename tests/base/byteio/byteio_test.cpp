/*
 * Checks the little-endian layout and the bounds handling of ByteWriter, ByteReader and the offset
 * accessors. Writer and reader are each held against literal bytes, so a mistake made the same way
 * on both sides still shows. The last two tests overrun a short buffer on purpose and expect the
 * field that does not fit to be refused whole.
 */
#include "byteio.h"

#include <array>
#include <gtest/gtest.h>

TEST(ByteIo, WriterLaysFieldsOutLittleEndian)
{
    ByteWriter w;
    w.u8(0x01);
    w.u16(0x0302);
    w.u32(0x07060504);
    w.s16(-2);
    // The two's complement of 0x12345678 is 0xEDCBA988, stored low byte first as 88 A9 CB ED.
    w.s32(-0x12345678);
    w.f32(1.5f);
    w.bytes("ab", 2);
    w.zeros(1);
    const std::vector<uint8_t> golden = {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,       // u8 u16 u32
        0xFE, 0xFF,                                     // s16 -2
        0x88, 0xA9, 0xCB, 0xED,                         // s32 -0x12345678
        0x00, 0x00, 0xC0, 0x3F,                         // f32 1.5
        'a', 'b', 0x00};
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.buffer(), golden);
}

TEST(ByteIo, ReaderReadsTheGoldenBytesBack)
{
    const uint8_t golden[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFE, 0xFF,
                              0x88, 0xA9, 0xCB, 0xED, 0x00, 0x00, 0xC0, 0x3F, 'a', 'b'};
    ByteReader r(golden, sizeof golden);
    EXPECT_EQ(r.u8(), 0x01);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.u32(), 0x07060504u);
    EXPECT_EQ(r.s16(), -2);
    EXPECT_EQ(r.s32(), -0x12345678);
    EXPECT_EQ(r.f32(), 1.5f);
    char ab[2];
    EXPECT_TRUE(r.bytes(ab, 2));
    EXPECT_EQ(std::string(ab, 2), "ab");
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(ByteIo, OffsetAccessorsMatchTheSequentialForms)
{
    uint8_t buf[12] = {};
    // The fields start at 1, 3, 7 and 11, so the wider ones are unaligned and the last ends
    // exactly at the buffer's end.
    fn_vPutU16(buf, 1, 0xBEEF);
    fn_vPutS32(buf, 3, -1);
    fn_vPutF32(buf, 7, -0.25f);
    fn_vPutU8(buf, 11, 0x7F);
    EXPECT_EQ(buf[1], 0xEF);
    EXPECT_EQ(buf[2], 0xBE);
    EXPECT_EQ(fn_uwGetU16(buf, 1), 0xBEEF);
    EXPECT_EQ(fn_wGetS16(buf, 1), int16_t(0xBEEF));
    EXPECT_EQ(fn_lGetS32(buf, 3), -1);
    EXPECT_EQ(fn_ulGetU32(buf, 3), 0xFFFFFFFFu);
    EXPECT_EQ(fn_fGetF32(buf, 7), -0.25f);
    EXPECT_EQ(fn_ucGetU8(buf, 11), 0x7F);
}

TEST(ByteIo, ReaderRefusesToRunPastTheEnd)
{
    const uint8_t three[] = {1, 2, 3};
    ByteReader r(three, 3);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u16(), 0);          // one byte left: refused, not read
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);           // stays failed even where a byte would fit
    // After the failure remaining() gives 0, although the third byte was never read.
    EXPECT_EQ(r.remaining(), 0u);

    ByteReader big(three, 3);
    uint8_t dest[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_FALSE(big.bytes(dest, sizeof dest));
    // A refused read clears the destination, as its first byte shows, and does not leave the old
    // 9.
    EXPECT_EQ(dest[0], 0);
    EXPECT_FALSE(ByteReader(three, 3).seek(4));
    ByteReader huge(three, 3);
    EXPECT_FALSE(huge.skip(SIZE_MAX));  // no wrap-around of the position
}

TEST(ByteIo, FixedWriterRefusesToRunPastTheEnd)
{
    std::array<uint8_t, 5> out{};
    ByteWriter w(out);
    w.u32(0x04030201);
    // Four of the five bytes are used, so a two-byte field is refused and the position stays at 4.
    w.u16(0xFFFF);
    EXPECT_FALSE(w.ok());
    EXPECT_EQ(out[4], 0);           // nothing written past the failed field
    EXPECT_EQ(w.pos(), 4u);
}
