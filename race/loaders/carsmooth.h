// race/loaders/carsmooth.h — the smoothed vertex normals of a car's parts
// (SmoothAng.bin in the car's folder) and the race's car maps: chrome and
// environment slots and part flags of every car.
#pragma once
#include <cstdint>

struct tdstCar;

constexpr long k_lSmoothNormalsKind = 27;

// Two header words, then per part in part order its vertex count of
// normals (three 16.16 values each). A part the file does not hold in full,
// and every part after it, keeps the normals its preparation computed.
void fn_vReadCarSmoothNormals(tdstCar* p_stCar);

// For each car of the race: smoothed normals, the car set's "mapchrome" and
// the day or night "mapenv" slots on every part, flags by the part's name.
void fn_vSetCarEnvironmentMaps();
