// tests/e2e/kept_choices_test.cpp — what a player set in the menus comes
// back when `release` starts again on the same player's folder: the name
// typed on the main page and the sound page's levels, read off the pages
// the second run presents.
#include "fixture_tree.h"
#include "menu_text.h"
#include "ppm_reader.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace kept_choices_test {

namespace {

// The menus only, on the stepped clock; every other presented frame kept.
tdstRunResult fn_stRun(const FixtureTree& stTree, const std::string& szName, const std::string& szScript)
{
    const std::filesystem::path frames = stTree.root() / szName;
    std::filesystem::create_directories(frames);
    tdstRunOptions stOptions;
    stOptions.mEnvSet = {{"DASHMOOR_CPU_CLOCK_HZ", "1000000000"},
                         {"DASHMOOR_FRAME_CLOCK", "10"},
                         {"DASHMOOR_MENU_TIME_LIMIT", "60000"},
                         {"DASHMOOR_MENU_SCRIPT", stTree.write(szName + ".txt", szScript).string()},
                         {"DASHMOOR_SWGLIDE_DUMP", frames.string()},
                         {"DASHMOOR_DUMP_SWAPS", "20-200/2"}};
    stOptions.timeLimit = std::chrono::milliseconds(120000);
    return stTree.run("release", stOptions);
}

// The last kept frame of the run whose page title reads szTitle.
tdstPpmPicture fn_stLastPage(const FixtureTree& stTree, const std::string& szName, const std::string& szTitle)
{
    tdstPpmPicture stFound;
    for (int32_t lFrame = 20; lFrame <= 200; lFrame += 2) {
        const std::filesystem::path path = stTree.root() / szName / ("swap-" + std::to_string(lFrame) + ".ppm");
        if (!std::filesystem::exists(path)) continue;
        tdstPpmPicture st = fn_stReadPpm(path);
        if (st.bOk && fn_szMenuTitle(st) == szTitle) stFound = std::move(st);
    }
    return stFound;
}

constexpr const char* k_szToOptions = "key down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 10\n";
constexpr const char* k_szQuit = "key escape\nwait 2\nkey escape\nwait 2\nkey enter\n";

} // namespace

// The first run types a name and moves the music two steps and the engines
// one down (a new player has 90, 105 and 120); the second shows them.
TEST(KeptChoices, NameAndSoundLevelsComeBackAtTheNextStart)
{
    FixtureTree stTree;
    stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
    const tdstRunResult stFirst = fn_stRun(stTree, "first",
                                           std::string("wait 5\nkey enter\nwait 2\ntext ANN\nkey enter\nwait 2\n") + k_szToOptions +
                                               "key left\nkey left\nkey down\nkey left\nwait 10\n" + k_szQuit);
    ASSERT_FALSE(stFirst.bTimedOut) << stFirst.szStderr;
    ASSERT_EQ(stFirst.iExitCode, 0) << stFirst.szStderr;
    const tdstPpmPicture stChanged = fn_stLastPage(stTree, "first", "OPTIONS");
    ASSERT_TRUE(stChanged.bOk) << "no options page in the first run";
    EXPECT_EQ(fn_szMenuRowValue(stChanged, 0), "60");

    const tdstRunResult stSecond = fn_stRun(stTree, "second", std::string("wait 10\n") + k_szToOptions + k_szQuit);
    ASSERT_FALSE(stSecond.bTimedOut) << stSecond.szStderr;
    ASSERT_EQ(stSecond.iExitCode, 0) << stSecond.szStderr;
    const tdstPpmPicture stMain = fn_stLastPage(stTree, "second", "DASHMOOR");
    ASSERT_TRUE(stMain.bOk) << "no main page in the second run";
    EXPECT_EQ(fn_szMenuRowValue(stMain, 0), "ANN");
    const tdstPpmPicture stOptions = fn_stLastPage(stTree, "second", "OPTIONS");
    ASSERT_TRUE(stOptions.bOk) << "no options page in the second run";
    EXPECT_EQ(fn_szMenuRowValue(stOptions, 0), "60");
    EXPECT_EQ(fn_szMenuRowValue(stOptions, 1), "90");
    EXPECT_EQ(fn_szMenuRowValue(stOptions, 2), "120");
}

} // namespace kept_choices_test
