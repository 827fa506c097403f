// platform/video/filter.cpp — the video renderer filter staged as
// "Video\Ornvid\DMfrRndr.ax": a library with a version ("1.10") whose
// self-registration lists it under HKEY_CLASSES_ROOT with its own file, and
// removes it again. Frames reach the game through the video library; the
// filter itself draws nothing.
#include "exports.h"
#include "videofilter.h"
#include "win32_file.h"
#include "win32_module.h"

#include <string>

namespace {

// Writes and deletes the registry entries that let a host find this module as a renderer filter.
// The entry function supplies the module handle, registration turns that handle into a file path,
// and both registry routines report 0 or one shared failure code. The tables at the end pair the
// routines with their export names.
constexpr LONG c_lFail = static_cast<LONG>(0x80004005u);
HMODULE g_hFilterModule = nullptr;

// Opens the key or creates it if absent; a null szName sets the key's default value.
LONG fn_lSetText(const std::string& szKey, const char* szName, const std::string& szValue)
{
    HKEY hKey = nullptr;
    LONG lErr = RegCreateKeyExA(HKEY_CLASSES_ROOT, szKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &hKey, nullptr);
    if (lErr != ERROR_SUCCESS) return lErr;
    // REG_SZ data must count its terminator, so a 23-character text is stored as 24 bytes.
    lErr = RegSetValueExA(hKey, szName, 0, REG_SZ, reinterpret_cast<const BYTE*>(szValue.c_str()),
                          static_cast<DWORD>(szValue.size() + 1));
    RegCloseKey(hKey);
    return lErr;
}

LONG WINAPI DllRegisterServer()
{
    char szFile[MAX_PATH];
    const DWORD ulLen = GetModuleFileNameA(g_hFilterModule, szFile, sizeof szFile);
    // A null handle would yield the host program's path, and a length equal to the buffer size
    // (260) means the path was cut short; neither may be registered.
    if (!g_hFilterModule || ulLen == 0 || ulLen >= sizeof szFile) return c_lFail;
    const std::string szClass = std::string("CLSID\\") + k_szVideoFilterClass;
    // The file path is written only once the category entry has succeeded.
    if (fn_lSetText(std::string(k_szVideoFilterCategory) + "\\Instance\\" + k_szVideoFilterClass, "FriendlyName",
                    "Dashmoor frame renderer") != ERROR_SUCCESS ||
        fn_lSetText(szClass + "\\InprocServer32", nullptr, szFile) != ERROR_SUCCESS)
        return c_lFail;
    return 0;
}

LONG WINAPI DllUnregisterServer()
{
    // Both deletions are attempted before either result is judged, and a key that is already
    // absent counts as success.
    const LONG lFirst = RegDeleteKeyA(HKEY_CLASSES_ROOT,
                                      (std::string(k_szVideoFilterCategory) + "\\Instance\\" + k_szVideoFilterClass).c_str());
    const LONG lSecond = RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + k_szVideoFilterClass).c_str());
    const bool bOk = (lFirst == ERROR_SUCCESS || lFirst == ERROR_FILE_NOT_FOUND) &&
                     (lSecond == ERROR_SUCCESS || lSecond == ERROR_FILE_NOT_FOUND);
    return bOk ? 0 : c_lFail;
}

int fn_lFilterEntry(void* hModule, unsigned long ulReason, void*)
{
    g_hFilterModule = ulReason == 1 ? static_cast<HMODULE>(hModule) : nullptr;
    return 1;
}

const char c_szFilterName[] = "Dashmoor frame renderer";
// sizeof includes the terminating zero, giving 24 bytes.
const tdstResourceEntry s_a_stFilterResources[] = {{"Filter", 1, c_szFilterName, sizeof c_szFilterName}};

} // namespace

DM_EXPORTS_BEGIN
    DM_EXPORT("DllRegisterServer", DllRegisterServer)
    DM_EXPORT("DllUnregisterServer", DllUnregisterServer)
DM_EXPORTS_END
DM_VERSION_BEGIN("040904e4")
    DM_VERSION("ProductVersion", "1.10")
    DM_VERSION("FileDescription", "Dashmoor frame renderer")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS_WITH(fn_lFilterEntry, s_a_stFilterResources)
