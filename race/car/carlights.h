// race/car/carlights.h — the race's cars as the world's effects read them:
// each car model's light table for the halos, the watched car's ground for
// the weather, the cars a moving sector carries.
#pragma once
#include "halo.h"

struct tdst3DCar;

// The light table entry of a model: detail block lSection (1..4), slot
// lKind (9..13), variant lGroup (0..5), level lPlace (0..3); its first
// 16-bit word the light part, its second the carrier part (-1 none).
tdstCarLightEntry fn_stCarLightEntry(const void* p_vModel, int32_t lSection, int32_t lGroup, int32_t lPlace,
                                     int32_t lKind);
// Race set-up: the world's halo builder walks the race's loaded cars, and
// a car braking lights its brake lamps harder.
void fn_vInstallCarLightSource();
// Race set-up: the weather falls around the car camera 0 follows, while the
// race runs.
void fn_vInstallRaceWeatherView();
// Race set-up: a moving sector that carries cars moves the participants'
// bodies and wheels standing on it.
void fn_vInstallCarriedCarSource();
