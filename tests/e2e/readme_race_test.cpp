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

#ifndef DM_README
#error "DM_README must name the README"
#endif

// The autopilot drives the three laps, the results are captured, the pause
// menu's END RACE brings the menus back and their QUIT page ends the game
// with 0, as the README says it does.
TEST(RaceReadme, TheWalkThroughPlaysAWholeRaceToTheResultsAndQuitsAsPrinted)
{
    const std::string szScript = fn_szReadmeBlock(fn_szReadWholeFile(DM_README), "race walk-through");
    ASSERT_FALSE(szScript.empty()) << "one shell block between the race walk-through's markers";
    TempDir stDir("race-walk");
    tdstRunOptions st;
    st.a_szEnvUnset = {"DASHMOOR_MENU_TIME_LIMIT", "DASHMOOR_HOST"};
    st.timeLimit = std::chrono::milliseconds(600000);
    const tdstRunResult r = fn_stRunWalkThrough(szScript, stDir, st);
    const std::string szGame = fn_szReadWholeFile(stDir / "race-walk/release.log");
    ASSERT_FALSE(r.bTimedOut) << szGame << r.szStderr;
    EXPECT_EQ(r.iExitCode, 0) << szGame << r.szStderr;
    EXPECT_NE(r.szStdout.find("the game exited with 0\n"), std::string::npos) << r.szStdout << szGame;
    EXPECT_NE(r.szStdout.find("DMSHOT00.TGA\n"), std::string::npos) << r.szStdout;
    EXPECT_EQ(r.szStdout.find("DMSHOT01.TGA"), std::string::npos) << "one picture of the results\n" << r.szStdout;
    const tdstTgaPicture stResults = fn_stReadTga(stDir / "race-walk/DMSHOT00.TGA");
    EXPECT_TRUE(stResults.bOk) << stResults.szError;
    for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal"})
        EXPECT_EQ(szGame.find(szReport), std::string::npos) << szGame;
}
