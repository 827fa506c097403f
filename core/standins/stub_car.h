// core/standins/stub_car.h — the car library's entry points the loaders and
// the car display call, until the car simulation is built.
#pragma once
#include <cstdint>

struct tdstJoueur;

// What the car library asks of the damage model and the car display: each
// car's remaining strength in percent from the table below (all 100 until
// the damage model replaces it); no model instance to set up.
extern int32_t g_a_lCarConditionPercent[22];
int32_t fn_lCarConditionPercent(int32_t lCar);
void fn_vSetUpCarModelInstance(int32_t lCar);

// The car's damage step of the frame: no hits without a simulation.
void fn_vCarDamageStep(tdstJoueur* p_stPlayer, int32_t lUnused);
// Moves the crash burst's shards; 0 once the burst is over (never started
// here).
int32_t fn_vAnimateShards();
// The nitro exhaust of a car: nothing burns without a simulation.
void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer);
