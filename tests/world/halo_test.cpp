// Halos and marker points: the queue, fading by distance and by angle
// through the recording renderer, car light halos from a model's light
// table, the marker table and the text halo reader.
#include "halo.h"
#include "object3d.h"
#include "recorder_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

namespace {

// Converts to fixed point with 16 fraction bits: F(1) is 65536 and F(0.5) is 32768. The cast drops
// what is left of the fraction, and the value has to stay below 32768 in size to fit.
constexpr int32_t F(double d) { return int32_t(d * 65536.0); }

// A lamp object with one halo at the origin of its own axes.
struct Lamp {
    // stObject points at the two members after it, so a Lamp must stay where it was built: a copy
    // would still point into the first one.
    tdstObject3D stObject{};
    tdstVector3D stPosition{};
    tdstSprite3D stSprite{};
    Lamp(uint32_t ulFlags, float fBase)
    {
        stSprite.fSizeX = stSprite.fSizeY = fBase;
        // The base size goes into integer fields as the raw bits of a float, not as a converted
        // number: 1.0f becomes 0x3F800000.
        std::memcpy(&stSprite.a_lUnused[0], &fBase, sizeof fBase);
        std::memcpy(&stSprite.a_lUnused[1], &fBase, sizeof fBase);
        // A value none of the fading cases expects, so an alpha that was left alone can be told
        // from a computed one.
        for (float& f : stSprite.a_fAlpha) f = 77.0f;
        stSprite.ulFlags = ulFlags;
        stObject.stOrientation = k_stIdentityMatrix;
        stObject.lNbHalos = 1;
        stObject.p_stHaloPositions = &stPosition;
        stObject.p_stHaloSprites = &stSprite;
    }
};

// Eye on the x axis at lX looking along lLook (+1 or -1) x.
tdstCameraFrame fn_stEye(double dX, int32_t lLook)
{
    tdstCameraFrame st{};
    st.stPosition = {F(dX), 0, 0};
    // The third row is the view direction. The first row changes sign with it, which keeps the
    // matrix a proper rotation (determinant +1) for both directions; turning only one row would
    // mirror the view.
    st.stOrientation = {{{0, lLook * FIX_ONE, 0}, {0, 0, FIX_ONE}, {lLook * FIX_ONE, 0, 0}}};
    return st;
}

class HaloTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        // Comes after the base SetUp and before any test makes halos from car lights.
        fn_vBuildFixedTables();   // the lengths of the car lights
    }
    // Queues the object's halos, draws them and returns the first sprite the recording renderer
    // received. The result is one static copy that the next call overwrites, so a caller must
    // finish with it first. If nothing was drawn, the expectation fails and the result is an empty
    // sprite.
    const tdstSprite3D& DrawnSprite(const tdstObject3D& st, const tdstCameraFrame& stFrame, const void* p_vCar = nullptr)
    {
        // Leaves only the calls of this one drawing in the log, so the count of one below is
        // exact.
        ClearLog();
        fn_vCollectObjectHalos(&st, &st.stOrientation, &st.stPosition, p_vCar);
        fn_vDisplayHalos(&stFrame);
        const auto a_p = Named("fn_vDisplaySprites3D");
        EXPECT_EQ(a_p.size(), 1u);
        static tdstSprite3D s_st;
        s_st = a_p.empty() || a_p[0]->a_stSprites.empty() ? tdstSprite3D{} : a_p[0]->a_stSprites[0];
        return s_st;
    }
};

TEST_F(HaloTest, DistanceFadedHalosDimAndGrowWithDistance)
{
    struct Case {
        double dDistance;
        float fBase;
        float fAlpha, fSize;
    };
    // The values follow alpha = 255 - distance, not below 0, and size = distance / 8, at most four
    // times the base. At 10 that is 245 and 1.25; with a base of 0.25 the cap of 1.0 applies
    // instead.
    const Case k_a_stCases[] = {
        {300.0, 1.0f, 0.0f, 4.0f},      // size capped at four times the base
        {10.0, 1.0f, 245.0f, 1.25f},
        {10.0, 0.25f, 245.0f, 1.0f},
        {2.0, 1.0f, 253.0f, 0.25f},
    };
    for (const Case& c : k_a_stCases) {
        Lamp stLamp(k_ulHaloDistanceFaded | k_ulHaloDrawn, c.fBase);
        // The eye stands before the lamp on the x axis and looks towards it, so the distance is
        // exactly that of the case.
        const tdstSprite3D& s = DrawnSprite(stLamp.stObject, fn_stEye(-c.dDistance, 1));
        EXPECT_NEAR(s.a_fAlpha[0], c.fAlpha, 1e-3) << c.dDistance;
        EXPECT_NEAR(s.a_fAlpha[4], c.fAlpha, 1e-3) << c.dDistance;
        EXPECT_NEAR(s.fSizeX, c.fSize, 1e-4) << c.dDistance;
        // The angle goes with the alpha, at twice its value: 490 for an alpha of 245.
        EXPECT_NEAR(s.fAngle, 2.0f * c.fAlpha, 1e-3) << c.dDistance;
    }
}

// The halo code hands the car through as an untyped pointer; here it is an int that says whether
// the car brakes. It is read without a check, so the function may be called only with a car, which
// the case without one relies on.
bool fn_bHarder(const void* p_vCar)
{
    return *static_cast<const int*>(p_vCar) != 0;
}

TEST_F(HaloTest, DirectionalHalosFadeByTheAngleOfView)
{
    // A tail light points back (-x): dark from the front, full from behind.
    const int iCalm = 0, iBraking = 1;
    fn_vSetCarLightsHarderSource(fn_bHarder);
    struct Case {
        int32_t lLook;
        uint32_t ulExtra;
        const int* p_iCar;
        int32_t lFactor;   // 0: a / 256
    };
    // Seen straight on, a is about 65536. The plain rule then gives 65536 / 256 = 256, held to
    // 255, while a car's lamp gets 128 when calm and 216 when braking. From the front a is 0 and
    // so is the alpha, braking or not.
    const Case k_a_stCases[] = {
        {-1, 0, nullptr, 0},                      // from the front: dot product positive, dark
        {1, 0, nullptr, 0},                       // from behind
        {1, k_ulHaloCarStatus, &iCalm, 128},
        {1, k_ulHaloCarStatus, &iBraking, 216},
        {1, k_ulHaloCarStatus, nullptr, 0},       // no car: the plain rule
        {-1, k_ulHaloCarStatus, &iBraking, 216},
    };
    for (const Case& c : k_a_stCases) {
        Lamp stLamp(k_ulHaloDirectional | c.ulExtra, 1.0f);
        // The lamp's direction as a fixed-point unit vector in the lamp's own axes: straight back.
        stLamp.stSprite.a_lUnused2[0] = -FIX_ONE;
        // The view direction in the lamp's axes, with the library's rounding.
        tdstVector3D stView;
        fn_vMulTransposeMatrixVector(k_stIdentityMatrix, {c.lLook * FIX_ONE, 0, 0}, stView);
        // A lamp facing the eye points against the view, so the dot product is negative; its sign
        // is turned and everything facing away becomes 0.
        const int64_t a = std::max(0, -fn_lDotProduct({-FIX_ONE, 0, 0}, stView));
        const float fAlpha = float(std::min<int64_t>(255, c.lFactor ? a * c.lFactor / 65536 : a / 256));
        // Checks the expected value itself: dark in exactly the cases seen from the front, and
        // well lit in the others, so the comparison with the drawn sprite cannot pass on zeros
        // throughout.
        EXPECT_EQ(fAlpha == 0.0f, c.lLook < 0);
        EXPECT_GT(fAlpha, c.lLook < 0 ? -1.0f : 100.0f);
        // The eye's place changes side with its direction: at -20 looking along +x, or at 20
        // looking along -x, with the lamp ahead both times.
        const tdstSprite3D& s = DrawnSprite(stLamp.stObject, fn_stEye(-20.0 * c.lLook, c.lLook), c.p_iCar);
        EXPECT_EQ(s.a_fAlpha[2], fAlpha) << c.lLook << " " << c.ulExtra;
        EXPECT_EQ(s.a_fAlpha[4], fAlpha);
        // A quarter of the alpha, unlike the distance-faded halos, which use twice the alpha.
        EXPECT_EQ(s.fAngle, fAlpha * 0.25f);
    }
    // Both kinds, or neither: drawn as they are.
    for (uint32_t ulFlags : {0u, k_ulHaloDirectional | k_ulHaloDistanceFaded}) {
        Lamp stLamp(ulFlags, 1.0f);
        // The alpha set by Lamp comes through unchanged, at a distance of 50 where fading would
        // have given 205.
        EXPECT_EQ(DrawnSprite(stLamp.stObject, fn_stEye(-50.0, 1)).a_fAlpha[0], 77.0f);
    }
}

TEST_F(HaloTest, TheQueueHoldsFiveHundredAndEmptiesWhenDrawn)
{
    Lamp stLamp(0, 1.0f);
    tdstObject3D stDark{};
    // An object with no halos has null tables; collecting it must add nothing.
    fn_vCollectObjectHalos(&stDark, &stDark.stOrientation, &stDark.stPosition, nullptr);
    for (int i = 0; i < 600; ++i)
        fn_vCollectObjectHalos(&stLamp.stObject, &stLamp.stObject.stOrientation, &stLamp.stObject.stPosition, nullptr);
    const tdstCameraFrame stEye = fn_stEye(0, 1);
    ClearLog();
    fn_vDisplayHalos(&stEye);
    // There is one projection for each queued halo, so their number shows how many of the 600 were
    // kept.
    EXPECT_EQ(Named("ComputeProjections").size(), size_t(k_lMaxQueuedHalos)) << "five hundred at most, none for the object without halos";
    // The placement is copied: the caller's may be a temporary.
    tdstMatrix3D stOrientation = k_stIdentityMatrix;
    tdstVector3D stPosition = {F(5), 0, 0};
    fn_vCollectObjectHalos(&stLamp.stObject, &stOrientation, &stPosition, nullptr);
    // Cleared between queueing and drawing; a queue that kept a pointer would now draw the halo at
    // the origin.
    stPosition = {};
    ClearLog();
    fn_vDisplayHalos(&stEye);
    const auto a_p = Named("ComputeProjections");
    // One and not more: the first drawing emptied the queue.
    ASSERT_EQ(a_p.size(), 1u);
    // The eye at the origin looks along x, so a halo at x = 5 lies at depth z = 5 in its axes.
    EXPECT_EQ(a_p[0]->stProjection->stTranslation.z, F(5));
    EXPECT_EQ(a_p[0]->stProjection->lFlags, 7);
    EXPECT_EQ(Named("fn_vDisplaySprites3D").size(), 1u);
}

// A car model: parts with three-vertex light triangles, and a light table
// given as a map from (section, group, place, kind) to its entry.
struct CarModel {
    // Parts, vertices and triangles refer to each other by address, so a model has to stay in
    // place once built.
    tdstObject3D a_stParts[6]{};
    tdstObject3D* a_p_stParts[6];
    tdstVertex3D a_stVertices[6][3];
    tdstTriangle a_stTriangle[6]{};
    std::map<std::tuple<int, int, int, int>, tdstCarLightEntry> stTable;
    CarModel()
    {
        for (int p = 0; p < 6; ++p) {
            a_p_stParts[p] = &a_stParts[p];
            // Part p gets a triangle in the plane x = -2, one unit wide and high and shifted by p
            // along y, so each part's lamp has its own centre.
            a_stVertices[p][0] = {F(-2), F(p), F(1)};
            a_stVertices[p][1] = {F(-2), F(p + 1), F(1)};
            a_stVertices[p][2] = {F(-2), F(p), F(2)};
            a_stParts[p].wNbVertices = 3;
            a_stParts[p].p_stVertices = a_stVertices[p];
            // Carries the lamp's colour, one byte each for red, green and blue: 255, 32 and 16.
            a_stTriangle[p].ulMapping = 0xFF2010;
            a_stParts[p].wNbTriangles = 1;
            a_stParts[p].p_stTriangles = &a_stTriangle[p];
        }
    }
    // Static, because the model takes a plain function pointer and passes the CarModel back as its
    // first argument. A place without a lamp answers -1 for both the light part and the carrier.
    static tdstCarLightEntry Entry(const void* p, int32_t s, int32_t g, int32_t pl, int32_t k)
    {
        const auto& stTable = static_cast<const CarModel*>(p)->stTable;
        const auto it = stTable.find({s, g, pl, k});
        return it == stTable.end() ? tdstCarLightEntry{-1, -1} : it->second;
    }
    // The result points into this object and is good only as long as the object lives.
    tdstCarLightModel Model(const char* szSet)
    {
        return {a_p_stParts, 6, szSet, this, Entry};
    }
};

TEST_F(HaloTest, CarLightsBecomeHalosOnTheirCarriers)
{
    Textures({{"car1", "flare", 8}});
    CarModel m;
    // An entry names the part with the light's triangles first and the part that carries the halo
    // second.
    m.stTable[{1, 0, 0, 11}] = {1, 0};     // a lamp of kind 11 carried by part 0
    m.stTable[{2, 3, 1, 9}] = {2, 0};      // kind 9
    m.stTable[{3, 5, 3, 10}] = {1, 0};     // the same lamp again: one halo
    m.stTable[{0, 0, 0, 11}] = {3, 0};     // section 0 is not walked
    m.stTable[{4, 0, 0, 12}] = {4, 99};    // no such carrier
    m.a_stParts[5].wNbTriangles = 0;
    m.stTable[{4, 1, 0, 13}] = {5, 0};     // a light part without triangles
    fn_vCreateModelLightHalos(m.Model("car1"));
    const tdstObject3D& stCarrier = m.a_stParts[0];
    // Five entries, two halos: the repeated lamp, the one in section 0, the one with carrier 99
    // and the one without triangles all add nothing.
    ASSERT_EQ(stCarrier.lNbHalos, 2);
    // The mean of part 1's corners: y is (1 + 2 + 1) / 3 and z is (1 + 1 + 2) / 3, both 4/3.
    EXPECT_EQ(stCarrier.p_stHaloPositions[0], (tdstVector3D{F(-2), F(1) + F(1) / 3, F(1) + F(1) / 3}));
    const tdstSprite3D& s = stCarrier.p_stHaloSprites[0];
    // Kind 11 is drawn from the start and follows the car's status; the kind 9 lamp, second
    // because its section is walked later, has neither flag.
    EXPECT_EQ(s.ulFlags, 0x0809002Eu | k_ulHaloDrawn | k_ulHaloCarStatus);
    EXPECT_EQ(stCarrier.p_stHaloSprites[1].ulFlags, 0x0809002Eu);
    EXPECT_EQ(s.lTextureSlot, 8);
    EXPECT_EQ(s.a_fRed[4], 255.0f);
    EXPECT_EQ(s.a_fGreen[0], 32.0f);
    EXPECT_EQ(s.a_fBlue[3], 16.0f);
    EXPECT_EQ(s.a_fAlpha[1], 128.0f);
    // The farthest corner is 2/3 and 1/3 away from the centre along y and z, so sqrt(5/9) = 0.745
    // and the size is 1.491.
    EXPECT_NEAR(s.fSizeX, 2.0 * std::sqrt(5.0 / 9.0), 1e-3);   // twice the farthest corner
    EXPECT_LT(s.a_lUnused2[0], 0);                                                 // pointing back
    // The direction has unit length in fixed point. The squares are taken in double, since 65536
    // squared no longer fits 32 bits.
    EXPECT_NEAR(std::sqrt(double(s.a_lUnused2[0]) * s.a_lUnused2[0] + double(s.a_lUnused2[1]) * s.a_lUnused2[1] +
                          double(s.a_lUnused2[2]) * s.a_lUnused2[2]),
                65536.0, 64.0);
}

TEST_F(HaloTest, NoFlareTextureNoCarHalosAndTenAtMostPerCarrier)
{
    CarModel m;
    m.stTable[{1, 0, 0, 11}] = {1, 0};
    Textures({{"car1", "flare", 8}});
    // The flare belongs to the set "car1" only; a model of another set finds none and stays
    // without halos.
    fn_vCreateModelLightHalos(m.Model("car2"));
    EXPECT_EQ(m.a_stParts[0].lNbHalos, 0);

    // Twelve distinct lamps on one carrier: ten halos.
    CarModel n;
    int i = 0;
    // Six groups of two places make twelve lamps. They share parts 1 to 5 for their triangles,
    // leaving part 0 as the carrier.
    for (int g = 0; g < 6; ++g)
        for (int pl = 0; pl < 2; ++pl, ++i) n.stTable[{1, g, pl, 9}] = {1 + i % 5, 0};
    // Entries are read in walk order: each moves its part's first vertex, so
    // every lamp lies at its own place.
    static CarModel* s_p;
    // A lambda used as a plain function pointer cannot capture, so it reaches the model through
    // this static.
    s_p = &n;
    tdstCarLightModel stModel = n.Model("car1");
    stModel.pfnEntry = [](const void* p, int32_t s, int32_t g, int32_t pl, int32_t k) {
        const tdstCarLightEntry st = CarModel::Entry(p, s, g, pl, k);
        // Places without a lamp answer -1 and must not be used as an index. For the others, x runs
        // from 0 to 11, so no two lamps share a place and none is dropped as a repeat.
        if (st.lLightPart > 0) s_p->a_stVertices[st.lLightPart][0].x = F(g * 2 + pl);
        return st;
    };
    fn_vCreateModelLightHalos(stModel);
    EXPECT_EQ(n.a_stParts[0].lNbHalos, k_lMaxCarrierHalos);
}

TEST_F(HaloTest, TheCarSourceWalksEveryCar)
{
    Textures({{"car1", "flare", 8}});
    // Static for the same reason: the source below is a function without captures.
    static CarModel s_a_m[2];
    for (CarModel& m : s_a_m) m.stTable[{2, 2, 2, 13}] = {1, 0};
    fn_vSetCarLightSource([](int32_t lCar, tdstCarLightModel* p) {
        // False from car 2 on says there is no such car; the model is then left unfilled.
        if (lCar >= 2) return false;
        *p = s_a_m[lCar].Model("car1");
        return true;
    });
    fn_vCreateCarLightHalos();
    EXPECT_EQ(s_a_m[0].a_stParts[0].lNbHalos, 1);
    EXPECT_EQ(s_a_m[1].a_stParts[0].lNbHalos, 1);
}

TEST(MarkerPoints, CentresTagsAndTheCarQueryStopsAtItsCapacity)
{
    fn_vInitWorld();
    tdstObject3D a_stParts[3]{};
    fn_vAddMarkerPoint(&a_stParts[0], {F(1), 0, 0}, {F(2), 0, 0}, {0, F(3), -1}, 1);
    EXPECT_EQ(g_lNbMarkerPoints, 1);
    EXPECT_EQ(g_a_stMarkerPoints[0].stCentre, (tdstVector3D{F(1), F(1), 0}));   // integer division: -1/3 is 0
    EXPECT_EQ(g_a_stMarkerPoints[0].ucTag, 1);
    // More markers than one car may return, all on one part, to fill the query's output further
    // down.
    for (int i = 0; i < 40; ++i) fn_vAddMarkerPoint(&a_stParts[1], {i, 0, 0}, {i, 0, 0}, {i, 0, 0}, 0);
    fn_vAddMarkerPoint(&a_stParts[2], {}, {}, {}, 0);

    // Slots may be null and are passed over. The order of the slots decides the order of the
    // result, so part 2 comes before part 0 although its marker was added later.
    const tdstObject3D* a_p_stBody[9] = {&a_stParts[2], nullptr, &a_stParts[0]};
    tdstVector3D a_stOut[k_lMaxCarMarkerPoints + 1];
    uint8_t a_ucTags[k_lMaxCarMarkerPoints + 1];
    EXPECT_EQ(fn_lGetCarMarkerPoints(a_p_stBody, a_stOut, a_ucTags, k_lMaxCarMarkerPoints), 2);
    EXPECT_EQ(a_stOut[1], (tdstVector3D{F(1), F(1), 0}));   // by body slot, then marker order
    EXPECT_EQ(a_ucTags[1], 1);
    a_p_stBody[1] = &a_stParts[1];
    // The arrays are one longer than the capacity given to the query; this last place would show a
    // write too far.
    a_stOut[k_lMaxCarMarkerPoints] = {7, 7, 7};
    EXPECT_EQ(fn_lGetCarMarkerPoints(a_p_stBody, a_stOut, a_ucTags, k_lMaxCarMarkerPoints), k_lMaxCarMarkerPoints);
    EXPECT_EQ(a_stOut[k_lMaxCarMarkerPoints], (tdstVector3D{7, 7, 7}));   // nothing past the capacity

    fn_vMirrorMarkerPoints();
    // Mirroring turns the sign of y.
    EXPECT_EQ(g_a_stMarkerPoints[0].stCentre.y, -F(1));
    while (g_lNbMarkerPoints < k_lMaxMarkerPoints) fn_vAddMarkerPoint(&a_stParts[0], {}, {}, {}, 0);
    // One more than the table holds: it is dropped and the count stays.
    fn_vAddMarkerPoint(&a_stParts[0], {}, {}, {}, 0);
    EXPECT_EQ(g_lNbMarkerPoints, k_lMaxMarkerPoints);
    fn_vInitWorld();
    EXPECT_EQ(g_lNbMarkerPoints, 0);
}

// The lookup given to the text reader takes nothing but a name, so the one sector it knows is a
// global.
tdstObject3D s_stPlaza{};
tdstObject3D* fn_p_stPlaza(const char* sz)
{
    return std::strcmp(sz, "plaza") == 0 ? &s_stPlaza : nullptr;
}

TEST_F(HaloTest, TextHaloReaderReplacesASectorsHalos)
{
    Textures({{"track", "lamp", 4}});
    s_stPlaza = {};
    // A sector's name and its count, then one line per halo: position, two sizes, red, green, blue
    // and alpha, flags, and the texture's set and name.
    const char* szText =
        "plaza 2\n"
        "1 2 3  0.5 0.75  255 200 100 180 64 track lamp\n"
        "4 5 6  1 1  10 20 30 40 0 track missing\n"
        "elsewhere 1\n"
        "0 0 0 1 1 1 1 1 1 0 track lamp\n";
    // Counts only halos given to a known sector; the line of "elsewhere" is read past and adds
    // nothing.
    EXPECT_EQ(fn_lReadHaloText(szText, fn_p_stPlaza), 2);
    ASSERT_EQ(s_stPlaza.lNbHalos, 2);
    EXPECT_EQ(s_stPlaza.p_stHaloPositions[0], (tdstVector3D{F(1), F(2), F(3)}));
    const tdstSprite3D& s = s_stPlaza.p_stHaloSprites[0];
    EXPECT_EQ(s.fSizeY, 0.75f);
    EXPECT_EQ(s.a_fGreen[4], 200.0f);
    EXPECT_EQ(s.a_fAlpha[0], 180.0f);
    // The reader adds the drawn flag to the flags in the text.
    EXPECT_EQ(s.ulFlags, 64u | k_ulHaloDrawn);
    EXPECT_EQ(s.lTextureSlot, 4);
    // A texture that is not found does not drop the halo; its slot is -1.
    EXPECT_EQ(s_stPlaza.p_stHaloSprites[1].lTextureSlot, -1);
    // A halo line cut short, a count that is no number and a negative count: each makes the whole
    // read fail with -1 and leaves the sector without halos.
    for (const char* sz : {"plaza 1\n1 2 3\n", "plaza x\n", "plaza -1\n"}) {
        s_stPlaza = {};
        EXPECT_EQ(fn_lReadHaloText(sz, fn_p_stPlaza), -1) << sz;
        EXPECT_EQ(s_stPlaza.lNbHalos, 0) << sz;
    }
}

} // namespace
