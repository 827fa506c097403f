// The renderer library's entry table: binding by decorated name, empty
// slots, freeing.
#include "world.h"
#include "enginedll.h"
#include "renderer_slots.h"
#include "renderchoice.h"
#include "fixture_tree.h"
#include "renderer_tree.h"

#include <gtest/gtest.h>

namespace {

// Asks the loaded test library how often the entry of one slot was called. The counter is an
// export of that same library, so this has an answer only between the load and the free. A library
// without the export gives -1, which no expected count equals.
int32_t fn_lCallCount(int32_t lSlot)
{
    auto pfnCount = reinterpret_cast<int32_t (*)(int32_t)>(GetProcAddress(g_h3DEngineDll, "_TestCallCount@4"));
    return pfnCount ? pfnCount(lSlot) : -1;
}

TEST(RendererBinding, EverySlotBoundByItsDecoratedNameAndEmptiedOnFree)
{
    RendererTree stTree;
    stTree.add("wtr_alpha", "TesselAlpha.dll");
    fn_vLoad3DEngineDll(stTree.path("TesselAlpha.dll").c_str());
    ASSERT_NE(g_h3DEngineDll, nullptr);
    int lBound = 0;
    // Checks both directions: a slot with a name must be bound, and a slot whose name is empty
    // must stay null.
    for (int lSlot = 0; lSlot < k_lRendererSlotCount; ++lSlot) {
        SCOPED_TRACE(lSlot);
        const bool bNamed = fn_sz3DEngineSlotName(lSlot)[0] != '\0';
        EXPECT_EQ(fn_p_vGet3DEngineSlot(lSlot) != nullptr, bNamed);
        lBound += bNamed ? 1 : 0;
    }
    // The loop alone would still pass if a slot lost both its name and its entry; the total
    // catches that.
    EXPECT_EQ(lBound, k_lRendererBoundCount);
    EXPECT_EQ(fn_p_vGet3DEngineSlot(34), nullptr);
    EXPECT_EQ(fn_p_vGet3DEngineSlot(35), nullptr);

    // Calls go to the library's own entries.
    fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 1);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, 0);
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.Close3DEngine), 0);
    // Two fog calls, on and off, count at slot 42 and the one close at slot 32. Read before the
    // free, since the counter goes away with the library.
    EXPECT_EQ(fn_lCallCount(42), 2);
    EXPECT_EQ(fn_lCallCount(32), 1);

    // A late window message after the free reaches no entry of the unloaded
    // library; a second free finds nothing to do.
    fn_vFree3DEngineDll();
    EXPECT_EQ(g_h3DEngineDll, nullptr);
    for (int lSlot = 0; lSlot < k_lRendererSlotCount; ++lSlot)
        EXPECT_EQ(fn_p_vGet3DEngineSlot(lSlot), nullptr) << lSlot;
    // The slot is null by now, so the call yields 0 instead of jumping into unloaded code.
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.fn_WMACTIVATE, WPARAM(1), LPARAM(0)), 0);
    fn_vFree3DEngineDll();
    EXPECT_EQ(g_h3DEngineDll, nullptr);
}

TEST(RendererBinding, MissingEntryLeavesItsSlotEmptyAndCallingItIsHarmless)
{
    RendererTree stTree;
    stTree.add("wtr_no_capture", "TesselNoCapture.dll");
    fn_vLoad3DEngineDll(stTree.path("TesselNoCapture.dll").c_str());
    ASSERT_NE(g_h3DEngineDll, nullptr);
    EXPECT_EQ(g_st3DEngineDll.fn_vScreenCapture, nullptr);
    // One entry that is not found does not stop the others from being bound.
    EXPECT_NE(g_st3DEngineDll.fn_vEnableFog, nullptr);
    fn_xCall3DEngine(g_st3DEngineDll.fn_vScreenCapture, "shot.bmp");
    // For an entry that returns a pointer, the harmless answer is null.
    EXPECT_EQ(fn_xCall3DEngine(g_st3DEngineDll.GetBufferX3D), nullptr);
}

TEST(RendererBinding, InstalledGlideRendererBindsEveryName)
{
    FixtureTree stTree;
    // The install directory is a global buffer, and the file name is appended to it without a
    // separator, so it has to end in one. It is set back to the current directory at the end for
    // the tests that follow.
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stTree.root()).c_str());
    fn_vLoad3DEngineDll((std::string(g_szInstallDir) + "TesselFalcon.dll").c_str());
    ASSERT_NE(g_h3DEngineDll, nullptr);
    for (int lSlot = 0; lSlot < k_lRendererSlotCount; ++lSlot)
        EXPECT_EQ(fn_p_vGet3DEngineSlot(lSlot) != nullptr, fn_sz3DEngineSlotName(lSlot)[0] != '\0') << lSlot;
    // The adapter list answers without a device.
    const tdstAvailableAdapters* p_stAdapters = fn_xCall3DEngine(g_st3DEngineDll.GetAvailableAdaptersDLL);
    ASSERT_NE(p_stAdapters, nullptr);
    EXPECT_GE(p_stAdapters->ucCount, 1);
    fn_vFree3DEngineDll();
    DM_ShutdownModules();
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
}

TEST(RendererDiscovery, InstalledGlideRendererIsListedWithItsAdapters)
{
    FixtureTree stTree;
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stTree.root()).c_str());
    // Listing fills g_p_stAdapterChoice; entry 0 may be read only once at least one adapter was
    // found.
    ASSERT_GE(fn_lListRendererAdapters(), 1);
    EXPECT_STREQ(g_p_stAdapterChoice->a_stEntry[0].szFileName, "TesselFalcon.dll");
    fn_vCloseWorld();
    DM_ShutdownModules();
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
}

TEST(RendererBindingDeathTest, LibraryThatDoesNotLoadIsFatal)
{
    // The threadsafe style starts the test program again for the child process and runs this test
    // from its beginning there, so the tree below is built in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RendererTree stTree;
    // The game's words, then which library and why.
    EXPECT_EXIT(fn_vLoad3DEngineDll(stTree.path("TesselMissing.dll").c_str()), ::testing::ExitedWithCode(255),
                "Unable to find one DLL needed by this game, try to reinstall the game.\n.*TesselMissing.dll: no such file");
}

} // namespace
