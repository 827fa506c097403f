// The start overlay's set-up and drawing: no data file, no sequence; no
// texture, the error box and no sequence; the quad's texture coordinates
// from the renderer and its corners while it grows and at full size; the
// fly-over countdown's states.
#include "records_writer.h"
#include "racenet.h"
#include "raceevents.h"

#include <algorithm>
#include "startintro.h"

#include "datafile.h"
#include "enginedll.h"
#include "frametime.h"
#include "options.h"
#include "tempdir.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace startoverlay_test {

namespace {

int32_t s_lSlot = -1;
std::vector<std::string> s_a_szAsked;
std::vector<tdstPoliceQuad> s_a_stDrawn;
int32_t s_lReplaced = 0;

class StartOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stOld = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        fn_vInitDataLayer();
        s_lSlot = -1;
        s_a_szAsked.clear();
        s_a_stDrawn.clear();
        s_lReplaced = 0;
        g_st3DEngineDll.Material2IdTextureDll = [](const char* szSet, const char* szTexture) {
            s_a_szAsked.push_back(std::string(szSet) + "/" + szTexture);
            return s_lSlot;
        };
        g_st3DEngineDll.RescaleTexCoordsDll = [](int32_t, int32_t lCount, const int32_t* p_lIn, float* p_fOut) {
            for (int32_t i = 0; i < 2 * lCount; ++i) p_fOut[i] = float(p_lIn[i]) / 65536.0f * 0.5f;
        };
        g_st3DEngineDll.fn_vDisplayPoliceQuadrilatere = [](tdstPoliceQuad* p_st) { s_a_stDrawn.push_back(*p_st); };
        g_st3DEngineDll.fn_lReplaceTexture = [](int32_t, uint32_t, int32_t, const void*) { return ++s_lReplaced; };
        w32::fn_vSetMessageBoxHook([this](const w32::tdstMessageBox& st) {
            m_a_szBoxes.push_back(st.szCaption + ": " + st.szText);
            return IDOK;
        });
        g_stGameMode = tdstGameMode{};
        g_lStartSequenceState = 1;
    }
    void TearDown() override
    {
        fn_vResetStartIntro();
        g_st3DEngineDll = tdst3DEngineDll{};
        w32::fn_vSetMessageBoxHook(nullptr);
        g_lStartSequenceState = 0;
        g_ucStartIntroPhase = 0;
        g_lStartIntroTexture = -1;
        g_stStartCountdown = tdstStartCountdown{};
        g_stGameMode = tdstGameMode{};
        g_lFrameDelta = 0;
        fn_vCloseDataLayer();
        std::filesystem::current_path(m_stOld);
    }
    TempDir m_stDir{"dm-startoverlay"};
    std::filesystem::path m_stOld;
    std::vector<std::string> m_a_szBoxes;
};

} // namespace

TEST_F(StartOverlayTest, WithoutTheDataFileThereIsNoSequence)
{
    fn_vLoadStartIntro();
    EXPECT_EQ(g_lStartSequenceState, 0);
    EXPECT_TRUE(s_a_szAsked.empty());
    EXPECT_TRUE(m_a_szBoxes.empty());
}

TEST_F(StartOverlayTest, WithoutTheTextureTheBoxAndNoSequence)
{
    ASSERT_TRUE(fn_bWriteStartIntroSet(m_stDir.path()));
    fn_vLoadStartIntro();
    EXPECT_EQ(s_a_szAsked, std::vector<std::string>{"StartIntro/frame"});
    EXPECT_EQ(g_lStartSequenceState, 0);
    EXPECT_EQ(g_lStartIntroTexture, -1);
    EXPECT_EQ(m_a_szBoxes, std::vector<std::string>{"Error: Unable to find the file StartIntro.bin"});
}

TEST_F(StartOverlayTest, TheQuadGrowsFromTheMiddleAndStandsAtFullSize)
{
    ASSERT_TRUE(fn_bWriteStartIntroSet(m_stDir.path()));
    ASSERT_TRUE(fn_bWriteStartIntroStream(m_stDir.path()));
    s_lSlot = 7;
    fn_vLoadStartIntro();
    EXPECT_EQ(g_lStartSequenceState, 1);
    EXPECT_EQ(g_stStartIntroQuad.lTextureSlot, 7);
    EXPECT_EQ(g_stStartIntroQuad.ulFlags & 7u, 4u);     // drawn textured
    // The renderer's own coordinates of the unit corners (0,1) (0,0) (1,0) (1,1).
    const float a_fExpected[4][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(g_stStartIntroQuad.a_stCorner[i].fS, a_fExpected[i][0]) << i;
        EXPECT_FLOAT_EQ(g_stStartIntroQuad.a_stCorner[i].fT, a_fExpected[i][1]) << i;
        EXPECT_EQ(g_stStartIntroQuad.a_stCorner[i].lRed, 255);
        EXPECT_EQ(g_stStartIntroQuad.a_stCorner[i].lAlpha, 255);
    }
    fn_vArmStartIntro();
    fn_vDrawStartIntro(640);
    EXPECT_TRUE(s_a_stDrawn.empty());   // nothing before the play phase
    g_lFrameDelta = 65536 / 10;
    std::vector<int32_t> a_lSizes;
    while (g_ucStartIntroPhase != 4 && a_lSizes.size() < 100) {
        fn_vUpdateStartIntro();
        fn_vDrawStartIntro(640);
        if (g_ucStartIntroPhase == 3) a_lSizes.push_back(g_stStartIntro.lSize);
    }
    ASSERT_FALSE(s_a_stDrawn.empty());
    EXPECT_GT(s_lReplaced, 0);          // frames went to the texture
    // Growing: squares centred on x = 320, each larger than the last.
    const tdstPoliceQuad& stFirst = s_a_stDrawn.front();
    EXPECT_NEAR(stFirst.a_stCorner[0].lX + stFirst.a_stCorner[2].lX, 640, 1);
    EXPECT_LT(stFirst.a_stCorner[2].lX - stFirst.a_stCorner[0].lX, 160);
    for (size_t i = 1; i < a_lSizes.size(); ++i) EXPECT_GE(a_lSizes[i], a_lSizes[i - 1]) << i;
    // Full size: 160 x 160 from y = 60 to 220.
    const tdstPoliceQuad& stLast = s_a_stDrawn.back();
    const int32_t a_lCorners[4][2] = {{240, 60}, {240, 220}, {400, 220}, {400, 60}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(stLast.a_stCorner[i].lX, a_lCorners[i][0]) << i;
        EXPECT_EQ(stLast.a_stCorner[i].lY, a_lCorners[i][1]) << i;
    }
    EXPECT_EQ(g_lStartSequenceState, 0);
    EXPECT_EQ(fn_lGetStartSequenceState(), 0);
}

TEST_F(StartOverlayTest, CountdownStylesByMode)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_vStartIntroSequence();
    EXPECT_TRUE(g_stStartCountdown.bFinished);
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vStartIntroSequence();
    EXPECT_FALSE(g_stStartCountdown.bRunning);      // the menus never choose the fly-over
    fn_vUpdateCountdown(1);
    EXPECT_FALSE(g_stStartCountdown.bFinished);

    // The fly-over style with one racer: no flight, then the timed states;
    // the fly-over's end hands the cars the set-ups received.
    fn_vClearRaceNetEvents();
    g_stGameMode.ucStartStyle = 1;
    fn_vStartIntroSequence();
    ASSERT_TRUE(g_stStartCountdown.bRunning);
    g_lFrameDelta = 65536 / 10;
    std::vector<int32_t> a_lStates;
    int32_t lFrames = 0;
    while (!g_stStartCountdown.bFinished && lFrames < 1000) {
        fn_vUpdateCountdown(1);
        ++lFrames;
        if (a_lStates.empty() || a_lStates.back() != g_stStartCountdown.lState) a_lStates.push_back(g_stStartCountdown.lState);
    }
    EXPECT_EQ(a_lStates, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    const auto& a_stNews = fn_stRaceEvents().stNet.a_stEvents;
    EXPECT_EQ(std::count_if(a_stNews.begin(), a_stNews.end(),
                            [](const tdstRaceNetEvent& st) { return st.eKind == RACE_NET_APPLY_CAR_SETUPS; }),
              1);
    fn_vClearRaceNetEvents();
    // 1 + 5 + 4 + 3 + 3 + 2 s; each of the nine timers may end a frame late,
    // and the first frame ends the fly-over.
    EXPECT_GE(lFrames * g_lFrameDelta, 18 << 16);
    EXPECT_LE(lFrames * g_lFrameDelta, (18 << 16) + 10 * g_lFrameDelta);
}

TEST_F(StartOverlayTest, TheFlyOverPathPassesItsKeyPointsAndHoldsInsideThem)
{
    // Three racers along x, facing +x: a start point ahead, one point for
    // the first pair, one for the odd last racer, an end point behind.
    const tdstVector3D a_stPosition[3] = {{0, 0, 0}, {-(10 << 16), 0, 0}, {-(20 << 16), 0, 0}};
    const tdstVector3D a_stForward[3] = {{65536, 0, 0}, {65536, 0, 0}, {65536, 0, 0}};
    fn_vBuildFlyoverPath(a_stPosition, a_stForward, 3);
    ASSERT_EQ(g_stFlyover.lNbKeys, 4);
    EXPECT_EQ(g_stFlyover.a_stKeys[0], (tdstVector3D{20 << 16, 0, 10 << 16}));
    EXPECT_EQ(g_stFlyover.a_stKeys[1], (tdstVector3D{-(5 << 16), 8 << 16, 4 << 16}));
    EXPECT_EQ(g_stFlyover.a_stKeys[3], (tdstVector3D{-(40 << 16), 0, 10 << 16}));
    for (int32_t k = 0; k < 4; ++k) {
        tdstVector3D stAt{}, stLook{};
        fn_lSampleFlyover(k * k_lFlyoverKnotStep, &stAt, &stLook);
        EXPECT_EQ(stAt, g_stFlyover.a_stKeys[k]) << k;
        EXPECT_LT(stLook.x, 0) << k;                // down the grid
    }
    // A view's path time runs with the frames and stays inside the knots.
    g_lFrameDelta = 65536 / 2;
    EXPECT_EQ(fn_lStepFlyover(0, -1), 0);
    EXPECT_EQ(g_stFlyover.a_lViewTime[0], 0);
    for (int i = 0; i < 3; ++i) fn_lStepFlyover(0, 1);
    EXPECT_EQ(g_stFlyover.a_lViewTime[0], 3 * 32768);
    for (int i = 0; i < 20; ++i) fn_lStepFlyover(0, 1);
    EXPECT_EQ(g_stFlyover.a_lViewTime[0], 3 * k_lFlyoverKnotStep);
    g_stFlyover = tdstFlyover{};
}

} // namespace startoverlay_test
