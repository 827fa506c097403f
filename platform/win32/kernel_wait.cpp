// The wait core: one lock and one condition for every waitable, the thread
// records, safe points, and the wait calls built on them.
#include "waits.h"

#include <chrono>
#include <exception>
#include <set>
#include <pthread.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>

namespace w32 {
namespace {

struct tdstWaitCore {
    std::mutex mutex;
    std::condition_variable cvChanged;     // any waitable or thread state changed
    std::condition_variable cvTimedWatch;  // a thread began waiting on a deadline
    long lBlocked = 0;
    long lTimedWaiters = 0;
    uint64_t ullTimedWaitsBegun = 0;      // counts every start of a wait on a deadline
    uint64_t ullWakes = 0;                // counts every wake-up of the blocked threads
    std::multiset<uint64_t> msDeadlines;  // of the threads in a timed wait
};

// Threads known to the layer that are not blocked in it; atomic, as a thread
// may first meet the layer with the wait lock held.
std::atomic<long> g_lRunningThreads{0};

// How long in real time a timed wait lets the stepped clock stand still
// before it moves the clock on itself: at once when no other thread of the
// process is running (one blocked outside the layer holds it), only after
// the longer limit while one is (a thread at work, slow on a loaded machine,
// will present its frame or block in the layer itself; moving the clock
// under it would make its frame a longer one in game time).
constexpr auto k_StandStillLimit = std::chrono::milliseconds(500);
constexpr auto k_BusyStandStillLimit = std::chrono::seconds(10);

// Atomic, not under the wait lock: a thread may first meet the layer with
// that lock already held.
std::atomic<DWORD> g_ulNextThreadId{100};

tdstWaitCore& fn_stCore()
{
    static tdstWaitCore* s_p = new tdstWaitCore;  // outlives static destructors
    return *s_p;
}

// Ends the record of a thread the layer did not create when that thread ends.
struct tdstCurrentThread {
    std::shared_ptr<tdstThread> p;
    ~tdstCurrentThread()
    {
        if (p && !p->bCreatedByLayer) fn_vEndThread(*p, 0);
    }
};
thread_local tdstCurrentThread g_stCurrent;

} // namespace

std::unique_lock<std::mutex> fn_stLockWaits()
{
    return std::unique_lock<std::mutex>(fn_stCore().mutex);
}

void fn_vWakeWaiters()
{
    auto& c = fn_stCore();
    if (c.lBlocked > 0) {
        ++c.ullWakes;
        c.cvChanged.notify_all();
    }
}

void fn_vNoteLook(tdstThread& rSelf)
{
    rSelf.ullWakesSeen = fn_stCore().ullWakes;
}

bool fn_bBlockedSinceWake(const tdstThread& rThread)
{
    return rThread.bStopped && (rThread.bEnded || rThread.ullWakesSeen >= fn_stCore().ullWakes);
}

DWORD fn_ulNewThreadId()
{
    return g_ulNextThreadId++;
}

void fn_vSetCurrentThread(std::shared_ptr<tdstThread> p_stThread)
{
    if (p_stThread) p_stThread->lHostThreadId = static_cast<long>(syscall(SYS_gettid));
    g_stCurrent.p = std::move(p_stThread);
}

std::shared_ptr<tdstThread> fn_pCurrentThreadShared()
{
    if (!g_stCurrent.p) {
        auto p = std::make_shared<tdstThread>();
        p->ulId = fn_ulNewThreadId();
        p->bStopped = false;   // already running code of its own
        p->lHostThreadId = static_cast<long>(syscall(SYS_gettid));
        fn_vCountRunningThread(*p);
        g_stCurrent.p = p;
    }
    return g_stCurrent.p;
}

tdstThread& fn_rCurrentThread()
{
    return *fn_pCurrentThreadShared();
}

std::shared_ptr<tdstThread> fn_pFindThread(HANDLE hThread)
{
    if (hThread == GetCurrentThread()) return fn_pCurrentThreadShared();
    auto p = fn_pFindObjectAs<tdstThread>(hThread);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

std::shared_ptr<tdstWaitable> fn_pFindWaitable(HANDLE hObject)
{
    if (hObject == GetCurrentThread()) return fn_pCurrentThreadShared();
    auto p = fn_pFindObjectAs<tdstWaitable>(hObject);
    if (!p) SetLastError(ERROR_INVALID_HANDLE);
    return p;
}

void fn_vUpdatePending(tdstThread& rThread)
{
    rThread.bRequestPending.store(rThread.lSuspendCount > 0 || rThread.bTerminateRequested,
                                  std::memory_order_release);
}

void fn_vEndThread(tdstThread& rThread, DWORD ulExitCode)
{
    auto lock = fn_stLockWaits();
    if (rThread.bEnded) return;
    rThread.bEnded = true;
    rThread.bStopped = true;
    if (rThread.bClockRunning) {
        rThread.bClockRunning = false;
        --g_lRunningThreads;
    }
    rThread.ulExitCode = ulExitCode;
    fn_vAbandonMutexes(rThread);
    ++fn_stCore().ullWakes;
    fn_stCore().cvChanged.notify_all();
}

void fn_vEnterBlock(tdstThread& rSelf)
{
    auto& c = fn_stCore();
    ++c.lBlocked;
    rSelf.bStopped = true;
    if (rSelf.bClockRunning) {
        rSelf.bClockRunning = false;
        --g_lRunningThreads;
    }
    // A suspender may be waiting for this thread to stop.
    if (rSelf.lSuspendCount > 0) c.cvChanged.notify_all();
}

void fn_vLeaveBlock(tdstThread& rSelf)
{
    --fn_stCore().lBlocked;
    rSelf.bStopped = false;
    if (!rSelf.bClockRunning && !rSelf.bEnded) {
        rSelf.bClockRunning = true;
        ++g_lRunningThreads;
    }
}

bool fn_bBlockHoldingClock(std::unique_lock<std::mutex>& rLock, std::chrono::milliseconds ulRealSlice,
                           std::chrono::milliseconds ulRealLimit, const std::function<bool()>& bReady)
{
    tdstThread& rSelf = fn_rCurrentThread();
    auto& c = fn_stCore();
    ++c.lBlocked;
    rSelf.bStopped = true;
    if (rSelf.lSuspendCount > 0) c.cvChanged.notify_all();
    struct tdstLeave {
        tdstWaitCore& c;
        tdstThread& r;
        ~tdstLeave()
        {
            --c.lBlocked;
            r.bStopped = false;
        }
    } stLeave{c, rSelf};
    const auto stEnd = std::chrono::steady_clock::now() + ulRealLimit;
    for (;;) {
        if (fn_bServeRequests(rLock, rSelf)) continue;
        fn_vNoteLook(rSelf);
        if (bReady()) return true;
        if (std::chrono::steady_clock::now() >= stEnd) return false;
        c.cvChanged.wait_for(rLock, ulRealSlice);
    }
}

bool fn_bServeRequests(std::unique_lock<std::mutex>& rLock, tdstThread& rSelf)
{
    auto fn_vEndIfAsked = [&] {
        // Not while already unwinding: a second exception would abort.
        if (rSelf.bTerminateRequested && rSelf.bCreatedByLayer && std::uncaught_exceptions() == 0)
            throw tdstThreadExit{rSelf.ulTerminateCode};
    };
    fn_vEndIfAsked();
    if (rSelf.lSuspendCount <= 0) return false;
    auto& c = fn_stCore();
    while (rSelf.lSuspendCount > 0) {
        c.cvChanged.wait(rLock);
        fn_vEndIfAsked();
    }
    return true;
}

void fn_vCountRunningThread(tdstThread& rThread)
{
    if (rThread.bClockRunning) return;
    rThread.bClockRunning = true;
    ++g_lRunningThreads;
}

namespace {

// With the wait lock held: the stepped clock moves on to the nearest
// deadline (or to ullAtLeast) when nothing else can move it, waking the
// waiters.
void fn_vMoveClockOnLocked(bool bEveryThreadBlocked)
{
    auto& c = fn_stCore();
    if (c.msDeadlines.empty() || !fn_bSteppedClockInUse()) return;
    if (bEveryThreadBlocked && g_lRunningThreads.load() > 0) return;
    if (fn_bMoveSteppedClockLocked(*c.msDeadlines.begin())) {
        ++c.ullWakes;
        c.cvChanged.notify_all();
    }
}

// The host's scheduling state of a thread of the process ('R' running or
// runnable, 'S' or 'D' asleep, ...); 0 when it cannot be read.
char fn_cHostThreadState(long lTid)
{
    char szPath[64], szStat[512] = {};
    std::snprintf(szPath, sizeof szPath, "/proc/self/task/%ld/stat", lTid);
    FILE* p_stFile = std::fopen(szPath, "r");
    if (!p_stFile) return 0;
    const size_t ulRead = std::fread(szStat, 1, sizeof szStat - 1, p_stFile);
    std::fclose(p_stFile);
    szStat[ulRead] = '\0';
    // "tid (name) S ...": the state follows the name's closing bracket.
    const char* p_cState = std::strrchr(szStat, ')');
    return p_cState && p_cState[1] == ' ' ? p_cState[2] : 0;
}

// Whether a thread of the process other than the caller is running or
// waiting for a processor (not asleep in a wait of any kind).
bool fn_bAnotherThreadRunnable()
{
    const pid_t iSelf = static_cast<pid_t>(syscall(SYS_gettid));
    DIR* p_stDir = opendir("/proc/self/task");
    if (!p_stDir) return false;
    bool bRunnable = false;
    while (const dirent* p_stEntry = readdir(p_stDir)) {
        if (p_stEntry->d_name[0] < '0' || p_stEntry->d_name[0] > '9' || std::atoi(p_stEntry->d_name) == iSelf) continue;
        if (fn_cHostThreadState(std::atol(p_stEntry->d_name)) == 'R') bRunnable = true;
    }
    closedir(p_stDir);
    return bRunnable;
}

} // namespace

bool fn_bAsleepOutsideLayer(const tdstThread& rThread)
{
    const long lTid = rThread.lHostThreadId.load();
    if (lTid == 0 || rThread.bStopped || rThread.bEnded) return false;
    const char cState = fn_cHostThreadState(lTid);
    return cState == 'S' || cState == 'D';
}

namespace {

// A wait on the stepped clock: woken by the clock's moves and the objects'
// changes; a clock that stands still for too long in real time is moved on.
void fn_vWaitSteppedTurn(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs)
{
    auto& c = fn_stCore();
    auto it = c.msDeadlines.insert(ullDeadlineNs);
    fn_vMoveClockOnLocked(true);
    const uint64_t ullBefore = fn_ullClockNowNs();
    auto stStill = std::chrono::steady_clock::duration::zero();
    while (fn_ullClockNowNs() < ullDeadlineNs) {
        if (c.cvChanged.wait_for(rLock, k_StandStillLimit) != std::cv_status::timeout ||
            fn_ullClockNowNs() != ullBefore)
            break;
        stStill += k_StandStillLimit;
        if (stStill >= k_BusyStandStillLimit || !fn_bAnotherThreadRunnable()) {
            fn_vMoveClockOnLocked(false);
            break;
        }
    }
    c.msDeadlines.erase(it);
}

} // namespace

bool fn_bWaitTurn(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs)
{
    auto& c = fn_stCore();
    if (ullDeadlineNs == UINT64_MAX) {
        // The last thread to block lets the stepped clock move on.
        fn_vMoveClockOnLocked(true);
        c.cvChanged.wait(rLock);
        return true;
    }
    if (fn_ullClockNowNs() >= ullDeadlineNs) return false;
    ++c.lTimedWaiters;
    ++c.ullTimedWaitsBegun;
    c.cvTimedWatch.notify_all();
    if (fn_bSteppedClockInUse()) {
        fn_vWaitSteppedTurn(rLock, ullDeadlineNs);
    } else if (fn_bManualClockInUse()) {
        c.cvChanged.wait(rLock);   // the clock's advance wakes us
    } else {
        c.cvChanged.wait_until(rLock, std::chrono::steady_clock::time_point(
                                          std::chrono::nanoseconds(fn_ullHostNsOfRealClock(ullDeadlineNs))));
    }
    --c.lTimedWaiters;
    return true;
}

bool fn_bWaitForTimedWaiters(long lCount, unsigned ulRealTimeoutMs)
{
    auto& c = fn_stCore();
    auto lock = fn_stLockWaits();
    return c.cvTimedWatch.wait_for(lock, std::chrono::milliseconds(ulRealTimeoutMs),
                                   [&] { return c.lTimedWaiters >= lCount; });
}

bool fn_bWaitForNextTimedWait(uint64_t& ullSeen, unsigned ulRealTimeoutMs)
{
    auto& c = fn_stCore();
    auto lock = fn_stLockWaits();
    if (!c.cvTimedWatch.wait_for(lock, std::chrono::milliseconds(ulRealTimeoutMs),
                                 [&] { return c.ullTimedWaitsBegun > ullSeen; }))
        return false;
    ullSeen = c.ullTimedWaitsBegun;
    return true;
}

void fn_vWakeForClock()
{
    auto lock = fn_stLockWaits();
    fn_stCore().cvChanged.notify_all();
}

uint64_t fn_ullDeadlineAfterMs(DWORD ulTimeoutMs)
{
    if (ulTimeoutMs == INFINITE) return UINT64_MAX;
    return fn_ullClockNowNs() + static_cast<uint64_t>(ulTimeoutMs) * 1000000u;
}

DWORD fn_ulWaitForObjects(tdstWaitable* const* a_pObjects, DWORD ulCount, bool bWaitAll,
                          DWORD ulTimeoutMs)
{
    tdstThread& rSelf = fn_rCurrentThread();
    uint64_t ullDeadline = fn_ullDeadlineAfterMs(ulTimeoutMs);
    DWORD ulResult = WAIT_TIMEOUT;
    auto lock = fn_stLockWaits();
    bool bDone = fn_bBlockUntil(lock, ullDeadline, [&] {
        if (!bWaitAll) {
            for (DWORD i = 0; i < ulCount; ++i) {
                if (!a_pObjects[i]->fn_bIsSignalledFor(rSelf)) continue;
                bool bAbandoned = a_pObjects[i]->fn_bAcquireFor(rSelf);
                ulResult = (bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                return true;
            }
            return false;
        }
        for (DWORD i = 0; i < ulCount; ++i) {
            if (!a_pObjects[i]->fn_bIsSignalledFor(rSelf)) return false;
        }
        bool bAbandoned = false;
        for (DWORD i = 0; i < ulCount; ++i) bAbandoned |= a_pObjects[i]->fn_bAcquireFor(rSelf);
        ulResult = bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
        return true;
    });
    return bDone ? ulResult : WAIT_TIMEOUT;
}

void fn_vSafePoint()
{
    if (!fn_rCurrentThread().bRequestPending.load(std::memory_order_acquire)) return;
    auto lock = fn_stLockWaits();
    fn_bBlockUntil(lock, UINT64_MAX, [] { return true; });
}

} // namespace w32

extern "C" void DM_SafePoint()
{
    w32::fn_vSafePoint();
}

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds)
{
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds)
{
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::shared_ptr<w32::tdstWaitable> a_pHeld[MAXIMUM_WAIT_OBJECTS];
    w32::tdstWaitable* a_pObjects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; ++i) {
        a_pHeld[i] = w32::fn_pFindWaitable(lpHandles[i]);
        if (!a_pHeld[i]) return WAIT_FAILED;
        a_pObjects[i] = a_pHeld[i].get();
        // Taking one object twice in one go has no meaning.
        for (DWORD j = 0; bWaitAll && j < i; ++j) {
            if (a_pObjects[j] == a_pObjects[i]) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return WAIT_FAILED;
            }
        }
    }
    return w32::fn_ulWaitForObjects(a_pObjects, nCount, bWaitAll != FALSE, dwMilliseconds);
}

void WINAPI Sleep(DWORD dwMilliseconds)
{
    uint64_t ullDeadline = w32::fn_ullDeadlineAfterMs(dwMilliseconds);
    {
        auto lock = w32::fn_stLockWaits();
        w32::fn_bBlockUntil(lock, ullDeadline, [] { return false; });
    }
    if (dwMilliseconds == 0) std::this_thread::yield();
}
