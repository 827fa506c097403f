// fuzz/targets_base.cpp — the data layer's readers: data files and their
// archives, block files, dictionaries, INI files, the registry.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "blockfile.h"
#include "dataconst.h"
#include "datafile.h"
#include "dictionary.h"
#include "win32_file.h"
#include "win32_types.h"

#include <string>
#include <vector>

int FuzzDataFile(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The same bytes as an archive (index and packed files) and as a loose
    // file read as strings and buffers.
    fn_vFuzzWriteFile("d\\Data.Bin", p_ucData, ulSize);
    fn_vFuzzWriteDataFile("d\\x.bin", 7, p_ucData, ulSize);
    fn_vSetDataDirectory("d\\");
    std::vector<uint8_t> a_uc(256);
    for (long lKind = 0; lKind < k_lDataFileKindCount; lKind += 5) {
        if (!fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) continue;
        fn_bReadDataFile(a_uc.data(), long(a_uc.size()));
        fn_vCloseDataFile();
    }
    if (fn_bOpenDataFileByName("x.bin", 7)) {
        char szText[64];
        for (int i = 0; i < 64 && fn_bReadDataString(szText, sizeof szText - 1); ++i) {
        }
        fn_vCloseDataFile();
    }
    return 0;
}

int FuzzBlockFile(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vFuzzWriteFile("b.sav", p_ucData, ulSize);
    ZBDF stFile{};
    if (ZBDF_fn_bTryOpen("b.sav", k_ulSavegameKey, 64, 0, &stFile)) {
        std::vector<uint8_t> a_uc(300);
        ZBDF_fn_bTryRead(a_uc.data(), long(a_uc.size()), &stFile);
        char szText[40];
        for (long lEntry = 1; lEntry < 4; ++lEntry) {
            if (ZBDF_fn_lSeekEntry(lEntry, &stFile) < 0) break;
            ZBDF_fn_vReadString(szText, sizeof szText, &stFile);
        }
    }
    ZBDF_fn_vClose(&stFile);
    return 0;
}

int FuzzDictionary(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    fn_vFuzzWriteDataFile("Databin\\Scripts\\Language\\English\\FUZZ.BMD", k_ulDictionaryKey, p_ucData, ulSize);
    tdstDictionnary stDic{};
    if (fn_bReadDictionnaryBin(&stDic, "FUZZ")) {
        char szText[128];
        for (const char* szSection : {"", "TITLE", "FILEIO", "zzzzzzzz"})
            for (const char* szKey : {"", "OPEN", "FATAL", "READ"}) {
                fn_szGetDictionnaryText(&stDic, szSection, szKey);
                fn_vFormatDictionnaryTextWith(&stDic, szSection, szKey, szText, sizeof szText, "f.bin", 7L);
            }
    }
    fn_vFreeDictionnary(&stDic);
    return 0;
}

int FuzzIni(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // A bare name is looked for in the Windows folder: the fuzz folder.
    fn_vFuzzWriteFile("f.ini", p_ucData, ulSize);
    const std::string szIni = "f.ini";
    char szOut[256];
    std::vector<char> a_cSection(4096);
    for (const char* szSection : {"Game", "Options", "", "Video"}) {
        GetPrivateProfileStringA(szSection, "Language", "x", szOut, sizeof szOut, szIni.c_str());
        GetPrivateProfileIntA(szSection, "Width", 3, szIni.c_str());
        GetPrivateProfileSectionA(szSection, a_cSection.data(), DWORD(a_cSection.size()), szIni.c_str());
    }
    GetPrivateProfileStringA(nullptr, nullptr, "", a_cSection.data(), DWORD(a_cSection.size()), szIni.c_str());
    return 0;
}

int FuzzRegistry(const uint8_t* p_ucData, size_t ulSize)
{
    fn_vFuzzPrepare();
    // The machine folder is the fuzz folder: its registry.txt holds the bytes.
    fn_vFuzzWriteFile("registry.txt", p_ucData, ulSize);
    // What the game and its tools read: the install key's values, the video
    // player's class, the online client's folder.
    HKEY hKey = nullptr;
    char szValue[300];
    DWORD ulType = 0, ulSize2 = 0;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        for (const char* szName : {"Exec", "Count", "", "Directory"}) {
            ulSize2 = sizeof szValue;
            RegQueryValueExA(hKey, szName, nullptr, &ulType, reinterpret_cast<LPBYTE>(szValue), &ulSize2);
            ulSize2 = 2;
            RegQueryValueExA(hKey, szName, nullptr, &ulType, reinterpret_cast<LPBYTE>(szValue), &ulSize2);
        }
        RegCloseKey(hKey);
    }
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".avi", 0, KEY_READ, &hKey) == ERROR_SUCCESS) {
        ulSize2 = sizeof szValue;
        RegQueryValueExA(hKey, nullptr, nullptr, &ulType, reinterpret_cast<LPBYTE>(szValue), &ulSize2);
        RegCloseKey(hKey);
    }
    // A change reads the whole file and writes it back (or refuses a damaged one).
    DWORD ulDisposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor\\Fuzz", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &hKey, &ulDisposition) == ERROR_SUCCESS) {
        const DWORD ulCount = 42;
        RegSetValueExA(hKey, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ulCount), sizeof ulCount);
        RegCloseKey(hKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quenby\\Dashmoor\\Fuzz");
    }
    return 0;
}
