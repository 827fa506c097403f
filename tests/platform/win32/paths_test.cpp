#include "paths.h"
#include "tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(Paths, MatchesEachComponentWithoutRegardToCase)
{
    TempDir dir;
    dir.write("Databin/Tracks/Track01/sect.BIN", "x");
    dir.write("Kvx/DLL/menu.dll", "x");
    const std::string szRoot = dir.path().string();
    struct Case {
        const char* szWindows;
        const char* szHost;       // below the temp folder
    };
    const Case a_stCases[] = {
        {"\\DATABIN\\tracks\\TRACK01\\SECT.bin", "/Databin/Tracks/Track01/sect.BIN"},
        {"\\DataBin\\Tracks\\", "/Databin/Tracks/"},
        {"\\kvx\\dll\\menu.dll", "/Kvx/DLL/menu.dll"},
        // Past the first missing component, names are kept for creation.
        {"\\databin\\New Folder\\Sub\\file.txt", "/Databin/New Folder/Sub/file.txt"},
        {"/Databin/../kvx/dll/MENU.DLL", "/Databin/../Kvx/DLL/menu.dll"},
    };
    for (const Case& c : a_stCases) {
        std::string szHost;
        ASSERT_TRUE(w32::fn_bMapPath((szRoot + c.szWindows).c_str(), szHost)) << c.szWindows;
        EXPECT_EQ(szHost, szRoot + c.szHost) << c.szWindows;
    }
}

TEST(Paths, RelativePathsResolveFromTheCurrentFolder)
{
    TempDir dir;
    dir.write("Data/Scripts/Language/English/Menu.BMD", "x");
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    std::string szHost;
    EXPECT_TRUE(w32::fn_bMapPath("data\\scripts\\LANGUAGE\\english\\menu.bmd", szHost));
    EXPECT_EQ(szHost, "Data/Scripts/Language/English/Menu.BMD");
    EXPECT_TRUE(w32::fn_bMapPath(".\\DATA", szHost));
    EXPECT_EQ(szHost, "./Data");
    fs::current_path(old);
}

TEST(Paths, AnExactMatchWinsAndAmbiguityIsDecidedTheSameWayEveryTime)
{
    TempDir dir;
    dir.write("dup/b.txt", "lower");
    dir.write("DUP/b.txt", "upper");
    std::string szHost;
    ASSERT_TRUE(w32::fn_bMapPath((dir.path().string() + "\\dup\\B.TXT").c_str(), szHost));
    EXPECT_EQ(szHost, dir.path().string() + "/dup/b.txt");
    ASSERT_TRUE(w32::fn_bMapPath((dir.path().string() + "\\Dup\\B.TXT").c_str(), szHost));
    EXPECT_EQ(szHost, dir.path().string() + "/DUP/b.txt");  // sorted: "DUP" < "dup"
}

TEST(Paths, DriveLettersAndServerPathsAreRefused)
{
    std::string szHost = "untouched";
    EXPECT_FALSE(w32::fn_bMapPath("C:\\WINDOWS\\win.ini", szHost));
    EXPECT_TRUE(szHost.empty());
    EXPECT_FALSE(w32::fn_bMapPath("\\\\server\\share", szHost));
    EXPECT_FALSE(w32::fn_bMapPath(nullptr, szHost));
}

TEST(Paths, MachineFolderComesFromTheEnvironmentAndIsMade)
{
    TempDir dir;
    std::string szWant = (dir.path() / "win" / "sub").string();
    const char* szOld = std::getenv("DASHMOOR_WINDOWS_DIR");
    std::string szKeep = szOld ? szOld : "";
    setenv("DASHMOOR_WINDOWS_DIR", (szWant + "/").c_str(), 1);
    EXPECT_EQ(w32::fn_szGetMachineFolder(), szWant);
    EXPECT_TRUE(fs::is_directory(szWant));
    if (szOld) setenv("DASHMOOR_WINDOWS_DIR", szKeep.c_str(), 1);
    else unsetenv("DASHMOOR_WINDOWS_DIR");
}
