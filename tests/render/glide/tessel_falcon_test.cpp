// The Glide 3 renderer on the software board, loaded as the game loads it:
// binding, device life cycle, activation, the state cache, and the frame
// routine's flags.
#include "falcon_fixture.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace {

std::vector<std::string> g_a_szCalls;

// The frame routine's own tests: the device opened without callbacks and
// frames whose scene fills the clip window with one colour.
class TesselFalcon : public FalconTest {
protected:
    void SetUp() override
    {
        FalconTest::SetUp();
        g_a_szCalls.clear();
    }

    tdst3DEngineCaps* Init()
    {
        return m_st.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }

    // Runs a frame whose scene fills the clip window with a colour.
    void Frame(tdstViewport& stView, uint32_t ulSceneColour)
    {
        m_ulSceneColour = ulSceneColour;
        m_st.Affichage3D(&stView, this, &TesselFalcon::Scene, nullptr, nullptr, nullptr, nullptr);
    }
    static void Scene(void* p_v)
    {
        grBufferClear(static_cast<TesselFalcon*>(p_v)->m_ulSceneColour, 0, 0x8000);
    }

    uint32_t m_ulSceneColour = 0;
};

TEST_F(TesselFalcon, ExportsEveryNameAndNamesGlide3AsItsPrerequisite)
{
    int lBound = 0;
#define DM_COUNT(lSlot, name, szDecorated, tdResult, params) \
    EXPECT_NE(reinterpret_cast<void*>(m_st.name), nullptr) << szDecorated; \
    lBound += m_st.name != nullptr;
    DM_RENDERER_EXPORTS(DM_COUNT)
    DM_RENDERER_EXTRA_EXPORTS(DM_COUNT)
#undef DM_COUNT
    EXPECT_EQ(lBound, k_lRendererBoundCount + 2);
    EXPECT_EQ(m_st.fn_WMDISPLAYCHANGE(0, 0), 1);
    EXPECT_EQ(m_st.fn_WMRESIZE(0, 0), 1);

    const std::string szFile = (fn_GetStagedGameDir() / "TesselFalcon.dll").string();
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSizeA(szFile.c_str(), &dwHandle);
    ASSERT_GT(dwSize, 0u);
    std::vector<char> a_cBlock(dwSize);
    ASSERT_TRUE(GetFileVersionInfoA(szFile.c_str(), 0, dwSize, a_cBlock.data()));
    void* p_vValue = nullptr;
    UINT ulLength = 0;
    ASSERT_TRUE(VerQueryValueA(a_cBlock.data(), "\\StringFileInfo\\04090000\\Comments", &p_vValue, &ulLength));
    EXPECT_STREQ(static_cast<const char*>(p_vValue), "glide3x.dll");
}

TEST_F(TesselFalcon, AdaptersAndCapabilitiesFromTheBoard)
{
    const tdstAvailableAdapters* p_st = m_st.GetAvailableAdaptersDLL();
    ASSERT_NE(p_st, nullptr);
    EXPECT_EQ(p_st->ucCount, 1);
    EXPECT_STREQ(p_st->a_szName[0], "3Dfx2 renderer (3dfx2 graphics cards)");
    EXPECT_FALSE(fn_bSwGlideWindowOpen()); // touches no device

    struct Case {
        uint32_t ulFrameBufferMB;
        uint32_t ulResolutionMask;
        uint32_t ulExpected;
    };
    const Case k_aCases[] = {
        {4, 0xFFFF, RES_512X384 | RES_640X400 | RES_640X480 | RES_800X600},
        {8, 0xFFFF, 0x3F},
        {16, 0xFFFF, 0x7F},
        // The three low modes are offered whatever the board answers.
        {2, 1u << GR_RESOLUTION_640x480, RES_512X384 | RES_640X400 | RES_640X480},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.ulFrameBufferMB);
        m_st.ShutDown3DEngine();
        tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
        b.ulFrameBufferBytes = c.ulFrameBufferMB << 20;
        b.ulResolutionMask = c.ulResolutionMask;
        fn_vSwGlideSetBoard(b);
        const tdst3DEngineCaps* p_stCaps = Init();
        ASSERT_NE(p_stCaps, nullptr);
        EXPECT_EQ(p_stCaps->ulResolutions, c.ulExpected);
        EXPECT_EQ(p_stCaps->ucFeatures, 0x3D);
        EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_640x480);
    }
    EXPECT_TRUE(s_a_szFatal.empty());
}

// Without a handler of the game's, a fatal error reaches the player and
// ends the game: its text on the error stream, exit code -100.
using TesselFalconDeathTest = TesselFalcon;
TEST_F(TesselFalconDeathTest, NoBoardEndsTheGameWithTheDeviceError)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.lBoardCount = 0;
    fn_vSwGlideSetBoard(b);
    EXPECT_EXIT(Init(), ::testing::ExitedWithCode(uint8_t(-100)),
                "Fatal error: A error occur when trying to initialize the 3Dfx graphic card.");
}

// The library on a real game window of the Win32 layer, whose procedure
// hands WM_ACTIVATE on to the library as the game's does.
class TesselFalconWindow : public TesselFalcon {
protected:
    void SetUp() override
    {
        DM_InitUser();
        TesselFalcon::SetUp();
        s_p_st = &m_st;
        s_a_stMessages.clear();
        WNDCLASSA stClass{};
        stClass.lpfnWndProc = Proc;
        stClass.lpszClassName = "DashmoorTest";
        RegisterClassA(&stClass);
        m_hWindow = CreateWindowExA(0, "DashmoorTest", "Dashmoor",
                                    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                        WS_MAXIMIZEBOX,
                                    100, 50, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWindow, nullptr);
    }
    void TearDown() override
    {
        TesselFalcon::TearDown();
        s_p_st = nullptr;
        DM_ShutdownUser();
    }
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
    {
        s_a_stMessages.push_back({m, w});
        if (m == WM_DESTROY) std::fprintf(stderr, "WM_DESTROY\n");
        if (m == WM_ACTIVATE && s_p_st && s_p_st->fn_WMACTIVATE) s_p_st->fn_WMACTIVATE(w, l);
        return DefWindowProcA(h, m, w, l);
    }
    static size_t Count(UINT ulMsg, WPARAM wParam)
    {
        return size_t(std::count_if(s_a_stMessages.begin(), s_a_stMessages.end(),
                                    [&](const auto& st) { return st.first == ulMsg && st.second == wParam; }));
    }
    // The WM_PAINT messages waiting for the window, taken out.
    size_t Paints()
    {
        size_t n = 0;
        MSG stMsg;
        while (PeekMessageA(&stMsg, m_hWindow, WM_PAINT, WM_PAINT, PM_REMOVE)) ++n;
        return n;
    }
    static inline tdstFalconExports* s_p_st = nullptr;
    static inline std::vector<std::pair<UINT, WPARAM>> s_a_stMessages;
    HWND m_hWindow = nullptr;
};

TEST_F(TesselFalconWindow, InitSizesTheWindowAndActivationMinimisesAndRestoresIt)
{
    ASSERT_NE(m_st.Init3DEngine(m_hWindow, nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    // The client area is the 640x480 the board opens at, the window at the
    // screen's corner.
    RECT stRect{};
    GetClientRect(m_hWindow, &stRect);
    EXPECT_EQ(stRect.right - stRect.left, 640);
    EXPECT_EQ(stRect.bottom - stRect.top, 480);
    GetWindowRect(m_hWindow, &stRect);
    EXPECT_EQ(stRect.left, 0);
    EXPECT_EQ(stRect.top, 0);

    // Deactivated: the board goes, the window is minimised and the desktop
    // repaints. The activation the minimising causes changes nothing.
    Paints();
    fn_vSwGlideEnableCallLog(true);
    m_st.fn_WMACTIVATE(WA_INACTIVE, 0);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_MINIMIZE), 1u);
    EXPECT_TRUE(IsIconic(m_hWindow));
    EXPECT_EQ(Paints(), 1u);

    // Activated while minimised: nothing yet. Then restored: the window
    // first, then the board, opened once.
    m_st.fn_WMACTIVATE(MAKEWPARAM(WA_ACTIVE, 1), 0);
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_RESTORE), 0u);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    m_st.fn_WMACTIVATE(WA_ACTIVE, 0);
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_RESTORE), 1u);
    EXPECT_FALSE(IsIconic(m_hWindow));
    EXPECT_TRUE(fn_bSwGlideWindowOpen());
    EXPECT_EQ(fn_ulSwGlideCountCalls("grSstWinOpen("), 1u);

    // Open already: an activation sends nothing.
    m_st.fn_WMACTIVATE(WA_ACTIVE, 0);
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_RESTORE), 1u);
    EXPECT_EQ(Count(WM_SYSCOMMAND, SC_MINIMIZE), 1u);
}

// A fatal error reaches the player in a box on the game window, destroys
// the window (the game's loop ends on it) and ends the game with -100.
using TesselFalconWindowDeathTest = TesselFalconWindow;
TEST_F(TesselFalconWindowDeathTest, FatalErrorShowsItsBoxAndDestroysTheGameWindow)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.lBoardCount = 0;
    fn_vSwGlideSetBoard(b);
    w32::fn_vSetMessageBoxHook([this](const w32::tdstMessageBox& st) {
        std::fprintf(stderr, "box [%s] [%s] owner %d type %u\n", st.szCaption.c_str(), st.szText.c_str(),
                     st.hOwner == m_hWindow ? 1 : 0, unsigned(st.ulType));
        return IDOK;
    });
    EXPECT_EXIT(m_st.Init3DEngine(m_hWindow, nullptr, nullptr, nullptr, nullptr, 0),
                ::testing::ExitedWithCode(uint8_t(-100)),
                "box \\[Fatal error\\] \\[A error occur when trying to initialize the 3Dfx graphic card\\.\\] "
                "owner 1 type 16\n.*WM_DESTROY");
    w32::fn_vSetMessageBoxHook(nullptr);
}

TEST_F(TesselFalcon, StateCacheSendsNothingForAnUnchangedValue)
{
    ASSERT_NE(Init(), nullptr);
    tdstViewport stView = FullView(k_ulViewLast);
    fn_vSwGlideEnableCallLog(true);
    Frame(stView, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaCombine("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexCombine("), 1u);
    fn_vSwGlideClearCallLog();
    Frame(stView, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaCombine("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaBlendFunction("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthMask("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grTexCombine("), 0u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grBufferSwap("), 1u);

    // A restore around the cache (reactivation) makes it send again.
    m_st.fn_WMACTIVATE(0, 0);
    m_st.fn_WMACTIVATE(1, 0);
    fn_vSwGlideClearCallLog();
    Frame(stView, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grAlphaCombine("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDepthBufferFunction("), 1u);

    // Fog through the cache too.
    fn_vSwGlideClearCallLog();
    m_st.fn_vEnableFog(1);
    m_st.fn_vEnableFog(1);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogMode("), 1u);
}

TEST_F(TesselFalcon, FrameRunsTheCallbacksInOrderAndNotWhileReleased)
{
    ASSERT_NE(Init(), nullptr);
    struct Ctx {
        std::vector<std::string> a_sz;
    } stCtx;
    static Ctx* s_p_stCtx;
    s_p_stCtx = &stCtx;
    tdstViewport stView = FullView(k_ulViewLast);
    m_st.Affichage3D(
        &stView, &stCtx, [](void* p) { static_cast<Ctx*>(p)->a_sz.emplace_back("scene"); },
        [](void* p) { static_cast<Ctx*>(p)->a_sz.emplace_back("background"); },
        [](void* p) { static_cast<Ctx*>(p)->a_sz.emplace_back("objects"); },
        [](void* p) { static_cast<Ctx*>(p)->a_sz.emplace_back("overlay"); },
        [] { s_p_stCtx->a_sz.emplace_back("2d"); });
    EXPECT_EQ(stCtx.a_sz, (std::vector<std::string>{"background", "scene", "objects", "2d", "overlay"}));

    m_st.fn_WMACTIVATE(0, 0);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    stCtx.a_sz.clear();
    m_st.Affichage3D(&stView, &stCtx, [](void* p) { static_cast<Ctx*>(p)->a_sz.emplace_back("scene"); }, nullptr,
                     nullptr, nullptr, nullptr);
    EXPECT_TRUE(stCtx.a_sz.empty());
}

TEST_F(TesselFalcon, LastViewSwapsAndClearsAsItsFlagsSay)
{
    ASSERT_NE(Init(), nullptr);
    fn_vSwGlideEnableCallLog(true);
    // 0x0002: swap at once, then a depth-only clear keeps the colour.
    tdstViewport stView = FullView(k_ulViewLast);
    Frame(stView, 0xFF0000);
    Frame(stView, 0x00FF00);
    EXPECT_EQ(fn_ulSwGlideLastSwapInterval(), 0u);
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_FRONTBUFFER, 10, 10), fn_uwRgb565(0, 255, 0));
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 10, 10), fn_uwRgb565(0, 255, 0));
    EXPECT_EQ(fn_uwSwGlideDepth(10, 10), 0xFFFF);

    // 0x0007: swap on the retrace and clear everything to black and far.
    stView.ulFlags = k_ulViewLast | k_ulViewSwapInterval | k_ulViewClearColour;
    Frame(stView, 0x0000FF);
    EXPECT_EQ(fn_ulSwGlideLastSwapInterval(), 1u);
    EXPECT_EQ(fn_rSwGlidePresentedFrame().a_uwPixels[10 * 640 + 10], fn_uwRgb565(0, 0, 255));
    const tdstSwGlideFrame stBack = fn_stSwGlideReadBuffer(GR_BUFFER_BACKBUFFER);
    EXPECT_EQ(std::count(stBack.a_uwPixels.begin(), stBack.a_uwPixels.end(), 0), 640 * 480);
    EXPECT_EQ(fn_uwSwGlideDepth(639, 479), 0xFFFF);

    // A last view with no callbacks only swaps and clears.
    fn_vSwGlideClearCallLog();
    m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grBufferSwap("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grBufferClear("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDraw"), 0u);
}

TEST_F(TesselFalcon, InnerViewDepthClearsStayInsideItsWindow)
{
    ASSERT_NE(Init(), nullptr);
    tdstViewport stLast = FullView(k_ulViewLast);
    Frame(stLast, 0x123456);
    const uint16_t uwBefore = fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 20, 20);

    // Bit 4 alone: nothing drawn later in the window can pass the depth test.
    fn_vSwGlideEnableCallLog(true);
    tdstViewport stInner = FullView(k_ulViewClearDepth);
    stInner.lLeft = 10, stInner.lTop = 10, stInner.lRight = 100, stInner.lBottom = 50;
    m_st.Affichage3D(&stInner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grBufferClear(0x00FF0000, 0, 0x0)"), 1u);
    EXPECT_EQ(fn_uwSwGlideDepth(20, 20), 0);
    EXPECT_EQ(fn_uwSwGlideDepth(5, 5), 0xFFFF);
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 20, 20), uwBefore);

    // Bits 4 and 3: far, then the mask quad sets the depth at 1/w = 1.
    fn_vSwGlideClearCallLog();
    stInner.ulFlags = k_ulViewClearDepth | k_ulViewMaskQuad;
    m_st.Affichage3D(&stInner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grBufferClear(0x00FF0000, 0, 0xFFFF)"), 1u);
    EXPECT_EQ(fn_uwSwGlideDepth(20, 20), fn_uwSwGlideEncodeW(1.0));
    EXPECT_EQ(fn_uwSwGlideDepth(5, 5), 0xFFFF);
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 20, 20), uwBefore);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grDrawTriangle("), 2u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grChromaRangeExt(0x00FF00FF, 0x00FF00FF, 0)"), 1u);
}

// The view rectangle is inclusive: a view fills its last column and row,
// and split views meet without a gap or an overlap.
TEST_F(TesselFalcon, ViewsFillTheirLastColumnAndRow)
{
    ASSERT_NE(Init(), nullptr);
    struct Case {
        int32_t lTop, lBottom;
        uint32_t ulColour;
    };
    const Case k_aCases[] = {{0, 479, 0xFF0000}, {0, 239, 0x00FF00}, {240, 479, 0x0000FF}};
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.lTop);
        tdstViewport stView = FullView(0);
        stView.lTop = c.lTop, stView.lBottom = c.lBottom;
        Frame(stView, c.ulColour);
        const uint16_t uw = fn_uwRgb565(int(c.ulColour >> 16), int((c.ulColour >> 8) & 0xFF), int(c.ulColour & 0xFF));
        EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 639, c.lTop), uw);
        EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 639, c.lBottom), uw);
        EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 0, c.lBottom), uw);
    }
    // The top view's colour ends at row 239; the bottom's starts at 240.
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 320, 239), fn_uwRgb565(0, 255, 0));
    EXPECT_EQ(fn_uwSwGlidePixel(GR_BUFFER_BACKBUFFER, 320, 240), fn_uwRgb565(0, 0, 255));
}

TEST_F(TesselFalcon, LetterboxCutsTheViewAndOwesFourCompleteClears)
{
    ASSERT_NE(Init(), nullptr);
    fn_vSwGlideEnableCallLog(true);
    tdstViewport stView = FullView(k_ulViewLast | k_ulViewLetterbox);
    Frame(stView, 0);
    // The view is inclusive: its window ends past column 639 and row 479.
    // The state changes at the end: the view and the switching frame's
    // complete clear both cover the whole screen.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grClipWindow(0, 0, 640, 480)"), 2u);
    fn_vSwGlideClearCallLog();
    for (int i = 0; i < 4; ++i) Frame(stView, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grClipWindow(0, 59, 640, 420)"), 4u);
    // The switching frame and the next three clear the whole screen.
    EXPECT_EQ(fn_ulSwGlideCountCalls("grClipWindow(0, 0, 640, 480)"), 3u);
    fn_vSwGlideClearCallLog();
    Frame(stView, 0);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grClipWindow(0, 0, 640, 480)"), 0u);

    // An inner view lands inside the band: offset 60 plus the band's scale.
    fn_vSwGlideClearCallLog();
    tdstViewport stInner = FullView(0);
    m_st.Affichage3D(&stInner, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grClipWindow(0, 60, 640, 420)"), 1u);
}

TEST_F(TesselFalcon, BoardWithoutChromaRangeKeysThroughThePlainKey)
{
    tdstSwGlideBoard b = fn_stSwGlideDefaultBoard();
    b.bChromaRange = false;
    fn_vSwGlideSetBoard(b);
    ASSERT_NE(Init(), nullptr);
    fn_vSwGlideEnableCallLog(true);
    tdstViewport stView = FullView(k_ulViewClearDepth | k_ulViewMaskQuad);
    m_st.Affichage3D(&stView, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grChromakeyMode(1)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grChromakeyValue(0x00FF00FF)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grChromakeyMode(0)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grChromaRange"), 0u);
}

TEST_F(TesselFalcon, ModesAndActivationCloseAndReopen)
{
    EXPECT_EQ(m_st.fn_WMACTIVATE(0, 0), 1); // before Init3DEngine: nothing to wait on
    ASSERT_NE(Init(), nullptr);
    const tdstFogColor stFog = {128, 128, 160};
    m_st.fn_vSetFogSettings(280, 1000, &stFog);
    m_st.fn_vEnableFog(1);

    // A size the table does not know opens 640x480 and says so.
    tdstViewport stView = FullView(k_ulViewLast);
    stView.lWidth = 1234, stView.lHeight = 5;
    EXPECT_EQ(m_st.Start3DEngine(&stView), 1);
    EXPECT_EQ(stView.lWidth, 640);
    EXPECT_EQ(stView.lBottom, 479);

    stView.lWidth = 800, stView.lHeight = 600;
    EXPECT_EQ(m_st.Start3DEngine(&stView), 1);
    EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_800x600);
    EXPECT_EQ(stView.lRight, 799);
    EXPECT_EQ(stView.lClipBottom, 599);

    fn_vSwGlideEnableCallLog(true);
    m_st.fn_WMACTIVATE(0, 0);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    m_st.fn_vEnableFog(0); // lost while released
    m_st.fn_WMACTIVATE(0, 0);
    m_st.fn_WMACTIVATE(1 | (1 << 16), 0); // minimised: stays released
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    m_st.fn_WMACTIVATE(1, 0);
    ASSERT_TRUE(fn_bSwGlideWindowOpen());
    EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_800x600);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grSstWinOpen("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grGlideSetState("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogMode(0x2)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogTable("), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogColorValue(0x008080A0)"), 1u);
    m_st.fn_WMACTIVATE(1, 0); // already open: nothing
    EXPECT_EQ(fn_ulSwGlideCountCalls("grSstWinOpen("), 1u);

    // 640x480 without a close keeps the 800x600 window.
    stView.lWidth = 640, stView.lHeight = 480;
    m_st.Start3DEngine(&stView);
    EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_800x600);

    // Close goes back to 640x480 for good: a reactivation reopens there.
    stView.lWidth = 800, stView.lHeight = 600;
    m_st.Start3DEngine(&stView);
    EXPECT_EQ(m_st.Close3DEngine(), 1);
    EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_640x480);
    m_st.fn_WMACTIVATE(0, 0);
    m_st.fn_WMACTIVATE(1, 0);
    EXPECT_EQ(fn_lSwGlideResolution(), GR_RESOLUTION_640x480);

    EXPECT_EQ(m_st.ShutDown3DEngine(), 1);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
    EXPECT_TRUE(s_a_szFatal.empty());
}

// A mode change or the return to 640x480 opens a new board window: the
// fog the game set before comes back with it, on or off as it was, so fog
// switched on later finds its table and colour.
TEST_F(TesselFalcon, FogSurvivesEveryReopenOfTheBoard)
{
    struct Case {
        const char* szName;
        bool bReturnTo640;
        int32_t lOn;
    };
    const Case k_aCases[] = {
        {"mode change, fog on", false, 1},
        {"mode change, fog off", false, 0},
        {"back to 640x480, fog on", true, 1},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        m_st.ShutDown3DEngine();
        ASSERT_NE(Init(), nullptr);
        tdstViewport stView = FullView(k_ulViewLast);
        stView.lWidth = 800, stView.lHeight = 600;
        if (c.bReturnTo640) m_st.Start3DEngine(&stView);
        const tdstFogColor stFog = {128, 128, 160};
        m_st.fn_vSetFogSettings(280, 1000, &stFog);
        m_st.fn_vEnableFog(c.lOn);
        fn_vSwGlideEnableCallLog(true);
        fn_vSwGlideClearCallLog();
        if (c.bReturnTo640) m_st.Close3DEngine();
        else m_st.Start3DEngine(&stView);
        // What was sent after the window opened.
        const std::vector<std::string>& a_sz = fn_rSwGlideCallLog();
        const auto itOpen = std::find_if(a_sz.begin(), a_sz.end(),
                                         [](const std::string& sz) { return sz.starts_with("grSstWinOpen("); });
        ASSERT_NE(itOpen, a_sz.end());
        const std::vector<std::string> a_szAfter(itOpen, a_sz.end());
        auto Count = [&](const std::string& szPrefix) {
            return std::count_if(a_szAfter.begin(), a_szAfter.end(),
                                 [&](const std::string& sz) { return sz.starts_with(szPrefix); });
        };
        EXPECT_EQ(Count(c.lOn ? "grFogMode(0x2)" : "grFogMode(0x0)"), 1);
        EXPECT_EQ(Count("grFogTable("), 1);
        EXPECT_EQ(Count("grFogColorValue(0x008080A0)"), 1);
    }
    EXPECT_TRUE(s_a_szFatal.empty());
}

// A deactivation on the window thread during a frame waits for the frame's
// end. Proven without timing: the window thread is stopped twice inside the
// frame. A thread that merely paused on entering a free lock goes on after
// the first resume and closes the board (or ends) before it stops again;
// one blocked on the frame's lock stays where it is.
TEST_F(TesselFalcon, ActivationWaitsForTheFrameAndCallbacksMayRelock)
{
    ASSERT_NE(Init(), nullptr);
    static tdstFalconExports* s_p_st;
    static std::atomic<bool> s_bStarted;
    static HANDLE s_hThread;
    static bool s_bOpenInside, s_bWaitingInside;
    s_p_st = &m_st;
    s_bStarted = false;
    s_bOpenInside = s_bWaitingInside = true;
    struct Window {
        static DWORD WINAPI Thread(LPVOID)
        {
            s_bStarted = true;
            s_p_st->fn_WMACTIVATE(WA_INACTIVE, 0);
            return 0;
        }
    };
    tdstViewport stView = FullView(k_ulViewLast);
    m_st.Affichage3D(&stView, nullptr, [](void*) {
        // The fog entries take the lock again on this thread.
        s_p_st->fn_vEnableFog(1);
        s_hThread = CreateThread(nullptr, 0, &Window::Thread, nullptr, 0, nullptr);
        while (!s_bStarted) std::this_thread::yield();
        for (int i = 0; i < 2; ++i) {
            SuspendThread(s_hThread); // returns once the thread is stopped in the layer, or ended
            s_bOpenInside = s_bOpenInside && fn_bSwGlideWindowOpen();
            s_bWaitingInside = s_bWaitingInside && WaitForSingleObject(s_hThread, 0) == WAIT_TIMEOUT;
            ResumeThread(s_hThread);
        }
    }, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s_hThread, nullptr);
    EXPECT_EQ(WaitForSingleObject(s_hThread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(s_hThread);
    EXPECT_TRUE(s_bOpenInside);
    EXPECT_TRUE(s_bWaitingInside);
    EXPECT_FALSE(fn_bSwGlideWindowOpen());
}

TEST_F(TesselFalcon, FogSettingsBuildTheTableAndColour)
{
    ASSERT_NE(Init(), nullptr);
    fn_vSwGlideEnableCallLog(true);
    const tdstFogColor stFog = {128, 128, 160};
    m_st.fn_vSetFogSettings(280, 1000, &stFog);
    EXPECT_EQ(fn_ulSwGlideCountCalls("guFogGenerateLinear(5.6, 20)"), 1u);
    EXPECT_EQ(fn_ulSwGlideCountCalls("grFogColorValue(0x008080A0)"), 1u);
}

// The pyramid follows the last view's focal lengths and the mode's full
// width and height: its planes pass through the eye and the points that
// project one whole screen beyond the centre, so for an unrotated camera
// the top normal is (0, 1, -H / fy) and the side one (1, 0, -W / fx),
// normalised to 65536. The focal lengths are measured through the
// projection of the same view.
TEST_F(TesselFalcon, ProjectionUsesTheLastViewAndThePyramidWaitsForOne)
{
    ASSERT_NE(Init(), nullptr);
    tdstViewPyramid stPyramid{};
    stPyramid.a_stNormal[0] = {1, 2, 3};
    const tdstCameraFrame stCamera{{0, 0, 0}, k_stIdentityMatrix};
    m_st.fn_vCalculNormalesPyramideVisionDll(&stCamera, &stPyramid);
    EXPECT_EQ(stPyramid.a_stNormal[0], (tdstVector3D{1, 2, 3}));

    // Projects camera-space points (16.16) with the last view.
    auto Project = [&](const std::vector<tdstVertex3D>& a_st) {
        tdstProjectionParams stParams{};
        stParams.lCount = int32_t(a_st.size());
        stParams.p_stVertices = a_st.data();
        stParams.stRowX = {65536, 0, 0};
        stParams.stRowY = {0, 65536, 0};
        stParams.stRowZ = {0, 0, 65536};
        stParams.lFlags = 7;
        m_st.ComputeProjections(stParams);
    };
    struct Case {
        const char* szName;
        int32_t lFieldOfView, lBottom;
        double dCentreY;
    };
    const Case k_aCases[] = {
        {"full screen", 110000, 479, 240.0},
        {"narrower field", 60000, 479, 240.0},
        {"top half", 110000, 239, 120.0},
    };
    std::vector<tdstVector3D> a_stTops;
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        tdstViewport stView = FullView(0);
        stView.lFieldOfView = c.lFieldOfView;
        stView.lBottom = c.lBottom;
        Frame(stView, 0);
        // One unit ahead, 1000 units across and up.
        Project({{0, 0, 10 * 65536}, {1000 * 65536, 1000 * 65536, 65536}});
        EXPECT_EQ(m_st.GetBufferZ3D()[0], 10 * 65536);
        EXPECT_EQ(m_st.GetBufferX2D()[0], 320.0f);
        EXPECT_EQ(m_st.GetBufferY2D()[0], float(c.dCentreY));
        const double fx = (320.0 - m_st.GetBufferX2D()[1]) / 1000.0;
        const double fy = (c.dCentreY - m_st.GetBufferY2D()[1]) / 1000.0;
        ASSERT_GT(fx, 1.0);
        ASSERT_GT(fy, 1.0);

        m_st.fn_vCalculNormalesPyramideVisionDll(&stCamera, &stPyramid);
        const double ry = 480.0 / fy, rx = 640.0 / fx;
        const double ly = 65536.0 / std::sqrt(1.0 + ry * ry), lx = 65536.0 / std::sqrt(1.0 + rx * rx);
        const double a_dExpected[4][3] = {{0, ly, -ry * ly}, {lx, 0, -rx * lx}, {0, -ly, -ry * ly}, {-lx, 0, -rx * lx}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(stPyramid.a_stNormal[i][k], a_dExpected[i][k], 8.0) << "normal " << i << ", axis " << k;
        a_stTops.push_back(stPyramid.a_stNormal[0]);
    }
    // Each view gave its own pyramid.
    EXPECT_NE(a_stTops[0], a_stTops[1]);
    EXPECT_NE(a_stTops[0], a_stTops[2]);
}

} // namespace
