// platform/win32/dinput_internal.h — what the layer's own tests see of
// DirectInput beyond DirectInputCreateA.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)

namespace w32 {

// DirectInput interfaces created and not yet released.
long fn_lLiveDirectInputObjects();

} // namespace w32

#pragma GCC visibility pop
