// race/hudhooks.h — what the race needs done by the HUD above it at a given
// moment: the HUD's dressing read with the race's level, the radar texts a
// track radar sets. The HUD installs them at its init and clears them at its
// close; an empty entry does nothing.
#pragma once
#include <cstdint>

struct tdstRaceHudHooks {
    // During the race's initialisation, into the race's memory and before
    // the renderer starts on it.
    void (*pfnLoadHud)(const char* szName);
    // Speeds in km/h, a 5-second blink, the minimum flag (all 0: cleared).
    void (*pfnSetRadarTexts)(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                             int32_t lMinimum);
};
extern tdstRaceHudHooks g_stRaceHudHooks;   // owned by hudhooks.cpp

// Null-safe calls of the installed hooks.
void fn_vLoadRaceHud(const char* szName);
void fn_vShowRadarHudTexts(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                           int32_t lMinimum);
