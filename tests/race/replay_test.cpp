// Replay samples: packing round trips, the sampling period, interpolation
// and its heading wrap, dropped speeds, damage events, the kept lap.
#include "records_fixture.h"

#include "car.h"
#include "replay.h"

namespace {

class ReplayTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        fn_vClearReplayBlocks();
    }
    void TearDown() override
    {
        fn_vClearReplayBlocks();
        for (int r = 0; r < 3; ++r) g_a_stCarDamage[r] = tdstCarDamage{};
        fn_vClearCarRecords();   // a replay leaves its steps on the participants
        RecordsTest::TearDown();
    }
};

tdstCarSample fn_stSampleAt(uint32_t ulMs, int32_t lX, int32_t lHeading)
{
    tdstCarSample st{};
    st.ulTime = ulMs;
    st.a_lPosition[0] = lX;
    st.lHeading = lHeading;
    st.a_lDirection[0] = 65536;
    return st;
}

} // namespace

TEST(ReplayPacking, AnglesSteeringAndPeriod)
{
    for (int32_t lAngle : {-k_lPi, -100000, 0, 512, 100000, k_lPi - 1}) {
        const int32_t lBack = fn_lUnpackAngle(fn_ulPackAngle(lAngle));
        EXPECT_LE(lBack, lAngle) << lAngle;
        EXPECT_GT(lBack, lAngle - 512) << lAngle;
        EXPECT_LT(fn_ulPackAngle(lAngle), 1024u);
    }
    const int32_t lLimit = 28595;
    EXPECT_EQ(fn_ucPackSteering(0, lLimit), 0);
    EXPECT_EQ(fn_lUnpackSteering(0, lLimit), 0);
    EXPECT_EQ(fn_ucPackSteering(lLimit, lLimit), 15);      // full lock
    EXPECT_EQ(fn_ucPackSteering(-lLimit, lLimit), 1);
    EXPECT_NEAR(fn_lUnpackSteering(fn_ucPackSteering(lLimit / 2, lLimit), lLimit), lLimit / 2, 2 * lLimit / 15);
    // A limit below 8: a step of 1 rather than a division by zero; where
    // (2 L) / step is 16, full lock stays the top level instead of wrapping.
    EXPECT_EQ(fn_ucPackSteering(3, 3), 7);
    EXPECT_EQ(fn_ucPackSteering(7, 7), 15);
    EXPECT_EQ(fn_ucPackSteering(120, 120), 15);

    const struct {
        int32_t lLaps, lCars, lPeriod;
    } a_stPeriods[] = {{1, 8, 0}, {6, 1, 0}, {6, 8, 13108}, {3, 4, 3277}, {9, 22, 3 * 5 * 3277}};
    for (const auto& c : a_stPeriods) EXPECT_EQ(fn_lReplaySamplePeriod(c.lLaps, c.lCars), c.lPeriod);
}

TEST(ReplayPacking, SampleRoundTrip)
{
    tdstSampleSource stSource{};
    stSource.a_lPosition[0] = 123 << 16;
    stSource.a_lPosition[1] = -45 << 16;
    stSource.a_lPosition[2] = 7 << 16;
    stSource.a_lForward[0] = 0;
    stSource.a_lForward[1] = 65536;     // heading +pi/2
    stSource.lSteering = 28595;
    stSource.lSteeringLimit = 28595;
    stSource.lPitch = 10000;
    stSource.lRoll = -20000;
    stSource.bBrakeLights = true;
    stSource.ucGear = 4;
    const tdstGhostSample stSample = fn_stPackGhostSample(stSource);
    EXPECT_EQ(stSample.wHeading, 16383);
    EXPECT_EQ(stSample.ulAngles & 15u, 15u);
    EXPECT_EQ(stSample.ulAngles >> 24, 0u);
    EXPECT_EQ(stSample.ucFlags, 1 | (4 << 2));

    tdstCarSample stPrevious{}, stOut{};
    stPrevious.ulTime = 0;
    fn_vUnpackGhostSample(stSample, 1 << 16, 28595, stPrevious, false, &stOut);
    EXPECT_EQ(stOut.ulTime, 1000u);
    EXPECT_EQ(stOut.a_lPosition[0], 123 << 16);
    EXPECT_EQ(stOut.a_lPosition[2], 7 << 16);
    EXPECT_NEAR(stOut.lHeading, 102943, 8);
    EXPECT_NEAR(stOut.a_lDirection[1], 65536, 2);
    EXPECT_EQ(stOut.a_lVelocity[0], 123 << 16);   // per second over one second
    EXPECT_EQ(stOut.ucFlags & 15u, 4u);
    EXPECT_EQ(stOut.ucFlags & 0xC0u, 0x40u);
    EXPECT_NEAR(stOut.lPitch, 10000, 512);
    EXPECT_NEAR(stOut.lRoll, -20000, 512);
}

TEST(ReplayInterpolation, AroundTheSamplesAndHeadingWrap)
{
    const tdstCarSample stE = fn_stSampleAt(1000, 0, k_lPi - 1000);
    tdstCarSample stL = fn_stSampleAt(2000, 100 << 16, -k_lPi + 1000);
    stL.ucFlags = 3 | 0x80;
    tdstCarSample stOut{};
    stOut.ucFlags = 2;
    // Half-way: the heading goes the short way across pi.
    fn_vInterpolateCarSamples(int32_t(1.5 * 65536), stE, stL, stOut, &stOut, 30000);
    EXPECT_NEAR(stOut.a_lPosition[0], 50 << 16, 65536);
    EXPECT_TRUE(std::abs(stOut.lHeading) > k_lPi - 1100) << stOut.lHeading;
    EXPECT_EQ(stOut.ucFlags & 15u, 3u);
    EXPECT_EQ((stOut.ucFlags >> 4) & 3u, 1u);   // geared up
    EXPECT_EQ(stOut.ucFlags & 0x80u, 0x80u);
    // Before the earlier sample: extrapolated backwards, not clamped.
    fn_vInterpolateCarSamples(int32_t(0.5 * 65536), stE, stL, stOut, &stOut, 30000);
    EXPECT_LT(stOut.a_lPosition[0], 0);
    EXPECT_NEAR(stOut.a_lPosition[0], -50 << 16, 65536);
    // Equal times: the earlier position.
    fn_vInterpolateCarSamples(5 << 16, stE, stE, stOut, &stOut, 30000);
    EXPECT_EQ(stOut.a_lPosition[0], 0);
}

// Between two samples the weights count the 16.16 time from the earlier
// sample over the interval taken back to 16.16 (truncated); the time to the
// nearest ms (halves away from zero) places it after the later sample and
// is the output's time.
TEST(ReplayInterpolation, WeightsCountTheTimeIn1616AndTheOutputTimeRounds)
{
    struct {
        uint32_t ulLaterMs;
        int32_t lTime;          // 16.16 s
        int32_t lWeight;        // the later sample's weight, 16.16
        uint32_t ulOutMs;
    } a_stCases[] = {
        {1, 32, 32 * 65536 / 65, 0},
        {1, 33, 33 * 65536 / 65, 1},       // 0.50 ms rounds up
        {1, 64, 64 * 65536 / 65, 1},
        {1, 65, 65536, 1},                 // the smallest time with full weight
        {1000, 65504, 65504, 1000},
        {1000, 65535, 65535, 1000},
        {1000, 65536, 65536, 1000},
        {333, 21791, int32_t(21791LL * 65536 / 21823), 333},
        {333, 21823, 65536, 333},
        {333, 30000, 65536, 458},          // past the later sample
    };
    for (const auto& c : a_stCases) {
        tdstCarSample stE = fn_stSampleAt(0, 0, 0), stL = fn_stSampleAt(c.ulLaterMs, 0, 0);
        stL.a_lVelocity[0] = 65536;
        tdstCarSample stOut{};
        fn_vInterpolateCarSamples(c.lTime, stE, stL, stOut, &stOut, 30000);
        EXPECT_EQ(stOut.a_lVelocity[0], c.lWeight) << c.ulLaterMs << " " << c.lTime;
        EXPECT_EQ(stOut.ulTime, c.ulOutMs) << c.ulLaterMs << " " << c.lTime;
    }
    // The position moves with the 16.16 time too: 1000 units a ms.
    const tdstCarSample stE = fn_stSampleAt(0, 0, 0), stL = fn_stSampleAt(1000, 1000 << 16, 0);
    tdstCarSample stOut{};
    fn_vInterpolateCarSamples(33, stE, stL, stOut, &stOut, 30000);
    EXPECT_EQ(stOut.a_lPosition[0], 33000);
}

TEST(ReplayInterpolation, SpeedsAboveTheLimitDropped)
{
    tdstCarSample st{};
    st.a_lVelocity[0] = 0x6F0000 + 65536;
    EXPECT_EQ(fn_lReplaySampleSpeed(&st), 0);
    EXPECT_EQ(st.a_lVelocity[0], 0);
    st.a_lVelocity[0] = 100 << 16;
    EXPECT_EQ(fn_lReplaySampleSpeed(&st), 100 << 16);
}

TEST_F(ReplayTest, RecordingByModeAndDamageEvents)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    Table_Joueurs.ucTotal = 3;
    fn_vStartRecording();
    EXPECT_EQ(g_stReplayRecord.stHeader.ucCars, 3);
    EXPECT_EQ(g_stReplayRecord.stHeader.ulFlags, 6u);
    EXPECT_EQ(g_stReplayRecord.a_stEvents.size(), 3u * 48);
    g_lReplayRecordClock = 9 << 16;
    g_a_stCarDamage[1].a_stPart[3].wLevel = 2;
    g_a_stCarDamage[2].a_stPart[15].wLevel = 1;
    g_a_stCarDamage[2].a_stPart[0].wLevel = 1;
    fn_vRecordDamageEvents();
    fn_vRecordDamageEvents();   // nothing changed since
    ASSERT_EQ(g_stReplayRecord.ulEventCursor, 3u);
    EXPECT_EQ(g_stReplayRecord.a_stEvents[0].ucParticipantLevel, 1 | (2 << 4));
    EXPECT_EQ(g_stReplayRecord.a_stEvents[0].ucPart, 3);
    EXPECT_EQ(g_stReplayRecord.a_stEvents[1].ucParticipantLevel, 2 | (1 << 4));
    EXPECT_EQ(g_stReplayRecord.a_stEvents[1].ucPart, 0);
    EXPECT_EQ(g_stReplayRecord.a_stEvents[2].ucPart, 15);
    EXPECT_EQ(g_stReplayRecord.a_stEvents[2].lTime, 9 << 16);

    // A full event buffer drops further events, the levels are still followed.
    g_stReplayRecord.ulEventCursor = g_stReplayRecord.a_stEvents.size();
    g_a_stCarDamage[0].a_stPart[1].wLevel = 1;
    fn_vRecordDamageEvents();
    EXPECT_EQ(g_a_ucRecordedPartLevels[0][1], 1);

    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_vStartRecording();
    EXPECT_EQ(g_stReplayRecord.stHeader.ucCars, 1);
    EXPECT_EQ(g_stReplayRecord.stHeader.ulFlags, 5u);
    EXPECT_EQ(g_stReplayRecord.stHeader.ucLaps, 3);
    EXPECT_EQ(g_stReplayRecord.a_stSamples.size(), size_t(k_lGhostMaxSamples));
}

TEST_F(ReplayTest, KeepLapRules)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_vStartRecording();
    g_stReplayPlayback.a_stCars.assign(1, tdstGhostCar{});
    g_stReplayPlayback.a_stCars[0].a_stLaps.assign(3, tdstGhostLap{});
    tdstGhostLap& stNew = g_stReplayRecord.a_stCars[0].a_stLaps[0];
    stNew = {1 << 16, {2 << 16, 3 << 16, 0}, 90 << 16};
    EXPECT_FALSE(fn_bRecordedLapBeatsGhost());      // a missed checkpoint
    stNew.a_lCheckpoints[2] = 4 << 16;
    EXPECT_TRUE(fn_bRecordedLapBeatsGhost());       // no ghost lap yet, whatever the time
    g_stReplayPlayback.a_stCars[0].a_stLaps[0] = {1 << 16, {1, 1, 1}, 61 << 16};
    EXPECT_FALSE(fn_bRecordedLapBeatsGhost());
    stNew.lEnd = 50 << 16;
    EXPECT_TRUE(fn_bRecordedLapBeatsGhost());
    fn_vKeepLapAsGhost();
    EXPECT_TRUE(g_bNewGhostLap);
    EXPECT_EQ(fn_lKeptGhostLapTime(), 49 << 16);
    EXPECT_EQ(g_stReplayRecord.a_stCars[0].a_stLaps[0].lEnd, 0);   // the recording starts afresh
}

TEST_F(ReplayTest, TwentyTwoRacerReplayRestoresEveryCar)
{
    Table_Joueurs.ucTotal = 22;
    for (int r = 0; r < 22; ++r) {
        Table_Joueurs.a_stRacer[r].p_stPilot = &g_a_stPilots.a_stPilots[r];
        Table_Joueurs.a_stRacer[r].ucKind = uint8_t((r == 0 ? RACER_HUMAN : RACER_AI) | (r == 21 ? 0x40 : 0));
        g_a_stPilots.a_stPilots[r].lMoney = 100 + r;
        g_a_stCarDamage[r].a_stPart[r % 8].wLevel = 2;
        g_a_stCarDamage[r].a_stPart[15].lResistance = r << 16;
    }
    g_stReplayRecord.stHeader.ucCars = 22;
    g_stReplayRecord.stHeader.ulFlags = REPLAY_FLAG_ALL_CARS;
    fn_vSaveCarsState();
    EXPECT_TRUE(g_bReplayActive);
    EXPECT_EQ(g_stReplayPlayback.stHeader.ucCars, 22);
    EXPECT_EQ(g_stReplayPlayback.stHeader.ulFlags, REPLAY_FLAG_ALL_CARS | REPLAY_FLAG_VALID);
    EXPECT_EQ(Table_Joueurs.a_stRacer[21].ucKind, RACER_GHOST | 0x40);
    // The replay changes the cars; leaving it puts every one back.
    for (int r = 0; r < 22; ++r) {
        g_a_stCarDamage[r] = tdstCarDamage{};
        g_a_stPilots.a_stPilots[r].lMoney = 0;
    }
    fn_vRestoreCarsState();
    for (int r = 0; r < 22; ++r) {
        EXPECT_EQ(g_a_stCarDamage[r].a_stPart[r % 8].wLevel, 2) << r;
        EXPECT_EQ(g_a_stCarDamage[r].a_stPart[15].lResistance, r << 16) << r;
        EXPECT_EQ(g_a_stPilots.a_stPilots[r].lMoney, 100 + r) << r;
    }
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, RACER_HUMAN);
    EXPECT_EQ(Table_Joueurs.a_stRacer[21].ucKind, RACER_AI | 0x40);
    EXPECT_EQ(g_stReplayPlayback.stHeader.ulFlags, 0u);
    for (int r = 0; r < 22; ++r) g_a_stCarDamage[r] = tdstCarDamage{};
    for (int r = 0; r < 22; ++r) g_a_stJoueurs[r].eControlMode = CONTROL_MODE_LOCAL, g_a_stJoueurs[r].ulFlags = g_a_stJoueurs[r].ulInitialFlags = 0;
}
