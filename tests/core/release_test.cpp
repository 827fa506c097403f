// tests/core/release_test.cpp — the game program run whole, headless, on a
// fixture install tree: start-up into the menus and out again, the missing
// menu library, the second instance.
#include "dictionary_writer.h"
#include "fixture_tree.h"
#include "win32_kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The install directory as the maker's INI holds it: a Windows path.
std::string fn_szWindowsPath(const std::filesystem::path& path)
{
    std::string szPath = path.string();
    for (char& cChar : szPath)
        if (cChar == '/')
            cChar = '\\';
    return szPath;
}

class ReleaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_ERR", "DIC_ERR", fn_a_stErrorDictionaryFixture());
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_GAM", "DIC_GAM",
                                   {{"GROPTDG", "Options", {{"TITLE", "Graphics"}}}});
        fn_bWriteDictionaryFixture(m_stTree.root(), "English", "DIC_MNU", "DIC_MNU",
                                   {{"MENU", "Menu", {{"PLAY", "Play"}}}});
        m_stTree.write("DMR.ini", "[GRAPHICS]\r\nRenderer=0\r\nResolution=0\r\nVisualLevel=Low\r\n");
        m_stTree.writeMachine("Quenby/Quenby.ini", "[DASHMOOR]\r\nDirectory=" + fn_szWindowsPath(m_stTree.root()) + "\r\n");
    }

    // Runs the game with a menu script; the calibration is given so the
    // start-up measures nothing.
    tdstRunResult fn_stRun(const std::string& szScript, std::vector<std::string> a_szArgs = {}) const
    {
        tdstRunOptions stOptions;
        stOptions.a_szArgs = std::move(a_szArgs);
        stOptions.mEnvSet["DASHMOOR_CPU_CLOCK_HZ"] = "1000000000";
        // Far beyond the run's own limit: only the script's quit request ends
        // a run in time, which shows the menus ran.
        stOptions.mEnvSet["DASHMOOR_MENU_TIME_LIMIT"] = "600000";
        if (!szScript.empty())
            stOptions.mEnvSet["DASHMOOR_MENU_SCRIPT"] = m_stTree.write("menu_script.txt", szScript).string();
        stOptions.timeLimit = std::chrono::milliseconds(60000);
        return m_stTree.run("release", stOptions);
    }

    FixtureTree m_stTree;
};

} // namespace

TEST_F(ReleaseTest, StartsIntoTheMenusAndQuitsOnTheScriptsRequest)
{
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n");
    EXPECT_FALSE(stResult.bTimedOut);
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    EXPECT_EQ(stResult.szStderr.find("Fatal"), std::string::npos) << stResult.szStderr;
    // The renderer choice ran and stored what it chose.
    std::ifstream stIni(m_stTree.root() / "DMR.ini");
    const std::string szIni((std::istreambuf_iterator<char>(stIni)), std::istreambuf_iterator<char>());
    EXPECT_NE(szIni.find("TRACK_ShowFog"), std::string::npos) << szIni;

    // The single-instance lock went with the first run.
    const tdstRunResult stAgain = fn_stRun("post 100002\nleave\n", {"-WONJOIN 10.0.0.1 -name Racer7 timegettime"});
    EXPECT_EQ(stAgain.iExitCode, 0) << stAgain.szStderr;
    EXPECT_EQ(stAgain.szStderr.find("already running"), std::string::npos);
}

TEST_F(ReleaseTest, WithoutTheMakersIniTheCurrentDirectoryIsTheInstallDirectory)
{
    std::filesystem::remove(m_stTree.machineDir() / "Quenby" / "Quenby.ini");
    const tdstRunResult stResult = fn_stRun("post 100002\nleave\n");
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
}

TEST_F(ReleaseTest, WithoutTheMenuLibraryItSaysSoAndEnds)
{
    m_stTree.remove("kvx/dll/menu.dll");
    const tdstRunResult stResult = fn_stRun("");
    EXPECT_EQ(stResult.iExitCode, 255);
    EXPECT_NE(stResult.szStderr.find("Cannot find file : kvx\\dll\\menu.dll"), std::string::npos) << stResult.szStderr;
}

TEST_F(ReleaseTest, SecondInstanceShowsRunningBox)
{
    // This test process is the first instance: it holds the game's lock in
    // the same machine folder.
    setenv("DASHMOOR_WINDOWS_DIR", m_stTree.machineDir().c_str(), 1);
    HANDLE hFirst = CreateMutexA(nullptr, TRUE, "Dashmoor");
    ASSERT_NE(hFirst, nullptr);
    const tdstRunResult stResult = fn_stRun("post 100002\nleave\n");
    CloseHandle(hFirst);
    unsetenv("DASHMOOR_WINDOWS_DIR");
    EXPECT_EQ(stResult.iExitCode, 0);
    EXPECT_NE(stResult.szStderr.find("Dashmoor is already running."), std::string::npos) << stResult.szStderr;
}
