// ui/hudfonts.cpp — the HUD font table.
#include "hudfonts.h"
#include "ui_internal.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

int32_t g_lNbHudFonts = 0;
tdstPolice g_a_stHudFonts[k_lMaxHudFonts] = {};
char g_a_szHudFontNames[k_lMaxHudFonts][k_lHudFontNameSize] = {};

void fn_vClearHudFonts()
{
    g_lNbHudFonts = 0;
    std::memset(g_a_stHudFonts, 0, sizeof g_a_stHudFonts);
    std::memset(g_a_szHudFontNames, 0, sizeof g_a_szHudFontNames);
}

int32_t fn_lFindFont(const char* szName)
{
    const int32_t lCount = std::clamp(g_lNbHudFonts, 0, k_lMaxHudFonts);
    for (int32_t i = 0; i < lCount && szName; ++i)
        if (strcasecmp(g_a_szHudFontNames[i], szName) == 0) return i;
    return lCount;
}

void* fn_p_vGetFont(int32_t lIndex)
{
    if (lIndex < 0 || lIndex >= std::clamp(g_lNbHudFonts, 0, k_lMaxHudFonts)) return nullptr;
    return &g_a_stHudFonts[lIndex];
}
