// snd/src/sndlib.cpp — start-up, close, pause, release and run-time events.
#include "sndlib.h"

#include "snd_internal.h"

#include "sndbank.h"
#include "snddll.h"
#include "snddrv.h"
#include "snderr.h"
#include "sndfile.h"
#include "sndmath.h"
#include "sndmem.h"
#include "sndplay.h"
#include "sndthrd.h"
#include "sound3d.h"

#include <atomic>

namespace {

std::atomic<bool> g_bReady{false};
tdstSndInitParams g_stInitParams{};

// An event built at run time: both flags set, no bank reference.
tdstSndBinEvent* fn_pNewEvent(int32_t lKind)
{
    auto* p_stEvent = static_cast<tdstSndBinEvent*>(SND_fn_pvMallocSnd(sizeof(tdstSndBinEvent)));
    if (!p_stEvent) {
        SND_fn_vDisplayError(E_uwSndDataMemory, nullptr);
        return nullptr;
    }
    *p_stEvent = {};
    p_stEvent->lKind = lKind;
    p_stEvent->lParam8 = -1;
    p_stEvent->lStopOnKill = 1;
    p_stEvent->lFollow = 1;
    return p_stEvent;
}

// What a start-up finds and a close leaves: no banks, sounds, busy voices
// or driver choice, the default roll-off and Doppler factor.
void fn_vClearRun()
{
    g_stInitParams = {};
    SND_fn_vDesInitSound3D();
    SND_fn_vDesInitBankSnd();
    SND_fn_vClearPlayCore();
    SND_fn_vRestoreDefaultRollOffAndDoppler();
}

// What else a run leaves behind, so that a start after the close is a first
// start: the lock and its tracers, the answers given to the error boxes, the
// event remap table, the random draws. The directories stay: the game gives
// them before the start.
void fn_vForgetRun()
{
    SND_fn_vFreeDriverLibraries(); // also those a driver choice loaded without a start-up
    SND_fn_vClearEngineLock();
    SND_fn_vClearErrorDisplayFlags();
    SND_fn_vSetEventRemapTable(nullptr);
    SND_fn_vSetEventRemapCount(0);
    SND_fn_vFailAllocationsAfter(C_lSndNeverFailAllocations);
    SND_fn_vClearMemoryTracking();
    SND_fn_vSeedRandomSnd(1);
}

} // namespace

int32_t SND_fn_iInitSoundLibrary(tdstSndInitParams* p_stParams)
{
    fn_vClearRun();
    if (p_stParams) g_stInitParams = *p_stParams;
    SND_fn_vInitThreadSnd(); // owned by this thread until the end of the start-up
    SND_fn_vMouchardThreadsnd("sndlib", __LINE__);
    SND_fn_vInitErrorSnd(&g_stInitParams);
    SND_fn_vInitMallocSnd();
    SND_fn_vInitDrivers(&g_stInitParams);
    SND_fn_vInitSound3D();
    int32_t lResult = SND_fn_iInitTypeModules(&g_stInitParams);
    SND_fn_vInitBankSnd(0);
    SND_fn_vQuitCriticalSectionThreadSnd();
    SND_fn_vLaunchSupervisater(&g_stInitParams);
    g_bReady = true;
    return lResult;
}

void SND_fn_vDesInitSoundLibrary()
{
    SND_fn_vKillSupervisater();
    if (!g_bReady) {
        fn_vForgetRun();
        return;
    }
    g_bReady = false;
    SND_fn_vDestroyAllMicrophones();
    {
        SND_tdstEngineLock stLock("sndlib", __LINE__);
        SND_fn_vDesInitSound3D();
        SND_fn_vDesInitBankSnd();
        SND_fn_vDesInitTypeModules();
    }
    SND_fn_vDesInitDriversStates();
    SND_fn_vDesInitThreadSnd();
    SND_fn_vDesInitErrorSnd();
    SND_fn_vFreeDriverLibraries();
    fn_vClearRun();
    fn_vForgetRun();
}

SndBool SND_fn_bIsSoundLibraryReady() { return g_bReady; }
SndBool SND_fn_bInitSoundLibraryDone() { return 1; }

void SND_fn_vPauseAllSounds()
{
    if (!g_bReady) return;
    SND_tdstEngineLock stLock("sndlib", __LINE__);
    SND_fn_vPauseAllVoices();
}

void SND_fn_vResumeAllSounds()
{
    if (!g_bReady) return;
    SND_tdstEngineLock stLock("sndlib", __LINE__);
    SND_fn_vResumeAllVoices();
}

// Called from the window procedure while the game thread may hold the lock
// or show a box: the driver-thread entry gives up instead of waiting.
SndBool SND_fn_bReleaseDrivers()
{
    if (!g_bReady || !SND_fn_bEnterCriticalSectionForDriverThreadSnd()) return 0;
    SND_fn_vMouchardThreadsnd("sndlib", __LINE__);
    SND_fn_vReleaseDriverCD();
    SND_fn_vReleaseDriverMidi();
    SND_fn_vReleaseDriverSxd();
    SND_fn_vQuitCriticalSectionThreadSnd();
    return 1;
}

SndBool SND_fn_bRestoreDrivers()
{
    if (!g_bReady || !SND_fn_bEnterCriticalSectionForDriverThreadSnd()) return 0;
    SND_fn_vMouchardThreadsnd("sndlib", __LINE__);
    SND_fn_vRestoreDriverSxd();
    SND_fn_vRestoreDriverMidi();
    SND_fn_vRestoreDriverCD();
    SND_fn_vQuitCriticalSectionThreadSnd();
    return 1;
}

SndBool SND_fn_bReleaseDriversEx() { return SND_fn_bReleaseDrivers(); }
SndBool SND_fn_bRestoreDriversEx() { return SND_fn_bRestoreDrivers(); }

void SND_fn_vSetEffect(int32_t lParameter) { SND_fn_vSetEffectSxd(lParameter); }
void SND_fn_vSetRollOff(tdstSndRollOff* p_stPair) { SND_fn_vSetRollOffAll(p_stPair); }

tdstSndBinEvent* SND_fn_pCreatePlayEventFromWave(const void* p_vData, const tdstSndWaveDescription* p_stDescription,
                                                 SndBool bLoop)
{
    tdstSndResource* p_stResource = SND_fn_pCreateResourceFromWave(p_vData, p_stDescription, bLoop);
    if (!p_stResource) return nullptr;
    tdstSndBinEvent* p_stEvent = fn_pNewEvent(1);
    if (!p_stEvent) {
        SND_fn_vDestroyResourceFromWave(p_stResource);
        return nullptr;
    }
    p_stEvent->p_stResource = p_stResource;
    return p_stEvent;
}

tdstSndBinEvent* SND_fn_pCreateStopEvent(tdstSndBinEvent* p_stPlayEvent)
{
    tdstSndBinEvent* p_stEvent = fn_pNewEvent(2);
    if (p_stEvent) p_stEvent->p_stEvent = p_stPlayEvent;
    return p_stEvent;
}

void SND_fn_vDestroyEvent(tdstSndBinEvent* p_stEvent)
{
    if (!p_stEvent) return;
    // Only events built here are freed here; a bank's events belong to its bank.
    if (p_stEvent->lKind == 1 && p_stEvent->p_stResource) {
        SND_tdstEngineLock stLock("sndlib", __LINE__);
        SND_fn_vDestroyResourceFromWave(p_stEvent->p_stResource);
        SND_fn_vFreeSnd(p_stEvent);
    } else if (p_stEvent->lKind == 2 && p_stEvent->p_stEvent) {
        SND_fn_vFreeSnd(p_stEvent);
    } else {
        SND_fn_vDisplayError(E_uwSndInvalidEventType, nullptr);
    }
}

