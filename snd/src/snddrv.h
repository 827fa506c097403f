// snd/src/snddrv.h — the sound-driver entry table: one record per entry of
// the outside driver libraries, a trampoline of the entry's plain name for
// the rest of the library, and a default stub standing in for whatever no
// driver supplies (a missing driver makes its sounds silent).
#pragma once
#include "snddrv_list.h"
#include "win32.h"

enum SND_teDriverEntry : int {
#define SND_X(group, bound, result, name, bytes, deflt, params, args) E_SndDrv_##name,
    SND_DRIVER_ENTRIES(SND_X)
#undef SND_X
    E_SndDrvCount
};

enum SND_teDriverGroup : int {
    E_SndGroupMpeg,
    E_SndGroupSxd,
    E_SndGroupRecord,
    E_SndGroupMidi,
    E_SndGroupCd,
    E_SndGroupSupervisater,
    E_SndGroupDbgSnd,
    E_SndGroupAdpcm,
};

struct SND_tdstDriverEntry {
    FARPROC pfnEntry;              // empty until the entry's group is bound
    const char* szDecoratedName;
};

extern SND_tdstDriverEntry g_a_stSndDriverEntries[E_SndDrvCount];

// The trampolines: forward to the bound entry and return what it returns.
#define SND_X(group, bound, result, name, bytes, deflt, params, args) result name params;
SND_DRIVER_ENTRIES(SND_X)
#undef SND_X

// The entry's address in the module, or null after an error 29 report.
FARPROC SND_fn_pvGetDriverEntry(HMODULE hModule, const char* szDecoratedName);

// Once per run of the library each (a later call does nothing until the
// close unbinds the groups); a null module installs the default stubs silently.
void SND_fn_vBindDriverMPEG(HMODULE hModule);
void SND_fn_vBindDriverSxd(HMODULE hModule);
void SND_fn_vBindDriverRecord(HMODULE hModule);
void SND_fn_vBindDriverMidiCD(HMODULE hModule);
void SND_fn_vBindDriverSupervisater(HMODULE hModule);
void SND_fn_vBindDriverADPCM(HMODULE hModule);

// Once the driver libraries are freed nothing may call into them: every
// bound entry goes back to its default stub, and every group is unbound so
// that the next start-up binds the libraries it loads.
void SND_fn_vUnbindDriverEntries();

SND_teDriverGroup SND_fn_eGetDriverEntryGroup(int iEntry);
bool SND_fn_bIsDriverEntryBound(int iEntry);    // false for the nine never bound
FARPROC SND_fn_pfnGetDefaultStub(int iEntry);
