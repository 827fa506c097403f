// render/common/quantizer.h — median-cut colour quantizer for palettised
// texture sets: the colours of the textures sharing a palette reduced to at
// most the wanted count, every colour then mapped to its nearest entry.
#pragma once
#include <cstdint>

constexpr int32_t k_lHistogramSize = 32768;

// a_ulHistogram: one counter per RGB555 value (red in the low bits). On
// return every colour that occurred holds its palette index instead.
// a_ucPalette receives 3 bytes (red, green, blue) per entry made. Returns the
// number of entries: at most lWanted, fewer when fewer colours occur.
int32_t fn_lQuantizeColors(uint32_t* a_ulHistogram, uint8_t* a_ucPalette, int32_t lWanted);
