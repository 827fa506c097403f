// snd/src/sndlib.h — the sound library's start-up and close, the global pause,
// the release of the devices while the game is in the background, and the
// events built at run time for sounds held in memory.
#pragma once
#include "sndtypes.h"

// 1 when the wave driver runs, else 0 (the game then plays silently).
// A start-up after a close starts as the first one did.
int32_t SND_fn_iInitSoundLibrary(tdstSndInitParams* p_stParams);
// Frees every bank, sound, voice and driver library it holds.
void SND_fn_vDesInitSoundLibrary();
SndBool SND_fn_bIsSoundLibraryReady();
SndBool SND_fn_bInitSoundLibraryDone();

void SND_fn_vPauseAllSounds();
void SND_fn_vResumeAllSounds();
// False before start-up, or while an error box is open or the lock cannot be had.
SndBool SND_fn_bReleaseDrivers();
SndBool SND_fn_bRestoreDrivers();
SndBool SND_fn_bReleaseDriversEx();
SndBool SND_fn_bRestoreDriversEx();

void SND_fn_vSetEffect(int32_t lParameter);
void SND_fn_vSetRollOff(tdstSndRollOff* p_stPair);

// A play event (kind 1, stopped on kill, following its object) for PCM
// data in memory; null when the data cannot be made a resource.
tdstSndBinEvent* SND_fn_pCreatePlayEventFromWave(const void* p_vData, const tdstSndWaveDescription* p_stDescription,
                                                 SndBool bLoop);
tdstSndBinEvent* SND_fn_pCreateStopEvent(tdstSndBinEvent* p_stPlayEvent);
void SND_fn_vDestroyEvent(tdstSndBinEvent* p_stEvent);
