// core/hudactions.h — the race operations the HUD's pause menu and race keys
// run, installed into the HUD at race entry.
#pragma once
#include <cstdint>

void fn_vInstallHudRaceOps();

// The racer one ranking place ahead (lDirection -1) or behind (1) of lRacer
// among lCount racers; lRacer itself at either end.
int32_t fn_lNeighbourRacer(int32_t lRacer, int32_t lDirection, int32_t lCount);
