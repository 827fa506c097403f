// tests/core/championship_damage_test.cpp — the local car's damage through
// a championship run in process on the staged data set, chosen on the menu
// pages by keys: the first race's car starts with every part whole, the
// damage it ends the race with reaches the menus' records, and the second
// race's car starts with that damage.
#include "race_harness.h"

#include "championship.h"
#include "damagemodel.h"
#include "drivers.h"
#include "raceend.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The 12 stored parts: the 8 body parts, then the 4 road wheels.
constexpr int32_t k_a_lStoredPart[12] = {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17};

// The game starts on the main page: CHAMPIONSHIP, NEW CHAMPIONSHIP, then NEXT RACE and GO on the start page;
// after the first race, NEXT RACE and GO again.
constexpr const char* k_szTwoRaces = "wait 1\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"
                                     "set lNbOpponents 3\nset szPlayerName Tester\nset ucAutomaticGearbox 1\n"
                                     "key enter\nwait 1\nkey enter\nwait 1\nkey enter\n"
                                     "wait 2\nkey down\nkey enter\nwait 1\nkey enter\n";

} // namespace

TEST(ChampionshipCarDamage, TheFirstRaceStartsWholeAndTheSecondWithTheDamageTheFirstLeft)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(k_szTwoRaces));
    ASSERT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    ASSERT_EQ(fn_ucGetChampionshipRace(), 0);
    const int32_t lLocal = fn_lLocalSlot();
    const tdstCarCatalogueEntry* p_stEntry = fn_p_stRacerCatalogueEntry(lLocal);
    ASSERT_NE(p_stEntry, nullptr);
    tdstCarDamage& D = g_a_stCarDamage[lLocal];
    for (const int32_t k : k_a_lStoredPart) {
        const tdstDamagePart& P = D.a_stPart[k];
        EXPECT_EQ(P.wLevel, 0) << "part " << k;
        EXPECT_GT(P.lResistance, 0) << "part " << k;
        EXPECT_EQ(P.lResistance, fn_lCatalogueResistance(p_stEntry, k, 0, P.wVariant)) << "part " << k;
    }

    // The car is hurt and its tyres worn, then driven to the end of the race.
    D.a_stPart[1].wLevel = 1;
    D.a_stPart[1].lResistance = 5 * 65536 + 32768;
    D.a_stPart[15].wLevel = 1;
    D.a_stPart[15].lResistance = 2 * 65536;
    for (int32_t w = 0; w < 4; ++w) g_a_stJoueurs[lLocal].p_stCar->stDynamics.a_stWheel[w].lTyreWear = (20 + w) * 65536;
    RaceHarness::DriveAlongRoute(lLocal, k_dScriptedSpeed);
    RaceHarness::RunUntil([] { return g_stRaceEnd.lRaceOver != 0; }, k_lMaxRaceFrames);
    ASSERT_TRUE(g_stRaceEnd.lRaceOver);
    RaceHarness::QuitRace();
    // What the car left the race with.
    std::vector<int32_t> a_lLevels, a_lResistance;
    for (const int32_t k : k_a_lStoredPart) {
        a_lLevels.push_back(D.a_stPart[k].wLevel);
        a_lResistance.push_back(D.a_stPart[k].lResistance);
    }
    EXPECT_GE(a_lLevels[1], 1);
    EXPECT_GE(a_lLevels[9], 1);
    int64_t llWear = 0;
    for (int32_t w = 0; w < 4; ++w) llWear += g_a_stJoueurs[lLocal].p_stCar->stDynamics.a_stWheel[w].lTyreWear;
    EXPECT_GT(llWear, 0);

    // The menus hold what the race left; the second race's car starts with it.
    ASSERT_TRUE(stRace.EnterRace());
    ASSERT_EQ(fn_ucGetChampionshipRace(), 1);
    const tdstMenuSettings& st = *g_p_stMenuSettings;
    EXPECT_EQ(st.lDamageValue, llWear / 4) << "the four tyres' mean wear";
    const int32_t lSecond = fn_lLocalSlot();
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(st.a_lDamageLevels[i], a_lLevels[i]);
        EXPECT_EQ(st.a_uwResistance[i], a_lResistance[i] >> 16);
        const tdstDamagePart& P = g_a_stCarDamage[lSecond].a_stPart[k_a_lStoredPart[i]];
        EXPECT_EQ(P.wLevel, a_lLevels[i]);
        EXPECT_EQ(P.lResistance, a_lResistance[i] & ~0xFFFF);
    }
    EXPECT_EQ(g_a_stJoueurs[lSecond].p_stCar->stDynamics.a_stWheel[0].lTyreWear, llWear / 4);
    RaceHarness::QuitRace();
    // The next test in this process starts without a championship under way.
    fn_vNewChampionship();
    fn_vResetRaceEndState();
}
