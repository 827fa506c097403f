// snd/src/sndsplits.h — splits resources: zones of the pitch factor, each a
// member faded in and out over its range, so one changing value blends
// recordings made for different values.
#pragma once
#include "sndtypes.h"

constexpr int C_iSndSplitsInstances = 32;
constexpr int C_iSndSplitsWorkingZones = 10;

int32_t SND_fn_lPlaySplits(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                           SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);
// The update: false when nothing sounds and the instance has ended.
SndBool SND_fn_bUpdateSplits(int32_t lInstance, tdstSnd3DParams* p_stParams);
void SND_fn_vStopSplits(int32_t lInstance);
SndBool SND_fn_bTestSplitsPlaying(int32_t lInstance);

void SND_fn_vInitSplits();
