// race/setup/handover.h — the race set-up's side of leaving the menus for a
// race.
#pragma once

// What the menu results chose goes into the racer table, the car id and the
// track name. Run by the race request after the menu results.
void fn_vHandOverRace();
