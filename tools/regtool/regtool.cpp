// tools/regtool/regtool.cpp — reads the online service's launch entry and
// writes it, with the game's version, into the game's registry key.
#include "regtool.h"

#include "win32.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD k_ulReadSize = 128;

// Creates or opens the game's key and stores szText there as a string
// value, terminating zero included.
int fn_bWriteGameValue(const char* szName, const char* szText)
{
    HKEY hKey = nullptr;
    DWORD ulDisposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hKey, &ulDisposition) != ERROR_SUCCESS) {
        return 0;
    }
    const LONG lResult = RegSetValueExA(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szText),
                                        DWORD(std::strlen(szText) + 1));
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

} // namespace

int fn_bReadLodestarExec(char* szExec)
{
    static const char* const k_a_szPath[] = {"SOFTWARE", "Quenby", "Lodestar Games", "Dashmoor"};
    HKEY a_hKeys[4] = {};
    HKEY hParent = HKEY_LOCAL_MACHINE;
    int iOpened = 0;
    for (; iOpened < 4; ++iOpened) {
        if (RegOpenKeyExA(hParent, k_a_szPath[iOpened], 0, KEY_READ, &a_hKeys[iOpened]) != ERROR_SUCCESS) break;
        hParent = a_hKeys[iOpened];
    }
    // One byte beyond what the registry may fill: a value of the full size
    // without a zero of its own (text or any other type, which is not
    // examined) still ends inside the buffer.
    char a_cValue[k_ulReadSize + 1];
    DWORD ulSize = k_ulReadSize;
    bool bRead = iOpened == 4 &&
                 RegQueryValueExA(a_hKeys[3], "Exec", nullptr, nullptr, reinterpret_cast<BYTE*>(a_cValue), &ulSize) ==
                     ERROR_SUCCESS;
    while (iOpened > 0) RegCloseKey(a_hKeys[--iOpened]);
    if (!bRead) return 0;
    a_cValue[ulSize <= k_ulReadSize ? ulSize : k_ulReadSize] = 0;

    // The entry is the program path without its extension and the service's
    // switch; only the first word is kept, so a path with a blank is cut
    // there. No field at all (empty, or blanks only) is a failure.
    if (std::sscanf(a_cValue, "%s -Lodestar", szExec) != 1) return 0;
    std::strcat(szExec, ".exe");
    return 1;
}

int fn_bWriteGameExec(const char* szText)
{
    return fn_bWriteGameValue("Exec", szText);
}

int fn_bWriteGameVersion(const char* szText)
{
    return fn_bWriteGameValue("Version", szText);
}

int fn_iRegisterGame()
{
    // The installer reads 1 as success and 0 as failure, the reverse of the
    // usual exit codes; it is the installer's contract, so it stays.
    char a_cExec[500];
    if (!fn_bReadLodestarExec(a_cExec)) return 0;
    // A failure after this leaves "Exec" written; the installer sees 0.
    if (!fn_bWriteGameExec(a_cExec)) return 0;
    return fn_bWriteGameVersion("1.1") ? 1 : 0;
}
