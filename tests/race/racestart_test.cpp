// tests/race/racestart_test.cpp — settling the cars on the grid, the race
// tick, the damage state and tyres at the start.
#include "one_sector_race.h"
#include "racestart.h"
#include "simchoice.h"
#include "careffects.h"

#include "car.h"
#include "carcatalogue.h"
#include "curves.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "grid.h"
#include "menudll.h"
#include "menusettings.h"
#include "groundfaces.h"
#include "options.h"
#include "racestep.h"
#include "sector.h"
#include "staged_cars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

int g_iPhysicsCalls = 0;
int32_t g_lLastStep = 0;
void fn_vCountPhysics(tdstJoueur*, int32_t lStep)
{
    ++g_iPhysicsCalls;
    g_lLastStep = lStep;
}

// The race start's own logic: the full physics of each bound car counts its
// calls and leaves the car where the grid put it.
class PhysicsCounted {
public:
    PhysicsCounted() : m_pfnSaved(CAR_g_a_pfnFrameHandlers[1]) { CAR_g_a_pfnFrameHandlers[1] = fn_vCountPhysics; }
    ~PhysicsCounted() { CAR_g_a_pfnFrameHandlers[1] = m_pfnSaved; }
    PhysicsCounted(const PhysicsCounted&) = delete;
    PhysicsCounted& operator=(const PhysicsCounted&) = delete;

private:
    tdfn_vFrameHandler m_pfnSaved;
};

class RaceStartTest : public OneSectorRace {
protected:
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_stGameMode = {};
        g_iPhysicsCalls = 0;
        OneSectorRace::SetUp();
    }
};

TEST_F(RaceStartTest, ASettlingPassTakesSixtyOneLongestSubSteps)
{
    g_a_stCars.lCount = 2;
    g_a_stJoueurs[0].pfnPhysicsStep = fn_vCountPhysics;
    g_a_stJoueurs[1].pfnPhysicsStep = fn_vCountPhysics;
    EXPECT_EQ(fn_lSettlingPass(true, 2184), 61);
    EXPECT_EQ(g_iPhysicsCalls, 122);
    EXPECT_EQ(g_lLastStep, 2184);
}

TEST_F(RaceStartTest, TheStartSettlesTwiceWhileSpeedCurvesAreEmptyAndPlacesEveryCar)
{
    fn_vSetPhysicsStep();
    StagedCars stCars;
    PhysicsCounted stCounted;
    g_lNbStartPositions = 3;
    for (int i = 0; i < 3; ++i) {
        g_a_stStartPositions[i] = {{i * 5 * FIX_ONE, 0, 0}, {FIX_ONE, 0, 0}, {}};
        stCars.Racer(i, i == 0 ? k_ucRacerHuman : k_ucRacerOpponent);
    }
    StagedCars::Bind();
    g_lNbSimplifiedCars = 2;   // the last race's choice
    g_lNbFullSimulationCars = 1;
    g_a_stNitroEffects[1].lFlame = 40;   // and a flame of its nitro
    g_a_stNitroEffects[1].lGlow = 90;
    fn_vSettleRaceStart();
    EXPECT_EQ(g_a_stNitroEffects[1].lFlame, 0);
    EXPECT_EQ(g_a_stNitroEffects[1].lGlow, 0);
    EXPECT_EQ(g_lNbSimplifiedCars, 0) << "every car starts on the full simulation";
    EXPECT_EQ(g_lNbFullSimulationCars, 3);
    EXPECT_EQ(g_iPhysicsCalls, 3 * 122) << "both passes: no speed curve is measured";
    EXPECT_EQ(g_lLastStep, 2184) << "the settling steps are the longest sub-step";
    EXPECT_EQ(g_bRaceSettling, 0);
    EXPECT_EQ(g_lFrameDelta, 2184);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_a_stCars.a_stCar[i].stDynamics.stPosition.x, i * 5 * FIX_ONE);
        // The car stands level: its body is its first wheel's radius less
        // that wheel's anchor height above the ground.
        const tdstWheelDynamics& W = g_a_stCars.a_stCar[i].stDynamics.a_stWheel[0];
        EXPECT_EQ(g_a_lCarRideHeight[i], W.lRadius - W.stAnchorLocal.z) << "car " << i;
        EXPECT_EQ(g_a_stCars.a_stCar[i].stWorldPosition.x, i * 5 * FIX_ONE) << "drawn where it stands";
        EXPECT_EQ(g_a_stCars.a_stCar[i].lSector, 0);
        EXPECT_NE(g_a_stJoueurs[i].p_stCarBehaviour, nullptr) << "the car library bound car " << i;
    }
}

// With the pair and braking curves (tables 0-5) measured the start settles
// once; one table short of two points brings the second pass back.
TEST_F(RaceStartTest, MeasuredSpeedCurvesHalveTheSettling)
{
    fn_vSetPhysicsStep();
    StagedCars stCars;
    PhysicsCounted stCounted;
    g_lNbStartPositions = 1;
    g_a_stStartPositions[0] = {{0, 0, 0}, {FIX_ONE, 0, 0}, {}};
    stCars.Racer(0, k_ucRacerHuman);
    StagedCars::Bind();
    struct tdstCase {
        int32_t lShortTable;   // -1: every table measured
        int32_t lCalls;
    };
    for (const tdstCase& c : {tdstCase{-1, 61}, tdstCase{5, 122}, tdstCase{0, 122}}) {
        for (int32_t t = 0; t < 6; ++t) g_a_stSpeedCurves[t].lNbPoints = t == c.lShortTable ? 1 : 2;
        g_iPhysicsCalls = 0;
        fn_vSettleRaceStart();
        EXPECT_EQ(g_iPhysicsCalls, c.lCalls) << "table " << c.lShortTable << " short";
    }
    for (tdstSpeedCurve& st : g_a_stSpeedCurves) st = tdstSpeedCurve{};
}

TEST_F(RaceStartTest, TheGhostTakesThePlayersSettledHeight)
{
    fn_vSetPhysicsStep();
    StagedCars stCars;
    PhysicsCounted stCounted;
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    stCars.Racer(0, k_ucRacerHuman);
    stCars.Racer(1, k_ucRacerGhost);
    StagedCars::Bind();
    g_lNbStartPositions = 2;
    g_a_stStartPositions[0] = {{0, 0, 3 * FIX_ONE}, {FIX_ONE, 0, 0}, {}};
    g_a_stStartPositions[1] = {{0, 9 * FIX_ONE, 7 * FIX_ONE}, {FIX_ONE, 0, 0}, {}};
    g_a_lCarRideHeight[1] = -1;
    fn_vSettleRaceStart();
    const tdstWheelDynamics& W = g_a_stCars.a_stCar[0].stDynamics.a_stWheel[0];
    EXPECT_EQ(g_a_lCarRideHeight[0], W.lRadius - W.stAnchorLocal.z);
    EXPECT_EQ(g_a_lCarRideHeight[1], g_a_lCarRideHeight[0]);
}

TEST_F(RaceStartTest, RaceTickMovesTenSecondsPastTheRaceTime)
{
    Table_Joueurs.ucTotal = 2;
    g_a_stJoueurs[1].a_a_ucDamageState[3][3] = 9;
    fn_vResetRaceTick();
    EXPECT_EQ(g_a_stJoueurs[1].a_a_ucDamageState[3][3], 0);
    EXPECT_EQ(g_lRaceTickDeadline, 10 * FIX_ONE);
    fn_vRaceTick(10 * FIX_ONE);
    EXPECT_EQ(g_lRaceTickDeadline, 10 * FIX_ONE);
    fn_vRaceTick(10 * FIX_ONE + 1);
    EXPECT_EQ(g_lRaceTickDeadline, 20 * FIX_ONE + 1);
}

TEST_F(RaceStartTest, OutsideAChampionshipTheLocalTyresStartNew)
{
    Table_Joueurs.a_stRacer[0].lTyreCondition = 77;
    Table_Joueurs.a_stRacer[1].lTyreCondition = 55;
    fn_vRestoreStoredDamage();
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].lTyreCondition, 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].lTyreCondition, 55);
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    Table_Joueurs.a_stRacer[0].lTyreCondition = 77;
    fn_vRestoreStoredDamage();
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].lTyreCondition, 77);
}

// In a championship an opponent's car starts with the damage stored for it:
// its eight body parts then its four wheels, the parts repeating body parts
// 0, 1, 4 and 5 at their levels, each level's resistance whole.
TEST_F(RaceStartTest, AChampionshipCarStartsWithItsStoredDamage)
{
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    Table_Joueurs.ucTotal = 2;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    const uint8_t a_ucStored[12] = {2, 1, 0, 0, 3, 1, 0, 0, 1, 0, 0, 2};
    std::memcpy(Table_Joueurs.a_stRacer[1].a_ucStoredDamage, a_ucStored, sizeof a_ucStored);
    fn_vRestoreStoredDamage();
    const tdstCarDamage& D = g_a_stCarDamage[1];
    const struct {
        int32_t lPart, lLevel;
    } a_stCases[] = {{0, 2}, {1, 1}, {4, 3}, {5, 1}, {2, 0}, {8, 2}, {9, 1}, {10, 3}, {11, 1}, {14, 1}, {15, 0}, {17, 2}};
    for (const auto& c : a_stCases) EXPECT_EQ(D.a_stPart[c.lPart].wLevel, c.lLevel) << "part " << c.lPart;
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[0].wLevel, 0) << "the local racer's levels are the menus'";
}

// In a championship the local car's parts start at the menus' stored levels
// with what was left of their resistance, never more than the level's
// whole: the largest word, which the menus keep for a part no race has worn,
// gives the whole; a part worn through stays at nothing.
TEST_F(RaceStartTest, TheLocalCarsStoredResistanceIsBoundByItsLevelsWhole)
{
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    Table_Joueurs.ucTotal = 1;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    // Every part's level L has a whole resistance of 40.0 - 10.0 L.
    auto p_stEntry = std::make_unique<tdstCarCatalogueEntry>();
    for (int32_t k = 0; k < 18; ++k)
        for (int32_t L = 0; L < 4; ++L)
            for (int32_t v = 0; v < 6; ++v) {
                const float f = 40.0f - 10.0f * float(L);
                std::memcpy(p_stEntry->a_ucDescription + 4 * ((k * 4 + L) * 6 + v), &f, 4);
            }
    tdstPilot stPilot{};
    stPilot.p_stCar = p_stEntry.get();
    Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
    auto p_stMenu = std::make_unique<tdstMenuSettings>();
    tdstMenuSettings* p_stSaved = g_p_stMenuSettings;
    g_p_stMenuSettings = p_stMenu.get();
    const struct {
        int32_t lStored;           // index among the 12 stored parts
        int32_t lPart;             // its damage part
        int32_t lLevel;
        uint16_t uwWord;
        int32_t lResistance;       // 16.16
    } a_stCases[] = {
        {0, 0, 0, k_uwWholeResistance, 40 * FIX_ONE},
        {1, 1, 1, 12, 12 * FIX_ONE},
        {4, 4, 2, 500, 20 * FIX_ONE},
        {5, 5, 1, 0, 0},
        {9, 15, 0, k_uwWholeResistance, 40 * FIX_ONE},
        {11, 17, 3, 7, 7 * FIX_ONE},
    };
    for (const auto& c : a_stCases) {
        p_stMenu->a_lDamageLevels[c.lStored] = c.lLevel;
        p_stMenu->a_uwResistance[c.lStored] = c.uwWord;
    }
    fn_vRestoreStoredDamage();
    g_p_stMenuSettings = p_stSaved;
    for (const auto& c : a_stCases) {
        EXPECT_EQ(g_a_stCarDamage[0].a_stPart[c.lPart].wLevel, c.lLevel) << "part " << c.lPart;
        EXPECT_EQ(g_a_stCarDamage[0].a_stPart[c.lPart].lResistance, c.lResistance) << "part " << c.lPart;
    }
}

} // namespace
