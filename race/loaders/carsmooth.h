// race/loaders/carsmooth.h — the smoothed vertex normals of a car's parts
// (SmoothAng.bin in the car's folder) and the race's car maps: chrome and
// environment slots and part flags of every car.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

constexpr long k_lSmoothNormalsKind = 27;

// For each car of the race: smoothed normals, the car set's "mapchrome" and
// the day or night "mapenv" slots on every part, flags by the part's name.
void fn_vSetCarEnvironmentMaps();
