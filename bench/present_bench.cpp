// How long showing a 640x480 frame in the game's window takes through the
// SDL2 host backend, and how many frames a second the window shows when the
// game presents as fast as it can: not a test, asserts nothing. On a desktop
// (DISPLAY set) it opens a real window; elsewhere SDL's dummy video driver.
#include "host_backend.h"
#include "sdl_backend_internal.h"
#include "win32.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

LRESULT CALLBACK fn_lProc(HWND hwnd, UINT ulMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, ulMsg, wParam, lParam);
}

void fn_vPump()
{
    MSG stMsg;
    while (PeekMessageA(&stMsg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&stMsg);
}

uint64_t fn_ullShown(HWND hwnd)
{
    uint32_t ulId = 0;
    uint64_t ullFrames = 0;
    w32::fn_bSdlHostWindow(hwnd, ulId, ullFrames);
    return ullFrames;
}

} // namespace

int main()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
    DM_InitModules();
    DM_InitUser();
    std::string szError;
    auto pBackend = w32::fn_pStartSdlHost(szError);
    if (!pBackend) {
        std::printf("present_bench: no SDL2 host (%s)\n", szError.c_str());
        return 0;
    }
    w32::fn_vSetHostBackend(pBackend);
    WNDCLASSA stClass{};
    stClass.lpfnWndProc = fn_lProc;
    stClass.lpszClassName = "PresentBench";
    RegisterClassA(&stClass);
    HWND hwnd = CreateWindowExA(0, "PresentBench", "Dashmoor", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
    uint32_t ulId = 0;
    uint64_t ullFrames = 0;
    for (int i = 0; i < 2000 && !(w32::fn_bSdlHostWindow(hwnd, ulId, ullFrames) && ulId); ++i) {
        fn_vPump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    constexpr int k_iWidth = 640, k_iHeight = 480;
    std::vector<uint16_t> a_uwPixels(size_t(k_iWidth) * k_iHeight);
    using clk = std::chrono::steady_clock;
    double dPresentSeconds = 0;
    long lPresents = 0;
    const uint64_t ullShownBefore = fn_ullShown(hwnd);
    const auto stStart = clk::now();
    while (clk::now() - stStart < std::chrono::seconds(3)) {
        // A different picture each frame, as a race gives.
        for (size_t i = 0; i < a_uwPixels.size(); i += 97) a_uwPixels[i] = uint16_t(a_uwPixels[i] + lPresents + 1);
        const auto t0 = clk::now();
        w32::fn_vPresentFrame(hwnd, a_uwPixels.data(), k_iWidth, k_iHeight, k_iWidth * 2, w32::ePixelFormat::Rgb565);
        dPresentSeconds += std::chrono::duration<double>(clk::now() - t0).count();
        ++lPresents;
        fn_vPump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double dElapsed = std::chrono::duration<double>(clk::now() - stStart).count();
    const uint64_t ullShown = fn_ullShown(hwnd) - ullShownBefore;
    std::printf("present_bench (%s): fn_vPresent of a 640x480 RGB565 frame %.1f us on average over %ld calls; "
                "the window showed %.1f frames a second\n",
                std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "display", dPresentSeconds * 1e6 / lPresents,
                lPresents, double(ullShown) / dElapsed);
    DestroyWindow(hwnd);
    w32::fn_vSetHostBackend(nullptr);
    DM_ShutdownUser();
    DM_ShutdownModules();
    return 0;
}
