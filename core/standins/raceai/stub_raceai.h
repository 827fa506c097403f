// core/standins/stub_raceai.h — what the computer opponents call of the race
// rules, track logic, car dynamics, sound and network play before those are
// built. Stand-ins that do the least their callers need.
#pragma once
#include <cstdint>

struct tdstJoueur;
struct tdstRouteCursor;
struct tdstVector3D;

// The obstacle spheres of the animated objects; the race clock (16.16 s).
struct tdstObstacleSphere {
    int32_t x, y, z, lRadius;
};
struct tdstRaceRulesStandIn {
    int32_t lNbObstacles;
    tdstObstacleSphere a_stObstacles[4];
};
extern tdstRaceRulesStandIn g_stRaceRulesStandIn;
extern int32_t g_lRaceClock;   // race/laps.h

// Ranking: the racer leaves the racing state (race/laps.h).
void fn_vRacerOut(int32_t lCarIndex);
// The nearest route point and the way back from a shortcut: the car
// dynamics' stand-ins (dynstandins.h).
// Network: a car handed to automatic driving (the race events).
void NetEvent_QueueAutopilot(int32_t lCarIndex, int32_t lValue);
// Network: the steering a remote car carries.
void fn_vSetRemoteCarry(tdstJoueur* p_stPlayer, int32_t lSteer);
// The car's damage reset (the damage model's, car/damage/damagemodel.h).
void fn_vResetCarDamage(tdstJoueur* p_stPlayer);
// Obstacle spheres of the animated objects of a sector (centre, radius):
// those of the stand-in record, in every sector.
int32_t fn_lSectorObstacles(int32_t lSector, tdstObstacleSphere* a_stOut, int32_t lMax);
