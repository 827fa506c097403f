// tests/race/raceinit_test.cpp — car models counted into the car table,
// the race flags at the game thread's start.
#include "raceinit.h"

#include "car.h"
#include "options.h"
#include "participants.h"

#include "mesh_fixture.h"
#include "route_fixture.h"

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
    EXPECT_EQ(g_a_ulRaceType[0], 0u);
    EXPECT_EQ(g_a_ulRaceType[1], 1u);
    g_stGameMode = {};
}

// The race options store the race-type values of the game mode; none of
// them asks for two viewports, which only the two-view bits of the first
// value's third byte do.
TEST(RaceInit, RaceTypeValuesFollowTheGameModeAndOnlyTheTwoViewBitsSplitTheScreen)
{
    struct Case { int8_t eMode; uint32_t ulFirst, ulSecond; };
    constexpr Case k_a_stCases[] = {{GAMEMODE_ARCADE, 1, 1}, {GAMEMODE_TIMEATTACK, 516, 4}, {GAMEMODE_CHAMPIONSHIP, 2, 2}};
    for (const Case& c : k_a_stCases) {
        g_stGameMode = {};
        g_stGameMode.eGameMode = c.eMode;
        fn_vSetupRaceOptions();
        EXPECT_EQ(g_a_ulRaceType[0], c.ulFirst) << int(c.eMode);
        EXPECT_EQ(g_a_ulRaceType[1], c.ulSecond) << int(c.eMode);
        EXPECT_FALSE(fn_bSplitScreen()) << int(c.eMode);
    }
    for (uint32_t ulBit : {1u << 17, 1u << 18}) {
        g_a_ulRaceType[0] = ulBit;
        EXPECT_TRUE(fn_bSplitScreen()) << ulBit;
    }
    g_a_ulRaceType[0] = 1u << 16;
    EXPECT_FALSE(fn_bSplitScreen());
    fn_vResetRaceFlags();
    g_stGameMode = {};
}

// The ground faces of every sector get their border flags afresh at each
// race: a face flagged by an earlier race but with no wall beside it now
// loses the flag, one beside a wall keeps it.
TEST(RaceInit, SectorGroundFacesGetTheirBorderFlagsAfresh)
{
    fn_vBuildFixedTables();
    Mesh m;
    m.a_stVertices = {{0, 0, 0},          {F(4), 0, 0},  {F(4), F(4), 0},  {0, F(4), 0},
                      {F(20), 0, 0},      {F(24), 0, 0}, {F(24), F(4), 0}, {F(20), F(4), 0},
                      {0, 0, F(1)},       {F(4), 0, F(1)}};
    constexpr uint32_t G = k_ulFaceGround | FLAT | k_ulFaceDrawn;
    m.Quad(0, 1, 2, 3, G);
    m.Quad(4, 5, 6, 7, G | k_ulFaceBorder);
    m.Quad(0, 1, 9, 8, k_ulFaceCollision | FLAT | k_ulFaceDrawn);   // a wall along y = 0 beside the first quad
    tdstSector a_stSectors[2]{};
    a_stSectors[1].p_stObject = m.Bind(k_lObjectSector);
    fn_vInitObject3D(a_stSectors[1].p_stObject);
    m.a_stQuads[2].stNormal = {0, FIX_ONE, 0};
    g_a_stSectors = a_stSectors;
    g_lNbSectors = 2;
    fn_vPrepareSectorFaces();
    EXPECT_TRUE(m.a_stQuads[0].ulFlags & k_ulFaceBorder) << "beside the wall";
    EXPECT_FALSE(m.a_stQuads[1].ulFlags & k_ulFaceBorder) << "far from the wall";
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
}

// Each ground face of a road is linked to the face after it the way the
// race's main trajectory runs: the same road driven the other way round
// links the faces backwards, and its last face leads nowhere.
TEST(RaceInit, SectorGroundFacesLeadOnTheWayTheMainTrajectoryRuns)
{
    fn_vBuildFixedTables();
    Mesh m;
    m.a_stVertices = {{0, 0, 0}, {F(4), 0, 0}, {F(4), F(4), 0}, {0, F(4), 0}, {F(8), 0, 0}, {F(8), F(4), 0}};
    constexpr uint32_t G = k_ulFaceGround | FLAT | k_ulFaceDrawn;
    m.Quad(0, 1, 2, 3, G);
    m.Quad(1, 4, 5, 2, G);
    tdstSector a_stSectors[1]{};
    a_stSectors[0].p_stObject = m.Bind(k_lObjectSector);
    fn_vInitObject3D(a_stSectors[0].p_stObject);
    g_a_stSectors = a_stSectors;
    g_lNbSectors = 1;
    const struct {
        int32_t x0, dx;
        int16_t a_wNext[2];
    } a_stCase[] = {{-10, 1, {1, k_wNoNextFace}}, {20, -1, {k_wNoNextFace, 0}}};
    for (const auto& c : a_stCase) {
        SCOPED_TRACE(c.dx);
        RouteTables stRoutes;
        stRoutes.Line(0, 10, 4, c.x0, 2, c.dx, 0);
        fn_vPrepareSectorFaces();
        EXPECT_EQ(m.a_stQuads[0].wNextFace, c.a_wNext[0]);
        EXPECT_EQ(m.a_stQuads[1].wNextFace, c.a_wNext[1]);
    }
    // Without a trajectory nothing leads on.
    fn_vPrepareSectorFaces();
    EXPECT_EQ(m.a_stQuads[0].wNextFace, k_wNoNextFace);
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
}

} // namespace
