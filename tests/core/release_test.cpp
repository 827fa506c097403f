// tests/core/release_test.cpp — the game program run whole, headless, on a
// fixture install tree: start-up into the menus and out again, the missing
// menu library, the second instance.
#include "dictionary_writer.h"
#include "fixture_tree.h"
#include "loading_writer.h"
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
    tdstRunResult fn_stRun(const std::string& szScript, std::vector<std::string> a_szArgs = {},
                           std::map<std::string, std::string> mEnv = {}) const
    {
        tdstRunOptions stOptions;
        stOptions.mEnvSet = std::move(mEnv);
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

TEST_F(ReleaseTest, FirstPicturePresentedIsTheLoadingImage)
{
    auto fn_uwPattern = [](int32_t x, int32_t y) { return uint16_t((x * 7) ^ (y << 5)); };
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stTree.root(), fn_a_uwLoadingPattern(fn_uwPattern)));
    const std::filesystem::path frames = m_stTree.root() / "frames";
    std::filesystem::create_directories(frames);
    const tdstRunResult stResult = fn_stRun("wait 3\npost 100002\nleave\n", {}, {{"DASHMOOR_SWGLIDE_DUMP", frames.string()}});
    EXPECT_EQ(stResult.iExitCode, 0) << stResult.szStderr;

    // The software board's first presented frame, 8 bits a channel by bit
    // replication of its 565 pixels.
    std::ifstream stIn(frames / "swap-1.ppm", std::ios::binary);
    const std::string szFile((std::istreambuf_iterator<char>(stIn)), std::istreambuf_iterator<char>());
    const std::string szHeader = "P6\n640 480\n255\n";
    ASSERT_EQ(szFile.size(), szHeader.size() + 640u * 480u * 3u);
    ASSERT_EQ(szFile.compare(0, szHeader.size(), szHeader), 0);
    const std::pair<int32_t, int32_t> k_a_stPlaces[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}, {17, 301}};
    for (const auto& p : k_a_stPlaces) {
        const uint16_t uw = fn_uwPattern(p.first, p.second);
        const int r5 = uw >> 11, g6 = (uw >> 5) & 0x3F, b5 = uw & 0x1F;
        const size_t i = szHeader.size() + (size_t(p.second) * 640 + size_t(p.first)) * 3;
        EXPECT_EQ(uint8_t(szFile[i]), (r5 << 3) | (r5 >> 2)) << p.first << "," << p.second;
        EXPECT_EQ(uint8_t(szFile[i + 1]), (g6 << 2) | (g6 >> 4)) << p.first << "," << p.second;
        EXPECT_EQ(uint8_t(szFile[i + 2]), (b5 << 3) | (b5 >> 2)) << p.first << "," << p.second;
    }
}
