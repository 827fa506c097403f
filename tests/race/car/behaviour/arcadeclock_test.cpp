// tests/race/car/behaviour/arcadeclock_test.cpp — the local car's engine stops
// answering the throttle when the arcade clock in its lap record runs out.
#include "carbhv_fixture.h"

#include "championship.h"
#include "laps.h"
#include "options.h"

#include <climits>

namespace {

// Runs one fully throttled car through the drivetrain update under different modes, clocks and
// finish states, and checks whether its engine target drops to 0. A second test checks the reset
// of the lap records that hold the clock. These globals outlive a test, so TearDown restores them.
class ArcadeClock : public CarLibraryTest {
protected:
    void TearDown() override
    {
        g_stGameMode = {};
        g_stRaceEnd = {};
        fn_vClearLapRecords();
        CarLibraryTest::TearDown();
    }
};

TEST_F(ArcadeClock, EngineCutOnlyWhenTheLocalClockShowsZeroSeconds)
{
    StageCar(OneCar());
    tdstJoueur* p = Bind(0, "Tester");
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    // The drivetrain update takes no argument and works on the record filled here, so this must
    // follow Bind.
    Compute(p);
    p->p_stCarBehaviour->lThrottle = FIX_ONE;
    struct Case {
        int32_t eMode;
        int32_t lClock;                 // the racer's arcade time left, 16.16
        bool bFinished;
        bool bCut;
    };
    // Only the whole seconds count: FIX_ONE / 2 is 32768, whose integer part is 0, so it cuts like
    // 0 does, while -1 must not.
    const Case a_stCases[] = {
        {GAMEMODE_ARCADE, FIX_ONE / 2, false, true},
        {GAMEMODE_ARCADE, 0, false, true},
        {GAMEMODE_ARCADE, FIX_ONE, false, false},     // a whole second left
        {GAMEMODE_ARCADE, -1, false, false},          // no clock in this race
        {GAMEMODE_ARCADE, FIX_ONE / 2, true, false},  // the local racer finished
        {GAMEMODE_CHAMPIONSHIP, 0, false, false},
    };
    for (const Case& c : a_stCases) {
        g_stGameMode.eGameMode = decltype(g_stGameMode.eGameMode)(c.eMode);
        *fn_p_lArcadeTimeLeft(0) = c.lClock;
        g_stRaceEnd.lLocalFinished = c.bFinished;
        // INT_MIN fails both checks below, so a row passes only if the update wrote a target.
        Drive(p)->lEngineTarget = INT_MIN;
        CAR_fn_vDrivetrainUpdate();
        if (c.bCut) {
            EXPECT_EQ(Drive(p)->lEngineTarget, 0) << c.eMode << ' ' << c.lClock;
        } else {
            EXPECT_GT(Drive(p)->lEngineTarget, 0) << c.eMode << ' ' << c.lClock << ' ' << c.bFinished;
        }
    }
}

TEST(LapRecords, RaceStartClearsPassRowsAndTheArcadeClock)
{
    // Filled with 0x5A, no word is 0 or -1 beforehand, so one the clear skips is caught.
    for (tdstLapRecord& L : g_a_stLapRecords) std::memset(&L, 0x5A, sizeof L);
    fn_vClearLapRecords();
    for (int32_t r = 0; r < k_lProgressRacers; ++r) {
        const int32_t* a_l = reinterpret_cast<const int32_t*>(&g_a_stLapRecords[r]);
        for (int32_t i = 0; i < 51; ++i) EXPECT_EQ(a_l[i], i < 20 || i == 47 ? -1 : 0) << r << ' ' << i;
        EXPECT_EQ(fn_p_lArcadeTimeLeft(r), &g_a_stLapRecords[r].lArcadeTime);
    }
    // Indexes just outside either end give null, not a neighbouring record.
    EXPECT_EQ(fn_p_lArcadeTimeLeft(-1), nullptr);
    EXPECT_EQ(fn_p_lArcadeTimeLeft(k_lProgressRacers), nullptr);
}

}   // namespace
