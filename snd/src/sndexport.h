// snd/src/sndexport.h — the game program's exports for the sound drivers,
// and the library's operations that only pass a call on to a driver.
#pragma once
#include <cstddef>
#include <cstdint>

#include "exports.h"
#include "sndtypes.h"

// For the program's export table (the entries of SND_PROGRAM_EXPORTS).
extern const tdstExportEntry SND_g_a_stProgramExports[];
// The array above has no size in its declaration and no end marker, so a loop over it has to use
// this count.
extern const size_t SND_g_ulProgramExportCount;

uint8_t SND_fn_ucGetMasterVolume();
// The useful range is 0 to 255; higher bits of lVolume are dropped.
void SND_fn_vSetMasterVolume(int32_t lVolume);
void SND_fn_vSetStereo(int32_t lFlag);
SndBool SND_fn_bGetStereo();
void SND_fn_vSetReverseStereo(int32_t lFlag);
SndBool SND_fn_bGetReverseStereo();
void SND_fn_vGetDriverLabel(char* szText, int32_t lSize);
void SND_fn_vSetupDriver();
SndBool SND_fn_bCanSetupDriver();
// The parameters have no telling names because this layer does not interpret them; their meaning
// is set by the driver function that receives them.
int32_t SND_fn_lCreateNewBuffer(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                                uintptr_t a7);
void SND_fn_vDeleteBuffer(int32_t lBuffer);
void SND_fn_vPauseBuffer(int32_t lBuffer);
void SND_fn_vResumeBuffer(int32_t lBuffer);
SndReal SND_fn_rGetPosBuffer(int32_t lBuffer);
void SND_fn_vSetParamBuffer(int32_t lBuffer, tdstSnd3DParams* p_stParams);
int32_t SND_fn_lCreateNewBufferEx(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4);
int32_t SND_fn_lGetPosBufferEx(int32_t lBuffer);
int32_t SND_fn_lPushBufferEx(int32_t lBuffer, void* p_vData);
int32_t SND_fn_lGetOptimumVoiceCount();
int32_t SND_fn_lGetWishedVoiceCount();
// Applies to the driver's main format, which is looked up at the time of the call.
void SND_fn_vSetWishedVoiceCount(int32_t lCount);
SndBool SND_fn_bTestRecordFormat(uintptr_t a, uintptr_t b);
int32_t SND_fn_lCreateRecordBuffer(uintptr_t a, uintptr_t b);
SndBool SND_fn_bIsRecordBufferFullDuplex(uintptr_t a);
SndBool SND_fn_bStartRecording(uintptr_t a);
void SND_fn_vStopRecording(uintptr_t a);
SndBool SND_fn_bIsRecording(uintptr_t a);
int32_t SND_fn_lPushRecordBuffer(uintptr_t a, uintptr_t b, uintptr_t c);
uint8_t SND_fn_ucGetRecordVuMeter();
// Returns nothing, whereas SND_fn_bReleaseDrivers answers 0 when the library is not ready or the
// lock cannot be entered.
void SND_fn_vForceReleaseDrivers();
void SND_fn_vForceRestoreDrivers();
