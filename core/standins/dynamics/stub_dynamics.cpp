// core/standins/dynamics/stub_dynamics.cpp — stand-ins for the dynamics'
// wheel positions, world transform, upside-down check and ground faces,
// the simulation choice and stored damage.
#include "stub_dynamics.h"

#include "car.h"
#include "cardynamics.h"
#include "drivers.h"
#include "car3d.h"
#include "cardisplay.h"

#include <algorithm>
#include <cstring>
#include "sector.h"
#include "fixmath.h"



void fn_vSetStartControls(tdstJoueur*) {}
void fn_vApplyStoredDamage(int32_t) {}

