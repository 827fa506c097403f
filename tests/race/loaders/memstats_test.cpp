// tests/race/loaders/memstats_test.cpp — memstats.bin: the staged track's
// sizes as written, names found without regard to case, unlisted and
// damaged files giving 0.
#include "anim_writer.h"
#include "byteio.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "fixture_tree.h"
#include "memstats.h"
#include "tempdir.h"
#include "race_writer.h"
#include "track_generator.h"
#include "world_writer.h"

#include <gtest/gtest.h>

// Loads a track folder's table of file sizes and looks sizes up by file name. The first test
// compares a staged track's table with sizes worked out from the generator's data; the second
// gives the reader no file, an impossible count and a truncated file, and expects 0 each time. The
// table is shared global state, so the fixture frees it before closing the data layer.
class MemStatsTest : public ::testing::Test {
protected:
    void SetUp() override { fn_vInitDataLayer(); }
    void TearDown() override
    {
        fn_vFreeMemStats();
        fn_vCloseDataLayer();
    }
};

TEST_F(MemStatsTest, StagedTrackListsItsFilesAsWritten)
{
    // Generates the track anew from the same description, which relies on the generator giving the
    // same result as when the staged files were made.
    const tdstGeneratedTrack st = fn_stGenerateTrack(fn_stOvalTrack());
    fn_vSetDataDirectory(fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / "Oval").c_str());
    fn_vReadMemStats();
    EXPECT_EQ(fn_lGetMemStat("rte.bin"), int32_t(fn_a_ucSectorsFile(st.a_stSectors).size()));
    EXPECT_EQ(fn_lGetMemStat("chpday.bin"), int32_t(fn_a_ucTextureProject(st.a_stProjects[0]).size()));
    const tdstRaceData stRace = fn_stGenerateRaceData(fn_stOvalTrack(), st);
    EXPECT_EQ(fn_lGetMemStat("Traj.bin"), int32_t(fn_a_ucTrajectoryFile(stRace.a_stMains[0], stRace.a_stShortcuts[0]).size()));
    const tdstTrackAnimationsSpec stAnimations = fn_stDefaultTrackAnimations(st);
    EXPECT_EQ(fn_lGetMemStat("animodel.bin"),
              int32_t(fn_a_ucAnimModelFile(stAnimations.a_stModels, stAnimations.a_stAnimations).size()));
    EXPECT_EQ(fn_lGetMemStat("animposr.bin"), int32_t(fn_a_ucAnimPositionsFile(stAnimations.stPositions).size()));
    EXPECT_EQ(fn_lGetMemStat("nowhere.bin"), 0);   // not written: not listed
    EXPECT_EQ(fn_lGetMemStat(nullptr), 0);
    fn_vFreeMemStats();
    // The entry was found above as "rte.bin", so only the freeing can make it 0.
    EXPECT_EQ(fn_lGetMemStat("RTE.Bin"), 0);
}

TEST_F(MemStatsTest, MissingOrCutShortGivesAnEmptyTable)
{
    TempDir stDir("dm-memstats");
    fn_vSetDataDirectory(fn_szDataDirectoryOf(stDir.path()).c_str());
    fn_vReadMemStats();
    EXPECT_EQ(fn_lGetMemStat("RTE.Bin"), 0);

    std::vector<uint8_t> a_uc = fn_a_ucMemStatsFile({{"RTE.Bin", 77}, {"ZON.Bin", 5}});
    // Any entry size above one byte, multiplied by this count, overflows a signed 32-bit integer,
    // so the count has to be held against the file's length.
    fn_vPutU32(a_uc.data(), 0, 0x7FFFFFFFu);   // a count far beyond the file
    ASSERT_TRUE(fn_bWriteDataFileFixture(stDir.path(), 56L, fn_ulDataKindKey(56), a_uc));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(stDir.path()).c_str());
    fn_vReadMemStats();
    EXPECT_EQ(fn_lGetMemStat("RTE.Bin"), 0);

    // The count is right again and only the last byte is missing. "RTE.Bin" is the first entry and
    // still whole, yet 0 is expected: a damaged table is dropped entirely, not kept up to the
    // damage.
    a_uc.resize(a_uc.size() - 1);
    fn_vPutU32(a_uc.data(), 0, 2);
    ASSERT_TRUE(fn_bWriteDataFileFixture(stDir.path(), 56L, fn_ulDataKindKey(56), a_uc));
    fn_vSetDataDirectory(fn_szDataDirectoryOf(stDir.path()).c_str());
    fn_vReadMemStats();
    EXPECT_EQ(fn_lGetMemStat("RTE.Bin"), 0);
}
