// platform/win32/waits.h — the wait core behind every blocking call of the
// layer, and the per-thread record that makes suspend and terminate
// cooperative.
//
// One lock (fn_stLockWaits) guards the state of every waitable object and of
// every thread record; one condition wakes all blocked threads whenever such
// state changes. So a wait on several objects checks them all atomically, and
// a thread blocked anywhere in the layer sees its own suspend or terminate
// request at once.
//
// Taking part in a wait: derive from tdstWaitable, keep the state that makes
// it signalled under the wait lock, and after changing that state call
// fn_vWakeWaiters() with the lock still held. The object need not be in the
// handle table. MsgWaitForMultipleObjects passes the objects of its handles
// plus, as the last entry, a per-call waitable that is signalled when the
// calling thread's message queue holds the input its mask asks for; when the
// queue gets input it locks the waits, appends, and wakes the waiters.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "handles.h"
#include "win32_kernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace w32 {

struct tdstThread;

struct tdstWaitable : tdstKernelObject {
    // Both are called with the wait lock held.
    virtual bool fn_bIsSignalledFor(const tdstThread& rThread) const = 0;
    // Takes what a satisfied wait consumes (an auto-reset event's signal, a
    // semaphore count, a mutex's ownership). True when the wait must report
    // the object abandoned.
    virtual bool fn_bAcquireFor(tdstThread& rThread)
    {
        (void)rThread;
        return false;
    }
};

struct tdstMutex;

// A thread the layer knows: every CreateThread thread, and any other thread
// on its first call into the layer. The fields below the id are guarded by
// the wait lock.
struct tdstThread : tdstWaitable {
    DWORD ulId = 0;
    bool bCreatedByLayer = false;    // runs our trampoline, so it can be unwound
    bool bEnded = false;
    DWORD ulExitCode = STILL_ACTIVE;
    LONG lSuspendCount = 0;
    // True while the thread cannot run code outside the layer: blocked in the
    // layer, not yet started, or ended. SuspendThread waits for it.
    bool bStopped = true;
    bool bTerminateRequested = false;
    DWORD ulTerminateCode = 0;
    int iPriority = THREAD_PRIORITY_NORMAL;
    std::vector<std::weak_ptr<tdstMutex>> a_pOwnedMutexes;   // for abandonment
    // Counted among the threads that keep the stepped clock from moving on:
    // from its creation (or first call into the layer) to its end, except
    // while it is blocked in the layer.
    bool bClockRunning = false;
    // The host's id of the thread (0 until it first runs in the layer).
    std::atomic<long> lHostThreadId{0};
    // Mirrors "suspend count > 0 or terminate requested" so a safe point in
    // a hot loop costs one load when nothing is asked of the thread.
    std::atomic<bool> bRequestPending{false};
    // The wait core's count of wake-ups at the thread's last look at what it
    // waits for: below the count, a blocked thread was woken and has not
    // run yet, so it may be about to stop waiting.
    uint64_t ullWakesSeen = 0;

    bool fn_bIsSignalledFor(const tdstThread&) const override { return bEnded; }
};

// Thrown at a safe point of a thread being terminated or calling ExitThread;
// caught by the thread's trampoline. Code between the two must let it pass.
struct tdstThreadExit {
    DWORD ulExitCode;
};

std::unique_lock<std::mutex> fn_stLockWaits();
// Wakes every blocked thread so it re-checks; call with the wait lock held.
void fn_vWakeWaiters();

// The calling thread's record (made on first use for threads the layer did
// not create).
tdstThread& fn_rCurrentThread();
std::shared_ptr<tdstThread> fn_pCurrentThreadShared();
// The thread record a handle names, resolving GetCurrentThread's pseudo
// handle; null (ERROR_INVALID_HANDLE set) otherwise.
std::shared_ptr<tdstThread> fn_pFindThread(HANDLE hThread);
// The waitable a handle names, resolving the pseudo thread handle; null
// (ERROR_INVALID_HANDLE set) otherwise.
std::shared_ptr<tdstWaitable> fn_pFindWaitable(HANDLE hObject);

// Blocks the calling thread, with the wait lock held by rLock, until bReady()
// holds or the clock reaches ullDeadlineNs (UINT64_MAX: never). While blocked
// the thread counts as stopped; it parks while suspended and unwinds when
// terminated. Returns false on time-out.
template <class Pred>
bool fn_bBlockUntil(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs, Pred bReady);

// The core of every wait: WAIT_OBJECT_0 + i, WAIT_ABANDONED_0 + i or
// WAIT_TIMEOUT. With bWaitAll every object is acquired at once, only when
// all are signalled together (abandonment then reports WAIT_ABANDONED_0).
DWORD fn_ulWaitForObjects(tdstWaitable* const* a_pObjects, DWORD ulCount, bool bWaitAll,
                          DWORD ulTimeoutMs);

// The internal safe point the message calls use (same as DM_SafePoint).
void fn_vSafePoint();

// Thread life, for the thread calls (all take the wait lock themselves
// except where said).
DWORD fn_ulNewThreadId();
void fn_vSetCurrentThread(std::shared_ptr<tdstThread> p_stThread);
// Marks the thread ended with its exit code, signals its handle and
// abandons the mutexes it still owns.
void fn_vEndThread(tdstThread& rThread, DWORD ulExitCode);
// With the wait lock held: refresh bRequestPending after a change.
void fn_vUpdatePending(tdstThread& rThread);
// With the wait lock held: hand on the mutexes an ended thread still owns.
void fn_vAbandonMutexes(tdstThread& rThread);
// Wakes every blocked thread after the clock moved or changed.
void fn_vWakeForClock();
// A thread record counted as running for the stepped clock (a new thread,
// before it starts).
void fn_vCountRunningThread(tdstThread& rThread);
// With the wait lock held: the stepped clock moves forward to ullNs (never
// back); true when it moved.
bool fn_bMoveSteppedClockLocked(uint64_t ullNs);
// The real clock is the host's monotonic clock, or that times the factor of
// DASHMOOR_FAST_CLOCK (1 to 64): every process given the same factor reads
// the same time, so games on one machine racing each other agree on it while
// a race lasts a fraction of its time. The stepped clock overrides it.
// The host's time at which the real clock reaches ullClockNs (rounded up).
uint64_t fn_ullHostNsOfRealClock(uint64_t ullClockNs);
// Whether the time calls read the host's clock as it is.
bool fn_bHostClockInUse();

// Blocks the calling thread, with the wait lock held by rLock, until bReady()
// holds (true) or ulRealLimit of real time has gone (false); bReady() is
// asked again at least every ulRealSlice, as what it looks at may change
// without a wake. The thread counts as stopped (a suspend reaches it) but
// keeps the stepped clock where it is: it waits for another thread to finish
// work that belongs to its own step.
bool fn_bBlockHoldingClock(std::unique_lock<std::mutex>& rLock, std::chrono::milliseconds ulRealSlice,
                           std::chrono::milliseconds ulRealLimit, const std::function<bool()>& bReady);

// Whether the thread sleeps outside the layer (blocked on something the
// layer does not see), as the host tells at this moment.
bool fn_bAsleepOutsideLayer(const tdstThread& rThread);
// With the wait lock held: whether the thread is blocked in the layer and
// has looked at what it waits for since the last wake-up (so it stays
// blocked until something else changes).
bool fn_bBlockedSinceWake(const tdstThread& rThread);
// With the wait lock held: the thread looks at what it waits for.
void fn_vNoteLook(tdstThread& rSelf);
// Called without the lock after a mutex or semaphore is released: a focus
// change the caller left waiting (fn_bHostFocusHandled) is waited for.
void fn_vServeHandOff();

// Deadline in clock nanoseconds for a time-out in milliseconds.
uint64_t fn_ullDeadlineAfterMs(DWORD ulTimeoutMs);

// ---- below: what fn_bBlockUntil is made of ---------------------------------

void fn_vEnterBlock(tdstThread& rSelf);
void fn_vLeaveBlock(tdstThread& rSelf);
// Parks while the thread is suspended (true when it did) and throws
// tdstThreadExit when it is to end.
bool fn_bServeRequests(std::unique_lock<std::mutex>& rLock, tdstThread& rSelf);
// Sleeps until woken or the deadline; false when the deadline has passed.
bool fn_bWaitTurn(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs);

template <class Pred>
bool fn_bBlockUntil(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs, Pred bReady)
{
    tdstThread& rSelf = fn_rCurrentThread();
    fn_vEnterBlock(rSelf);
    struct tdstLeave {
        tdstThread& r;
        ~tdstLeave() { fn_vLeaveBlock(r); }
    } stLeave{rSelf};
    for (;;) {
        if (fn_bServeRequests(rLock, rSelf)) continue;   // resumed: look again
        fn_vNoteLook(rSelf);
        if (bReady()) return true;
        if (!fn_bWaitTurn(rLock, ullDeadlineNs)) return false;
    }
}

} // namespace w32

#pragma GCC visibility pop
