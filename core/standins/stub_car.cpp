// core/standins/stub_car.cpp — stand-ins for the car library's parameter loading.
#include "stub_car.h"

void CAR_fn_vSetParameterSource(int32_t) {}
void CAR_fn_vLoadBehaviourParameters(int32_t) {}
