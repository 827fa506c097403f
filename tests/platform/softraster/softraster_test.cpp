// The shared rasteriser: fill rule over whole meshes, the same pixels on any
// thread count, the combine modes the Glide renderer uses, faults in input.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "softraster.h"
#include "softraster_internal.h"
#include "softraster_spans.h"
#include "softraster_spans512.h"

namespace {

uint16_t Rgb565(int r, int g, int b)
{
    return fn_uwSrPack565(r, g, b);
}

tdstSrState DefaultState(int32_t lWidth, int32_t lHeight)
{
    tdstSrState s = {};
    s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
    s.stAlpha = s.stColor;
    s.a_lBlend[0] = s.a_lBlend[2] = SR_BLEND_ONE;
    s.a_lBlend[1] = s.a_lBlend[3] = SR_BLEND_ZERO;
    s.lDepthFunction = SR_CMP_LESS;
    s.bRgbMask = 1;
    s.lClipMaxX = lWidth;
    s.lClipMaxY = lHeight;
    for (tdstSrTmuState& t : s.a_stTmu) {
        t = {};
        t.lRgbFunction = t.lAlphaFunction = SR_FUNC_LOCAL;
    }
    return s;
}

tdstSrVertex V(float x, float y, float r = 255, float g = 255, float b = 255, float a = 255, float q = 1.0f)
{
    return {x, y, r, g, b, a, q, 0, 0, q, 0, 0, q};
}

// A raster drawing into its own buffers with a chosen number of threads and
// spans (DASHMOOR_RASTER_SPANS; none: the machine's widest).
struct Board {
    Board(int32_t lWidth, int32_t lHeight, const char* szThreads = "1", const char* szSpans = nullptr)
        : a_uwColor(size_t(lWidth) * lHeight, 0), a_uwDepth(size_t(lWidth) * lHeight, 0xFFFF),
          stState(DefaultState(lWidth, lHeight))
    {
        setenv("DASHMOOR_RASTER_THREADS", szThreads, 1);
        if (szSpans) setenv("DASHMOOR_RASTER_SPANS", szSpans, 1);
        p_st = fn_p_stSrCreate(2, 1u << 16);
        unsetenv("DASHMOOR_RASTER_THREADS");
        unsetenv("DASHMOOR_RASTER_SPANS");
        tdstSrTarget stTarget;
        stTarget.p_uwColor = a_uwColor.data();
        stTarget.p_uwDepth = a_uwDepth.data();
        stTarget.lWidth = lWidth;
        stTarget.lHeight = lHeight;
        fn_vSrSetTarget(p_st, stTarget);
    }
    ~Board() { fn_vSrDestroy(p_st); }
    void Tri(const tdstSrVertex& a, const tdstSrVertex& b, const tdstSrVertex& c)
    {
        fn_vSrDrawTriangle(p_st, stState, a, b, c);
    }
    uint16_t At(int x, int y)
    {
        fn_vSrFinish(p_st);
        return a_uwColor[size_t(y) * size_t(lWidth()) + size_t(x)];
    }
    int32_t lWidth() const { return stState.lClipMaxX; }
    std::vector<uint16_t> a_uwColor, a_uwDepth;
    tdstSrState stState;
    tdstSrRaster* p_st = nullptr;
};

// Two boards with the same colours and depths, and the same pixels handed
// to the spans, failing the key and depth tests or drawn; the first board's
// counts are given back for the caller's own checks.
tdstSrStats fn_stExpectSameBoards(Board& bA, Board& bB)
{
    EXPECT_TRUE(bA.a_uwColor == bB.a_uwColor);
    EXPECT_TRUE(bA.a_uwDepth == bB.a_uwDepth);
    const tdstSrStats sA = fn_stSrStats(bA.p_st), sB = fn_stSrStats(bB.p_st);
    EXPECT_EQ(sA.ulIn, sB.ulIn);
    EXPECT_EQ(sA.ulChromaFail, sB.ulChromaFail);
    EXPECT_EQ(sA.ulDepthFail, sB.ulDepthFail);
    EXPECT_EQ(sA.ulOut, sB.ulOut);
    return sA;
}

// One scene drawn by the fast spans (szSpans: the machine's widest, or the
// baseline's) on szThreads drawing threads and by the general span alone on
// one, the boards compared; the fast board's counts are given back.
template <typename tdfn>
tdstSrStats fn_stExpectSamePicture(int32_t lWidth, int32_t lHeight, const char* szSpans, tdfn fn_vDraw,
                                   const char* szThreads = "1")
{
    Board bFast(lWidth, lHeight, szThreads, szSpans), bGeneral(lWidth, lHeight);
    EXPECT_EQ(fn_lSrThreadCount(bFast.p_st), std::atoi(szThreads));
    fn_vSrUseWholeValueSpans(bGeneral.p_st, false);
    fn_vDraw(bFast);
    fn_vDraw(bGeneral);
    return fn_stExpectSameBoards(bFast, bGeneral);
}

// The fast span sets the tests hold against the general span: the 512-bit
// ones (the widest, nullptr), the 256-bit ones and the baseline every x86-64
// has; a set this machine lacks would only draw with a narrower one again,
// so it is left out (SoftRasterTiers says which ran).
std::vector<const char*> fn_a_szSpanSets()
{
    std::vector<const char*> a_sz;
    if (fn_lSrSpanBits(nullptr) == 512) a_sz.push_back(nullptr);
    if (fn_lSrSpanBits("avx2") == 256) a_sz.push_back("avx2");
    a_sz.push_back("sse2");
    return a_sz;
}
std::string fn_szSpanSet(const char* szSpans)
{
    return szSpans ? std::string(", ") + szSpans + " spans" : ", widest spans";
}

// The texture downloaded at the start of memory, unit 0's only source.
bool fn_bUseTexture(Board& b, const std::vector<uint16_t>& a_uwTexture, int32_t lFormat)
{
    tdstSrTmuState& t = b.stState.a_stTmu[0];
    t.bSource = 1;
    t.lFormat = lFormat;
    return fn_bSrDownload(b.p_st, 0, 0, a_uwTexture.data(), uint32_t(a_uwTexture.size() * 2));
}

// Random meshes: a jittered grid over (and past) the screen (cells stay
// convex), each cell cut
// along a random diagonal, triangles in random order and winding.
std::vector<std::array<tdstSrVertex, 3>> RandomMesh(std::mt19937& rng, int32_t lWidth, int32_t lHeight,
                                                    int32_t lCells, bool bVary)
{
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f), colour(0, 255), depth(0.05f, 1.0f);
    const float fCellW = float(lWidth + 8) / lCells, fCellH = float(lHeight + 8) / lCells;
    std::vector<tdstSrVertex> a_stGrid;
    for (int32_t j = 0; j <= lCells; ++j)
        for (int32_t i = 0; i <= lCells; ++i) {
            const bool bInside = i > 0 && j > 0 && i < lCells && j < lCells;
            tdstSrVertex v = V(-4 + (i + (bInside ? jitter(rng) : 0.0f)) * fCellW,
                               -4 + (j + (bInside ? jitter(rng) : 0.0f)) * fCellH, 8, 8, 8);
            if (bVary) {
                v.r = colour(rng), v.g = colour(rng), v.b = colour(rng), v.a = colour(rng);
                v.q = v.q0 = v.q1 = depth(rng);
                v.s0 = colour(rng) * v.q, v.t0 = colour(rng) * v.q;
            }
            a_stGrid.push_back(v);
        }
    std::vector<std::array<tdstSrVertex, 3>> a_st;
    auto fn_st = [&](int32_t i, int32_t j) { return a_stGrid[size_t(j) * (lCells + 1) + i]; };
    for (int32_t j = 0; j < lCells; ++j)
        for (int32_t i = 0; i < lCells; ++i) {
            const tdstSrVertex a = fn_st(i, j), b = fn_st(i + 1, j), c = fn_st(i + 1, j + 1), d = fn_st(i, j + 1);
            if (rng() & 1) {
                a_st.push_back({a, b, c});
                a_st.push_back({a, c, d});
            } else {
                a_st.push_back({a, b, d});
                a_st.push_back({b, c, d});
            }
        }
    std::shuffle(a_st.begin(), a_st.end(), rng);
    for (auto& t : a_st)
        if (rng() & 1) std::swap(t[1], t[2]);
    return a_st;
}

TEST(SoftRaster, MeshesTilingTheScreenDrawEveryPixelExactlyOnce)
{
    for (uint32_t ulSeed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(ulSeed);
        Board b(160, 120, ulSeed % 2 ? "1" : "3");
        // Additive blending counts how often each pixel is drawn.
        b.stState.a_lBlend[0] = b.stState.a_lBlend[1] = SR_BLEND_ONE;
        std::mt19937 rng(ulSeed);
        for (const auto& t : RandomMesh(rng, 160, 120, 7 + int32_t(ulSeed), false)) b.Tri(t[0], t[1], t[2]);
        fn_vSrFinish(b.p_st);
        EXPECT_EQ(std::count(b.a_uwColor.begin(), b.a_uwColor.end(), Rgb565(8, 8, 8)), 160 * 120);
        EXPECT_EQ(fn_stSrStats(b.p_st).ulOut, 160u * 120u);
    }
}

// A busy race-like frame: three layers of textured, modulated, fogged
// faces over the whole target, a tenth of them blended, a batch ended
// mid-frame.
void fn_vDrawBusyFrame(Board& b, int32_t lWidth, int32_t lHeight)
{
    std::vector<uint16_t> a_uwTexture(64 * 64);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 7);
    tdstSrState& s = b.stState;
    fn_bSrDownload(b.p_st, 0, 0, a_uwTexture.data(), uint32_t(a_uwTexture.size() * 2));
    s.a_stTmu[0].bSource = 1;
    s.a_stTmu[0].lSmallLod = 0, s.a_stTmu[0].lLargeLod = 6, s.a_stTmu[0].lFormat = SR_TEXFMT_RGB_565;
    s.a_stTmu[0].lMipMapMode = SR_MIPMAP_NEAREST;
    s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter = SR_FILTER_BILINEAR;
    s.lDepthMode = SR_DEPTH_WBUFFER;
    s.bDepthMask = 1;
    s.lFogMode = SR_FOG_WITH_TABLE_ON_Q;
    s.ulFogColor = 0x406080;
    for (int i = 0; i < SR_FOG_TABLE_SIZE; ++i) s.a_ucFogTable[i] = uint8_t(i * 4);
    std::mt19937 rng(7);
    for (int lLayer = 0; lLayer < 3; ++lLayer) {
        // Textured and modulated, then a tenth of the faces transparent.
        s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
        const auto a_st = RandomMesh(rng, lWidth, lHeight, 12, true);
        for (size_t i = 0; i < a_st.size(); ++i) {
            const bool bTransparent = i % 10 == 0;
            s.a_lBlend[0] = bTransparent ? SR_BLEND_SRC_ALPHA : SR_BLEND_ONE;
            s.a_lBlend[1] = bTransparent ? SR_BLEND_ONE_MINUS_SRC_ALPHA : SR_BLEND_ZERO;
            b.Tri(a_st[i][0], a_st[i][1], a_st[i][2]);
        }
        if (lLayer == 1) fn_vSrFinish(b.p_st); // batches end mid-frame too
    }
    fn_vSrFinish(b.p_st);
}

TEST(SoftRaster, AnyThreadCountDrawsTheSameBusyFrame)
{
    Board b1(200, 150, "1");
    fn_vDrawBusyFrame(b1, 200, 150);
    EXPECT_GT(fn_stSrStats(b1.p_st).ulDepthFail, 0u);
    EXPECT_GT(std::count_if(b1.a_uwColor.begin(), b1.a_uwColor.end(), [](uint16_t uw) { return uw != 0; }), 15000);
    // Bands of the last row cut short (150 rows) and more threads than bands
    // a batch reaches.
    for (const char* szThreads : {"2", "3", "4", "8"}) {
        SCOPED_TRACE(szThreads);
        Board bN(200, 150, szThreads);
        ASSERT_EQ(fn_lSrThreadCount(bN.p_st), std::atoi(szThreads));
        fn_vDrawBusyFrame(bN, 200, 150);
        fn_stExpectSameBoards(b1, bN);
    }
}

// The busy frame at the game's sizes past 800x600 is the general span's
// frame on one thread, pixel for pixel: on every span set the machine has,
// and on 2 and 8 threads with the widest and the baseline's (the bands a
// thread draws do not depend on the spans).
TEST(SoftRaster, EveryTierAndThreadCountDrawsTheGeneralSpansFrameAtEachSize)
{
    struct Size {
        int32_t lWidth, lHeight;
    };
    std::vector<std::pair<const char*, const char*>> a_stRuns; // spans, threads
    for (const char* szSpans : fn_a_szSpanSets()) a_stRuns.push_back({szSpans, "1"});
    for (const char* szSpans : {fn_a_szSpanSets().front(), "sse2"})
        for (const char* szThreads : {"2", "8"}) a_stRuns.push_back({szSpans, szThreads});
    for (const Size& z : {Size{1024, 768}, Size{1280, 1024}, Size{1600, 1200}}) {
        Board bGeneral(z.lWidth, z.lHeight);
        fn_vSrUseWholeValueSpans(bGeneral.p_st, false);
        fn_vDrawBusyFrame(bGeneral, z.lWidth, z.lHeight);
        EXPECT_GT(fn_stSrStats(bGeneral.p_st).ulDepthFail, 0u);
        for (const auto& [szSpans, szThreads] : a_stRuns) {
            SCOPED_TRACE(std::to_string(z.lWidth) + "x" + std::to_string(z.lHeight) + fn_szSpanSet(szSpans) + ", " +
                         szThreads + " threads");
            Board bN(z.lWidth, z.lHeight, szThreads, szSpans);
            fn_vDrawBusyFrame(bN, z.lWidth, z.lHeight);
            fn_stExpectSameBoards(bGeneral, bN);
        }
    }
}

// This thread (and the workers it starts) kept to the first core it may run
// on, until the end of the scope.
struct OnOneCore {
    OnOneCore()
    {
        if (sched_getaffinity(0, sizeof stWas, &stWas) != 0) return;
        cpu_set_t stOne;
        CPU_ZERO(&stOne);
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &stWas)) {
                CPU_SET(i, &stOne);
                break;
            }
        bOn = sched_setaffinity(0, sizeof stOne, &stOne) == 0;
    }
    ~OnOneCore()
    {
        if (bOn) sched_setaffinity(0, sizeof stWas, &stWas);
    }
    cpu_set_t stWas;
    bool bOn = false;
};

// Many short batches back to back: a worker often wakes when its batch is
// over, or into the next one; the caller never waits for it, and what it does
// draw counts once. On one core too, where a worker that took a band is
// often stopped before it starts it and the caller draws that band instead.
TEST(SoftRaster, ShortBatchesBackToBackDrawTheSameOnAnyThreadCount)
{
    auto fn_vDraw = [](Board& b) {
        b.stState.lDepthMode = SR_DEPTH_WBUFFER;
        b.stState.bDepthMask = 1;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> x(-10.0f, 90.0f), q(0.2f, 1.0f), c(0.0f, 255.0f);
        for (int lBatch = 0; lBatch < 300; ++lBatch) {
            // Tall enough that the batch is shared with the workers.
            for (int i = 0; i < 8; ++i) {
                const float fQ = q(rng);
                b.Tri(V(x(rng), -5, c(rng), c(rng), c(rng), 255, fQ), V(x(rng), 90, c(rng), 0, 0, 255, fQ),
                      V(x(rng), 40, 0, c(rng), 0, 255, fQ));
            }
            fn_vSrFinish(b.p_st);
        }
    };
    Board b1(80, 80, "1");
    fn_vDraw(b1);
    ASSERT_GT(fn_stSrStats(b1.p_st).ulDepthFail, 0u);
    for (const char* szThreads : {"2", "8"}) {
        SCOPED_TRACE(szThreads);
        Board bN(80, 80, szThreads);
        fn_vDraw(bN);
        fn_stExpectSameBoards(b1, bN);
    }
    // The workers start on the caller's one core, as it is then.
    OnOneCore stOneCore;
    ASSERT_TRUE(stOneCore.bOn);
    SCOPED_TRACE("8 threads on one core");
    Board bN(80, 80, "8");
    fn_vDraw(bN);
    fn_stExpectSameBoards(b1, bN);
}

// A target taller than the one drawn before (the menus after a race drawn
// at a smaller size) is drawn whole: the bands the smaller one left out are
// taken like the others, and the frame ends.
TEST(SoftRaster, ATallerTargetAfterASmallerOneDrawsEveryBand)
{
    Board b(80, 80, "4");
    std::vector<uint16_t> a_uwSmall(80 * 40, 0), a_uwSmallDepth(80 * 40, 0xFFFF);
    tdstSrTarget stSmall;
    stSmall.p_uwColor = a_uwSmall.data();
    stSmall.p_uwDepth = a_uwSmallDepth.data();
    stSmall.lWidth = 80;
    stSmall.lHeight = 40;
    tdstSrTarget stTall = stSmall;
    stTall.p_uwColor = b.a_uwColor.data();
    stTall.p_uwDepth = b.a_uwDepth.data();
    stTall.lHeight = 80;
    const auto fn_vFill = [&](int32_t lHeight) {
        b.stState.lClipMaxY = lHeight;
        b.Tri(V(-5, -5), V(90, -5), V(-5, 200));
        b.Tri(V(90, -5), V(90, 200), V(-5, 200));
        fn_vSrFinish(b.p_st);
    };
    fn_vFill(80);
    fn_vSrSetTarget(b.p_st, stSmall);
    for (int i = 0; i < 3; ++i) fn_vFill(40);
    fn_vSrSetTarget(b.p_st, stTall);
    std::fill(b.a_uwColor.begin(), b.a_uwColor.end(), 0);
    fn_vFill(80);
    EXPECT_EQ(std::count(b.a_uwColor.begin(), b.a_uwColor.end(), 0), 0) << "every row drawn";
}

// Clears keep their place among the triangles on every thread count: a
// clear of part of the screen, of colour or depth alone, between layers of
// triangles, and the frame copied out behind the caller (twice), the next
// frame queued while it is drawn and copied out behind it (one copy to
// the same place, as a board's front buffer), and again with nothing left
// to draw. Pixels, depths, copies and counts as one thread draws them, on
// one core too; each frame's copies are whole when its drawing says so,
// once, and in order: the next frame is told only once this one's call
// has returned, though that call takes its time; a read right after the
// copy sees them whole.
TEST(SoftRaster, ClearsAndCopiesKeepTheirPlaceAmongTheTriangles)
{
    // What a copy held when its drawing said it was made, and whether the
    // frame before had been told by then. A frame lingers while it is told,
    // with threads to spare, so that the next frame's bands (queued over
    // a deep frame still drawn) may end meanwhile.
    struct tdstShown {
        const std::vector<uint16_t>* p_a_uwCopy = nullptr;
        const tdstShown* p_stBefore = nullptr;
        const tdstShown* p_stAfter = nullptr;
        std::vector<uint16_t> a_uwSeen;
        bool bBeforeTold = true;
        std::atomic<int32_t> lCalls{0};
    };
    auto fn_vShown = [](void* p_v) {
        tdstShown& st = *static_cast<tdstShown*>(p_v);
        st.a_uwSeen = *st.p_a_uwCopy;
        if (st.p_stBefore != nullptr) st.bBeforeTold = st.p_stBefore->lCalls.load() == 1;
        for (int32_t i = 0; st.p_stAfter != nullptr && i < 20000 && st.p_stAfter->lCalls.load() == 0; ++i)
            std::this_thread::yield();
        ++st.lCalls;
    };
    struct tdstFrame {
        std::vector<uint16_t> a_uwCopy, a_uwAlso, a_uwNext, a_uwIdle, a_uwReadAtOnce;
        tdstShown stShown, stShownNext;
    };
    auto fn_stDraw = [&](Board& b) {
        tdstSrState& s = b.stState;
        s.lDepthMode = SR_DEPTH_WBUFFER;
        s.bDepthMask = 1;
        std::mt19937 rng(5);
        auto fn_vLayer = [&] {
            for (const auto& t : RandomMesh(rng, 120, 100, 6, true)) b.Tri(t[0], t[1], t[2]);
            // Rows to bin but nothing to draw: a face without area, and one
            // so thin no centre lies inside.
            b.Tri(V(3, 2), V(40, 60), V(77, 118));
            b.Tri(V(10.1f, 1), V(10.2f, 99), V(10.3f, 50));
        };
        // A clear with neither mask on fills nothing.
        s.bRgbMask = 0, s.bDepthMask = 0;
        fn_vSrClear(b.p_st, s, Rgb565(255, 0, 0), 0);
        s.bRgbMask = 1, s.bDepthMask = 1;
        fn_vSrClear(b.p_st, s, Rgb565(0, 0, 40), 0xFFFF);
        fn_vLayer();
        // Colour alone over a window cutting bands, then depth alone: the
        // next layer is tested against the cleared depths only there.
        tdstSrState stWindow = s;
        stWindow.lClipMinX = 13, stWindow.lClipMaxX = 90, stWindow.lClipMinY = 5, stWindow.lClipMaxY = 61;
        stWindow.bDepthMask = 0;
        fn_vSrClear(b.p_st, stWindow, Rgb565(0, 200, 0), 0);
        fn_vLayer();
        stWindow.bRgbMask = 0, stWindow.bDepthMask = 1;
        stWindow.lClipMinY = 30, stWindow.lClipMaxY = 500;
        fn_vSrClear(b.p_st, stWindow, 0, 0x0100);
        // Deep enough that its bands are still drawn as the next frame comes.
        for (int i = 0; i < 12; ++i) fn_vLayer();
        auto p_st = std::make_unique<tdstFrame>();
        tdstFrame& st = *p_st;
        st.a_uwCopy.assign(b.a_uwColor.size(), 1);
        st.a_uwAlso.assign(b.a_uwColor.size(), 2);
        st.a_uwNext.assign(b.a_uwColor.size(), 3);
        st.a_uwIdle.assign(b.a_uwColor.size(), 4);
        st.stShown.p_a_uwCopy = &st.a_uwAlso;
        if (fn_lSrThreadCount(b.p_st) > 1) st.stShown.p_stAfter = &st.stShownNext;
        st.stShownNext.p_a_uwCopy = &st.a_uwNext;
        st.stShownNext.p_stBefore = &st.stShown;
        fn_vSrCopyBehind(b.p_st, st.a_uwCopy.data(), st.a_uwAlso.data(), fn_vShown, &st.stShown);
        // The next frame over this one, queued while it is drawn.
        tdstSrState stNext = s;
        stNext.lClipMinX = 60, stNext.lClipMinY = 50, stNext.bDepthMask = 0;
        fn_vSrClear(b.p_st, stNext, Rgb565(200, 0, 0), 0);
        fn_vLayer();
        fn_vSrCopyBehind(b.p_st, st.a_uwNext.data(), st.a_uwCopy.data(), fn_vShown, &st.stShownNext);
        fn_vSrFinish(b.p_st);
        st.a_uwReadAtOnce = st.a_uwNext;
        fn_vSrCopyBehind(b.p_st, st.a_uwIdle.data());
        fn_vSrFinish(b.p_st);
        EXPECT_EQ(st.stShown.lCalls, 1);
        EXPECT_EQ(st.stShownNext.lCalls, 1);
        EXPECT_TRUE(st.stShown.a_uwSeen == st.a_uwAlso) << "the copies were whole when the drawing said so";
        EXPECT_TRUE(st.stShownNext.a_uwSeen == st.a_uwNext);
        EXPECT_TRUE(st.stShownNext.bBeforeTold) << "the frames were told in order";
        EXPECT_TRUE(st.a_uwCopy == st.a_uwNext);
        return p_st;
    };
    Board b1(120, 100, "1");
    const auto p_st1 = fn_stDraw(b1);
    const tdstFrame& st1 = *p_st1;
    EXPECT_TRUE(st1.a_uwNext == b1.a_uwColor);
    EXPECT_TRUE(st1.a_uwIdle == b1.a_uwColor);
    EXPECT_FALSE(st1.a_uwAlso == b1.a_uwColor) << "the next frame changes the picture";
    EXPECT_GT(std::count(st1.a_uwAlso.begin(), st1.a_uwAlso.end(), Rgb565(0, 200, 0)), 100) << "the window shows";
    EXPECT_GT(std::count(b1.a_uwDepth.begin(), b1.a_uwDepth.end(), 0x0100), 100) << "the cleared depths stay";
    // Every clear with the colour mask on counts what it fills.
    EXPECT_GE(fn_stSrStats(b1.p_st).ulOut, 120u * 100u + 77u * 56u);

    for (const auto& [szThreads, bOneCore] : {std::pair{"2", false}, {"8", false}, {"8", true}}) {
        SCOPED_TRACE(std::string(szThreads) + (bOneCore ? " threads on one core" : " threads"));
        std::optional<OnOneCore> stOneCore;
        if (bOneCore) {
            stOneCore.emplace();
            ASSERT_TRUE(stOneCore->bOn);
        }
        Board bN(120, 100, szThreads);
        const auto p_stN = fn_stDraw(bN);
        const tdstFrame& stN = *p_stN;
        fn_stExpectSameBoards(b1, bN);
        EXPECT_TRUE(stN.a_uwCopy == st1.a_uwCopy);
        EXPECT_TRUE(stN.a_uwAlso == st1.a_uwAlso);
        EXPECT_TRUE(stN.a_uwNext == st1.a_uwNext);
        EXPECT_TRUE(stN.a_uwReadAtOnce == st1.a_uwNext) << "a read right after the copy sees it whole";
        EXPECT_TRUE(stN.a_uwIdle == st1.a_uwIdle);
    }
}

// The whole-value routines of the common states against the general routine:
// busy random scenes, textured point and bilinear, fogged (by the table or
// the vertices), blended and keyed,
// through each combine those routines take, give the same pixels and counts,
// with the machine's widest spans and with the baseline ones.
TEST(SoftRaster, WholeValueSpansDrawWhatTheGeneralSpanDraws)
{
    std::vector<uint16_t> a_uwTexture(32 * 32);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 9);
    for (size_t i = 0; i < a_uwTexture.size(); i += 3) a_uwTexture[i] = 0xFFFF; // the key colour, white
    const tdstSrCombine k_a_stColor[] = {
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0},
        {SR_FUNC_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0},
        // Untextured Gouraud faces as the race draws them.
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0},
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0},
        {SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_ITERATED, 0},
    };
    auto fn_vDraw = [&](Board& b, uint32_t ulSeed) {
        ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
        tdstSrState& s = b.stState;
        s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 5;
        // Seeds 3 and 4 wrap on both axes; 4 adds a depth bias.
        s.a_stTmu[0].lClampT = ulSeed <= 2 ? SR_CLAMP_CLAMP : SR_CLAMP_WRAP;
        s.lDepthBias = ulSeed == 4 ? -700 : 0;
        s.ulConstantColor = 0x60C08040;
        s.lDepthMode = SR_DEPTH_WBUFFER;
        s.bDepthMask = 1;
        const int32_t lFog = ulSeed % 2 ? SR_FOG_WITH_TABLE_ON_Q : SR_FOG_WITH_TABLE_ON_Q | SR_FOG_ADD2;
        s.ulFogColor = 0x406080;
        for (int i = 0; i < SR_FOG_TABLE_SIZE; ++i) s.a_ucFogTable[i] = uint8_t(i * 4);
        s.ulChromakeyValue = 0xFFFFFF;
        std::mt19937 rng(ulSeed);
        for (int lLayer = 0; lLayer < 4; ++lLayer) {
            auto a_st = RandomMesh(rng, 120, 90, 9, true);
            for (size_t i = 0; i < a_st.size(); ++i) {
                // A third of the faces flat (one colour at every corner):
                // some past either end of the range or at a negative zero,
                // some with only the alpha varying.
                if (i % 3 == 2) {
                    tdstSrVertex& c = a_st[i][0];
                    if (i % 9 == 5) c.r = -0.0f, c.g = -20.0f, c.b = 300.0f, c.a = 254.5f;
                    for (tdstSrVertex* p : {&a_st[i][1], &a_st[i][2]}) {
                        p->r = c.r, p->g = c.g, p->b = c.b;
                        if (i % 9 != 8) p->a = c.a;
                    }
                }
                s.stColor = k_a_stColor[(i + size_t(lLayer)) % std::size(k_a_stColor)];
                // Mostly untextured where the colour reads no texel.
                const bool bUntextured = s.stColor.lOther != SR_OTHER_TEXTURE && i % 4 != 0;
                s.stAlpha = {i % 3 ? SR_FUNC_SCALE_OTHER : SR_FUNC_LOCAL, i % 2 ? SR_FACTOR_LOCAL : SR_FACTOR_ONE,
                             SR_LOCAL_ITERATED, bUntextured ? s.stColor.lOther : SR_OTHER_TEXTURE, 0};
                s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter = lLayer % 2 ? SR_FILTER_BILINEAR : SR_FILTER_POINT;
                const bool bTransparent = i % 5 == 0;
                s.a_lBlend[0] = bTransparent ? SR_BLEND_SRC_ALPHA : SR_BLEND_ONE;
                s.a_lBlend[1] = bTransparent ? SR_BLEND_ONE_MINUS_SRC_ALPHA : SR_BLEND_ZERO;
                if (i % 11 == 3) s.a_lBlend[1] = SR_BLEND_ONE; // added
                s.lChromakeyMode = i % 7 == 0 ? SR_CHROMAKEY_ENABLE : SR_CHROMAKEY_DISABLE;
                // A third without fog (the race's own faces), some without
                // depth or keeping depth unwritten, every depth function.
                // A sixth fogged by the vertices, some past either end.
                s.lFogMode = i % 3 == 1 ? SR_FOG_DISABLE : i % 4 == 3 ? (lFog & SR_FOG_ADD2) | SR_FOG_PER_VERTEX : lFog;
                for (int32_t k = 0; k < 3; ++k) a_st[i][k].f = float(int32_t(i * 37 + size_t(k) * 91) % 300) - 20.5f;
                s.lDepthMode = i % 13 == 5 ? SR_DEPTH_DISABLE : SR_DEPTH_WBUFFER;
                s.bDepthMask = i % 17 != 2;
                s.lDepthFunction = i % 19 == 4 ? int32_t(i / 19 % 8) : SR_CMP_LESS;
                b.Tri(a_st[i][0], a_st[i][1], a_st[i][2]);
            }
        }
        fn_vSrFinish(b.p_st);
    };
    for (const char* szSpans : fn_a_szSpanSets())
    for (uint32_t ulSeed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(ulSeed) + fn_szSpanSet(szSpans));
        // Pixels lit on each board (the same picture on both).
        std::ptrdiff_t llLit = 0;
        const tdstSrStats sW = fn_stExpectSamePicture(120, 90, szSpans, [&](Board& b) {
            fn_vDraw(b, ulSeed);
            llLit = std::count_if(b.a_uwColor.begin(), b.a_uwColor.end(), [](uint16_t uw) { return uw != 0; });
        });
        EXPECT_GT(sW.ulChromaFail, 0u);
        EXPECT_GT(llLit, 8000);
    }
}

// Depths at the ends of the code range, from q at or below 0 through w
// below 1 to w past 65536, with and without a bias that overflows either
// end, through every depth function: the four-pixel blocks of the fast
// spans (untextured, textured, textured with the colour key; the widest and
// the baseline ones) code and test them as the general span, and count a
// pixel failing key and depth alike.
TEST(SoftRaster, FastSpansCodeEveryDepthAsTheGeneralSpan)
{
    struct Case {
        const char* szName;
        float a_fQ[3];
        int32_t lBias;
    };
    const Case k_aCases[] = {
        {"q through zero", {-0.5f, 0.02f, 3.0f}, 0},
        {"near and far", {4.0f, 1e-6f, 0.3f}, 0},
        {"bias past the far end", {0.001f, 1e-6f, 0.2f}, 900},
        {"bias past the near end", {2.0f, 0.05f, -0.1f}, -70000},
        {"far bias everywhere", {0.5f, 0.01f, 0.0f}, 70000},
    };
    const uint16_t a_uwTexture[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    enum Kind { k_untextured, k_textured, k_keyed };
    uint32_t ulKeyFails = 0;
    for (const char* szSpans : fn_a_szSpanSets())
    for (const Case& c : k_aCases)
        for (const Kind eKind : {k_untextured, k_textured, k_keyed}) {
            const bool bTextured = eKind != k_untextured;
            SCOPED_TRACE(std::string(c.szName) + (eKind == k_untextured ? ", untextured"
                                                  : eKind == k_textured ? ", textured"
                                                                        : ", keyed") +
                         fn_szSpanSet(szSpans));
            auto fn_vDraw = [&](Board& b) {
                ASSERT_TRUE(fn_bSrDownload(b.p_st, 0, 0, a_uwTexture, sizeof a_uwTexture));
                tdstSrState& s = b.stState;
                s.a_stTmu[0].bSource = 1;
                s.a_stTmu[0].lFormat = SR_TEXFMT_RGB_565;
                s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 1;
                // Keyed: point sampled, so the white texel meets the key exactly.
                s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter =
                    eKind == k_keyed ? SR_FILTER_POINT : SR_FILTER_BILINEAR;
                s.lChromakeyMode = eKind == k_keyed ? SR_CHROMAKEY_ENABLE : SR_CHROMAKEY_DISABLE;
                s.ulChromakeyValue = 0xFFFFFF;
                s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED,
                             bTextured ? SR_OTHER_TEXTURE : SR_OTHER_ITERATED, 0};
                s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
                s.lDepthMode = SR_DEPTH_WBUFFER;
                s.bDepthMask = 1;
                s.lDepthBias = c.lBias;
                // Overlapping faces, each depth function in turn over what
                // the ones before left.
                for (int32_t lFunction = 0; lFunction < 8; ++lFunction) {
                    s.lDepthFunction = lFunction;
                    const float d = float(lFunction) * 3.0f;
                    auto fn_v = [&](float x, float y, float q, float r) {
                        tdstSrVertex v = V(x, y, r, 255 - r, 40 + d, 200, q);
                        v.s0 = x * 4 * q, v.t0 = y * 4 * q;
                        return v;
                    };
                    b.Tri(fn_v(-3 + d, 1, c.a_fQ[0], 10), fn_v(60, 5 + d, c.a_fQ[1], 250), fn_v(7, 47 - d, c.a_fQ[2], 128));
                    b.Tri(fn_v(55 - d, 44, c.a_fQ[2], 70), fn_v(2, 40, c.a_fQ[0], 30), fn_v(50, 0, c.a_fQ[1], 190));
                }
                fn_vSrFinish(b.p_st);
            };
            const tdstSrStats sF = fn_stExpectSamePicture(53, 48, szSpans, fn_vDraw);
            EXPECT_GT(sF.ulDepthFail, 0u);
            EXPECT_GT(sF.ulOut, 0u);
            if (eKind == k_keyed) ulKeyFails += sF.ulChromaFail;
        }
    EXPECT_GT(ulKeyFails, 0u);
}

// Bilinear squares at and past the level's edges: each axis clamped or
// wrapped, wide, tall and tiny levels, points far outside the level, long
// spans (a sub-span's stepped end misses its exact one by a few steps, so
// the span's last pixel must be the exact end), texel alone or modulated by
// the iterated colour, with and without depth: the fast spans, the widest
// and the baseline ones, draw what the general span draws.
TEST(SoftRaster, BilinearSpansSampleTheLevelsEdgesAsTheGeneralSpan)
{
    struct Case {
        const char* szName;
        int32_t lClampS, lClampT, lLod, lAspect;
    };
    const Case k_aCases[] = {
        {"clamp s", SR_CLAMP_CLAMP, SR_CLAMP_WRAP, 7, 0},
        {"clamp t", SR_CLAMP_WRAP, SR_CLAMP_CLAMP, 7, 0},
        {"clamp both, wide level", SR_CLAMP_CLAMP, SR_CLAMP_CLAMP, 7, 2},
        {"wrap both, tall level", SR_CLAMP_WRAP, SR_CLAMP_WRAP, 7, -3},
        {"clamp t, four texels by two", SR_CLAMP_WRAP, SR_CLAMP_CLAMP, 2, 1},
    };
    std::vector<uint16_t> a_uwTexture(128 * 128);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 11);
    const tdstSrCombine k_a_stColor[] = {
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
    };
    for (const char* szSpans : fn_a_szSpanSets())
        for (const Case& c : k_aCases) {
            SCOPED_TRACE(std::string(c.szName) + fn_szSpanSet(szSpans));
            auto fn_vDraw = [&](Board& b) {
                ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
                tdstSrState& s = b.stState;
                tdstSrTmuState& t = s.a_stTmu[0];
                t.lLargeLod = t.lSmallLod = c.lLod;
                t.lAspect = c.lAspect;
                t.lClampS = c.lClampS, t.lClampT = c.lClampT;
                t.lMinFilter = t.lMagFilter = SR_FILTER_BILINEAR;
                s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
                s.bDepthMask = 1;
                std::mt19937 rng(7);
                std::uniform_real_distribution<float> far(-400, 650);
                for (const int32_t lCells : {2, 3, 5}) {
                    auto a_st = RandomMesh(rng, 160, 120, lCells, true);
                    for (size_t i = 0; i < a_st.size(); ++i) {
                        for (tdstSrVertex& v : a_st[i]) v.s0 = far(rng) * v.q, v.t0 = far(rng) * v.q;
                        s.stColor = k_a_stColor[i % 2];
                        s.lDepthMode = i % 5 == 3 ? SR_DEPTH_DISABLE : SR_DEPTH_WBUFFER;
                        b.Tri(a_st[i][0], a_st[i][1], a_st[i][2]);
                    }
                }
                fn_vSrFinish(b.p_st);
            };
            const tdstSrStats sF = fn_stExpectSamePicture(160, 120, szSpans, fn_vDraw);
            EXPECT_GT(sF.ulDepthFail, 0u);
        }
}

// A span's last pixel samples its own exact point, not the sub-span's steps
// towards it (which miss it by up to 15/65536 of a texel): over black and
// white texels, where a filter fraction one 256th off shows in the pixel,
// spans of every length from 1 to 78 pixels, s and t on uneven steps; half
// the faces fogged by a steep table, a third untextured (the fog's own
// steps and exact points, on blocks cut short anywhere).
TEST(SoftRaster, TexturedSpansEndOnTheirExactPoints)
{
    // 256 x 256 intensities, a texel a byte: the level as wide as s, so a
    // miss is whole 65536ths of a texel.
    std::vector<uint16_t> a_uwTexture(256 * 256 / 2);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = (i >> 7) & 1 ? 0x00FF : 0xFF00;
    for (const char* szSpans : fn_a_szSpanSets()) {
        SCOPED_TRACE(fn_szSpanSet(szSpans));
        auto fn_vDraw = [&](Board& b) {
            ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_INTENSITY_8));
            tdstSrState& s = b.stState;
            s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 8;
            s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter = SR_FILTER_BILINEAR;
            s.ulFogColor = 0x20E040;
            for (int i = 0; i < SR_FOG_TABLE_SIZE; ++i) s.a_ucFogTable[i] = uint8_t(i % 2 ? 255 - i * 3 : i * 5);
            // Right triangles side by side, each row one span one pixel
            // shorter than the row above.
            for (int32_t i = 0; i < 48; ++i) {
                s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED,
                             i % 3 == 1 ? SR_OTHER_ITERATED : SR_OTHER_TEXTURE, 0};
                s.lFogMode = i % 2 ? SR_FOG_WITH_TABLE_ON_Q : SR_FOG_DISABLE;
                const float x0 = float(i % 8 * 80) + 0.25f, y0 = float(i / 8 * 80) + 0.5f;
                const float fRate = 0.37f + 0.113f * float(i), fFar = 0.35f + 0.016f * float(i);
                auto fn_v = [&](float x, float y, float q) {
                    tdstSrVertex v = V(x0 + x, y0 + y, 255, 255, 255, 255, q);
                    v.s0 = (x * fRate + float(i)) * q, v.t0 = (y * fRate * 0.7f + 3.0f) * q;
                    return v;
                };
                b.Tri(fn_v(0, 0, 1.0f), fn_v(78, 0, fFar), fn_v(0, 78, 0.8f));
            }
            fn_vSrFinish(b.p_st);
        };
        fn_stExpectSamePicture(640, 480, szSpans, fn_vDraw);
    }
}

// Faces fogged by the table, as most of a fogged race is: rows of every
// length from 1 to 78 pixels and across the board whose fog factor holds
// along the row, creeps
// along it or moves at every pixel, from the table's first entries (0) to
// its last (255, or 200 where the last entries leave some of each colour)
// and past the ends of its depths (whole rows on the table's flat ends and
// rows across their edges), in the constant colour and in iterated colours
// flat or shaded along the row, opaque and blended over a patterned screen,
// untextured and textured (some faces colour-keyed), with and without ADD2:
// every span set draws and counts what the general span does.
TEST(SoftRaster, FlatFoggedSpansDrawWhatTheGeneralSpanDraws)
{
    std::vector<uint16_t> a_uwTexture(128 * 128);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 9);
    // Squares of 8 x 8 texels in the key's colour: filtered inside, still it.
    for (size_t i = 0; i < a_uwTexture.size(); ++i)
        if ((i % 128 / 8 + i / 128 / 8) % 3 == 0) a_uwTexture[i] = 0xF81F;
    for (const char* szSpans : fn_a_szSpanSets())
        for (const int32_t lFog : {int32_t(SR_FOG_WITH_TABLE_ON_Q), int32_t(SR_FOG_WITH_TABLE_ON_Q | SR_FOG_ADD2)})
            for (const int32_t lLast : {255, 200})
                for (const bool bShaded : {false, true})
                    for (const bool bBlend : {false, true})
                        for (const bool bTextured : {false, true}) {
                            SCOPED_TRACE(std::string(lFog & SR_FOG_ADD2 ? "ADD2" : "table") + ", last " +
                                         std::to_string(lLast) + (bShaded ? ", shaded" : ", flat") +
                                         (bBlend ? ", blended" : "") + (bTextured ? ", textured" : "") +
                                         fn_szSpanSet(szSpans));
                            auto fn_vDraw = [&](Board& b) {
                                tdstSrState& s = b.stState;
                                if (bTextured) {
                                    ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
                                    s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 7;
                                    s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter = SR_FILTER_BILINEAR;
                                }
                                s.lFogMode = lFog;
                                s.ulFogColor = 0xC08040;
                                // 8 entries of 0, a ramp, 8 or more of lLast.
                                for (int i = 0; i < SR_FOG_TABLE_SIZE; ++i) {
                                    const int32_t lRamp = std::max(i - 8, 0) * 255 / (SR_FOG_TABLE_SIZE - 16);
                                    s.a_ucFogTable[i] = uint8_t(std::min(lRamp, lLast));
                                }
                                s.ulConstantColor = 0x80E0A060;
                                s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ZERO, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
                                s.lDepthMode = SR_DEPTH_WBUFFER;
                                s.bDepthMask = 1;
                                if (bBlend) {
                                    s.a_lBlend[0] = SR_BLEND_SRC_ALPHA;
                                    s.a_lBlend[1] = SR_BLEND_ONE_MINUS_SRC_ALPHA;
                                    for (size_t k = 0; k < b.a_uwColor.size(); ++k) b.a_uwColor[k] = uint16_t(k * 40503u);
                                }
                                for (int32_t i = 0; i < 24; ++i) {
                                    // The key reads the texels however thick the fog.
                                    s.lChromakeyMode = bTextured && i % 4 == 3 ? SR_CHROMAKEY_ENABLE : SR_CHROMAKEY_DISABLE;
                                    s.ulChromakeyValue = 0xFF00FF;
                                    const int32_t lFactor = i % 2 ? SR_FACTOR_LOCAL : SR_FACTOR_ONE;
                                    s.stColor =
                                        bTextured ? tdstSrCombine{SR_FUNC_SCALE_OTHER, lFactor, SR_LOCAL_ITERATED,
                                                                  SR_OTHER_TEXTURE, 0}
                                        : i % 2   ? tdstSrCombine{SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL,
                                                                SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0}
                                                  : tdstSrCombine{SR_FUNC_LOCAL, SR_FACTOR_ONE,
                                                                  bShaded ? SR_LOCAL_ITERATED : SR_LOCAL_CONSTANT,
                                                                  SR_OTHER_ITERATED, 0};
                                    // Depths from w 0.5 (before the table) to past its last.
                                    const float fNear = 1.0f / (0.5f * std::pow(2.0f, 0.8f * float(i)));
                                    const float fAlong = i % 3 == 0 ? 1.0f : i % 3 == 1 ? 0.97f : 0.3f;
                                    const float x0 = float(i % 8 * 80) + 0.25f, y0 = float(i / 8 * 80) + 0.5f;
                                    // Shaded: the colours and alpha move along every row.
                                    auto fn_v = [&](float x, float y, float q) {
                                        const float c = bShaded ? x * 2.5f : 0.0f;
                                        tdstSrVertex v =
                                            V(x0 + x, y0 + y, 200 - c, 100 + c, 30 + c * 0.5f, 120 + c * 0.4f, q);
                                        v.s0 = (x * 1.7f + float(i)) * q, v.t0 = (y * 1.3f + 2.0f) * q;
                                        return v;
                                    };
                                    b.Tri(fn_v(0, 0, fNear), fn_v(78, 0, fNear * fAlong), fn_v(0, 78, fNear / 1.5f));
                                }
                                // Rows across the board, over the whole ramp:
                                // many sub-spans, each with its own factors.
                                for (int32_t i = 0; i < 3; ++i) {
                                    const float y0 = 12.5f + float(i) * 90.0f, c = bShaded ? 120.0f : 0.0f;
                                    auto fn_v = [&](float x, float y, float q, float t) {
                                        tdstSrVertex v = V(x, y0 + y, 30 + c * t, 200 - c * t, 90, 100 + c * t, q);
                                        v.s0 = x * 0.9f * q, v.t0 = (y + 5.0f) * q;
                                        return v;
                                    };
                                    const float fNear = 0.3f / float(i + 1);
                                    b.Tri(fn_v(1, 0, fNear, 0), fn_v(639, 0, 1.0f / 20000.0f, 1), fn_v(1, 40, fNear, 0.5f));
                                }
                                fn_vSrFinish(b.p_st);
                            };
                            const tdstSrStats sF = fn_stExpectSamePicture(640, 240, szSpans, fn_vDraw);
                            EXPECT_GT(sF.ulOut, 60000u);
                            if (bTextured) {
                                EXPECT_GT(sF.ulChromaFail, 1000u);
                            }
                        }
}

// A span's table fog worked out ahead, eight exact points at a time, gives
// each block the factors the fog's walk gives it a pixel at a time, bit for
// bit: spans of 1 to 700 pixels (many fills), q rising and falling across
// the table's depths and past its ends, ramps and tables of noise; where the
// block is said to share one whole factor, every pixel rounds to it.
#if defined(__x86_64__)
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512dq,popcnt"))) int32_t fn_lAheadMisses(std::mt19937_64& rng,
                                                                                                 int32_t& lShared)
{
    using namespace softraster;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    uint8_t a_ucTable[SR_FOG_TABLE_SIZE];
    int32_t lMisses = 0;
    for (int32_t i = 0; i < 20000; ++i) {
        if (i % 100 == 0)
            for (int32_t e = 0; e < SR_FOG_TABLE_SIZE; ++e)
                a_ucTable[e] = i % 300 == 0 ? uint8_t(rng()) : uint8_t(std::clamp((e - 17) * int32_t(i % 61), 0, 255));
        const int32_t n = 1 + int32_t(rng() % (i % 4 == 0 ? 700 : 120));
        double v[k_lAttributes] = {}, d[k_lAttributes] = {};
        v[k_Q] = std::ldexp(0.5 + unit(rng), -int32_t(rng() % 18));
        d[k_Q] = (rng() & 1 ? -1.0 : 1.0) * v[k_Q] * unit(rng) * (i % 5 == 0 ? 3.0 : 1.0) / n;
        tdstFogWalk stWalk(v, d, n, a_ucTable);
        tdstFogAhead512 stAhead;
        stAhead.fn_vStart(v, d, n, a_ucTable);
        for (int32_t k0 = 0; k0 < n; k0 += 8) {
            const int32_t m = std::min(8, n - k0);
            alignas(32) int32_t a_lWalk[8], a_lAhead[8];
            fn_vFogBlock<8>(stWalk, k0, a_lWalk);
            __m256i y = _mm256_setzero_si256();
            const int32_t f = stAhead.fn_lBlock(k0, m, k0 % 16 == 0, y);
            _mm256_store_si256(reinterpret_cast<__m256i*>(a_lAhead), y);
            lShared += f >= 0;
            for (int32_t j = 0; j < m; ++j)
                if (f >= 0 ? (a_lWalk[j] + 32768) >> 16 != f : a_lWalk[j] != a_lAhead[j]) {
                    ++lMisses;
                    break;
                }
        }
    }
    return lMisses;
}
#endif

TEST(SoftRaster, FogWorkedOutAheadIsTheWalksFog)
{
#if defined(__x86_64__)
    if (fn_lSrSpanBits(nullptr) != 512) GTEST_SKIP() << "no 512-bit spans on this machine";
    std::mt19937_64 rng(9);
    int32_t lShared = 0;
    EXPECT_EQ(fn_lAheadMisses(rng, lShared), 0);
    EXPECT_GT(lShared, 10000);
#else
    GTEST_SKIP() << "x86-64 only";
#endif
}

// The fog table changed between faces of one frame, to tables with and
// without leading zeros and a run of last values, and back to the first (a
// state met again): a span wholly unfogged or wholly at the last factor is
// known by its own table's depths, never an earlier table's, untextured and
// textured, flat and shaded, at depths before, inside and past the table's.
TEST(SoftRaster, FogTableChangedMidFrameFogsByTheNewTable)
{
    std::vector<uint16_t> a_uwTexture(64 * 64);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 7);
    // Zeros then a ramp to 255; all 0; all 180; a longer zero prefix and a ramp held at 120; the first again.
    auto fn_ucEntry = [](int32_t lTable, int32_t e) {
        switch (lTable) {
        case 1: return 0;
        case 2: return 180;
        case 3: return std::clamp((e - 30) * 12, 0, 120);
        default: return std::clamp((e - 15) * 9, 0, 255);
        }
    };
    const int32_t a_lTables[] = {0, 1, 2, 3, 0};
    // Drawn by queued bands too, each face by the table it was drawn with.
    for (const char* szThreads : {"1", "2", "8"})
    for (const char* szSpans : fn_a_szSpanSets())
        for (const bool bTextured : {false, true}) {
            SCOPED_TRACE(std::string(bTextured ? "textured" : "untextured") + fn_szSpanSet(szSpans) + ", " + szThreads +
                         " threads");
            auto fn_vDraw = [&](Board& b) {
                tdstSrState& s = b.stState;
                if (bTextured) {
                    ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
                    s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 6;
                    s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
                }
                s.lFogMode = SR_FOG_WITH_TABLE_ON_Q;
                s.ulFogColor = 0x40A0C0;
                s.lDepthMode = SR_DEPTH_WBUFFER;
                s.bDepthMask = 1;
                for (int32_t r = 0; r < 5; ++r) {
                    for (int32_t e = 0; e < SR_FOG_TABLE_SIZE; ++e) s.a_ucFogTable[e] = uint8_t(fn_ucEntry(a_lTables[r], e));
                    for (int32_t i = 0; i < 8; ++i) {
                        // w from 0.5 (before the table) to past its last depth.
                        const float fW = i == 7 ? 2e5f : 0.5f * std::pow(4.0f, float(i));
                        const float x0 = float(i * 80) + 0.25f, y0 = float(r * 48) + 0.5f;
                        auto fn_v = [&](float x, float y, float q, float c) {
                            tdstSrVertex v = V(x0 + x, y0 + y, 200 - c, 90 + c, 40, 255, q);
                            v.s0 = x * 0.8f * q, v.t0 = y * 0.6f * q;
                            return v;
                        };
                        const float c = r % 2 ? 60.0f : 0.0f; // shaded or flat
                        b.Tri(fn_v(0, 0, 1.0f / fW, 0), fn_v(76, 0, 0.9f / fW, c), fn_v(0, 46, 0.95f / fW, c * 0.5f));
                    }
                }
                fn_vSrFinish(b.p_st);
            };
            EXPECT_GT(fn_stExpectSamePicture(640, 240, szSpans, fn_vDraw, szThreads).ulOut, 30000u);
        }
}

// The depth's q of a block stepped at once gives what stepping it a pixel at
// a time gives, bit for bit, wherever it steps at all: q and dq of every
// size and sign, sums that cross a power of two either way, dq halfway
// between two multiples of q's spacing, q at or below zero, not finite.
TEST(SoftRaster, BlockOfDepthStepsIsThePixelByPixelSum)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<std::pair<double, double>> a_st = {
        {1.0 - 3 * 0x1p-53, 0x1p-53},   // up across 1
        {1.0 + 2 * 0x1p-52, -0x1p-52},  // down across 1
        {1.0, 0x1p-53},                 // a tie at every step
        {1.5, 3 * 0x1p-53},             // ties again
        {0.75, 1e-30},                  // too small to move q
        {0.0, 0.01}, {-0.5, 0.1}, {0.5, HUGE_VAL}, {0.5, std::nan("")}, {HUGE_VAL, 0.0},
    };
    for (int32_t i = 0; i < 4000; ++i) {
        const double q = std::ldexp(0.5 + unit(rng), int32_t(rng() % 40) - 30);
        const double dq = (rng() & 1 ? -1.0 : 1.0) * q * std::ldexp(unit(rng), -int32_t(rng() % 60));
        a_st.push_back({q, dq});
    }
    int32_t lAtOnce = 0;
    for (const auto& [q0, dq] : a_st) {
        SCOPED_TRACE(std::to_string(q0) + " + " + std::to_string(dq));
        double a_dStepped[9];
        double q = q0;
        for (double& d : a_dStepped) d = q, q += dq;
        for (const int32_t lBlock : {4, 8}) {
            double a_dQ[8] = {}, qAtOnce = q0;
            const bool bAtOnce = lBlock == 4 ? softraster::fn_bStepsAtOnce<4>(qAtOnce, dq, a_dQ)
                                             : softraster::fn_bStepsAtOnce<8>(qAtOnce, dq, a_dQ);
            if (!bAtOnce) {
                EXPECT_EQ(std::memcmp(&qAtOnce, &q0, sizeof q0), 0); // untouched
                continue;
            }
            ++lAtOnce;
            for (int32_t j = 0; j < lBlock; ++j) EXPECT_EQ(a_dQ[j], a_dStepped[j]) << j;
            EXPECT_EQ(qAtOnce, a_dStepped[lBlock]);
        }
    }
    EXPECT_GT(lAtOnce, 4000); // most blocks step at once
}

// Short spans, as most of a race's are: rows of every length from 1 to 20
// pixels (a span of at most 17 has its two exact points worked out
// together; longer ones walk their sub-spans), untextured, point sampled
// and bilinear, under table, ADD2 and vertex fog or none, opaque or blended
// over a picture, on flat faces (one colour at every corner: rounded once
// for the face) and Gouraud ones, texture points by the cut of s and t and
// past it either way: every span set draws and counts what the general span
// does.
TEST(SoftRaster, ShortSpansDrawWhatTheGeneralSpanDraws)
{
    struct Case {
        const char* szName;
        int32_t lOther, lFilter, lFog;
        bool bBlend, bFlat;
        float fOffset = 0.0f, fScale = 1.0f; // of s and t
    };
    const int32_t k_lTable = SR_FOG_WITH_TABLE_ON_Q, k_lAdd2 = SR_FOG_WITH_TABLE_ON_Q | SR_FOG_ADD2;
    const Case k_aCases[] = {
        {"untextured, table fog", SR_OTHER_ITERATED, SR_FILTER_POINT, k_lTable, false, false},
        {"untextured, flat, table fog, blended", SR_OTHER_ITERATED, SR_FILTER_POINT, k_lTable, true, true},
        {"untextured, flat, no fog", SR_OTHER_ITERATED, SR_FILTER_POINT, SR_FOG_DISABLE, false, true},
        {"untextured, vertex fog, blended", SR_OTHER_ITERATED, SR_FILTER_POINT, SR_FOG_PER_VERTEX, true, false},
        {"point, ADD2 fog", SR_OTHER_TEXTURE, SR_FILTER_POINT, k_lAdd2, false, false},
        {"point, flat, table fog, blended", SR_OTHER_TEXTURE, SR_FILTER_POINT, k_lTable, true, true},
        {"bilinear, flat, table fog", SR_OTHER_TEXTURE, SR_FILTER_BILINEAR, k_lTable, false, true},
        {"bilinear, vertex fog", SR_OTHER_TEXTURE, SR_FILTER_BILINEAR, SR_FOG_PER_VERTEX, false, false},
        {"bilinear, no fog, blended", SR_OTHER_TEXTURE, SR_FILTER_BILINEAR, SR_FOG_DISABLE, true, false},
        {"bilinear, s and t by the cut", SR_OTHER_TEXTURE, SR_FILTER_BILINEAR, SR_FOG_DISABLE, false, false, 1.67e7f,
         6000.0f},
        {"point, s and t by the negative cut", SR_OTHER_TEXTURE, SR_FILTER_POINT, k_lTable, false, false, -1.67e7f,
         -7000.0f},
    };
    std::vector<uint16_t> a_uwTexture(64 * 64);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 7);
    for (const char* szSpans : fn_a_szSpanSets())
        for (const Case& c : k_aCases) {
            SCOPED_TRACE(std::string(c.szName) + fn_szSpanSet(szSpans));
            auto fn_vDraw = [&](Board& b) {
                ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
                for (size_t i = 0; i < b.a_uwColor.size(); ++i) b.a_uwColor[i] = uint16_t(i * 40503u >> 3);
                tdstSrState& s = b.stState;
                s.a_stTmu[0].lLargeLod = s.a_stTmu[0].lSmallLod = 6;
                s.a_stTmu[0].lMinFilter = s.a_stTmu[0].lMagFilter = c.lFilter;
                s.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, c.lOther, 0};
                s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ZERO, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
                s.a_lBlend[0] = c.bBlend ? SR_BLEND_SRC_ALPHA : SR_BLEND_ONE;
                s.a_lBlend[1] = c.bBlend ? SR_BLEND_ONE_MINUS_SRC_ALPHA : SR_BLEND_ZERO;
                s.lFogMode = c.lFog;
                s.ulFogColor = 0x5070A0;
                for (int i = 0; i < SR_FOG_TABLE_SIZE; ++i) s.a_ucFogTable[i] = uint8_t(i % 2 ? 250 - i * 3 : i * 4);
                s.lDepthMode = SR_DEPTH_WBUFFER;
                s.bDepthMask = 1;
                s.lDepthFunction = SR_CMP_LEQUAL;
                // Right triangles, row r a span of r + 1 pixels (20 rows),
                // each at its own x offset and depth slope.
                for (int32_t i = 0; i < 24; ++i) {
                    const float x0 = float(i % 6 * 24) + 0.3f * float(i % 3), y0 = float(i / 6 * 22) + 0.5f;
                    const float fFar = 0.2f + 0.03f * float(i);
                    auto fn_v = [&](float x, float y, float q, float r, float f) {
                        tdstSrVertex v = c.bFlat ? V(x0 + x, y0 + y, 180, 90, 40, 150, q)
                                                 : V(x0 + x, y0 + y, r, 255 - r, 40 + r / 2, 60 + r / 2, q);
                        const float fS = x * (1.5f + 0.2f * float(i)) + float(i), fT = y * 2.1f + 3.0f;
                        v.s0 = (fS * c.fScale + c.fOffset) * q, v.t0 = (fT * c.fScale + c.fOffset) * q;
                        v.f = f;
                        return v;
                    };
                    b.Tri(fn_v(0, 0, 1.0f, 10, -10), fn_v(20, 0, fFar, 240, 140), fn_v(0, 20, 0.6f, 120, 270));
                }
                fn_vSrFinish(b.p_st);
            };
            const tdstSrStats sF = fn_stExpectSamePicture(144, 88, szSpans, fn_vDraw);
            EXPECT_GT(sF.ulOut, 4000u);
        }
}

// Textured faces blended by every factor pair kind the boards pass on, over
// texels with alpha (some the key colour), point sampled and bilinear, keyed
// (by the key, the key range, both) or not, with and without depth, through
// the alpha combines that feed the blend: the fast spans, the widest and the
// baseline ones, draw and count what the general span does.
TEST(SoftRaster, BlendedTexturedSpansDrawWhatTheGeneralSpanDraws)
{
    struct Case {
        const char* szName;
        int32_t lSrc, lDst;
        tdstSrCombine stAlpha;
    };
    const tdstSrCombine k_stIterated = {SR_FUNC_LOCAL, SR_FACTOR_ZERO, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 0};
    const tdstSrCombine k_stTexel = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
    const tdstSrCombine k_stConstant = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0};
    const tdstSrCombine k_stModulated = {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
    const tdstSrCombine k_stGlow = {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED,
                                    SR_OTHER_TEXTURE, 0};
    const tdstSrCombine k_stAdded = {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_CONSTANT,
                                     SR_OTHER_TEXTURE, 0};
    const Case k_aCases[] = {
        {"over, iterated alpha", SR_BLEND_SRC_ALPHA, SR_BLEND_ONE_MINUS_SRC_ALPHA, k_stIterated},
        {"over, texel alpha", SR_BLEND_SRC_ALPHA, SR_BLEND_ONE_MINUS_SRC_ALPHA, k_stTexel},
        {"added by alpha, constant alpha", SR_BLEND_SRC_ALPHA, SR_BLEND_ONE, k_stConstant},
        {"added", SR_BLEND_ONE, SR_BLEND_ONE, k_stModulated},
        {"multiplied", SR_BLEND_DST_COLOR, SR_BLEND_ZERO, k_stGlow},
        {"multiplied the other way", SR_BLEND_ZERO, SR_BLEND_SRC_COLOR, k_stAdded},
        {"screen", SR_BLEND_ONE_MINUS_DST_COLOR, SR_BLEND_ONE, k_stTexel},
        {"inverse colours", SR_BLEND_ONE_MINUS_SRC_COLOR, SR_BLEND_DST_ALPHA, k_stGlow},
        {"under", SR_BLEND_ONE_MINUS_DST_ALPHA, SR_BLEND_ONE_MINUS_SRC_ALPHA, k_stModulated},
    };
    const tdstSrCombine k_a_stColor[] = {
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0},
        {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0},
    };
    std::vector<uint16_t> a_uwTexture(64 * 64);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 13);
    for (size_t i = 0; i < a_uwTexture.size(); i += 5) a_uwTexture[i] |= 0x0FFF; // the key colour, white
    uint32_t ulKeyFails = 0;
    for (const char* szSpans : fn_a_szSpanSets())
        for (const Case& c : k_aCases) {
            SCOPED_TRACE(std::string(c.szName) + fn_szSpanSet(szSpans));
            auto fn_vDraw = [&](Board& b) {
                ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_ARGB_4444));
                // Over a picture, not black, so that every factor that reads
                // the colour under a face shows what it read.
                for (size_t i = 0; i < b.a_uwColor.size(); ++i) b.a_uwColor[i] = uint16_t(i * 40503u >> 3);
                tdstSrState& s = b.stState;
                tdstSrTmuState& t = s.a_stTmu[0];
                t.lLargeLod = t.lSmallLod = 6;
                t.lClampS = SR_CLAMP_CLAMP;
                s.a_lBlend[0] = c.lSrc, s.a_lBlend[1] = c.lDst;
                s.stAlpha = c.stAlpha;
                s.ulConstantColor = 0x9040C020;
                s.ulChromakeyValue = 0xFFFFFF;
                s.ulChromaMin = 0x00406000, s.ulChromaMax = 0x00E0FF90;
                s.lDepthFunction = SR_CMP_LESS;
                std::mt19937 rng(5);
                for (int lLayer = 0; lLayer < 3; ++lLayer) {
                    const auto a_st = RandomMesh(rng, 96, 72, 6, true);
                    for (size_t i = 0; i < a_st.size(); ++i) {
                        s.stColor = k_a_stColor[(i + size_t(lLayer)) % std::size(k_a_stColor)];
                        t.lMinFilter = t.lMagFilter = i % 2 ? SR_FILTER_BILINEAR : SR_FILTER_POINT;
                        s.lChromakeyMode = i % 3 == 0 ? SR_CHROMAKEY_ENABLE : SR_CHROMAKEY_DISABLE;
                        s.lChromaRangeMode = i % 4 == 1 ? SR_CHROMARANGE_ENABLE : SR_CHROMARANGE_DISABLE;
                        s.lDepthMode = i % 7 == 2 ? SR_DEPTH_DISABLE : SR_DEPTH_WBUFFER;
                        s.bDepthMask = i % 5 != 1;
                        b.Tri(a_st[i][0], a_st[i][1], a_st[i][2]);
                    }
                }
                fn_vSrFinish(b.p_st);
            };
            const tdstSrStats sF = fn_stExpectSamePicture(96, 72, szSpans, fn_vDraw);
            EXPECT_GT(sF.ulDepthFail, 0u);
            ulKeyFails += sF.ulChromaFail;
        }
    EXPECT_GT(ulKeyFails, 0u);
}

// The state's colours, key and level changed from face to face of one frame
// and met again: every face draws by its own constant colour, fog colour,
// key, key range and level size, never an earlier face's, on every span set.
TEST(SoftRaster, StateValuesChangedMidFrameReachTheSpans)
{
    std::vector<uint16_t> a_uwTexture(64 * 64);
    for (size_t i = 0; i < a_uwTexture.size(); ++i) a_uwTexture[i] = uint16_t(i * 2654435761u >> 11);
    for (size_t i = 0; i < a_uwTexture.size(); i += 3) a_uwTexture[i] = 0xF81F; // a key colour
    const uint32_t k_a_ulConstant[] = {0x9040C020, 0x30E02090, 0xFF10A0F0};
    const uint32_t k_a_ulFog[] = {0x406080, 0xE02010, 0x10F0C0, 0x808080};
    const uint32_t k_a_ulKey[] = {0xFF00FF, 0xF800F8, 0x000000};
    const uint32_t k_a_ulRangeMax[] = {0x00E0FF90, 0x00FFFFFF, 0x00806040};
    const int32_t k_a_lLod[] = {6, 5};
    // Drawn by queued bands too, each face by the values it was drawn with.
    for (const char* szThreads : {"1", "2", "8"})
    for (const char* szSpans : fn_a_szSpanSets()) {
        SCOPED_TRACE(fn_szSpanSet(szSpans) + ", " + szThreads + " threads");
        auto fn_vDraw = [&](Board& b) {
            ASSERT_TRUE(fn_bUseTexture(b, a_uwTexture, SR_TEXFMT_RGB_565));
            tdstSrState& s = b.stState;
            tdstSrTmuState& t = s.a_stTmu[0];
            t.lMinFilter = t.lMagFilter = SR_FILTER_BILINEAR;
            s.lFogMode = SR_FOG_WITH_TABLE_ON_Q;
            for (int32_t e = 0; e < SR_FOG_TABLE_SIZE; ++e) s.a_ucFogTable[e] = uint8_t(std::min(255, e * 5));
            s.lDepthMode = SR_DEPTH_WBUFFER;
            s.ulChromaMin = 0x00406000;
            std::mt19937 rng(7);
            const auto a_st = RandomMesh(rng, 128, 96, 8, true);
            for (size_t i = 0; i < a_st.size(); ++i) {
                const bool bTextured = i % 5 != 4;
                s.stColor = {SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL,
                             i % 2 ? SR_LOCAL_CONSTANT : SR_LOCAL_ITERATED,
                             bTextured ? SR_OTHER_TEXTURE : SR_OTHER_CONSTANT, 0};
                s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ZERO, i % 3 ? SR_LOCAL_CONSTANT : SR_LOCAL_ITERATED,
                             SR_OTHER_CONSTANT, 0};
                t.bSource = bTextured;
                t.lLargeLod = t.lSmallLod = k_a_lLod[i / 2 % std::size(k_a_lLod)];
                s.ulConstantColor = k_a_ulConstant[i % std::size(k_a_ulConstant)];
                s.ulFogColor = k_a_ulFog[i / 3 % std::size(k_a_ulFog)];
                s.lChromakeyMode = bTextured && i % 4 < 2 ? SR_CHROMAKEY_ENABLE : SR_CHROMAKEY_DISABLE;
                s.ulChromakeyValue = k_a_ulKey[i / 4 % std::size(k_a_ulKey)];
                s.lChromaRangeMode = i % 7 == 3 ? SR_CHROMARANGE_ENABLE : SR_CHROMARANGE_DISABLE;
                s.ulChromaMax = k_a_ulRangeMax[i % std::size(k_a_ulRangeMax)];
                b.Tri(a_st[i][0], a_st[i][1], a_st[i][2]);
            }
            fn_vSrFinish(b.p_st);
        };
        const tdstSrStats sF = fn_stExpectSamePicture(128, 96, szSpans, fn_vDraw, szThreads);
        EXPECT_GT(sF.ulOut, 5000u);
        EXPECT_GT(sF.ulChromaFail, 0u);
    }
}

// A palettised texture drawn through palettes in turn, more of them than
// are kept widened, and through the first again: each face shows the
// palette current when it was drawn, on the fast spans and the general one,
// drawn at once or queued for threads.
TEST(SoftRaster, PalettisedTextureShowsThePaletteItIsDrawnThrough)
{
    const uint32_t a_ulShades[] = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFF0000, 0xFF0000};
    constexpr int32_t lFaces = int32_t(std::size(a_ulShades));
    for (const char* szThreads : {"1", "3"})
    for (bool bFast : {true, false}) {
        SCOPED_TRACE(std::string(bFast ? "fast spans, " : "general span, ") + szThreads + " threads");
        Board b(12 * lFaces, 16, szThreads);
        fn_vSrUseWholeValueSpans(b.p_st, bFast);
        std::vector<uint8_t> a_ucIndex(8 * 8, 3);
        tdstSrTmuState& t = b.stState.a_stTmu[0];
        t.bSource = 1;
        t.lFormat = SR_TEXFMT_P_8;
        t.lLargeLod = t.lSmallLod = 3;
        ASSERT_TRUE(fn_bSrDownload(b.p_st, 0, 0, a_ucIndex.data(), uint32_t(a_ucIndex.size())));
        b.stState.stColor = b.stState.stAlpha = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED,
                                                 SR_OTHER_TEXTURE, 0};
        for (int32_t i = 0; i < lFaces; ++i) {
            uint32_t a_ulPalette[256] = {};
            a_ulPalette[3] = a_ulShades[i];
            fn_vSrPalette(b.p_st, a_ulPalette, 0, 255);
            const float x = float(i * 12);
            b.Tri(V(x, 0), V(x + 12, 0), V(x + 12, 16));
            b.Tri(V(x, 0), V(x + 12, 16), V(x, 16));
        }
        for (int32_t i = 0; i < lFaces; ++i) {
            const uint32_t ul = a_ulShades[i];
            EXPECT_EQ(b.At(i * 12 + 6, 8), Rgb565(int(ul >> 16), int(ul >> 8 & 0xFF), int(ul & 0xFF))) << i;
        }
    }
}

// Iterated (100, 150, 200, 128), constant (32, 64, 128, 64), texel (16, 130, 198).
TEST(SoftRaster, CombineModesOfTheRenderer)
{
    struct Case {
        const char* szName;
        int32_t lFunction, lFactor, lLocal, lOther;
        int r, g, b;
    };
    const Case k_aCases[] = {
        {"iterated", SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_ITERATED, 100, 150, 200},
        {"texture", SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_TEXTURE, 16, 130, 198},
        {"constant", SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 32, 64, 128},
        {"local", SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 100, 150, 200},
        {"local constant", SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_CONSTANT, 32, 64, 128},
        {"local alpha", SR_FUNC_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 128, 128, 128},
        {"modulate", SR_FUNC_SCALE_OTHER, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 6, 76, 155},
        {"glow", SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_LOCAL, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 141, 166,
         228},
        {"texture plus alpha", SR_FUNC_SCALE_OTHER_ADD_LOCAL_ALPHA, SR_FACTOR_ONE, SR_LOCAL_CONSTANT, SR_OTHER_TEXTURE,
         144, 255, 255},
    };
    Board b(8, 8);
    const uint16_t uwTexel = 0x1418;
    ASSERT_TRUE(fn_bSrDownload(b.p_st, 0, 0, &uwTexel, 2));
    tdstSrState& s = b.stState;
    s.a_stTmu[0].bSource = 1;
    s.a_stTmu[0].lFormat = SR_TEXFMT_RGB_565;
    s.ulConstantColor = 0x40204080;
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        s.stColor = {c.lFunction, c.lFactor, c.lLocal, c.lOther, 0};
        s.stAlpha = {SR_FUNC_LOCAL, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_CONSTANT, 0};
        b.Tri(V(0, 0, 100, 150, 200, 128), V(8, 0, 100, 150, 200, 128), V(0, 8, 100, 150, 200, 128));
        EXPECT_EQ(b.At(1, 1), Rgb565(c.r, c.g, c.b));
    }
}

TEST(SoftRaster, VerticesAtInfinityOrNanAreDropped)
{
    const float fInf = INFINITY, fNan = NAN;
    const tdstSrVertex a_stBad[] = {V(fNan, 0), V(0, fInf), V(0, 0, 255, 255, 255, 255, fNan),
                                    V(0, 0, 255, 255, 255, 255, fInf), V(-fInf, -fInf)};
    Board b(32, 32);
    for (const tdstSrVertex& v : a_stBad) {
        b.Tri(v, V(30, 0), V(0, 30));
        b.Tri(V(30, 0), v, V(30, 30));
        fn_vSrDrawLine(b.p_st, b.stState, v, V(20, 20));
        fn_vSrDrawPoint(b.p_st, b.stState, v);
    }
    fn_vSrFinish(b.p_st);
    EXPECT_EQ(std::count(b.a_uwColor.begin(), b.a_uwColor.end(), 0), 32 * 32);
    EXPECT_EQ(fn_stSrStats(b.p_st).ulIn, 0u);
}

TEST(SoftRaster, ClipWindowIsCutToTheBuffer)
{
    Board b(32, 16, "2");
    b.stState.lClipMinX = -50, b.stState.lClipMinY = -7;
    b.stState.lClipMaxX = 1000, b.stState.lClipMaxY = 1 << 30;
    b.Tri(V(-1e6f, -1e6f), V(1e6f, -1e6f), V(0, 1e6f));
    fn_vSrClear(b.p_st, b.stState, Rgb565(0, 255, 0), 0);
    fn_vSrFinish(b.p_st);
    EXPECT_EQ(std::count(b.a_uwColor.begin(), b.a_uwColor.end(), Rgb565(0, 255, 0)), 32 * 16);
    // The triangle and the clear each draw every pixel once.
    EXPECT_EQ(fn_stSrStats(b.p_st).ulOut, 2u * 32u * 16u);
    fn_vSrResetStats(b.p_st);
    b.stState.bRgbMask = 0;
    fn_vSrClear(b.p_st, b.stState, 0, 0x1234);
    EXPECT_EQ(fn_stSrStats(b.p_st).ulOut, 0u) << "a depth-only clear draws no pixel";
}

// The rows of a triangle as the rules give them: vertices in (y, x) order,
// gradients in double precision, each row's edges at its centre from their
// upper ends, the centres in [xl, xr) cut to the clip window, the values at
// the span's first centre (an untextured state's texture values 0).
std::vector<tdstSrRow> fn_a_stRulesRows(const tdstSrState& s, tdstSrVertex a, tdstSrVertex b, tdstSrVertex c,
                                        bool bTextured)
{
    std::array<tdstSrVertex, 3> v = {a, b, c};
    std::sort(v.begin(), v.end(), [](const tdstSrVertex& l, const tdstSrVertex& r) {
        return l.y != r.y ? l.y < r.y : l.x < r.x;
    });
    const double x0 = v[0].x, y0 = v[0].y, x1 = v[1].x, y1 = v[1].y, x2 = v[2].x, y2 = v[2].y;
    const double D = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
    if (D == 0.0 || !std::isfinite(D)) return {};
    auto fn_a_d = [](const tdstSrVertex& p) {
        return std::array<double, 12>{p.r, p.g, p.b, p.a, p.q, p.f, p.s0, p.t0, p.q0, p.s1, p.t1, p.q1};
    };
    const auto a0 = fn_a_d(v[0]), a1 = fn_a_d(v[1]), a2 = fn_a_d(v[2]);
    std::array<double, 12> a_dDx = {}, a_dDy = {}, a_dBase = {};
    for (int i = 0; i < (bTextured ? 12 : 6); ++i) {
        const double d1 = a1[i] - a0[i], d2 = a2[i] - a0[i];
        a_dBase[i] = a0[i];
        a_dDx[i] = (d1 * (y2 - y0) - d2 * (y1 - y0)) / D;
        a_dDy[i] = (d2 * (x1 - x0) - d1 * (x2 - x0)) / D;
    }
    auto fn_lCeilCut = [](double d, int32_t lMin, int32_t lMax) {
        const double dCeil = std::ceil(d);
        return !(dCeil > lMin) ? lMin : !(dCeil < lMax) ? lMax : int32_t(dCeil);
    };
    auto fn_dEdge = [](double xt, double yt, double xb, double yb, double py) {
        return xt + (py - yt) * (yb > yt ? (xb - xt) / (yb - yt) : 0.0);
    };
    std::vector<tdstSrRow> a_st;
    const int32_t lY1 = fn_lCeilCut(y2 - 0.5, s.lClipMinY, s.lClipMaxY);
    for (int32_t y = fn_lCeilCut(y0 - 0.5, s.lClipMinY, s.lClipMaxY); y < lY1; ++y) {
        const double py = y + 0.5;
        const double xLong = fn_dEdge(x0, y0, x2, y2, py);
        const double xShort = py < y1 ? fn_dEdge(x0, y0, x1, y1, py) : fn_dEdge(x1, y1, x2, y2, py);
        // The middle vertex lies left of the long edge where D < 0.
        const double xl = D < 0.0 ? xShort : xLong, xr = D < 0.0 ? xLong : xShort;
        tdstSrRow st = {y, fn_lCeilCut(xl - 0.5, s.lClipMinX, s.lClipMaxX), fn_lCeilCut(xr - 0.5, s.lClipMinX, s.lClipMaxX), {}};
        if (st.x0 >= st.x1) continue;
        const double dx = st.x0 + 0.5 - x0, dy = py - y0;
        for (int i = 0; i < 12; ++i) st.a_dValue[i] = a_dBase[i] + a_dDx[i] * dx + a_dDy[i] * dy;
        a_st.push_back(st);
    }
    return a_st;
}

// Every value a vertex carries, different at each vertex.
tdstSrVertex fn_stValued(float x, float y, uint32_t ulSeed)
{
    std::mt19937 rng(ulSeed);
    std::uniform_real_distribution<float> c(0.0f, 255.0f), q(0.01f, 1.0f), st(-300.0f, 300.0f);
    tdstSrVertex v = V(x, y, c(rng), c(rng), c(rng), c(rng), q(rng));
    v.f = c(rng);
    v.s0 = st(rng), v.t0 = st(rng), v.q0 = q(rng), v.s1 = st(rng), v.t1 = st(rng), v.q1 = q(rng);
    return v;
}

// The spans get each row's pixels and first values exactly as the rules give
// them, bit for bit, with the row walk of every width of spans: at pixel
// centres lying on edges, at the clip window's sides, from far outside it.
TEST(SoftRaster, RowsHandTheSpansTheirPixelsAndValuesByTheRules)
{
    struct Case { const char* szWhat; float a_f[6]; int32_t a_lClip[4]; };
    const Case k_aCases[] = {
        {"edges through pixel centres", {2.5f, 1.5f, 12.5f, 1.5f, 2.5f, 11.5f}, {0, 0, 48, 40}},
        {"middle vertex left", {10, 0, 2, 8, 14, 20}, {0, 0, 48, 40}},
        {"middle vertex right", {10.25f, 0.75f, 18, 8.5f, 4, 20}, {0, 0, 48, 40}},
        {"flat bottom", {10.3f, 1.2f, 2.7f, 15.5f, 17.1f, 15.5f}, {0, 0, 48, 40}},
        {"cut by every side of the window", {-30, -20, 60, 5, 10, 70}, {3, 2, 29, 25}},
        {"from far outside", {-1e6f, -1e6f, 30.2f, 4.7f, 5.1f, 28.9f}, {0, 0, 48, 40}},
        {"ends on the window's sides", {0.5f, 0.5f, 48.5f, 0.5f, 0.5f, 40.5f}, {0, 0, 48, 40}},
        {"left edge on a centre left of the window", {-0.5f, 3.5f, 8.5f, 3.5f, -0.5f, 12.5f}, {0, 0, 48, 40}},
        {"no centre inside", {10.1f, 1, 10.2f, 29, 10.3f, 15}, {0, 0, 48, 40}},
    };
    std::vector<std::pair<std::string, std::array<tdstSrVertex, 3>>> a_stTriangles;
    std::vector<std::array<int32_t, 4>> a_lClips;
    for (const Case& c : k_aCases) {
        a_stTriangles.push_back({c.szWhat, {fn_stValued(c.a_f[0], c.a_f[1], 1), fn_stValued(c.a_f[2], c.a_f[3], 2),
                                            fn_stValued(c.a_f[4], c.a_f[5], 3)}});
        a_lClips.push_back({c.a_lClip[0], c.a_lClip[1], c.a_lClip[2], c.a_lClip[3]});
    }
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-10.0f, 58.0f), y(-10.0f, 50.0f);
    for (uint32_t i = 0; i < 200; ++i) {
        a_stTriangles.push_back({"random " + std::to_string(i), {fn_stValued(x(rng), y(rng), 3 * i),
                                                                 fn_stValued(x(rng), y(rng), 3 * i + 1),
                                                                 fn_stValued(x(rng), y(rng), 3 * i + 2)}});
        a_lClips.push_back({0, 0, 48, 40});
    }
    size_t ulRows = 0;
    for (const char* szSpans : fn_a_szSpanSets())
        for (const bool bTextured : {false, true}) {
            Board b(48, 40, "1", szSpans);
            if (bTextured)
                b.stState.stColor = {SR_FUNC_SCALE_OTHER, SR_FACTOR_ONE, SR_LOCAL_ITERATED, SR_OTHER_TEXTURE, 0};
            for (size_t i = 0; i < a_stTriangles.size(); ++i) {
                const auto& [szWhat, t] = a_stTriangles[i];
                SCOPED_TRACE(szWhat + fn_szSpanSet(szSpans) + (bTextured ? ", textured" : ""));
                b.stState.lClipMinX = a_lClips[i][0], b.stState.lClipMinY = a_lClips[i][1];
                b.stState.lClipMaxX = a_lClips[i][2], b.stState.lClipMaxY = a_lClips[i][3];
                const auto a_stGot = fn_a_stSrRows(b.p_st, b.stState, t[0], t[1], t[2]);
                const auto a_stWant = fn_a_stRulesRows(b.stState, t[0], t[1], t[2], bTextured);
                ASSERT_EQ(a_stGot.size(), a_stWant.size());
                for (size_t r = 0; r < a_stGot.size(); ++r) {
                    const tdstSrRow &stGot = a_stGot[r], &stWant = a_stWant[r];
                    ASSERT_EQ(stGot.y, stWant.y);
                    ASSERT_EQ(stGot.x0, stWant.x0) << "row " << stWant.y;
                    ASSERT_EQ(stGot.x1, stWant.x1) << "row " << stWant.y;
                    for (int v = 0; v < 12; ++v)
                        ASSERT_EQ(std::bit_cast<uint64_t>(stGot.a_dValue[v]), std::bit_cast<uint64_t>(stWant.a_dValue[v]))
                            << "row " << stWant.y << ", value " << v << ": " << stGot.a_dValue[v] << " for "
                            << stWant.a_dValue[v];
                }
                ulRows += a_stGot.size();
            }
        }
    EXPECT_GT(ulRows, 10000u);
}

// Which span tiers the tests above held against the general span here: a
// tier the machine lacks is skipped by name, so a run on a narrower machine
// says what went untested.
struct Tier { const char* szName; const char* szSpans; int32_t lBits; const char* szNeeds; };
class SoftRasterTiers : public ::testing::TestWithParam<Tier> {};

TEST_P(SoftRasterTiers, RanWhereTheMachineHasThem)
{
    const Tier& t = GetParam();
    const int32_t lBits = fn_lSrSpanBits(t.szSpans);
    if (lBits < t.lBits)
        GTEST_SKIP() << "the " << t.lBits << "-bit spans went untested: this machine has no " << t.szNeeds;
    EXPECT_EQ(lBits, t.lBits);
    const auto a_sz = fn_a_szSpanSets();
    EXPECT_EQ(std::count_if(a_sz.begin(), a_sz.end(), [&](const char* sz) { return fn_lSrSpanBits(sz) == t.lBits; }), 1);
    RecordProperty("spans", std::to_string(t.lBits) + "-bit");
    std::printf("the %d-bit spans were drawn and compared\n", int(t.lBits));
}

INSTANTIATE_TEST_SUITE_P(Widths, SoftRasterTiers,
                         ::testing::Values(Tier{"Bits512", nullptr, 512, "AVX-512"},
                                           Tier{"Bits256", "avx2", 256, "AVX2"},
                                           Tier{"Bits128", "sse2", 128, "SSE2"}),
                         [](const auto& info) { return std::string(info.param.szName); });

size_t ThreadsOfThisProcess()
{
    size_t ul = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++ul;
    return ul;
}

TEST(SoftRaster, WorkersEndWithTheRasteriser)
{
    const size_t ulBefore = ThreadsOfThisProcess();
    {
        Board b(64, 64, "4");
        EXPECT_EQ(ThreadsOfThisProcess(), ulBefore + 3);
        b.Tri(V(0, 0), V(64, 0), V(0, 64));
        EXPECT_EQ(b.At(10, 10), Rgb565(255, 255, 255));
    }
    // A joined thread leaves the task list a moment after join returns.
    for (int i = 0; i < 200 && ThreadsOfThisProcess() != ulBefore; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadsOfThisProcess(), ulBefore);
}

} // namespace
