// platform/snddrv/snddrv_list.h — the one list of the sound-driver entries, in table
// and binding order. Table, trampolines, default stubs and binders are all
// generated from it.
//
// X(group, bound, result, plain name, argument bytes, default result,
//   (parameters), (arguments))
// "bound" 0 marks the entries no binder ever fills. The decorated name is
// "_" plain name "@" argument bytes.
#pragma once
#include "sndtypes.h"

// Expands X once per row, top to bottom, so a user passes a macro and gets one declaration, check
// or export per driver entry. The wave drivers paste group and bound into a selector name, which
// keeps the bound Sxd rows and drops the others, so a new group and bound pair needs its own
// selector there. Argument bytes count 4 per parameter, even for pointers: SND_fn_lPlaySxd takes
// five, giving 20 and the export _SND_fn_lPlaySxd@20. Parameters and arguments stay in parentheses
// so their commas don't split the row. Sxd play rows default to -1 because 0 is a valid voice.
#define SND_DRIVER_ENTRIES(X) \
    X(Mpeg, 1, SndBool, SND_fn_bCanFreeDataMPEG, 0, 0, (), ()) \
    X(Sxd, 1, int32_t, SND_fn_lPlaySxd, 20, -1, (tdstSndResource* a1, tdstSnd3DParams* a2, int32_t a3, SND_tdpfnEndCallback a4, uintptr_t a5), (a1, a2, a3, a4, a5)) \
    X(Sxd, 1, void, SND_fn_vRemoveCallbackSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, SndBool, SND_fn_bSetParamSxd, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Sxd, 1, SndBool, SND_fn_bTestIsPlayingSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vStopSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vPauseSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vResumeSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vSetSoundVolumeSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, uint8_t, SND_fn_ucGetSoundVolumeSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vSetStereoSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, SndBool, SND_fn_bGetStereoSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vSetReverseStereoSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, SndBool, SND_fn_bGetReverseStereoSxd, 0, 0, (), ()) \
    X(Sxd, 1, int32_t, SND_fn_iInitSxd, 4, 0, (tdstSndInitParams* a1), (a1)) \
    X(Sxd, 1, SndBool, SND_fn_bTestInitSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vDesInitSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vSetEffectSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vSetDopplerFactorSxd, 4, 0, (SndReal a1), (a1)) \
    X(Sxd, 1, int32_t, SND_fn_lCreateMicroSxd, 4, 0, (uintptr_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vSetMicroParamSxd, 8, 0, (int32_t a1, tdstSndMicroParams* a2), (a1, a2)) \
    X(Sxd, 1, void, SND_fn_vDestroyMicroSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vSynchroSxd, 0, 0, (), ()) \
    X(Sxd, 1, int32_t, SND_fn_lCreateNewBufferSxd, 28, -1, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7), (a1, a2, a3, a4, a5, a6, a7)) \
    X(Sxd, 1, void, SND_fn_vSetParamBufferSxd, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Sxd, 1, void, SND_fn_vDeleteBufferSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vPauseBufferSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vResumeBufferSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void*, SND_fn_pvGetPtrBufferSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, SndReal, SND_fn_rGetPosBufferSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, int32_t, SND_fn_lCreateNewBufferExSxd, 16, -1, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4), (a1, a2, a3, a4)) \
    X(Sxd, 1, int32_t, SND_fn_lGetPosBufferExSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, int32_t, SND_fn_lPushBufferExSxd, 8, 0, (int32_t a1, void* a2), (a1, a2)) \
    X(Sxd, 1, void, SND_fn_vConvertResDiskToMemSxd, 12, 0, (const uint8_t* a1, tdstSndResource* a2, void* a3), (a1, a2, a3)) \
    X(Sxd, 1, SndBool, SND_fn_bLoadResScriptSxd, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Sxd, 1, SndBool, SND_fn_bLoadResBinarySxd, 12, 0, (const uint8_t* a1, tdstSndResource* a2, const uint8_t* a3), (a1, a2, a3)) \
    X(Sxd, 1, void, SND_fn_vUnLoadResSxd, 4, 0, (tdstSndResource* a1), (a1)) \
    X(Sxd, 1, SndBool, SND_fn_bIsResLoadedSxd, 4, 0, (tdstSndResource* a1), (a1)) \
    X(Sxd, 0, SndBool, SND_fn_bIsResourceLoopingSxd, 4, 0, (tdstSndResource* a1), (a1)) \
    X(Sxd, 1, SndReal, SND_fn_rGetPosSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, SndReal, SND_fn_rGetLengthSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, int32_t, SND_fn_lPlayTransitionExSxd, 20, -1, (tdstSndResource* a1, tdstSndResource* a2, SND_tdpfnEndCallback a3, uintptr_t a4, tdstSnd3DParams* a5), (a1, a2, a3, a4, a5)) \
    X(Sxd, 1, SndBool, SND_fn_bSetParamTransitionSxd, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Sxd, 1, SndBool, SND_fn_bSetNextTransitionSxd, 8, 0, (int32_t a1, tdstSndResource* a2), (a1, a2)) \
    X(Sxd, 1, SndBool, SND_fn_bDoTransitionWithFadeSxd, 8, 0, (int32_t a1, tdstSndResource* a2), (a1, a2)) \
    X(Sxd, 1, void, SND_fn_vStopTransitionSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vPauseTransitionSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vResumeTransitionSxd, 4, 0, (int32_t a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vReleaseDriverSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vRestoreDriverSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vForceReleaseDriverSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vForceRestoreDriverSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vGetTargetLabelSxd, 8, 0, (char* a1, int32_t a2), (a1, a2)) \
    X(Sxd, 1, void, SND_fn_vSetupTargetSxd, 0, 0, (), ()) \
    X(Sxd, 1, SndBool, SND_fn_bCanSetupTargetSxd, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vParam3Dto2D, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Sxd, 1, SndBool, SND_fn_bCanFreeDataSample, 0, 0, (), ()) \
    X(Sxd, 1, void, SND_fn_vSetDefaultRollOffSxd, 4, 0, (tdstSndRollOff* a1), (a1)) \
    X(Sxd, 0, int32_t, SND_fn_iInitBnkSxd, 4, 0, (uintptr_t a1), (a1)) \
    X(Sxd, 0, SndBool, SND_fn_bTestInitBnkSxd, 4, 0, (uintptr_t a1), (a1)) \
    X(Sxd, 0, void, SND_fn_vDesInitBnkSxd, 4, 0, (uintptr_t a1), (a1)) \
    X(Sxd, 0, void, SND_fn_vDesInitAllBnkSxd, 0, 0, (), ()) \
    X(Sxd, 0, int32_t, SND_fn_lPlayTransitionSxd, 16, -1, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4), (a1, a2, a3, a4)) \
    X(Sxd, 1, SndBool, SND_fn_bCheckVersionResourceSxd, 4, 1, (tdstSndResource* a1), (a1)) \
    X(Sxd, 1, void, SND_fn_vSetNbVoiceWishedSxd, 8, 0, (int32_t a1, int32_t a2), (a1, a2)) \
    X(Sxd, 1, int32_t, SND_fn_lGetNbVoiceWishedSxd, 0, 0, (), ()) \
    X(Sxd, 1, int32_t, SND_fn_lGetNbVoiceOptimumSxd, 0, 0, (), ()) \
    X(Sxd, 1, int32_t, SND_fn_eGetMainFormatSxd, 0, 0, (), ()) \
    X(Record, 1, SndBool, SND_fn_bTestFormatRecord, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Record, 1, int32_t, SND_fn_lCreateBufferRecord, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Record, 1, SndBool, SND_fn_bIsBufferFullDuplexRecord, 4, 0, (uintptr_t a1), (a1)) \
    X(Record, 1, SndBool, SND_fn_bStartRecord, 4, 0, (uintptr_t a1), (a1)) \
    X(Record, 1, void, SND_fn_vStopRecord, 4, 0, (uintptr_t a1), (a1)) \
    X(Record, 1, SndBool, SND_fn_bIsWorkingRecord, 4, 0, (uintptr_t a1), (a1)) \
    X(Record, 1, int32_t, SND_fn_lPushBufferToRecord, 12, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3), (a1, a2, a3)) \
    X(Record, 1, SndBool, SND_fn_bManageMsgForRecord, 4, 0, (uintptr_t a1), (a1)) \
    X(Record, 1, int32_t, SND_fn_iInitRecord, 4, 0, (tdstSndInitParams* a1), (a1)) \
    X(Record, 1, void, SND_fn_vDesInitRecord, 0, 0, (), ()) \
    X(Record, 1, uint8_t, SND_fn_ucGetInstantVuMeterRecord, 0, 0, (), ()) \
    X(Midi, 1, SndBool, SND_fn_bLoadResScriptMidi, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Midi, 1, SndBool, SND_fn_bLoadResBinaryMidi, 12, 0, (const uint8_t* a1, tdstSndResource* a2, const uint8_t* a3), (a1, a2, a3)) \
    X(Midi, 1, SndBool, SND_fn_bIsResLoadedMidi, 4, 0, (tdstSndResource* a1), (a1)) \
    X(Midi, 1, SndBool, SND_fn_bSetParamMidi, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Midi, 1, SndBool, SND_fn_bTestInitMidi, 0, 0, (), ()) \
    X(Midi, 1, SndBool, SND_fn_bTestIsPlayingMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, int32_t, SND_fn_iInitMidi, 4, 0, (tdstSndInitParams* a1), (a1)) \
    X(Midi, 1, int32_t, SND_fn_lPlayMidi, 20, -1, (tdstSndResource* a1, tdstSnd3DParams* a2, int32_t a3, SND_tdpfnEndCallback a4, uintptr_t a5), (a1, a2, a3, a4, a5)) \
    X(Midi, 1, int32_t, SND_fn_lPlayMidiWithFade, 28, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7), (a1, a2, a3, a4, a5, a6, a7)) \
    X(Midi, 1, void, SND_fn_vDesInitMidi, 0, 0, (), ()) \
    X(Midi, 1, void, SND_fn_vPauseMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vResumeMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vRemoveCallbackMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vStopMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vUnLoadResMidi, 4, 0, (tdstSndResource* a1), (a1)) \
    X(Midi, 1, void, SND_fn_vReleaseDriverMidi, 0, 0, (), ()) \
    X(Midi, 1, void, SND_fn_vRestoreDriverMidi, 0, 0, (), ()) \
    X(Midi, 1, SndReal, SND_fn_rGetPosMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, SndReal, SND_fn_rGetLengthMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vSynchroMidi, 0, 0, (), ()) \
    X(Midi, 1, int32_t, SND_fn_lPlayTransitionMidi, 20, -1, (tdstSndResource* a1, tdstSndResource* a2, SND_tdpfnEndCallback a3, uintptr_t a4, tdstSnd3DParams* a5), (a1, a2, a3, a4, a5)) \
    X(Midi, 1, SndBool, SND_fn_bSetParamTransitionMidi, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Midi, 1, SndBool, SND_fn_bSetNextTransitionMidi, 8, 0, (int32_t a1, tdstSndResource* a2), (a1, a2)) \
    X(Midi, 1, void, SND_fn_vStopTransitionMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vResumeTransitionMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, void, SND_fn_vPauseTransitionMidi, 4, 0, (int32_t a1), (a1)) \
    X(Midi, 1, SndBool, SND_fn_bDoTransitionWithFadeMidi, 8, 0, (int32_t a1, tdstSndResource* a2), (a1, a2)) \
    X(Midi, 1, SndBool, SND_fn_bCheckVersionResourceMidi, 4, 1, (tdstSndResource* a1), (a1)) \
    X(Midi, 1, SndBool, SND_fn_bCanFreeDataMidi, 0, 0, (), ()) \
    X(Cd, 1, SndBool, SND_fn_bLoadResScriptCd, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(Cd, 1, SndBool, SND_fn_bLoadResBinaryCd, 12, 0, (const uint8_t* a1, tdstSndResource* a2, const uint8_t* a3), (a1, a2, a3)) \
    X(Cd, 1, SndBool, SND_fn_bSetParamCD, 8, 0, (int32_t a1, tdstSnd3DParams* a2), (a1, a2)) \
    X(Cd, 1, SndBool, SND_fn_bTestInitCD, 0, 0, (), ()) \
    X(Cd, 1, SndBool, SND_fn_bTestIsPlayingCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, int32_t, SND_fn_iInitCD, 4, 0, (tdstSndInitParams* a1), (a1)) \
    X(Cd, 0, int32_t, SND_fn_lNextCDTrack, 0, 0, (), ()) \
    X(Cd, 1, int32_t, SND_fn_lPlayCD, 20, -1, (tdstSndResource* a1, tdstSnd3DParams* a2, int32_t a3, SND_tdpfnEndCallback a4, uintptr_t a5), (a1, a2, a3, a4, a5)) \
    X(Cd, 0, int32_t, SND_fn_lPlayCDWithFade, 28, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6, uintptr_t a7), (a1, a2, a3, a4, a5, a6, a7)) \
    X(Cd, 1, void, SND_fn_vDesInitCD, 0, 0, (), ()) \
    X(Cd, 1, void, SND_fn_vPauseCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, void, SND_fn_vRemoveCallbackCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, void, SND_fn_vResumeCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, void, SND_fn_vStopCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 0, void, SND_fn_vStopCDWithFade, 8, 0, (int32_t a1, uintptr_t a2), (a1, a2)) \
    X(Cd, 1, void, SND_fn_vReleaseDriverCD, 0, 0, (), ()) \
    X(Cd, 1, void, SND_fn_vRestoreDriverCD, 0, 0, (), ()) \
    X(Cd, 1, SndReal, SND_fn_rGetPosCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, SndReal, SND_fn_rGetLengthCD, 4, 0, (int32_t a1), (a1)) \
    X(Cd, 1, void, SND_fn_vSynchroCD, 0, 0, (), ()) \
    X(Cd, 1, SndBool, SND_fn_bCheckVersionResourceCD, 4, 1, (tdstSndResource* a1), (a1)) \
    X(Supervisater, 1, void, SND_fn_vLaunchSupervisater, 4, 0, (tdstSndInitParams* a1), (a1)) \
    X(Supervisater, 1, void, SND_fn_vKillSupervisater, 0, 0, (), ()) \
    X(Supervisater, 1, void, SND_fn_vSetSupervisaterActive, 0, 0, (), ()) \
    X(Supervisater, 1, SndBool, SND_fn_bIsSupervisaterActive, 0, 0, (), ()) \
    X(DbgSnd, 1, void, dbgSND_fn_vAddEventToObject, 16, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4), (a1, a2, a3, a4)) \
    X(DbgSnd, 1, void, dbgSND_fn_vKillEventToObject, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vSetPosObject, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vAddMicro, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vKillMicro, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vSetPosMicro, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vAddHistoric, 20, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5), (a1, a2, a3, a4, a5)) \
    X(DbgSnd, 1, void, dbgSND_fn_vKillVolumeLine, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vAddVolumeLine, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vSetVolumeLine, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vLoadBank, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vUnLoadBank, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vAddVoiceSample, 12, 0, (uintptr_t a1, uintptr_t a2, uintptr_t a3), (a1, a2, a3)) \
    X(DbgSnd, 1, void, dbgSND_fn_vSetParVoiceSample, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vDelVoiceSample, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vPauseVoiceSample, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vResumeVoiceSample, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vSetProcessTimeSample, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, tdstSndResource*, dbgSND_fn_pstGetSelectedResource, 0, 0, (), ()) \
    X(DbgSnd, 1, SndBool, dbgSND_fn_bDoesSupervisaterSelectResource, 0, 0, (), ()) \
    X(DbgSnd, 1, void, dbgSND_fn_vRajListesSxdVirtual2, 4, 0, (uintptr_t a1), (a1)) \
    X(DbgSnd, 1, void, dbgSND_fn_vInitListesSxdVirtual, 8, 0, (uintptr_t a1, uintptr_t a2), (a1, a2)) \
    X(DbgSnd, 1, void, dbgSND_fn_vRefreshSupervisater, 0, 0, (), ()) \
    X(Adpcm, 1, SndBool, SND_fn_bCanFreeDataADPCM, 0, 0, (), ())

