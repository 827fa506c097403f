// tests/race/loaders/trackfx_test.cpp — vertex lighting, emitters, halos
// and the race memory estimate.
#include "byteio.h"
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "fixture_tree.h"
#include "folders.h"
#include "enginedll.h"
#include "lighting.h"
#include "loaders_fixture.h"
#include "object3d.h"
#include "particles.h"
#include "sector.h"
#include "track_generator.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A flat square sector of four vertices.
tdstObjectSpec Square(const char* szName)
{
    // One quad in the plane z = 0 with a side of 0x10000. Spec fields not set here keep their
    // defaults, so a test using this sector checks the effect readers and not the shape.
    tdstObjectSpec st;
    st.szName = szName;
    st.a_a_lVertices = {{0, 0, 0}, {0x10000, 0, 0}, {0x10000, 0x10000, 0}, {0, 0x10000, 0}};
    tdstFaceSpec stFace;
    stFace.szText = "808080";
    stFace.a_lVertex = {0, 1, 2, 3};
    stFace.ulFlags = k_ulShadeFlat;
    st.a_stFaces = {stFace};
    return st;
}

// A file's 8 bytes as the vertex light record holds them.
tdstVertexLight Light(const std::array<uint8_t, 8>& a_uc)
{
    // The generator keeps a light as raw bytes and the game as four signed 16-bit words. Reading
    // at offsets 0, 2, 4 and 6 gives a record the tests can compare as a whole.
    return {fn_wGetS16(a_uc.data(), 0), fn_wGetS16(a_uc.data(), 2), fn_wGetS16(a_uc.data(), 4),
            fn_wGetS16(a_uc.data(), 6)};
}

// Nothing is checked here: the index must lie below g_lNbSectors and the sectors must have been
// read first, through UseSectors or UseStagedTrack.
const tdstObject3D& SectorObject(int32_t lSector)
{
    return *g_a_stSectors[lSector].p_stObject;
}

// The renderer's answer: "halo" of either lighting and "smoke" by day.
int32_t TextureId(const char* szSet, const char* szTexture)
{
    // The answer -1 stands for an unknown texture. "smoke" gets it under any set but "day", and
    // the staged track test needs that to reach the unknown texture path of the emitters by night.
    if (std::strcmp(szTexture, "halo") == 0) return std::strcmp(szSet, "night") == 0 ? 12 : 11;
    return std::strcmp(szSet, "day") == 0 && std::strcmp(szTexture, "smoke") == 0 ? 21 : -1;
}

class TrackFxTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so whatever it does to the DLL table, the stub is the entry
        // in place when the test body starts.
        TrackLoaderTest::SetUp();
        g_st3DEngineDll.Material2IdTextureDll = TextureId;
    }
    // Hides the base fixture's Write, which returns a bool. ASSERT macros need a void function,
    // and a failed one leaves only this helper: the calling test runs on.
    void Write(long lKind, const std::vector<uint8_t>& a_uc)
    {
        ASSERT_TRUE(TrackLoaderTest::Write(lKind, a_uc));
        fn_vSetDataDirectory(g_szTrackDataDir);
    }
    // The track's sectors, read from an RTE.Bin of these objects.
    void UseSectors(const std::vector<tdstObjectSpec>& a_stSectors)
    {
        ASSERT_TRUE(WriteAndOpen(k_lSectorsKind, fn_a_ucSectorsFile(a_stSectors)));
        // The result is kept until the data file is closed. Asserting on the call itself would
        // return early on a failure and leave the file open for the next reader.
        const bool bRead = ReadBinRTE("day");
        fn_vCloseDataFile();
        ASSERT_TRUE(bRead);
        ASSERT_EQ(g_lNbSectors, int32_t(a_stSectors.size()));
    }
    // A staged track's sectors and its folder.
    void UseStagedTrack(const char* szTrack)
    {
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
        ASSERT_TRUE(fn_vReadTrackGeometry());
    }
};

// Runs four passes, two tracks by two lightings, and holds what the readers leave in the sectors
// against the generator's own data for the same track.
TEST_F(TrackFxTest, StagedTracksLightingHalosAndEmittersByDayAndNight)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int32_t lNight = 0; lNight < 2; ++lNight) {
            SCOPED_TRACE(std::string(szTrack) + (lNight ? " night" : " day"));
            const tdstGeneratedTrack st = fn_stGenerateTrack(szTrack[0] == 'O' ? fn_stOvalTrack() : fn_stHillsTrack());
            // Both switches are set before the track is read, and the same lNight indexes the
            // generator's lights and halos below, so the file chosen and the expected values stay
            // in step.
            g_lNightSwitch = g_lVertexLightSet = lNight;
            UseStagedTrack(szTrack);
            // Set again after the geometry load, so the halo and emitter readers below surely ask
            // this stub.
            g_st3DEngineDll.Material2IdTextureDll = TextureId;
            ASSERT_EQ(g_lNbSectors, int32_t(st.a_stSectors.size()));
            ASSERT_TRUE(fn_bReadVertexLighting());
            EXPECT_EQ(g_stLightDirection.z, -0x10000);
            for (int32_t s = 0; s < g_lNbSectors; ++s) ASSERT_NE(SectorObject(s).p_stVertexLights, nullptr);
            // One sample from the middle of the data, sector 1 and vertex 2. A reader that loses
            // its place between sectors or vertices would show another light here.
            EXPECT_EQ(SectorObject(1).p_stVertexLights[2], Light(st.a_a_stLights[lNight][1][2]));

            ASSERT_TRUE(fn_bReadHalos());
            for (const tdstHaloBlockSpec& stBlock : st.a_stHalos[lNight]) {
                const tdstObject3D& stHalos = SectorObject(stBlock.lSector);
                ASSERT_EQ(stHalos.lNbHalos, 1);
                EXPECT_EQ(stHalos.p_stHaloPositions[0].z, stBlock.a_stHalos[0].a_lPosition[2]);
                const tdstSprite3D& stSprite = stHalos.p_stHaloSprites[0];
                // By day the entries differ, 96 at index 0 and 128 at index 4, so mixing them up
                // shows. By night both are 255, and only the day passes can tell them apart.
                EXPECT_EQ(stSprite.a_fAlpha[0], lNight ? 255.0f : 96.0f);
                EXPECT_EQ(stSprite.a_fAlpha[4], lNight ? 255.0f : 128.0f);
                EXPECT_EQ(stSprite.a_fGreen[3], 240.0f);
                EXPECT_EQ(stSprite.ulFlags & 0x80u, 0x80u);
                EXPECT_EQ(stSprite.lTextureSlot, lNight ? 12 : 11);
            }
            // A road sector without a lamp post has no halo.
            int32_t lDark = -1;
            // Takes the lowest road sector that no halo block names. The second loop condition
            // stops the search once lDark is no longer -1, and the assertion after it guards the
            // index.
            for (int32_t s = 0; s < st.lRoadSectors && lDark < 0; ++s) {
                bool bListed = false;
                for (const tdstHaloBlockSpec& stBlock : st.a_stHalos[lNight]) bListed |= stBlock.lSector == s;
                if (!bListed) lDark = s;
            }
            ASSERT_GE(lDark, 0);
            EXPECT_EQ(SectorObject(lDark).lNbHalos, 0);
            EXPECT_EQ(SectorObject(lDark).p_stHaloSprites, nullptr);

            ASSERT_TRUE(fn_bReadParticleEmitters());
            ASSERT_EQ(SectorObject(0).lNbEmitters, 1);
            const tdstParticleEmitter& stEmitter = SectorObject(0).p_stEmitters[0];
            EXPECT_EQ(stEmitter.lPointCount, 2);
            EXPECT_EQ(stEmitter.lOnDuration, 0x10000);
            EXPECT_EQ(stEmitter.lTimer, 30);
            EXPECT_EQ(stEmitter.lEmitting, 1);
            // The second point is checked, so the first must have been read at its full length.
            // Its words differ from one another, 200 at word 0 and 207 at word 7, so a shift by
            // one word would show.
            const tdstEmissionPoint& stPoint = stEmitter.a_stPoint[1];
            EXPECT_EQ(stPoint.stTemplate.stPosition.x, 200);   // file word 0
            EXPECT_EQ(stPoint.stTemplate.lLife, 207);          // file word 7
            // By night the smoke texture is unknown: bit 0 marks it.
            EXPECT_EQ(stPoint.stTemplate.ulSpriteFlags, (218u | 0x80u | (lNight ? 1u : 0u)) & ~(1u << 10));
            EXPECT_EQ(stPoint.stTemplate.lTextureSlot, lNight ? -1 : 21);
            EXPECT_EQ(stPoint.lInterval, 219);
            EXPECT_EQ(stPoint.lSpeedScale, 227);
            for (int32_t s = 1; s < g_lNbSectors; ++s) EXPECT_EQ(SectorObject(s).lNbEmitters, 0);
            // Gives the race memory block back before the next pass loads a track, so sector data
            // of this pass must not be used after this line.
            fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
        }
}

// Goes through three reasons for a refusal: a sector count that differs from the file's, a light
// set that is neither 0 nor 1, and a file one byte short.
TEST_F(TrackFxTest, LightingOfAnotherTrackOrAnotherLightingIsRefused)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    UseStagedTrack("Oval");
    // Read once, so a refusal must take the values off again.
    ASSERT_TRUE(fn_bReadVertexLighting());
    // Cleared so that the last check means something: the short file starts with the direction 1,
    // 2, 3, and a reader that stored it before finding the file short would leave x at 1.
    g_stLightDirection = {};
    // Makes the staged file describe one sector more than the track has. The loop below runs to
    // the lowered count, and the count is put back before the next case.
    --g_lNbSectors;
    EXPECT_FALSE(fn_bReadVertexLighting());
    for (int32_t s = 0; s < g_lNbSectors; ++s) EXPECT_EQ(SectorObject(s).p_stVertexLights, nullptr);
    ++g_lNbSectors;
    g_lVertexLightSet = 2;
    EXPECT_FALSE(fn_bReadVertexLighting());
    g_lVertexLightSet = 0;
    const std::vector<uint8_t> a_uc = fn_a_ucVertexLightingFile({1, 2, 3}, st.a_a_stLights[0]);
    // Moves to the test's own folder to write the damaged file, while the sectors read from the
    // staged Oval stay loaded.
    UseTrackFolder(m_stDir.path());
    Write(17, std::vector<uint8_t>(a_uc.begin(), a_uc.end() - 1));
    EXPECT_FALSE(fn_bReadVertexLighting());
    EXPECT_EQ(g_stLightDirection.x, 0);
    for (int32_t s = 0; s < g_lNbSectors; ++s) EXPECT_EQ(SectorObject(s).p_stVertexLights, nullptr);
}

TEST_F(TrackFxTest, HaloBlocksCountedSkippedAndEnded)
{
    UseSectors({Square("A"), Square("B")});
    tdstHaloSpec stHalo;
    stHalo.szTexture = "halo";
    stHalo.a_ucCorner = {1, 2, 3, 4};
    // Only sectors 0 and 1 exist, so the block for sector 7 has no owner. Its halo must still be
    // stepped over in the file for the block of sector 1 to be found.
    tdstHaloBlockSpec stMissing{7, {stHalo}}, stB{1, {stHalo}};
    // A negative sector: its count is taken off the total, nothing else is read.
    std::vector<uint8_t> a_uc;
    {
        ByteWriter w;
        // The total of 4 is 2 for the negative sector, 1 for sector 7 and 1 for sector 1. If the
        // first 2 were not taken off, the reader would look for more halos past the end.
        w.s32(4);
        w.s32(-1), w.s32(2);
        const std::vector<uint8_t> a_ucRest = fn_a_ucHaloFile({stMissing, stB}, 0);
        a_uc = w.take_buffer();
        // Skips the four bytes of the second file's own total, since the new total already stands
        // at the front.
        a_uc.insert(a_uc.end(), a_ucRest.begin() + 4, a_ucRest.end());
    }
    Write(28, a_uc);
    EXPECT_TRUE(fn_bReadHalos());
    EXPECT_EQ(SectorObject(0).lNbHalos, 0);
    ASSERT_EQ(SectorObject(1).lNbHalos, 1);
    EXPECT_EQ(SectorObject(1).p_stHaloSprites[0].a_fBlue[2], 3.0f);

    // A total beyond the blocks ends at the end of the file; a block of no halos ends it too.
    Write(28, fn_a_ucHaloFile({stB}, 1000));
    // The read reports failure, yet the halo met before the end of the file stays on its sector.
    EXPECT_FALSE(fn_bReadHalos());
    EXPECT_EQ(SectorObject(1).lNbHalos, 1);
    Write(28, fn_a_ucHaloFile({stB, tdstHaloBlockSpec{0, {}}, stB}, 1000));
    // Success is what shows that the empty block ended the read: going on to the third block would
    // run into the end of the file, as in the case before.
    EXPECT_TRUE(fn_bReadHalos());
    EXPECT_EQ(SectorObject(1).lNbHalos, 1);

    // A second block for a sector replaces the first's halos, however many it had.
    tdstHaloSpec stOther = stHalo;
    stOther.a_ucCorner = {9, 9, 9, 9};
    Write(28, fn_a_ucHaloFile({tdstHaloBlockSpec{1, {stHalo, stHalo, stHalo}}, tdstHaloBlockSpec{1, {stOther}}}));
    EXPECT_TRUE(fn_bReadHalos());
    ASSERT_EQ(SectorObject(1).lNbHalos, 1);
    EXPECT_EQ(SectorObject(1).p_stHaloSprites[0].a_fBlue[2], 9.0f);
}

TEST_F(TrackFxTest, EmitterBlocksOwnersPointsAndEnds)
{
    UseSectors({Square("Stack"), Square("Yard")});
    tdstEmitterSpec stEmitter;
    stEmitter.a_lValues = {1, 2, 3, 5};
    for (int32_t p = 0; p < 18; ++p) {
        tdstEmitterSpec::Point stPoint;
        // The first word numbers the points and comes back as the position's x, which tells below
        // which of the 18 were kept.
        stPoint.a_lWords[0] = p;
        stPoint.szTexture = "smoke";
        stEmitter.a_stPoints.push_back(stPoint);
    }
    // The owner is matched by name without regard to case, so "YARD" reaches the sector "Yard".
    // This block is written last, so it is found only if the ownerless and the model blocks before
    // it are consumed to their exact length.
    tdstEmitterBlockSpec stYard{1, "YARD", "", {stEmitter}};
    tdstEmitterBlockSpec stNobody{1, "Nobody", "", {stEmitter, stEmitter}};
    tdstEmitterSpec stAnimated = stEmitter;
    stAnimated.a_lTable = {1, 0, 1};
    tdstEmitterBlockSpec stModel{2, "flagman", "arm", {stAnimated}};
    Write(30, fn_a_ucParticleFile({stNobody, stModel, stYard}));
    EXPECT_TRUE(fn_bReadParticleEmitters());
    EXPECT_EQ(SectorObject(0).lNbEmitters, 0);
    ASSERT_EQ(SectorObject(1).lNbEmitters, 1);
    const tdstParticleEmitter& st = SectorObject(1).p_stEmitters[0];
    EXPECT_EQ(st.lPointCount, 16);                  // points past 16 are dropped
    EXPECT_EQ(st.a_stPoint[15].stTemplate.stPosition.x, 15);
    EXPECT_EQ(st.lEmitting, 0);                     // starts off
    EXPECT_EQ(st.lStartOff, 5);

    Write(30, fn_a_ucParticleFile({stYard}, 50));
    EXPECT_FALSE(fn_bReadParticleEmitters());
    EXPECT_EQ(SectorObject(1).lNbEmitters, 1);
    // An emitter block with no emitters ends the read as a success although the total says 50.
    // "Yard" ends with none, so the read also took off the emitter left by the one before.
    Write(30, fn_a_ucParticleFile({tdstEmitterBlockSpec{1, "Stack", "", {}}, stYard}, 50));
    EXPECT_TRUE(fn_bReadParticleEmitters());
    EXPECT_EQ(SectorObject(1).lNbEmitters, 0);
    EXPECT_EQ(SectorObject(1).p_stEmitters, nullptr);

    // A second block for a sector replaces the first's emitters, however many it had.
    tdstEmitterSpec stSecond;
    stSecond.a_lValues = {7, 7, 7, 0};
    Write(30, fn_a_ucParticleFile({tdstEmitterBlockSpec{1, "yard", "", {stEmitter, stEmitter}},
                                   tdstEmitterBlockSpec{1, "Yard", "", {stSecond}}}));
    EXPECT_TRUE(fn_bReadParticleEmitters());
    ASSERT_EQ(SectorObject(1).lNbEmitters, 1);
    EXPECT_EQ(SectorObject(1).p_stEmitters[0].lOnDuration, 7);
    EXPECT_EQ(SectorObject(1).p_stEmitters[0].lPointCount, 0);
    // A night switch other than 0 or 1 is refused, and unlike the file that ends early, this
    // leaves the sector with no emitters.
    g_lNightSwitch = 5;
    EXPECT_FALSE(fn_bReadParticleEmitters());
    EXPECT_EQ(SectorObject(1).lNbEmitters, 0);
}

TEST_F(TrackFxTest, RandomAndCutShortFilesEndCleanly)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    UseSectors(st.a_stSectors);
    const std::vector<uint8_t> a_ucHalos = fn_a_ucHaloFile(st.a_stHalos[0]);
    const std::vector<uint8_t> a_ucEmitters = fn_a_ucParticleFile(st.a_stEmitters[0]);
    // The cut starts at 0, the empty file, and stays below the full size, so each file lacks at
    // least one byte and must be refused.
    for (size_t ulCut = 0; ulCut < a_ucEmitters.size(); ulCut += 13) {
        Write(30, std::vector<uint8_t>(a_ucEmitters.begin(), a_ucEmitters.begin() + long(ulCut)));
        EXPECT_FALSE(fn_bReadParticleEmitters());
    }
    for (size_t ulCut = 0; ulCut < a_ucHalos.size(); ulCut += 11) {
        Write(28, std::vector<uint8_t>(a_ucHalos.begin(), a_ucHalos.begin() + long(ulCut)));
        EXPECT_FALSE(fn_bReadHalos());
    }
    // A fixed seed makes each run draw the same bytes. The sizes go from 16 to 1553 bytes in steps
    // of 53.
    uint32_t ulState = 99;
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> a_uc(size_t(16 + i * 53));
        for (uint8_t& uc : a_uc) uc = uint8_t(fn_ulDataRandomDraw(ulState));
        for (long lKind : {17L, 28L, 30L}) Write(lKind, a_uc);
        // The results are ignored, since random bytes may happen to be acceptable. The three calls
        // only have to return.
        fn_bReadVertexLighting();
        fn_bReadHalos();
        fn_bReadParticleEmitters();
    }
}

TEST_F(TrackFxTest, RaceMemoryEstimateOverReverseLightingVariantAndCars)
{
    // The folders are relative to the install folder, the current one.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_stDir.path());
    const std::filesystem::path track = m_stDir.path() / "Databin" / "Tracks" / "T";
    // The sizes are chosen so that a total tells which files went into it: 1111 can only be
    // RTE.Bin, env.bin, anitexprj.bin and SprDay.bin. The unrelated file would add 500000 and is
    // in no expected total.
    const std::vector<std::pair<std::string, uint32_t>> a_stTrack = {
        {"RTE.Bin", 1},         {"env.bin", 10},         {"envrev.bin", 20},   {"anitexprj.bin", 100},
        {"anitexprjrev.bin", 200}, {"SprDay.bin", 1000}, {"SprNight.bin", 2000}, {"chpnight.bin", 4000},
        {"anitexprja.bin", 10000}, {"unrelated.bin", 500000}};
    ASSERT_TRUE(fn_bWriteDataFileFixture(track, 56L, fn_ulDataKindKey(56), fn_a_ucMemStatsFile(a_stTrack)));
    const std::filesystem::path car = m_stDir.path() / "Databin" / "Cars" / "Box";
    ASSERT_TRUE(fn_bWriteDataFileFixture(car, 56L, fn_ulDataKindKey(56),
                                         fn_a_ucMemStatsFile({{"Graphic.Bin", 100000}, {"red.skn", 200000}})));
    fn_vSetTrackFolders("T");
    struct Case {
        bool bReversed;
        int32_t lLighting, lVariant;
        std::vector<tdstRacerCar> a_stRacers;
        int32_t lTotal;
    };
    // Reversed swaps in the two rev files, giving 1221. Lighting 1 takes SprNight.bin for
    // SprDay.bin and adds chpnight.bin, giving 6111. Variants 0 and 3 add anitexprja.bin, while 1
    // and -1 do not. In the last case the red Box costs 300000, the blue one 100000 because no
    // blue skin is listed, and the absent car nothing.
    const Case k_aCases[] = {
        {false, 0, 1, {}, 1 + 10 + 100 + 1000},
        {true, 0, 1, {}, 1 + 20 + 200 + 1000},
        {false, 1, 1, {}, 1 + 10 + 100 + 2000 + 4000},
        {false, 0, 0, {}, 1 + 10 + 100 + 1000 + 10000},
        {false, 0, 3, {}, 1 + 10 + 100 + 1000 + 10000},
        {false, 0, -1, {}, 1 + 10 + 100 + 1000},
        {false, 0, 1, {{"Box", "red"}, {"Box", "blue"}, {"Gone", "red"}}, 1 + 10 + 100 + 1000 + 300000 + 100000},
    };
    for (const Case& c : k_aCases) {
        SCOPED_TRACE(c.lTotal);
        // Set before each case, so that none depends on the folders the one before it left behind.
        fn_vSetTrackFolders("T");
        EXPECT_EQ(fn_lEstimateRaceMemory(c.bReversed, c.lLighting, c.lVariant, c.a_stRacers), c.lTotal);
    }
    std::filesystem::current_path(previous);
}

} // namespace
