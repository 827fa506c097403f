// platform/win32/win32.h — the Win32 layer the game, its libraries and
// regtool are written against, on POSIX and C++. One include for all of it;
// each area of the layer keeps its own header.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"
#include "handles.h"
#include "paths.h"
#include "exports.h"
#if __has_include("win32_kernel.h")
#include "win32_kernel.h"   // threads, kernel objects, waits, time
#endif
#if __has_include("win32_file.h")
#include "win32_file.h"     // files, paths, INI files, registry
#endif
#if __has_include("win32_module.h")
#include "win32_module.h"   // modules, version information, system queries
#endif
#if __has_include("win32_user.h")
#include "win32_user.h"     // windows, messages, dialogs, cursor, message boxes
#endif

#pragma GCC visibility pop
