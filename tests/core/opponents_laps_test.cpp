// tests/core/opponents_laps_test.cpp — a full field races three laps on each
// default track, both ways round, in process, with the cars' physics and
// collisions, through the game's states: the player's car is handed to the
// computer with the race's own demo code and F12, seven opponents start
// beside it, the arcade clock is switched off, and the race is stepped until
// every car has driven three laps (or the time runs out). None is put back on
// the road, by the stuck recovery or for any other cause; every car gets
// there, the slowest in less than 1.6 times the fastest's time; the same race
// entered again from the menus gives the same cars, byte for byte.
#include "race_harness.h"

#include "car.h"
#include "cheatcodes.h"
#include "cheats.h"
#include "drivers.h"
#include "laps.h"
#include "racecore.h"
#include "recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t k_lLaps = 3;
constexpr int32_t k_lFramesPerSecond = 1000 / int32_t(RaceHarness::k_ulFrameMs);
constexpr int32_t k_lMaxFrames = 8 * 60 * k_lFramesPerSecond;
// The frame whose cars the determinism runs compare.
constexpr int32_t k_lCompareFrame = 40 * k_lFramesPerSecond;
// A put-back moves a car further in one frame than it drives in one.
constexpr double k_dJump = 8.0;

struct tdstCarRun {
    int32_t lSlot = 0;
    int32_t lStartFrame = -1;        // its first start-line crossing
    int32_t lThreeLapsFrame = -1;    // the frame its third lap ended, -1 never
    int32_t lStuckResets = 0;        // put back by the stuck recovery
    int32_t lPutBacks = 0;           // put back on the road for any cause (a fall, upside down, stuck)
    int32_t lLaps = 0;               // laps driven when the race was left
};

struct tdstFieldRace {
    bool bEntered = false;
    bool bAutopilot = false;         // the demo key handed the player's car over
    std::vector<tdstCarRun> a_stCars;
    int32_t lFrames = 0;
    std::vector<uint8_t> a_ucCars;   // the cars' places and motions at the compare frame
};

double fn_dApart(const tdstVector3D& a, const tdstVector3D& b)
{
    return std::hypot((double(a.x) - b.x) / 65536.0, (double(a.y) - b.y) / 65536.0);
}

// The stuck recovery is in one of its legs: a put-back now is its reset
// (it clears the legs as it puts the car back).
bool fn_bRecovering(const tdstJoueur& J)
{
    return J.ulDriveFlags & (k_ulRecoverSteerBack | k_ulRecoverPrepareReverse);
}

// One race from the menus, entered by the harness; the player types the demo
// code and presses F12 once the race runs, as a player would.
tdstFieldRace fn_stRunRace(RaceHarness& stRace, int32_t lTrack, bool bReversed, int32_t lMaxFrames)
{
    tdstFieldRace st;
    const std::string szScript = "set ucGameKind 4\nset lNbOpponents 7\nset ucAutomaticGearbox 1\nset lChosenTrack " +
                                 std::to_string(lTrack) + "\nset ucReversed " + std::to_string(bReversed ? 1 : 0) +
                                 "\npost 100001\nleave\n";
    // The hand-over outlives the race by design; the next test of this
    // process finds it as it was.
    const uint8_t bDemoModeBefore = g_bDemoMode;
    if (!stRace.EnterRace(szScript)) return st;
    st.bEntered = true;
    // The code and the hand-over stay on from an earlier race of the same
    // process: the code toggles, and F12 first gives the car back. The same
    // frames either way, so every run of a race is the same.
    using namespace cheatkeys;
    if (!g_ucCheatDemoKey)
        for (uint8_t ucKey : {A, U, T, O, P, L, A, Y}) fn_vCheatKeyTyped(ucKey);
    RaceHarness::Step();
    constexpr uint8_t k_ucF12 = 0x58;
    for (const bool bPress : {g_bDemoMode != 0, true}) {
        g_a_ucKeyState[k_ucF12] = bPress ? 1 : 0;
        RaceHarness::Step();
        g_a_ucKeyState[k_ucF12] = 0;
        RaceHarness::Step();
    }
    st.bAutopilot = g_bDemoMode != 0;
    g_ucCheatNoTimeOut = 1;
    std::vector<tdstVector3D> a_stLast;
    std::vector<bool> a_bRecovering;
    for (int32_t i = 0; i < Table_Joueurs.ucTotal; ++i)
        if (g_a_stJoueurs[i].p_stCar) {
            st.a_stCars.push_back({i});
            a_stLast.push_back(g_a_stJoueurs[i].p_stCar->stDynamics.stPosition);
            a_bRecovering.push_back(false);
        }
    auto fn_bAllDone = [&] {
        for (const tdstCarRun& stCar : st.a_stCars)
            if (stCar.lThreeLapsFrame < 0) return false;
        return true;
    };
    while (st.lFrames < lMaxFrames && g_ucGameState == GAME_STATE_RACE && !fn_bAllDone()) {
        RaceHarness::Step();
        ++st.lFrames;
        for (size_t c = 0; c < st.a_stCars.size(); ++c) {
            tdstCarRun& stCar = st.a_stCars[c];
            const tdstJoueur& J = g_a_stJoueurs[stCar.lSlot];
            const tdstVector3D& stNow = J.p_stCar->stDynamics.stPosition;
            if (fn_dApart(stNow, a_stLast[c]) > k_dJump) {
                ++stCar.lPutBacks;
                if (a_bRecovering[c]) ++stCar.lStuckResets;
            }
            a_stLast[c] = stNow;
            a_bRecovering[c] = fn_bRecovering(J);
            const int32_t lLaps = g_a_stRaceProgress[stCar.lSlot].lLaps;
            if (lLaps >= 0 && stCar.lStartFrame < 0) stCar.lStartFrame = st.lFrames;
            if (lLaps >= k_lLaps && stCar.lThreeLapsFrame < 0) stCar.lThreeLapsFrame = st.lFrames;
        }
        if (st.lFrames == k_lCompareFrame)
            for (int32_t i = 0; i < Table_Joueurs.ucTotal; ++i) {
                const tdstCarDynamics& D = g_a_stJoueurs[i].p_stCar->stDynamics;
                for (const tdstVector3D* p : {&D.stPosition, &D.stVelocity, &D.stAxisX, &D.stAxisY, &D.stAxisZ})
                    st.a_ucCars.insert(st.a_ucCars.end(), reinterpret_cast<const uint8_t*>(p),
                                       reinterpret_cast<const uint8_t*>(p) + sizeof *p);
            }
    }
    for (tdstCarRun& stCar : st.a_stCars) stCar.lLaps = g_a_stRaceProgress[stCar.lSlot].lLaps;
    g_ucCheatNoTimeOut = 0;
    RaceHarness::QuitRace();
    g_bDemoMode = bDemoModeBefore;
    return st;
}

struct tdstRaceCase {
    int32_t lTrack;
    bool bReversed;
};
constexpr std::array<tdstRaceCase, 4> k_a_stCases = {{{0, false}, {0, true}, {1, false}, {1, true}}};

std::unique_ptr<tdstFieldRace> s_a_p_stRaces[k_a_stCases.size()];
std::unique_ptr<tdstFieldRace> s_p_stAgain;

// Each race from a fresh start of the game's libraries (the race start seeds
// the game's generator from the clock, which starts again too), raced once
// for every test that asks; the first race run again to the compare frame.
class FullFieldRace : public ::testing::Test {
protected:
    static const tdstFieldRace& Race(size_t i, bool bAgain = false)
    {
        std::unique_ptr<tdstFieldRace>& p = bAgain ? s_p_stAgain : s_a_p_stRaces[i];
        if (!p) {
            RaceHarness stRace;
            p = std::make_unique<tdstFieldRace>(
                stRace.ready() ? fn_stRunRace(stRace, k_a_stCases[i].lTrack, k_a_stCases[i].bReversed,
                                              bAgain ? k_lCompareFrame : k_lMaxFrames)
                               : tdstFieldRace{});
        }
        return *p;
    }
    static void TearDownTestSuite()
    {
        for (auto& p : s_a_p_stRaces) p.reset();
        s_p_stAgain.reset();
    }
};

TEST_F(FullFieldRace, NoCarIsPutBackByTheStuckRecovery)
{
    for (size_t i = 0; i < k_a_stCases.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(k_a_stCases[i].lTrack) + (k_a_stCases[i].bReversed ? " reversed" : ""));
        const tdstFieldRace& R = Race(i);
        ASSERT_TRUE(R.bEntered) << "the menus' race never started";
        EXPECT_TRUE(R.bAutopilot) << "F12 did not hand the player's car to the computer";
        ASSERT_EQ(R.a_stCars.size(), 8u);
        for (const tdstCarRun& stCar : R.a_stCars) EXPECT_EQ(stCar.lStuckResets, 0) << "car " << stCar.lSlot;
    }
}

// Nor put back for any other cause: a fall off the road's edge, over a wall,
// or onto its roof.
TEST_F(FullFieldRace, NoCarIsPutBackOnTheRoadAtAll)
{
    for (size_t i = 0; i < k_a_stCases.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(k_a_stCases[i].lTrack) + (k_a_stCases[i].bReversed ? " reversed" : ""));
        const tdstFieldRace& R = Race(i);
        ASSERT_TRUE(R.bEntered) << "the menus' race never started";
        for (const tdstCarRun& stCar : R.a_stCars) EXPECT_EQ(stCar.lPutBacks, 0) << "car " << stCar.lSlot;
    }
}

// Three laps from each car's own start-line crossing.
TEST_F(FullFieldRace, EveryCarDrivesThreeLapsCloseBehindTheFastest)
{
    for (size_t i = 0; i < k_a_stCases.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(k_a_stCases[i].lTrack) + (k_a_stCases[i].bReversed ? " reversed" : ""));
        const tdstFieldRace& R = Race(i);
        ASSERT_TRUE(R.bEntered) << "the menus' race never started";
        int32_t lFastest = k_lMaxFrames;
        for (const tdstCarRun& stCar : R.a_stCars)
            if (stCar.lThreeLapsFrame >= 0) lFastest = std::min(lFastest, stCar.lThreeLapsFrame - stCar.lStartFrame);
        for (const tdstCarRun& stCar : R.a_stCars) {
            SCOPED_TRACE("car " + std::to_string(stCar.lSlot));
            ASSERT_GE(stCar.lThreeLapsFrame, 0) << stCar.lLaps << " laps in " << R.lFrames / k_lFramesPerSecond << " s";
            EXPECT_LE((stCar.lThreeLapsFrame - stCar.lStartFrame) * 10, lFastest * 16) << "against " << lFastest << " frames";
        }
    }
}

TEST_F(FullFieldRace, TheSameRaceAgainGivesTheSameCars)
{
    ASSERT_TRUE(Race(0, true).bEntered);
    ASSERT_FALSE(Race(0).a_ucCars.empty());
    EXPECT_EQ(Race(0).a_ucCars, Race(0, true).a_ucCars);
}

} // namespace
