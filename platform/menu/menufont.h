// platform/menu/menufont.h — the menus' bitmap font: upper-case letters,
// digits and a little punctuation (lower case draws as upper case; other
// characters are blanks), drawn on the 640x480 RGB565 page.
#pragma once
#include "menurecords.h"

#include <cstdint>

constexpr int32_t k_lMenuGlyphColumns = 5;
constexpr int32_t k_lMenuGlyphRows = 7;
constexpr int32_t k_lMenuGlyphAdvance = 6;   // a blank column between glyphs

bool fn_bMenuGlyphPixel(char cCharacter, int32_t lColumn, int32_t lRow);
void fn_vDrawMenuText(uint16_t* a_uwPage, int32_t lX, int32_t lY, const char* szText, uint16_t uwColour,
                      int32_t lScale);
