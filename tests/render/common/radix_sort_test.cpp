// Depth order of deferred polygons.
#include <gtest/gtest.h>

#include <vector>

#include "radix_sort.h"

namespace {

TEST(RadixSort, AscendingByKeyWithEqualKeysInListOrder)
{
    const std::vector<float> a_fKeys = {0.5f, 0.25f, 2.0f, 0.25f, 1e-6f, 300.0f, 0.5f};
    std::vector<int32_t> a_lOrder(a_fKeys.size(), -1);
    fn_vRadixSortDepths(a_fKeys.data(), int32_t(a_fKeys.size()), a_lOrder.data());
    // The equal keys show stability: 0.25 at 1 and 3, and 0.5 at 0 and 6, keep their list order.
    EXPECT_EQ(a_lOrder, (std::vector<int32_t>{4, 1, 3, 0, 6, 2, 5}));
}

TEST(RadixSort, AFullListSortsAndMoreKeysThanItHoldsAreCut)
{
    std::vector<float> a_fKeys(k_lRadixSortMax + 8);
    // Keys fall as the index rises, so the eight past the limit are the smallest. They would sort
    // to the front if the cut came after sorting instead of before.
    for (size_t i = 0; i < a_fKeys.size(); ++i) a_fKeys[i] = float(a_fKeys.size() - i);
    std::vector<int32_t> a_lOrder(a_fKeys.size(), -1);
    fn_vRadixSortDepths(a_fKeys.data(), int32_t(a_fKeys.size()), a_lOrder.data());
    for (int32_t j = 0; j < k_lRadixSortMax; ++j) ASSERT_EQ(a_lOrder[size_t(j)], k_lRadixSortMax - 1 - j);
    for (size_t j = k_lRadixSortMax; j < a_lOrder.size(); ++j) EXPECT_EQ(a_lOrder[j], -1);
}

} // namespace
