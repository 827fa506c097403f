// snd/src/sndrandom.h — random resources: one member drawn by weight, never
// the same twice in a row unless it allows it, with a chance of silence.
#pragma once
#include "sndtypes.h"

// Draws a member (null for silence or an empty table).
tdstSndResource* SND_fn_pChooseRandomMember(tdstSndResource* p_stResource);
// The member drawn last, without drawing.
tdstSndResource* SND_fn_pGetLastRandomMember(tdstSndResource* p_stResource);

int32_t SND_fn_lPlayRandom(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);
void SND_fn_vPauseRandom(int32_t lInstance);
void SND_fn_vResumeRandom(int32_t lInstance);
SndBool SND_fn_bSetParamRandom(int32_t lInstance, tdstSnd3DParams* p_stParams);
void SND_fn_vStopRandom(int32_t lInstance);
int32_t SND_fn_lGetPosRandom(int32_t lInstance);
int32_t SND_fn_lGetLengthRandom(int32_t lInstance);
SndBool SND_fn_bTestRandomPlaying(int32_t lInstance);
void SND_fn_vRemoveCallbackRandom(int32_t lInstance);

void SND_fn_vInitRandoms();
