// tools/dataset/car_names.h — the default cars' names, one table for every
// writer that names a car (the car folders, the competitors of comp.bin).
#pragma once
#include <array>

inline constexpr std::array<const char*, 4> k_a_szDefaultCarNames = {"Arrow", "Bolt", "Comet", "Drifter"};
