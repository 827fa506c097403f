// base/data/blockfile.cpp — block files.
#include "blockfile.h"
#include "data_internal.h"
#include "dataconst.h"
#include "datamem.h"
#include "datafile.h"
#include "datapath.h"
#include "fatal.h"
#include <algorithm>
#include <byteio.h>
#include <cstring>
#include "win32_file.h"
#include "win32_kernel.h"

// Stores a byte stream in fixed-size blocks of scrambled words, each closed by a checksum, with
// block 0 opening on a table of entry offsets. A writer fills Buffer, and each full block is
// scrambled and appended to an in-memory image; closing patches the header in that image and puts
// the file in place. A reader loads and checks one block at a time as bytes are asked for, or
// jumps to a marked entry. The chain word and header flag are globals shared by both directions,
// so work on two files must not be interleaved.
uint32_t g_ulZbdfChainWord = 0;
// Tells the block writer that Buffer holds block 0, whose leading words are XOR-ed with the key
// instead of chained. It is cleared whenever a new block is started.
bool g_bZbdfHeaderBlock = false;

namespace {

// The handle's reads: whole transfers or failure.
bool fn_bZbdfRead(HANDLE hFile, void* p_vData, uint32_t ulCount)
{
    DWORD ulDone = 0;
    // ReadFile succeeds with a smaller count at the end of a file, so the count is compared too
    // and a cut-off block fails.
    return ReadFile(hFile, p_vData, ulCount, &ulDone, nullptr) && ulDone == ulCount;
}
bool fn_bZbdfSeek(HANDLE hFile, int64_t llOffset, DWORD ulMethod)
{
    LONG lHigh = LONG(llOffset >> 32);
    // SetFilePointer may return INVALID_SET_FILE_POINTER as a valid low half of an offset. Only
    // the last error tells the two apart, so it is cleared first.
    SetLastError(NO_ERROR);
    DWORD ulLow = SetFilePointer(hFile, LONG(uint32_t(llOffset)), &lHigh, ulMethod);
    return !(ulLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}
constexpr DWORD k_ulSeekSet = FILE_BEGIN;

uint32_t fn_ulHeaderBytes(uint32_t ulEntryCount) { return 4 * ulEntryCount + 8; }

// The header (N + 2 words) must lie inside block 0's payload.
bool fn_bHeaderFits(uint64_t ullEntryCount, uint32_t ulBlockSize)
{
    // Computed in 64 bits so that a huge count from a damaged file cannot wrap and pass. With
    // 4096-byte blocks the limit is 1021 entries: 4 * 1021 + 8 = 4092, exactly the payload. The
    // smallest block, 16 bytes, has room for one entry.
    return ulBlockSize % 4 == 0 && ulBlockSize >= 16 && 4 * ullEntryCount + 8 <= uint64_t(ulBlockSize) - 4;
}

// Running out of memory is fatal even for a tolerant file, so callers use the result without a
// null test.
uint8_t* fn_p_ucZbdfAlloc(size_t ulSize)
{
    void* p_v = fn_p_vDataAlloc(ulSize);
    if (!p_v) fn_vLocalizedFatalError("MEMORY", "ALLOC", "ZBDF->Buffer");
    return static_cast<uint8_t*>(p_v);
}

// The last four bytes of a block are kept for the checksum and are not counted in ulBytesLeft.
void fn_vStartBlock(ZBDF* p_stFile)
{
    p_stFile->p_ucCursor = p_stFile->Buffer;
    p_stFile->ulBytesLeft = p_stFile->ulBlockSize - 4;
    g_bZbdfHeaderBlock = false;
}

// Scrambles Buffer in place, adds it to the image and starts the next block. The whole block goes
// out even when partly filled, so the image stays a multiple of the block size.
void ZBDF_fn_vWriteBlock(ZBDF* p_stFile)
{
    const uint32_t ulPayload = p_stFile->ulBlockSize / 4 - 1;
    const uint32_t ulHeaderWords = g_bZbdfHeaderBlock ? p_stFile->ulEntryCount + 2 : 0;
    uint8_t* p_uc = p_stFile->Buffer;
    uint32_t ulSum = 0;
    // The chain restarts at zero in each block, which lets a seek decode a block without the ones
    // before it.
    g_ulZbdfChainWord = 0;
    for (uint32_t j = 0; j < ulPayload; ++j) {
        const uint32_t ulWord = fn_ulGetU32(p_uc, 4 * j);
        // Header words touch neither the chain nor the sum, so the first word after the header is
        // chained from zero.
        if (j < ulHeaderWords) {
            fn_vPutU32(p_uc, 4 * j, ulWord ^ p_stFile->ulKey);
            continue;
        }
        const uint32_t ulStored = ZBDF_fn_ulChainScramble(ulWord, g_ulZbdfChainWord);
        ulSum += ulWord;
        // The chain follows the stored word, not the plain one, because that is what the reader
        // has at hand before decoding.
        g_ulZbdfChainWord = ulStored;
        fn_vPutU32(p_uc, 4 * j, ulStored);
    }
    fn_vPutU32(p_uc, 4 * ulPayload, ulSum);
    p_stFile->szImage.append(reinterpret_cast<const char*>(p_uc), p_stFile->ulBlockSize);
    // While writing, this is also the number of bytes in the image so far; closing takes the file
    // size from it.
    p_stFile->llBlockStart += p_stFile->ulBlockSize;
    fn_vStartBlock(p_stFile);
}

// Damage met while reading: fatal, or for a tolerant file remembered, the
// block emptied so what follows reads zeros.
void fn_vDamaged(ZBDF* p_stFile, const char* szKey)
{
    if (!p_stFile->bTolerant) fn_vLocalizedFatalError("BINARY", szKey, p_stFile->szPath);
    p_stFile->bFailed = true;
    std::memset(p_stFile->Buffer, 0, p_stFile->ulBlockSize);
    p_stFile->p_ucCursor = p_stFile->Buffer;
    p_stFile->ulBytesLeft = p_stFile->ulBlockSize - 4;
}

// Reads the block at the handle's position (file offset llStart).
void ZBDF_fn_vReadBlock(ZBDF* p_stFile, int64_t llStart)
{
    uint8_t* p_uc = p_stFile->Buffer;
    if (!fn_bZbdfRead(p_stFile->hFile, p_uc, p_stFile->ulBlockSize)) {
        // No block starts at -1, so a later seek cannot mistake the emptied buffer for a loaded
        // block.
        p_stFile->llBlockStart = -1;
        fn_vDamaged(p_stFile, "READBUF");
        return;
    }
    p_stFile->llBlockStart = llStart;
    g_bZbdfHeaderBlock = llStart == 0;
    const uint32_t ulPayload = p_stFile->ulBlockSize / 4 - 1;
    uint32_t ulHeaderWords = 0;
    if (g_bZbdfHeaderBlock) {
        // The entry count decides where the header ends: check it first.
        const uint32_t ulCount = fn_ulGetU32(p_uc, 4) ^ p_stFile->ulKey;
        if (ulCount < 1 || !fn_bHeaderFits(ulCount, p_stFile->ulBlockSize)) {
            fn_vDamaged(p_stFile, "READBUF");
            return;
        }
        ulHeaderWords = ulCount + 2;
    }
    uint32_t ulSum = 0;
    g_ulZbdfChainWord = 0;
    for (uint32_t j = 0; j < ulPayload; ++j) {
        const uint32_t ulStored = fn_ulGetU32(p_uc, 4 * j);
        if (j < ulHeaderWords) {
            fn_vPutU32(p_uc, 4 * j, ulStored ^ p_stFile->ulKey);
            continue;
        }
        // Decoding needs the previous word as stored, so ulStored is kept for the chain before the
        // buffer is overwritten with the plain word.
        const uint32_t ulWord = ZBDF_fn_ulChainUnscramble(ulStored, g_ulZbdfChainWord);
        ulSum += ulWord;
        g_ulZbdfChainWord = ulStored;
        fn_vPutU32(p_uc, 4 * j, ulWord);
    }
    if (ulSum != fn_ulGetU32(p_uc, 4 * ulPayload)) {
        fn_vDamaged(p_stFile, "CHEKSUM");
        return;
    }
    fn_vStartBlock(p_stFile);
}

// Moves through lCount payload bytes, copying them out when p_ucOut is set.
void fn_vReadThrough(uint8_t* p_ucOut, long lCount, ZBDF* p_stFile)
{
    while (lCount > 0) {
        if (p_stFile->bFailed) {
            // A damaged tolerant file: zeros, never stale bytes of the last block.
            if (p_ucOut) std::memset(p_ucOut, 0, size_t(lCount));
            return;
        }
        // The next block is loaded only when a byte of it is wanted, so reading exactly to the end
        // of the file does not run into a failed read. The handle already stands at that block
        // after the previous read.
        if (p_stFile->ulBytesLeft == 0) ZBDF_fn_vReadBlock(p_stFile, p_stFile->llBlockStart + p_stFile->ulBlockSize);
        // Goes round again so the rest of the request is zeroed. If 100 bytes are asked for, 40
        // are left and the next block is damaged, the caller gets 40 real bytes and 60 zeros.
        if (p_stFile->bFailed) continue;
        const uint32_t ulTake = uint32_t(std::min<long>(lCount, long(p_stFile->ulBytesLeft)));
        if (p_ucOut) {
            std::memcpy(p_ucOut, p_stFile->p_ucCursor, ulTake);
            p_ucOut += ulTake;
        }
        p_stFile->p_ucCursor += ulTake;
        p_stFile->ulBytesLeft -= ulTake;
        lCount -= long(ulTake);
    }
}

void fn_vReleaseZbdf(ZBDF* p_stFile)
{
    fn_vDataFree(p_stFile->Buffer);
    fn_vDataFree(p_stFile->p_ulEntries);
    p_stFile->Buffer = nullptr;
    p_stFile->p_ulEntries = nullptr;
    // A zeroed record has a null handle and a closed one INVALID_HANDLE_VALUE; neither may be
    // closed.
    if (p_stFile->hFile != INVALID_HANDLE_VALUE && p_stFile->hFile) CloseHandle(p_stFile->hFile);
    p_stFile->hFile = INVALID_HANDLE_VALUE;
}

// Overwrites the record without releasing anything, so a record still in use must be closed before
// it is opened again.
void fn_vResetZbdf(ZBDF* p_stFile, const char* szPath, uint32_t ulKey, uint32_t ulBlockSize)
{
    *p_stFile = {};
    std::snprintf(p_stFile->szPath, sizeof p_stFile->szPath, "%s", szPath ? szPath : "");
    p_stFile->hFile = INVALID_HANDLE_VALUE;
    p_stFile->ulKey = ulKey;
    p_stFile->ulBlockSize = ulBlockSize;
    // Entry 0 is the end of the header and is filled in at creation, so marking starts at 1.
    p_stFile->ulNextEntry = 1;
}

} // namespace

// Bits 16 and 17 of the previous stored word choose how the mask is made, bits 0 and 1 how it is
// applied. From a previous word of 0 the mask is 0x1357 and a zero word becomes 0xFFFFECA8. That
// selects forms 3 and 0 next, so a second zero word is stored as 0xFFFF907F.
uint32_t ZBDF_fn_ulChainScramble(uint32_t ulWord, uint32_t ulPrevious)
{
    uint32_t ulK;
    switch ((ulPrevious >> 16) & 3u) {
    case 0: ulK = ulPrevious + k_a_ulBlockChainConst[0]; break;
    case 1: ulK = k_a_ulBlockChainConst[1] - ulPrevious; break;
    case 2: ulK = 2 * ulPrevious + k_a_ulBlockChainConst[2]; break;
    default: ulK = k_a_ulBlockChainConst[3] - 2 * ulPrevious; break;
    }
    switch (ulPrevious & 3u) {
    case 0: return ~(ulWord ^ ulK);
    case 1: return ulWord ^ ulK;
    case 2: return ulWord ^ ~ulK;
    default: return ulWord ^ ulK ^ 0x0000FFFFu;
    }
}

uint32_t ZBDF_fn_ulChainUnscramble(uint32_t ulStored, uint32_t ulPrevious)
{
    // Each form is its own inverse for a given k.
    return ZBDF_fn_ulChainScramble(ulStored, ulPrevious);
}

bool ZBDF_fn_bCreate(const char* szPath, long lEntryCount, uint32_t ulKey, uint32_t ulBlockSize, long lPathType,
                     ZBDF* p_stFile)
{
    fn_vResetZbdf(p_stFile, szPath, ulKey, ulBlockSize);
    // A count below 1 becomes 1, since the header holds at least entry 0.
    const uint32_t ulCount = lEntryCount < 1 ? 1u : uint32_t(std::min<long>(lEntryCount, 0x3FFFFFFF));
    if (!fn_bHeaderFits(ulCount, ulBlockSize)) return false;
    // The file is put in place whole at close; its path is resolved now.
    fn_vBuildDataFilePath(szPath, p_stFile->szPath, sizeof p_stFile->szPath, lPathType);
    if (!p_stFile->szPath[0]) return false;
    p_stFile->ulEntryCount = ulCount;
    p_stFile->ucWrite = 1;
    p_stFile->Buffer = fn_p_ucZbdfAlloc(ulBlockSize);
    p_stFile->p_ulEntries = reinterpret_cast<uint32_t*>(fn_p_ucZbdfAlloc(sizeof(uint32_t) * ulCount));
    p_stFile->p_ulEntries[0] = fn_ulHeaderBytes(ulCount);
    fn_vStartBlock(p_stFile);
    // Must follow fn_vStartBlock, which clears the flag; otherwise the header would be chained and
    // could not be patched at close.
    g_bZbdfHeaderBlock = true;
    ByteWriter stHeader;
    // The file size is not known yet, so zero holds its place until close.
    stHeader.u32(0);
    stHeader.u32(ulCount);
    for (uint32_t i = 0; i < ulCount; ++i) stHeader.u32(p_stFile->p_ulEntries[i]);
    ZBDF_fn_vWrite(stHeader.buffer().data(), long(stHeader.pos()), p_stFile);
    return true;
}

bool ZBDF_fn_bOpen(const char* szPath, uint32_t ulKey, uint32_t ulBlockSize, long lPathType, ZBDF* p_stFile)
{
    // The record's tolerance is the caller's (ZBDF_fn_bTryOpen sets it); the
    // rest starts afresh.
    const bool bTolerant = p_stFile->bTolerant;
    // The reset wipes the whole record, hence the tolerance saved before it and put back after.
    fn_vResetZbdf(p_stFile, szPath, ulKey, ulBlockSize);
    p_stFile->bTolerant = bTolerant;
    if (!fn_bHeaderFits(1, ulBlockSize)) return false;
    p_stFile->hFile = fn_hOpenFileByKind(szPath, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, lPathType);
    if (p_stFile->hFile == INVALID_HANDLE_VALUE) {
        // Only a missing file is no file: a save must not take another's place.
        const DWORD ulError = GetLastError();
        if (ulError != ERROR_FILE_NOT_FOUND && ulError != ERROR_PATH_NOT_FOUND) {
            char szBuilt[sizeof p_stFile->szPath];
            fn_vBuildDataFilePath(szPath, szBuilt, sizeof szBuilt, lPathType);
            fn_vNoteUnreadableFile(szBuilt);
        }
        return false;
    }
    p_stFile->Buffer = fn_p_ucZbdfAlloc(ulBlockSize);
    ZBDF_fn_vReadBlock(p_stFile, 0);
    // Only a tolerant file gets here with damage. Its buffer and handle are still held, and
    // ZBDF_fn_bTryOpen releases them.
    if (p_stFile->bFailed) return false;
    uint8_t a_ucWords[8];
    // Reading the header as ordinary bytes leaves the cursor on the first data byte after it, at
    // offset 4 * N + 8.
    ZBDF_fn_vRead(a_ucWords, 8, p_stFile);
    // The block read removed the key, so it is put back: ulHeader is kept in its stored form and
    // ZBDF_fn_lSeekEntry undoes it again.
    p_stFile->ulHeader = fn_ulGetU32(a_ucWords, 0) ^ ulKey;
    p_stFile->ulEntryCount = fn_ulGetU32(a_ucWords, 4);    // checked by the block read
    p_stFile->p_ulEntries = reinterpret_cast<uint32_t*>(fn_p_ucZbdfAlloc(sizeof(uint32_t) * p_stFile->ulEntryCount));
    for (uint32_t i = 0; i < p_stFile->ulEntryCount; ++i) {
        ZBDF_fn_vRead(a_ucWords, 4, p_stFile);
        p_stFile->p_ulEntries[i] = fn_ulGetU32(a_ucWords, 0);
    }
    return true;
}

bool ZBDF_fn_bTryOpen(const char* szPath, uint32_t ulKey, uint32_t ulBlockSize, long lPathType, ZBDF* p_stFile)
{
    p_stFile->bTolerant = true;
    if (ZBDF_fn_bOpen(szPath, ulKey, ulBlockSize, lPathType, p_stFile) && !p_stFile->bFailed) return true;
    fn_vReleaseZbdf(p_stFile);
    // Set after the release so the record goes on reporting failure; with Buffer gone,
    // ZBDF_fn_bTryRead then delivers zeros.
    p_stFile->bFailed = true;
    return false;
}

bool ZBDF_fn_bTryRead(void* p_vDestination, long lCount, ZBDF* p_stFile)
{
    if (!p_stFile->bTolerant || !p_stFile->Buffer) {
        if (p_vDestination && lCount > 0) std::memset(p_vDestination, 0, size_t(lCount));
        return false;
    }
    fn_vReadThrough(static_cast<uint8_t*>(p_vDestination), lCount, p_stFile);
    return !p_stFile->bFailed;
}

void ZBDF_fn_vWrite(const void* p_vSource, long lCount, ZBDF* p_stFile)
{
    const uint8_t* p_ucIn = static_cast<const uint8_t*>(p_vSource);
    while (lCount > 0) {
        const uint32_t ulTake = uint32_t(std::min<long>(lCount, long(p_stFile->ulBytesLeft)));
        std::memcpy(p_stFile->p_ucCursor, p_ucIn, ulTake);
        p_stFile->p_ucCursor += ulTake;
        p_stFile->ulBytesLeft -= ulTake;
        p_ucIn += ulTake;
        lCount -= long(ulTake);
        // A full block is written at once, so between calls the cursor stands on a payload byte,
        // which ZBDF_fn_vMarkEntry relies on.
        if (p_stFile->ulBytesLeft == 0) ZBDF_fn_vWriteBlock(p_stFile);
    }
}

void ZBDF_fn_vRead(void* p_vDestination, long lCount, ZBDF* p_stFile)
{
    fn_vReadThrough(static_cast<uint8_t*>(p_vDestination), lCount, p_stFile);
}

// Skipped blocks are still read, decoded and checked, so damage in them is noticed. Movement is
// forward only, and a count of zero or less does nothing.
void ZBDF_fn_vSkip(long lCount, ZBDF* p_stFile) { fn_vReadThrough(nullptr, lCount, p_stFile); }

void ZBDF_fn_vClose(ZBDF* p_stFile)
{
    if (p_stFile->ucWrite && p_stFile->Buffer) {
        if (p_stFile->p_ucCursor != p_stFile->Buffer) ZBDF_fn_vWriteBlock(p_stFile);
        // Header words are only XOR-ed, outside the chain and the checksum,
        // so rewriting them keeps block 0 valid.
        const uint32_t ulCount = p_stFile->ulEntryCount;
        p_stFile->ulHeader = uint32_t(p_stFile->llBlockStart) ^ p_stFile->ulKey;
        // Entry 0 was kept plain until now, while marked entries got the key in
        // ZBDF_fn_vMarkEntry, so only this one is XOR-ed here.
        p_stFile->p_ulEntries[0] = fn_ulHeaderBytes(ulCount) ^ p_stFile->ulKey;
        auto* p_ucImage = reinterpret_cast<uint8_t*>(p_stFile->szImage.data());
        fn_vPutU32(p_ucImage, 0, p_stFile->ulHeader);
        for (uint32_t i = 0; i < ulCount; ++i) fn_vPutU32(p_ucImage, 8 + 4 * i, p_stFile->p_ulEntries[i]);
        p_stFile->bFailed = !fn_bReplaceGameFile(p_stFile->szPath, p_stFile->szImage.data(), p_stFile->szImage.size());
        p_stFile->szImage = std::string();
    }
    fn_vReleaseZbdf(p_stFile);
}

// Gives the next free entry the current write position. Calls when reading, or once the entries
// are used up, are ignored.
void ZBDF_fn_vMarkEntry(ZBDF* p_stFile)
{
    if (!p_stFile->ucWrite || p_stFile->ulNextEntry >= p_stFile->ulEntryCount) return;
    const uint32_t ulInBlock = uint32_t(p_stFile->p_ucCursor - p_stFile->Buffer);
    // Entry 0 already points at the first byte after the header.
    if (p_stFile->llBlockStart == 0 && ulInBlock == fn_ulHeaderBytes(p_stFile->ulEntryCount)) return;
    p_stFile->p_ulEntries[p_stFile->ulNextEntry++] = uint32_t(p_stFile->llBlockStart + ulInBlock) ^ p_stFile->ulKey;
}

long ZBDF_fn_lSeekEntry(long lEntry, ZBDF* p_stFile)
{
    if (p_stFile->ucWrite || lEntry < 1 || uint64_t(lEntry) >= p_stFile->ulEntryCount) return -1;
    const uint32_t ulOffset = p_stFile->p_ulEntries[lEntry];
    // Splits the offset into a block start and a position inside it: with 4096-byte blocks, 10000
    // becomes block start 8192 and position 1808.
    const uint32_t ulInBlock = ulOffset % p_stFile->ulBlockSize;
    const int64_t llStart = int64_t(ulOffset) - ulInBlock;
    // Never marked, or not a payload byte of the file: nothing to seek to.
    const uint32_t ulFileSize = p_stFile->ulHeader ^ p_stFile->ulKey;
    if (ulInBlock >= p_stFile->ulBlockSize - 4 || uint64_t(llStart) + p_stFile->ulBlockSize > ulFileSize ||
        (llStart != p_stFile->llBlockStart && !fn_bZbdfSeek(p_stFile->hFile, llStart, k_ulSeekSet))) {
        fn_vDamaged(p_stFile, "SEEK");
        return -1;
    }
    // An entry in the block already loaded needs no disk access, only a move of the cursor.
    if (llStart != p_stFile->llBlockStart) {
        ZBDF_fn_vReadBlock(p_stFile, llStart);
        if (p_stFile->bFailed) return -1;
    }
    p_stFile->p_ucCursor = p_stFile->Buffer + ulInBlock;
    p_stFile->ulBytesLeft = p_stFile->ulBlockSize - ulInBlock - 4;
    return long(ulOffset);
}

void ZBDF_fn_vCopyFromStream(FILE* p_stStream, long lCount, ZBDF* p_stFile)
{
    uint8_t* p_ucBlock = static_cast<uint8_t*>(fn_p_vDataAlloc(p_stFile->ulBlockSize));
    if (!p_ucBlock) fn_vLocalizedFatalError("BINARY", "ALLOBUF", p_stFile->szPath, lCount);
    while (lCount > 0) {
        const uint32_t ulStep = uint32_t(std::min<long>(lCount, long(p_stFile->ulBlockSize)));
        // A missing stream or one shorter than lCount is fatal; the copy buffer is freed first.
        if (!p_stStream || std::fread(p_ucBlock, 1, ulStep, p_stStream) != ulStep) {
            fn_vDataFree(p_ucBlock);
            fn_vLocalizedFatalError("BINARY", "READBUF", p_stFile->szPath);
        }
        ZBDF_fn_vWrite(p_ucBlock, long(ulStep), p_stFile);
        lCount -= long(ulStep);
    }
    fn_vDataFree(p_ucBlock);
}

// Stores a length byte and then the characters, cutting text after 255; null is stored as an empty
// string.
void ZBDF_fn_vWriteString(const char* szText, ZBDF* p_stFile)
{
    const size_t ulLength = std::min<size_t>(szText ? std::strlen(szText) : 0, 255);
    uint8_t a_ucStored[256];
    a_ucStored[0] = uint8_t(ulLength);
    uint8_t ucRunning = k_ucBlockStringStart;
    // The mask starts at k_ucBlockStringStart and drops by one per character: "AB" is stored as 2,
    // 0x41 ^ 0x5A = 0x1B, 0x42 ^ 0x59 = 0x1B.
    for (size_t i = 0; i < ulLength; ++i) a_ucStored[1 + i] = uint8_t(szText[i]) ^ ucRunning--;
    ZBDF_fn_vWrite(a_ucStored, long(1 + ulLength), p_stFile);
}

void ZBDF_fn_vReadString(char* szDestination, long lSize, ZBDF* p_stFile)
{
    uint8_t a_ucStored[256];
    ZBDF_fn_vRead(a_ucStored, 1, p_stFile);
    const size_t ulLength = a_ucStored[0];
    // The whole string is read even if little or none of it is kept, so the next read starts after
    // it.
    ZBDF_fn_vRead(a_ucStored + 1, long(ulLength), p_stFile);
    if (!szDestination || lSize <= 0) return;
    const size_t ulKeep = std::min<size_t>(ulLength, size_t(lSize - 1));
    uint8_t ucRunning = k_ucBlockStringStart;
    for (size_t i = 0; i < ulKeep; ++i) szDestination[i] = char(a_ucStored[1 + i] ^ ucRunning--);
    szDestination[ulKeep] = '\0';
}
