// tests/core/opponents_laps_test.cpp — seven computer opponents race from
// the grid of a default track in process, with the cars' physics and
// collisions, through the game's states: the local car is parked out of the
// race at the start (as a finished car is), the arcade clock is switched
// off, and the race is stepped until every opponent has driven three laps.
// Each completes them within twice the fastest one's time and none stands
// stuck for 10 s; the same race entered again from the menus gives the same
// cars, byte for byte.
#include "race_harness.h"

#include "autopilot.h"
#include "car.h"
#include "cheats.h"
#include "drivers.h"
#include "laps.h"
#include "racecore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t k_lLaps = 3;
constexpr int32_t k_lFramesPerSecond = 1000 / int32_t(RaceHarness::k_ulFrameMs);
constexpr int32_t k_lMaxFrames = 12 * 60 * k_lFramesPerSecond;
// A car that keeps within this of one place for 10 s is stuck.
constexpr double k_dStuckRadius = 5.0;
// The frame whose cars the two runs compare.
constexpr int32_t k_lCompareFrame = 40 * k_lFramesPerSecond;

struct tdstOpponent {
    int32_t lSlot = 0;
    int32_t lThreeLapsFrame = -1;    // the frame its third lap ended, -1 never
    int32_t lLongestStuck = 0;       // seconds
    int32_t lLaps = 0;               // laps driven when the race was left
};

struct tdstLapsRace {
    bool bEntered = false;
    std::vector<tdstOpponent> a_stOpponents;
    int32_t lFrames = 0;
    std::vector<uint8_t> a_ucCars;   // the cars' places and motions at the compare frame
};

double fn_dApart(const tdstVector3D& a, const tdstVector3D& b)
{
    return std::hypot((double(a.x) - b.x) / 65536.0, (double(a.y) - b.y) / 65536.0);
}

// The longest stretch, in whole seconds, over which the car stayed within
// the stuck radius of where it ended it.
int32_t fn_lLongestStuck(const std::vector<tdstVector3D>& a_stEverySecond)
{
    int32_t lLongest = 0;
    for (size_t k = 0; k < a_stEverySecond.size(); ++k) {
        size_t j = k;
        while (j > 0 && fn_dApart(a_stEverySecond[j - 1], a_stEverySecond[k]) < k_dStuckRadius) --j;
        lLongest = std::max(lLongest, int32_t(k - j));
    }
    return lLongest;
}

// One race from the menus, entered by the harness; the local car is parked
// out of the race before the start.
tdstLapsRace fn_stRunRace(RaceHarness& stRace, const std::string& szScript, int32_t lMaxFrames)
{
    tdstLapsRace st;
    if (!stRace.EnterRace(szScript)) return st;
    st.bEntered = true;
    g_ucCheatNoTimeOut = 1;
    const int32_t lLocal = Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
    fn_vParkCarOutOfRace(&g_a_stJoueurs[lLocal]);
    std::vector<std::vector<tdstVector3D>> a_a_stPlaces;
    for (int32_t i = 0; i < Table_Joueurs.ucTotal; ++i)
        if (i != lLocal && g_a_stJoueurs[i].p_stCar) {
            st.a_stOpponents.push_back({i});
            a_a_stPlaces.emplace_back();
        }
    auto fn_bAllDone = [&] {
        for (const tdstOpponent& stO : st.a_stOpponents)
            if (stO.lThreeLapsFrame < 0) return false;
        return true;
    };
    while (st.lFrames < lMaxFrames && g_ucGameState == GAME_STATE_RACE && !fn_bAllDone()) {
        RaceHarness::Step();
        ++st.lFrames;
        for (size_t o = 0; o < st.a_stOpponents.size(); ++o) {
            tdstOpponent& stO = st.a_stOpponents[o];
            if (stO.lThreeLapsFrame >= 0) continue;
            if (g_a_stRaceProgress[stO.lSlot].lLaps >= k_lLaps) stO.lThreeLapsFrame = st.lFrames;
            if (st.lFrames % k_lFramesPerSecond == 0)
                a_a_stPlaces[o].push_back(g_a_stJoueurs[stO.lSlot].p_stCar->stDynamics.stPosition);
        }
        if (st.lFrames == k_lCompareFrame)
            for (int32_t i = 0; i < Table_Joueurs.ucTotal; ++i) {
                const tdstCarDynamics& D = g_a_stJoueurs[i].p_stCar->stDynamics;
                for (const tdstVector3D* p : {&D.stPosition, &D.stVelocity, &D.stAxisX, &D.stAxisY, &D.stAxisZ})
                    st.a_ucCars.insert(st.a_ucCars.end(), reinterpret_cast<const uint8_t*>(p),
                                       reinterpret_cast<const uint8_t*>(p) + sizeof *p);
            }
    }
    for (size_t o = 0; o < st.a_stOpponents.size(); ++o) {
        st.a_stOpponents[o].lLongestStuck = fn_lLongestStuck(a_a_stPlaces[o]);
        st.a_stOpponents[o].lLaps = g_a_stRaceProgress[st.a_stOpponents[o].lSlot].lLaps;
    }
    g_ucCheatNoTimeOut = 0;
    RaceHarness::QuitRace();
    return st;
}

std::unique_ptr<tdstLapsRace> s_a_p_stRun[2];

class SevenOpponentsRace : public ::testing::Test {
protected:
    // The same single race, seven opponents on the first track, each run from
    // a fresh start of the game's libraries (the race start seeds the game's
    // generator from the clock, which starts again too). The first is raced
    // to the end; the second, run only when a test asks for it, to the
    // compare frame.
    static const tdstLapsRace& Run(int i)
    {
        if (!s_a_p_stRun[i]) {
            const std::string szRace = "set ucGameKind 4\nset lNbOpponents 7\nset ucAutomaticGearbox 1\npost 100001\nleave\n";
            RaceHarness stRace;
            s_a_p_stRun[i] = std::make_unique<tdstLapsRace>(
                stRace.ready() ? fn_stRunRace(stRace, szRace, i == 0 ? k_lMaxFrames : k_lCompareFrame) : tdstLapsRace{});
        }
        return *s_a_p_stRun[i];
    }
    static void TearDownTestSuite()
    {
        for (auto& p : s_a_p_stRun) p.reset();
    }
    void SetUp() override
    {
        ASSERT_TRUE(Run(0).bEntered) << "the menus' race never started";
        ASSERT_EQ(Run(0).a_stOpponents.size(), 7u);
    }
};

TEST_F(SevenOpponentsRace, EveryOpponentDrivesThreeLapsWithinTwiceTheFastestTimeAndNoneStaysStuck)
{
    const tdstLapsRace& R = Run(0);
    int32_t lFastest = k_lMaxFrames;
    for (const tdstOpponent& stO : R.a_stOpponents)
        if (stO.lThreeLapsFrame >= 0) lFastest = std::min(lFastest, stO.lThreeLapsFrame);
    for (const tdstOpponent& stO : R.a_stOpponents) {
        SCOPED_TRACE(stO.lSlot);
        EXPECT_GE(stO.lThreeLapsFrame, 0) << stO.lLaps << " laps in " << R.lFrames / k_lFramesPerSecond << " s";
        EXPECT_LE(stO.lThreeLapsFrame, 2 * lFastest);
        EXPECT_LT(stO.lLongestStuck, 10) << "seconds in one place";
    }
}

TEST_F(SevenOpponentsRace, TheSameRaceAgainGivesTheSameCars)
{
    ASSERT_TRUE(Run(1).bEntered);
    ASSERT_FALSE(Run(0).a_ucCars.empty());
    EXPECT_EQ(Run(0).a_ucCars, Run(1).a_ucCars);
}

} // namespace
