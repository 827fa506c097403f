// core/stub_ffbcar.h — what force feedback reads of the car and the
// race before the dynamics and the race set-up expose it (declared in
// forcefeedback.h). Stand-ins that do the least: the car's frame, speed,
// steering divisor and effect flags, the control player's device kind;
// every wheel in the air with no speed, no contact impact; the track folder
// the race sound set-up names.
#pragma once
#include "forcefeedback.h"
