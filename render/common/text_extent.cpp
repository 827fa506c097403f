// render/common/text_extent.cpp — bitmap-font text extent.
#include "text_extent.h"

#include <algorithm>

// Finds glyphs in a bitmap font's table and adds up their sizes for one line of text;
// fn_vGetTextExtent asks fn_p_stFontGlyph about every character but the space.
const tdstDesSprite* fn_p_stFontGlyph(const tdstPolice* p_stFont, uint8_t ucChar)
{
    if (p_stFont == nullptr || p_stFont->a_p_stGlyph == nullptr) return nullptr;
    if (ucChar < p_stFont->ucFirst || ucChar > p_stFont->ucLast) return nullptr;
    return p_stFont->a_p_stGlyph[ucChar - p_stFont->ucFirst];
}

void fn_vGetTextExtent(const tdstPolice* p_stFont, const char* szText, int32_t lShift, int32_t* p_lWidth,
                       int32_t* p_lHeight)
{
    int32_t lWidth = 0, lHeight = 0;
    if (p_stFont != nullptr && p_stFont->a_p_stGlyph != nullptr && szText != nullptr) {
        for (const char* p = szText; *p; ++p) {
            // The cast keeps codes above 127 positive where char is signed, so the range test
            // against ucFirst and ucLast holds.
            const uint8_t uc = uint8_t(*p);
            if (uc == ' ') {
                lWidth += 16 >> lShift;
                continue;
            }
            const tdstDesSprite* p_stGlyph = fn_p_stFontGlyph(p_stFont, uc);
            if (p_stGlyph == nullptr) continue;
            // Each width is shifted before it is added: two glyphs of 5 at shift 1 give 4, not 5.
            lWidth += p_stGlyph->lWidth >> lShift;
            lHeight = std::max(lHeight, p_stGlyph->lHeight >> lShift);
        }
    }
    if (p_lWidth) *p_lWidth = lWidth;
    if (p_lHeight) *p_lHeight = lHeight;
}
