// core/standins/stub_carsound.cpp — stand-ins for the car library's sound
// and control-settings calls; see the header.
#include "stub_carsound.h"

#include "racesound.h"
#include "sndbank.h"
#include "sndobj.h"

int32_t g_lCarSoundsRequested = 0;
int32_t fn_lPlayCarSoundIfAudible(int32_t lEvent, int32_t lCar)
{
    ++g_lCarSoundsRequested;
    return fn_lPlayCarSoundIfAudible(lCar, SNDOBJ_CAR | lCar, g_lSndTypeCar, SND_fn_pGetBinEvent(lEvent), 0, nullptr);
}
void fn_vApplyMenuControlSettings(tdstGCDPlayer*) {}
