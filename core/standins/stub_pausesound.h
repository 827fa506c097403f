// core/standins/stub_pausesound.h — the sound side of the race pause, until
// the game's sound options and volume lines are built. Stand-ins that do the
// least: each counts its calls; the resume also resumes the library's sounds.
#pragma once
#include <cstdint>

struct tdstPauseSoundCalls {
    int32_t lApplyOptions, lClearMusicEvent, lResume;
    int32_t lLineVolume;                // the car and effect lines' last volume, -1 unset
};
extern tdstPauseSoundCalls g_stPauseSoundCalls;   // owned by stub_pausesound.cpp

void fn_vApplySoundOptions();
void fn_vClearGlobalMusicEvent();
void fn_vSetRaceVolumeLines(int32_t lVolume);
void fn_vResumeGameSounds();
void fn_vClearPauseSoundCalls();
