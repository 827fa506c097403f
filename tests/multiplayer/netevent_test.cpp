// tests/multiplayer/netevent_test.cpp — race events: the race's news taken
// in the order it happened and as it was when posted, queueing with damage
// coalescing and a full queue, the messages' bytes, and the receivers'
// application (damage catching up, crossings in order, finishes, radars),
// dropping what names racers out of range or owned by someone else.
#include <cstring>
#include <string>

#include "mpfixture.h"
#include "options.h"
#include "netcar.h"
#include "racemenu.h"
#include "routes.h"
#include "records.h"
#include "routes.h"
#include "netevent.h"
#include "netgame.h"
#include "racenetnews.h"
#include "drivers.h"
#include "laps.h"
#include "championship.h"   // g_stRaceEnd
#include "raceend.h"
#include "frametime.h"
#include "car.h"
#include "cardamage.h"
#include "tempdir.h"

#include <filesystem>

namespace {

int32_t fn_lGetS32Of(const std::vector<uint8_t>& v, size_t o)
{
    return int32_t(uint32_t(v[o]) | uint32_t(v[o + 1]) << 8 | uint32_t(v[o + 2]) << 16 | uint32_t(v[o + 3]) << 24);
}

class NetEventTest : public MpTest {
protected:
    void SetUp() override
    {
        // Ending the local race saves the local racer's records below the
        // working directory.
        m_stOldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_stDir.path());
        MpTest::SetUp();
        fn_vSession({10, 20}, 10);
        for (int i : {0, 1})
            g_a_stJoueurs[i].uwNetCarId = 10;
        for (int i : {2, 3}) {
            g_a_stJoueurs[i].ulFlags = k_ulParticipantRemote;
            g_a_stJoueurs[i].uwNetCarId = 20;
        }
        g_stGameMode.bNetwork = 1;
        g_ucNetGameState = 4;
        fn_vRaceOf(4);
        for (int i = 0; i < 4; ++i) {
            g_a_stPilots.a_stPilots[i] = tdstPilot{};
            Table_Joueurs.a_stRacer[i].p_stPilot = &g_a_stPilots.a_stPilots[i];
            m_a_stSaved[i] = g_a_stJoueurs[i];
            m_a_stCars[i] = tdstCar{};
            g_a_stJoueurs[i].p_stCar = &m_a_stCars[i];
        }
        g_stMenuRaceChoice.ucDamageMode = 2;
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            g_a_stJoueurs[i] = m_a_stSaved[i];
        g_stMenuRaceChoice.ucDamageMode = 0;
        g_a_stRoutes[0] = tdstRoute{};
        MpTest::TearDown();
        std::filesystem::current_path(m_stOldDir);
    }
    TempDir m_stDir;
    std::filesystem::path m_stOldDir;
    tdstJoueur m_a_stSaved[4];
    tdstCar m_a_stCars[4];
    static std::vector<uint8_t> fn_a_ucPayload(const tdstSent& s)
    {
        // Reliable messages end with their 4-byte tag.
        const size_t ulTag = (s.a_ucWire[4] & k_ucNetReliableBit) ? k_uwNetTagSize : 0;
        return std::vector<uint8_t>(s.a_ucWire.begin() + 5, s.a_ucWire.end() - long(ulTag));
    }
};

TEST_F(NetEventTest, DamageCoalescesAndTravelsInTheWireOrder)
{
    tdstCarDamage& stDamage = g_a_stCarDamage[1];
    stDamage = tdstCarDamage{};
    fn_vPostNetCarDamage(1);   // nothing changed: nothing queued
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 0);
    // Three changes in one step: one message, with the last levels.
    for (int iRound = 1; iRound <= 3; ++iRound) {
        for (int i = 0; i < 18; ++i)
            stDamage.a_stPart[i].wLevel = int16_t(iRound == 3 ? i % 4 : iRound);
        stDamage.a_stPart[iRound].lSendFlag = 1;
        fn_vPostNetCarDamage(1);
        EXPECT_EQ(stDamage.a_stPart[iRound].lSendFlag, 0);
    }
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 1);
    NetEvent_FlushTask(0);
    const auto v = fn_a_stSentWithId(NETMSG_EVDAMAGE);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].a_ucWire[4], NETMSG_EVDAMAGE) << "sent plainly";
    EXPECT_EQ(fn_a_ucPayload(v[0]), fn_a_ucBytes({0x01, 0x01, 0xE4, 0x84, 0xE7, 0xE4, 0x04}));
    EXPECT_EQ(g_lNetEventCount, 0);
    // With damage off the marks are cleared and nothing is queued.
    g_stMenuRaceChoice.ucDamageMode = 0;
    stDamage.a_stPart[0].lSendFlag = 1;
    fn_vPostNetCarDamage(1);
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 0);
    EXPECT_EQ(stDamage.a_stPart[0].lSendFlag, 0);
    stDamage = tdstCarDamage{};
}

TEST_F(NetEventTest, TwentyFirstEventFlushesTheQueueFirst)
{
    for (int i = 0; i < 20; ++i)
        NetEvent_QueueAutopilot(i % 4, 1);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_EVAUTOPILOT).empty());
    NetEvent_QueueAutopilot(3, 2);
    const auto v = fn_a_stSentWithId(NETMSG_EVAUTOPILOT);
    ASSERT_EQ(v.size(), 20u);
    EXPECT_EQ(v[0].a_ucWire[4] & k_ucNetReliableBit, k_ucNetReliableBit);
    EXPECT_EQ(fn_a_ucPayload(v[0])[0], 5);
    EXPECT_EQ(fn_a_ucPayload(v[0])[1], 0x40);
    EXPECT_EQ(g_lNetEventCount, 1);
    EXPECT_EQ(g_a_stNetEvents[0].a_ucData[0], 0x83);
    // The task's first run after an empty flush only arms the counter.
    NetEvent_ClearQueue();
    FakeNet::a_stSent.clear();
    NetEvent_FlushTask(0);
    EXPECT_EQ(g_lNetEventFlushCounter, 1);
    EXPECT_TRUE(FakeNet::a_stSent.empty());
}

// Each crossing goes out as the race had it when posted, though the racer
// moved on before network play took the news.
TEST_F(NetEventTest, CheckpointFinishAndRadarMessages)
{
    fn_vSetProgress(1, 1, 3, 0x12345, false);
    g_a_stPilots.a_stPilots[1].lCheckpointTime = 0x7777;
    fn_vPostNetCheckpoint(1);
    // A finish with no time carries speed 0.
    fn_vSetProgress(0, 3, 0, 0, true);
    fn_vPostNetCheckpoint(0);
    fn_vSetProgress(0, 3, 0, 0x10000 * 100, true);
    // A course of 1000 m: there and back between two points 500 m apart.
    tdstRoutePoint a_stCourse[2] = {};
    a_stCourse[1].stPosition.x = 500 << 16;
    g_a_stRoutes[0] = tdstRoute{};
    g_a_stRoutes[0].p_stPoints = a_stCourse;
    g_a_stRoutes[0].lNbPoints = 2;
    g_lRaceLaps = 3;
    fn_vPostNetCheckpoint(0);
    fn_vSetProgress(2, -1, 3, 0, false);   // before the first crossing: nothing
    fn_vPostNetCheckpoint(2);
    fn_vPostNetRadarResult(1, 2, 0x1111, 0x2222, true);
    fn_vSetProgress(1, 2, 0, 0x54321, false);
    NetGame_TakeRaceEvents();
    NetEvent_Flush();
    const auto v = fn_a_stSentWithId(NETMSG_EVCHECKPOINT);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(fn_a_ucPayload(v[0]), fn_a_ucBytes({4, 1, 1, 3, 0, 0x45, 0x23, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fn_a_ucPayload(v[1])[4], 1);
    EXPECT_EQ(fn_lGetS32Of(fn_a_ucPayload(v[1]), 13), 0);
    // 3000 units in 100 s: 30 units/s, 108 km/h.
    EXPECT_NEAR(fn_lGetS32Of(fn_a_ucPayload(v[2]), 13) / 65536.0, 108.0, 0.01);
    const auto r = fn_a_stSentWithId(NETMSG_EVRADAR);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(fn_a_ucPayload(r[0]), fn_a_ucBytes({6, 1, 0x82, 0, 0, 0x11, 0x11, 0, 0, 0x22, 0x22, 0, 0}));
    // Outside a network game neither crossings nor radars are queued.
    g_stGameMode.bNetwork = 0;
    fn_vPostNetCheckpoint(1);
    fn_vPostNetRadarResult(1, 0, 1, 2, false);
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 0);
}

TEST_F(NetEventTest, FinishOfTheLocalRaceAndTheRetiringRacers)
{
    g_lLocalRacer = 0;
    // Racers 0 and 1 on the main trajectory, at its points 5 and 4: their
    // route progress 5 and 4 distance units (256 each).
    tdstRoutePoint a_stPoints[8] = {};
    for (int k = 0; k < 8; ++k) {
        a_stPoints[k].stPosition = {k * 0x10000, 0, 0};
        a_stPoints[k].stDirection = {0x10000, 0, 0};
        a_stPoints[k].uwDistance = uint16_t(k);
    }
    const tdstRoute stSavedRoute = g_a_stRoutes[0];
    g_a_stRoutes[0] = tdstRoute{};
    g_a_stRoutes[0].p_stPoints = a_stPoints;
    g_a_stRoutes[0].lNbPoints = 8;
    for (int i : {0, 1}) {
        m_a_stCars[i].stDynamics.stPosition = a_stPoints[5 - i].stPosition;
        g_a_stJoueurs[i].stRouteCursor.p_stPoint = &a_stPoints[5 - i];
    }
    fn_vPostNetFinish(true);
    EXPECT_EQ(g_a_stRaceProgress[0].lFinishKey, 5 << 8) << "the race keys the finish as it posts it";
    NetGame_TakeRaceEvents();
    ASSERT_EQ(g_lNetEventCount, 1);
    EXPECT_EQ(g_a_stNetEvents[0].a_ucData[3], 2);
    EXPECT_EQ(g_a_stRaceProgress[0].lFinishKey, 5 << 8);
    fn_vSetProgress(0, 3, 0, 0x10000 * 90, true);
    fn_vPostNetFinish(false);   // racer 1 only: 0 finished, 2 and 3 are remote
    NetGame_TakeRaceEvents();
    ASSERT_EQ(g_lNetEventCount, 2);
    EXPECT_EQ(g_a_stNetEvents[1].a_ucData[0], 1);
    EXPECT_EQ(g_a_stNetEvents[1].a_ucData[3], 3);
    EXPECT_EQ(g_a_stRaceProgress[1].lFinishKey, 4 << 8);
    // The race end reports this machine's racers as it ends them: the local
    // race over (kind 2), then the countdown's end (kind 3 for racer 1, still
    // racing here) before it times them out; the other machines count a
    // racer done only from these.
    g_stRaceEnd = {};
    g_lNetEventCount = 0;
    fn_vSetProgress(0, 0, 0, 0, false);
    fn_vLocalRaceOver();
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_stRaceEnd.lLocalRaceOver, 1) << "the local race is over";
    ASSERT_EQ(g_lNetEventCount, 1);
    EXPECT_EQ(g_a_stNetEvents[0].a_ucData[0], 0);
    EXPECT_EQ(g_a_stNetEvents[0].a_ucData[3], 2);
    g_a_stRaceProgress[1].lState = 3;
    g_stRaceEnd.lFinishCountdown = 1;
    g_lFrameDelta = 1 << 16;
    fn_vUpdateFinishCountdown();
    NetGame_TakeRaceEvents();
    g_lFrameDelta = 0;
    bool bRetired = false;
    for (int32_t e = 1; e < g_lNetEventCount; ++e)
        bRetired |= g_a_stNetEvents[e].a_ucData[0] == 1 && g_a_stNetEvents[e].a_ucData[3] == 3;
    EXPECT_TRUE(bRetired) << "racer 1 reported retired";
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_TIME_OUT);
    g_a_stRoutes[0] = stSavedRoute;
    g_stRaceEnd = {};
}

// One step's news leave in the order the race posted them, whatever their
// kind: a crossing, a damage change, a radar best, then the local race's
// end. A crossing of a remote racer is the other machine's to report.
TEST_F(NetEventTest, AStepsNewsLeaveInTheOrderTheRacePostedThem)
{
    g_lLocalRacer = 0;
    fn_vClearRaceNetEvents();
    FakeNet::a_stSent.clear();
    fn_vSetProgress(1, 1, 2, 0x100000, false);
    ASSERT_GE(fn_lOnCheckpointCrossed(1, 3, 0x200000, 0), 0);
    fn_vSetProgress(2, 1, 2, 0x100000, false);
    ASSERT_GE(fn_lOnCheckpointCrossed(2, 3, 0x200000, 1), 0);
    g_a_stCarDamage[1] = tdstCarDamage{};
    g_a_stCarDamage[1].a_stPart[4].wLevel = 2;
    g_a_stCarDamage[1].a_stPart[4].lSendFlag = 1;
    fn_vPostNetCarDamage(1);
    fn_vPostNetRadarResult(1, 0, 5, 6, false);
    fn_vSetProgress(0, 0, 0, 0, false);
    g_stRaceEnd = {};
    fn_vLocalRaceOver();
    EXPECT_EQ(g_lNetEventCount, 0) << "nothing queued before the race's call returns";
    NetGame_TakeRaceEvents();
    EXPECT_TRUE(fn_stRaceEvents().stNet.a_stEvents.empty()) << "taken news is cleared";
    NetEvent_Flush();
    std::vector<std::pair<int, int>> a_stSent;   // message id, racer
    for (const tdstSent& st : FakeNet::a_stSent) {
        const std::vector<uint8_t> a = fn_a_ucPayload(st);
        a_stSent.emplace_back(st.a_ucWire[4] & k_ucNetIdMask, a.size() > 1 ? a[1] : -1);
    }
    EXPECT_EQ(a_stSent, (std::vector<std::pair<int, int>>{
                            {NETMSG_EVCHECKPOINT, 1}, {NETMSG_EVDAMAGE, 1}, {NETMSG_EVRADAR, 1}, {NETMSG_EVCHECKPOINT, 0}}));
    const auto v = fn_a_stSentWithId(NETMSG_EVCHECKPOINT);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(fn_a_ucPayload(v[0])[3], 3) << "the crossing's checkpoint";
    EXPECT_EQ(fn_a_ucPayload(v[1])[4], k_lRaceNetLocalOver) << "the local race's end";
    g_stRaceEnd = {};
    g_a_stCarDamage[1] = tdstCarDamage{};
}

TEST_F(NetEventTest, ReceivedDamageReachesOnlyTheSendersOwnRacers)
{
    // (How levels catch up on a car with its damage data: the damage tests.)
    for (int c : {1, 2})
        g_a_stCarDamage[c] = tdstCarDamage{};
    auto fn_bTouched = [](int c) {
        for (const tdstDamagePart& P : g_a_stCarDamage[c].a_stPart)
            if (P.wLevel != 0)
                return true;
        return false;
    };
    fn_vDeliver(20, NETMSG_EVDAMAGE, {1, 2, 0x55, 0x55, 0x55, 0x55, 0x05});
    EXPECT_TRUE(fn_bTouched(2)) << "machine 20's car takes its levels";
    // Another machine's car, an index beyond the racers: dropped.
    fn_vDeliver(20, NETMSG_EVDAMAGE, {1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    fn_vDeliver(20, NETMSG_EVDAMAGE, {1, 200, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_FALSE(fn_bTouched(1));
    for (int c : {1, 2})
        g_a_stCarDamage[c] = tdstCarDamage{};
}

std::vector<uint8_t> fn_a_ucCrossing(int iRacer, int iLaps, int iCheckpoint, int iKind, int32_t lTime)
{
    std::vector<uint8_t> v = {4, uint8_t(iRacer), uint8_t(iLaps), uint8_t(iCheckpoint), uint8_t(iKind)};
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(uint32_t(lTime) >> (8 * i)));
    v.resize(17, 0);
    return v;
}

// The racer's laps, last checkpoint and pass times of lap 0 as the race rules keep them.
std::string fn_szProgress(int iRacer)
{
    const tdstRaceProgress& R = g_a_stRaceProgress[iRacer];
    std::string s = std::to_string(R.lLaps) + ":" + std::to_string(R.lLastCheckpoint);
    for (int k = 0; k < k_lLapCheckpoints; ++k)
        s += " " + std::to_string(R.a_lPass[0][k]);
    return s;
}

TEST_F(NetEventTest, CrossingsApplyInCheckpointOrder)
{
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 0, 0, 0, 100));
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 0, 2, 0, 300));
    EXPECT_EQ(fn_szProgress(2), "0:0 100 -1 -1 -1") << "checkpoint 2 waits for checkpoint 1";
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 0, 1, 0, 200));
    EXPECT_EQ(fn_szProgress(2), "0:2 100 200 300 -1");
    EXPECT_EQ(g_a_stRaceProgress[2].lPosition, 0) << "the ranking follows the crossings";
    // A checkpoint index beyond a lap's four, another owner's racer, a kind above 3: dropped.
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 0, 9, 0, 400));
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(1, 0, 0, 0, 400));
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 0, 3, 7, 400));
    EXPECT_EQ(fn_szProgress(2), "0:2 100 200 300 -1");
    EXPECT_EQ(fn_szProgress(1), "-1:3 -1 -1 -1 -1");
}

TEST_F(NetEventTest, FinishingCrossingHandsTheCarOverAndRaceOvers)
{
    m_a_stCars[3].stDynamics.ucGear = 8;
    auto v = fn_a_ucCrossing(3, 3, 0, 1, 9000);
    v[9] = 0x21;      // result value
    v[13] = 0x00, v[14] = 0x00, v[15] = 0x6C;   // 108 km/h
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, v);
    EXPECT_EQ(g_a_stPilots.a_stPilots[3].lCheckpointTime, 0x21);
    EXPECT_EQ(g_a_stPilots.a_stPilots[3].lAverageSpeed, 108 * 65536);
    EXPECT_EQ(g_a_stJoueurs[3].ulFlags & k_ulParticipantRemote, 0u);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);
    EXPECT_EQ(m_a_stCars[3].stDynamics.ucGear, 2);
    // The other machine's player finished its race: shown with its name.
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(2, 2, 1, 2, 777));
    EXPECT_EQ(g_a_stRaceProgress[2].lFinishKey, 777);
    EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, 2);
    EXPECT_EQ(fn_iOverlayGroup(), k_iNetOverlayNews);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlayNews).rfind("P20 ", 0), 0u) << fn_szOverlay(k_iNetOverlayNews);
    // Racer 3 (handed over, still machine 20's) retires unfinished at the end.
    fn_vDeliver(20, NETMSG_EVCHECKPOINT, fn_a_ucCrossing(3, 2, 1, 3, 778));
    EXPECT_EQ(g_a_stRaceProgress[3].lFinishKey, 778);
    EXPECT_EQ(fn_p_stCurrentResult(3)->ucFinished, 3);
    EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, 2) << "a racer's end is recorded once";
}

TEST_F(NetEventTest, ParserStopsAtUnknownTypesAndRadarBounds)
{
    // A racer handed to automatic driving by its owner leaves the race here.
    auto fn_bParked = [](int i) {
        return (g_a_stJoueurs[i].ulLeftFlags & 4) != 0 && g_a_stJoueurs[i].pfnPhysicsStep == fn_vEmptyPhysicsStep;
    };
    for (int i : {2, 3}) {
        g_a_stJoueurs[i].ulLeftFlags = 0;
        g_a_stJoueurs[i].pfnPhysicsStep = nullptr;
    }
    fn_vDeliver(20, NETMSG_EVAUTOPILOT, {5, 0x42, 9, 1, 5, 0x03});
    EXPECT_TRUE(fn_bParked(2));
    EXPECT_FALSE(fn_bParked(3)) << "after an unknown type nothing is read";
    fn_vDeliver(20, NETMSG_EVAUTOPILOT, {2, 5, 3});
    EXPECT_FALSE(fn_bParked(3));
    fn_vDeliver(20, NETMSG_EVRADAR, {6, 3, 0x81, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});
    const tdstPilot& stPilot = g_a_stPilots.a_stPilots[3];
    EXPECT_EQ(stPilot.ucRadarPasses, 1);
    EXPECT_EQ(stPilot.a_lBestRadarSpeeds[1], 5);
    EXPECT_EQ(stPilot.a_lBestRadarBonuses[1], 6);
    EXPECT_EQ(g_a_stLapRecords[3].a_lRadarSpeed[1], 5) << "the racer's lap record holds the radar too";
    EXPECT_EQ(g_a_stLapRecords[3].a_lRadarBonus[1], 6);
    fn_vDeliver(20, NETMSG_EVRADAR, {6, 3, 0x83, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});   // radar 3 does not exist
    fn_vDeliver(20, NETMSG_EVRADAR, {6, 30, 0x80, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0});  // no racer 30
    fn_vDeliver(20, NETMSG_EVRADAR, {6, 3, 0x80, 0, 0, 5, 0, 0});                  // cut short
    EXPECT_EQ(stPilot.ucRadarPasses, 1);
    EXPECT_EQ(g_a_stLapRecords[3].a_lRadarSpeed[0] | g_a_stLapRecords[3].a_lRadarSpeed[2], 0);
}

}  // namespace
