// tests/support/fixed_one.h — one in the game's 16.16 fixed point, for the
// tests that build positions and boxes in it.
#pragma once
#include <cstdint>

inline constexpr int32_t k_lOne = 0x10000;
