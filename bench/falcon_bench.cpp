// bench/falcon_bench.cpp — how fast the software board draws a race-like
// frame at 640x480: through TesselFalcon loaded from the install tree as the
// game loads it, as plain grDrawTriangle calls, and the memset floor, on one
// thread and on the worker threads. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "glide3x.h"
#include "render_interface.h"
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

// The frame's faces: three screen-covering layers of Gouraud triangles, a
// tenth transparent.
struct tdstScene {
    std::vector<tdstVertex3D> a_stVertices;
    std::vector<tdstVertexColor> a_stColors;
    std::vector<tdstTriangle> a_stTriangles;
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
                for (const std::array<uint16_t, 3>& t :
                     {std::array<uint16_t, 3>{a, b, uint16_t(b + 1)}, std::array<uint16_t, 3>{a, uint16_t(b + 1), uint16_t(a + 1)}}) {
                    tdstTriangle f{};
                    f.stNormal = {0, 0, -65536};
                    f.ulFlags = 2 | (1u << 3) | (st.a_stTriangles.size() % 10 == 9 ? 1u << 5 : 0u);
                    std::copy(t.begin(), t.end(), f.a_uwVertex);
                    st.a_stTriangles.push_back(f);
                }
            }
    }
    st.stObject.lVertexCount = int32_t(st.a_stVertices.size());
    st.stObject.lTriangleCount = int32_t(st.a_stTriangles.size());
    st.stObject.p_stVertices = st.a_stVertices.data();
    st.stObject.p_stNormals = st.a_stVertices.data();
    st.stObject.p_stTriangles = st.a_stTriangles.data();
    return st;
}

double fn_dSeconds(const std::function<void()>& fn, int32_t lFrames)
{
    fn(); // warm up
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t i = 0; i < lFrames; ++i) fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / lFrames;
}

tdstExports g_stExports;
tdstScene* g_p_stScene = nullptr;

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
void fn_vPlainFrame(const tdstScene& st)
{
    grBufferClear(0, 0, 0xFFFF);
    grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
    grDepthBufferFunction(GR_CMP_LEQUAL);
    grDepthMask(FXTRUE);
    grFogMode(GR_FOG_WITH_TABLE_ON_Q);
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

struct tdstFigures {
    double dRenderer, dPlain, dFloor;
};

tdstFigures fn_stMeasure(tdstScene& st, int32_t lFrames)
{
    tdstFigures stOut{};
    tdstViewport stView{};
    stView.ulFlags = k_ulViewLast | k_ulViewClearColour | k_ulViewClearDepth;
    stView.lFieldOfView = k_lFieldOfView;
    stView.lWidth = k_lWidth, stView.lHeight = k_lHeight;
    stView.lRight = k_lWidth - 1, stView.lBottom = k_lHeight - 1;
    stView.lNear = 65536, stView.lFar = 100 * 65536;
    if (g_stExports.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0) == nullptr) {
        std::fprintf(stderr, "falcon_bench: the renderer did not start\n");
        std::exit(1);
    }
    g_stExports.Start3DEngine(&stView);
    const tdstFogColor stFog = {90, 110, 140};
    g_stExports.fn_vSetFogSettings(10 * 65536, 60 * 65536, &stFog);
    g_stExports.fn_vEnableFog(1);
    g_p_stScene = &st;
    stOut.dRenderer = fn_dSeconds(
        [&] { g_stExports.Affichage3D(&stView, nullptr, fn_vRendererScene, nullptr, nullptr, nullptr, nullptr); },
        lFrames);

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
    const int32_t lFrames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string szLibrary = std::string(DM_GAME_DIR) + "/TesselFalcon.dll";
    HMODULE hModule = LoadLibraryA(szLibrary.c_str());
    if (hModule == nullptr) {
        std::fprintf(stderr, "falcon_bench: cannot load %s (build the game first)\n", szLibrary.c_str());
        return 1;
    }
#define DM_BIND(lSlot, name, szDecorated, tdResult, params) \
    g_stExports.name = reinterpret_cast<tdfn_##name>(reinterpret_cast<void*>(GetProcAddress(hModule, szDecorated)));
    DM_RENDERER_EXPORTS(DM_BIND)
#undef DM_BIND
    tdstScene st = fn_stBuildScene();
    std::printf("Race-like frame at %dx%d: %zu Gouraud triangles in 3 screen layers (a tenth transparent), fog on;"
                " %d frames a run\n",
                k_lWidth, k_lHeight, st.a_stTriangles.size(), lFrames);

    const char* szWanted = std::getenv("DASHMOOR_RASTER_THREADS");
    const std::string szThreads = szWanted ? szWanted : std::to_string(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    setenv("DASHMOOR_RASTER_THREADS", "1", 1);
    const tdstFigures st1 = fn_stMeasure(st, lFrames);
    setenv("DASHMOOR_RASTER_THREADS", szThreads.c_str(), 1);
    const tdstFigures stN = fn_stMeasure(st, lFrames);

    std::printf("floor (memset of colour and depth, x3): %.1f fps, %.1f Mpixels/s\n", 1.0 / st1.dFloor,
                3.0 * k_lWidth * k_lHeight / st1.dFloor / 1e6);
    std::printf("one thread:\n");
    fn_vPrint("TesselFalcon frame", st1.dRenderer, st1.dFloor);
    fn_vPrint("plain grDrawTriangle frame", st1.dPlain, st1.dFloor);
    std::printf("%s threads:\n", szThreads.c_str());
    fn_vPrint("TesselFalcon frame", stN.dRenderer, st1.dFloor);
    fn_vPrint("plain grDrawTriangle frame", stN.dPlain, st1.dFloor);
    std::printf("threads against one thread: TesselFalcon %.2fx, plain %.2fx\n", st1.dRenderer / stN.dRenderer,
                st1.dPlain / stN.dPlain);
    FreeLibrary(hModule);
    return 0;
}
