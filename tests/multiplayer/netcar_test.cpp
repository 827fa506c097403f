// tests/multiplayer/netcar_test.cpp — car-state records bit by bit, their
// unpacking into samples, each remote car's ring, the delayed lookup with
// interpolation and extrapolation, latency windows and the drive-mode
// decisions.
#include <cstring>
#include <filesystem>
#include <string>
#include <memory>

#include "mpfixture.h"
#include "tempdir.h"
#include "netcar.h"
#include "frametime.h"
#include "laps.h"
#include "sector.h"
#include "carsimu.h"
#include "startintro.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racenet.h"
#include "racestart.h"
#include "startgrid.h"
#include "replay.h"
#include "car.h"
#include "carbhv.h"
#include "aidriver.h"
#include "aidrive.h"
#include "dynamics.h"
#include "routes.h"

namespace {

tdstNetCarState fn_stGoldenState()
{
    tdstNetCarState s{};
    s.lX = 0x01234567;
    s.lY = -0x00ABCDEF;
    s.lZ = 0x00054321;
    s.lSpeed = 0x00123456;
    s.lMaxSteering = 0x8000;
    s.ucGear = 5;
    s.bRouteFlag = true;
    s.bInputFlag = true;
    s.bDisplayFlag = true;
    s.lRouteNumber = 21;
    s.lSegment = 0x12;
    s.lNode = 0x345;
    return s;
}

class NetCarTest : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        fn_vSession({10, 20}, 10);
        fn_vInitCarSimu();   // the simplified simulation's settings, as at a race start
        // Four cars, all in one sector; racer 0 is the local one.
        for (int i = 0; i < 4; ++i) {
            m_a_stSaved[i] = g_a_stJoueurs[i];
            g_a_stJoueurs[i] = tdstJoueur{};
            m_a_stCars[i] = tdstCar{};
            m_a_stBehaviours[i] = tdstCarBehaviour{};
            m_a_stBehaviours[i].lMaxSteer = 0x8000;
            g_a_stJoueurs[i].p_stCar = &m_a_stCars[i];
            g_a_stJoueurs[i].p_stCarBehaviour = &m_a_stBehaviours[i];
        }
        m_p_stSavedSectors = g_a_stSectors;
        m_lSavedSectors = g_lNbSectors;
        m_stSector = tdstSector{};
        m_stSector.stMin = {-0x40000000, -0x40000000, -0x40000000};
        m_stSector.stMax = {0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF};
        g_a_stSectors = &m_stSector;
        g_lNbSectors = 1;
        // Cars 2 and 3 are simulated by machine 20.
        for (int i : {2, 3}) {
            g_a_stJoueurs[i].ulFlags = k_ulParticipantRemote;
            g_a_stJoueurs[i].uwNetCarId = 20;
        }
        for (auto& r : g_a_stNetCarRing)
            NetCar_RingReset(&r);
        g_ucNetGameState = 4;
        fn_vRaceOf(4);
        g_lLocalRacer = 0;
    }
    void TearDown() override
    {
        for (int i = 0; i < 4; ++i)
            g_a_stJoueurs[i] = m_a_stSaved[i];
        g_a_stSectors = m_p_stSavedSectors;
        g_lNbSectors = m_lSavedSectors;
        MpTest::TearDown();
    }
    // The race rules' current sample record of a car, marked unfilled
    // before a drive and read after it.
    static void fn_vUnfill(int i) { fn_p_stGetCarSample(i)->ulTime = k_ulUnfilled; }
    static bool fn_bFilled(int i) { return fn_p_stGetCarSample(i)->ulTime != k_ulUnfilled; }
    static constexpr uint32_t k_ulUnfilled = 0xFFFFFFFFu;
    tdstJoueur m_a_stSaved[4];
    tdstCar m_a_stCars[4];
    tdstCarBehaviour m_a_stBehaviours[4];
    tdstSector m_stSector;
    tdstSector* m_p_stSavedSectors = nullptr;
    int32_t m_lSavedSectors = 0;
    // A car-state message from machine 20 holding the given records.
    static void fn_vReceive(int32_t lStamp, const std::vector<uint8_t>& a_ucPayload, int32_t lReceive = 0)
    {
        tdstNetGameMessage m;
        NetMsg_Clear(&m);
        NetMsg_Build(&m, NETMSG_CARSTATE, a_ucPayload.data(), uint16_t(a_ucPayload.size()), lStamp);
        m.uwPeer = 20;
        m.lReceiveTime = lReceive ? lReceive : lStamp + 30;
        NetGame_Dispatch(&m);
    }
    static std::vector<uint8_t> fn_a_ucRecord(int iCar, const tdstNetCarState& s, bool bShort = false)
    {
        uint8_t a[20];
        int iSize = 0;
        NetCar_PackRecord(iCar, &s, a, &iSize, bShort);
        return std::vector<uint8_t>(a, a + iSize);
    }
    static tdstNetCarState fn_stAt(int32_t lX, int32_t lY, int32_t lZ = 0)
    {
        tdstNetCarState s{};
        s.lX = lX;
        s.lY = lY;
        s.lZ = lZ;
        s.lMaxSteering = 0x8000;
        return s;
    }
};

// A participant's car as the car simulation keeps it, on block 0x12 of
// shortcut route 21.
class NetCarOnRoute {
public:
    NetCarOnRoute()
    {
        for (int i = 0; i < k_iBlocks; ++i) {
            a_stBlocks[i] = tdstRouteBlock{};
            a_stBlocks[i].ucNbPoints = 0x50;
            a_stBlocks[i].p_stFirst = &a_stPoints[0];
            a_stBlocks[i].p_stLast = &a_stPoints[0x4F];
        }
        g_a_stRoutes[21] = tdstRoute{k_iBlocks, k_iBlocks, 1000, a_stBlocks, a_stPoints, 0x50};
        stCar = tdstCar{};
        stBehaviour = tdstCarBehaviour{};
        stAI = tdstAIDriver{};
        J = tdstJoueur{};
        J.p_stCar = &stCar;
        J.p_stCarBehaviour = &stBehaviour;
        J.lRouteIndex = 21;
        J.stRouteCursor = {&a_stBlocks[0x12], &a_stPoints[0x45]};
        tdstCarDynamics& D = stCar.stDynamics;
        D.stPosition = {0x01234567, -0x00ABCDEF, 0x00054321};
        D.lSpeed = 0x00123456;
        D.lHeading = 0x8000;
        D.lPitch = -0x4000;
        D.lRoll = 0x2000;
        D.ucGear = 5;
        stBehaviour.lMaxSteer = 0x8000;
        stBehaviour.lSteer = -0x2000;
        stBehaviour.ulActions = 1u << 9;
        stBehaviour.ucNitroState = 2;
        stBehaviour.ucDisplayFlags = 0x40;
        J.ulFlags = k_ulParticipantHuman;
        J.ucState = 1;
    }
    ~NetCarOnRoute()
    {
        g_a_stRoutes[21] = tdstRoute{};
        if (iSeated >= 0)
            g_a_stJoueurs[iSeated] = stSaved;
    }
    // The car becomes participant i's until the end of the test.
    void fn_vSeat(int i)
    {
        iSeated = i;
        stSaved = g_a_stJoueurs[i];
        g_a_stJoueurs[i] = J;
    }
    // What the reader is to report for that car.
    static tdstNetCarState fn_stExpected()
    {
        tdstNetCarState s{};
        s.lX = 0x01234567;
        s.lY = -0x00ABCDEF;
        s.lZ = 0x00054321;
        s.lSpeed = 0x00123456;
        s.lHeading = 0x8000;
        s.lPitch = -0x4000;
        s.lRoll = 0x2000;
        s.lSteering = -0x2000;
        s.lMaxSteering = 0x8000;
        s.ucGear = 5;
        s.bRouteFlag = s.bInputFlag = s.bNitroBurning = s.bDisplayFlag = true;
        s.lRouteNumber = 21;
        s.lSegment = 0x12;
        s.lNode = 0x45;
        return s;
    }
    static constexpr int k_iBlocks = 0x13;
    tdstRouteBlock a_stBlocks[k_iBlocks];
    tdstRoutePoint a_stPoints[0x50] = {};
    tdstCar stCar;
    tdstCarBehaviour stBehaviour;
    tdstAIDriver stAI;
    tdstJoueur J;
    int iSeated = -1;
    tdstJoueur stSaved{};
};

std::vector<uint8_t> fn_a_ucPacked(int iCar, const tdstNetCarState& s)
{
    uint8_t a[20];
    int iSize = 0;
    NetCar_PackRecord(iCar, &s, a, &iSize, false);
    return std::vector<uint8_t>(a, a + iSize);
}

TEST(NetCarPacking, LongAndShortRecordsGoldenBytes)
{
    const tdstNetCarState s = fn_stGoldenState();
    uint8_t a[20];
    int iSize = 0;
    NetCar_PackRecord(3, &s, a, &iSize, false);
    ASSERT_EQ(iSize, 20);
    const uint8_t k_a_ucLong[20] = {0x58, 0x63, 0x12, 0x45, 0x8D, 0x04, 0x50, 0xFD, 0x50, 0x01,
                                    0x90, 0x1C, 0x00, 0x00, 0x00, 0x30, 0x58, 0x16, 0x31, 0x00};
    EXPECT_EQ(0, std::memcmp(a, k_a_ucLong, 20));
    NetCar_PackRecord(3, &s, a, &iSize, true);
    ASSERT_EQ(iSize, 12);
    const uint8_t k_a_ucShort[12] = {0x5A, 0x63, 0x12, 0x45, 0x8D, 0x04, 0x50, 0xFD, 0x50, 0x01, 0x90, 0x00};
    EXPECT_EQ(0, std::memcmp(a, k_a_ucShort, 12));
    // Angles: heading, pitch and roll codes at bits 0, 10 and 19.
    tdstNetCarState t = s;
    t.lRouteNumber = 0;
    t.lHeading = 1000;
    t.lPitch = -102944;
    t.lRoll = 205887;
    NetCar_PackRecord(3, &t, a, &iSize, false);
    const uint32_t ul = uint32_t(a[12]) | uint32_t(a[13]) << 8 | uint32_t(a[14]) << 16 | uint32_t(a[15]) << 24;
    EXPECT_EQ(ul & 0x3FF, 515u);
    EXPECT_EQ((ul >> 10) & 0x1FF, 1u);
    EXPECT_EQ((ul >> 19) & 0x1FF, 511u);
    EXPECT_EQ(ul >> 28, 0u);
}

TEST(NetCarPacking, Quantisation)
{
    struct {
        int32_t lValue, lMin, lMax;
        int iBits;
        int32_t lCode;
    } k_a_stCases[] = {
        {0, -100, 100, 4, 0},              // exactly zero is code 0
        {1, -100, 100, 4, 8},              // a small value lands in a bucket
        {-101, -100, 100, 4, 1},           // below the minimum
        {101, -100, 100, 4, 15},           // above the maximum
        {100, -100, 100, 4, 15},           // the top clamps to f
        {1000, -205887, 205887, 10, 515},  // middle
        {-205887, -205887, 205887, 10, 1},
    };
    for (const auto& c : k_a_stCases)
        EXPECT_EQ(NetCar_Quantise(c.lValue, c.lMin, c.lMax, c.iBits), c.lCode) << c.lValue;
    EXPECT_EQ(NetCar_Dequantise(0, -205887, 205887, 10), 0);
    EXPECT_EQ(NetCar_Dequantise(515, -205887, 205887, 10), 942);   // the middle of the bucket
    EXPECT_EQ(NetCar_Dequantise(1, -100, 100, 4), -100 + 6);
}

TEST_F(NetCarTest, RoundTripPrecisionAndWrapping)
{
    struct {
        int32_t lX, lY, lZ;
        int32_t lWantX, lWantY, lWantZ;
    } k_a_stCases[] = {
        {0x00010040, 0x00020080, 0x00010400, 0x00010040, 0x00020080, 0x00010400},     // 1/1024 and 1/64 survive
        {-0x1FFF0000, 0x1FFF0000, -0x01FF0000, -0x1FFF0000, 0x1FFF0000, -0x01FF0000}, // near +-8192 and +-512
        {0x20000000, -0x20010000, 0x02000000, -0x20000000, 0x1FFF0000, -0x02000000},  // beyond: they wrap
        {0x0001003F, 0, 0x0000003F, 0x00010000, 0, 0},                                 // below resolution: cut
    };
    int32_t lStamp = 1000;
    for (const auto& c : k_a_stCases) {
        fn_vReceive(lStamp, fn_a_ucRecord(3, fn_stAt(c.lX, c.lY, c.lZ)));
        const tdstNetCarSample* s = NetCar_GetLatestSample(3);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->lX, c.lWantX) << std::hex << c.lX;
        EXPECT_EQ(s->lY, c.lWantY) << std::hex << c.lY;
        EXPECT_EQ(s->lZ, c.lWantZ) << std::hex << c.lZ;
        lStamp += 50;
    }
    // The short form keeps 1/4 unit in the ground plane.
    fn_vReceive(lStamp, fn_a_ucRecord(3, fn_stAt(0x00054000 + 0x3FFF, 0x00018000), true));
    EXPECT_EQ(NetCar_GetLatestSample(3)->lX, 0x00054000);
    EXPECT_EQ(NetCar_GetLatestSample(3)->lY, 0x00018000);
}

TEST_F(NetCarTest, FieldsOfTheUnpackedSample)
{
    auto stRoad = std::make_unique<NetCarOnRoute>();   // route 21: 0x13 segments of 0x50 nodes, all at the origin
    // Main trajectory 0: three segments of ten nodes; node 0x45 of route 21 is linked to its point 25.
    struct MainRoute {
        tdstRoutePoint a_stPoints[30] = {};
        tdstRouteBlock a_stBlocks[3] = {};
        MainRoute()
        {
            for (int b = 0; b < 3; ++b) {
                a_stBlocks[b] = tdstRouteBlock{};
                a_stBlocks[b].ucNbPoints = 10;
                a_stBlocks[b].p_stFirst = &a_stPoints[10 * b];
                a_stBlocks[b].p_stLast = &a_stPoints[10 * b + 9];
            }
            g_a_stRoutes[0] = tdstRoute{3, 3, 30, a_stBlocks, a_stPoints, 30};
            fn_vBuildRouteFirstPoints();
        }
        ~MainRoute()
        {
            g_a_stRoutes[0] = tdstRoute{};
            fn_vBuildRouteFirstPoints();
        }
    } stMain;
    stRoad->a_stPoints[0x45].uwLink = 25;
    tdstNetCarState s = fn_stGoldenState();
    s.lNode = 0x45;
    fn_vReceive(2000, fn_a_ucRecord(3, s), 2040);
    const tdstNetCarSample* p = NetCar_GetLatestSample(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->lSenderTime, 2000);
    EXPECT_EQ(p->lReceiveTime, 2040);
    EXPECT_EQ(p->lDisplayTime, 2000);
    EXPECT_EQ(p->ucGear, 5);
    EXPECT_EQ(p->ucRouteFlag, 1);
    EXPECT_EQ(p->ucRouteNumber, 21);
    EXPECT_EQ(p->stRouteCursor.lSegment, 0x12);
    EXPECT_EQ(p->stRouteCursor.lNode, 0x45);
    EXPECT_EQ(p->stMainCursor.lSegment, 2);
    EXPECT_EQ(p->stMainCursor.lNode, 5);
    EXPECT_EQ(p->lSteering, 0);          // zero steering travels as code 0
    EXPECT_EQ(p->lInputFlag, 1);
    EXPECT_EQ(p->lDisplayFlag, 1);
    EXPECT_EQ(p->lNitro, 0);
    EXPECT_EQ(p->lSpeed, 5681 * 210);
    EXPECT_EQ(p->a_lHeadingVector[0], 65536);
    // The clock sample goes to the sender's player index, not the car index.
    EXPECT_EQ(g_a_stNetClock[1].lFirstCount, 1);
    EXPECT_EQ(g_a_stNetClock[1].lFirstDelay, 40);
    EXPECT_EQ(g_a_stNetCarControl[3].iSenderPlayer, 1);
    EXPECT_EQ(g_a_stNetCarControl[3].lSampleAge, 1000);
    // Node bits 8-10 travel in byte 1: 0x145 and 0x345 name no node of the segment (0x45 would), so the
    // route point nearest to the sample is taken, as for a segment beyond the route.
    int32_t lStamp = 2100;
    for (auto [lSegment, lNode] : {std::pair{0x12, 0x145}, std::pair{0x12, 0x345}, std::pair{0x13, 0x45}}) {
        s.lSegment = lSegment;
        s.lNode = lNode;
        fn_vReceive(lStamp += 100, fn_a_ucRecord(3, s));
        EXPECT_EQ(NetCar_GetLatestSample(3)->stRouteCursor.lSegment, 0) << std::hex << lSegment << " " << lNode;
        EXPECT_EQ(NetCar_GetLatestSample(3)->stRouteCursor.lNode, 0) << std::hex << lSegment << " " << lNode;
    }
}

TEST_F(NetCarTest, TimesVelocityAndShortFormSpeed)
{
    fn_vReceive(1000, fn_a_ucRecord(3, fn_stAt(0, 0)));
    // The same time stamp again: shown 10 ms after the first.
    fn_vReceive(1000, fn_a_ucRecord(3, fn_stAt(0x10000, 0)));
    EXPECT_EQ(NetCar_GetLatestSample(3)->lDisplayTime, 1010);
    EXPECT_EQ(NetCar_GetLatestSample(3)->a_lVelocity[0], 100 * 0x10000);
    // Short form: speed from the distance since the newest; a zero time keeps its speed.
    const int32_t lSpeedBefore = NetCar_GetLatestSample(3)->lSpeed;
    fn_vReceive(1000, fn_a_ucRecord(3, fn_stAt(0x20000, 0), true));
    EXPECT_EQ(NetCar_GetLatestSample(3)->lSpeed, lSpeedBefore);
    fn_vReceive(1500, fn_a_ucRecord(3, fn_stAt(0x70000, 0), true));
    EXPECT_EQ(NetCar_GetLatestSample(3)->lSpeed, 10 * 0x10000);   // 5 units in 0.5 s
    // A time stamp older than the newest sample is dropped.
    const int32_t lCount = g_a_stNetCarRing[3].lPushCount;
    fn_vReceive(1400, fn_a_ucRecord(3, fn_stAt(0, 0)));
    EXPECT_EQ(g_a_stNetCarRing[3].lPushCount, lCount);
}

TEST_F(NetCarTest, MessagesStopAtShortTailsFinishedRacersAndBadIndices)
{
    auto fn_a_ucJoin = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Nine bytes left after a record: stop without error.
    fn_vReceive(1000, fn_a_ucJoin(fn_a_ucRecord(2, fn_stAt(0, 0)), std::vector<uint8_t>(9, 0x03)));
    EXPECT_EQ(g_a_stNetCarRing[2].lPushCount, 1);
    EXPECT_EQ(g_a_stNetCarRing[3].lPushCount, 0);
    // A long record cut after 15 bytes is not read.
    auto a = fn_a_ucRecord(3, fn_stAt(0, 0));
    a.resize(15);
    fn_vReceive(1100, fn_a_ucJoin(fn_a_ucRecord(2, fn_stAt(0, 0)), a));
    EXPECT_EQ(g_a_stNetCarRing[2].lPushCount, 2);
    EXPECT_EQ(g_a_stNetCarRing[3].lPushCount, 0);
    // A finished racer's record stops the message.
    fn_vSetProgress(2, 5, 0, 0x10000 * 90, true);
    fn_vReceive(1200, fn_a_ucJoin(fn_a_ucRecord(2, fn_stAt(0, 0)), fn_a_ucRecord(3, fn_stAt(0, 0))));
    EXPECT_EQ(g_a_stNetCarRing[2].lPushCount, 2);
    EXPECT_EQ(g_a_stNetCarRing[3].lPushCount, 0);
    // A car index beyond the racers (or the arrays) is dropped.
    fn_vReceive(1300, fn_a_ucRecord(4, fn_stAt(0, 0)));
    fn_vReceive(1300, fn_a_ucRecord(31, fn_stAt(0, 0)));
    EXPECT_EQ(g_a_stNetCarRing[4].lPushCount, 0);
    // A racer whose player left is dropped too.
    g_a_stJoueurs[3].ulLeftRace = 256;
    fn_vReceive(1400, fn_a_ucRecord(3, fn_stAt(0, 0)));
    EXPECT_EQ(g_a_stNetCarRing[3].lPushCount, 0);
}

TEST(NetCarReading, TheCarSimulationsStateIsWhatIsPacked)
{
    auto stRoad = std::make_unique<NetCarOnRoute>();
    tdstNetCarState s;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_EQ(fn_a_ucPacked(1, s), fn_a_ucPacked(1, NetCarOnRoute::fn_stExpected()));
    EXPECT_EQ(s.lSteering, -0x2000);
    EXPECT_EQ(s.lMaxSteering, 0x8000);
    EXPECT_FALSE(s.bSpeedNegative);
    // Flag by flag: input bit 4 counts as bit 9 does; nitro other than burning, other display bits, a human
    // without its race-state marker, a reversing car.
    stRoad->stBehaviour.ulActions = 1u << 4;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_TRUE(s.bInputFlag);
    stRoad->stBehaviour.ulActions = 1u << 5;
    stRoad->stBehaviour.ucNitroState = 3;
    stRoad->stBehaviour.ucDisplayFlags = 0xBF;
    stRoad->J.ucState = 0;
    stRoad->stCar.stDynamics.lSpeed = -0x10000;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_FALSE(s.bInputFlag);
    EXPECT_FALSE(s.bNitroBurning);
    EXPECT_FALSE(s.bDisplayFlag);
    EXPECT_FALSE(s.bRouteFlag);
    EXPECT_TRUE(s.bSpeedNegative);
    // A computer car: the flag says its driver aims at the route point just behind its cursor, also across
    // the start of a block.
    stRoad->J.ulFlags = k_ulParticipantAI;
    stRoad->J.p_stAIDriver = &stRoad->stAI;
    stRoad->a_stPoints[0x44].stPosition = {0x50000, 0x60000, 0};
    stRoad->stAI.stTarget = {0x50000, 0x60000, 0};
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_TRUE(s.bRouteFlag);
    stRoad->stAI.stTarget.x += 1;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_FALSE(s.bRouteFlag);
    stRoad->a_stBlocks[0x12].p_stPrevious = &stRoad->a_stBlocks[0x11];
    stRoad->J.stRouteCursor.p_stPoint = &stRoad->a_stPoints[0];
    stRoad->stAI.stTarget = stRoad->a_stPoints[0x4F].stPosition = {7, 8, 9};
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_TRUE(s.bRouteFlag);
    // A cursor outside its route's blocks gives segment and node 0; no car, an empty state.
    stRoad->J.lRouteIndex = 3;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_EQ(s.lSegment, 0);
    EXPECT_EQ(s.lNode, 0);
    stRoad->J.p_stCar = nullptr;
    NetCar_ReadCarState(&stRoad->J, &s);
    EXPECT_EQ(fn_a_ucPacked(1, s), fn_a_ucPacked(1, tdstNetCarState{}));
}

TEST_F(NetCarTest, SendingPacksEveryCarSimulatedHere)
{
    auto stRoad = std::make_unique<NetCarOnRoute>();
    stRoad->fn_vSeat(0);
    g_bNetSlotsAssigned = true;
    g_a_lNetTiming[NETTIME_CARSTATE_PERIOD] = 50;
    g_a_lNetTiming[NETTIME_CARSTATE_LAST] = int32_t(FakeNet::ulNow);
    g_ucStartIntroPhase = 3;
    g_lRaceClock = 0x18000;   // 1.5 s
    g_a_stJoueurs[1].ulLeftRace = 256;   // handed over: not sent
    NetGame_SendCarStatesTask(0);
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_CARSTATE).empty());   // the period has not passed
    FakeNet::ulNow += 51;
    NetGame_SendCarStatesTask(0);
    const auto v = fn_a_stSentWithId(NETMSG_CARSTATE);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].ucReplaceable, 1);
    ASSERT_EQ(v[0].a_ucWire.size(), 5u + 20u);   // car 0 only
    EXPECT_EQ(v[0].a_ucWire[0] | v[0].a_ucWire[1] << 8, 1500);
    EXPECT_EQ(v[0].a_ucWire[5 + 1] & 0x1F, 0);
    EXPECT_EQ(std::vector<uint8_t>(v[0].a_ucWire.begin() + 5, v[0].a_ucWire.end()),
              fn_a_ucPacked(0, NetCarOnRoute::fn_stExpected()))
        << "car 0 as the car simulation has it";
    EXPECT_EQ(g_a_lNetTiming[NETTIME_CARSTATE_LAST], int32_t(FakeNet::ulNow));
    // A finished racer is driven by every receiver itself: not sent, and an empty message not at all.
    fn_vSetProgress(0, 5, 0, 0x10000 * 90, true);
    FakeNet::ulNow += 100;
    NetGame_SendCarStatesTask(0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_CARSTATE).size(), 1u);
    fn_vSetProgress(0, 4, 3, 0x10000 * 80, false);
    // Before the start sequence passed its network wait nothing goes out.
    g_ucStartIntroPhase = 2;
    FakeNet::ulNow += 100;
    NetGame_SendCarStatesTask(0);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_CARSTATE).size(), 1u);
}

// ---------------------------------------------------------------- ring and lookup

tdstNetCarSample fn_stSample(int32_t lTime, int32_t lX)
{
    tdstNetCarSample s{};
    s.lSenderTime = s.lDisplayTime = lTime;
    s.lX = lX;
    return s;
}

TEST(NetCarRing, TwentyOnepushesKeepTwentyAndLookups)
{
    tdstNetCarRing r;
    NetCar_RingReset(&r);
    EXPECT_EQ(r.ucMarker, 255);
    int32_t lDiff = 7;
    const tdstNetCarSample *a, *b;
    EXPECT_EQ(NetCar_RingFind(&r, 100, &lDiff, &a, &b), 0);
    EXPECT_TRUE(!a && !b && lDiff == 0);
    for (int i = 1; i <= 21; ++i) {
        const tdstNetCarSample s = fn_stSample(i * 10, i * 0x10000);
        NetCar_RingPush(&r, &s);
    }
    EXPECT_EQ(NetCar_RingCount(&r), 20);
    EXPECT_EQ(r.lPushCount, 21);
    EXPECT_EQ(r.a_stSamples[r.ucOldest].lDisplayTime, 20);   // the first one is gone
    const tdstNetCarSample *p_stPrev, *p_stNewest;
    NetCar_GetLatestSamples(&r, &p_stPrev, &p_stNewest);
    EXPECT_EQ(p_stNewest->lDisplayTime, 210);
    EXPECT_EQ(p_stPrev->lDisplayTime, 200);
    struct {
        int32_t lTime;
        int iResult;
        int32_t lDiff, lOlder, lNewer;
    } k_a_stFinds[] = {
        {105, 1, 0, 100, 110},     // between two samples
        {110, 1, 0, 110, 120},     // on a sample: the pair it starts
        {210, 1, 0, 200, 210},
        {260, 0, 50, 200, 210},    // past the newest
        {5, 0, -15, 20, 30},       // before the oldest
    };
    for (const auto& f : k_a_stFinds) {
        EXPECT_EQ(NetCar_RingFind(&r, f.lTime, &lDiff, &a, &b), f.iResult) << f.lTime;
        ASSERT_TRUE(a && b) << f.lTime;
        EXPECT_EQ(lDiff, f.lDiff) << f.lTime;
        EXPECT_EQ(a->lDisplayTime, f.lOlder) << f.lTime;
        EXPECT_EQ(b->lDisplayTime, f.lNewer) << f.lTime;
    }
    // One sample: the older after it, the newer before it.
    NetCar_RingReset(&r);
    const tdstNetCarSample s = fn_stSample(100, 0);
    NetCar_RingPush(&r, &s);
    NetCar_GetLatestSamples(&r, &p_stPrev, &p_stNewest);
    EXPECT_TRUE(p_stNewest && !p_stPrev);
    EXPECT_EQ(NetCar_RingFind(&r, 130, &lDiff, &a, &b), 0);
    EXPECT_TRUE(a && !b && lDiff == 30);
    EXPECT_EQ(NetCar_RingFind(&r, 80, &lDiff, &a, &b), 0);
    EXPECT_TRUE(!a && b);
}

TEST_F(NetCarTest, InterpolationExtrapolationAndTheLimit)
{
    const tdstNetCarSample s1 = fn_stSample(1000, 0), s2 = fn_stSample(1100, 0x100000);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s1);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s2);
    g_a_stNetCarControl[3].lDisplayDelay = 0;
    g_a_stNetCarControl[3].lCoherenceDelay = 0;
    struct {
        int32_t lTime;
        bool bDriven;
        int32_t lX;
    } k_a_stCases[] = {
        {1050, true, 0x80000},      // between: halfway
        {1600, true, 0x600000},     // 500 ms past the newest: extrapolated along the motion
        {2100, true, 0xB00000},     // 1000 ms past: the last extrapolated frame
        {2600, false, 0},           // 1500 ms past: the car stays where it is
    };
    for (const auto& c : k_a_stCases) {
        fn_vUnfill(3);
        NetCar_DriveFromSamples(3, c.lTime);
        EXPECT_EQ(fn_bFilled(3), c.bDriven) << c.lTime;
        if (c.bDriven) {
            EXPECT_EQ(fn_p_stGetCarSample(3)->a_lPosition[0], c.lX) << c.lTime;
        }
    }
}

TEST_F(NetCarTest, LatencyWindowsAndTheCoherenceDelay)
{
    g_stCarSimuParams.lCoherenceAdjustLimit = 50;
    const tdstNetCarSample s = fn_stSample(1000, 0);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s);
    g_a_stNetCarControl[3].bInitialised = true;
    // Lags 0..99 ms in the first window: the target takes their maximum.
    for (int i = 0; i < 100; ++i)
        NetCar_UpdateLatency(3, 1000 + i, false);
    EXPECT_EQ(g_a_stNetCarControl[3].lTargetDelay, 99);
    EXPECT_EQ(g_a_stNetCarControl[3].lDisplayDelay, 3);   // one ms per frame, from 2
    // Later windows blend: 0.75 x target + 0.25 x max.
    for (int i = 0; i < 100; ++i)
        NetCar_UpdateLatency(3, 1000 + 199, false);
    EXPECT_EQ(g_a_stNetCarControl[3].lTargetDelay, (99 * 3 + 199) / 4);
    EXPECT_EQ(g_a_stNetCarControl[3].lCoherenceDelay, 2);
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 100; ++i)
            NetCar_UpdateLatency(3, 1000 + 199, true);
    // At the fifth window the coherence delay takes the target, limited.
    EXPECT_EQ(g_lNetLatencyWindows, 5);
    EXPECT_EQ(g_a_stNetCarControl[3].lCoherenceDelay, 50);
    EXPECT_EQ(g_a_stNetCarControl[3].lDisplayDelay, g_a_stNetCarControl[3].lTargetDelay);
}

TEST_F(NetCarTest, InitialDriveModeByTypeOfSimuAndTheLanRule)
{
    struct {
        int32_t lType;
        eNetSetupKind eKind;
        int32_t lForce;
        uint8_t ucMode;
        bool bAuto;
        int32_t lControl;
    } k_a_stCases[] = {
        {1, eNetSetupKind::Udp, 0, 2, false, 2},
        {2, eNetSetupKind::Udp, 0, 3, false, 4},
        {3, eNetSetupKind::Udp, 0, 2, true, 2},
        {3, eNetSetupKind::Ipx, 0, 2, false, 2},   // a LAN never switches by itself
        {3, eNetSetupKind::Ipx, 1, 2, true, 2},    // unless forced
    };
    NetSetup_Create();
    // The race start reads the settings file of the simplified simulation.
    TempDir stDir{"netcar-simuparam"};
    const std::filesystem::path stOld = std::filesystem::current_path();
    std::filesystem::current_path(stDir.path());
    for (const auto& c : k_a_stCases) {
        NetSetup_Get()->eKind = c.eKind;
        stDir.write("simuparam.ini", "[CARSIMU]\nTypeOfSimu=" + std::to_string(c.lType) +
                                         "\nForceDynamicDecision=" + std::to_string(c.lForce) + "\n");
        NetCar_ResetAll();
        EXPECT_EQ(NetCar_DriveMode(3), c.ucMode) << c.lType;
        EXPECT_EQ((g_a_stNetCarMode[3].ucFlags & k_ucModeAuto) != 0, c.bAuto) << c.lType;
        EXPECT_EQ(g_a_stJoueurs[3].eControlMode, c.lControl) << c.lType;
        EXPECT_EQ(g_a_stJoueurs[0].eControlMode, CONTROL_MODE_LOCAL) << "a local car keeps its control";
    }
    // Remote human cars are made ready for the network (a human's tyre
    // model, automatic gearbox); computer cars not.
    g_a_stJoueurs[2].ulFlags = k_ulParticipantHuman | k_ulParticipantRemote;
    m_a_stCars[2].stDynamics.lHeading = 102944;   // facing +y
    NetCar_ResetAll();
    EXPECT_EQ(m_a_stCars[2].stDynamics.ucTyreModelFlags, 7);
    EXPECT_EQ(m_a_stCars[2].stDynamics.ucGearboxKind, 4);
    EXPECT_EQ(m_a_stCars[3].stDynamics.ucTyreModelFlags, 0);
    EXPECT_EQ(m_a_stCars[3].stDynamics.ucGearboxKind, 0);
    EXPECT_EQ(g_a_stNetCarControl[2].a_lForward[0], 0);
    EXPECT_EQ(g_a_stNetCarControl[2].a_lForward[1], 65535);
    std::filesystem::current_path(stOld);
}

TEST_F(NetCarTest, DriveModeChoiceWithInjectedTolerances)
{
    tdstCarSimuParams& p = g_stCarSimuParams;
    p.lPlaqToMecaMsgPeriodTolerance = 100;
    p.lMecaToPlaqMsgPeriodTolerance = 100;
    p.lPlaq2MecaExtrapolTolerance = 1000000;
    p.lMecaToPlaqStabCounter = 0x8000;
    p.lDistanceTest = 0x20000;
    p.lDotProdTest = 0xC000;
    g_a_stNetCarMode[3].ucFlags = k_ucModeAuto;
    NetCar_SetDriveSamples(3);
    g_ucStartIntroPhase = 4;
    // Samples every 200 ms: slower than the tolerance, so the car goes to the simplified simulation.
    for (int i = 0; i <= 32; ++i)
        NetCar_NoteInterval(3, 1000 + 200 * i);
    EXPECT_EQ(NetCar_AverageInterval(3), 200);
    NetCar_ChooseDriveMode(3, 8000, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);
    EXPECT_EQ(g_a_stJoueurs[3].eControlMode, CONTROL_MODE_SIMPLIFIED);
    // Its own dynamics run it, steered by the opponents' driver.
    EXPECT_EQ(g_a_stJoueurs[3].pfnPhysicsStep, fn_vCarPhysicsCallback);
    EXPECT_EQ(g_a_stJoueurs[3].pfnPreStep, fn_vAIDriverStep);
    // Regular samples every 50 ms along the car's way bring it back once stable long enough.
    for (int i = 0; i <= 32; ++i)
        NetCar_NoteInterval(3, 9000 + 50 * i);
    for (int i = 0; i < 5; ++i) {
        tdstNetCarSample s = fn_stSample(10000 + 50 * i, 0x8000 * i);
        s.a_lHeadingVector[0] = 0x10000;
        NetCar_RingPush(&g_a_stNetCarRing[3], &s);
    }
    g_a_stNetCarControl[3].lSampleAge = 0x100;
    NetCar_ChooseDriveMode(3, 10300, 0x6000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);   // not yet stable
    NetCar_ChooseDriveMode(3, 10300, 0x6000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSamples);
    // Continued from the sample it met, without a jump.
    EXPECT_EQ(g_a_stNetCarControl[3].lDisplayDelay, 10300 - 10200);
    // Without automatic switching nothing changes.
    g_a_stNetCarMode[3].ucFlags &= uint8_t(~k_ucModeAuto);
    for (int i = 0; i <= 32; ++i)
        NetCar_NoteInterval(3, 20000 + 500 * i);
    NetCar_ChooseDriveMode(3, 40000, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSamples);
}

TEST_F(NetCarTest, CoherentSamplesAndTheRingPhysicsStep)
{
    g_a_stNetCarMode[3].ucFlags = k_ucModeAuto;
    NetCar_SetDriveSimplified(3);
    tdstNetCarSample s1 = fn_stSample(1000, 0), s2 = fn_stSample(1050, 0x10000);
    s2.a_lDisplacement[0] = 0x10000;
    s2.a_lHeadingVector[0] = 0x10000;
    s2.stRouteCursor = {4, 9};
    s2.ucRouteNumber = 21;
    auto stRoad = std::make_unique<NetCarOnRoute>();
    stRoad->fn_vSeat(3);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s1);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s2);
    // Where the car is (the sample's route point, in the local car's
    // sector), the newest sample takes it back to sample driving at once,
    // from that sample alone.
    g_a_stJoueurs[3].stRouteCursor = {&stRoad->a_stBlocks[4], &stRoad->a_stPoints[9]};
    NetCar_ChooseDriveMode(3, 1100, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSamples);
    EXPECT_NE(g_a_stNetCarMode[3].ucFlags & k_ucModeCoherent, 0);
    fn_vSetProgress(3, 0, 0, 900, false);   // a lap ahead of the others, last on the road
    NetCar_DriveFromSamples(3, 5000);
    EXPECT_EQ(fn_p_stGetCarSample(3)->a_lPosition[0], 0x10000);
    ASSERT_TRUE(g_a_stJoueurs[3].pfnPhysicsStep) << "sample driving's physics step";
    EXPECT_EQ(g_a_stJoueurs[3].pfnPreStep, nullptr);
    g_a_stJoueurs[3].pfnPhysicsStep(&g_a_stJoueurs[3], g_lFrameDelta);
    EXPECT_EQ(g_a_stJoueurs[3].p_stCar->stDynamics.stPosition.x, 0x10000);
    EXPECT_EQ(g_a_stJoueurs[3].stRouteCursor.p_stBlock, &stRoad->a_stBlocks[4]) << "the car's route cursor is the sample's";
    EXPECT_EQ(g_a_stJoueurs[3].stRouteCursor.p_stPoint, &stRoad->a_stPoints[9]);
    EXPECT_EQ(g_a_stJoueurs[3].lRouteIndex, 21);
    EXPECT_EQ(g_a_stRaceProgress[3].lOnRoadPosition, 0) << "moving along its heading: up the order, past the cars a lap behind";
    // Late samples that still agree with the car keep it on them.
    g_a_stNetCarMode[3].ucFlags = uint8_t(k_ucModeAuto | (k_ucDriveSamples << 1));
    g_ucStartIntroPhase = 4;
    NetCar_ChooseDriveMode(3, 9000, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSamples);
    // Off the car's route point: not where the car is.
    g_a_stJoueurs[3].stRouteCursor = {&stRoad->a_stBlocks[0x12], &stRoad->a_stPoints[0x45]};
    NetCar_ChooseDriveMode(3, 9000, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);
    // The ring keeps 40 to 230 ms: five of the diagnostic's ten times lie between two samples.
    EXPECT_EQ(NetCar_RingSelfCheck(), 5);
}

TEST_F(NetCarTest, EndOfRaceCorrection)
{
    g_lLocalRacer = 0;
    NetCar_SetDriveSimplified(3);
    g_a_stNetCarMode[3].ucFlags &= uint8_t(~k_ucModeAuto);
    tdstNetCarSample s = fn_stSample(1000, 0);
    s.stRouteCursor.lNode = 40;
    NetCar_RingPush(&g_a_stNetCarRing[3], &s);
    // The cars' route cursors on one segment of 100 nodes: the remote car at node 60.
    static tdstRoutePoint s_a_stPoints[100];
    static tdstRouteBlock s_stBlock;
    s_stBlock.ucNbPoints = 100;
    s_stBlock.p_stFirst = &s_a_stPoints[0];
    s_stBlock.p_stLast = &s_a_stPoints[99];
    const tdstJoueur a_stSaved[2] = {g_a_stJoueurs[0], g_a_stJoueurs[3]};
    g_a_stJoueurs[3].stRouteCursor = {&s_stBlock, &s_a_stPoints[60]};
    g_lRaceLaps = 3;
    struct {
        int32_t lCorrection;
        bool bLastLap;
        int32_t lLocalNode;
        uint8_t ucMode;
    } k_a_stCases[] = {
        {0, true, 50, k_ucDriveSimplified},     // switched off
        {100, false, 50, k_ucDriveSimplified},  // not the last lap yet
        {45, true, 50, k_ucDriveSimplified},    // the local car past the zone
        {100, true, 30, k_ucDriveSimplified},   // behind the newest sample
        {100, true, 50, k_ucDriveSamples},      // behind the car, ahead of its sample: corrected
    };
    for (const auto& c : k_a_stCases) {
        NetCar_SetDriveSimplified(3);
        g_stCarSimuParams.lEndOfRaceCorrection = c.lCorrection;
        fn_vSetProgress(0, c.bLastLap ? 2 : 1, 1, 0x10000 * 60, false);
        g_a_stJoueurs[0].stRouteCursor = {&s_stBlock, &s_a_stPoints[c.lLocalNode]};
        NetCar_ChooseDriveMode(3, 1100, 0x1000);
        EXPECT_EQ(NetCar_DriveMode(3), c.ucMode) << c.lCorrection << " " << c.lLocalNode;
    }
    EXPECT_NE(g_a_stNetCarMode[3].ucFlags & k_ucModeAuto, 0) << "the correction turns switching on";
    // A local racer that finished is no longer on its last lap.
    NetCar_SetDriveSimplified(3);
    g_a_stNetCarMode[3].ucFlags &= uint8_t(~k_ucModeAuto);
    fn_vSetProgress(0, 3, 0, 0x10000 * 90, true);
    NetCar_ChooseDriveMode(3, 1100, 0x1000);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);
    g_a_stJoueurs[0] = a_stSaved[0];
    g_a_stJoueurs[3] = a_stSaved[1];
}

TEST_F(NetCarTest, CanSwitchToSamplesOnCraftedPaths)
{
    g_stCarSimuParams.lDistanceTest = 0x20000;
    g_stCarSimuParams.lDotProdTest = 0xC000;
    g_stCarSimuParams.lTakeDirToTargetLoose = 0x30000;
    m_a_stCars[3].stDynamics.stPosition.x = 0x100000;   // the car at x = 16, facing +x
    auto fn_vPath = [](std::initializer_list<std::pair<int32_t, int32_t>> a) {
        NetCar_RingReset(&g_a_stNetCarRing[3]);
        int32_t t = 1000;
        for (auto [lX, lCos] : a) {
            tdstNetCarSample s = fn_stSample(t, lX);
            s.a_lHeadingVector[0] = lCos;
            NetCar_RingPush(&g_a_stNetCarRing[3], &s);
            t += 50;
        }
    };
    // The newest far behind the car: refused.
    fn_vPath({{0x80000, 0x10000}, {0x40000, 0x10000}});
    EXPECT_FALSE(NetCar_CanSwitchToSamples(3, 2000));
    // A sample ahead and close, heading the same way: accepted.
    fn_vPath({{0xF0000, 0x10000}, {0x110000, 0x10000}});
    EXPECT_TRUE(NetCar_CanSwitchToSamples(3, 2000));
    EXPECT_EQ(g_a_stNetCarControl[3].lDisplayDelay, 2000 - 1050);
    // Close but heading the other way, and nothing else: refused.
    fn_vPath({{0x110000, -0x10000}});
    EXPECT_FALSE(NetCar_CanSwitchToSamples(3, 2000));
}

TEST_F(NetCarTest, RemoteControlModeCheat)
{
    g_bNetOpen = true;
    EXPECT_EQ(NetCar_SetRemoteControlMode(0), 0);
    EXPECT_EQ(NetCar_SetRemoteControlMode(5), 0);
    EXPECT_EQ(NetCar_SetRemoteControlMode(2), 1);
    EXPECT_EQ(NetCar_DriveMode(2), k_ucDriveSimplified);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSimplified);
    EXPECT_EQ(g_a_stNetCarMode[3].ucFlags & k_ucModeAuto, 0);
    EXPECT_EQ(NetCar_SetRemoteControlMode(3), 1);
    EXPECT_NE(g_a_stNetCarMode[3].ucFlags & k_ucModeAuto, 0);
    EXPECT_EQ(NetCar_SetRemoteControlMode(4), 1);
    EXPECT_EQ(NetCar_DriveMode(3), k_ucDriveSamples);
    EXPECT_NE(g_a_stNetCarMode[3].ucFlags & k_ucModeAuto, 0);   // switching unchanged
    EXPECT_EQ(NetCar_SetRemoteControlMode(1), 1);
    EXPECT_EQ(g_a_stNetCarMode[3].ucFlags & k_ucModeAuto, 0);
    EXPECT_EQ(NetCar_DriveMode(0), 0) << "not remote: never touched";
    EXPECT_EQ(g_a_stJoueurs[0].eControlMode, CONTROL_MODE_LOCAL);
    g_bNetOpen = false;
    EXPECT_EQ(NetCar_SetRemoteControlMode(2), 0);
}

TEST_F(NetCarTest, UpdateRemoteCarsDrivesOnlyAfterTheIntro)
{
    const tdstNetCarSample s1 = fn_stSample(0, 0), s2 = fn_stSample(100, 0x10000);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s1);
    NetCar_RingPush(&g_a_stNetCarRing[3], &s2);
    g_ucStartIntroPhase = 2;
    g_lRaceClock = 0x1999;   // 100 ms
    fn_vUnfill(0);
    fn_vUnfill(3);
    NetCar_UpdateRemoteCars();
    EXPECT_FALSE(fn_bFilled(3));
    g_ucStartIntroPhase = 4;
    NetCar_UpdateRemoteCars();
    EXPECT_TRUE(fn_bFilled(3));
    EXPECT_FALSE(fn_bFilled(0));
    // The sample age grows by the frame time.
    EXPECT_EQ(g_a_stNetCarControl[3].lSampleAge, 1000 + g_lFrameDelta);
    // In the simplified simulation the newest sample becomes its target.
    NetCar_SetDriveSimplified(3);
    NetCar_UpdateRemoteCars();
    // The race's record of the car holds what it was handed.
    const tdstRaceNetRemoteCar& stSeen = g_stRaceNetIn.a_stCar[3];
    ASSERT_TRUE(stSeen.bHasSample);
    EXPECT_EQ(stSeen.stLatest.stPosition.x, 0x10000);
    EXPECT_EQ(stSeen.stLatest.lSendTime, s2.lSenderTime);
    EXPECT_EQ(stSeen.lLatency, g_a_stNetCarControl[3].lDisplayDelay);
    EXPECT_FALSE(stSeen.bPlaquedTransition);
}

TEST_F(NetCarTest, SampleDrivingPutsTheCarOnItsSampleThroughTheReplayControl)
{
    // The sample car 3 is driven to becomes its sample record, and its
    // physics step stands the car on it.
    tdstCar* p_stCar = &m_a_stCars[3];
    NetCar_SetDriveSamples(3);
    tdstNetCarSample s1 = fn_stSample(0, 0), s2 = fn_stSample(100, 0x10000);
    for (tdstNetCarSample* s : {&s1, &s2}) {
        s->lY = 0x50000;
        s->lZ = 0x20000;
        s->lHeading = 0x4000;
        s->lSteering = 0x1000;
        s->ucGear = 3;
        s->a_lHeadingVector[0] = 0x10000;
        s->a_lVelocity[0] = 0xA0000;
        NetCar_RingPush(&g_a_stNetCarRing[3], s);
    }
    g_ucStartIntroPhase = 4;
    g_lRaceClock = 0x1999;
    fn_vUnfill(3);
    NetCar_UpdateRemoteCars();
    ASSERT_TRUE(fn_bFilled(3));
    ASSERT_TRUE(g_a_stJoueurs[3].pfnPhysicsStep);
    g_a_stJoueurs[3].pfnPhysicsStep(&g_a_stJoueurs[3], g_lFrameDelta);
    const tdstCarSample& r = *fn_p_stGetCarSample(3);
    EXPECT_GT(r.a_lPosition[0], 0) << "between its two samples";
    EXPECT_LE(r.a_lPosition[0], 0x10000);
    EXPECT_EQ(r.a_lVelocity[0], 0xA0000);
    EXPECT_EQ(r.ucFlags & 15, 3);
    const tdstCarDynamics& D = p_stCar->stDynamics;
    EXPECT_EQ(D.stPosition.x, r.a_lPosition[0]);
    EXPECT_EQ(D.stPosition.y, 0x50000);
    EXPECT_GT(D.stPosition.z, 0x20000) << "placed a little above its sample";
    EXPECT_EQ(D.lHeading, 0x4000);
    EXPECT_EQ(D.stVelocity[0], 0xA0000);
    EXPECT_EQ(D.a_stWheel[0].lSteerAngle, 0x1000);
    EXPECT_GT(D.lSpeed, 0);
    // A car without its car record is not touched (and nothing breaks).
    g_a_stJoueurs[2].p_stCar = nullptr;
    NetCar_SetDriveSamples(2);
    g_lRaceClock = 0x3333;
    NetCar_RingPush(&g_a_stNetCarRing[2], &s1);
    NetCar_RingPush(&g_a_stNetCarRing[2], &s2);
    NetCar_UpdateRemoteCars();
    g_a_stJoueurs[2].pfnPhysicsStep(&g_a_stJoueurs[2], g_lFrameDelta);
}

}  // namespace

namespace {
TEST(NetCarHelpers, GeometryAndTimingTable)
{
    const int32_t a[3] = {0, 0, 0x500000}, b[3] = {0x30000, 0x40000, 0};
    EXPECT_EQ(NetCar_GroundDistance(a, b), 0x50000) << "height is not counted";
    struct {
        int32_t lHeading, lDirection, lMax;
        bool bReverse;
        int32_t lSteer;
    } k_a_stSteer[] = {
        {0, 1000, 5000, false, 1000},
        {0, 9000, 5000, false, 5000},      // limited
        {0, -9000, 5000, true, 5000},      // mirrored in reverse
        {200000, -200000, 50000, false, 11774},   // the short way round over pi
    };
    for (const auto& c : k_a_stSteer)
        EXPECT_EQ(NetCar_SteerTowards(c.lHeading, c.lDirection, c.lMax, c.bReverse), c.lSteer) << c.lDirection;
    int32_t v[3] = {0x20000, -0x40000, 0};
    NetCar_ScaleByInverse(v, 0x20000);
    EXPECT_EQ(v[0], 0x10000);
    EXPECT_EQ(v[1], -0x20000);
    NetCar_ScaleByInverse(v, 0);
    EXPECT_TRUE(v[0] == 0x10000 && v[1] == 0 && v[2] == 0);
    EXPECT_EQ(NetCar_TimingDifference(5, 0xFFFFFFFBu), 10) << "across the clock's wrap";
    struct {
        int32_t lAngle;
        int iClass;
    } k_a_stAngles[] = {{102944, 1}, {102644, 1}, {102643, 0}, {-103244, -1}, {-103245, 0}, {0, 0}};
    for (const auto& c : k_a_stAngles)
        EXPECT_EQ(NetCar_ClassifyRightAngle(c.lAngle), c.iClass) << c.lAngle;
}

TEST_F(NetCarTest, WindowedMinimumOfTheLags)
{
    EXPECT_EQ(NetCar_WindowedMinLag(3, 5), 0);
    tdstNetCarControl& c = g_a_stNetCarControl[3];
    const int32_t a[] = {5, 90, 40, 70, 60};
    for (int32_t l : a)
        c.a_lLags[c.lLagCount++] = l;
    EXPECT_EQ(NetCar_WindowedMinLag(3, 3), 40);
    EXPECT_EQ(NetCar_WindowedMinLag(3, 2), 60);
    EXPECT_EQ(NetCar_WindowedMinLag(3, 50), 5);
}
}  // namespace
