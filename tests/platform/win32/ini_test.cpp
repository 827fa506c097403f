/*
 * Checks the INI calls on real files: how values and lists are read and cut, which lines a write
 * may touch, where a file name leads, and what happens when a file cannot be read or two processes
 * write at once. Most tests start from k_szDmrIni, saved as Setup/DMR.ini and reached through
 * szIni, which spells the path in another case. DM_InitFiles runs before each test and
 * DM_ShutdownFiles after it. Writes are mostly judged by the file's full text, since lines that
 * were not asked for must come through unchanged.
 */
#include "fd_limit.h"
#include "machine_dir.h"
#include "win32.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Saved on Windows: CR LF line ends, a comment, odd spacing and quoting.
const char k_szDmrIni[] =
    "; Dashmoor settings\r\n"
    "[GRAPHICS]\r\n"
    "Width = 640 \r\n"
    "Title=\"  Dash moor  \"\r\n"
    "Quoted='x'\r\n"
    "Half=\"abc\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "width=800\r\n"
    "\r\n"
    "[ Preferences ]\r\n"
    "TRACK=Holly\r\n"
    "NUMBER OF PLAYERS=30\r\n"
    "Neg=-12\r\n"
    "Hex=0x10\r\n"
    "Junk=12abc\r\n"
    "Word=abc\r\n";

// The length is needed because a string made from the pointer alone would stop after the first
// name. Callers add 1 to the returned length when they also want the closing NUL.
std::string fn_szList(const char* p, DWORD ulLength)
{
    return std::string(p, ulLength);  // names with their NULs
}

class IniFiles : public ::testing::Test {
protected:
    MachineDir machine;
    TempDir game{"dmgame"};
    std::string szIni;  // Windows form, as the game builds it from its folder

    void SetUp() override
    {
        DM_InitFiles();
        game.write("Setup/DMR.ini", k_szDmrIni);
        szIni = w32::fn_szToWindowsPath(game.path().string()) + "\\SETUP\\dmr.INI";
    }
    void TearDown() override { DM_ShutdownFiles(); }
};

} // namespace

TEST_F(IniFiles, ReadsValuesAsWindowsReturnsThem)
{
    struct Case {
        const char* szSection;
        const char* szKey;
        const char* szDefault;
        DWORD nSize;
        const char* szWant;
    };
    // nSize counts the NUL: with 5, the title "  Dash moor  " gives its first 4 characters, "
    // Da", and the call returns 4. Defaults are cut in the same way, "OFFLINE" to "OFF" at size 4.
    const Case a_stCases[] = {
        {"GRAPHICS", "Width", "x", 256, "640"},              // blanks trimmed
        {"graphics", "WIDTH", "x", 256, "640"},              // case ignored; first of duplicates
        {"GRAPHICS", "Title", "x", 256, "  Dash moor  "},    // one pair of quotes removed
        {"GRAPHICS", "Quoted", "x", 256, "x"},
        {"GRAPHICS", "Half", "x", 256, "\"abc"},             // unmatched quote kept
        {"GRAPHICS", "Empty", "x", 256, ""},                 // present but empty: no default
        {"GRAPHICS", "NoEquals", "x", 256, ""},
        {"PREFERENCES", "track", "x", 256, "Holly"},         // blanks inside brackets
        {"GRAPHICS", "Missing", "None  ", 256, "None"},      // default loses trailing blanks
        {"NOSECTION", "Width", "16", 256, "16"},
        {"GRAPHICS", "Missing", nullptr, 256, ""},
        {"GRAPHICS", "Title", "x", 5, "  Da"},               // cut to nSize - 1
        {"GRAPHICS", "Missing", "OFFLINE", 4, "OFF"},
    };
    for (const Case& c : a_stCases) {
        char a_cBuf[256];
        // The filler shows a missing NUL: the compared text would run on into "#" characters.
        std::memset(a_cBuf, '#', sizeof a_cBuf);
        DWORD ul = GetPrivateProfileStringA(c.szSection, c.szKey, c.szDefault, a_cBuf, c.nSize, szIni.c_str());
        EXPECT_STREQ(a_cBuf, c.szWant) << c.szSection << "/" << c.szKey;
        EXPECT_EQ(ul, std::strlen(c.szWant)) << c.szSection << "/" << c.szKey;
    }
}

TEST_F(IniFiles, ReadsIntegersFromTheirLeadingDigits)
{
    struct Case {
        const char* szKey;
        INT iWant;
    };
    // "0x10" is read as hexadecimal, 16, and "12abc" stops at the first letter, giving 12. "abc"
    // has no digits and gives 0, not the default; of these keys only the absent one gives 7.
    const Case a_stCases[] = {
        {"NUMBER OF PLAYERS", 30}, {"Neg", -12}, {"Hex", 16}, {"Junk", 12}, {"Word", 0}, {"Missing", 7},
    };
    for (const Case& c : a_stCases) {
        // The call returns an unsigned value, so the cast is needed to compare -12.
        EXPECT_EQ(INT(GetPrivateProfileIntA("Preferences", c.szKey, 7, szIni.c_str())), c.iWant) << c.szKey;
    }
    // An empty value counts as no number and gives the default, although reading it as a string
    // gives "" and no default.
    EXPECT_EQ(INT(GetPrivateProfileIntA("GRAPHICS", "Empty", -3, szIni.c_str())), -3);
}

TEST_F(IniFiles, ListsSectionAndKeyNamesAndCutsLongListsAsWindowsDoes)
{
    char a_cBuf[256];
    DWORD ul = GetPrivateProfileStringA(nullptr, "ignored", "None", a_cBuf, sizeof a_cBuf, szIni.c_str());
    // "GRAPHICS" and "Preferences" take 9 and 12 bytes with their NULs, and one more NUL closes
    // the list. The returned length is 21 and leaves out that last one. With no section given, the
    // key is not looked at.
    EXPECT_EQ(fn_szList(a_cBuf, ul + 1), std::string("GRAPHICS\0Preferences\0\0", 22));

    ul = GetPrivateProfileStringA("graphics", nullptr, "None", a_cBuf, sizeof a_cBuf, szIni.c_str());
    // Both Width and width are listed, though a read finds only the first. The comment line is not
    // a key, while "NoEquals" is.
    EXPECT_EQ(fn_szList(a_cBuf, ul + 1),
              std::string("Width\0Title\0Quoted\0Half\0Empty\0NoEquals\0width\0\0", 46));

    // In 21 bytes the list keeps 19 characters, "GRAPHICS", a NUL and "Preference", and two NULs
    // follow. In 10 bytes "GRAPHICS" fits whole with its two NULs; in 9 it loses its last letter.
    // At 2 there is room for the NULs alone.
    struct Cut {
        DWORD nSize;
        const char* szWant;  // nSize bytes with the literal's own NUL
        DWORD ulWant;
    };
    // A list that does not fit ends with two NULs; the length is nSize - 2.
    const Cut a_stCuts[] = {
        {22, "GRAPHICS\0Preferences\0", 21},  // fits exactly
        {21, "GRAPHICS\0Preference\0", 19},
        {10, "GRAPHICS\0", 8},
        {9, "GRAPHIC\0", 7},
        {2, "\0", 0},
    };
    for (const Cut& c : a_stCuts) {
        std::memset(a_cBuf, '#', sizeof a_cBuf);
        ul = GetPrivateProfileStringA(nullptr, nullptr, nullptr, a_cBuf, c.nSize, szIni.c_str());
        EXPECT_EQ(ul, c.ulWant) << c.nSize;
        EXPECT_EQ(std::string(a_cBuf, c.nSize), std::string(c.szWant, c.nSize)) << c.nSize;
        EXPECT_EQ(a_cBuf[c.nSize], '#') << c.nSize;  // nothing past the buffer
    }

    // A section without keys lists nothing; a missing file gives the default.
    ul = GetPrivateProfileStringA("NOSECTION", nullptr, "None", a_cBuf, sizeof a_cBuf, szIni.c_str());
    // Listing the keys of an unknown section gives an empty list, not the default.
    EXPECT_EQ(ul, 0u);
    EXPECT_EQ(std::string(a_cBuf, 2), std::string("\0\0", 2));
    ul = GetPrivateProfileStringA(nullptr, nullptr, "None", a_cBuf, sizeof a_cBuf,
                                  (szIni + ".missing").c_str());
    EXPECT_STREQ(a_cBuf, "None");
    EXPECT_EQ(ul, 4u);
}

TEST_F(IniFiles, WritesChangeOnlyTheirOwnLinesAndKeepLineEnds)
{
    // The writes run on one file and each starts from the result of the one before. Replacing
    // "Width = 640 " keeps the key's spelling but drops the blanks, and the later "width=800" is
    // left alone. "Depth" goes in before the blank line that ends its section, and the new section
    // is set off by a blank line.
    const char* sz = szIni.c_str();
    EXPECT_TRUE(WritePrivateProfileStringA("graphics", "WIDTH", "1024", sz));      // replaced, spelling kept
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Depth", "16", sz));        // added at the section's end
    EXPECT_TRUE(WritePrivateProfileStringA("PREFERENCES", "Junk", nullptr, sz));   // key deleted
    EXPECT_TRUE(WritePrivateProfileStringA("PREFERENCES", "Nothing", nullptr, sz));  // absent: no change
    EXPECT_TRUE(WritePrivateProfileStringA("PNET", "Latency", "0", sz));           // new section
    EXPECT_EQ(fn_szReadWholeFile(game.path() / "Setup/DMR.ini"),
              "; Dashmoor settings\r\n"
              "[GRAPHICS]\r\n"
              "Width=1024\r\n"
              "Title=\"  Dash moor  \"\r\n"
              "Quoted='x'\r\n"
              "Half=\"abc\r\n"
              "Empty=\r\n"
              "NoEquals\r\n"
              "width=800\r\n"
              "Depth=16\r\n"
              "\r\n"
              "[ Preferences ]\r\n"
              "TRACK=Holly\r\n"
              "NUMBER OF PLAYERS=30\r\n"
              "Neg=-12\r\n"
              "Hex=0x10\r\n"
              "Word=abc\r\n"
              "\r\n"
              "[PNET]\r\n"
              "Latency=0\r\n");

    // A null key removes the header, its keys and the blank line after them. The comment above the
    // header belongs to no section and stays.
    EXPECT_TRUE(WritePrivateProfileStringA("Graphics", nullptr, nullptr, sz));  // whole section
    EXPECT_EQ(fn_szReadWholeFile(game.path() / "Setup/DMR.ini"),
              "; Dashmoor settings\r\n"
              "[ Preferences ]\r\n"
              "TRACK=Holly\r\n"
              "NUMBER OF PLAYERS=30\r\n"
              "Neg=-12\r\n"
              "Hex=0x10\r\n"
              "Word=abc\r\n"
              "\r\n"
              "[PNET]\r\n"
              "Latency=0\r\n");
}

TEST_F(IniFiles, NamesWithBlanksAtEitherEndAreFoundAndWrittenTrimmed)
{
    const char* sz = szIni.c_str();
    EXPECT_TRUE(WritePrivateProfileStringA(" PNET ", "\tHost ", "10.0.0.7", sz));   // new section
    EXPECT_TRUE(WritePrivateProfileStringA("PNET", " Port", "2300", sz));            // new key
    EXPECT_TRUE(WritePrivateProfileStringA(" graphics", "width ", "800", sz));      // existing key
    struct Case {
        const char* szSection;
        const char* szKey;
        const char* szWant;
    };
    // Each name is trimmed before it is compared, whether it comes from the caller or from the
    // file. Blanks inside a name, as in "NUMBER OF PLAYERS", are part of it.
    const Case a_stCases[] = {
        {"PNET", "Host", "10.0.0.7"}, {" PNET ", "\tHost ", "10.0.0.7"}, {"pnet", " PORT ", "2300"},
        {"GRAPHICS", "Width", "800"}, {" Preferences ", " TRACK", "Holly"}, {"Preferences ", "NUMBER OF PLAYERS ", "30"},
    };
    for (const Case& c : a_stCases) {
        char a_cBuf[64];
        GetPrivateProfileStringA(c.szSection, c.szKey, "absent", a_cBuf, sizeof a_cBuf, sz);
        EXPECT_STREQ(a_cBuf, c.szWant) << "[" << c.szSection << "] " << c.szKey;
    }
    const std::string szText = fn_szReadWholeFile(game.path() / "Setup/DMR.ini");
    // Host and Port stand directly below each other, so " Port" was added to the section that "
    // PNET " had created, and no blanks went into the file.
    EXPECT_NE(szText.find("\r\n[PNET]\r\nHost=10.0.0.7\r\nPort=2300\r\n"), std::string::npos) << szText;
    EXPECT_NE(szText.find("\r\nWidth=800\r\n"), std::string::npos) << szText;
    // Deleting by a blank-padded name finds the key too.
    EXPECT_TRUE(WritePrivateProfileStringA("PNET ", " Port ", nullptr, sz));
    // The default of -1 comes back, so the key is gone.
    EXPECT_EQ(GetPrivateProfileIntA("PNET", "Port", -1, sz), UINT(-1));
}

TEST_F(IniFiles, AWriteThatChangesNothingLeavesTheFileAlone)
{
    const fs::path file = game.path() / "Setup/DMR.ini";
    // Each save replaces the file: a new inode shows one happened.
    const auto fn_ulInode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t ulBefore = fn_ulInode();
    // 0 stands for a failed stat. Without this check, two failures would compare equal and look
    // like an untouched file.
    ASSERT_NE(ulBefore, ino_t(0));
    EXPECT_TRUE(WritePrivateProfileStringA("preferences", "track", "Holly", szIni.c_str()));  // as it stands
    EXPECT_TRUE(WritePrivateProfileStringA("Preferences", "Missing", nullptr, szIni.c_str()));
    // The list ends with two NULs, the second being the literal's own. It matches the section's
    // lines one by one, so there is nothing to save.
    EXPECT_TRUE(WritePrivateProfileSectionA("PREFERENCES",
                                            "TRACK=Holly\0NUMBER OF PLAYERS=30\0Neg=-12\0Hex=0x10\0Junk=12abc\0Word=abc\0",
                                            szIni.c_str()));
    EXPECT_EQ(fn_ulInode(), ulBefore);
    EXPECT_EQ(fn_szReadWholeFile(file), k_szDmrIni);
    // A real change must give another inode, which shows that the comparison above can tell the
    // difference.
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Width", "641", szIni.c_str()));
    EXPECT_NE(fn_ulInode(), ulBefore);
}

TEST_F(IniFiles, ASectionIsReadAsItsKeyLines)
{
    char a_cBuf[256];
    DWORD ul = GetPrivateProfileSectionA("preferences", a_cBuf, sizeof a_cBuf, szIni.c_str());
    // The 70 bytes count each line's NUL but not the one closing the list, which is checked at
    // a_cBuf[ul]. Junk and Word come back as written, with no attempt to read them as numbers.
    EXPECT_EQ(fn_szList(a_cBuf, ul),
              std::string("TRACK=Holly\0NUMBER OF PLAYERS=30\0Neg=-12\0Hex=0x10\0Junk=12abc\0Word=abc\0", 70));
    EXPECT_EQ(a_cBuf[ul], '\0');
    EXPECT_EQ(GetPrivateProfileSectionA("NOSECTION", a_cBuf, sizeof a_cBuf, szIni.c_str()), 0u);
    EXPECT_EQ(a_cBuf[0], '\0');
    // Of the 8 bytes two go to the closing NULs, which leaves 6, the length of "TRACK=".
    ul = GetPrivateProfileSectionA("PREFERENCES", a_cBuf, 8, szIni.c_str());
    EXPECT_EQ(ul, 6u);   // cut short: nSize - 2
}

TEST_F(IniFiles, ALineBreakInAWriteIsRefusedAndTheFileKept)
{
    // Written as it is, this value would add a [GRAPHICS] header and a Width line of its own to
    // the file. A lone LF in a key is refused as well.
    EXPECT_FALSE(WritePrivateProfileStringA("PNET", "Host", "1.2.3.4\r\n[GRAPHICS]\r\nWidth=1", szIni.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("PNET", "Ho\nst", "1", szIni.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(fn_szReadWholeFile(game.path() / "Setup/DMR.ini"), k_szDmrIni);
}

TEST_F(IniFiles, ASectionIsReplacedWhole)
{
    // The \0 at the end and the literal's own NUL together close the list.
    const char k_szEntries[] = "ENTRY01=10.0.0.7\0ENTRY02=\0";
    const std::string szBook = w32::fn_szToWindowsPath(game.path().string()) + "\\adrbook.ini";
    game.write("adrbook.ini", "[IPADDRESSES]\nENTRY01=10.0.0.1\nENTRY02=10.0.0.2\nENTRY03=10.0.0.3\n\n[OTHER]\nA=1\n");
    // The new list takes the place of all the old keys, so ENTRY03 goes. The blank line before
    // [OTHER] stays.
    EXPECT_TRUE(WritePrivateProfileSectionA("IPADDRESSES", k_szEntries, szBook.c_str()));
    EXPECT_TRUE(WritePrivateProfileSectionA("TELEPHONE_NUMBERS", "ENTRY01=555\0", szBook.c_str()));
    // LF files stay LF.
    EXPECT_EQ(fn_szReadWholeFile(game.path() / "adrbook.ini"),
              "[IPADDRESSES]\nENTRY01=10.0.0.7\nENTRY02=\n\n[OTHER]\nA=1\n\n[TELEPHONE_NUMBERS]\nENTRY01=555\n");
}

TEST_F(IniFiles, ABareNameLivesInTheWindowsDirectoryAndAFolderNameIsMapped)
{
    // Written by bare name: created in the machine folder, found again
    // whatever the case of the name.
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "D3DReminder", "0", "Korrin.INI"));
    // A file created by bare name gets the spelling the caller used.
    EXPECT_TRUE(fs::exists(machine.dir() / "Korrin.INI"));
    char a_cBuf[100];
    GetPrivateProfileStringA("GRAPHICS", "D3DReminder", "2", a_cBuf, sizeof a_cBuf, "KORRIN.ini");
    EXPECT_STREQ(a_cBuf, "0");

    // The bare "DMR.INI" is the machine folder's, not the one in the
    // current folder.
    machine.dir().write("dmr.ini", "[GRAPHICS]\nWINDOWED=1\n");
    fs::path old = fs::current_path();
    // Both files can now answer to DMR.ini. WINDOWED stands only in the machine folder's and Width
    // only in this folder's, so the value read tells which file was opened. The ".\" makes the
    // difference: with it the name counts from the current folder.
    fs::current_path(game.path() / "Setup");
    GetPrivateProfileStringA("GRAPHICS", "WINDOWED", "0", a_cBuf, sizeof a_cBuf, "DMR.INI");
    EXPECT_STREQ(a_cBuf, "1");
    GetPrivateProfileStringA("GRAPHICS", "Width", "0", a_cBuf, sizeof a_cBuf, ".\\DMR.ini");
    EXPECT_STREQ(a_cBuf, "640");
    fs::current_path(old);

    // The maker's INI below the Windows directory, as the game names it.
    machine.dir().write("QUENBY/quenby.ini", "[DASHMOOR]\r\nDirectory=D:\\Games\\Dashmoor\r\n");
    char a_cWin[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(a_cWin, sizeof a_cWin), 0u);
    std::string szMaker = std::string(a_cWin) + "\\Quenby\\Quenby.ini";
    GetPrivateProfileStringA("DASHMOOR", "Directory", ".", a_cBuf, sizeof a_cBuf, szMaker.c_str());
    // The colon and backslashes in a value are passed on unchanged.
    EXPECT_STREQ(a_cBuf, "D:\\Games\\Dashmoor");

    // A drive letter names nothing here: reads give the default, writes fail.
    GetPrivateProfileStringA("A", "B", "dflt", a_cBuf, sizeof a_cBuf, "C:\\WINDOWS\\win.ini");
    EXPECT_STREQ(a_cBuf, "dflt");
    EXPECT_FALSE(WritePrivateProfileStringA("A", "B", "1", "C:\\WINDOWS\\win.ini"));
}

TEST_F(IniFiles, AFileThatCannotBeReadIsNeitherCutNorReplacedAndIsNamedOnce)
{
    // Capturing keeps its text in a temporary file, so it has to start before the limit on
    // descriptors and be read after the limit has ended.
    testing::internal::CaptureStderr();
    BOOL bFirst, bSecond, bMixedCase;
    {
        FdLimit stNoMoreFiles;
        // Spelled as on disk, so these two writes do not depend on matching the case. szIni, which
        // does, is tried after them.
        const std::string szExact = w32::fn_szToWindowsPath((game / "Setup/DMR.ini").string());
        bFirst = WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", szExact.c_str());
        bSecond = WritePrivateProfileStringA("CONTROLS", "Action1", "2", szExact.c_str());
        // A name whose case the game cannot check now is not a new file either.
        bMixedCase = WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", szIni.c_str());
    }
    const std::string szSaid = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bFirst);
    EXPECT_FALSE(bSecond);
    EXPECT_FALSE(bMixedCase);
    EXPECT_EQ(fn_szReadWholeFile(game / "Setup/DMR.ini"), k_szDmrIni);
    // The mapping could not find Setup for "SETUP", and the write must not take that as leave to
    // create a new folder.
    EXPECT_FALSE(fs::exists(game / "SETUP"));
    // Three writes failed, but the message may appear once only: the second search starts behind
    // the first hit and must find nothing.
    const size_t ulAt = szSaid.find("DMR.ini: cannot be read");
    EXPECT_NE(ulAt, std::string::npos) << szSaid;
    EXPECT_EQ(szSaid.find("cannot be read", ulAt + std::strlen("DMR.ini: cannot be read")), std::string::npos)
        << szSaid;
    // Readable again: the write keeps every other line.
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", szIni.c_str()));
    EXPECT_NE(fn_szReadWholeFile(game / "Setup/DMR.ini").find("NUMBER OF PLAYERS=30"), std::string::npos);
}

TEST_F(IniFiles, TwoProcessesAddingKeysAtOnceKeepEveryKey)
{
    // Each write reads the file, changes it and replaces it whole. Unless a writer keeps others
    // out for all of that, it can put back a copy without the key the other process has just
    // added. The key names never clash, P0K0 to P0K39 and P1K0 to P1K39, so any key that is
    // missing was lost this way.
    constexpr int k_iKeys = 40;
    pid_t a_iChild[2];
    for (int c = 0; c < 2; ++c) {
        a_iChild[c] = fork();
        if (a_iChild[c] == 0) {
            bool bOk = true;
            for (int i = 0; i < k_iKeys; ++i) {
                const std::string szKey = "P" + std::to_string(c) + "K" + std::to_string(i);
                // The write stands before the && so that it is still made after an earlier one has
                // failed.
                bOk = WritePrivateProfileStringA("Race", szKey.c_str(), "1", szIni.c_str()) && bOk;
            }
            // Checks that fail in a child are not seen by the parent, so the exit status carries
            // the result. _exit also keeps the child from tearing down the fixture and its
            // folders, which the other processes still use.
            _exit(bOk ? 0 : 1);
        }
        ASSERT_GT(a_iChild[c], 0);
    }
    // Both children must be done before the keys are counted.
    for (pid_t iChild : a_iChild) {
        int iStatus = -1;
        waitpid(iChild, &iStatus, 0);
        EXPECT_TRUE(WIFEXITED(iStatus) && WEXITSTATUS(iStatus) == 0);
    }
    int iKept = 0;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < k_iKeys; ++i) {
            const std::string szKey = "P" + std::to_string(c) + "K" + std::to_string(i);
            // The default of 0 keeps a missing key out of the count.
            iKept += GetPrivateProfileIntA("Race", szKey.c_str(), 0, szIni.c_str()) == 1;
        }
    }
    EXPECT_EQ(iKept, 2 * k_iKeys);
    // The keys from before the race have to survive the 80 writes too.
    EXPECT_EQ(GetPrivateProfileIntA("Preferences", "NUMBER OF PLAYERS", 0, szIni.c_str()), 30u);
}
