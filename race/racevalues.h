// race/racevalues.h — the race values a network race's settings carry beside
// the game mode (options.h) and the racer table's opponent count, and the
// per-racer result rows a network race fills.
#pragma once
#include "racetables.h"
#include <cstdint>

#include "drivers.h"
