// world/lighting.h — the program-wide lighting switches the track loaders
// read: the current ambience copies its night and vertex-light fields here.
#pragma once
#include "vector3d.h"

#include <cstdint>

extern int32_t g_lNightSwitch;       // 0 day, 1 night; other values: neither variant
extern int32_t g_lVertexLightSet;    // 0 sh2Day.bin, 1 sh2Night.bin

// "day" for daylight, "night" otherwise: the texture set name that stands
// for the current lighting.
const char* fn_szLightingName();
// szSetName, or the lighting's name when it is "day" or "night" (any case).
const char* fn_szLightingSetName(const char* szSetName);

// The light direction of the track's vertex lighting, which the object
// display uses; the sector objects hold their vertex light values.
extern tdstVector3D g_stLightDirection;
void fn_vSetLightDirection(const tdstVector3D& stDirection);
