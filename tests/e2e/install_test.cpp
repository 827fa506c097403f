// tests/e2e/install_test.cpp — the game as a packager installs it: `cmake
// --install` of this build into a staged prefix (DESTDIR), its layout, and
// the README's headless race run through the installed `dashmoor` command
// from a folder of its own, with the installed tree read-only.
#include "readme_block.h"
#include "run_program.h"
#include "tempdir.h"
#include "tga_reader.h"
#include "tree_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

#if !defined(DM_README) || !defined(DM_BUILD_DIR) || !defined(DM_CMAKE) || !defined(DM_INSTALL_GAME_DIR)
#error "DM_README, DM_BUILD_DIR, DM_CMAKE and DM_INSTALL_GAME_DIR must be given"
#endif

namespace {

namespace fs = std::filesystem;

// Every file and link below a folder, by its path relative to it.
std::set<std::string> fn_setFiles(const fs::path& root)
{
    std::set<std::string> set;
    for (const auto& stEntry : fs::recursive_directory_iterator(root))
        if (!stEntry.is_directory()) set.insert(fs::relative(stEntry.path(), root).string());
    return set;
}

// Replaces the one place szOld stands in sz; false when it is not there once.
bool fn_bReplaceOnce(std::string& sz, const std::string& szOld, const std::string& szNew)
{
    const size_t ul = sz.find(szOld);
    if (ul == std::string::npos || sz.find(szOld, ul + 1) != std::string::npos) return false;
    sz.replace(ul, szOld.size(), szNew);
    return true;
}

} // namespace

TEST(InstalledGame, InstallsWhereAPackagerWantsAndRacesFromAnyFolderOnAReadOnlyTree)
{
    TempDir stDir("dm-install");
    const fs::path usr = stDir / "stage/usr";
    tdstRunOptions stInstall;
    stInstall.a_szArgs = {"--install", DM_BUILD_DIR, "--prefix", "/usr"};
    stInstall.mEnvSet["DESTDIR"] = (stDir / "stage").string();
    stInstall.timeLimit = std::chrono::milliseconds(180000);
    const tdstRunResult stInstalled = fn_stRunProgram(DM_CMAKE, stInstall);
    ASSERT_EQ(stInstalled.iExitCode, 0) << stInstalled.szStdout << stInstalled.szStderr;

    // The commands are relative links into the one tree under ${libdir}.
    const fs::path tree = usr / DM_INSTALL_GAME_DIR;
    for (const auto& [szCommand, szProgram] :
         {std::pair<std::string, std::string>{"dashmoor", "release"}, {"dmlobby", "dmlobby"}, {"regtool", "regtool"}}) {
        const fs::path command = usr / "bin" / szCommand;
        ASSERT_TRUE(fs::is_symlink(command)) << command;
        EXPECT_TRUE(fs::read_symlink(command).is_relative()) << fs::read_symlink(command);
        EXPECT_EQ(fs::canonical(command), fs::canonical(tree / szProgram));
    }
    // The data set as written, the folders that differ only by case as they
    // are, the icon apart.
    const std::set<std::string> setTree = fn_setFiles(tree);
    const std::set<std::string> setTreeBefore = fn_setTreeState(tree);
    for (const std::string& szFile : fn_setFiles(fs::path(DM_BUILD_DIR) / "dataset")) {
        if (szFile != "dashmoor.png") {
            EXPECT_TRUE(setTree.count(szFile)) << szFile;
        }
    }
    for (const char* szFile : {"kvx/dll/menu.dll", "kvx/dll/SND_KVX.INI", "lodestar/KQGame.ini", "libdmwin32.so",
                               "TesselFalcon.dll", "ICO_AQ7_0.bmp"})
        EXPECT_TRUE(setTree.count(szFile)) << szFile;
    EXPECT_TRUE(fs::is_directory(tree / "KVX/DLL"));
    EXPECT_FALSE(setTree.count("dashmoor.png"));
    const std::string szDesktop = fn_szReadWholeFile(usr / "share/applications/dashmoor.desktop");
    for (const char* szLine : {"\nExec=dashmoor\n", "\nIcon=dashmoor\n", "\nStartupWMClass=dashmoor\n"})
        EXPECT_NE(szDesktop.find(szLine), std::string::npos) << szLine << szDesktop;
    EXPECT_EQ(fn_szReadWholeFile(usr / "share/icons/hicolor/64x64/apps/dashmoor.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_NE(fn_szReadWholeFile(usr / "share/metainfo/dashmoor.metainfo.xml").find("<launchable type=\"desktop-id\">dashmoor.desktop</launchable>"),
              std::string::npos);

    // The README's race, its lines as printed but for the game, started by
    // the installed command from the walk-through's own folder.
    std::string szScript = fn_szReadmeBlock(fn_szReadWholeFile(DM_README), "race walk-through");
    ASSERT_TRUE(fn_bReplaceOnce(szScript, "(cd ../build/game && ./release) > release.log", "dashmoor > release.log"))
        << szScript;
    stDir.write("work/walk-through.sh", szScript);
    // The tree read-only even to a root user: a read-only bind mount in a
    // mount namespace of the run's own; where none can be made, its modes.
    const std::string szReadOnly = "mount --bind '" + usr.string() + "' '" + usr.string() + "' && mount -o remount,bind,ro '" +
                                   usr.string() + "' && exec bash -e walk-through.sh";
    tdstRunOptions stProbe;
    stProbe.a_szArgs = {"--mount", "--map-root-user", "true"};
    const bool bNamespace = fn_stRunProgram("/usr/bin/unshare", stProbe).iExitCode == 0;
    if (!bNamespace && geteuid() == 0) GTEST_SKIP() << "no mount namespace, and a root user writes through any mode";
    if (!bNamespace) fs::permissions(usr, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                     fs::perm_options::remove);
    tdstRunOptions st;
    st.workingDir = stDir / "work";
    st.a_szEnvUnset = {"DASHMOOR_MENU_TIME_LIMIT", "DASHMOOR_HOST", "DASHMOOR_USER_DIR"};
    st.mEnvSet["PATH"] = (usr / "bin").string() + ":/usr/bin:/bin";
    st.timeLimit = std::chrono::milliseconds(600000);
    if (bNamespace) st.a_szArgs = {"--mount", "--map-root-user", "sh", "-c", szReadOnly};
    else st.a_szArgs = {"-e", "walk-through.sh"};
    const tdstRunResult r = fn_stRunProgram(bNamespace ? "/usr/bin/unshare" : "/bin/bash", st);
    if (!bNamespace) fs::permissions(usr, fs::perms::owner_write, fs::perm_options::add);
    const std::string szGame = fn_szReadWholeFile(stDir / "work/race-walk/release.log");
    ASSERT_FALSE(r.bTimedOut) << szGame << r.szStderr;
    EXPECT_EQ(r.iExitCode, 0) << szGame << r.szStderr;
    EXPECT_NE(r.szStdout.find("the game exited with 0\n"), std::string::npos) << r.szStdout << szGame;
    EXPECT_NE(r.szStdout.find("player/DMSHOT00.TGA\n"), std::string::npos) << r.szStdout;
    const tdstTgaPicture stResults = fn_stReadTga(stDir / "work/race-walk/player/DMSHOT00.TGA");
    EXPECT_TRUE(stResults.bOk) << stResults.szError;
    EXPECT_EQ(fn_setTreeState(tree), setTreeBefore) << "the game wrote into its installed tree";
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal"})
        EXPECT_EQ(szGame.find(szReport), std::string::npos) << szGame;
}
