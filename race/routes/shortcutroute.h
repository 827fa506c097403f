// race/routes/shortcutroute.h — per racer, the trajectory it returns to when
// it leaves a shortcut.
#pragma once
#include <cstdint>

// Per racer the trajectory to return to after a shortcut, -1 none.
extern int8_t g_a_cReturnRoute[22];
void fn_vResetReturnRoutes();
// The racer's return trajectory (-1 none); racers outside the table have none.
void fn_vSetReturnRoute(int32_t lRacer, int32_t lRoute);
