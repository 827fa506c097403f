// core/debugwait.cpp — debug pauses on the key state array.
#include "debugwait.h"
#include "events.h"
#include "timing.h"
#include "win32_kernel.h"

namespace {

constexpr uint8_t k_ucScanEscape = 0x01;
constexpr uint8_t k_ucScanP = 0x19;
constexpr uint8_t k_ucScanCtrl = 0x1D;

// The keyboard as it is now: the frames' view keeps a tap down until the
// next step, which this wait holds up.
bool fn_bAnyKeyDown(bool bIgnoreEscape)
{
    for (int i = 0; i < 128; ++i)
        if ((!bIgnoreEscape || i != k_ucScanEscape) && fn_bKeyHeldNow(uint8_t(i)))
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
