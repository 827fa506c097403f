// render/common/radix_sort.cpp — least-significant-byte-first radix sort.
#include "radix_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Sort scratch, sized for a full list.
uint32_t g_a_a_ulHistogram[4][256];
int32_t g_a_lTemp[k_lRadixSortMax];

} // namespace

void fn_vRadixSortDepths(const float* a_fKeys, int32_t lCount, int32_t* a_lOrder)
{
    if (lCount <= 0) return;
    // g_a_lTemp has room for k_lRadixSortMax indices, so keys past that limit get no place in
    // a_lOrder.
    lCount = std::min(lCount, k_lRadixSortMax);
    std::memset(g_a_a_ulHistogram, 0, sizeof(g_a_a_ulHistogram));
    auto fn_ulKey = [&](int32_t i) { return std::bit_cast<uint32_t>(a_fKeys[i]); };
    // One read of the keys fills all four tables, because how often a byte value occurs does not
    // depend on the order of the keys.
    for (int32_t i = 0; i < lCount; ++i)
        for (int b = 0; b < 4; ++b) ++g_a_a_ulHistogram[b][(fn_ulKey(i) >> (8 * b)) & 0xFF];
    // Exclusive running sums: the first position of each byte value.
    for (auto& a_ulCounts : g_a_a_ulHistogram) {
        // Counts 2, 0, 3 become start positions 0, 2, 2.
        uint32_t ulSum = 0;
        for (uint32_t& ul : a_ulCounts) {
            const uint32_t ulHere = ul;
            ul = ulSum;
            ulSum += ulHere;
        }
    }
    // The passes write g_a_lTemp and a_lOrder in turn, so the fourth leaves the result with the
    // caller. Each reads its input front to back, or ties would lose the order of the earlier
    // passes.
    for (int32_t i = 0; i < lCount; ++i) g_a_lTemp[g_a_a_ulHistogram[0][fn_ulKey(i) & 0xFF]++] = i;
    for (int32_t j = 0; j < lCount; ++j) {
        const int32_t x = g_a_lTemp[j];
        a_lOrder[g_a_a_ulHistogram[1][(fn_ulKey(x) >> 8) & 0xFF]++] = x;
    }
    for (int32_t j = 0; j < lCount; ++j) {
        const int32_t x = a_lOrder[j];
        g_a_lTemp[g_a_a_ulHistogram[2][(fn_ulKey(x) >> 16) & 0xFF]++] = x;
    }
    for (int32_t j = 0; j < lCount; ++j) {
        const int32_t x = g_a_lTemp[j];
        a_lOrder[g_a_a_ulHistogram[3][(fn_ulKey(x) >> 24) & 0xFF]++] = x;
    }
}
