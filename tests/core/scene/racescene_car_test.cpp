// A default car on the default tracks' grid, drawn through the scene
// callbacks on TesselFalcon: its pixels appear where it stands, and far off
// it is drawn at its lowest detail with fewer triangles.
#include "ambience_writer.h"
#include "scene_fixture.h"
#include "track_generator.h"

#include "car3d.h"
#include "carcatalogue.h"
#include "cardisplay.h"
#include "cargraphic.h"
#include "damagemodel.h"
#include "drivers.h"
#include "carbhv.h"
#include "racestart.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The height of the highest face of the sector object under (x, y) (the
// road sectors hold the ground; walls stand upright), each face taken as flat (a quad as two triangles); false when none lies under it.
bool fn_bGroundHeight(const tdstSector* p_stSector, int32_t x, int32_t y, int32_t* p_lZ)
{
    const tdstObject3D* p_st = p_stSector ? p_stSector->p_stObject : nullptr;
    if (!p_st) return false;
    bool bFound = false;
    double dBest = -1e300;
    const auto fn_vTriangle = [&](const uint16_t* p_uw, int a, int b, int c) {
        const tdstVertex3D &A = p_st->p_stVertices[p_uw[a]], &B = p_st->p_stVertices[p_uw[b]],
                           &C = p_st->p_stVertices[p_uw[c]];
        const double dDet = double(B.x - A.x) * (C.y - A.y) - double(C.x - A.x) * (B.y - A.y);
        if (std::abs(dDet) < 1.0) return;
        const double u = (double(x - A.x) * (C.y - A.y) - double(C.x - A.x) * (y - A.y)) / dDet;
        const double v = (double(B.x - A.x) * (y - A.y) - double(x - A.x) * (B.y - A.y)) / dDet;
        if (u < 0 || v < 0 || u + v > 1) return;
        const double z = A.z + u * (B.z - A.z) + v * (C.z - A.z);
        if (z > dBest) dBest = z, bFound = true;
    };
    for (int32_t i = 0; i < p_st->wNbTriangles; ++i) fn_vTriangle(p_st->p_stTriangles[i].a_uwVertex, 0, 1, 2);
    for (int32_t i = 0; i < p_st->wNbQuads; ++i) {
        fn_vTriangle(p_st->p_stQuads[i].a_uwVertex, 0, 1, 2);
        fn_vTriangle(p_st->p_stQuads[i].a_uwVertex, 0, 2, 3);
    }
    if (bFound) *p_lZ = int32_t(std::lround(dBest));
    return bFound;
}

// The car models are found from the install root, as the game runs.
class SceneCarTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        char szDir[1024];
        GetCurrentDirectoryA(sizeof szDir, szDir);
        m_szSavedDir = szDir;
        ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str()));
        fn_vLoadCarCatalogue();
        ASSERT_GT(g_stCarCatalogue.ucNbCars, 0);
    }
    void TearDown() override
    {
        fn_vSwGlideEnableCallLog(false);
        SetCurrentDirectoryA(m_szSavedDir.c_str());
        SceneTest::TearDown();
    }

    // Car 1 gets the catalogue's first car in its first skin, undamaged:
    // each body slot's object at damage level 0 from detail block 1, the
    // wheels from the part table. Car 0, the followed one, has left the race,
    // so only car 1 is drawn. Loaded after the track: the model lives in
    // the race's memory.
    void LoadCar()
    {
        const tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[0];
        ASSERT_GT(stEntry.ucNbSkins, 0);
        tdst3DCar* p_st3DCar = nullptr;
        ASSERT_TRUE(fn_vReadCarGraphicBin(stEntry.szFolder, &p_st3DCar, stEntry.a_stSkins[0].szFile));
        tdstCar& stCar = g_a_stCars.a_stCar[1];
        stCar.p_st3DCar = p_st3DCar;
        stCar.p_stCatalogueEntry = &stEntry;
        fn_vInitCarObjectInstance(1);
        ASSERT_NE(stCar.p_stDamage, nullptr);
        tdstCarDamage& stDamage = *stCar.p_stDamage;
        for (tdstDamagePart& st : stDamage.a_stPart) st = {{-1, -1, -1, -1}, 0, 0, 0, 0, 0};
        int16_t wBodyParts;
        std::memcpy(&wBodyParts, p_st3DCar->p_ucData + k_lCarDamageBodyCount, sizeof wBodyParts);
        const int32_t lBodyParts = wBodyParts;
        ASSERT_GT(lBodyParts, 0);
        for (int32_t k = 0; k < std::min(lBodyParts, k_lCarPartSlots); ++k)
            stDamage.a_stPart[k].a_wObject[k_iDamageBody] =
                int16_t(fn_lCarDetailPart(p_st3DCar, k_ucCarDetailFull, k, 0, 0));
        for (int32_t w = 0; w < k_lWheels; ++w)
            stDamage.a_stPart[k_lFirstWheelDamagePart + w].a_wObject[k_iDamageBody] =
                int16_t(fn_lCarWheelObjectValue(p_st3DCar, w) >> 16);
        g_a_stCars.lCount = 2;
        g_a_stJoueurs[0].ucState |= 2u;
        // The view's cameras follow a car: detail goes by distance.
        g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;
    }

    // Car 1 dAhead units ahead of the camera along grid place 0's direction,
    // on the ground there, facing that way, in the air so it keeps its own
    // light.
    void PlaceCar(double dAhead)
    {
        const tdstStartPosition& stPlace = g_a_stStartPositions[0];
        const double dx = stPlace.stDirection.x, dy = stPlace.stDirection.y, dLength = std::hypot(dx, dy);
        const tdstVector3D stAhead = {int32_t(std::lround(dx / dLength * FIX_ONE)),
                                      int32_t(std::lround(dy / dLength * FIX_ONE)), 0};
        const tdstVector3D stLeft = {-stAhead.y, stAhead.x, 0}, stUp = {0, 0, FIX_ONE};
        const tdstVector3D& stEye = g_stCurrentCamera.stFrame.stPosition;
        tdstCar& stCar = g_a_stCars.a_stCar[1];
        stCar.stPosition = {stEye.x + int32_t(std::lround(dAhead * stAhead.x)),
                            stEye.y + int32_t(std::lround(dAhead * stAhead.y)), stPlace.stPosition.z};
        stCar.stOrientation.a_stRow[0] = stAhead;
        stCar.stOrientation.a_stRow[1] = stLeft;
        stCar.stOrientation.a_stRow[2] = stUp;
        // Model x ahead, y left, z up.
        for (int r = 0; r < 3; ++r) {
            stCar.a_lDisplayMatrix.at(r, 0) = stAhead[r];
            stCar.a_lDisplayMatrix.at(r, 1) = stLeft[r];
            stCar.a_lDisplayMatrix.at(r, 2) = stUp[r];
        }
        const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stCar.stPosition);
        ASSERT_NE(p_stSector, nullptr) << dAhead << " ahead lies in no sector";
        ASSERT_TRUE(fn_bGroundHeight(p_stSector, stCar.stPosition.x, stCar.stPosition.y, &stCar.stPosition.z));
        stCar.stGroundMatrix = stCar.a_lDisplayMatrix;
        stCar.stGroundContact = stCar.stPosition;
        stCar.lBodyLift = 0;
        for (tdstWheelFrame& st : stCar.a_stWheelDisplay) st = {k_stIdentityMatrix, {0, 0, 0}};
        stCar.lSector = int32_t(p_stSector - g_a_stSectors);
        stCar.p_stGroundSector = const_cast<tdstSector*>(p_stSector);
        for (tdstWheelDynamics& st : stCar.stDynamics.a_stWheel) st.bContact = 0;
        stCar.stLightColour = {800, 800, 800};
    }

    // The scene with car 1 and without it, and the triangles the board drew
    // for the car.
    struct tdstCarShot {
        tdstPicture stWith, stWithout;
        size_t ulTriangles;
    };
    // The race set-up names no texture set for car 1 here: the track's
    // road serves as its chrome map.
    void ChromeOnTheBody()
    {
        const int32_t lSlot = g_st3DEngineDll.Material2IdTextureDll("day", "road");
        ASSERT_GE(lSlot, 0);
        const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[1].p_st3DCar;
        for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p)
            if (p_st3DCar->pp_stStructure[p]) fn_vSetCarPartMaps(p_st3DCar->pp_stStructure[p], lSlot, -1);
    }

    tdstCarShot Shoot()
    {
        fn_vSwGlideEnableCallLog(true);
        g_a_stCars.lCount = 1;
        fn_vSwGlideClearCallLog();
        tdstCarShot st{};
        st.stWithout = Draw();
        const size_t ulWithout = fn_rSwGlideTriangleLog().size();
        g_a_stCars.lCount = 2;
        fn_vSwGlideClearCallLog();
        st.stWith = Draw();
        const size_t ulWith = fn_rSwGlideTriangleLog().size();
        fn_vSwGlideEnableCallLog(false);
        st.ulTriangles = ulWith > ulWithout ? (ulWith - ulWithout) / 3 : 0;
        return st;
    }

    std::string m_szSavedDir;
};

// Where the car changed the picture: the box of the changed pixels and how
// many of them show the body's red.
struct tdstCarChange {
    int32_t lCount = 0, lRed = 0;
    int32_t x0 = k_lSceneWidth, y0 = k_lSceneHeight, x1 = -1, y1 = -1;
};

tdstCarChange fn_stChange(const tdstPicture& stWith, const tdstPicture& stWithout)
{
    tdstCarChange st;
    for (int32_t y = 0; y < k_lSceneHeight; ++y)
        for (int32_t x = 0; x < k_lSceneWidth; ++x) {
            const tdstRgb c = stWith.At(x, y);
            if (c.DistanceTo(stWithout.At(x, y)) < 24.0) continue;
            ++st.lCount;
            st.lRed += c.r > c.g + 40 && c.r > c.b + 40;
            st.x0 = std::min(st.x0, x), st.x1 = std::max(st.x1, x);
            st.y0 = std::min(st.y0, y), st.y1 = std::max(st.y1, y);
        }
    return st;
}

TEST_F(SceneCarTest, CarOnTheGridAppearsWhereItStandsAndFarAwayWithFewerTriangles)
{
    constexpr int32_t k_lMidX = k_lSceneWidth / 2, k_lMidY = k_lSceneHeight / 2;
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        LoadTrack(stTrack.szName, E_AMBIENCE_DAY);
        PlaceCamera(0);
        LoadCar();
        const tdstCar& stCar = g_a_stCars.a_stCar[1];

        // On grid place 0, four units ahead of the camera: full detail.
        PlaceCar(4.0);
        const tdstCarShot stNear = Shoot();
        ASSERT_EQ(stCar.ucVisible, 1);
        EXPECT_EQ(stCar.lDetailLevel, k_ucCarDetailFull);
        const tdstCarChange stNearChange = fn_stChange(stNear.stWith, stNear.stWithout);
        // Straight ahead and below the level horizon, a good part of it red.
        EXPECT_GT(stNearChange.lCount, k_lSceneWidth * k_lSceneHeight / 50);
        EXPECT_GT(stNearChange.lRed, stNearChange.lCount / 4);
        EXPECT_LT(stNearChange.x0, k_lMidX);
        EXPECT_GT(stNearChange.x1, k_lMidX);
        EXPECT_GT(stNearChange.y1, k_lMidY + 40);
        EXPECT_GE(stNearChange.y0, k_lMidY - 40);

        // Just short of the lowest detail's distance (Manhattan, from the
        // eye) and just past it: seen from nearly the same place, the
        // lowest detail sends fewer triangles.
        PlaceCar(52.0);
        const tdstCarShot stMiddle = Shoot();
        ASSERT_EQ(stCar.ucVisible, 1);
        EXPECT_EQ(stCar.lDetailLevel, k_ucCarDetailReduced);
        EXPECT_GT(fn_stChange(stMiddle.stWith, stMiddle.stWithout).lCount, 20);
        PlaceCar(64.0);
        const tdstCarShot stFar = Shoot();
        ASSERT_EQ(stCar.ucVisible, 1);
        EXPECT_EQ(stCar.lDetailLevel, k_ucCarDetailLowest);
        const tdstCarChange stFarChange = fn_stChange(stFar.stWith, stFar.stWithout);
        // Smaller, still straight ahead, nearer the horizon (the hills' road
        // rises ahead of the grid).
        EXPECT_GT(stFarChange.lCount, 20);
        EXPECT_LT(stFarChange.lCount, stNearChange.lCount / 4);
        EXPECT_LE(stFarChange.x0, k_lMidX + 2);
        EXPECT_GE(stFarChange.x1, k_lMidX - 2);
        EXPECT_LT(stFarChange.y1, stNearChange.y1);
        EXPECT_GE(stFarChange.y0, k_lMidY - 60);

        EXPECT_GT(stFar.ulTriangles, 0u);
        EXPECT_LT(stFar.ulTriangles, stMiddle.ulTriangles);
        EXPECT_LT(stFar.ulTriangles, stNear.ulTriangles);
        g_a_stJoueurs[0].ucState = 0;
    }
}

TEST_F(SceneCarTest, OnTesselPrismTheCarAndItsChromeStandWhereTesselFalconDrawsTheCar)
{
    const uint32_t ulOptions = g_ulOtherCarsOptions;
    g_ulOtherCarsOptions |= k_ulCarShowChrome;
    tdstCarChange a_stChange[2];
    for (bool bPrism : {false, true}) {
        SCOPED_TRACE(bPrism ? "TesselPrism" : "TesselFalcon");
        UseRenderer(bPrism);
        LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_DAY);
        PlaceCamera(0);
        LoadCar();
        ChromeOnTheBody();
        PlaceCar(4.0);
        g_a_stCars.lCount = 1;
        const tdstPicture stWithout = Draw();
        g_a_stCars.lCount = 2;
        fn_vSwDDrawEnableLog(bPrism);
        fn_vSwDDrawClearLog();
        const tdstPicture stWith = Draw();
        fn_vSwDDrawEnableLog(false);
        a_stChange[bPrism] = fn_stChange(stWith, stWithout);
        const tdstCarChange& c = a_stChange[bPrism];
        EXPECT_GT(c.lCount, k_lSceneWidth * k_lSceneHeight / 50);
        EXPECT_GT(c.lRed, c.lCount / 4);
        // The chrome pass lands on the body's own pixels: depth equal.
        if (bPrism) {
            EXPECT_GT(fn_ulSwDDrawCount("SetRenderState(23,3)"), 0u);
        }
        g_a_stJoueurs[0].ucState = 0;
    }
    // The same car in the same place on both libraries.
    EXPECT_NEAR(a_stChange[1].x0, a_stChange[0].x0, 3);
    EXPECT_NEAR(a_stChange[1].x1, a_stChange[0].x1, 3);
    EXPECT_NEAR(a_stChange[1].y0, a_stChange[0].y0, 3);
    EXPECT_NEAR(a_stChange[1].y1, a_stChange[0].y1, 3);
    EXPECT_NEAR(double(a_stChange[1].lCount), double(a_stChange[0].lCount), 0.1 * a_stChange[0].lCount);
    g_ulOtherCarsOptions = ulOptions;
}

} // namespace

namespace {

// A damaged body part draws the look its level names: the default car's
// body at its second level is the darker, shorter damaged body.
TEST_F(SceneCarTest, ADamagedBodyDrawsItsNextLevelsLook)
{
    LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_DAY);
    PlaceCamera(0);
    LoadCar();
    PlaceCar(4.0);
    tdstCar& stCar = g_a_stCars.a_stCar[1];
    const int32_t lIntact = fn_lCarDetailPart(stCar.p_st3DCar, k_ucCarDetailFull, 0, 0, 0);
    const int32_t lDamaged = fn_lCarDetailPart(stCar.p_st3DCar, k_ucCarDetailFull, 0, 1, 0);
    ASSERT_NE(lDamaged, lIntact) << "the body's next level has a look of its own";
    const tdstCarShot stIntact = Shoot();
    stCar.p_stDamage->a_stPart[0].a_wObject[k_iDamageBody] = int16_t(lDamaged);
    const tdstCarShot stDamaged = Shoot();
    const tdstCarChange stIntactChange = fn_stChange(stIntact.stWith, stIntact.stWithout);
    const tdstCarChange stDamagedChange = fn_stChange(stDamaged.stWith, stDamaged.stWithout);
    // The same place, another picture: the damaged body is darker and
    // shows less bright red.
    EXPECT_GT(fn_stChange(stDamaged.stWith, stIntact.stWith).lCount, 50);
    EXPECT_LT(stDamagedChange.lRed, stIntactChange.lRed);
    EXPECT_GT(stDamagedChange.lCount, 0);
    g_a_stJoueurs[0].ucState = 0;
}

} // namespace

namespace {

// The race start's own set-up, not the fixture's: the participants bound
// (each car's display set-up with its damage block) and every car's damage
// reset (the body slots name the model's intact parts). The opponent's car
// then draws as the fixture's car does; before, a bound car had no damage
// block and a race drew no car at all.
TEST_F(SceneCarTest, ACarBoundAndResetByTheRaceStartIsDrawn)
{
    LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_DAY);
    PlaceCamera(0);
    const tdstCarCatalogueEntry& stEntry = g_stCarCatalogue.a_stCars[0];
    tdstCar& stCar = g_a_stCars.a_stCar[1];
    ASSERT_TRUE(fn_vReadCarGraphicBin(stEntry.szFolder, &stCar.p_st3DCar, stEntry.a_stSkins[0].szFile));
    stCar.p_stCatalogueEntry = &stEntry;
    stCar.p_stDamage = nullptr;

    fn_vResetRacerTable();
    tdstPilot a_stPilots[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        a_stPilots[i].p_stCar = const_cast<tdstCarCatalogueEntry*>(&stEntry);
        Table_Joueurs.a_stRacer[i].p_stPilot = &a_stPilots[i];
        Table_Joueurs.a_stRacer[i].ucKind = i == 0 ? k_ucRacerHuman : k_ucRacerOpponent;
    }
    Table_Joueurs.ucTotal = 2;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    fn_vBindParticipants();
    fn_vRestoreStoredDamage();

    ASSERT_EQ(stCar.p_stDamage, &g_a_stCarDamage[1]);
    ASSERT_NE(stCar.p_st3DCar->p_stPrisme, nullptr) << "the car's box, for its culling sphere";
    EXPECT_EQ(stCar.p_stDamage->a_stPart[0].a_wObject[k_iDamageBody],
              fn_lCarDetailPart(stCar.p_st3DCar, k_ucCarDetailFull, 0, 0, 0));

    g_a_stCars.lCount = 2;
    g_a_stJoueurs[0].ucState |= 2u;
    g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;
    PlaceCar(4.0);
    const tdstCarShot stShot = Shoot();
    EXPECT_EQ(stCar.ucVisible, 1);
    const tdstCarChange stChange = fn_stChange(stShot.stWith, stShot.stWithout);
    EXPECT_GT(stChange.lCount, k_lSceneWidth * k_lSceneHeight / 50);
    EXPECT_GT(stChange.lRed, stChange.lCount / 4);
    EXPECT_GT(stShot.ulTriangles, 0u);

    for (tdstJoueur& st : g_a_stJoueurs) st = tdstJoueur{};
    fn_vResetRacerTable();
}

} // namespace
