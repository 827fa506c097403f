// base/data/folders.h — the current track and car folders, the comment-
// skipping line reader, the INI value reader and a path helper.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "win32_types.h"

extern char g_szTrackTextDir[256];
extern char g_szTrackDataDir[256];
extern char g_szCarTextDir[256];
extern char g_szCarDataDir[256];

// A name that does not fit leaves the folders empty, so every open fails.
void fn_vSetTrackFolders(const char* szTrackName);
void fn_vSetCarFolders(const char* szCarName);

// The next line not beginning with ';' (at most lSize - 1 characters, its
// line feed removed), or null at the end of the file.
char* fn_szReadTextLine(char* szBuffer, FILE* p_stFile, long lSize);

// Reads (section, key) of an INI file (szDefault when missing) and converts
// it with szScanFormat into p_vDestination. Returns the converted count;
// formats with a text conversion that has no width are refused (0).
long fn_lReadIniValue(const char* szSection, const char* szKey, const char* szDefault, const char* szScanFormat,
                      void* p_vDestination, const char* szIniFile);

// szDestination := szPath up to and including its last backslash, ".\"
// when it has none. Bounded by ulSize.
void fn_vGetDirectoryPart(char* szDestination, size_t ulSize, const char* szPath);

// Kept for tools, not called by the game.
// The next non-comment line as a texture name; the end of the file is the
// fatal error "3D" / "TEXTURE".
char* fn_szReadTextureName(char* szBuffer, FILE* p_stFile, long lSize);
// Skips one non-comment line; false at the end of the file.
bool fn_bSkipTextLine(FILE* p_stFile);
// An object's vertices as text: "%hd \n" for the count, then
// "%ld %ld %ld \n" per vertex (x, y, z). False when the count does not fit
// 16 bits or the file cannot be written.
bool fn_bWriteObjectVertices(FILE* p_stFile, const int32_t (*a_lVertices)[3], long lCount);
