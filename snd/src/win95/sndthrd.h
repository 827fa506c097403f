// snd/src/win95/sndthrd.h — the sound engine lock: recursive per thread,
// with a driver-thread entry that gives up while an error box is open.
#pragma once
#include <cstdint>

#include "sndtypes.h"

void SND_fn_vInitThreadSnd();
// The ready flag stays set: after a close a locked operation reports only
// the missing lock, not a library never started.
void SND_fn_vDesInitThreadSnd();
// Remembers who entered last, so a failed wait can name the culprit.
void SND_fn_vMouchardThreadsnd(const char* szFile, int32_t lLine);
void SND_fn_vEnterCriticalSectionThreadSnd_();
// Waits at most 100 ms; false (and error 29) when the lock stays taken.
SndBool SND_fn_bTryToEnterCriticalSectionThreadSnd();
void SND_fn_vQuitCriticalSectionThreadSnd();
// Polls the value up to 10 times, 100 ms apart.
void SND_fn_vWaitForValueThreadSnd(volatile int32_t* p_lVariable, int32_t lValue);
void SND_fn_vEnterCriticalSectionForErrorDisplay();
void SND_fn_vQuitCriticalSectionForErrorDisplay();
// For threads other than the game thread: false at once while an error box
// is open, instead of waiting behind it.
SndBool SND_fn_bEnterCriticalSectionForDriverThreadSnd();

// A call put off to be made elsewhere (a thread of its own): the record is
// allocated with SND_fn_pvMallocSnd by whoever defers the call.
struct tdstSndDeferredCall {
    SND_tdpfnEndCallback pfnCall;
    uintptr_t ulArgument;
};
// Calls the record's function with its argument, then frees the record.
void SND_fn_vRunDeferredCall(tdstSndDeferredCall* p_stCall);

// A locked operation: enters, records where, and leaves at the end of scope.
// Before start-up the entry reports its errors and the work runs unlocked.
class SND_tdstEngineLock {
public:
    SND_tdstEngineLock(const char* szFile, int32_t lLine)
    {
        SND_fn_vEnterCriticalSectionThreadSnd_();
        SND_fn_vMouchardThreadsnd(szFile, lLine);
    }
    ~SND_tdstEngineLock() { SND_fn_vQuitCriticalSectionThreadSnd(); }
    SND_tdstEngineLock(const SND_tdstEngineLock&) = delete;
    SND_tdstEngineLock& operator=(const SND_tdstEngineLock&) = delete;
};

// The bank routines' lock: the engine lock while the library has one, so a
// driver thread's step never plays from a bank being changed; before the
// start-up and after the close (no driver threads) they run unlocked, silently.
class SND_tdstBankLock {
public:
    SND_tdstBankLock(const char* szFile, int32_t lLine);
    ~SND_tdstBankLock();
    SND_tdstBankLock(const SND_tdstBankLock&) = delete;
    SND_tdstBankLock& operator=(const SND_tdstBankLock&) = delete;

private:
    bool m_bHeld;
};

struct tdstSndTracer {
    char szFile[128];
    int32_t lLine;
    uint32_t ulThread;
};

extern volatile SndBool g_bSndLocked;   // set while some thread holds the lock
tdstSndTracer SND_fn_stGetTracer();
tdstSndTracer SND_fn_stGetErrorTracer();
uint32_t SND_fn_ulCurrentThreadId();
