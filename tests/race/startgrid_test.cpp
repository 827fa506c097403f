// tests/race/startgrid_test.cpp — cars put on the start grid, the heading
// of a start direction, the default start position, distinct start indices.
#include "startgrid.h"

#include "car.h"
#include "drivers.h"
#include "fixmath.h"
#include "render_interface.h"
#include "sector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace startgrid_test {

namespace {

// 1.0 in 16.16 fixed point, so F / 2 is a half.
constexpr int32_t F = 65536;

// Gives each test one sector of 2000 by 2000 by 200 units around the origin, large enough to hold
// every wheel the tests place. The sector is a member while the table pointer is global, so
// TearDown must clear the pointer before the fixture goes.
class StartGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        m_stSector = tdstSector{};
        m_stSector.stMin = {-1000 * F, -1000 * F, -100 * F};
        m_stSector.stMax = {1000 * F, 1000 * F, 100 * F};
        g_a_stSectors = &m_stSector;
        g_lNbSectors = 1;
        g_lNbStartPositions = 0;
    }
    void TearDown() override
    {
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        g_lNbStartPositions = 0;
        fn_vClearCarRecords();
        fn_vResetRacerTable();
    }
    // Ties player i to car record i and gives the car a minimal chassis: contacts at the four
    // corners and one in the middle, all half a unit below the origin. The two offset arrays have
    // five entries, so k_lCarContacts must not exceed that.
    static tdstCar& Car(int i)
    {
        tdstCar& st = g_a_stCars.a_stCar[i];
        g_a_stJoueurs[i].p_stCar = &st;
        const int32_t a_lX[5] = {F, -F, F, -F, 0}, a_lY[5] = {F, F, -F, -F, 0};
        for (int k = 0; k < k_lCarContacts; ++k) {
            st.stDynamics.a_stWheel[k].stAnchorLocal = {a_lX[k], a_lY[k], -F / 2};
            st.stDynamics.a_stWheel[k].lSpringRest = -F / 2;
            // The set-up's rest length, which the dynamics' reset puts back.
            if (k < k_lWheels) st.stDynamics.a_lRestLength[k] = -F / 2;
        }
        return st;
    }
    tdstSector m_stSector;
};

// The direction's height is dropped before it is scaled to length one: (3, 4, -5) becomes (3, 4)
// with length 5, giving 0.6 and 0.8. Keeping the -5 would shorten both and tilt the car. The
// height offset of 1 lifts the position from 3 to 4.
TEST_F(StartGridTest, ADownhillDirectionStillGivesALevelForwardRow)
{
    tdstCar& stCar = Car(0);
    fn_vPlaceCarOnGrid(&stCar, {{10 * F, 20 * F, 3 * F}, {3 * F, 4 * F, -5 * F}, {}}, true, F);
    const tdstCarDynamics& D = stCar.stDynamics;
    EXPECT_EQ(D.stAxisX.z, 0);
    EXPECT_NEAR(D.stAxisX.x, 3 * F / 5, 2);
    EXPECT_NEAR(D.stAxisX.y, 4 * F / 5, 2);
    EXPECT_EQ(D.stAxisZ.x, 0);
    EXPECT_EQ(D.stAxisZ.z, F);
    EXPECT_EQ(D.stAxisY.z, 0) << "the side row lies level";
    EXPECT_EQ(D.stPosition.z, 4 * F) << "the height offset is added";
    EXPECT_EQ(D.stPosition.x, 10 * F);
    EXPECT_EQ(stCar.bGroundPlaced, 1);
    for (const tdstWheelDynamics& W : D.a_stWheel) EXPECT_EQ(W.p_stSector, &m_stSector);
}

// The heading is the arctangent of y / x, plus pi when x is negative, so it runs from -pi/2 up to
// 3 pi/2 and not over atan2's range. For (-1, -1) it is pi/4 + pi = 5 pi/4, where atan2 would give
// -3 pi/4.
TEST_F(StartGridTest, HeadingTakesTheHalfTurnOfTheDirection)
{
    struct Case { int32_t x, y; double dRadians; };
    const Case k_a_stCases[] = {
        {F, 0, 0.0},       {0, F, M_PI / 2},      {-F, 0, M_PI},         {0, -F, -M_PI / 2},
        {-F, F, 3 * M_PI / 4}, {-F, -F, 5 * M_PI / 4}, {F, -F, -M_PI / 4},
    };
    for (const Case& c : k_a_stCases)
        EXPECT_NEAR(fn_lGridHeading(c.x, c.y), int32_t(c.dRadians * 65536.0), 1) << c.x << " " << c.y;
    EXPECT_NEAR(fn_lGridHeading(-F, 0), FIX_PI, 1) << "x negative: pi added to atan";
}

TEST_F(StartGridTest, PlacingTwiceOnTheSamePositionGivesTheSameState)
{
    tdstCar& stCar = Car(1);
    const tdstStartPosition stPlace = {{5 * F, 6 * F, 0}, {0, F, 0}, {}};
    fn_vPlaceCarOnGrid(&stCar, stPlace, true, F);
    const tdstCarDynamics stFirst = stCar.stDynamics;
    // Motion, position and a wheel are all disturbed, so the second placing has to overwrite them.
    // The comparison covers the whole dynamics record byte by byte, so a value left over in any
    // field shows up.
    stCar.stDynamics.stVelocity = {9 * F, 1, 2};
    stCar.stDynamics.stAngularVelocity = {3, 3, 3};
    stCar.stDynamics.stPosition.x += 77 * F;
    stCar.stDynamics.a_stWheel[2].stAnchorVelocity = {5, 5, 5};
    fn_vPlaceCarOnGrid(&stCar, stPlace, true, F);
    EXPECT_EQ(std::memcmp(&stFirst, &stCar.stDynamics, sizeof stFirst), 0);
}

TEST_F(StartGridTest, AWheelOnATrackWithoutSectorsIsFatal)
{
    g_lNbSectors = 0;
    g_a_stSectors = nullptr;
    tdstCar& stCar = Car(0);
    // The placing runs in a child process, so its abort does not end the test run. The empty
    // pattern accepts any message.
    EXPECT_DEATH(fn_vPlaceCarOnGrid(&stCar, {{0, 0, 0}, {F, 0, 0}, {}}, true, F), "");
}

// Grid slots count from 1 while the positions count from 0: slot 2 takes position 1, at x = 7.
// With two positions set, slot 3 has none and placing the car there aborts.
TEST_F(StartGridTest, OwnSlotPlacesTheCarOnItsRacersGridSlotAndAMissingPositionIsFatal)
{
    g_a_stStartPositions[0] = {{1 * F, 0, 0}, {F, 0, 0}, {}};
    g_a_stStartPositions[1] = {{7 * F, 0, 0}, {F, 0, 0}, {}};
    g_lNbStartPositions = 2;
    tdstPilot a_stPilots[2]{};
    a_stPilots[0].lId = 4;
    a_stPilots[1].lId = 9;
    Table_Joueurs.ucTotal = 2;
    Table_Joueurs.a_stRacer[0] = {};
    Table_Joueurs.a_stRacer[0].p_stPilot = &a_stPilots[0];
    Table_Joueurs.a_stRacer[0].ucGridSlot = 1;
    Table_Joueurs.a_stRacer[1].p_stPilot = &a_stPilots[1];
    Table_Joueurs.a_stRacer[1].ucGridSlot = 2;
    tdstCar& stCar = Car(1);
    // Player 1 and racer 1 share this pilot, and the two pilots' ids differ, so the pilot points
    // to one racer only.
    g_a_stJoueurs[1].p_stPilot = &a_stPilots[1];
    fn_vPlaceCarOnOwnSlot(&g_a_stJoueurs[1]);
    EXPECT_EQ(stCar.stDynamics.stPosition.x, 7 * F);
    Table_Joueurs.a_stRacer[1].ucGridSlot = 3;
    EXPECT_DEATH(fn_vPlaceCarOnOwnSlot(&g_a_stJoueurs[1]), "");
}

// Vertices 0 to 3 form a level 4 by 8 quadrilateral and 4 to 6 a triangle at height 3. Both
// quadrilaterals use the same corners, so the first result alone cannot tell them apart. Cutting
// the count to one leaves just the steep one, and the search moving on to the triangle proves that
// it is refused.
TEST_F(StartGridTest, DefaultStartStandsOnTheFirstLevelGroundFaceQuadsFirst)
{
    std::vector<tdstVertex3D> a_stV = {{0, 0, 0},         {4 * F, 0, 0},     {4 * F, 8 * F, 0}, {0, 8 * F, 0},
                                       {30 * F, 0, 3 * F}, {33 * F, 0, 3 * F}, {30 * F, 3 * F, 3 * F}};
    tdstTriangle stTri{};
    stTri.stNormal = {0, 0, F};
    stTri.ulFlags = 1u << 27;
    stTri.a_uwVertex[0] = 4, stTri.a_uwVertex[1] = 5, stTri.a_uwVertex[2] = 6;
    tdstQuadrilatere a_stQuads[2]{};
    a_stQuads[0].stNormal = {0, 0, 64000};   // too steep
    a_stQuads[0].ulFlags = 1u << 27;
    a_stQuads[1].stNormal = {0, 0, F};
    a_stQuads[1].ulFlags = 1u << 27;
    for (int i = 0; i < 4; ++i) a_stQuads[0].a_uwVertex[i] = a_stQuads[1].a_uwVertex[i] = uint16_t(i);
    tdstObject3D stObject{};
    stObject.p_stVertices = a_stV.data();
    stObject.p_stTriangles = &stTri;
    stObject.wNbTriangles = 1;
    stObject.p_stQuads = a_stQuads;
    stObject.wNbQuads = 2;
    m_stSector.p_stObject = &stObject;
    fn_vComputeDefaultStartPosition();
    EXPECT_EQ(g_lNbStartPositions, 1);
    // The centre is the mean of the corners: (0 + 4 + 4 + 0) / 4 = 2 and (0 + 0 + 8 + 8) / 4 = 4.
    EXPECT_EQ(g_a_stStartPositions[0].stPosition.x, 2 * F);
    EXPECT_EQ(g_a_stStartPositions[0].stPosition.y, 4 * F);
    EXPECT_EQ(g_a_stStartPositions[0].stDirection.x, F);
    // Without the quadrilateral the triangle's centre, each vertex divided by 3.
    stObject.wNbQuads = 1;
    fn_vComputeDefaultStartPosition();
    // 10 + 11 + 10 = 31 units.
    EXPECT_EQ(g_a_stStartPositions[0].stPosition.x, 30 * F / 3 + 33 * F / 3 + 30 * F / 3);
    EXPECT_EQ(g_a_stStartPositions[0].stPosition.z, 3 * F);
    // An excluded sector is passed over.
    m_stSector.ulFlags = k_ulSectorExcluded;
    fn_vComputeDefaultStartPosition();
    // With no usable face left the position falls back to x = 0 and still counts as one start
    // position, replacing the 31 from before.
    EXPECT_EQ(g_a_stStartPositions[0].stPosition.x, 0);
    EXPECT_EQ(g_lNbStartPositions, 1);
}

// The first holder of a valid index keeps it, even when it stands after an entry that needs
// repair. In {-1, 9, 1, 0} the 1 and 0 are kept, so the first two entries get 2 and 3. In {0, 0,
// 1, 2} the second 0 becomes 3, since 1 and 2 are taken further on.
TEST_F(StartGridTest, RepeatedOrOutOfRangeStartIndicesGetTheLowestFree)
{
    struct Case { std::vector<int32_t> a_lIn, a_lOut; };
    const Case k_a_stCases[] = {
        {{0, 0, 1, 2}, {0, 3, 1, 2}},
        {{2, 2, 2, 2}, {2, 0, 1, 3}},
        {{-1, 9, 1, 0}, {2, 3, 1, 0}},
        {{3, 2, 1, 0}, {3, 2, 1, 0}},
    };
    for (const Case& c : k_a_stCases) {
        // The function receives just a pointer, so the racer total has to give the length of the
        // list.
        Table_Joueurs.ucTotal = uint8_t(c.a_lIn.size());
        // The indices are rewritten in place, so a copy is handed over.
        std::vector<int32_t> a_l = c.a_lIn;
        fn_vMakeStartIndicesUnique(a_l.data());
        EXPECT_EQ(a_l, c.a_lOut);
    }
}

} // namespace

} // namespace startgrid_test
