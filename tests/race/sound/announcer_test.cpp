// tests/race/sound/announcer_test.cpp — the announcer's voice at the race's
// start and end, and the local engine silenced when its race is over,
// over the recording fake driver.
#include "game_sound_fixture.h"

#include "announcer.h"
#include "championship.h"
#include "menudll.h"
#include "menusettings.h"
#include "raceend.h"

#include <memory>

namespace {

class AnnouncerTest : public GameSoundTest {
protected:
    void SetUp() override
    {
        GameSoundTest::SetUp();
        BankWriter stBank;
        stBank.addPcmSample({0, 1000, 2000, 3000}, 22050, 1, true);
        // Bank 8: up to the announcer's four events, then the engine the car uses.
        for (int i = 0; i <= k_a_lAnnouncerEvents[ANNOUNCER_COUNT - 1] + 1; ++i) stBank.addEvent({1, 0x00080000, 0, 0, 0, 1, 1});
        m_stTemp.write("bnk_8.BNM", stBank.buildString());
        SND_fn_vAddDataDirectory((fn_szWindowsPath(m_stTemp.path()) + "\\").c_str());
        m_p_stOldMenu = g_p_stMenuSettings;
        m_p_stMenu = std::make_unique<tdstMenuSettings>();
        g_p_stMenuSettings = m_p_stMenu.get();
        fn_vClearAnnouncerSounds();
        g_stRaceEnd = tdstRaceEnd{};
    }
    void TearDown() override
    {
        g_p_stMenuSettings = m_p_stOldMenu;
        fn_vClearAnnouncerSounds();
        g_stRaceEnd = tdstRaceEnd{};
        GameSoundTest::TearDown();
    }
    tdstMenuSettings* m_p_stOldMenu = nullptr;
    std::unique_ptr<tdstMenuSettings> m_p_stMenu;
};

} // namespace

TEST_F(AnnouncerTest, PlaysEachSoundOfBankEightOnlyWhenTheOptionsAllow)
{
    EXPECT_EQ(fn_lPlayAnnouncer(ANNOUNCER_START), -1) << "no sound before the start-up";
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(8));
    for (int32_t e = 0; e < ANNOUNCER_COUNT; ++e) {
        EXPECT_GE(fn_lPlayAnnouncer(eAnnouncerSound(e)), 0) << e;
        EXPECT_EQ(g_a_lAnnouncerSoundIds[e] >= 0, true) << e;
    }
    EXPECT_EQ(g_stFakeDriver.names("play").size(), size_t(ANNOUNCER_COUNT));
    EXPECT_EQ(fn_lPlayAnnouncer(ANNOUNCER_COUNT), -1);
    g_p_stMenuSettings->lEffectsMuted = 1;
    EXPECT_FALSE(fn_bAnnouncerAllowed());
    EXPECT_EQ(fn_lPlayAnnouncer(ANNOUNCER_RESULTS), -1) << "effects muted in the options";
    EXPECT_EQ(g_stFakeDriver.names("play").size(), size_t(ANNOUNCER_COUNT));
    fn_vClearAnnouncerSounds();
    for (int32_t l : g_a_lAnnouncerSoundIds) EXPECT_EQ(l, -1);
}

// The local race ending without a finish: the race-over voice, and the
// local car's engine stops; the results list with its sound flag speaks.
TEST_F(AnnouncerTest, LocalRaceOverSpeaksAndSilencesTheLocalEngine)
{
    start();
    ASSERT_TRUE(SND_fn_bLoadBinaryBank(8));
    for (int i = 0; i < k_lCarSoundEvents; ++i) g_a_pstMainCarSoundEvents[i] = (8 << 16) | (k_a_lAnnouncerEvents[ANNOUNCER_COUNT - 1] + 1);
    car(0, {});
    m_a_stBehaviour[0].p_stCarSounds = g_a_pstMainCarSoundEvents;
    tdstSndListenerRecord stListener{&g_a_stJoueurs[0], {}};
    fn_vUpdateEngineVoices(&stListener);
    ASSERT_EQ(g_stFakeDriver.playingCount(), 1) << "the local engine runs";
    fn_vLocalRaceOver();
    EXPECT_EQ(g_stRaceEnd.lLocalRaceOver, 1);
    EXPECT_GE(g_a_lAnnouncerSoundIds[ANNOUNCER_RACE_OVER], 0);
    EXPECT_EQ(g_stFakeDriver.playingCount(), 1) << "the engine ended, the announcer speaks";
    fn_vShowResults(0, false);
    EXPECT_EQ(g_a_lAnnouncerSoundIds[ANNOUNCER_RESULTS], -1) << "no sound flag, no voice";
    fn_vShowResults(0, true);
    EXPECT_GE(g_a_lAnnouncerSoundIds[ANNOUNCER_RESULTS], 0);
    fn_vClearEngineVoices();
}
