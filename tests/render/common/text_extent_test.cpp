// Text extent of a bitmap font.
#include <gtest/gtest.h>

#include "text_extent.h"

namespace {

TEST(TextExtent, SpacesAndGlyphsShiftedAndUnknownCharactersCountNothing)
{
    tdstDesSprite stA{0, 0, 0, 0, 10, 16, 0}, stB{0, 0, 0, 0, 12, 20, 0};
    tdstDesSprite* a_p_stGlyph[3] = {&stA, &stB, nullptr}; // 'A', 'B', 'C' without a glyph
    // The glyph table is indexed from the first character of the range, so 'A' is entry 0 and 'C'
    // the null entry 2.
    tdstPolice stFont{'A', 'C', a_p_stGlyph};
    struct Case {
        const char* szText;
        int32_t lShift, lWidth, lHeight;
    };
    // A space adds 16 to the width and nothing to the height: "A B" is 10 + 16 + 12 = 38 wide, and
    // 19 after a shift of 1. The height is that of the tallest glyph.
    const Case k_aCases[] = {
        {"AB", 0, 22, 20}, {"A B", 0, 38, 20}, {"A B", 1, 19, 10}, {"ACxz!", 0, 10, 16}, {"", 0, 0, 0}, {"  ", 2, 8, 0},
    };
    for (const Case& c : k_aCases) {
        int32_t w = -1, h = -1;
        fn_vGetTextExtent(&stFont, c.szText, c.lShift, &w, &h);
        EXPECT_EQ(w, c.lWidth) << c.szText << " >> " << c.lShift;
        EXPECT_EQ(h, c.lHeight) << c.szText << " >> " << c.lShift;
    }
    int32_t w = -1, h = -1;
    fn_vGetTextExtent(nullptr, "AB", 0, &w, &h);
    EXPECT_EQ(w + h, 0);
    tdstPolice stEmpty{'A', 'C', nullptr};
    fn_vGetTextExtent(&stEmpty, "AB", 0, &w, &h);
    EXPECT_EQ(w + h, 0);
}

} // namespace
