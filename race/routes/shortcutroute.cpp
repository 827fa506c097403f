// race/routes/shortcutroute.cpp — the racers' return trajectories.
#include "shortcutroute.h"

#include <cstring>

// Keeps a signed byte per racer; before fn_vResetReturnRoutes fills in -1, the entries read as
// trajectory 0.
int8_t g_a_cReturnRoute[22] = {};

void fn_vResetReturnRoutes() { std::memset(g_a_cReturnRoute, 0xFF, sizeof g_a_cReturnRoute); }

void fn_vSetReturnRoute(int32_t lRacer, int32_t lRoute)
{
    if (lRacer >= 0 && lRacer < 22) g_a_cReturnRoute[lRacer] = int8_t(lRoute);
}
