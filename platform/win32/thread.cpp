// Threads: creation through a trampoline that can unwind them, exit codes,
// priorities as hints, cooperative suspend, resume and terminate.
#include "waits.h"

#include <cstdio>
#include <memory>
#include <pthread.h>
#include <unistd.h>

namespace w32 {
namespace {

// Carries everything the new thread needs across pthread_create's single void pointer. The shared
// pointer keeps the thread object alive for the trampoline even if every handle to it is closed
// first.
struct tdstThreadStart {
    std::shared_ptr<tdstThread> p_stThread;
    LPTHREAD_START_ROUTINE pfnStart;
    LPVOID p_vParameter;
};

void* fn_pThreadTrampoline(void* p_vStart)
{
    // Takes ownership of the record CreateThread allocated, so it is freed when the trampoline
    // returns.
    std::unique_ptr<tdstThreadStart> p_stStart(static_cast<tdstThreadStart*>(p_vStart));
    tdstThread& rSelf = *p_stStart->p_stThread;
    // Comes before the start routine, because ExitThread and GetCurrentThreadId find the calling
    // thread through this registration.
    fn_vSetCurrentThread(p_stStart->p_stThread);
    DWORD ulExitCode = 0;
    try {
        {
            // A thread created suspended (or terminated before it ran) stops here.
            auto lock = fn_stLockWaits();
            // The predicate is already true, so this waits for no event and only gives a pending
            // suspend or terminate request its chance. It sits inside the try so that an exit
            // raised here ends in the same handler, and the inner scope drops the lock before the
            // start routine runs.
            fn_bBlockUntil(lock, UINT64_MAX, [] { return true; });
        }
        ulExitCode = p_stStart->pfnStart(p_stStart->p_vParameter);
    } catch (const tdstThreadExit& stExit) {
        ulExitCode = stExit.ulExitCode;
    }
    // A normal return and a thrown exit meet here, so the end is recorded in one place. rSelf is
    // still valid because p_stStart holds its reference until the function returns.
    fn_vEndThread(rSelf, ulExitCode);
    return nullptr;
}

// The end of a thread the layer did not start: no trampoline to unwind to.
[[noreturn]] void fn_vExitForeignThread(tdstThread& rSelf, DWORD ulExitCode)
{
    fn_vEndThread(rSelf, ulExitCode);
    pthread_exit(nullptr);
}

DWORD g_ulPriorityClass = NORMAL_PRIORITY_CLASS;   // guarded by the wait lock

} // namespace
} // namespace w32

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p_stThread = std::make_shared<w32::tdstThread>();
    p_stThread->ulId = w32::fn_ulNewThreadId();
    p_stThread->bCreatedByLayer = true;
    w32::fn_vCountRunningThread(*p_stThread);   // about to run: the stepped clock waits for it
    // Set before pthread_create, so the trampoline finds the request at its first block and the
    // start routine cannot slip past it.
    if (dwCreationFlags & CREATE_SUSPENDED) {
        p_stThread->lSuspendCount = 1;
        p_stThread->bRequestPending = true;
    }
    pthread_attr_t stAttr;
    pthread_attr_init(&stAttr);
    // Nothing here joins the pthread; its end and exit code are read from the thread object
    // instead.
    pthread_attr_setdetachstate(&stAttr, PTHREAD_CREATE_DETACHED);
    size_t ulDefault = 0;
    // Reads the default that pthread_attr_init filled in. With a default of 0x800000, a request of
    // 0x900001 is rounded up to the next 64 KiB multiple, 0x910000, while 0 keeps the default.
    pthread_attr_getstacksize(&stAttr, &ulDefault);
    // A larger stack than the host's default is honoured; a smaller one is
    // not, as Windows rounds small requests up too.
    if (dwStackSize > ulDefault) pthread_attr_setstacksize(&stAttr, (dwStackSize + 0xFFFFu) & ~size_t{0xFFFF});
    HANDLE hThread = w32::fn_hInsertObject(p_stThread);
    // Ownership passes to the trampoline once pthread_create succeeds; only the failure branch may
    // delete the record here.
    auto* p_stStart = new w32::tdstThreadStart{p_stThread, lpStartAddress, lpParameter};
    pthread_t stId;
    int iError = pthread_create(&stId, &stAttr, w32::fn_pThreadTrampoline, p_stStart);
    pthread_attr_destroy(&stAttr);
    if (iError != 0) {
        delete p_stStart;
        w32::fn_vEndThread(*p_stThread, 0);   // never ran: no longer counted as running
        w32::fn_bRemoveObject(hThread);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = p_stThread->ulId;
    return hThread;
}

void WINAPI ExitThread(DWORD dwExitCode)
{
    w32::tdstThread& rSelf = w32::fn_rCurrentThread();
    // The throw unwinds the start routine's frames, running their destructors, and must reach the
    // trampoline's handler, which takes the exit code from it.
    if (rSelf.bCreatedByLayer) throw w32::tdstThreadExit{dwExitCode};
    w32::fn_vExitForeignThread(rSelf, dwExitCode);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread || !lpExitCode) {
        if (p_stThread) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The lock makes the ended flag and the exit code one consistent pair.
    auto lock = w32::fn_stLockWaits();
    *lpExitCode = p_stThread->bEnded ? p_stThread->ulExitCode : STILL_ACTIVE;
    return TRUE;
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread) return FALSE;
    // Both ends of the range are accepted. The value is only stored for GetThreadPriority; no host
    // scheduling call is made here.
    if (nPriority < THREAD_PRIORITY_IDLE || nPriority > THREAD_PRIORITY_TIME_CRITICAL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto lock = w32::fn_stLockWaits();
    p_stThread->iPriority = nPriority;
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE hThread)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread) return THREAD_PRIORITY_ERROR_RETURN;
    auto lock = w32::fn_stLockWaits();
    return p_stThread->iPriority;
}

BOOL WINAPI SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass)
{
    if (hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto lock = w32::fn_stLockWaits();
    w32::g_ulPriorityClass = dwPriorityClass;
    return TRUE;
}

DWORD WINAPI GetPriorityClass(HANDLE hProcess)
{
    if (hProcess != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    auto lock = w32::fn_stLockWaits();
    return w32::g_ulPriorityClass;
}

DWORD WINAPI SuspendThread(HANDLE hThread)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread) return static_cast<DWORD>(-1);
    w32::tdstThread& rSelf = w32::fn_rCurrentThread();
    auto lock = w32::fn_stLockWaits();
    LONG lPrevious = p_stThread->lSuspendCount;
    // Checked before the increment, so a refused call leaves the count unchanged.
    if (lPrevious >= MAXIMUM_SUSPEND_COUNT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return static_cast<DWORD>(-1);
    }
    ++p_stThread->lSuspendCount;
    w32::fn_vUpdatePending(*p_stThread);
    if (p_stThread.get() == &rSelf) {
        // Suspending oneself: stopped right here until resumed.
        w32::fn_bBlockUntil(lock, UINT64_MAX, [] { return true; });
    } else {
        // The caller returns only once the target has stopped, has ended, or was resumed by
        // another thread before it stopped. Without the last case, a resume that came first could
        // leave the caller waiting for a stop that never happens.
        w32::fn_bBlockUntil(lock, UINT64_MAX, [&] {
            return p_stThread->bStopped || p_stThread->bEnded || p_stThread->lSuspendCount == 0;
        });
    }
    return static_cast<DWORD>(lPrevious);
}

DWORD WINAPI ResumeThread(HANDLE hThread)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread) return static_cast<DWORD>(-1);
    auto lock = w32::fn_stLockWaits();
    LONG lPrevious = p_stThread->lSuspendCount;
    // The count never drops below zero, and only the step to zero releases the thread: from 2 it
    // goes to 1, returns 2 and wakes nobody; from 1 it goes to 0, returns 1 and wakes the waiters;
    // from 0 it just returns 0.
    if (lPrevious > 0 && --p_stThread->lSuspendCount == 0) {
        w32::fn_vUpdatePending(*p_stThread);
        w32::fn_vWakeWaiters();
    }
    return static_cast<DWORD>(lPrevious);
}

BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode)
{
    auto p_stThread = w32::fn_pFindThread(hThread);
    if (!p_stThread) return FALSE;
    // ExitThread does not return, so a thread ending itself never reaches the request code below.
    if (p_stThread.get() == &w32::fn_rCurrentThread()) ExitThread(dwExitCode);
    if (!p_stThread->bCreatedByLayer) {
        // Nothing to unwind it to: only our own threads can be ended from outside.
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    auto lock = w32::fn_stLockWaits();
    // The first request fixes the exit code; a later call, or one on an ended thread, changes
    // nothing and still returns TRUE. Success means the request is recorded, not that the thread
    // has already ended.
    if (!p_stThread->bEnded && !p_stThread->bTerminateRequested) {
        p_stThread->bTerminateRequested = true;
        p_stThread->ulTerminateCode = dwExitCode;
        w32::fn_vUpdatePending(*p_stThread);
        // A blocked target has to wake to notice the request.
        w32::fn_vWakeWaiters();
    }
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId()
{
    return w32::fn_rCurrentThread().ulId;
}

HANDLE WINAPI GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

HANDLE WINAPI GetCurrentProcess()
{
    // The priority class functions compare against this constant, so they accept no other process
    // handle.
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
}

void WINAPI ExitProcess(UINT uExitCode)
{
    // No static destructors while other threads still run, as on Windows;
    // the C streams are flushed so nothing written is lost.
    std::fflush(nullptr);
    // The host passes only the low 8 bits to a waiting parent, so an exit code of 256 is seen as
    // 0.
    _exit(static_cast<int>(uExitCode));
}
