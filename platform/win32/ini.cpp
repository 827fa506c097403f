// Private-profile INI files with the Windows rules: sections and keys
// without regard to case, the first of duplicates wins, values trimmed and
// unquoted, and writes that change only the lines they must (comments,
// blank lines, order and line ends stay as the file had them).
#include "win32_file.h"
#include "paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

namespace w32 {
namespace {

std::mutex g_oIniMutex;  // one writer at a time within the process

struct tdstIniFile {
    std::vector<std::string> a_szLines;  // without their line ends
    std::string szNewLine = "\r\n";      // a new file gets Windows line ends
    bool bExists = false;
    int iUnreadable = 0;                 // errno of a file there that could not be read
};

struct tdstSection {
    size_t ulHeader;  // line of "[name]"
    size_t ulEnd;     // line of the next header, or the line count
};

std::string fn_szTrim(const std::string& sz)
{
    size_t b = sz.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    size_t e = sz.find_last_not_of(" \t\r");
    return sz.substr(b, e - b + 1);
}

// Only "no such file" is a missing file: any other failure leaves
// iUnreadable set, and edits of the file are refused.
bool fn_bLoad(const std::string& szHostPath, tdstIniFile& stFile)
{
    std::string szAll;
    const int iError = fn_iReadWholeFile(szHostPath, szAll);
    if (iError == ENOENT) return false;
    if (iError) {
        stFile.iUnreadable = iError;
        fn_vSayFileOnce(szHostPath, std::string("cannot be read (") + std::strerror(iError) +
                                        "): it is kept as it is, and nothing is saved into it");
        return false;
    }
    stFile.bExists = true;
    size_t ulFirstEnd = szAll.find('\n');
    if (ulFirstEnd != std::string::npos) stFile.szNewLine = ulFirstEnd > 0 && szAll[ulFirstEnd - 1] == '\r' ? "\r\n" : "\n";
    size_t i = 0;
    while (i < szAll.size()) {
        size_t j = szAll.find('\n', i);
        if (j == std::string::npos) j = szAll.size();
        std::string szLine = szAll.substr(i, j - i);
        if (!szLine.empty() && szLine.back() == '\r') szLine.pop_back();
        stFile.a_szLines.push_back(szLine);
        i = j + 1;
    }
    return true;
}


bool fn_bSave(const std::string& szHostPath, const tdstIniFile& stFile)
{
    std::string szAll;
    for (const std::string& szLine : stFile.a_szLines) szAll += szLine + stFile.szNewLine;
    return fn_bReplaceFileContent(szHostPath, szAll);
}

// "[name]" gives the name; anything else false.
bool fn_bSectionName(const std::string& szLine, std::string& szName)
{
    std::string sz = fn_szTrim(szLine);
    if (sz.empty() || sz[0] != '[') return false;
    size_t ulClose = sz.find(']');
    szName = fn_szTrim(sz.substr(1, ulClose == std::string::npos ? std::string::npos : ulClose - 1));
    return true;
}

// A key line gives its key and raw value; blank lines and ';' comments false.
bool fn_bKeyLine(const std::string& szLine, std::string& szKey, std::string& szValue)
{
    std::string sz = fn_szTrim(szLine);
    if (sz.empty() || sz[0] == ';' || sz[0] == '[') return false;
    size_t ulEq = sz.find('=');
    szKey = fn_szTrim(sz.substr(0, ulEq));
    szValue = ulEq == std::string::npos ? "" : fn_szTrim(sz.substr(ulEq + 1));
    return true;
}

std::vector<std::pair<std::string, tdstSection>> fn_a_stSections(const tdstIniFile& stFile)
{
    std::vector<std::pair<std::string, tdstSection>> a_st;
    for (size_t i = 0; i < stFile.a_szLines.size(); ++i) {
        std::string szName;
        if (!fn_bSectionName(stFile.a_szLines[i], szName)) continue;
        if (!a_st.empty()) a_st.back().second.ulEnd = i;
        a_st.push_back({szName, {i, stFile.a_szLines.size()}});
    }
    return a_st;
}

// Requested names lose their blanks at either end, as the file's names do
// when read, so a name written with blanks is found again.
bool fn_bFindSection(const tdstIniFile& stFile, const char* szSection, tdstSection& stFound)
{
    const std::string szWant = fn_szTrim(szSection);
    for (const auto& [szName, st] : fn_a_stSections(stFile)) {
        if (strcasecmp(szName.c_str(), szWant.c_str()) == 0) {
            stFound = st;
            return true;
        }
    }
    return false;
}

// The line of a key within a section, or npos.
size_t fn_ulFindKey(const tdstIniFile& stFile, const tdstSection& st, const char* szKey, std::string* p_szValue)
{
    const std::string szWant = fn_szTrim(szKey);
    for (size_t i = st.ulHeader + 1; i < st.ulEnd; ++i) {
        std::string szName, szValue;
        if (fn_bKeyLine(stFile.a_szLines[i], szName, szValue) && strcasecmp(szName.c_str(), szWant.c_str()) == 0) {
            if (p_szValue) *p_szValue = szValue;
            return i;
        }
    }
    return std::string::npos;
}

// The line after the section's last non-blank line: where a new key goes.
size_t fn_ulSectionTail(const tdstIniFile& stFile, const tdstSection& st)
{
    size_t ulTail = st.ulHeader + 1;
    for (size_t i = st.ulHeader + 1; i < st.ulEnd; ++i) {
        if (!fn_szTrim(stFile.a_szLines[i]).empty()) ulTail = i + 1;
    }
    return ulTail;
}

std::string fn_szUnquote(const std::string& sz)
{
    if (sz.size() >= 2 && (sz[0] == '"' || sz[0] == '\'') && sz.back() == sz[0]) return sz.substr(1, sz.size() - 2);
    return sz;
}

DWORD fn_ulCopyValue(const std::string& sz, LPSTR lpBuffer, DWORD nSize)
{
    if (!lpBuffer || nSize == 0) return 0;
    size_t ulCount = std::min<size_t>(sz.size(), nSize - 1);
    std::memcpy(lpBuffer, sz.data(), ulCount);
    lpBuffer[ulCount] = '\0';
    return static_cast<DWORD>(ulCount);
}

// Names each NUL-terminated and one more NUL; cut short, the list ends with
// two NULs and the length is nSize - 2, as Windows answers.
DWORD fn_ulCopyList(const std::vector<std::string>& a_szNames, LPSTR lpBuffer, DWORD nSize)
{
    if (!lpBuffer || nSize == 0) return 0;
    std::string szList;
    for (const std::string& sz : a_szNames) {
        szList += sz;
        szList += '\0';
    }
    if (szList.empty() || szList.size() + 1 <= nSize) {
        std::memcpy(lpBuffer, szList.data(), szList.size());
        lpBuffer[szList.size()] = '\0';
        if (szList.empty() && nSize >= 2) lpBuffer[1] = '\0';
        return static_cast<DWORD>(szList.size());
    }
    if (nSize < 2) {
        lpBuffer[0] = '\0';
        return 0;
    }
    std::memcpy(lpBuffer, szList.data(), nSize - 2);
    lpBuffer[nSize - 2] = '\0';
    lpBuffer[nSize - 1] = '\0';
    return nSize - 2;
}

bool fn_bHasLineBreak(const char* sz)
{
    return sz && std::strpbrk(sz, "\r\n");
}

// Resolves the name and loads the file; false when the name cannot name a
// file here (the file itself may be missing: bExists tells).
bool fn_bOpenProfile(LPCSTR lpFileName, std::string& szHost, tdstIniFile& stFile)
{
    if (!fn_bResolveProfilePath(lpFileName, szHost)) return false;
    fn_bLoad(szHost, stFile);
    return true;
}

// A new section at the end, set apart by a blank line.
void fn_vAppendSection(tdstIniFile& stFile, const char* szSection, const std::vector<std::string>& a_szEntries)
{
    auto& a_szLines = stFile.a_szLines;
    if (!a_szLines.empty() && !fn_szTrim(a_szLines.back()).empty()) a_szLines.push_back("");
    a_szLines.push_back("[" + fn_szTrim(szSection) + "]");
    a_szLines.insert(a_szLines.end(), a_szEntries.begin(), a_szEntries.end());
}

// Loads the file, lets the edit change it and saves it when its lines
// changed (a write of the value already there costs no save); a missing
// file is made only by an edit that adds something.
BOOL fn_bEditProfile(LPCSTR lpFileName, const std::function<bool(tdstIniFile&)>& fn_bEdit)
{
    std::lock_guard lock(g_oIniMutex);
    std::string szHost, szWriteHost;
    if (!fn_bResolveProfileWritePath(lpFileName, szWriteHost)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Another game may be changing the file: its change is read before ours.
    tdstFolderLock oFolder(szWriteHost);
    tdstIniFile stFile;
    if (!fn_bOpenProfile(lpFileName, szHost, stFile)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (stFile.iUnreadable) {
        SetLastError(fn_ulErrorFromErrno(stFile.iUnreadable, szHost));
        return FALSE;
    }
    const std::vector<std::string> a_szBefore = stFile.a_szLines;
    if (!fn_bEdit(stFile)) return TRUE;
    if (stFile.bExists && stFile.a_szLines == a_szBefore) return TRUE;
    szHost = szWriteHost;
    if (!fn_bSave(szHost, stFile)) {
        const int iError = errno;
        // The player learns that the change is not kept, once for the file.
        fn_vSayFileOnce(szHost, std::string("cannot be saved (") + std::strerror(iError) +
                                    "): the game goes on without keeping the change");
        SetLastError(fn_ulErrorFromErrno(iError, szHost));
        return FALSE;
    }
    return TRUE;
}

} // namespace

namespace {

// A bare name's file lies in the Windows directory, as Windows looks it up
// there; a name with a folder goes through the path mapping.
bool fn_bResolveProfile(const char* szFileName, std::string& szHostPath, bool (*pfnMap)(const char*, std::string&))
{
    szHostPath.clear();
    if (!szFileName || !*szFileName) return false;
    std::string sz(szFileName);
    const bool bBare = sz.find_first_of("\\/") == std::string::npos && !(sz.size() >= 2 && sz[1] == ':');
    if (bBare) sz = fn_szGetMachineFolder() + "/" + sz;
    return pfnMap(sz.c_str(), szHostPath);
}

} // namespace

bool fn_bResolveProfilePath(const char* szFileName, std::string& szHostPath)
{
    return fn_bResolveProfile(szFileName, szHostPath, fn_bMapPath);
}

bool fn_bResolveProfileWritePath(const char* szFileName, std::string& szHostPath)
{
    return fn_bResolveProfile(szFileName, szHostPath, fn_bMapWritePath);
}

} // namespace w32

using namespace w32;

DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName)
{
    std::lock_guard lock(g_oIniMutex);
    std::string szHost;
    tdstIniFile stFile;
    bool bOpened = fn_bOpenProfile(lpFileName, szHost, stFile) && stFile.bExists;
    if (bOpened && !lpAppName) {
        std::vector<std::string> a_szNames;
        for (const auto& [szName, st] : fn_a_stSections(stFile)) a_szNames.push_back(szName);
        return fn_ulCopyList(a_szNames, lpReturnedString, nSize);
    }
    tdstSection st{};
    const bool bSection = bOpened && lpAppName && fn_bFindSection(stFile, lpAppName, st);
    if (bOpened && !lpKeyName) {
        std::vector<std::string> a_szNames;
        for (size_t i = st.ulHeader + 1; bSection && i < st.ulEnd; ++i) {
            std::string szKey, szValue;
            if (fn_bKeyLine(stFile.a_szLines[i], szKey, szValue)) a_szNames.push_back(szKey);
        }
        return fn_ulCopyList(a_szNames, lpReturnedString, nSize);
    }
    std::string szValue;
    if (bSection && lpKeyName && fn_ulFindKey(stFile, st, lpKeyName, &szValue) != std::string::npos) {
        return fn_ulCopyValue(fn_szUnquote(szValue), lpReturnedString, nSize);
    }
    // The default loses its trailing blanks, as Windows cuts them.
    std::string szDefault = lpDefault ? lpDefault : "";
    szDefault.erase(szDefault.find_last_not_of(' ') + 1);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return fn_ulCopyValue(szDefault, lpReturnedString, nSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName)
{
    if (!lpAppName || !lpKeyName) return static_cast<UINT>(nDefault);
    char a_cValue[256];
    // A marker default that no value can equal tells "absent" apart.
    static const char k_szAbsent[] = "\x01";
    GetPrivateProfileStringA(lpAppName, lpKeyName, k_szAbsent, a_cValue, sizeof a_cValue, lpFileName);
    if (std::strcmp(a_cValue, k_szAbsent) == 0 || a_cValue[0] == '\0') return static_cast<UINT>(nDefault);
    // Leading digits in decimal, or hexadecimal after "0x"; a sign is kept
    // (negative values are read as written); no digits read as 0.
    const char* p = a_cValue;
    bool bNegative = false;
    if (*p == '-' || *p == '+') bNegative = *p++ == '-';
    int iBase = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        iBase = 16;
        p += 2;
    }
    int64_t llValue = 0;
    for (; *p; ++p) {
        int iDigit = *p >= '0' && *p <= '9' ? *p - '0'
                   : iBase == 16 && std::isxdigit(static_cast<unsigned char>(*p)) ? std::tolower(*p) - 'a' + 10
                   : -1;
        if (iDigit < 0) break;
        llValue = llValue * iBase + iDigit;
        if (llValue > 0xFFFFFFFFll) llValue = 0xFFFFFFFFll;  // saturate rather than wrap
    }
    return static_cast<UINT>(bNegative ? -llValue : llValue);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName) {
        // All three null only asks to flush a cache we do not keep.
        if (!lpKeyName && !lpString) return TRUE;
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A line break would add lines the next read takes for other keys.
    if (fn_bHasLineBreak(lpAppName) || fn_bHasLineBreak(lpKeyName) || fn_bHasLineBreak(lpString) ||
        (lpKeyName && std::strchr(lpKeyName, '='))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return fn_bEditProfile(lpFileName, [&](tdstIniFile& stFile) {
        auto& a_szLines = stFile.a_szLines;
        tdstSection st{};
        const bool bSection = fn_bFindSection(stFile, lpAppName, st);
        if (!lpKeyName || !lpString) {
            if (!bSection) return false;  // nothing to delete
            if (!lpKeyName) {
                a_szLines.erase(a_szLines.begin() + long(st.ulHeader), a_szLines.begin() + long(st.ulEnd));
                return true;
            }
            size_t ulLine = fn_ulFindKey(stFile, st, lpKeyName, nullptr);
            if (ulLine == std::string::npos) return false;
            a_szLines.erase(a_szLines.begin() + long(ulLine));
            return true;
        }
        if (!bSection) {
            fn_vAppendSection(stFile, lpAppName, {fn_szTrim(lpKeyName) + "=" + lpString});
            return true;
        }
        size_t ulLine = fn_ulFindKey(stFile, st, lpKeyName, nullptr);
        if (ulLine != std::string::npos) {
            // Keep the key as the file spells it.
            std::string szKey, szOld;
            fn_bKeyLine(a_szLines[ulLine], szKey, szOld);
            a_szLines[ulLine] = szKey + "=" + lpString;
        } else {
            a_szLines.insert(a_szLines.begin() + long(fn_ulSectionTail(stFile, st)),
                             fn_szTrim(lpKeyName) + "=" + lpString);
        }
        return true;
    });
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName)
{
    std::lock_guard lock(g_oIniMutex);
    std::string szHost;
    tdstIniFile stFile;
    tdstSection st{};
    std::vector<std::string> a_szLines;
    if (lpAppName && fn_bOpenProfile(lpFileName, szHost, stFile) && fn_bFindSection(stFile, lpAppName, st)) {
        for (size_t i = st.ulHeader + 1; i < st.ulEnd; ++i) {
            std::string szKey, szValue;
            if (fn_bKeyLine(stFile.a_szLines[i], szKey, szValue)) a_szLines.push_back(fn_szTrim(stFile.a_szLines[i]));
        }
    }
    return fn_ulCopyList(a_szLines, lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileSectionA(LPCSTR lpAppName, LPCSTR lpString, LPCSTR lpFileName)
{
    if (!lpAppName || fn_bHasLineBreak(lpAppName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!lpString) return WritePrivateProfileStringA(lpAppName, nullptr, nullptr, lpFileName);
    std::vector<std::string> a_szEntries;
    for (const char* p = lpString; *p; p += std::strlen(p) + 1) {
        if (fn_bHasLineBreak(p)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        a_szEntries.emplace_back(p);
    }
    return fn_bEditProfile(lpFileName, [&](tdstIniFile& stFile) {
        auto& a_szLines = stFile.a_szLines;
        tdstSection st{};
        if (!fn_bFindSection(stFile, lpAppName, st)) {
            fn_vAppendSection(stFile, lpAppName, a_szEntries);
            return true;
        }
        // The section's lines are replaced; the blank lines after it stay.
        size_t ulTail = fn_ulSectionTail(stFile, st);
        a_szLines.erase(a_szLines.begin() + long(st.ulHeader + 1), a_szLines.begin() + long(ulTail));
        a_szLines.insert(a_szLines.begin() + long(st.ulHeader + 1), a_szEntries.begin(), a_szEntries.end());
        return true;
    });
}
