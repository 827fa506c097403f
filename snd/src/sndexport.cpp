// snd/src/sndexport.cpp — the export entries and the pass-through operations.
#include "sndexport.h"

#include "snddrv.h"
#include "sndexport_list.h"

namespace {

// Checks the export list at compile time, builds the table the program exports from it, and
// forwards the library's driver operations. The check and the table expand the same list, so no
// row gets into the table without passing the check. This function reads the number after the '@'
// of a decorated name, and the templates below compare it with the parameters of the listed
// function. The one-line functions at the end keep no state of their own: they hand their
// arguments to the driver layer and return its answer.
constexpr unsigned fn_uDecoratedBytes(const char* szName)
{
    // For "_SND_fn_bLoadDataInMemAndSwap@20" p stops at the '@'; for "_g_ucSndModuleId" it reaches
    // the terminator.
    const char* p = szName;
    while (*p && *p != '@') ++p;
    // ~0u cannot be mistaken for a real suffix, because byte counts here are multiples of 4.
    if (!*p) return ~0u; // undecorated
    unsigned u = 0;
    // Plain decimal, starting after the '@': for "@20" u becomes 2, then 2 * 10 + 0 = 20.
    for (++p; *p; ++p) u = u * 10 + unsigned(*p - '0');
    return u;
}

// The stdcall suffix counts 4 bytes per argument on 32-bit x86, so three parameters need "@12" and
// none needs "@0". The parameters are counted, not measured with sizeof, so the check gives the
// same answer where pointers take 8 bytes. Types are not compared, and an undecorated name passes.
template <class R, class... A>
constexpr bool fn_bDecorationFits(const char* szName, R (*)(A...))
{
    unsigned u = fn_uDecoratedBytes(szName);
    return u == ~0u || u == 4 * sizeof...(A);
}

// A function pointer matches this overload too, but the one above is more specialised and wins, so
// only data items end up here.
template <class T>
constexpr bool fn_bDecorationFits(const char*, T*)
{
    return true; // a data item
}

// One assertion per row: a wrong suffix stops the build and shows the decorated name as the
// message.
#define SND_X(szName, item) static_assert(fn_bDecorationFits(szName, &(item)), szName);
SND_PROGRAM_EXPORTS(SND_X)
#undef SND_X

} // namespace

// Rows keep the order of the list. A data row holds the address of the variable itself, so for
// g_szSndModuleName an importer gets a pointer to the pointer, not to the text.
const tdstExportEntry SND_g_a_stProgramExports[] = {
#define SND_X(szName, item) {szName, reinterpret_cast<void*>(&(item))},
    SND_PROGRAM_EXPORTS(SND_X)
#undef SND_X
};
// Computed here because the header declares the array without a size, so sizeof cannot be used on
// it elsewhere.
const size_t SND_g_ulProgramExportCount = sizeof SND_g_a_stProgramExports / sizeof SND_g_a_stProgramExports[0];

uint8_t SND_fn_ucGetMasterVolume() { return SND_fn_ucGetSoundVolumeSxd() & 0xFF; }
// Only the low byte is passed on, so values wrap instead of being clamped: 256 becomes 0, 300
// becomes 44 and -1 becomes 255.
void SND_fn_vSetMasterVolume(int32_t lVolume) { SND_fn_vSetSoundVolumeSxd(lVolume & 0xFF); }
void SND_fn_vSetStereo(int32_t lFlag) { SND_fn_vSetStereoSxd(lFlag); }
SndBool SND_fn_bGetStereo() { return SND_fn_bGetStereoSxd(); }
void SND_fn_vSetReverseStereo(int32_t lFlag) { SND_fn_vSetReverseStereoSxd(lFlag); }
SndBool SND_fn_bGetReverseStereo() { return SND_fn_bGetReverseStereoSxd(); }
void SND_fn_vGetDriverLabel(char* szText, int32_t lSize) { SND_fn_vGetTargetLabelSxd(szText, lSize); }
void SND_fn_vSetupDriver() { SND_fn_vSetupTargetSxd(); }
SndBool SND_fn_bCanSetupDriver() { return SND_fn_bCanSetupTargetSxd(); }
// The seven words go through unread and in the same order; uintptr_t lets each carry either a
// number or a pointer.
int32_t SND_fn_lCreateNewBuffer(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5, uintptr_t a6,
                                uintptr_t a7)
{
    return SND_fn_lCreateNewBufferSxd(a1, a2, a3, a4, a5, a6, a7);
}
void SND_fn_vDeleteBuffer(int32_t lBuffer) { SND_fn_vDeleteBufferSxd(lBuffer); }
void SND_fn_vPauseBuffer(int32_t lBuffer) { SND_fn_vPauseBufferSxd(lBuffer); }
void SND_fn_vResumeBuffer(int32_t lBuffer) { SND_fn_vResumeBufferSxd(lBuffer); }
SndReal SND_fn_rGetPosBuffer(int32_t lBuffer) { return SND_fn_rGetPosBufferSxd(lBuffer); }
// The caller's own pointer is passed on; no copy is made here.
void SND_fn_vSetParamBuffer(int32_t lBuffer, tdstSnd3DParams* p_stParams) { SND_fn_vSetParamBufferSxd(lBuffer, p_stParams); }
int32_t SND_fn_lCreateNewBufferEx(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4)
{
    return SND_fn_lCreateNewBufferExSxd(a1, a2, a3, a4);
}
int32_t SND_fn_lGetPosBufferEx(int32_t lBuffer) { return SND_fn_lGetPosBufferExSxd(lBuffer); }
int32_t SND_fn_lPushBufferEx(int32_t lBuffer, void* p_vData) { return SND_fn_lPushBufferExSxd(lBuffer, p_vData); }
int32_t SND_fn_lGetOptimumVoiceCount() { return SND_fn_lGetNbVoiceOptimumSxd(); }
int32_t SND_fn_lGetWishedVoiceCount() { return SND_fn_lGetNbVoiceWishedSxd(); }
// The driver call wants a format as well as a count, so the main format is asked for on each call
// and callers give only the count.
void SND_fn_vSetWishedVoiceCount(int32_t lCount) { SND_fn_vSetNbVoiceWishedSxd(SND_fn_eGetMainFormatSxd(), lCount); }
// From here to the VU meter, calls go to the recording functions, whose names end in Record
// instead of Sxd.
SndBool SND_fn_bTestRecordFormat(uintptr_t a, uintptr_t b) { return SND_fn_bTestFormatRecord(a, b); }
int32_t SND_fn_lCreateRecordBuffer(uintptr_t a, uintptr_t b) { return SND_fn_lCreateBufferRecord(a, b); }
SndBool SND_fn_bIsRecordBufferFullDuplex(uintptr_t a) { return SND_fn_bIsBufferFullDuplexRecord(a); }
SndBool SND_fn_bStartRecording(uintptr_t a) { return SND_fn_bStartRecord(a); }
void SND_fn_vStopRecording(uintptr_t a) { SND_fn_vStopRecord(a); }
SndBool SND_fn_bIsRecording(uintptr_t a) { return SND_fn_bIsWorkingRecord(a); }
int32_t SND_fn_lPushRecordBuffer(uintptr_t a, uintptr_t b, uintptr_t c) { return SND_fn_lPushBufferToRecord(a, b, c); }
uint8_t SND_fn_ucGetRecordVuMeter() { return SND_fn_ucGetInstantVuMeterRecord(); }
// Unlike SND_fn_bReleaseDrivers, this neither tests the ready flag nor enters the engine lock, and
// it calls neither the CD nor the MIDI release.
void SND_fn_vForceReleaseDrivers() { SND_fn_vForceReleaseDriverSxd(); }
void SND_fn_vForceRestoreDrivers() { SND_fn_vForceRestoreDriverSxd(); }
