// core/debugwait.cpp — debug pauses on the key state array.
#include "debugwait.h"
#include "events.h"
#include "timing.h"
#include "win32_kernel.h"

namespace {

constexpr uint8_t k_ucScanEscape = 0x01;
constexpr uint8_t k_ucScanP = 0x19;
constexpr uint8_t k_ucScanCtrl = 0x1D;

bool fn_bAnyKeyDown(bool bIgnoreEscape)
{
    for (int i = 0; i < 128; ++i)
        if ((!bIgnoreEscape || i != k_ucScanEscape) && g_a_ucKeyState[i].load(std::memory_order_acquire))
            return true;
    return false;
}

} // namespace

void fn_vDebugWaitKey()
{
    while (fn_bAnyKeyDown(true))
        Sleep(1);
    while (!fn_bAnyKeyDown(false))
        Sleep(1);
    fn_vFrameTimeStep();
}

void fn_vDebugPauseKey()
{
    if (g_a_ucKeyState[k_ucScanP] && !g_a_ucKeyState[k_ucScanCtrl])
        fn_vDebugWaitKey();
}
