// tests/race/watch_test.cpp — the racer a view watches, the local players'
// views, the chase types of the camera key, the restart message.
#include "watch.h"

#include "camera.h"
#include "championship.h"
#include "car.h"
#include "drivers.h"
#include "frametime.h"
#include "laps.h"
#include "options.h"
#include "random.h"
#include "sound_request_probe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "net_restart.h"

namespace {

// Fixture for tests that work on global tables: racers, cars, network participants and the
// race-end record. They are reset both before and after each test, so a test starts from known
// values and leaves none of its own in these tables for the next one.
class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vResetNetParticipants();
        g_stRaceEnd = {};
    }
    void TearDown() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vResetNetParticipants();
        g_stRaceEnd = {};
    }
    // Adds the finished flag to the given slots and keeps their other flags. Nothing here removes
    // it again; that is left to the reset between tests.
    static void Finished(std::initializer_list<int> a_iSlots)
    {
        for (int i : a_iSlots) g_a_stJoueurs[i].ulDriveFlags |= k_ulDriveFinished;
    }
};

TEST_F(WatchTest, NextAndPreviousSkipFinishedRacersAndWrap)
{
    Table_Joueurs.ucTotal = 5;
    Finished({1, 2, 4});
    struct Case { uint8_t ucFrom, ucNext, ucPrevious; };
    // Only racers 0 and 3 are still driving. From 0, going forward skips 1 and 2 to reach 3, and
    // going back wraps to 4, skips it and also gives 3. The start may itself be finished, as with
    // 2 and 4.
    constexpr Case k_a_stCases[] = {{0, 3, 3}, {3, 0, 0}, {2, 3, 0}, {4, 0, 3}};
    for (const Case& c : k_a_stCases) {
        EXPECT_EQ(fn_ucNextRacerToWatch(c.ucFrom), c.ucNext) << int(c.ucFrom);
        EXPECT_EQ(fn_ucPreviousRacerToWatch(c.ucFrom), c.ucPrevious) << int(c.ucFrom);
    }
    // Unlike the next and previous searches, these two keep the given racer if he is still
    // driving. Otherwise they search on: 1 leads forward past 2 to 3, and 2 leads back past 1 to
    // 0.
    EXPECT_EQ(fn_ucWatchableRacer(3), 3);
    EXPECT_EQ(fn_ucWatchableRacer(1), 3);
    EXPECT_EQ(fn_ucWatchableRacerBackward(2), 0);
    EXPECT_EQ(fn_ucWatchableRacerBackward(0), 0);
}

// With nobody left to find, the search must end after one round and give back its start, instead
// of running on.
TEST_F(WatchTest, WhenEveryRacerHasFinishedTheStartRacerIsWatched)
{
    Table_Joueurs.ucTotal = 3;
    Finished({0, 1, 2});
    for (uint8_t uc = 0; uc < 3; ++uc) {
        EXPECT_EQ(fn_ucNextRacerToWatch(uc), uc);
        EXPECT_EQ(fn_ucPreviousRacerToWatch(uc), uc);
        EXPECT_EQ(fn_ucWatchableRacer(uc), uc);
    }
}

TEST_F(WatchTest, CameraKeyStepsChaseTypesOnlyWithTwoPlayers)
{
    struct Case { int32_t lType; bool bTwo; int32_t lNext; };
    // With two players the key cycles through 3, 4 and 5, and a type outside that range enters at
    // 3. With one player the answer is 3 whatever the type was.
    constexpr Case k_a_stCases[] = {{3, true, 4}, {4, true, 5}, {5, true, 3}, {0, true, 3},
                                    {3, false, 3}, {4, false, 3}, {5, false, 3}};
    for (const Case& c : k_a_stCases) EXPECT_EQ(fn_lNextChaseType(c.lType, c.bTwo), c.lNext) << c.lType << c.bTwo;
}

TEST_F(WatchTest, OnlyPurelyHumanParticipantsGetTheViewsAndAThirdIsFatal)
{
    g_a_stCars.lCount = 4;
    g_a_stJoueurs[0].ulFlags = k_ulParticipantAI;
    // The human flag alone is not enough: the remote flag beside it rules this participant out, so
    // the two views go to cars 2 and 3 in slot order.
    g_a_stJoueurs[1].ulFlags = k_ulParticipantHuman | k_ulParticipantRemote;
    g_a_stJoueurs[2].ulFlags = k_ulParticipantHuman;
    g_a_stJoueurs[3].ulFlags = k_ulParticipantHuman;
    fn_vSetUpLocalPlayersCameras();
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 2);
    EXPECT_EQ(g_a_stCameras[1].lFollowedCar, 3);
    g_a_stJoueurs[1].ulFlags = k_ulParticipantHuman;
    // Slots 1, 2 and 3 are now all purely human, one more than there are views. The death test
    // runs the call in a child process, so this process survives, and the empty pattern accepts
    // any error output.
    EXPECT_DEATH(fn_vSetUpLocalPlayersCameras(), "");
}

TEST_F(WatchTest, RestartIsSentOnlyByTheHostAndFailsWhenSendingFails)
{
    struct Case { bool bSession, bHost, bKQ; int32_t lSend; bool bRestart; int32_t lSent; };
    constexpr Case k_a_stCases[] = {
        {false, false, false, 0, true, 0},  // alone: restart, nothing sent
        {true, true, false, 0, true, 1},    // host: sent
        {true, true, false, -1, false, 1},  // host, send failed
        {true, false, false, 0, false, 0},  // not the host: never sends
        {true, true, true, 0, false, 0},    // online-service race kind 3
    };
    for (const Case& c : k_a_stCases) {
        NetRestartSession::Set(c.bSession, c.bHost, c.bKQ, c.lSend);
        EXPECT_EQ(fn_bBroadcastRestart(), c.bRestart) << c.bSession << c.bHost << c.bKQ << c.lSend;
        // The count is of attempts, so a failed send still gives 1. It is compared afresh for each
        // row, not summed over the table.
        EXPECT_EQ(NetRestartSession::iSent, c.lSent);
    }
    NetRestartSession::Clear();
}

} // namespace

namespace {

TEST_F(WatchTest, TheTimeWarningSoundsOnceInEachOfTheLastFiveSecondsAndNotAfterTheRace)
{
    // The track's second sound pair is the warning: bank 0, event 30.
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    // Entries 2 and 3 form the second pair, bank first and event second.
    g_a_wTrackSoundParameters[2] = 0;
    g_a_wTrackSoundParameters[3] = 30;
    Table_Joueurs.ucTotal = 2;
    // The current view follows racer 0, so his clock alone decides the warning. Racer 1 starts
    // with half a second left, yet adds nothing to the five sounds.
    g_a_stCameras[0].lFollowedCar = 0;
    g_stCurrentCamera.lCameraIndex = 0;
    g_bTimeWarningPlayed = 0;
    *fn_p_lArcadeTimeLeft(0) = 8 * 65536;
    *fn_p_lArcadeTimeLeft(1) = 65536 / 2;
    // Times are 16.16 fixed point, and 1092 is about a sixtieth of 65536. The 600 frames below
    // thus cover nearly 10 seconds, enough to run down 8. Racer 1's 32768 leaves 8 after 30
    // frames, less than one step, so the next frame must stop at 0.
    g_lFrameDelta = 1092;
    for (int f = 0; f < 60 * 10; ++f) fn_vUpdateRacerTimers();
    EXPECT_EQ(stSound.plays(30), 5);
    EXPECT_EQ(stSound.lastId(g_lSndTypeCar), 30) << "on the car type";
    EXPECT_EQ(*fn_p_lArcadeTimeLeft(0), 0);
    EXPECT_EQ(*fn_p_lArcadeTimeLeft(1), 0) << "never below 0";

    g_stRaceEnd.lRaceOver = 1;
    *fn_p_lArcadeTimeLeft(0) = 8 * 65536;
    for (int f = 0; f < 60 * 10; ++f) fn_vUpdateRacerTimers();
    EXPECT_EQ(stSound.plays(30), 5) << "the race is over";

    // Without arcade time for the local racer nothing runs down.
    *fn_p_lArcadeTimeLeft(0) = -1;
    *fn_p_lArcadeTimeLeft(1) = 3 * 65536;
    // A time of -1 means no arcade time. When the watched racer has it, the other racer's 3
    // seconds must stay untouched as well.
    fn_vUpdateRacerTimers();
    EXPECT_EQ(*fn_p_lArcadeTimeLeft(1), 3 * 65536);
    *fn_p_lArcadeTimeLeft(1) = -1;
    g_a_wTrackSoundParameters[3] = 0;
}

} // namespace

// The demo cameras: with the race type's demo-camera bit a view moves to
// another racer now and then, never sooner than 5 seconds after the last
// draw and never to a finished racer; the demo ends after 94 seconds.
// Without the bit the view stays.
TEST_F(WatchTest, DemoCamerasHandTheViewToOtherRacersEveryFiveSecondsOrSo)
{
    const uint32_t ulSavedType = g_a_ulRaceType[0];
    const int32_t lSavedDelta = g_lFrameDelta;
    Table_Joueurs.ucTotal = 6;
    Finished({3});
    // One frame is a twentieth of a second: the loop of 2000 frames lasts 100 seconds, and the
    // 5-second minimum is 100 frames.
    g_lFrameDelta = FIX_ONE / 20;
    for (const bool bDemo : {false, true}) {
        // Only the demo bit differs between the two passes; the other bits of the race type stay
        // as they were.
        g_a_ulRaceType[0] = bDemo ? ulSavedType | k_ulRaceTypeDemoCameras : ulSavedType & ~k_ulRaceTypeDemoCameras;
        fn_vResetDemoCameras();
        // A fixed seed makes the draws, and so the changes counted below, the same on each run.
        fn_vSRand(7);
        g_a_stCameras[0].lFollowedCar = 0;
        // The start value of -1000 makes the gap before the first change at least 1000, so it
        // cannot lower the shortest gap. Only gaps between two changes are measured.
        int32_t lChanges = 0, lLastChange = -1000, lShortest = 1000;
        for (int32_t f = 0; f < 20 * 100; ++f) {
            const int32_t lBefore = g_a_stCameras[0].lFollowedCar;
            fn_vUpdateDemoCameras();
            const int32_t lAfter = g_a_stCameras[0].lFollowedCar;
            EXPECT_NE(lAfter, 3) << "a finished racer";
            if (lAfter != lBefore) {
                ++lChanges;
                lShortest = std::min(lShortest, f - lLastChange);
                lLastChange = f;
            }
            // Frame 1800 is 90 seconds in, before the end at 94 seconds (frame 1880). The loop
            // runs on past that, so the flag must be set after it.
            if (f == 20 * 90) {
                EXPECT_FALSE(g_stDemoCameras.bEnded);
            }
        }
        EXPECT_EQ(g_stDemoCameras.bEnded, bDemo);
        if (!bDemo) {
            EXPECT_EQ(lChanges, 0);
            continue;
        }
        EXPECT_GE(lChanges, 1);
        // At least 5 seconds between draws allows no more than 20 changes in 100 seconds.
        EXPECT_LE(lChanges, 100 / 5);
        EXPECT_GE(lShortest, 5 * 20);
    }
    // These globals outlive the test, so the saved values go back, and the demo state is reset
    // after its second pass ended the demo.
    g_a_ulRaceType[0] = ulSavedType;
    g_lFrameDelta = lSavedDelta;
    fn_vResetDemoCameras();
}
