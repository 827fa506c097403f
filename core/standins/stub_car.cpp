// core/standins/stub_car.cpp — stand-in for the car library's model
// instance.
#include "stub_car.h"

void fn_vSetUpCarModelInstance(int32_t) {}
