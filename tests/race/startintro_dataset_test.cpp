// The start sequence on the default data set: the texture set and the frame
// stream are where the race's loader looks for them, so with a renderer the
// sequence is armed without an error box; a race run without a renderer
// (in-process races, network peers) has no sequence and no box either.
#include "dataset.h"
#include "startintro.h"

#include "datafile.h"
#include "enginedll.h"
#include "frametime.h"
#include "tempdir.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> s_a_szAsked;
int32_t s_lReplaced = 0;

class StartIntroDataSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_p_stTree = new TempDir("dm-startintro-dataset");
        ASSERT_TRUE(fn_bWriteDefaultDataSet(s_p_stTree->path()));
    }
    static void TearDownTestSuite()
    {
        delete s_p_stTree;
        s_p_stTree = nullptr;
    }
    void SetUp() override
    {
        m_stOld = std::filesystem::current_path();
        std::filesystem::current_path(s_p_stTree->path());
        fn_vInitDataLayer();
        s_a_szAsked.clear();
        s_lReplaced = 0;
        w32::fn_vSetMessageBoxHook([this](const w32::tdstMessageBox& st) {
            m_a_szBoxes.push_back(st.szCaption + ": " + st.szText);
            return IDOK;
        });
        g_lStartSequenceState = 1;
    }
    void TearDown() override
    {
        w32::fn_vSetMessageBoxHook(nullptr);
        fn_vResetStartIntro();
        g_st3DEngineDll = tdst3DEngineDll{};
        g_lStartSequenceState = 0;
        g_lStartIntroTexture = -1;
        g_ucStartIntroPhase = 0;
        g_lFrameDelta = 0;
        fn_vCloseDataLayer();
        std::filesystem::current_path(m_stOld);
    }
    static TempDir* s_p_stTree;
    std::filesystem::path m_stOld;
    std::vector<std::string> m_a_szBoxes;
};

TempDir* StartIntroDataSetTest::s_p_stTree = nullptr;

} // namespace

TEST_F(StartIntroDataSetTest, WithARendererTheSequenceIsArmedFromTheDataSet)
{
    // The renderer knows only the set the data set's file registers.
    g_st3DEngineDll.Material2IdTextureDll = [](const char* szSet, const char* szTexture) {
        s_a_szAsked.push_back(std::string(szSet) + "/" + szTexture);
        return std::string(szSet) == "StartIntro" && std::string(szTexture) == "frame" ? int32_t(3) : int32_t(-1);
    };
    fn_vLoadStartIntro();
    EXPECT_EQ(s_a_szAsked, std::vector<std::string>{"StartIntro/frame"});
    EXPECT_TRUE(m_a_szBoxes.empty()) << m_a_szBoxes.front();
    EXPECT_EQ(g_lStartSequenceState, 1);
    EXPECT_EQ(g_lStartIntroTexture, 3);
    // Played through, its frames stream from the data set into the texture.
    g_st3DEngineDll.fn_lReplaceTexture = [](int32_t, uint32_t, int32_t, const void*) { return ++s_lReplaced; };
    fn_vArmStartIntro();
    g_lFrameDelta = 65536 / 10;
    for (int i = 0; i < 200 && g_ucStartIntroPhase != 4; ++i) fn_vUpdateStartIntro();
    EXPECT_EQ(g_ucStartIntroPhase, 4);
    EXPECT_GT(s_lReplaced, 30);
}

TEST_F(StartIntroDataSetTest, WithoutARendererNoSequenceAndNoBox)
{
    fn_vLoadStartIntro();
    EXPECT_TRUE(m_a_szBoxes.empty()) << m_a_szBoxes.front();
    EXPECT_EQ(g_lStartSequenceState, 0);
    EXPECT_EQ(g_lStartIntroTexture, -1);
}
