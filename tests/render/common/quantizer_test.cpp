// The median-cut colour quantizer.
#include <gtest/gtest.h>

#include <vector>

#include "quantizer.h"

namespace {

// Packs 5-bit channels into a histogram index, red lowest and blue highest: (3, 10, 20) gives 3 +
// 320 + 20480 = 20803.
uint32_t Rgb555(int r5, int g5, int b5)
{
    return uint32_t(r5 | g5 << 5 | b5 << 10);
}

// Input and output share one array: the histogram holds colour counts before Run and palette
// indices after it, so a second Run on the same object would take indices for counts.
struct Quantized {
    std::vector<uint32_t> a_ulHistogram = std::vector<uint32_t>(k_lHistogramSize, 0);
    std::vector<uint8_t> a_ucPalette = std::vector<uint8_t>(256 * 3, 0);
    int32_t lCount = 0;
    void Run(int32_t lWanted) { lCount = fn_lQuantizeColors(a_ulHistogram.data(), a_ucPalette.data(), lWanted); }
    int Distance(uint32_t ulColor, int32_t lEntry) const
    {
        int d = 0;
        for (int c = 0; c < 3; ++c) {
            // A 5-bit channel is scaled by 8 to meet the palette's bytes, so 31 compares as 248,
            // not 255.
            const int v = int((ulColor >> (5 * c)) & 31) * 8 - a_ucPalette[size_t(lEntry * 3 + c)];
            d += v * v;
        }
        return d;
    }
};

TEST(Quantizer, FewColoursMapToThemselves)
{
    Quantized q;
    q.a_ulHistogram[Rgb555(3, 10, 20)] = 7;
    q.Run(255);
    ASSERT_EQ(q.lCount, 1);
    EXPECT_EQ(q.a_ucPalette[0], 24);
    EXPECT_EQ(q.a_ucPalette[1], 80);
    EXPECT_EQ(q.a_ucPalette[2], 160);
    EXPECT_EQ(q.a_ulHistogram[Rgb555(3, 10, 20)], 0u);

    Quantized q2;
    q2.a_ulHistogram[Rgb555(31, 0, 0)] = 1;
    q2.a_ulHistogram[Rgb555(0, 0, 31)] = 3;
    q2.Run(2);
    ASSERT_EQ(q2.lCount, 2);
    // The test leaves open which colour becomes entry 0; it asks for exact matches and, below, for
    // two different entries.
    for (uint32_t ul : {Rgb555(31, 0, 0), Rgb555(0, 0, 31)}) EXPECT_EQ(q2.Distance(ul, int32_t(q2.a_ulHistogram[ul])), 0);
    EXPECT_NE(q2.a_ulHistogram[Rgb555(31, 0, 0)], q2.a_ulHistogram[Rgb555(0, 0, 31)]);
}

TEST(Quantizer, SecondHalfGoesAfterTheBoxesAndColoursTakeTheNearestEntry)
{
    // Red 0, 8, 16, 24 once each: halves {0, 8} and {16, 24}; the first
    // half is split next, its upper part appended as the third entry.
    Quantized q;
    for (int r = 0; r < 4; ++r) q.a_ulHistogram[Rgb555(r, 0, 0)] = 1;
    q.Run(3);
    ASSERT_EQ(q.lCount, 3);
    EXPECT_EQ(q.a_ucPalette[0], 0);
    // The unsplit half {16, 24} stays entry 1 and shows its mean, 20.
    EXPECT_EQ(q.a_ucPalette[3], 20);
    EXPECT_EQ(q.a_ucPalette[6], 8);
    const uint32_t a_ulExpected[4] = {0, 2, 1, 1};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(q.a_ulHistogram[Rgb555(r, 0, 0)], a_ulExpected[r]) << r;
}

TEST(Quantizer, ManyColoursGiveTheWantedCountAndNearestIndices)
{
    Quantized q;
    std::vector<uint32_t> a_ulColors;
    for (uint32_t i = 0; i < 1000; ++i) {
        // 7919 is odd, so it shares no factor with 32768 and the 1000 products fall on 1000
        // different colours.
        const uint32_t ul = (i * 7919u) % 32768u;
        if (q.a_ulHistogram[ul] == 0) a_ulColors.push_back(ul);
        q.a_ulHistogram[ul] += 1 + i % 5;
    }
    ASSERT_EQ(a_ulColors.size(), 1000u);
    q.Run(255);
    ASSERT_EQ(q.lCount, 255);
    for (uint32_t ul : a_ulColors) {
        const int32_t lIndex = int32_t(q.a_ulHistogram[ul]);
        ASSERT_LT(lIndex, 255);
        // Earlier entries must be strictly farther but later ones may tie, so a tie goes to the
        // lowest index.
        for (int32_t e = 0; e < lIndex; ++e) ASSERT_GT(q.Distance(ul, e), q.Distance(ul, lIndex)) << ul;
        for (int32_t e = lIndex + 1; e < 255; ++e) ASSERT_GE(q.Distance(ul, e), q.Distance(ul, lIndex)) << ul;
    }
}

TEST(Quantizer, EmptyHistogramMakesNoEntries)
{
    Quantized q;
    q.Run(255);
    EXPECT_EQ(q.lCount, 0);
}

} // namespace
