// core/stub_core.h — the race states' handlers moved to racecore.h; this
// header stays for the files that include it.
#pragma once
#include "racecore.h"
