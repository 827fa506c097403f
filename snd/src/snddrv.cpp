// snd/src/snddrv.cpp — table, stubs, trampolines and binders, all expanded
// from the one entry list so they cannot drift apart.
#include "snddrv.h"

#include "snd_internal.h"

#include "snderr.h"

#include <cstdio>
#include <type_traits>

namespace {

// Lets the rest of the library call driver functions by plain name, whether or not a driver
// supplies them. The entry list is expanded several times: into default stubs, a constant
// description of each entry, the table of current addresses, and trampolines that jump through
// that table. Binding a group looks up its names in a module and falls back to the stubs;
// unbinding puts the stubs back and allows another binding. Both tables are indexed by
// SND_teDriverEntry, which works because all of them come from the same list in the same order.
template <class R>
R fn_tDefaultResult(long lValue)
{
    // The listed default is a long, which static_cast cannot turn into a pointer. Entries that
    // return a pointer therefore answer null whatever the list gives.
    if constexpr (std::is_void_v<R>) {
        (void)lValue;
    } else if constexpr (std::is_pointer_v<R>) {
        (void)lValue;
        return nullptr;
    } else {
        return static_cast<R>(lValue);
    }
}

// Counts four bytes per parameter whatever its type, matching the 32-bit stack slots in the
// decorated names: three parameters must be listed as 12. The assertion below stops the build when
// list and signature disagree.
template <class R, class... A>
constexpr unsigned fn_uArgumentBytes(R (*)(A...))
{
    return 4 * sizeof...(A);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define SND_X(group, bound, result, name, bytes, deflt, params, args) \
    result fn_Default_##name params { return fn_tDefaultResult<result>(deflt); }
SND_DRIVER_ENTRIES(SND_X)
#undef SND_X
#pragma GCC diagnostic pop

#define SND_X(group, bound, result, name, bytes, deflt, params, args) \
    static_assert(fn_uArgumentBytes(&fn_Default_##name) == bytes, #name " argument bytes");
SND_DRIVER_ENTRIES(SND_X)
#undef SND_X

struct tdstEntryInfo {
    SND_teDriverGroup eGroup;
    // When false, every binder passes the entry over, so its address stays null and its trampoline
    // reports the call.
    bool bBound;
    FARPROC pfnDefault;
};

const tdstEntryInfo k_a_stEntryInfo[E_SndDrvCount] = {
#define SND_X(group, bound, result, name, bytes, deflt, params, args) \
    {E_SndGroup##group, bound != 0, reinterpret_cast<FARPROC>(&fn_Default_##name)},
    SND_DRIVER_ENTRIES(SND_X)
#undef SND_X
};

// One flag per binder.
enum { E_BinderMpeg, E_BinderSxd, E_BinderRecord, E_BinderMidiCd, E_BinderSupervisater, E_BinderAdpcm, E_BinderCount };
bool g_a_bBinderDone[E_BinderCount];

// Binds entries of up to two groups from one module; a binder with a single group passes it twice.
void fn_vBindGroups(int iBinder, HMODULE hModule, SND_teDriverGroup eFirst, SND_teDriverGroup eSecond)
{
    // A repeated call leaves the table as it is, even with another module, until
    // SND_fn_vUnbindDriverEntries clears the flag.
    if (g_a_bBinderDone[iBinder]) return;
    for (int i = 0; i < E_SndDrvCount; ++i) {
        const tdstEntryInfo& stInfo = k_a_stEntryInfo[i];
        if (!stInfo.bBound || (stInfo.eGroup != eFirst && stInfo.eGroup != eSecond)) continue;
        FARPROC pfnFound = hModule ? SND_fn_pvGetDriverEntry(hModule, g_a_stSndDriverEntries[i].szDecoratedName)
                                   : nullptr;
        // Each entry falls back by itself: a driver lacking one function keeps its others, and
        // only that one gets the stub.
        g_a_stSndDriverEntries[i].pfnEntry = pfnFound ? pfnFound : stInfo.pfnDefault;
    }
    g_a_bBinderDone[iBinder] = true;
}

// An entry called before any driver was bound: reported, then answered as
// its stub would, rather than stopping the program.
void fn_vReportEmptyEntry(int iEntry)
{
    _snd_assert(g_a_stSndDriverEntries[iEntry].szDecoratedName, "snddrv", __LINE__);
}

} // namespace

// Builds the exported stdcall name: an entry Foo with 8 argument bytes is looked up as "_Foo@8".
SND_tdstDriverEntry g_a_stSndDriverEntries[E_SndDrvCount] = {
#define SND_X(group, bound, result, name, bytes, deflt, params, args) {nullptr, "_" #name "@" #bytes},
    SND_DRIVER_ENTRIES(SND_X)
#undef SND_X
};

// The address is copied once, so the test and the call use the same pointer even if the table
// changes in between.
#define SND_X(group, bound, result, name, bytes, deflt, params, args)                              \
    result name params                                                                              \
    {                                                                                               \
        using tdpfnEntry = decltype(&fn_Default_##name);                                            \
        FARPROC pfnEntry = g_a_stSndDriverEntries[E_SndDrv_##name].pfnEntry;                        \
        if (!pfnEntry) {                                                                            \
            fn_vReportEmptyEntry(E_SndDrv_##name);                                                  \
            return fn_Default_##name args;                                                          \
        }                                                                                           \
        return reinterpret_cast<tdpfnEntry>(pfnEntry) args;                                         \
    }
SND_DRIVER_ENTRIES(SND_X)
#undef SND_X

FARPROC SND_fn_pvGetDriverEntry(HMODULE hModule, const char* szDecoratedName)
{
    FARPROC pfnEntry = GetProcAddress(hModule, szDecoratedName);
    if (pfnEntry) return pfnEntry;
    char szModule[257] = "";
    GetModuleFileNameA(hModule, szModule, 256);
    char szText[160];
    // The precisions bound the text to 152 characters, within the 160 here. The error box then
    // cuts the whole message, table text included, to 127.
    std::snprintf(szText, sizeof szText, "Function cannot be loaded dynamically:\n%.20s\nfrom module %.80s",
                  szDecoratedName, szModule);
    SND_fn_vDisplayError(E_uwSndApiSystem, szText);
    return nullptr;
}

void SND_fn_vBindDriverMPEG(HMODULE hModule) { fn_vBindGroups(E_BinderMpeg, hModule, E_SndGroupMpeg, E_SndGroupMpeg); }
void SND_fn_vBindDriverSxd(HMODULE hModule) { fn_vBindGroups(E_BinderSxd, hModule, E_SndGroupSxd, E_SndGroupSxd); }
void SND_fn_vBindDriverRecord(HMODULE hModule)
{
    fn_vBindGroups(E_BinderRecord, hModule, E_SndGroupRecord, E_SndGroupRecord);
}
// One library serves both the MIDI and the CD entries.
void SND_fn_vBindDriverMidiCD(HMODULE hModule) { fn_vBindGroups(E_BinderMidiCd, hModule, E_SndGroupMidi, E_SndGroupCd); }
void SND_fn_vBindDriverSupervisater(HMODULE hModule)
{
    fn_vBindGroups(E_BinderSupervisater, hModule, E_SndGroupSupervisater, E_SndGroupDbgSnd);
}
void SND_fn_vBindDriverADPCM(HMODULE hModule) { fn_vBindGroups(E_BinderAdpcm, hModule, E_SndGroupAdpcm, E_SndGroupAdpcm); }

void SND_fn_vUnbindDriverEntries()
{
    // Empty entries stay empty, so those that were never bound go on being reported when called.
    for (int i = 0; i < E_SndDrvCount; ++i)
        if (g_a_stSndDriverEntries[i].pfnEntry) g_a_stSndDriverEntries[i].pfnEntry = k_a_stEntryInfo[i].pfnDefault;
    for (bool& bDone : g_a_bBinderDone) bDone = false;
}

// These three index the table directly: iEntry must be from 0 to E_SndDrvCount - 1.
SND_teDriverGroup SND_fn_eGetDriverEntryGroup(int iEntry) { return k_a_stEntryInfo[iEntry].eGroup; }
bool SND_fn_bIsDriverEntryBound(int iEntry) { return k_a_stEntryInfo[iEntry].bBound; }
FARPROC SND_fn_pfnGetDefaultStub(int iEntry) { return k_a_stEntryInfo[iEntry].pfnDefault; }
