// tests/race/aidriver_test.cpp — the opponents' set-ups, the hand-over, the
// race's level check, the pedal rule and the start-line throttle wander.
#include "car_fixture.h"
#include "grid.h"
#include "random.h"
#include "recovery.h"
#include "startintro.h"
#include "sectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how driver records are filled for opponents and humans, how a car is handed to the
// computer, and which pedal words result from speed, road and target. The tests write straight
// into the global tables of pilots, participants and routes, call one routine and read the same
// tables back. The fixture builds routes 0 and 2 and leaves 1 out, so that a route lookup can meet
// a gap. Two derived fixtures reuse it for the pedal rule and the throttle wander, where each
// sequence is seeded before it is compared.
class AIDriverSetUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forty points 4.0 apart along +x; the second line runs parallel to the first at y = 6.
        m_stRoutes.Line(0, 40, 4, 0, 0, 1, 0);
        m_stRoutes.Line(2, 40, 4, 0, 6, 1, 0);
    }
    RouteTables m_stRoutes;
    AICars m_stCars;
};

TEST_F(AIDriverSetUp, AnOpponentTakesItsDriverRecordByName)
{
    tdstPilot& P = g_a_stPilots.a_stPilots[3];
    P.a_ucAILevels[0] = 11, P.a_ucAILevels[1] = 2, P.a_ucAILevels[2] = 7;
    P.lTuningWord2 = 35, P.ucTuningByte2 = 5, P.lRoutePickA = 2;
    for (int i = 0; i < 6; ++i) P.a_lAIVectors[i] = (i + 1) * k_lFix;
    tdstJoueur& J = m_stCars.Car(0, 0, 0);
    // A copy outside the table, so its address cannot lead to entry 3.
    tdstPilot stOwn = P;   // the participant's own record carries the name
    J.p_stPilot = &stOwn;
    J.ulFlags = 0x11;
    J.ulDriveFlags = 0x123;
    // Nonzero beforehand, so that the zeros expected below prove a reset.
    J.p_stAIDriver->lNitroSteps = 5, J.p_stAIDriver->lHornCounter = 9, J.p_stAIDriver->lRecoveryAttempts = 2;
    fn_vInitAIDriver(&J);
    const tdstAIDriver& A = *J.p_stAIDriver;
    EXPECT_EQ(A.ucAggressiveness, 11);
    EXPECT_EQ(A.ucRearLevel, 2);
    EXPECT_EQ(A.ucReactionLevel, 7);
    EXPECT_EQ(A.lShortcutPercent, 35);
    EXPECT_EQ(A.ucBehaviour, 5);
    EXPECT_EQ(A.a_lCatchUpDistance[5], 6 * k_lFix);
    EXPECT_EQ(J.lRouteIndex, 2);
    EXPECT_EQ(A.lHomeRoute, 2);
    EXPECT_EQ(A.lNitroSteps, 0);
    EXPECT_EQ(A.lHornCounter, 0);
    EXPECT_EQ(A.lRecoveryAttempts, 0);
    // The human bit 1 gives way to the computer bit 2, while the unrelated bit 0x10 survives: 0x11
    // becomes 0x12.
    EXPECT_EQ(J.ulFlags, 0x12u);
    EXPECT_EQ(J.eControlMode, CONTROL_MODE_AI);
    EXPECT_EQ(J.lDriverKind, k_lDriverKindOther);
    EXPECT_EQ(J.ulDriveFlags, 0u);
    EXPECT_NE(J.pfnPreStep, nullptr);
    EXPECT_NE(J.pfnSecondary, nullptr);
    // No record of that name: entry 0.
    std::snprintf(stOwn.szName, sizeof stOwn.szName, "Nobody");
    // The participant's own record still holds 11, so the 3 expected below can only come from
    // table entry 0.
    g_a_stPilots.a_stPilots[0].a_ucAILevels[0] = 3;
    fn_vInitAIDriver(&J);
    EXPECT_EQ(J.p_stAIDriver->ucAggressiveness, 3);
}

TEST_F(AIDriverSetUp, RoutePicksThatNameNoLoadedMainTrajectoryGiveZero)
{
    // Besides 0, only 2 names a route that is built. A gap, a shortcut's number, a negative and a
    // far too large pick all fall back to 0.
    const struct {
        int32_t lPick, lRoute;
    } a_stCases[] = {{0, 0}, {2, 2}, {1, 0}, {19, 0}, {20, 0}, {25, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : a_stCases) EXPECT_EQ(fn_lRouteOfPick(c.lPick), c.lRoute) << c.lPick;
    tdstJoueur& J = m_stCars.Car(0, 0, 0);
    g_a_stPilots.a_stPilots[0].lRoutePickA = 21;   // a shortcut's number
    // 7 is a marker: the full set-up replaces it, whereas the variant below leaves it and sets
    // only the home route.
    J.lRouteIndex = 7;
    fn_vInitAIDriver(&J);
    EXPECT_EQ(J.lRouteIndex, 0);
    g_a_stPilots.a_stPilots[0].lRoutePickA = 2;
    J.lRouteIndex = 7;
    fn_vInitAIDriverKeepRoute(&J);
    EXPECT_EQ(J.lRouteIndex, 7);
    EXPECT_EQ(J.p_stAIDriver->lHomeRoute, 2);
}

TEST_F(AIDriverSetUp, AHandOverDrivesAtLevelSixAndAlwaysTakesShortcuts)
{
    // Wired by hand rather than through m_stCars.Car, because this participant must start without
    // a driver record.
    tdstJoueur& J = g_a_stJoueurs[4];
    g_a_stCars.a_stCar[4].lCarIndex = 4;
    J.p_stCar = &g_a_stCars.a_stCar[4];
    J.p_stPilot = &g_a_stPilots.a_stPilots[4];
    // Differs from 6, so the levels checked below cannot have been read from the pilot's record.
    g_a_stPilots.a_stPilots[4].a_ucAILevels[0] = 12;
    J.ulFlags = k_ulParticipantHuman;
    J.lRouteIndex = 2;
    ASSERT_EQ(J.p_stAIDriver, nullptr);   // the local human had none
    fn_vGiveCarToAI(&J);
    ASSERT_NE(J.p_stAIDriver, nullptr);
    EXPECT_EQ(J.p_stAIDriver->ucAggressiveness, 6);
    EXPECT_EQ(J.p_stAIDriver->ucRearLevel, 6);
    EXPECT_EQ(J.p_stAIDriver->ucReactionLevel, 6);
    EXPECT_EQ(J.p_stAIDriver->lShortcutPercent, 100);
    EXPECT_EQ(J.p_stAIDriver->lLateralHoldCount, 0);
    EXPECT_EQ(J.lRouteIndex, 2);
    EXPECT_EQ(J.eControlMode, CONTROL_MODE_AI);
    EXPECT_EQ(J.ulFlags, k_ulParticipantAI);
    // The record is kept: a second hand-over reuses it.
    tdstAIDriver* p_stKept = J.p_stAIDriver;
    fn_vGiveCarToAI(&J);
    EXPECT_EQ(J.p_stAIDriver, p_stKept);
}

TEST_F(AIDriverSetUp, HumanSetUpLocalAndRemote)
{
    for (bool bRemote : {false, true}) {
        tdstJoueur& J = g_a_stJoueurs[2];
        // Cleared on each pass, so the remote case inherits nothing from the local one.
        J = tdstJoueur{};
        J.ulFlags = 2;
        J.lRouteIndex = 5;
        J.eControlMode = CONTROL_MODE_SAMPLES;
        Table_Joueurs.a_stRacer[2].ucKind = uint8_t(k_ucRacerHuman | (bRemote ? k_ucRacerRemote : 0));
        fn_vInitHumanDriver(&J);
        EXPECT_EQ(J.ulDriveFlags, 1u);
        EXPECT_EQ(J.lRouteIndex, 0);
        // A remote human carries 4 beside the human bit 1, giving 5; the computer bit 2 set above
        // is gone in both cases.
        EXPECT_EQ(J.ulFlags, bRemote ? 5u : 1u);
        // Only the local human is switched to local control; the remote one keeps the mode it had.
        EXPECT_EQ(J.eControlMode, bRemote ? CONTROL_MODE_SAMPLES : CONTROL_MODE_LOCAL);
        EXPECT_NE(J.pfnPreStep, nullptr);
    }
    EXPECT_EQ(fn_p_vNoControl(&g_a_stJoueurs[2]), &g_a_stJoueurs[2]);
}

TEST_F(AIDriverSetUp, RaceSetUpRepairsLevelsAndCutsOpponentsToTheGrid)
{
    // Six places less one human leave room for five opponents, so 7 is cut to 5 and the total
    // becomes 6. Levels outside 1 to 12 are replaced by 6, which is why 0 and 13 change and 12
    // stays.
    g_lNbStartPositions = 6;
    Table_Joueurs.ucHumans = 1, Table_Joueurs.ucComputers = 7, Table_Joueurs.ucTotal = 8;
    g_a_stPilots.a_stPilots[0].a_ucAILevels[0] = 0;
    g_a_stPilots.a_stPilots[1].a_ucAILevels[2] = 13;
    g_a_stPilots.a_stPilots[2].a_ucAILevels[1] = 12;
    g_a_stPilots.a_stPilots[6].a_ucAILevels[1] = 0;   // beyond the cut count: kept
    fn_vCheckAILevels();
    EXPECT_EQ(Table_Joueurs.ucComputers, 5);
    EXPECT_EQ(Table_Joueurs.ucTotal, 6);
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].a_ucAILevels[0], 6);
    EXPECT_EQ(g_a_stPilots.a_stPilots[1].a_ucAILevels[2], 6);
    EXPECT_EQ(g_a_stPilots.a_stPilots[2].a_ucAILevels[1], 12);
    EXPECT_EQ(g_a_stPilots.a_stPilots[6].a_ucAILevels[1], 0);
    // Network race: counts stay; more humans than places: none left.
    g_stGameMode.bNetwork = true;
    Table_Joueurs.ucComputers = 7;
    fn_vCheckAILevels();
    EXPECT_EQ(Table_Joueurs.ucComputers, 7);
    g_stGameMode.bNetwork = false;
    // Six places less nine humans would be negative; the count stops at 0.
    Table_Joueurs.ucHumans = 9;
    fn_vCheckAILevels();
    EXPECT_EQ(Table_Joueurs.ucComputers, 0);
    // Without trajectories nothing is looked at.
    fn_vClearRoutes();
    g_a_stPilots.a_stPilots[0].a_ucAILevels[0] = 13;
    fn_vCheckAILevels();
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].a_ucAILevels[0], 13);
    // The number of places is a global, so it is set back before the test ends.
    g_lNbStartPositions = 0;
}

class PedalRule : public AIDriverSetUp {
protected:
    // Puts the car on the second point of route 0's block 1 and writes the limit, class and flags
    // into that shared block. Each call overwrites the values of the one before. A limit of 0
    // means the block has none.
    tdstJoueur& Opponent(double dSpeed, int32_t lLimit, uint8_t ucClass = 0, uint16_t uwPointFlags = 0)
    {
        tdstJoueur& J = m_stCars.Car(0, 0, 0);
        J.p_stCar->stDynamics.lSpeed = AICars::Fix(dSpeed);
        tdstRouteBlock& B = g_a_stRoutes[0].p_stBlocks[1];
        B.lSpeedLimit = lLimit * k_lFix;
        // The class is stored above the lowest bit: class 3 becomes 6.
        B.ucKind = uint8_t(ucClass << 1);
        B.p_stFirst[1].uwFlags = uwPointFlags;
        J.stRouteCursor = {&B, B.p_stFirst + 1};
        return J;
    }
};

TEST_F(PedalRule, BlockSpeedLimitBrakesAcceleratesOrCoasts)
{
    // With a limit of 30.0 there are three bands: full throttle up to 30.0, no pedal above it up
    // to and including 40.0, and full brake beyond. The cases with 1/65536 lie one fixed-point
    // step past a boundary.
    const struct {
        double dSpeed;
        uint32_t ulWord;
    } a_stCases[] = {
        {50.0, 0xFFF10},        // more than 10.0 over 30.0
        {40.0 + 1.0 / 65536, 0xFFF10},
        {40.0, 0},              // exactly 10.0 over: coast
        {35.0, 0},
        {30.0 + 1.0 / 65536, 0},
        {30.0, 0xFFF00001},     // at the limit
        {0.0, 0xFFF00001},
        {-5.0, 0xFFF00001},
    };
    for (const auto& c : a_stCases) {
        tdstJoueur& J = Opponent(c.dSpeed, 30);
        J.p_stAIDriver->ulAIFlags = k_ulAINitro;
        EXPECT_EQ(fn_ulAIPedalRule(&J), c.ulWord) << c.dSpeed;
        EXPECT_EQ(J.p_stAIDriver->ulAIFlags & k_ulAINitro, 0u) << "a limited block puts the nitro out";
    }
    EXPECT_EQ(fn_lBlockSpeedLimit(nullptr, nullptr), 0);
    // Relies on the loop above, whose last call left 30.0 in this block.
    EXPECT_EQ(fn_lBlockSpeedLimit(nullptr, &g_a_stRoutes[0].p_stBlocks[1]), 30 * k_lFix);
}

TEST_F(PedalRule, HairpinHandbrakeAboveFiftyFive)
{
    // The handbrake needs class 3, flag 0x20, a speed above 55.0 and no steps already running. It
    // then loads five steps and keeps full throttle. If one condition fails, the limit of 20.0
    // decides, and both 55 and 56 are more than 10.0 over it, hence the full brake.
    const struct {
        double dSpeed;
        uint8_t ucClass;
        uint16_t uwFlags;
        uint32_t ulRunning;
        uint32_t ulWord, ulSteps;
    } a_stCases[] = {
        {56, 3, 0x20, 0, 0xFFF00001, 5},
        {55, 3, 0x20, 0, 0xFFF10, 0},     // not above 55.0: the limit rule (20.0)
        {56, 2, 0x20, 0, 0xFFF10, 0},     // class 2
        {56, 3, 0x10, 0, 0xFFF10, 0},     // a nitro point, not a hairpin
        {56, 3, 0x20, 2, 0xFFF10, 2},     // handbrake steps already running
    };
    for (const auto& c : a_stCases) {
        tdstJoueur& J = Opponent(c.dSpeed, 20, c.ucClass, c.uwFlags);
        // The count of remaining steps sits in the flag word from bit 9 upwards: two steps are
        // 0x400. In the last case it must stay 2 and not be loaded with 5 again.
        J.p_stAIDriver->ulAIFlags = c.ulRunning << 9;
        EXPECT_EQ(fn_ulAIPedalRule(&J), c.ulWord) << c.dSpeed << " class " << int(c.ucClass);
        EXPECT_EQ((J.p_stAIDriver->ulAIFlags & k_ulAIHandbrakeSteps) >> 9, c.ulSteps);
    }
}

TEST_F(PedalRule, NitroPointsByDifficultyAndInChampionships)
{
    // In arcade mode each difficulty from 0 to 2 obeys its own flag: 0x0800, 0x1000 and 0x2000. A
    // point carrying only other difficulties' flags turns the nitro off, and difficulty 5 leaves
    // it alone. In a championship 0x0010 decides, so 0x1020 turns it off although 0x1000 would
    // light it in arcade at the same difficulty.
    const struct {
        uint8_t ucMode, ucDifficulty;
        uint16_t uwFlags;
        uint32_t ulBefore;
        bool bNitro;
    } a_stCases[] = {
        {GAMEMODE_ARCADE, 0, 0x0800, 0, true},  {GAMEMODE_ARCADE, 0, 0x1000, k_ulAINitro, false},
        {GAMEMODE_ARCADE, 1, 0x1000, 0, true},  {GAMEMODE_ARCADE, 1, 0x2800, k_ulAINitro, false},
        {GAMEMODE_ARCADE, 2, 0x2000, 0, true},  {GAMEMODE_ARCADE, 5, 0x3800, k_ulAINitro, true},   // left as it was
        {GAMEMODE_ARCADE, 5, 0x3800, 0, false}, {GAMEMODE_CHAMPIONSHIP, 1, 0x0010, 0, true},
        {GAMEMODE_CHAMPIONSHIP, 1, 0x1020, k_ulAINitro, false}, {GAMEMODE_TIMEATTACK, 1, 0x1000, 0, false},
    };
    for (const auto& c : a_stCases) {
        g_stGameMode.eGameMode = c.ucMode;
        g_stGameMode.ucDifficulty = c.ucDifficulty;
        // Limit 0 takes the speed limit out of play, so the word stays full throttle even at 70.0
        // and only the nitro flag varies.
        tdstJoueur& J = Opponent(70, 0, 0, c.uwFlags);
        J.p_stAIDriver->ulAIFlags = c.ulBefore;
        EXPECT_EQ(fn_ulAIPedalRule(&J), 0xFFF00001u);
        EXPECT_EQ((J.p_stAIDriver->ulAIFlags & k_ulAINitro) != 0, c.bNitro)
            << "mode " << int(c.ucMode) << " difficulty " << int(c.ucDifficulty) << " flags " << c.uwFlags;
    }
    // No point under the cursor: off.
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_stGameMode.ucDifficulty = 1;
    tdstJoueur& J = Opponent(70, 0);
    // The loop ended in time attack, so the mode and difficulty were put back first; what turns
    // the nitro off here is the empty cursor.
    J.stRouteCursor = {};
    J.p_stAIDriver->ulAIFlags = k_ulAINitro;
    EXPECT_EQ(fn_ulAIPedalRule(&J), 0xFFF00001u);
    EXPECT_EQ(J.p_stAIDriver->ulAIFlags & k_ulAINitro, 0u);
}

// A car whose target falls behind it slows to 5.0, whatever the block's
// limit, until the target lies within its steering again; a car working
// itself free keeps its own pedals.
TEST_F(PedalRule, ATargetBehindSlowsTheCarUntilItLiesWithinTheSteering)
{
    // The rows are consecutive steps of one car and their order matters. The target at 20, 20
    // coasts at 15.0 while the turn goes on, being exactly 10.0 over 5.0. The same target gets
    // full throttle at 25.0 in the last row, once the recovery has ended the turn and the limit is
    // 30.0 again.
    const struct {
        double dTargetX, dTargetY;   // from the car, facing +x
        uint32_t ulDriveFlags;
        double dSpeed;
        uint32_t ulWord;
    } a_stSteps[] = {
        {20, 0, 0, 25.0, 0xFFF00001},    // ahead: the block's limit, 30.0
        {-20, 5, 0, 25.0, 0xFFF10},      // behind: more than 10.0 over 5.0
        {-20, 5, 0, 15.0, 0},            // exactly 10.0 over: coast
        {-20, 5, 0, 5.0, 0xFFF00001},
        {20, 20, 0, 15.0, 0},            // ahead but beyond full lock: still turning
        {20, 8, 0, 15.0, 0xFFF00001},    // 0.4 to the side, within 0.436: the limit again
        {-20, 0, k_ulRecoverSteerBack, 25.0, 0xFFF00001},
        {20, 20, 0, 25.0, 0xFFF00001},   // the recovery ended the turn
    };
    // Made once, outside the loop, because the turning state has to carry over from row to row.
    tdstJoueur& J = Opponent(25.0, 30);
    J.p_stAIDriver->ulAIFlags = k_ulAINitro;
    for (const auto& c : a_stSteps) {
        SCOPED_TRACE(std::to_string(c.dTargetX) + ", " + std::to_string(c.dTargetY) + " at " + std::to_string(c.dSpeed));
        J.ulDriveFlags = c.ulDriveFlags;
        J.p_stCar->stDynamics.lSpeed = AICars::Fix(c.dSpeed);
        J.p_stAIDriver->stTarget = {AICars::Fix(c.dTargetX), AICars::Fix(c.dTargetY), 0};
        EXPECT_EQ(fn_ulAIPedalRule(&J), c.ulWord);
    }
}

TEST(PedalPacking, SignedValuesToCommandWords)
{
    // The sign picks the pedal: positive values brake, with bit 0x10, and negative ones
    // accelerate, with bit 1. The size keeps its upper 12 of 16 bits, shifted by 4 for the brake
    // and by 16 for the throttle, so 0x8000 gives 0x80010 and -0x8000 gives 0x80000001.
    EXPECT_EQ(fn_ulPackPedal(0), 0u);
    EXPECT_EQ(fn_ulPackPedal(0xFFFF), 0xFFF10u);
    EXPECT_EQ(fn_ulPackPedal(-0xFFFF), 0xFFF00001u);
    EXPECT_EQ(fn_ulPackPedal(0x8000), 0x80010u);
    EXPECT_EQ(fn_ulPackPedal(-0x8000), 0x80000001u);
    EXPECT_EQ(fn_ulPackPedal(0x7), 0x10u);   // below the 12-bit step: the bit alone
}

TEST(LevelShare, ZeroAtOneAndOneAtTwelve)
{
    // The share is (level - 1) / 11 in fixed point.
    EXPECT_EQ(fn_lLevelShare(1), 0);
    EXPECT_EQ(fn_lLevelShare(12), k_lFix);
    EXPECT_EQ(fn_lLessShare(20 * k_lFix, 20 * k_lFix, 12), 0);
    EXPECT_EQ(fn_lLessShare(20 * k_lFix, 20 * k_lFix, 1), 20 * k_lFix);
    // Level 6 has a share of 5/11, so 10.0 * 5/11, about 4.55, comes off 13.0 and leaves about
    // 8.45. Multiplying before dividing keeps the fraction and matches the routine's rounding.
    EXPECT_EQ(fn_lLessShare(13 * k_lFix, 10 * k_lFix, 6), 13 * k_lFix - int32_t(int64_t(10 * k_lFix) * 5 / 11));
}

class ThrottleWander : public AIDriverSetUp {};

TEST_F(ThrottleWander, SeededRampsAreTheSameEveryRunAndStayInRange)
{
    std::vector<uint32_t> a_ulRuns[2];
    for (auto& a_ul : a_ulRuns) {
        tdstJoueur& J = m_stCars.Car(0, 0, 0);
        J.p_stAIDriver->lTimeStep = 2184;
        // State, held actions and seed are all set before each run, since the second run must
        // start exactly where the first did.
        J.p_stAIDriver->ucWanderState = 0;
        J.ulActiveActions = 0;
        fn_vSRand(42);
        for (int i = 0; i < 600; ++i) {
            fn_vAIThrottleWander(&J);
            a_ul.push_back(J.ulActiveActions);
            if (J.ulActiveActions) {
                // The low 20 bits are the full brake word 0xFFF10 plus the throttle bit 1; the
                // wandering level occupies the 12 bits above them.
                EXPECT_EQ(J.ulActiveActions & 0xFFFFF, 0xFFF11u);   // brake held with the throttle level
            }
        }
        EXPECT_LE(J.p_stAIDriver->ucWanderState, 2);
    }
    EXPECT_EQ(a_ulRuns[0], a_ulRuns[1]);
    std::vector<uint32_t> a_ulLevels;
    // Runs of equal levels are collapsed to one entry, so the size counts changes rather than
    // steps.
    for (uint32_t ul : a_ulRuns[0])
        if (a_ulLevels.empty() || a_ulLevels.back() != ul) a_ulLevels.push_back(ul);
    EXPECT_GT(a_ulLevels.size(), 20u) << "the level keeps moving";
}

TEST_F(ThrottleWander, TheFirstRampRisesFromItsBaseToTheDrawnLevel)
{
    tdstJoueur& J = m_stCars.Car(0, 0, 0);
    J.p_stAIDriver->lTimeStep = 0x1000;
    fn_vSRand(7);
    // A private copy of the generator, started from the same seed, predicts the draws. The order
    // counts: first the ramp's duration, then its level.
    uint32_t ulState = 7;
    const int32_t d = fn_lRandomStep(&ulState) + 0x2000, v = (fn_lRandomStep(&ulState) + 0x7FFF) & 0xFFFF;
    // This first call only draws the ramp; the level starts to move with the next one. The
    // duration is kept in lLateralTarget.
    fn_vAIThrottleWander(&J);
    EXPECT_EQ(J.lLateralTarget, d);
    EXPECT_EQ(J.p_stAIDriver->lWanderDelta, v);
    EXPECT_EQ(J.p_stAIDriver->ucWanderState, 1);
    uint32_t ulLevel = 0;
    // The bound admits exactly one step at or past the end. With d = 0x2800, t runs 0x1000,
    // 0x2000, 0x3000, and the last is clamped to d.
    for (int32_t t = 0x1000; t < d + 0x1000; t += 0x1000) {
        fn_vAIThrottleWander(&J);
        const int32_t e = t < d ? t : d;
        // The rise is quadratic: halfway through, the level is a quarter of v. Both divisions
        // truncate, so their order must match the routine's.
        const uint32_t ulExpected = uint32_t(int64_t(int64_t(v) * e / d) * e / d);
        ulLevel = J.ulActiveActions >> 16;
        // The shift also brings down bits 16 to 19, which belong to the full brake word; that is
        // the 0xF added to the level's upper 12 bits.
        EXPECT_EQ(ulLevel, (ulExpected & 0xFFF0) + 0xF) << t;
    }
    EXPECT_EQ(ulLevel, (uint32_t(v) & 0xFFF0) + 0xF);
}

TEST_F(ThrottleWander, StartStateFiveAndAnUnknownStateReset)
{
    tdstJoueur& J = m_stCars.Car(0, 0, 0);
    J.p_stAIDriver->lTimeStep = 2184;
    fn_vSRand(3);
    // A few steps first, so that there are actions and a state for the reset to act on.
    for (int i = 0; i < 5; ++i) fn_vAIThrottleWander(&J);
    J.p_stCar->stDynamics.a_stWheel[0].lSteerAngle = 500;
    g_lStartSequenceState = 5;
    fn_vAIThrottleWander(&J);
    EXPECT_EQ(J.p_stAIDriver->ucWanderState, 0);
    EXPECT_EQ(J.lLateralTarget, 0);
    EXPECT_EQ(J.p_stCar->stDynamics.a_stWheel[0].lSteerAngle, 0);
    EXPECT_NE(J.ulActiveActions, 0u);   // left as it was
    // Set back so that the next call reaches the unknown state. That reset clears the actions too,
    // whereas start state 5 left them.
    g_lStartSequenceState = 0;
    J.p_stAIDriver->ucWanderState = 9;
    fn_vAIThrottleWander(&J);
    EXPECT_EQ(J.ulActiveActions, 0u);
    EXPECT_EQ(J.p_stAIDriver->ucWanderState, 0);
}

TEST_F(AIDriverSetUp, RandomLevelStaysWithinOneToTwelve)
{
    tdstJoueur& J = m_stCars.Car(0, 0, 0);
    fn_vSRand(11);
    // The result may stray two levels either way, clamped to 1 and 12: level 1 gives 1 to 3, level
    // 6 gives 4 to 8, level 12 gives 10 to 12.
    for (uint8_t ucLevel : {1, 6, 12}) {
        J.p_stAIDriver->ucReactionLevel = ucLevel;
        for (int i = 0; i < 50; ++i) {
            const int32_t l = fn_lAIRandomLevel(&J);
            EXPECT_GE(l, std::max(1, ucLevel - 2));
            EXPECT_LE(l, std::min(12, ucLevel + 2));
        }
    }
}

TEST_F(AIDriverSetUp, TheDriverRoutinesTheRaceDoesNotCall)
{
    tdstJoueur& P = m_stCars.Car(0, 0, 0, 1, 0, 30);
    tdstJoueur& Q = m_stCars.Car(1, 50, 0, 1, 0, 20);
    // Empty curves: no overtake speed.
    fn_vAIOvertakeDecision(&P, &Q);
    EXPECT_EQ(P.p_stAIDriver->lOvertakeSpeed, 0);
    // A ramp toward a level from the current throttle.
    P.ulActiveActions = 0x40000001;
    fn_vAIStartThrottleRamp(&P, 0x8000, k_lFix);
    EXPECT_EQ(P.p_stAIDriver->uwWanderBase, 0x4000);
    // The delta is the distance to go: 0x8000 less the current throttle 0x4000, taken from the
    // upper half of the action word.
    EXPECT_EQ(P.p_stAIDriver->lWanderDelta, 0x4000);
    EXPECT_EQ(P.lLateralTarget, k_lFix);
    // Throttle halved in the low gears, scaled by the alignment.
    const struct {
        // Gears 1 and 2 halve the 12-bit level, 0xFFF to 0x7FF, and keep the throttle bit. Gear 3
        // changes nothing, and a brake word passes unchanged even in gear 1.
        uint8_t ucGear;
        uint32_t ulIn, ulOut;
    } a_stGears[] = {{1, 0xFFF00001, 0x7FF00001}, {2, 0x80000001, 0x40000001}, {3, 0xFFF00001, 0xFFF00001},
                     {1, 0xFFF10, 0xFFF10}};
    for (const auto& c : a_stGears) {
        P.p_stCar->stDynamics.ucGear = c.ucGear;
        EXPECT_EQ(fn_ulAIShapeLowGear(&P, c.ulIn), c.ulOut) << int(c.ucGear);
    }
    P.lRouteAlignment = k_lFix / 2;
    EXPECT_EQ(fn_ulAIShapeAlignment(&P, 0x80000001), 0x40000001u);
    P.lRouteAlignment = -k_lFix;
    // A negative alignment removes the throttle bit as well as the level, while the brake word
    // below is untouched.
    EXPECT_EQ(fn_ulAIShapeAlignment(&P, 0x80000001), 0u);
    EXPECT_EQ(fn_ulAIShapeAlignment(&P, 0xFFF10), 0xFFF10u);
}

// The overlay takes a plain function without a context argument, so the collected lines must live
// in a global.
std::vector<std::string> g_a_szOverlay;
void fn_vCollectText(const char* szFont, int32_t x, int32_t, const char* szText)
{
    g_a_szOverlay.push_back(std::string(szFont) + "@" + std::to_string(x) + ":" + szText);
}

TEST_F(AIDriverSetUp, TheDebugOverlayShowsTheDrivingStateAndCanHandOver)
{
    tdstJoueur& P = m_stCars.Car(0, 0, 0);
    P.stRouteCursor = {&g_a_stRoutes[0].p_stBlocks[1], g_a_stRoutes[0].p_stBlocks[1].p_stFirst + 2};
    P.ulDriveFlags = 0x402;
    P.p_stAIDriver->ulAIFlags = k_ulAINitro;
    P.p_stAIDriver->ucAggressiveness = 9;
    // One car behind yields the single line at 500; the entry after it is emptied so that no
    // second one appears.
    g_a_stConeEntries[0] = {&g_a_stJoueurs[1], k_ucConeBehind, 0, {}, 0, 0};
    g_a_stConeEntries[1] = tdstConeEntry{};
    g_a_szOverlay.clear();
    // The last argument of the call below flips this global and the overlay prints the new state,
    // so the expected text depends on the value saved here.
    const bool bCatchUp = g_bAICatchUp;
    fn_vAIDebugOverlay(&P, fn_vCollectText, false, true);
    EXPECT_NE(g_bAICatchUp, bCatchUp);
    const std::vector<std::string> a_szExpected = {
        "typo018@450:RS402--EDI-0", "typo018@450:PREPLEVEL:9", "typo018@450:WHEELLEVEL:6", "typo018@450:GPDIST-0",
        "typo018@450:GPDIST0:6",    "typo018@450:MANOEUVRE",   std::string("typo018@450:") + (bCatchUp ? "RATTRAPAGE_OFF" : "RATTRAPAGE_ON"),
        "typo018@450:GP0",          "typo018@450:AGRESS9",     "typo018@450:TURBO", "typo018@450:DELTA_T0",
        "typo018@500:BEHIND-",
    };
    EXPECT_EQ(g_a_szOverlay, a_szExpected);
    g_bAICatchUp = bCatchUp;
    fn_vAIDebugOverlay(&P, nullptr, true, false);
    // A shortcut share of 100 is the mark of a hand-over; it happens here with no text function
    // given.
    EXPECT_EQ(P.p_stAIDriver->lShortcutPercent, 100);
}

} // namespace
