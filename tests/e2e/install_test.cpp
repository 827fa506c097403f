// tests/e2e/install_test.cpp — the game as a packager installs it: `cmake
// --install` of this build into a staged prefix (DESTDIR), its layout, and
// the README's headless race run through the installed `dashmoor` command
// from a folder of its own, with the installed tree read-only.
#include "fixture_tree.h"
#include "readme_block.h"
#include "recording_renderer_path.h"
#include "run_program.h"
#include "tempdir.h"
#include "tga_reader.h"
#include "tree_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <cstdint>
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
         {std::pair<std::string, std::string>{"dashmoor", "release"}, {"dmlobby", "dmlobby"}, {"dashmoor-regtool", "regtool"}}) {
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
        if (szFile.rfind("icons/", 0) != 0) {
            EXPECT_TRUE(setTree.count(szFile)) << szFile;
        }
    }
    for (const char* szFile : {"kvx/dll/menu.dll", "kvx/dll/SND_KVX.INI", "lodestar/KQGame.ini", "libdmwin32.so",
                               "TesselFalcon.dll", "ICO_AQ7_0.bmp"})
        EXPECT_TRUE(setTree.count(szFile)) << szFile;
    EXPECT_TRUE(fs::is_directory(tree / "KVX/DLL"));
    EXPECT_FALSE(fs::exists(tree / "icons"));
    const std::string szDesktop = fn_szReadWholeFile(usr / "share/applications/org.dashmoor.Dashmoor.desktop");
    for (const char* szLine : {"\nExec=dashmoor\n", "\nIcon=dashmoor\n", "\nStartupWMClass=dashmoor\n"})
        EXPECT_NE(szDesktop.find(szLine), std::string::npos) << szLine << szDesktop;
    for (const int iSide : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string szIcon = fn_szReadWholeFile(usr / "share/icons/hicolor" /
                                                      (std::to_string(iSide) + "x" + std::to_string(iSide)) / "apps/dashmoor.png");
        ASSERT_GE(szIcon.size(), 24u) << iSide;
        EXPECT_EQ(szIcon.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(uint8_t(szIcon[18]) * 256 + uint8_t(szIcon[19]), iSide) << "its width";
    }
    const fs::path metainfo = usr / "share/metainfo/org.dashmoor.Dashmoor.metainfo.xml";
    EXPECT_NE(fn_szReadWholeFile(metainfo).find("<launchable type=\"desktop-id\">org.dashmoor.Dashmoor.desktop</launchable>"),
              std::string::npos);
    for (const char* szPage : {"man6/dashmoor.6", "man1/dmlobby.1", "man1/dmdataset.1", "man1/dashmoor-regtool.1"})
        EXPECT_EQ(fn_szReadWholeFile(usr / "share/man" / szPage).rfind(".TH ", 0), 0u) << szPage;
    // The description passes the AppStream checker where it is installed.
    if (fs::exists("/usr/bin/appstreamcli")) {
        tdstRunOptions stValidate;
        stValidate.a_szArgs = {"validate", "--no-net", metainfo.string()};
        const tdstRunResult stChecked = fn_stRunProgram("/usr/bin/appstreamcli", stValidate);
        EXPECT_EQ(stChecked.iExitCode, 0) << stChecked.szStdout << stChecked.szStderr;
    }

    // The README's race, its lines as printed but for the game, started by
    // the installed command from the walk-through's own folder.
    // It starts in a folder holding a planted tree: libraries under every
    // name of the game's own, each leaving a mark when loaded; the player's
    // folder is named relative to it. A second run, Ctrl+F11 held in the
    // menus, keeps the race's screenshot and adds its own.
    std::string szScript = fn_szReadmeBlock(fn_szReadWholeFile(DM_README), "race walk-through");
    ASSERT_TRUE(fn_bReplaceOnce(szScript, "(cd ../build/game && ./release) > release.log",
                                "cp -r ../planted/. . && dashmoor > release.log"))
        << szScript;
    ASSERT_TRUE(fn_bReplaceOnce(szScript, "DASHMOOR_USER_DIR=$PWD/player", "DASHMOOR_USER_DIR=player")) << szScript;
    szScript += "cp player/DMSHOT00.TGA first.tga\n"
                "printf 'wait 5\\npost 100002\\nleave\\n' > quit.txt\n"
                "env -u DASHMOOR_KEYS_AT_FRAME -u DASHMOOR_UNFOCUSED_AT_FRAME DASHMOOR_MENU_SCRIPT=$PWD/quit.txt "
                "DASHMOOR_HELD_KEYS='1d 57' dashmoor > second.log 2>&1\n"
                "echo \"the second run exited with $?\"\n";
    stDir.write("work/walk-through.sh", szScript);
    const fs::path mark = stDir / "planted.mark";
    for (const std::string& szFile : setTree) {
        const std::string szExtension = fs::path(szFile).extension().string();
        if (szExtension != ".dll" && szExtension != ".DLL" && szExtension != ".so") continue;
        fs::create_directories((stDir / "work/planted" / szFile).parent_path());
        fs::copy_file(fn_szPlantedLibraryPath(), stDir / "work/planted" / szFile);
    }
    ASSERT_TRUE(fs::exists(stDir / "work/planted/kvx/dll/menu.dll"));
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
    st.mEnvSet["DM_PLANTED_MARK"] = mark.string();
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
    EXPECT_FALSE(fs::exists(mark)) << "a library planted in the starting folder ran";
    EXPECT_NE(r.szStdout.find("the second run exited with 0\n"), std::string::npos)
        << r.szStdout << fn_szReadWholeFile(stDir / "work/race-walk/second.log");
    const fs::path player = stDir / "work/race-walk/player";
    EXPECT_EQ(fn_szReadWholeFile(player / "DMSHOT00.TGA"), fn_szReadWholeFile(stDir / "work/race-walk/first.tga"))
        << "the second run wrote over the first run's screenshot";
    EXPECT_TRUE(fn_stReadTga(player / "DMSHOT01.TGA").bOk);
    EXPECT_TRUE(fs::exists(player / "DMR.ini"));
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal"})
        EXPECT_EQ(szGame.find(szReport), std::string::npos) << szGame;
}

// The play command on a machine without a display: the game's one line, then
// how to run it, and the step ends as a success, not as a failed build.
TEST(PlayCommand, WithoutADisplayItEndsWithTheGamesLineAndHowToRunIt)
{
    const fs::path source = fs::path(DM_README).parent_path();
    tdstRunOptions st;
    st.a_szArgs = {"-DDM_GAME=" + (fn_GetStagedGameDir() / "release").string(),
                   "-DDM_GAME_DIR=" + fn_GetStagedGameDir().string(), "-P",
                   (source / "cmake/DashmoorPlay.cmake").string()};
    st.a_szEnvUnset = {"DASHMOOR_HOST", "DISPLAY", "WAYLAND_DISPLAY"};
    const tdstRunResult r = fn_stRunProgram(DM_CMAKE, st);
    EXPECT_EQ(r.iExitCode, 0) << r.szStdout << r.szStderr;
    const size_t ulGame = r.szStderr.find("Dashmoor has no display");
    EXPECT_NE(ulGame, std::string::npos) << r.szStderr;
    EXPECT_NE(r.szStderr.find("DASHMOOR_HOST=headless ./release", ulGame), std::string::npos) << r.szStderr;
}
