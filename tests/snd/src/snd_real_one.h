// tests/snd/src/snd_real_one.h — the sound library's 1.0 in its 16.16 reals.
#pragma once
#include "sndtypes.h"

inline constexpr SndReal C_rOne = 0x10000;
