// tests/race/loaders/levelload_test.cpp — a level load: both staged tracks,
// forward and reversed, by day and by night, through every track reader
// against TesselFalcon on the software board, found as the generator made
// them; then the game core's close leaves none of it behind.
#include "anim_writer.h"
#include "byteio.h"
#include "camera.h"
#include "camfiles.h"
#include "dataconst.h"
#include "datapath.h"
#include "enginedll.h"
#include "envfile.h"
#include "fixture_tree.h"
#include "lighting.h"
#include "loaders_fixture.h"
#include "memstats.h"
#include "movable.h"
#include "object3d.h"
#include "particles.h"
#include "race_writer.h"
#include "racedata.h"
#include "sector.h"
#include "texproject.h"
#include "texset.h"
#include "track_generator.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "tvcamera.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Runs the track readers of a level load one after another on two generated tracks, by day and by
// night, forward and reversed, and compares the globals they fill with the generator's own data.
// The fixture adds the renderer library to the game core and data layer that its base class
// starts. Every pass restarts the renderer, frees the race memory, sets the lighting and selects
// the track folder before the first reader runs. Geometry is read first, because the patches,
// lights, halos and emitters are then looked up on the sector objects. After the last pass the
// game core is closed and the same globals are checked for leftovers.
class LevelLoadTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        fn_vLoad3DEngineDll((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
        // Stops here if the library did not load, so that StartRenderer does not call through its
        // function table.
        ASSERT_NE(g_h3DEngineDll, nullptr);
        StartRenderer();
    }
    void TearDown() override
    {
        // The renderer is shut down before the base class closes the data layer and the game core.
        // The test below has already done so once, so a second call has to be harmless.
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        // The install directory is a global that the test overwrites, so it is put back for
        // whatever test runs next in this process.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
        TrackLoaderTest::TearDown();
    }
    // The renderer with no texture set, as at the start of a level load.
    void StartRenderer()
    {
        // Shutting down first lets this be called repeatedly: once from SetUp and again at the
        // start of each pass.
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        // A set kept from an earlier pass would break the later check that reading the geometry
        // leaves exactly one.
        fn_vClearTextureSets();
        // The renderer receives the addresses of the project directory and the set list, so it
        // works on the same globals the test inspects. Its allocator is calloc, which returns
        // zeroed memory that the std::free given beside it can release.
        ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                               [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0),
                  nullptr);
    }
};

// Expected slots are asked of the renderer by set and texture name, so the test does not depend on
// the order in which textures were loaded.
int32_t TextureSlot(const char* szSet, const char* szTexture)
{
    return g_st3DEngineDll.Material2IdTextureDll(szSet, szTexture);
}

// Meant for textured faces only: there ulMapping leads to a coordinate block that holds the slot,
// while a flat face keeps its colour value in the same field.
int32_t FaceTexture(const tdstQuadrilatere& stQuad)
{
    return fn_p_stFaceUV(stQuad.ulMapping)->lTextureSlot;
}

} // namespace

TEST_F(LevelLoadTest, BothStagedTracksLoadWholeForwardReversedByDayAndNight)
{
    // Set once before the loops, since both tracks lie in the same staged tree.
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
    for (bool bHills : {false, true}) {
        const tdstTrackDescription& stTrack = fn_stMadeTrack(bHills).stTrack;
        const tdstGeneratedTrack& stMade = fn_stMadeTrack(bHills).stGenerated;
        for (int32_t lNight : {0, 1})
            for (bool bReversed : {false, true}) {
                SCOPED_TRACE(stTrack.szName + (lNight ? " night" : " day") + (bReversed ? " reversed" : ""));
                StartRenderer();
                // Releases the race block of the pass before. Object pointers and references are
                // therefore fetched anew inside each pass and must not be carried over to the
                // next.
                fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
                // 0 is day and 1 is night. The same number picks the generator's lights, halos,
                // emitters and texture project further down, so the globals and the expected data
                // change together.
                g_lNightSwitch = g_lVertexLightSet = lNight;
                UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / stTrack.szName);
                const char* szSet = fn_szLightingName();

                // Geometry and its texture project, through the renderer.
                ASSERT_TRUE(fn_vReadTrackGeometry());
                EXPECT_TRUE(fn_bTextureProjectComplete());
                // Fatal on a mismatch, because the next line reads the first entry of the list.
                ASSERT_EQ(g_stTextureSetList.lCount, 1);
                EXPECT_STREQ(g_stTextureSetList.a_stSet[0].szName, szSet);
                const int32_t lRoad = TextureSlot(szSet, "road");
                // A failed lookup must end the pass here; otherwise faces that carry no texture
                // slot could compare equal to it.
                ASSERT_GE(lRoad, 0);
                ASSERT_EQ(g_lNbSectors, int32_t(stMade.a_stSectors.size()));
                // Only the leading road sectors have the road and verge faces. Others follow them,
                // such as the "sky" sector checked below at lRoadSectors + 2.
                for (int32_t s = 0; s < stMade.lRoadSectors; ++s) {
                    const tdstObject3D& stObject = *g_a_stSectors[s].p_stObject;
                    ASSERT_GT(stObject.wNbQuads, 0);
                    EXPECT_EQ(FaceTexture(stObject.p_stQuads[0]), lRoad);   // the road face comes first
                    EXPECT_EQ(FaceTexture(stObject.p_stQuads[1]), TextureSlot(szSet, "verge"));
                }
                // The curved road of the banked turn hangs on the quadrilaterals
                // the generator named, in both directions.
                const tdstRaceData& stRace = fn_stMadeTrack(bHills).stRace;
                ASSERT_TRUE(fn_bReadBezBin());
                int32_t lPatches = 0;
                for (size_t s = 0; s < stRace.a_a_stCurved.size(); ++s)
                    for (const tdstCurvedPatchSpec& stPatch : stRace.a_a_stCurved[s]) {
                        // The patch is found by the quadrilateral's address, with stPatch.first as
                        // the index within sector s. The geometry must therefore be loaded before
                        // the patches are read and looked up.
                        const tdstCurvedPatch* p_st = fn_p_stGetQuadPatch(&g_a_stSectors[s].p_stObject->p_stQuads[stPatch.first]);
                        ASSERT_NE(p_st, nullptr) << s << " " << stPatch.first;
                        for (size_t i = 0; i < 21; ++i) EXPECT_EQ(p_st->a_fC[i], stPatch.second[i]) << s << " " << i;
                        ++lPatches;
                    }
                // With no patches in the generated data the loop would compare nothing and the
                // next check would hold as 0 == 0.
                EXPECT_GT(lPatches, 0);
                // The total also catches patches hung on quadrilaterals that the generator did not
                // name.
                EXPECT_EQ(g_lNbCurvedPatches, lPatches);
                EXPECT_STREQ(g_a_stSectors[stMade.lRoadSectors + 2].szName, "sky");

                // Decor: the sign's "night" set follows the race's lighting.
                const tdstDecorSpec& stDecor = stMade.a_stDecor[bReversed];
                ASSERT_EQ(fn_bReadEnvBin(bReversed), k_lDecorRead);
                ASSERT_EQ(g_lNbDecorModels, int32_t(stDecor.a_stModels.size()));
                EXPECT_EQ(FaceTexture(Objets_Decor[3]->p_stQuads[0]), TextureSlot(szSet, "banner"));
                EXPECT_EQ(FaceTexture(Objets_Decor[4]->p_stQuads[0]), TextureSlot(szSet, "sign_a"));
                ASSERT_EQ(g_lNbCollidables, int32_t(stDecor.a_stCollidables.size()));
                EXPECT_EQ(Objets_Collisionnables[0].stPosition.y, stDecor.a_stCollidables[0].a_lPosition[1]);

                // Cameras and modes.
                ASSERT_TRUE(fn_bReadCamBin(bReversed));
                ASSERT_EQ(g_a_stTVCameras.size(), stMade.a_stCameras[bReversed].size());
                // The generator keeps the camera position as raw bytes. Offset 4 is the second
                // 32-bit value, which is y, after x at offset 0.
                EXPECT_EQ(g_a_stTVCameras[2].stPosition.y,
                          fn_lGetS32(stMade.a_stCameras[bReversed][2].a_ucPosition.data(), 4));
                EXPECT_EQ(g_a_stTVCameraSets[1].wCount, 3);
                ASSERT_TRUE(fn_bReadModeCamBin());
                EXPECT_EQ(g_a_stCameraModes.size(), fn_a_a_ucDefaultCameraModes().size());

                // Lighting, halos and emitters on the sector objects, with the renderer's slots.
                ASSERT_TRUE(fn_bReadVertexLighting());
                // The indices are lighting, sector 2 and vertex 3. Each light is eight bytes, with
                // the low byte of a value first: 0x34, 0x12 gives 0x1234, and 0xFF, 0xFF gives -1
                // once narrowed to int16_t.
                const std::array<uint8_t, 8>& a_ucLight = stMade.a_a_stLights[lNight][2][3];
                const tdstVertexLight& stLight = g_a_stSectors[2].p_stObject->p_stVertexLights[3];
                EXPECT_EQ(stLight.wSelector, int16_t(a_ucLight[0] | a_ucLight[1] << 8));
                EXPECT_EQ(stLight.wRed, int16_t(a_ucLight[2] | a_ucLight[3] << 8));
                ASSERT_TRUE(fn_bReadHalos());
                int32_t lHalos = 0;
                // Halos are counted over every sector, since the generator's list is one flat list
                // for the lighting. One lost or attached twice changes the total.
                for (int32_t s = 0; s < g_lNbSectors; ++s) {
                    const tdstObject3D& stObject = *g_a_stSectors[s].p_stObject;
                    for (int32_t h = 0; h < stObject.lNbHalos; ++h, ++lHalos)
                        EXPECT_EQ(stObject.p_stHaloSprites[h].lTextureSlot, TextureSlot(szSet, "halo"));
                }
                EXPECT_EQ(lHalos, int32_t(stMade.a_stHalos[lNight].size()));
                // Without this, the loop above could pass by comparing one failed lookup with
                // another.
                EXPECT_GE(TextureSlot(szSet, "halo"), 0);
                ASSERT_TRUE(fn_bReadParticleEmitters());
                const tdstObject3D& stChimney = *g_a_stSectors[fn_lFindSectorByName("S000")].p_stObject;
                // Exactly one emitter is required before its first point is read.
                ASSERT_EQ(stChimney.lNbEmitters, 1);
                const tdstEmissionPoint& stPoint = stChimney.p_stEmitters[0].a_stPoint[0];
                EXPECT_EQ(stPoint.stTemplate.lTextureSlot, TextureSlot(szSet, "smoke"));
                EXPECT_EQ(stPoint.stTemplate.ulSpriteFlags & 1u, 0u);   // the texture was found

                // Memory sizes: what the generator wrote, and the race estimate from them.
                const int32_t lSectors = int32_t(fn_a_ucSectorsFile(stMade.a_stSectors).size());
                // Expected sizes come from encoding the generator's data again with the file
                // writers, so they follow any change to the tracks without numbers to maintain
                // here.
                const int32_t lDecor = int32_t(fn_a_ucDecorFile(stDecor).size());
                const int32_t lHaloFile = int32_t(fn_a_ucHaloFile(stMade.a_stHalos[lNight]).size());
                const int32_t lEmitterFile = int32_t(fn_a_ucParticleFile(stMade.a_stEmitters[lNight]).size());
                const int32_t lProject = int32_t(fn_a_ucTextureProject(stMade.a_stProjects[lNight]).size());
                const tdstTrackAnimationsSpec stAnimations = fn_stDefaultTrackAnimations(stMade);
                const int32_t lAnimations =
                    int32_t(fn_a_ucAnimModelFile(stAnimations.a_stModels, stAnimations.a_stAnimations).size() +
                            fn_a_ucAnimPositionsFile(stAnimations.stPositions).size());
                // The trajectories are the race data's: their size as the table the
                // estimate reads lists it.
                const int32_t lEstimate = fn_lEstimateRaceMemory(bReversed, lNight, 1, {});
                fn_vReadMemStats();
                const int32_t lTrajectories = fn_lGetMemStat(bReversed ? "RevTraj.bin" : "Traj.bin");
                fn_vFreeMemStats();
                // A name that is not listed gives 0, so a missing trajectory entry could drop out
                // of both sides of the sum below unnoticed.
                EXPECT_GT(lTrajectories, 0);
                // The animated texture project set of the direction: a count of none.
                const int32_t lProjectSet = 4;
                // The estimate has to cover only the files of this direction and lighting, not the
                // other variants in the folder.
                EXPECT_EQ(lEstimate, lSectors + lDecor + lHaloFile + lEmitterFile + lProject + lAnimations +
                                         lTrajectories + lProjectSet);
                // Selects the track's folder again, so that the table read next is this track's
                // whatever directory the estimate left chosen.
                fn_vSetDataDirectory(g_szTrackDataDir);
                fn_vReadMemStats();
                EXPECT_EQ(fn_lGetMemStat(bReversed ? "envrev.bin" : "env.bin"), lDecor);
                EXPECT_EQ(fn_lGetMemStat(lNight ? "chpnight.bin" : "chpday.bin"), lProject);
            }
    }

    // The core's close frees the statistics and leaves no ground kinds, decor
    // or verdict on a skin that was not there.
    fn_vReadSkinFile(nullptr);
    // The verdict has to be false before the close, or finding it true afterwards would prove
    // nothing.
    ASSERT_FALSE(fn_bTextureProjectComplete());
    fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
    // The base class's TearDown closes the core again after this, so closing twice has to work.
    fn_vCloseGameCore();
    EXPECT_TRUE(fn_bTextureProjectComplete());
    // The last pass read the table and did not free it, so a 0 here shows that the close released
    // it.
    EXPECT_EQ(fn_lGetMemStat("RTE.Bin"), 0);
    EXPECT_EQ(g_a_stGroundKinds[1].lGrip, 0);
    EXPECT_EQ(g_lNbDecorModels, 0);
    EXPECT_EQ(g_lNbCollidables, 0);
    EXPECT_EQ(g_lNbSectors, 0);
    EXPECT_TRUE(g_a_stTVCameras.empty());
}
