// platform/win32/win32_module.h — modules (loading libraries, binding their
// decorated names), version information, and the system queries: memory,
// screen metrics, OS version, debug output and system error texts.
#pragma once
// Exported from libdmwin32.so, which hides everything else.
#pragma GCC visibility push(default)
#include "exports.h"
#include "win32_types.h"

#include <cstdarg>
#include <cstdint>

typedef UINT* PUINT;
typedef void* HLOCAL;

#ifndef ERROR_BAD_FORMAT
#define ERROR_BAD_FORMAT 11L
#endif
#ifndef ERROR_MR_MID_NOT_FOUND
#define ERROR_MR_MID_NOT_FOUND 317L
#endif

// ---- Modules --------------------------------------------------------------

// A name without a folder is looked up among the built-in modules, then in
// the program's folder, the current folder and the Windows directory; ".dll"
// is added when the name has no extension. A name with a folder goes
// through the Windows path mapping (relative to the current folder).
HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
// By the exact (decorated) name; ordinals are not supported.
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// Null: the program itself. A name: a module loaded now, else null.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The host file in Windows form (slashes turned to backslashes, e.g.
// "\home\me\dashmoor\release"), which maps back to the same file. A
// built-in module answers its registered name. A name that does not fit is
// cut to nSize - 1 characters and always terminated; the result is then
// nSize with ERROR_INSUFFICIENT_BUFFER.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// Resources of a module's resource table (the program's with a null module).
// The data stay the module's; nothing is freed.
typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;
HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID WINAPI LockResource(HGLOBAL hResData);
DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
#define FindResource FindResourceA

namespace w32 {

// Makes LoadLibraryA of szName (case, folder and ".dll" ignored, as for a
// system library) resolve to a table inside this process. Registering null
// withdraws the name. Safe during static initialisation.
void fn_vRegisterBuiltinModule(const char* szName, const tdstModuleExports* p_stExports);

} // namespace w32

// The module part's life cycle, as a process's start and end see it: every
// library still loaded is unloaded (built-in registrations stay). Init after
// shutdown equals a first init.
extern "C" void DM_InitModules();
extern "C" void DM_ShutdownModules();

// ---- Version information --------------------------------------------------

// Sizes and fills a version block of our own form from the module's version
// table; the pointers VerQueryValueA answers point into that block. A module
// without version information gives 0 / FALSE with
// ERROR_RESOURCE_TYPE_NOT_FOUND.
DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
// A buffer smaller than the size answered above gives FALSE and
// ERROR_INSUFFICIENT_BUFFER (never a cut block).
BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\StringFileInfo\<lang><codepage>\<name>": the value (NUL-terminated) and
// its length in characters including the terminator.
BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

// ---- System queries -------------------------------------------------------

// Windows 95 layout: every field 32 bits. Sizes are clamped to 2 GB - 1, as
// Windows does for a program that is not large-address aware, so the sum of
// two of them still fits a DWORD.
typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17

int WINAPI GetSystemMetrics(int nIndex);

typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

// What the host backend's facts say: Windows 95 (4.0, build 950) unless set
// otherwise (host_backend.h).
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

// Written to standard error only when DASHMOOR_DEBUG_OUTPUT is set (and not
// "0"); otherwise silent, as without a debugger attached.
void WINAPI OutputDebugStringA(LPCSTR lpOutputString);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))

// System error texts only (FORMAT_MESSAGE_FROM_SYSTEM), English whatever the
// language asked. With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really an
// LPSTR* receiving a LocalAlloc'ed text the caller frees with LocalFree.
DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPSTR lpBuffer, DWORD nSize, va_list* Arguments);

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
// Null on success, as on Windows.
HLOCAL WINAPI LocalFree(HLOCAL hMem);

namespace w32 {

// The headless host's screen; a display backend sets its own.
void fn_vSetScreenSize(int iWidth, int iHeight);

// What the host reports, in bytes, before clamping.
struct tdstHostMemory {
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalSwap;
    uint64_t ullAvailSwap;
};
// Reads /proc/meminfo text ("MemTotal:  16314172 kB" lines); false when
// MemTotal is missing. MemAvailable falls back to MemFree.
bool fn_bParseMemInfo(const char* szText, tdstHostMemory& stMemory);

} // namespace w32

#pragma GCC visibility pop
