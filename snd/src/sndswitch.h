// snd/src/sndswitch.h — switch resources: the member chosen by the current
// value of one of the object's dynamic parameters.
#pragma once
#include "sndtypes.h"

// Null when the value matches nothing and there is no default.
tdstSndResource* SND_fn_pChooseSwitchMember(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams);

int32_t SND_fn_lPlaySwitch(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);
void SND_fn_vPauseSwitch(int32_t lInstance);
void SND_fn_vResumeSwitch(int32_t lInstance);
SndBool SND_fn_bSetParamSwitch(int32_t lInstance, tdstSnd3DParams* p_stParams);
void SND_fn_vStopSwitch(int32_t lInstance);
int32_t SND_fn_lGetPosSwitch(int32_t lInstance);
int32_t SND_fn_lGetLengthSwitch(int32_t lInstance);
SndBool SND_fn_bTestSwitchPlaying(int32_t lInstance);
void SND_fn_vRemoveCallbackSwitch(int32_t lInstance);

void SND_fn_vInitSwitches();
