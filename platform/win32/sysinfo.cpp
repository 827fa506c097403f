// System queries: memory, screen metrics, the OS version, debug output and
// the texts of system error codes.
#include "host_backend.h"
#include "win32_dinput.h"
#include "win32_module.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace w32 {

namespace {

// Answers Win32 system queries partly from the host facts given by fn_stGetHostFacts and partly
// from what is kept or read here: the screen size, /proc/meminfo and a table of error texts. The
// size stored by fn_vSetScreenSize is what GetSystemMetrics reports from then on. Memory figures
// run from the host's text through fn_bParseMemInfo into 64-bit byte counts, and are cut down to 2
// GB - 1 only when GlobalMemoryStatus fills the caller's block. FormatMessageA can take its buffer
// from LocalAlloc, so a caller gives that one back through LocalFree.
std::atomic<int> g_iScreenWidth{640};
std::atomic<int> g_iScreenHeight{480};

// Windows 95 with small fonts.
constexpr int c_iCaptionHeight = 19;
constexpr int c_iBorder = 1;
constexpr int c_iDialogFrame = 3;

// 2 GB - 1: what Windows answers a program that is not large-address aware.
constexpr uint64_t c_ullMaxReported = 0x7FFFFFFF;

// The limit comes before the cast because a DWORD would wrap: 8 GB would turn into 0, but gives
// 0x7FFFFFFF here, while 512 MB passes unchanged.
DWORD fn_ulClamp(uint64_t ull) { return DWORD(std::min(ull, c_ullMaxReported)); }

// A user address space of 2 GB less the low 64 KB and the top 64 KB.
constexpr DWORD c_ulTotalVirtual = 0x7FFE0000;

bool fn_bReadHostMemory(tdstHostMemory& stMemory)
{
    // Files in /proc are made while they are read and report a size of 0, so the text is streamed
    // to its end instead of being sized first.
    std::ifstream stFile("/proc/meminfo");
    if (!stFile) return false;
    std::stringstream stText;
    stText << stFile.rdbuf();
    return fn_bParseMemInfo(stText.str().c_str(), stMemory);
}

// The system's own texts for the codes the layer sets.
struct tdstSystemText {
    DWORD ulCode;
    const char* szText;
};
constexpr tdstSystemText c_a_stSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
    {ERROR_BAD_FORMAT, "An attempt was made to load a program with an incorrect format."},
    {ERROR_OUTOFMEMORY, "Not enough storage is available to complete this operation."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_IO_PENDING, "Overlapped I/O operation is in progress."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file."},
};

// Gives 0 unless the whole variable is a positive decimal number. strtoll stops at the first
// character it cannot use, so "450000000" is taken, while "450MHz" leaves p_cEnd on the M and
// gives 0.
int64_t fn_llClockFromEnvironment()
{
    const char* szValue = std::getenv("DASHMOOR_CPU_CLOCK_HZ");
    if (!szValue || !*szValue) return 0;
    char* p_cEnd = nullptr;
    long long llHz = std::strtoll(szValue, &p_cEnd, 10);
    return (*p_cEnd || llHz <= 0) ? 0 : llHz;
}

} // namespace

tdstHostFacts fn_stDefaultHostFacts()
{
    tdstHostFacts stFacts;
    stFacts.stVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    stFacts.stVersion.dwMajorVersion = 4;
    stFacts.stVersion.dwMinorVersion = 0;
    stFacts.stVersion.dwBuildNumber = 0x040003B6;   // 4.0.950, major and minor in the high word
    stFacts.stVersion.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    stFacts.llCpuClockHz = fn_llClockFromEnvironment();
    stFacts.ulDirectInputVersion = DIRECTINPUT_VERSION_5;
    stFacts.ulFirstSoundId = 1;
    return stFacts;
}

// Succeeds only if a MemTotal line was found. The result is cleared first, so null text leaves
// zeros, and lines that are absent leave their fields at 0.
bool fn_bParseMemInfo(const char* szText, tdstHostMemory& stMemory)
{
    stMemory = {};
    if (!szText) return false;
    bool bTotal = false, bAvailable = false;
    uint64_t ullFree = 0;
    std::istringstream stLines(szText);
    std::string szLine;
    while (std::getline(stLines, szLine)) {
        char a_cKey[64];
        unsigned long long ullKb = 0;
        // The width 63 leaves room for the terminator in a_cKey. "MemTotal:  16384 kB" yields the
        // key MemTotal and 16384, which becomes 16777216 bytes; a line without a number after its
        // colon gives fewer than two conversions and is skipped.
        if (std::sscanf(szLine.c_str(), "%63[^:]: %llu", a_cKey, &ullKb) != 2) continue;
        uint64_t ullBytes = uint64_t(ullKb) * 1024;
        if (std::strcmp(a_cKey, "MemTotal") == 0) {
            stMemory.ullTotalPhys = ullBytes;
            bTotal = true;
        } else if (std::strcmp(a_cKey, "MemAvailable") == 0) {
            stMemory.ullAvailPhys = ullBytes;
            bAvailable = true;
        } else if (std::strcmp(a_cKey, "MemFree") == 0) {
            // Held back rather than stored, since it counts only when no MemAvailable line turns
            // up anywhere in the text.
            ullFree = ullBytes;
        } else if (std::strcmp(a_cKey, "SwapTotal") == 0) {
            stMemory.ullTotalSwap = ullBytes;
        } else if (std::strcmp(a_cKey, "SwapFree") == 0) {
            stMemory.ullAvailSwap = ullBytes;
        }
    }
    // Kernels before 3.14 have no MemAvailable.
    if (!bAvailable) stMemory.ullAvailPhys = ullFree;
    return bTotal;
}

void fn_vSetScreenSize(int iWidth, int iHeight)
{
    g_iScreenWidth = iWidth;
    g_iScreenHeight = iHeight;
}

} // namespace w32

using namespace w32;

void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer)
{
    if (!lpBuffer) return;
    tdstHostMemory stMemory = fn_stGetHostFacts().stMemory;
    // A nonzero total in the host facts means the whole set there is used and /proc is not read; a
    // total of 0 asks the real host.
    if (!stMemory.ullTotalPhys && !fn_bReadHostMemory(stMemory)) {
        // No /proc: say plenty rather than stop the game.
        stMemory = {c_ullMaxReported, c_ullMaxReported, 0, 0};
    }
    // Without this limit an available figure above the total would make the percentage exceed 100,
    // and the unsigned subtraction below would wrap to a huge load.
    stMemory.ullAvailPhys = std::min(stMemory.ullAvailPhys, stMemory.ullTotalPhys);
    stMemory.ullAvailSwap = std::min(stMemory.ullAvailSwap, stMemory.ullTotalSwap);
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    // Worked out before clamping: 8 GB with 2 GB available gives 100 - 25 = 75, whereas the
    // clamped figures would be equal and give 0. A total of 0 is caught to avoid dividing by it.
    lpBuffer->dwMemoryLoad =
        stMemory.ullTotalPhys ? DWORD(100 - stMemory.ullAvailPhys * 100 / stMemory.ullTotalPhys) : 0;
    lpBuffer->dwTotalPhys = fn_ulClamp(stMemory.ullTotalPhys);
    lpBuffer->dwAvailPhys = fn_ulClamp(stMemory.ullAvailPhys);
    lpBuffer->dwTotalPageFile = fn_ulClamp(stMemory.ullTotalSwap);
    lpBuffer->dwAvailPageFile = fn_ulClamp(stMemory.ullAvailSwap);
    lpBuffer->dwTotalVirtual = c_ulTotalVirtual;
    lpBuffer->dwAvailVirtual = c_ulTotalVirtual;
}

int WINAPI GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXSCREEN: return g_iScreenWidth;
    case SM_CYSCREEN: return g_iScreenHeight;
    case SM_CYCAPTION: return c_iCaptionHeight;
    case SM_CXBORDER:
    case SM_CYBORDER: return c_iBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return c_iDialogFrame;
    // A maximised window's client area: no task bar on this host.
    case SM_CXFULLSCREEN: return g_iScreenWidth;
    // With the default height this is 480 - 19 = 461.
    case SM_CYFULLSCREEN: return g_iScreenHeight - c_iCaptionHeight;
    default: return 0;
    }
}

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation)
{
    // The caller must set the size field before the call, and it must match exactly, so a larger
    // structure is refused too.
    if (!lpVersionInformation || lpVersionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    OSVERSIONINFOA stVersion = fn_stGetHostFacts().stVersion;
    stVersion.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    // The text comes from the host facts, so the last byte is forced to zero to let callers read
    // it as a C string.
    stVersion.szCSDVersion[sizeof(stVersion.szCSDVersion) - 1] = '\0';
    *lpVersionInformation = stVersion;
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString)
{
    if (!lpOutputString) return;
    // Looked up on each call; unset, empty or exactly "0" keeps the output silent.
    const char* szSwitch = std::getenv("DASHMOOR_DEBUG_OUTPUT");
    if (!szSwitch || !*szSwitch || std::strcmp(szSwitch, "0") == 0) return;
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    // Never a null block for 0 bytes: callers test the result for failure.
    void* p = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1) : std::malloc(uBytes ? uBytes : 1);
    if (!p) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

// Freeing null does nothing, and the null result is how Win32 reports success here.
HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    std::free(hMem);
    return nullptr;
}

DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID /*lpSource*/, DWORD dwMessageId, DWORD /*dwLanguageId*/,
                            LPSTR lpBuffer, DWORD nSize, va_list* /*Arguments*/)
{
    const bool bAllocate = (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
    // With this flag lpBuffer is really the address of a pointer. It is cleared before the checks,
    // so a failing call leaves the caller with null and not a stale pointer.
    if (bAllocate && lpBuffer) *reinterpret_cast<LPSTR*>(lpBuffer) = nullptr;
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* szText = nullptr;
    for (const tdstSystemText& st : c_a_stSystemTexts) {
        if (st.ulCode == dwMessageId) szText = st.szText;
    }
    if (!szText) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // System texts end with a line break unless a line width is asked.
    std::string szMessage = szText;
    // "Access is denied." has 17 characters and becomes 19 with the break; any nonzero width in
    // the mask leaves it at 17.
    if (!(dwFlags & FORMAT_MESSAGE_MAX_WIDTH_MASK)) szMessage += "\r\n";
    if (bAllocate) {
        // When allocating, nSize is a minimum size and not a limit, so the block is the larger of
        // that and the text with its terminator.
        size_t ulBytes = std::max<size_t>(szMessage.size() + 1, nSize);
        char* szOut = static_cast<char*>(LocalAlloc(LMEM_FIXED, ulBytes));
        if (!szOut) return 0;
        std::memcpy(szOut, szMessage.c_str(), szMessage.size() + 1);
        *reinterpret_cast<LPSTR*>(lpBuffer) = szOut;
        return DWORD(szMessage.size());
    }
    // The terminator must fit as well: a 19-character message needs nSize of at least 20. Nothing
    // is cut short; the buffer is left untouched on failure.
    if (szMessage.size() + 1 > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, szMessage.c_str(), szMessage.size() + 1);
    return DWORD(szMessage.size());
}
