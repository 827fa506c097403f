// race/loaders/cargraphic.h — a car's model (Graphic.Bin) and its sound
// events (ComonCfx.Bin, Sound.Bin).
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

struct tdst3DCar;

constexpr long k_lCarGraphicKind = 0;
constexpr long k_lCarSoundKind = 2;
constexpr long k_lCommonCarSoundKind = 3;

bool fn_vReadCarStructure(tdst3DCar* p_stCar, const char* szSetName);
bool fn_vReadCarBlock(tdst3DCar* p_stCar);
bool fn_vReadCarObjects(tdst3DCar* p_stCar);

// Fills a_lIds with the 17 identifiers (a file that is missing or cut short
// leaves its entries 0) and returns the car's bank number (-1 without Sound.Bin).
int32_t fn_vReadCarSoundBanks(int32_t* a_lIds, const char* szCar);
