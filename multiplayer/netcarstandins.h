// multiplayer/netcarstandins.h — stand-ins for what the remote cars and the
// race events ask of the car simulation, the simplified simulation and the
// race rules while those are built elsewhere: each keeps the least state
// its caller needs (per racer slot), so the network side runs and is tested.
#pragma once
#include <cstdint>

#include "netcar.h"

// The remote cars as the simplified simulation and the sample driving move
// them here.
extern tdstNetCarState g_a_stNetCarStandin[k_iNetCars];
// The sample a remote car was last driven to and how many it was driven
// to (what the replay control was handed).
extern tdstNetCarSample g_a_stNetCarShown[k_iNetCars];
extern int32_t g_a_lNetCarShownCount[k_iNetCars];
// Control mode of a participant as the car library keeps it.
extern int32_t g_a_lNetControlMode[k_iNetCars];
// Race-rule values not kept elsewhere yet: each racer's distance along the
// main route, its pilot's result value and its car's length value.
extern int32_t g_a_lNetRouteProgress[k_iNetCars];
extern int32_t g_a_lNetPilotResult[k_iNetCars];
extern int32_t g_a_lNetRaceLength[k_iNetCars];
extern bool g_bNetDamageOn;
// The race rules' current sample record of a car (what replay control applies).
tdstNetCarSample* fn_p_stGetNetCarSampleStandin(int iCar);
extern int32_t g_a_lNetAppliedTime[k_iNetCars];
// Track logic: seen from the local car, the car and the sample lie at the
// same route distance in the local car's sector or a neighbour.
bool fn_bNetSameRouteDistance(int iCar, const tdstNetCarSample* p_stSample);
extern bool g_bNetSameRouteStandin;   // its answer

// A remote human car made ready for the network: wheel values cleared,
// car flags 7, automatic gearbox; counted here.
void fn_vNetPrepareRemoteHumanCar(int iCar);
extern int32_t g_a_lNetPreparedCars[k_iNetCars];

void fn_vClearNetCarStandins();
