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

void fn_vFlashRaceCheckpointHud()
{
    if (g_stRaceHudHooks.pfnFlashCheckpoint) g_stRaceHudHooks.pfnFlashCheckpoint();
}

void fn_vResetRaceTransitions()
{
    if (g_stRaceHudHooks.pfnResetTransitions) g_stRaceHudHooks.pfnResetTransitions();
}

int32_t fn_lRaceEventCameraFin(int32_t lEventFlags, int32_t lRacer)
{
    return g_stRaceHudHooks.pfnEventCameraFin ? g_stRaceHudHooks.pfnEventCameraFin(lEventFlags, lRacer) : lEventFlags;
}
