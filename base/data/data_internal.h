// base/data/data_internal.h — what the data layer's files share for its own
// life cycle; not part of the layer's interface.
#pragma once

// Closes any file, frees the buffer and the index, and forgets the directory.
void fn_vClearDataFile();
// The track and car folders back to the default ones.
void fn_vClearFolders();
