// tests/core/startup_test.cpp — the install directory from the maker's INI.
#include "datapath.h"
#include "startup.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string fn_szWindowsForm(std::string szPath)
{
    for (char& cChar : szPath)
        if (cChar == '/')
            cChar = '\\';
    return szPath;
}

} // namespace

TEST(InstallSettingsTest, DirectoryFromTheMakersIniAlwaysEndsWithABackslash)
{
    TempDir stMachine;
    TempDir stInstall;
    stInstall.write("marker.txt", "x");
    const std::string szInstall = fn_szWindowsForm(stInstall.path().string());
    char szPrevious[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof szPrevious, szPrevious);
    setenv("DASHMOOR_WINDOWS_DIR", stMachine.path().c_str(), 1);

    struct Case {
        const char* szIni; // null: no maker INI
        std::string szExpected;
    };
    const Case k_a_stCases[] = {
        {"[DASHMOOR]\nDirectory=%s\n", szInstall + "\\"},
        {"[dashmoor]\ndirectory=%s\\\n", szInstall + "\\"},
        {nullptr, std::string(szPrevious) + "\\"},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szIni ? stCase.szIni : "no INI");
        SetCurrentDirectoryA(szPrevious);
        std::filesystem::remove(stMachine.path() / "Quenby" / "Quenby.ini");
        if (stCase.szIni) {
            char szText[1024];
            std::snprintf(szText, sizeof szText, stCase.szIni, szInstall.c_str());
            stMachine.write("Quenby/Quenby.ini", szText);
        }
        fn_vReadInstallSettings("");
        EXPECT_EQ(std::string(g_szInstallDir), stCase.szExpected);
        EXPECT_STREQ(g_szLanguage, "English");
        char szNow[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof szNow, szNow);
        EXPECT_EQ(std::string(szNow) + "\\", stCase.szExpected) << "the install directory is the current one";
    }
    SetCurrentDirectoryA(szPrevious);
    unsetenv("DASHMOOR_WINDOWS_DIR");
}
