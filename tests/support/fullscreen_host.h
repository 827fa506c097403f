// tests/support/fullscreen_host.h — a host that keeps what the display
// devices tell it about full screen, window by window; header-only.
#pragma once
#include "host_backend.h"

#include <utility>
#include <vector>

struct tdstFullScreenHost : w32::tdstHostBackend {
    void fn_vPresent(HWND, const void*, int, int, int, w32::ePixelFormat) override {}
    void fn_vFullScreen(HWND hwnd, bool bFullScreen) override { a_stAsked.push_back({hwnd, bFullScreen}); }
    std::vector<std::pair<HWND, bool>> a_stAsked;
};
