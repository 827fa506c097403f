// platform/win32/sdl_backend_internal.h — what the SDL2 host backend's own
// tests see of it beyond host_backend.h.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#include <cstdint>

namespace w32 {

// The SDL window showing hwnd (0 when none) and how many frames the backend
// has drawn into it; false when the SDL backend is not in use.
bool fn_bSdlHostWindow(HWND hwnd, uint32_t& ulSdlWindowId, uint64_t& ullFramesShown);

} // namespace w32
#pragma GCC visibility pop
