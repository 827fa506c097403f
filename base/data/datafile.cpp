// base/data/datafile.cpp — the data-file layer.
#include "datafile.h"
#include "data_internal.h"
#include "dataconst.h"
#include "datamem.h"
#include "fatal.h"
#include "win32_file.h"
#include "win32_module.h"
#include "paths.h"
#include <algorithm>
#include <byteio.h>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <vector>

// Reads and writes the game's scrambled data files, one at a time, through the single state
// g_stDataFile and its buffer. A file is found by its kind, first loose in the data directory and
// then packed in that folder's Data.Bin, or by name as a loose file. Reading decodes one buffer at
// a time; writing scrambles full buffers into memory, and closing replaces the file on disk in one
// go. The directory must be set before any open, and opening or creating a file closes the one
// before it.
const char* const g_a_szDataFileNames[k_lDataFileKindCount] = {
    "Graphic.Bin",     "Mecanic.Bin",      "Sound.Bin",       "ComonCfx.Bin",     "RTE.Bin",
    "ZON.Bin",         "Bal.Bin",          "BalRev.Bin",      "Ev.Bin",           "EvRev.Bin",
    "Gri.Bin",         "GriRev.Bin",       "Terrain.Bin",     "Cam.Bin",          "CamRev.Bin",
    "Traj.bin",        "RevTraj.bin",      "sh2Day.bin",      "sh2Night.bin",     "animodel.bin",
    "animoder.bin",    "animpos.bin",      "animposr.bin",    "amb.bin",          "env.bin",
    "envrev.bin",      "habille.bin",      "SmoothAng.bin",   "SprDay.bin",       "SprNight.bin",
    "PtcDay.bin",      "PtcNight.bin",     "loading.bin",     "hp.bin",           "chpday.bin",
    "chpnight.bin",    "modecam.bin",      "anitexprj.bin",   "anitexprjrev.bin", "envtexprj.bin",
    "envtexprjrev.bin", "trkinfo.bin",     "startintro.bin",  "sndev.bin",        "bez.bin",
    "comp.bin",        "pilot.bin",        "piloteasy.bin",   "pilotmedium.bin",  "pilothard.bin",
    "carinfo.bin",     "FFBCar.bin",       "FFBTrack.bin",    "upg.bin",          "anitexprja.bin",
    "anitexprjc.bin",  "memstats.bin",     "upgtexprj.bin",   "map3d.bin",        "records.bin",
    "ghost.bin",       "MenuEvt.bin",      "CptV3D.bin",      "CptTex.bin",       "CptRod.bin",
    "CptCam.bin",
};

// Identifiers by which Data.Bin lists its packed files. The index is the file kind, as in the name
// table, so both tables must keep the same order.
const uint32_t g_a_ulDataFileIds[k_lDataFileKindCount] = {
    0x00000000, 0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777,
    0x88888888, 0x99999999, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC, 0xDDDDDDDD, 0xEEEEEEEE, 0xFFFFFFFF,
    0x01010101, 0x02020202, 0x03030303, 0x04040404, 0x05050505, 0x06060606, 0x07070707, 0x08080808,
    0x09090909, 0x0A0A0A0A, 0x0B0B0B0B, 0x0C0C0C0C, 0x0D0D0D0D, 0x0E0E0E0E, 0x0F0F0F0F, 0x12121212,
    0x13131313, 0x14141414, 0x15151515, 0x16161616, 0x17171717, 0x18181818, 0x19191919, 0x1A1A1A1A,
    0x1B1B1B1B, 0x1C1C1C1C, 0x1D1D1D1D, 0x1E1E1E1E, 0x1F1F1F1F, 0x23232323, 0x1F1E1D1C, 0x1F1D1C1B,
    0x00000001, 0x00000002, 0x00000003, 0x00000004, 0x00000005, 0x00000006, 0x00000007, 0x00000008,
    0x00000056, 0x00000057, 0x00000058, 0x00000009, 0x00000010, 0x09898989, 0x09797979, 0x09696969,
    0x09595959, 0x09494949,
};

// ucMode decides which calls work: 0 is closed, 1 writing, 2 reading.
tdstDataFileState g_stDataFile = {};
// Depends on the key of the open file and is rebuilt at each open or create, before any byte is
// scrambled or decoded.
uint8_t g_a_ucScrambleTableB[1024];

namespace {

// Three 32-bit words on disk: identifier, an unused word and offset.
constexpr size_t k_ulArchiveEntrySize = 12;
// A failed save was shown to the player and no save has succeeded since.
bool s_bWriteFailureShown = false;
// Files that are there but could not be read (not "no such file"): a save
// never replaces them, and says so once for each.
std::vector<std::string> s_a_szUnreadable;
// Kept apart from the list above so that a refused save is explained once per path but refused
// each time.
std::vector<std::string> s_a_szUnreadableShown;
std::string s_szReadPath;                // the file being read
std::string s_szReadSource;              // where its bytes come from: itself or its folder's Data.Bin

bool fn_bListed(const std::vector<std::string>& a_sz, const std::string& sz)
{
    // Windows paths ignore case, so two spellings of one file must match.
    return std::any_of(a_sz.begin(), a_sz.end(), [&](const std::string& s) { return strcasecmp(s.c_str(), sz.c_str()) == 0; });
}

void fn_vNoteUnreadable(const std::string& szWindowsPath)
{
    if (!fn_bListed(s_a_szUnreadable, szWindowsPath)) s_a_szUnreadable.push_back(szWindowsPath);
}

} // namespace

void fn_vNoteUnreadableFile(const char* szWindowsPath)
{
    // Lets the block-file reader add to the same list, so its saves are held back by the same
    // rule.
    if (szWindowsPath && *szWindowsPath) fn_vNoteUnreadable(szWindowsPath);
}

namespace {

// An open that failed for another reason than a missing file.
FILE* fn_p_stNoteFailedOpen(FILE* p_stStream, const std::string& szWindowsPath)
{
    // A missing file is not noted, because a save may create it. errno must still be that of the
    // open, so nothing may come between the two.
    if (!p_stStream && errno != ENOENT) fn_vNoteUnreadable(szWindowsPath);
    if (p_stStream) {
        // The file opens again, so saves into it are allowed once more.
        std::erase_if(s_a_szUnreadable, [&](const std::string& s) { return strcasecmp(s.c_str(), szWindowsPath.c_str()) == 0; });
    }
    return p_stStream;
}

FILE* fn_p_stOpenGameFile(const std::string& szWindowsPath, const char* szMode)
{
    return w32_fopen(szWindowsPath.c_str(), szMode);
}

bool fn_bValidKind(long lKind) { return lKind >= 0 && lKind < k_lDataFileKindCount; }

// The buffer is allocated on first use and kept between files until fn_vClearDataFile.
bool fn_bEnsureBuffer()
{
    if (!g_stDataFile.p_ucBuffer)
        g_stDataFile.p_ucBuffer = static_cast<uint8_t*>(fn_p_vDataAlloc(k_lDataBufferSize));
    return g_stDataFile.p_ucBuffer != nullptr;
}

// Reads the next buffer of the open file; false when nothing more came.
bool fn_bRefillDataBuffer()
{
    // The scramble pattern restarts with each buffer, so reads must use the same k_lDataBufferSize
    // steps as the writer. Any other size would decode wrongly from the second buffer on.
    size_t ulRead = std::fread(g_stDataFile.p_ucBuffer, 1, k_lDataBufferSize, g_stDataFile.p_stStream);
    // Zero bytes may mean the end of the file or a read error; only the error marks the path as
    // unreadable.
    if (ulRead == 0 && std::ferror(g_stDataFile.p_stStream) && !s_szReadPath.empty()) fn_vNoteUnreadable(s_szReadPath);
    g_stDataFile.p_ucCursor = g_stDataFile.p_ucBuffer;
    g_stDataFile.p_ucEnd = g_stDataFile.p_ucBuffer + ulRead;
    if (ulRead == 0) return false;
    fn_vUnscrambleDataBuffer(g_stDataFile.p_ucBuffer, long(ulRead), g_stDataFile.ulKey);
    return true;
}

// Takes over the stream: it is closed here if no buffer can be had, and otherwise by
// fn_vCloseDataFile. A null stream gives false.
bool fn_bStartReading(FILE* p_stStream, uint32_t ulKey)
{
    if (!p_stStream) return false;
    if (!fn_bEnsureBuffer()) {
        std::fclose(p_stStream);
        return false;
    }
    std::memset(g_stDataFile.p_ucBuffer, 0, k_lDataBufferSize);
    g_stDataFile.p_stStream = p_stStream;
    g_stDataFile.ulKey = ulKey;
    g_stDataFile.ucMode = 2;
    // The result is not needed: an empty file still opens, and its first read reports the end.
    fn_bRefillDataBuffer();
    return true;
}

// The bytes gather in memory and replace the old file whole at close, so
// nothing ever truncates a player's file before the new one is written.
bool fn_bStartWriting(const std::string& szPath, uint32_t ulKey)
{
    if (!fn_bEnsureBuffer()) return false;
    std::memset(g_stDataFile.p_ucBuffer, 0, k_lDataBufferSize);
    // Writing uses no stream; a null one here and the path below are all that is known of the file
    // until close.
    g_stDataFile.p_stStream = nullptr;
    g_stDataFile.szWritePath = szPath;
    g_stDataFile.szWritten.clear();
    g_stDataFile.p_ucCursor = g_stDataFile.p_ucBuffer;
    g_stDataFile.p_ucEnd = g_stDataFile.p_ucBuffer;
    g_stDataFile.ulKey = ulKey;
    g_stDataFile.ucMode = 1;
    g_stDataFile.bWriteFailed = false;
    return true;
}

// Opens the packed file of a kind, positioned at its first byte, into
// *pp_stStream; false (and null) when the index does not list it, lists it as
// absent, or the archive cannot be opened.
bool fn_bOpenInDataArchive(long lKind, FILE** pp_stStream)
{
    *pp_stStream = nullptr;
    const tdstDataArchiveEntry* p_stFound = nullptr;
    for (int32_t i = 0; i < g_stDataFile.lArchiveCount; ++i) {
        if (g_stDataFile.p_stArchive[i].ulId == g_a_ulDataFileIds[lKind]) {
            p_stFound = &g_stDataFile.p_stArchive[i];
            break;                       // the first entry decides
        }
    }
    // Offset 0 means absent. The archive begins with its entry count, so no packed file can start
    // there.
    if (!p_stFound || p_stFound->ulOffset == 0) return false;
    std::string szArchive = std::string(g_stDataFile.szDirectory) + "Data.Bin";
    FILE* p_stStream = fn_p_stOpenGameFile(szArchive, "rb");
    if (!p_stStream) {
        fn_vShowGameBox(szArchive.c_str(), "Cannot open file", E_BOX_INFORMATION);
        return false;
    }
    // The offset counts from the start of the archive. The index gives no length, so the caller's
    // own format has to tell where the packed file ends.
    if (std::fseek(p_stStream, long(p_stFound->ulOffset), SEEK_SET) != 0) {
        std::fclose(p_stStream);
        return false;
    }
    *pp_stStream = p_stStream;
    return true;
}

// The two rotations undo each other: 0x81 turned left by two is 0x06, and 0x06 turned right by two
// is 0x81.
uint8_t fn_ucRotateLeft2(uint8_t uc) { return uint8_t((uc << 2) | (uc >> 6)); }
uint8_t fn_ucRotateRight2(uint8_t uc) { return uint8_t((uc >> 2) | (uc << 6)); }

// Makes one folder; true when it exists afterwards.
bool fn_bMakeOneDirectory(const std::string& szPath)
{
    // A folder that is already there counts as success, which lets fn_bCreateDirectoryPath walk
    // over existing parents.
    return CreateDirectoryA(szPath.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The system's text for the last error, captioned with the folder.
void fn_vShowDirectoryError(const std::string& szCaption)
{
    // Uses the thread's last error, so it has to be called straight after the failed folder
    // creation. If the system has no text, the box is empty.
    char szText[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), szText, sizeof szText, nullptr);
    fn_vShowGameBox(szText, szCaption.c_str(), E_BOX_INFORMATION);
}

} // namespace

// The buffer functions take the key as an argument but read this table too, so both must come from
// the same key.
void fn_vPrepareScrambleTable(uint32_t ulKey)
{
    const auto a_ucTable = fn_a_ucMakeScrambleTable(ulKey);
    std::copy(a_ucTable.begin(), a_ucTable.end(), g_a_ucScrambleTableB);
}

void fn_vScrambleDataBuffer(uint8_t* p_ucBuffer, long lCount, uint32_t ulKey)
{
    const uint8_t ucKeyByte = uint8_t(ulKey);
    for (long i = 0; i < lCount; ++i) {
        uint8_t uc = p_ucBuffer[i];
        // Key 0 is a plain complement that uses neither table.
        if (ulKey == 0) {
            p_ucBuffer[i] = uint8_t(~uc);
            continue;
        }
        // The counter picks both the table byte and the final step. With key 0xD5A50002 and i = 5
        // it is 0xD5A50007, giving table index 7 and, from its low two bits, form 3, a rotation to
        // the right.
        const uint32_t ulCounter = ulKey + uint32_t(i);
        const uint32_t ulIndex = ulCounter & 1023u;
        uc = uint8_t(uc ^ ucKeyByte);
        uc = uint8_t(uc + (g_a_ucScrambleTableA[ulIndex] ^ g_a_ucScrambleTableB[ulIndex]));
        switch (ulCounter & 3u) {
        case 0: uc = uint8_t(~uc); break;
        case 1: uc = fn_ucRotateLeft2(uc); break;
        case 2: uc = uint8_t(-uc); break;
        default: uc = fn_ucRotateRight2(uc); break;
        }
        p_ucBuffer[i] = uc;
    }
}

void fn_vUnscrambleDataBuffer(uint8_t* p_ucBuffer, long lCount, uint32_t ulKey)
{
    const uint8_t ucKeyByte = uint8_t(ulKey);
    for (long i = 0; i < lCount; ++i) {
        uint8_t uc = p_ucBuffer[i];
        if (ulKey == 0) {
            p_ucBuffer[i] = uint8_t(~uc);
            continue;
        }
        const uint32_t ulCounter = ulKey + uint32_t(i);
        const uint32_t ulIndex = ulCounter & 1023u;
        // Undoes the steps of fn_vScrambleDataBuffer in reverse order: final step, table sum, key
        // byte. Complement and negation are their own inverses; the rotations swap direction.
        switch (ulCounter & 3u) {
        case 0: uc = uint8_t(~uc); break;
        case 1: uc = fn_ucRotateRight2(uc); break;
        case 2: uc = uint8_t(-uc); break;
        default: uc = fn_ucRotateLeft2(uc); break;
        }
        uc = uint8_t(uc - (g_a_ucScrambleTableA[ulIndex] ^ g_a_ucScrambleTableB[ulIndex]));
        p_ucBuffer[i] = uint8_t(uc ^ ucKeyByte);
    }
}

void fn_vInitDataFiles()
{
    g_stDataFile.ucMode = 0;
    // A failed allocation is not reported here, since starting to read or write tries again.
    fn_bEnsureBuffer();
    if (g_stDataFile.p_ucBuffer) std::memset(g_stDataFile.p_ucBuffer, 0, k_lDataBufferSize);
}

void fn_vSetDataDirectory(const char* szDirectory)
{
    size_t ulLength = szDirectory ? std::strlen(szDirectory) : 0;
    bool bSlash = ulLength && szDirectory[ulLength - 1] == '\\';
    // Room is needed for the closing backslash, if one must be added, and for the NUL. A path that
    // is empty or too long makes the directory invalid, and opens and creates then fail.
    g_stDataFile.bDirectoryValid = ulLength > 0 && ulLength + (bSlash ? 0 : 1) < sizeof g_stDataFile.szDirectory;
    if (!g_stDataFile.bDirectoryValid) {
        g_stDataFile.szDirectory[0] = '\0';
        g_stDataFile.lArchiveCount = 0;
        return;
    }
    std::memcpy(g_stDataFile.szDirectory, szDirectory, ulLength);
    if (!bSlash) g_stDataFile.szDirectory[ulLength++] = '\\';
    g_stDataFile.szDirectory[ulLength] = '\0';
    // The index belongs to the folder's own Data.Bin, so it is read again with each change of
    // directory.
    fn_vLoadDataArchiveIndex();
}

void fn_vLoadDataArchiveIndex()
{
    // Cleared first and set again only at the very end, so any early return leaves an empty index
    // and not a half-read one.
    g_stDataFile.lArchiveCount = 0;
    FILE* p_stStream = fn_p_stOpenGameFile(std::string(g_stDataFile.szDirectory) + "Data.Bin", "rb");
    if (!p_stStream) return;
    uint8_t a_ucCount[4];
    long lSize = -1;
    if (std::fseek(p_stStream, 0, SEEK_END) == 0) lSize = std::ftell(p_stStream);
    std::rewind(p_stStream);
    if (lSize < 4 || std::fread(a_ucCount, 1, 4, p_stStream) != 4) {
        std::fclose(p_stStream);
        return;
    }
    // A count the archive cannot hold is a damaged archive: nothing is listed.
    const int32_t lCount = fn_lGetS32(a_ucCount, 0);
    // Each entry takes 12 bytes after the 4-byte count: an archive of 100 bytes can hold (100 - 4)
    // / 12 = 8 entries, so a count of 9 is refused.
    if (lCount <= 0 || uint64_t(lCount) > uint64_t(lSize - 4) / k_ulArchiveEntrySize) {
        std::fclose(p_stStream);
        return;
    }
    std::vector<uint8_t> a_ucIndex(size_t(lCount) * k_ulArchiveEntrySize);
    bool bRead = std::fread(a_ucIndex.data(), 1, a_ucIndex.size(), p_stStream) == a_ucIndex.size();
    std::fclose(p_stStream);
    if (!bRead) return;
    // The array only grows; a smaller index reuses it. The capacity is zeroed before allocating so
    // that a failure does not leave a size without memory.
    if (lCount > g_stDataFile.lArchiveCapacity) {
        fn_vDataFree(g_stDataFile.p_stArchive);
        g_stDataFile.lArchiveCapacity = 0;
        g_stDataFile.p_stArchive =
            static_cast<tdstDataArchiveEntry*>(fn_p_vDataAlloc(size_t(lCount) * sizeof(tdstDataArchiveEntry)));
        if (!g_stDataFile.p_stArchive) return;
        g_stDataFile.lArchiveCapacity = lCount;
    }
    ByteReader stReader(a_ucIndex);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstDataArchiveEntry& stEntry = g_stDataFile.p_stArchive[i];
        // The index is stored complemented, so a stored 0xFFFFFFFF gives offset 0, an absent file.
        stEntry.ulId = ~stReader.u32();
        stEntry.ulUnused = ~stReader.u32();
        stEntry.ulOffset = ~stReader.u32();
        // A packed file that starts beyond the archive is absent.
        if (stEntry.ulOffset > uint64_t(lSize)) stEntry.ulOffset = 0;
    }
    g_stDataFile.lArchiveCount = lCount;
}

bool fn_bOpenDataFile(long lKind, uint32_t ulKey)
{
    fn_vCloseDataFile();
    if (!fn_bValidKind(lKind) || !g_stDataFile.bDirectoryValid) return false;
    // Has to come before fn_bStartReading, which decodes the first buffer at once.
    fn_vPrepareScrambleTable(ulKey);
    s_szReadPath = std::string(g_stDataFile.szDirectory) + g_a_szDataFileNames[lKind];
    s_szReadSource = s_szReadPath;
    FILE* p_stStream = fn_p_stNoteFailedOpen(fn_p_stOpenGameFile(s_szReadPath, "rb"), s_szReadPath);
    // The archive is tried only when the loose file did not open, so a loose file overrides the
    // packed one. The source is changed so that a damage message names the archive.
    if (!p_stStream && fn_bOpenInDataArchive(lKind, &p_stStream))
        s_szReadSource = std::string(g_stDataFile.szDirectory) + "Data.Bin";
    return fn_bStartReading(p_stStream, ulKey);
}

bool fn_bOpenDataFileByName(const char* szName, uint32_t ulKey)
{
    fn_vCloseDataFile();
    if (!szName || !g_stDataFile.bDirectoryValid) return false;
    fn_vPrepareScrambleTable(ulKey);
    s_szReadPath = std::string(g_stDataFile.szDirectory) + szName;
    s_szReadSource = s_szReadPath;
    // Files opened by name have no identifier, so Data.Bin is not searched for them.
    return fn_bStartReading(fn_p_stNoteFailedOpen(fn_p_stOpenGameFile(s_szReadPath, "rb"), s_szReadPath), ulKey);
}

bool fn_bCreateDataFile(long lKind, uint32_t ulKey)
{
    fn_vCloseDataFile();
    if (!fn_bValidKind(lKind) || !g_stDataFile.bDirectoryValid) return false;
    fn_vPrepareScrambleTable(ulKey);
    // Only the folder is made now; the file itself appears at close.
    if (!fn_bCreateDirectoryPath(g_stDataFile.szDirectory)) return false;
    return fn_bStartWriting(std::string(g_stDataFile.szDirectory) + g_a_szDataFileNames[lKind], ulKey);
}

bool fn_bCreateDataFileByName(const char* szName, uint32_t ulKey)
{
    fn_vCloseDataFile();
    if (!szName || !g_stDataFile.bDirectoryValid) return false;
    fn_vPrepareScrambleTable(ulKey);
    std::string szPath = std::string(g_stDataFile.szDirectory) + szName;
    // The name may contain subfolders, so the folder is cut from the full path. A backslash is
    // sure to be found because the directory ends in one.
    std::string szFolder = szPath.substr(0, szPath.rfind('\\'));
    if (!fn_bCreateDirectoryPath(szFolder.c_str())) return false;
    return fn_bStartWriting(szPath, ulKey);
}

// Copies across buffer borders until lCount bytes are delivered. If the file ends early it returns
// false, and the destination holds the bytes read up to then.
bool fn_bReadDataFile(void* p_vDestination, long lCount)
{
    if (g_stDataFile.ucMode != 2) return false;
    uint8_t* p_ucOut = static_cast<uint8_t*>(p_vDestination);
    while (lCount > 0) {
        if (g_stDataFile.p_ucCursor == g_stDataFile.p_ucEnd && !fn_bRefillDataBuffer()) return false;
        long lTake = std::min(lCount, long(g_stDataFile.p_ucEnd - g_stDataFile.p_ucCursor));
        std::memcpy(p_ucOut, g_stDataFile.p_ucCursor, size_t(lTake));
        g_stDataFile.p_ucCursor += lTake;
        p_ucOut += lTake;
        lCount -= lTake;
    }
    return true;
}

// Reports a file whose content the caller rejects. The result is false in every case, so a caller
// can return it directly.
bool fn_bRefuseDataFile(const char* szWhy, const char* szInstead)
{
    fn_p_vDebugTrace(szWhy);
    if (!s_szReadSource.empty()) {
        std::string szWhat = "is damaged";
        // A packed file is named inside its archive.
        if (s_szReadSource != s_szReadPath) szWhat += " where it holds " + s_szReadPath.substr(s_szReadPath.rfind('\\') + 1);
        w32::fn_vSayFileOnce(s_szReadSource, szWhat + " (" + szWhy + "); " + szInstead);
    }
    return false;
}

// Reads a 4-byte length and then the characters. lSize counts characters without the NUL, so the
// destination needs lSize + 1 bytes. A failed read leaves an empty string or, if it fails while
// dropping the excess, the part kept.
bool fn_bReadDataString(char* szDestination, long lSize)
{
    if (!szDestination) return false;
    szDestination[0] = '\0';
    if (lSize < 0) lSize = 0;
    uint8_t a_ucLength[4];
    if (!fn_bReadDataFile(a_ucLength, 4)) return false;
    const uint32_t ulLength = fn_ulGetU32(a_ucLength, 0);
    const long lKeep = long(std::min<uint64_t>(ulLength, uint64_t(lSize)));
    bool bRead = fn_bReadDataFile(szDestination, lKeep);
    // Characters at odd positions are stored 128 lower, modulo 256: 'B' (0x42) at position 1 is
    // stored as 0xC2, and adding 128 gives 0x42 again.
    for (long i = 1; i < lKeep; i += 2) szDestination[i] = char(uint8_t(szDestination[i]) + 128);
    szDestination[bRead ? lKeep : 0] = '\0';
    // Drop the rest of a longer string so the next read starts after it.
    uint64_t ulLeft = ulLength - uint64_t(lKeep);
    uint8_t a_ucDrop[256];
    while (bRead && ulLeft > 0) {
        long lStep = long(std::min<uint64_t>(ulLeft, sizeof a_ucDrop));
        bRead = fn_bReadDataFile(a_ucDrop, lStep);
        ulLeft -= uint64_t(lStep);
    }
    return bRead;
}

// Scrambles what the buffer holds and appends it to the file in memory. The cursor is not moved
// back: the writer resets it afterwards, and a second flush without that would append the same
// bytes again, scrambled twice.
long fn_lFlushDataFile()
{
    if (g_stDataFile.ucMode != 1) return 0;
    long lCount = long(g_stDataFile.p_ucCursor - g_stDataFile.p_ucBuffer);
    fn_vScrambleDataBuffer(g_stDataFile.p_ucBuffer, lCount, g_stDataFile.ulKey);
    g_stDataFile.szWritten.append(reinterpret_cast<const char*>(g_stDataFile.p_ucBuffer), size_t(lCount));
    return lCount;
}

long fn_lWriteDataFile(const void* p_vSource, long lCount)
{
    if (g_stDataFile.ucMode != 1 || g_stDataFile.bWriteFailed || lCount < 0) return 0;
    const uint8_t* p_ucIn = static_cast<const uint8_t*>(p_vSource);
    long lLeft = lCount;
    while (lLeft > 0) {
        // A full buffer is flushed only when more bytes arrive, so buffers before the last are
        // exactly k_lDataBufferSize long, as the reader expects. The last one is flushed at close.
        if (g_stDataFile.p_ucCursor == g_stDataFile.p_ucBuffer + k_lDataBufferSize) {
            fn_lFlushDataFile();
            if (g_stDataFile.bWriteFailed) return 0;
            std::memset(g_stDataFile.p_ucBuffer, 0, k_lDataBufferSize);
            g_stDataFile.p_ucCursor = g_stDataFile.p_ucBuffer;
        }
        long lFree = long(g_stDataFile.p_ucBuffer + k_lDataBufferSize - g_stDataFile.p_ucCursor);
        long lTake = std::min(lFree, lLeft);
        std::memcpy(g_stDataFile.p_ucCursor, p_ucIn, size_t(lTake));
        g_stDataFile.p_ucCursor += lTake;
        p_ucIn += lTake;
        lLeft -= lTake;
    }
    return lCount;
}

// Builds the form that fn_bReadDataString reads: length in four bytes, then the text without a
// NUL. Null is stored as length 0.
std::string fn_szEncodeDataString(const char* szText)
{
    const size_t ulLength = szText ? std::strlen(szText) : 0;
    std::string szStored(4 + ulLength, '\0');
    fn_vPutU32(reinterpret_cast<uint8_t*>(szStored.data()), 0, uint32_t(ulLength));
    for (size_t i = 0; i < ulLength; ++i)
        szStored[4 + i] = char((i & 1) ? uint8_t(uint8_t(szText[i]) - 128) : uint8_t(szText[i]));
    return szStored;
}

bool fn_bWriteDataString(const char* szText)
{
    std::string szStored = fn_szEncodeDataString(szText);
    return fn_lWriteDataFile(szStored.data(), long(szStored.size())) == long(szStored.size());
}

// For a file being written, this is where it reaches the disk. bWriteFailed keeps the outcome
// after the call, until the next file is started for writing. Closing when nothing is open does
// nothing.
void fn_vCloseDataFile()
{
    if (g_stDataFile.ucMode == 1) {
        if (!g_stDataFile.bWriteFailed) {
            fn_lFlushDataFile();
            g_stDataFile.bWriteFailed = !fn_bReplaceGameFile(
                g_stDataFile.szWritePath.c_str(), g_stDataFile.szWritten.data(), g_stDataFile.szWritten.size());
        }
        g_stDataFile.szWritePath.clear();
        // Assigning a fresh string gives the memory back, which clear() need not do.
        g_stDataFile.szWritten = std::string();
        g_stDataFile.ucMode = 0;
        return;
    }
    if (g_stDataFile.ucMode == 0 || !g_stDataFile.p_stStream) {
        g_stDataFile.ucMode = 0;
        return;
    }
    std::fclose(g_stDataFile.p_stStream);
    g_stDataFile.p_stStream = nullptr;
    g_stDataFile.ucMode = 0;
}

bool fn_bReplaceGameFile(const char* szWindowsPath, const void* p_vData, size_t ulSize)
{
    // Refused before anything is touched: a file that exists but could not be read may still hold
    // the player's data. Block files pass through here at close too.
    if (szWindowsPath && fn_bListed(s_a_szUnreadable, szWindowsPath)) {
        if (!fn_bListed(s_a_szUnreadableShown, szWindowsPath)) {
            s_a_szUnreadableShown.push_back(szWindowsPath);
            const std::string szText = w32::fn_szFileToName(szWindowsPath) +
                                       " could not be read: Dashmoor keeps it as it is and does not save into it.";
            fn_vShowGameBox(szText.c_str(), "Dashmoor", E_BOX_INFORMATION);
        }
        return false;
    }
    std::string szHost;
    // The Windows path is turned into a host path for writing. A null path or one that cannot be
    // mapped is treated like a failed write.
    bool bOk = szWindowsPath && w32::fn_bMapWritePath(szWindowsPath, szHost);
    bOk = bOk && w32::fn_bReplaceFileContent(szHost, std::string(static_cast<const char*>(p_vData), ulSize));
    if (bOk) {
        // After one save has worked, the next failure is shown again.
        s_bWriteFailureShown = false;
        return true;
    }
    // One box for a full disk, not one per file the game tried to save.
    if (!s_bWriteFailureShown) {
        s_bWriteFailureShown = true;
        fn_vLocalizedErrorBox("BINARY", "WRITBUF", szWindowsPath ? szWindowsPath : "");
    }
    return false;
}

bool fn_bCreateDirectoryPath(const char* szPath)
{
    if (!szPath || !*szPath) return false;
    const std::string szWhole(szPath);
    // Covers the common cases at once: the folder exists, or just its last part is missing.
    if (fn_bMakeOneDirectory(szWhole)) return true;
    // Make the missing parents one by one, shortest first.
    for (size_t i = szWhole.find('\\', 1); i != std::string::npos; i = szWhole.find('\\', i + 1)) {
        const std::string szPrefix = szWhole.substr(0, i);
        if (!fn_bMakeOneDirectory(szPrefix)) {
            fn_vShowDirectoryError(szPrefix);
            return false;
        }
        if (fn_bMakeOneDirectory(szWhole)) return true;
    }
    fn_vShowDirectoryError(szWhole);
    return false;
}

void fn_vClearDataFile()
{
    // Must come first: closing may still flush the buffer freed below, and its save must still see
    // the list of unreadable files.
    fn_vCloseDataFile();
    s_bWriteFailureShown = false;
    s_a_szUnreadable.clear();
    s_a_szUnreadableShown.clear();
    s_szReadPath.clear();
    s_szReadSource.clear();
    fn_vDataFree(g_stDataFile.p_ucBuffer);
    fn_vDataFree(g_stDataFile.p_stArchive);
    // The directory is forgotten as well, so fn_vSetDataDirectory has to be called before files
    // can be opened again.
    g_stDataFile = {};
}
