// The registry, kept as a text file in the machine folder so a player can
// read and mend it. Every call re-reads the file (another process, such as
// regtool, may have changed it); a change is written to a new file renamed
// over the old one, under a lock file, so neither a crash nor two writers
// lose keys.
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quenby\Dashmoor]
//   "Exec"="D:\\Games\\Dashmoor\\release.exe"     REG_SZ: text + one NUL
//   "Count"=dword:0000002a                         REG_DWORD
//   @=hex(3):01,02,ff                              any other data; @ = default value
#include "win32_file.h"
#include "byteio.h"
#include "handles.h"
#include "paths.h"
#include "registry_internal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace w32 {
namespace {

// One value as held between a load and a save. The bytes are kept exactly as the caller gave them,
// so a REG_SZ normally includes its closing NUL here, although the quoted form in the file leaves
// it out.
struct tdstRegValue {
    std::string szName;  // "" for the key's default value
    DWORD ulType;
    std::string szData;  // raw bytes
};

// Paths and value names keep the spelling they were first stored with. Lookups ignore case, so a
// later call with other capitals finds the same entry and does not respell it.
struct tdstRegKey {
    std::string szPath;  // "HKEY_LOCAL_MACHINE\SOFTWARE\Quenby"
    std::vector<tdstRegValue> a_stValues;
};

// A snapshot that lives for one call: fn_stLoad builds it, the call reads or changes it, and
// fn_lSave writes the whole of it back.
struct tdstRegistry {
    std::vector<tdstRegKey> a_stKeys;
    std::string szError;  // first unreadable line; writes are then refused
};

// An open key remembers its path, not a pointer to a tdstRegKey, because the registry is loaded
// afresh by each call and such a pointer would not outlive the call that made it.
struct tdstRegKeyObject : tdstKernelObject {
    std::string szPath;
    REGSAM ulAccess;
};

// The order matters: fn_bResolveKey uses the predefined handles 0x80000000 to 0x80000003 as
// indexes into this list, so 0x80000002 gives HKEY_LOCAL_MACHINE. fn_stLoad accepts a section only
// if its path starts with one of these names.
constexpr const char* k_a_szRoots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};

// Serialises the threads of this process, while tdstRegLock does so between processes. The calls
// below take this mutex first and the lock file second; keep that order.
std::mutex g_oRegMutex;
int g_iWritesBeforeFault = -1;  // under g_oRegMutex; negative: no fault

// Holds the registry's lock file (shared to read, exclusive to change).
class tdstRegLock {
public:
    explicit tdstRegLock(bool bExclusive)
    {
        // The lock sits on a file of its own because a save replaces registry.txt by a rename. A
        // lock on registry.txt itself would stay with the replaced file, and the next process
        // would lock the new one without waiting.
        m_iFd = ::open((fn_szGetMachineFolder() + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (m_iFd >= 0) {
            // A signal can interrupt the wait, in which case flock is simply tried again.
            while (flock(m_iFd, bExclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
        }
    }
    ~tdstRegLock()
    {
        // Closing the descriptor also gives up the flock, so no separate unlock is needed.
        if (m_iFd >= 0) ::close(m_iFd);
    }
    // A copy would close the same descriptor twice, and the first close would end the lock early.
    tdstRegLock(const tdstRegLock&) = delete;
    tdstRegLock& operator=(const tdstRegLock&) = delete;

private:
    int m_iFd = -1;
};

bool fn_bSamePath(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A key exists when stored, or when a stored key lies below it.
bool fn_bKeyExists(const tdstRegistry& stReg, const std::string& szPath)
{
    for (const tdstRegKey& k : stReg.a_stKeys) {
        if (k.szPath.size() < szPath.size()) continue;
        if (strncasecmp(k.szPath.c_str(), szPath.c_str(), szPath.size()) != 0) continue;
        // After an equal prefix the next character must be a backslash, otherwise
        // "HKEY_USERS\Soft" would be found through a stored "HKEY_USERS\Software". Reading that
        // character is in range, since an equal length is tested first and shorter paths were
        // skipped.
        if (k.szPath.size() == szPath.size() || k.szPath[szPath.size()] == '\\') return true;
    }
    return szPath.find('\\') == std::string::npos;  // a root always exists
}

tdstRegKey* fn_pFindKey(tdstRegistry& stReg, const std::string& szPath)
{
    for (tdstRegKey& k : stReg.a_stKeys) {
        if (fn_bSamePath(k.szPath, szPath)) return &k;
    }
    return nullptr;
}

// The key and every missing key above it are added.
tdstRegKey& fn_stMakeKey(tdstRegistry& stReg, const std::string& szPath)
{
    // For "HKEY_LOCAL_MACHINE\SOFTWARE\Quenby" the loop sees "HKEY_LOCAL_MACHINE", which has no
    // backslash and is not stored, then "HKEY_LOCAL_MACHINE\SOFTWARE", which is added if missing.
    // Storing the parents lets them survive when the key below them is deleted.
    for (size_t i = szPath.find('\\'); i != std::string::npos; i = szPath.find('\\', i + 1)) {
        std::string szAbove = szPath.substr(0, i);
        if (szAbove.find('\\') != std::string::npos && !fn_pFindKey(stReg, szAbove)) {
            stReg.a_stKeys.push_back({szAbove, {}});
        }
    }
    if (tdstRegKey* p = fn_pFindKey(stReg, szPath)) return *p;
    stReg.a_stKeys.push_back({szPath, {}});
    // The reference points into a_stKeys, so it holds only until another key is added or removed.
    return stReg.a_stKeys.back();
}

// --- the text form ---

std::string fn_szQuote(const std::string& sz)
{
    static const char k_szHex[] = "0123456789abcdef";
    std::string szOut = "\"";
    // The loop variable is unsigned so that bytes from 0x80 up are not taken for control
    // characters and pass through unchanged. A line feed becomes \x0a, which keeps a value on one
    // line as fn_stLoad expects.
    for (unsigned char c : sz) {
        if (c == '"' || c == '\\') {
            szOut += '\\';
            szOut += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            szOut += "\\x";
            szOut += k_szHex[c >> 4];
            szOut += k_szHex[c & 15];
        } else {
            szOut += char(c);
        }
    }
    return szOut + "\"";
}

// Gives 0 to 15, or -1 for anything else, including the NUL that ends a line; the parsers rely on
// that to stop at the end of the text.
int fn_iHexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted text at p; p is left after the closing quote.
bool fn_bUnquote(const char*& p, std::string& szOut)
{
    // Text is appended to szOut, so callers hand in an empty string. On failure p and szOut are
    // left wherever the reading stopped.
    if (*p != '"') return false;
    for (++p; *p && *p != '"'; ++p) {
        if (*p != '\\') {
            szOut += *p;
            continue;
        }
        ++p;
        if (*p == '"' || *p == '\\') {
            szOut += *p;
        } else if (*p == 'x' && fn_iHexDigit(p[1]) >= 0 && fn_iHexDigit(p[2]) >= 0) {
            szOut += char(fn_iHexDigit(p[1]) * 16 + fn_iHexDigit(p[2]));
            p += 2;
        } else {
            return false;
        }
    }
    if (*p != '"') return false;
    ++p;
    return true;
}

// Picks the most readable form that fn_bParseValueLine can turn back into the same type and bytes.
std::string fn_szValueLine(const tdstRegValue& v)
{
    static const char k_szHex[] = "0123456789abcdef";
    std::string szLine = v.szName.empty() ? "@" : fn_szQuote(v.szName);
    szLine += '=';
    const std::string& d = v.szData;
    // The quoted form needs exactly one NUL, at the end. The bytes "ab" plus NUL have their first
    // NUL at 2, which is size 3 less 1, so they are written as "ab". "ab" without a NUL becomes
    // hex(1):61,62, as the reader would otherwise add one.
    if (v.ulType == REG_SZ && !d.empty() && d.find('\0') == d.size() - 1) {
        return szLine + fn_szQuote(d.substr(0, d.size() - 1));
    }
    // A REG_DWORD of some other length falls through to the hex form, which keeps its real size.
    if (v.ulType == REG_DWORD && d.size() == 4) {
        char a_c[16];
        std::snprintf(a_c, sizeof a_c, "dword:%08x", fn_ulGetU32(reinterpret_cast<const uint8_t*>(d.data()), 0));
        return szLine + a_c;
    }
    szLine += "hex(" + std::to_string(v.ulType) + "):";
    for (size_t i = 0; i < d.size(); ++i) {
        if (i) szLine += ',';
        szLine += k_szHex[uint8_t(d[i]) >> 4];
        szLine += k_szHex[uint8_t(d[i]) & 15];
    }
    return szLine;
}

// The reverse of fn_szValueLine. The whole line must fit one of the forms; anything left over
// makes it fail, and fn_stLoad then marks the registry as not writable.
bool fn_bParseValueLine(const std::string& szLine, tdstRegValue& v)
{
    const char* p = szLine.c_str();
    v = {};
    if (*p == '@') {
        ++p;
    } else if (!fn_bUnquote(p, v.szName)) {
        return false;
    }
    if (*p++ != '=') return false;
    if (*p == '"') {
        v.ulType = REG_SZ;
        if (!fn_bUnquote(p, v.szData) || *p) return false;
        v.szData += '\0';
        return true;
    }
    if (std::strncmp(p, "dword:", 6) == 0) {
        p += 6;
        // Exactly eight digits are wanted, so the sum cannot overflow 32 bits: 0000002a gives 2 *
        // 16 + 10 = 42.
        if (std::strlen(p) != 8) return false;
        uint32_t ul = 0;
        for (int i = 0; i < 8; ++i) {
            int d = fn_iHexDigit(p[i]);
            if (d < 0) return false;
            ul = ul * 16 + uint32_t(d);
        }
        v.ulType = REG_DWORD;
        v.szData.assign(4, '\0');
        fn_vPutU32(reinterpret_cast<uint8_t*>(v.szData.data()), 0, ul);
        return true;
    }
    if (std::strncmp(p, "hex(", 4) != 0) return false;
    char* szEnd = nullptr;
    unsigned long ulType = std::strtoul(p + 4, &szEnd, 10);
    if (szEnd == p + 4 || std::strncmp(szEnd, "):", 2) != 0 || ulType > 0xFFFFFFFFul) return false;
    v.ulType = DWORD(ulType);
    for (p = szEnd + 2; *p;) {
        // The second digit is looked at only when the first is valid, which keeps the read inside
        // the string. "hex(3):" with nothing after it is a value of no bytes.
        int h = fn_iHexDigit(p[0]), l = h >= 0 ? fn_iHexDigit(p[1]) : -1;
        if (l < 0) return false;
        v.szData += char(h * 16 + l);
        p += 2;
        // A comma is stepped over only if something follows it, so "01,02" is read and "01," is
        // refused.
        if (*p == ',' && p[1]) ++p;
        else if (*p) return false;
    }
    return true;
}

// Callers hold g_oRegMutex and a tdstRegLock. Those that go on to save hold it exclusively from
// this load until the save is done, so no other writer's change can slip in between and be
// overwritten.
tdstRegistry fn_stLoad()
{
    tdstRegistry stReg;
    const std::string szPath = fn_szGetRegistryPath();
    std::string szAll;
    // A registry that is there but cannot be read is not an empty one.
    if (const int iError = fn_iReadWholeFile(szPath, szAll); iError) {
        // A missing file is simply an empty registry, as on a first run; other errors set szError,
        // which blocks saving.
        if (iError != ENOENT) {
            stReg.szError = szPath + ": cannot be read (" + std::strerror(iError) + ")";
            fn_vSayFileOnce(szPath, std::string("cannot be read (") + std::strerror(iError) +
                                        "); the game keeps it as it is and writes nothing into it");
        }
        return stReg;
    }
    std::istringstream in(szAll);
    std::string szLine;
    tdstRegKey* p_stKey = nullptr;
    for (int iLine = 1; std::getline(in, szLine); ++iLine) {
        if (!szLine.empty() && szLine.back() == '\r') szLine.pop_back();
        bool bOk = true;
        // Blank lines and ';' lines are not kept in the snapshot, so a save does not write them
        // back.
        if (szLine.empty() || szLine[0] == ';') continue;
        if (szLine[0] == '[') {
            // The last ']' closes the section, so a key name may itself contain one.
            size_t ulClose = szLine.rfind(']');
            std::string szKey = ulClose == std::string::npos ? "" : szLine.substr(1, ulClose - 1);
            std::string szRoot = szKey.substr(0, szKey.find('\\'));
            bOk = false;
            for (const char* sz : k_a_szRoots) bOk = bOk || fn_bSamePath(sz, szRoot);
            // Adding a key may move the vector's contents, but the old pointer is replaced here at
            // the same moment. After a bad section it is null, so the values that follow are
            // refused too and do not land in the previous key.
            p_stKey = bOk ? &fn_stMakeKey(stReg, szKey) : nullptr;
        } else {
            tdstRegValue v;
            bOk = p_stKey && fn_bParseValueLine(szLine, v);
            if (bOk) p_stKey->a_stValues.push_back(v);
        }
        // Reading goes on after a bad line, so queries can still use the rest; the first error
        // alone is kept.
        if (!bOk && stReg.szError.empty()) {
            stReg.szError = szPath + " line " + std::to_string(iLine) + ": cannot read \"" + szLine + "\"";
            fn_vSayFileOnce(szPath, "line " + std::to_string(iLine) +
                                        " cannot be read; the game passes it over and writes nothing into the file");
        }
    }
    return stReg;
}

LONG fn_lSave(const tdstRegistry& stReg)
{
    if (!stReg.szError.empty()) {
        // Writing back only what could be read would lose the rest.
        std::fprintf(stderr, "registry: %s; nothing written\n", stReg.szError.c_str());
        return ERROR_REGISTRY_CORRUPT;
    }
    // The counter is reached only by saves not refused above. At 0 it stays there, so later saves
    // keep failing until fn_vFailRegistryWritesAfter sets it anew.
    if (g_iWritesBeforeFault == 0) return ERROR_ACCESS_DENIED;
    if (g_iWritesBeforeFault > 0) --g_iWritesBeforeFault;
    std::string szAll = "; Dashmoor registry: one key per [section], one value per line.\n";
    for (const tdstRegKey& k : stReg.a_stKeys) {
        szAll += "\n[" + k.szPath + "]\n";
        for (const tdstRegValue& v : k.a_stValues) szAll += fn_szValueLine(v) + "\n";
    }
    const std::string szPath = fn_szGetRegistryPath();
    return fn_bReplaceFileContent(szPath, szAll) ? ERROR_SUCCESS : LONG(fn_ulErrorFromErrno(errno, szPath));
}

// The path and access of an open key (a predefined root has full access).
bool fn_bResolveKey(HKEY hKey, std::string& szPath, REGSAM& ulAccess)
{
    const uintptr_t ul = reinterpret_cast<uintptr_t>(hKey);
    if (ul >= 0x80000000u && ul <= 0x80000003u) {
        szPath = k_a_szRoots[ul - 0x80000000u];
        ulAccess = KEY_ALL_ACCESS;
        return true;
    }
    auto p = fn_pFindObjectAs<tdstRegKeyObject>(hKey);
    if (!p) return false;
    szPath = p->szPath;
    ulAccess = p->ulAccess;
    return true;
}

// Joins a sub-key path to a key path; line breaks cannot be stored.
bool fn_bJoin(const std::string& szBase, LPCSTR lpSubKey, std::string& szPath)
{
    szPath = szBase;
    if (!lpSubKey) return true;
    if (std::strpbrk(lpSubKey, "\r\n")) return false;
    std::string sz(lpSubKey);
    size_t i = 0;
    // Empty pieces are dropped, so "\SOFTWARE\\Quenby\" under HKEY_LOCAL_MACHINE gives
    // HKEY_LOCAL_MACHINE\SOFTWARE\Quenby. The last piece sets i to size + 1, which ends the loop.
    while (i <= sz.size()) {
        size_t j = sz.find('\\', i);
        if (j == std::string::npos) j = sz.size();
        if (j > i) szPath += "\\" + sz.substr(i, j - i);
        i = j + 1;
    }
    return true;
}

HKEY fn_hOpenHandle(const std::string& szPath, REGSAM ulAccess)
{
    auto p = std::make_shared<tdstRegKeyObject>();
    p->szPath = szPath;
    p->ulAccess = ulAccess;
    return reinterpret_cast<HKEY>(fn_hInsertObject(p));
}

} // namespace

// With 2, two saves go through and the third returns ERROR_ACCESS_DENIED; 0 fails the next one,
// and a negative number switches the fault off.
void fn_vFailRegistryWritesAfter(int iWrites)
{
    std::lock_guard lock(g_oRegMutex);
    g_iWritesBeforeFault = iWrites < 0 ? -1 : iWrites;
}

std::string fn_szGetRegistryPath()
{
    return fn_szGetMachineFolder() + "/registry.txt";
}

} // namespace w32

using namespace w32;

LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::string szBase, szPath;
    REGSAM ulAccess;
    if (!fn_bResolveKey(hKey, szBase, ulAccess)) return ERROR_INVALID_HANDLE;
    if (!fn_bJoin(szBase, lpSubKey, szPath)) return ERROR_FILE_NOT_FOUND;
    std::lock_guard lock(g_oRegMutex);
    tdstRegLock stLock(false);
    // The requested access is not judged here. It is stored in the handle, and later calls test it
    // for their own right.
    if (!fn_bKeyExists(fn_stLoad(), szPath)) return ERROR_FILE_NOT_FOUND;
    *phkResult = fn_hOpenHandle(szPath, samDesired);
    return ERROR_SUCCESS;
}

LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                            LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::string szBase, szPath;
    REGSAM ulAccess;
    if (!fn_bResolveKey(hKey, szBase, ulAccess)) return ERROR_INVALID_HANDLE;
    if (!fn_bJoin(szBase, lpSubKey, szPath)) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_oRegMutex);
    tdstRegLock stLock(true);
    tdstRegistry stReg = fn_stLoad();
    const bool bExisted = fn_bKeyExists(stReg, szPath);
    if (!bExisted) {
        // The right to create is asked of the parent handle, and only when the key is missing;
        // opening an existing one writes nothing.
        if (!(ulAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        fn_stMakeKey(stReg, szPath);
        if (LONG lErr = fn_lSave(stReg); lErr != ERROR_SUCCESS) return lErr;
    }
    if (lpdwDisposition) *lpdwDisposition = bExisted ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *phkResult = fn_hOpenHandle(szPath, samDesired);
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    std::string szPath;
    REGSAM ulAccess;
    if (!fn_bResolveKey(hKey, szPath, ulAccess)) return ERROR_INVALID_HANDLE;
    if (!(ulAccess & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_oRegMutex);
    tdstRegLock stLock(false);
    tdstRegistry stReg = fn_stLoad();
    // Null when the key was deleted after the handle was opened, or for a root without a section;
    // the search is then skipped and the value counts as not found.
    const tdstRegKey* p_stKey = fn_pFindKey(stReg, szPath);
    const std::string szName = lpValueName ? lpValueName : "";
    const tdstRegValue* p_stValue = nullptr;
    for (size_t i = 0; p_stKey && i < p_stKey->a_stValues.size() && !p_stValue; ++i) {
        if (fn_bSamePath(p_stKey->a_stValues[i].szName, szName)) p_stValue = &p_stKey->a_stValues[i];
    }
    if (!p_stValue) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = p_stValue->ulType;
    const std::string& d = p_stValue->szData;
    if (!lpcbData) return ERROR_SUCCESS;
    // The caller's room has to be taken before the size overwrites it. A null lpData thus asks for
    // the size alone, and ERROR_MORE_DATA also leaves the needed size behind.
    const DWORD ulRoom = *lpcbData;
    *lpcbData = static_cast<DWORD>(d.size());
    if (!lpData) return ERROR_SUCCESS;
    if (ulRoom < d.size()) return ERROR_MORE_DATA;
    std::memcpy(lpData, d.data(), d.size());
    // A text stored without its NUL still reads as a terminated string.
    if (p_stValue->ulType == REG_SZ && (d.empty() || d.back() != '\0') && ulRoom > d.size()) lpData[d.size()] = 0;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    std::string szPath;
    REGSAM ulAccess;
    if (!fn_bResolveKey(hKey, szPath, ulAccess)) return ERROR_INVALID_HANDLE;
    if (!(ulAccess & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(g_oRegMutex);
    tdstRegLock stLock(true);
    tdstRegistry stReg = fn_stLoad();
    // Stores the key if it is not there, as for a root that has had no values so far.
    tdstRegKey& stKey = fn_stMakeKey(stReg, szPath);
    tdstRegValue stNew{lpValueName ? lpValueName : "", dwType,
                       std::string(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0)};
    bool bReplaced = false;
    for (tdstRegValue& v : stKey.a_stValues) {
        // Only the first match is changed, which is also the one RegQueryValueExA finds if the
        // file lists a name twice.
        if (!bReplaced && fn_bSamePath(v.szName, stNew.szName)) {
            v.ulType = stNew.ulType;
            v.szData = stNew.szData;
            bReplaced = true;
        }
    }
    if (!bReplaced) stKey.a_stValues.push_back(stNew);
    return fn_lSave(stReg);
}

LONG WINAPI RegCloseKey(HKEY hKey)
{
    const uintptr_t ul = reinterpret_cast<uintptr_t>(hKey);
    // Predefined roots have no entry in the handle table, so closing one succeeds and does
    // nothing.
    if (ul >= 0x80000000u && ul <= 0x80000003u) return ERROR_SUCCESS;
    if (!fn_pFindObjectAs<tdstRegKeyObject>(hKey)) return ERROR_INVALID_HANDLE;
    fn_bRemoveObject(hKey);
    return ERROR_SUCCESS;
}

// As on Windows 95: the key goes with every key below it.
LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    std::string szBase, szPath;
    REGSAM ulAccess;
    if (!fn_bResolveKey(hKey, szBase, ulAccess)) return ERROR_INVALID_HANDLE;
    if (!lpSubKey || !*lpSubKey || !fn_bJoin(szBase, lpSubKey, szPath)) return ERROR_INVALID_PARAMETER;
    if (szPath.find('\\') == std::string::npos) return ERROR_ACCESS_DENIED; // a root stays
    std::lock_guard lock(g_oRegMutex);
    tdstRegLock stLock(true);
    tdstRegistry stReg = fn_stLoad();
    if (!fn_bKeyExists(stReg, szPath)) return ERROR_FILE_NOT_FOUND;
    // Uses the same test as fn_bKeyExists: deleting "Soft" takes "Soft\A" with it but leaves
    // "Software".
    std::erase_if(stReg.a_stKeys, [&](const tdstRegKey& k) {
        return k.szPath.size() >= szPath.size() && strncasecmp(k.szPath.c_str(), szPath.c_str(), szPath.size()) == 0 &&
               (k.szPath.size() == szPath.size() || k.szPath[szPath.size()] == '\\');
    });
    return fn_lSave(stReg);
}
