// tests/core/input/ffbwrapper_test.cpp — force feedback from the race set-up
// to the staged input wrapper: a local car with a force-feedback wheel and
// the default data set's effect files gets its block, the wrapper's effects
// start, and what the car posts is played and logged by the wrapper.
#include "input_fixture.h"

#include "forcefeedback.h"

#include "car.h"
#include "carcatalogue.h"
#include "menusettings.h"
#include "startup.h"
#include "stub_gamesound.h"

#include <cstring>
#include <memory>

namespace {

class FFBWrapperTest : public InputTest {
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        fn_lAttach(2, 4, 3, true, true);   // a wheel with force feedback
        ASSERT_EQ(g_stInputOps.p_fn_lInit(), 0);
        std::memset(m_p_stSettings.get(), 0, sizeof(tdstMenuSettings));
        m_p_stSettings->ucForceFeedback = 1;
        m_p_stSettings->uwForceFeedbackStrength = 100;
        for (int32_t& l : m_p_stSettings->a_lForceFeedbackGains) l = 100;
        g_p_stMenuSettings = m_p_stSettings.get();
        std::snprintf(m_stEntry.szFolder, sizeof m_stEntry.szFolder, "%s", "Arrow");
        m_stCar.p_stCatalogueEntry = &m_stEntry;
        m_stPlayer.p_stCar = &m_stCar;
        m_stPlayer.p_tdstGCDPlayer = &g_a_stGCDPlayers[0];
        std::snprintf(g_stRaceSoundSetup.szTrackFolder, sizeof g_stRaceSoundSetup.szTrackFolder, "%s", "Oval");
    }
    void TearDown() override
    {
        fn_vReleaseCarForceFeedback(&m_stPlayer);
        g_stRaceSoundSetup.szTrackFolder[0] = '\0';
        g_p_stMenuSettings = nullptr;
        InputTest::TearDown();
    }
    std::unique_ptr<tdstMenuSettings> m_p_stSettings = std::make_unique<tdstMenuSettings>();
    tdstCarCatalogueEntry m_stEntry{};
    tdstCar m_stCar{};
    tdstJoueur m_stPlayer{};
};

TEST_F(FFBWrapperTest, PostedEffectsArePlayedAndLoggedByTheWrapper)
{
    fn_vInitCarForceFeedback(&m_stPlayer);
    auto* b = static_cast<tdstFFBEffectBlock*>(g_a_stGCDPlayers[0].p_vFFEffect);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->p_stCar, nullptr) << "the staged FFBCar.bin";
    ASSERT_NE(b->p_stTrack, nullptr) << "the staged FFBTrack.bin";
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFActive, 1) << "PlayEffect and StartAllFF ran";
    tdstDInputDeviceInfo& stInfo = *fn_p_stJoystick(0)->p_stInfo;

    // A gear change, a hard crash and the centring force of a few steps.
    FFB_fn_vSetGearShiftEffect(&m_stPlayer, 2);
    b->stJolt = {1, 5, 20000};
    FFB_fn_vCommitEffect(&m_stPlayer);
    FFB_fn_vUpdateCentringEffect(&m_stPlayer, -10 << 16);
    g_stInputOps.p_fn_lReadAll();
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 1u);
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogCrash], 1u);
    EXPECT_EQ(stInfo.a_lLastMagnitude[k_lFFBLogCrash], 10000) << "capped before the gain";
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogCentring], 1u);
    EXPECT_EQ(stInfo.a_lLastMagnitude[k_lFFBLogCentring], 3999);
    EXPECT_EQ(b->stGearEffect.ulFlags & k_ulFFBRequest, 0u) << "the wrapper took the request";

    // Paused effects are not played; started again they are.
    g_stInputOps.p_fn_lStopAllFF();
    FFB_fn_vSetGearShiftEffect(&m_stPlayer, 3);
    g_stInputOps.p_fn_lReadAll();
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 1u);
    g_stInputOps.p_fn_lStartAllFF();
    g_stInputOps.p_fn_lReadAll();
    EXPECT_EQ(stInfo.a_ulEffectsPlayed[k_lFFBLogGear], 2u);
}

TEST_F(FFBWrapperTest, AMissingTrackFileStartsNothing)
{
    std::snprintf(g_stRaceSoundSetup.szTrackFolder, sizeof g_stRaceSoundSetup.szTrackFolder, "%s", "Nowhere");
    fn_vInitCarForceFeedback(&m_stPlayer);
    auto* b = static_cast<tdstFFBEffectBlock*>(g_a_stGCDPlayers[0].p_vFFEffect);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->p_stTrack, nullptr);
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFActive, 0);
    EXPECT_EQ(fn_p_stJoystick(0)->p_stInfo->lFFRunning, 0);
}

} // namespace
