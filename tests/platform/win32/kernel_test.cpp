// Kernel objects and waits: events, semaphores, mutexes, critical sections,
// named objects, and the wait calls over them.
#include "kernel_helpers.h"
#include "kernel_internal.h"
#include "waits.h"
#include "win32.h"

#include <gtest/gtest.h>

using kernel_helpers::fn_hStartThread;
using kernel_helpers::fn_ulJoin;

namespace {
// The folder member is built before the test body and destroyed after TearDown, so the kernel
// names are forgotten while DASHMOOR_WINDOWS_DIR still points at the temporary folder.
class KernelNames : public ::testing::Test {
protected:
    kernel_helpers::tdstTempMachineFolder m_stMachine;
    void TearDown() override { w32::fn_vForgetKernelNames(); }
};
} // namespace

TEST(KernelEvents, AutoResetReleasesOneWaitManualResetStaysUntilReset)
{
    // The two flags are manual reset, then initial state: hAuto resets itself and starts
    // unsignalled, hManual stays set and starts signalled.
    HANDLE hAuto = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE hManual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(hAuto, nullptr);
    ASSERT_NE(hManual, nullptr);

    // A timeout of 0 polls: the wait answers at once, so one thread can check every state in a
    // fixed order without blocking.
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(hAuto));
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hAuto, 0), WAIT_TIMEOUT);   // taken by the first wait

    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_OBJECT_0);   // created signalled
    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(hManual));
    EXPECT_EQ(WaitForSingleObject(hManual, 0), WAIT_TIMEOUT);

    EXPECT_TRUE(CloseHandle(hAuto));
    EXPECT_TRUE(CloseHandle(hManual));
}

TEST(KernelEvents, SetEventWakesAWaiterOnAnotherThread)
{
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Either order passes: a set auto-reset event stays signalled until a wait takes it, so a
    // thread that arrives after SetEvent still gets through. The code 5 differs from 6 for a
    // failed wait and from the 0xDEAD that fn_ulJoin answers when the thread never ends. The
    // lambda refers to the local hEvent, so the join must come before the close.
    HANDLE hThread = fn_hStartThread([&] { return WaitForSingleObject(hEvent, INFINITE) == WAIT_OBJECT_0 ? 5u : 6u; });
    SetEvent(hEvent);
    EXPECT_EQ(fn_ulJoin(hThread), 5u);
    CloseHandle(hEvent);
}

TEST(KernelSemaphores, CountsAndReleaseReportThePreviousCount)
{
    // Initial count 1, maximum 3: one wait passes, and the next finds 0 and times out.
    HANDLE hSem = CreateSemaphoreA(nullptr, 1, 3, nullptr);
    ASSERT_NE(hSem, nullptr);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_TIMEOUT);

    LONG lPrevious = -1;
    // The count goes 0 to 2 and reports 0, then 2 to 3 and reports 2. One more would make 4, above
    // the maximum of 3.
    EXPECT_TRUE(ReleaseSemaphore(hSem, 2, &lPrevious));
    EXPECT_EQ(lPrevious, 0);
    EXPECT_TRUE(ReleaseSemaphore(hSem, 1, &lPrevious));
    EXPECT_EQ(lPrevious, 2);
    // Past the maximum: refused, count unchanged.
    EXPECT_FALSE(ReleaseSemaphore(hSem, 1, &lPrevious));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // Three waits pass and the fourth times out, so the count was exactly 3 after the refused
    // release.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_TIMEOUT);
    CloseHandle(hSem);
}

TEST(KernelSemaphores, BadCountsAreRefused)
{
    struct Case { LONG lInitial; LONG lMaximum; };
    // In order: a maximum of zero, an initial count above the maximum, and a negative initial
    // count.
    constexpr Case k_aCases[] = {{0, 0}, {2, 1}, {-1, 1}};
    for (const Case& c : k_aCases) {
        EXPECT_EQ(CreateSemaphoreA(nullptr, c.lInitial, c.lMaximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    HANDLE hSem = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    // A release must add at least one; zero is refused even though the semaphore has room.
    EXPECT_FALSE(ReleaseSemaphore(hSem, 0, nullptr));
    CloseHandle(hSem);
}

TEST(KernelMutexes, OwnedAtCreationRecursiveAndHeldUntilFullyReleased)
{
    HANDLE hMutex = CreateMutexA(nullptr, TRUE, nullptr);
    ASSERT_NE(hMutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);   // the owner enters again

    // The try has to run on another thread, because the owner would simply enter again. That
    // thread gives back what it took, so it does not end as the owner and leave the mutex
    // abandoned. Its wait result travels out as the thread's exit code.
    auto fn_ulTryFromOtherThread = [&] {
        return fn_ulJoin(fn_hStartThread([&] {
            DWORD ul = WaitForSingleObject(hMutex, 0);
            if (ul == WAIT_OBJECT_0) ReleaseMutex(hMutex);
            return ul;
        }));
    };
    // This thread holds the mutex twice here, once from creation and once from the wait, so two
    // releases are needed before another thread gets in.
    EXPECT_EQ(fn_ulTryFromOtherThread(), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_EQ(fn_ulTryFromOtherThread(), static_cast<DWORD>(WAIT_TIMEOUT));   // once more to go
    EXPECT_TRUE(ReleaseMutex(hMutex));
    EXPECT_EQ(fn_ulTryFromOtherThread(), WAIT_OBJECT_0);

    EXPECT_FALSE(ReleaseMutex(hMutex));   // not the owner any more
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(hMutex);
}

TEST(KernelMutexes, AMutexLeftByAnEndedThreadIsHandedOnAbandoned)
{
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, nullptr);
    // The thread takes the mutex and ends without a release. Joining it first makes sure it has
    // ended before this thread waits.
    EXPECT_EQ(fn_ulJoin(fn_hStartThread([&] { return WaitForSingleObject(hMutex, 0); })), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(hMutex));   // the abandoned wait made us the owner
    // The abandoned state is reported once; after a proper release the next wait is an ordinary
    // one.
    EXPECT_EQ(WaitForSingleObject(hMutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(hMutex);
    CloseHandle(hMutex);
}

TEST(KernelWaits, WaitAnyReportsTheFirstSignalledIndexWaitAllNeedsEvery)
{
    HANDLE a_h[3];
    // Manual reset keeps earlier signals in place through the successful waits, so the set states
    // build up from index 2 to 1 to 0.
    for (HANDLE& h : a_h) h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, a_h, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(a_h[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, a_h, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(a_h[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, a_h, FALSE, 0), WAIT_OBJECT_0 + 1);   // lowest index wins
    // Indexes 1 and 2 are set and 0 is not, which is enough for wait-any but not for wait-all.
    EXPECT_EQ(WaitForMultipleObjects(3, a_h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(a_h[0]);
    EXPECT_EQ(WaitForMultipleObjects(3, a_h, TRUE, 0), WAIT_OBJECT_0);
    for (HANDLE h : a_h) CloseHandle(h);
}

TEST(KernelWaits, WaitAllTakesNothingUntilEveryObjectIsReady)
{
    HANDLE hSem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE a_h[2] = {hSem, hEvent};
    EXPECT_EQ(WaitForMultipleObjects(2, a_h, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);   // the count was left alone
    // Puts back the count that the check above took, so the thread below is held up by the event
    // alone.
    ReleaseSemaphore(hSem, 1, nullptr);

    // Whether the thread waits before or after SetEvent, both objects are ready in the end and
    // nobody else takes them before the join.
    HANDLE hThread = fn_hStartThread([&] { return WaitForMultipleObjects(2, a_h, TRUE, INFINITE); });
    SetEvent(hEvent);
    EXPECT_EQ(fn_ulJoin(hThread), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), static_cast<DWORD>(WAIT_TIMEOUT));   // both taken
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(hSem);
    CloseHandle(hEvent);
}

TEST(KernelWaits, BadHandlesAndCountsFail)
{
    HANDLE hEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The same handle twice is refused for a wait-all. The wait-any further down accepts it in
    // every slot, so duplicates are no error there.
    HANDLE a_hTwice[2] = {hEvent, hEvent};
    EXPECT_EQ(WaitForMultipleObjects(2, a_hTwice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(0, a_hTwice, FALSE, 0), WAIT_FAILED);
    HANDLE a_hMany[MAXIMUM_WAIT_OBJECTS + 1];
    for (HANDLE& h : a_hMany) h = hEvent;
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, a_hMany, FALSE, 0), WAIT_FAILED);
    // The limit itself is still allowed; one handle more is refused. The event is signalled in
    // every slot, so the lowest index, 0, is the answer.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, a_hMany, FALSE, 0), WAIT_OBJECT_0);

    CloseHandle(hEvent);
    EXPECT_EQ(WaitForSingleObject(hEvent, 0), WAIT_FAILED);   // closed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(hEvent));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(GetCurrentThread()));   // pseudo handles close quietly
}

TEST_F(KernelNames, ANameInUseAnswersTheSameObjectWithAlreadyExists)
{
    SetLastError(ERROR_ALREADY_EXISTS);
    HANDLE hFirst = CreateEventA(nullptr, TRUE, FALSE, "OpenCloseVideo");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));   // a stale code is cleared
    // Asks for auto reset and signalled, the opposite of the first call. Both wishes are ignored,
    // since the name already has an object: the poll below times out, and two waits in a row pass
    // after one SetEvent.
    HANDLE hSecond = CreateEventA(nullptr, FALSE, TRUE, "OpenCloseVideo");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    ASSERT_NE(hSecond, nullptr);
    EXPECT_NE(hFirst, hSecond);
    EXPECT_EQ(WaitForSingleObject(hSecond, 0), static_cast<DWORD>(WAIT_TIMEOUT));   // the first's state kept
    SetEvent(hSecond);
    EXPECT_EQ(WaitForSingleObject(hFirst, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hFirst, 0), WAIT_OBJECT_0);   // still manual reset

    HANDLE hOpened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "OpenCloseVideo");
    EXPECT_NE(hOpened, nullptr);
    // Names are case-sensitive and shared by every kind of object.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "openclosevideo"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The name belongs to an event, so asking for a semaphore fails with ERROR_INVALID_HANDLE
    // instead of making a second object.
    EXPECT_EQ(CreateSemaphoreA(nullptr, 1, 1, "OpenCloseVideo"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "OpenCloseVideo"), nullptr);

    CloseHandle(hFirst);
    CloseHandle(hSecond);
    CloseHandle(hOpened);
    // The last handle gone, the name is free again.
    HANDLE hAgain = CreateEventA(nullptr, FALSE, FALSE, "OpenCloseVideo");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // The old event was left signalled, so a timeout here shows that this is a new object.
    EXPECT_EQ(WaitForSingleObject(hAgain, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(hAgain);
}

TEST_F(KernelNames, NamedSemaphoresAndMutexesWithinTheProcess)
{
    HANDLE hSem = CreateSemaphoreA(nullptr, 1, 1, "SEM_GameEngine");
    // The counts 0 and 5 are ignored for an existing name. The wait through hSemAgain takes the
    // single count, and hSem then sees 0.
    HANDLE hSemAgain = CreateSemaphoreA(nullptr, 0, 5, "SEM_GameEngine");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(hSemAgain, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(hSem, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE hSemOpened = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "SEM_GameEngine");
    EXPECT_TRUE(ReleaseSemaphore(hSemOpened, 1, nullptr));
    EXPECT_EQ(WaitForSingleObject(hSem, 0), WAIT_OBJECT_0);

    HANDLE hMutex = CreateMutexA(nullptr, TRUE, "NetLibMutex");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Another thread opening the name does not take it over.
    DWORD ulOther = fn_ulJoin(fn_hStartThread([] {
        HANDLE h = CreateMutexA(nullptr, TRUE, "NetLibMutex");
        // Asking for ownership has no effect on an existing mutex, so the wait must time out. If
        // the name were found free, ul would be 0 and the check after the join would fail.
        DWORD ul = GetLastError() == ERROR_ALREADY_EXISTS ? WaitForSingleObject(h, 0) : 0;
        CloseHandle(h);
        return ul;
    }));
    EXPECT_EQ(ulOther, static_cast<DWORD>(WAIT_TIMEOUT));
    HANDLE hMutexOpened = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, "NetLibMutex");
    // Ownership belongs to the thread, not to the handle, so a mutex taken through hMutex can be
    // released through a handle opened later.
    EXPECT_TRUE(ReleaseMutex(hMutexOpened));
    for (HANDLE h : {hSem, hSemAgain, hSemOpened, hMutex, hMutexOpened}) CloseHandle(h);
}

namespace {
// Something other than a handle, as a thread's message queue will be.
struct tdstInbox : w32::tdstWaitable {
    int iPending = 0;   // under the wait lock
    // Nothing here lowers iPending, so an inbox stays signalled once something has been posted,
    // like a manual-reset event.
    bool fn_bIsSignalledFor(const w32::tdstThread&) const override { return iPending > 0; }
    void fn_vPost()
    {
        // The lock lives to the end of the function, so the count changes and the waiters are
        // woken under one hold of it; a waiter that tests under the same lock cannot miss the
        // post.
        auto lock = w32::fn_stLockWaits();
        ++iPending;
        w32::fn_vWakeWaiters();
    }
};
} // namespace

TEST(KernelWaits, AWaitableOutsideTheHandleTableTakesPartInAWait)
{
    HANDLE hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // The owner returned here stays in a variable because a_p below takes a raw pointer from it.
    auto p_stEvent = w32::fn_pFindWaitable(hEvent);
    tdstInbox stInbox;
    w32::tdstWaitable* a_p[2] = {p_stEvent.get(), &stInbox};
    HANDLE hThread = fn_hStartThread([&] { return w32::fn_ulWaitForObjects(a_p, 2, false, INFINITE); });
    stInbox.fn_vPost();
    // The inbox is at index 1 and the event is still unset, so the answer is WAIT_OBJECT_0 + 1.
    // The join also ends the thread's use of the locals a_p and stInbox.
    EXPECT_EQ(fn_ulJoin(hThread), WAIT_OBJECT_0 + 1);
    SetEvent(hEvent);
    // The inbox is still pending, so both are ready now and the lower index, the event's, wins.
    EXPECT_EQ(w32::fn_ulWaitForObjects(a_p, 2, false, 0), WAIT_OBJECT_0);
    CloseHandle(hEvent);
}
