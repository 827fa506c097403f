// race/appinstance.h — the program's instance handle: the start-up sets it,
// the race's sound start hands it to the sound library.
#pragma once
#include "race.h"
#include "win32_types.h"
