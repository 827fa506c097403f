// Threads: exit codes, thread handles in waits, priorities, and the
// cooperative suspend, resume and terminate.
#include "kernel_helpers.h"
#include "win32.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using kernel_helpers::fn_hStartThread;
using kernel_helpers::fn_ulJoin;

namespace {

// Polls (in real time, up to 10 s) until bDone holds.
template <class F>
bool fn_bEventually(F bDone)
{
    // The steady clock does not jump when the system time is changed, so the limit stays a true 10
    // seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!bDone()) {
        // The limit is looked at only after the condition has just failed, so a condition that
        // already holds returns true without sleeping.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Raises a flag when its scope is left. Placed on a thread's stack, it shows that ending the
// thread ran the destructors; the flag must outlive the thread.
struct tdstUnwound {
    std::atomic<bool>* p_bFlag;
    ~tdstUnwound() { *p_bFlag = true; }
};

} // namespace

TEST(Threads, ExitCodeAndHandleSignalledWhenTheThreadEnds)
{
    HANDLE hGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD ulInnerId = 0;
    DWORD ulId = 0;
    // The thread stays blocked on hGo until the event is set, which makes the timeout and
    // STILL_ACTIVE checks below independent of timing.
    HANDLE hThread = fn_hStartThread([&] {
        ulInnerId = GetCurrentThreadId();
        WaitForSingleObject(hGo, INFINITE);
        return 42u;
    }, 0, &ulId);
    ASSERT_NE(hThread, nullptr);
    EXPECT_EQ(WaitForSingleObject(hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    DWORD ulCode = 0;
    EXPECT_TRUE(GetExitCodeThread(hThread, &ulCode));
    EXPECT_EQ(ulCode, STILL_ACTIVE);

    // A thread handle takes part in a wait on several objects.
    HANDLE hNever = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // hNever is never set, so only index 1, the thread, can end the wait.
    HANDLE a_h[2] = {hNever, hThread};
    SetEvent(hGo);
    EXPECT_EQ(WaitForMultipleObjects(2, a_h, FALSE, 10000), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(hThread, 0), WAIT_OBJECT_0);   // stays signalled
    EXPECT_NE(ulId, GetCurrentThreadId());
    // ulInnerId is a plain variable; reading it is sound here because the wait above has already
    // seen the thread end.
    EXPECT_EQ(ulInnerId, ulId);
    EXPECT_EQ(fn_ulJoin(hThread), 42u);
    CloseHandle(hNever);
    CloseHandle(hGo);
}

TEST(Threads, ExitThreadEndsWithItsCodeAndUnwinds)
{
    std::atomic<bool> bUnwound{false};
    // The return type is spelled out because the body has no return statement to deduce it from.
    HANDLE hThread = fn_hStartThread([&]() -> DWORD {
        tdstUnwound stGuard{&bUnwound};
        ExitThread(9);
    });
    EXPECT_EQ(fn_ulJoin(hThread), 9u);
    EXPECT_TRUE(bUnwound);
}

TEST(Threads, PrioritiesAreKeptAsHints)
{
    // Created suspended so that the thread cannot finish while its priority is being set and read.
    HANDLE hThread = fn_hStartThread([] { return 0u; }, CREATE_SUSPENDED);
    EXPECT_TRUE(SetThreadPriority(hThread, THREAD_PRIORITY_BELOW_NORMAL));
    EXPECT_EQ(GetThreadPriority(hThread), THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(SetThreadPriority(hThread, THREAD_PRIORITY_TIME_CRITICAL));
    EXPECT_EQ(GetThreadPriority(hThread), THREAD_PRIORITY_TIME_CRITICAL);
    // 99 is not one of the defined priority levels and is refused.
    EXPECT_FALSE(SetThreadPriority(hThread, 99));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
    EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), HIGH_PRIORITY_CLASS);
    // The priority class belongs to the whole process, so it goes back to normal for the tests
    // that follow.
    EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
    ResumeThread(hThread);
    EXPECT_EQ(fn_ulJoin(hThread), 0u);
}

TEST(Threads, CreatedSuspendedRunsOnlyOnceResumed)
{
    // Suspend and resume both answer the count before the call. Creation leaves 1; the suspend
    // answers 1 and makes it 2; the first resume answers 2 and leaves 1, so the thread still
    // stands; the second answers 1, reaches 0 and lets it run.
    std::atomic<bool> bRan{false};
    HANDLE hThread = fn_hStartThread([&] {
        bRan = true;
        return 1u;
    }, CREATE_SUSPENDED);
    EXPECT_EQ(SuspendThread(hThread), 1u);   // nests on the creation's count
    EXPECT_EQ(ResumeThread(hThread), 2u);
    EXPECT_EQ(WaitForSingleObject(hThread, 20), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(bRan);
    EXPECT_EQ(ResumeThread(hThread), 1u);
    EXPECT_EQ(fn_ulJoin(hThread), 1u);
    EXPECT_TRUE(bRan);
}

TEST(ThreadSuspend, AWaitingThreadTakesNothingWhileSuspended)
{
    HANDLE hSem = CreateSemaphoreA(nullptr, 0, 10, nullptr);
    HANDLE hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> iTaken{0};
    // Index 0 is the stop event: any result other than the semaphore's index ends the loop, and
    // iTaken counts the units this thread took.
    HANDLE hThread = fn_hStartThread([&] {
        HANDLE a_h[2] = {hStop, hSem};
        while (WaitForMultipleObjects(2, a_h, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ++iTaken;
        return 0u;
    });
    ReleaseSemaphore(hSem, 1, nullptr);
    ASSERT_TRUE(fn_bEventually([&] { return iTaken == 1; }));

    // Two suspends bring the count to 2, so two resumes are needed before the thread may take
    // anything again.
    EXPECT_EQ(SuspendThread(hThread), 0u);
    EXPECT_EQ(SuspendThread(hThread), 1u);
    ReleaseSemaphore(hSem, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);   // still there for us
    EXPECT_EQ(ResumeThread(hThread), 2u);
    ReleaseSemaphore(hSem, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);   // one resume is not enough
    EXPECT_EQ(iTaken, 1);

    // Released while the count is still 1, so a unit is already waiting when the last resume lets
    // the thread go.
    ReleaseSemaphore(hSem, 1, nullptr);
    EXPECT_EQ(ResumeThread(hThread), 1u);
    EXPECT_TRUE(fn_bEventually([&] { return iTaken == 2; }));
    EXPECT_EQ(ResumeThread(hThread), 0u);   // not suspended: nothing to undo
    SetEvent(hStop);
    EXPECT_EQ(fn_ulJoin(hThread), 0u);
    CloseHandle(hSem);
    CloseHandle(hStop);
}

TEST(ThreadSuspend, AComputingThreadStopsAtItsSafePoint)
{
    std::atomic<long> lSteps{0};
    std::atomic<bool> bStop{false};
    HANDLE hThread = fn_hStartThread([&] {
        while (!bStop) {
            ++lSteps;
            DM_SafePoint();
        }
        return 3u;
    });
    ASSERT_TRUE(fn_bEventually([&] { return lSteps > 0; }));
    EXPECT_EQ(SuspendThread(hThread), 0u);   // returns once the thread has stopped
    // This value is final only because SuspendThread returns after the thread has stopped;
    // otherwise one more step could slip in before the comparison.
    long lAtSuspend = lSteps;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(lSteps, lAtSuspend);
    EXPECT_EQ(ResumeThread(hThread), 1u);
    EXPECT_TRUE(fn_bEventually([&] { return lSteps > lAtSuspend; }));
    bStop = true;
    EXPECT_EQ(fn_ulJoin(hThread), 3u);
}

TEST(ThreadSuspend, AThreadSuspendingItselfWaitsForAResume)
{
    // The thread's own suspend finds a count of 0, so it later returns 0 and the exit code is 0 +
    // 10. Resumes made before it has parked answer 0 and change nothing, which is why the poll
    // below can simply repeat them.
    HANDLE hThread = fn_hStartThread([] { return SuspendThread(GetCurrentThread()) + 10u; });
    // Resuming answers the previous count: 1 once the thread has parked.
    ASSERT_TRUE(fn_bEventually([&] { return ResumeThread(hThread) == 1u; }));
    EXPECT_EQ(fn_ulJoin(hThread), 10u);
}

TEST(ThreadTerminate, EndsAWaitingComputingOrSuspendedThreadWithItsCode)
{
    HANDLE hNever = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    enum { WAITING, COMPUTING, SUSPENDED };
    for (int iCase : {WAITING, COMPUTING, SUSPENDED}) {
        SCOPED_TRACE(iCase);
        std::atomic<bool> bStarted{false};
        std::atomic<bool> bUnwound{false};
        HANDLE hThread = fn_hStartThread([&] {
            // Constructed before bStarted is set, so once the test sees the flag there is a guard
            // on the stack to unwind.
            tdstUnwound stGuard{&bUnwound};
            bStarted = true;
            if (iCase == COMPUTING) {
                // This loop never waits, so the safe point is the only place where the termination
                // can take effect.
                for (;;) DM_SafePoint();
            }
            WaitForSingleObject(hNever, INFINITE);
            return 1u;
        });
        ASSERT_TRUE(fn_bEventually([&] { return bStarted.load(); }));
        if (iCase == SUSPENDED) {
            EXPECT_EQ(SuspendThread(hThread), 0u);
        }
        EXPECT_TRUE(TerminateThread(hThread, 77));
        // The lambda could only return 1, so 77 shows that the terminate ended it. The join also
        // has to come before the next round, because the thread refers to this round's locals.
        EXPECT_EQ(fn_ulJoin(hThread), 77u);
        EXPECT_TRUE(bUnwound);
    }
    CloseHandle(hNever);
}

namespace {
// A global, because the plain thread function below has no captures and gets a null parameter.
std::atomic<bool> g_bNeverStartedRan{false};
DWORD WINAPI fn_ulNeverStarted(LPVOID)
{
    g_bNeverStartedRan = true;
    return 1;
}
} // namespace

TEST(ThreadTerminate, AThreadEndedBeforeItRanNeverRuns)
{
    HANDLE hThread = CreateThread(nullptr, 0, fn_ulNeverStarted, nullptr, CREATE_SUSPENDED, nullptr);
    EXPECT_TRUE(TerminateThread(hThread, 5));
    EXPECT_EQ(fn_ulJoin(hThread), 5u);
    EXPECT_FALSE(g_bNeverStartedRan);
}

TEST(ThreadTerminate, ShutdownPatternEndsTheGameThreadBetweenSteps)
{
    // The window thread's shutdown: take the engine semaphore, terminate the
    // game thread, release, and wait a quarter second for it; repeat.
    HANDLE hEngine = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    // The safe point lies between taking and releasing the semaphore, so a termination arriving
    // while this thread holds it would leave it taken for good.
    HANDLE hThread = fn_hStartThread([&] {
        for (;;) {
            WaitForSingleObject(hEngine, INFINITE);
            DM_SafePoint();
            ReleaseSemaphore(hEngine, 1, nullptr);
            Sleep(1);
        }
        return 1u;
    });
    int iRounds = 0;
    // At most 40 rounds of 250 ms, about 10 seconds, so a thread that refuses to end fails the
    // test and does not hang it.
    while (WaitForSingleObject(hThread, 0) == WAIT_TIMEOUT && iRounds < 40) {
        ++iRounds;
        WaitForSingleObject(hEngine, INFINITE);
        // The semaphore is held here, so the other thread cannot be between its own wait and
        // release; it can only be waiting for the semaphore or sleeping.
        TerminateThread(hThread, 0);
        ReleaseSemaphore(hEngine, 1, nullptr);
        WaitForSingleObject(hThread, 250);
    }
    EXPECT_EQ(fn_ulJoin(hThread), 0u);
    // It ended outside the semaphore, so the semaphore is free.
    EXPECT_EQ(WaitForSingleObject(hEngine, 0), WAIT_OBJECT_0);
    CloseHandle(hEngine);
}
