// race/setup/racechoice.cpp — the menus' race choice; the menu states clear it.
#include "racechoice.h"

tdstMenuRaceChoice g_stMenuRaceChoice = {};
