// core/standins/stub_car.cpp — stand-ins for the car library's parameter
// loading, damage, shards and nitro.
#include "stub_car.h"

int32_t g_a_lCarConditionPercent[22] = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                                        100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100};
int32_t fn_lCarConditionPercent(int32_t lCar)
{
    return lCar >= 0 && lCar < 22 ? g_a_lCarConditionPercent[lCar] : 100;
}
void fn_vSetUpCarModelInstance(int32_t) {}
void fn_vCarDamageStep(tdstJoueur*, int32_t) {}
int32_t fn_vAnimateShards() { return 0; }
void fn_vDisplayNitroEffect(tdstJoueur*) {}
