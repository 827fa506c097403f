// tests/race/racestep_test.cpp — frames cut into sub-steps, the opponents'
// catch-up time, the step each pass is given, the network clock's
// smoothing.
#include "laps.h"
#include "racestep.h"

#include "aidriver.h"
#include "car.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "options.h"
#include "routes.h"
#include "carbhv.h"
#include "carcollide.h"
#include "dynamics.h"
#include "simchoice.h"
#include "groundfaces.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how a frame's time is cut into sub-steps and handed to the participants. The fixture puts
// recording functions in place of the pre-step, control and physics handlers, so
// fn_vStepRaceSimulation keeps its own order while g_a_stSeen collects an entry for each call. A
// made-up main trajectory lets a test put a racer ahead or behind just by choosing a point. The
// last test feeds the network clock's smoothing sample by sample and needs none of the
// participants.
struct tdstSeen {
    int32_t lPlayer;
    char cPass;        // 'p' pre-step, 'c' control, 'f' physics
    int32_t lStep;     // the step the pass was given (none for the pre-step)
    int32_t lFrame;    // the frame time while it ran
};
std::vector<tdstSeen> g_a_stSeen;

// Finds the slot by pointer subtraction, so the pointer must lie inside g_a_stJoueurs.
int32_t fn_lIndexOf(const tdstJoueur* p) { return int32_t(p - g_a_stJoueurs); }
void fn_vSeePre(tdstJoueur* p) { g_a_stSeen.push_back({fn_lIndexOf(p), 'p', 0, g_lFrameDelta}); }
void fn_vSeeControl(tdstJoueur* p, int32_t lStep) { g_a_stSeen.push_back({fn_lIndexOf(p), 'c', lStep, g_lFrameDelta}); }
void fn_vSeePhysics(tdstJoueur* p, int32_t lStep) { g_a_stSeen.push_back({fn_lIndexOf(p), 'f', lStep, g_lFrameDelta}); }

class RaceStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vSetPhysicsStep();
        g_stGameMode = {};
        g_bCatchUp = 1;
        g_lNbSimplifiedCars = 0;
        g_a_stSeen.clear();
        // The handler table is global, so the real entry 0 is kept here and TearDown puts it back;
        // without that, later tests would still call the recorder.
        m_pfnSavedControl = CAR_g_a_pfnFrameHandlers[0];
        CAR_g_a_pfnFrameHandlers[0] = fn_vSeeControl;
        // Main trajectory 0: point i at distance 100 - i.
        m_a_stPoints.assign(100, tdstRoutePoint{});
        // The distance falls as the index rises, so a higher point is further ahead. Point 90 has
        // distance 10 and point 50 has distance 50, which puts a racer at 90 ahead by 40.
        for (int i = 0; i < 100; ++i) m_a_stPoints[i].uwDistance = uint16_t(100 - i), m_a_stPoints[i].uwLink = uint16_t(i);
        g_a_stRoutes[0].p_stPoints = m_a_stPoints.data();
        g_a_stRoutes[0].lNbPoints = 100;
    }
    void TearDown() override
    {
        CAR_g_a_pfnFrameHandlers[0] = m_pfnSavedControl;
        // The route points into m_a_stPoints, which goes away with the fixture, so the global must
        // not keep that pointer.
        g_a_stRoutes[0] = tdstRoute{};
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_lFrameDelta = 0;
    }
    // Participant i with the flags, at main point lPoint, with an AI record.
    tdstJoueur& Player(int i, uint32_t ulFlags, int lPoint)
    {
        tdstJoueur& P = g_a_stJoueurs[i];
        P.ulFlags = ulFlags;
        P.p_stCar = &g_a_stCars.a_stCar[i];
        P.pfnPreStep = fn_vSeePre;
        P.pfnPhysicsStep = fn_vSeePhysics;
        P.stRouteCursor.p_stPoint = &m_a_stPoints[size_t(lPoint)];
        P.p_stAIDriver = &m_a_stAI[i];
        m_a_stAI[i] = tdstAIDriver{};
        // The on-road order is the slot order here.
        g_a_stRaceProgress[i].lOnRoadPosition = i;
        // The count only grows, so the slots may be filled in either order: Player(1) followed by
        // Player(0) still leaves a count of 2.
        if (g_a_stCars.lCount <= i) g_a_stCars.lCount = i + 1;
        return P;
    }
    tdfn_vFrameHandler m_pfnSavedControl = nullptr;
    std::vector<tdstRoutePoint> m_a_stPoints;
    tdstAIDriver m_a_stAI[k_lMaxCars];
};

TEST_F(RaceStepTest, FramesSplitIntoEqualSubStepsNoLongerThanTheMaximum)
{
    struct Case { int32_t lDelta, lSimplified, lParticipants, lSteps, lStep, lRequest; };
    // The step is the frame divided by the number of steps and rounded down: 5000 in three steps
    // gives 1666, with 2 units left over. In these rows the simplified request goes up by one from
    // 3823, down by one at 2729 and below, and stays as it was from 2730 to 3822. It does not pass
    // the participant count (8 stays 8 at 5000) or fall below 0.
    constexpr Case k_a_stCases[] = {
        {2183, 0, 8, 1, 2183, 0},  {2183, 3, 8, 1, 2183, 2}, {2184, 2, 8, 1, 2184, 1}, {2184, 0, 8, 1, 2184, 0},
        {5000, 2, 8, 3, 1666, 3},  {5000, 8, 8, 3, 1666, 8}, {3822, 2, 8, 2, 1911, 2}, {3823, 2, 8, 2, 1911, 3},
        {2730, 2, 8, 2, 1365, 2},  {2729, 2, 8, 2, 1364, 1}, {0, 0, 8, 1, 0, 0},
    };
    for (const Case& c : k_a_stCases) {
        const tdstFrameSplit st = fn_stSplitFrame(c.lDelta, c.lSimplified, c.lParticipants);
        EXPECT_EQ(st.lNbSteps, c.lSteps) << c.lDelta;
        EXPECT_EQ(st.lStep, c.lStep) << c.lDelta;
        EXPECT_EQ(st.lSimplifiedRequest, c.lRequest) << c.lDelta << " " << c.lSimplified;
    }
}

TEST_F(RaceStepTest, OpponentsAheadSlowDownAndBehindSpeedUpByTheirLargestExceededDistance)
{
    // The human at point 50 (distance 50); the opponent elsewhere; the
    // on-road place is the slot (the order is not built), so slot 1 ranks
    // behind slot 0: the positions come from the slots used.
    struct Case { int iHumanSlot, iOpponentSlot, iOpponentPoint; int32_t lExpected; };
    // The scaled steps are cut, not rounded: 1092 * 0.8 is 873.6 and gives 873.
    const int32_t lDelta = 1092;
    const Case k_a_stCases[] = {
        {1, 0, 90, int32_t(lDelta * 0.8)},   // ahead by 40: beyond the third distance (30)
        {1, 0, 75, int32_t(lDelta * 0.9)},   // ahead by 25: beyond the second (20)
        {1, 0, 62, int32_t(lDelta * 0.95)},  // ahead by 12: beyond the first (10)
        {1, 0, 55, lDelta},                  // ahead by 5: none
        {0, 1, 10, int32_t(lDelta * 1.2)},   // behind by 40
        {0, 1, 35, int32_t(lDelta * 1.05)},  // behind by 15
        {0, 1, 50, lDelta},                  // side by side
    };
    for (const Case& c : k_a_stCases) {
        fn_vClearCarRecords();
        Player(c.iHumanSlot, k_ulParticipantHuman, 50);
        Player(c.iOpponentSlot, k_ulParticipantAI, c.iOpponentPoint);
        // Both groups of three hold the same limits, so ahead and behind are measured alike. An
        // opponent 25 ahead has passed 10 and 20 but not 30 and takes the second factor, 0.9.
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[0] = 10;
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[1] = 20;
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[2] = 30;
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[3] = 10;
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[4] = 20;
        m_a_stAI[c.iOpponentSlot].a_lCatchUpDistance[5] = 30;
        EXPECT_EQ(fn_lCatchUpTimeStep(c.iOpponentSlot, lDelta), c.lExpected) << c.iOpponentPoint;
    }
}

TEST_F(RaceStepTest, AHumanWithAnyOtherFlagIsNoReference)
{
    Player(1, k_ulParticipantHuman | k_ulParticipantRemote, 50);
    Player(0, k_ulParticipantAI, 90);
    // With a limit of 1, an opponent 40 ahead would be slowed as soon as the human counted.
    // Getting 1000 back unchanged therefore shows that the human was passed over, and 800 appears
    // once the other flags are gone.
    m_a_stAI[0].a_lCatchUpDistance[2] = 1;
    EXPECT_EQ(fn_lCatchUpTimeStep(0, 1000), 1000);
    g_a_stJoueurs[1].ulFlags = k_ulParticipantHuman | k_ulParticipantOutOfSimulation;
    EXPECT_EQ(fn_lCatchUpTimeStep(0, 1000), 1000);
    g_a_stJoueurs[1].ulFlags = k_ulParticipantHuman;
    EXPECT_EQ(fn_lCatchUpTimeStep(0, 1000), 800);
}

TEST_F(RaceStepTest, EachPassIsGivenItsParticipantsStepAndTheFrameTimeStaysTheFrames)
{
    // The opponent in slot 0 ranks before the human of slot 1.
    Player(0, k_ulParticipantAI, 90);          // far ahead: 0.8
    Player(1, k_ulParticipantHuman, 50);
    Player(2, k_ulParticipantRemote, 40);
    Player(3, k_ulParticipantAI | k_ulParticipantOutOfSimulation, 10);
    m_a_stAI[0].a_lCatchUpDistance[2] = 30;
    g_lFrameDelta = 5000;                      // three sub-steps of 1666
    fn_vStepRaceSimulation(false);
    EXPECT_EQ(g_lFrameDelta, 5000);
    // Slot 0 is 40 ahead, beyond its limit of 30, so the factor 0.8 applies to the sub-step and
    // not to the frame: 1666 * 0.8 is 1332.8, cut to 1332.
    const int32_t lScaled = int32_t(1666 * 0.8);
    std::string szOrder;
    for (const tdstSeen& s : g_a_stSeen) {
        szOrder += char('0' + s.lPlayer);
        szOrder += s.cPass;
        if (s.cPass != 'p') {
            EXPECT_EQ(s.lStep, s.lPlayer == 0 ? lScaled : 1666) << s.lPlayer << s.cPass;
        }
        // While a pass runs, the global frame time is still the whole frame; the shorter sub-step
        // reaches the handler only as its argument.
        EXPECT_EQ(s.lFrame, 5000) << s.lPlayer << s.cPass;
    }
    // Written as slot, then pass. In a sub-step the pre-steps of all taking part come first, then
    // their controls, then their physics, so no car's physics runs before another car's control.
    const std::string szStep = "0p1p2p0c1c2c0f1f2f";
    EXPECT_EQ(szOrder, szStep + szStep + szStep) << "an out participant takes no part";
    EXPECT_EQ(m_a_stAI[0].lTimeStep, lScaled);
    EXPECT_EQ(m_a_stAI[2].lTimeStep, 1666) << "a remote car keeps the unscaled step";
}

TEST_F(RaceStepTest, WithoutCatchUpOpponentsRunTheSubStep)
{
    Player(0, k_ulParticipantAI, 90);
    Player(1, k_ulParticipantHuman, 50);
    // The same lead earned 0.8 in the test before, so a step of 1000 instead of 800 comes from
    // g_bCatchUp alone. A frame of 1000 is short enough to stay one sub-step.
    m_a_stAI[0].a_lCatchUpDistance[2] = 30;
    g_bCatchUp = 0;
    g_lFrameDelta = 1000;
    fn_vStepRaceSimulation(false);
    for (const tdstSeen& s : g_a_stSeen) {
        if (s.cPass != 'p') {
            EXPECT_EQ(s.lStep, 1000) << s.lPlayer << s.cPass;
        }
    }
}

TEST_F(RaceStepTest, HoldOnlyTransformsTheCars)
{
    Player(0, k_ulParticipantHuman, 50);
    g_lFrameDelta = 1000;
    fn_vStepRaceSimulation(true);
    EXPECT_TRUE(g_a_stSeen.empty());
}

TEST_F(RaceStepTest, NetworkClockSmoothingTakesTheWindowWithoutItsLongestFrame)
{
    fn_vResetNetClockSmoothing();
    for (int i = 0; i < 9; ++i) fn_vSmoothNetClock(16);
    EXPECT_EQ(g_lSmoothedFrameMs, 0) << "no target before the tenth sample";
    // The tenth sample fills the window. Without the 40, the nine others average 16; with it the
    // target would have been 18.4.
    fn_vSmoothNetClock(40);
    EXPECT_EQ(g_lSmoothedFrameMs, 1) << "target 16, one step toward it";
    for (int i = 2; i <= 15; ++i) {
        fn_vSmoothNetClock(16);
        EXPECT_EQ(g_lSmoothedFrameMs, i);
    }
    fn_vSmoothNetClock(16);
    EXPECT_EQ(g_lSmoothedFrameMs, 16) << "within one: takes the target";
    // The next window completes with the same target.
    for (int i = 0; i < 4; ++i) fn_vSmoothNetClock(16);
    EXPECT_EQ(g_lSmoothedFrameMs, 16);

    struct Case { int32_t lDelta, lMs; };
    // Units of 1/65536 second go to the nearest millisecond, alike on both sides of zero: 1092 is
    // 16.66 ms and gives 17, 32 is 0.49 and gives 0, 33 is 0.504 and gives 1.
    constexpr Case k_a_stMs[] = {{65536, 1000}, {1092, 17}, {1048, 16}, {32, 0}, {33, 1}, {-33, -1}};
    for (const Case& c : k_a_stMs) EXPECT_EQ(fn_lFrameMs(c.lDelta), c.lMs) << c.lDelta;
}

} // namespace
