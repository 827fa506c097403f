// The simplified simulation's parameters: the DELTA_T segments, the
// defaults without a file, values read as written, and record resets.
#include "simplifiedparams.h"

#include "car.h"
#include "damage_writer.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The text is read in groups of four numbers: start x, end x, factor at the start, factor at the
// end. A group cut short is dropped, so a ninth number still gives two segments and three numbers
// give none. Text without numbers gives a count of zero.
TEST(SimuParams, DeltaTFunctionsTable)
{
    struct Case {
        const char* szValue;
        int32_t lSegments;
    } a_stCases[] = {
        {"1 5 1.0 1.1 5 40 1.1 1.3", 2},
        {"UNDEFINED", 0},
        {"1 5 1.0 1.1 5 40 1.1 1.3 77", 2},
        {"1 2 3", 0},
        {"3 3 1.0 2.0 1 5 1.0 1.1", 1},   // a vertical segment is skipped
        {"", 0},
    };
    for (const Case& c : a_stCases) {
        tdstCarSimuParams P{};
        fn_vParseDeltaTFunctions(c.szValue, &P);
        EXPECT_EQ(P.ucNbDeltaT, c.lSegments) << c.szValue;
    }
    tdstCarSimuParams P{};
    fn_vParseDeltaTFunctions("1 5 1.0 1.1 5 40 1.1 1.3", &P);
    // Between its ends a segment interpolates linearly: 3.0 is halfway from 1 to 5, so the factor
    // is halfway from 1.0 to 1.1.
    EXPECT_NEAR(fn_fDeltaTTableFactor(P, 3.0f), 1.05f, 1e-5);
    EXPECT_NEAR(fn_fDeltaTTableFactor(P, 20.0f), 1.1f + 15.0f * 0.2f / 35.0f, 1e-5);
    // The end of the last segment is outside it: at 40.0 the factor is the neutral 1.0, not 1.3.
    EXPECT_EQ(fn_fDeltaTTableFactor(P, 40.0f), 1.0f);
    // Forty numbers: ten segments offered, eight kept.
    std::string sz;
    for (int i = 0; i < 10; ++i) sz += std::to_string(i) + " " + std::to_string(i + 1) + " 1 2 ";
    // P still holds two segments from the parse above. Segment 7 starting at x = 7 shows that a
    // new parse refills the table from index 0 instead of appending.
    fn_vParseDeltaTFunctions(sz.c_str(), &P);
    EXPECT_EQ(P.ucNbDeltaT, 8);
    EXPECT_EQ(P.a_stDeltaT[7].fX1, 7.0f);
}

// The loader takes no path and finds simuparam.ini in the current directory, so each test runs
// inside its own temporary one. TearDown goes back to the old directory before stDir is destroyed.
struct SimuParamFile : ::testing::Test {
    TempDir stDir{"simuparam"};
    std::filesystem::path stOld = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(stDir.path()); }
    void TearDown() override { std::filesystem::current_path(stOld); }
};

TEST_F(SimuParamFile, NoFileOrAnEmptyOneGivesEveryDefault)
{
    // The pass without a file must come first, since the empty file stays in the directory once
    // written.
    for (bool bEmpty : {false, true}) {
        if (bEmpty) stDir.write("simuparam.ini", "");
        g_stCarSimuParams = {};
        // A stale count, so that the zero expected below proves the load clears the segments even
        // when there is no [DELTA_T] section to read.
        g_stCarSimuParams.ucNbDeltaT = 3;
        fn_vSetCarSimuDefaults();
        const tdstCarSimuParams& P = g_stCarSimuParams;
        EXPECT_EQ(P.lLateralStep, 16384);
        EXPECT_EQ(P.lLateralGranularity, 81920);
        EXPECT_EQ(P.ucMinimumCurveType, 1);
        EXPECT_EQ(P.lOverTimedTrigger, 196608);
        EXPECT_EQ(P.lOverTimedCounter, 229376);
        EXPECT_EQ(P.lDummyAccel, 13107);
        EXPECT_EQ(P.lMaxLatMarginPdst, 262144);
        EXPECT_EQ(P.lMaxDistForLatTarget, 20);
        EXPECT_EQ(P.lTypeOfSimu, 3);
        EXPECT_EQ(P.lDistanceTest, 63302);
        EXPECT_EQ(P.lDotProdTest, 63302);
        EXPECT_EQ(P.lMecaToPlaqStabCounter, 65536);
        EXPECT_EQ(P.lTakeDirToTargetLoose, 196608);
        EXPECT_EQ(P.lMecaToPlaqMsgPeriodTolerance, 300);
        EXPECT_EQ(P.lPdstTimeHack, 655360);
        EXPECT_EQ(P.lPlaqToMecaMsgPeriodTolerance, 300);
        EXPECT_EQ(P.lPlaq2MecaExtrapolTolerance, 100);
        EXPECT_EQ(P.lBrakeTime, 5599);
        EXPECT_EQ(P.lTakeShortcut, 0);
        EXPECT_EQ(P.lShortcutDistTest1, 983040);
        EXPECT_EQ(P.lShortcutDistTest2, 655360);
        EXPECT_EQ(P.lShortcutDotProdTest, 0);
        EXPECT_EQ(P.ucForceDynamicDecision, 0);
        EXPECT_EQ(P.lCoherenceAdjustLimit, 50);
        EXPECT_EQ(P.ucSimuDynamicDecision, 0);
        EXPECT_EQ(P.lMaxAdjustedDeltaT, 85196);
        EXPECT_EQ(P.lEndOfRaceCorrection, 0);
        EXPECT_EQ(P.ucNbDeltaT, 0);
    }
}

// Values are stored without a range check, as the negative step shows, and keys that are absent
// keep their defaults.
TEST_F(SimuParamFile, ValuesAreReadAsWrittenFromTheirSections)
{
    stDir.write("simuparam.ini",
                "[carsimu]\nLateralStep=-5\nBrakeTime=77\nMinimumCurveType=258\n"
                "[MecaSimu]\nMaxAdjustedDelatT=90000\n[PlaqToMeca]\nMsgPeriodTolerance=250\n"
                "[DELTA_T]\nFunctions=1 5 1.0 1.1\n");
    fn_vSetCarSimuDefaults();
    const tdstCarSimuParams& P = g_stCarSimuParams;
    EXPECT_EQ(P.lLateralStep, -5);
    EXPECT_EQ(P.lBrakeTime, 77);
    EXPECT_EQ(P.ucMinimumCurveType, 2);   // 258 kept in 8 bits
    EXPECT_EQ(P.lMaxAdjustedDeltaT, 90000);
    EXPECT_EQ(P.lPlaqToMecaMsgPeriodTolerance, 250);
    // The 250 belongs to [PlaqToMeca] alone, so the tolerance of the opposite direction stays at
    // its default of 300.
    EXPECT_EQ(P.lMecaToPlaqMsgPeriodTolerance, 300);
    EXPECT_EQ(P.ucNbDeltaT, 1);
}

TEST_F(SimuParamFile, TheStagedFileHoldsTheDefaultsAndTwoSpeedUpSegments)
{
    // The writer puts the file in the directory the loader reads from. Had it failed, the load
    // would fall back to the defaults with no segments, hence the assert.
    ASSERT_TRUE(fn_bWriteDefaultSimuParams(stDir.path()));
    g_stCarSimuParams = {};
    fn_vSetCarSimuDefaults();
    EXPECT_EQ(g_stCarSimuParams.ucNbDeltaT, 2);
    EXPECT_EQ(g_stCarSimuParams.lMaxAdjustedDeltaT, 85196);
    EXPECT_EQ(g_stCarSimuParams.lPdstTimeHack, 655360);
    EXPECT_NEAR(fn_fDeltaTTableFactor(g_stCarSimuParams, 3.0f), 1.05f, 1e-5);
}

TEST(SimuRecords, AResetKeepsTheTopFlagBitsAndTheInitTiesEachToItsParticipant)
{
    tdstCarSimu S{};
    S.uwFlags = 0xFFFF;
    S.bActive = 1;
    S.lTimeFactor = 5;
    S.stReceived.lSpeed = 9;
    fn_vResetCarSimu(&S);
    // Only bits 13 to 15 survive: 0xFFFF becomes 0xE000.
    EXPECT_EQ(S.uwFlags, 0xE000);
    EXPECT_EQ(S.bActive, 0);
    EXPECT_EQ(S.stReceived.lSpeed, 0);
    fn_vClearCarRecords();
    tdstCar stCar{};
    stCar.stDynamics.stPosition = {1, 2, 3};
    stCar.stDynamics.stAxisX = {65536, 0, 0};
    stCar.stDynamics.lSpeed = 7;
    g_a_stJoueurs[3].p_stCar = &stCar;
    g_a_stJoueurs[3].lRouteIndex = 21;
    EXPECT_EQ(fn_vInitCarSimu(), 0);
    EXPECT_EQ(g_a_stCarSimu[3].p_stJoueur, &g_a_stJoueurs[3]);
    tdstCarSimuState St{};
    St.lTime = 44;
    // Position and speed come from the car's dynamics, reached through the participant, and the
    // route from the participant itself. The time is left to the caller, so the 44 set beforehand
    // must survive.
    fn_vInitCarSimuFromCar(&St, &g_a_stJoueurs[3]);
    EXPECT_EQ(St.stPosition, (tdstVector3D{1, 2, 3}));
    EXPECT_EQ(St.lSpeed, 7);
    EXPECT_EQ(St.lRoute, 21);
    EXPECT_EQ(St.lTime, 44);
    fn_vClearCarRecords();
    char sz[] = "AbC";
    fn_vLowerCaseBuffer(sz, 3);
    EXPECT_STREQ(sz, "abc");
    tdstCarSimu* p = fn_p_stAllocCarSimu();
    EXPECT_EQ(p->uwFlags, 0);
    fn_vFreeCarSimu(p);
    fn_vFreeCarSimuState(fn_p_stAllocCarSimuState());
}

} // namespace
