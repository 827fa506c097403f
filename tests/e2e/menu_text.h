// tests/e2e/menu_text.h — reads what a captured menu page says: its rows'
// labels and values, glyph by glyph in the menus' own bitmap font, as a
// player reads them.
#pragma once
#include "menufont.h"
#include "menupages.h"
#include "picture_areas.h"
#include "tga_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// The page's text, light grey, and its title, light yellow, on the dark
// page or on the highlight's orange band.
inline bool fn_bMenuInk(const tdstRgb& c)
{
    return c.r > 180 && c.g > 180;
}

// The text drawn at (lX, lY) with lScale, up to the first run of three blank
// glyph cells; '?' for a cell no glyph matches.
// A captured TGA picture or a presented frame's PPM.
template <typename tdPicture>
std::string fn_szReadMenuText(const tdPicture& st, int32_t lX, int32_t lY, int32_t lScale = 2)
{
    auto fn_bInk = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < st.lWidth && y < st.lHeight && fn_bMenuInk(fn_stRgb(st.Pixel(x, y)));
    };
    std::string sz, szBlanks;
    for (int32_t x0 = lX; x0 + k_lMenuGlyphColumns * lScale <= st.lWidth && szBlanks.size() < 3;
         x0 += k_lMenuGlyphAdvance * lScale) {
        auto fn_bMatches = [&](char c) {
            for (int32_t r = 0; r < k_lMenuGlyphRows; ++r)
                for (int32_t k = 0; k < k_lMenuGlyphColumns; ++k)
                    if (fn_bMenuGlyphPixel(c, k, r) != fn_bInk(x0 + k * lScale, lY + r * lScale)) return false;
            return true;
        };
        char cFound = '?';
        for (int32_t c = ' '; c <= 'Z' && cFound == '?'; ++c)
            if (fn_bMatches(char(c))) cFound = char(c);
        if (cFound == ' ') {
            szBlanks += ' ';
            continue;
        }
        sz += szBlanks + cFound;
        szBlanks.clear();
    }
    return sz;
}

// The page's title, and a row's label and value, where the pages draw them.
template <typename tdPicture>
std::string fn_szMenuTitle(const tdPicture& st)
{
    return fn_szReadMenuText(st, 40, 40, 4);
}
template <typename tdPicture>
std::string fn_szMenuRowLabel(const tdPicture& st, int32_t lRow)
{
    return fn_szReadMenuText(st, k_lMenuItemLeft + 12, k_lMenuItemTop + lRow * k_lMenuItemPitch + 5);
}
template <typename tdPicture>
std::string fn_szMenuRowValue(const tdPicture& st, int32_t lRow)
{
    return fn_szReadMenuText(st, 300, k_lMenuItemTop + lRow * k_lMenuItemPitch + 5);
}

// The whole number a text starts with ("34000 $"), or -1.
inline int32_t fn_lLeadingNumber(const std::string& sz)
{
    if (sz.empty() || sz[0] < '0' || sz[0] > '9') return -1;
    return int32_t(std::strtol(sz.c_str(), nullptr, 10));
}
