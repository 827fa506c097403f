// Deleting registry keys, and the built-in video system libraries: the
// codec's self-registration, and a built-in counting as a file of the
// system directory.
#include "machine_dir.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Exercises registry key deletion and the codec library's self-registration through Win32 calls.
// One helper creates a key path and the other reports whether a key can be opened; both work below
// HKEY_CLASSES_ROOT. Each test declares its MachineDir before it makes a registry or file call.
// The codec test depends on its order: load, register, inspect the keys, unregister, inspect
// again, and free the library last, because the two entry points are addresses inside it.
bool fn_bKeyExists(const char* szKey)
{
    HKEY hKey = nullptr;
    // Any open error reads as "absent", not only a missing key.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, szKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
    RegCloseKey(hKey);
    return true;
}

// Returns void because ASSERT_EQ leaves the function it stands in; a failure here ends the helper,
// and the calling test goes on.
void fn_vMakeKey(const char* szKey)
{
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, szKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

TEST(RegistryDelete, AKeyGoesWithTheKeysBelowItAndNothingElse)
{
    MachineDir machine;
    // Creating a deep path also creates the missing keys above it, so these two calls make {A} and
    // Other as well.
    fn_vMakeKey("CLSID\\{A}\\InprocServer32");
    fn_vMakeKey("CLSID\\{A}\\Other\\Deeper");
    fn_vMakeKey("CLSID\\{AB}");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "clsid\\{a}"), ERROR_SUCCESS) << "names match without regard to case";
    EXPECT_FALSE(fn_bKeyExists("CLSID\\{A}"));
    EXPECT_FALSE(fn_bKeyExists("CLSID\\{A}\\Other\\Deeper"));
    EXPECT_TRUE(fn_bKeyExists("CLSID\\{AB}")) << "a key whose name only begins the same stays";
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{A}"), ERROR_FILE_NOT_FOUND);
    // An empty or null name is refused; it does not stand for the root key itself.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKeyA(reinterpret_cast<HKEY>(0x1234), "CLSID"), ERROR_INVALID_HANDLE);
    // Through an open key.
    HKEY hClsid = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ALL_ACCESS, &hClsid), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(hClsid, "{AB}"), ERROR_SUCCESS);
    RegCloseKey(hClsid);
    EXPECT_FALSE(fn_bKeyExists("CLSID\\{AB}"));
}

TEST(VideoSystemModules, TheCodecRegistersItselfAsAFileOfTheSystemDirectory)
{
    MachineDir machine;
    char szSystem[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(szSystem, sizeof szSystem), 0u);
    const std::string szCodec = std::string(szSystem) + "\\ir50_32.dll";
    EXPECT_NE(GetFileAttributesA(szCodec.c_str()), INVALID_FILE_ATTRIBUTES) << "a built-in counts as a system file";
    EXPECT_EQ(GetFileAttributesA((std::string(szSystem) + "\\nosuch.dll").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((machine.path() + "/elsewhere/ir50_32.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "only in the system directory";

    // The handle is not kept, so this library stays loaded for the rest of the test.
    ASSERT_NE(LoadLibraryA("Quartz.dll"), nullptr);
    HMODULE hCodec = LoadLibraryA(szCodec.c_str());
    ASSERT_NE(hCodec, nullptr);
    typedef LONG (*tdfn_lServer)();
    const auto pfnRegister = reinterpret_cast<tdfn_lServer>(GetProcAddress(hCodec, "DllRegisterServer"));
    const auto pfnUnregister = reinterpret_cast<tdfn_lServer>(GetProcAddress(hCodec, "DllUnregisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    ASSERT_NE(pfnUnregister, nullptr);

    // The codec's own class id stands below the category's Instance key, so registering must write
    // two places: this entry and the codec's CLSID key.
    const char* szInstance =
        "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{30355649-0000-0010-8000-00AA00389B71}";
    EXPECT_EQ(pfnRegister(), 0);
    EXPECT_TRUE(fn_bKeyExists(szInstance));
    HKEY hKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{30355649-0000-0010-8000-00AA00389B71}\\InprocServer32", 0,
                            KEY_READ, &hKey),
              ERROR_SUCCESS);
    char szFile[MAX_PATH] = {};
    // In and out: the buffer's size in bytes on entry, the length of the data on return. The null
    // value name reads the key's default value.
    DWORD ulLen = sizeof szFile;
    ASSERT_EQ(RegQueryValueExA(hKey, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(szFile), &ulLen), ERROR_SUCCESS);
    RegCloseKey(hKey);
    // The std::string on the left makes this a comparison of text, not of pointers.
    EXPECT_EQ(szCodec, szFile);

    EXPECT_EQ(pfnUnregister(), 0);
    EXPECT_FALSE(fn_bKeyExists(szInstance));
    EXPECT_FALSE(fn_bKeyExists("CLSID\\{30355649-0000-0010-8000-00AA00389B71}"));
    EXPECT_TRUE(fn_bKeyExists("CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}")) << "the category stays";
    EXPECT_EQ(pfnUnregister(), 0) << "unregistering twice is no failure";
    FreeLibrary(hCodec);
}
