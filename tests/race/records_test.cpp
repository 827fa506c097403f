// Top-10 tables, records.bin and .rcd on disk, result blocks, the track
// catalogue's look-ups and championship order.
#include "records_fixture.h"

#include "datafile.h"
#include "fd_limit.h"
#include "file_size_limit.h"
#include "shown_boxes.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the record tables, a track's shared records.bin, the players' .rcd files and their saving
// against real files in a temporary folder. Many tests fill the tables or a pilot's values, save,
// wipe the memory and load again, so that the expected value has to come from the disk. Others
// make the disk fail: cut files, a size limit, no free file handles, a link that cannot be opened.
// The last test forks two games, and the flock and rename defined here stand before the C
// library's to make their saves overlap.
constexpr uint32_t k_ulRecordsKey = fn_ulDataKindKey(k_lKindTrackRecords);
constexpr uint32_t k_ulRcdKey = fn_ulNamedDataSetKey(E_NAMED_PLAYER_RECORD);

// Two forked games saving at once, made to overlap the same way every run:
// a game about to put its save in place waits until the other has asked
// for the folder's lock (and so, if the lock holds, waits for it) or has
// read the file and come to its own save. Without the lock both read the
// old file before either writes, every time.
enum eSaveStep : int { k_iSaveStarted, k_iSaveAtLock, k_iSaveAtRename };
// Lies in memory that both games map. A game writes its own entry and reads the other's with no
// lock between them, hence the atomics.
struct tdstSaveGate {
    std::atomic<int> a_iStep[2];
};
tdstSaveGate* g_p_stSaveGate = nullptr;   // in the two games only
// Set to 0 or 1 in the forked game, so 1 - g_iSaveGame is the other game's entry.
int g_iSaveGame = 0;

} // namespace

// The game's own calls, through this program's names (seen by the shared
// libraries too) before the C library's.
extern "C" [[gnu::visibility("default")]] int flock(int iFd, int iOperation) noexcept
{
    // This definition takes the place of the library's, so calling flock by name here would call
    // itself. RTLD_NEXT finds the next definition after this program's, which is the real one.
    static const auto s_pfnFlock = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    // The mark has to come before the real call, which may block until the other game lets go of
    // the lock. That other game waits in rename for this very mark, so setting it afterwards would
    // hold both up until the minute runs out.
    if (g_p_stSaveGate && (iOperation & LOCK_EX)) g_p_stSaveGate->a_iStep[g_iSaveGame] = k_iSaveAtLock;
    return s_pfnFlock(iFd, iOperation);
}

extern "C" [[gnu::visibility("default")]] int rename(const char* szFrom, const char* szTo) noexcept
{
    static const auto s_pfnRename = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
    // Without a gate, as in the parent and in the other tests, the call goes straight through.
    if (g_p_stSaveGate) {
        g_p_stSaveGate->a_iStep[g_iSaveGame] = k_iSaveAtRename;
        // A minute at most: a game that died must not hang the other.
        for (int i = 0; i < 60000 && g_p_stSaveGate->a_iStep[1 - g_iSaveGame] == k_iSaveStarted; ++i) usleep(1000);
        // Only a game's first rename waits. Dropping the gate also keeps later flock calls from
        // setting the step back, so the test still finds k_iSaveAtRename at the end.
        g_p_stSaveGate = nullptr;
    }
    return s_pfnRename(szFrom, szTo);
}

TEST(RecordLayout, ResultEntriesAndRecordFileHaveTheirFileOffsets)
{
    // The structures are laid over the bytes of the files, so these offsets are the file format. A
    // field moved or resized would make files already written read at the wrong places.
    EXPECT_EQ(offsetof(tdstChampionshipResultEntry, lRaceTime), 36u);
    EXPECT_EQ(offsetof(tdstChampionshipResultEntry, a_lRadarValues), 48u);
    EXPECT_EQ(offsetof(tdstChampionshipResultEntry, a_lRadarBonuses), 80u);
    EXPECT_EQ(offsetof(tdstChampionshipResultEntry, lPrize), 116u);
    EXPECT_EQ(offsetof(tdstChampionshipResultEntry, lNotLocal), 124u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, lBestLap), 36u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, szCarName), 40u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, ucDifficulty), 296u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, ucHumans), 297u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, lNitroUsed), 300u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, ucZero), 304u);
    EXPECT_EQ(offsetof(tdstSingleRaceResultEntry, lNotLocal), 308u);
    EXPECT_EQ(offsetof(tdstResultBlock, a_stChampionship), 8u);
    EXPECT_EQ(offsetof(tdstResultBlock, a_stSingle), 1288u);
    EXPECT_EQ(offsetof(tdstRecordFile, lChampionshipBestLap), 64u);
    EXPECT_EQ(offsetof(tdstRecordFile, a_lRadarValues), 72u);
    EXPECT_EQ(offsetof(tdstRecordFile, a_lRadarBonuses), 104u);
    EXPECT_EQ(offsetof(tdstRecordFile, lSingleBestLap), 136u);
    EXPECT_EQ(offsetof(tdstRecordFile, lTimeAttackBestLap), 144u);
    // Kinds 1, 0, 3, 4, 5, 2 in file order.
    const int32_t a_lOffsets[] = {360, 0, 1800, 720, 1080, 1440};
    // A table takes 360 bytes: ten entries of 36, a 4-byte value followed by a 32-byte name. The
    // six tables together fill the first 2160 bytes of records.bin.
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(fn_lRecordTableOffset(k), a_lOffsets[k]) << "kind " << k;
    EXPECT_STREQ(g_a_szDataFileNames[k_lKindTrackRecords], "records.bin");
}

TEST(RecordTables, InsertionOrderByKind)
{
    struct Case {
        int32_t lKind;
        std::vector<int32_t> a_lBefore;
        int32_t lNew;
        int32_t lPlace;                 // -1: refused
    };
    // The rows for kinds 0 and 1 rank the smaller value first, those for kinds 2, 3 and 5 the
    // larger. In a full table an accepted entry pushes the last one out.
    const Case a_stCases[] = {
        {0, {}, 500, 0},
        {0, {100, 200, 300}, 200, 1},   // equal values: the new one above
        {1, {100, 200, 300}, 50, 0},
        {1, {100, 200, 300}, 400, 3},
        {2, {100}, 120, 0},             // larger first
        {5, {300, 200, 100}, 150, 2},
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 11, -1},   // full: does not beat the tenth
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 10, 9},    // equals the tenth: enters above it
        {3, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 0 + 1, 9},
        {3, {10, 9, 8, 7, 6, 5, 4, 3, 2, 2}, 1, -1},
    };
    for (const Case& c : a_stCases) {
        // Zeroed entries count as free places and not as values of 0. That is why 500 enters an
        // empty kind 0 table at place 0, although smaller values rank first there.
        tdstRecordEntry a_st[10] = {};
        for (size_t i = 0; i < c.a_lBefore.size(); ++i) {
            a_st[i].lValue = c.a_lBefore[i];
            std::snprintf(a_st[i].szName, 32, "old%zu", i);
        }
        // The return value tells of a new best, not of an entry: 400 taken in at place 3 gives
        // false, just as a refused value does.
        const bool bFirst = fn_bInsertRecordEntry("new", c.lNew, a_st, c.lKind);
        EXPECT_EQ(bFirst, c.lPlace == 0) << "kind " << c.lKind << " value " << c.lNew;
        if (c.lPlace < 0) {
            for (size_t i = 0; i < 10; ++i) EXPECT_STRNE(a_st[i].szName, "new");
            continue;
        }
        EXPECT_STREQ(a_st[c.lPlace].szName, "new");
        EXPECT_EQ(a_st[c.lPlace].lValue, c.lNew);
        // The entries below moved down one place, in order.
        for (size_t i = size_t(c.lPlace) + 1; i < 10 && i - 1 < c.a_lBefore.size(); ++i)
            EXPECT_EQ(a_st[i].lValue, c.a_lBefore[i - 1]);
    }
}

TEST_F(RecordsTest, RecordsFileHoldsTablesThenResultBlocksByMirrorAndReverse)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    auto* a_stKind2 = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(2));
    fn_bInsertRecordEntry("Ann", 120, a_stKind2, 2);
    g_stGameMode.bMirror = 1;
    g_stGameMode.bReverse = 0;
    fn_p_stGetResultBlock(&st)->lNbSingle = 7;
    fn_vSaveTrackRecords(&st);

    const auto a_uc = ReadBack("playerdata\\records\\holly\\", nullptr, k_ulRecordsKey, k_lKindTrackRecords);
    // The 2160 bytes of tables are followed by four result blocks of 4408 bytes, one for each
    // pairing of mirror and reverse: 2160 + 4 * 4408 = 19792.
    ASSERT_EQ(a_uc.size(), 19792u);
    EXPECT_EQ(S32(a_uc, 1800), 120);
    EXPECT_EQ(Text(a_uc, 1804), "Ann");
    // Mirror without reverse selects block 2, and lNbSingle lies 4 bytes into a block, so the 7 is
    // found at 2160 + 8816 + 4 = 10980.
    EXPECT_EQ(S32(a_uc, 2160 + 2 * 4408 + 4), 7);

    // Filled with 0xAB and not with zeros, so that entry 1 reading 0 below shows the load writes
    // the empty entries too.
    std::memset(st.a_ucRecordTables, 0xAB, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    EXPECT_EQ(a_stKind2[0].lValue, 120);
    EXPECT_EQ(fn_p_stGetResultBlock(&st)->lNbSingle, 7);
    EXPECT_EQ(a_stKind2[1].lValue, 0);
}

TEST_F(RecordsTest, MissingRecordsFileGivesEmptyTablesAndReplayWritesNothing)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    // Starts from non-zero bytes, so the zeros found afterwards are the work of the load.
    std::memset(st.a_ucRecordTables, 0x11, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    for (uint8_t uc : st.a_ucRecordTables) ASSERT_EQ(uc, 0);

    g_stReplayPlayback.stHeader.ulFlags = REPLAY_FLAG_VALID;
    fn_vSaveTrackRecords(&st);
    EXPECT_FALSE(std::filesystem::exists("playerdata/records/holly/records.bin"));
}

TEST_F(RecordsTest, EveryPrefixOfARecordsFileIsRefusedKeepingTheTablesAndTheBytes)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    auto* a_stKind0 = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(0));
    fn_bInsertRecordEntry("Ann", 300, a_stKind0, 0);
    fn_p_stGetResultBlock(&st)->lNbSingle = 3;
    fn_vSaveTrackRecords(&st);
    const std::string szWhole = fn_szReadWholeFile("playerdata/records/holly/records.bin");
    ASSERT_EQ(szWhole.size(), 19792u);
    // Begins with an empty file and ends at 204 * 97 = 19788 bytes, four short of the whole. An
    // empty file is thus refused like any other cut one and is not taken for a missing file, which
    // would clear the tables.
    for (size_t n = 0; n < szWhole.size(); n += 97) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        std::ofstream("playerdata/records/holly/records.bin", std::ios::binary | std::ios::trunc) << szWhole.substr(0, n);
        fn_vLoadTrackRecords(&st);
        ASSERT_EQ(a_stKind0[0].lValue, 300) << "the tables keep what they held";
        ASSERT_EQ(fn_p_stGetResultBlock(&st)->lNbSingle, 3);
        // The refused bytes are set aside under the .bad name, and a later refusal replaces the
        // earlier copy.
        ASSERT_EQ(fn_szReadWholeFile("playerdata/records/holly/records.bin.bad"), szWhole.substr(0, n));
    }
    // A save after the refusal writes the kept tables, never empty ones.
    fn_vSaveTrackRecords(&st);
    std::memset(st.a_ucRecordTables, 0, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    EXPECT_EQ(a_stKind0[0].lValue, 300);
}

TEST_F(RecordsTest, SavesCutByAFullDiskLeaveEachPlayerFileAsItWas)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    auto* a_stKind0 = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(0));
    auto& stImage = *reinterpret_cast<tdstRecordFile*>(P.a_ucRecordImage);
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vLoadRecordFile(&P);
    fn_bInsertRecordEntry("Ann", 300, a_stKind0, 0);
    fn_vSaveTrackRecords(&st);
    // Times are in 1/65536 second, so 61 << 16 is a lap of 61 seconds.
    P.lBestLap = 61 << 16;
    fn_vSaveRecordFile(&P, 0);
    g_stChampionship.ucCurrentRace = 2;
    ASSERT_TRUE(fn_bSaveChampionship(nullptr));
    const char* a_szFiles[] = {"playerdata/records/holly/records.bin", "playerdata/records/holly/Ann.rcd",
                               "DataBin/savegame1.sav"};
    std::vector<std::string> a_szOld;
    for (const char* sz : a_szFiles) a_szOld.push_back(fn_szReadWholeFile(sz));

    ShownBoxes stBoxes;
    for (rlim_t ulLimit = 0; ulLimit < 20000; ulLimit += 4096) {
        SCOPED_TRACE("cut at " + std::to_string(ulLimit));
        // The new values are better than the saved ones, so a save that got through would change
        // its file, and comparing the bytes can tell whether one did.
        fn_bInsertRecordEntry("Bob", 200, a_stKind0, 0);
        P.lBestLap = 59 << 16;
        g_stChampionship.ucCurrentRace = 3;
        bool bSaved;
        {
            // The limit covers the three saves only; the block ends before the files are read and
            // compared.
            FileSizeLimit stFull(ulLimit);
            fn_vSaveTrackRecords(&st);
            fn_vSaveRecordFile(&P, 0);
            bSaved = fn_bSaveChampionship(nullptr);
        }
        // The savegame keeps its size when the race number changes from 2 to 3, so the old file's
        // length tells from which limit on the save has to succeed.
        EXPECT_EQ(bSaved, ulLimit >= a_szOld[2].size()) << "the savegame says whether it was saved";
        EXPECT_EQ(fn_szReadWholeFile(a_szFiles[0]), a_szOld[0]);
        if (ulLimit < a_szOld[1].size()) {
            EXPECT_EQ(fn_szReadWholeFile(a_szFiles[1]), a_szOld[1]);
        }
        if (!bSaved) {
            EXPECT_EQ(fn_szReadWholeFile(a_szFiles[2]), a_szOld[2]);
        }
    }
    EXPECT_FALSE(stBoxes.boxes().empty()) << "the player was told";

    // records.bin never had room: the old one loads; the small .rcd was
    // saved once the limit let it through.
    std::memset(st.a_ucRecordTables, 0, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    EXPECT_EQ(a_stKind0[0].lValue, 300);
    std::memset(P.a_ucRecordImage, 0, sizeof P.a_ucRecordImage);
    fn_vLoadRecordFile(&P);
    // The lap of 59 seconds replaced the saved 61, since the shorter lap is the better one.
    EXPECT_EQ(stImage.lSingleBestLap, 59 << 16);
}

TEST_F(RecordsTest, SingleRaceResultsKeepTenShortestLaps)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_a_stRaceProgress[0].lLaps = 3;
    SetRaceTime(0, 300 << 16);
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    // Fills the ten places with laps of 60 to 69 seconds. The 70 that follows finds no place,
    // while the 59 goes in first and pushes out the 69, leaving 68 as the last.
    for (int32_t i = 0; i < 10; ++i) {
        P.lBestLap = (60 + i) << 16;
        fn_vUpdateTrackResults(0, &st);
    }
    tdstResultBlock* p_st = fn_p_stGetResultBlock(&st);
    ASSERT_EQ(p_st->lNbSingle, 10);
    EXPECT_EQ(p_st->a_stSingle[9].lBestLap, 69 << 16);
    P.lBestLap = 70 << 16;
    fn_vUpdateTrackResults(0, &st);
    EXPECT_EQ(p_st->a_stSingle[9].lBestLap, 69 << 16);
    P.lBestLap = 59 << 16;
    fn_vUpdateTrackResults(0, &st);
    EXPECT_EQ(p_st->a_stSingle[0].lBestLap, 59 << 16);
    EXPECT_EQ(p_st->a_stSingle[9].lBestLap, 68 << 16);
    EXPECT_EQ(p_st->a_stSingle[0].lRaceTime, 300 << 16);
    EXPECT_STREQ(p_st->a_stSingle[0].szName, "Ann");
    EXPECT_EQ(p_st->a_stSingle[0].ucHumans, 1);
    EXPECT_EQ(p_st->lNbSingle, 10);

    // Opponents, replays and racers without a lap leave the tables alone.
    g_a_stRaceProgress[1].lLaps = 3;
    // Racer 1 has its laps, so it is turned away for being the fixture's AI racer.
    EXPECT_EQ(fn_vUpdateTrackResults(1, &st), nullptr);
    g_stReplayPlayback.stHeader.ulFlags = REPLAY_FLAG_VALID;
    EXPECT_EQ(fn_vUpdateTrackResults(0, &st), nullptr);
    // The playback flag is cleared again so that the last null can come only from the missing
    // laps.
    g_stReplayPlayback.stHeader.ulFlags = 0;
    g_a_stRaceProgress[0].lLaps = 0;
    EXPECT_EQ(fn_vUpdateTrackResults(0, &st), nullptr);
}

TEST_F(RecordsTest, ChampionshipResultsByPrizeOnlyForFinishedRacers)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    g_a_stRaceProgress[0].lLaps = 3;
    SetRaceTime(0, 180 << 16);
    SetSquareCourse(250);   // 1000 m a lap
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(0);
    p_stResult->lPrize = 500;
    // The result is not marked finished yet, so the prize of 500 enters nothing. The same call
    // after the mark does enter it.
    fn_vUpdateTrackResults(0, &st);
    tdstResultBlock* p_st = fn_p_stGetResultBlock(&st);
    EXPECT_EQ(p_st->lNbChampionship, 0);
    p_stResult->ucFinished = RESULT_FINISHED;
    fn_vUpdateTrackResults(0, &st);
    p_stResult->lPrize = 900;
    fn_vUpdateTrackResults(0, &st);
    // The same racer holds both entries: a second result is added beside the first and ranked by
    // prize, the larger first.
    ASSERT_EQ(p_st->lNbChampionship, 2);
    EXPECT_EQ(p_st->a_stChampionship[0].lPrize, 900);
    EXPECT_EQ(p_st->a_stChampionship[1].lPrize, 500);
    // 3000 m in 180 s: 60 km/h.
    EXPECT_NEAR(p_st->a_stChampionship[0].lAverageSpeed / 65536.0, 60.0, 0.01);
}

TEST_F(RecordsTest, RecordFileRoundTripAndAnotherPlayersFileIgnored)
{
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    // There is no file yet, so the load prepares an image that carries the player's and the
    // track's names. The player's name in the file is what later tells Ann's file from Bob's.
    fn_vLoadRecordFile(&P);
    auto& stImage = *reinterpret_cast<tdstRecordFile*>(P.a_ucRecordImage);
    EXPECT_STREQ(stImage.szPlayer, "Ann");
    EXPECT_STREQ(stImage.szTrack, "holly");
    P.lBestLap = 61 << 16;
    SetRaceTime(0, 200 << 16);
    g_a_stRaceProgress[0].lLaps = 3;
    fn_vSaveRecordFile(&P, 0);

    const auto a_uc = ReadBack("playerdata\\records\\holly\\", "Ann.rcd", k_ulRcdKey);
    ASSERT_EQ(a_uc.size(), 148u);
    EXPECT_EQ(Text(a_uc, 0), "holly");
    EXPECT_EQ(Text(a_uc, 32), "Ann");
    EXPECT_EQ(S32(a_uc, 136), 61 << 16);
    EXPECT_EQ(S32(a_uc, 140), 200 << 16);

    // A worse race keeps the best values.
    P.lBestLap = 70 << 16;
    // The worse lap is offered to an image that already holds 61 seconds, so the save has to
    // compare before it writes.
    fn_vSaveRecordFile(&P, 0);
    std::memset(P.a_ucRecordImage, 0, sizeof P.a_ucRecordImage);
    fn_vLoadRecordFile(&P);
    EXPECT_EQ(stImage.lSingleBestLap, 61 << 16);

    // Bob's name on Ann's file: the file is another player's.
    std::filesystem::copy_file("playerdata/records/holly/Ann.rcd", "playerdata/records/holly/Bob.rcd");
    tdstPilot& B = g_a_stPilots.a_stPilots[1];
    fn_vLoadRecordFile(&B);
    auto& stBob = *reinterpret_cast<tdstRecordFile*>(B.a_ucRecordImage);
    EXPECT_STREQ(stBob.szPlayer, "Bob");
    EXPECT_EQ(stBob.lSingleBestLap, 0);
    // It is kept before Bob's own save takes the name.
    EXPECT_EQ(fn_szReadWholeFile("playerdata/records/holly/Bob.rcd.bad"),
              fn_szReadWholeFile("playerdata/records/holly/Ann.rcd"));
}

TEST_F(RecordsTest, PlayerNamesBecomePlainFileNames)
{
    // A reserved sign becomes a percent sign and two hex digits, and the percent sign itself
    // becomes %25, so that a name typed with an escape in it does not meet an escaped one. Only a
    // leading dot is escaped: ".." gives "%2E." and "Ann." stays as it is. An empty name gets
    // "player".
    const struct {
        const char* szName;
        const char* szFile;
    } a_stCases[] = {{"..\\x", "%2E.%5Cx"}, {"../../etc", "%2E.%2F..%2Fetc"}, {"C:\\a", "C%3A%5Ca"},
                     {"Ann", "Ann"},        {"..", "%2E."},                {"", "player"},
                     {"50%", "50%25"},      {"a*?\"<>|b", "a%2A%3F%22%3C%3E%7Cb"}, {"Ann.", "Ann."}};
    for (const auto& c : a_stCases) {
        char sz[40];
        fn_vPlainFileName(c.szName, sz, sizeof sz);
        EXPECT_STREQ(sz, c.szFile) << c.szName;
    }
    // Cut to the buffer before an escape, never inside one.
    char szShort[5];
    // "ab%3A" and its terminator need six bytes and the buffer has five, so the text ends at "ab".
    // The c behind the escape is not taken either, although it would fit.
    fn_vPlainFileName("ab:c", szShort, sizeof szShort);
    EXPECT_STREQ(szShort, "ab");
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    std::strcpy(P.szName, "..\\x");
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vSaveRecordFile(&P, 0);
    EXPECT_TRUE(std::filesystem::exists("playerdata/records/holly/%2E.%5Cx.rcd"));
    // Taken as a path, the name "..\x" would climb out of the holly folder and put x.rcd in the
    // records folder above it.
    EXPECT_FALSE(std::filesystem::exists("playerdata/records/x.rcd"));
}

TEST_F(RecordsTest, PlayersWhoseNamesDifferOnlyInSignsKeepTheirOwnFiles)
{
    const char* a_szNames[] = {"Bob", "B:ob", ".Bob", "Bo/b", "Bo\\b", "Bob%3A", "B*ob"};
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    auto& stImage = *reinterpret_cast<tdstRecordFile*>(P.a_ucRecordImage);
    for (int i = 0; i < int(std::size(a_szNames)); ++i) {
        std::strcpy(P.szName, a_szNames[i]);
        fn_vLoadRecordFile(&P);
        // The lap differs for each name, from 60 to 66 seconds, so two names sharing one file
        // would show as a wrong lap in the second loop.
        P.lBestLap = (60 + i) << 16;
        fn_vSaveRecordFile(&P, 0);
    }
    for (int i = 0; i < int(std::size(a_szNames)); ++i) {
        std::strcpy(P.szName, a_szNames[i]);
        std::memset(P.a_ucRecordImage, 0, sizeof P.a_ucRecordImage);
        fn_vLoadRecordFile(&P);
        EXPECT_EQ(stImage.lSingleBestLap, (60 + i) << 16) << a_szNames[i];
    }
    // Seven names leave exactly seven directory entries, so no two names share a file and no .bad
    // or temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("playerdata/records/holly"),
                            std::filesystem::directory_iterator()),
              long(std::size(a_szNames)));
}

TEST_F(RecordsTest, AFileNamedTheOldWayStillLoadsForANameThatLostNothing)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    auto& stImage = *reinterpret_cast<tdstRecordFile*>(P.a_ucRecordImage);
    std::strcpy(P.szName, "50%");
    fn_vLoadRecordFile(&P);
    P.lBestLap = 61 << 16;
    fn_vSaveRecordFile(&P, 0);
    // Gives the file its unescaped name. The escaped one is gone, so the load has to try the plain
    // name as well.
    std::filesystem::rename("playerdata/records/holly/50%25.rcd", "playerdata/records/holly/50%.rcd");
    std::memset(P.a_ucRecordImage, 0, sizeof P.a_ucRecordImage);
    fn_vLoadRecordFile(&P);
    EXPECT_EQ(stImage.lSingleBestLap, 61 << 16);
}

TEST_F(RecordsTest, RecordsThatCannotBeReadAreNeitherClearedNorReplacedAndTheSaveSaysSoOnce)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    auto* a_stKind0 = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(0));
    fn_bInsertRecordEntry("Ann", 300, a_stKind0, 0);
    fn_vSaveTrackRecords(&st);
    // Too many open files at the start: the tables show nothing, but the
    // race's save reads the file again and keeps what it held.
    {
        FdLimit stNoMoreFiles;
        fn_vLoadTrackRecords(&st);
    }
    EXPECT_EQ(a_stKind0[0].lValue, 0);
    // At this point Ann is on the disk only and Bob in memory only. The save has to bring the two
    // together, and 200 then ranks before 300.
    fn_bInsertRecordEntry("Bob", 200, a_stKind0, 0);
    fn_vSaveTrackRecords(&st);
    std::memset(st.a_ucRecordTables, 0, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    EXPECT_STREQ(a_stKind0[0].szName, "Bob");
    EXPECT_STREQ(a_stKind0[1].szName, "Ann");

    // A file that stays unreadable is never saved over, and the player is
    // told once. (A link to itself cannot be opened, even by root.)
    const std::filesystem::path file = "playerdata/records/holly/records.bin";
    std::filesystem::remove(file);
    // The target is relative to the link's own folder, so the link leads back to itself and
    // opening it fails whatever the user's rights.
    std::filesystem::create_symlink("records.bin", file);
    ShownBoxes stBoxes;
    fn_vLoadTrackRecords(&st);
    fn_bInsertRecordEntry("Cid", 100, a_stKind0, 0);
    fn_vSaveTrackRecords(&st);
    fn_vSaveTrackRecords(&st);
    // A save that renamed a new file into place would have replaced the link with a regular file,
    // so finding the link shows that nothing was written over it.
    EXPECT_TRUE(std::filesystem::is_symlink(file));
    ASSERT_EQ(stBoxes.boxes().size(), 1u);
    EXPECT_NE(stBoxes.boxes()[0].find("records.bin could not be read"), std::string::npos) << stBoxes.boxes()[0];
}

TEST_F(RecordsTest, TwoGamesSavingOneTracksRecordsAtOnceKeepBothPlayersRecords)
{
    tdstTrack& st = g_a_stTracks.a_stTracks[0];
    auto* a_stKind0 = reinterpret_cast<tdstRecordEntry*>(st.a_ucRecordTables + fn_lRecordTableOffset(0));
    fn_bInsertRecordEntry("Cid", 400, a_stKind0, 0);
    fn_vSaveTrackRecords(&st);
    // Both games read the file at their start, then each saves its race.
    const char* a_szNames[] = {"Ann", "Bob"};
    // MAP_SHARED keeps this memory common to the parent and both games after the fork; an ordinary
    // global would become a separate copy in each process.
    void* p_vShared = mmap(nullptr, sizeof(tdstSaveGate), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p_vShared, MAP_FAILED);
    // Both steps begin at 0, which is k_iSaveStarted, the value the wait in rename looks for.
    auto* p_stGate = new (p_vShared) tdstSaveGate{};
    pid_t a_iGame[2];
    for (int g = 0; g < 2; ++g) {
        a_iGame[g] = fork();
        if (a_iGame[g] == 0) {
            g_iSaveGame = g;
            g_p_stSaveGate = p_stGate;
            // Game 0 enters Ann with 300 and game 1 enters Bob with 200, each in its own copy of a
            // table that holds only Cid. Writing that copy as it stands would lose the other
            // game's entry.
            fn_bInsertRecordEntry(a_szNames[g], 300 - 100 * g, a_stKind0, 0);
            fn_p_stGetResultBlock(&st)->lNbSingle = 0;
            fn_vSaveTrackRecords(&st);
            // Leaves at once, without the fixture's TearDown or destructors, which belong to the
            // parent; the other game may still be working in the temporary folder.
            _exit(0);
        }
        ASSERT_GT(a_iGame[g], 0);
    }
    // Both games must have ended before their steps are checked, the memory is unmapped and the
    // file is loaded.
    for (pid_t iGame : a_iGame) waitpid(iGame, nullptr, 0);
    // Each came to its save's rename, the second after the first had asked for the lock.
    EXPECT_EQ(p_stGate->a_iStep[0], k_iSaveAtRename);
    EXPECT_EQ(p_stGate->a_iStep[1], k_iSaveAtRename);
    munmap(p_vShared, sizeof(tdstSaveGate));
    std::memset(st.a_ucRecordTables, 0, sizeof st.a_ucRecordTables);
    fn_vLoadTrackRecords(&st);
    EXPECT_STREQ(a_stKind0[0].szName, "Bob");
    EXPECT_STREQ(a_stKind0[1].szName, "Ann");
    EXPECT_STREQ(a_stKind0[2].szName, "Cid");
    // Cid was in the file and in both games' tables but may appear only once, so the fourth place
    // has to be empty.
    EXPECT_EQ(a_stKind0[3].lValue, 0);
}
