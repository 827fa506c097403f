// ui/needle.cpp — gauge needles.
#include "needle.h"

#include "enginedll.h"
#include "hudconst.h"
#include "hudfonts.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws a gauge needle as a textured quad and, on request, a trail of its earlier positions. Each
// draw shifts the stored corners one slot down, works out the new ones in the last slot and draws
// the slots from lFirstDrawn up. fn_vResetGaugeNeedle has to run before the first draw, as it
// empties the slots; the caller fills in the centre, radius, zero angle and scale.
constexpr uint32_t k_ulNeedleTrailOption = 1u << 2;
constexpr uint32_t k_ulQuadTextured = 6;

void fn_vPoint(const tdstGaugeNeedle& st, int64_t llAngle, int32_t lDistance, int32_t& lX, int32_t& lY)
{
    const double dAngle = double(llAngle) / k_lHudOne;
    lX = st.lCentreX + int32_t(std::lround(lDistance * std::cos(dAngle)));
    lY = st.lCentreY - int32_t(std::lround(lDistance * std::sin(dAngle)));   // screen y grows downwards
}

} // namespace

void fn_vResetGaugeNeedle(tdstGaugeNeedle* p_stNeedle)
{
    if (!p_stNeedle) return;
    for (int32_t i = 0; i < k_lNeedleTrail; ++i) {
        p_stNeedle->a_lAlpha[i] = 0;
        for (int32_t c = 0; c < 4; ++c) p_stNeedle->a_lCornerX[i][c] = p_stNeedle->a_lCornerY[i][c] = 0;
    }
    p_stNeedle->lAlpha = 0;
    p_stNeedle->lFirstDrawn = k_lNeedleTrail - 1;
}

void fn_vDrawGaugeNeedle(tdstGaugeNeedle* p_stNeedle, int32_t lValue, int32_t lAlpha, uint32_t ulDisplayOptions)
{
    if (!p_stNeedle) return;
    tdstGaugeNeedle& st = *p_stNeedle;
    constexpr int32_t k_lCurrent = k_lNeedleTrail - 1;
    st.lFirstDrawn = std::clamp(st.lFirstDrawn, 0, k_lCurrent);
    if (ulDisplayOptions & k_ulNeedleTrailOption) {
        for (int32_t i = 0; i < k_lCurrent; ++i) {
            for (int32_t c = 0; c < 4; ++c) {
                st.a_lCornerX[i][c] = st.a_lCornerX[i + 1][c];
                st.a_lCornerY[i][c] = st.a_lCornerY[i + 1][c];
            }
        }
        // Runs from the newest slot down, so each older quad gets 7/10 of the alpha just computed:
        // 255 gives 178, 124, 86, 60.
        for (int32_t i = k_lCurrent - 1; i >= 0; --i) st.a_lAlpha[i] = st.a_lAlpha[i + 1] * 7 / 10;
    } else {
        // Without the trail only the current slot is drawn; switching it on later starts with one
        // older needle.
        st.lFirstDrawn = k_lCurrent;
    }
    // The angle grows against the value: 16.16 degrees to 16.16 radians.
    const int64_t llAngle = -(int64_t(lValue) * st.lScale * k_lHudOne / k_lHudDegreesPerRadian) - st.lZeroAngle;
    int32_t* x = st.a_lCornerX[k_lCurrent];
    int32_t* y = st.a_lCornerY[k_lCurrent];
    // A kite: the tip at the full radius, the sides at a third, the tail at half behind the
    // centre. The glyph's diagonal from top right to bottom left lies along it.
    fn_vPoint(st, llAngle, st.lRadius, x[0], y[0]);
    fn_vPoint(st, llAngle + k_lHudQuarterTurn, st.lRadius / 3, x[1], y[1]);
    fn_vPoint(st, llAngle + k_lHudHalfTurn, st.lRadius / 2, x[2], y[2]);
    fn_vPoint(st, llAngle - k_lHudQuarterTurn, st.lRadius / 3, x[3], y[3]);
    st.lAlpha = lAlpha;
    st.a_lAlpha[k_lCurrent] = lAlpha;

    const tdstDesSprite* p_stGlyph = fn_p_stHudGlyph(fn_p_stHudFontNamed("typo014"), 'c');
    if (p_stGlyph) {
        const float a_fU[4] = {p_stGlyph->fRightU, p_stGlyph->fLeftU, p_stGlyph->fLeftU, p_stGlyph->fRightU};
        const float a_fV[4] = {p_stGlyph->fTopV, p_stGlyph->fTopV, p_stGlyph->fBottomV, p_stGlyph->fBottomV};
        for (int32_t i = st.lFirstDrawn; i <= k_lCurrent; ++i) {
            tdstPoliceQuad stQuad{};
            stQuad.ulFlags = k_ulQuadTextured;
            stQuad.lTextureSlot = p_stGlyph->lTextureSlot;
            for (int32_t c = 0; c < 4; ++c)
                stQuad.a_stCorner[c] = {st.a_lCornerX[i][c], st.a_lCornerY[i][c], 255, 255, 255, st.a_lAlpha[i],
                                        a_fU[c], a_fV[c]};
            fn_xCall3DEngine(g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere, &stQuad);
        }
    }
    // Each draw after a reset lets in one more older slot, so slots still holding zero corners
    // stay undrawn.
    if (st.lFirstDrawn > 0) --st.lFirstDrawn;
}
