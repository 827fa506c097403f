// Cars on screen through the recording renderer: the level of detail by
// distance, camera set and simplified cars, the part passes, the ground
// light, reflections with every car field put back, the mirror view and the
// close view; the race-wide mirror and set-up of the car models.
#include "recorder_fixture.h"

#include "camera.h"
#include "car.h"
#include "car3d.h"
#include "cardisplay.h"
#include "drivers.h"
#include "fixmath.h"
#include "objdisplay.h"
#include "options.h"
#include "renderchoice.h"
#include "scene.h"
#include "sector.h"
#include "halo.h"
#include "particles.h"
#include "skid.h"
#include "vector3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace {

// Checks the display of cars by drawing two small made-up models through a renderer that records
// its calls. The parts of a model differ in vertex count, so DrawnCounts can read from the log
// which parts were drawn and how often. The fixture fills the global car, sector, camera and racer
// records and points some of them at its own members. A typical test then changes one condition,
// clears the log, calls a display function and compares the log and the car record. The mirroring
// test leaves the log aside and compares the models' bytes.
constexpr int32_t F(double d) { return int32_t(d * 65536.0); }

// Each part is a fan of one triangle over n vertices: the renderer log
// tells the parts apart by their vertex count.
enum ePart : int32_t {
    // Values start at 3 because the one triangle needs three corners. The fixture adds the parts
    // in this order, so a part's index in the model is its value minus 3: the wheel, 6, sits at
    // index 3.
    E_BODY_FULL = 3,        // damage entry word 0: detail 1
    E_BODY_REDUCED = 4,     // detail block 2
    E_BODY_LOWEST = 5,      // detail block 3
    E_WHEEL = 6,
    E_SHADOW = 7,
    E_LIGHT = 8,
    E_LIGHT_SECOND = 9,
    E_GLASS = 10,           // transparent, slot 1 at detail 1
};

// One object together with the arrays it points to. stObject holds raw pointers into these
// vectors, so a vector that is resized later needs its pointer in stObject set again.
struct Part {
    std::vector<tdstVertex3D> a_stVertices, a_stNormals;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstQuadrilatere> a_stQuads;
    // A face keeps the address of its texture record as an integer, and a deque does not move its
    // elements when another is added at the end.
    std::deque<tdstFaceUV> a_stUV;
    tdstObject3D stObject{};
    Prisme stBox{F(1), F(1), F(1), F(2), 0, 0, 0};   // built, as the race's set-up leaves it
};

// A model whose parts are indexed by ePart's order.
struct CarModel {
    // A deque, because a_p_stParts keeps the address of each part's stObject and adding a part
    // must not move the earlier ones.
    std::deque<Part> a_stParts;
    std::vector<tdstObject3D*> a_p_stParts;
    // Filled with 0xFF so that a slot Entry never wrote reads as -1, no part. The counts read -1
    // as well until Count sets them.
    std::vector<uint8_t> a_ucData = std::vector<uint8_t>(k_lCarDataBlockSize, 0xFF);   // -1 everywhere
    tdst3DCar st3DCar{};
    Prisme stCarBox{F(1), F(1), F(1), F(2), 0, 0, 0};

    // Builds a part and returns its index, the number that Entry and the damage entries take. Pass
    // at least 3 vertices, as the triangle uses vertices 0, 1 and 2. Heights along y run through
    // -3276, 0 and 3276, and the vertex normals (0, 0.6, 0.8) have length one.
    int16_t Add(const char* szName, int32_t lVertices, uint32_t ulFlags = 0)
    {
        Part& st = a_stParts.emplace_back();
        for (int32_t v = 0; v < lVertices; ++v) st.a_stVertices.push_back({F(0.1) * v, F(0.05) * (v % 3) - F(0.05), F(0.2)});
        st.a_stNormals.assign(size_t(lVertices), {0, F(0.6), F(0.8)});
        tdstTriangle stTri{};
        stTri.a_uwVertex[0] = 0, stTri.a_uwVertex[1] = 1, stTri.a_uwVertex[2] = 2;
        stTri.ulFlags = FLAT | k_ulFaceDrawn;
        stTri.stNormal = {0, F(1), 0};
        st.a_stTriangles.push_back(stTri);
        // The object starts zeroed and the last byte is never copied over, so a name that is too
        // long is cut and still ends in a zero.
        std::strncpy(st.stObject.szName, szName, sizeof st.stObject.szName - 1);
        st.stObject.ulFlags = ulFlags;
        st.stObject.lKind = k_lObjectCarPart;
        st.stObject.wNbVertices = int16_t(lVertices);
        st.stObject.wNbTriangles = 1;
        // The addresses are taken only after the vectors have been filled, since push_back may
        // move their storage.
        st.stObject.p_stVertices = st.a_stVertices.data();
        st.stObject.p_stVertexNormals = st.a_stNormals.data();
        st.stObject.p_stTriangles = st.a_stTriangles.data();
        st.stObject.stOrientation = k_stIdentityMatrix;
        st.stObject.lChromeTexture = st.stObject.lEnvTexture = -1;
        st.stObject.p_stPrisme = &st.stBox;
        a_p_stParts.push_back(&st.stObject);
        return int16_t(a_p_stParts.size() - 1);
    }
    // Writes one part index into the raw detail data at block, then slot, then level and variant.
    // Nothing here checks the range, so the arguments must stay inside the block.
    void Entry(int32_t lDetail, int32_t lSlot, int32_t lLevel, int32_t lVariant, int16_t wPart)
    {
        const size_t ul = size_t(lDetail * k_lCarDetailBlockSize + lSlot * k_lCarPartSlotSize +
                                 fn_lCarSlotEntryOffset(lLevel, lVariant));
        // The entry is two bytes inside a byte array; memcpy writes it without asking for an
        // aligned int16_t there.
        std::memcpy(a_ucData.data() + ul, &wPart, 2);
    }
    void Count(int32_t lDetail, int16_t wCount)
    {
        // The part count is the 16-bit word at the very start of a detail block.
        std::memcpy(a_ucData.data() + size_t(lDetail * k_lCarDetailBlockSize), &wCount, 2);
    }
    // Call it after the last Add: the part count is copied here, and a further push_back could
    // move the pointer array. The result points into this model, which must outlive the car using
    // it.
    tdst3DCar* Bind()
    {
        st3DCar.lNbParts = int32_t(a_p_stParts.size());
        st3DCar.pp_stStructure = a_p_stParts.data();
        st3DCar.p_ucData = a_ucData.data();
        st3DCar.p_stPrisme = &stCarBox;
        return &st3DCar;
    }
};

// Gives each test the same scene: a human car 0 followed by the camera, an AI car 1, one sector in
// front of the eye and one far away. Much of the state is global, so SetUp resets it and TearDown
// takes out the pointers to fixture members.
class CarDisplayTest : public RecorderTest {
protected:
    CarModel m_a_stModel[2];
    std::vector<tdstSector> m_a_stSectors = std::vector<tdstSector>(2);
    Part m_stGround;
    std::vector<tdstVertexLight> m_a_stGroundLights;
    tdstCameraFrame m_stFrame{};
    tdst3DEngineCaps m_stCaps{};

    // The order matters: the tables are built and the old records cleared before anything is
    // filled in, and the log is emptied last so that it holds only what the test itself draws.
    void SetUp() override
    {
        fn_vBuildFixedTables();
        RecorderTest::SetUp();
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vClearCameraRecords();
        g_ulPlayerCarOptions = g_ulOtherCarsOptions = 0;
        g_bSecondViewDrawing = 0;
        g_bShowGhostCar = false;
        g_lNbMarkerPoints = 0;

        // The eye at the origin looking along +y, a 90-degree pyramid.
        m_stFrame.stOrientation = {{{FIX_ONE, 0, 0}, {0, 0, FIX_ONE}, {0, FIX_ONE, 0}}};
        // 46341 is 65536 divided by the square root of 2, so each plane normal has length one and
        // leans 45 degrees. The normals point out of the pyramid: (0, 10, 0) gives a negative
        // product with all four, while (20, 10, 0) gives a positive one with (h, -h, 0).
        constexpr int32_t h = 46341;
        g_stCurrentCamera.stPyramid = {{{0, -h, h}, {h, -h, 0}, {0, -h, -h}, {-h, -h, 0}}};
        g_stCurrentCamera.stFrame = m_stFrame;
        // With the car set the distance chooses the level of detail; the tests of the trackside
        // sets overwrite this.
        g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;

        // Sector 0 holds everything in front of the eye; its ground is one
        // quad and one triangle with vertex light.
        m_stGround.a_stVertices = {{F(-50), 0, 0}, {F(50), 0, 0}, {F(50), F(200), 0}, {F(-50), F(200), 0}};
        m_stGround.a_stNormals.assign(4, {0, 0, FIX_ONE});
        tdstQuadrilatere stQuad{};
        stQuad.a_uwVertex[0] = 0, stQuad.a_uwVertex[1] = 1, stQuad.a_uwVertex[2] = 2, stQuad.a_uwVertex[3] = 3;
        stQuad.ulFlags = FLAT | k_ulFaceDrawn;
        stQuad.stNormal = {0, 0, FIX_ONE};
        m_stGround.a_stQuads = {stQuad};
        // All four vertices carry the same colour, 100, 200, 300, so the expected ground light
        // does not depend on where over the quad the car stands.
        m_a_stGroundLights.assign(4, {0, 100, 200, 300});
        tdstObject3D& stGround = m_stGround.stObject;
        stGround.lKind = k_lObjectSector;
        stGround.wNbVertices = 4;
        // The quad is the only face counted, so quad 0 is the one valid ground face and any
        // triangle index is out of range.
        stGround.wNbQuads = 1;
        stGround.p_stVertices = m_stGround.a_stVertices.data();
        stGround.p_stVertexNormals = m_stGround.a_stNormals.data();
        stGround.p_stQuads = m_stGround.a_stQuads.data();
        stGround.p_stVertexLights = m_a_stGroundLights.data();
        m_a_stSectors[0].p_stObject = &stGround;
        // The box reaches 10 units behind the eye, so a car at y = -5 is inside the sector and can
        // only be turned away by the view test.
        m_a_stSectors[0].stMin = {F(-100), F(-10), F(-10)};
        m_a_stSectors[0].stMax = {F(100), F(300), F(10)};
        // Sector 1 lies elsewhere, out of sight of sector 0.
        m_a_stSectors[1].p_stObject = &stGround;
        m_a_stSectors[1].stMin = {F(500), F(500), F(-10)};
        m_a_stSectors[1].stMax = {F(600), F(600), F(10)};
        // The global table now points into a fixture member; TearDown must reset it before that
        // member is gone.
        g_a_stSectors = m_a_stSectors.data();
        g_lNbSectors = 2;
        g_a_stLightColours[0] = {0, 0, 0};
        g_a_stLightColours[1] = {0, 0, 0};

        for (int32_t i = 0; i < 2; ++i) {
            CarModel& m = m_a_stModel[i];
            // The order of these calls fixes the part indices, 0 for the full body up to 7 for the
            // glass. Later tests rely on it, taking a_stParts[3] as the wheel and index 1 as the
            // reduced body.
            const int16_t wFull = m.Add("body", E_BODY_FULL), wReduced = m.Add("body2", E_BODY_REDUCED),
                          wLowest = m.Add("body3", E_BODY_LOWEST), wWheel = m.Add("roue", E_WHEEL),
                          wShadow = m.Add("shadow", E_SHADOW), wLight = m.Add("phare", E_LIGHT),
                          wLight2 = m.Add("phare2", E_LIGHT_SECOND), wGlass = m.Add("vitre", E_GLASS, 1u);
            for (int32_t l = 0; l < k_lCarDetailLevels; ++l) m.Count(l, 1);
            // Detail blocks 2 and 3 name the same part at all four levels, so whichever level is
            // looked up the body is the same. Blocks 0 and 1 keep -1; the full body comes from the
            // damage entry instead.
            for (int32_t d = 0; d < 4; ++d) {
                m.Entry(2, 0, d, 0, wReduced);
                m.Entry(3, 0, d, 0, wLowest);
            }
            (void)wFull;
            tdstCar& stCar = g_a_stCars.a_stCar[i];
            // Bind comes after the model's last Add and before the instance is set up, so the car
            // already has its model at that call.
            stCar.p_st3DCar = m.Bind();
            // This sets p_stDamage, which the next line dereferences, so it has to come first.
            fn_vInitCarObjectInstance(i);
            tdstCarDamage& stDamage = *stCar.p_stDamage;
            for (tdstDamagePart& st : stDamage.a_stPart) st = {{-1, -1, -1, -1}, 0, 0, 0, 0, 0};
            // Words 0 to 3 hold the body, the shadow, the first light and the second light. The -1
            // fill above leaves the remaining damage parts without an object.
            stDamage.a_stPart[0] = {{wFull, wShadow, wLight, wLight2}, 0, 0, 0, 0, 0};
            stDamage.a_stPart[1] = {{wGlass, -1, -1, -1}, 0, 0, 0, 0, 0};
            for (int32_t w = 0; w < k_lWheels; ++w) stDamage.a_stPart[k_lFirstWheelDamagePart + w] = {{wWheel, -1, -1, -1}, 0, 0, 0, 0, 0};
            stCar.p_st3DCar->p_stPrisme->lRadius = F(2);
            stCar.stOrientation = k_stIdentityMatrix;
            stCar.a_lDisplayMatrix = k_stIdentityMatrix;
            stCar.stGroundMatrix = k_stIdentityMatrix;
            // All four wheels share the offset (1, 1, 0). With the cars' identity matrices they
            // land on one spot, which is fine here because the tests count wheels and do not tell
            // them apart.
            for (tdstWheelFrame& st : stCar.a_stWheelDisplay) st = {k_stIdentityMatrix, {F(1), F(1), 0}};
            stCar.lSector = 0;
            Table_Joueurs.a_stRacer[i].ucKind = RACER_AI;
        }
        // Car 0 becomes the player's, so g_ulPlayerCarOptions governs it, while car 1 stays an AI
        // car under g_ulOtherCarsOptions.
        Table_Joueurs.a_stRacer[0].ucKind = RACER_HUMAN;
        g_a_stCars.lCount = 2;
        g_ucCurrentCameraCar = 0;
        ClearLog();
    }
    // The sectors, the renderer caps and the car records may point at fixture members, so they are
    // cleared here, before those members are destroyed.
    void TearDown() override
    {
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        g_p_stEngineCaps = nullptr;
        fn_vClearCarRecords();
        RecorderTest::TearDown();
    }

    tdstCar& Car(int32_t i) { return g_a_stCars.a_stCar[i]; }
    // Puts a car straight ahead of the eye. With x and z at 0 the summed distance equals
    // lDistance, and a ground contact at the car's own height allows the shadow.
    void Place(int32_t i, int32_t lDistance)
    {
        Car(i).stPosition = {0, lDistance, 0};
        Car(i).stGroundContact = {0, lDistance, 0};
    }
    // The parts drawn since the log was last cleared, by vertex count.
    std::vector<int32_t> Drawn() const
    {
        // Keeps the order of drawing and lists a part once for each call, so four wheels give four
        // entries.
        std::vector<int32_t> a_l;
        for (const tdstRecordedCall* p : Named("DisplayTrianglesCar")) a_l.push_back(p->stObject->lVertexCount);
        return a_l;
    }
    // A part that was not drawn has no key at all. Comparing the whole map therefore also proves
    // that nothing else was drawn.
    std::map<int32_t, int> DrawnCounts() const
    {
        std::map<int32_t, int> m;
        for (int32_t l : Drawn()) ++m[l];
        return m;
    }
};

TEST_F(CarDisplayTest, DetailFollowsTheManhattanDistanceAtThirtyAndSixty)
{
    struct Case {
        double dDistance;
        uint8_t lDetailLevel;
        std::map<int32_t, int> mParts;
    };
    // Each limit belongs to the farther level: 29.99 gives level 1 and 30.0 already gives level 2.
    // At level 3 the wheels are gone but the shadow stays.
    const Case k_a_stCases[] = {
        {29.99, 1, {{E_BODY_FULL, 1}, {E_WHEEL, 4}, {E_SHADOW, 1}}},
        {30.0, 2, {{E_BODY_REDUCED, 1}, {E_WHEEL, 4}, {E_SHADOW, 1}}},
        {59.99, 2, {{E_BODY_REDUCED, 1}, {E_WHEEL, 4}, {E_SHADOW, 1}}},
        {60.0, 3, {{E_BODY_LOWEST, 1}, {E_SHADOW, 1}}},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(st.dDistance);
        Place(1, F(st.dDistance));
        ClearLog();
        EXPECT_EQ(fn_vDisplayCar(0, &Car(1), &m_stFrame, 0), 1);
        EXPECT_EQ(Car(1).lDetailLevel, st.lDetailLevel);
        EXPECT_EQ(Car(1).ucVisible, 1);
        EXPECT_EQ(DrawnCounts(), st.mParts);
    }
    // The distance is summed over the three axes.
    Car(1).stPosition = {F(10), F(15), F(5)};
    // 10 + 15 + 5 makes 30, which is level 2. The straight-line distance is only about 18.7 and
    // would have given level 1.
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(Car(1).lDetailLevel, 2);
}

TEST_F(CarDisplayTest, TracksideSetsAlwaysShowFullDetail)
{
    for (int32_t lSet : {0, 1, 2}) {
        SCOPED_TRACE(lSet);
        g_stCameraControl.a_stViewport[0].lCurrentSet = lSet;
        // With the car set, 45 would give level 2 and 150 level 3, so level 1 at each of the three
        // distances must come from the trackside set.
        for (double d : {5.0, 45.0, 150.0}) {
            Place(1, F(d));
            ClearLog();
            fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
            EXPECT_EQ(Car(1).lDetailLevel, 1) << d;
            EXPECT_EQ(DrawnCounts(), (std::map<int32_t, int>{{E_BODY_FULL, 1}, {E_WHEEL, 4}, {E_SHADOW, 1}})) << d;
        }
    }
    // A trackside camera class with the car set reads the level-3 block
    // through the damage entries, without wheels.
    g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;
    g_stCurrentCamera.lClass = 1;
    Place(1, F(80));
    ClearLog();
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(Car(1).lDetailLevel, 3);
    EXPECT_EQ(DrawnCounts(), (std::map<int32_t, int>{{E_BODY_LOWEST, 1}, {E_SHADOW, 1}}));
}

TEST_F(CarDisplayTest, SimplifiedCarsAreReducedUnlessFollowedOrTrackside)
{
    // At 5 units the distance alone gives level 1, so a level 2 below comes from this option. The
    // player's word stays 0, yet car 0 is reduced too once car 1 is followed.
    g_ulOtherCarsOptions = k_ulCarShowSimplified;
    Place(0, F(5));
    Place(1, F(5));
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(Car(1).lDetailLevel, 2) << "an other car close by";
    fn_vDisplayCar(0, &Car(0), &m_stFrame, 0);
    EXPECT_EQ(Car(0).lDetailLevel, 1) << "the followed car";
    g_ucCurrentCameraCar = 1;
    fn_vDisplayCar(0, &Car(0), &m_stFrame, 0);
    EXPECT_EQ(Car(0).lDetailLevel, 2) << "the player's car when another is followed";
    g_stCameraControl.a_stViewport[0].lCurrentSet = 1;
    fn_vDisplayCar(0, &Car(0), &m_stFrame, 0);
    EXPECT_EQ(Car(0).lDetailLevel, 1) << "a trackside set";
}

TEST_F(CarDisplayTest, ACarOutsideTheFollowedSectorOrTheViewIsNotDrawn)
{
    // Only the address of this empty sector matters; it shows that the pointer was copied.
    tdstSector stPhysics{};
    Car(1).p_stPhysicsGroundSector = &stPhysics;
    Car(1).ucVisible = 1;
    struct Case {
        const char* szWhy;
        tdstVector3D stPosition;
        int32_t lSector;
    };
    // Each case fails one test alone. (150, 150, 0) lies on the 45-degree side of the view but
    // past the sector's x limit of 100, and sector 7 does not exist in a table of two.
    const Case k_a_stCases[] = {
        {"in view but outside the sector", {F(150), F(150), 0}, 0},
        {"behind the eye", {0, F(-5), 0}, 0},
        {"sector index out of range", {0, F(10), 0}, 7},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(st.szWhy);
        Car(1).stPosition = st.stPosition;
        // Cleared for each case, so finding &stPhysics afterwards proves that this very call
        // copied it, even though the car is not drawn.
        Car(1).p_stGroundSector = nullptr;
        ClearLog();
        EXPECT_EQ(fn_vDisplayCar(st.lSector, &Car(1), &m_stFrame, 0), 0);
        EXPECT_EQ(Car(1).ucVisible, 0);
        EXPECT_EQ(Car(1).p_stGroundSector, &stPhysics) << "the physics' ground sector taken";
        EXPECT_TRUE(Named("ComputeProjections").empty());
    }
}

TEST_F(CarDisplayTest, PassesOptionsShadowLightsAndTransparency)
{
    Place(1, F(10));
    // Shadow only while the ground contact is not above the car.
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(DrawnCounts().count(E_SHADOW), 1u);
    EXPECT_EQ(DrawnCounts().count(E_GLASS), 0u) << "transparent part without the option";
    EXPECT_EQ(DrawnCounts().count(E_LIGHT), 0u) << "no light parts in the damage block";
    // One 65536th of a unit above the car is enough to drop the shadow; equal heights still draw
    // it.
    Car(1).stGroundContact.z = 1;
    ClearLog();
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(DrawnCounts().count(E_SHADOW), 0u);

    // The other cars' word governs car 1; the player's word car 0.
    g_ulOtherCarsOptions = k_ulCarShowTransparency | k_ulCarShowChrome;
    // Light parts need this flag. The racer's light option then chooses which one: 0 draws the
    // first, 1 draws the second in its place.
    g_a_stCarDamage[1].ucHasLightParts = 1;
    ClearLog();
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(DrawnCounts().count(E_GLASS), 1u);
    EXPECT_EQ(DrawnCounts().count(E_LIGHT), 1u);
    Table_Joueurs.a_stRacer[1].ucLightOption = 1;
    ClearLog();
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    EXPECT_EQ(DrawnCounts().count(E_LIGHT), 0u);
    EXPECT_EQ(DrawnCounts().count(E_LIGHT_SECOND), 1u) << "the racer's light option";

    // The wheels sit at the body matrix times their offset.
    ClearLog();
    // A quarter turn about z takes the wheel offset (1, 1, 0) to (-1, 1, 0), which puts the wheels
    // at (-1, 11, 0). The transposed matrix would give (1, -1, 0), so the signs show which way the
    // product is taken.
    Car(1).a_lDisplayMatrix = {{{0, -FIX_ONE, 0}, {FIX_ONE, 0, 0}, {0, 0, FIX_ONE}}};
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    for (const tdstRecordedCall* p : Named("DisplayTrianglesCar"))
        if (p->stObject->lVertexCount == E_WHEEL) {
            // The renderer object holds positions divided by 32, so -1.0 is expected as -65536 >>
            // 5 = -2048.
            EXPECT_NEAR(p->stObject->a_lPositionBy32[0], F(-1) >> 5, 1);
            EXPECT_NEAR(p->stObject->a_lPositionBy32[1], (F(10) + F(1)) >> 5, 1);
        }
}

TEST_F(CarDisplayTest, GroundLightFromTheFaceUnderTheCarKeptInTheAirAndOverExcludedSectors)
{
    tdstCar& stCar = Car(1);
    Place(1, F(10));
    stCar.p_stGroundSector = &m_a_stSectors[0];
    // A ground face is the quad bit combined with an index; without the bit the index counts
    // triangles.
    stCar.lGroundFace = k_lGroundFaceQuad | 0;
    stCar.stLightColour = {1, 2, 3};
    stCar.stDynamics.a_stWheel[0].bContact = 1;
    fn_vComputeCarGroundLight(&stCar);
    EXPECT_EQ(stCar.stLightColour.lRed, 100);
    EXPECT_EQ(stCar.stLightColour.lGreen, 200);
    EXPECT_EQ(stCar.stLightColour.lBlue, 300);
    EXPECT_EQ(g_stCarLightColour.lBlue, 300);

    struct Case {
        const char* szWhy;
        uint8_t ucWheel0, ucWheel3;
        uint32_t ulSectorFlags;
        int32_t lFace;
    };
    // Contact at wheel 0 or at wheel 3 is enough to count as on the ground. The last case stands
    // on wheel 3 alone and is refused for its face, and only the first is in the air.
    const Case k_a_stCases[] = {
        {"airborne", 0, 0, 0, k_lGroundFaceQuad},
        {"excluded sector", 1, 1, k_ulSectorExcluded, k_lGroundFaceQuad},
        {"face out of range", 1, 0, 0, k_lGroundFaceQuad | 1},
        {"no triangles", 0, 1, 0, 0},
    };
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(st.szWhy);
        stCar.stLightColour = {11, 22, 33};
        // Zeroed so that the 22 found below must have been written by this call: the kept colour
        // is still handed on to the drawing.
        g_stCarLightColour = {0, 0, 0};
        stCar.stDynamics.a_stWheel[0].bContact = st.ucWheel0;
        stCar.stDynamics.a_stWheel[3].bContact = st.ucWheel3;
        m_a_stSectors[0].ulFlags = st.ulSectorFlags;
        stCar.lGroundFace = st.lFace;
        fn_vComputeCarGroundLight(&stCar);
        EXPECT_EQ(stCar.stLightColour.lRed, 11);
        EXPECT_EQ(stCar.stLightColour.lBlue, 33);
        EXPECT_EQ(g_stCarLightColour.lGreen, 22) << "the stored colour lights the car";
    }

    // The display takes it too: an airborne car keeps its colour.
    m_a_stSectors[0].ulFlags = 0;
    stCar.lGroundFace = k_lGroundFaceQuad;
    stCar.stDynamics.a_stWheel[0].bContact = stCar.stDynamics.a_stWheel[3].bContact = 0;
    fn_vDisplayCar(0, &stCar, &m_stFrame, 0);
    EXPECT_EQ(stCar.stLightColour.lRed, 11);
    ASSERT_FALSE(Named("DisplayTrianglesCar").empty());
    EXPECT_EQ(Named("DisplayTrianglesCar").back()->a_stColours.at(0).lRed, 11);
}

TEST_F(CarDisplayTest, ReflectionGatingAndEveryCarFieldPutBack)
{
    m_stCaps.ucFeatures = k_ucCapsCarEffects;
    struct Case {
        const char* szWhy;
        bool bReflective, bCaps, bOption, bVisible;
        bool bDrawn;
    };
    // After the first case each row takes away one of the four conditions, so any single one
    // missing stops the reflection.
    const Case k_a_stCases[] = {
        {"all four", true, true, true, true, true},
        {"plain ground", false, true, true, true, false},
        {"renderer without car effects", true, false, true, true, false},
        {"reflections off in the option word", true, true, false, true, false},
        {"not drawn this frame", true, true, true, false, false},
    };
    tdstCar& stCar = Car(1);
    Place(1, F(10));
    stCar.stPosition.z = F(0.5);
    stCar.lDetailLevel = 1;
    for (const Case& st : k_a_stCases) {
        SCOPED_TRACE(st.szWhy);
        m_a_stSectors[0].ulFlags = st.bReflective ? k_ulSectorReflective : 0;
        g_p_stEngineCaps = st.bCaps ? &m_stCaps : nullptr;
        g_ulOtherCarsOptions = st.bOption ? k_ulCarShowReflections : 0;
        // The player's word always allows reflections. The row with the option off can only pass
        // if an AI car reads the other cars' word.
        g_ulPlayerCarOptions = k_ulCarShowReflections;
        stCar.ucVisible = st.bVisible;
        EXPECT_EQ(fn_bCarReflectionWanted(&stCar), st.bDrawn);
        ClearLog();
        fn_vDisplayCarWithReflection(&stCar, &m_stFrame);
        EXPECT_EQ(!Named("DisplayTrianglesCar").empty(), st.bDrawn);
    }

    // An other car at level 1 is mirrored at level 2, below the ground, with
    // the back-face bit, chrome off; then every field is as it was.
    m_a_stSectors[0].ulFlags = k_ulSectorReflective;
    g_p_stEngineCaps = &m_stCaps;
    g_ulOtherCarsOptions = k_ulCarShowReflections | k_ulCarShowChrome | k_ulCarShowTransparency;
    stCar.ucVisible = 1;
    // The tilted matrix, the matching up row and the body lift are there so that a field left in
    // its mirrored state would differ from what it was before.
    stCar.a_lDisplayMatrix = {{{FIX_ONE, 0, 0}, {0, 46341, 46341}, {0, -46341, 46341}}};
    stCar.stOrientation.a_stRow[2] = {0, -46341, 46341};
    stCar.lBodyLift = F(0.25);
    // The copy is taken after the last change made here. Comparing the whole record also covers
    // fields the test does not name, such as the detail level, which goes from 1 to 2 and back.
    std::vector<uint8_t> a_ucBefore(sizeof(tdstCar));
    std::memcpy(a_ucBefore.data(), &stCar, sizeof(tdstCar));
    ClearLog();
    fn_vDisplayCarWithReflection(&stCar, &m_stFrame);
    EXPECT_EQ(DrawnCounts(), (std::map<int32_t, int>{{E_BODY_REDUCED, 1}, {E_WHEEL, 4}}))
        << "level 2, transparent parts left out";
    for (const tdstRecordedCall* p : Named("DisplayTrianglesCar")) {
        EXPECT_TRUE(p->stObject->ulFlags & (1u << 5)) << "back faces reversed";
        EXPECT_FALSE(p->stObject->ulFlags & (1u << 2)) << "no chrome";
        if (p->stObject->lVertexCount == E_BODY_REDUCED) {
            // The car stands 0.5 above ground at height 0, so its mirror image has to lie below 0.
            EXPECT_LT(p->stObject->a_lPositionBy32[2], 0);
        }
    }
    std::vector<uint8_t> a_ucAfter(sizeof(tdstCar));
    std::memcpy(a_ucAfter.data(), &stCar, sizeof(tdstCar));
    EXPECT_EQ(a_ucBefore, a_ucAfter) << "position, up row and body matrix restored bit for bit";

    // The player's own car keeps level 1 in its reflection.
    Table_Joueurs.a_stRacer[1].ucKind = RACER_HUMAN;
    // A human racer is governed by this word, so the reflection bit has to be set here as well.
    g_ulPlayerCarOptions = k_ulCarShowReflections;
    ClearLog();
    fn_vDisplayCarWithReflection(&stCar, &m_stFrame);
    EXPECT_EQ(DrawnCounts().count(E_BODY_FULL), 1u);
}

TEST_F(CarDisplayTest, TheMirrorViewHidesTheFollowedCarAndTheInCarViewItsBody)
{
    Place(0, F(8));
    Place(1, F(12));
    Car(0).stPosition.x = F(-2);
    Car(1).stPosition.x = F(2);
    g_a_stCameras[0].lFollowedCar = 0;
    // Indexing the temporary map gives 0 when no body was drawn, so a missing key needs no
    // separate check. At summed distances of 10 and 14 both cars are at level 1 and show the full
    // body.
    const auto fn_lBodies = [&] { return DrawnCounts()[E_BODY_FULL]; };

    fn_vDisplayCars(&m_stFrame);
    EXPECT_EQ(fn_lBodies(), 2) << "the main view shows both cars";
    ClearLog();
    g_bSecondViewDrawing = 1;
    fn_vDisplayCars(&m_stFrame);
    EXPECT_EQ(fn_lBodies(), 1) << "the mirror view leaves out the followed car";
    EXPECT_EQ(Car(1).ucVisible, 1);
    g_bSecondViewDrawing = 0;

    // The in-car eye: the followed car gets the close view, no body, level 0.
    g_a_stCameras[0].lType = 3;
    g_lCameraModeIndex = 2;
    ClearLog();
    fn_vDisplayCars(&m_stFrame);
    EXPECT_EQ(fn_lBodies(), 1);
    EXPECT_EQ(Car(0).lDetailLevel, 0);
    // The first mode of the table leaves the level and the light alone.
    g_lCameraModeIndex = 0;
    // Level 2 and the colour 5, 6, 7 are marks that mode 0 must leave alone. The ground is ready
    // to supply red 100, so the same call in mode 1 changes both.
    Car(0).lDetailLevel = 2;
    Car(0).stLightColour = {5, 6, 7};
    Car(0).p_stGroundSector = &m_a_stSectors[0];
    Car(0).stDynamics.a_stWheel[0].bContact = 1;
    Car(0).lGroundFace = k_lGroundFaceQuad;
    fn_vDisplayCarCloseView(0, &Car(0), &m_stFrame);
    EXPECT_EQ(Car(0).lDetailLevel, 2);
    EXPECT_EQ(Car(0).stLightColour.lRed, 5);
    g_lCameraModeIndex = 1;
    fn_vDisplayCarCloseView(0, &Car(0), &m_stFrame);
    EXPECT_EQ(Car(0).lDetailLevel, 0);
    EXPECT_EQ(Car(0).stLightColour.lRed, 100) << "the ground light taken";

    // Out of the race, and ghosts unless shown.
    g_a_stCameras[0].lType = 0;
    // State 2 takes car 1 out of the race and flag 8 makes car 0 a ghost, so no body is left.
    // Showing ghosts brings back car 0 only, hence 1 and not 2.
    g_a_stJoueurs[1].ucState = 2;
    g_a_stJoueurs[0].ulFlags = 8;
    ClearLog();
    fn_vDisplayCars(&m_stFrame);
    EXPECT_EQ(fn_lBodies(), 0);
    g_bShowGhostCar = true;
    ClearLog();
    fn_vDisplayCars(&m_stFrame);
    EXPECT_EQ(fn_lBodies(), 1);
}

TEST_F(CarDisplayTest, TheDrawnCarClearsItsTrackStateBitsAndSimulationSwitch)
{
    g_a_stCarTrackState[1].ucFlags = 0xFF;
    g_a_stJoueurs[1].pfnPhysicsStep = fn_vEmptyPhysicsStep;
    Car(1).ucSimulationSwitch = 1;
    // At x = 500 the car is outside sector 0 and is not drawn, so the clearing below happens
    // before or apart from the visibility test.
    Car(1).stPosition = {F(500), 0, 0};
    fn_vDisplayCar(0, &Car(1), &m_stFrame, 0);
    // 0xFF becomes 0xCF: bits 4 and 5 are cleared and the other six are kept.
    EXPECT_EQ(g_a_stCarTrackState[1].ucFlags, 0xCF);
    EXPECT_EQ(Car(1).ucSimulationSwitch, 0);
    EXPECT_EQ(Car(1).lDetailLevel, 1) << "level 1 even when not drawn";
}

TEST_F(CarDisplayTest, DetailBlockReadsStayInsideTheBlock)
{
    const tdst3DCar* p = Car(0).p_st3DCar;
    // Detail 2 was filled at levels 0 to 3 with part index 1, the reduced body, so level 3 is the
    // last valid one. An index past the end, or no model at all, gives -1.
    EXPECT_EQ(fn_lCarDetailPart(p, 2, 0, 3, 0), 1);
    EXPECT_EQ(fn_lCarDetailPart(p, 5, 0, 0, 0), -1);
    EXPECT_EQ(fn_lCarDetailPart(p, 0, 9, 0, 0), -1);
    EXPECT_EQ(fn_lCarDetailPart(p, 0, 0, 4, 0), -1);
    EXPECT_EQ(fn_lCarDetailPart(p, 0, 0, 0, 6), -1) << "a variant past the slot";
    EXPECT_EQ(fn_lCarDetailPart(nullptr, 0, 0, 0, 0), -1);
    EXPECT_EQ(fn_lCarDetailPartCount(p, 4), 1);
    // A block that does not exist counts 0 parts, not -1, so a loop over the count runs no times.
    EXPECT_EQ(fn_lCarDetailPartCount(p, -1), 0);
}

TEST_F(CarDisplayTest, InitCarObjectInstanceGivesIndexInstanceBoxAndDamage)
{
    // SetUp has already initialised this car. The wrong index and set-up words show that a second
    // call rewrites them, while the instance count shows that it also adds another instance.
    Car(1).lCarIndex = 9;
    Car(1).a_lSetupWords[0] = Car(1).a_lSetupWords[1] = 5;
    const int32_t lInstances = g_a_stModelInstances.lCount;
    fn_vInitCarObjectInstance(1);
    EXPECT_EQ(Car(1).lCarIndex, 1);
    EXPECT_EQ(Car(1).a_lSetupWords[0], 0);
    EXPECT_EQ(Car(1).a_lSetupWords[1], 0);
    EXPECT_EQ(Car(1).p_stDamage, &g_a_stCarDamage[1]);
    EXPECT_EQ(g_a_stModelInstances.lCount, lInstances + 1);
    ASSERT_NE(Car(1).p_stInstance, nullptr);
    EXPECT_EQ((*Car(1).p_stInstance->p_stBlock)[0], 1) << "the head of the detail lists";
    ASSERT_NE(Car(1).p_st3DCar->p_stPrisme, nullptr);
    EXPECT_GT(Car(1).p_st3DCar->p_stPrisme->lRadius, 0);
    // Nothing is asserted after these two calls with indices outside the valid range; they only
    // have to return.
    fn_vInitCarObjectInstance(-1);
    fn_vInitCarObjectInstance(k_lMaxCars);
}

TEST_F(CarDisplayTest, TwoMirrorCallsRestoreEverythingBitForBit)
{
    // Textured faces, a quad, marker points, and wheels named in any case.
    CarModel& m = m_a_stModel[0];
    Part& stBody = m.a_stParts[0];
    stBody.a_stQuads.resize(1);
    tdstQuadrilatere& stQuad = stBody.a_stQuads[0];
    // The body has just three vertices, so the fourth corner repeats vertex 0. Reversing 0, 1, 2,
    // 0 puts 2 in second place, which is what the check after the mirror looks for.
    stQuad.a_uwVertex[0] = 0, stQuad.a_uwVertex[1] = 1, stQuad.a_uwVertex[2] = 2, stQuad.a_uwVertex[3] = 0;
    stQuad.ulFlags = TEXTURE | k_ulFaceDrawn;
    stQuad.stNormal = {F(0.3), F(0.4), F(0.5)};
    tdstFaceUV& stUV = stBody.a_stUV.emplace_back();
    stUV.lTextureSlot = 3;
    // Each corner gets its own values, 0, 10, 20 and 30 for u, so the corner that lands in first
    // place can be recognised.
    for (int c = 0; c < 4; ++c) stUV.a_fUV[c][0] = 10.0f * c, stUV.a_fUV[c][1] = 10.0f * c + 1;
    stQuad.ulMapping = reinterpret_cast<uintptr_t>(&stUV);
    // The resize gave the vector new storage, so the object must be given the address and the
    // count again.
    stBody.stObject.p_stQuads = stBody.a_stQuads.data();
    stBody.stObject.wNbQuads = 1;
    // The letters of "roue" stand in mixed case and not at the start, so the name must be searched
    // without regard to case.
    std::strcpy(m.a_stParts[3].stObject.szName, "xRoUe_av");
    g_lNbMarkerPoints = 2;
    g_a_stMarkerPoints[0].stCentre = {F(1), F(2), F(3)};
    g_a_stMarkerPoints[1].stCentre = {F(-1), F(-7), 0};

    // Collects the raw bytes of the vertices, normals, faces and texture corners of both models
    // and of two marker points, so that one comparison finds any value that was not restored.
    const auto fn_vSnapshot = [&] {
        std::vector<uint8_t> a_uc;
        const auto fn_vTake = [&](const void* p, size_t n) {
            a_uc.insert(a_uc.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
        };
        for (const CarModel& stModel : m_a_stModel)
            for (const Part& st : stModel.a_stParts) {
                fn_vTake(st.a_stVertices.data(), st.a_stVertices.size() * sizeof(tdstVertex3D));
                fn_vTake(st.a_stNormals.data(), st.a_stNormals.size() * sizeof(tdstVertex3D));
                fn_vTake(st.a_stTriangles.data(), st.a_stTriangles.size() * sizeof(tdstTriangle));
                fn_vTake(st.a_stQuads.data(), st.a_stQuads.size() * sizeof(tdstQuadrilatere));
                for (const tdstFaceUV& stFace : st.a_stUV) fn_vTake(&stFace, sizeof stFace);
            }
        fn_vTake(g_a_stMarkerPoints, 2 * sizeof(tdstMarkerPoint));
        return a_uc;
    };
    const std::vector<uint8_t> a_ucBefore = fn_vSnapshot();
    // Copies, not references, because the mirror changes the vertices in place.
    const tdstVertex3D stVertex = stBody.a_stVertices[1];
    const tdstVertex3D stWheelVertex = m.a_stParts[3].a_stVertices[1];

    fn_vMirrorCarBodies();
    EXPECT_EQ(stBody.a_stVertices[1].y, -stVertex.y);
    EXPECT_EQ(stBody.a_stNormals[0].y, -F(0.6)) << "vertex normals turn with the body";
    EXPECT_EQ(stBody.a_stTriangles[0].stNormal.y, -F(1)) << "face normals too";
    EXPECT_EQ(stQuad.stNormal.y, -F(0.4));
    EXPECT_EQ(stQuad.a_uwVertex[0], 0);
    EXPECT_EQ(stQuad.a_uwVertex[1], 2);
    EXPECT_EQ(stUV.a_fUV[0][0], 30.0f) << "texture corners follow the winding";
    EXPECT_EQ(m.a_stParts[3].a_stVertices[1], stWheelVertex) << "a ROUE part in any case is left alone";
    EXPECT_EQ(g_a_stMarkerPoints[0].stCentre, (tdstVector3D{F(1), F(-2), F(3)}));
    EXPECT_EQ(g_a_stMarkerPoints[1].stCentre.y, F(7));
    // Without this check a mirror that did nothing would also pass the comparison after the second
    // call.
    EXPECT_NE(fn_vSnapshot(), a_ucBefore);

    fn_vMirrorCarBodies();
    EXPECT_EQ(fn_vSnapshot(), a_ucBefore);

    // The wheels' own mirror takes only what the body mirror leaves; the two
    // mirror the whole car, and each undoes itself.
    fn_vMirrorWheelObjects();
    EXPECT_EQ(m.a_stParts[3].a_stVertices[1].y, -stWheelVertex.y);
    EXPECT_EQ(stBody.a_stVertices[1], stVertex) << "the body is the body mirror's";
    fn_vMirrorWheelObjects();
    EXPECT_EQ(fn_vSnapshot(), a_ucBefore);
}

} // namespace
