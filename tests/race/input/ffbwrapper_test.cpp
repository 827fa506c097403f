// tests/race/input/ffbwrapper_test.cpp — force feedback from the race set-up
// to the staged input wrapper: a local car with a force-feedback wheel and
// the default data set's effect files gets its block, the wrapper's effects
// start, and what the car posts is played and logged by the wrapper.
#include "input_fixture.h"

#include "forcefeedback.h"
#include "timing.h"
#include "fixmath.h"
#include "drivers.h"
#include "datafile.h"
#include "carbhv.h"

#include "car.h"
#include "carcatalogue.h"
#include "menusettings.h"
#include "startup.h"
#include "racesound.h"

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
    FFB_fn_vCommitEffect(b);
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


// The race start's binding of a local human on a staged car with the staged
// effect files, then the car's frame and physics steps as the race runs
// them: the wrapper plays and logs what the steps posted.
TEST_F(FFBWrapperTest, ACarsPhysicsStepsPostEffectsTheWrapperPlays)
{
    fn_vBuildFixedTables();
    fn_vInitDataLayer();
    tdstCarCatalogueEntry stEntry{};
    std::snprintf(stEntry.szFolder, sizeof stEntry.szFolder, "%s", "Arrow");
    tdstPilot& stPilot = g_a_stPilots.a_stPilots[0];
    stPilot.p_stCar = &stEntry;
    tdstRacer& stRacer = Table_Joueurs.a_stRacer[0];
    stRacer.ucKind = k_ucRacerHuman;
    stRacer.p_stPilot = &stPilot;
    Table_Joueurs.p_stCurrentRacer = &stRacer;
    Table_Joueurs.ucTotal = 1;
    g_a_stCars.lCount = 1;
    g_a_stCars.a_stCar[0].p_stCatalogueEntry = &stEntry;
    fn_vBindParticipants();
    fn_vSetParticipantKinds();
    fn_vInitParticipantCars();
    tdstJoueur& P = g_a_stJoueurs[0];
    auto* b = static_cast<tdstFFBEffectBlock*>(g_a_stGCDPlayers[0].p_vFFEffect);
    ASSERT_NE(b, nullptr) << "the binding set the local car's effects up";
    EXPECT_EQ(g_a_stGCDPlayers[0].lFFActive, 1);
    ASSERT_NE(P.pfnPhysicsStep, nullptr);
    tdstDInputDeviceInfo& stInfo = *fn_p_stJoystick(0)->p_stInfo;
    uint32_t ulBefore = 0;
    for (uint32_t ul : stInfo.a_ulEffectsPlayed) ulBefore += ul;
    constexpr int32_t k_lStep = 1092;   // one base physics step
    for (int32_t i = 0; i < 60; ++i) {
        if (CAR_g_a_pfnFrameHandlers[0]) CAR_g_a_pfnFrameHandlers[0](&P, k_lStep);
        P.pfnPhysicsStep(&P, k_lStep);
        g_stInputOps.p_fn_lReadAll();
    }
    uint32_t ulAfter = 0;
    for (uint32_t ul : stInfo.a_ulEffectsPlayed) ulAfter += ul;
    EXPECT_GT(ulAfter, ulBefore) << "the wrapper played the steps' effects";
    EXPECT_GT(stInfo.a_ulEffectsPlayed[k_lFFBLogCentring], 0u) << "the centring force of the steering";

    fn_vReleaseCarForceFeedback(&P);
    CAR_fn_vShutdownLibrary();
    P = tdstJoueur{};
    Table_Joueurs = tdstRacerTable{};
    stPilot = tdstPilot{};
    g_a_stCars.a_stCar[0] = tdstCar{};
    g_a_stCars.lCount = 0;
    fn_vCloseDataLayer();
}

} // namespace
