// platform/win32/win32_file.h — files, folders, directory searches, the
// C-runtime fopen, private-profile INI files and the registry, all taking
// Windows paths (mapped by paths.h).
//
// Folder texts the layer hands out (GetCurrentDirectoryA,
// GetWindowsDirectoryA, GetSystemDirectoryA) are absolute host paths with
// '/' turned into '\' and no trailing separator ("\home\ann\.config\dashmoor").
// The game appends "\Quenby\Quenby.ini" and the like to them, and the path
// mapping takes them back unchanged.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "win32_types.h"

#include <cstdio>
#include <string>

// Access rights, sharing, creation dispositions, attributes, flags.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

// Codes of this area not in win32_types.h.
#ifndef ERROR_SHARING_VIOLATION
#define ERROR_SHARING_VIOLATION 32L
#endif
#ifndef ERROR_NEGATIVE_SEEK
#define ERROR_NEGATIVE_SEEK 131L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif
#ifndef ERROR_REGISTRY_CORRUPT
#define ERROR_REGISTRY_CORRUPT 1015L
#endif

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

// Files. CloseHandle (win32_kernel.h) closes them.
HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// With an OVERLAPPED the transfer happens at its offset and completes at once.
BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped);
BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped);
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LPLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);

// Folders and file attributes.
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
// The same folder as GetWindowsDirectoryA: there is one machine folder.
UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);

// Directory searches: names sorted without regard to case, "." and ".."
// included when the pattern matches them, as Windows lists them.
HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);

// The C-runtime fopen on a Windows path. A text-mode read ("r", "rt")
// turns CR LF into LF, so files saved on Windows read as they did there;
// every other mode is passed through (text written here gets LF).
FILE* w32_fopen(const char* szPath, const char* szMode);

// Private-profile INI files. A file name without a folder lies in the
// Windows directory; one with a folder goes through the path mapping.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName);
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName);
// The section's key lines as the file holds them ("key=value", each
// NUL-terminated, one more NUL last; comments and blank lines left out);
// cut short, the length is nSize - 2.
DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
// lpString: "key=value" texts, each NUL-terminated, an empty one last.
BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName);

// The registry.
typedef DWORD REGSAM;
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu
#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                            REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                            LPDWORD lpdwDisposition);
LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                             LPDWORD lpcbData);
LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                           DWORD cbData);
LONG WINAPI RegCloseKey(HKEY hKey);
// The key and every key below it (the Windows 95 behaviour); a root stays.
LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

namespace w32 {

// Windows wildcard match without regard to case: '*' any run, '?' one
// character; "x.*" also matches "x" (so "*.*" matches every name).
bool fn_bMatchWildcard(const char* szPattern, const char* szName);

// The host path of an INI file name as the profile functions resolve it.
bool fn_bResolveProfilePath(const char* szFileName, std::string& szHostPath);
// The host path a change of that INI file is saved to.
bool fn_bResolveProfileWritePath(const char* szFileName, std::string& szHostPath);

// The registry's file in the machine folder.
std::string fn_szGetRegistryPath();

// Replaces a file's content through a new file beside it, flushed to disk
// and renamed over it, the folder flushed after: a crash or a full disk
// leaves the old content or the new, never a part. The new file is made
// exclusively under a short random name (never through a planted link, and
// whatever the target's name) and removed on every failure; what killed
// saves left in the folder goes first. A symbolic link at the target's own
// name is never written through: the save is refused (ELOOP) and said once.
// The old file's permissions are kept. A file that is there but cannot be read
// is not replaced. false with errno set on failure, the old file untouched.
// Every file the game rewrites goes through here.
bool fn_bReplaceFileContent(const std::string& szHostPath, const std::string& szContent);

// The same for a file that must be new: it is named only when nothing has
// the name yet (EEXIST otherwise), so an existing file is never written over.
bool fn_bCreateFileContent(const std::string& szHostPath, const std::string& szContent);

// A new file the game writes at a Windows path (in the player's folder below
// the install folder) through fn_bCreateFileContent; a failure is named once
// for the file on standard error, with why and that nothing was kept.
bool fn_bWriteNewFile(const char* szWindowsPath, const std::string& szContent);

// Names a damaged or unreadable file on standard error, once per file per
// run, with what the game does instead: "<file>: <what>". szFile is the
// game's Windows path (or a host path); the line names the host file the
// game read, the player's copy where there is one, as a whole path. Every
// reader that refuses a file or falls back to its default says so through
// here.
void fn_vSayFileOnce(const std::string& szFile, const std::string& szWhat);

// The file a player would open for a path the game names (a Windows path or
// a host one): the one the game reads, the player's copy where there is
// one, as a whole host path.
std::string fn_szFileToName(const std::string& szFile);

// The same, once per value, for a value of an INI file (named as the profile
// functions take it) that the game does not take as it stands: "<file>:
// [section] key=value <what>", szWhat saying what the game uses instead.
void fn_vSayIniValueOnce(const char* szFileName, const char* szSection, const char* szKey, const char* szValue,
                         const std::string& szWhat);

// A whole file: 0, or the errno of the open or of a read that failed part
// way (ENOENT alone means there is no such file).
int fn_iReadWholeFile(const std::string& szHostPath, std::string& szContent);

// Before a write that keeps a file's content: the file as the game sees it
// (szFromHost, maybe the install tree's) becomes the player's copy
// (szToHost) when that is not there yet. false with errno when it cannot be
// read.
bool fn_bCopyForWriting(const std::string& szFromHost, const std::string& szToHost);

// Holds the folder of a file (a host path) locked against the other
// processes that change files in it, for a read-modify-write of one of its
// files; the lock is on the folder itself, so no file is left behind. A
// folder that cannot be opened is not locked.
class tdstFolderLock {
public:
    explicit tdstFolderLock(const std::string& szHostPath);
    ~tdstFolderLock();
    tdstFolderLock(const tdstFolderLock&) = delete;
    tdstFolderLock& operator=(const tdstFolderLock&) = delete;

private:
    int m_iFd = -1;
};

// The attributes Windows would give a file of this host mode.
DWORD fn_ulAttributesFromMode(unsigned int ulMode);

// The Win32 code for an errno of a failed file call on a host path.
DWORD fn_ulErrorFromErrno(int iErrno, const std::string& szHostPath);

} // namespace w32

// The file layer's life cycle, as a process's start and end see it: no
// file has been named yet. Init after shutdown equals a first init.
extern "C" void DM_InitFiles();
extern "C" void DM_ShutdownFiles();

#pragma GCC visibility pop
