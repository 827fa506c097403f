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
// The sample a remote car was last driven to (the replay control's input).
extern tdstNetCarSample g_a_stNetCarShown[k_iNetCars];
extern int32_t g_a_lNetCarShownCount[k_iNetCars];
void fn_vReplayCarControl(int iCar, const tdstNetCarSample* p_stSample);
// The simplified simulation's target position (the stand-in puts the car there).
extern tdstNetCarSample g_a_stNetCarSimuTarget[k_iNetCars];
void fn_vCarSimuReceivePosition(int iCar, const tdstNetCarSample* p_stSample);
// Control mode of a participant as the car library keeps it.
extern int32_t g_a_lNetControlMode[k_iNetCars];
// Race-rule values not kept elsewhere yet: each racer's distance along the
// main route, its pilot's result value and its car's length value.
extern int32_t g_a_lNetRouteProgress[k_iNetCars];
extern int32_t g_a_lNetPilotResult[k_iNetCars];
extern int32_t g_a_lNetRaceLength[k_iNetCars];
extern bool g_bNetDamageOn;
// Damage levels of the remote cars: 18 entries (body parts 0-13, wheels 14-17).
constexpr int k_iNetDamageEntries = 18;
extern uint8_t g_a_a_ucNetDamage[k_iNetCars][k_iNetDamageEntries];
void fn_vSetCarAutopilot(int iRacer);
extern uint8_t g_a_ucNetAutopilot[k_iNetCars];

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
// Damage steps of a body part (the level rises one step; a piece comes off
// at the top level) and of a wheel.
int32_t fn_lRaiseDamagePartLevel(int iCar, int iPart);
void fn_vDetachCarPart(int iCar, int iPart);
void fn_vRaiseWheelDamage(int iCar, int iWheel);
extern int32_t g_lNetDetachedParts;
