// core/standins/stub_car.cpp — stand-ins for the car library's model
// instance and nitro display.
#include "stub_car.h"

void fn_vSetUpCarModelInstance(int32_t) {}
void fn_vDisplayNitroEffect(tdstJoueur*) {}
