// base/math/random.cpp — the game thread's generator state.
#include "random.h"
#include "math_internal.h"

namespace {
// Seeding and resetting overwrite one shared state that fn_lRand steps, so equal seeds give equal
// sequences.
uint32_t s_ulGameRandomState = 1;
}

void fn_vSRand(uint32_t ulSeed) { s_ulGameRandomState = ulSeed; }

int32_t fn_lRand() { return fn_lRandomStep(&s_ulGameRandomState); }

void fn_vRestartGameRandom() { s_ulGameRandomState = 1; }
