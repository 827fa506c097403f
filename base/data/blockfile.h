// base/data/blockfile.h — block files: a byte stream cut into fixed-size
// blocks, each chain-scrambled and closed by a checksum, with a header of
// the file size and entry offsets. One block file is in work at a time.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include "win32_types.h"

struct ZBDF {
    char szPath[256];
    uint32_t ulHeader;          // the file size, as stored
    uint32_t ulBlockSize;       // B, a multiple of 4
    HANDLE hFile;               // INVALID_HANDLE_VALUE when it could not be opened
    uint32_t ulKey;
    uint32_t ulEntryCount;      // N, at least 1
    uint32_t* p_ulEntries;
    uint8_t ucWrite;
    uint32_t ulNextEntry;
    uint8_t* Buffer;
    uint32_t ulBytesLeft;
    uint8_t* p_ucCursor;
    int64_t llBlockStart;       // file offset of the block in Buffer, -1 for none
    std::string szImage;        // the file being written, put in place whole at close
    bool bTolerant = false;     // opened by ZBDF_fn_bTryOpen: damage is refused, never fatal
    bool bFailed = false;       // a tolerant read met damage, or a written file could not be put in place
};

extern uint32_t g_ulZbdfChainWord;
extern bool g_bZbdfHeaderBlock;

bool ZBDF_fn_bCreate(const char* szPath, long lEntryCount, uint32_t ulKey, uint32_t ulBlockSize, long lPathType,
                     ZBDF* p_stFile);
// Keeps the record's bTolerant (a fresh record: false, damage is fatal).
bool ZBDF_fn_bOpen(const char* szPath, uint32_t ulKey, uint32_t ulBlockSize, long lPathType, ZBDF* p_stFile);
// The same open for a file the player can damage (a savegame): a short file,
// a bad checksum or a bad header is refused (false, everything released)
// instead of ending the game.
bool ZBDF_fn_bTryOpen(const char* szPath, uint32_t ulKey, uint32_t ulBlockSize, long lPathType, ZBDF* p_stFile);
// Reads of a file opened by ZBDF_fn_bTryOpen: false, and zeros delivered,
// once the file showed damage.
bool ZBDF_fn_bTryRead(void* p_vDestination, long lCount, ZBDF* p_stFile);
void ZBDF_fn_vWrite(const void* p_vSource, long lCount, ZBDF* p_stFile);
void ZBDF_fn_vRead(void* p_vDestination, long lCount, ZBDF* p_stFile);
// A file being written is put in place only here, whole (fn_bReplaceGameFile);
// bFailed tells afterwards whether it was.
void ZBDF_fn_vClose(ZBDF* p_stFile);
void ZBDF_fn_vMarkEntry(ZBDF* p_stFile);
// Positions the reader at a marked entry; returns its offset, -1 for an
// entry index outside 1..N-1.
long ZBDF_fn_lSeekEntry(long lEntry, ZBDF* p_stFile);
void ZBDF_fn_vSkip(long lCount, ZBDF* p_stFile);
void ZBDF_fn_vCopyFromStream(FILE* p_stStream, long lCount, ZBDF* p_stFile);
void ZBDF_fn_vWriteString(const char* szText, ZBDF* p_stFile);
// Reads one string, keeping at most lSize - 1 characters and a NUL.
void ZBDF_fn_vReadString(char* szDestination, long lSize, ZBDF* p_stFile);

// One payload word scrambled after the chain word ulPrevious, and back.
uint32_t ZBDF_fn_ulChainScramble(uint32_t ulWord, uint32_t ulPrevious);
uint32_t ZBDF_fn_ulChainUnscramble(uint32_t ulStored, uint32_t ulPrevious);
