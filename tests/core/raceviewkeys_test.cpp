// tests/core/raceviewkeys_test.cpp — the HUD's view keys in a championship
// race run in process on the staged default data: the race frame reads them
// with its other race keys, so Backspace switches the local car's gearbox
// and, once the local race is over and its results are up, Page Down and
// Page Up page them; a restart then shows the HUD again.
#include "race_harness.h"

#include "car.h"
#include "carbhv.h"
#include "championship.h"
#include "laps.h"
#include "raceoverlay.h"
#include "racekeys.h"
#include "raceend.h"
#include "resultpages.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t k_ucBackspace = 14, k_ucPageUp = 201, k_ucPageDown = 209;

// The key down over three frames (the race keys act once per press), then up.
void fn_vPress(uint8_t ucCode)
{
    g_a_ucKeyState[ucCode] = 1;
    for (int32_t i = 0; i < 3; ++i) RaceHarness::Step();
    g_a_ucKeyState[ucCode] = 0;
    RaceHarness::Step();
}

uint8_t fn_ucLocalAutomatic()
{
    const tdstCarBehaviour* p_stB = g_a_stJoueurs[g_lLocalRacer].p_stCarBehaviour;
    return p_stB && p_stB->p_stLink && p_stB->p_stLink->p_stDriveState ? p_stB->p_stLink->p_stDriveState->ucAutomatic : 255;
}

TEST(RaceViewKeys, BackspaceSwitchesTheGearboxAndThePageKeysPageTheResults)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace("set ucGameKind 5\nset lNbOpponents 2\npost 100016\npost 100001\nleave\n"));
    ASSERT_GE(g_lLocalRacer, 0);
    RaceHarness::RunUntil([] { return false; }, 50);
    const uint8_t ucAutomatic = fn_ucLocalAutomatic();
    ASSERT_NE(ucAutomatic, 255) << "the local car has a drive state";
    fn_vPress(k_ucBackspace);
    EXPECT_EQ(fn_ucLocalAutomatic(), ucAutomatic ? 0 : 1) << "held over three frames: one switch";
    fn_vPress(k_ucBackspace);
    EXPECT_EQ(fn_ucLocalAutomatic(), ucAutomatic);

    // Two hours of race: the local race is over and its results are up
    // while the opponents still race. The local racer and the first
    // opponent have their results (the others' come with the countdown).
    g_lRaceClock = 7200 << 16;
    RaceHarness::RunUntil([] { return g_stRaceEnd.lRaceOver != 0; }, 100);
    ASSERT_EQ(g_stRaceEnd.lRaceOver, 1);
    ASSERT_EQ(g_a_p_stRanking.bRaceOver, 0) << "the opponents still race";
    fn_vPlayerFinished(g_lLocalRacer, RESULT_GAME_OVER);
    fn_vPlayerFinished(g_lLocalRacer == 0 ? 1 : 0, RESULT_TIME_OUT);
    RaceHarness::Step();
    // From before the first page, Page Down shows the first racer with a
    // result; Page Up goes back round to the summary.
    g_stResultPages.lPage = -1;
    fn_vPress(k_ucPageDown);
    const int32_t lFirst = g_stResultPages.lPage;
    EXPECT_GE(lFirst, 0);
    EXPECT_LT(lFirst, g_stResultPages.lLastPage) << "a racer's page, not the summary";
    fn_vPress(k_ucPageDown);
    EXPECT_GT(g_stResultPages.lPage, lFirst) << "the next racer with a result";
    fn_vPress(k_ucPageUp);
    EXPECT_EQ(g_stResultPages.lPage, lFirst) << "Page Up: back";

    // A restart starts the race without the last one's messages: the HUD
    // the race's end took down is shown again.
    ASSERT_EQ(g_bHudOverlay, 0u);
    g_bRestartRequested = 1;
    RaceHarness::Step();
    EXPECT_EQ(g_bHudOverlay, 1u);
    RaceHarness::QuitRace();
}

} // namespace
