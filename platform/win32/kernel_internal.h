// platform/win32/kernel_internal.h — what the layer's own tests reach of the
// kernel objects beyond the Win32 calls.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)

namespace w32 {

// Forgets every object name, so a name a scenario left open (a handle it
// never closed) does not make the next one's create answer
// ERROR_ALREADY_EXISTS; handles stay as they are.
void fn_vForgetKernelNames();

} // namespace w32

#pragma GCC visibility pop
