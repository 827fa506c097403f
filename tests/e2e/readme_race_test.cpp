// tests/e2e/readme_race_test.cpp — the README's walk-through of a whole
// headless race, run exactly as printed: the shell lines between its
// markers, in a folder holding this build's install tree where the README
// expects it (build/game), without the menus' time limit the tests
// otherwise give every game.
#include "fixture_tree.h"
#include "readme_block.h"
#include "readme_run.h"
#include "run_program.h"
#include "tempdir.h"
#include "tga_reader.h"
#include "tree_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef DM_README
#error "DM_README must name the README"
#endif

namespace {

namespace fs = std::filesystem;

// The folders of a tree made read-only (or writable again); its files are
// links to the staged tree's and keep their modes.
void fn_vSetFoldersWritable(const fs::path& root, bool bWritable)
{
    std::vector<fs::path> a_folders{root};
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_directory()) a_folders.push_back(e.path());
    for (const fs::path& p : a_folders)
        fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        bWritable ? fs::perm_options::add : fs::perm_options::remove);
}

void fn_vExpectWholeRace(const tdstRunResult& r, const fs::path& walk)
{
    const std::string szGame = fn_szReadWholeFile(walk / "release.log");
    ASSERT_FALSE(r.bTimedOut) << szGame << r.szStderr;
    EXPECT_EQ(r.iExitCode, 0) << szGame << r.szStderr;
    EXPECT_NE(r.szStdout.find("the game exited with 0\n"), std::string::npos) << r.szStdout << szGame;
    EXPECT_NE(r.szStdout.find("player/DMSHOT00.TGA\n"), std::string::npos) << r.szStdout;
    EXPECT_EQ(r.szStdout.find("DMSHOT01.TGA"), std::string::npos) << "one picture of the results\n" << r.szStdout;
    const tdstTgaPicture stResults = fn_stReadTga(walk / "player/DMSHOT00.TGA");
    EXPECT_TRUE(stResults.bOk) << stResults.szError;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal"})
        EXPECT_EQ(szGame.find(szReport), std::string::npos) << szGame;
}

} // namespace

// The autopilot drives the three laps, the results are captured, the pause
// menu's END RACE brings the menus back and their QUIT page ends the game
// with 0, as the README says it does. The install tree is read-only and a
// second player races on the same tree after the first: each keeps his own
// settings, records and screenshot, and nothing is written into the tree.
TEST(RaceReadme, TheWalkThroughPlaysAWholeRaceToTheResultsAndQuitsAsPrinted)
{
    const std::string szScript = fn_szReadmeBlock(fn_szReadWholeFile(DM_README), "race walk-through");
    ASSERT_FALSE(szScript.empty()) << "one shell block between the race walk-through's markers";
    TempDir stDir("race-walk"), stSecond("race-walk2");
    tdstRunOptions st;
    st.a_szEnvUnset = {"DASHMOOR_MENU_TIME_LIMIT", "DASHMOOR_HOST", "DASHMOOR_USER_DIR"};
    st.timeLimit = std::chrono::milliseconds(600000);
    fs::create_directories(stDir / "build/game");
    fn_vLinkTree(fn_GetStagedGameDir(), stDir / "build/game");
    const fs::path tree = stDir / "build/game";
    fn_vSetFoldersWritable(tree, false);
    const auto a_szTreeBefore = fn_setTreeState(tree);

    stDir.write("walk-through.sh", szScript);
    st.a_szArgs = {"-e", "walk-through.sh"};
    st.workingDir = stDir.path();
    const tdstRunResult r = fn_stRunProgram("/bin/bash", st);
    fn_vExpectWholeRace(r, stDir / "race-walk");

    // The second player: the same lines, the same tree.
    fs::create_directories(stSecond / "build");
    fs::create_directory_symlink(tree, stSecond / "build/game");
    stSecond.write("walk-through.sh", szScript);
    st.workingDir = stSecond.path();
    const tdstRunResult r2 = fn_stRunProgram("/bin/bash", st);
    fn_vExpectWholeRace(r2, stSecond / "race-walk");

    EXPECT_EQ(fn_setTreeState(tree), a_szTreeBefore) << "nothing is written into the install tree";
    fn_vSetFoldersWritable(tree, true);
    for (const fs::path& player : {stDir / "race-walk/player", stSecond / "race-walk/player"}) {
        SCOPED_TRACE(player.string());
        EXPECT_NE(fn_szReadWholeFile(player / "DMR.ini").find("Renderer="), std::string::npos);
        EXPECT_TRUE(fs::exists(player / "PlayerData/records/Oval/records.bin"));
        EXPECT_TRUE(fs::exists(player / "PlayerData/records/Oval/PLAYER.rcd"));
    }
}
