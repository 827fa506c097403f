// race/car/behaviour/carbhv_internal.h — the car library's own resets; only the
// library's files and its tests include it.
#pragma once

// The parameter source back to the text files (its start value).
void CAR_vResetParameterSource();
// The AI and remote control cells' per-step scratch values cleared.
void CAR_vClearControlScratch();
