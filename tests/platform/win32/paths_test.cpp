/*
 * Checks how Windows-style paths become host paths, and how reads and writes split between an
 * install tree and the player's own folder. The Paths tests mainly call w32::fn_bMapPath on
 * temporary trees; the PlayerFolder tests go through fn_bMapWritePath and the Win32 file and INI
 * calls, then compare what is on disk. Much of the state is process-wide: the current folder
 * stands for the install folder, and environment variables choose the player's and the machine's
 * folders, so a test must set these up before the calls it checks. Where DM_InitFiles is used, the
 * variable has to be in place before it runs.
 */
#include "env_folder.h"
#include "file_size_limit.h"
#include "paths.h"
#include "tempdir.h"
#include "win32.h"
#include "win32_file.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    // The host separators replace the backslashes, a trailing separator survives, and ".." is kept
    // instead of being collapsed. In the fourth case "databin" takes the spelling on disk, "New
    // Folder" is not there, and from that point the rest is copied as given.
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
        // Success means that the path can be expressed on the host, not that it exists: the case
        // with the missing folder must return true as well.
        ASSERT_TRUE(w32::fn_bMapPath((szRoot + c.szWindows).c_str(), szHost)) << c.szWindows;
        EXPECT_EQ(szHost, szRoot + c.szHost) << c.szWindows;
    }
}

TEST(Paths, RelativePathsResolveFromTheCurrentFolder)
{
    TempDir dir;
    dir.write("Data/Scripts/Language/English/Menu.BMD", "x");
    // The current folder belongs to the whole process, so it is put back at the end. The checks in
    // between are EXPECTs, which carry on after a failure and so cannot skip the restore.
    fs::path old = fs::current_path();
    fs::current_path(dir.path());
    std::string szHost;
    EXPECT_TRUE(w32::fn_bMapPath("data\\scripts\\LANGUAGE\\english\\menu.bmd", szHost));
    EXPECT_EQ(szHost, "Data/Scripts/Language/English/Menu.BMD");
    // A relative path stays relative: the leading dot is kept, and only "DATA" is matched against
    // the disk, giving "./Data".
    EXPECT_TRUE(w32::fn_bMapPath(".\\DATA", szHost));
    EXPECT_EQ(szHost, "./Data");
    fs::current_path(old);
}

TEST(Paths, AnExactMatchWinsAndAmbiguityIsDecidedTheSameWayEveryTime)
{
    TempDir dir;
    // The two folders differ only in case, so this needs a file system that tells them apart.
    dir.write("dup/b.txt", "lower");
    dir.write("DUP/b.txt", "upper");
    std::string szHost;
    ASSERT_TRUE(w32::fn_bMapPath((dir.path().string() + "\\dup\\B.TXT").c_str(), szHost));
    EXPECT_EQ(szHost, dir.path().string() + "/dup/b.txt");
    // "Dup" equals neither folder exactly. A directory lists its entries in no fixed order, so
    // without a sorted choice the answer could differ between machines.
    ASSERT_TRUE(w32::fn_bMapPath((dir.path().string() + "\\Dup\\B.TXT").c_str(), szHost));
    EXPECT_EQ(szHost, dir.path().string() + "/DUP/b.txt");  // sorted: "DUP" < "dup"
}

TEST(Paths, DriveLettersAndServerPathsAreRefused)
{
    // Filled beforehand so that finding it empty proves a refusal clears the output and does not
    // merely leave it alone.
    std::string szHost = "untouched";
    EXPECT_FALSE(w32::fn_bMapPath("C:\\WINDOWS\\win.ini", szHost));
    EXPECT_TRUE(szHost.empty());
    EXPECT_FALSE(w32::fn_bMapPath("\\\\server\\share", szHost));
    EXPECT_FALSE(w32::fn_bMapPath(nullptr, szHost));
}

TEST(Paths, MachineFolderComesFromTheEnvironmentAndIsMade)
{
    TempDir dir;
    // Neither "win" nor "sub" exists yet, so the call has to make both levels.
    std::string szWant = (dir.path() / "win" / "sub").string();
    const char* szOld = std::getenv("DASHMOOR_WINDOWS_DIR");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    std::string szKeep = szOld ? szOld : "";
    // The trailing slash must be gone from the result, or callers that append "/name" would get a
    // doubled separator.
    setenv("DASHMOOR_WINDOWS_DIR", (szWant + "/").c_str(), 1);
    EXPECT_EQ(w32::fn_szGetMachineFolder(), szWant);
    EXPECT_TRUE(fs::is_directory(szWant));
    // A variable that was not set is removed again, since one set to an empty text is not the same
    // as none.
    if (szOld) setenv("DASHMOOR_WINDOWS_DIR", szKeep.c_str(), 1);
    else unsetenv("DASHMOOR_WINDOWS_DIR");
}

namespace {

// Every file below a folder with its content, to tell what a run wrote.
std::set<std::string> fn_a_szTree(const fs::path& root)
{
    // A file is entered as "a/b=content" and a folder as "a/", so comparing two sets shows added,
    // removed and changed files, and empty folders too. The set also sorts the entries, which
    // makes the order of the directory walk irrelevant.
    std::set<std::string> a_sz;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string szRel = fs::relative(e.path(), root).string();
        a_sz.insert(e.is_regular_file() ? szRel + "=" + fn_szReadWholeFile(e.path()) : szRel + "/");
    }
    return a_sz;
}

} // namespace

TEST(PlayerFolder, WritesBelowTheInstallFolderLandThereAndReadsLookThereFirst)
{
    UserDir user;
    TempWorkDir install{"dminstall"};
    install.write("PlayerData/Records/Oval/records.bin", "installed");
    install.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\n");
    const std::string szInstall = fs::current_path().string();
    struct Case {
        std::string szWindows;
        std::string szWrite;      // where a write goes
    };
    // In the first case "playerdata\records\OVAL" takes its spelling from the installed
    // PlayerData/Records/Oval and is then placed below the player's folder. An absolute path into
    // the install folder is redirected like a relative one, and "Databin\.." cancels out even
    // though no Databin exists here, unlike in fn_bMapPath, which keeps the "..".
    const Case a_stCases[] = {
        // The install tree's spelling, the player's folder's place.
        {"playerdata\\records\\OVAL\\records.bin", user.path() + "/PlayerData/Records/Oval/records.bin"},
        {".\\DMSHOT00.TGA", user.path() + "/DMSHOT00.TGA"},
        {w32::fn_szToWindowsPath(szInstall) + "\\dmr.ini", user.path() + "/DMR.ini"},
        {"Databin\\..\\adrbook.ini", user.path() + "/adrbook.ini"},
        // Outside the install folder: where it is.
        {"..\\outside.txt", "../outside.txt"},
        {w32::fn_szToWindowsPath(user.path()) + "\\x.txt", user.path() + "/x.txt"},
    };
    for (const Case& c : a_stCases) {
        std::string szHost;
        ASSERT_TRUE(w32::fn_bMapWritePath(c.szWindows.c_str(), szHost)) << c.szWindows;
        EXPECT_EQ(szHost, c.szWrite) << c.szWindows;
    }
    // Nothing has been written yet, so mapping a path for writing has itself made the parent
    // folders that opening the file will need.
    EXPECT_TRUE(fs::is_directory(user.path() + "/PlayerData/Records/Oval"));
    EXPECT_EQ(fs::status(user.path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // A read takes the player's copy once there is one.
    std::string szHost;
    // The mapping above left the folder on the player's side but no file in it, so the read must
    // still fall back to the installed copy.
    ASSERT_TRUE(w32::fn_bMapPath("PLAYERDATA\\records\\oval\\RECORDS.BIN", szHost));
    EXPECT_EQ(szHost, "PlayerData/Records/Oval/records.bin");
    user.dir().write("PlayerData/Records/Oval/records.bin", "mine");
    ASSERT_TRUE(w32::fn_bMapPath("PLAYERDATA\\records\\oval\\RECORDS.BIN", szHost));
    EXPECT_EQ(szHost, user.path() + "/PlayerData/Records/Oval/records.bin");
}

TEST(PlayerFolder, TheGamesFileCallsChangeOnlyThePlayersFolder)
{
    UserDir user;
    TempWorkDir install{"dminstall"};
    install.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=2\r\n");
    install.write("Databin/Tracks/Oval/ghost.rcg", "installed ghost");
    install.write("netlog.txt", "first\n");
    // Taken before the first change, and compared at the end with names and contents, so that any
    // write leaking into the install tree fails the test.
    const auto a_szBefore = fn_a_szTree(fs::current_path());

    // An INI change keeps the installed keys; a reader sees the change.
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", ".\\DMR.ini"));
    // Resolution was only in the installed file, so reading 2 shows that the first change started
    // from a copy of that file and not from an empty one.
    EXPECT_EQ(GetPrivateProfileIntA("GRAPHICS", "Resolution", -1, ".\\DMR.INI"), 2u);
    EXPECT_EQ(GetPrivateProfileIntA("GRAPHICS", "Renderer", -1, ".\\DMR.INI"), 1u);
    // Handles, fopen (a new file, an append) and folders.
    HANDLE h = CreateFileA("Databin\\Tracks\\Oval\\Ann.rcg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ulDone = 0;
    EXPECT_TRUE(WriteFile(h, "ghost", 5, &ulDone, nullptr));
    EXPECT_TRUE(CloseHandle(h));
    FILE* p = w32_fopen("DMSHOT00.TGA", "wb");
    ASSERT_NE(p, nullptr);
    std::fputs("picture", p);
    std::fclose(p);
    // Appending needs the installed text carried over first: the player's netlog.txt must end as
    // "first" followed by "second", while the installed one keeps only "first".
    p = w32_fopen("NETLOG.TXT", "a");
    ASSERT_NE(p, nullptr);
    std::fputs("second\n", p);
    std::fclose(p);
    // Databin/Tracks exists in the install tree, so Hills can be made, on the player's side.
    // PlayerData is in neither tree, so the next call must fail instead of making the missing
    // parent.
    EXPECT_TRUE(CreateDirectoryA("Databin\\Tracks\\Hills", nullptr));
    EXPECT_FALSE(CreateDirectoryA("PlayerData\\Cars", nullptr)) << "no such folder to make it in";
    // Searches list both, the player's copy first.
    std::vector<std::string> a_szFound;
    WIN32_FIND_DATAA stFound;
    h = FindFirstFileA("databin\\tracks\\oval\\*.rcg", &stFound);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled in the first match, so it is stored before FindNextFileA
    // overwrites the structure.
    do a_szFound.push_back(stFound.cFileName);
    while (FindNextFileA(h, &stFound));
    FindClose(h);
    EXPECT_EQ(a_szFound, (std::vector<std::string>{"Ann.rcg", "ghost.rcg"}));
    // A delete takes the player's copy only.
    EXPECT_TRUE(DeleteFileA("Databin\\Tracks\\Oval\\Ann.rcg"));
    // ghost.rcg exists only in the install tree, so the delete has to report failure and leave it
    // there.
    EXPECT_FALSE(DeleteFileA("Databin\\Tracks\\Oval\\ghost.rcg"));

    EXPECT_EQ(fn_a_szTree(fs::current_path()), a_szBefore);
    EXPECT_EQ(fn_szReadWholeFile(user.path() + "/DMR.ini"), "[GRAPHICS]\r\nRenderer=1\r\nResolution=2\r\n");
    EXPECT_EQ(fn_szReadWholeFile(user.path() + "/DMSHOT00.TGA"), "picture");
    EXPECT_EQ(fn_szReadWholeFile(user.path() + "/netlog.txt"), "first\nsecond\n");
    EXPECT_TRUE(fs::is_directory(user.path() + "/Databin/Tracks/Hills"));
    EXPECT_FALSE(fs::exists(user.path() + "/Databin/Tracks/Oval/Ann.rcg"));
}

TEST(PlayerFolder, TheInstallFolderItselfKeepsTheFilesInTheTree)
{
    TempWorkDir install{"dminstall"};
    const char* szOld = std::getenv("DASHMOOR_USER_DIR");
    const std::string szKeep = szOld ? szOld : "";
    // With "." the player's folder and the install folder are the same place, and the mapped path
    // must come out as a plain relative one.
    setenv("DASHMOOR_USER_DIR", ".", 1);
    std::string szHost;
    EXPECT_TRUE(w32::fn_bMapWritePath("PlayerData\\x.rcd", szHost));
    EXPECT_EQ(szHost, "PlayerData/x.rcd");
    if (szOld) setenv("DASHMOOR_USER_DIR", szKeep.c_str(), 1);
    else unsetenv("DASHMOOR_USER_DIR");
}

TEST(PlayerFolder, WithoutAHomeTheRunSaysSoOnceAndKeepsNothingInASharedFolder)
{
    TempWorkDir install{"dminstall"};
    const char* a_szNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "DASHMOOR_USER_DIR", "DASHMOOR_WINDOWS_DIR"};
    std::vector<std::pair<std::string, std::string>> a_stOld;
    for (const char* sz : a_szNames) {
        // Only variables that were set are remembered, so the restoring loop leaves the others
        // unset.
        if (const char* szValue = std::getenv(sz)) a_stOld.emplace_back(sz, szValue);
        unsetenv(sz);
    }
    // Capturing starts before the first lookup because any of the three calls that follow could be
    // the one that gives the message.
    testing::internal::CaptureStderr();
    const std::string szUser = w32::fn_szGetUserFolder();
    const std::string szMachine = w32::fn_szGetMachineFolder();
    EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", ".\\DMR.ini"));
    const std::string szSaid = testing::internal::GetCapturedStderr();
    // The environment is put back before the checks, which work on the copies of the paths and of
    // the captured text.
    for (const auto& [szName, szValue] : a_stOld) setenv(szName.c_str(), szValue.c_str(), 1);

    EXPECT_EQ(szSaid.find("Dashmoor cannot keep your settings"), 0u) << szSaid;
    // The search starts one character in, past the message found at position 0, so a hit here
    // would be a second message.
    EXPECT_EQ(szSaid.find("Dashmoor cannot keep", 1), std::string::npos) << szSaid;
    for (const std::string& sz : {szUser, szMachine}) {
        EXPECT_EQ(sz.find("/.config"), std::string::npos) << sz;
        const fs::path parent = fs::path(sz).parent_path();
        // The parent must have mode 0700, open to its owner alone, for the player's folder and the
        // machine's folder alike.
        EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all) << sz;
    }
    EXPECT_NE(szUser, szMachine);
    EXPECT_FALSE(fs::exists("DMR.ini"));
    EXPECT_TRUE(fs::exists(szUser + "/DMR.ini"));
}

// The player's folder is fixed at the start: a relative one is taken from the
// folder the game was started in, wherever the game goes after.
TEST(PlayerFolder, ARelativeFolderIsFixedAgainstTheFolderTheRunStartedIn)
{
    TempWorkDir start{"dmstart"};
    UserDir keep;
    setenv("DASHMOOR_USER_DIR", "player/", 1);
    // The current folder is still the start folder here, and this call is what ties "player/" to
    // it. The folder change in the block below must then have no effect on it.
    DM_InitFiles();
    // Links in the temporary path are resolved, so that the text can equal a path built from the
    // current folder as the system reports it.
    const fs::path player = fs::canonical(start.path()) / "player";
    {
        TempWorkDir install{"dminstall"};
        EXPECT_EQ(w32::fn_szGetUserFolder(), player.string());
        EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", ".\\DMR.ini"));
        EXPECT_FALSE(fs::exists(install.path() / "player"));
    }
    EXPECT_TRUE(fs::exists(player / "DMR.ini"));
    EXPECT_EQ(fs::status(player).permissions() & fs::perms::all, fs::perms::owner_all);
    DM_ShutdownFiles();
}

// A folder that cannot keep the player's files is said once at the start,
// with where and why; the run keeps them in a private folder of its own, and
// nothing lands in (or through) the folder named.
TEST(PlayerFolder, AFolderThatCannotKeepThePlayersFilesIsSaidOnceAtTheStart)
{
    TempWorkDir install{"dminstall"};
    TempDir places{"dmplaces"};
    UserDir keep;
    const fs::path file = places.write("file", "x");
    // The link's target must never come into being: the check for "gone" after the loop would
    // reveal a write that followed the link.
    fs::create_symlink(places.path() / "gone", places.path() / "dangling");
    fs::create_directories(places.path() / "mine-for-all");
    // Open to everyone, yet owned by the user running the test, so it is accepted. The "/tmp" case
    // below has the same openness with another owner and is refused.
    fs::permissions(places.path() / "mine-for-all", fs::perms::all);
    struct Case {
        std::string szFolder;
        const char* szWhy;  // null: the folder is taken
    };
    std::vector<Case> a_stCases = {
        {file.string(), "it is not a folder"},
        {(places.path() / "dangling").string(), "it cannot be reached (No such file or directory)"},
        {(file / "below").string(), "it cannot be reached (Not a directory)"},
        {(places.path() / "mine-for-all").string(), nullptr},
        {(places.path() / "fresh/player").string(), nullptr},
    };
    // Root passes the permission checks, so these folders would not be refused for it.
    if (geteuid() != 0) {
        // Mode 0644 lets the owner list the folder but not enter it, and 0500 lets the owner enter
        // it but not write. Both must give the same reason.
        for (const auto& [szName, eMode] : {std::pair{"listed-only", fs::perms(0644)}, {"read-only", fs::perms(0500)}}) {
            fs::create_directories(places.path() / szName);
            fs::permissions(places.path() / szName, eMode);
            a_stCases.push_back({(places.path() / szName).string(), "you cannot enter and write it (Permission denied)"});
        }
        // A folder every user writes into and someone else owns, when the
        // machine has one (its temporary folder, as a rule).
        struct stat st;
        if (stat("/tmp", &st) == 0 && (st.st_mode & S_IWOTH) && st.st_uid != geteuid())
            a_stCases.push_back({"/tmp", "every user of the machine may write into it, and it is not yours"});
    }
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szFolder);
        setenv("DASHMOOR_USER_DIR", stCase.szFolder.c_str(), 1);
        testing::internal::CaptureStderr();
        DM_InitFiles();
        // Saving twice shows that the complaint made at the start is not repeated with each save.
        EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "1", ".\\DMR.ini"));
        EXPECT_TRUE(WritePrivateProfileStringA("GRAPHICS", "Renderer", "2", ".\\DMR.ini"));
        const std::string szSaid = testing::internal::GetCapturedStderr();
        // Asked before DM_ShutdownFiles, while the folder chosen for this run is still in force.
        const std::string szFolder = w32::fn_szGetUserFolder();
        DM_ShutdownFiles();
        EXPECT_FALSE(fs::exists(install.path() / "DMR.ini"));
        if (!stCase.szWhy) {
            EXPECT_EQ(szSaid, "");
            EXPECT_EQ(szFolder, stCase.szFolder);
            EXPECT_TRUE(fs::exists(stCase.szFolder + "/DMR.ini"));
            continue;
        }
        // The whole text is compared, so a second message or any other output on stderr fails the
        // case.
        EXPECT_EQ(szSaid, "Dashmoor cannot keep your settings, records and screenshots in " + stCase.szFolder + ": " +
                              stCase.szWhy +
                              ". The game runs without saving them (DASHMOOR_USER_DIR names the folder to keep them in).\n");
        EXPECT_NE(szFolder, stCase.szFolder);
        EXPECT_FALSE(fs::exists(stCase.szFolder + "/DMR.ini"));
        // The substitute folder still holds the saved file after the shutdown, which shows that
        // the saves worked and were only redirected.
        EXPECT_TRUE(fs::exists(szFolder + "/DMR.ini"));
    }
    EXPECT_FALSE(fs::exists(places.path() / "gone"));
    // The owner's rights are given back so that the temporary tree can be removed.
    for (const char* szName : {"listed-only", "read-only"})
        if (fs::exists(places.path() / szName)) fs::permissions(places.path() / szName, fs::perms::owner_all);
}

// A settings save that fails says so once for the file, however often the
// game tries (here a full disk).
TEST(PlayerFolder, ASettingsSaveThatFailsIsSaidOnceForTheFile)
{
    TempWorkDir install{"dminstall"};
    UserDir user;
    DM_InitFiles();
    // Larger than the disk's room; what is said fits.
    const std::string szIni = "[GRAPHICS]\r\nRenderer=0\r\n;" + std::string(2000, '-') + "\r\n";
    // The text is 2027 bytes (12 + 12 + 1 + 2000 + 2), about twice the limit of 1024, so rewriting
    // the file cannot succeed.
    user.dir().write("DMR.ini", szIni);
    testing::internal::CaptureStderr();
    {
        // The limit is confined to this block, so the later steps run without it.
        FileSizeLimit stFull(1024);
        // The values 1, 2 and 3 all differ from the stored 0, so each call has a real change to
        // save and none can pass as already done.
        for (int i = 0; i < 3; ++i)
            EXPECT_FALSE(WritePrivateProfileStringA("GRAPHICS", "Renderer", std::to_string(i + 1).c_str(), ".\\DMR.ini"));
    }
    const std::string szSaid = testing::internal::GetCapturedStderr();
    DM_ShutdownFiles();
    EXPECT_EQ(szSaid, user.path() + "/DMR.ini: cannot be saved (File too large): the game goes on without keeping the change\n");
    // The old file must survive whole: a save that wrote straight over it would have left it cut
    // short.
    EXPECT_EQ(fn_szReadWholeFile(user.path() + "/DMR.ini"), szIni);
}
