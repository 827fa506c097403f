// snd/src/snddll.h — choosing, loading and binding the sound-driver
// libraries from the options file KVX\DLL\SND_KVX.INI.
#pragma once
#include <cstdint>

#include "sndtypes.h"

constexpr int C_iSndMaxProbes = 10;

void SND_fn_vInitDrivers(tdstSndInitParams* p_stParams);
// One kind's library from its section, or null when it gets none.
HMODULE SND_fn_hChooseDriver(const char* szSection, const HMODULE* a_hProbes, int iProbeCount);
void SND_fn_vReadRollOffDistances(tdstSndRollOff* p_stPair);
// Frees the libraries, unbinds their entries (snddrv.h) and forgets the
// choice, as a run finds it before the start-up.
void SND_fn_vFreeDriverLibraries();
SndBool SND_fn_bIsSupervisaterOn();

HMODULE SND_fn_vGetHModuleWav();
HMODULE SND_fn_vGetHModuleCd();
HMODULE SND_fn_vGetHModuleMpeg();
HMODULE SND_fn_vGetHModuleAdpcm();
HMODULE SND_fn_vGetHModuleRecord();
HMODULE SND_fn_vGetHModuleDbg();
// 1 when the key reads something else than "None".
SndBool SND_fn_bGetOptions(const char* szSection, const char* szKey, char* szBuffer, int32_t lSize);
SndBool SND_fn_vSetOptions(const char* szSection, const char* szKey, const char* szText);
SndBool SND_fn_bCanSetOptions();

// The library file a configured name stands for ("Dsnd" -> "<dir>\Dsndbvr.dll");
// false for a name that is not a plain file name.
bool SND_fn_bBuildDriverFileName(const char* szName, char* szPath, uint32_t ulSize);
