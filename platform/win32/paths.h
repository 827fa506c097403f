// platform/win32/paths.h — Windows paths on the host. Every path the game
// builds stays a Windows path; only this mapping turns it into a host one.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include <string>

namespace w32 {

// The folder standing for the Windows directory (and holding the registry):
// DASHMOOR_WINDOWS_DIR, else $XDG_CONFIG_HOME/dashmoor, else
// ~/.config/dashmoor (without a home: see fn_szGetUserFolder). Made on
// first use. No trailing separator.
std::string fn_szGetMachineFolder();

// The player's folder, where every file the game writes under its install
// folder (the current folder) goes, at the same relative path:
// DASHMOOR_USER_DIR, else $XDG_DATA_HOME/dashmoor, else
// ~/.local/share/dashmoor. Without a home both folders are a private one of
// this run, removed at exit, and the player is told once. Absolute, no
// trailing separator. Naming the install folder itself keeps the files there.
std::string fn_szGetUserFolder();

// Fixes both folders as the settings name them now, relative ones made
// absolute against the current folder, so a later change of the current
// folder cannot move them (the file layer's init, before the game changes
// folder). A player's folder that cannot be made, entered or written, or that
// every user may write into and that is not the player's, is said on standard
// error; the run then keeps the player's files in a private folder removed at
// exit. fn_vUnfixPlayerFolders lets go of them.
void fn_vFixPlayerFolders();
void fn_vUnfixPlayerFolders();

// Maps a Windows path to a host path for reading: a path below the install
// folder that the player's folder holds is taken there, anything else from
// the install tree. Backslashes become slashes and each
// component is matched without regard to case against what exists (an exact
// match first, else the first of the case-insensitive matches in sorted
// order). Components past the first that does not exist are kept as given,
// so a file can be created. Relative paths stay relative to the current
// folder. Drive letters and "\\server" paths are refused (false).
bool fn_bMapPath(const char* szWindowsPath, std::string& szHostPath);

// The same for a file about to be created or written: a path below the
// install folder lands in the player's folder (its folders made), one
// outside it stays where it is.
bool fn_bMapWritePath(const char* szWindowsPath, std::string& szHostPath);

// The place a path at or below the install folder has in the player's
// folder (for a listing that adds the player's files to the tree's), made
// of nothing; false for a path outside it, or when the player's folder is
// the install folder.
bool fn_bMapPlayerPath(const char* szWindowsPath, std::string& szHostPath);

// The install tree's own file, whatever the player's folder holds.
bool fn_bMapInstallPath(const char* szWindowsPath, std::string& szHostPath);

// The same, for a host path back to the form the game shows and stores
// (slashes turned to backslashes).
std::string fn_szToWindowsPath(const std::string& szHostPath);

} // namespace w32

#pragma GCC visibility pop
