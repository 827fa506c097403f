// base/math/random.h — the game's one pseudo-random generator. Every user
// keeps its own state and steps it through fn_lRandomStep, so replays and
// network play draw identical sequences on every machine.
#pragma once
#include <cstdint>

constexpr int32_t RANDOM_MAX = 32767;

// state = state x 1103515245 + 12345 (mod 2^32); the draw is bits 16 to 30
// of the new state, 0..32767.
constexpr int32_t fn_lRandomStep(uint32_t* p_ulState)
{
    *p_ulState = *p_ulState * 1103515245u + 12345u;
    return (int32_t)((*p_ulState >> 16) & 0x7FFF);
}

// The game thread's running state (initially 1), for the routines that seed
// and draw as the C library's srand and rand would.
void fn_vSRand(uint32_t ulSeed);
int32_t fn_lRand();
