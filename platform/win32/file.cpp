// Files and folders on Windows paths: handles over POSIX descriptors, the
// sharing rules Windows applies between handles of this process, folders,
// attributes, the current and the Windows directory, and fopen.
#include "win32_file.h"
#include "win32_comm.h"
#include "handles.h"
#include "module_internal.h"
#include "paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <sys/file.h>
#include <sys/random.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace w32 {

// Serves Win32 file and folder calls through POSIX ones: a Windows path is mapped to a host path,
// the system call is made, and its errno is turned into a Windows error code. CreateFileA wraps
// the descriptor in a kernel object and records its access and sharing in two maps under one
// mutex; later opens are checked against them, and reads, writes, seeks and size queries start
// from that object. Saves take another route: the content goes to a temporary file beside the
// target, is flushed, and is then renamed into place. Messages about files are printed once until
// DM_InitFiles or DM_ShutdownFiles clears the record.
DWORD fn_ulErrorFromErrno(int iErrno, const std::string& szHostPath)
{
    switch (iErrno) {
    case ENOENT: {
        // Windows tells a missing file from a missing folder on the way.
        std::string szParent = szHostPath;
        size_t ulSlash = szParent.find_last_of('/');
        // The folder is what precedes the last slash: "/a/b/c.sav" gives "/a/b". A bare name means
        // the current folder, and a file directly under the root needs "/" spelled out, since
        // cutting at position 0 would leave an empty path.
        szParent = ulSlash == std::string::npos ? "." : (ulSlash == 0 ? "/" : szParent.substr(0, ulSlash));
        struct stat st;
        // If the parent is there and is a folder, just the last name was missing; otherwise the
        // path broke earlier.
        return stat(szParent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBADF: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return 112L;  // ERROR_DISK_FULL
    default: return ERROR_INVALID_FUNCTION;
    }
}

// The folder test comes first, so a write-protected folder is still reported as a folder alone.
// For the rest only the owner's write bit counts: mode 0644 is normal, 0444 is read-only.
DWORD fn_ulAttributesFromMode(unsigned int ulMode)
{
    if (S_ISDIR(ulMode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (ulMode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

namespace {

// Open files of this process by identity, with the access each handle holds
// and the sharing it grants, so a second open is refused as on Windows.
struct tdstOpenEntry {
    DWORD ulAccess;
    DWORD ulShare;
};
// Guards both maps below, which must change together: each owner listed by identity has its entry
// in g_mOpenEntries.
std::mutex g_oShareMutex;
// Keyed by device and inode, so two paths or hard links to one file meet under the same key. The
// object pointers serve as identities and own nothing.
std::multimap<std::pair<dev_t, ino_t>, const void*> g_mOpenOwners;
std::map<const void*, tdstOpenEntry> g_mOpenEntries;

// An open file behind a handle. The descriptor and its sharing record end together, either when
// the handle is closed or when the last reference to the object goes, whichever is first.
struct tdstFileObject : tdstKernelObject {
    // Negative while nothing is open; fn_pFindFile then treats the handle as invalid.
    int iFd = -1;
    std::pair<dev_t, ino_t> stId{};

    // May run twice, from fn_vOnClose and again from the destructor; the negative iFd makes the
    // second call do nothing.
    void fn_vCloseFd()
    {
        if (iFd < 0) return;
        {
            // The record goes before the descriptor does: while the file is still open its inode
            // cannot be given to another file, so stId still means this one.
            std::lock_guard lock(g_oShareMutex);
            auto range = g_mOpenOwners.equal_range(stId);
            for (auto it = range.first; it != range.second; ++it) {
                // Several handles can share one identity, so the object itself is matched; erasing
                // by key would forget the sharing of the others. The loop must stop here, as the
                // erased iterator cannot be advanced.
                if (it->second == this) {
                    g_mOpenOwners.erase(it);
                    break;
                }
            }
            g_mOpenEntries.erase(this);
        }
        ::close(iFd);
        iFd = -1;
    }
    void fn_vOnClose() override { fn_vCloseFd(); }
    ~tdstFileObject() override { fn_vCloseFd(); }
};

// Whether a new handle with this access and sharing may join the others.
bool fn_bShareAllows(const std::pair<dev_t, ino_t>& stId, DWORD ulAccess, DWORD ulShare)
{
    auto range = g_mOpenOwners.equal_range(stId);
    for (auto it = range.first; it != range.second; ++it) {
        // The index operator would add an empty entry for an unknown owner, so this relies on the
        // two maps being in step.
        const tdstOpenEntry& o = g_mOpenEntries[it->second];
        if ((ulAccess & GENERIC_READ) && !(o.ulShare & FILE_SHARE_READ)) return false;
        if ((ulAccess & GENERIC_WRITE) && !(o.ulShare & FILE_SHARE_WRITE)) return false;
        if ((o.ulAccess & GENERIC_READ) && !(ulShare & FILE_SHARE_READ)) return false;
        if ((o.ulAccess & GENERIC_WRITE) && !(ulShare & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

// Sets ERROR_INVALID_HANDLE itself on failure, so callers just return their own failure value. The
// shared pointer keeps the object alive for the length of the call.
std::shared_ptr<tdstFileObject> fn_pFindFile(HANDLE hFile)
{
    auto p = fn_pFindObjectAs<tdstFileObject>(hFile);
    if (!p || p->iFd < 0) SetLastError(ERROR_INVALID_HANDLE);
    return p && p->iFd >= 0 ? p : nullptr;
}

// Windows' rule for the folder getters: the length without the NUL when
// it fits, else the size needed with it.
DWORD fn_ulCopyOut(const std::string& sz, LPSTR lpBuffer, DWORD ulSize)
{
    if (!lpBuffer || ulSize < sz.size() + 1) return static_cast<DWORD>(sz.size() + 1);
    std::memcpy(lpBuffer, sz.c_str(), sz.size() + 1);
    return static_cast<DWORD>(sz.size());
}

// Sets the last error on failure: a null path is a bad parameter, while an empty or unmappable one
// is a path not found. bWrite picks the place a change is written to instead of the place a read
// would find.
bool fn_bMapOrFail(LPCSTR lpPath, std::string& szHost, bool bWrite = false)
{
    if (!lpPath || !*lpPath) {
        SetLastError(lpPath ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!(bWrite ? fn_bMapWritePath(lpPath, szHost) : fn_bMapPath(lpPath, szHost))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace
} // namespace w32

using namespace w32;

// The order matters: map the path, bring the player's copy into being, open without truncating,
// check sharing, and only then truncate. An object owns the descriptor once sharing is granted;
// before that, failures close it by hand.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE)
{
    if (w32::fn_bIsCommName(lpFileName)) return w32::fn_hOpenComm(lpFileName);
    // The range test relies on the five dispositions being consecutive, from CREATE_NEW at 1 to
    // TRUNCATE_EXISTING at 5, so 0 and 6 are refused.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool bRead = dwDesiredAccess & GENERIC_READ;
    const bool bWrite = dwDesiredAccess & GENERIC_WRITE;
    if (dwCreationDisposition == TRUNCATE_EXISTING && !bWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // What may change a file takes the player's copy of it, made from the
    // install tree's when the open keeps the content.
    const bool bChanges = bWrite || dwCreationDisposition != OPEN_EXISTING;
    std::string szHost;
    if (!fn_bMapOrFail(lpFileName, szHost, bChanges)) return INVALID_HANDLE_VALUE;
    if (bChanges) {
        // The file a read of this name would find, which can differ from szHost, the place for
        // writing.
        std::string szSeen;
        fn_bMapPath(lpFileName, szSeen);
        // The exclusive create further down looks at szHost alone and would succeed beside a file
        // seen elsewhere, so that case is refused here.
        if (dwCreationDisposition == CREATE_NEW && szSeen != szHost && access(szSeen.c_str(), F_OK) == 0) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        // The other dispositions discard the old content or demand that there be none, so copying
        // it first would serve nothing.
        const bool bKeeps = dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == OPEN_ALWAYS;
        if (bKeeps && !fn_bCopyForWriting(szSeen, szHost)) {
            SetLastError(fn_ulErrorFromErrno(errno, szHost));
            return INVALID_HANDLE_VALUE;
        }
    }
    // An open asking for neither read nor write still needs a descriptor, and gets a read-only
    // one.
    const int iAccess = bWrite ? (bRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    const bool bMayCreate = dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != TRUNCATE_EXISTING;

    // Open what exists first: a file held without sharing must not be
    // truncated before the sharing check refuses the open.
    int iFd = -1;
    bool bExisted = false;
    // A second try covers a race: the file is missing at the plain open, somebody creates it, and
    // the exclusive create fails with EEXIST. The next round then opens it as an existing file.
    for (int iTry = 0; iTry < 2 && iFd < 0; ++iTry) {
        if (dwCreationDisposition != CREATE_NEW) {
            iFd = ::open(szHost.c_str(), iAccess | O_CLOEXEC);
            if (iFd >= 0) {
                bExisted = true;
                break;
            }
            if (errno != ENOENT || !bMayCreate) break;
        }
        // O_EXCL makes success here mean that this call made the file, which keeps bExisted
        // truthful for the truncation and the reported error.
        iFd = ::open(szHost.c_str(), iAccess | O_CLOEXEC | O_CREAT | O_EXCL, 0666);
        if (iFd >= 0 || errno != EEXIST || dwCreationDisposition == CREATE_NEW) break;
    }
    if (iFd < 0) {
        int iErr = errno;
        SetLastError(iErr == EEXIST ? ERROR_FILE_EXISTS : fn_ulErrorFromErrno(iErr, szHost));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // A folder can be opened read-only under POSIX, so it is turned away here, on the descriptor
    // and not by path, to be sure the file examined is the one opened.
    if (fstat(iFd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(iFd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto p_stFile = std::make_shared<tdstFileObject>();
    {
        // Check and registration share one lock; otherwise two threads could both pass the check
        // before either was recorded.
        std::lock_guard lock(g_oShareMutex);
        std::pair<dev_t, ino_t> stId{st.st_dev, st.st_ino};
        if (!fn_bShareAllows(stId, dwDesiredAccess, dwShareMode)) {
            ::close(iFd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        p_stFile->iFd = iFd;
        p_stFile->stId = stId;
        g_mOpenOwners.emplace(stId, p_stFile.get());
        g_mOpenEntries[p_stFile.get()] = {dwDesiredAccess, dwShareMode};
    }
    const bool bTruncate = bExisted && (dwCreationDisposition == CREATE_ALWAYS ||
                                        dwCreationDisposition == TRUNCATE_EXISTING);
    // A read-only descriptor cannot be truncated, so CREATE_ALWAYS without write access goes
    // through the path instead.
    if (bTruncate && (bWrite ? ftruncate(iFd, 0) : truncate(szHost.c_str(), 0)) != 0) {
        SetLastError(fn_ulErrorFromErrno(errno, szHost));
        return INVALID_HANDLE_VALUE;  // p_stFile closes the descriptor
    }
    HANDLE h = fn_hInsertObject(p_stFile);
    // Windows reports a file that was already there for these two.
    SetLastError(bExisted && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : NO_ERROR);
    return h;
}

namespace {

// ReadFile and WriteFile: the whole count unless the end of the file comes
// first (a read then succeeds with fewer bytes).
BOOL fn_bTransfer(HANDLE hFile, char* p_cBuffer, DWORD ulCount, LPDWORD lpDone, LPOVERLAPPED lpOverlapped,
                  bool bWrite)
{
    // Cleared first, so an early failure leaves the caller with a count of 0.
    if (lpDone) *lpDone = 0;
    auto p_stFile = fn_pFindFile(hFile);
    if (!p_stFile) return FALSE;
    if (!p_cBuffer && ulCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const int iFd = p_stFile->iFd;
    // Joins the two halves into one 64-bit offset: OffsetHigh 1 and Offset 16 give 4294967312.
    off_t lAt = lpOverlapped ? static_cast<off_t>((uint64_t(lpOverlapped->OffsetHigh) << 32) | lpOverlapped->Offset) : 0;
    DWORD ulDone = 0;
    BOOL bOk = TRUE;
    while (ulDone < ulCount) {
        char* p = p_cBuffer + ulDone;
        size_t ulLeft = ulCount - ulDone;
        ssize_t n = bWrite ? (lpOverlapped ? pwrite(iFd, p, ulLeft, lAt + ulDone) : ::write(iFd, p, ulLeft))
                           : (lpOverlapped ? pread(iFd, p, ulLeft, lAt + ulDone) : ::read(iFd, p, ulLeft));
        // A signal cut the call short before any byte moved, so the same piece is tried again.
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress is reported as a full disk; retrying it could loop
        // forever.
        if (n < 0 || (n == 0 && bWrite)) {
            SetLastError(n < 0 ? fn_ulErrorFromErrno(errno, "") : 112L);  // ERROR_DISK_FULL
            bOk = FALSE;
            break;
        }
        // End of the file: asking for 100 bytes with 40 left returns TRUE and a count of 40.
        if (n == 0) break;
        ulDone += static_cast<DWORD>(n);
    }
    // Stored after a failure as well, so the caller learns how much was moved before it.
    if (lpDone) *lpDone = ulDone;
    if (lpOverlapped) lpOverlapped->InternalHigh = ulDone;
    return bOk;
}

} // namespace

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped)
{
    return fn_bTransfer(hFile, static_cast<char*>(lpBuffer), nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped,
                        false);
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped)
{
    // Only written from, never into.
    return fn_bTransfer(hFile, static_cast<char*>(const_cast<void*>(lpBuffer)), nNumberOfBytesToWrite,
                        lpNumberOfBytesWritten, lpOverlapped, true);
}

// Works out the target position itself before moving anything, so a refused move leaves the file
// position where it was. A target beyond the end of the file is accepted.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod)
{
    auto p_stFile = fn_pFindFile(hFile);
    if (!p_stFile) return INVALID_SET_FILE_POINTER;
    // Without the high part the distance is a signed 32-bit value.
    int64_t llMove = lpDistanceToMoveHigh
                         ? static_cast<int64_t>((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) |
                                                uint32_t(lDistanceToMove))
                         : int64_t(lDistanceToMove);
    int iWhence = dwMoveMethod == FILE_BEGIN ? SEEK_SET : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                : dwMoveMethod == FILE_END   ? SEEK_END : -1;
    if (iWhence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t lBase = 0;
    // A seek of 0 from the current position moves nothing and just reports where the file stands.
    if (iWhence == SEEK_CUR) lBase = lseek(p_stFile->iFd, 0, SEEK_CUR);
    if (iWhence == SEEK_END) {
        struct stat st;
        lBase = fstat(p_stFile->iFd, &st) == 0 ? st.st_size : -1;
    }
    if (lBase < 0 || lBase + llMove < 0) {
        SetLastError(lBase < 0 ? fn_ulErrorFromErrno(errno, "") : ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t llNew = lBase + llMove;
    // Without a high part the largest position accepted is 0xFFFFFFFE, since 0xFFFFFFFF is the
    // failure value itself.
    if (!lpDistanceToMoveHigh && llNew > 0xFFFFFFFELL) {
        SetLastError(ERROR_INVALID_PARAMETER);  // cannot be told apart from failure
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(p_stFile->iFd, static_cast<off_t>(llNew), SEEK_SET) < 0) {
        SetLastError(fn_ulErrorFromErrno(errno, ""));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(uint64_t(llNew) >> 32);
    // With a high part the low half may rightly be 0xFFFFFFFF, as at position 0x1FFFFFFFF. The
    // cleared error is how a caller tells that from a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(uint64_t(llNew) & 0xFFFFFFFFu);
}

// A size of 5368709120 bytes comes back as 1073741824 with 1 in the high part. A caller passing
// null for the high part gets the low half alone.
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    auto p_stFile = fn_pFindFile(hFile);
    struct stat st;
    if (!p_stFile || fstat(p_stFile->iFd, &st) != 0) {
        // An unknown handle already has its error set by fn_pFindFile; only a failed fstat needs
        // one here.
        if (p_stFile) SetLastError(fn_ulErrorFromErrno(errno, ""));
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(uint64_t(st.st_size) >> 32);
    // Lets a size whose low half equals INVALID_FILE_SIZE be told from a failure.
    SetLastError(NO_ERROR);
    return static_cast<DWORD>(uint64_t(st.st_size) & 0xFFFFFFFFu);
}

BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES)
{
    std::string szHost;
    if (!fn_bMapOrFail(lpPathName, szHost, true)) return FALSE;
    while (szHost.size() > 1 && szHost.back() == '/') szHost.pop_back();
    if (mkdir(szHost.c_str(), 0777) != 0) {
        // A taken name has its own code for folders, unlike the ERROR_FILE_EXISTS that the general
        // mapping gives.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : fn_ulErrorFromErrno(errno, szHost));
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    std::string szHost, szSeen;
    if (!fn_bMapOrFail(lpFileName, szHost, true)) return FALSE;
    fn_bMapPath(lpFileName, szSeen);
    struct stat st;
    // lstat looks at the name itself, so a link to a folder counts as a link and may be unlinked.
    if (lstat(szHost.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(szHost.c_str()) != 0) {
        // Only the player's copy goes: the install tree's stays.
        const bool bInstallOnly = errno == ENOENT && szSeen != szHost && access(szSeen.c_str(), F_OK) == 0;
        SetLastError(bInstallOnly ? ERROR_ACCESS_DENIED : fn_ulErrorFromErrno(errno, szHost));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    std::string szHost;
    if (!fn_bMapOrFail(lpFileName, szHost)) return INVALID_FILE_ATTRIBUTES;
    struct stat st;
    if (stat(szHost.c_str(), &st) != 0) {
        // Taken before the built-in check, which could change errno. A built-in system file counts
        // as present and normal even with nothing on disk.
        const DWORD ulError = fn_ulErrorFromErrno(errno, szHost);
        if (fn_bIsSystemBuiltin(lpFileName)) return FILE_ATTRIBUTE_NORMAL;
        SetLastError(ulError);
        return INVALID_FILE_ATTRIBUTES;
    }
    return fn_ulAttributesFromMode(st.st_mode);
}

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    std::vector<char> a_cBuf(4096);
    // getcwd reports ERANGE when the buffer is too small, so it doubles from 4096 to 8192 and on;
    // other errors end the call with 0.
    while (!getcwd(a_cBuf.data(), a_cBuf.size())) {
        if (errno != ERANGE) {
            SetLastError(fn_ulErrorFromErrno(errno, "."));
            return 0;
        }
        a_cBuf.resize(a_cBuf.size() * 2);
    }
    return fn_ulCopyOut(fn_szToWindowsPath(a_cBuf.data()), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName)
{
    std::string szHost;
    // Resolved with fn_bMapInstallPath, unlike the file calls here, which use fn_bMapPath or
    // fn_bMapWritePath. The null test must stay first, since the later tests read the string.
    if (!lpPathName || !*lpPathName || !fn_bMapInstallPath(lpPathName, szHost)) {
        SetLastError(lpPathName ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (chdir(szHost.c_str()) != 0) {
        // The path exists but names something other than a folder, for which Windows has a
        // separate code.
        SetLastError(errno == ENOTDIR ? ERROR_DIRECTORY : fn_ulErrorFromErrno(errno, szHost));
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return fn_ulCopyOut(fn_szToWindowsPath(fn_szGetMachineFolder()), lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize)
{
    return GetWindowsDirectoryA(lpBuffer, uSize);
}

namespace {

// A save's file before its rename: ".dmsave-<pid>-<random>" beside the
// target, short whatever the target's name, so any name that fits can be
// saved.
constexpr char k_szTempPrefix[] = ".dmsave-";

// The result is never empty, so it can be opened as it stands: "a.sav" gives ".", "/a.sav" gives
// "/", and "/s/a.sav" gives "/s".
std::string fn_szFolderOf(const std::string& szPath)
{
    const size_t ulSlash = szPath.rfind('/');
    return ulSlash == std::string::npos ? "." : ulSlash == 0 ? "/" : szPath.substr(0, ulSlash);
}

// The process id a leftover's name carries: ".dmsave-<pid>-..." or, from
// older saves, "<target>.new<pid>"; 0 when the name is neither.
long fn_lLeftoverOwner(const char* szName, const std::string& szTargetName)
{
    const char* p = nullptr;
    char cAfter = '-';
    if (std::strncmp(szName, k_szTempPrefix, sizeof k_szTempPrefix - 1) == 0) {
        p = szName + sizeof k_szTempPrefix - 1;
    } else if (std::strncmp(szName, szTargetName.c_str(), szTargetName.size()) == 0 &&
               std::strncmp(szName + szTargetName.size(), ".new", 4) == 0) {
        p = szName + szTargetName.size() + 4;
        cAfter = '\0';
    }
    // strtol would also take blanks, a sign or leading zeros; demanding a first digit from 1 to 9
    // keeps such names from passing as leftovers.
    if (!p || *p < '1' || *p > '9') return 0;
    char* szEnd = nullptr;
    const long lPid = std::strtol(p, &szEnd, 10);
    // The number must end where the pattern says: for the target "game.sav", "game.sav.new4321"
    // gives 4321 but "game.sav.new4321x" gives 0, so a file that merely looks similar is not
    // removed.
    return *szEnd == cAfter ? lPid : 0;
}

// Removes what saves of processes no longer running left in the folder (a
// save killed between its file and its rename).
void fn_vSweepLeftovers(const std::string& szFolder, const std::string& szTargetName)
{
    DIR* p_stDir = opendir(szFolder.c_str());
    if (!p_stDir) return;
    while (dirent* p_stEntry = readdir(p_stDir)) {
        const long lPid = fn_lLeftoverOwner(p_stEntry->d_name, szTargetName);
        // Skips names that are not leftovers, and this process's own files, which another thread
        // may still be writing.
        if (lPid <= 0 || lPid == long(getpid())) continue;
        // Signal 0 delivers nothing and just tests for the process. A refusal for lack of
        // permission still means it is running, so only ESRCH lets the file be removed.
        if (kill(pid_t(lPid), 0) == 0 || errno != ESRCH) continue;  // its save may be under way
        struct stat st;
        // The entry itself is examined, not what a link points to; a link is removed as a link and
        // its target stays.
        if (fstatat(dirfd(p_stDir), p_stEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) unlinkat(dirfd(p_stDir), p_stEntry->d_name, 0);
    }
    closedir(p_stDir);
}

// A new file of its own beside the target: made exclusively, never through
// a link, under a name nobody can guess; another name on a clash.
int fn_iCreateTempFile(const std::string& szFolder, std::string& szTemp)
{
    static constexpr char k_szLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int iTry = 0; iTry < 100; ++iTry) {
        unsigned char a_ucRandom[8];
        if (getrandom(a_ucRandom, sizeof a_ucRandom, 0) != ssize_t(sizeof a_ucRandom)) return -1;
        std::string szName = k_szTempPrefix + std::to_string(getpid()) + "-";
        // Each random byte picks one of 36 characters, the terminating NUL left out: 200 leaves 20
        // and gives "u".
        for (unsigned char uc : a_ucRandom) szName += k_szLetters[uc % (sizeof k_szLetters - 1)];
        szTemp = szFolder + "/" + szName;
        const int iFd = ::open(szTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (iFd >= 0 || errno != EEXIST) return iFd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

// Takes an exclusive lock on the folder holding the file and waits for it, retrying when a signal
// interrupts. The lock is advisory, so it holds back only those who also take it. If the folder
// cannot be opened, m_iFd stays negative and nothing is locked.
w32::tdstFolderLock::tdstFolderLock(const std::string& szHostPath)
{
    m_iFd = ::open(fn_szFolderOf(szHostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_iFd >= 0) {
        while (flock(m_iFd, LOCK_EX) != 0 && errno == EINTR) {}
    }
}

// Closing the descriptor releases the lock with it.
w32::tdstFolderLock::~tdstFolderLock()
{
    if (m_iFd >= 0) ::close(m_iFd);
}

namespace {

// The files named this run (host paths), each said once.
std::mutex g_oSaidMutex;
// Guarded by g_oSaidMutex; holds the keys fn_vSayOnce was given, which need not be bare paths.
std::vector<std::string> g_a_szSaid;

} // namespace

// Gives one absolute spelling, so that a file reached by different relative forms is recognised as
// the same: in "/home/game", "./save/a.ini" becomes "/home/game/save/a.ini". A path that cannot be
// mapped is used as given.
std::string w32::fn_szFileToName(const std::string& szFile)
{
    std::string szHost;
    if (!w32::fn_bMapPath(szFile.c_str(), szHost) || szHost.empty()) szHost = szFile;
    if (szHost.empty()) return szHost;
    while (szHost.rfind("./", 0) == 0) szHost.erase(0, 2);
    if (szHost[0] != '/') {
        char szCurrent[PATH_MAX];
        if (getcwd(szCurrent, sizeof szCurrent)) szHost = std::string(szCurrent) + "/" + szHost;
    }
    return szHost;
}

namespace {

// Says szLine once per run for szOnce.
void fn_vSayOnce(const std::string& szOnce, const std::string& szLine)
{
    std::lock_guard<std::mutex> oLock(g_oSaidMutex);
    if (std::find(g_a_szSaid.begin(), g_a_szSaid.end(), szOnce) != g_a_szSaid.end()) return;
    g_a_szSaid.push_back(szOnce);
    std::fprintf(stderr, "%s\n", szLine.c_str());
}

} // namespace

void w32::fn_vSayFileOnce(const std::string& szFile, const std::string& szWhat)
{
    if (szFile.empty()) return;
    const std::string szName = fn_szFileToName(szFile);
    // The key is the file name alone, so a later message about the same file is dropped even if
    // its wording differs.
    fn_vSayOnce(szName, szName + ": " + szWhat);
}

// Each value once: a file with several bad values names each, with what the
// game takes for it.
void w32::fn_vSayIniValueOnce(const char* szFileName, const char* szSection, const char* szKey, const char* szValue,
                              const std::string& szWhat)
{
    std::string szHost;
    if (!szFileName || !fn_bResolveProfilePath(szFileName, szHost)) return;
    const std::string szName = fn_szFileToName(szHost);
    const std::string szEntry = std::string("[") + (szSection ? szSection : "") + "] " + (szKey ? szKey : "");
    // The key joins file, section and key but not the value: two bad keys in one file are both
    // named, while a second bad value for the same key is not.
    fn_vSayOnce(szName + "\n" + szEntry, szName + ": " + szEntry + "=" + (szValue ? szValue : "") + " " + szWhat);
}

void DM_InitFiles()
{
    {
        // The lock ends with this block, before fn_vFixPlayerFolders runs, since the mutex is not
        // recursive and printing a message takes it too.
        std::lock_guard<std::mutex> oLock(g_oSaidMutex);
        g_a_szSaid.clear();
    }
    w32::fn_vFixPlayerFolders();
}

void DM_ShutdownFiles()
{
    w32::fn_vUnfixPlayerFolders();
    std::lock_guard<std::mutex> oLock(g_oSaidMutex);
    g_a_szSaid.clear();
}

// Returns 0 or an errno value, never 0 for a failure. The content is complete or empty: what was
// read before an error is thrown away, so half a file cannot be taken for a whole one.
int w32::fn_iReadWholeFile(const std::string& szHostPath, std::string& szContent)
{
    szContent.clear();
    const int iFd = ::open(szHostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (iFd < 0) return errno ? errno : EIO;
    char a_cChunk[16384];
    int iError = 0;
    for (;;) {
        const ssize_t n = ::read(iFd, a_cChunk, sizeof a_cChunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            iError = errno ? errno : EIO;
            break;
        }
        if (n == 0) break;
        szContent.append(a_cChunk, size_t(n));
    }
    ::close(iFd);
    if (iError) szContent.clear();
    return iError;
}

// Gives the writing place its first copy of the file. A copy already there is left alone, as it
// may hold the player's changes, and a missing source counts as success because there is nothing
// to copy. On failure errno holds the reason.
bool w32::fn_bCopyForWriting(const std::string& szFromHost, const std::string& szToHost)
{
    if (szFromHost == szToHost || access(szToHost.c_str(), F_OK) == 0) return true;
    std::string szContent;
    const int iError = fn_iReadWholeFile(szFromHost, szContent);
    if (iError == ENOENT) return true;
    if (iError) {
        errno = iError;
        return false;
    }
    return fn_bReplaceFileContent(szToHost, szContent);
}

namespace {

// The content in a new file of its own in the folder, on disk before it is
// given a name: its name in szTemp. false with errno, nothing left behind.
bool fn_bWriteTempFile(const std::string& szFolder, const std::string& szContent, const struct stat* p_stMode,
                       std::string& szTemp)
{
    const int iFd = fn_iCreateTempFile(szFolder, szTemp);
    if (iFd < 0) return false;
    bool bOk = true;
    size_t ulDone = 0;
    while (bOk && ulDone < szContent.size()) {
        ssize_t n = ::write(iFd, szContent.data() + ulDone, szContent.size() - ulDone);
        if (n < 0 && errno == EINTR) continue;
        // A write of no bytes counts as a failure as well, with EIO standing in below if errno was
        // never set.
        if (n <= 0) bOk = false;
        else ulDone += size_t(n);
    }
    // Carries over the permission bits of the file being replaced and drops the file type: 0100640
    // becomes 0640. Without an earlier file the process's umask decides.
    if (bOk && p_stMode) fchmod(iFd, p_stMode->st_mode & 07777);
    // The data must reach the disk before the rename; otherwise a power cut could leave the final
    // name on an incomplete file.
    if (bOk && fsync(iFd) != 0) bOk = false;
    // Kept now because close and unlink may change errno. A failing close also counts, since some
    // file systems report write errors only then.
    int iErr = errno;
    if (::close(iFd) != 0 && bOk) {
        bOk = false;
        iErr = errno;
    }
    if (!bOk) {
        unlink(szTemp.c_str());
        errno = iErr ? iErr : EIO;
    }
    return bOk;
}

// A new name lives in the folder: until the folder is on disk a power cut
// may bring back the old name or none.
void fn_vSyncFolder(const std::string& szFolder)
{
    const int iDir = ::open(szFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (iDir >= 0) {
        fsync(iDir);
        ::close(iDir);
    }
}

} // namespace

// The old file stays whole until the rename swaps the new one in at a single step, so a reader
// finds either the old content or the new. A false return leaves the target as it was, with the
// reason in errno.
bool w32::fn_bReplaceFileContent(const std::string& szHostPath, const std::string& szContent)
{
    // Only a missing file starts afresh: one that is there but cannot be
    // read keeps what it holds. A link at the file's own name is not the
    // player's file: whoever could plant it would choose what a save
    // overwrites.
    struct stat st;
    const bool bHadFile = lstat(szHostPath.c_str(), &st) == 0;
    if (!bHadFile && errno != ENOENT) return false;
    if (bHadFile && S_ISLNK(st.st_mode)) {
        fn_vSayFileOnce(szHostPath, "is a symbolic link: the game does not save through it, and leaves it as it is");
        errno = ELOOP;
        return false;
    }
    if (bHadFile && S_ISREG(st.st_mode)) {
        // Opened just to prove that it can be read; O_NOFOLLOW refuses a link put there since the
        // lstat.
        const int iCheck = ::open(szHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (iCheck < 0) return false;
        ::close(iCheck);
    }
    const std::string szFolder = fn_szFolderOf(szHostPath);
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as the
    // name.
    fn_vSweepLeftovers(szFolder, szHostPath.substr(szHostPath.rfind('/') + 1));
    std::string szTemp;
    if (!fn_bWriteTempFile(szFolder, szContent, bHadFile ? &st : nullptr, szTemp)) return false;
    if (rename(szTemp.c_str(), szHostPath.c_str()) != 0) {
        const int iErr = errno;
        unlink(szTemp.c_str());
        errno = iErr;
        return false;
    }
    fn_vSyncFolder(szFolder);
    return true;
}

// Like fn_bReplaceFileContent, but an existing target makes it fail with EEXIST and stays
// untouched. The content is complete on disk before the name appears.
bool w32::fn_bCreateFileContent(const std::string& szHostPath, const std::string& szContent)
{
    const std::string szFolder = fn_szFolderOf(szHostPath);
    fn_vSweepLeftovers(szFolder, szHostPath.substr(szHostPath.rfind('/') + 1));
    std::string szTemp;
    if (!fn_bWriteTempFile(szFolder, szContent, nullptr, szTemp)) return false;
    // Named only where nothing has the name, a link included; a file system
    // that cannot rename so takes a hard link, which never replaces either.
    int iResult = renameat2(AT_FDCWD, szTemp.c_str(), AT_FDCWD, szHostPath.c_str(), RENAME_NOREPLACE);
    // Only these two errors mean that the rename flag is unsupported; others, such as EEXIST, are
    // real results and must not lead to a second attempt.
    const bool bLinked = iResult != 0 && (errno == EINVAL || errno == ENOSYS);
    if (bLinked) iResult = link(szTemp.c_str(), szHostPath.c_str());
    const int iErr = errno;
    // After a hard link the file has two names, so the temporary one goes even on success; after a
    // plain rename it is already gone.
    if (iResult != 0 || bLinked) unlink(szTemp.c_str());
    errno = iErr;
    if (iResult != 0) return false;
    fn_vSyncFolder(szFolder);
    return true;
}

// Creates a file and never overwrites one. A null path fails silently; other failures are reported
// once for the file, with a taken name worded apart from a write error.
bool w32::fn_bWriteNewFile(const char* szWindowsPath, const std::string& szContent)
{
    std::string szHost;
    if (!szWindowsPath || !fn_bMapWritePath(szWindowsPath, szHost)) {
        if (szWindowsPath) fn_vSayFileOnce(szWindowsPath, "cannot be written (no place for it): nothing was kept");
        return false;
    }
    if (fn_bCreateFileContent(szHost, szContent)) return true;
    // Saved before the message is put together, as the calls made for it may change errno.
    const int iError = errno;
    fn_vSayFileOnce(szHost, iError == EEXIST ? std::string("is there already: the game keeps it and writes nothing over it")
                                             : std::string("cannot be written (") + std::strerror(iError) +
                                                   "): nothing was kept");
    return false;
}
