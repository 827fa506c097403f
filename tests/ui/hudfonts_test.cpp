// tests/ui/hudfonts_test.cpp — font lookups, text measures and the gauge
// needle's corners and trail.
#include "hud_fixture.h"
#include "hudconst.h"
#include "needle.h"

#include <cmath>

namespace {

using HudFontsTest = HudTest;

TEST_F(HudFontsTest, LookupsAnswerTheCountOrMinusOneForAnUnknownFont)
{
    InstallFonts();
    EXPECT_EQ(fn_lFindFont("TYPO014"), 1);
    EXPECT_EQ(fn_lFindHudFont("typo018"), 2);
    EXPECT_EQ(fn_lFindFont("typo099"), 3);      // the count
    EXPECT_EQ(fn_lFindHudFont("typo099"), -1);
    EXPECT_EQ(fn_p_vGetFont(3), nullptr);        // at the count: no font, nothing drawn
    EXPECT_EQ(fn_p_vGetFont(-1), nullptr);
    EXPECT_EQ(fn_p_stHudFontNamed("nothing"), nullptr);
}

TEST_F(HudFontsTest, MeasureCountsOnlyGlyphsAndShifts)
{
    InstallFonts("B");
    const tdstPolice* p_stFont = fn_p_stHudFontNamed("Typo010");
    struct Case {
        const char* szText;
        int32_t lShift, lWidth, lHeight;
    };
    const Case k_a_stCases[] = {
        {"AA", 0, 16, 10},
        {"ABA", 0, 16, 10},             // no glyph for B: nothing
        {"A\x01\xF0", 0, 8, 10},        // outside the font's range: nothing
        {"AJ", 0, 48, 20},              // the wide picture glyph
        {"AJ", 1, 24, 10},
        {"AJ", -1, 96, 40},
        {"", 0, 0, 0},
    };
    for (const Case& c : k_a_stCases) {
        SCOPED_TRACE(std::string(c.szText) + " shift " + std::to_string(c.lShift));
        int32_t lWidth = -1, lHeight = -1;
        fn_vMeasureText(p_stFont, c.szText, c.lShift, &lHeight, &lWidth);
        EXPECT_EQ(lWidth, c.lWidth);
        EXPECT_EQ(lHeight, c.lHeight);
    }
    int32_t lWidth = -1, lHeight = -1;
    fn_vMeasureText(nullptr, "AA", 0, &lHeight, &lWidth);
    EXPECT_EQ(lWidth, 0);
    EXPECT_EQ(lHeight, 0);
}

TEST_F(HudFontsTest, NeedleCornersFollowTheValueAndTheTrailBuildsUp)
{
    InstallFonts();
    tdstGaugeNeedle st{};
    fn_vResetGaugeNeedle(&st);
    st.lCentreX = 100, st.lCentreY = 200, st.lRadius = 30;
    st.lScale = 90 * k_lHudOne;                 // 90 degrees a unit
    st.lZeroAngle = 0;
    // Value 0: the tip along angle 0 (to the right), the tail half the radius
    // behind, the sides a third of the radius across (screen y grows down).
    fn_vDrawGaugeNeedle(&st, 0, 200, 0);
    const int32_t* x = st.a_lCornerX[k_lNeedleTrail - 1];
    const int32_t* y = st.a_lCornerY[k_lNeedleTrail - 1];
    EXPECT_EQ(x[0], 130); EXPECT_EQ(y[0], 200);
    EXPECT_EQ(x[1], 100); EXPECT_EQ(y[1], 190);
    EXPECT_EQ(x[2], 85);  EXPECT_EQ(y[2], 200);
    EXPECT_EQ(x[3], 100); EXPECT_EQ(y[3], 210);
    auto a_p = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_EQ(a_p.size(), 1u);                  // no trail without the display option
    EXPECT_EQ(a_p[0]->stPoliceQuad->lTextureSlot, 21);   // "c" of typo014
    EXPECT_EQ(a_p[0]->stPoliceQuad->a_stCorner[0].lAlpha, 200);
    EXPECT_EQ(a_p[0]->stPoliceQuad->a_stCorner[0].lRed, 255);

    // One unit turns it a quarter turn against the value: the tip goes down.
    fn_vDrawGaugeNeedle(&st, 1, 200, 0);
    EXPECT_EQ(st.a_lCornerX[k_lNeedleTrail - 1][0], 100);
    EXPECT_EQ(st.a_lCornerY[k_lNeedleTrail - 1][0], 230);

    // With the trail: after a reset it grows one older needle a frame, each
    // older one at 0.7 of the newer's alpha.
    fn_vResetGaugeNeedle(&st);
    std::vector<size_t> a_ulDrawn;
    for (int32_t i = 0; i < 6; ++i) {
        ClearLog();
        fn_vDrawGaugeNeedle(&st, 0, 200, 1u << 2);
        a_ulDrawn.push_back(Named("fn_vDisplayPoliceQuadrilatere").size());
    }
    EXPECT_EQ(a_ulDrawn, (std::vector<size_t>{1, 2, 3, 4, 5, 5}));
    EXPECT_EQ(st.a_lAlpha[3], 140);
    EXPECT_EQ(st.a_lAlpha[2], 98);
}

TEST_F(HudFontsTest, NeedleWithoutTheGlyphDrawsNothing)
{
    InstallFonts("c");
    tdstGaugeNeedle st{};
    fn_vResetGaugeNeedle(&st);
    st.lRadius = 10;
    fn_vDrawGaugeNeedle(&st, 5, 255, 0);
    EXPECT_TRUE(Named("fn_vDisplayPoliceQuadrilatere").empty());
}

} // namespace
