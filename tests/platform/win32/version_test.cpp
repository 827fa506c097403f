/*
 * Checks version information from both ends: the byte layout of the block built from a module's
 * table, and the queries that read strings back out of such a block. The file-based tests ask for
 * the size, fetch the block into a caller's buffer, then look up values by path. They share a
 * fixture that moves the process into the test module directory, while the others build or fake a
 * block in memory and need no files.
 */
#include "module_internal.h"
#include "tempdir.h"
#include "win32.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string c_szRoot = DM_TEST_MODULE_ROOT;

// Working directory and environment belong to the whole process, so they are set for each test and
// put back afterwards. TearDown leaves the temporary directory's path unset before the TempDir
// member is destroyed.
class Version : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("DASHMOOR_WINDOWS_DIR", m_stMachine.path().c_str(), 1);
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof(m_a_cOldDir)), nullptr);
        // Relative names such as TESTMODS\sub\addermod.dll are looked up from here.
        ASSERT_EQ(chdir(c_szRoot.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
        unsetenv("DASHMOOR_WINDOWS_DIR");
    }
    TempDir m_stMachine;
    char m_a_cOldDir[PATH_MAX];
};

TEST(VersionBlock, GoldenBytes)
{
    static const tdstVersionEntry a_stVersion[] = {{"Comments", "0"}, {"X", ""}};
    static const tdstModuleExports stModule = {nullptr, 0, "040904b0", a_stVersion, 2};
    // Lengths are 16-bit little-endian and leave out the terminating zero that follows each
    // string. The total of 43 is 8 for magic and size, 4 for the two counts, 9 for the language,
    // 15 for Comments and 7 for X, whose empty value is a lone zero.
    const std::vector<uint8_t> a_ucExpected = {
        'D', 'M', 'V', 'I', 43, 0, 0, 0,                       // magic, total size
        8, 0, 2, 0,                                            // language length, value count
        '0', '4', '0', '9', '0', '4', 'b', '0', 0,
        8, 0, 1, 0, 'C', 'o', 'm', 'm', 'e', 'n', 't', 's', 0, '0', 0,
        1, 0, 0, 0, 'X', 0, 0,
    };
    EXPECT_EQ(w32::fn_a_ucBuildVersionBlock(stModule), a_ucExpected);
    static const tdstModuleExports stNoVersion = {nullptr, 0, nullptr, nullptr, 0};
    EXPECT_TRUE(w32::fn_a_ucBuildVersionBlock(stNoVersion).empty());
}

TEST_F(Version, QueriesStringValuesFromALibrarysTable)
{
    // Starts non-zero so that the check below proves the call wrote 0.
    DWORD ulHandle = 77;
    DWORD ulSize = GetFileVersionInfoSizeA("TESTMODS\\sub\\addermod.dll", &ulHandle);
    ASSERT_GT(ulSize, 0u);
    EXPECT_EQ(ulHandle, 0u);
    // The 16 spare bytes hold a pattern; the first one past ulSize must survive the fetch.
    std::vector<char> a_cBlock(ulSize + 16, '\x55');
    ASSERT_TRUE(GetFileVersionInfoA("TESTMODS\\sub\\addermod.dll", 0, ulSize, a_cBlock.data()));
    EXPECT_EQ(a_cBlock[ulSize], '\x55');

    struct Case {
        const char* szQuery;
        const char* szValue;   // null: not found
    };
    // Matching ignores case but needs the whole name: Comment and CommentsX both miss. A value
    // that is present but empty is found, unlike a missing one.
    const Case a_stCases[] = {
        {"\\StringFileInfo\\040904b0\\Comments", "glide3x.dll"},
        {"\\STRINGFILEINFO\\040904B0\\comments", "glide3x.dll"},
        {"\\StringFileInfo\\040904b0\\FileDescription", "Adder test library"},
        {"\\StringFileInfo\\040904b0\\Empty", ""},
        {"\\StringFileInfo\\040904b0\\Comment", nullptr},
        {"\\StringFileInfo\\040904b0\\CommentsX", nullptr},
        {"\\StringFileInfo\\04090000\\Comments", nullptr},
        {"\\StringFileInfo\\040904b0", nullptr},
        {"\\", nullptr},
        {"\\VarFileInfo\\Translation", nullptr},
    };
    for (const Case& c : a_stCases) {
        LPVOID p_vValue = reinterpret_cast<LPVOID>(1);
        // Preset to 99 so that a miss must be seen to write 0.
        UINT uiLength = 99;
        BOOL bFound = VerQueryValueA(a_cBlock.data(), c.szQuery, &p_vValue, &uiLength);
        if (!c.szValue) {
            EXPECT_FALSE(bFound) << c.szQuery;
            EXPECT_EQ(uiLength, 0u) << c.szQuery;
            continue;
        }
        ASSERT_TRUE(bFound) << c.szQuery;
        const char* szValue = static_cast<const char*>(p_vValue);
        EXPECT_STREQ(szValue, c.szValue) << c.szQuery;
        // The length counts the terminating zero: 12 for glide3x.dll, 1 for the empty value.
        EXPECT_EQ(uiLength, std::strlen(c.szValue) + 1) << c.szQuery;
        // Into the caller's block, as on Windows.
        EXPECT_GE(szValue, a_cBlock.data());
        EXPECT_LT(szValue + uiLength, a_cBlock.data() + ulSize + 1);
    }

    // A short buffer is refused rather than filled with a cut block.
    SetLastError(0);
    EXPECT_FALSE(GetFileVersionInfoA("TESTMODS\\sub\\addermod.dll", 0, ulSize - 1, a_cBlock.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(Version, FilesWithoutVersionInformationAnswerAsWindowsDoes)
{
    TempDir dir;
    dir.write("text.dll", "not a library");
    const std::string szText = (dir / "text.dll").string();
    struct Case {
        std::string szName;
        DWORD ulError;
    };
    // The error tells the causes apart: a library without version strings, no such file, or a file
    // that is no library.
    const Case a_stCases[] = {
        {"TestMods\\NoVer.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},     // a table without version strings
        {"testmods\\PLAINMOD.DLL", ERROR_RESOURCE_TYPE_NOT_FOUND},  // no table at all
        {"TestMods\\Missing.dll", ERROR_FILE_NOT_FOUND},
        {szText, ERROR_BAD_FORMAT},
    };
    for (const Case& c : a_stCases) {
        // Cleared so that an error left by the previous case cannot pass for this one.
        SetLastError(0);
        EXPECT_EQ(GetFileVersionInfoSizeA(c.szName.c_str(), nullptr), 0u) << c.szName;
        EXPECT_EQ(GetLastError(), c.ulError) << c.szName;
        char a_cBlock[256];
        EXPECT_FALSE(GetFileVersionInfoA(c.szName.c_str(), 0, sizeof(a_cBlock), a_cBlock)) << c.szName;
    }
    // Reading version information leaves nothing loaded behind.
    EXPECT_EQ(GetModuleHandleA("NoVer.dll"), nullptr);
}

TEST(VersionQuery, RefusesABlockThatIsNotOurs)
{
    char a_cJunk[64] = "VS_VERSION_INFO";
    LPVOID p_vValue = nullptr;
    UINT uiLength = 0;
    EXPECT_FALSE(VerQueryValueA(a_cJunk, "\\StringFileInfo\\040904b0\\Comments", &p_vValue, &uiLength));
    // Lengths that run past the block's own size.
    static const tdstVersionEntry a_stVersion[] = {{"Comments", "0"}};
    static const tdstModuleExports stModule = {nullptr, 0, "040904b0", a_stVersion, 1};
    std::vector<uint8_t> a_ucBlock = w32::fn_a_ucBuildVersionBlock(stModule);
    // Offset 21 follows the 12-byte header and the 9-byte language string. It holds the low byte
    // of the length of Comments, so 8 becomes 200 in a block of only 36 bytes.
    a_ucBlock[21] = 200;   // the name's length
    EXPECT_FALSE(VerQueryValueA(a_ucBlock.data(), "\\StringFileInfo\\040904b0\\Comments", &p_vValue, &uiLength));
    EXPECT_EQ(p_vValue, nullptr);
}

} // namespace
