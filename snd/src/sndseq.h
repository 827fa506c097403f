// snd/src/sndseq.h — sequence resources: members played one after the other,
// with an optional repeated section, and the requester's end callback on a
// short-lived thread of its own.
#pragma once
#include "sndtypes.h"

constexpr int C_iSndSequenceSlots = 10;

int32_t SND_fn_lPlaySequence(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                             SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);
void SND_fn_vPauseSequence(int32_t lSlot);
void SND_fn_vResumeSequence(int32_t lSlot);
// The copy applies to the next member; the playing one keeps its parameters.
SndBool SND_fn_bSetParamSequence(int32_t lSlot, tdstSnd3DParams* p_stParams);
void SND_fn_vStopSequence(int32_t lSlot);
SndBool SND_fn_bTestSequenceActive(int32_t lSlot);
void SND_fn_vRemoveCallbackSequence(int32_t lSlot);
// Called by the member's driver (with the engine lock) when a member ends.
void SND_fn_vSequenceStepCallback(uintptr_t ulSlot);

void SND_fn_vInitSequences();
void SND_fn_vDesInitSequences();
