// tests/core/netracegrid_test.cpp — a race entered in process on the staged
// data set, settled again as a network race: its start then waits for the
// start synchronisation (the start sequence's hold on it is tested with the
// network's steps in tests/multiplayer/netracestart_test.cpp).
#include "race_harness.h"

#include "netstartsync.h"
#include "options.h"
#include "racekeys.h"
#include "racestart.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* k_szSingleRace = "set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n";

TEST(NetworkRaceGrid, TheSettledGridWaitsForTheStartSynchronisation)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(k_szSingleRace));
    EXPECT_TRUE(NetGame_IsStartSyncDone()) << "a race outside network play arms no synchronisation";
    // The restart a race frame makes settles the grid again; the frame it
    // ends has armed the synchronisation.
    g_stGameMode.bNetwork = 1;
    g_bRestartRequested = 1;
    RaceHarness::Step();
    EXPECT_FALSE(NetGame_IsStartSyncDone());
    // No network is open here: the race frames leave it pending.
    for (int i = 0; i < 20; ++i) RaceHarness::Step();
    EXPECT_FALSE(NetGame_IsStartSyncDone());
    NetGame_ResetStartSync();
    g_stGameMode.bNetwork = 0;
    // A restart outside network play arms none.
    g_bRestartRequested = 1;
    RaceHarness::Step();
    EXPECT_TRUE(NetGame_IsStartSyncDone());
}

} // namespace
