// The loading picture and the track progress screen.
#include <cstring>

#include "datafile.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "enginedll.h"
#include "loading.h"
#include "loading_writer.h"
#include "menudll_fixture.h"
#include "swglide.h"
#include "tempdir.h"
#include "tga_reader.h"

namespace {

// Checks what the loading picture and the progress screen put on the display. The fixture replaces
// the renderer's page call with RecordPage, which copies each page it gets into this list, so a
// test reads both the pixels and how many pages were shown. Data files are written below a
// temporary folder that the install directory points at, and they must exist before the load call
// that reads them. The last test loads the real renderer instead, and its pages go to the software
// board and not into this list.
std::vector<std::vector<uint16_t>> g_a_a_uwShown;

// The page is copied because the caller's buffer may be painted over for the next one. The checks
// are EXPECTs, so a wrong argument is reported but the page still counts.
void RecordPage(const uint16_t* p_uw, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, int32_t lMode,
                int32_t lFlip, int32_t lSwap)
{
    EXPECT_EQ(lX, 0);
    EXPECT_EQ(lY, 0);
    EXPECT_EQ(lWidth, 640);
    EXPECT_EQ(lHeight, 480);
    EXPECT_EQ(lMode, 1);
    EXPECT_EQ(lFlip, 0);
    EXPECT_EQ(lSwap, 0);
    g_a_a_uwShown.emplace_back(p_uw, p_uw + 640 * 480);
}

uint16_t Pattern(int32_t x, int32_t y)
{
    // Values differ along any row and down any column, so a shifted or flipped picture cannot
    // match. The largest terms are 639 * 7 = 4473 and 479 * 32 = 15328, so the cast loses nothing.
    return uint16_t((x * 7) ^ (y << 5));
}

class LoadingTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
        fn_vInitLoading();
        fn_vInitDataLayer();
        // The other entries stay null; only the page call can be used until a test loads the
        // renderer.
        g_st3DEngineDll = {};
        g_st3DEngineDll.AffichePageEcran = RecordPage;
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stDir.path()).c_str());
        // The list is global and would otherwise still hold the previous test's pages.
        g_a_a_uwShown.clear();
    }
    void TearDown() override
    {
        // m_stDir is destroyed after TearDown, so the data layer closes while its folder still
        // exists.
        fn_vCloseDataLayer();
        fn_vInitLoading();
        g_st3DEngineDll = {};
        MenuDllTest::TearDown();
    }

    // N bitmaps of w x h, bitmap b filled with b + 1; R rows of K cells,
    // cell c of row r at (c * 20, 100 + r * 20).
    static tdstProgressFixture Progress(int32_t N, int32_t R, int32_t K, int32_t w = 4, int32_t h = 4)
    {
        tdstProgressFixture st;
        st.a_uwBackground.assign(640 * 480, 0x5555);
        st.lWidth = w, st.lHeight = h;
        // A pixel names its bitmap: step 0 paints 1, step 7 paints 8. Neither black (0) nor the
        // background (0x5555) can be mistaken for one.
        for (int32_t b = 0; b < N; ++b) st.a_a_uwBitmaps.emplace_back(size_t(w * h), uint16_t(b + 1));
        st.lRows = R, st.lCellsPerRow = K;
        for (int32_t r = 0; r < R; ++r)
            for (int32_t c = 0; c < K; ++c) st.a_stPositions.emplace_back(c * 20, 100 + r * 20);
        return st;
    }
    // The index is not checked, so assert the number of pages before reading one.
    static uint16_t Shown(size_t i, int32_t x, int32_t y) { return g_a_a_uwShown[i][size_t(y * 640 + x)]; }

    TempDir m_stDir;
};

TEST_F(LoadingTest, LoadingImageIsShownAsStoredAndAMissingOneShowsNothing)
{
    fn_vShowLoadingImage();
    EXPECT_TRUE(g_a_a_uwShown.empty());
    const std::vector<uint16_t> a_uw = fn_a_uwLoadingPattern(Pattern);
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stDir.path(), a_uw));
    fn_vShowLoadingImage();
    ASSERT_EQ(g_a_a_uwShown.size(), 1u);
    EXPECT_EQ(g_a_a_uwShown[0], a_uw);
}

TEST_F(LoadingTest, ProgressMovesTheAnimationFromCellToCellAndRepaintsOnlyOnChange)
{
    tdstProgressFixture st = Progress(8, 2, 10);
    // The last cell of row 1 would reach 641, 481 with its 4 x 4 bitmap; only its first 2 x 2
    // pixels fit on the page.
    st.a_stPositions.back() = {638, 478}; // a cell hanging off the corner is cut
    ASSERT_TRUE(fn_bWriteProgressScreen(m_stDir.path(), st));
    // Loading and freeing must both leave the channel's memory mode as they found it.
    const uint8_t ucMode = Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel);
    fn_vLoadProgressScreen();
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), ucMode);
    ASSERT_EQ(g_a_a_uwShown.size(), 1u);
    EXPECT_EQ(Shown(0, 0, 100), 0x5555); // the background before any progress

    // Half of 65536 over 10 cells of 8 steps is step 40, which is cell 5 at step 0.
    fn_vShowLoadingProgress(32768);
    ASSERT_EQ(g_a_a_uwShown.size(), 2u);
    for (int32_t r = 0; r < 2; ++r) {
        EXPECT_EQ(Shown(1, 5 * 20, 100 + r * 20), 1);     // cell 5 at step 0
        // The far corner of cell 4's bitmap. The cell left behind runs backwards: bitmap 8 when
        // its neighbour is at step 0, 7 at step 1.
        EXPECT_EQ(Shown(1, 4 * 20 + 3, 103 + r * 20), 8); // cell 4 fading out
        EXPECT_EQ(Shown(1, 0, 100 + r * 20), 1);
        EXPECT_EQ(Shown(1, 6 * 20, 100 + r * 20), 1);
        // One pixel past the 4 pixel wide bitmap of cell 0, where the background must show.
        EXPECT_EQ(Shown(1, 4, 100 + r * 20), 0x5555);
    }
    EXPECT_EQ(Shown(1, 639, 479), 1);
    fn_vShowLoadingProgress(1);
    EXPECT_EQ(g_a_a_uwShown.size(), 2u); // same cell, same step
    // Amounts add up: 32768 + 1 + 1000 = 33769, and at 819.2 a step that is step 41, so cell 5
    // moves to its second bitmap.
    fn_vShowLoadingProgress(1000);
    ASSERT_EQ(g_a_a_uwShown.size(), 3u);
    EXPECT_EQ(Shown(2, 5 * 20, 100), 2);
    EXPECT_EQ(Shown(2, 4 * 20, 100), 7);

    fn_vFreeProgressScreen(); // the last cell at its last step
    ASSERT_EQ(g_a_a_uwShown.size(), 4u);
    EXPECT_EQ(Shown(3, 9 * 20, 100), 8);
    EXPECT_EQ(Shown(3, 8 * 20, 100), 1);
    EXPECT_EQ(g_p_stProgressBackground, nullptr);
    EXPECT_EQ(Mmg_fn_ucGetModeForModule("Q7r", g_ucQ7rChannel), ucMode);
    // A second free and late progress must do nothing once the screen is gone.
    fn_vFreeProgressScreen();
    fn_vShowLoadingProgress(5);
    EXPECT_EQ(g_a_a_uwShown.size(), 4u);
}

TEST_F(LoadingTest, MissingOrDamagedProgressDataGivesABlackScreenAndNoProgress)
{
    struct Case {
        const char* szName;
        int32_t N, R, K;
        size_t ulCut;
        bool bWrite;
    };
    // Every written case but the last has one count out of range. The last is cut 20 bytes past
    // the size of the background alone, 640 * 480 * 2 = 614400.
    const Case k_aCases[] = {
        {"missing", 8, 1, 10, SIZE_MAX, false}, {"no bitmaps", 0, 1, 10, SIZE_MAX, true},
        {"17 bitmaps", 17, 1, 10, SIZE_MAX, true}, {"9 rows", 4, 9, 2, SIZE_MAX, true},
        {"17 cells", 4, 1, 17, SIZE_MAX, true},   {"short", 4, 1, 4, 614400 + 20, true},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        // Without this a file from the case before could be loaded in place of the missing one.
        std::filesystem::remove_all(m_stDir.path() / "Databin");
        if (c.bWrite) {
            tdstProgressFixture st = Progress(c.N, c.R, c.K);
            st.ulCutAfter = c.ulCut;
            ASSERT_TRUE(fn_bWriteProgressScreen(m_stDir.path(), st));
        }
        g_a_a_uwShown.clear();
        fn_vLoadProgressScreen();
        ASSERT_EQ(g_a_a_uwShown.size(), 1u);
        EXPECT_EQ(Shown(0, 320, 240), 0);
        EXPECT_FALSE(g_stProgressScreen.bLoaded);
        fn_vShowLoadingProgress(30000);
        fn_vFreeProgressScreen();
        EXPECT_EQ(g_a_a_uwShown.size(), 1u);
    }
}

// The start-up picture through the real renderer on the software board:
// what the board presents, and its capture as a TGA file.
TEST_F(LoadingTest, LoadingImageReachesTheScreenAndItsCapture)
{
    const std::vector<uint16_t> a_uw = fn_a_uwLoadingPattern(Pattern);
    ASSERT_TRUE(fn_bWriteLoadingImage(m_stDir.path(), a_uw));
    // Fills the engine table, so the page call now leads to the real renderer and no longer to
    // RecordPage.
    fn_vLoad3DEngineDll((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
    ASSERT_NE(g_h3DEngineDll, nullptr);
    ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, nullptr, nullptr, nullptr, nullptr, 0), nullptr);

    fn_vShowLoadingImage();
    const tdstSwGlideFrame& stFrame = fn_rSwGlidePresentedFrame();
    ASSERT_EQ(stFrame.lWidth, 640);
    ASSERT_EQ(stFrame.lHeight, 480);
    // Four corners, the centre and one place off every axis of symmetry, which would show a
    // mirrored picture.
    const std::pair<int32_t, int32_t> k_a_stPlaces[] = {{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}, {17, 301}};
    for (const auto& p : k_a_stPlaces)
        EXPECT_EQ(stFrame.a_uwPixels[size_t(p.second * 640 + p.first)], Pattern(p.first, p.second));

    // The presented picture goes back to the drawing side at the next swap.
    grBufferSwap(0);
    const std::filesystem::path path = m_stDir.path() / "loading.tga";
    g_st3DEngineDll.fn_vScreenCapture(path.string().c_str());
    const tdstTgaPicture stPicture = fn_stReadTga(path);
    ASSERT_TRUE(stPicture.bOk) << stPicture.szError;
    for (const auto& p : k_a_stPlaces)
        EXPECT_EQ(stPicture.Pixel(p.first, p.second), fn_ulTgaColorOf565(Pattern(p.first, p.second)));

    // The shutdown code lives in the library, so it has to run before the library is freed.
    g_st3DEngineDll.ShutDown3DEngine();
    fn_vFree3DEngineDll();
}

} // namespace
