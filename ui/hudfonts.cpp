// ui/hudfonts.cpp — the HUD font table.
#include "hudfonts.h"
#include "ui_internal.h"

#include <cstring>

int32_t g_lNbHudFonts = 0;
tdstPolice g_a_stHudFonts[k_lMaxHudFonts] = {};
char g_a_szHudFontNames[k_lMaxHudFonts][k_lHudFontNameSize] = {};

void fn_vClearHudFonts()
{
    g_lNbHudFonts = 0;
    std::memset(g_a_stHudFonts, 0, sizeof g_a_stHudFonts);
    std::memset(g_a_szHudFontNames, 0, sizeof g_a_szHudFontNames);
}
