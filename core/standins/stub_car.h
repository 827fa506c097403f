// core/standins/stub_car.h — the car library's entry points the loaders and
// the car display call, until the car simulation is built.
#pragma once
#include <cstdint>

// No model instance to set up.
void fn_vSetUpCarModelInstance(int32_t lCar);
