// race/raceoverlay.cpp — the HUD overlay switches and the transitions' table.
#include "raceoverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Keeps the HUD overlay switches and a fixed table of transitions, and formats race times.
// Resetting a group restores its start values and also stops it; starting a group only sets active
// flags, so a replay from the beginning needs the reset first. Loops clamp the entry count to the
// table size.
uint32_t g_bHudOverlay = 0;
uint32_t g_bHudOverlayToggle = 0;

tdstTransition g_a_stTransitions[k_lMaxTransitions] = {};
int32_t g_lNbTransitions = 0;
int32_t g_lTransitionResultsTimer = 0;

namespace {

bool fn_bInGroup(const tdstTransition& st, int32_t lGroup)
{
    // Group 0 selects every transition: with groups 1, 2 and 2 in the table, 0 matches all three
    // and 2 the last two.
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
        // Kinds above k_ucTransitionRectangle are skipped; fn_p_stSetTransitionVariable can switch
        // those on by kind.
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
    // Longer text is cut to fit the entry, and null gives an empty text.
    std::snprintf(p_st->szText, sizeof p_st->szText, "%s", szText ? szText : "");
    p_st->bActive = bActive ? 1 : 0;
    return p_st;
}

namespace {
constexpr int64_t k_lOne = 65536;
constexpr int64_t k_lMinute = 60 * k_lOne;
} // namespace

void fn_vSplitTime(int64_t llTime, uint32_t& ulMinutes, uint32_t& ulSeconds, uint32_t& ulThousandths)
{
    // The 64-bit type lets the lowest 32-bit time be negated without overflow; the sign is
    // dropped.
    const uint64_t ullAbs = uint64_t(llTime < 0 ? -llTime : llTime);
    ulMinutes = uint32_t(ullAbs / k_lMinute);
    const uint64_t ullRest = ullAbs % k_lMinute;
    ulSeconds = uint32_t(ullRest / k_lOne);
    // Rounding to the nearest thousandth can reach 1000, hence the two carries below. 3932159 is
    // 59 s plus 65535/65536, which rounds to 1000, makes 60 s and ends as 1 minute, 0, 0.
    ulThousandths = uint32_t(((ullRest % k_lOne) * 1000 + k_lOne / 2) / k_lOne);
    if (ulThousandths >= 1000) ulThousandths -= 1000, ++ulSeconds;
    if (ulSeconds >= 60) ulSeconds -= 60, ++ulMinutes;
}

void fn_vFormatTime(char* szOut, size_t ulSize, const char* szMinutesFormat, const char* szSecondsFormat, int32_t lTime)
{
    if (!szOut || ulSize == 0) return;
    szOut[0] = '\0';
    uint32_t ulMinutes = 0, ulSeconds = 0, ulThousandths = 0;
    fn_vSplitTime(lTime, ulMinutes, ulSeconds, ulThousandths);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The choice uses the rounded minutes, so 3932159 takes the minutes format. A null format for
    // the chosen case leaves the text empty.
    if (ulMinutes < 1) {
        if (szSecondsFormat) std::snprintf(szOut, ulSize, szSecondsFormat, ulSeconds, ulThousandths);
    } else if (szMinutesFormat) {
        std::snprintf(szOut, ulSize, szMinutesFormat, ulMinutes, ulSeconds, ulThousandths);
    }
#pragma GCC diagnostic pop
}
