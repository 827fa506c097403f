// The screen-edge clipper on the Glide 3 renderer's core: what a vertex
// made by a cut carries.
#include "falcon_core_fixture.h"

#include "glide_clip.h"

namespace {

class FalconClip : public FalconCoreTest {
protected:
    void SetUp() override
    {
        FalconCoreTest::SetUp();
        Open();
        Start();
        Frame(nullptr); // sets the 640x480 window up
    }
    // A quad from x 560 to 720 (cut at the right edge, 640) whose left and
    // right corners carry the given values; q is 1 on the left, 0.5 on the
    // right.
    static void Quad(tdstRenderVertex* a_st, float fLeft, float fRight)
    {
        const float a_fX[4] = {560.0f, 720.0f, 720.0f, 560.0f};
        for (int32_t k = 0; k < 4; ++k) {
            tdstRenderVertex& v = a_st[k];
            const bool bRight = a_fX[k] > 600.0f;
            const float f = bRight ? fRight : fLeft;
            v = {};
            v.x = a_fX[k];
            v.y = k < 2 ? 100.0f : 200.0f;
            v.oow = bRight ? 0.5f : 1.0f;
            v.r = v.g = v.b = v.a = f;
            v.s0 = v.t0 = v.s1 = v.t1 = f;
        }
    }
    // The vertex the cut made on the edge x = 640 at y = 100.
    static const tdstRenderVertex* Cut(const tdstRenderVertex* a_st, int32_t n)
    {
        for (int32_t k = 0; k < n; ++k)
            if (a_st[k].x == 640.0f && a_st[k].y == 100.0f) return &a_st[k];
        return nullptr;
    }
};

TEST_F(FalconClip, CutVerticesCarryEveryValueOfTheirPolygon)
{
    // Cut half way (t = 0.5 from the right end): q' = 0.75; colour and alpha
    // perspective-correct, (0.5 x 200 + 0.5 x (1 x 40 - 0.5 x 200)) / 0.75
    // = 93.33 for 200 on the right and 40 on the left; texture coordinates
    // (already times q) linear: 120.
    tdstRenderVertex a_st[k_lClipVertices];
    Quad(a_st, 40.0f, 200.0f);
    const int32_t n = fn_lClip2DPolygonToScreen(a_st, 4, 0xFFFF);
    ASSERT_EQ(n, 4);
    const tdstRenderVertex* p = Cut(a_st, n);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->oow, 0.75f);
    for (float f : {p->r, p->g, p->b, p->a}) EXPECT_NEAR(f, 280.0f / 3.0f, 1e-3f);
    for (float f : {p->s0, p->t0, p->s1, p->t1}) EXPECT_FLOAT_EQ(f, 120.0f);

    // A world polygon's colour is light levels, integers in the float
    // fields: mixed as integers, rounded; its alpha and texture coordinates
    // as above.
    Quad(a_st, 40.0f, 200.0f);
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t lLevel = a_st[k].x > 600.0f ? 1000 : 0;
        a_st[k].r = a_st[k].g = a_st[k].b = fn_fVertexInt(lLevel);
    }
    ASSERT_EQ(fn_lClipPolygonToScreen(a_st, 4, 0xFFFF), 4);
    p = Cut(a_st, 4);
    ASSERT_NE(p, nullptr);
    for (float f : {p->r, p->g, p->b}) EXPECT_EQ(fn_lVertexInt(f), 333); // (500 + 0.5 x (0 - 500)) / 0.75
    EXPECT_NEAR(p->a, 280.0f / 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p->s1, 120.0f);
    EXPECT_FLOAT_EQ(p->t1, 120.0f);
}

} // namespace
