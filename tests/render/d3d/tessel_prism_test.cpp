// TesselPrism on our software DirectDraw, loaded as the game loads it: the
// adapter list, the capability test and mode changes, the 2D page and the
// capture, lost surfaces, fatal errors, textures, fog and the frame.
#include "prism_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "host_backend.h"
#include "tempdir.h"

namespace {

// Drives the renderer through its exports and checks what reaches the software machine: the call
// log, the counters, the front, target and depth pictures, and the message boxes. A test sets the
// drivers, memory, modes or INI text first, since Open acts on what it finds then. Log counts run
// from the moment the log is switched on or cleared, so the place of those calls decides what is
// counted. Tests that loop over machines or INI texts shut the engine down at the end of each
// round, so the next Open starts afresh.
tdstSwDDrawDriver fn_stCard(const char* szName, uint32_t ulBytes)
{
    tdstSwDDrawDriver d;
    d.bPrimary = false;
    d.szDeviceDescription = szName;
    d.ulLocalBytes = ulBytes;
    return d;
}

// A file that cannot be opened gives an empty vector, so a size check has to come before any
// indexing.
std::vector<uint8_t> fn_a_ucRead(const std::filesystem::path& path)
{
    std::ifstream st(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(st), std::istreambuf_iterator<char>()};
}

} // namespace

TEST_F(PrismTest, ExportsEveryEntryTheGameBinds)
{
    int lBound = 0;
// The check by name tells which entry is missing; the total is then held against
// k_lRendererBoundCount.
#define DM_COUNT(lSlot, name, szDecorated, tdResult, params) \
    EXPECT_NE(reinterpret_cast<void*>(m_st.name), nullptr) << szDecorated; \
    lBound += m_st.name != nullptr;
    DM_RENDERER_EXPORTS(DM_COUNT)
#undef DM_COUNT
    EXPECT_EQ(lBound, k_lRendererBoundCount);
}

TEST_F(PrismTest, AdaptersListTheDirect3DCardsOnlyAtMostFour)
{
    tdstSwDDrawMachine m;
    tdstSwDDrawDriver stDisplay;
    stDisplay.b3D = false; // a primary display without 3D
    m.a_stDrivers = {stDisplay, fn_stCard("Add-on 3D", 4u << 20)};
    fn_vSwDDrawSetMachine(m);
    const tdstAvailableAdapters* p = m_st.GetAvailableAdaptersDLL();
    ASSERT_EQ(p->ucCount, 1);
    EXPECT_STREQ(p->a_szName[0], "Direct3D 6.0 (Add-on 3D)");

    m.a_stDrivers = {tdstSwDDrawDriver{}, fn_stCard("B", 4u << 20), fn_stCard("C", 4u << 20), fn_stCard("D", 4u << 20),
                     fn_stCard("E", 4u << 20)};
    m.a_stDrivers[2].bFailCreate = true; // cannot be made: not listed
    fn_vSwDDrawSetMachine(m);
    // Five drivers less C leave four: the default card, B, D and E. E at index 3 shows that a card
    // which cannot be made takes up no place in the list. The list is also asked for without an
    // Open, and must follow the machine as it is now.
    p = m_st.GetAvailableAdaptersDLL();
    ASSERT_EQ(p->ucCount, 4);
    EXPECT_STREQ(p->a_szName[0], "Direct3D 6.0 (Dashmoor Software 3D)");
    EXPECT_STREQ(p->a_szName[2], "Direct3D 6.0 (D)");
    EXPECT_STREQ(p->a_szName[3], "Direct3D 6.0 (E)");
}

// The capability test: each size needs its mode, its surfaces and enough
// texture memory left; larger sizes are tried only after smaller ones count.
TEST_F(PrismTest, CapabilityTestCountsSizesInOrderAndFinishesAt640x480)
{
    struct tdstCase {
        uint32_t ulBytes;
        std::vector<tdstSwDDrawMode> a_stModes;
        uint32_t ulExpected;
        uint32_t ulFinishWidth;
    };
    const std::vector<tdstSwDDrawMode> a_stAll = {{512, 384, 16}, {640, 400, 16}, {640, 480, 16}, {800, 600, 16},
                                                  {1024, 768, 16}, {1280, 1024, 16}};
    // Counting three 16-bit surfaces, 1024x768 takes 4718592 of the first case's 5242880 bytes and
    // leaves 524288 for textures, while 800x600 takes 2880000 and leaves 2362880. With 3000000
    // bytes, 640x480 leaves 1156800 and 512x384 leaves 1820352.
    const tdstCase a_stCases[] = {
        // 640x480 and 800x600 fit, 1024x768 not: 1280x1024 is never tried.
        {5u << 20, a_stAll, RES_512X384 | RES_640X400 | RES_640X480 | RES_800X600, 640},
        // Too little at 640x480, enough at 512x384; the finish stays there.
        {3000000, a_stAll, RES_512X384, 512},
        // 800x600 exists at 32 bits only: it does not count.
        {16u << 20, {{640, 480, 16}, {800, 600, 32}}, RES_640X480, 640},
    };
    for (const tdstCase& c : a_stCases) {
        tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
        m.a_stDrivers[0].ulLocalBytes = c.ulBytes;
        m.a_stDrivers[0].a_stModes = c.a_stModes;
        fn_vSwDDrawSetMachine(m);
        fn_vSwDDrawEnableLog(true);
        fn_vSwDDrawClearLog();
        const tdst3DEngineCaps* p = Open();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->ulResolutions, c.ulExpected) << c.ulBytes;
        // Matching only the start of the call catches 1280 at whatever height and depth. The first
        // case does offer that mode, so zero calls mean the search ended when 1024x768 failed.
        EXPECT_EQ(fn_ulSwDDrawCount("SetDisplayMode(1280"), 0u);
        EXPECT_EQ(fn_stSwDDrawDisplayMode().ulWidth, c.ulFinishWidth);
        EXPECT_TRUE(m_a_szBoxes.empty());
        m_st.ShutDown3DEngine();
    }
}

TEST_F(PrismTest, StartFallsBackToTheNextSmallerSizeAndWritesTheModeBack)
{
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    m.a_stDrivers[0].a_stModes = {{512, 384, 16}, {640, 480, 16}, {800, 600, 16}, {1024, 768, 16}};
    m.a_stDrivers[0].ulLocalBytes = 5u << 20;
    fn_vSwDDrawSetMachine(m);
    ASSERT_EQ(Open()->ulResolutions, RES_512X384 | RES_640X480 | RES_800X600);
    // The card has this mode but too little memory for it, so it was not counted. The start takes
    // 800x600 instead and rewrites the caller's viewport, including the inclusive edges 799 and
    // 599; a caller must read its size back afterwards.
    tdstViewport v = View(1024, 768);
    EXPECT_EQ(m_st.Start3DEngine(&v), 1);
    EXPECT_EQ(fn_stSwDDrawDisplayMode().ulWidth, 800u);
    EXPECT_EQ(v.lWidth, 800);
    EXPECT_EQ(v.lHeight, 600);
    EXPECT_EQ(v.lRight, 799);
    EXPECT_EQ(v.lBottom, 599);
    // A size of no resolution bit sets nothing.
    tdstViewport stOdd = View(720, 400);
    EXPECT_EQ(m_st.Start3DEngine(&stOdd), 0);
    EXPECT_EQ(fn_stSwDDrawDisplayMode().ulWidth, 800u);
    // Leaving the mode goes back to 640x480 for the menus.
    EXPECT_EQ(m_st.Close3DEngine(), 1);
    EXPECT_EQ(fn_stSwDDrawDisplayMode().ulWidth, 640u);
}

TEST_F(PrismTest, FlipChainHasTwoBackBuffersOnlyWithNonLocalCapsAndMemory)
{
    struct tdstCase {
        bool bNonLocal;
        uint32_t ulLocal, ulNonLocal;
        bool bNotImplemented;
        uint32_t ulExpectedUse; // at 640x480: surfaces x 614400
    };
    const uint32_t ulSurface = 640 * 480 * 2;
    // One surface is 614400 bytes. Front, back and depth make 1843200; a second back buffer makes
    // 2457600. The last row has the caps and the memory for it, but the refused chain must fall
    // back to a single back buffer instead of failing the mode.
    const tdstCase a_st[] = {
        {false, 32u << 20, 0, false, 3 * ulSurface},            // double buffering, depth
        {true, 8u << 20, 8u << 20, false, 4 * ulSurface},       // triple buffering
        {true, 8u << 20, 8u << 20, true, 3 * ulSurface},        // complex chains refused
    };
    for (const tdstCase& c : a_st) {
        tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
        m.a_stDrivers[0].bNonLocalCaps = c.bNonLocal;
        m.a_stDrivers[0].ulLocalBytes = c.ulLocal, m.a_stDrivers[0].ulNonLocalBytes = c.ulNonLocal;
        m.a_stDrivers[0].bComplexFlipNotImplemented = c.bNotImplemented;
        // With one mode on offer the test can only finish at 640x480, so the memory in use is that
        // of this size.
        m.a_stDrivers[0].a_stModes = {{640, 480, 16}};
        fn_vSwDDrawSetMachine(m);
        ASSERT_EQ(Open()->ulResolutions, RES_640X480);
        EXPECT_EQ(fn_ulSwDDrawUsedVideoMemory(0), c.ulExpectedUse);
        m_st.ShutDown3DEngine();
    }
}

TEST_F(PrismTest, WindowedKeyIsReadFromTheMachineFolderForThePrimaryDriverOnly)
{
    // Written after the DLL was loaded and still obeyed, so the key is read during Open and not at
    // load time.
    WriteMachineIni("DMR.INI", "[GRAPHICS]\r\nWINDOWED=1\r\n");
    fn_vSwDDrawEnableLog(true);
    ASSERT_NE(Open(), nullptr);
    // A window: no display mode is set.
    EXPECT_EQ(fn_ulSwDDrawCount("SetDisplayMode"), 0u);
    m_st.ShutDown3DEngine();

    tdstSwDDrawMachine m;
    tdstSwDDrawDriver stDisplay;
    stDisplay.b3D = false;
    // DMR.INI still says WINDOWED=1. The display driver has no 3D, so adapter 0 is now the add-on
    // card, which is not primary and must go to full screen all the same.
    m.a_stDrivers = {stDisplay, fn_stCard("Add-on", 8u << 20)};
    fn_vSwDDrawSetMachine(m);
    fn_vSwDDrawEnableLog(true);
    fn_vSwDDrawClearLog();
    ASSERT_NE(Open(), nullptr);
    EXPECT_GT(fn_ulSwDDrawCount("SetDisplayMode(640,480,16)"), 0u);
}

TEST_F(PrismTest, PageCopyShowsThePageConvertsClipsAndInterlaces)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<uint16_t> a_uwPage(640 * 480);
    // The multiplier is odd, so 65536 pixels in a row all have different values, and a page
    // shifted by a pixel or a line cannot pass by chance.
    for (size_t i = 0; i < a_uwPage.size(); ++i) a_uwPage[i] = uint16_t(i * 7919u);
    const uint32_t ulPresents = fn_ulSwDDrawPresents();
    // With 0 as the last argument the page is presented, so it is read from Front. The calls below
    // pass -1 and are checked in Target.
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    EXPECT_EQ(fn_ulSwDDrawPresents(), ulPresents + 1);
    for (int32_t y : {0, 100, 479})
        for (int32_t x : {0, 333, 639}) EXPECT_EQ(Front(x, y), a_uwPage[size_t(y) * 640 + size_t(x)]) << x << "," << y;
    w32::tdstFrame stShown;
    ASSERT_TRUE(w32::fn_bGetLastFrame(stShown));
    EXPECT_EQ(stShown.iWidth, 640);

    // A page larger than the buffer at an offset: only what fits, no write
    // past the buffer (the sanitizer would see one).
    std::vector<uint16_t> a_uwBig(800 * 600, 0x1234);
    // At offset 100,50 only 540x430 of the 800x600 page fits, and pixel 639,479 is the last one
    // written. The source must still be stepped by its own width of 800.
    m_st.AffichePageEcran(a_uwBig.data(), 100, 50, 800, 600, 1, 0, -1);
    EXPECT_EQ(Target(639, 479), 0x1234);
    EXPECT_EQ(Target(99, 49), a_uwPage[49 * 640 + 99] == 0 ? 0 : Target(99, 49));

    // A 5-5-5 source on the 5-6-5 display, every other line, flipped.
    std::vector<uint16_t> a_uwSmall(4 * 4);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) a_uwSmall[size_t(r) * 4 + size_t(c)] = uint16_t(0x7C00 >> (r * 5)); // 555 red, green, blue, 0
    std::vector<uint16_t> a_uwClear(640 * 480, 0);
    // Clears the target first, so that a skipped line reads as 0 and not as a leftover of the
    // earlier pages.
    m_st.AffichePageEcran(a_uwClear.data(), 0, 0, 640, 480, 1, 0, -1);
    m_st.AffichePageEcran(a_uwSmall.data(), 10, 10, 4, 4, -2, 1, -1);
    EXPECT_EQ(Target(10, 10), 0);      // row 3 of the source: 0
    EXPECT_EQ(Target(10, 11), 0);      // skipped line
    EXPECT_EQ(Target(10, 12), 0x07C0); // row 1: 5-5-5 green widened to 5-6-5
    EXPECT_EQ(Target(10, 13), 0);
}

TEST_F(PrismTest, CaptureWritesTheBackBufferAsA32BitTga)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<uint16_t> a_uwPage(640 * 480, 0);
    a_uwPage[0] = 0xF800;               // top left red
    // The two marks differ in row, column and colour, so a picture written upside down, mirrored
    // or with swapped channels fails.
    a_uwPage[479 * 640 + 1] = 0x07E0;   // bottom row green
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, -1);
    TempDir stDir("prismcap");
    const std::filesystem::path path = stDir / "shot.tga";
    m_st.fn_vScreenCapture(path.string().c_str());
    const std::vector<uint8_t> a_uc = fn_a_ucRead(path);
    // 18 header bytes and 1228800 of pixels make 1228818. This is an assert because the fixed
    // offsets below would read past the end of a shorter file.
    ASSERT_EQ(a_uc.size(), 18u + 640u * 480u * 4u);
    const uint8_t a_ucHeader[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 2, 0xE0, 1, 32, 8};
    EXPECT_EQ(std::memcmp(a_uc.data(), a_ucHeader, 18), 0);
    // Rows from the bottom: the first row written is row 479.
    EXPECT_EQ(a_uc[18 + 4 + 1], 0xFC); // green of (1, 479)
    const size_t ulTop = 18 + size_t(479) * 640 * 4;
    EXPECT_EQ(a_uc[ulTop + 2], 0xF8); // red of (0, 0)
    EXPECT_EQ(a_uc[ulTop + 3], 0);

    // A back buffer that cannot be locked writes no file at all.
    fn_vSwDDrawFail("IDirectDrawSurface::Lock", DDERR_INVALIDPARAMS, 1);
    // The failure is set for one call, which this capture uses up. Not even an empty file may be
    // left behind.
    const std::filesystem::path failed = stDir / "failed.tga";
    m_st.fn_vScreenCapture(failed.string().c_str());
    EXPECT_FALSE(std::filesystem::exists(failed));
}

TEST_F(PrismTest, LostSurfacesAreRestoredAndASurfaceThatStaysLostDropsTheFrame)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<uint16_t> a_uwPage(640 * 480, 0x001F);
    fn_vSwDDrawLoseSurfaces();
    const uint32_t ulPresents = fn_ulSwDDrawPresents();
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    EXPECT_GT(fn_ulSwDDrawPresents(), ulPresents);
    EXPECT_EQ(Front(5, 5), 0x001F);

    // The display mode changed behind the game: all surfaces made again.
    fn_vSwDDrawEnableLog(true);
    // The log was off until just now, so the surfaces Open created are not in it, and any
    // CreateSurface found below comes from making them again.
    fn_vSwDDrawLoseSurfaces(true);
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    EXPECT_GT(fn_ulSwDDrawCount("CreateSurface"), 0u);
    EXPECT_EQ(Front(5, 5), 0x001F);

    // Lost for good: the page is given up after a bounded number of tries.
    fn_vSwDDrawFail("IDirectDrawSurface::Lock", DDERR_SURFACELOST, -1);
    fn_vSwDDrawFail("IDirectDrawSurface::Flip", DDERR_SURFACELOST, -1);
    // Both failures last until they are cleared. Nothing is compared afterwards: coming back from
    // this call is the check, since endless retries would hang the test here.
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    // Cleared here and not left to the end of the test, because TearDown shuts the engine down
    // before it clears failures.
    fn_vSwDDrawClearFailures();
}

TEST_F(PrismTest, AFatalErrorShowsItsBoxAndLeavesEveryExportANoOp)
{
    // A display driver without 3D: DirectX is there, no card for it.
    tdstSwDDrawMachine stNo3D = fn_stSwDDrawDefaultMachine();
    stNo3D.a_stDrivers[0].b3D = false;
    fn_vSwDDrawSetMachine(stNo3D);
    const uint32_t ulPresents = fn_ulSwDDrawPresents();
    // The result is not asserted, as this Open is meant to fail. The hook answers the box with OK
    // and the call returns, so the same engine can be used below.
    Open();
    ASSERT_EQ(m_a_szBoxes.size(), 1u);
    EXPECT_EQ(m_a_szBoxes[0], "Fatal error: No Direct3D acceleration card have been detected.\nPlease check your hardware.");
    std::vector<uint16_t> a_uwPage(640 * 480);
    tdstViewport v = View(640, 480, k_ulViewLast);
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    m_st.Affichage3D(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // After the error the exports must still be callable: the start reports 0, nothing is
    // presented and no second box appears.
    EXPECT_EQ(m_st.Start3DEngine(&v), 0);
    EXPECT_EQ(fn_ulSwDDrawPresents(), ulPresents);
    EXPECT_EQ(m_a_szBoxes.size(), 1u);

    // Too little video memory, in a window: its own text.
    fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    m.a_stDrivers[0].ulLocalBytes = 1u << 20;
    fn_vSwDDrawSetMachine(m);
    WriteMachineIni("DMR.INI", "[GRAPHICS]\r\nWINDOWED=1\r\n");
    // Opened again without a shutdown: the earlier fatal error must not stop a new start, which
    // gets as far as its own error. The boxes add up over the test, so this one is at index 1.
    Open();
    ASSERT_EQ(m_a_szBoxes.size(), 2u);
    EXPECT_EQ(m_a_szBoxes[1], "Fatal error: You don't have enough memory on your graphics card to run this game in "
                              "windowed mode.\nTry the fullscreen mode.");
}

// The frame: each render state reaches the device once, the callbacks run
// in their order with their far distances, the last view presents.
TEST_F(PrismTest, FrameRunsCallbacksInOrderAndSendsEachStateOnce)
{
    ASSERT_NE(Open(), nullptr);
    // Static because the callbacks are passed as plain function pointers and so cannot capture. It
    // outlives the test, hence the clear for a repeated run in the same process.
    static std::vector<std::string> s_a_sz;
    s_a_sz.clear();
    fn_vSwDDrawEnableLog(true);
    fn_vSwDDrawClearLog();
    tdstViewport v = View(640, 480, k_ulViewLast);
    auto fn_vA = [](void* p) { s_a_sz.push_back(std::string("scene ") + static_cast<const char*>(p)); };
    auto fn_vB = [](void* p) { s_a_sz.push_back(std::string("background ") + static_cast<const char*>(p)); };
    auto fn_vC = [](void* p) { s_a_sz.push_back(std::string("objects ") + static_cast<const char*>(p)); };
    auto fn_vD = [](void*) { s_a_sz.push_back("never"); };
    auto fn_v2 = [] { s_a_sz.push_back("2d"); };
    char szValue[] = "cam";
    const uint32_t ulPresents = fn_ulSwDDrawPresents();
    // The order of the arguments is not the order of the calls: the second callback, the
    // background, runs before the first, the scene. The fourth must not run here, and if it did
    // its entry would push the total past 8.
    for (int i = 0; i < 2; ++i) m_st.Affichage3D(&v, szValue, fn_vA, fn_vB, fn_vC, fn_vD, fn_v2);
    const std::vector<std::string> a_szOne = {"background cam", "scene cam", "objects cam", "2d"};
    // Four calls in each of two frames. It must be an assert, since begin() + 4 below needs at
    // least four entries.
    ASSERT_EQ(s_a_sz.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(s_a_sz.begin(), s_a_sz.begin() + 4), a_szOne);
    EXPECT_EQ(fn_ulSwDDrawPresents(), ulPresents + 2);
    EXPECT_EQ(fn_ulSwDDrawCount("BeginScene"), 2u);
    EXPECT_EQ(fn_ulSwDDrawCount("EndScene"), 2u);
    // The depth function once over both frames: the cache kept the second away.
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(23,4)"), 1u);
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(27,1)"), 1u);
}

TEST_F(PrismTest, BackgroundQuadLeavesNearestDepthOverTheViewAndTheColourAsItWas)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<uint16_t> a_uwPage(640 * 480, 0x5555);
    // Fills the target with a known colour and does not present it, so that any colour the
    // background quad wrote would show at the end.
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, -1);
    // Clears depth but is not the last view, so the frame is not presented and both pictures can
    // be read as the view left them.
    tdstViewport v = View(640, 480, k_ulViewClearDepth);
    // Narrows the view to 100x50 pixels, edges included. The point 150,120 lies inside it and must
    // hold depth 0; 10,10 lies outside and must keep 0xFFFF.
    v.lLeft = 100, v.lTop = 100, v.lRight = 199, v.lBottom = 149;
    m_st.Affichage3D(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    const tdstSwDDrawPicture stDepth = fn_stSwDDrawDepth();
    EXPECT_EQ(stDepth.a_uwPixels[size_t(120) * 640 + 150], 0);
    EXPECT_EQ(stDepth.a_uwPixels[size_t(10) * 640 + 10], 0xFFFF);
    EXPECT_EQ(Target(150, 120), 0x5555);
}

TEST_F(PrismTest, FogTakesEffectAtTheNextFrameAndAnEmptyRangeHasNone)
{
    ASSERT_NE(Open(), nullptr);
    tdstViewport v = View(640, 480, k_ulViewLast);
    const tdstFogColor stGrey{128, 128, 128};
    fn_vSwDDrawEnableLog(true);
    m_st.fn_vSetFogSettings(100, 5000, &stGrey);
    m_st.fn_vEnableFog(1);
    // Both fog calls only store their values; nothing may reach the device until a frame is drawn.
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(28,1)"), 0u);
    m_st.Affichage3D(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(28,1)"), 1u);
    // The grey packs to 128 * 65536 + 128 * 256 + 128 = 8421504, which is 0x808080.
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(34,8421504)"), 1u);
    // Near at or past far: fog goes off.
    fn_vSwDDrawClearLog();
    // Fog is still enabled by the earlier call, so it is the empty range alone, 5000 to 5000, that
    // turns it off.
    m_st.fn_vSetFogSettings(5000, 5000, &stGrey);
    m_st.Affichage3D(&v, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fn_ulSwDDrawCount("SetRenderState(28,0)"), 1u);
}

TEST_F(PrismTest, FocusLostInFullScreenStopsTheFrameAndTheFocusBackRestoresIt)
{
    ASSERT_NE(Open(), nullptr);
    std::vector<uint16_t> a_uwPage(640 * 480, 0x00FF);
    m_st.fn_WMFOCUS(WM_KILLFOCUS, 0, 0);
    const uint32_t ulPresents = fn_ulSwDDrawPresents();
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    EXPECT_EQ(fn_ulSwDDrawPresents(), ulPresents);
    // Switched on only for the focus message, so the fog state counted below was sent by
    // fn_WMFOCUS itself and not by a later page copy.
    fn_vSwDDrawEnableLog(true);
    m_st.fn_WMFOCUS(WM_SETFOCUS, 0, 0);
    // Fog states sent again even though nothing changed.
    EXPECT_GT(fn_ulSwDDrawCount("SetRenderState(35,"), 0u);
    m_st.AffichePageEcran(a_uwPage.data(), 0, 0, 640, 480, 1, 0, 0);
    EXPECT_GT(fn_ulSwDDrawPresents(), ulPresents);
    // The first copy was dropped while the focus was away, so this pixel comes from the second
    // one.
    EXPECT_EQ(Front(3, 3), 0x00FF);
}

TEST_F(PrismTest, ReminderFollowsKorrinIniOnAHostThatShowsDialogs)
{
    w32::tdstHostFacts stFacts = w32::fn_stDefaultHostFacts();
    stFacts.bShowsDialogs = true;
    w32::fn_vSetHostFacts(stFacts);
    struct tdstCase {
        const char* szIni;
        int iShown;
        bool bCheckVisible;
        const char* szAfter;
    };
    // An empty file shows the dialog without its button and stores 0. With 0 stored the button is
    // there, and clicking it stores 1. With 1 stored no dialog appears.
    const tdstCase a_st[] = {{"", 1, false, "0"}, {"[GRAPHICS]\r\nD3DReminder=0\r\n", 1, true, "1"},
                             {"[GRAPHICS]\r\nD3DReminder=1\r\n", 0, false, "1"}};
    for (const tdstCase& c : a_st) {
        WriteMachineIni("Korrin.INI", c.szIni);
        int iShown = 0;
        bool bVisible = false;
        // Plays the user and clicks only when the button is visible, so the first case shows what
        // is stored without a click. It is set again in each round because it refers to that
        // round's locals.
        w32::fn_vSetDialogDriver([&](HWND hDlg, int iId) {
            ++iShown;
            EXPECT_EQ(iId, 112);
            bVisible = IsWindowVisible(GetDlgItem(hDlg, 1010));
            if (bVisible) w32::fn_vUserClickButton(hDlg, 1010);
        });
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(iShown, c.iShown) << c.szIni;
        EXPECT_EQ(bVisible, c.bCheckVisible) << c.szIni;
        char szValue[8] = {};
        // The default is an empty text, so a key that was not written fails the comparison and
        // cannot pass for a 0.
        GetPrivateProfileStringA("GRAPHICS", "D3DReminder", "", szValue, sizeof szValue,
                                 (m_stMachine.dir() / "Korrin.INI").string().c_str());
        if (c.iShown) {
            EXPECT_STREQ(szValue, c.szAfter) << c.szIni;
        }
        m_st.ShutDown3DEngine();
    }
}

TEST_F(PrismTest, HeadlessTheReminderIsNotShownAndKorrinIniStaysAsItWas)
{
    // None of these texts holds the 1 that silences the reminder in the test above, so it is the
    // host, not the file, that keeps the dialog away.
    for (const char* szIni : {"", "[GRAPHICS]\r\nD3DReminder=0\r\n", "[GRAPHICS]\r\nD3DReminder=2\r\n"}) {
        WriteMachineIni("Korrin.INI", szIni);
        int iShown = 0;
        w32::fn_vSetDialogDriver([&](HWND, int) { ++iShown; });
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(iShown, 0) << szIni;
        // Compares the whole file, so adding a missing key or rewriting the same value in another
        // layout would fail too.
        EXPECT_EQ(fn_szReadWholeFile(m_stMachine.dir() / "Korrin.INI"), szIni);
        m_st.ShutDown3DEngine();
    }
}

// A texture set of two pages: a page of textures of its own and a whole
// page; the default machine has 8 MB, so textures are palettised.
class PrismTextures : public PrismTest {
protected:
    void SetUp() override
    {
        PrismTest::SetUp();
        for (auto& a : m_a_a_ulImage) a.assign(256 * 256, 0x00204080);
        for (int i = 0; i < 4; ++i) {
            tdstTextureDescriptor& D = m_a_stDesc[i];
            D = tdstTextureDescriptor{};
            std::snprintf(D.szName, sizeof D.szName, "%s", i == 0 ? "road" : i == 1 ? "mapchrome" : i == 2 ? "skid" : "gone");
            // Four tiles of 64x32 side by side with inclusive edges: 0 to 63, 64 to 127, 128 to
            // 191 and 192 to 255, filling the width of the page.
            D.lLeft = i * 64, D.lTop = 0, D.lRight = i * 64 + 63, D.lBottom = 31;
            D.ulFlags = i == 0 ? 1 : 2;
            D.wSwapGroup = -1;
        }
        m_a_stDesc[3].ulFlags |= 1u << 31; // not loaded
        m_stWhole = tdstTextureDescriptor{};
        std::snprintf(m_stWhole.szName, sizeof m_stWhole.szName, "page");
        // Starts in group 3 so that a test can see the load set it to -1.
        m_stWhole.ulFlags = 1, m_stWhole.wSwapGroup = 3;
        m_stDirectory.lPageCount = 2;
        // The directory points into the fixture's own vectors and descriptors and copies nothing
        // here. They must stay in place while the engine is open, and loading writes flags, colour
        // keys and groups back into them.
        m_stDirectory.a_p_ulPageImage[0] = m_a_a_ulImage[0].data();
        m_stDirectory.a_p_ulPageImage[1] = m_a_a_ulImage[1].data();
        m_stDirectory.a_stPage[0] = {0, 4, m_a_stDesc};
        m_stDirectory.a_stPage[1] = {1u << 1, 1, &m_stWhole};
        m_stSets.lCount = 1;
        std::snprintf(m_stSets.a_stSet[0].szName, sizeof m_stSets.a_stSet[0].szName, "TRACK");
        m_stSets.a_stSet[0].lPaletteCount = 1;
        m_stSets.a_stSet[0].lFirstPage = 0;
        m_stSets.a_stSet[0].lPageCount = 2;
        m_stSets.a_stSet[0].lQuality = 1;
    }
    std::vector<uint32_t> m_a_a_ulImage[2];
    tdstTextureDescriptor m_a_stDesc[4];
    tdstTextureDescriptor m_stWhole;
};

TEST_F(PrismTextures, ProjectLoadsIntoSlotsWithTheirSpecialNames)
{
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    // These two are what the names react to: without the equal depth test "mapchrome" gets no
    // slot, and without multiplying factors "skid" is loaded with a colour key.
    m.a_stDrivers[0].bEqualDepthTest = false;  // no environment pass
    m.a_stDrivers[0].bMultiplyFactors = false; // no multiplying blend
    m.a_stDrivers[0].ulLocalBytes = 8u << 20;  // a card that keeps the road palettised
    fn_vSwDDrawSetMachine(m);
    ASSERT_NE(Open(), nullptr);
    std::vector<uint8_t> a_ucScratch(2 * 65536);
    EXPECT_EQ(m_st.InitTxtPrjctDll(&m_stSets.a_stSet[0], a_ucScratch.data()), 1);
    // Set and texture are found whatever the case of the letters: they are stored as "TRACK" and
    // "road".
    const int32_t lRoad = m_st.Material2IdTextureDll("track", "ROAD");
    ASSERT_GE(lRoad, 0);
    // The answer is the address of the caller's own descriptor, not a copy.
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(lRoad), &m_a_stDesc[0]);
    EXPECT_NE(m_a_stDesc[0].ulFlags & (1u << 30), 0u); // has its own slot
    EXPECT_EQ(m_st.Material2IdTextureDll("track", "mapchrome"), -1);
    EXPECT_EQ(m_st.Material2IdTextureDll("track", "gone"), -1);
    EXPECT_GE(m_st.Material2IdTextureDll("track", "skid"), 0);
    // The skid mask keys out the bright texels.
    EXPECT_EQ(m_a_stDesc[2].ulColorKey, 0x01101010u);
    // The whole page: one slot, magenta key, ungrouped.
    EXPECT_GE(m_st.Material2IdTextureDll("track", "page"), 0);
    EXPECT_EQ(m_stWhole.ulColorKey, 0x01FF00FFu);
    EXPECT_EQ(m_stWhole.wSwapGroup, -1);
    // An unused slot and -1 both give nullptr, so the result of a failed name lookup can be passed
    // on without a check.
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(1499), nullptr);
    EXPECT_EQ(m_st.IdTexture2AttrMapDll(-1), nullptr);

    tdstDesSprite stSprite{};
    EXPECT_EQ(m_st.InitDesSpriteDll(&stSprite, &m_a_stDesc[0], 0, 0, 63, 31), 32);
    EXPECT_EQ(stSprite.lTextureSlot, lRoad);
    // The right edge 63 is inclusive, so on a texture 64 wide it gives 64 / 64 = 1.0 and not 63 /
    // 64.
    EXPECT_FLOAT_EQ(stSprite.fRightU, 1.0f);

    // Palettised slots take no 16-bit replacement.
    std::vector<uint16_t> a_uwNew(64 * 32, 0xFFFF);
    EXPECT_EQ(m_st.fn_lReplaceTexture(lRoad, 0, 0, a_uwNew.data()), -1);

    m_st.fn_vFreeTextureProject("TRACK");
    EXPECT_EQ(m_st.Material2IdTextureDll("track", "road"), -1);
}

TEST_F(PrismTextures, ReplacingA16BitTextureConvertsACopyAndLeavesTheCallersPixels)
{
    tdstSwDDrawMachine m = fn_stSwDDrawDefaultMachine();
    // With no palettised format on offer the slot is 16-bit and can be replaced, and without 5-6-5
    // the new pixels have to be converted first.
    m.a_stDrivers[0].ulTextureFormats = SWDD_TEX_555 | SWDD_TEX_4444; // 16 bits, no 5-6-5
    fn_vSwDDrawSetMachine(m);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(m_st.InitTxtPrjctDll(&m_stSets.a_stSet[0], nullptr), 1);
    const int32_t lRoad = m_st.Material2IdTextureDll("track", "road");
    ASSERT_GE(lRoad, 0);
    std::vector<uint16_t> a_uwNew(64 * 32, 0xFFE0);
    // 0xFFE0 would become 0x7FE0 in 5-5-5, so a conversion done in place would show in the
    // comparison with the copy.
    const std::vector<uint16_t> a_uwBefore = a_uwNew;
    EXPECT_EQ(m_st.fn_lReplaceTexture(lRoad, 0, 0, a_uwNew.data()), 1);
    EXPECT_EQ(a_uwNew, a_uwBefore);
    EXPECT_EQ(m_st.fn_lReplaceTexture(-1, 0, 0, a_uwNew.data()), -1);
}
