// MsgWaitForMultipleObjects: kernel objects and the caller's message queue
// in one wait.
#include "user_internal.h"
#include "waits.h"

namespace w32 {
namespace {

// Signalled while the caller's queue holds what the wake mask asks for.
struct tdstQueueWaitable : tdstWaitable {
    std::shared_ptr<tdstQueue> pQueue;
    DWORD ulMask = 0;
    bool fn_bIsSignalledFor(const tdstThread&) const override
    {
        return (fn_ulQueueStatusLocked(*pQueue, fn_ullUserNowNs()) & ulMask) != 0;
    }
};

} // namespace
} // namespace w32

using namespace w32;

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask)
{
    if (nCount > MAXIMUM_WAIT_OBJECTS - 1 || (nCount > 0 && !pHandles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    fn_vUserSafePoint();
    std::shared_ptr<tdstWaitable> a_pHeld[MAXIMUM_WAIT_OBJECTS];
    tdstWaitable* a_pObjects[MAXIMUM_WAIT_OBJECTS];
    for (DWORD i = 0; i < nCount; ++i) {
        a_pHeld[i] = fn_pFindWaitable(pHandles[i]);
        if (!a_pHeld[i]) return WAIT_FAILED;
        a_pObjects[i] = a_pHeld[i].get();
    }
    tdstQueueWaitable stQueue;
    stQueue.pQueue = fn_pCurrentQueue();
    stQueue.ulMask = dwWakeMask;
    a_pObjects[nCount] = &stQueue;
    tdstThread& rSelf = fn_rCurrentThread();
    uint64_t ullDeadline = fn_ullDeadlineAfterMs(dwMilliseconds);
    auto lock = fn_stLockWaits();
    for (;;) {
        // A timer coming due is input too: wake for it even without a time-out.
        // So is a held key's repeat.
        auto fn_ullNextDue = [&] {
            return std::min((dwWakeMask & QS_TIMER) ? fn_ullNextTimerLocked(*stQueue.pQueue) : UINT64_MAX,
                            (dwWakeMask & QS_KEY) ? fn_ullNextHeldRepeatLocked(*stQueue.pQueue) : UINT64_MAX);
        };
        const uint64_t ullTimer = fn_ullNextDue();
        DWORD ulResult = WAIT_TIMEOUT;
        // Woken by keys: blocked here it has handled the ones it was given.
        stQueue.pQueue->bWaitingForInput = (dwWakeMask & QS_KEY) != 0;
        if (stQueue.pQueue->bWaitingForInput) fn_vWakeWaiters();
        struct tdstBusyAgain {
            tdstQueue& r;
            ~tdstBusyAgain() { r.bWaitingForInput = false; }
        } stBusyAgain{*stQueue.pQueue};
        bool bDone = fn_bBlockUntil(lock, std::min(ullDeadline, ullTimer), [&] {
            if (fn_ullNextDue() != ullTimer)
                return true;   // timers changed: wait again with the new deadline
            if (fWaitAll) {
                for (DWORD i = 0; i <= nCount; ++i)
                    if (!a_pObjects[i]->fn_bIsSignalledFor(rSelf)) return false;
                bool bAbandoned = false;
                for (DWORD i = 0; i < nCount; ++i) bAbandoned |= a_pObjects[i]->fn_bAcquireFor(rSelf);
                ulResult = bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
                return true;
            }
            for (DWORD i = 0; i <= nCount; ++i) {
                if (!a_pObjects[i]->fn_bIsSignalledFor(rSelf)) continue;
                bool bAbandoned = a_pObjects[i]->fn_bAcquireFor(rSelf);
                ulResult = (bAbandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                return true;
            }
            return false;
        });
        if (bDone && ulResult != WAIT_TIMEOUT) return ulResult;
        if (!bDone && fn_ullUserNowNs() >= ullDeadline) return WAIT_TIMEOUT;
    }
}
