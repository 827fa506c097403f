// render/common/text_extent.h — width and height of a bitmap-font text.
#pragma once
#include <cstdint>

#include "render_interface.h"

// Width: 16 >> shift per space plus glyph width >> shift per character that
// has a glyph; height: the largest glyph height >> shift. Characters outside
// the font or without a glyph count nothing; no font or glyph table: 0, 0.
void fn_vGetTextExtent(const tdstPolice* p_stFont, const char* szText, int32_t lShift, int32_t* p_lWidth,
                       int32_t* p_lHeight);
// The glyph of a character, NULL outside the font or without one.
const tdstDesSprite* fn_p_stFontGlyph(const tdstPolice* p_stFont, uint8_t ucChar);
