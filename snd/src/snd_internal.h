// snd/src/snd_internal.h — for the sound library's own files and its own
// tests only: looks into its state, a way to make its allocations fail, and
// the routines that put its parts back to how a run finds them.
#pragma once
#include "sndplay.h"
#include "sndtypes.h"

#include <cstdint>

// ---- looking in ---------------------------------------------------------------
// The voice's record, null outside the table.
const tdstSndVoice* SND_fn_pGetVoice(int32_t lVoice);
// 1 while no global pause is in force, one more for each pause.
int32_t SND_fn_lGetPauseDepth();

struct tdstSndActiveSoundView {
    int32_t lObject;
    int32_t lType;
    int32_t lSoundId;
    int32_t lVoice;
};
// The active sounds in list order (at most lMax written); answers how many there are.
int32_t SND_fn_lGetActiveSounds(tdstSndActiveSoundView* a_stViews, int32_t lMax);

// Blocks handed out by the allocator and not yet freed.
int32_t SND_fn_lGetLiveBlocks();

// ---- failing allocations --------------------------------------------------
constexpr int32_t C_lSndNeverFailAllocations = -1;
// The next lSucceeding allocations succeed and every one after them fails,
// until called again; C_lSndNeverFailAllocations ends the failures.
void SND_fn_vFailAllocationsAfter(int32_t lSucceeding);

// ---- clearing -------------------------------------------------------------
// No block tracked, the counters at 0.
void SND_fn_vClearMemoryTracking();
// Every voice free, no global pause, no driver running, every composite
// instance (sequence, splits, switch, random, list player) cleared and its
// parameter copies freed.
void SND_fn_vClearPlayCore();
// Default roll-off pair and Doppler factor.
void SND_fn_vRestoreDefaultRollOffAndDoppler();
// Restarts this thread's random draws from the given state.
void SND_fn_vSeedRandomSnd(uint32_t ulState);
// Forgets which errors were shown and what the user answered about them,
// and the boxes' owner window.
void SND_fn_vClearErrorDisplayFlags();
// No engine lock, thread services not started, both tracers empty.
void SND_fn_vClearEngineLock();
