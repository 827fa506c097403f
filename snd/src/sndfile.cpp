// snd/src/sndfile.cpp — data directories and file wrappers.
#include "sndfile.h"

#include "snderr.h"
#include "win32.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Keeps the sound directories in fixed static buffers and finds and reads sound files through
// Win32 calls. The first g_iDataDirectoryCount rows of the table are the live ones, and adding,
// removing and purging keep them free of gaps. Name resolution tries these rows in order and hands
// back a path, which the caller then opens itself. The loading functions need no handle from the
// caller: they open, seek, read and close within one call.
char g_szSoftDirectory[C_iSndPathLength];
// Each row holds up to 255 characters and a terminator. Rows at or beyond the count may still
// contain old text and must not be read.
char g_a_szDataDirectories[C_iSndMaxDataDirectories][C_iSndPathLength];
// Stays between 0 and C_iSndMaxDataDirectories; it is also the index of the next free row.
int g_iDataDirectoryCount = 0;

// Cuts the text to ulSize - 1 characters and terminates it; a null source gives an empty string.
// The "%s" format keeps a percent sign in a path from being read as a conversion.
void fn_vCopy(char* szTo, size_t ulSize, const char* szFrom)
{
    std::snprintf(szTo, ulSize, "%s", szFrom ? szFrom : "");
}

} // namespace

void SND_fn_vSetSoftDirectory(const char* szPath) { fn_vCopy(g_szSoftDirectory, sizeof g_szSoftDirectory, szPath); }
// Points into the static buffer: the caller must not free it, and the next set call changes the
// text behind it.
const char* SND_fn_szGetSoftDirectory() { return g_szSoftDirectory; }

void SND_fn_vAddDataDirectory(const char* szPath)
{
    // Tested before the limit, so adding a known directory again to a full list raises no error.
    if (SND_fn_bIsDataDirectory(szPath)) return;
    // With 16 rows in use, the next new directory is reported as error 8 and dropped; the list
    // stays as it was.
    if (g_iDataDirectoryCount == C_iSndMaxDataDirectories) {
        SND_fn_vDisplayError(E_uwSndDataMemory, "Too many SoundData directories");
        return;
    }
    fn_vCopy(g_a_szDataDirectories[g_iDataDirectoryCount++], C_iSndPathLength, szPath);
}

void SND_fn_vRemoveDataDirectory(const char* szPath)
{
    int32_t lIndex = SND_fn_iGetIdDataDirectory(szPath);
    if (lIndex < 0) return;
    // The last row fills the gap, which changes the search order: removing A from A, B, C leaves
    // C, B.
    --g_iDataDirectoryCount;
    // When the removed row is the last one, lowering the count is enough; memcpy must not be given
    // the same row as source and target.
    if (lIndex != g_iDataDirectoryCount)
        std::memcpy(g_a_szDataDirectories[lIndex], g_a_szDataDirectories[g_iDataDirectoryCount], C_iSndPathLength);
}

// The text stays in the rows, but with the count at 0 no lookup reaches it.
void SND_fn_vPurgeDataDirectory() { g_iDataDirectoryCount = 0; }

SndBool SND_fn_bGetOneDataDirectory(int32_t lIndex, char* szBuffer, int32_t lSize)
{
    // The size must be positive before it is cast to size_t, where a negative value would become
    // huge.
    if (lIndex < 0 || lIndex >= g_iDataDirectoryCount || !szBuffer || lSize <= 0) return 0;
    // A path longer than the buffer is cut, and the call still answers 1.
    fn_vCopy(szBuffer, static_cast<size_t>(lSize), g_a_szDataDirectories[lIndex]);
    return 1;
}

int32_t SND_fn_iGetNumberOfDataDirectory() { return g_iDataDirectoryCount; }

// Compares without regard to case, so "Data\" and "DATA\" are the same directory. The index holds
// only until the next removal or purge, since a removal can move another directory into that row.
int32_t SND_fn_iGetIdDataDirectory(const char* szPath)
{
    if (!szPath) return -1;
    for (int i = 0; i < g_iDataDirectoryCount; ++i)
        if (strcasecmp(g_a_szDataDirectories[i], szPath) == 0) return i;
    return -1;
}

SndBool SND_fn_bIsDataDirectory(const char* szPath) { return SND_fn_iGetIdDataDirectory(szPath) != -1; }

// szResult has no size parameter and must have room for C_iSndPathLength bytes.
void SND_fn_vResolveFileName(const char* szName, char* szResult)
{
    // The first match wins: a file in an earlier directory hides one of the same name in a later
    // directory.
    for (int i = 0; i < g_iDataDirectoryCount; ++i) {
        char szPath[C_iSndPathLength];
        // Nothing is put between the two parts, so a stored directory needs its trailing
        // separator: "Data\" and "a.wav" give "Data\a.wav", but "Data" gives "Dataa.wav".
        int iLength = std::snprintf(szPath, sizeof szPath, "%s%s", g_a_szDataDirectories[i], szName);
        if (iLength < 0 || iLength >= C_iSndPathLength) continue; // a cut path would name another file
        // Existence is tested by really opening the file, so one that exists but cannot be opened
        // for reading is passed over too.
        HANDLE hFile = SND_fn_hOpenFileReadSnd(szPath);
        if (hFile == INVALID_HANDLE_VALUE) continue;
        // Only the path is returned, so the test handle has to be closed here or it would leak.
        SND_fn_vCloseFileSnd(hFile);
        fn_vCopy(szResult, C_iSndPathLength, szPath);
        return;
    }
    // The fixed words take 42 characters, so the 64 extra bytes leave room for them around a name
    // of full path length.
    char szDetail[C_iSndPathLength + 64];
    std::snprintf(szDetail, sizeof szDetail, "File %s cannot be found in any DataDirectory", szName);
    SND_fn_vDisplayError(E_uwSndCannotOpenFile, szDetail);
    // The result is filled on failure as well, so the caller learns of a missing file from its own
    // open call, not from here.
    fn_vCopy(szResult, C_iSndPathLength, szName);
}

// The current directory belongs to the whole process, so this affects relative paths used anywhere
// in the program.
SndBool SND_fn_bSetCurrentDirectory(const char* szPath) { return SetCurrentDirectoryA(szPath) ? 1 : 0; }

SndBool SND_fn_bGetCurrentDirectory(char* szBuffer, int32_t lSize)
{
    if (!szBuffer || lSize <= 0) return 0;
    DWORD ulLength = GetCurrentDirectoryA(static_cast<DWORD>(lSize), szBuffer);
    // Windows returns the length without the terminator on success, but the needed size with it
    // when the buffer is too small. For a 6-character path, a 7-byte buffer gives 6 and succeeds;
    // a 6-byte buffer gives 7 and fails.
    return ulLength != 0 && ulLength < static_cast<DWORD>(lSize);
}

HANDLE SND_fn_hOpenFileReadSnd(const char* szName)
{
    // Others may read the file while it is open but not write to it, and a missing file is not
    // created. Failure is INVALID_HANDLE_VALUE, not null, so callers must test for that value.
    return CreateFileA(szName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The count comes before the buffer, the reverse of ReadFile. Near the end of the file fewer bytes
// than asked may be returned, and 0 stands for both a failed read and the end of the file.
uint32_t SND_fn_dwReadFileSnd(HANDLE hFile, uint32_t ulCount, void* p_vBuffer)
{
    DWORD ulRead = 0;
    if (!ReadFile(hFile, p_vBuffer, ulCount, &ulRead, nullptr)) return 0;
    return ulRead;
}

uint32_t SND_fn_dwWriteFileSnd(HANDLE hFile, uint32_t ulCount, const void* p_vBuffer)
{
    DWORD ulWritten = 0;
    if (!WriteFile(hFile, p_vBuffer, ulCount, &ulWritten, nullptr)) return 0;
    return ulWritten;
}

uint32_t SND_fn_dwSeekFileSnd(HANDLE hFile, int32_t lDistance, uint32_t ulMethod)
{
    // Returns the new position. With no high part given, the distance is a signed 32-bit value; a
    // failure gives 0xFFFFFFFF.
    return SetFilePointer(hFile, lDistance, nullptr, ulMethod);
}

void SND_fn_vCloseFileSnd(HANDLE hFile) { CloseHandle(hFile); }

// Only the low 32 bits of the size are returned, and 0xFFFFFFFF on failure.
uint32_t SND_fn_dwFileSndLength(HANDLE hFile) { return GetFileSize(hFile, nullptr); }

SndBool SND_fn_bLoadDataInMemAndSwap(void* p_vBuffer, uint32_t ulCount, const char* szName, uint32_t ulOffset,
                                     SndBool bSwap)
{
    HANDLE hFile = SND_fn_hOpenFileReadSnd(szName);
    if (hFile == INVALID_HANDLE_VALUE) return 0;
    // A successful seek from the start returns the offset itself, so any other value means the
    // position was not reached.
    bool bSought = SND_fn_dwSeekFileSnd(hFile, static_cast<int32_t>(ulOffset), FILE_BEGIN) == ulOffset;
    // A failed seek counts as zero bytes read, which lets the handle be closed on one common path.
    uint32_t ulRead = bSought ? SND_fn_dwReadFileSnd(hFile, ulCount, p_vBuffer) : 0;
    SND_fn_vCloseFileSnd(hFile);
    if (bSwap) {
        auto* p_ucBytes = static_cast<uint8_t*>(p_vBuffer);
        // Exchanges the bytes of each 16-bit unit: 1 2 3 4 5 becomes 2 1 4 3 5. The test on i + 1
        // leaves an odd last byte in place and does nothing for a count of 0.
        for (uint32_t i = 0; i + 1 < ulCount; i += 2) std::swap(p_ucBytes[i], p_ucBytes[i + 1]);
    }
    // A partial read is a failure, although the buffer has already been written to by then.
    return ulRead == ulCount;
}

SndBool SND_fn_bLoadDataInMem(void* p_vBuffer, uint32_t ulCount, const char* szName, uint32_t ulOffset)
{
    return SND_fn_bLoadDataInMemAndSwap(p_vBuffer, ulCount, szName, ulOffset, 0);
}

// There is nothing to set up for loading, so this succeeds at any time.
SndBool SND_fn_bInitDataLoadSnd() { return 1; }
