// render/common/quantizer.cpp — median-cut colour quantizer.
#include "quantizer.h"

#include <algorithm>
#include <vector>

namespace {

// Reduces a histogram of packed colours, five bits per channel, to a small palette and then turns
// the histogram into a map from colour to palette index. The colours in use go into one list, and
// each box is a contiguous run of it with its bounds and population. Boxes are split until there
// are enough or none has two colours left; each then gives one palette entry, its weighted mean.
// The runs must stay disjoint and cover the whole list, because a split sorts its own run in
// place.
struct tdstBox {
    int32_t lFirst, lLast; // positions in the colour list, inclusive
    uint64_t ullPopulation;
    int32_t lGeneration;
    int32_t a_lMin[3], a_lMax[3]; // 8-bit red, green, blue
};

int32_t fn_lComponent(uint32_t ulColor, int32_t lChannel)
{
    // Channel 0 is the lowest five bits. Values run from 0 to 248 in steps of 8, so 31 gives 248.
    return int32_t((ulColor >> (5 * lChannel)) & 0x1F) * 8;
}

void fn_vBounds(tdstBox& stBox, const std::vector<uint32_t>& a_ulColors)
{
    for (int32_t c = 0; c < 3; ++c) {
        // The limits start crossed over, so the first colour of the run sets both.
        stBox.a_lMin[c] = 255;
        stBox.a_lMax[c] = 0;
    }
    for (int32_t i = stBox.lFirst; i <= stBox.lLast; ++i)
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t v = fn_lComponent(a_ulColors[size_t(i)], c);
            stBox.a_lMin[c] = std::min(stBox.a_lMin[c], v);
            stBox.a_lMax[c] = std::max(stBox.a_lMax[c], v);
        }
}

} // namespace

int32_t fn_lQuantizeColors(uint32_t* a_ulHistogram, uint8_t* a_ucPalette, int32_t lWanted)
{
    if (a_ulHistogram == nullptr || a_ucPalette == nullptr || lWanted <= 0) return 0;
    std::vector<uint32_t> a_ulColors;
    uint64_t ullTotal = 0;
    for (uint32_t ul = 0; ul < uint32_t(k_lHistogramSize); ++ul)
        if (a_ulHistogram[ul] != 0) {
            a_ulColors.push_back(ul);
            ullTotal += a_ulHistogram[ul];
        }
    if (a_ulColors.empty()) return 0;

    std::vector<tdstBox> a_stBoxes;
    a_stBoxes.reserve(size_t(lWanted));
    tdstBox stAll{0, int32_t(a_ulColors.size()) - 1, ullTotal, 0, {}, {}};
    fn_vBounds(stAll, a_ulColors);
    a_stBoxes.push_back(stAll);

    while (int32_t(a_stBoxes.size()) < lWanted) {
        // Level by level: the oldest splittable box goes first.
        int32_t lChosen = -1;
        for (int32_t i = 0; i < int32_t(a_stBoxes.size()); ++i) {
            const tdstBox& b = a_stBoxes[size_t(i)];
            // The strict comparison lets the lowest index win within a generation. A box with a
            // single colour cannot be split and is passed over.
            if (b.lLast > b.lFirst && (lChosen < 0 || b.lGeneration < a_stBoxes[size_t(lChosen)].lGeneration))
                lChosen = i;
        }
        if (lChosen < 0) break;
        tdstBox stBox = a_stBoxes[size_t(lChosen)];
        const int32_t lRangeR = stBox.a_lMax[0] - stBox.a_lMin[0];
        const int32_t lRangeG = stBox.a_lMax[1] - stBox.a_lMin[1];
        const int32_t lRangeB = stBox.a_lMax[2] - stBox.a_lMin[2];
        int32_t lChannel = 0;
        // The tests run in order and the last match stays, so ties go to the higher channel:
        // ranges 80, 80, 40 choose 1, and three equal ranges choose 2.
        if (lRangeR >= lRangeG && lRangeR >= lRangeB) lChannel = 0;
        if (lRangeG >= lRangeR && lRangeG >= lRangeB) lChannel = 1;
        if (lRangeB >= lRangeR && lRangeB >= lRangeG) lChannel = 2;
        // Only this box's run is reordered, so the positions held by the other boxes stay valid.
        std::stable_sort(a_ulColors.begin() + stBox.lFirst, a_ulColors.begin() + stBox.lLast + 1,
                         [lChannel](uint32_t a, uint32_t b) {
                             return fn_lComponent(a, lChannel) < fn_lComponent(b, lChannel);
                         });
        // The box holds at least two colours of count >= 1 each, so the
        // walk takes at least one colour and leaves at least one.
        const uint64_t ullHalf = stBox.ullPopulation >> 1;
        uint64_t ullSum = 0;
        int32_t lPos = stBox.lFirst;
        while (lPos < stBox.lLast && ullSum < ullHalf) ullSum += a_ulHistogram[a_ulColors[size_t(lPos++)]];
        tdstBox stLow{stBox.lFirst, lPos - 1, ullSum, stBox.lGeneration + 1, {}, {}};
        tdstBox stHigh{lPos, stBox.lLast, stBox.ullPopulation - ullSum, stBox.lGeneration + 1, {}, {}};
        fn_vBounds(stLow, a_ulColors);
        fn_vBounds(stHigh, a_ulColors);
        // The low half keeps the slot and the high half goes to the end; this order becomes the
        // palette order.
        a_stBoxes[size_t(lChosen)] = stLow;
        a_stBoxes.push_back(stHigh);
    }

    const int32_t lCount = int32_t(a_stBoxes.size());
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstBox& b = a_stBoxes[size_t(i)];
        uint64_t a_ullSum[3] = {0, 0, 0};
        for (int32_t p = b.lFirst; p <= b.lLast; ++p) {
            const uint32_t ulColor = a_ulColors[size_t(p)];
            for (int32_t c = 0; c < 3; ++c) a_ullSum[c] += uint64_t(a_ulHistogram[ulColor]) * fn_lComponent(ulColor, c);
        }
        // The mean is weighted by count and cut down to an integer: three pixels at 8 and one at
        // 248 give 272 / 4 = 68.
        for (int32_t c = 0; c < 3; ++c) a_ucPalette[i * 3 + c] = uint8_t(a_ullSum[c] / b.ullPopulation);
    }

    // The counts are overwritten from here on, so this must follow the averaging above. Colours
    // that were not in use keep their 0.
    for (const uint32_t ulColor : a_ulColors) {
        const int32_t r = fn_lComponent(ulColor, 0), g = fn_lComponent(ulColor, 1), b = fn_lComponent(ulColor, 2);
        int32_t lBest = 0;
        int32_t lBestDistance = -1;
        for (int32_t i = 0; i < lCount; ++i) {
            const int32_t dr = r - a_ucPalette[i * 3], dg = g - a_ucPalette[i * 3 + 1], db = b - a_ucPalette[i * 3 + 2];
            const int32_t lDistance = dr * dr + dg * dg + db * db;
            // All entries are compared, not just the colour's own box, since another box's mean
            // may lie nearer. On equal distance the lower index stays.
            if (lBestDistance < 0 || lDistance < lBestDistance) {
                lBest = i;
                lBestDistance = lDistance;
                if (lDistance == 0) break;
            }
        }
        a_ulHistogram[ulColor] = uint32_t(lBest);
    }
    // Can be less than lWanted when the colours run out first; palette bytes past the count are
    // not written.
    return lCount;
}
