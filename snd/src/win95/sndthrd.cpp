// snd/src/win95/sndthrd.cpp — the engine lock as one object: POSIX cannot
// wait for "the mutex or the box-open event", so owner, recursion and the
// box flag share one mutex and one condition.
#include "sndthrd.h"

#include "snd_internal.h"

#include "snderr.h"
#include "sndmem.h"
#include "win32.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// All fields are read and written under stGuard, and a thread that finds the engine taken sleeps
// on stChanged. ulOwner is nonzero exactly while ulRecursion is above 0, so the two must change
// together.
struct tdstSndEngineLock {
    std::mutex stGuard;
    std::condition_variable stChanged;
    uint32_t ulOwner = 0;       // thread id, 0 free
    uint32_t ulRecursion = 0;
    bool bBoxOpen = false;
    bool bExists = false;       // stands for the mutex handle
};

tdstSndEngineLock g_stLock;
// Set by start-up and kept through SND_fn_vDesInitThreadSnd; SND_fn_vClearEngineLock resets it.
bool g_bThreadReady = false;
// Held from SND_fn_vEnterCriticalSectionForErrorDisplay to the matching quit, so threads show
// their errors one at a time.
std::recursive_mutex g_stErrorSection;
tdstSndTracer g_stTracer;
tdstSndTracer g_stErrorTracer;
std::mutex g_stTracerGuard;

void fn_vSetTracer(tdstSndTracer& stTracer, const char* szFile, int32_t lLine)
{
    std::lock_guard<std::mutex> stHold(g_stTracerGuard);
    std::snprintf(stTracer.szFile, sizeof stTracer.szFile, "%s", szFile ? szFile : "");
    stTracer.lLine = lLine;
    stTracer.ulThread = SND_fn_ulCurrentThreadId();
}

// Common to the three entries: false when the engine cannot be entered at all.
bool fn_bCheckLockUsable()
{
    // Not being ready only adds an error here; the answer comes from bExists alone.
    if (!g_bThreadReady) SND_fn_vDisplayError(E_uwSndNotInitialized, nullptr);
    bool bExists;
    {
        // The callers lock stGuard again right after this, and std::mutex is not recursive, so
        // this hold must end before the return.
        std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
        bExists = g_stLock.bExists;
    }
    return bExists;
}

} // namespace

volatile SndBool g_bSndLocked = 0;

uint32_t SND_fn_ulCurrentThreadId()
{
    return GetCurrentThreadId();
}

// Leaves the calling thread as owner with a count of 1, so that thread must call
// SND_fn_vQuitCriticalSectionThreadSnd once before another thread can enter.
void SND_fn_vInitThreadSnd()
{
    {
        std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
        g_stLock.bExists = true;
        g_stLock.ulOwner = SND_fn_ulCurrentThreadId(); // start-up runs inside it
        g_stLock.ulRecursion = 1;
        g_stLock.bBoxOpen = false;
    }
    g_bSndLocked = 0;
    g_bThreadReady = true;
    std::lock_guard<std::mutex> stHold(g_stTracerGuard);
    g_stTracer = {};
    g_stErrorTracer = {};
}

void SND_fn_vDesInitThreadSnd()
{
    std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
    g_stLock.bExists = false;
    g_stLock.bBoxOpen = false;
    g_stLock.ulOwner = 0;
    g_stLock.ulRecursion = 0;
    // Threads asleep in the blocking, driver and bank entries wake, find bExists false and give
    // up. The 100 ms entry sleeps on to its timeout, since its condition demands bExists.
    g_stLock.stChanged.notify_all();
}

void SND_fn_vMouchardThreadsnd(const char* szFile, int32_t lLine)
{
    fn_vSetTracer(g_stTracer, szFile, lLine);
}

// The copy is made under the guard, so file, line and thread belong to the same call.
tdstSndTracer SND_fn_stGetTracer()
{
    std::lock_guard<std::mutex> stHold(g_stTracerGuard);
    return g_stTracer;
}

tdstSndTracer SND_fn_stGetErrorTracer()
{
    std::lock_guard<std::mutex> stHold(g_stTracerGuard);
    return g_stErrorTracer;
}

void SND_fn_vEnterCriticalSectionThreadSnd_()
{
    if (!fn_bCheckLockUsable()) {
        SND_fn_vDisplayError(E_uwSndMultiThreading, nullptr);
        return;
    }
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    std::unique_lock<std::mutex> stHold(g_stLock.stGuard);
    // The wait lets go of stGuard while asleep and holds it again once the condition passes, so no
    // other thread can take ownership between the test and the assignments below.
    g_stLock.stChanged.wait(stHold, [&] {
        return !g_stLock.bExists || g_stLock.ulOwner == 0 || g_stLock.ulOwner == ulMe;
    });
    if (!g_stLock.bExists) { // closed while waiting: the wait failed
        // SND_fn_vEnterCriticalSectionForErrorDisplay locks stGuard too, so the guard is given up
        // before an error is reported.
        stHold.unlock();
        tdstSndTracer stLast = SND_fn_stGetTracer();
        char szDetail[256];
        std::snprintf(szDetail, sizeof szDetail, "Last call by thread %x (line %d of %s)",
                      stLast.ulThread, stLast.lLine, stLast.szFile);
        SND_fn_vDisplayError(E_uwSndDeadLock, szDetail);
        return;
    }
    g_stLock.ulOwner = ulMe;
    g_stLock.ulRecursion++;
    g_bSndLocked = 1;
}

SndBool SND_fn_bTryToEnterCriticalSectionThreadSnd()
{
    if (!fn_bCheckLockUsable()) {
        SND_fn_vDisplayError(E_uwSndMultiThreading, nullptr);
        return 0;
    }
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    std::unique_lock<std::mutex> stHold(g_stLock.stGuard);
    // wait_for hands back the last value of the condition, so false means the time ran out. A
    // thread that already owns the lock passes at once.
    bool bGot = g_stLock.stChanged.wait_for(stHold, std::chrono::milliseconds(100), [&] {
        return g_stLock.bExists && (g_stLock.ulOwner == 0 || g_stLock.ulOwner == ulMe);
    });
    if (!bGot) {
        stHold.unlock();
        SND_fn_vDisplayError(E_uwSndApiSystem,
                             "DeadLock occured when waiting for Sound Mutex !\nProgram will continue although");
        return 0;
    }
    g_stLock.ulOwner = ulMe;
    g_stLock.ulRecursion++;
    g_bSndLocked = 1;
    return 1;
}

SndBool SND_fn_bEnterCriticalSectionForDriverThreadSnd()
{
    if (!g_bThreadReady) {
        SND_fn_vDisplayError(E_uwSndNotInitialized, nullptr);
        return 0;
    }
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    std::unique_lock<std::mutex> stHold(g_stLock.stGuard);
    if (!g_stLock.bExists) return 0;
    g_stLock.stChanged.wait(stHold, [&] {
        return !g_stLock.bExists || g_stLock.bBoxOpen || g_stLock.ulOwner == 0 ||
               g_stLock.ulOwner == ulMe;
    });
    // Several parts of the condition can hold together; an open box wins even when the lock is
    // free or already belongs to this thread.
    if (!g_stLock.bExists || g_stLock.bBoxOpen) return 0;
    g_stLock.ulOwner = ulMe;
    g_stLock.ulRecursion++;
    g_bSndLocked = 1;
    return 1;
}

SND_tdstBankLock::SND_tdstBankLock(const char* szFile, int32_t lLine) : m_bHeld(false)
{
    uint32_t ulMe = SND_fn_ulCurrentThreadId();
    {
        std::unique_lock<std::mutex> stHold(g_stLock.stGuard);
        g_stLock.stChanged.wait(stHold, [&] {
            return !g_stLock.bExists || g_stLock.ulOwner == 0 || g_stLock.ulOwner == ulMe;
        });
        // m_bHeld stays false on this path, so the destructor releases nothing.
        if (!g_stLock.bExists) return;
        g_stLock.ulOwner = ulMe;
        g_stLock.ulRecursion++;
        g_bSndLocked = 1;
        m_bHeld = true;
    }
    SND_fn_vMouchardThreadsnd(szFile, lLine);
}

SND_tdstBankLock::~SND_tdstBankLock()
{
    if (m_bHeld) SND_fn_vQuitCriticalSectionThreadSnd();
}

void SND_fn_vQuitCriticalSectionThreadSnd()
{
    g_bSndLocked = 0;
    std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
    // Releasing a lock this thread does not hold fails, as ReleaseMutex does.
    if (g_stLock.ulOwner != SND_fn_ulCurrentThreadId() || g_stLock.ulRecursion == 0) return;
    // After two entries by one thread the count is 2: the first quit makes it 1 and keeps the
    // owner, the second makes it 0 and wakes the waiters. The first of them to get stGuard can
    // take the lock; the others find an owner and sleep again.
    if (--g_stLock.ulRecursion == 0) {
        g_stLock.ulOwner = 0;
        g_stLock.stChanged.notify_all();
    }
}

// The record is freed even when it holds no function, so the caller must not touch it afterwards.
void SND_fn_vRunDeferredCall(tdstSndDeferredCall* p_stCall)
{
    if (!p_stCall) return;
    if (p_stCall->pfnCall) p_stCall->pfnCall(p_stCall->ulArgument);
    SND_fn_vFreeSnd(p_stCall);
}

void SND_fn_vWaitForValueThreadSnd(volatile int32_t* p_lVariable, int32_t lValue)
{
    for (int i = 0; i < 10; ++i) {
        if (*p_lVariable == lValue) return;
        Sleep(100);
    }
    // The value may have arrived during the last sleep, so it is read once more after about a
    // second of polling.
    if (*p_lVariable != lValue) SND_fn_vDisplayError(E_uwSndDeadLock, nullptr);
}

// Must be paired with the quit on the same thread, because a recursive_mutex can only be unlocked
// by its owner. The wake-up lets a driver thread already asleep see the box and give up.
void SND_fn_vEnterCriticalSectionForErrorDisplay()
{
    g_stErrorSection.lock();
    {
        std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
        g_stLock.bBoxOpen = true;
        g_stLock.stChanged.notify_all();
    }
    fn_vSetTracer(g_stErrorTracer, "sndthrd", __LINE__);
}

void SND_fn_vQuitCriticalSectionForErrorDisplay()
{
    {
        std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
        // Cleared before g_stErrorSection is released, so it cannot wipe the flag set by the next
        // thread with an error. No wake-up is needed, as no wait depends on the box being closed.
        g_stLock.bBoxOpen = false;
    }
    g_stErrorSection.unlock();
}

// Goes further than the close: the ready flag and both tracers are reset too, so the next blocking
// entry reports a library not started as well as a missing lock.
void SND_fn_vClearEngineLock()
{
    {
        std::lock_guard<std::mutex> stHold(g_stLock.stGuard);
        g_stLock.bExists = false;
        g_stLock.ulOwner = 0;
        g_stLock.ulRecursion = 0;
        g_stLock.bBoxOpen = false;
        g_stLock.stChanged.notify_all();
    }
    g_bThreadReady = false;
    g_bSndLocked = 0;
    std::lock_guard<std::mutex> stHold(g_stTracerGuard);
    g_stTracer = {};
    g_stErrorTracer = {};
}
