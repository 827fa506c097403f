// base/data/data_internal.h — what the data layer's files share for its own
// life cycle; not part of the layer's interface.
#pragma once

// Closes any file, frees the buffer and the index, and forgets the directory.
void fn_vClearDataFile();
// The track and car folders back to the default ones.
void fn_vClearFolders();
// A file the game read from that is there but could not be read (not "no
// such file"): no save replaces it, and the first refused save says so.
void fn_vNoteUnreadableFile(const char* szWindowsPath);
