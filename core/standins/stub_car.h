// core/standins/stub_car.h — the car library's entry points the loaders and
// the car display call, until the car simulation is built.
#pragma once
#include <cstdint>

struct tdstJoueur;

// 0: the parameters come from the binary data files.
void CAR_fn_vSetParameterSource(int32_t lSource);
void CAR_fn_vLoadBehaviourParameters(int32_t lRacer);

// The car's damage step of the frame: no hits without a simulation.
void fn_vCarDamageStep(tdstJoueur* p_stPlayer, int32_t lUnused);
// Moves the crash burst's shards; 0 once the burst is over (never started
// here).
int32_t fn_vAnimateShards();
// The nitro exhaust of a car: nothing burns without a simulation.
void fn_vDisplayNitroEffect(tdstJoueur* p_stPlayer);
