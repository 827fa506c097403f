// ui/needle.h — the turning needle of the speedometer and the rev counter:
// a quad textured with the needle glyph, with a fading trail of the last
// four positions when the display options ask for it.
#pragma once
#include <cstdint>

constexpr int32_t k_lNeedleTrail = 5;   // the current needle and four older ones

struct tdstGaugeNeedle {
    int32_t lScale;                     // 16.16 degrees per unit of the shown value
    int32_t lZeroAngle;                 // 16.16 radians
    int32_t lRadius;                    // pixels
    int32_t lCentreX, lCentreY;
    int32_t a_lCornerX[k_lNeedleTrail][4], a_lCornerY[k_lNeedleTrail][4];   // 4 the current one
    int32_t a_lAlpha[k_lNeedleTrail];
    int32_t lAlpha;
    int32_t lFirstDrawn;                // counts down to 0 after a reset
};

// A needle at rest: no trail yet (the trail builds up over four frames).
void fn_vResetGaugeNeedle(tdstGaugeNeedle* p_stNeedle);
// Turns the needle to the value and draws it (and its trail when bit 2 of
// ulDisplayOptions is set) with the glyph "c" of "typo014".
void fn_vDrawGaugeNeedle(tdstGaugeNeedle* p_stNeedle, int32_t lValue, int32_t lAlpha, uint32_t ulDisplayOptions);
