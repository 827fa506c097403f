// tests/race/raceinit_test.cpp — car models counted into the car table,
// the race flags at the game thread's start.
#include "raceinit.h"

#include "car.h"
#include "options.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceInit, TwentyTwoModelsLoadAndATwentyThirdStopsTheGame)
{
    fn_vClearCarRecords();
    g_lNbCarModels = 0;
    // No such car: its model stays empty, but the slot is counted.
    for (int i = 0; i < 22; ++i) fn_vLoadCarModel("nocar", "noskin");
    EXPECT_EQ(g_lNbCarModels, 22);
    EXPECT_DEATH(fn_vLoadCarModel("nocar", "noskin"), "");
    g_lNbCarModels = 0;
    fn_vClearCarRecords();
}

TEST(RaceInit, RaceFlagsAtStartClearOnlyTheDifficulty)
{
    g_stGameMode = {};
    g_stGameMode.ucDifficulty = 2;
    g_stGameMode.bMirror = 1;
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    fn_vResetRaceFlags();
    EXPECT_EQ(g_stGameMode.ucDifficulty, 0);
    EXPECT_EQ(g_stGameMode.bMirror, 1);
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    g_stGameMode = {};
}

} // namespace
