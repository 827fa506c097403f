// tests/core/racecheats_test.cpp — the race's own cheat codes typed during a
// race, in process on the staged default data: the race frame compares the
// typed keys, so the demo key's code lets F12 hand the car to the computer.
#include "race_harness.h"

#include "cheatcodes.h"
#include "cheats.h"
#include "racekeys.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceCheatCodes, TheDemoKeysCodeTypedInARaceLetsF12HandTheCarToTheComputer)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    ASSERT_EQ(g_ucCheatDemoKey, 0);
    // F12 before the code: nothing.
    constexpr uint8_t k_ucF12 = 0x58;
    g_a_ucKeyState[k_ucF12] = 1;
    RaceHarness::Step();
    EXPECT_EQ(g_bDemoMode, 0);
    g_a_ucKeyState[k_ucF12] = 0;

    using namespace cheatkeys;
    for (uint8_t ucKey : {A, U, T, O, P, L, A, Y}) fn_vCheatKeyTyped(ucKey);
    RaceHarness::Step();
    EXPECT_EQ(g_ucCheatDemoKey, 1) << "the code typed in the race is applied by the race frame";
    g_a_ucKeyState[k_ucF12] = 1;
    RaceHarness::Step();
    EXPECT_EQ(g_bDemoMode, 1) << "F12 hands the car to the computer";
    RaceHarness::QuitRace();
}

} // namespace
