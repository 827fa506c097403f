// Renderer discovery, the stored choice, and the fit of the screen size to
// the renderer.
#include "world.h"
#include "renderchoice.h"
#include "renderer_tree.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct tdstExpectedEntry {
    int32_t lAdapterIndex;
    const char* szFile;
    const char* szAdapter;
};

void fn_vExpectEntries(const std::vector<tdstExpectedEntry>& a_stExpected)
{
    ASSERT_NE(g_p_stAdapterChoice, nullptr);
    ASSERT_EQ(g_p_stAdapterChoice->lEntryCount, int32_t(a_stExpected.size()));
    for (size_t i = 0; i < a_stExpected.size(); ++i) {
        SCOPED_TRACE(i);
        const tdstAdapterEntry& stEntry = g_p_stAdapterChoice->a_stEntry[i];
        EXPECT_EQ(stEntry.lAdapterIndex, a_stExpected[i].lAdapterIndex);
        EXPECT_STREQ(stEntry.szFileName, a_stExpected[i].szFile);
        EXPECT_STREQ(stEntry.szAdapterName, a_stExpected[i].szAdapter);
    }
}

// Two usable libraries named so that an order by character code would
// differ from the order without regard to case, among libraries that must
// be left out.
void fn_vAddMixedLibraries(const RendererTree& stTree)
{
    stTree.add("wtr_glide", "glide3x.dll");
    stTree.add("wtr_beta", "TesselBeta.dll");
    stTree.add("wtr_alpha", "tesselalpha.DLL");
    stTree.add("wtr_no_comments", "TESSELNoComments.dll");
    stTree.add("wtr_no_version", "TesselNoVersion.dll");
    stTree.add("wtr_glide2", "TesselGlide2.dll");
    stTree.add("wtr_no_adapters", "TesselNoAdapters.dll");
    stTree.add("wtr_alpha", "NotATessel.dll");
    // The prerequisite a library names by a path outside the install folder
    // exists there, so only the refusal of the path leaves the library out.
    stTree.add("wtr_parent_glide", "TesselParent.dll");
    stTree.addAbove("wtr_glide", "glide3x.dll");
}

TEST(RendererDiscovery, UsableLibrariesGiveOneFlatListInNameOrder)
{
    RendererTree stTree;
    fn_vAddMixedLibraries(stTree);
    EXPECT_EQ(fn_lListRendererAdapters(), 6);
    fn_vExpectEntries({{0, "tesselalpha.DLL", "Alpha 0"},
                       {1, "tesselalpha.DLL", "Alpha 1"},
                       {2, "tesselalpha.DLL", "Alpha 2"},
                       {0, "TesselBeta.dll", "Beta 0"},
                       {1, "TesselBeta.dll", "Beta 1"},
                       {2, "TesselBeta.dll", "Beta 2"}});
    // Listing loads each library only for the time of the question.
    EXPECT_EQ(GetModuleHandleA("tesselalpha.DLL"), nullptr);
    EXPECT_EQ(GetModuleHandleA("glide3x.dll"), nullptr);
}

TEST(RendererDiscovery, ListStopsAtTenEntriesAndCutsNamesToTheirFields)
{
    RendererTree stTree;
    stTree.add("wtr_alpha", "TesselAlpha.dll");
    stTree.add("wtr_glide", "glide3x.dll");
    stTree.add("wtr_long_names", "TesselLongNames.dll");
    stTree.add("wtr_beta", "TesselZ.dll");
    stTree.add("wtr_beta", "TesselNameFarTooLongForItsField.dll");
    EXPECT_EQ(fn_lListRendererAdapters(), k_lMaxAdapterEntries);
    const std::string szLong(k_ulAdapterEntryNameSize - 1, 'x');
    for (int32_t i = 0; i < k_lMaxAdapterEntries; ++i) {
        SCOPED_TRACE(i);
        const tdstAdapterEntry& stEntry = g_p_stAdapterChoice->a_stEntry[i];
        if (i < 3) {
            EXPECT_STREQ(stEntry.szFileName, "TesselAlpha.dll");
            continue;
        }
        EXPECT_STREQ(stEntry.szFileName, "TesselLongNames.dll");
        EXPECT_EQ(stEntry.lAdapterIndex, i - 3);
        EXPECT_EQ(stEntry.szAdapterName, szLong);
    }
}

TEST(RendererChoice, StoredIndicesAreHeldToTheirRangesAndTheChoiceIsBoundAndStored)
{
    struct Case {
        const char* szRenderer;
        const char* szResolution;
        int32_t lSelected;
        int32_t lResolution;
        int32_t lWidth, lHeight;
    };
    const Case a_stCases[] = {
        {"4", "3", 4, 3, 800, 600},
        {"6", "2", 0, 2, 640, 480},      // six entries: 6 is past the end
        {"-1", "9", 0, 6, 1600, 1200},
        {"junk", "-3", 0, 0, 512, 384},
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szRenderer);
        RendererTree stTree;
        fn_vAddMixedLibraries(stTree);
        stTree.ini({{"Renderer", stCase.szRenderer}, {"Resolution", stCase.szResolution}});
        ASSERT_TRUE(fn_bChooseRendererAndMode());
        EXPECT_EQ(g_p_stAdapterChoice, nullptr);
        EXPECT_EQ(g_lResolutionIndex, stCase.lResolution);
        EXPECT_EQ(g_lScreenWidth, stCase.lWidth);
        EXPECT_EQ(g_lScreenHeight, stCase.lHeight);
        // Entries 0-2 are the first library's adapters 0-2, 3-5 the second's.
        EXPECT_EQ(g_lAdapterIndex, stCase.lSelected % 3);
        ASSERT_NE(g_h3DEngineDll, nullptr);
        EXPECT_EQ(g_h3DEngineDll, GetModuleHandleA(stCase.lSelected < 3 ? "tesselalpha.DLL" : "TesselBeta.dll"));
        EXPECT_NE(g_st3DEngineDll.Init3DEngine, nullptr);
        char szIni[600];
        fn_vGetMainIniPath(szIni, sizeof szIni);
        EXPECT_EQ(GetPrivateProfileIntA("GRAPHICS", "Renderer", -9, szIni), UINT(stCase.lSelected));
        EXPECT_EQ(GetPrivateProfileIntA("GRAPHICS", "Resolution", -9, szIni), UINT(stCase.lResolution));
    }
}

TEST(RendererChoiceDeathTest, NoAdapterAnywhereIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RendererTree stTree;
    stTree.add("wtr_no_version", "TesselNoVersion.dll");
    // The game's words, then each library found and why it was left out.
    EXPECT_EXIT(fn_bChooseRendererAndMode(), ::testing::ExitedWithCode(255),
                "has not detected any Direct3D or 3Dfx compatible graphic cards.*\nTesselNoVersion.dll: no version information");
}

TEST(ResolutionFit, ChosenSizeLoweredToTheLargestSupportedAtOrBelowIt)
{
    struct Case {
        int32_t lWidth, lHeight;
        uint32_t ulSupported;
        int32_t lFitWidth, lFitHeight;
        uint32_t ulBit;
    };
    const Case a_stCases[] = {
        {1600, 1200, 0x1F, 1024, 768, RES_1024X768},
        {640, 400, RES_512X384 | RES_640X480, 512, 384, RES_512X384},
        {640, 480, RES_640X400, 640, 400, RES_640X400}, // 640x480 lies above 640x400
        {800, 600, 0x7F, 800, 600, RES_800X600},
        {512, 384, RES_640X480, 512, 384, 0},           // nothing at or below: unchanged
        {720, 576, 0x7F, 720, 576, 0},                  // not a size of the table
    };
    for (const Case& stCase : a_stCases) {
        SCOPED_TRACE(stCase.lWidth);
        tdst3DEngineCaps stCaps = {stCase.ulSupported, 0};
        g_p_stEngineCaps = &stCaps;
        g_lScreenWidth = stCase.lWidth;
        g_lScreenHeight = stCase.lHeight;
        EXPECT_EQ(fn_ulFitResolutionToCaps(), stCase.ulBit);
        EXPECT_EQ(g_lScreenWidth, stCase.lFitWidth);
        EXPECT_EQ(g_lScreenHeight, stCase.lFitHeight);
    }
    fn_vCloseWorld();
}

} // namespace
