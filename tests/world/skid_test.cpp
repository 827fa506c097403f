// Skid marks: the point and segment rings, strips ending and wrapping, the
// flat fallback and the drawing through the recording renderer.
#include "recorder_fixture.h"
#include "skid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace skid_test {

namespace {

constexpr int32_t F(double d) { return int32_t(d * 65536.0); }
const tdstVector3D k_stSide = {0, FIX_ONE, 0};
const tdstVector3D k_stUp = {0, 0, FIX_ONE};

// The skid is created afresh for each test with its texture available, and the tests read the ring
// indices, vertices and colours straight from the structure.
class SkidTest : public RecorderTest {
protected:
    tdstSkid* p_stSkid = nullptr;
    void SetUp() override
    {
        RecorderTest::SetUp();
        fn_vBuildFixedTables();   // segment lengths
        Textures({{"car", "skid", 7}});
        p_stSkid = Create_Skid(nullptr, "car");
        ASSERT_NE(p_stSkid, nullptr);
    }
    void TearDown() override
    {
        // The drawing test enters the skid in this global table, so its slot has to be cleared
        // before the free; otherwise the table would carry a dangling pointer into the next test.
        for (tdstSkid*& p : g_a_p_stSkids)
            if (p == p_stSkid) p = nullptr;
        fn_vFreeSkid(p_stSkid);
        RecorderTest::TearDown();
    }
    // Feeds wheel positions along x at y = 0, both ends included, and does not end the strip: a
    // second call carries on the same one unless fn_vEndSkid comes between.
    void Slide(double dFrom, double dTo, double dStep)
    {
        // The small tolerance keeps the last position when repeated additions of a step such as
        // 0.1 land just above dTo.
        for (double x = dFrom; x <= dTo + 1e-9; x += dStep)
            fn_vAddSkidPoint(p_stSkid, {F(x), 0, 0}, k_stSide, k_stUp, F(0.25));
    }
    // Quadrilaterals laid so far whose corners are not collapsed.
    int32_t LaidSegments() const
    {
        int32_t n = 0;
        for (int32_t q = 0; q < k_lSkidSegments; ++q) {
            const uint16_t* c = p_stSkid->stObject.p_stQuads[q].a_uwVertex;
            // An unused quadrilateral has all four corners on one vertex. The whole ring is
            // scanned, not just the entries below lSegmentIndex, so leftovers from earlier strips
            // count too.
            if (!(c[0] == c[3] && c[1] == c[3] && c[2] == c[3])) ++n;
        }
        return n;
    }
};

TEST_F(SkidTest, CreatedEmptyWithTexturedFacesOrTheFlatFallback)
{
    EXPECT_EQ(p_stSkid->stObject.lKind, k_lObjectSkid);
    EXPECT_EQ(p_stSkid->lPointIndex, 0);
    EXPECT_EQ(p_stSkid->ucState, E_SKID_IDLE);
    EXPECT_EQ(p_stSkid->stObject.wNbQuads, 0);
    EXPECT_EQ(p_stSkid->stObject.p_stVertices[127], (tdstVector3D{0, 0, 10000}));
    EXPECT_EQ(p_stSkid->a_stColours[5].lRed, 128);
    EXPECT_EQ(p_stSkid->lTextureSlot, 0);   // the recorder's answer to InitFaceDll
    for (int32_t q = 0; q < k_lSkidSegments; ++q)
        EXPECT_EQ(p_stSkid->stObject.p_stQuads[q].ulFlags, k_ulSkidTexturedFlags);
    ASSERT_EQ(Named("InitFaceDll").size(), size_t(k_lSkidSegments));
    EXPECT_EQ(Named("InitFaceDll")[0]->a_szTexts.back(), "skid");

    // The same skid set up again for a project without the texture.
    Textures({});
    // Passing an existing skid sets it up in place and returns the same pointer, so TearDown still
    // has one skid to free.
    ASSERT_EQ(Create_Skid(p_stSkid, "other"), p_stSkid);
    EXPECT_EQ(p_stSkid->lTextureSlot, -1);
    for (int32_t q = 0; q < k_lSkidSegments; ++q) {
        EXPECT_EQ(p_stSkid->stObject.p_stQuads[q].ulFlags, k_ulSkidFlatFlags);
        EXPECT_EQ(p_stSkid->stObject.p_stQuads[q].ulMapping, k_ulSkidFlatColour);
    }
}

TEST_F(SkidTest, OneStepSlideLeavesNoMark)
{
    fn_vAddSkidPoint(p_stSkid, {F(3), 0, 0}, k_stSide, k_stUp, F(0.25));
    EXPECT_EQ(p_stSkid->lPointIndex, 2);
    EXPECT_EQ(p_stSkid->ucState, E_SKID_FIRST_PAIR);
    fn_vEndSkid(p_stSkid);
    // The point added a left and a right vertex, moving the index to 2. A lone pair cannot form a
    // quadrilateral, so ending takes both back and the next strip reuses their places.
    EXPECT_EQ(p_stSkid->lPointIndex, 0);
    EXPECT_EQ(p_stSkid->ucState, E_SKID_IDLE);
    EXPECT_EQ(LaidSegments(), 0);
}

TEST_F(SkidTest, PairsLieAcrossTheWheelAndStripsStartBlack)
{
    fn_vAddSkidPoint(p_stSkid, {F(1), F(2), 0}, k_stSide, k_stUp, F(0.5));
    EXPECT_EQ(p_stSkid->stObject.p_stVertices[0], (tdstVector3D{F(1), F(1.5), 0}));   // left = centre - side
    EXPECT_EQ(p_stSkid->stObject.p_stVertices[1], (tdstVector3D{F(1), F(2.5), 0}));
    EXPECT_EQ(p_stSkid->a_stColours[0].lRed, 0);
    EXPECT_EQ(p_stSkid->a_stColours[1].lBlue, 0);
    Slide(1.1, 2.0, 0.1);
    fn_vEndSkid(p_stSkid);
    // Read after the end, because ending can move the index back; this is where the next strip's
    // left vertex goes.
    const int32_t lSecondStart = p_stSkid->lPointIndex;
    Slide(5.0, 6.0, 0.1);
    EXPECT_EQ(p_stSkid->a_stColours[lSecondStart].lGreen, 0);       // a second slide starts black too
    EXPECT_EQ(p_stSkid->a_stColours[lSecondStart + 2].lGreen, 128);
}

TEST_F(SkidTest, SegmentsStretchToAboutThreeQuarters)
{
    Slide(0.0, 6.0, 0.05);
    const tdstVertex3D* v = p_stSkid->stObject.p_stVertices;
    int32_t lComplete = 0;
    for (int32_t q = 0; q + 1 < p_stSkid->lSegmentIndex; ++q) {   // the newest still follows the wheel
        const tdstQuadrilatere& st = p_stSkid->stObject.p_stQuads[q];
        const double dLength = double(v[st.a_uwVertex[2]].x - v[st.a_uwVertex[1]].x) / 65536.0;
        // A segment is complete once it is at least 0.75 long. With positions 0.05 apart it
        // overshoots by about one step at most, and 0.85 leaves room for rounding.
        EXPECT_GE(dLength, 0.75) << q;
        EXPECT_LT(dLength, 0.85) << q;
        EXPECT_EQ(st.stNormal, k_stUp);
        ++lComplete;
    }
    // At under 0.85 each, 6.0 of slide takes more than 7 segments (6.0 / 0.85 = 7.06), so 6 remain
    // after leaving out the newest.
    EXPECT_GE(lComplete, 6);
}

TEST_F(SkidTest, RingsWrapAndTheNewestNeverJoinsTheOldest)
{
    Slide(0.0, 40.0, 0.25);   // about 53 segments: both rings wrap
    EXPECT_LE(p_stSkid->lSegmentIndex, k_lSkidSegments);
    EXPECT_LE(p_stSkid->lPointIndex, k_lSkidPoints);
    // lSegmentIndex is one past the newest segment and may equal the ring size. The remainders
    // keep both slots in range: with the newest in the last slot, the one after it is slot 0.
    const int32_t lNewest = (p_stSkid->lSegmentIndex - 1) % k_lSkidSegments;
    const tdstQuadrilatere& stAfter = p_stSkid->stObject.p_stQuads[(lNewest + 1) % k_lSkidSegments];
    EXPECT_EQ(stAfter.a_uwVertex[0], stAfter.a_uwVertex[3]);
    EXPECT_EQ(stAfter.a_uwVertex[1], stAfter.a_uwVertex[3]);
    EXPECT_EQ(stAfter.a_uwVertex[2], stAfter.a_uwVertex[3]);
    EXPECT_EQ(LaidSegments(), k_lSkidSegments - 1);
    for (int32_t q = 0; q < k_lSkidSegments; ++q)
        for (uint16_t c : p_stSkid->stObject.p_stQuads[q].a_uwVertex) EXPECT_LT(c, k_lSkidPoints);
}

TEST_F(SkidTest, AnEndRightAfterTheWrapStepsBackRoundTheRing)
{
    p_stSkid->lPointIndex = 127;
    fn_vAddSkidPoint(p_stSkid, {F(1), 0, 0}, k_stSide, k_stUp, F(0.25));
    EXPECT_EQ(p_stSkid->lPointIndex, 1);   // left at 127, right wrapped to 0
    fn_vEndSkid(p_stSkid);
    // Two back from 1 is -1, which has to come round to 127; the next strip's left vertex then
    // overwrites the abandoned one there.
    EXPECT_EQ(p_stSkid->lPointIndex, 127);
    fn_vAddSkidPoint(p_stSkid, {F(9), 0, 0}, k_stSide, k_stUp, F(0.25));
    EXPECT_EQ(p_stSkid->stObject.p_stVertices[127].x, F(9));
}

TEST_F(SkidTest, ResetKeepsTheSegmentRingAndNullSkidsAreIgnored)
{
    Slide(0.0, 3.0, 0.1);
    const int32_t lSegment = p_stSkid->lSegmentIndex;
    fn_vResetSkid(p_stSkid);
    EXPECT_EQ(p_stSkid->lSegmentIndex, lSegment);
    EXPECT_EQ(p_stSkid->lPointIndex, 0);
    EXPECT_EQ(LaidSegments(), 0);
    fn_vResetSkid(nullptr);
    fn_vAddSkidPoint(nullptr, {}, k_stSide, k_stUp, 1);
    fn_vEndSkid(nullptr);
}

TEST_F(SkidTest, DrawnOnlyWhileSkidMarksAreOn)
{
    Slide(0.0, 3.0, 0.1);
    g_a_p_stSkids[5] = p_stSkid;
    tdstCameraFrame stFrame{};
    stFrame.stOrientation = k_stIdentityMatrix;
    ClearLog();
    fn_vDisplaySkids(&stFrame);
    EXPECT_TRUE(Named("DisplayQuadrilateres").empty());
    fn_vEnableSkidMarks();
    fn_vDisplaySkids(&stFrame);
    const auto a_p = Named("DisplayQuadrilateres");
    ASSERT_EQ(a_p.size(), 1u);
    // The whole rings are handed over although 3.0 of slide lays only a few segments; the unused
    // quadrilaterals are collapsed and cover no area.
    EXPECT_EQ(a_p[0]->stObject->lQuadCount, k_lSkidSegments);
    EXPECT_EQ(a_p[0]->stObject->lVertexCount, k_lSkidPoints);
    ASSERT_EQ(a_p[0]->a_stColours.size(), size_t(k_lSkidPoints));
    EXPECT_EQ(a_p[0]->a_stColours[0].lRed, 0);
    EXPECT_EQ(a_p[0]->a_stColours[2].lRed, 128);
}

} // namespace

} // namespace skid_test
