// race/roadsigns.cpp — the road sign shown.
#include "roadsigns.h"

// Holds the sign on display: setting one restarts shown, fading and timer together, stopping
// zeroes them and the alpha, and a number outside 1-9 changes nothing.
tdstRoadSigns g_stRoadSigns = {};

namespace {

constexpr int32_t k_lSignTime = 5 * 65536;

} // namespace

void fn_vSetRoadSign(int32_t lSign)
{
    if (lSign < 1 || lSign > 9) return;
    g_stRoadSigns.lShown = lSign;
    g_stRoadSigns.lFading = lSign;
    g_stRoadSigns.lTimeLeft = k_lSignTime;
}

void fn_vStopRoadSign()
{
    g_stRoadSigns.lShown = 0;
    g_stRoadSigns.lFading = 0;
    g_stRoadSigns.lAlpha = 0;
    g_stRoadSigns.lTimeLeft = 0;
}
