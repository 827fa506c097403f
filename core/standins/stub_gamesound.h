// core/standins/stub_gamesound.h — what the game's sound calls of subsystems
// not built yet (the animated objects' sound points, the car's environment
// value). Stand-ins that do the least: no animated point, no environment.
#pragma once
#include <cstdint>

#include "vector3d.h"

struct tdstJoueur;

bool fn_bGetAnimatedPointPosition(int32_t lObject, int32_t lPoint, tdstVector3D* p_stPosition);

// The car's environment value (false: the car carries its no-environment flag).
bool fn_bGetCarEnvironmentValue(const tdstJoueur* p_stPlayer, int32_t* p_lValue);
