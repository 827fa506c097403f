// race/setup/racechoice.h — what the menu results chose for the race beyond
// the game mode: written by the menus, read by the race set-up and the
// network race.
#pragma once
#include "racemenu.h"
