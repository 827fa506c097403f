// core/hudactions.h — the race operations the HUD's pause menu and race keys
// run, installed into the HUD at race entry.
#pragma once
#include <cstdint>

void fn_vInstallHudRaceOps();
