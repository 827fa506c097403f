// A race's end as the race frame drives it from the track logic: laps
// completed at each start-line crossing, the finishers, the countdown, the
// results pages and the records written; the local end rules from the
// local car; the network end; the projection on the main trajectory.
#include "records_fixture.h"

#include "car.h"
#include "frametime.h"
#include "laps.h"
#include "racerecords.h"
#include "replay.h"
#include "resultpages.h"
#include "startintro.h"
#include "raceoverlay.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern int32_t g_lRaceClock;

namespace {

class RaceRecordsTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        fn_vClearTransitions();
        fn_vClearCarRecords();
        fn_vClearReplayBlocks();
        for (int32_t lKind = 2; lKind <= 70; ++lKind) {
            tdstTransition& st = g_a_stTransitions[g_lNbTransitions++];
            st = tdstTransition{};
            st.ucKind = uint8_t(lKind);
        }
        for (auto& R : g_a_stRaceProgress) R = tdstRaceProgress{};
        for (auto& L : g_a_stLapRecords) L = tdstLapRecord{};
        for (int r = 0; r < 2; ++r) {
            g_a_stRaceProgress[r].lLaps = -1;
            g_a_stRaceProgress[r].lState = k_lStateRacing;
            g_a_stRaceProgress[r].lPosition = r;
            g_a_stLapRecords[r].lArcadeTime = -1;
        }
        g_lRacersRacing = 2;
        g_stGameMode.eGameMode = GAMEMODE_ARCADE;
        g_lRaceClock = 0;
    }
    void TearDown() override
    {
        fn_vClearTransitions();
        fn_vClearCarRecords();
        fn_vClearReplayBlocks();
        for (auto& R : g_a_stRaceProgress) R = tdstRaceProgress{};
        for (auto& L : g_a_stLapRecords) L = tdstLapRecord{};
        g_lRacersRacing = 0;
        g_lRaceClock = 0;
        g_stResultPages = {-1, k_lResultSummaryPage, false};
        RecordsTest::TearDown();
    }
    // Racer r crosses the start line at lSeconds into the race.
    static void Cross(int32_t r, int32_t lSeconds)
    {
        tdstRaceProgress& R = g_a_stRaceProgress[r];
        ++R.lLaps;
        R.lLastCheckpoint = 0;
        R.a_lPass[R.lLaps][0] = lSeconds << 16;
        g_lRaceClock = lSeconds << 16;
        RecordsFrame();
    }
    // The race frame's records, in its order around the physics.
    static void RecordsFrame(tdstJoueur* p_stStepped = nullptr)
    {
        fn_vRaceRecordsBeforeStep();
        if (p_stStepped) p_stStepped->pfnPhysicsStep(p_stStepped, g_lFrameDelta);
        fn_vRaceRecordsAfterStep();
        fn_vRaceRecordsFrame();
    }
    static std::string Variable(int32_t lKind)
    {
        const tdstTransition* p_st = fn_p_stFindTransitionByVariable(lKind);
        return p_st ? p_st->szText : "";
    }
    static bool FileUnder(const char* szName)
    {
        for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::current_path()))
            if (e.path().filename() == szName) return true;
        return false;
    }
};

} // namespace

TEST_F(RaceRecordsTest, AThreeLapRaceEndsWithResultsAndRecordsOnDisk)
{
    fn_vSelectRaceTrack("holly");
    fn_vStartRaceRecords();
    EXPECT_EQ(g_lStartSequenceState, 0);        // no overlay texture: no sequence
    Cross(0, 2);
    Cross(1, 1);
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].lBestLap, 0x7FFFFFFF);   // the first crossing
    // Bob laps in 40 s, Ann in 45, 44 and 50.
    Cross(1, 41);
    Cross(0, 47);
    Cross(1, 81);
    Cross(0, 91);
    g_a_stRaceProgress[1].lPosition = 0;
    Cross(1, 121);
    // An opponent finishing alone starts no countdown.
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_FINISHED);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 0);
    g_a_stRaceProgress[0].lPosition = 1;
    Cross(0, 141);
    EXPECT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_FINISHED);
    EXPECT_EQ(fn_p_stCurrentResult(0)->lPosition, 1);
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].lBestLap, 44 << 16);
    EXPECT_EQ(g_a_stPilots.a_stPilots[1].lBestLap, 40 << 16);
    // Everybody is in: the race is over and the pages begin with the winner.
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(g_stResultPages.lPage, 0);
    EXPECT_EQ(Variable(3), "Bob");
    EXPECT_EQ(Variable(5), "2:01:000");   // the race clock at the line
    EXPECT_EQ(Variable(8), "1 Bob");
    EXPECT_EQ(Variable(15), "+20:000");
    // The lap and race records of the track.
    const tdstTrack& stTrack = g_a_stTracks.a_stTracks[0];
    auto Table = [&](int32_t lKind) {
        return reinterpret_cast<const tdstRecordEntry*>(stTrack.a_ucRecordTables + fn_lRecordTableOffset(lKind));
    };
    EXPECT_EQ(Table(0)[0].lValue, 40 << 16);
    EXPECT_STREQ(Table(0)[0].szName, "Bob");
    EXPECT_EQ(Table(1)[0].lValue, 121 << 16);
    EXPECT_EQ(Table(1)[1].lValue, 141 << 16);
    fn_vEndRaceRecords();
    EXPECT_TRUE(FileUnder("records.bin"));
    EXPECT_TRUE(FileUnder("Ann.rcd"));
    EXPECT_FALSE(FileUnder("Bob.rcd"));
}

TEST_F(RaceRecordsTest, TheCountdownTimesOutWhoIsStillRacing)
{
    fn_vSelectRaceTrack("holly");
    fn_vStartRaceRecords();
    for (int r = 0; r < 2; ++r) Cross(r, 1);
    for (int lLap = 1; lLap <= 3; ++lLap) Cross(0, 1 + 30 * lLap);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 60 << 16);
    g_lFrameDelta = 65536;
    for (int i = 0; i < 60; ++i) RecordsFrame();
    g_lFrameDelta = 0;
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(g_a_stRaceProgress[1].lState, k_lStateFinished);
}

TEST_F(RaceRecordsTest, ASavedTimeAttackLapDrivesBesideThePlayerInTheNextRace)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    g_stGameMode.bGhostRacer = 1;
    for (int c = 0; c < 2; ++c) {
        g_a_stJoueurs[c].p_stCar = &g_a_stCars.a_stCar[c];
        g_a_stCars.a_stCar[c].stDynamics.lSteerLimit = 28595;
        g_a_stCars.a_stCar[c].stDynamics.stAxisX = {65536, 0, 0};
    }
    g_lFrameDelta = 65536 / 30;
    g_stTimeAttack.lLaps = g_stTimeAttack.lLastCheckpoint = -1;
    fn_vSelectRaceTrack("holly");
    fn_vStartRaceRecords();
    EXPECT_EQ(g_a_stJoueurs[1].pfnPhysicsStep, fn_vReplayCarControl);
    // The driver runs 1.0 a frame along x: the start line at frame 10, the
    // checkpoints at 20, 30 and 40, the line again at frame 50.
    for (int f = 0; f <= 50; ++f) {
        g_a_stCars.a_stCar[0].stDynamics.stPosition = {f << 16, 0, 0};
        if (f % 10 == 0 && f > 0) {
            const int32_t k = (f / 10 - 1) % 4;
            if (k == 0) ++g_stTimeAttack.lLaps;
            g_stTimeAttack.lLastCheckpoint = k;
        }
        RecordsFrame();
    }
    ASSERT_TRUE(g_bNewGhostLap);
    EXPECT_NEAR(fn_lKeptGhostLapTime(), 40 * g_lFrameDelta, g_lFrameDelta);
    fn_vEndRaceRecords();
    const std::string szSaved = g_stReplayPlayback.stHeader.szLabel;
    ASSERT_FALSE(szSaved.empty());
    EXPECT_TRUE(FileUnder(szSaved.c_str()));

    // The next race with that ghost chosen but not the ghost variant: the
    // driver races alone, no ghost car drawn.
    std::snprintf(g_szChosenGhostFile, sizeof g_szChosenGhostFile, "%s", szSaved.c_str());
    g_stTimeAttack = tdstTimeAttackState{};
    g_stTimeAttack.lLaps = g_stTimeAttack.lLastCheckpoint = -1;
    fn_vSelectRaceTrack("holly");
    fn_vStartRaceRecords();
    EXPECT_EQ(g_stReplayPlayback.stHeader.lNbSamples, 0);
    EXPECT_FALSE(g_bShowGhostCar);

    // With the ghost variant: it is drawn, waits on its lap's start until
    // the driver crosses the line, then runs the lap as it was driven.
    g_stGameMode.ucTimeAttackKind = 2;
    g_stTimeAttack = tdstTimeAttackState{};
    g_stTimeAttack.lLaps = g_stTimeAttack.lLastCheckpoint = -1;
    fn_vSelectRaceTrack("holly");
    fn_vStartRaceRecords();
    g_szChosenGhostFile[0] = 0;
    ASSERT_GT(g_stReplayPlayback.stHeader.lNbSamples, 0);
    EXPECT_TRUE(g_bShowGhostCar);
    tdstJoueur& stGhost = g_a_stJoueurs[1];
    ASSERT_EQ(stGhost.pfnPhysicsStep, fn_vReplayCarControl);
    std::vector<int32_t> a_lGhostX;
    for (int f = 0; f < 30; ++f) {
        if (f == 5) g_stTimeAttack.lLaps = 0, g_stTimeAttack.lLastCheckpoint = 0;
        RecordsFrame(&stGhost);
        a_lGhostX.push_back(g_a_stCars.a_stCar[1].stDynamics.stPosition.x);
    }
    // Held near the recorded start line (x = 10) before the crossing ...
    EXPECT_NEAR(a_lGhostX[3], 10 << 16, 2 << 16);
    EXPECT_EQ(a_lGhostX[3], a_lGhostX[4]);
    // ... then 1.0 a frame along the recorded lap.
    EXPECT_NEAR(a_lGhostX[25] - a_lGhostX[15], 10 << 16, 1 << 15);
    g_lFrameDelta = 0;
    g_stTimeAttack = tdstTimeAttackState{};
}

TEST_F(RaceRecordsTest, LocalEndRulesReadTheLocalCar)
{
    fn_vStartRaceRecords();
    g_a_stJoueurs[0].p_stCar = &g_a_stCars.a_stCar[0];
    g_a_stCars.a_stCar[0].stDynamics.lSpeed = -(20 << 16);
    *fn_p_lArcadeTimeLeft(0) = 30000;           // under a second left
    tdstLocalEndState st = fn_stLocalEndState();
    EXPECT_EQ(st.lSpeed, 20 << 16);
    EXPECT_TRUE(st.bStartSequenceOver);
    EXPECT_FALSE(fn_bLocalRaceEndDue(st));      // a single race waits for the car to slow down
    g_a_stCars.a_stCar[0].stDynamics.lSpeed = 10 << 16;
    RecordsFrame();
    *fn_p_lArcadeTimeLeft(0) = -1;
    EXPECT_EQ(g_stRaceEnd.lLocalRaceOver, 1);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
}

TEST_F(RaceRecordsTest, NetworkCountdownTimesOutOnlyThisMachinesRacers)
{
    g_stGameMode.bNetwork = 1;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_HUMAN | RACER_REMOTE;
    // The countdown running out in a network race.
    g_stRaceEnd.lFinishCountdown = 100;
    g_lFrameDelta = 200;
    fn_vUpdateFinishCountdown();
    g_lFrameDelta = 0;
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
    EXPECT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_NONE);
    EXPECT_EQ(g_a_stRaceProgress[1].lState, k_lStateRacing);
    EXPECT_EQ(g_lRacersRacing, 1);
}

TEST_F(RaceRecordsTest, AllRacersDoneCountsTheLapsLed)
{
    g_stGameMode.bNetwork = 1;
    const int32_t a_a_lWords[2][3] = {{30 << 16, 70 << 16, 100 << 16}, {31 << 16, 61 << 16, 101 << 16}};
    for (int r = 0; r < 2; ++r)
        for (int L = 0; L < 3; ++L) g_a_stLapRecords[r].a_lLapEnd[L] = a_a_lWords[r][L];
    fn_vAllRacersDone();
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].lLapsLed, 2);
    EXPECT_EQ(g_a_stPilots.a_stPilots[1].lLapsLed, 1);
}

TEST(RouteProjection, BeforeInsideAndPastTheSegment)
{
    const tdstVector3D stA{0, 0, 0}, stB{10 << 16, 0, 0};
    const struct {
        int32_t lX, lY, lFlag, lParameter;
    } a_stCases[] = {{-(1 << 16), 0, 1, 0}, {0, 5 << 16, 0, 0}, {5 << 16, 3 << 16, 0, 32768}, {10 << 16, 0, 0, 65536},
                     {12 << 16, -(1 << 16), 2, 65536}};
    for (const auto& c : a_stCases) {
        int32_t lT = -1;
        EXPECT_EQ(fn_lProjectOnSegment({c.lX, c.lY, 0}, stA, stB, &lT), c.lFlag) << c.lX;
        EXPECT_EQ(lT, c.lParameter) << c.lX;
    }
}
