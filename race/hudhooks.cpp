// race/hudhooks.cpp — the HUD's hooks into the race.
#include "hudhooks.h"

tdstRaceHudHooks g_stRaceHudHooks = {};

void fn_vLoadRaceHud(const char* szName)
{
    if (g_stRaceHudHooks.pfnLoadHud) g_stRaceHudHooks.pfnLoadHud(szName);
}

void fn_vShowRadarHudTexts(int32_t lIgnored, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink,
                           int32_t lMinimum)
{
    if (g_stRaceHudHooks.pfnSetRadarTexts)
        g_stRaceHudHooks.pfnSetRadarTexts(lIgnored, lLastSpeed, lNextSpeed, lBlink, lMinimum);
}
