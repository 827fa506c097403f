// tests/multiplayer/netracestart_test.cpp — the race's start sequence in a
// network race: the grid is held at the wait step until the start
// synchronisation is done, and only then does the session count as racing
// and the start animation run; outside network play nothing waits.
#include "mpfixture.h"

#include "netstartsync.h"
#include "options.h"
#include "startintro.h"

namespace {

int g_iSyncCalls = 0;
int fn_iSyncOk()
{
    ++g_iSyncCalls;
    return k_iNetOk;
}

class NetRaceStart : public MpTest {
protected:
    void SetUp() override
    {
        MpTest::SetUp();
        g_iSyncCalls = 0;
        g_stNetGameTransport.pfnSyncStart = fn_iSyncOk;
        g_ucNetGameState = 4;
        m_stOldMode = g_stGameMode;
        g_stGameMode = tdstGameMode{};
        // The grid stands at the start sequence's wait step (the animation's
        // first frames are read at step 1, before it).
        g_lStartSequenceState = 1;
        g_ucStartIntroPhase = 2;
    }
    void TearDown() override
    {
        g_lStartSequenceState = 0;
        g_ucStartIntroPhase = 0;
        g_stGameMode = m_stOldMode;
        MpTest::TearDown();
    }
    tdstGameMode m_stOldMode{};
};

TEST_F(NetRaceStart, TheGridWaitsForTheStartSynchronisationThenTheSessionRaces)
{
    fn_vSession({10, 20}, 10);
    g_stGameMode.bNetwork = 1;
    NetGame_SetPhase(2);
    NetGame_ResetForRaceStart();
    for (int i = 0; i < 5; ++i) {
        fn_vUpdateStartIntro();
        EXPECT_EQ(g_ucStartIntroPhase, 2) << "frame " << i << ": the others have not loaded the race";
    }
    EXPECT_NE(g_uwNetPhase, k_uwNetPhaseRacing);
    // The other machine reports it loaded; the steps run to their end.
    fn_vDeliver(20, NETMSG_STARTWAIT, {});
    for (int i = 0; i < 8 && !NetGame_IsStartSyncDone(); ++i) {
        FakeNet::ulNow += 3000;
        NetGame_StartSyncStep();
        fn_vUpdateStartIntro();
        if (!NetGame_IsStartSyncDone()) {
            EXPECT_EQ(g_ucStartIntroPhase, 2) << "step " << i;
        }
    }
    ASSERT_TRUE(NetGame_IsStartSyncDone());
    EXPECT_EQ(g_iSyncCalls, 1);
    fn_vUpdateStartIntro();
    // The frame's start step returns: network play takes the released grid.
    EXPECT_NE(g_uwNetPhase, k_uwNetPhaseRacing);
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_ucStartIntroPhase, 3);
    EXPECT_EQ(g_uwNetPhase, k_uwNetPhaseRacing);
}

TEST_F(NetRaceStart, OutsideNetworkPlayTheGridDoesNotWait)
{
    // A start synchronisation left pending from an earlier session changes nothing.
    NetGame_ResetForRaceStart();
    fn_vUpdateStartIntro();
    EXPECT_EQ(g_ucStartIntroPhase, 3);
}

} // namespace
