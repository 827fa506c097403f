// tests/race/loaders/racelevel_test.cpp — a track level loaded whole from
// the staged data set in both directions, and refused without its animated
// texture projects.
#include "beacons.h"
#include "datapath.h"
#include "enginedll.h"
#include "fixture_tree.h"
#include "gamememory.h"
#include "grid.h"
#include "race.h"
#include "loaders_fixture.h"
#include "movable.h"
#include "options.h"
#include "racelevel.h"
#include "sector.h"
#include "texset.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Loads complete track levels through fn_lLoadTrackLevel, with the renderer DLL behind it, and
// checks the sectors, grid places and collidables that result. One test makes loading stop early
// and checks that nothing of the previous track remains. The renderer, game mode, install
// directory and race memory are shared globals, so each load is prepared by restarting the
// renderer and setting the folders, and the successful loads also free the race memory first.
class RaceLevelTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        fn_vLoad3DEngineDll((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
        ASSERT_NE(g_h3DEngineDll, nullptr);
    }
    void TearDown() override
    {
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        g_stGameMode = {};
        // Tests point the install directory at the staged data, so it goes back to the current
        // folder for whatever runs next.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
        TrackLoaderTest::TearDown();
    }
    // Shuts the engine down before starting it, so it can be called before each load in a loop.
    // The texture sets are cleared in between, or those of the previous track would still be
    // listed. The engine receives a matching calloc and free pair, so its blocks start zeroed.
    void StartRenderer()
    {
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        fn_vClearTextureSets();
        ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                               [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0),
                  nullptr);
    }
};

TEST_F(RaceLevelTest, StagedTracksLoadWholeInBothDirectionsWithEightGridPlaces)
{
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()})
        for (bool bReversed : {false, true}) {
            SCOPED_TRACE(stTrack.szName + (bReversed ? " reversed" : ""));
            StartRenderer();
            // Four loads follow one another in this test; each begins with the race block given
            // back.
            fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
            g_stGameMode = {};
            g_stGameMode.bReverse = bReversed;
            UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / stTrack.szName);
            EXPECT_NE(fn_lLoadTrackLevel(stTrack.szName.c_str()), 0);
            EXPECT_GT(g_lNbSectors, 0);
            EXPECT_EQ(g_lNbStartPositions, 8);
        }
}

TEST_F(RaceLevelTest, TimeAttackLoadsNoDecorObjects)
{
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
    const tdstTrackDescription stTrack = fn_stOvalTrack();
    // Arcade mode is the control: the same track must yield collidables there, which shows that
    // zero in time attack comes from the mode and not from an empty track.
    for (int8_t eMode : {int8_t(GAMEMODE_ARCADE), int8_t(GAMEMODE_TIMEATTACK)}) {
        SCOPED_TRACE(int(eMode));
        StartRenderer();
        fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
        // Zeroed so that the count checked below comes from this load alone.
        g_lNbCollidables = 0;
        g_stGameMode = {};
        g_stGameMode.eGameMode = eMode;
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / stTrack.szName);
        ASSERT_NE(fn_lLoadTrackLevel(stTrack.szName.c_str()), 0);
        if (eMode == GAMEMODE_TIMEATTACK) {
            EXPECT_EQ(g_lNbCollidables, 0);
        } else {
            EXPECT_GT(g_lNbCollidables, 0);
        }
    }
}

TEST_F(RaceLevelTest, ATrackWithoutItsAnimatedTextureProjectsIsNotLoaded)
{
    StartRenderer();
    // What the previous track left: its grid, beacons and checkpoints.
    g_lNbStartPositions = 8;
    ASSERT_NE(fn_p_stAllocBeacons(3), nullptr);
    g_lNbBeacons = 3;
    g_a_stInters[0].p_stBalise = &g_p_stBeacons[0];
    g_lNbInters = 1;
    // The test's own folder holds no track files, so the load stops early and returns 0.
    UseTrackFolder(m_stDir.path());
    EXPECT_EQ(fn_lLoadTrackLevel("empty"), 0);
    EXPECT_EQ(g_lNbStartPositions, 0) << "stopped before the grid: none of the previous track's places";
    EXPECT_EQ(g_lNbBeacons, 0);
    EXPECT_EQ(g_p_stBeacons, nullptr);
    EXPECT_EQ(g_lNbInters, 0);
    // The loaders started again with a track loaded keep none of it either.
    g_lNbStartPositions = 8;
    ASSERT_NE(fn_p_stAllocBeacons(3), nullptr);
    g_lNbBeacons = 3;
    fn_vInitLoaders();
    EXPECT_EQ(g_lNbStartPositions, 0);
    EXPECT_EQ(g_p_stBeacons, nullptr);
    EXPECT_EQ(g_lNbBeacons, 0);
}

} // namespace
