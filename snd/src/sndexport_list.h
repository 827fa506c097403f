// snd/src/sndexport_list.h — what the game program exports for the sound
// drivers, by decorated name. X(decorated name, function or data item); the
// program's export table expands it with DM_EXPORT.
#pragma once
#include "snddll.h"
#include "snderr.h"
#include "sndbank.h"
#include "sndfile.h"
#include "sndmath.h"
#include "sndmem.h"
#include "sndthrd.h"

#define SND_PROGRAM_EXPORTS(X) \
    X("_SND_fn_vSetSoftDirectory@4", SND_fn_vSetSoftDirectory) \
    X("_SND_fn_szGetSoftDirectory@0", SND_fn_szGetSoftDirectory) \
    X("_SND_fn_vAddDataDirectory@4", SND_fn_vAddDataDirectory) \
    X("_SND_fn_vRemoveDataDirectory@4", SND_fn_vRemoveDataDirectory) \
    X("_SND_fn_vPurgeDataDirectory@0", SND_fn_vPurgeDataDirectory) \
    X("_SND_fn_bGetOneDataDirectory@12", SND_fn_bGetOneDataDirectory) \
    X("_SND_fn_iGetNumberOfDataDirectory@0", SND_fn_iGetNumberOfDataDirectory) \
    X("_SND_fn_iGetIdDataDirectory@4", SND_fn_iGetIdDataDirectory) \
    X("_SND_fn_bIsDataDirectory@4", SND_fn_bIsDataDirectory) \
    X("_SND_fn_vResolveFileName@8", SND_fn_vResolveFileName) \
    X("_SND_fn_bSetCurrentDirectory@4", SND_fn_bSetCurrentDirectory) \
    X("_SND_fn_bGetCurrentDirectory@8", SND_fn_bGetCurrentDirectory) \
    X("_SND_fn_bLoadDataInMemAndSwap@20", SND_fn_bLoadDataInMemAndSwap) \
    X("_SND_fn_bLoadDataInMem@16", SND_fn_bLoadDataInMem) \
    X("_SND_fn_dwFileSndLength@4", SND_fn_dwFileSndLength) \
    X("_SND_fn_hOpenFileReadSnd@4", SND_fn_hOpenFileReadSnd) \
    X("_SND_fn_dwReadFileSnd@12", SND_fn_dwReadFileSnd) \
    X("_SND_fn_dwWriteFileSnd@12", SND_fn_dwWriteFileSnd) \
    X("_SND_fn_dwSeekFileSnd@12", SND_fn_dwSeekFileSnd) \
    X("_SND_fn_vCloseFileSnd@4", SND_fn_vCloseFileSnd) \
    X("SND_fn_bInitDataLoadSnd_", SND_fn_bInitDataLoadSnd) \
    X("_SND_fn_iGetNumberOfBanks@0", SND_fn_iGetNumberOfBanks) \
    X("_SND_fn_iGetNumberOfEventInBank@4", SND_fn_iGetNumberOfEventInBank) \
    X("_SND_fn_vInitBankSnd@4", SND_fn_vInitBankSnd) \
    X("_SND_fn_vDesInitBankSnd@0", SND_fn_vDesInitBankSnd) \
    X("_SND_fn_pGetBinEvent@4", SND_fn_pGetBinEvent) \
    X("_SND_fn_pGetBinRes@4", SND_fn_pGetBinRes) \
    X("_SND_fn_bStartLoadBanks@0", SND_fn_bStartLoadBanks) \
    X("_SND_fn_bStartLoadBanks2@4", SND_fn_bStartLoadBanks2) \
    X("_SND_fn_bInitBank@4", SND_fn_bInitBank) \
    X("_SND_fn_bInitBank2@8", SND_fn_bInitBank2) \
    X("_SND_fn_bEndLoadBanks@0", SND_fn_bEndLoadBanks) \
    X("_SND_fn_bLoadBinaryBank@4", SND_fn_bLoadBinaryBank) \
    X("_SND_fn_bUnLoadBinaryBank@4", SND_fn_bUnLoadBinaryBank) \
    X("_SND_fn_vInitMallocSnd@0", SND_fn_vInitMallocSnd) \
    X("_SND_fn_vDesInitMallocSnd@0", SND_fn_vInitMallocSnd) \
    X("_SND_fn_pvMallocSnd@4", SND_fn_pvMallocSnd) \
    X("_SND_fn_pvMallocSndEx@8", SND_fn_pvMallocSndEx) \
    X("_SND_fn_pvReAllocSnd@8", SND_fn_pvReAllocSnd) \
    X("_SND_fn_pvReAllocSndEx@12", SND_fn_pvReAllocSndEx) \
    X("_SND_fn_vFreeSnd@4", SND_fn_vFreeSnd) \
    X("_SND_fn_vFreeSndEx@8", SND_fn_vFreeSndEx) \
    X("SND_PrintUsedStaticMemory_", SND_fn_vInitMallocSnd) \
    X("_SND_fn_vResizeMemoryBlockSnd@8", SND_fn_vResizeMemoryBlockSnd) \
    X("_SND_fn_vDisplayError@8", SND_fn_vDisplayError) \
    X("_SND_fn_vDisplayErrorEx@12", SND_fn_vDisplayErrorEx) \
    X("_SND_fn_vInitErrorSnd@4", SND_fn_vInitErrorSnd) \
    X("_SND_fn_vDesInitErrorSnd@0", SND_fn_vDesInitErrorSnd) \
    X("__snd_assert@12", _snd_assert) \
    X("_snd_erreur_init@4", snd_erreur_init) \
    X("_SND_fn_iErreurInit@4", SND_fn_iErreurInit) \
    X("_g_ucSndModuleId", g_ucSndModuleId) \
    X("_g_a_szSndInformationModule", g_a_szSndInformationModule) \
    X("_g_szSndModuleName", g_szSndModuleName) \
    X("_g_a_stSndTabErr", g_a_stSndTabErr) \
    X("_SND_fn_rMulRealRealSnd@8", SND_fn_rMulRealRealSnd) \
    X("_SND_fn_rMulRealRealQuickSnd@8", SND_fn_rMulRealRealQuickSnd) \
    X("_SND_fn_rSqrtRealSnd@4", SND_fn_rSqrtRealSnd) \
    X("_SND_fn_rDivRealRealSnd@8", SND_fn_rDivRealRealSnd) \
    X("_SND_fn_rAbsRealSnd@4", SND_fn_rAbsRealSnd) \
    X("_SND_fn_rPseudoNormeRealSnd@12", SND_fn_rPseudoNormeRealSnd) \
    X("_SND_fn_vSndRealTwinToSndReal@12", SND_fn_vSndRealTwinToSndReal) \
    X("_SND_fn_rtSndRealToSndRealTwin@8", SND_fn_rtSndRealToSndRealTwin) \
    X("_SND_fn_vInitThreadSnd@0", SND_fn_vInitThreadSnd) \
    X("_SND_fn_vDesInitThreadSnd@0", SND_fn_vDesInitThreadSnd) \
    X("_SND_fn_vMouchardThreadsnd@8", SND_fn_vMouchardThreadsnd) \
    X("_SND_fn_vEnterCriticalSectionThreadSnd_@0", SND_fn_vEnterCriticalSectionThreadSnd_) \
    X("_SND_fn_bTryToEnterCriticalSectionThreadSnd@0", SND_fn_bTryToEnterCriticalSectionThreadSnd) \
    X("_SND_fn_vQuitCriticalSectionThreadSnd@0", SND_fn_vQuitCriticalSectionThreadSnd) \
    X("_SND_fn_vWaitForValueThreadSnd@8", SND_fn_vWaitForValueThreadSnd) \
    X("_SND_fn_vEnterCriticalSectionForErrorDisplay@0", SND_fn_vEnterCriticalSectionForErrorDisplay) \
    X("_SND_fn_vQuitCriticalSectionForErrorDisplay@0", SND_fn_vQuitCriticalSectionForErrorDisplay) \
    X("_SND_fn_bEnterCriticalSectionForDriverThreadSnd@0", SND_fn_bEnterCriticalSectionForDriverThreadSnd) \
    X("_SND_fn_vGetHModuleDbg@0", SND_fn_vGetHModuleDbg) \
    X("_SND_fn_vGetHModuleMpeg@0", SND_fn_vGetHModuleMpeg) \
    X("_SND_fn_vGetHModuleWav@0", SND_fn_vGetHModuleWav) \
    X("_SND_fn_vGetHModuleCd@0", SND_fn_vGetHModuleCd) \
    X("_SND_fn_vGetHModuleAdpcm@0", SND_fn_vGetHModuleAdpcm) \
    X("_SND_fn_vGetHModuleRecord@0", SND_fn_vGetHModuleRecord) \
    X("_SND_fn_bGetOptions@16", SND_fn_bGetOptions) \
    X("_SND_fn_vSetOptions@12", SND_fn_vSetOptions) \
    X("_SND_fn_bCanSetOptions@0", SND_fn_bCanSetOptions) \
    X("_SND_fn_vSetDefaultRollOff@4", SND_fn_vSetDefaultRollOff) \
    X("_SND_fn_vGetDefaultRollOff@4", SND_fn_vGetDefaultRollOff) \
    X("_SND_fn_ucDistanceToVolume@4", SND_fn_ucDistanceToVolume) \
    X("_SND_fn_ucDistanceToVolumeEx@8", SND_fn_ucDistanceToVolumeEx) \
    X("_SND_fn_rDopplerPitch@16", SND_fn_rDopplerPitch) \
    X("_SND_fn_vSetDopplerFactor@4", SND_fn_vSetDopplerFactor) \
    X("_SND_fn_ucPositionToPan@16", SND_fn_ucPositionToPan) \
    X("_SND_fn_ucPositionToDolby@12", SND_fn_ucPositionToDolby) \
    X("_SND_fn_rNormeVectorSnd@4", SND_fn_rNormeVectorSnd) \
    X("_SND_fn_rPseudoNormeVectorSnd@4", SND_fn_rPseudoNormeVectorSnd) \
    X("_SND_fn_rScalaireVectorSnd@8", SND_fn_rScalaireVectorSnd) \
    X("_SND_fn_rPseudoScalaireNormeVectorSnd@8", SND_fn_rPseudoScalaireNormeVectorSnd) \
    X("_SND_fn_vProduitVectorSnd@12", SND_fn_vProduitVectorSnd) \
    X("_SND_fn_bTestSnd_Pentium@0", SND_fn_bTestSnd_Pentium) \
    X("_SND_fn_bTestSnd_MMX@0", SND_fn_bTestSnd_MMX) \
    X("_SND_fn_bTestSnd_WinMM@4", SND_fn_bTestSnd_WinMM) \
    X("_SND_fn_bTestSnd_Win32@0", SND_fn_bTestSnd_Win32)
