// race/raceoverlay.cpp — the HUD overlay switches and the transitions' table.
#include "raceoverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

uint32_t g_bHudOverlay = 0;
uint32_t g_bHudOverlayToggle = 0;

tdstTransition g_a_stTransitions[k_lMaxTransitions] = {};
int32_t g_lNbTransitions = 0;
int32_t g_lTransitionResultsTimer = 0;

namespace {

bool fn_bInGroup(const tdstTransition& st, int32_t lGroup)
{
    return lGroup == 0 || st.ucGroup == lGroup;
}

} // namespace

void fn_vSetHudOverlay(bool bOn)
{
    g_bHudOverlay = g_bHudOverlayToggle = bOn ? 1 : 0;
}

void fn_vClearTransitions()
{
    std::memset(g_a_stTransitions, 0, sizeof g_a_stTransitions);
    g_lNbTransitions = 0;
    g_lTransitionResultsTimer = 0;
}

void fn_vStartTransitionGroup(int32_t lGroup)
{
    for (int32_t i = 0; i < std::clamp(g_lNbTransitions, 0, k_lMaxTransitions); ++i) {
        tdstTransition& st = g_a_stTransitions[i];
        if (fn_bInGroup(st, lGroup) && st.ucKind <= k_ucTransitionRectangle) st.bActive = 1;
    }
}

void fn_vResetTransitionGroup(int32_t lGroup)
{
    for (int32_t i = 0; i < std::clamp(g_lNbTransitions, 0, k_lMaxTransitions); ++i) {
        tdstTransition& st = g_a_stTransitions[i];
        if (!fn_bInGroup(st, lGroup)) continue;
        for (tdstTransitionValue* p : {&st.stX, &st.stY, &st.stX2, &st.stY2, &st.stIntensity, &st.stScale,
                                       &st.stAngle, &st.stRed, &st.stGreen, &st.stBlue})
            p->lCurrent = p->lStart;
        st.lTime = st.lTimeStart;
        st.lLife = st.lLifeStart;
        st.lSleep = st.lSleepStart;
        st.bActive = 0;
    }
}

tdstTransition* fn_p_stFindTransitionByVariable(int32_t lKind)
{
    for (int32_t i = 0; i < std::clamp(g_lNbTransitions, 0, k_lMaxTransitions); ++i)
        if (g_a_stTransitions[i].ucKind == lKind) return &g_a_stTransitions[i];
    return nullptr;
}

tdstTransition* fn_p_stSetTransitionVariable(int32_t lKind, const char* szText, bool bActive)
{
    tdstTransition* p_st = fn_p_stFindTransitionByVariable(lKind);
    if (!p_st) return nullptr;
    std::snprintf(p_st->szText, sizeof p_st->szText, "%s", szText ? szText : "");
    p_st->bActive = bActive ? 1 : 0;
    return p_st;
}
