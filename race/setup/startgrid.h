// race/setup/startgrid.h — putting cars on the track's start positions, a
// start position made from the track itself, and distinct start indices
// for the opponents.
#pragma once
#include "grid.h"

#include <cstdint>

struct tdstCar;
struct tdstJoueur;

// Every motion of the car back to a standing start: body at rest with the
// identity orientation, wheels at their rest positions, the dynamics reset.
void fn_vResetCarMotion(tdstCar* p_stCar);
// The car standing on the position, lHeight above it, facing the position's
// horizontal direction, its wheels on the ground sectors and its route
// cursor seated (on its own trajectory when bOwnRoute).
void fn_vPlaceCarOnGrid(tdstCar* p_stCar, const tdstStartPosition& stPosition, bool bOwnRoute, int32_t lHeight);
// The heading (16.16 radians, between -pi/2 and 3pi/2) of a horizontal
// direction; straight along y for x = 0.
int32_t fn_lGridHeading(int32_t lForwardX, int32_t lForwardY);
// Car lCar (its participant's) on start position lCar, lHeight above it,
// its cursor on its own trajectory; a car without a start position stays.
void fn_vPlaceCarAtStart(int32_t lCar, int32_t lHeight);
// The player's car on the start position of its racer's grid slot.
void fn_vPlaceCarOnOwnSlot(tdstJoueur* p_stPlayer);
// One start position on the first level ground face of the track.
void fn_vComputeDefaultStartPosition();
// The first total-racers start indices made distinct: out of range or taken
// ones get the lowest free index.
void fn_vMakeStartIndicesUnique(int32_t* a_lStartIndices);
