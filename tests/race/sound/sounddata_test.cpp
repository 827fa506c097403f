// tests/race/sound/sounddata_test.cpp — the default data set's sounds and
// force-feedback files, read back by the game's own readers.
#include "game_sound_fixture.h"

#include "announcer.h"
#include "car_writer.h"
#include "forcefeedback.h"
#include "sound_writer.h"

#include <map>
#include <set>
#include <unistd.h>

namespace {

class SoundDataTest : public GameSoundTest {
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        ASSERT_NE(getcwd(m_a_cOldDir, sizeof m_a_cOldDir), nullptr);
        ASSERT_TRUE(fn_bWriteDefaultSoundData(m_stTemp.path(), {"oval"}));
        ASSERT_EQ(chdir(m_stTemp.path().c_str()), 0);
    }
    void TearDown() override
    {
        GameSoundTest::TearDown();
        EXPECT_EQ(chdir(m_a_cOldDir), 0);
    }
    char m_a_cOldDir[1024];
};

TEST_F(SoundDataTest, ForceFeedbackFilesReadWhole)
{
    const std::string szCar = fn_a_stDefaultCars()[0].szFolder;
    tdstFFBCarData stCar;
    ASSERT_TRUE(FFB_fn_bReadCarFFB(szCar.c_str(), &stCar));
    EXPECT_EQ(stCar.uwLoaded, 1);
    EXPECT_FLOAT_EQ(stCar.a_a_fOutput[0][0], 1.0f);
    EXPECT_FLOAT_EQ(stCar.a_a_stCurves[1][2].a_fSamples[63], 63.0f * 120.0f);
    EXPECT_EQ(stCar.a_a_a_ulImpactClass[2][1][0], 30u << 16);
    tdstFFBTrackData stTrack;
    ASSERT_TRUE(FFB_fn_bReadTrackFFB("oval", &stTrack));
    EXPECT_EQ(stTrack.a_stSurfaces[9].ucEnabled, 1);
    EXPECT_EQ(stTrack.a_stSurfaces[9].ulMaxMagnitude, 4000u);
    EXPECT_EQ(stTrack.a_stSurfaces[3].ulMinAverageSpeed, 3u << 16);
}

TEST_F(SoundDataTest, BanksHoldEveryNamedEvent)
{
    start();
    SND_fn_vAddDataDirectory("Databin\\Resson\\");
    const std::string szCar = fn_a_stDefaultCars()[0].szFolder;
    const int32_t lCarBank = fn_a_stDefaultCars()[0].lBank;
    SND_fn_vAddDataDirectory(("Databin\\Cars\\" + szCar + "\\").c_str());
    for (int32_t lBank : {0, 8, 17, 18, 22, lCarBank}) ASSERT_TRUE(SND_fn_bLoadBinaryBank(lBank)) << lBank;
    EXPECT_NE(SND_fn_pGetBinEvent((18 << 16) | 31), nullptr) << "every environment value";
    EXPECT_NE(SND_fn_pGetBinEvent((0 << 16) | 2), nullptr) << "the menu events";
    for (int32_t i = 0; i < 10; ++i) EXPECT_NE(SND_fn_pGetBinEvent((lCarBank << 16) | (lCarBank * 100 + i)), nullptr) << i;
    // Every event plays a sample of its own bank (a bank may be loaded
    // alone, as a car's is beside another car's), but bank 8's reverb
    // switches, which hand the wave driver its effect parameter.
    for (int32_t lBank : {0, 8, 17, 18, 22})
        for (int32_t i = 0; i < 8; ++i) {
            const tdstSndBinEvent* p = SND_fn_pGetBinEvent((lBank << 16) | i);
            ASSERT_NE(p, nullptr) << lBank << " " << i;
            const int32_t lSwitch = lBank != 8 ? -1 : i == k_a_lReverbSwitchEvents[0] ? 0 : i == k_a_lReverbSwitchEvents[1] ? 1 : -1;
            if (lSwitch >= 0) {
                EXPECT_EQ(p->lKind, 9) << i;
                EXPECT_EQ(p->lParam8, k_a_lReverbEffects[lSwitch]) << i;
            } else {
                EXPECT_EQ(p->lParam8 >> 16, lBank) << lBank << " " << i;
            }
        }
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(SND_fn_pGetBinEvent((lCarBank << 16) | (lCarBank * 100 + i))->lParam8 >> 16, lCarBank) << i;
    // The engine's pitch follows the car's engine factor (slope 1, offset 0.5).
    const tdstSndBinEvent* p_stEngine = SND_fn_pGetBinEvent((lCarBank << 16) | (lCarBank * 100));
    EXPECT_EQ(p_stEngine->lKind, 6);
    EXPECT_EQ(p_stEngine->lParam12, 0x10000);
    EXPECT_EQ(p_stEngine->lParam16, 0x8000);
    // The engine plays.
    EXPECT_GT(SND_fn_lRequestEventOnObject(-1, 0, SND_fn_pGetBinEvent((lCarBank << 16) | (lCarBank * 100)), 0, nullptr), 0);
    EXPECT_EQ(g_stFakeDriver.names("play").size(), 1u);
}

// The announcer's sounds in the race's common bank: each event plays a chime
// of its own, which no other event of the bank (the tunnels' reverb
// switches among them) plays.
TEST_F(SoundDataTest, EachAnnouncerSoundPlaysAChimeOfItsOwn)
{
    start();
    SND_fn_vAddDataDirectory("Databin\\Resson\\");
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(k_lAnnouncerBank));
    std::map<int32_t, int32_t> mEventsOfResource;
    for (int32_t e = 0; e < 32; ++e)
        if (const tdstSndBinEvent* p = SND_fn_pGetBinEvent((k_lAnnouncerBank << 16) | e)) ++mEventsOfResource[p->lParam8];
    std::set<int32_t> stAnnouncerResources;
    for (int32_t i = 0; i < ANNOUNCER_COUNT; ++i) {
        const tdstSndBinEvent* p = SND_fn_pGetBinEvent((k_lAnnouncerBank << 16) | k_a_lAnnouncerEvents[i]);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(mEventsOfResource[p->lParam8], 1) << "sound " << i << " shares its chime";
        stAnnouncerResources.insert(p->lParam8);
    }
    EXPECT_EQ(stAnnouncerResources.size(), size_t(ANNOUNCER_COUNT));
    for (int32_t e : {3, 4}) EXPECT_EQ(stAnnouncerResources.count(SND_fn_pGetBinEvent((k_lAnnouncerBank << 16) | e)->lParam8), 0u);
}

TEST_F(SoundDataTest, TrackRollOffKeysAndTheDefaultPlayerSound)
{
    char szValue[16] = "";
    GetPrivateProfileStringA("INFORMATION", "SND_DIST_BACK", "-1", szValue, sizeof szValue, "Data\\Tracks\\oval\\oval.lev");
    EXPECT_STREQ(szValue, "250");
    tdstSndWaveDescription st{};
    EXPECT_EQ(fn_lReadWaveHeader("PlayerData\\Sounds\\Default.wav", &st, true), 44);
    EXPECT_EQ(st.uwBits, 16);
    EXPECT_EQ(st.ulSampleRate, 22050u);
    EXPECT_EQ(st.ulFrameCount, 22050u * 400 / 1000);
}

} // namespace
