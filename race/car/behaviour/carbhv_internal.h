// race/car/behaviour/carbhv_internal.h — the car library's own resets; only the
// library's files (race/car/behaviour and race/control) and its tests include it.
#pragma once

// The parameter source back to the text files (its start value).
void CAR_vResetParameterSource();
// The car library's arrays freed, its working record cleared and the
// parameter source back to the text files.
void CAR_vFreeBehaviours();
// The AI and remote control cells' per-step scratch values cleared (race/control).
void CAR_vClearControlScratch();
