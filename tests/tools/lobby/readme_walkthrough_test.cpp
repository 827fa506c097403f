// tests/tools/lobby/readme_walkthrough_test.cpp — the README's walk-through
// of two games racing through dmlobby, run exactly as printed: the shell
// lines between its markers, in a folder holding this build's install tree
// where the README expects it (build/game), in the private network
// namespace, where the README's fixed port is free.
#include "fixture_tree.h"
#include "netns.h"
#include "picture_areas.h"
#include "readme_block.h"
#include "readme_run.h"
#include "run_program.h"
#include "tempdir.h"
#include "tree_links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef DM_README
#error "DM_README must name the README"
#endif

namespace {

bool fn_bWhite(const tdstRgb& c)
{
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// The results list a game kept a picture of: a row for each of the three
// racers, the place and driver on the left, a time or status on the right
// (rows 18 of 480 apart, the first's glyphs below 284), and no fourth.
void fn_vExpectResults(const std::filesystem::path& picture, const std::string& szGameLog)
{
    SCOPED_TRACE(picture.string());
    ASSERT_TRUE(std::filesystem::exists(picture)) << "no picture of the results; the game said:\n" << szGameLog;
    const tdstTgaPicture st = fn_stReadTga(picture);
    for (int32_t lRow = 0; lRow < 4; ++lRow) {
        const double dY = (282.0 + 18.0 * lRow) / 480.0, dY1 = dY + 18.0 / 480.0;
        const int32_t lName = fn_lCount(st, {0.25, dY, 0.5, dY1}, fn_bWhite);
        const int32_t lTime = fn_lCount(st, {0.6, dY, 0.8, dY1}, fn_bWhite);
        if (lRow < 3) {
            EXPECT_GT(lName, 20) << "row " << lRow << ": the place and driver";
            EXPECT_GT(lTime, 20) << "row " << lRow << ": the time or status";
        } else {
            EXPECT_LT(lName, 5) << "a fourth row";
        }
    }
}

} // namespace

// Ann's game and Bob's join the server's game, Ann gives it a computer
// opponent, both mark ready and race to the results
// (each keeps a picture of them), go back to the lobby from the pause menu
// and quit, Bob first: the server logs all of it and stops on the
// walk-through's SIGTERM.
TEST(LobbyReadme, TheWalkThroughRacesTwoGamesThroughTheServerAsPrinted)
{
    DM_REQUIRE_NET_NAMESPACE();
    const std::string szScript = fn_szReadmeBlock(fn_szReadWholeFile(DM_README), "walk-through");
    ASSERT_FALSE(szScript.empty()) << "one shell block between the walk-through's markers";
    TempDir stDir("lobby-walk");
    tdstRunOptions st;
    // The race a minute as printed (the games' clock four times as fast),
    // the whole much longer on a busy machine.
    st.timeLimit = std::chrono::milliseconds(540000);
    const tdstRunResult r = fn_stRunWalkThrough(szScript, stDir, st);
    const std::string szLog = fn_szReadWholeFile(stDir / "lobby-walk/dmlobby.log");
    ASSERT_FALSE(r.bTimedOut) << szLog << r.szStderr;
    EXPECT_EQ(r.iExitCode, 0) << szLog << r.szStderr;
    for (const char* szLine : {"dmlobby: listening on 127.0.0.1:4711, serving \"Oval 0 1 0 daylight\" for 2 players\n",
                               "dmlobby: player 1 \"Ann\" joined the game (connection 1), 1 in it\n",
                               "dmlobby: master is now player 1 \"Ann\"\n",
                               "dmlobby: player 2 \"Bob\" joined the game (connection 2), 2 in it\n",
                               "dmlobby: race start: the master, player 1 \"Ann\", starts the race of 2 players\n",
                               "dmlobby: player 2 \"Bob\" left (connection 2): left the game\n",
                               "dmlobby: player 1 \"Ann\" left (connection 1): left the game\n",
                               "dmlobby: no master: nobody is left in the game\n",
                               "dmlobby: stopped by SIGTERM with 0 players in the game and 0 connections: all closed\n"})
        EXPECT_NE(szLog.find(szLine), std::string::npos) << szLine << "\n" << szLog;
    EXPECT_NE(r.szStdout.find(szLog), std::string::npos) << "the walk-through shows the log";
    for (const char* szPlayer : {"Ann", "Bob"}) {
        const std::string szGame = fn_szReadWholeFile(stDir / "lobby-walk" / szPlayer / "release.log");
        for (const char* szReport : {"AddressSanitizer", "runtime error", "LeakSanitizer", "Fatal"})
            EXPECT_EQ(szGame.find(szReport), std::string::npos) << szPlayer << ":\n" << szGame;
        fn_vExpectResults(stDir / "lobby-walk" / szPlayer / "DMSHOT00.TGA", szGame);
    }
}
