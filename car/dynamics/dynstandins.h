// car/dynamics/dynstandins.h — STAND-INS for what the dynamics calls or reads
// of subsystems not built yet: the per-car sound state and tyre-sound slots,
// the race's cheat and settling flags, beacons, grid placement, shortcuts, cameras and sounds (counted). Each does
// the least the dynamics needs.
#pragma once
#include "vector3d.h"
#include "carbhv.h"
#include "penetration.h"  // the collisions the step consumes

#include <cstdint>

struct tdstCar;
struct tdstCarDynamics;
struct tdstJoueur;
struct tdstSector;

// Per car: the tyre-sound slots and squeal level of its sound parameters.
extern int32_t g_a_a_lTyreSoundEvent[22][4];
extern int32_t g_a_a_lTyreSoundStop[22][4];
extern uint8_t g_a_ucSquealLevel[22];
// Set by the cheat code; read as 0.1 grip on every surface.
extern bool g_bSlipperyRoads;
// The race-start settling passes: no tyre wear.
// g_bRaceSettling: the race start's (race/setup/racestart.h).
#include "racestart.h"

// fn_vResetCarDynamics: the car library (carsetup).
// fn_vPlaceCarOnGrid: the race set-up's start grid (race/setup/startgrid.h).
#include "startgrid.h"
// The nearest point of a whole route; false without points.
struct tdstRouteCursor;
bool fn_bFindNearestRoutePoint(const tdstVector3D& stPosition, tdstRouteCursor* p_stOut, int32_t lRoute);
// Back from a shortcut to the remembered trajectory (lRoute -1) or lRoute.
void fn_vLeaveShortcut(tdstJoueur* p_stPlayer, int32_t lRoute, int32_t lPoint);
// The view camera put behind its racer again: the in-race keys' (core/racekeys.cpp).
void fn_vPlaceViewCamera(int32_t lViewport);
// The nearest trackside camera of a set made the car's viewers' camera: none.
void fn_vSwitchToNearestTVCamera(int32_t lSet, int32_t lCar);
// Whether the camera selected for the car in a camera set is a trackside one: no.
bool fn_bTracksideCameraSelected(int32_t lSet, int32_t lCar);
// Collisions: rbhv/src (penetration.h).
// The gap to the car ahead in the vision cone: none.
int32_t fn_lGapToCarAhead(const tdstJoueur* p_stPlayer);
// Sound requests on a car's objects: counted per event (landing 1).
void fn_vRequestCarSound(int32_t lCar, int32_t lEvent);
int32_t fn_lCarSoundRequests(int32_t lEvent);
void fn_vClearCarSoundRequests();
