// tests/snd/src/snd_fake_driver.cpp
#include "snd_fake_driver.h"

#include "snd_box_recorder.h"

#include "snddrv.h"
#include "sndplay.h"
#include "sndthrd.h"

#include <cstring>

// Stands in for a wave driver: install() points the driver entry table at the functions below, so
// library calls through those entries land here. Plain functions carry no instance, so they share
// this one global. A play stores a voice under a new handle, the later calls find it by that
// handle, and many of them also append themselves to a_stCalls for the tests to read. No voice
// runs out by itself: it counts as playing until a stop or a test's end(). install() comes first,
// since it wipes what was recorded.
tdstFakeDriver g_stFakeDriver;

namespace {

void fn_vRecord(const char* szName, int32_t lHandle, tdstSndResource* p_stResource = nullptr)
{
    // Calls that concern no voice pass -1 as the handle, and those without a resource leave the
    // pointer null.
    g_stFakeDriver.a_stCalls.push_back({szName, lHandle, p_stResource});
}

// Stopped voices stay in the map and are still found, so callers that need a sounding voice must
// test bPlaying as well. Null means the handle was not given out.
tdstFakeVoice* fn_pVoice(int32_t lHandle)
{
    auto it = g_stFakeDriver.m_stVoices.find(lHandle);
    return it == g_stFakeDriver.m_stVoices.end() ? nullptr : &it->second;
}

// A null record leaves the bytes kept before. On a voice that got no record a_ucParams stays
// empty, so params() may be read only after one was kept.
void fn_vKeepParams(tdstFakeVoice& stVoice, const tdstSnd3DParams* p_stParams)
{
    if (!p_stParams) return;
    // The record's length depends on its microphone count, so a plain sizeof could lose the tail.
    // lMicroCount must match the memory behind the pointer.
    uint32_t ulSize = SND_fn_ulParamsSize(p_stParams->lMicroCount);
    stVoice.a_ucParams.assign(reinterpret_cast<const uint8_t*>(p_stParams),
                              reinterpret_cast<const uint8_t*>(p_stParams) + ulSize);
}

// Answers -1 and stores nothing once lMaxPlaying voices play. Paused voices count towards that
// limit, stopped ones do not.
int32_t fn_lNewVoice(tdstFakeVoice stVoice)
{
    if (g_stFakeDriver.playingCount() >= g_stFakeDriver.lMaxPlaying) return -1;
    int32_t lHandle = g_stFakeDriver.lNextHandle;
    if (g_stFakeDriver.bReuseHandles) {
        // Takes the lowest handle that is unknown or no longer playing: with 0 and 2 playing and 1
        // stopped, it gives 1, and the stopped voice is overwritten below.
        for (lHandle = 0; fn_pVoice(lHandle) && fn_pVoice(lHandle)->bPlaying;) ++lHandle;
    } else {
        g_stFakeDriver.lNextHandle++;
    }
    g_stFakeDriver.m_stVoices[lHandle] = stVoice;
    return lHandle;
}

// A refused play is recorded too, with handle -1, so the call list shows attempts and not just
// voices that started.
int32_t Play(tdstSndResource* p_stResource, tdstSnd3DParams* p_stParams, int32_t lContext, SND_tdpfnEndCallback pfnEnd,
             uintptr_t ulArgument)
{
    tdstFakeVoice stVoice;
    stVoice.p_stResource = p_stResource;
    stVoice.pfnEnd = pfnEnd;
    stVoice.ulEndArgument = ulArgument;
    stVoice.lContext = lContext;
    fn_vKeepParams(stVoice, p_stParams);
    int32_t lHandle = fn_lNewVoice(stVoice);
    fn_vRecord("play", lHandle, p_stResource);
    return lHandle;
}

SndBool SetParam(int32_t lHandle, tdstSnd3DParams* p_stParams)
{
    // Recorded before the check, so a test also sees updates sent to a voice that has already
    // ended.
    fn_vRecord("param", lHandle);
    tdstFakeVoice* p = fn_pVoice(lHandle);
    if (!p || !p->bPlaying) return 0;
    fn_vKeepParams(*p, p_stParams);
    return 1;
}

// Leaves no record, so polling does not disturb the call lists. A paused voice still answers as
// playing.
SndBool TestPlaying(int32_t lHandle)
{
    tdstFakeVoice* p = fn_pVoice(lHandle);
    return p && p->bPlaying;
}

// Does not run the end callback; that happens only through end().
void Stop(int32_t lHandle)
{
    fn_vRecord("stop", lHandle);
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->bPlaying = false;
}

void Pause(int32_t lHandle)
{
    fn_vRecord("pause", lHandle);
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->bPaused = true;
}

void Resume(int32_t lHandle)
{
    fn_vRecord("resume", lHandle);
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->bPaused = false;
}

// Afterwards end() still ends a plain voice but returns before taking the lock. This call is not
// recorded.
void RemoveCallback(int32_t lHandle)
{
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->pfnEnd = nullptr;
}

// Fixed answers in 16.16 reals: 0x8000 is 0.5 and 0x30000 is 3.0. Ended voices give them too,
// unknown handles give 0.
SndReal GetPos(int32_t lHandle) { return fn_pVoice(lHandle) ? 0x8000 : 0; }
SndReal GetLength(int32_t lHandle) { return fn_pVoice(lHandle) ? 0x30000 : 0; }
// The same answer the end-to-end test expects from SND_fn_iInitSxd.
int32_t Init(tdstSndInitParams*) { return 3; }
void DesInit() {}
SndBool Load(const uint8_t*, tdstSndResource*, const uint8_t*) { return 1; }
void Unload(tdstSndResource* p_stResource) { fn_vRecord("unload", -1, p_stResource); }
void Convert(const uint8_t*, tdstSndResource*, void*) {}
// The parameter travels in the record's handle field.
void Effect(int32_t lParameter) { fn_vRecord("effect", lParameter); }
// The handle depends on the calls recorded so far: after three it is 10. The creation itself is
// not recorded.
int32_t CreateMicro(uintptr_t) { return 7 + int32_t(g_stFakeDriver.a_stCalls.size()); }
void SetMicro(int32_t lHandle, tdstSndMicroParams* p_stParams)
{
    fn_vRecord("micro", lHandle);
    // Kept by value, so p_stParams must not be null, and later changes to the caller's record do
    // not show.
    g_stFakeDriver.a_stMicroParams.push_back(*p_stParams);
}
void DestroyMicro(int32_t lHandle) { fn_vRecord("micro-destroy", lHandle); }
void Synchro() { fn_vRecord("synchro", -1); }
void ReleaseSxd() { fn_vRecord("release-wave", -1); }
void RestoreSxd() { fn_vRecord("restore-wave", -1); }
void ReleaseMidi() { fn_vRecord("release-midi", -1); }
void RestoreMidi() { fn_vRecord("restore-midi", -1); }
void ReleaseCd() { fn_vRecord("release-cd", -1); }
void RestoreCd() { fn_vRecord("restore-cd", -1); }

int32_t PlayTransition(tdstSndResource* p_stResource, tdstSndResource* p_stNext, SND_tdpfnEndCallback pfnEnd,
                       uintptr_t ulArgument, tdstSnd3DParams* p_stParams)
{
    tdstFakeVoice stVoice;
    stVoice.bTransition = true;
    stVoice.p_stResource = p_stResource;
    stVoice.p_stNext = p_stNext;
    stVoice.pfnEnd = pfnEnd;
    stVoice.ulEndArgument = ulArgument;
    fn_vKeepParams(stVoice, p_stParams);
    int32_t lHandle = fn_lNewVoice(stVoice);
    fn_vRecord("transition", lHandle, p_stResource);
    // The first follower is recorded just as SetNextTransition does it, so the "next" records give
    // the whole chain. A refused transition leaves only its "transition" record, with -1.
    if (lHandle != -1) fn_vRecord("next", lHandle, p_stNext);
    return lHandle;
}

// Answers 1 even for an unknown handle. Only p_stNext changes; p_stResource keeps the resource the
// voice started with.
SndBool SetNextTransition(int32_t lHandle, tdstSndResource* p_stResource)
{
    fn_vRecord("next", lHandle, p_stResource);
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->p_stNext = p_stResource;
    return 1;
}

SndBool FadeTransition(int32_t lHandle, tdstSndResource* p_stResource)
{
    fn_vRecord("fade", lHandle, p_stResource);
    if (tdstFakeVoice* p = fn_pVoice(lHandle)) p->p_stNext = p_stResource;
    return 1;
}

SndBool SetParamTransition(int32_t lHandle, tdstSnd3DParams* p_stParams)
{
    fn_vRecord("transition-param", lHandle);
    tdstFakeVoice* p = fn_pVoice(lHandle);
    if (!p || !p->bPlaying) return 0;
    fn_vKeepParams(*p, p_stParams);
    return 1;
}

// Transition voices share the plain functions, so these calls appear as "stop", "pause" and
// "resume".
void StopTransition(int32_t lHandle) { Stop(lHandle); }
void PauseTransition(int32_t lHandle) { Pause(lHandle); }
void ResumeTransition(int32_t lHandle) { Resume(lHandle); }

template <class F>
void fn_vSet(SND_teDriverEntry eEntry, F pfn)
{
    // The cast drops the function's type, so the compiler cannot check it against the entry: each
    // signature must be matched by hand.
    g_a_stSndDriverEntries[eEntry].pfnEntry = reinterpret_cast<FARPROC>(pfn);
}

} // namespace

// The reset also restores lMaxPlaying, lNextHandle and bReuseHandles, so a test changes those
// after this call.
void tdstFakeDriver::install()
{
    *this = {};
    // Both calls come before the entries are set, so that entries not named below stay bound to
    // nothing.
    SND_fn_vUnbindDriverEntries();
    fn_vBindEveryDriverGroupToNothing();
    fn_vSet(E_SndDrv_SND_fn_lPlaySxd, Play);
    fn_vSet(E_SndDrv_SND_fn_bSetParamSxd, SetParam);
    fn_vSet(E_SndDrv_SND_fn_bTestIsPlayingSxd, TestPlaying);
    fn_vSet(E_SndDrv_SND_fn_vStopSxd, Stop);
    fn_vSet(E_SndDrv_SND_fn_vPauseSxd, Pause);
    fn_vSet(E_SndDrv_SND_fn_vResumeSxd, Resume);
    fn_vSet(E_SndDrv_SND_fn_vRemoveCallbackSxd, RemoveCallback);
    fn_vSet(E_SndDrv_SND_fn_rGetPosSxd, GetPos);
    fn_vSet(E_SndDrv_SND_fn_rGetLengthSxd, GetLength);
    fn_vSet(E_SndDrv_SND_fn_iInitSxd, Init);
    fn_vSet(E_SndDrv_SND_fn_vDesInitSxd, DesInit);
    fn_vSet(E_SndDrv_SND_fn_bLoadResBinarySxd, Load);
    fn_vSet(E_SndDrv_SND_fn_vUnLoadResSxd, Unload);
    fn_vSet(E_SndDrv_SND_fn_vConvertResDiskToMemSxd, Convert);
    fn_vSet(E_SndDrv_SND_fn_vSetEffectSxd, Effect);
    fn_vSet(E_SndDrv_SND_fn_lCreateMicroSxd, CreateMicro);
    fn_vSet(E_SndDrv_SND_fn_vSetMicroParamSxd, SetMicro);
    fn_vSet(E_SndDrv_SND_fn_vDestroyMicroSxd, DestroyMicro);
    fn_vSet(E_SndDrv_SND_fn_vSynchroSxd, Synchro);
    fn_vSet(E_SndDrv_SND_fn_vReleaseDriverSxd, ReleaseSxd);
    fn_vSet(E_SndDrv_SND_fn_vRestoreDriverSxd, RestoreSxd);
    fn_vSet(E_SndDrv_SND_fn_vReleaseDriverMidi, ReleaseMidi);
    fn_vSet(E_SndDrv_SND_fn_vRestoreDriverMidi, RestoreMidi);
    fn_vSet(E_SndDrv_SND_fn_vReleaseDriverCD, ReleaseCd);
    fn_vSet(E_SndDrv_SND_fn_vRestoreDriverCD, RestoreCd);
    fn_vSet(E_SndDrv_SND_fn_lPlayTransitionExSxd, PlayTransition);
    fn_vSet(E_SndDrv_SND_fn_bSetNextTransitionSxd, SetNextTransition);
    fn_vSet(E_SndDrv_SND_fn_bDoTransitionWithFadeSxd, FadeTransition);
    fn_vSet(E_SndDrv_SND_fn_bSetParamTransitionSxd, SetParamTransition);
    fn_vSet(E_SndDrv_SND_fn_vStopTransitionSxd, StopTransition);
    fn_vSet(E_SndDrv_SND_fn_vPauseTransitionSxd, PauseTransition);
    fn_vSet(E_SndDrv_SND_fn_vResumeTransitionSxd, ResumeTransition);
}

// With a filter the result repeats one name, so its size is the number of such calls.
std::vector<std::string> tdstFakeDriver::names(const std::string& szOnly) const
{
    std::vector<std::string> a_szNames;
    for (const tdstFakeCall& stCall : a_stCalls)
        if (szOnly.empty() || stCall.szName == szOnly) a_szNames.push_back(stCall.szName);
    return a_szNames;
}

int32_t tdstFakeDriver::playingCount() const
{
    int32_t lCount = 0;
    for (const auto& [lHandle, stVoice] : m_stVoices) lCount += stVoice.bPlaying;
    return lCount;
}

// Transitions are left out, and refused plays appear as -1.
std::vector<int32_t> tdstFakeDriver::playedHandles() const
{
    std::vector<int32_t> a_lHandles;
    for (const tdstFakeCall& stCall : a_stCalls)
        if (stCall.szName == "play") a_lHandles.push_back(stCall.lHandle);
    return a_lHandles;
}

void tdstFakeDriver::end(int32_t lHandle)
{
    // Throws std::out_of_range for a handle that was not given out.
    tdstFakeVoice& stVoice = voice(lHandle);
    // Copied out before the callback runs: it may start a new play, which with bReuseHandles can
    // take over this voice's slot.
    SND_tdpfnEndCallback pfnEnd = stVoice.pfnEnd;
    uintptr_t ulArgument = stVoice.ulEndArgument;
    // A transition goes on with its next resource, so it stays playing and may be ended several
    // times; a stop finishes it.
    if (!stVoice.bTransition) stVoice.bPlaying = false;
    if (!pfnEnd) return;
    // When the lock is refused the callback is skipped, though a plain voice is already marked as
    // ended. Only a successful entry may be paired with the quit below.
    if (!SND_fn_bEnterCriticalSectionForDriverThreadSnd()) return;
    pfnEnd(ulArgument);
    SND_fn_vQuitCriticalSectionThreadSnd();
}
