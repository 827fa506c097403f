// core/standins/stub_car.h — the car library's entry points the loaders call, until
// the car simulation reads its parameter files.
#pragma once
#include <cstdint>

// 0: the parameters come from the binary data files.
void CAR_fn_vSetParameterSource(int32_t lSource);
void CAR_fn_vLoadBehaviourParameters(int32_t lRacer);
