// The Glide 2 renderer on the software Glide 2 board, loaded as the game
// loads it, beside the Glide 3 renderer in the same process: the scenes
// both draw alike give the same pictures; what the Glide 2 build does its
// own way (device, modes, chroma key by value, depth bias, clears, no
// splash, the dead library after a fatal error) and the debug overlays.
#include "falcon_exports.h"
#include "fixture_tree.h"
#include "render_interface.h"
#include "swglide.h"
#include "swglide2.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// One renderer library with the hooks of the board it draws on.
struct tdstGlideLibrary {
    const char* szName;
    const char* szFile;
    void (*pfnSetBoard)(const tdstSwGlideBoard&);
    tdstSwGlideBoard (*pfnDefaultBoard)();
    void (*pfnEnableLog)(bool);
    void (*pfnClearLog)();
    size_t (*pfnCountCalls)(const char*);
    const std::vector<std::string>& (*pfnLog)();
    tdstSwGlideFrame (*pfnRead)(int32_t);
};

const tdstGlideLibrary k_stFalcon = {"TesselFalcon", "TesselFalcon.dll", fn_vSwGlideSetBoard,
                                     fn_stSwGlideDefaultBoard, fn_vSwGlideEnableCallLog, fn_vSwGlideClearCallLog,
                                     fn_ulSwGlideCountCalls, fn_rSwGlideCallLog, fn_stSwGlideReadBuffer};
const tdstGlideLibrary k_stHeron = {"TesselHeron", "TesselHeron.dll", swglide2::fn_vSwGlideSetBoard,
                                    swglide2::fn_stSwGlideDefaultBoard, swglide2::fn_vSwGlideEnableCallLog,
                                    swglide2::fn_vSwGlideClearCallLog, swglide2::fn_ulSwGlideCountCalls,
                                    swglide2::fn_rSwGlideCallLog, swglide2::fn_stSwGlideReadBuffer};

// A loaded library with its device open at 640x480 (or not, when the board
// refuses), unloaded again at the end of the scope.
class LoadedRenderer {
public:
    LoadedRenderer(const tdstGlideLibrary& stLib, std::function<void(tdstSwGlideBoard&)> fnBoard = {})
        : m_stLib(stLib)
    {
        tdstSwGlideBoard b = stLib.pfnDefaultBoard();
        if (fnBoard) fnBoard(b);
        stLib.pfnSetBoard(b);
        stLib.pfnEnableLog(false);
        stLib.pfnClearLog();
        m_hModule = LoadLibraryA((fn_GetStagedGameDir() / stLib.szFile).string().c_str());
        if (m_hModule == nullptr) return;
        fn_vBindFalconExports(m_hModule, m_st);
        m_p_stCaps = m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        m_stView = FullView(0);
        if (m_p_stCaps) m_st.Start3DEngine(&m_stView);
    }
    ~LoadedRenderer()
    {
        if (m_hModule == nullptr) return;
        m_st.ShutDown3DEngine();
        FreeLibrary(m_hModule);
    }
    static tdstViewport FullView(uint32_t ulFlags) { return fn_stFullView(ulFlags); }
    // One view with a 2D pass running fn2D.
    void Frame(uint32_t ulFlags, std::function<void()> fn2D)
    {
        s_fn2D = std::move(fn2D);
        tdstViewport stView = m_stView;
        stView.ulFlags = ulFlags;
        m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, s_fn2D ? Run2D : nullptr);
    }
    static void Run2D() { s_fn2D(); }
    tdstSwGlideFrame Back() const { return m_stLib.pfnRead(GR_BUFFER_BACKBUFFER); }

    const tdstGlideLibrary& m_stLib;
    HMODULE m_hModule = nullptr;
    tdstFalconExports m_st;
    tdst3DEngineCaps* m_p_stCaps = nullptr;
    tdstViewport m_stView{};
    static inline std::function<void()> s_fn2D;
};

uint16_t Rgb565(int r, int g, int b)
{
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// -- scenes both renderers draw alike -------------------------------------------

struct SceneCase {
    const char* szName;
    std::function<void(LoadedRenderer&)> fnDraw;
};

std::vector<uint16_t> GradientPage()
{
    std::vector<uint16_t> a_uw(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) a_uw[size_t(y) * 640 + x] = Rgb565(x & 0xFF, y & 0xFF, (x ^ y) & 0xFF);
    return a_uw;
}

const SceneCase k_a_stScenes[] = {
    {"page copy", [](LoadedRenderer& r) {
         const std::vector<uint16_t> a_uw = GradientPage();
         r.m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 0, 0, -1);
     }},
    {"page copy off the screen's corner", [](LoadedRenderer& r) {
         const std::vector<uint16_t> a_uw = GradientPage();
         r.m_st.AffichePageEcran(a_uw.data(), 400, 300, 640, 480, 0, 1, -1);
     }},
    {"owed clear then a small page", [](LoadedRenderer& r) {
         const std::vector<uint16_t> a_uw = GradientPage();
         r.m_st.AffichePageEcran(a_uw.data(), 0, 0, 640, 480, 0, 0, -1);
         r.m_st.AffichePageEcran(nullptr, 0, 0, 0, 0, 0, 0, -1);
         r.m_st.AffichePageEcran(a_uw.data(), 10, 20, 64, 32, 0, 0, -1);
     }},
    {"lines and a rectangle in the 2D pass", [](LoadedRenderer& r) {
         r.Frame(0, [&] {
             r.m_st.TraceLigne(10, 10, 600, 400, 0xFFFF0000, 0xFF0000FF, 0);
             r.m_st.TraceLigne(600, 10, 10, 470, 0xFF00FF00, 0xFF00FF00, 1);
             r.m_st.TraceRectangle(100, 100, 200, 150, 0x80FFFFFF);
         });
     }},
};

TEST(TesselHeronBesideFalcon, SharedScenesDrawTheSamePictureOnBothRenderers)
{
    for (const SceneCase& c : k_a_stScenes) {
        SCOPED_TRACE(c.szName);
        tdstSwGlideFrame a_st[2];
        int i = 0;
        for (const tdstGlideLibrary* p_stLib : {&k_stFalcon, &k_stHeron}) {
            LoadedRenderer r(*p_stLib);
            ASSERT_NE(r.m_p_stCaps, nullptr) << p_stLib->szName;
            c.fnDraw(r);
            a_st[i++] = r.Back();
        }
        ASSERT_EQ(a_st[0].a_uwPixels.size(), size_t(640 * 480));
        EXPECT_GT(std::count_if(a_st[0].a_uwPixels.begin(), a_st[0].a_uwPixels.end(), [](uint16_t uw) { return uw; }),
                  0);
        EXPECT_TRUE(a_st[0].a_uwPixels == a_st[1].a_uwPixels);
    }
}

// -- the Glide 2 build's own ---------------------------------------------------

TEST(TesselHeron, NamesGlide2AndOffersTheModesItsFrameBufferHolds)
{
    LoadedRenderer r(k_stHeron, [](tdstSwGlideBoard& b) { b.ulFrameBufferBytes = 4u << 20; });
    ASSERT_NE(r.m_p_stCaps, nullptr);
    char szComments[64] = {};
    DWORD ulHandle = 0;
    const std::string szPath = (fn_GetStagedGameDir() / "TesselHeron.dll").string();
    std::vector<char> a_cBlock(GetFileVersionInfoSizeA(szPath.c_str(), &ulHandle));
    ASSERT_FALSE(a_cBlock.empty());
    ASSERT_TRUE(GetFileVersionInfoA(szPath.c_str(), 0, DWORD(a_cBlock.size()), a_cBlock.data()));
    void* p_vValue = nullptr;
    UINT uiLength = 0;
    ASSERT_TRUE(VerQueryValueA(a_cBlock.data(), "\\StringFileInfo\\04090000\\Comments", &p_vValue, &uiLength));
    std::snprintf(szComments, sizeof szComments, "%s", static_cast<const char*>(p_vValue));
    EXPECT_STREQ(szComments, "glide2x.dll");
    EXPECT_EQ(GetProcAddress(r.m_hModule, "_fn_WMDISPLAYCHANGE@8"), nullptr);
    EXPECT_STREQ(r.m_st.GetAvailableAdaptersDLL()->a_szName[0], "3Dfx renderer (3dfx graphics cards)");
    // 4 MB hold two colour buffers and a depth buffer of 800x600, not 1024x768.
    EXPECT_EQ(r.m_p_stCaps->ulResolutions, uint32_t(RES_512X384 | RES_640X400 | RES_640X480 | RES_800X600));
}

TEST(TesselHeron, AModeTheBoardCannotOpenFallsBackTo640x480)
{
    LoadedRenderer r(k_stHeron, [](tdstSwGlideBoard& b) { b.ulResolutionMask &= ~(1u << 8); });
    ASSERT_NE(r.m_p_stCaps, nullptr);
    tdstViewport stView = LoadedRenderer::FullView(0);
    stView.lWidth = 800, stView.lHeight = 600, stView.lRight = 799, stView.lBottom = 599;
    stView.lClipRight = 799, stView.lClipBottom = 599;
    EXPECT_EQ(r.m_st.Start3DEngine(&stView), 1);
    EXPECT_EQ(swglide2::fn_lSwGlideResolution(), 7);
    EXPECT_EQ(stView.lWidth, 640);
    EXPECT_EQ(stView.lHeight, 480);
    EXPECT_EQ(stView.lRight, 639);
    EXPECT_EQ(stView.lBottom, 479);
    EXPECT_EQ(stView.lClipRight, 639);
    EXPECT_EQ(stView.lClipBottom, 479);
}

TEST(TesselHeron, AFatalErrorShowsItsBoxAndLeavesEveryExportDoingNothing)
{
    LoadedRenderer r(k_stHeron, [](tdstSwGlideBoard& b) { b.bFailWinOpen = true; });
    ASSERT_NE(r.m_hModule, nullptr);
    // The process goes on (the game ends on WM_DESTROY); the library is dead.
    EXPECT_EQ(r.m_p_stCaps, nullptr);
    EXPECT_EQ(r.m_st.GetAvailableAdaptersDLL(), nullptr);
    EXPECT_EQ(r.m_st.Start3DEngine(&r.m_stView), 0);
    EXPECT_EQ(r.m_st.GetBufferZ3D(), nullptr);
    swglide2::fn_vSwGlideEnableCallLog(true);
    r.Frame(k_ulViewLast, [] {});
    EXPECT_TRUE(swglide2::fn_rSwGlideCallLog().empty());
}

TEST(TesselHeron, EveryProjectionSeesCameraDepthsOneUnitFurther)
{
    LoadedRenderer r(k_stHeron);
    ASSERT_NE(r.m_p_stCaps, nullptr);
    r.Frame(k_ulViewLast, [] {});
    tdstVertex3D stPoint{0, 0, 2 * 65536};
    tdstProjectionParams stParams{};
    stParams.lCount = 1;
    stParams.lFlags = 7;
    stParams.p_stVertices = &stPoint;
    stParams.stRowX = {65536, 0, 0};
    stParams.stRowY = {0, 65536, 0};
    stParams.stRowZ = {0, 0, 65536};
    r.m_st.ComputeProjections(stParams);
    EXPECT_EQ(r.m_st.GetBufferZ3D()[0], 3 * 65536);
    stParams.lFlags = 6;
    r.m_st.ComputeProjections(stParams);
    EXPECT_EQ(r.m_st.GetBufferZ3D()[0], 4 * 65536);
}

TEST(TesselHeron, FramesKeyByValueClearToGlide2DepthsAndKeepNoEndOfFrameState)
{
    LoadedRenderer r(k_stHeron);
    ASSERT_NE(r.m_p_stCaps, nullptr);
    swglide2::fn_vSwGlideEnableCallLog(true);
    r.Frame(k_ulViewLast, [] {});
    const std::vector<std::string>& a_sz = swglide2::fn_rSwGlideCallLog();
    auto fn_bLogged = [&](const char* sz) { return std::find(a_sz.begin(), a_sz.end(), sz) != a_sz.end(); };
    EXPECT_TRUE(fn_bLogged("grChromakeyMode(1)"));
    EXPECT_TRUE(fn_bLogged("grChromakeyValue(0x00FF00FF)"));
    EXPECT_TRUE(fn_bLogged("grHints(3, 0x0)"));
    EXPECT_TRUE(fn_bLogged("grChromakeyMode(0)"));
    EXPECT_TRUE(fn_bLogged("grBufferClear(0x00000000, 0, 0xFFFF)"));
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("grGlideGetState("), 0u);
    // The key value is cached: the next frame keys on without sending it.
    swglide2::fn_vSwGlideClearCallLog();
    r.Frame(k_ulViewLast, [] {});
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("grChromakeyValue("), 0u);
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("grChromakeyMode("), 2u);

    // An inner view's depth clear goes to the nearest depth, 0.
    swglide2::fn_vSwGlideClearCallLog();
    r.Frame(k_ulViewClearDepth, nullptr);
    EXPECT_TRUE(fn_bLogged("grBufferClear(0x00FF0000, 0, 0x0)"));
}

TEST(TesselHeron, TheBoardInformationBitDrawsNothingExtra)
{
    LoadedRenderer r(k_stHeron);
    ASSERT_NE(r.m_p_stCaps, nullptr);
    // A first frame fills the state cache; the next ones send the same calls.
    r.Frame(k_ulViewLast, [] {});
    swglide2::fn_vSwGlideEnableCallLog(true);
    r.Frame(k_ulViewLast, [] {});
    const std::vector<std::string> a_szPlain = swglide2::fn_rSwGlideCallLog();
    swglide2::fn_vSwGlideClearCallLog();
    r.Frame(k_ulViewLast | k_ulViewBoardInfo, [] {});
    EXPECT_EQ(swglide2::fn_rSwGlideCallLog(), a_szPlain);
}

TEST(TesselHeron, TexturesAndHintsReachTheBoardInGlide2Terms)
{
    // A line drawn antialiased goes to grAADrawLine, around the state cache.
    LoadedRenderer r(k_stHeron);
    ASSERT_NE(r.m_p_stCaps, nullptr);
    swglide2::fn_vSwGlideEnableCallLog(true);
    r.Frame(0, [&] { r.m_st.TraceLigne(0, 0, 20, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1); });
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("grAADrawLine("), 1u);
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("guColorCombineFunction(2)"), 1u);
    EXPECT_EQ(swglide2::fn_ulSwGlideCountCalls("grGlideSetState("), 1u);
}

// -- debug overlays: drawn on their bits only ----------------------------------

TEST(GlideOverlays, StatisticsAreReadAndRestartedOnlyWhenTheViewAsks)
{
    struct Case {
        const tdstGlideLibrary* p_stLib;
        const char* szRead;
        const char* szRestart;
    };
    for (const Case& c : {Case{&k_stFalcon, "grGet(8,", "grReset(1)"},
                          Case{&k_stHeron, "grSstPerfStats()", "grSstResetPerfStats()"}}) {
        SCOPED_TRACE(c.p_stLib->szName);
        LoadedRenderer r(*c.p_stLib);
        ASSERT_NE(r.m_p_stCaps, nullptr);
        c.p_stLib->pfnEnableLog(true);
        r.Frame(k_ulViewLast, [] {});
        EXPECT_EQ(c.p_stLib->pfnCountCalls(c.szRead), 0u);
        EXPECT_EQ(c.p_stLib->pfnCountCalls(c.szRestart), 0u);
        // Bit 9 without a 2D callback: no 2D pass, no statistics.
        r.Frame(k_ulViewLast | k_ulViewPixelStats, nullptr);
        EXPECT_EQ(c.p_stLib->pfnCountCalls(c.szRead), 0u);
        r.Frame(k_ulViewLast | k_ulViewPixelStats, [] {});
        EXPECT_EQ(c.p_stLib->pfnCountCalls(c.szRead), 1u);
        EXPECT_EQ(c.p_stLib->pfnCountCalls(c.szRestart), 1u);
        c.p_stLib->pfnEnableLog(false);
    }
}

TEST(GlideOverlays, BoardInformationOnlyOnGlide3AndOnlyOnItsBit)
{
    LoadedRenderer r(k_stFalcon);
    ASSERT_NE(r.m_p_stCaps, nullptr);
    fn_vSwGlideEnableCallLog(true);
    r.Frame(k_ulViewLast, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grGetString("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grSplash("), 0u);
    r.Frame(k_ulViewLast | k_ulViewBoardInfo, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grGetString("), 4u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grSplash("), 1u);
    fn_vSwGlideEnableCallLog(false);
}

} // namespace
