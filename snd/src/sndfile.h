// snd/src/sndfile.h — the ordered list of sound data directories and the thin
// file wrappers every sound file (banks, streamed samples) is read through.
#pragma once
#include <cstdint>

#include "sndtypes.h"

constexpr int C_iSndMaxDataDirectories = 16;
constexpr int C_iSndPathLength = 256;

void SND_fn_vSetSoftDirectory(const char* szPath);
const char* SND_fn_szGetSoftDirectory();
void SND_fn_vAddDataDirectory(const char* szPath);
void SND_fn_vRemoveDataDirectory(const char* szPath);
void SND_fn_vPurgeDataDirectory();
SndBool SND_fn_bGetOneDataDirectory(int32_t lIndex, char* szBuffer, int32_t lSize);
int32_t SND_fn_iGetNumberOfDataDirectory();
int32_t SND_fn_iGetIdDataDirectory(const char* szPath);
SndBool SND_fn_bIsDataDirectory(const char* szPath);
// The full path of the first data directory holding the name (at most 256
// characters), else the name itself after an error 10 report.
void SND_fn_vResolveFileName(const char* szName, char* szResult);
SndBool SND_fn_bSetCurrentDirectory(const char* szPath);
SndBool SND_fn_bGetCurrentDirectory(char* szBuffer, int32_t lSize);

HANDLE SND_fn_hOpenFileReadSnd(const char* szName);
uint32_t SND_fn_dwReadFileSnd(HANDLE hFile, uint32_t ulCount, void* p_vBuffer);
uint32_t SND_fn_dwWriteFileSnd(HANDLE hFile, uint32_t ulCount, const void* p_vBuffer);
uint32_t SND_fn_dwSeekFileSnd(HANDLE hFile, int32_t lDistance, uint32_t ulMethod);
void SND_fn_vCloseFileSnd(HANDLE hFile);
uint32_t SND_fn_dwFileSndLength(HANDLE hFile);
SndBool SND_fn_bLoadDataInMemAndSwap(void* p_vBuffer, uint32_t ulCount, const char* szName, uint32_t ulOffset,
                                     SndBool bSwap);
SndBool SND_fn_bLoadDataInMem(void* p_vBuffer, uint32_t ulCount, const char* szName, uint32_t ulOffset);
SndBool SND_fn_bInitDataLoadSnd();
