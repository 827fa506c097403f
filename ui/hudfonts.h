// ui/hudfonts.h — the HUD's bitmap fonts: up to eight glyph sets read with
// the HUD dressing, each with its name. The glyphs also serve as small
// pictures (dials, needles, road signs).
#pragma once
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lMaxHudFonts = 8;
constexpr int32_t k_lHudFontNameSize = 256;

extern int32_t g_lNbHudFonts;                                          // owned by hudfonts.cpp
extern tdstPolice g_a_stHudFonts[k_lMaxHudFonts];
extern char g_a_szHudFontNames[k_lMaxHudFonts][k_lHudFontNameSize];

// No font: count 0, records and names cleared (their glyph memory belongs
// to the block they were read into).
void fn_vClearHudFonts();
// The font of that name (case ignored): its index, or the font count when
// none has it (callers take an index at or past the count for no font).
int32_t fn_lFindFont(const char* szName);
// The same, but -1 when none has it.
int32_t fn_lFindHudFont(const char* szName);
// The font at that index; null outside the table.
void* fn_p_vGetFont(int32_t lIndex);
// The font of that name, null when none has it.
tdstPolice* fn_p_stHudFontNamed(const char* szName);
// The glyph of a character in a font; null outside its range, without a
// glyph or without a font.
const tdstDesSprite* fn_p_stHudGlyph(const tdstPolice* p_stFont, uint8_t ucChar);
// Width: the sum of the glyph widths; height: the largest glyph height;
// both shifted right by lShift (left for a negative shift). Characters
// outside the font or without a glyph count nothing; no font gives 0, 0.
void fn_vMeasureText(const tdstPolice* p_stFont, const char* szText, int32_t lShift, int32_t* p_lHeight,
                     int32_t* p_lWidth);
