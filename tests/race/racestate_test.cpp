// tests/race/racestate_test.cpp — what the cars and the race keys ask of the
// race end: whether the race, the local race or a racer's result is settled.
#include "camera.h"
#include "championship.h"
#include "cursors.h"
#include "raceend.h"
#include "replay.h"

#include <gtest/gtest.h>

namespace {

// Checks the yes/no and look-up questions about the race's global state by writing that state
// directly and then calling the query. The fixture zeroes the championship, the race end and the
// playback flags before and after each test, so an answer cannot come from what an earlier test
// left behind. The cameras are not part of that clearing, which is why the viewport test saves the
// two it changes and puts them back itself.
class RaceStateTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        g_stChampionship = {};
        g_stRaceEnd = {};
        g_stReplayPlayback.stHeader.ulFlags = 0;
    }
};

TEST_F(RaceStateTest, RaceAndLocalRaceOverFollowTheRaceEnd)
{
    struct Case {
        int32_t lRaceOver, lLocalOver, lLocalFinished;
        bool bRaceOver, bLocalOver;
    };
    const Case a_stCases[] = {
        {0, 0, 0, false, false},
        {1, 0, 0, true, false},
        {0, 1, 0, false, true},
        {0, 0, 1, false, true},
        {1, 1, 1, true, true},
    };
    // A row writes all three fields, so it does not depend on the row before. {1, 0, 0} shows that
    // the end of the race alone does not end the local race, and {0, 0, 1} that a local finish
    // alone does.
    for (const Case& c : a_stCases) {
        g_stRaceEnd.lRaceOver = c.lRaceOver;
        g_stRaceEnd.lLocalRaceOver = c.lLocalOver;
        g_stRaceEnd.lLocalFinished = c.lLocalFinished;
        EXPECT_EQ(fn_bRaceOver(), c.bRaceOver) << c.lRaceOver << c.lLocalOver << c.lLocalFinished;
        EXPECT_EQ(fn_bLocalRaceOver(), c.bLocalOver) << c.lRaceOver << c.lLocalOver << c.lLocalFinished;
    }
}

TEST_F(RaceStateTest, AResultIsSetOnlyWhenMarkedFinishedInTheCurrentRace)
{
    g_stChampionship.ucCurrentRace = 2;
    const struct {
        uint8_t ucState;
        bool bSet;
    } a_stCases[] = {{RESULT_NONE, false},     {RESULT_FINISHED, true}, {RESULT_GAME_OVER, false},
                     {RESULT_TIME_OUT, false}, {RESULT_LEFT, false}};
    for (const auto& c : a_stCases) {
        g_stChampionship.a_a_stResults[2][5].ucFinished = c.ucState;
        EXPECT_EQ(fn_bChampionshipResultSet(5), c.bSet) << int(c.ucState);
        // Slot 4 is never written here, so a true answer would mean the query had looked at
        // another racer's result.
        EXPECT_FALSE(fn_bChampionshipResultSet(4)) << "another racer";
    }
    // An earlier race's result does not count for this one.
    g_stChampionship.a_a_stResults[2][5].ucFinished = RESULT_NONE;
    g_stChampionship.a_a_stResults[1][5].ucFinished = RESULT_FINISHED;
    EXPECT_FALSE(fn_bChampionshipResultSet(5));
    // The two indices just outside the slots, -1 and the slot count itself, have to answer false.
    EXPECT_FALSE(fn_bChampionshipResultSet(-1));
    EXPECT_FALSE(fn_bChampionshipResultSet(k_lChampionshipSlots));
}

TEST_F(RaceStateTest, AWholeRaceReplaysOnlyFromAValidAllCarsPlayback)
{
    const struct {
        uint32_t ulFlags;
        bool bWhole;
    } a_stCases[] = {
        {0, false},
        {REPLAY_FLAG_ALL_CARS, false},                  // recorded, not yet valid
        {REPLAY_FLAG_SINGLE_GHOST | REPLAY_FLAG_VALID, false},   // a time-attack ghost
        {REPLAY_FLAG_ALL_CARS | REPLAY_FLAG_VALID, true},
    };
    for (const auto& c : a_stCases) {
        g_stReplayPlayback.stHeader.ulFlags = c.ulFlags;
        EXPECT_EQ(fn_bReplayingWholeRace(), c.bWhole) << c.ulFlags;
    }
}

TEST_F(RaceStateTest, AViewportFollowsTheRacerOfItsCamera)
{
    const tdstCamera a_stSaved[2] = {g_a_stCameras[0], g_a_stCameras[1]};
    g_a_stCameras[0].lFollowedCar = 3;
    g_a_stCameras[1].lFollowedCar = 5;
    // Viewports 2 and -1 have no racer to follow here and must give -1, not a neighbouring
    // camera's car.
    const int32_t a_lExpected[][2] = {{0, 3}, {1, 5}, {2, -1}, {-1, -1}};
    for (const auto& c : a_lExpected) EXPECT_EQ(fn_lViewportFollowedRacer(c[0]), c[1]) << c[0];
    g_a_stCameras[0] = a_stSaved[0];
    g_a_stCameras[1] = a_stSaved[1];
}

}   // namespace
