// core/standins/stub_gamesound.cpp — stand-ins for what the game's sound
// calls of subsystems not built yet; see the header.
#include "stub_gamesound.h"

bool fn_bGetAnimatedPointPosition(int32_t, int32_t, tdstVector3D* p_stPosition)
{
    *p_stPosition = {};
    return false;
}

bool fn_bGetCarEnvironmentValue(const tdstJoueur*, int32_t* p_lValue)
{
    *p_lValue = 0;
    return false;
}
