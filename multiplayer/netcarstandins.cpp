// multiplayer/netcarstandins.cpp — stand-ins for the car simulation, the
// simplified simulation and the race rules as the remote cars and race
// events use them.
#include "netcarstandins.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

tdstNetCarState g_a_stNetCarStandin[k_iNetCars];
tdstNetCarSample g_a_stNetCarShown[k_iNetCars];
int32_t g_a_lNetCarShownCount[k_iNetCars];
tdstNetCarSample g_a_stNetCarSimuTarget[k_iNetCars];
int32_t g_a_lNetControlMode[k_iNetCars];
int32_t g_lNetFrameTime = 0x10000 / 30;
int32_t g_a_lNetRouteProgress[k_iNetCars];
int32_t g_a_lNetPilotResult[k_iNetCars];
int32_t g_a_lNetAverageSpeed[k_iNetCars];
int32_t g_a_lNetRaceLength[k_iNetCars];
int32_t g_lNetLocalRacer = 0;
bool g_bNetDamageOn = true;
uint8_t g_a_a_ucNetDamage[k_iNetCars][k_iNetDamageEntries];
uint8_t g_a_a_ucNetDamageChanged[k_iNetCars][k_iNetDamageEntries];
uint8_t g_a_ucNetAutopilot[k_iNetCars];
int32_t g_a_lNetRadarCount[k_iNetCars];
int32_t g_a_a_a_lNetRadarValues[k_iNetCars][3][2];

void fn_vNetReadCarState(int iCar, tdstNetCarState* p_stState)
{
    *p_stState = iCar >= 0 && iCar < k_iNetCars ? g_a_stNetCarStandin[iCar] : tdstNetCarState{};
}

void fn_vReplayCarControl(int iCar, const tdstNetCarSample* p_stSample)
{
    if (iCar < 0 || iCar >= k_iNetCars)
        return;
    g_a_stNetCarShown[iCar] = *p_stSample;
    ++g_a_lNetCarShownCount[iCar];
}

// The simplified simulation steers the car onto its target; the stand-in
// puts it there at once.
void fn_vCarSimuReceivePosition(int iCar, const tdstNetCarSample* p_stSample)
{
    if (iCar < 0 || iCar >= k_iNetCars)
        return;
    g_a_stNetCarSimuTarget[iCar] = *p_stSample;
    tdstNetCarState& s = g_a_stNetCarStandin[iCar];
    s.lX = p_stSample->lX;
    s.lY = p_stSample->lY;
    s.lZ = p_stSample->lZ;
    s.lHeading = p_stSample->lHeading;
}


bool fn_bNetRouteCursorValid(int32_t lRoute, int32_t lSegment, int32_t lNode)
{
    return lRoute >= 0 && lSegment >= 0 && lSegment < 256 && lNode >= 0 && lNode < 2048;
}


void fn_vGiveCarToAI(int) {}

void fn_vSetCarAutopilot(int iRacer)
{
    if (iRacer >= 0 && iRacer < k_iNetCars)
        g_a_ucNetAutopilot[iRacer] = 1;
}


tdstNetCarSample g_a_stNetCurrentSample[k_iNetCars];
int32_t g_a_lNetAppliedTime[k_iNetCars];
tdstNetRouteCursor g_a_stNetCarCursor[k_iNetCars];

tdstNetCarSample* fn_p_stGetNetCarSampleStandin(int iCar) { return &g_a_stNetCurrentSample[iCar]; }

void fn_vNetSetRouteCursors(int iCar, tdstNetRouteCursor stRoute, tdstNetRouteCursor)
{
    g_a_stNetCarCursor[iCar] = stRoute;
}

int32_t g_a_lNetPreparedCars[k_iNetCars];
void fn_vNetPrepareRemoteHumanCar(int iCar) { ++g_a_lNetPreparedCars[iCar]; }
bool g_bNetSameRouteStandin = false;
bool g_bNetLocalOnLastLap = false;
int32_t g_a_lNetRouteNode[k_iNetCars];
bool fn_bNetSameRouteDistance(int, const tdstNetCarSample*) { return g_bNetSameRouteStandin; }

void fn_vClearNetCarStandins()
{
    for (int i = 0; i < k_iNetCars; ++i) {
        g_a_stNetCurrentSample[i] = tdstNetCarSample{};
        g_a_lNetAppliedTime[i] = INT32_MIN;
        g_a_stNetCarCursor[i] = tdstNetRouteCursor{};
        g_a_lNetRouteNode[i] = 0;
        g_a_lNetPreparedCars[i] = 0;
    }
    for (int i = 0; i < k_iNetCars; ++i) {
        g_a_stNetCarStandin[i] = tdstNetCarState{};
        g_a_stNetCarShown[i] = tdstNetCarSample{};
        g_a_lNetCarShownCount[i] = 0;
        g_a_stNetCarSimuTarget[i] = tdstNetCarSample{};
        g_a_lNetControlMode[i] = 0;
        g_a_lNetRouteProgress[i] = 0;
        g_a_lNetPilotResult[i] = 0;
        g_a_lNetAverageSpeed[i] = 0;
        g_a_lNetRaceLength[i] = 0;
        g_a_ucNetAutopilot[i] = 0;
        g_a_lNetRadarCount[i] = 0;
        std::memset(g_a_a_ucNetDamage[i], 0, sizeof g_a_a_ucNetDamage[i]);
        std::memset(g_a_a_ucNetDamageChanged[i], 0, sizeof g_a_a_ucNetDamageChanged[i]);
        std::memset(g_a_a_a_lNetRadarValues[i], 0, sizeof g_a_a_a_lNetRadarValues[i]);
    }
    g_lNetFrameTime = 0x10000 / 30;
    g_lNetLocalRacer = 0;
    g_bNetDamageOn = true;
    g_lNetDetachedParts = 0;
    g_bNetSameRouteStandin = false;
    g_bNetLocalOnLastLap = false;
}

int32_t g_lNetDetachedParts = 0;

int32_t fn_lRaiseDamagePartLevel(int iCar, int iPart)
{
    uint8_t& uc = g_a_a_ucNetDamage[iCar][iPart];
    if (uc < 3)
        ++uc;
    return uc;
}

void fn_vDetachCarPart(int, int) { ++g_lNetDetachedParts; }

void fn_vRaiseWheelDamage(int iCar, int iWheel)
{
    uint8_t& uc = g_a_a_ucNetDamage[iCar][14 + iWheel];
    if (uc < 3)
        ++uc;
}
