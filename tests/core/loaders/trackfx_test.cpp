// tests/core/loaders/trackfx_test.cpp — vertex lighting, emitters, halos
// and the race memory estimate.
#include "byteio.h"
#include "dataconst.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "fixture_tree.h"
#include "folders.h"
#include "enginedll.h"
#include "halo.h"
#include "lighting.h"
#include "particles.h"
#include "tempdir.h"
#include "track_generator.h"
#include "trackfx.h"
#include "world.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives the readers what they need to know of the track, the name and vertex count of each sector,
// in the generator's order, because lighting and halos go by a sector's index.
std::vector<tdstSectorFacts> Facts(const tdstGeneratedTrack& st)
{
    std::vector<tdstSectorFacts> a_st;
    for (const tdstObjectSpec& stSector : st.a_stSectors)
        a_st.push_back({stSector.szName, int32_t(stSector.a_a_lVertices.size())});
    return a_st;
}

// The renderer's answer: "halo" of either lighting and "smoke" by day.
int32_t TextureId(const char* szSet, const char* szTexture)
{
    // Different numbers for day and night show which texture set a reader asked for. A set other
    // than "night" gives 11 for the halo, while the smoke is known in "day" only and is -1
    // elsewhere.
    if (std::strcmp(szTexture, "halo") == 0) return std::strcmp(szSet, "night") == 0 ? 12 : 11;
    return std::strcmp(szSet, "day") == 0 && std::strcmp(szTexture, "smoke") == 0 ? 21 : -1;
}

// Each test gets a newly started data layer and world, closed again in the reverse order, and an
// empty folder of its own for the files it writes.
class TrackFxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitDataLayer();
        fn_vInitWorld();
        g_st3DEngineDll.Material2IdTextureDll = TextureId;
    }
    void TearDown() override
    {
        fn_vCloseWorld();
        fn_vCloseDataLayer();
    }
    // Writes one file of the given kind under that kind's key, then points the data layer at the
    // folder. Files of other kinds stay there, so a test can write several in turn. A failed
    // assertion leaves only this helper, not the test that called it.
    void Write(long lKind, const std::vector<uint8_t>& a_uc)
    {
        ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path(), lKind, fn_ulDataKindKey(lKind), a_uc));
        fn_vSetDataDirectory(fn_szDataDirectoryOf(m_stDir.path()).c_str());
    }
    TempDir m_stDir{"dm-trackfx"};
};

TEST_F(TrackFxTest, StagedTracksLightingHalosAndEmittersByDayAndNight)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int32_t lNight = 0; lNight < 2; ++lNight) {
            SCOPED_TRACE(std::string(szTrack) + (lNight ? " night" : " day"));
            // The expected values come from generating the same track in memory, so the staged
            // files have to match what the generator makes now.
            const tdstGeneratedTrack st = fn_stGenerateTrack(szTrack[0] == 'O' ? fn_stOvalTrack() : fn_stHillsTrack());
            fn_vSetDataDirectory(
                fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack).c_str());
            // Two switches, because the readers do not share one: the vertex lighting goes by
            // g_lVertexLightSet and the emitters by g_lNightSwitch.
            g_lNightSwitch = g_lVertexLightSet = lNight;
            const std::vector<tdstSectorFacts> a_stFacts = Facts(st);
            ASSERT_TRUE(fn_bReadVertexLighting(a_stFacts));
            EXPECT_EQ(g_stLightDirection.z, -0x10000);
            ASSERT_EQ(g_a_a_stSectorVertexLights.size(), a_stFacts.size());
            // A vertex of the second sector, so the reader must have stepped over exactly the
            // first sector's lights to get it right.
            EXPECT_EQ(g_a_a_stSectorVertexLights[1][2], st.a_a_stLights[lNight][1][2]);

            ASSERT_TRUE(fn_bReadHalos(a_stFacts));
            for (const tdstHaloBlockSpec& stBlock : st.a_stHalos[lNight]) {
                const tdstObjectHalos& stHalos = g_a_stSectorHalos[size_t(stBlock.lSector)];
                ASSERT_EQ(stHalos.a_stSprites.size(), 1u);
                EXPECT_EQ(stHalos.a_stPositions[0].z, stBlock.a_stHalos[0].a_lPosition[2]);
                const tdstSprite3D& stSprite = stHalos.a_stSprites[0];
                EXPECT_EQ(stSprite.a_fAlpha[0], lNight ? 255.0f : 96.0f);
                EXPECT_EQ(stSprite.a_fAlpha[4], lNight ? 255.0f : 128.0f);
                EXPECT_EQ(stSprite.a_fGreen[3], 240.0f);
                EXPECT_EQ(stSprite.ulFlags & 0x80u, 0x80u);
                EXPECT_EQ(stSprite.lTextureSlot, lNight ? 12 : 11);
            }
            // A sector without a halo block still has its entry, only an empty one, so the list
            // can be indexed by sector.
            EXPECT_TRUE(g_a_stSectorHalos[1].a_stSprites.empty());

            ASSERT_TRUE(fn_bReadParticleEmitters(a_stFacts));
            ASSERT_EQ(g_a_a_stSectorEmitters[0].size(), 1u);
            const tdstParticleEmitter& stEmitter = g_a_a_stSectorEmitters[0][0];
            EXPECT_EQ(stEmitter.lPointCount, 2);
            EXPECT_EQ(stEmitter.lOnDuration, 0x10000);
            EXPECT_EQ(stEmitter.lTimer, 30);
            EXPECT_EQ(stEmitter.lEmitting, 1);
            // Going by the two marked lines, this point's words hold 200 plus their place in the
            // file: word 0 is 200 and word 7 is 207. A value in the wrong field therefore shows
            // which word it came from.
            const tdstEmissionPoint& stPoint = stEmitter.a_stPoint[1];
            EXPECT_EQ(stPoint.stTemplate.stPosition.x, 200);   // file word 0
            EXPECT_EQ(stPoint.stTemplate.lLife, 207);          // file word 7
            // By night the smoke texture is unknown: bit 0 marks it.
            EXPECT_EQ(stPoint.stTemplate.ulSpriteFlags, (218u | 0x80u | (lNight ? 1u : 0u)) & ~(1u << 10));
            EXPECT_EQ(stPoint.stTemplate.lTextureSlot, lNight ? -1 : 21);
            EXPECT_EQ(stPoint.lInterval, 219);
            EXPECT_EQ(stPoint.lSpeedScale, 227);
        }
}

TEST_F(TrackFxTest, LightingOfAnotherTrackOrAnotherLightingIsRefused)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    fn_vSetDataDirectory(fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / "Oval").c_str());
    std::vector<tdstSectorFacts> a_stFacts = Facts(st);
    // One sector fewer than the file was made for. The file is refused as a whole, and no lights
    // of the sectors that would have matched are left behind.
    a_stFacts.pop_back();
    EXPECT_FALSE(fn_bReadVertexLighting(a_stFacts));
    EXPECT_TRUE(g_a_a_stSectorVertexLights.empty());
    // Only 0 for day and 1 for night name a lighting; 2 is refused although the track's file
    // itself is good.
    g_lVertexLightSet = 2;
    EXPECT_FALSE(fn_bReadVertexLighting(Facts(st)));
    g_lVertexLightSet = 0;
    const std::vector<uint8_t> a_uc = fn_a_ucVertexLightingFile({1, 2, 3}, st.a_a_stLights[0]);
    // The file lacks just its last byte, and its light direction begins with 1. The 0 found
    // afterwards shows that a refused file leaves no direction behind, even though that part was
    // complete.
    Write(17, std::vector<uint8_t>(a_uc.begin(), a_uc.end() - 1));
    EXPECT_FALSE(fn_bReadVertexLighting(Facts(st)));
    EXPECT_EQ(g_stLightDirection.x, 0);
}

TEST_F(TrackFxTest, HaloBlocksCountedSkippedAndEnded)
{
    const std::vector<tdstSectorFacts> a_stFacts = {{"A", 4}, {"B", 4}};
    tdstHaloSpec stHalo;
    stHalo.szTexture = "halo";
    stHalo.a_ucCorner = {1, 2, 3, 4};
    // Sector 7 does not exist among the two sectors given, so its block has to be read past to
    // reach the block of sector 1.
    tdstHaloBlockSpec stMissing{7, {stHalo}}, stB{1, {stHalo}};
    // A negative sector: its count is taken off the total, nothing else is read.
    std::vector<uint8_t> a_uc;
    {
        ByteWriter w;
        // The total counts halos, not blocks: 4 less 2 for the negative sector, 1 for the missing
        // sector 7 and 1 for sector 1 leaves 0, so the read ends with success.
        w.s32(4);
        w.s32(-1), w.s32(2);
        const std::vector<uint8_t> a_ucRest = fn_a_ucHaloFile({stMissing, stB}, 0);
        a_uc = w.take_buffer();
        // The first four bytes of the generated file are its own total. They are left out, as the
        // total written above takes their place.
        a_uc.insert(a_uc.end(), a_ucRest.begin() + 4, a_ucRest.end());
    }
    Write(28, a_uc);
    EXPECT_TRUE(fn_bReadHalos(a_stFacts));
    EXPECT_TRUE(g_a_stSectorHalos[0].a_stSprites.empty());
    ASSERT_EQ(g_a_stSectorHalos[1].a_stSprites.size(), 1u);
    // The byte 3 arrives as 3.0f: colours become floats without being scaled to a range of 0 to 1.
    EXPECT_EQ(g_a_stSectorHalos[1].a_stSprites[0].a_fBlue[2], 3.0f);

    // A total beyond the blocks ends at the end of the file; a block of no halos ends it too.
    Write(28, fn_a_ucHaloFile({stB}, 1000));
    EXPECT_FALSE(fn_bReadHalos(a_stFacts));
    // The halo read before the file ran out is kept, although the result is false. It is 1 and not
    // 2 because each read starts from empty lists.
    EXPECT_EQ(g_a_stSectorHalos[1].a_stSprites.size(), 1u);
    Write(28, fn_a_ucHaloFile({stB, tdstHaloBlockSpec{0, {}}, stB}, 1000));
    // Here the early end counts as success in spite of the total of 1000. The third block names
    // sector 1 again, so a count of 1 shows that it was not read.
    EXPECT_TRUE(fn_bReadHalos(a_stFacts));
    EXPECT_EQ(g_a_stSectorHalos[1].a_stSprites.size(), 1u);
}

TEST_F(TrackFxTest, EmitterBlocksOwnersPointsAndEnds)
{
    const std::vector<tdstSectorFacts> a_stFacts = {{"Stack", 4}, {"Yard", 4}};
    tdstEmitterSpec stEmitter;
    stEmitter.a_lValues = {1, 2, 3, 5};
    // Two points more than an emitter holds. Word 0 carries the point's number, so finding 15 in
    // the last slot shows that the first 16 were kept in order.
    for (int32_t p = 0; p < 18; ++p) {
        tdstEmitterSpec::Point stPoint;
        stPoint.a_lWords[0] = p;
        stPoint.szTexture = "smoke";
        stEmitter.a_stPoints.push_back(stPoint);
    }
    // The sector is called "Yard": the owner's name is matched without regard to case.
    tdstEmitterBlockSpec stYard{1, "YARD", "", {stEmitter}};
    tdstEmitterBlockSpec stNobody{1, "Nobody", "", {stEmitter, stEmitter}};
    tdstEmitterSpec stAnimated = stEmitter;
    stAnimated.a_lTable = {1, 0, 1};
    tdstEmitterBlockSpec stModel{2, "flagman", "arm", {stAnimated}};
    // The block that counts comes last. It can only be read correctly if the unknown owner's two
    // emitters and the model's emitter with its extra table were both stepped over to the byte.
    Write(30, fn_a_ucParticleFile({stNobody, stModel, stYard}));
    EXPECT_TRUE(fn_bReadParticleEmitters(a_stFacts));
    EXPECT_TRUE(g_a_a_stSectorEmitters[0].empty());
    ASSERT_EQ(g_a_a_stSectorEmitters[1].size(), 1u);
    const tdstParticleEmitter& st = g_a_a_stSectorEmitters[1][0];
    EXPECT_EQ(st.lPointCount, 16);                  // points past 16 are dropped
    EXPECT_EQ(st.a_stPoint[15].stTemplate.stPosition.x, 15);
    EXPECT_EQ(st.lEmitting, 0);                     // starts off
    EXPECT_EQ(st.lStartOff, 5);

    Write(30, fn_a_ucParticleFile({stYard}, 50));
    // The total promises more than the file holds, so the result is false, yet the emitter read up
    // to there stays in place.
    EXPECT_FALSE(fn_bReadParticleEmitters(a_stFacts));
    EXPECT_EQ(g_a_a_stSectorEmitters[1].size(), 1u);
    Write(30, fn_a_ucParticleFile({tdstEmitterBlockSpec{1, "Stack", "", {}}, stYard}, 50));
    // A block without emitters ends the list with success, even though its owner exists. The Yard
    // block behind it is not reached, and the emitter from the read before is gone.
    EXPECT_TRUE(fn_bReadParticleEmitters(a_stFacts));
    EXPECT_TRUE(g_a_a_stSectorEmitters[1].empty());
    g_lNightSwitch = 5;
    EXPECT_FALSE(fn_bReadParticleEmitters(a_stFacts));
}

TEST_F(TrackFxTest, RandomAndCutShortFilesEndCleanly)
{
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    const std::vector<tdstSectorFacts> a_stFacts = Facts(st);
    const std::vector<uint8_t> a_ucHalos = fn_a_ucHaloFile(st.a_stHalos[0]);
    const std::vector<uint8_t> a_ucEmitters = fn_a_ucParticleFile(st.a_stEmitters[0]);
    // No shortened file may pass for a whole one, from the empty file upwards. Steps of 13 and 11
    // bytes are not multiples of four, so the cuts fall inside 32-bit words as well as between
    // them.
    for (size_t ulCut = 0; ulCut < a_ucEmitters.size(); ulCut += 13) {
        Write(30, std::vector<uint8_t>(a_ucEmitters.begin(), a_ucEmitters.begin() + long(ulCut)));
        EXPECT_FALSE(fn_bReadParticleEmitters(a_stFacts));
    }
    for (size_t ulCut = 0; ulCut < a_ucHalos.size(); ulCut += 11) {
        Write(28, std::vector<uint8_t>(a_ucHalos.begin(), a_ucHalos.begin() + long(ulCut)));
        EXPECT_FALSE(fn_bReadHalos(a_stFacts));
    }
    // The fixed start value gives the same bytes on every run, so a failure can be repeated. The
    // sizes go from 16 to 1553 bytes.
    uint32_t ulState = 99;
    for (int i = 0; i < 30; ++i) {
        std::vector<uint8_t> a_uc(size_t(16 + i * 53));
        for (uint8_t& uc : a_uc) uc = uint8_t(fn_ulDataRandomDraw(ulState));
        for (long lKind : {17L, 28L, 30L}) Write(lKind, a_uc);
        // The results are not looked at, because random bytes may or may not make a readable file;
        // what matters is that each reader comes back.
        fn_bReadVertexLighting(a_stFacts);
        fn_bReadHalos(a_stFacts);
        fn_bReadParticleEmitters(a_stFacts);
    }
}

TEST_F(TrackFxTest, RaceMemoryEstimateOverReverseLightingVariantAndCars)
{
    // The folders are relative to the install folder, the current one.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_stDir.path());
    const std::filesystem::path track = m_stDir.path() / "Databin" / "Tracks" / "T";
    // Nearly every file has a decimal place or digit of its own, so a total shows what was
    // counted: 1221 is the common file, the two reversed ones and the day sprites. The unrelated
    // file's 500000 would stand out at once.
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
    // Reversed swaps two files for their "rev" forms, and lighting 1 takes both night files,
    // giving 6111. Variants 0 and 3 add the 10000 of the "a" file, while 1 and -1 do not. In the
    // last case the red Box adds 300000, the blue one only 100000 as it has no skin entry, and the
    // car without a folder adds nothing, which makes 401111.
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
        fn_vSetTrackFolders("T");
        EXPECT_EQ(fn_lEstimateRaceMemory(c.bReversed, c.lLighting, c.lVariant, c.a_stRacers), c.lTotal);
    }
    // Put back before the fixture goes, so the process is not left standing in a folder that
    // m_stDir is about to give up.
    std::filesystem::current_path(previous);
}

} // namespace
