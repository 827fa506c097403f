// race/grid.cpp — the start-position table.
#include "grid.h"

#include <algorithm>

tdstStartPosition g_a_stStartPositions[k_lMaxStartPositions] = {};
int32_t g_lNbStartPositions = 0;

void fn_vSetStartPositions(const tdstStartPosition* a_stPositions, int32_t lCount)
{
    // lCount must lie between 0 and 22, the table's size; entries past it keep their old values.
    std::copy(a_stPositions, a_stPositions + lCount, g_a_stStartPositions);
    g_lNbStartPositions = lCount;
}
