// core/standins/stub_damage.cpp — stand-ins for what the damage model calls
// of later subsystems; see the header.
#include "stub_damage.h"

bool fn_bRaceDisplayFrozen() { return false; }
bool fn_bParticipantNoEffects(const tdstJoueur*) { return false; }
