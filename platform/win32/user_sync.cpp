// The lock, blocking and clock the window and message modules run on: the
// kernel's wait core, so message queues take part in waits, a thread blocked
// in a message call can be suspended or terminated, and timers follow the
// layer's one clock.
#include "user_internal.h"
#include "waits.h"

namespace w32 {

std::unique_lock<std::mutex> fn_stLockUser()
{
    return fn_stLockWaits();
}

void fn_vWakeUser()
{
    fn_vWakeWaiters();
}

uint64_t fn_ullUserNowNs()
{
    return fn_ullClockNowNs();
}

DWORD fn_ulUserTickMs()
{
    return static_cast<DWORD>(fn_ullClockNowNs() / 1000000u);
}

bool fn_bBlockUserImpl(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs,
                       const std::function<bool()>& fnReady)
{
    return fn_bBlockUntil(rLock, ullDeadlineNs, fnReady);
}

void fn_vUserSafePoint()
{
    fn_vSafePoint();
}

} // namespace w32
