// base/data/datapath.h — paths of the game's own files by kind, and small
// file-name helpers.
#pragma once
#include <cstddef>
#include "win32_types.h"
#include "win32_file.h"

// Filled by the start-up: the install directory (always ending with a
// backslash, also the current directory) and the language name.
extern char g_szInstallDir[512];
extern char g_szLanguage[512];
// Both back to their start (the current directory, English): the game's
// init, before the start-up reads them again.
void fn_vResetDataPaths();
// The start-up's reading of them (each cut to the room it has).
void fn_vSetDataPaths(const char* szInstallDir, const char* szLanguage);


// The folder of a path kind under the install directory; null for the
// kinds that name none.
const char* fn_szDataPathKindFolder(long lKind);

// szDestination := install directory + the kind's folder + szName. A kind
// without a folder or a path longer than ulSize - 1 gives "".
void fn_vBuildDataFilePath(const char* szName, char* szDestination, size_t ulSize, long lKind);

// Opens (or creates) a file by kind; INVALID_HANDLE_VALUE when it cannot.
HANDLE fn_hOpenFileByKind(const char* szName, DWORD ulAccess, DWORD ulCreation, DWORD ulFlags, long lKind);

// szDestination := szSource with the extension of its last path component
// replaced by szExtension (added when it has none). Bounded by ulSize.
void fn_vChangeFileExtension(char* szDestination, size_t ulSize, const char* szSource, const char* szExtension);
// Ends the text at its first '.'.
void fn_vStripExtension(char* szBuffer);

// The trailing run of letters, digits, '.', '&' and '_' of szText (the file
// name at the end of a path); szText itself when the whole text is one run,
// its end when it ends with another character.
const char* fn_p_szFileNamePart(const char* szText);
// Where the last fn_p_szFileNamePart scan stopped: the character before the
// run, or null when the run began the text.
extern const char* g_p_szFileNamePartStop;
