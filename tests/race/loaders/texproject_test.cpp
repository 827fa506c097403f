// tests/race/loaders/texproject_test.cpp — texture projects, animated
// textures and skins read through TesselFalcon on the software board.
#include "anitex.h"
#include "byteio.h"
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "enginedll.h"
#include "fixture_tree.h"
#include "folders.h"
#include "lighting.h"
#include "tempdir.h"
#include "texproject.h"
#include "texset.h"
#include "track_generator.h"
#include "world.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Builds texture project files from small specs, reads them through the loader and checks the page
// directory, the set list, the animated texture table and the slots the renderer DLL reports. The
// DLL is given the same directory and set list that the loader fills, so it must be started before
// any project is read. Projects add up across reads within a test, and page numbers and swap
// groups continue from the earlier ones. Damaged, oversized and repeated projects check what stays
// registered and whether the file position stays in step.
tdstTextureSpec Texture(const std::string& szName, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        int16_t wIndex = -1)
{
    tdstTextureSpec st;
    st.szName = szName + ".tga";
    st.szSecondName = szName + ".bmp";
    st.x0 = x0, st.y0 = y0, st.x1 = x1, st.y1 = y1;
    st.wIndex16 = wIndex;
    return st;
}

// Makes a project with a single page, blank but for its first three bytes. The pixel block must
// have the full page size, since the loader reads that much whatever the textures cover.
tdstTextureProjectSpec Project(const std::string& szName, std::vector<tdstTextureSpec> a_stTextures, int32_t lTotal = 1)
{
    tdstTextureProjectSpec st;
    st.szName = szName;
    st.lTotal = lTotal;
    tdstPageSpec stPage;
    stPage.a_stTextures = std::move(a_stTextures);
    stPage.a_ucPixels.assign(k_ulTexturePageBytes, 0);
    stPage.a_ucPixels[0] = 10, stPage.a_ucPixels[1] = 20, stPage.a_ucPixels[2] = 30;
    st.a_stPages.push_back(stPage);
    return st;
}

class TexProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitDataLayer();
        fn_vInitWorld();
        fn_vLoad3DEngineDll((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
        ASSERT_NE(g_h3DEngineDll, nullptr);
        // The renderer keeps working on these two shared tables, which is how names registered by
        // the loader can later be looked up through the DLL.
        ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                               [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0),
                  nullptr);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the renderer goes first, while the data it was
        // given still exists.
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        fn_vCloseWorld();
        fn_vCloseDataLayer();
    }
    // Writes the bytes as a file and leaves it open for reading.
    void Open(const std::vector<uint8_t>& a_uc)
    {
        ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), "project.bin", 0, a_uc));
        fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
        ASSERT_TRUE(fn_bOpenDataFileByName("project.bin", 0));
    }
    // For files with one project. Tests that read several projects in a row, or bytes after one,
    // call Open and close the file themselves.
    void Read(const std::vector<uint8_t>& a_uc)
    {
        Open(a_uc);
        fn_vReadTextureProject(k_lPageKindWorld);
        fn_vCloseDataFile();
    }
    TempDir m_stDir{"dm-texproject"};
};

TEST_F(TexProjectTest, ProjectRegistersItsPagesAndLoadsOnce)
{
    tdstTextureProjectSpec st = Project("Track", {Texture("road", 0, 0, 63, 63, 3), Texture("wall", 64, 0, 127, 31, 7)}, 0);
    std::vector<uint8_t> a_uc = fn_a_ucTextureProject(st);
    st.szName = "TRACK";   // the same project, by another case
    const std::vector<uint8_t> a_ucAgain = fn_a_ucTextureProject(st);
    // Both projects sit in one file, so the second read starts exactly where the first one
    // stopped.
    a_uc.insert(a_uc.end(), a_ucAgain.begin(), a_ucAgain.end());
    Open(a_uc);
    fn_vReadTextureProject(k_lPageKindWorld);
    EXPECT_TRUE(fn_bTextureProjectComplete());
    // The repeated project must still be read to its end and reported complete, though it adds no
    // set and no page.
    fn_vReadTextureProject(k_lPageKindWorld);
    EXPECT_TRUE(fn_bTextureProjectComplete());
    fn_vCloseDataFile();

    ASSERT_EQ(g_stTextureSetList.lCount, 1);
    const tdstTextureSet& stSet = g_stTextureSetList.a_stSet[0];
    EXPECT_STREQ(stSet.szName, "Track");
    EXPECT_EQ(stSet.lPaletteCount, 1);          // T = 0 counts as 1
    EXPECT_EQ(stSet.lFirstPage, 0);
    EXPECT_EQ(stSet.lPageCount, 1);
    EXPECT_EQ(g_stTextureProjectDirectory.lPageCount, 1);
    EXPECT_EQ(g_stTextureProjectDirectory.lPaletteBase, 1);
    // The textures use swap indices 3 and 7; it is the number of different indices that counts,
    // not the highest.
    EXPECT_EQ(g_lDistinctTextureIndexCount, 2);
    const tdstTexturePage& stPage = g_stTextureProjectDirectory.a_stPage[0];
    EXPECT_EQ(stPage.ulFlags & 7u, 1u);          // page kind
    ASSERT_EQ(stPage.lTextureCount, 2);
    EXPECT_STREQ(stPage.p_stDescriptors[0].szName, "road");
    // Both names lose their extension: "road.tga" and "road.bmp" each become "road".
    EXPECT_STREQ(stPage.p_stDescriptors[0].szAlphaName, "road");
    EXPECT_EQ(stPage.p_stDescriptors[1].lRight, 127);
    EXPECT_EQ(stPage.p_stDescriptors[1].wSwapGroup, 7);
    EXPECT_EQ(g_stTextureProjectDirectory.a_p_ulPageImage[0], nullptr);   // handed over and freed
    // A third spelling of the set name, so the DLL's lookup must ignore case as well.
    EXPECT_GE(g_st3DEngineDll.Material2IdTextureDll("track", "wall"), 0);
}

TEST_F(TexProjectTest, PowerOfTwoFlagFollowsEveryTextureOfThePage)
{
    struct Case {
        const char* szName;
        std::vector<tdstTextureSpec> a_stTextures;
        bool bPowerOfTwo;
    };
    // Edges are inclusive, so a size is the difference plus one. "odd" is 100 wide and "tall" is
    // 48 high, and one such side is enough to clear the flag. "even" has 256 by 256, 64 by 32 and
    // a single texel, which counts as a power of two.
    const Case k_aCases[] = {
        {"odd", {Texture("a", 0, 0, 99, 63)}, false},
        {"even", {Texture("a", 0, 0, 255, 255), Texture("b", 0, 0, 63, 31), Texture("c", 5, 5, 5, 5)}, true},
        {"tall", {Texture("a", 0, 0, 31, 47)}, false},
    };
    // Pages pile up over the cases, so the n-th project lands on the n-th page.
    int32_t lPage = 0;
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.szName);
        Read(fn_a_ucTextureProject(Project(c.szName, c.a_stTextures)));
        EXPECT_EQ((g_stTextureProjectDirectory.a_stPage[lPage++].ulFlags & 8u) != 0, c.bPowerOfTwo);
    }
    EXPECT_EQ(g_stTextureSetList.lCount, 3);
    EXPECT_EQ(g_stTextureSetList.a_stSet[2].lFirstPage, 2);
}

TEST_F(TexProjectTest, SwapIndicesMovePastEarlierProjectsAndEndAt255)
{
    // Stands for earlier projects that already used 250 indices. Index 2 then becomes 250 + 2 =
    // 252 for both textures sharing it, and index 9 would become 259.
    g_lDistinctTextureIndexCount = 250;
    Read(fn_a_ucTextureProject(Project("p", {Texture("a", 0, 0, 7, 7, 2), Texture("b", 8, 0, 15, 7, 2),
                                                Texture("c", 16, 0, 23, 7, 9)})));
    const tdstTexturePage& stPage = g_stTextureProjectDirectory.a_stPage[0];
    EXPECT_EQ(stPage.p_stDescriptors[0].wSwapGroup, 252);
    EXPECT_EQ(stPage.p_stDescriptors[1].wSwapGroup, 252);
    EXPECT_EQ(stPage.p_stDescriptors[2].wSwapGroup, -1);   // 259 is past the last group
    // The project brings two different indices, 2 and 9, so the count goes from 250 to 252.
    EXPECT_EQ(g_lDistinctTextureIndexCount, 252);
}

TEST_F(TexProjectTest, AnimatedTexturesPeriodsShiftsAndDroppedFrames)
{
    // "belt" is 64 by 32, which gives the 63 and 31 in the expected steps. "dot" is a single texel
    // with extents of 0, and f1 and f2 share swap index 4.
    tdstTextureProjectSpec st = Project("day", {Texture("belt", 0, 0, 63, 31, 1), Texture("dot", 64, 0, 64, 0, 2),
                                                 Texture("f1", 0, 32, 31, 63, 4), Texture("f2", 32, 32, 63, 63, 4)});
    // Makes a scrolling record. Directions 0 and 2 move along U, forwards and backwards, and 1 and
    // 3 do the same along V. The speed of 3 multiplies each step.
    auto Scroll = [](const std::string& szName, const std::string& szTexture, int32_t lDirection, int32_t lPeriod) {
        tdstAnimatedTextureSpec a;
        a.szName = szName, a.szScrolled = szTexture, a.lDirection = lDirection, a.lPeriodMs = lPeriod, a.lSpeed = 3;
        a.szSetName = "night";   // stands for the current lighting
        return a;
    };
    st.a_stAnimated = {Scroll("s0", "belt", 0, 0), Scroll("s1", "belt", 1, 1000), Scroll("s2", "belt", 2, 500),
                       Scroll("s3", "belt", 3, 250), Scroll("one", "dot", 0, 100), Scroll("lost", "nothing", 0, 100)};
    tdstAnimatedTextureSpec stFlip;
    // The sequence indexes the frame list, so 1, 0, 1 plays f2, f1, f2.
    stFlip.szName = "flip", stFlip.ucKind = 1, stFlip.a_szFrames = {"f1", "f2"}, stFlip.a_lSequence = {1, 0, 1};
    stFlip.lPeriodMs = 100;
    tdstAnimatedTextureSpec stUnknown = stFlip;
    // One frame that cannot be found must drop the whole animation, not just shorten it.
    stUnknown.szName = "unknownframe", stUnknown.a_szFrames = {"f1", "nope"};
    tdstAnimatedTextureSpec stAbsent;
    stAbsent.szName = "absent", stAbsent.bPresent = false;
    tdstAnimatedTextureSpec stTwice = Scroll("S0", "dot", 1, 5);
    st.a_stAnimated.insert(st.a_stAnimated.end(), {stFlip, stUnknown, stAbsent, stTwice});
    Read(fn_a_ucTextureProject(st));
    EXPECT_TRUE(fn_bTextureProjectComplete());

    struct Expect {
        const char* szName;
        int32_t lPeriod, lU, lV;
    };
    // Periods turn from milliseconds into 16.16 seconds: 500 gives 32768 and 100 gives 6553. A
    // period of 0 comes out as 655, the same as 10 ms. Steps divide before multiplying, so "s0"
    // gets 65536 / 63 = 1040, times 3 = 3120. "one" has an extent of 0 and must get a step of 0
    // instead of a division by zero.
    const Expect k_aExpect[] = {{"s0", 655, 65536 / 63 * 3, 0}, {"s1", 65536, 0, 65536 / 31 * 3},
                                {"s2", 32768, -65536 / 63 * 3, 0}, {"s3", 16384, 0, -65536 / 31 * 3},
                                {"one", 6553, 0, 0}};
    for (const Expect& e : k_aExpect) {
        SCOPED_TRACE(e.szName);
        const tdstAnimatedTexture* p_st = fn_p_stFindAnimatedTexture(e.szName);
        ASSERT_NE(p_st, nullptr);
        EXPECT_EQ(p_st->ucState, k_ucAnimatedInUse);
        EXPECT_EQ(p_st->ucMode, k_ucAnimatedScroll);
        EXPECT_EQ(p_st->lPeriod, e.lPeriod);
        EXPECT_EQ(p_st->p_stFrames->lUStep, e.lU);
        EXPECT_EQ(p_st->p_stFrames->lVStepOrFrameCount, e.lV);
        // Of the expected names only "one" begins with an o, and it is the one that scrolls "dot".
        EXPECT_EQ(p_st->p_stFrames->lTextureSlot, g_st3DEngineDll.Material2IdTextureDll("day", e.szName[0] == 'o' ? "dot" : "belt"));
    }
    EXPECT_EQ(fn_p_stFindAnimatedTexture("lost"), nullptr);
    EXPECT_EQ(fn_p_stFindAnimatedTexture("unknownframe"), nullptr);
    EXPECT_EQ(fn_p_stFindAnimatedTexture("absent"), nullptr);
    EXPECT_EQ(fn_p_stFindAnimatedTexture("S0")->lPeriod, 655);   // the first of the name stays
    const tdstAnimatedTexture* p_stFlip = fn_p_stFindAnimatedTexture("FLIP");
    ASSERT_NE(p_stFlip, nullptr);
    EXPECT_EQ(p_stFlip->ucMode, k_ucAnimatedFlip);
    ASSERT_EQ(p_stFlip->p_stFrames->lVStepOrFrameCount, 3);
    const int32_t l1 = g_st3DEngineDll.Material2IdTextureDll("day", "f1");
    const int32_t l2 = g_st3DEngineDll.Material2IdTextureDll("day", "f2");
    EXPECT_EQ(p_stFlip->p_stFrames->p_lFrameSlots[0], l2);
    EXPECT_EQ(p_stFlip->p_stFrames->p_lFrameSlots[1], l1);
    EXPECT_EQ(p_stFlip->p_stFrames->p_lFrameSlots[2], l2);
    EXPECT_EQ(p_stFlip->p_stFrames->ucWaitForOption, 1);   // both frames in swap group 4

    // After freeing, no name is found and the first table entry is on offer again.
    fn_vFreeAnimatedTextures();
    EXPECT_EQ(fn_p_stFindAnimatedTexture("flip"), nullptr);
    EXPECT_EQ(fn_p_stGetFreeAnimatedTexture(), &g_a_stAnimatedTextures[0]);
}

TEST_F(TexProjectTest, FullTableDropsRecordsWholeAndTheNextProjectStillLoads)
{
    // With every entry marked as reserved, the loader finds no free place for either animation.
    for (tdstAnimatedTexture& st : g_a_stAnimatedTextures) st.ucState = k_ucAnimatedReserved;
    tdstTextureProjectSpec st = Project("first", {Texture("a", 0, 0, 15, 15)});
    tdstAnimatedTextureSpec stFlip;
    // The frame names and the sequence make this record's length vary, so it must be read in full
    // even when dropped. Otherwise the second project in the file would start at the wrong byte.
    stFlip.szName = "x", stFlip.ucKind = 1, stFlip.a_szFrames = {"a", "a"}, stFlip.a_lSequence = {0, 1, 0};
    tdstAnimatedTextureSpec stScroll;
    stScroll.szName = "y", stScroll.szScrolled = "a";
    st.a_stAnimated = {stFlip, stScroll};
    std::vector<uint8_t> a_uc = fn_a_ucTextureProject(st);
    const std::vector<uint8_t> a_ucNext = fn_a_ucTextureProject(Project("second", {Texture("b", 0, 0, 31, 31)}));
    a_uc.insert(a_uc.end(), a_ucNext.begin(), a_ucNext.end());
    Open(a_uc);
    fn_vReadTextureProject(k_lPageKindWorld);
    EXPECT_TRUE(fn_bTextureProjectComplete());
    fn_vReadTextureProject(k_lPageKindWorld);
    EXPECT_TRUE(fn_bTextureProjectComplete());
    fn_vCloseDataFile();
    // Only the animations were lost; both projects still registered their sets.
    ASSERT_EQ(g_stTextureSetList.lCount, 2);
    EXPECT_STREQ(g_stTextureSetList.a_stSet[1].szName, "second");
    EXPECT_GE(g_st3DEngineDll.Material2IdTextureDll("second", "b"), 0);
    // Takes away the reservations made by hand above, as the table is global.
    fn_vClearAnimatedTextures();
}

TEST_F(TexProjectTest, UnknownKindStopsTheProjectAsDamaged)
{
    tdstTextureProjectSpec st = Project("p", {Texture("a", 0, 0, 15, 15)});
    tdstAnimatedTextureSpec stOdd;
    // Kinds 0 and 1 are the scrolling and flipping records used elsewhere here; 7 is neither.
    stOdd.szName = "odd", stOdd.ucKind = 7;
    st.a_stAnimated = {stOdd};
    Read(fn_a_ucTextureProject(st));
    EXPECT_FALSE(fn_bTextureProjectComplete());
    EXPECT_EQ(g_stTextureSetList.lCount, 1);   // the pages were whole
    EXPECT_EQ(fn_p_stFindAnimatedTexture("odd"), nullptr);
}

TEST_F(TexProjectTest, ProjectThatDoesNotFitIsReadThroughWithoutEffect)
{
    // Raising the count alone makes the directory look full, without loading that many pages.
    g_stTextureProjectDirectory.lPageCount = NB_MAX_TEXTURE_PAGES;
    tdstTextureProjectSpec st = Project("big", {Texture("a", 0, 0, 15, 15)});
    tdstAnimatedTextureSpec stScroll;
    stScroll.szName = "y", stScroll.szScrolled = "a";
    st.a_stAnimated = {stScroll};
    std::vector<uint8_t> a_uc = fn_a_ucTextureProject(st);
    ByteWriter stTail;
    // A marker behind the project. If the loader skipped too little or too much, the next four
    // bytes read would not match it.
    stTail.u32(0xABCD1234u);
    a_uc.insert(a_uc.end(), stTail.buffer().begin(), stTail.buffer().end());
    Open(a_uc);
    fn_vReadTextureProject(k_lPageKindWorld);
    EXPECT_TRUE(fn_bTextureProjectComplete());
    uint8_t a_ucNext[4];
    ASSERT_TRUE(fn_bReadDataFile(a_ucNext, 4));   // the file stays in step
    EXPECT_EQ(fn_ulGetU32(a_ucNext, 0), 0xABCD1234u);
    fn_vCloseDataFile();
    EXPECT_EQ(g_stTextureSetList.lCount, 0);
    EXPECT_EQ(fn_p_stFindAnimatedTexture("y"), nullptr);
    // The count was only pretended, so it returns to 0 before TearDown shuts down the renderer
    // that shares this directory.
    g_stTextureProjectDirectory.lPageCount = 0;
}

TEST_F(TexProjectTest, CutShortOrRandomProjectsRegisterNothing)
{
    const std::vector<uint8_t> a_uc = fn_a_ucTextureProject(Project("p", {Texture("a", 0, 0, 15, 15)}));
    // The cuts range from a few bytes into the file to 100 bytes short of its end, where nearly
    // all of the project has already been read.
    for (size_t ulCut : {size_t(3), size_t(20), size_t(200), a_uc.size() - 100}) {
        SCOPED_TRACE(ulCut);
        Read(std::vector<uint8_t>(a_uc.begin(), a_uc.begin() + long(ulCut)));
        EXPECT_FALSE(fn_bTextureProjectComplete());
        EXPECT_EQ(g_stTextureSetList.lCount, 0);
        EXPECT_EQ(g_stTextureProjectDirectory.lPageCount, 0);
        // A descriptor array allocated before the cut must not stay attached to a page that is not
        // counted.
        EXPECT_EQ(g_stTextureProjectDirectory.a_stPage[0].p_stDescriptors, nullptr);
    }
    // A fixed starting state repeats the same bytes on every run. Sizes go from 64 to 64 + 19 * 97
    // = 1907, and the only demand is that the loader returns.
    uint32_t ulState = 12345;
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> a_ucRandom(size_t(64 + i * 97));
        for (uint8_t& uc : a_ucRandom) uc = uint8_t(fn_ulDataRandomDraw(ulState));
        Read(a_ucRandom);
    }
}

TEST_F(TexProjectTest, SkinFileReadsItsProjectFromTheCarFolder)
{
    tdstTextureProjectSpec st = Project("redskin", {Texture("body", 0, 0, 127, 127)});
    const std::filesystem::path folder = m_stDir.path() / "Databin" / "Cars" / "Box";
    ASSERT_TRUE(fn_bWriteDataFileFixture(folder, "red.skn", k_ulSkinKey, fn_a_ucSkinFile("Red paint", st)));
    // The loader takes only the skin's name and looks for the file in this global folder.
    std::snprintf(g_szCarDataDir, sizeof g_szCarDataDir, "%s", fn_szDataDirectoryOf(folder).c_str());
    fn_vReadSkinFile("red");
    EXPECT_TRUE(fn_bTextureProjectComplete());
    EXPECT_GE(g_st3DEngineDll.Material2IdTextureDll("redskin", "body"), 0);
    // No such skin was written. The completion flag must turn false and not keep the result of the
    // red one.
    fn_vReadSkinFile("blue");
    EXPECT_FALSE(fn_bTextureProjectComplete());
    // Emptied because it names a folder that belongs to this test.
    g_szCarDataDir[0] = '\0';
}

// Both staged tracks' day and night projects, with their banner and sign.
TEST_F(TexProjectTest, StagedTracksProjectsAndAnimations)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int32_t lNight = 0; lNight < 2; ++lNight) {
            SCOPED_TRACE(std::string(szTrack) + (lNight ? " night" : " day"));
            // Each of the four passes starts with a new renderer and empty tables, so the single
            // set and page 0 checked below belong to this pass.
            fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
            fn_vClearTextureSets();
            fn_vClearAnimatedTextures();
            ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                                   [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0),
                      nullptr);
            // Set to agree with the project about to be opened: kind 35 for night, 34 for day.
            g_lNightSwitch = lNight;
            std::snprintf(g_szTrackDataDir, sizeof g_szTrackDataDir, "%s",
                          fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack).c_str());
            fn_vSetDataDirectory(g_szTrackDataDir);
            const long lKind = lNight ? 35 : 34;
            ASSERT_TRUE(fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind)));
            fn_vReadTextureProject(k_lPageKindWorld);
            fn_vCloseDataFile();
            EXPECT_TRUE(fn_bTextureProjectComplete());
            const char* szSet = lNight ? "night" : "day";
            ASSERT_EQ(g_stTextureSetList.lCount, 1);
            EXPECT_STREQ(g_stTextureSetList.a_stSet[0].szName, szSet);
            EXPECT_EQ(g_stTextureProjectDirectory.a_stPage[0].lTextureCount, 12);   // ten, the cars' environment map and the mini-map's
            EXPECT_GE(g_st3DEngineDll.Material2IdTextureDll(szSet, "dummymap"), 0);
            EXPECT_GE(g_st3DEngineDll.Material2IdTextureDll(szSet, "halo"), 0);
            const tdstAnimatedTexture* p_stBanner = fn_p_stFindAnimatedTexture("banner");
            ASSERT_NE(p_stBanner, nullptr);
            // 65536 is one second in 16.16. The step below is 65536 / 127 = 516, times a speed of
            // 2, giving 1032.
            EXPECT_EQ(p_stBanner->lPeriod, 65536);
            EXPECT_EQ(p_stBanner->p_stFrames->lUStep, 65536 / 127 * 2);
            const tdstAnimatedTexture* p_stSign = fn_p_stFindAnimatedTexture("sign_a");
            ASSERT_NE(p_stSign, nullptr);
            // A flipping texture keeps its number of sequence steps in the field that a scrolling
            // one uses for its V step.
            EXPECT_EQ(p_stSign->p_stFrames->lVStepOrFrameCount, 4);
            EXPECT_EQ(p_stSign->p_stFrames->p_lFrameSlots[1], g_st3DEngineDll.Material2IdTextureDll(szSet, "sign_b"));
        }
}

} // namespace
