// base/math/math_internal.h — each file's share of the library's reset.
#pragma once

void fn_vClearFixedTables();
void fn_vRestartGameRandom();
