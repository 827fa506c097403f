// The start overlay on a fake clock: growth, frames at 20 a second, frames
// skipped and read ahead, one first sound, a very short first frame.
#include "records_writer.h"
#include "startintro.h"
#include "laps.h"

#include "options.h"
#include "eventactions.h"
#include "records.h"
#include "raceevents.h"
#include "enginedll.h"
#include "raceinit.h"
#include "racecore.h"
#include "cheats.h"
#include "drivers.h"
#include "tempdir.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {

std::vector<int32_t> s_a_lShown;
int32_t s_lEndTime = 0;

int32_t StartSounds() { return fn_stRaceEvents().stHud.lIntroStartSounds; }
int32_t GoSounds() { return fn_stRaceEvents().stHud.lIntroGoSounds; }

class StartIntroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stOld = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        ASSERT_TRUE(fn_bWriteStartIntroStream(m_stDir.path()));
        s_a_lShown.clear();
        s_lEndTime = 0;
        fn_vClearRaceHudEvents();
        // Each frame's first pixel, as the overlay texture takes it, tells the
        // frame: its green field is the frame index.
        g_lStartIntroTexture = 0;
        g_st3DEngineDll.fn_lReplaceTexture = [](int32_t, uint32_t, int32_t, const void* p_v) {
            const uint8_t* p_uc = static_cast<const uint8_t*>(p_v);
            s_a_lShown.push_back((uint16_t(p_uc[0] | (p_uc[1] << 8)) >> 5) & 63);
            return 0;
        };
        g_stGameMode = tdstGameMode{};
        fn_vArmStartIntro();
    }
    void TearDown() override
    {
        fn_vResetStartIntro();
        fn_vClearRaceHudEvents();
        g_st3DEngineDll = tdst3DEngineDll{};
        g_lStartIntroTexture = -1;
        g_lStartSequenceState = 0;
        g_ucStartIntroPhase = 0;
        g_lFrameDelta = 0;
        std::filesystem::current_path(m_stOld);
    }
    // Frames of lDelta until the sequence ends; the time it took. The
    // sequence's time when the go sounds.
    static int32_t RunAll(int32_t lDelta)
    {
        g_lFrameDelta = lDelta;
        int32_t lTime = 0;
        for (int i = 0; i < 100000 && g_lStartSequenceState; ++i) {
            const int32_t lGo = GoSounds();
            fn_vUpdateStartIntro();
            if (GoSounds() != lGo) s_lEndTime = g_stStartIntro.lElapsed;
            if (g_ucStartIntroPhase == 3 || g_ucStartIntroPhase == 4) lTime += lDelta;
        }
        return lTime;
    }
    TempDir m_stDir{"dm-startintro"};
    std::filesystem::path m_stOld;
};

} // namespace

TEST(StartIntroStream, SixtyTwoLittleEndianFrames)
{
    const std::vector<uint8_t> a_uc = fn_a_ucStartIntroStream();
    ASSERT_EQ(a_uc.size(), 62u * 32768u);
    // Corner pixel of frame 5: red 31 - 2, green 5, blue 4, low byte first.
    const uint16_t uw = uint16_t((29u << 11) | (5u << 5) | 4u);
    EXPECT_EQ(a_uc[5 * 32768], uw & 0xFF);
    EXPECT_EQ(a_uc[5 * 32768 + 1], uw >> 8);
}

TEST_F(StartIntroTest, GrowsForThreeQuartersOfASecondThenPlaysEveryFrame)
{
    g_lFrameDelta = 1 << 14;    // 0.25 s: size 53 after the first play frame
    fn_vUpdateStartIntro();     // load
    fn_vUpdateStartIntro();     // wait
    EXPECT_EQ(g_ucStartIntroPhase, 3);
    fn_vUpdateStartIntro();
    EXPECT_EQ(g_stStartIntro.lSize, 53);
    g_lFrameDelta = (1 << 15) - 1;   // 0.25 + 0.5 s less a tick
    fn_vUpdateStartIntro();
    EXPECT_EQ(g_stStartIntro.lSize, 159);
    g_lFrameDelta = 1;
    fn_vUpdateStartIntro();     // exactly 0.75 s
    EXPECT_EQ(g_stStartIntro.lSize, 160);
    EXPECT_EQ(StartSounds(), 1);
    int32_t a_lCorners[4][2];
    fn_vStartIntroQuad(640, a_lCorners);
    EXPECT_EQ(a_lCorners[0][0], 240);
    EXPECT_EQ(a_lCorners[0][1], 60);
    EXPECT_EQ(a_lCorners[2][0], 400);
    EXPECT_EQ(a_lCorners[2][1], 220);

    // At 20 frames a second every frame shows once, in order; 3.85 s in all.
    fn_vResetStartIntro();
    fn_vArmStartIntro();
    s_a_lShown.clear();
    fn_vClearRaceHudEvents();
    g_lRaceClock = 3 * 65536;   // the race frames' clock ran while the cars stood
    RunAll(k_lStartIntroFrameTime);
    EXPECT_EQ(g_lRaceClock, 0) << "the race clock starts at the green light";
    EXPECT_EQ(StartSounds(), 1);
    EXPECT_EQ(GoSounds(), 1);
    // The last frame's time is up 0.75 s + 62 / 20 s after the start (within the
    // one frame that passes it).
    EXPECT_GE(s_lEndTime, int32_t(3.85 * 65536) - 1);
    EXPECT_LT(s_lEndTime, int32_t(3.85 * 65536) + k_lStartIntroFrameTime);
    ASSERT_GE(s_a_lShown.size(), 62u);
    std::vector<int32_t> a_lFrames(s_a_lShown.end() - 61, s_a_lShown.end());
    for (int32_t i = 0; i < 61; ++i) EXPECT_EQ(a_lFrames[size_t(i)], i + 1);
    EXPECT_EQ(g_lStartSequenceState, 0);
    EXPECT_EQ(g_ucStartIntroPhase, 4);
}

TEST_F(StartIntroTest, SlowFramesSkipAndReadAhead)
{
    // 10 frames a second: every other animation frame is skipped.
    RunAll(65536 / 10);
    ASSERT_GT(s_a_lShown.size(), 20u);
    for (size_t i = 2; i < s_a_lShown.size(); ++i) {
        EXPECT_GT(s_a_lShown[i], s_a_lShown[i - 1]) << i;
        EXPECT_LE(s_a_lShown[i] - s_a_lShown[i - 1], 3) << i;
    }
    EXPECT_EQ(s_a_lShown.back(), 61);
    EXPECT_EQ(StartSounds(), 1);
}

TEST_F(StartIntroTest, AOneMillisecondFirstFrameKeepsASizeOfOne)
{
    g_lFrameDelta = 65;
    fn_vUpdateStartIntro();
    fn_vUpdateStartIntro();
    fn_vUpdateStartIntro();
    EXPECT_EQ(g_stStartIntro.lSize, 1);
    EXPECT_EQ(g_stStartIntro.lFlip, 0);
}
