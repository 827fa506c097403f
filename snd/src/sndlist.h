// snd/src/sndlist.h — the list player: music played member after member as
// driver transitions, with repeated blocks, a loop point and list changes
// that fade at once or wait for the end of the playing member.
#pragma once
#include "sndtypes.h"

int32_t SND_fn_lPlayList(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext,
                         SND_tdpfnEndCallback pfnEnd, uintptr_t ulEndArgument, uint32_t* p_ulActive);
void SND_fn_vPauseList(int32_t lHandle);
void SND_fn_vResumeList(int32_t lHandle);
SndBool SND_fn_bSetParamList(int32_t lHandle, tdstSnd3DParams* p_stParams);
void SND_fn_vStopList(int32_t lHandle);
SndBool SND_fn_bTestListActive(int32_t lHandle);
// Called by the driver (with the engine lock) when a member's transition ends.
void SND_fn_vListTransitionCallback(uintptr_t ulPlayer);

// The player's state: list, element index, repeats remaining, and the
// pending list and next index when a change waits.
void SND_fn_vGetListPlayerState(tdstSndResource** p_p_stList, int32_t* p_lIndex, int32_t* p_lRepeats,
                                tdstSndResource** p_p_stPending, int32_t* p_lNextIndex);

// Whether a list's block flags make sense: every block opens before it ends,
// none opens inside another (one element may open and end a block), and
// none is left open at the last element.
SndBool SND_fn_bCheckListBlocks(const tdstSndResource* p_stList);

void SND_fn_vInitListPlayer();
void SND_fn_vDesInitListPlayer();
