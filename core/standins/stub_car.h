// core/standins/stub_car.h — the car library's entry points the loaders and
// the car display call, until the car simulation is built.
#pragma once
#include <cstdint>

struct tdstJoueur;

// No model instance to set up.
void fn_vSetUpCarModelInstance(int32_t lCar);
// The nitro exhaust of a car: nothing burns without a simulation.
void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer);
