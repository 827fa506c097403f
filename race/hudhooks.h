// race/hudhooks.h — what the race needs of the HUD above it at a given
// moment: the HUD's dressing read with the race's level, and the end camera
// a track event reaches, whose answer the rest of the step reads. The HUD
// installs them at its init and clears them at its close; an empty entry
// does nothing. The rest of the HUD's news goes on the event record.
#pragma once
#include <cstdint>

#include "racescreen.h"   // the part the rooms above use

// Null-safe calls of the installed hooks.
void fn_vLoadRaceHud(const char* szName);
int32_t fn_lRaceEventCameraFin(int32_t lEventFlags, int32_t lRacer);

// The HUD's news, written to the event record's HUD part.
void fn_vShowRadarHudTexts(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                           int32_t lMinimum);
void fn_vFlashRaceCheckpointHud();
void fn_vResetRaceTransitions();
