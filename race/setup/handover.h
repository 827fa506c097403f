// race/setup/handover.h — the race set-up's side of leaving the menus for a
// race.
#pragma once
#include "race.h"
