// race/loaders/loaders.h — the track loaders' life: init leaves no ground
// kinds or road bump from a track, no decor, no memory statistics and no
// verdict on a texture project read before; the game core's close runs it
// too, so the next start is a first one. What the loaders read into the
// world's records (sectors, texture sets, cameras) goes with the world's
// own init and close, which come first.
#pragma once
#include "race.h"
