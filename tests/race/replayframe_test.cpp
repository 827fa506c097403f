// Recording and playing back cars frame by frame: a recorded race replays
// the same way twice, damage events due in one frame each hit their car,
// played-back speeds above the limit are dropped, and a time-attack lap
// becomes the ghost only when it is whole and faster.
#include "records_fixture.h"

#include "car.h"
#include "car3d.h"
#include "cardamage.h"
#include "cheats.h"
#include "frametime.h"
#include "laps.h"
#include "object3d.h"
#include "replay.h"

#include <cstring>
#include <vector>

namespace {

constexpr int32_t k_lFrame = 65536 / 30;

class ReplayFrameTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        fn_vClearReplayBlocks();
        fn_vClearCarRecords();
        for (int c = 0; c < 2; ++c) {
            g_a_stJoueurs[c].p_stCar = &g_a_stCars.a_stCar[c];
            tdstCarDynamics& D = g_a_stCars.a_stCar[c].stDynamics;
            D.lSteerLimit = 28595;
            D.lMaxEngineSpeed = 7000 << 16;
            for (auto& W : D.a_stWheel) W.lRadius = 20000;
        }
        g_lFrameDelta = k_lFrame;
    }
    void TearDown() override
    {
        fn_vClearReplayBlocks();
        fn_vClearCarRecords();
        g_stTimeAttack = tdstTimeAttackState{};
        g_lFrameDelta = 0;
        RecordsTest::TearDown();
    }
    // Car c at frame f: car 0 runs along x, car 1 along y, 0.5 a frame.
    static void PlaceCars(int f)
    {
        for (int c = 0; c < 2; ++c) {
            tdstCarDynamics& D = g_a_stCars.a_stCar[c].stDynamics;
            D.stPosition = c == 0 ? tdstVector3D{f << 15, 0, 1 << 16} : tdstVector3D{0, f << 15, 1 << 16};
            D.stAxisX = c == 0 ? tdstVector3D{65536, 0, 0} : tdstVector3D{0, 65536, 0};
            D.ucGear = uint8_t(1 + f / 30);
        }
    }
    // Plays lFrames frames; every car's position after each.
    static std::vector<tdstVector3D> Play(int lFrames)
    {
        std::vector<tdstVector3D> a_st;
        for (int f = 0; f < lFrames; ++f) {
            fn_vPlayReplayFrame(0);
            for (int c = 0; c < 2; ++c) {
                g_a_stJoueurs[c].pfnPhysicsStep(&g_a_stJoueurs[c], k_lFrame);
                a_st.push_back(g_a_stCars.a_stCar[c].stDynamics.stPosition);
            }
        }
        return a_st;
    }
};

} // namespace

TEST_F(ReplayFrameTest, ARecordedRaceReplaysAlongItsPathTheSameWayTwice)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_stGameMode.bGhostRacer = 1;
    fn_vStartRecording();
    fn_vRewindReplay(0);
    constexpr int k_lFrames = 90;
    for (int f = 0; f < k_lFrames; ++f) {
        PlaceCars(f);
        fn_vRecordReplayFrame();
    }
    // Three laps and two cars: no period, every frame is a sample of both.
    EXPECT_EQ(g_stReplayRecord.ulTimestampCursor, size_t(k_lFrames));
    EXPECT_EQ(g_stReplayRecord.stHeader.lNbSamples, 2 * k_lFrames);
    EXPECT_EQ(g_stReplayRecord.a_lTimestamps[0], 0);
    EXPECT_EQ(g_stReplayRecord.a_lTimestamps[1], 2 * k_lFrame);
    EXPECT_EQ(g_stReplayRecord.stHeader.lTotalTime, k_lFrames * k_lFrame);

    g_bShowGhostCar = false;
    fn_vSaveCarsState();
    EXPECT_TRUE(g_bShowGhostCar) << "the replayed cars are drawn";
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(g_a_stJoueurs[c].pfnPhysicsStep, fn_vReplayCarControl) << c;
        EXPECT_EQ(g_a_stJoueurs[c].eControlMode, CONTROL_MODE_NONE) << c;
        EXPECT_EQ(g_a_stJoueurs[c].ulFlags, 8u) << c;
    }
    const std::vector<tdstVector3D> a_stFirst = Play(k_lFrames + 5);
    EXPECT_TRUE(g_bReplayEnded);
    // Along the recorded lines, forward, raised by the placing lift, and at
    // the end where the recording ended.
    for (size_t i = 2; i < a_stFirst.size(); i += 2) {
        EXPECT_EQ(a_stFirst[i].y, 0) << i;
        EXPECT_EQ(a_stFirst[i].z, (1 << 16) + 128) << i;
        EXPECT_GE(a_stFirst[i].x, a_stFirst[i - 2].x) << i;
        EXPECT_EQ(a_stFirst[i + 1].x, 0) << i;
    }
    // Each frame the cars stand where they were recorded (the samples are
    // interpolated a frame ahead, to the millisecond); past the last sample
    // they run on at their last speed.
    for (int f = 3; f < k_lFrames; ++f) {
        EXPECT_NEAR(a_stFirst[size_t(2 * f)].x, f << 15, 1 << 11) << f;
        EXPECT_NEAR(a_stFirst[size_t(2 * f + 1)].y, f << 15, 1 << 11) << f;
    }
    EXPECT_GT(a_stFirst.back().y, (k_lFrames - 1) << 15);
    EXPECT_NEAR(g_a_stCars.a_stCar[0].stDynamics.lSpeed, 15 << 16, 1 << 15);   // 0.5 a frame, over whole milliseconds
    EXPECT_NEAR(g_a_stCars.a_stCar[0].stDynamics.stAxisX.x, 65536, 1);       // pitch and roll to 10 bits

    fn_vRewindReplay(1);
    EXPECT_FALSE(g_bReplayEnded);
    const std::vector<tdstVector3D> a_stSecond = Play(k_lFrames + 5);
    EXPECT_EQ(a_stFirst, a_stSecond);
}

TEST_F(ReplayFrameTest, SampledEveryPeriodWithLapsAndCars)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_stGameMode.bGhostRacer = 1;
    g_a_stTracks.a_stTracks[0].lLaps = 6;
    Table_Joueurs.ucTotal = 8;
    for (int c = 2; c < 8; ++c) g_a_stJoueurs[c].p_stCar = &g_a_stCars.a_stCar[c];
    fn_vStartRecording();
    fn_vRewindReplay(0);
    for (int f = 0; f < 60; ++f) fn_vRecordReplayFrame();
    // 0.2 s between samples (each due once the timer passes it): the first
    // frame, then every seventh of 1/30 s.
    EXPECT_EQ(g_stReplayRecord.ulTimestampCursor, 1u + 59u / 7u);
    EXPECT_EQ(g_stReplayRecord.stHeader.lNbSamples, 8 * int32_t(g_stReplayRecord.ulTimestampCursor));
}

TEST_F(ReplayFrameTest, DamageEventsDueInOneFrameEachHitTheirCar)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    tdstReplayBlock& st = g_stReplayPlayback;
    st.stHeader.ucCars = 2;
    st.stHeader.ulFlags = REPLAY_FLAG_ALL_CARS | REPLAY_FLAG_VALID;
    st.stHeader.lNbSamples = 2;
    st.a_lTimestamps.assign(4, 0);
    st.a_stSamples.assign(4, tdstGhostSample{});
    st.a_stEvents.assign(96, tdstGhostEvent{});
    st.a_stEvents[0] = {1 << 16, uint8_t(0 | (1 << 4)), 15, {0, 0}};
    st.a_stEvents[1] = {1 << 16, uint8_t(1 | (1 << 4)), 17, {0, 0}};
    st.a_stEvents[2] = {3 << 16, uint8_t(1 | (1 << 4)), 14, {0, 0}};
    g_lReplayPlayClock = 2 << 16;
    fn_vPlayReplayFrame(0);
    // A car without a model has one level a wheel: the event takes it off.
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[15].wLevel, 1);
    EXPECT_EQ(g_a_stCarDamage[1].a_stPart[17].wLevel, 1);
    EXPECT_EQ(g_a_stCarDamage[1].a_stPart[14].wLevel, 0);     // not due yet
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[17].wLevel, 0);
    EXPECT_EQ(st.ulEventCursor, 2u);
}

TEST_F(ReplayFrameTest, PlayedBackSpeedsAboveTheLimitAreDropped)
{
    const struct {
        int32_t lVelocity, lSpeed;
    } a_stCases[] = {{50 << 16, 50 << 16}, {111 << 16, 111 << 16}, {112 << 16, 0}};
    for (const auto& c : a_stCases) {
        tdstCarSample& stSample = g_a_stCarSamples[0];
        stSample = tdstCarSample{};
        stSample.a_lVelocity[0] = c.lVelocity;
        stSample.a_lDirection[0] = 65536;
        stSample.lDriftCosine = 65536;
        stSample.a_lPosition[0] = 5 << 16;
        fn_vReplayCarControl(&g_a_stJoueurs[0], k_lFrame);
        const tdstCarDynamics& D = g_a_stCars.a_stCar[0].stDynamics;
        EXPECT_EQ(D.lSpeed, c.lSpeed) << c.lVelocity;
        EXPECT_EQ(D.stVelocity.x, c.lSpeed) << c.lVelocity;
        EXPECT_EQ(D.stPosition.x, 5 << 16);
        // The wheels turn with the forward speed, bounded to 100.0.
        EXPECT_EQ(D.a_stWheel[0].lSpinRate, int32_t((int64_t(std::min(c.lSpeed, 100 << 16)) << 16) / 20000));
        EXPECT_EQ(g_a_stJoueurs[0].ulActiveActions & 1u, 1u);
    }
}

TEST_F(ReplayFrameTest, ATimeAttackLapBecomesTheGhostWhenWholeAndFaster)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    g_stGameMode.bGhostRacer = 1;
    fn_vLoadGhost(nullptr);                 // no file: an empty ghost
    fn_vStartRecording();
    // The first start-line crossing starts the recorded lap; then laps with
    // their three checkpoints (or one missed), each ended by a crossing.
    g_stTimeAttack.lLaps = 0;
    EXPECT_FALSE(fn_bTimeAttackLapCrossed(true));
    auto Lap = [](int32_t lSeconds, bool bWhole) {
        for (int32_t k = 1; k <= 3; ++k) {
            g_lReplayRecordClock += (lSeconds / 4) << 16;
            if (bWhole || k != 2) fn_vReplayLapCrossing(0, g_stTimeAttack.lLaps, k, 0);
        }
        g_lReplayRecordClock += (lSeconds - 3 * (lSeconds / 4)) << 16;
        ++g_stTimeAttack.lLaps;
        return fn_bTimeAttackLapCrossed(true);
    };
    EXPECT_TRUE(Lap(80, true));             // no ghost lap yet: kept whatever its time
    EXPECT_TRUE(g_bNewGhostLap);
    EXPECT_EQ(fn_lKeptGhostLapTime(), 80 << 16);
    g_bNewGhostLap = false;
    EXPECT_FALSE(Lap(60, false));           // faster, but a checkpoint missed
    EXPECT_FALSE(Lap(90, true));            // slower
    EXPECT_FALSE(g_bNewGhostLap);
    EXPECT_EQ(fn_lKeptGhostLapTime(), 80 << 16);
    EXPECT_TRUE(Lap(70, true));
    EXPECT_EQ(fn_lKeptGhostLapTime(), (70 << 16) - 1);     // a later lap starts at 1
    // After each lap the recording starts a new one.
    EXPECT_EQ(g_stReplayRecord.a_stCars[0].a_stLaps[0].lStart, 1);
    EXPECT_EQ(g_lReplayRecordClock, 0);
}

TEST_F(ReplayFrameTest, ATimeAttackRewindShowsTheGhostSeeThroughButItsShadow)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    tdstTriangle a_stTriangles[2] = {};
    tdstQuadrilatere a_stQuads[2] = {};
    tdstObject3D a_stParts[2] = {};
    tdstObject3D* a_p_stParts[2] = {&a_stParts[0], &a_stParts[1]};
    std::strcpy(a_stParts[0].szName, "body");
    std::strcpy(a_stParts[1].szName, "SHADOW");
    for (int p = 0; p < 2; ++p) {
        a_stParts[p].wNbTriangles = a_stParts[p].wNbQuads = 1;
        a_stParts[p].p_stTriangles = &a_stTriangles[p];
        a_stParts[p].p_stQuads = &a_stQuads[p];
        a_stTriangles[p].ulFlags = a_stQuads[p].ulFlags = 0x0000FF07u;
    }
    tdst3DCar st3D{};
    st3D.lNbParts = 2;
    st3D.pp_stStructure = a_p_stParts;
    g_a_stCars.a_stCar[1].p_st3DCar = &st3D;
    g_a_stJoueurs[1].p_stCar = &g_a_stCars.a_stCar[1];
    g_a_ulCheatDisplayOptions[0] = 0x0Fu;
    fn_vRewindReplay(1);
    // Bits 0x20 and 0x80 in the first flag byte, 0x40 the second, bit 1 of the third.
    EXPECT_EQ(a_stTriangles[0].ulFlags, 0x000240A7u);
    EXPECT_EQ(a_stQuads[0].ulFlags, 0x000240A7u);
    EXPECT_EQ(a_stTriangles[1].ulFlags, 0x0000FF07u);
    EXPECT_EQ(a_stQuads[1].ulFlags, 0x0000FF07u);
    EXPECT_EQ(g_a_ulCheatDisplayOptions[0], 0x07u);
    g_a_ulCheatDisplayOptions[0] = 0;
    g_a_stCars.a_stCar[1].p_st3DCar = nullptr;
}
