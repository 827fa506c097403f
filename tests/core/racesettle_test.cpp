// tests/core/racesettle_test.cpp — a single race entered in process on the
// staged data set: a settled car later set on the ground from its samples
// keeps its wheels where they settled.
#include "race_harness.h"

#include "car.h"
#include "groundfaces.h"
#include "eventactions.h"
#include "racestart.h"
#include "sector.h"
#include "skid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr const char* k_szSingleRace = "set ucGameKind 4\nset lNbOpponents 3\nset ucAutomaticGearbox 1\n"
                                       "post 100001\nleave\n";

class RaceOnTheGrid : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_stRace.ready());
        ASSERT_TRUE(m_stRace.EnterRace(k_szSingleRace));
        ASSERT_EQ(Table_Joueurs.ucTotal, 4);
    }
    RaceHarness m_stRace;
};

// Set on its ground face as a replayed car, a settled car keeps its body
// height (within the few millimetres its tyres stood off the road) and its
// wheels' suspension near where they settled (the grade's pitch apart),
// not hung from the body by a ride height never measured.
TEST_F(RaceOnTheGrid, ACarPlacedFromItsSamplesKeepsItsSettledWheels)
{
    tdstJoueur& P = g_a_stJoueurs[0];
    tdstCarDynamics& D = P.p_stCar->stDynamics;
    EXPECT_GT(g_a_lCarRideHeight[0], 0) << "the body stands above its ground point";
    const int32_t lBody = D.stPosition.z;
    int32_t a_lAnchor[k_lWheels];
    for (int32_t w = 0; w < k_lWheels; ++w) a_lAnchor[w] = D.a_stWheel[w].stAnchorLocal.z;
    P.eControlMode = CONTROL_MODE_SAMPLES;
    fn_vFindWheelGroundFaces(P.p_stCar, fn_p_stGetSector(P.p_stCar->lSector));
    EXPECT_EQ(P.p_stCar->bGroundPlaced, 1);
    EXPECT_LT(std::abs(D.stPosition.z - lBody), FIX_ONE / 50);
    for (int32_t w = 0; w < k_lWheels; ++w)
        EXPECT_LT(std::abs(D.a_stWheel[w].stAnchorLocal.z - a_lAnchor[w]), FIX_ONE * 15 / 100) << "wheel " << w;
}

// The local human's four wheels leave skid marks, the opponents' none; a
// restart empties the strips it made.
TEST_F(RaceOnTheGrid, SkidMarksAreMadeForTheLocalHumanAndEmptiedAtARestart)
{
    ASSERT_TRUE(fn_bSkidMarksOn());
    for (int32_t w = 0; w < 4; ++w) {
        ASSERT_NE(g_a_p_stSkids[w], nullptr) << "wheel " << w;
        g_a_p_stSkids[w]->lPointIndex = 6;
        g_a_p_stSkids[w]->ucState = E_SKID_DRAWING;
    }
    for (int32_t i = 4; i < 4 * Table_Joueurs.ucTotal; ++i) EXPECT_EQ(g_a_p_stSkids[i], nullptr) << "skid " << i;
    fn_vResetSkidMarks();
    for (int32_t w = 0; w < 4; ++w) {
        EXPECT_EQ(g_a_p_stSkids[w]->lPointIndex, 0);
        EXPECT_EQ(g_a_p_stSkids[w]->ucState, E_SKID_IDLE);
    }
}

// The event actions' parameter blocks go back to the game's memory: none is
// left to read, and the race's memory is still freed whole at its end.
TEST_F(RaceOnTheGrid, FreeingTheEventActionParametersLeavesNoneToRead)
{
    int32_t lWithParameters = 0;
    for (int32_t i = 0; i < g_lNbEventActions; ++i) lWithParameters += g_a_stEventActions[i].p_ucParameters != nullptr;
    ASSERT_GT(lWithParameters, 0) << "the track's events carry parameters";
    fn_vFreeEventActionParams();
    for (int32_t i = 0; i < g_lNbEventActions; ++i) {
        EXPECT_EQ(g_a_stEventActions[i].p_ucParameters, nullptr) << g_a_stEventActions[i].szName;
        EXPECT_EQ(fn_p_vGetEventParams(&g_a_stEventActions[i], 1), nullptr) << g_a_stEventActions[i].szName;
    }
    EXPECT_FALSE(fn_bCheckGameMemoryError(GAME_MEMORY_ERROR_FREE));
    fn_vFreeEventActionParams();   // twice: nothing left to free
    RaceHarness::QuitRace();
    EXPECT_EQ(g_ucGameState, GAME_STATE_MENU_ENTER);
}

} // namespace

