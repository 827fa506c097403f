// race/hudhooks.cpp — the HUD's hooks into the race, and the HUD's news.
#include "hudhooks.h"
#include "raceevents_fill.h"

tdstRaceHudHooks g_stRaceHudHooks = {};

void fn_vLoadRaceHud(const char* szName)
{
    if (g_stRaceHudHooks.pfnLoadHud) g_stRaceHudHooks.pfnLoadHud(szName);
}

int32_t fn_lRaceEventCameraFin(int32_t lEventFlags, int32_t lRacer)
{
    // With no hook installed the flags come back unchanged, so the caller can use the answer
    // either way.
    return g_stRaceHudHooks.pfnEventCameraFin ? g_stRaceHudHooks.pfnEventCameraFin(lEventFlags, lRacer) : lEventFlags;
}

void fn_vShowRadarHudTexts(int32_t, int32_t lLastSpeed, int32_t lNextSpeed, int32_t lBlink, int32_t lMinimum)
{
    tdstRaceHudEvents& st = fn_rRaceEventsToFill().stHud;
    st.bRadarTexts = true;
    st.lRadarLastSpeed = lLastSpeed;
    st.lRadarNextSpeed = lNextSpeed;
    // Blink adds up: one call asking for it keeps it set on this record, while the speeds and the
    // minimum take the last call's values.
    st.bRadarBlink = st.bRadarBlink || lBlink != 0;
    st.bRadarMinimum = lMinimum != 0;
}

void fn_vFlashRaceCheckpointHud()
{
    // Counted, so two flashes on one record stay two.
    ++fn_rRaceEventsToFill().stHud.lCheckpointFlashes;
}

void fn_vResetRaceTransitions()
{
    fn_rRaceEventsToFill().stHud.bRaceStarted = true;
}
