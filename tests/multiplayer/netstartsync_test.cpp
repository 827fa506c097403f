// tests/multiplayer/netstartsync_test.cpp — the start synchronisation's
// steps on the master and a joiner, with a SyncStart the test decides:
// start waits, success, failure ("SYNCF", no car states), a new master
// during the exchange, and the start exchange's marks.
#include <cstring>

#include "car.h"
#include "drivers.h"
#include "laps.h"
#include "mpfixture.h"
#include "netcar.h"
#include "netstartsync.h"

namespace {

// The result the next exchange reports: k_iNetOk for success, k_iNetNotDone for a failure.
int g_iSyncResult = 0;
int g_iSyncCalls = 0;
bool g_bMasterChangesDuringSync = false;

// Stands in for the transport's exchange. The master change is reported before the function
// returns, so the calling step finds it already made when it looks at the result.
int fn_iFakeSyncStart()
{
    ++g_iSyncCalls;
    if (g_bMasterChangesDuringSync)
        NetGame_OnMasterChanged();
    return g_iSyncResult;
}

class NetStartSync : public MpTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the fake exchange and the game state are laid over
        // what it prepares.
        MpTest::SetUp();
        g_iSyncResult = k_iNetOk;
        g_iSyncCalls = 0;
        g_bMasterChangesDuringSync = false;
        g_stNetGameTransport.pfnSyncStart = fn_iFakeSyncStart;
        g_ucNetGameState = 4;
    }
    // Moves the fake clock on before each step, so n steps of ulEach advance it by n times ulEach:
    // 3 steps of 1000 make 3000 ms. With the default of 0 the time stands still.
    static void fn_vSteps(int n, uint32_t ulEach = 0)
    {
        for (int i = 0; i < n; ++i) {
            FakeNet::ulNow += ulEach;
            NetGame_StartSyncStep();
        }
    }
};

TEST_F(NetStartSync, MasterWaitsForEveryPlayerThenSynchronises)
{
    fn_vSession({10, 20, 30}, 10);
    // The race clock is in 16.16 seconds, so this is 5 seconds; starting away from 0 lets the
    // reset after the exchange be seen.
    g_lRaceClock = 0x50000;
    NetGame_ResetForRaceStart();
    EXPECT_EQ(g_ucNetStartSync, 2);
    EXPECT_FALSE(NetGame_IsStartSyncDone());
    fn_vSteps(1);
    EXPECT_EQ(g_ucNetStartStep, 1);
    EXPECT_EQ(g_ucNetStartSync & 8, 8);
    EXPECT_EQ(fn_iOverlayGroup(), k_iNetOverlaySync);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlaySync), "WPLYRS");
    fn_vDeliver(20, NETMSG_STARTWAIT, {});
    fn_vSteps(3, 1000);
    EXPECT_EQ(g_ucNetStartStep, 1) << "30 has not reported";
    EXPECT_TRUE(fn_a_stSentWithId(NETMSG_STARTWAIT).empty());
    fn_vDeliver(30, NETMSG_STARTWAIT, {});
    fn_vSteps(1);
    EXPECT_EQ(g_ucNetStartStep, 2);
    const auto v = fn_a_stSentWithId(NETMSG_STARTWAIT);
    ASSERT_EQ(v.size(), 1u);
    // One reliable message to 254 answers both joiners, instead of one message for each.
    EXPECT_EQ(v[0].uwTo, 254);
    EXPECT_EQ(v[0].a_ucWire[4] & k_ucNetReliableBit, k_ucNetReliableBit);
    fn_vSteps(1);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlaySync), "SYNC");
    fn_vSteps(1, 2000);
    EXPECT_EQ(g_iSyncCalls, 0) << "two seconds settle first";
    // The wait has to be exceeded, not just reached: 2000 ms start nothing and 2001 do. The five
    // seconds of the last step below end in the same way.
    fn_vSteps(1, 1);
    EXPECT_EQ(g_iSyncCalls, 1);
    EXPECT_EQ(g_ucNetStartStep, 3);
    EXPECT_EQ(g_ucNetStartSync & 1, 1);
    EXPECT_EQ(g_lRaceClock, 0);
    for (uint8_t uc : g_a_ucNetStartWait)
        EXPECT_EQ(uc, 0);
    fn_vSteps(1, 5000);
    EXPECT_FALSE(NetGame_IsStartSyncDone());
    fn_vSteps(1, 1);
    EXPECT_TRUE(NetGame_IsStartSyncDone());
    EXPECT_EQ(g_ucNetStartSync, 1) << "synchronised stays for the race";
    EXPECT_EQ(fn_iOverlayGroup(), -1);
}

TEST_F(NetStartSync, JoinerAsksTheMasterUntilItAnswersAndAFailureRunsWithoutCarStates)
{
    // The local id is set before the session is made, so that this machine is a joiner and 10 is
    // the master.
    FakeNet::uwMe = 20;
    fn_vSession({10, 20}, 10);
    NetGame_ResetForRaceStart();
    fn_vSteps(2);
    auto v = fn_a_stSentWithId(NETMSG_STARTWAIT);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].uwTo, 10);
    fn_vSteps(1, 3000);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_STARTWAIT).size(), 1u);
    // The request is repeated only once more than 3000 ms have passed: still one message at 3000,
    // two at 3001.
    fn_vSteps(1, 1);
    EXPECT_EQ(fn_a_stSentWithId(NETMSG_STARTWAIT).size(), 2u);
    // Only the master's start wait counts.
    g_a_uwNetPlayerIds[2] = 30;
    fn_vDeliver(30, NETMSG_STARTWAIT, {});
    fn_vSteps(1);
    EXPECT_EQ(g_ucNetStartStep, 1);
    fn_vDeliver(10, NETMSG_STARTWAIT, {});
    EXPECT_EQ(g_a_ucNetStartWait[1], 1) << "marked at its own player index";
    fn_vSteps(1);
    EXPECT_EQ(g_ucNetStartStep, 2);
    g_iSyncResult = k_iNetNotDone;
    fn_vSteps(1);
    fn_vSteps(1, 2001);
    EXPECT_EQ(g_ucNetStartStep, 3);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlaySync), "SYNCF");
    fn_vSteps(1, 5001);
    EXPECT_TRUE(NetGame_IsStartSyncDone());
    // Done and synchronised are separate: after a failure the start ends, but bit 1 stays clear.
    EXPECT_EQ(g_ucNetStartSync & 1, 0);
    // The race goes on, but the race-frame pump (and the car states) stay off.
    static int s_iRuns = 0;
    // The counter is static so that the lambda can use it without a capture.
    NetMsg_SchedulerAdd(NetMsg_GetScheduler(), [](int32_t) { return ++s_iRuns; }, k_uwNetCtxRaceFrame, 0, 0);
    NetGame_RaceFramePump();
    EXPECT_EQ(s_iRuns, 0);
}

TEST_F(NetStartSync, NewMasterDuringTheExchangeStartsAgain)
{
    FakeNet::uwMe = 20;
    fn_vSession({10, 20}, 10);
    NetGame_ResetForRaceStart();
    fn_vSteps(2);
    fn_vDeliver(10, NETMSG_STARTWAIT, {});
    fn_vSteps(2);
    g_iSyncResult = k_iNetNotDone;
    g_bMasterChangesDuringSync = true;
    fn_vSteps(1, 2001);
    EXPECT_EQ(g_iSyncCalls, 1);
    // The failed result is passed over because the master changed: the step goes back to 0 instead
    // of on to 3, and bit 16 stays set until the next step begins the wait again.
    EXPECT_EQ(g_ucNetStartStep, 0);
    EXPECT_EQ(g_ucNetStartSync & (2 | 16), 2 | 16);
    fn_vSteps(1);
    EXPECT_EQ(g_ucNetStartStep, 1);
    EXPECT_EQ(g_ucNetStartSync & 16, 0);
    EXPECT_EQ(fn_szOverlay(k_iNetOverlaySync), "WPLYRS");
}

TEST_F(NetStartSync, AtTheEndTheRingsOfRemoteCarsStillOwnedRestart)
{
    fn_vSession({10, 20}, 10);
    // Racer 1 belongs to player 20, who is in the session; racer 2 belongs to 40, who isn't. Each
    // ring gets one sample, and only the first is emptied at the end.
    Table_Joueurs.ucTotal = 3;
    g_a_stJoueurs[1].ulFlags = k_ulParticipantRemote;
    g_a_stJoueurs[1].uwNetCarId = 20;
    g_a_stJoueurs[2].ulFlags = k_ulParticipantRemote;
    g_a_stJoueurs[2].uwNetCarId = 40;   // its machine is gone
    NetGame_ResetForRaceStart();
    tdstNetCarSample s{};
    NetCar_RingPush(&g_a_stNetCarRing[1], &s);
    NetCar_RingPush(&g_a_stNetCarRing[2], &s);
    fn_vSteps(1);
    fn_vDeliver(20, NETMSG_STARTWAIT, {});
    fn_vSteps(2);
    fn_vSteps(1, 2001);
    fn_vSteps(1, 5001);
    EXPECT_TRUE(NetGame_IsStartSyncDone());
    EXPECT_EQ(NetCar_RingCount(&g_a_stNetCarRing[1]), 0);
    EXPECT_EQ(NetCar_RingCount(&g_a_stNetCarRing[2]), 1);
}

TEST_F(NetStartSync, ExchangeMarksAndALateStartTimeIsDropped)
{
    fn_vSession({10, 20}, 10);
    ASSERT_EQ(NetConn_RegisterSyncHandlers(), k_iNetOk);
    fn_vDeliver(20, NETMSG_SYNCACK, {});
    fn_vDeliver(20, NETMSG_SYNCTIMEACK, {});
    // Player 77 isn't in the session, so its acknowledgement has no index to mark.
    fn_vDeliver(77, NETMSG_SYNCACK, {});
    EXPECT_EQ(g_a_ucNetSyncAcks[1], 1);
    EXPECT_EQ(g_a_ucNetSyncTimeAcks[1], 1);
    EXPECT_EQ(g_a_ucNetSyncAcks[0], 0);
    // A start time arriving after the exchange finds no handler.
    g_a_lNetTiming[NETTIME_START] = 123456;
    // The four bytes, lowest first, are 0x000F4240 or 1000000, so a handler that took them would
    // visibly replace 123456.
    fn_vDeliver(10, NETMSG_SYNCTIME, {0x40, 0x42, 0x0F, 0x00});
    EXPECT_EQ(g_a_lNetTiming[NETTIME_START], 123456);
    // After the start, the network time is the race time.
    FakeNet::ulNow = 123456 + 250;
    // The start time is subtracted from the clock: 123706 - 123456 = 250.
    EXPECT_EQ(NetGame_GetTime(), 250);
}

}  // namespace
