// race/car/car.cpp — the car records.
#include "car.h"
#include "flyingparts.h"

// Defines the car, player and damage records, which share one car index, and the reset that puts
// them all back to their default values.
tdstCarDamage g_a_stCarDamage[k_lMaxCars];
tdstCarTable g_a_stCars;
tdstJoueur g_a_stJoueurs[k_lMaxCars];
bool g_bShowGhostCar = false;

void fn_vEmptyPhysicsStep(tdstJoueur*, int32_t) {}

void fn_vClearCarRecords()
{
    g_a_stCars = {};
    for (tdstJoueur& stPlayer : g_a_stJoueurs) stPlayer = {};
    for (tdstCarDamage& stDamage : g_a_stCarDamage) stDamage = {};
    fn_vForgetShardBurst();
    g_bShowGhostCar = false;
}
