// core/standins/stub_collision.cpp — stand-ins for what the collisions call
// of subsystems not built yet; see the header.
#include "stub_collision.h"

int32_t g_lCameraFollowedCar = -1;
int32_t fn_lCameraFollowedCar() { return g_lCameraFollowedCar; }
bool fn_bViewportCameraInMode3(int32_t) { return false; }
uint8_t fn_ucSparkOption(bool) { return 1; }
int32_t g_lNbCarSounds = 0, g_lLastCarSoundEvent = -1, g_lNbObjectSounds = 0;
int32_t fn_lPlayCarSoundIfAudible(int32_t, int32_t, int32_t, int32_t lEvent)
{
    ++g_lNbCarSounds;
    g_lLastCarSoundEvent = lEvent;
    return 1;
}
int32_t fn_lPlayObjectCollisionSound(int32_t, int32_t)
{
    ++g_lNbObjectSounds;
    return 1;
}
bool fn_bEffectsMuted() { return false; }

