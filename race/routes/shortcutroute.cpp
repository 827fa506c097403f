// race/routes/shortcutroute.cpp — the racers' return trajectories.
#include "shortcutroute.h"

#include <cstring>

int8_t g_a_cReturnRoute[22] = {};

void fn_vResetReturnRoutes() { std::memset(g_a_cReturnRoute, 0xFF, sizeof g_a_cReturnRoute); }
