// tests/ui/screenshot_test.cpp — the numbering of screenshot files and the
// name handed to the renderer.
#include "ui.h"
#include "enginedll.h"
#include "screenshot.h"
#include "env_folder.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_a_szCaptured;
void fn_vRecordCapture(const char* szFile)
{
    g_a_szCaptured.push_back(szFile);
}

class ScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        fn_vInitUi();
        g_a_szCaptured.clear();
        g_st3DEngineDll.fn_vScreenCapture = fn_vRecordCapture;
    }
    void TearDown() override
    {
        g_st3DEngineDll.fn_vScreenCapture = nullptr;
        fn_vCloseUi();
        std::filesystem::current_path(m_stOldDir);
    }
    TempDir m_stDir{"shot"};
    std::filesystem::path m_stOldDir;
};

struct NumberCase {
    std::vector<std::string> a_szFiles;
    uint32_t ulNext;
};

TEST_F(ScreenshotTest, NextNumberFollowsTheHighestPresent)
{
    const NumberCase k_a_stCases[] = {
        {{}, 0},
        {{"DMSHOT07.TGA"}, 8},
        {{"DMSHOT00.TGA", "DMSHOT07.TGA", "DMSHOT03.TGA"}, 8},
        {{"DMSHOT99.TGA", "DMSHOT100.TGA"}, 101},       // "99" lists after "100"
        {{"dmshot12.tga"}, 13},                          // names are matched without case
        {{"DMSHOTab.TGA", "DMSHOT.TGA", "OTHER05.TGA"}, 0}, // no number
        {{"DMSHOT4x.TGA", "DMSHOT4294967295.TGA"}, 5},  // digits then text; a number that cannot be followed
    };
    for (const NumberCase& stCase : k_a_stCases) {
        std::string szTrace;
        for (const std::string& sz : stCase.a_szFiles) {
            m_stDir.write(sz, "x");
            szTrace += sz + " ";
        }
        SCOPED_TRACE(szTrace);
        fn_vInitScreenshotNumber();
        EXPECT_EQ(g_ulScreenshotNumber, stCase.ulNext);
        for (const std::string& sz : stCase.a_szFiles)
            std::filesystem::remove(m_stDir / sz);
    }
}

TEST_F(ScreenshotTest, EachScreenshotTakesTheNextNameWithoutOverwritingAnEarlierRun)
{
    m_stDir.write("DMSHOT98.TGA", "earlier run");
    fn_vTakeScreenshot();
    fn_vTakeScreenshot();
    EXPECT_EQ(g_a_szCaptured, (std::vector<std::string>{"DMSHOT99.TGA", "DMSHOT100.TGA"}));

    // The race set-up numbers again from what is there.
    g_a_szCaptured.clear();
    fn_vInitScreenshotNumber();
    fn_vTakeScreenshot();
    EXPECT_EQ(g_a_szCaptured, (std::vector<std::string>{"DMSHOT99.TGA"}));
}

// The player's pictures are counted with the tree's, and a name another
// game took since the count is passed over: no earlier picture is written
// over, whichever folder holds it.
TEST_F(ScreenshotTest, ThePlayersOwnPicturesAreCountedAndNoneIsWrittenOver)
{
    UserDir stUser;
    m_stDir.write("DMSHOT01.TGA", "the tree's");
    stUser.dir().write("DMSHOT04.TGA", "the player's last run");
    fn_vInitScreenshotNumber();
    EXPECT_EQ(g_ulScreenshotNumber, 5u);
    stUser.dir().write("DMSHOT05.TGA", "another game's, since");
    stUser.dir().write("DMSHOT06.TGA", "another game's, since");
    fn_vTakeScreenshot();
    EXPECT_EQ(g_a_szCaptured, (std::vector<std::string>{"DMSHOT07.TGA"}));
}

} // namespace
