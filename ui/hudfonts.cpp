// ui/hudfonts.cpp — the HUD font table.
#include "hudfonts.h"
#include "ui_internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

// Fonts sit in parallel arrays, where one index gives both a font's record and its name, and
// g_lNbHudFonts says how many are filled. Lookups by name go through fn_lFindFont, whose "not
// found" answer is the count itself; fn_p_vGetFont turns that into null, and measuring then finds
// no glyphs. Each lookup clamps the count to the array size first.
int32_t g_lNbHudFonts = 0;
tdstPolice g_a_stHudFonts[k_lMaxHudFonts] = {};
char g_a_szHudFontNames[k_lMaxHudFonts][k_lHudFontNameSize] = {};

void fn_vClearHudFonts()
{
    g_lNbHudFonts = 0;
    std::memset(g_a_stHudFonts, 0, sizeof g_a_stHudFonts);
    std::memset(g_a_szHudFontNames, 0, sizeof g_a_szHudFontNames);
}

int32_t fn_lFindFont(const char* szName)
{
    const int32_t lCount = std::clamp(g_lNbHudFonts, 0, k_lMaxHudFonts);
    for (int32_t i = 0; i < lCount && szName; ++i)
        if (strcasecmp(g_a_szHudFontNames[i], szName) == 0) return i;
    return lCount;
}

int32_t fn_lFindHudFont(const char* szName)
{
    const int32_t lIndex = fn_lFindFont(szName);
    return lIndex < std::clamp(g_lNbHudFonts, 0, k_lMaxHudFonts) ? lIndex : -1;
}

void* fn_p_vGetFont(int32_t lIndex)
{
    if (lIndex < 0 || lIndex >= std::clamp(g_lNbHudFonts, 0, k_lMaxHudFonts)) return nullptr;
    return &g_a_stHudFonts[lIndex];
}

tdstPolice* fn_p_stHudFontNamed(const char* szName)
{
    return static_cast<tdstPolice*>(fn_p_vGetFont(fn_lFindFont(szName)));
}

const tdstDesSprite* fn_p_stHudGlyph(const tdstPolice* p_stFont, uint8_t ucChar)
{
    if (!p_stFont || !p_stFont->a_p_stGlyph || ucChar < p_stFont->ucFirst || ucChar > p_stFont->ucLast)
        return nullptr;
    // The glyph array starts at ucFirst, not at character 0, and an entry may itself be null.
    return p_stFont->a_p_stGlyph[ucChar - p_stFont->ucFirst];
}

void fn_vMeasureText(const tdstPolice* p_stFont, const char* szText, int32_t lShift, int32_t* p_lHeight,
                     int32_t* p_lWidth)
{
    int64_t llWidth = 0;
    int32_t lHeight = 0;
    for (const char* p = szText ? szText : ""; *p; ++p) {
        const tdstDesSprite* p_stGlyph = fn_p_stHudGlyph(p_stFont, uint8_t(*p));
        if (!p_stGlyph) continue;
        llWidth += p_stGlyph->lWidth;
        lHeight = std::max(lHeight, p_stGlyph->lHeight);
    }
    // The limit keeps the shift amount valid for the types below. A width of 101 gives 50 for a
    // shift of 1 and 202 for -1.
    const int32_t lShiftBy = std::clamp(lShift, -31, 31);
    auto Shift = [&](int64_t ll) {
        return int32_t(std::clamp<int64_t>(lShiftBy >= 0 ? ll >> lShiftBy : ll * (int64_t(1) << -lShiftBy),
                                           INT32_MIN, INT32_MAX));
    };
    if (p_lWidth) *p_lWidth = Shift(llWidth);
    if (p_lHeight) *p_lHeight = Shift(lHeight);
}
