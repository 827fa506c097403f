// race/grid.cpp — the start-position table.
#include "grid.h"

tdstStartPosition g_a_stStartPositions[k_lMaxStartPositions] = {};
int32_t g_lNbStartPositions = 0;
