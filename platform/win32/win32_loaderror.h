// platform/win32/win32_loaderror.h — why a library did not load, in words.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)

namespace w32 {

// Why this thread's last LoadLibraryA failed, without the file's name ("no
// such file", or the loader's own reason); empty when it did not fail. A
// player told that a library is missing needs to know why.
const char* fn_szLastLoadFailure();

} // namespace w32

#pragma GCC visibility pop
