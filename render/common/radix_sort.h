// render/common/radix_sort.h — the depth order of deferred polygons.
#pragma once
#include <cstdint>

// The most keys one sort takes (a full deferred list).
constexpr int32_t k_lRadixSortMax = 512;

// Fills a_lOrder with 0..lCount-1 ascending by key, equal keys in list
// order: four stable byte passes over the keys' bit patterns, least
// significant first, so positive floats come out in numeric order. Counts
// beyond k_lRadixSortMax are cut to it.
void fn_vRadixSortDepths(const float* a_fKeys, int32_t lCount, int32_t* a_lOrder);
