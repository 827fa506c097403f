// multiplayer/netcarstandins.h — stand-ins for what the remote cars and the
// race events ask of the car simulation, the simplified simulation and the
// race rules while those are built elsewhere: each keeps the least state
// its caller needs (per racer slot), so the network side runs and is tested.
#pragma once
#include <cstdint>

#include "netcar.h"

// The sender's view of its cars (what the car simulation would report).
extern tdstNetCarState g_a_stNetCarStandin[k_iNetCars];
void fn_vNetReadCarState(int iCar, tdstNetCarState* p_stState);
// The sample a remote car was last driven to (the replay control's input).
extern tdstNetCarSample g_a_stNetCarShown[k_iNetCars];
extern int32_t g_a_lNetCarShownCount[k_iNetCars];
void fn_vReplayCarControl(int iCar, const tdstNetCarSample* p_stSample);
// The simplified simulation's target position (the stand-in puts the car there).
extern tdstNetCarSample g_a_stNetCarSimuTarget[k_iNetCars];
void fn_vCarSimuReceivePosition(int iCar, const tdstNetCarSample* p_stSample);
// Control mode of a participant as the car library keeps it.
extern int32_t g_a_lNetControlMode[k_iNetCars];
// Route graph: whether (route, segment, node) names a point.
bool fn_bNetRouteCursorValid(int32_t lRoute, int32_t lSegment, int32_t lNode);
// Frame duration (16.16 s) of the race frame.
extern int32_t g_lNetFrameTime;

extern int32_t g_a_lNetRouteProgress[k_iNetCars];
extern int32_t g_a_lNetPilotResult[k_iNetCars];
extern int32_t g_a_lNetAverageSpeed[k_iNetCars];
extern int32_t g_a_lNetRaceLength[k_iNetCars];
extern int32_t g_lNetLocalRacer;
extern bool g_bNetDamageOn;
// Damage: 18 entries (body parts 0-13, wheels 14-17) with changed marks.
constexpr int k_iNetDamageEntries = 18;
extern uint8_t g_a_a_ucNetDamage[k_iNetCars][k_iNetDamageEntries];
extern uint8_t g_a_a_ucNetDamageChanged[k_iNetCars][k_iNetDamageEntries];
void fn_vGiveCarToAI(int iRacer);
void fn_vSetCarAutopilot(int iRacer);
extern uint8_t g_a_ucNetAutopilot[k_iNetCars];
// Radars: per racer the pilot's radar count and its two values per radar.
extern int32_t g_a_lNetRadarCount[k_iNetCars];
extern int32_t g_a_a_a_lNetRadarValues[k_iNetCars][3][2];
void fn_vLocalRaceOver();

// The race rules' current sample record of a car (what replay control applies).
tdstNetCarSample* fn_p_stGetNetCarSampleStandin(int iCar);
extern int32_t g_a_lNetAppliedTime[k_iNetCars];
void fn_vNetSetRouteCursors(int iCar, tdstNetRouteCursor stRoute, tdstNetRouteCursor stMain);
extern tdstNetRouteCursor g_a_stNetCarCursor[k_iNetCars];
// Track logic: seen from the local car, the car and the sample lie at the
// same route distance in the local car's sector or a neighbour.
bool fn_bNetSameRouteDistance(int iCar, const tdstNetCarSample* p_stSample);
extern bool g_bNetSameRouteStandin;   // its answer

// Race progress the end-of-race correction reads: whether the local player
// is on its last lap, and each car's route node index.
extern bool g_bNetLocalOnLastLap;
extern int32_t g_a_lNetRouteNode[k_iNetCars];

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
