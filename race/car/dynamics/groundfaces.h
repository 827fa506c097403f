// race/car/dynamics/groundfaces.h — the ground face under a car's body, and the
// ground point and frame the car display reads; sample-driven, ghost and
// simplified cars are also set on it.
#pragma once
#include "simchoice.h"

#include <cstdint>

struct tdstCar;
struct tdstSector;

// Height of each car's body reference point above its ground point.
extern int32_t g_a_lCarRideHeight[22];
// Measured at the race's start, car by car index.
void fn_vSetCarRideHeight(int32_t lCar, int32_t lHeight);
// The ground faces last found under each car's body.
extern tdstGroundFaceSlots g_a_stCarGroundSlots[22];

// The search from a sector (nothing for a null one): the faces under the
// wheels first (full-dynamics cars whose touching wheels agree on one
// sector), then the sector's whole ground, then its neighbours holding the
// car; the placement follows when a face is found.
void fn_vFindWheelGroundFaces(tdstCar* p_stCar, tdstSector* p_stSector);
void fn_vPlaceCarOnGroundFace(tdstCar* p_stCar);
// The attitude of a car in the simplified state (floats).
void fn_vSettleSimplifiedBody(tdstCar* p_stCar);
