/*
 * Checks the 44-byte header fn_a_ucWavHeader builds against one written out by hand.
 */
#include "wavfile.h"

#include <gtest/gtest.h>

namespace {

TEST(WavFile, HeaderOfSixteenBitPcm)
{
    // The first size, 44, is the 8 data bytes plus the 36 header bytes that follow it.
    const std::vector<uint8_t> a_ucExpected = {
        'R', 'I', 'F', 'F', 44, 0, 0, 0, 'W', 'A', 'V', 'E',
        'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
        0x22, 0x56, 0, 0,               // 22050 frames a second
        0x88, 0x58, 0x01, 0,            // 88200 bytes a second
        4, 0, 16, 0,
        'd', 'a', 't', 'a', 8, 0, 0, 0,
    };
    EXPECT_EQ(fn_a_ucWavHeader(22050, 2, 8), a_ucExpected);
}

} // namespace
