// race/drivers.cpp — the driver records of the race.
#include "drivers.h"

tdstPilotTable g_a_stPilots = {};
