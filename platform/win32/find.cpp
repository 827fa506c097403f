// Directory searches with Windows wildcards. Each search takes a snapshot of
// the matching names, sorted without regard to case, so catalogues, adapter
// indices and screenshot numbers come out the same on every run.
#include "win32_file.h"
#include "handles.h"
#include "paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace w32 {
namespace {

int fn_iLower(char c)
{
    // The cast matters for bytes above 0x7F: a plain char may be negative, and tolower is
    // undefined for negative values other than EOF.
    return std::tolower(static_cast<unsigned char>(c));
}

// Compares without regard to case. On a mismatch after a star, the pattern returns to just past
// the last star, which then swallows one more character of the name. With "*.tga" and "a.b.tga",
// the first dot matches, 't' fails against 'b', and the star grows until it covers "a.b". Only the
// latest star need be remembered, since an earlier one could gain nothing by growing.
bool fn_bMatchFrom(const char* p, const char* s)
{
    // Iterative glob with one backtrack point: linear enough for file names.
    const char* pStar = nullptr;
    const char* sStar = nullptr;
    while (*s) {
        if (*p == '*') {
            pStar = p++;
            sStar = s;
        } else if (*p == '?' || (*p && fn_iLower(*p) == fn_iLower(*s))) {
            ++p;
            ++s;
        } else if (pStar) {
            p = pStar + 1;
            s = ++sStar;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    // The name is used up here, so only trailing stars may be left in the pattern: "a*" matches
    // "a", "a?" does not.
    return *p == '\0';
}

// Splits the tick count into the two 32-bit halves of a FILETIME. Host second 0 (1970) gives
// 116444736000000000 ticks; nanoseconds below a full tick are dropped.
FILETIME fn_stFileTime(const struct timespec& ts)
{
    // 100-ns ticks since 1601.
    uint64_t ull = (uint64_t(ts.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(ts.tv_nsec) / 100;
    return {static_cast<DWORD>(ull & 0xFFFFFFFFu), static_cast<DWORD>(ull >> 32)};
}

struct tdstFindObject : tdstKernelObject {
    std::vector<WIN32_FIND_DATAA> a_stEntries;
    // Index of the entry FindNextFileA hands out next; the list itself stays as FindFirstFileA
    // built it.
    size_t ulNext = 0;
};

} // namespace

bool fn_bMatchWildcard(const char* szPattern, const char* szName)
{
    if (!szPattern || !szName) return false;
    if (fn_bMatchFrom(szPattern, szName)) return true;
    size_t ulLen = std::strlen(szPattern);
    // A trailing ".*" also accepts a name with no dot at all, as on Windows: "*.*" is retried as
    // "*" and finds "README", "save.*" as "save".
    if (ulLen >= 2 && szPattern[ulLen - 2] == '.' && szPattern[ulLen - 1] == '*' && !std::strchr(szName, '.')) {
        return fn_bMatchFrom(std::string(szPattern, ulLen - 2).c_str(), szName);
    }
    return false;
}

} // namespace w32

using namespace w32;

HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData)
{
    if (!lpFileName || !*lpFileName || !lpFindFileData) {
        SetLastError(lpFileName && *lpFileName ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string szPath(lpFileName);
    size_t ulSep = szPath.find_last_of("\\/");
    // The folder keeps its separator, so "data\*.tga" splits into "data\" and "*.tga", and a
    // search in the root still names the root. A path ending in a separator leaves an empty
    // pattern and is refused below.
    std::string szPattern = ulSep == std::string::npos ? szPath : szPath.substr(ulSep + 1);
    std::string szFolder = ulSep == std::string::npos ? "." : szPath.substr(0, ulSep + 1);
    std::string szHostFolder;
    if (szPattern.empty() || !fn_bMapPath(szFolder.c_str(), szHostFolder)) {
        SetLastError(szPattern.empty() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The player's folder lists first; the install tree adds what it lacks.
    std::string szInstallFolder, szPlayerFolder;
    fn_bMapInstallPath(szFolder.c_str(), szInstallFolder);
    if (fn_bMapPlayerPath(szFolder.c_str(), szPlayerFolder)) szHostFolder = szPlayerFolder;
    auto p_stFind = std::make_shared<tdstFindObject>();
    // Tells a search where no folder could be opened (path not found) from one where nothing
    // matched (file not found).
    bool bListed = false;
    for (std::string szHere : {szHostFolder, szInstallFolder}) {
        DIR* p_stDir = opendir(szHere.c_str());
        if (!p_stDir) continue;
        bListed = true;
        if (szHere.back() != '/') szHere += '/';
        // Entries before this index came from the earlier folder, and only they can hide a name: a
        // player's "Save.dat" hides the install tree's "SAVE.DAT", while two such names in one
        // folder are both kept.
        const size_t ulMine = p_stFind->a_stEntries.size();
        while (dirent* p_stEntry = readdir(p_stDir)) {
            const char* szName = p_stEntry->d_name;
            // The length limit also keeps the strcpy below within cFileName.
            if (std::strlen(szName) >= MAX_PATH || !fn_bMatchWildcard(szPattern.c_str(), szName)) continue;
            // Taken anew for each entry, because push_back may move the vector and invalidate
            // iterators.
            const auto itEnd = p_stFind->a_stEntries.begin() + long(ulMine);
            if (std::any_of(p_stFind->a_stEntries.begin(), itEnd,
                            [&](const WIN32_FIND_DATAA& st) { return strcasecmp(st.cFileName, szName) == 0; }))
                continue;
            struct stat st;
            if (stat((szHere + szName).c_str(), &st) != 0) continue;  // dangling link
            WIN32_FIND_DATAA stData{};
            stData.dwFileAttributes = fn_ulAttributesFromMode(st.st_mode);
            stData.ftCreationTime = fn_stFileTime(st.st_ctim);
            stData.ftLastAccessTime = fn_stFileTime(st.st_atim);
            stData.ftLastWriteTime = fn_stFileTime(st.st_mtim);
            // Directories report size 0. A 5 GiB file gives high 1 and low 0x40000000.
            uint64_t ullSize = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
            stData.nFileSizeHigh = static_cast<DWORD>(ullSize >> 32);
            stData.nFileSizeLow = static_cast<DWORD>(ullSize & 0xFFFFFFFFu);
            std::strcpy(stData.cFileName, szName);
            p_stFind->a_stEntries.push_back(stData);
        }
        closedir(p_stDir);
        if (szInstallFolder == szHostFolder) break;
    }
    if (!bListed) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (p_stFind->a_stEntries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::sort(p_stFind->a_stEntries.begin(), p_stFind->a_stEntries.end(),
              [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
                  // Names equal but for case fall back to strcmp, so their order never depends on
                  // what readdir returned first.
                  int i = strcasecmp(a.cFileName, b.cFileName);
                  return i != 0 ? i < 0 : std::strcmp(a.cFileName, b.cFileName) < 0;
              });
    *lpFindFileData = p_stFind->a_stEntries[0];
    // Entry 0 has just been handed out, so a search with one match ends at the first
    // FindNextFileA.
    p_stFind->ulNext = 1;
    SetLastError(NO_ERROR);
    return fn_hInsertObject(p_stFind);
}

BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData)
{
    auto p_stFind = fn_pFindObjectAs<tdstFindObject>(hFindFile);
    if (!p_stFind || !lpFindFileData) {
        SetLastError(p_stFind ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays at the end, so further calls keep failing the same way.
    if (p_stFind->ulNext >= p_stFind->a_stEntries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *lpFindFileData = p_stFind->a_stEntries[p_stFind->ulNext++];
    return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile)
{
    // The type is checked before removal, so a handle to another kind of object is refused and
    // stays open.
    if (!fn_pFindObjectAs<tdstFindObject>(hFindFile)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return fn_bRemoveObject(hFindFile) ? TRUE : FALSE;
}
