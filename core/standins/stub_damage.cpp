// core/standins/stub_damage.cpp — stand-ins for what the damage model calls
// of later subsystems; see the header.
#include "stub_damage.h"
#include "resultpages.h"

int32_t g_lNbDamageDisplays = 0;
void fn_vDisplayDamagePercent(int32_t)
{
    ++g_lNbDamageDisplays;
    fn_vDisplayDamagePercent();   // the results pages' condition display, for the followed car
}
bool fn_bOtherCarsTurboEffect() { return true; }
int32_t g_lNbCarSoundRequests = 0, g_lLastCarSoundRequest = -1;
void fn_vRequestCarSoundEvent(int32_t, int32_t, int32_t lEvent)
{
    ++g_lNbCarSoundRequests;
    g_lLastCarSoundRequest = lEvent;
}
bool fn_bRaceDisplayFrozen() { return false; }
bool fn_bParticipantNoEffects(const tdstJoueur*) { return false; }
