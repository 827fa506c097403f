// The lock, blocking and clock the window and message modules run on.
#include "user_internal.h"

#include <chrono>
#include <condition_variable>

namespace w32 {
namespace {

struct tdstUserSync {
    std::mutex mutex;
    std::condition_variable cvChanged;
};

tdstUserSync& fn_stSync()
{
    static tdstUserSync* s_p = new tdstUserSync;   // outlives static destructors
    return *s_p;
}

} // namespace

std::unique_lock<std::mutex> fn_stLockUser()
{
    return std::unique_lock<std::mutex>(fn_stSync().mutex);
}

void fn_vWakeUser()
{
    fn_stSync().cvChanged.notify_all();
}

uint64_t fn_ullUserNowNs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

DWORD fn_ulUserTickMs()
{
    return static_cast<DWORD>(fn_ullUserNowNs() / 1000000u);
}

bool fn_bBlockUserImpl(std::unique_lock<std::mutex>& rLock, uint64_t ullDeadlineNs,
                       const std::function<bool()>& fnReady)
{
    for (;;) {
        if (fnReady()) return true;
        if (ullDeadlineNs == UINT64_MAX) {
            fn_stSync().cvChanged.wait(rLock);
            continue;
        }
        uint64_t ullNow = fn_ullUserNowNs();
        if (ullNow >= ullDeadlineNs) return false;
        fn_stSync().cvChanged.wait_for(rLock, std::chrono::nanoseconds(ullDeadlineNs - ullNow));
    }
}

void fn_vUserSafePoint() {}

} // namespace w32
