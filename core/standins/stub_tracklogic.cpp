// core/standins/stub_tracklogic.cpp — the race end's flag before the race
// end sets it.
#include "stub_tracklogic.h"

bool g_bRaceEndBegun = false;
