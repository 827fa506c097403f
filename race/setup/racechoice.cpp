// race/setup/racechoice.cpp — the menus' race choice; the menu states clear it.
#include "racemenu.h"

tdstMenuRaceChoice g_stMenuRaceChoice = {};

void fn_vSetRaceChoice(const tdstMenuRaceChoice& stChoice) { g_stMenuRaceChoice = stChoice; }
