// bench/falcon_bench.cpp — how fast the software devices draw a race-like
// frame at 640x480: through TesselFalcon and TesselPrism loaded from the
// install tree as the game loads them, as plain grDrawTriangle calls, and
// the memset floor, on one thread, on two and on the worker threads; then
// the figures load cannot blur (bench/figures.h): per CPU second, CPU a frame
// at N threads over one, the instructions a frame callgrind counts on each
// tier of spans. Arguments: frames a run, a picture of TesselFalcon's frame
// and of TesselPrism's to write (or ""), the pairs (7 by default; 0: none).
// Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "figures.h"
#include "glide3x.h"
#include "ppm.h"
#include "render_interface.h"
#include "swddraw.h"
#include "swglide.h"
#include "win32.h"

namespace {

struct tdstExports {
#define DM_SLOT(lSlot, name, szDecorated, tdResult, params) tdfn_##name name = nullptr;
    DM_RENDERER_EXPORTS(DM_SLOT)
#undef DM_SLOT
};

constexpr int32_t k_lWidth = 640, k_lHeight = 480;
constexpr int32_t k_lCellsX = 28, k_lCellsY = 18; // 1008 triangles a layer
constexpr double k_a_dLayers[3] = {40.0, 15.0, 5.0}; // far to near: every layer passes the depth test
constexpr int32_t k_lFieldOfView = 110000;

double fn_dFocal()
{
    return double(int32_t(double(k_lFieldOfView) * 480.0 * 65536.0 * 8.7738536e-6)) / 65536.0;
}

// A camera-space vertex (16.16) that projects to screen (x, y) at depth z.
tdstVertex3D fn_stAt(double x, double y, double z)
{
    const double f = fn_dFocal();
    return {int32_t(std::lround((320.0 - x) * z / f * 65536.0)), int32_t(std::lround((240.0 - y) * z / f * 65536.0)),
            int32_t(std::lround(z * 65536.0))};
}

// The texture project the renderer is given, as the game hands it over: one
// 256x256 page (0xAABBGGRR) with four 64x64 world textures along the top and
// a font of 8x16 glyphs for ' '..'_' below them.
constexpr int32_t k_lWorldTextures = 4, k_lWorldSize = 64;
constexpr int32_t k_lFontTop = 128, k_lGlyphWidth = 8, k_lGlyphHeight = 16;
constexpr char k_cFirstGlyph = ' ', k_cLastGlyph = '_';
constexpr int32_t k_lGlyphs = k_cLastGlyph - k_cFirstGlyph + 1;
const char* const k_szSet = "bench";

struct tdstProject {
    std::vector<uint32_t> a_ulPage = std::vector<uint32_t>(256 * 256, 0xFF000000);
    std::vector<tdstTextureDescriptor> a_stTextures;
    std::unique_ptr<tdstTextureProjectDirectory> p_stDirectory = std::make_unique<tdstTextureProjectDirectory>();
    std::unique_ptr<tdstTextureSetList> p_stSets = std::make_unique<tdstTextureSetList>();
    std::vector<uint8_t> a_ucScratch = std::vector<uint8_t>(256 * 256 * 4);
    tdstDesSprite a_stGlyph[k_lGlyphs]{};
    tdstDesSprite* a_p_stGlyph[k_lGlyphs]{};
    tdstPolice stFont{uint8_t(k_cFirstGlyph), uint8_t(k_cLastGlyph), a_p_stGlyph};
};

tdstTextureDescriptor fn_stTexture(const char* szName, int32_t x, int32_t y, int32_t w, int32_t h)
{
    tdstTextureDescriptor st{};
    std::snprintf(st.szName, sizeof(st.szName), "%s", szName);
    st.lLeft = x, st.lTop = y, st.lRight = x + w - 1, st.lBottom = y + h - 1;
    st.ulFlags = 1;
    st.wSwapGroup = -1;
    return st;
}

void fn_vBuildProject(tdstProject& P)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<uint32_t> channel(60, 255);
    for (int32_t k = 0; k < k_lWorldTextures; ++k) {
        // Bricks of two colours with darker mortar.
        const uint32_t a_ul[2] = {0xFF000000 | (channel(rng) << 16) | (channel(rng) << 8) | channel(rng),
                                  0xFF000000 | (channel(rng) << 16) | (channel(rng) << 8) | channel(rng)};
        for (int32_t y = 0; y < k_lWorldSize; ++y)
            for (int32_t x = 0; x < k_lWorldSize; ++x) {
                const bool bMortar = (y % 16) < 2 || ((x + (y / 16) * 8) % 16) < 2;
                const uint32_t ul = a_ul[((x / 16) + (y / 16)) & 1];
                P.a_ulPage[size_t(y * 256 + k * k_lWorldSize + x)] = bMortar ? (ul >> 1) & 0xFF7F7F7F : ul;
            }
        const std::string szName = "wall" + std::to_string(k);
        P.a_stTextures.push_back(fn_stTexture(szName.c_str(), k * k_lWorldSize, 0, k_lWorldSize, k_lWorldSize));
    }
    // Glyphs: a frame and a bar set by the character's bits, white on black.
    for (int32_t g = 0; g < k_lGlyphs; ++g) {
        const int32_t x0 = (g % 32) * k_lGlyphWidth, y0 = k_lFontTop + (g / 32) * k_lGlyphHeight;
        for (int32_t y = 1; y < k_lGlyphHeight - 1; ++y)
            for (int32_t x = 1; x < k_lGlyphWidth - 1; ++x) {
                const bool bInk = g != 0 && (x == 1 || y == 1 || y == k_lGlyphHeight - 2 || ((g >> (y / 3)) & 1));
                if (bInk) P.a_ulPage[size_t((y0 + y) * 256 + x0 + x)] = 0xFFFFFFFF;
            }
    }
    // A sprite shows a whole texture: each glyph is one.
    for (int32_t g = 0; g < k_lGlyphs; ++g) {
        const std::string szName = "glyph" + std::to_string(g);
        P.a_stTextures.push_back(fn_stTexture(szName.c_str(), (g % 32) * k_lGlyphWidth,
                                              k_lFontTop + (g / 32) * k_lGlyphHeight, k_lGlyphWidth, k_lGlyphHeight));
    }
    tdstTextureProjectDirectory& D = *P.p_stDirectory;
    D.lPageCount = 1;
    D.a_p_ulPageImage[0] = P.a_ulPage.data();
    D.a_stPage[0].lTextureCount = int32_t(P.a_stTextures.size());
    D.a_stPage[0].p_stDescriptors = P.a_stTextures.data();
    tdstTextureSet& stSet = P.p_stSets->a_stSet[P.p_stSets->lCount++];
    std::snprintf(stSet.szName, sizeof(stSet.szName), "%s", k_szSet);
    stSet.lFirstPage = 0, stSet.lPageCount = 1, stSet.lQuality = 1, stSet.lPaletteCount = 1;
}

// After the renderer converted the set: the glyphs of the font texture.
void fn_vBuildFont(tdstProject& P, const tdstExports& E)
{
    for (int32_t g = 0; g < k_lGlyphs; ++g) {
        tdstTextureDescriptor& stGlyph = P.a_stTextures[size_t(k_lWorldTextures + g)];
        E.InitDesSpriteDll(&P.a_stGlyph[g], &stGlyph, 0, 0, k_lGlyphWidth - 1, k_lGlyphHeight - 1);
        P.a_p_stGlyph[g] = &P.a_stGlyph[g];
    }
}

// The frame's faces: three screen-covering layers of textured Gouraud
// triangles, a tenth transparent.
struct tdstScene {
    std::vector<tdstVertex3D> a_stVertices;
    std::vector<tdstVertexColor> a_stColors;
    std::vector<tdstTriangle> a_stTriangles;
    std::vector<tdstFaceUV> a_stUV;
    // Per face, its texture and its corners' texture fractions (16.16).
    std::vector<int32_t> a_lTexture;
    std::vector<std::array<int32_t, 6>> a_a_lFractions;
    tdstDisplayObject stObject{};
    // The same faces as board vertices (x, y, -, r, g, b, a, q, s, t, -, s1, t1, -).
    std::vector<std::array<float, 14>> a_a_fBoard;
};

tdstScene fn_stBuildScene()
{
    tdstScene st;
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> colour(40, 250);
    for (double z : k_a_dLayers) {
        const uint16_t uwBase = uint16_t(st.a_stVertices.size());
        for (int32_t j = 0; j <= k_lCellsY; ++j)
            for (int32_t i = 0; i <= k_lCellsX; ++i) {
                const double x = i * double(k_lWidth) / k_lCellsX, y = j * double(k_lHeight) / k_lCellsY;
                st.a_stVertices.push_back(fn_stAt(x, y, z));
                const tdstVertexColor c = {colour(rng), colour(rng), colour(rng)};
                st.a_stColors.push_back(c);
                const float q = float(1.0 / z);
                st.a_a_fBoard.push_back({float(x), float(y), 0, float(c.lRed), float(c.lGreen), float(c.lBlue), 160,
                                         q, float(i * 64) * q, float(j * 64) * q, 0, 0, 0, 0});
            }
        for (int32_t j = 0; j < k_lCellsY; ++j)
            for (int32_t i = 0; i < k_lCellsX; ++i) {
                const uint16_t a = uint16_t(uwBase + j * (k_lCellsX + 1) + i), b = uint16_t(a + k_lCellsX + 1);
                for (int32_t lHalf = 0; lHalf < 2; ++lHalf) {
                    const std::array<uint16_t, 3> t = lHalf == 0 ? std::array<uint16_t, 3>{a, b, uint16_t(b + 1)}
                                                                 : std::array<uint16_t, 3>{a, uint16_t(b + 1), uint16_t(a + 1)};
                    tdstTriangle f{};
                    f.stNormal = {0, 0, -65536};
                    // Textured Gouraud; a transparent face at alpha 160.
                    const bool bTransparent = st.a_stTriangles.size() % 10 == 9;
                    f.ulFlags = 6 | (1u << 3) | (bTransparent ? (1u << 5) | (160u << 8) : 0u);
                    std::copy(t.begin(), t.end(), f.a_uwVertex);
                    st.a_stTriangles.push_back(f);
                    st.a_lTexture.push_back((i + j) % k_lWorldTextures);
                    constexpr int32_t k_lOne = 65536;
                    st.a_a_lFractions.push_back(lHalf == 0 ? std::array<int32_t, 6>{0, 0, 0, k_lOne, k_lOne, k_lOne}
                                                           : std::array<int32_t, 6>{0, 0, k_lOne, k_lOne, k_lOne, 0});
                }
            }
    }
    st.a_stUV.resize(st.a_stTriangles.size());
    for (size_t i = 0; i < st.a_stTriangles.size(); ++i) st.a_stTriangles[i].ulMapping = reinterpret_cast<uintptr_t>(&st.a_stUV[i]);
    st.stObject.lVertexCount = int32_t(st.a_stVertices.size());
    st.stObject.lTriangleCount = int32_t(st.a_stTriangles.size());
    st.stObject.p_stVertices = st.a_stVertices.data();
    st.stObject.p_stNormals = st.a_stVertices.data();
    st.stObject.p_stTriangles = st.a_stTriangles.data();
    return st;
}

// The process's CPU seconds so far (every thread's).
double fn_dCpuNow()
{
    timespec st{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &st);
    return double(st.tv_sec) + double(st.tv_nsec) * 1e-9;
}

// The CPU seconds a frame took in the last fn_dSeconds: on one thread the
// figure a loaded machine disturbs least.
double g_dCpuPerFrame = 0;

double fn_dSeconds(const std::function<void()>& fn, int32_t lFrames)
{
    fn(); // warm up
    const double dCpu0 = fn_dCpuNow();
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < lFrames; ++i) fn();
    g_dCpuPerFrame = (fn_dCpuNow() - dCpu0) / lFrames;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / lFrames;
}

tdstExports g_stExports;
tdstScene* g_p_stScene = nullptr;
tdstProject* g_p_stProject = nullptr;

// The faces bound to the set's textures (after each start of the renderer).
void fn_vMapFaces(tdstScene& st)
{
    for (size_t i = 0; i < st.a_stTriangles.size(); ++i) {
        const std::string szName = "wall" + std::to_string(st.a_lTexture[i]);
        g_stExports.InitFaceDll(&st.a_stTriangles[i], k_szSet, szName.c_str(), 3, st.a_a_lFractions[i].data());
    }
}

// A line of bitmap text over the frame, through the renderer's font call.
void fn_vRendererText()
{
    g_stExports.fn_vDisplayForGrndPolice(&g_p_stProject->stFont, 40, 20, 1,
                                         "LAP 2/3  POS 4  TIME 01:23.45  BEST 01:21.07  SPEED 187", 255.0f, 0);
}

void fn_vRendererScene(void*)
{
    tdstProjectionParams st{};
    st.lCount = int32_t(g_p_stScene->a_stVertices.size());
    st.p_stVertices = g_p_stScene->a_stVertices.data();
    st.stRowX = {65536, 0, 0};
    st.stRowY = {0, 65536, 0};
    st.stRowZ = {0, 0, 65536};
    st.lFlags = 7;
    g_stExports.ComputeProjections(st);
    g_stExports.DisplayTriangles(&g_p_stScene->stObject, g_p_stScene->a_stColors.data());
}

// The same faces straight on the board: textured, modulated by the Gouraud
// colour, fogged, a tenth blended; then a line of chroma-keyed glyphs.
void fn_vPlainFrame(const tdstScene& st, bool bFog = true)
{
    grBufferClear(0, 0, 0xFFFF);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LEQUAL);
    grDepthMask(FXTRUE);
    grFogMode(bFog ? GR_FOG_WITH_TABLE_ON_Q : GR_FOG_DISABLE);
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    for (size_t i = 0; i < st.a_stTriangles.size(); ++i) {
        const bool bTransparent = (st.a_stTriangles[i].ulFlags & (1u << 5)) != 0;
        if (bTransparent) grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
        const uint16_t* a_uw = st.a_stTriangles[i].a_uwVertex;
        grDrawTriangle(st.a_a_fBoard[a_uw[0]].data(), st.a_a_fBoard[a_uw[1]].data(), st.a_a_fBoard[a_uw[2]].data());
        if (bTransparent) grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
    // A line of text: 40 glyph quads of 12x16 pixels.
    grFogMode(GR_FOG_DISABLE);
    grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_TEXTURE, FXFALSE);
    for (int32_t lGlyph = 0; lGlyph < 40; ++lGlyph) {
        const float x0 = 40.0f + lGlyph * 14.0f, y0 = 20.0f, x1 = x0 + 12.0f, y1 = y0 + 16.0f;
        const float s0 = float((lGlyph % 16) * 16), s1 = s0 + 12.0f;
        const std::array<float, 14> a = {x0, y0, 0, 255, 255, 255, 255, 1, s0, 0, 0, 0, 0, 0},
                                    b = {x1, y0, 0, 255, 255, 255, 255, 1, s1, 0, 0, 0, 0, 0},
                                    c = {x1, y1, 0, 255, 255, 255, 255, 1, s1, 16, 0, 0, 0, 0},
                                    d = {x0, y1, 0, 255, 255, 255, 255, 1, s0, 16, 0, 0, 0, 0};
        grDrawTriangle(a.data(), b.data(), c.data());
        grDrawTriangle(a.data(), c.data(), d.data());
    }
    grChromakeyMode(GR_CHROMAKEY_DISABLE);
    grBufferSwap(0);
}

// The board's front buffer.
void fn_vWritePicture(const char* szPath)
{
    const tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER);
    fn_vWritePpm(szPath, st.lWidth, st.lHeight, st.a_uwPixels);
}

const char* g_szPicture = nullptr;

// The last picture the DirectDraw device showed.
void fn_vWriteDDrawPicture(const char* szPath)
{
    const tdstSwDDrawPicture st = fn_stSwDDrawFront();
    fn_vWritePpm(szPath, st.lWidth, st.lHeight, st.a_uwPixels);
}

// Loads a renderer library from the install tree and binds its exports.
HMODULE fn_hBind(const char* szName)
{
    const std::string szLibrary = std::string(DM_GAME_DIR) + "/" + szName;
    HMODULE hModule = LoadLibraryA(szLibrary.c_str());
    if (hModule == nullptr) {
        std::fprintf(stderr, "falcon_bench: cannot load %s (build the game first)\n", szLibrary.c_str());
        std::exit(1);
    }
    g_stExports = tdstExports{};
#define DM_BIND(lSlot, name, szDecorated, tdResult, params) \
    g_stExports.name = reinterpret_cast<tdfn_##name>(reinterpret_cast<void*>(GetProcAddress(hModule, szDecorated)));
    DM_RENDERER_EXPORTS(DM_BIND)
#undef DM_BIND
    return hModule;
}

struct tdstFigures {
    double dRenderer, dPlain, dPlainClear, dFloor;
    // CPU seconds a frame; the plain frame without fog too.
    double dRendererCpu, dPlainCpu, dPlainClearCpu;
};

tdstViewport fn_stView()
{
    tdstViewport stView{};
    stView.ulFlags = k_ulViewLast | k_ulViewClearColour | k_ulViewClearDepth;
    stView.lFieldOfView = k_lFieldOfView;
    stView.lWidth = k_lWidth, stView.lHeight = k_lHeight;
    stView.lRight = k_lWidth - 1, stView.lBottom = k_lHeight - 1;
    stView.lNear = 65536, stView.lFar = 100 * 65536;
    return stView;
}

// The renderer in g_stExports started on the bench's project, the faces
// bound to its textures, fog on.
void fn_vStartRenderer(tdstScene& st, tdstViewport& stView)
{
    tdstProject& P = *g_p_stProject;
    if (g_stExports.Init3DEngine(nullptr, P.p_stDirectory.get(), P.p_stSets.get(), nullptr, nullptr, 0) == nullptr) {
        std::fprintf(stderr, "falcon_bench: the renderer did not start\n");
        std::exit(1);
    }
    g_stExports.InitTxtPrjctDll(&P.p_stSets->a_stSet[0], P.a_ucScratch.data());
    fn_vBuildFont(P, g_stExports);
    fn_vMapFaces(st);
    g_stExports.Start3DEngine(&stView);
    const tdstFogColor stFog = {90, 110, 140};
    g_stExports.fn_vSetFogSettings(10 * 65536, 60 * 65536, &stFog);
    g_stExports.fn_vEnableFog(1);
    g_p_stScene = &st;
}

void fn_vRendererFrameOnce(tdstViewport& stView)
{
    g_stExports.Affichage3D(&stView, nullptr, fn_vRendererScene, nullptr, nullptr, nullptr, fn_vRendererText);
}

// The renderer started, then its frame timed.
double fn_dRendererFrame(tdstScene& st, int32_t lFrames)
{
    tdstViewport stView = fn_stView();
    fn_vStartRenderer(st, stView);
    return fn_dSeconds([&] { fn_vRendererFrameOnce(stView); }, lFrames);
}

// The frames callgrind counts (the bench run by itself with --count): the
// only calls it counts instructions in.
__attribute__((noinline)) void fn_vCountedFrames(tdstViewport& stView, int32_t lFrames)
{
    for (int32_t i = 0; i < lFrames; ++i) fn_vRendererFrameOnce(stView);
    asm volatile("" ::: "memory");
}

// The TesselFalcon frame on lThreads drawing threads: wall and CPU seconds
// a frame.
tdstFrameCost fn_stFalconFrame(tdstScene& st, int32_t lThreads, int32_t lFrames)
{
    setenv("DASHMOOR_RASTER_THREADS", std::to_string(lThreads).c_str(), 1);
    const double dWall = fn_dRendererFrame(st, lFrames);
    const tdstFrameCost stOut = {dWall, g_dCpuPerFrame};
    g_stExports.ShutDown3DEngine();
    return stOut;
}

// The figures load does not decide, from lPairs pairs run alternately (the
// order swapped every other pair): the TesselFalcon frame's frames per CPU
// second on one thread; its CPU seconds a frame at 2 and at lThreads threads
// over those at one; the wall speed-up, with the load beside it; and the
// instructions a frame callgrind counts on the SSE2 and the AVX2 spans.
void fn_vFigures(tdstScene& st, int32_t lFrames, int32_t lPairs, int32_t lThreads, const char* szSelf)
{
    std::printf("figures, TesselFalcon frame at %dx%d, %d frames a run, %d pairs side by side (%s before):\n",
                k_lWidth, k_lHeight, lFrames, lPairs, fn_szLoadAverage().c_str());
    fn_vThreadFigures(lPairs, lThreads, [&](int32_t l) { return fn_stFalconFrame(st, l, lFrames); });
    for (const char* szTier : {"sse2", "avx2"}) {
        const int32_t lCounted = 4;
        const std::string szOut = "/tmp/falcon_bench_callgrind_" + std::to_string(getpid()) + "." + szTier;
        const double d = fn_dCallgrindInstructions(std::string("DASHMOOR_RASTER_THREADS=1 DASHMOOR_RASTER_SPANS=") + szTier,
                                                   std::string(szSelf) + " --count " + std::to_string(lCounted),
                                                   "*fn_vCountedFrames*", szOut);
        std::remove(szOut.c_str());
        if (d < 0)
            std::printf("  instructions a frame, %s spans: no count (is valgrind installed?)\n", szTier);
        else
            std::printf("  instructions a frame, %s spans (callgrind, one thread): %.1f million, %.1f a pixel drawn\n",
                        szTier, d / lCounted / 1e6, d / lCounted / (3.0 * k_lWidth * k_lHeight));
    }
}

tdstFigures fn_stMeasure(tdstScene& st, int32_t lFrames)
{
    tdstFigures stOut{};
    stOut.dRenderer = fn_dRendererFrame(st, lFrames);
    stOut.dRendererCpu = g_dCpuPerFrame;
    if (g_szPicture != nullptr) fn_vWritePicture(g_szPicture);

    // The board as the renderer left it, with a texture of its own.
    std::vector<uint16_t> a_uwTexels(256 * 256);
    for (size_t i = 0; i < a_uwTexels.size(); ++i)
        a_uwTexels[i] = ((i >> 3) ^ (i >> 11)) & 1 ? 0xFFFF : uint16_t(0x39E7 + (i & 0x3F));
    GrTexInfo stInfo = {GR_LOD_LOG2_256, GR_LOD_LOG2_256, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, a_uwTexels.data()};
    grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
    grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &stInfo);
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                 GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
    grChromakeyValue(0xFFFFFF);
    stOut.dPlain = fn_dSeconds([&] { fn_vPlainFrame(st); }, lFrames);
    stOut.dPlainCpu = g_dCpuPerFrame;
    stOut.dPlainClear = fn_dSeconds([&] { fn_vPlainFrame(st, false); }, lFrames);
    stOut.dPlainClearCpu = g_dCpuPerFrame;

    // The floor: clearing colour and depth with memset, three times (the overdraw).
    std::vector<uint16_t> a_uwColor(size_t(k_lWidth) * k_lHeight), a_uwDepth(a_uwColor.size());
    stOut.dFloor = fn_dSeconds(
        [&] {
            for (int32_t i = 0; i < 3; ++i) {
                std::memset(a_uwColor.data(), i, a_uwColor.size() * 2);
                std::memset(a_uwDepth.data(), 0xFF - i, a_uwDepth.size() * 2);
            }
        },
        lFrames * 20);
    g_stExports.ShutDown3DEngine();
    return stOut;
}

void fn_vPrint(const char* szName, double dSeconds, double dFloor)
{
    const double dPixels = 3.0 * k_lWidth * k_lHeight;
    std::printf("  %-26s %9.1f fps %9.1f Mpixels/s %8.1f x the floor\n", szName, 1.0 / dSeconds,
                dPixels / dSeconds / 1e6, dSeconds / dFloor);
}

} // namespace

int main(int argc, char** argv)
{
    HMODULE hModule = fn_hBind("TesselFalcon.dll");
    tdstScene st = fn_stBuildScene();
    tdstProject stProject;
    fn_vBuildProject(stProject);
    g_p_stProject = &stProject;
    if (argc == 3 && std::strcmp(argv[1], "--count") == 0) {
        // Under callgrind: a frame to warm up, then the counted ones.
        tdstViewport stView = fn_stView();
        fn_vStartRenderer(st, stView);
        fn_vRendererFrameOnce(stView);
        fn_vCountedFrames(stView, std::max(1, std::atoi(argv[2])));
        g_stExports.ShutDown3DEngine();
        FreeLibrary(hModule);
        return 0;
    }
    const int32_t lFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    g_szPicture = argc > 2 && *argv[2] ? argv[2] : nullptr;
    const char* szPrismPicture = argc > 3 && *argv[3] ? argv[3] : nullptr;
    const int32_t lPairs = argc > 4 ? std::max(0, std::atoi(argv[4])) : 7;
    std::printf("Race-like frame at %dx%d: %zu textured Gouraud triangles in 3 screen layers (a tenth transparent),"
                " fog on, a line of bitmap text; %d frames a run\n",
                k_lWidth, k_lHeight, st.a_stTriangles.size(), lFrames);

    const char* szWanted = std::getenv("DASHMOOR_RASTER_THREADS");
    const std::string szThreads = szWanted ? szWanted : std::to_string(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    setenv("DASHMOOR_RASTER_THREADS", "1", 1);
    const tdstFigures st1 = fn_stMeasure(st, lFrames);
    // The reference: the same frame on one thread through the general
    // scalar span alone.
    // The spans asked for (DASHMOOR_RASTER_SPANS) hold again after it.
    const char* szSpans = std::getenv("DASHMOOR_RASTER_SPANS");
    const std::string szSpansWanted = szSpans ? szSpans : "";
    setenv("DASHMOOR_RASTER_SPANS", "scalar", 1);
    const double dScalar = fn_dRendererFrame(st, lFrames);
    const double dScalarCpu = g_dCpuPerFrame;
    g_stExports.ShutDown3DEngine();
    if (szSpansWanted.empty())
        unsetenv("DASHMOOR_RASTER_SPANS");
    else
        setenv("DASHMOOR_RASTER_SPANS", szSpansWanted.c_str(), 1);
    // Two threads as well: a second thread must never cost the frame time.
    setenv("DASHMOOR_RASTER_THREADS", "2", 1);
    const tdstFigures st2 = fn_stMeasure(st, lFrames);
    setenv("DASHMOOR_RASTER_THREADS", szThreads.c_str(), 1);
    const tdstFigures stN = fn_stMeasure(st, lFrames);

    std::printf("floor (memset of colour and depth, x3): %.1f fps, %.1f Mpixels/s\n", 1.0 / st1.dFloor,
                3.0 * k_lWidth * k_lHeight / st1.dFloor / 1e6);
    std::printf("one thread:\n");
    fn_vPrint("TesselFalcon frame", st1.dRenderer, st1.dFloor);
    fn_vPrint("plain grDrawTriangle frame", st1.dPlain, st1.dFloor);
    fn_vPrint("scalar reference frame", dScalar, st1.dFloor);
    std::printf("TesselFalcon frame against the scalar reference, one thread: %.2f of its time, %.2f of its CPU time\n",
                st1.dRenderer / dScalar, st1.dRendererCpu / dScalarCpu);
    std::printf("CPU a frame, one thread: TesselFalcon %.2f ms, plain %.2f ms, plain without fog %.2f ms\n",
                1e3 * st1.dRendererCpu, 1e3 * st1.dPlainCpu, 1e3 * st1.dPlainClearCpu);
    std::printf("2 threads:\n");
    fn_vPrint("TesselFalcon frame", st2.dRenderer, st1.dFloor);
    fn_vPrint("plain grDrawTriangle frame", st2.dPlain, st1.dFloor);
    std::printf("2 threads against one thread: TesselFalcon %.2fx, plain %.2fx\n", st1.dRenderer / st2.dRenderer,
                st1.dPlain / st2.dPlain);
    std::printf("%s threads:\n", szThreads.c_str());
    fn_vPrint("TesselFalcon frame", stN.dRenderer, st1.dFloor);
    fn_vPrint("plain grDrawTriangle frame", stN.dPlain, st1.dFloor);
    std::printf("threads against one thread: TesselFalcon %.2fx, plain %.2fx\n", st1.dRenderer / stN.dRenderer,
                st1.dPlain / stN.dPlain);
    std::printf("%s threads, plain frame's wall time: %.2f ms, without fog %.2f ms\n", szThreads.c_str(),
                1e3 * stN.dPlain, 1e3 * stN.dPlainClear);
    if (lPairs > 0)
        fn_vFigures(st, lFrames, lPairs, std::atoi(szThreads.c_str()), std::filesystem::canonical("/proc/self/exe").c_str());
    FreeLibrary(hModule);

    // The Direct3D library on the software DirectDraw device, one thread.
    setenv("DASHMOOR_RASTER_THREADS", "1", 1);
    hModule = fn_hBind("TesselPrism.dll");
    const double dPrism = fn_dRendererFrame(st, lFrames);
    if (szPrismPicture != nullptr) fn_vWriteDDrawPicture(szPrismPicture);
    g_stExports.ShutDown3DEngine();
    FreeLibrary(hModule);
    std::printf("software DirectDraw device:\n");
    fn_vPrint("TesselPrism frame", dPrism, st1.dFloor);
    std::printf("TesselPrism's frame rate over TesselFalcon's, one thread each: %.2fx\n", st1.dRenderer / dPrism);
    return 0;
}
