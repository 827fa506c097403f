// multiplayer/netcarstandins.cpp — stand-ins for the car simulation, the
// simplified simulation and the race rules as the remote cars and race
// events use them.
#include "netcarstandins.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Holds plain per-slot state that the remote-car and race-event code reads and writes.
// fn_p_stGetNetCarSampleStandin hands out a pointer into the sample array, so callers change the
// record in place, and the other functions count a call or give a preset answer. Everything is
// global and outlives a run, so fn_vClearNetCarStandins has to be called before a fresh start.
tdstNetCarState g_a_stNetCarStandin[k_iNetCars];
tdstNetCarSample g_a_stNetCarShown[k_iNetCars];
int32_t g_a_lNetCarShownCount[k_iNetCars];
int32_t g_a_lNetControlMode[k_iNetCars];
int32_t g_a_lNetRouteProgress[k_iNetCars];
int32_t g_a_lNetPilotResult[k_iNetCars];
int32_t g_a_lNetRaceLength[k_iNetCars];
bool g_bNetDamageOn = true;

tdstNetCarSample g_a_stNetCurrentSample[k_iNetCars];
int32_t g_a_lNetAppliedTime[k_iNetCars];

// iCar is not range-checked; it must lie in 0 to k_iNetCars - 1.
tdstNetCarSample* fn_p_stGetNetCarSampleStandin(int iCar) { return &g_a_stNetCurrentSample[iCar]; }


int32_t g_a_lNetPreparedCars[k_iNetCars];
void fn_vNetPrepareRemoteHumanCar(int iCar) { ++g_a_lNetPreparedCars[iCar]; }
bool g_bNetSameRouteStandin = false;
bool fn_bNetSameRouteDistance(int, const tdstNetCarSample*) { return g_bNetSameRouteStandin; }

void fn_vClearNetCarStandins()
{
    for (int i = 0; i < k_iNetCars; ++i) {
        g_a_stNetCurrentSample[i] = tdstNetCarSample{};
        // Zero could be a real time, whereas INT32_MIN lies below every other value.
        g_a_lNetAppliedTime[i] = INT32_MIN;
        g_a_lNetPreparedCars[i] = 0;
    }
    for (int i = 0; i < k_iNetCars; ++i) {
        g_a_stNetCarStandin[i] = tdstNetCarState{};
        g_a_stNetCarShown[i] = tdstNetCarSample{};
        g_a_lNetCarShownCount[i] = 0;
        g_a_lNetControlMode[i] = 0;
        g_a_lNetRouteProgress[i] = 0;
        g_a_lNetPilotResult[i] = 0;
        g_a_lNetRaceLength[i] = 0;
    }
    g_bNetDamageOn = true;
    g_bNetSameRouteStandin = false;
}
