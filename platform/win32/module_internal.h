// platform/win32/module_internal.h — what the version functions share with
// the module loader; not part of the layer's interface.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "exports.h"

#include <cstdint>
#include <string>
#include <vector>

namespace w32 {

// The program's own file on the host ("" when it cannot be read).
std::string fn_szProgramPath();

// A module's tables reached by name without loading it as a module.
struct tdstModuleTableRef {
    bool bFound = false;          // a built-in or an existing file
    bool bLoadFailed = false;     // the file exists but is no library we can open
    const tdstModuleExports* p_stExports = nullptr;
    void* p_vDl = nullptr;        // held open while the tables are read
};
// False when no module of that name exists. Release with the function below.
bool fn_bResolveModuleTable(const char* szName, tdstModuleTableRef& stRef);
void fn_vReleaseModuleTable(tdstModuleTableRef& stRef);

// A built-in system library named by its path in the system directory: it
// counts as a file there, as a real system library would be one.
bool fn_bIsSystemBuiltin(const char* szPath);

// The version block GetFileVersionInfoA hands out, built from a module's
// version table (empty when the module has none):
//   "DMVI", u32 total size, u16 language/code page length, u16 value count,
//   the language/code page text and NUL, then per value u16 name length,
//   u16 value length, name and NUL, value and NUL. Little-endian.
std::vector<uint8_t> fn_a_ucBuildVersionBlock(const tdstModuleExports& stExports);

} // namespace w32

#pragma GCC visibility pop
