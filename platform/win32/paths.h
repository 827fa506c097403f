// platform/win32/paths.h — Windows paths on the host. Every path the game
// builds stays a Windows path; only this mapping turns it into a host one.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include <string>

namespace w32 {

// The folder standing for the Windows directory (and holding the registry):
// DASHMOOR_WINDOWS_DIR, else $XDG_CONFIG_HOME/dashmoor, else
// ~/.config/dashmoor. Made on first use. No trailing separator.
std::string fn_szGetMachineFolder();

// Maps a Windows path to a host path: backslashes become slashes and each
// component is matched without regard to case against what exists (an exact
// match first, else the first of the case-insensitive matches in sorted
// order). Components past the first that does not exist are kept as given,
// so a file can be created. Relative paths stay relative to the current
// folder. Drive letters and "\\server" paths are refused (false).
bool fn_bMapPath(const char* szWindowsPath, std::string& szHostPath);

// The same, for a host path back to the form the game shows and stores
// (slashes turned to backslashes).
std::string fn_szToWindowsPath(const std::string& szHostPath);

} // namespace w32

#pragma GCC visibility pop
