// core/standins/stub_pausesound.cpp — stand-ins for the pause's sound calls.
#include "stub_pausesound.h"

#include "sndlib.h"

// Records the pause's sound requests in one struct: three calls add to counters, while the volume
// call overwrites the last value.
tdstPauseSoundCalls g_stPauseSoundCalls = {0, 0, 0, -1};

void fn_vApplySoundOptions() { ++g_stPauseSoundCalls.lApplyOptions; }
void fn_vClearGlobalMusicEvent() { ++g_stPauseSoundCalls.lClearMusicEvent; }
void fn_vSetRaceVolumeLines(int32_t lVolume) { g_stPauseSoundCalls.lLineVolume = lVolume; }

void fn_vResumeGameSounds()
{
    ++g_stPauseSoundCalls.lResume;
    SND_fn_vResumeAllSounds();
}

void fn_vClearPauseSoundCalls()
{
    // The volume returns to -1, since 0 could be a volume really set.
    g_stPauseSoundCalls = {0, 0, 0, -1};
}
