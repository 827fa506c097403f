// Built-in system libraries for video playback: the media-graph library
// ("Quartz.dll", present, with nothing the game calls) and the video codec
// ("ir50_32.dll") whose self-registration lists it among the graph's codecs
// under HKEY_CLASSES_ROOT and removes it again.
#include "exports.h"
#include "win32_file.h"
#include "win32_module.h"

#include <cstring>
#include <string>

namespace {

// Describes two built-in modules by static tables and registers them while the library's static
// objects are constructed, before any caller asks for them by name. The codec's table exports a
// register and an unregister function, which write and delete the same two registry branches. The
// graph module has no exports, but its version table still answers version queries.
constexpr LONG c_lFail = static_cast<LONG>(0x80004005u);
const char* const c_szCodecCategoryInstance =
    "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{30355649-0000-0010-8000-00AA00389B71}";
const char* const c_szCodecClass = "CLSID\\{30355649-0000-0010-8000-00AA00389B71}";

// Creates the key or opens an existing one, so registering twice simply overwrites. A null szName
// sets the key's default value.
LONG fn_lSetText(const char* szKey, const char* szName, const std::string& szValue)
{
    HKEY hKey = nullptr;
    LONG lErr = RegCreateKeyExA(HKEY_CLASSES_ROOT, szKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &hKey, nullptr);
    if (lErr != ERROR_SUCCESS) return lErr;
    // The size of a REG_SZ value includes the terminating NUL, hence the + 1.
    lErr = RegSetValueExA(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szValue.c_str()),
                          static_cast<DWORD>(szValue.size() + 1));
    RegCloseKey(hKey);
    return lErr;
}

LONG WINAPI fn_lCodecRegisterServer()
{
    char szSystem[MAX_PATH];
    const UINT ulLen = GetSystemDirectoryA(szSystem, sizeof szSystem);
    // GetSystemDirectoryA returns 0 on failure and the needed size when the buffer is too small.
    if (ulLen == 0 || ulLen >= sizeof szSystem) return c_lFail;
    std::string szFile(szSystem);
    // Adds the separator only where it is missing, as a root directory already ends in one.
    if (!szFile.empty() && szFile.back() != '\\') szFile += '\\';
    szFile += "ir50_32.dll";
    if (fn_lSetText(c_szCodecCategoryInstance, "FriendlyName", "Quenby Video 5") != ERROR_SUCCESS ||
        fn_lSetText((std::string(c_szCodecClass) + "\\InprocServer32").c_str(), nullptr, szFile) != ERROR_SUCCESS)
        return c_lFail;
    return 0;
}

// Keys already gone count as removed.
LONG WINAPI fn_lCodecUnregisterServer()
{
    // Both deletions run before either result is judged, so a failure of the first does not keep
    // the second from being tried.
    const LONG lFirst = RegDeleteKeyA(HKEY_CLASSES_ROOT, c_szCodecCategoryInstance);
    const LONG lSecond = RegDeleteKeyA(HKEY_CLASSES_ROOT, c_szCodecClass);
    const bool bOk = (lFirst == ERROR_SUCCESS || lFirst == ERROR_FILE_NOT_FOUND) &&
                     (lSecond == ERROR_SUCCESS || lSecond == ERROR_FILE_NOT_FOUND);
    return bOk ? 0 : c_lFail;
}

const tdstExportEntry c_a_stCodecExports[] = {
    {"DllRegisterServer", reinterpret_cast<void*>(&fn_lCodecRegisterServer)},
    {"DllUnregisterServer", reinterpret_cast<void*>(&fn_lCodecUnregisterServer)},
};
const tdstVersionEntry c_a_stCodecVersion[] = {{"ProductVersion", "5.10"}};
// The 2 and the 1 are the entry counts of the two arrays and must change along with them.
const tdstModuleExports c_stCodecModule = {c_a_stCodecExports, 2, "040904e4", c_a_stCodecVersion, 1};

const tdstVersionEntry c_a_stGraphVersion[] = {{"ProductVersion", "5.00"}};
const tdstModuleExports c_stGraphModule = {nullptr, 0, "040904e4", c_a_stGraphVersion, 1};

// The constructor of the one global instance does the registering. It passes pointers to tables
// with static storage, so they do not dangle after it returns.
struct tdstRegisterVideoModules {
    tdstRegisterVideoModules()
    {
        w32::fn_vRegisterBuiltinModule("Quartz.dll", &c_stGraphModule);
        w32::fn_vRegisterBuiltinModule("ir50_32.dll", &c_stCodecModule);
    }
} g_stRegisterVideoModules;

} // namespace
