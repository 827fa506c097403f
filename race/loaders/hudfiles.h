// race/loaders/hudfiles.h — the data of the HUD and the menus: the sprite
// sets the HUD dressing (ui/huddressing) reads its fonts with, the menu's 3D
// track map and the menu sound events.
#pragma once
#include "racemenu.h"   // the part the rooms above use
#include <cstdint>

constexpr long k_lKindMap3D = 58;

// Reads MenuEvt.bin of Databin\Resson\ into the menu sound events (each
// identifier bank << 16 | event). False when the file is missing; a file
// cut short, with a negative count or more than the table holds, is also
// false and leaves no event.
bool fn_bReadMenuEvtBin();
