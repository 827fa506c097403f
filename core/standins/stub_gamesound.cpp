// core/standins/stub_gamesound.cpp — stand-ins for what the game's sound
// calls of subsystems not built yet; see the header.
#include "stub_gamesound.h"

bool fn_bGetAnimatedPointPosition(int32_t, int32_t, tdstVector3D* p_stPosition)
{
    *p_stPosition = {};
    return false;
}

tdstRaceSoundSetup g_stRaceSoundSetup = {"", "", false, "", -1, {}};
tdstRaceSoundSetup fn_stGetRaceSoundSetup() { return g_stRaceSoundSetup; }
bool fn_bGetCarEnvironmentValue(const tdstJoueur*, int32_t* p_lValue)
{
    *p_lValue = 0;
    return false;
}
bool fn_bPlayerSoundKeyHeld(const tdstJoueur*) { return false; }
uint8_t fn_ucRaceFlagsByte() { return 0; }
int32_t g_lLastGameToMenuRequest = 0, g_lNbGameToMenuRequests = 0;
void fn_vPostGameToMenuRequest(int32_t lRequest)
{
    g_lLastGameToMenuRequest = lRequest;
    ++g_lNbGameToMenuRequests;
}
