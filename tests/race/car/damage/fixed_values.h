// tests/race/car/damage/fixed_values.h — 16.16 values as the tests write
// them, and the length of one base physics step.
#pragma once
#include <cstdint>

inline constexpr int32_t F(double d) { return int32_t(d * 65536.0); }
inline constexpr int32_t k_lStep = 1092;   // one base physics step
