/*
 * Follows modules through the layer: loading by Windows-style paths, binding exports by name,
 * counting handles, and reading file names, version tables and resources. The Modules fixture
 * starts the layer and changes into the folder of test libraries, so relative names resolve there;
 * its teardown shuts the layer down and changes back. The modules come from three places: library
 * files on disk, this program's own tables, and tables registered in process as built-ins. Working
 * folder, environment and loaded modules belong to the whole process, so a test has to free what
 * it loads and unregister what it registers.
 */
#include "tempdir.h"
#include "win32.h"
#include "win32_loaderror.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// The test program's own table, found through GetModuleHandleA(NULL).
namespace {
// ProgramFindsItsOwnTable compares this function's address with the one looked up; it is not
// called.
int ProgramEntry(int i) { return i + 100; }
} // namespace
// The string is what GetProcAddress matches, so it may differ from the C++ name. The key 04090000
// returns as the middle part of the VerQueryValueA path in ProgramFindsItsOwnTable.
DM_EXPORTS_BEGIN
    DM_EXPORT("_ProgramEntry@4", ProgramEntry)
DM_EXPORTS_END
DM_VERSION_BEGIN("04090000")
    DM_VERSION("Comments", "0")
DM_VERSION_END
DM_DEFINE_MODULE_EXPORTS()

namespace {

// These signatures must match the functions in the test libraries: fn_pBind casts to them without
// any check.
typedef int (*tdfn_lBinary)(int, int);
typedef int (*tdfn_lUnary)(int);
typedef int (*tdfn_lNullary)();
typedef void (*tdfn_vStrange)(long, long, long);

const std::string c_szRoot = DM_TEST_MODULE_ROOT;
// The true spelling on disk, because dlopen and the file calls get this path directly, without the
// layer's case-blind lookup.
const std::string c_szAdderHost = c_szRoot + "/TestMods/Sub/AdderMod.dll";

// Answers null when the name is not exported, so a caller checks the result before calling through
// it.
template <class T>
T fn_pBind(HMODULE h, const char* szName)
{
    // Through void*: FARPROC has no arguments, the entries do.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(h, szName)));
}

bool fn_bHostLoaded(const std::string& szPath)
{
    // RTLD_NOLOAD answers a handle if the library is already in the process and loads nothing
    // itself. A handle it answers still counts as a reference, so without the dlclose the check
    // itself would keep the library loaded.
    void* p = dlopen(szPath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (p) dlclose(p);
    return p != nullptr;
}

// Runs from the module folder, as the game runs from its install folder.
class Modules : public ::testing::Test {
protected:
    void SetUp() override
    {
        DM_InitModules();
        setenv("DASHMOOR_WINDOWS_DIR", m_stMachine.path().c_str(), 1);
        // The old folder has to be saved before the change, as TearDown returns to it.
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof(m_a_cOldDir)), nullptr);
        ASSERT_EQ(chdir(c_szRoot.c_str()), 0);
    }
    void TearDown() override
    {
        // The layer shuts down first, while the working folder and machine folder are still those
        // the test ran with.
        DM_ShutdownModules();
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
        unsetenv("DASHMOOR_WINDOWS_DIR");
    }
    TempDir m_stMachine;
    char m_a_cOldDir[PATH_MAX];
};

TEST_F(Modules, BindsDecoratedNamesThroughAMixedCaseRelativePath)
{
    // Differs from TestMods/Sub/AdderMod.dll in case and separators, and is relative to the folder
    // set by the fixture.
    HMODULE h = LoadLibraryA("testmods\\SUB\\addermod.DLL");
    ASSERT_NE(h, nullptr);
    // The decoration is an underscore, the name, and the bytes of arguments: two 4-byte ints make
    // @8. That is why _Add@4 below must not be found.
    auto fn_lAdd = fn_pBind<tdfn_lBinary>(h, "_Add@8");
    ASSERT_NE(fn_lAdd, nullptr);
    EXPECT_EQ(fn_lAdd(2, 40), 42);
    auto fn_vStrange = fn_pBind<tdfn_vStrange>(h, "W?Strange$n(lll)v");
    auto fn_lCalls = fn_pBind<tdfn_lNullary>(h, "_StrangeCalls@0");
    ASSERT_NE(fn_vStrange, nullptr);
    ASSERT_NE(fn_lCalls, nullptr);
    fn_vStrange(1, 2, 3);
    EXPECT_EQ(fn_lCalls(), 1);

    // Only exact decorated names; a visible symbol outside the table and
    // ordinals are not exports.
    for (const char* szName : {"_add@8", "Add", "_Add@4", "AdderHidden", "DM_ModuleExports"}) {
        // Cleared in every round, so the code checked below cannot be left over from the round
        // before.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, szName), nullptr) << szName;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << szName;
    }
    // A small number in place of a name pointer asks for an export by ordinal, here number 1.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(uintptr_t(1))), nullptr);
    EXPECT_TRUE(FreeLibrary(h));

    // Without an extension ".dll" is added, as Windows does.
    HMODULE hNoVer = LoadLibraryA("testmods\\NOVER");
    ASSERT_NE(hNoVer, nullptr);
    EXPECT_EQ(fn_pBind<tdfn_lNullary>(hNoVer, "_Three@0")(), 3);
    EXPECT_TRUE(FreeLibrary(hNoVer));
}

TEST_F(Modules, SameFileSharesOneHandleAndUnloadsAtZero)
{
    HMODULE h1 = LoadLibraryA("TestMods\\Sub\\AdderMod.dll");
    HMODULE h2 = LoadLibraryA("TESTMODS\\sub\\ADDERMOD.DLL");
    // Third load of the same file, this time by its host path. The count is now 3, which the three
    // FreeLibrary calls below bring back to zero.
    HMODULE h3 = LoadLibraryA((c_szAdderHost).c_str());
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(h1, h3);
    // GetModuleHandleA adds no reference; if it did, the library would still be loaded after the
    // third free.
    EXPECT_EQ(GetModuleHandleA("addermod.dll"), h1);
    EXPECT_EQ(GetModuleHandleA("ADDERMOD"), h1);
    EXPECT_EQ(GetModuleHandleA("testmods\\sub\\AdderMod.dll"), h1);

    EXPECT_TRUE(FreeLibrary(h1));
    EXPECT_TRUE(FreeLibrary(h2));
    // Two of three references are gone and the library must still be there. The check asks the
    // system's loader, not the layer's own count.
    EXPECT_TRUE(fn_bHostLoaded(c_szAdderHost));
    EXPECT_NE(fn_pBind<tdfn_lBinary>(h3, "_Add@8"), nullptr);
    EXPECT_TRUE(FreeLibrary(h3));
    EXPECT_FALSE(fn_bHostLoaded(c_szAdderHost));

    // The stale handle names nothing now.
    SetLastError(0);
    // h1 has the same value as the freed h3. A lookup through it reports ERROR_MOD_NOT_FOUND,
    // while freeing it reports ERROR_INVALID_HANDLE.
    EXPECT_EQ(GetProcAddress(h1, "_Add@8"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(FreeLibrary(h1));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(GetModuleHandleA("AdderMod.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    // Loaded again, it works again.
    HMODULE h4 = LoadLibraryA("TestMods\\Sub\\AdderMod.dll");
    ASSERT_NE(h4, nullptr);
    EXPECT_EQ(fn_pBind<tdfn_lBinary>(h4, "_Add@8")(1, 1), 2);
    EXPECT_TRUE(FreeLibrary(h4));
}

TEST_F(Modules, LibraryWithoutTableIsSearchedForItsOwnSymbolsOnly)
{
    // PlainMod needs AdderMod, whose table and symbols must not answer for it.
    HMODULE h = LoadLibraryA("testmods\\plainmod.dll");
    ASSERT_NE(h, nullptr);
    auto fn_lTwice = fn_pBind<tdfn_lUnary>(h, "PlainTwice");
    ASSERT_NE(fn_lTwice, nullptr);
    EXPECT_EQ(fn_lTwice(21), 42);
    // A plain dlsym on a library's handle also searches the libraries it depends on, so AdderMod's
    // symbols and malloc would turn up here unless the answer is limited to PlainMod itself.
    EXPECT_EQ(GetProcAddress(h, "_Add@8"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "AdderHidden"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "malloc"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(Modules, FailedLoadsAnswerModuleNotFound)
{
    TempDir dir;
    dir.write("notalib.dll", "MZ this is no library");
    // Kept in a variable because the list below holds a pointer into it.
    const std::string szNotALib = (dir / "notalib.dll").string();
    // A missing file in an existing folder, a bare name without extension, a full path with a
    // drive, and a file that exists but is no library all give the same error.
    for (const char* szName : {"TestMods\\Missing.dll", "nosuchmodule", "C:\\Windows\\nosuch.dll", szNotALib.c_str()}) {
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(szName), nullptr) << szName;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND)) << szName;
    }
}

// A library file cut short (a broken copy) is refused with a reason, by the
// loader and by the version reader alike, and never read past its end.
TEST_F(Modules, ALibraryCutShortIsRefusedWithItsReason)
{
    TempDir dir;
    const uintmax_t ullWhole = std::filesystem::file_size(c_szAdderHost);
    // The cuts run from 20 bytes, which ends inside the ELF header, to a file that lacks just its
    // last byte.
    for (uintmax_t ullKept : {uintmax_t(20), uintmax_t(100), uintmax_t(1024), ullWhole / 2, ullWhole - 1}) {
        SCOPED_TRACE(ullKept);
        // A separate name for each length keeps one cut file from being taken for another.
        const std::filesystem::path path = dir / ("cut" + std::to_string(ullKept) + ".dll");
        std::filesystem::copy_file(c_szAdderHost, path);
        std::filesystem::resize_file(path, ullKept);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
        EXPECT_NE(std::string(w32::fn_szLastLoadFailure()).find("cut short or damaged"), std::string::npos)
            << w32::fn_szLastLoadFailure();
        DWORD ulHandle = 0;
        EXPECT_EQ(GetFileVersionInfoSizeA(path.c_str(), &ulHandle), 0u);
    }
    // Shows that the refusals above came from the cut and not from something in the library
    // itself.
    HMODULE h = LoadLibraryA(c_szAdderHost.c_str());
    EXPECT_NE(h, nullptr) << "the whole file loads";
    if (h) FreeLibrary(h);
}

TEST_F(Modules, ProgramFindsItsOwnTable)
{
    HMODULE hSelf = GetModuleHandleA(nullptr);
    ASSERT_NE(hSelf, nullptr);
    auto fn_lEntry = fn_pBind<tdfn_lUnary>(hSelf, "_ProgramEntry@4");
    // Compares addresses: the table must lead to this very function.
    ASSERT_EQ(fn_lEntry, &ProgramEntry);
    EXPECT_EQ(GetProcAddress(hSelf, "_Add@8"), nullptr);

    char a_cPath[MAX_PATH];
    DWORD ulLength = GetModuleFileNameA(nullptr, a_cPath, sizeof(a_cPath));
    ASSERT_GT(ulLength, 0u);
    // A host path such as /a/b is answered as \a\b, with no drive letter.
    EXPECT_EQ(a_cPath[0], '\\');
    std::string szHost;
    ASSERT_TRUE(w32::fn_bMapPath(a_cPath, szHost));
    // Compares the files themselves and not the spelling, so links in either path do no harm.
    EXPECT_TRUE(fs::equivalent(szHost, "/proc/self/exe"));
    // Loading the program's own file names the program (the trailing dot
    // keeps ".dll" from being added to a name without extension).
    EXPECT_EQ(LoadLibraryA((std::string(a_cPath) + ".").c_str()), hSelf);
    // Without the trailing dot ".dll" is added, and no file of that name exists.
    EXPECT_EQ(LoadLibraryA(a_cPath), nullptr);
    // The program's version table answers for its file.
    std::vector<char> a_cBlock(GetFileVersionInfoSizeA((std::string(a_cPath) + ".").c_str(), nullptr));
    // The size is 0 when there is no version information; stopping here keeps the calls below from
    // working on an empty block.
    ASSERT_FALSE(a_cBlock.empty());
    ASSERT_TRUE(GetFileVersionInfoA((std::string(a_cPath) + ".").c_str(), 0, DWORD(a_cBlock.size()), a_cBlock.data()));
    LPVOID p_vValue = nullptr;
    UINT uiLength = 0;
    ASSERT_TRUE(VerQueryValueA(a_cBlock.data(), "\\StringFileInfo\\04090000\\Comments", &p_vValue, &uiLength));
    EXPECT_STREQ(static_cast<const char*>(p_vValue), "0");
}

TEST_F(Modules, FileNameOfALibraryMapsBackAndIsCutSafely)
{
    HMODULE h = LoadLibraryA("TestMods\\Sub\\AdderMod.dll");
    ASSERT_NE(h, nullptr);
    char a_cPath[MAX_PATH];
    DWORD ulLength = GetModuleFileNameA(h, a_cPath, sizeof(a_cPath));
    // The length answered does not count the terminating zero.
    ASSERT_EQ(ulLength, std::strlen(a_cPath));
    EXPECT_EQ(std::string(a_cPath).find('/'), std::string::npos);
    std::string szHost;
    ASSERT_TRUE(w32::fn_bMapPath(a_cPath, szHost));
    EXPECT_TRUE(fs::equivalent(szHost, c_szAdderHost));

    // Too small: cut, still terminated, the size answered.
    char a_cShort[8];
    std::memset(a_cShort, 'x', sizeof(a_cShort));
    SetLastError(0);
    // A size of 6 leaves room for five characters and the zero, yet 6 is answered. The array has 8
    // bytes filled with x, so the x still at index 6 shows that nothing was written past the given
    // size.
    EXPECT_EQ(GetModuleFileNameA(h, a_cShort, 6), 6u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(a_cShort), std::string(a_cPath, 5));
    EXPECT_EQ(a_cShort[6], 'x');
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleFileNameA(h, a_cPath, sizeof(a_cPath)), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(Modules, BuiltinModulesResolveInProcessUnderSystemNames)
{
    // The lambda captures nothing, so it converts to a plain function pointer. This and the tables
    // below are static, so the pointers stay valid for the rest of the run, whatever the layer
    // keeps.
    static int (*const fn_lBuiltin)(int) = [](int i) { return i * 3; };
    static const tdstExportEntry a_stExports[] = {{"BuiltinTriple", reinterpret_cast<void*>(fn_lBuiltin)}};
    static const tdstVersionEntry a_stVersion[] = {{"Comments", "built in"}};
    // The counts must match the arrays: one export and one version entry.
    static const tdstModuleExports stModule = {a_stExports, 1, "040904b0", a_stVersion, 1};
    w32::fn_vRegisterBuiltinModule("DmTestSys.dll", &stModule);

    // Registering makes the module available but does not load it; it has no handle until the
    // first LoadLibraryA.
    EXPECT_EQ(GetModuleHandleA("dmtestsys.dll"), nullptr);
    HMODULE h = LoadLibraryA("DMTESTSYS.DLL");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadLibraryA("dmtestsys"), h);
    // Third load: a full path into the system folder leads to the same built-in as the bare name.
    EXPECT_EQ(LoadLibraryA("C:\\WINDOWS\\SYSTEM\\DmTestSys.dll"), h);
    EXPECT_EQ(GetModuleHandleA("DmTestSys"), h);
    EXPECT_EQ(fn_pBind<tdfn_lUnary>(h, "BuiltinTriple")(5), 15);
    // Module names ignore case, export names do not.
    EXPECT_EQ(GetProcAddress(h, "builtintriple"), nullptr);
    char a_cName[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(h, a_cName, sizeof(a_cName)), 0u);
    EXPECT_STREQ(a_cName, "DmTestSys.dll");

    // Version information of a built-in, by any of its names.
    DWORD ulSize = GetFileVersionInfoSizeA("dmtestsys", nullptr);
    ASSERT_GT(ulSize, 0u);
    std::vector<char> a_cBlock(ulSize);
    ASSERT_TRUE(GetFileVersionInfoA("DmTestSys.dll", 0, ulSize, a_cBlock.data()));
    LPVOID p_vValue = nullptr;
    UINT uiLength = 0;
    ASSERT_TRUE(VerQueryValueA(a_cBlock.data(), "\\StringFileInfo\\040904b0\\Comments", &p_vValue, &uiLength));
    EXPECT_STREQ(static_cast<const char*>(p_vValue), "built in");

    // One free for each of the three loads above. A fourth is refused.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(GetModuleHandleA("DmTestSys.dll"), nullptr);
    EXPECT_FALSE(FreeLibrary(h));

    // A null table takes the registration back. The name is given here in lower case and without
    // extension, and still meets the entry made as DmTestSys.dll.
    w32::fn_vRegisterBuiltinModule("dmtestsys", nullptr);
    EXPECT_EQ(LoadLibraryA("DmTestSys.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

} // namespace

TEST_F(Modules, ResourcesAreFoundByNumberAndTypeInTheirModuleOnly)
{
    static const uint8_t a_ucImage[4] = {1, 2, 3, 4};
    static const uint8_t a_ucOther[2] = {9, 9};
    // Both entries carry the number 121, so the type alone tells them apart. The type "#10" is the
    // text form of the numeric type 10 looked up below.
    static const tdstResourceEntry a_stResources[] = {{"Image", 121, a_ucImage, sizeof a_ucImage},
                                                      {"#10", 121, a_ucOther, sizeof a_ucOther}};
    // A module may have resources and no exports or version entries; the last number counts the
    // resources.
    static const tdstModuleExports stModule = {nullptr, 0, nullptr, nullptr, 0, nullptr, a_stResources, 2};
    w32::fn_vRegisterBuiltinModule("DmResSys.dll", &stModule);
    HMODULE h = LoadLibraryA("DmResSys.dll");
    ASSERT_NE(h, nullptr);

    // The number comes first, then the type, whose case does not matter: "image" finds "Image".
    HRSRC hFound = FindResourceA(h, MAKEINTRESOURCEA(121), "image");
    ASSERT_NE(hFound, nullptr);
    EXPECT_EQ(SizeofResource(h, hFound), 4u);
    // The same address as the registered array: the data is handed out in place, not copied.
    EXPECT_EQ(LockResource(LoadResource(h, hFound)), static_cast<const void*>(a_ucImage));
    HRSRC hNumbered = FindResourceA(h, MAKEINTRESOURCEA(121), MAKEINTRESOURCEA(10));
    ASSERT_NE(hNumbered, nullptr);
    EXPECT_EQ(LockResource(LoadResource(h, hNumbered)), static_cast<const void*>(a_ucOther));
    // Number and type must both match: 122 has no entry, and 121 has none of type Bitmap.
    EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCEA(122), "Image"), nullptr);
    EXPECT_EQ(FindResourceA(h, MAKEINTRESOURCEA(121), "Bitmap"), nullptr);
    // The program itself holds no such resource.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(121), "Image"), nullptr);

    EXPECT_TRUE(FreeLibrary(h));
    w32::fn_vRegisterBuiltinModule("DmResSys.dll", nullptr);
}
