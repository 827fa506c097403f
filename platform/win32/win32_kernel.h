// platform/win32/win32_kernel.h — threads, kernel objects, waits and time.
//
// Suspend and terminate are cooperative: a thread stops only where it calls
// into the layer (every wait, Sleep, the message calls)
// or at DM_SafePoint(). Time comes from one clock that tests can swap for a
// manual one (see the w32 clock calls at the end).
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

// ---- constants ------------------------------------------------------------

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_ABANDONED WAIT_ABANDONED_0
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define MAXIMUM_SUSPEND_COUNT 127

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define IDLE_PRIORITY_CLASS 0x00000040u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define HIGH_PRIORITY_CLASS 0x00000080u
#define REALTIME_PRIORITY_CLASS 0x00000100u

// Access rights for the Open* calls (accepted, not enforced).
#define SYNCHRONIZE 0x00100000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u

typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;

// ---- handles --------------------------------------------------------------

BOOL WINAPI CloseHandle(HANDLE hObject);

// ---- threads and the process ----------------------------------------------

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                           LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId);
[[noreturn]] void WINAPI ExitThread(DWORD dwExitCode);
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Priorities are kept and reported, but only hints to the host scheduler.
BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
int WINAPI GetThreadPriority(HANDLE hThread);
BOOL WINAPI SetPriorityClass(HANDLE hProcess, DWORD dwPriorityClass);
DWORD WINAPI GetPriorityClass(HANDLE hProcess);
// Blocks until the target has stopped at a call into the layer (at once when
// the target is the caller: it stays stopped until another thread resumes
// it). Returns the previous suspend count, (DWORD)-1 on failure.
DWORD WINAPI SuspendThread(HANDLE hThread);
DWORD WINAPI ResumeThread(HANDLE hThread);
// The target ends with the given exit code at its next safe point (at once
// for the caller itself), unwinding its stack; the call does not wait.
BOOL WINAPI TerminateThread(HANDLE hThread, DWORD dwExitCode);
DWORD WINAPI GetCurrentThreadId();
HANDLE WINAPI GetCurrentThread();    // a pseudo handle, as on Windows
HANDLE WINAPI GetCurrentProcess();   // a pseudo handle, as on Windows
// Flushes the C streams and ends the process with the code's low byte.
[[noreturn]] void WINAPI ExitProcess(UINT uExitCode);

// A place where a thread that computes for long may be suspended or
// terminated: the game calls it at its step and frame boundaries.
extern "C" void DM_SafePoint();

// ---- events, semaphores, mutexes ------------------------------------------
// Names are process-wide and case-sensitive; creating a name that exists
// answers a new handle to it with ERROR_ALREADY_EXISTS. A named mutex is also
// seen by the other processes sharing the machine folder: there it reports
// ERROR_ALREADY_EXISTS while any holder is alive (ownership stays per process).

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                           BOOL bInitialState, LPCSTR lpName);
HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI SetEvent(HANDLE hEvent);
BOOL WINAPI ResetEvent(HANDLE hEvent);

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                               LONG lMaximumCount, LPCSTR lpName);
HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL WINAPI ReleaseMutex(HANDLE hMutex);

#define CreateEvent CreateEventA
#define OpenEvent OpenEventA
#define CreateSemaphore CreateSemaphoreA
#define OpenSemaphore OpenSemaphoreA
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA

// ---- waits ----------------------------------------------------------------
// A thread handle is signalled once the thread has ended. A mutex whose owner
// ended without releasing it is handed on with WAIT_ABANDONED_0 + index.

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                    DWORD dwMilliseconds);
void WINAPI Sleep(DWORD dwMilliseconds);

// ---- time -----------------------------------------------------------------
// One monotonic clock: milliseconds wrap at 32 bits, the performance counter
// counts nanoseconds.

DWORD WINAPI timeGetTime();
DWORD WINAPI GetTickCount();
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

namespace w32 {

// The clock behind every call above, for tests. Under the manual clock time
// moves only when a test advances it: Sleep and wait time-outs then end once
// the clock has been advanced to or past their deadline, however long that
// takes in real time. The real clock is the default.
void fn_vUseManualClock(uint64_t ullStartMs = 0);
void fn_vAdvanceManualClock(uint64_t ullMs);
void fn_vAdvanceManualClockNs(uint64_t ullNs);
void fn_vUseRealClock();
bool fn_bManualClockInUse();
// The clock's reading in nanoseconds.
uint64_t fn_ullClockNowNs();
// The stepped clock, for a program run whole faster than real time and the
// same at every run (DASHMOOR_FRAME_CLOCK=<milliseconds> sets it from the
// start): a manual clock that moves by ullFrameStepNs at every frame
// presented in a window and, whenever every thread the layer knows is
// blocked in the layer, on to the nearest deadline of a timed wait. A wait
// that sees the clock stand still for half a second of real time while no
// other thread of the process runs (a thread blocked outside the layer)
// moves it on to that deadline too; while one runs, only after ten seconds.
// fn_vUseManualClock and fn_vUseRealClock end it.
void fn_vUseSteppedClock(uint64_t ullStartMs, uint64_t ullFrameStepNs);
bool fn_bSteppedClockInUse();
// What a presented frame does to the clock.
void fn_vStepClockForFrame();
// Waits (in real time, at most ulRealTimeoutMs) until at least lCount threads
// are blocked on a finite deadline, so a test advances the manual clock only
// once its sleepers are asleep. False when that did not happen in time.
bool fn_bWaitForTimedWaiters(long lCount, unsigned ulRealTimeoutMs);
// Waits (in real time) until a thread begins a wait on a deadline after the
// one counted in ullSeen, which it then updates: a test advancing the manual
// clock once per wait never advances it again for a sleeper that is only
// slow to leave. False when none began in time.
bool fn_bWaitForNextTimedWait(uint64_t& ullSeen, unsigned ulRealTimeoutMs);

} // namespace w32

#pragma GCC visibility pop
