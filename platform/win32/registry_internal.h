// platform/win32/registry_internal.h — a fault tests may force on the
// registry; not part of the layer's interface.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)

namespace w32 {

// Lets the next iWrites changes of the registry file through and refuses
// every later one with ERROR_ACCESS_DENIED, as a file that cannot be written
// would (a read-only file does not stop root). A negative count lets every
// change through again, as at start-up.
void fn_vFailRegistryWritesAfter(int iWrites);

} // namespace w32

#pragma GCC visibility pop
