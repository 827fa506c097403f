// base/data/datafile.h — the one open data file: scrambled buffers, Data.Bin
// archives, strings. Serves one caller at a time; not re-entrant.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr long k_lDataFileKindCount = 66;
constexpr long k_lDataBufferSize = 65536;

// By file kind: the file name, and its identifier inside Data.Bin.
extern const char* const g_a_szDataFileNames[k_lDataFileKindCount];
extern const uint32_t g_a_ulDataFileIds[k_lDataFileKindCount];

struct tdstDataArchiveEntry {
    uint32_t ulId;
    uint32_t ulUnused;
    uint32_t ulOffset;      // 0: the file is absent
};

struct tdstDataFileState {
    uint8_t ucMode;                     // 0 closed, 1 writing, 2 reading
    uint32_t ulKey;
    FILE* p_stStream;
    uint8_t* p_ucBuffer;                // k_lDataBufferSize bytes
    uint8_t* p_ucCursor;
    uint8_t* p_ucEnd;
    char szDirectory[256];              // always ends with a backslash
    bool bDirectoryValid;               // false: the last directory given was unusable
    int32_t lArchiveCount;
    int32_t lArchiveCapacity;
    tdstDataArchiveEntry* p_stArchive;
    bool bWriteFailed;                  // the file being written could not be put in place
    std::string szWritePath;            // the file being written
    std::string szWritten;              // its scrambled bytes, put in place whole at close
};
extern tdstDataFileState g_stDataFile;

// The key's table of the scramble, prepared by every open and create.
extern uint8_t g_a_ucScrambleTableB[1024];

// The data layer's life: init puts every file, folder, dictionary and
// option word back to its start and then prepares the buffer (fn_vInitDataFiles); close
// closes any file, frees the buffer, the index and the dictionaries and
// leaves the same start
// values, so an init after a close is a first init again. The memory and
// fatal-text hooks are wiring the program installs; neither touches them.
void fn_vInitDataLayer();
void fn_vCloseDataLayer();

// The data-file buffer, allocated once and zeroed; the rest of the state is
// left as it is.
void fn_vInitDataFiles();
// Makes szDirectory (a backslash added when missing) the current data
// directory and loads its Data.Bin index. A directory that is empty or too
// long for 255 characters makes every later open fail.
void fn_vSetDataDirectory(const char* szDirectory);

bool fn_bOpenDataFile(long lKind, uint32_t ulKey);
bool fn_bOpenDataFileByName(const char* szName, uint32_t ulKey);
bool fn_bCreateDataFile(long lKind, uint32_t ulKey);
bool fn_bCreateDataFileByName(const char* szName, uint32_t ulKey);

// True when all lCount bytes were delivered; false when nothing is open for
// reading or the file ended first (the bytes there were are delivered).
bool fn_bReadDataFile(void* p_vDestination, long lCount);
// A reader refusing the data file it has open (or last read): traced, and
// the file (its folder's Data.Bin for a packed one) named once to the
// player: "<file>: is damaged (<why>); <instead>", szInstead saying what
// the game does without it. Always false, for the reader to return.
bool fn_bRefuseDataFile(const char* szWhy, const char* szInstead);
// One string: at most lSize characters and a NUL into szDestination (which
// holds lSize + 1); the rest of a longer string is read and dropped.
bool fn_bReadDataString(char* szDestination, long lSize);
// The count taken, 0 when nothing is open for writing or a write failed.
long fn_lWriteDataFile(const void* p_vSource, long lCount);
bool fn_bWriteDataString(const char* szText);
// A file being written is put in place only here, whole (fn_bReplaceGameFile);
// bWriteFailed tells afterwards whether it was.
void fn_vCloseDataFile();

// The stored form of a string: 32-bit length, then the characters with
// those at odd positions lowered by 128.
std::string fn_szEncodeDataString(const char* szText);

// Puts a whole file in place of the one at szWindowsPath: a new file beside
// it, flushed to disk and renamed over it, so a full disk, a read-only
// folder or a crash leaves the old file whole. A failure is shown to the
// player in the error dictionary's words, once until a write succeeds again.
bool fn_bReplaceGameFile(const char* szWindowsPath, const void* p_vData, size_t ulSize);

// True when the folder exists or was made (with its missing parents).
bool fn_bCreateDirectoryPath(const char* szPath);

void fn_vLoadDataArchiveIndex();
void fn_vPrepareScrambleTable(uint32_t ulKey);
void fn_vScrambleDataBuffer(uint8_t* p_ucBuffer, long lCount, uint32_t ulKey);
void fn_vUnscrambleDataBuffer(uint8_t* p_ucBuffer, long lCount, uint32_t ulKey);
long fn_lFlushDataFile();
