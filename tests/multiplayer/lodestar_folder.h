// tests/multiplayer/lodestar_folder.h — the online-service client library's
// folder, as its installer leaves it in the registry.
#pragma once
#include "win32_file.h"

#include <string>

// szFolder in the Windows form, with its closing backslash.
inline bool fn_bSetLodestarFolder(const std::string& szFolder)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Lodestar Client", 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    const bool bSet = RegSetValueExA(hKey, "Directory", 0, REG_SZ, reinterpret_cast<const BYTE*>(szFolder.c_str()),
                                     DWORD(szFolder.size() + 1)) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bSet;
}
