// Ghost files: the bytes saved, loading the current and old forms, refusing
// what does not fit, listing a track's ghosts for the menus.
#include "records_fixture.h"
#include "car.h"

#include "menucatalogue.h"
#include "racerecords.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A time-attack recording of one car on the 3-lap track: a lap of 60 s.
void fn_vRecordOneLap(int32_t lSamples)
{
    // Works directly on the global block that fn_vSaveGhost writes out and fn_vLoadGhost fills, so
    // a test has to take what it needs from the recording before loading over it.
    tdstReplayBlock& st = g_stReplayPlayback;
    st.stHeader = tdstGhostHeader{};
    st.stHeader.ucLaps = 3;
    st.stHeader.ucCars = 1;
    st.stHeader.ulFlags = REPLAY_FLAG_SINGLE_GHOST | REPLAY_FLAG_VALID;
    st.stHeader.lNbSamples = lSamples;
    st.a_stCars.assign(1, tdstGhostCar{});
    std::strcpy(st.a_stCars[0].szCarName, "coupe");
    st.a_stCars[0].a_stLaps.assign(3, tdstGhostLap{});
    // Times are seconds in 16.16 fixed point. The lap starts at 10 s and ends at 70 s, which gives
    // the 60 s that the file name and total time are built from.
    st.a_stCars[0].a_stLaps[0] = {10 << 16, {20 << 16, 30 << 16, 40 << 16}, 70 << 16};
    // The buffers get their full size whatever lSamples is; the count in the header decides how
    // many samples are saved.
    st.a_stSamples.assign(k_lGhostMaxSamples, tdstGhostSample{});
    st.a_lTimestamps.assign(k_lGhostMaxSamples, 0);
    for (int32_t i = 0; i < lSamples; ++i) {
        // Each sample carries its own index, so a shifted or swapped entry shows. Sample 3 has X
        // 3000 and the timestamp 3 << 14, which is 0.75 s.
        st.a_stSamples[size_t(i)].lX = i * 1000;
        st.a_stSamples[size_t(i)].wHeading = int16_t(i);
        st.a_lTimestamps[size_t(i)] = i << 14;
    }
    st.a_stEvents.assign(k_lGhostEventsPerCar, tdstGhostEvent{});
    // The second value packs two nibbles into one byte: 1 in the low half and 2 in the high half,
    // read back from the file as 0x21.
    st.a_stEvents[0] = {5 << 16, uint8_t(1 | (2 << 4)), 14, {0, 0}};
    // Without this flag fn_vSaveGhost writes nothing.
    g_bNewGhostLap = true;
}

} // namespace

TEST_F(RecordsTest, SavedGhostHasItsLayoutAndName)
{
    fn_vRecordOneLap(4);
    // With no name given, the save builds one from the header: the track, one car, the time 60 *
    // 65536 = 3932160 padded to eight digits, and n for the normal direction.
    fn_vSaveGhost(nullptr, nullptr);
    const char* szName = "HOLLY103932160n.gst";
    const auto a_uc = ReadBack("Databin\\Tracks\\holly\\", szName, k_ulGhostKey);
    // The offsets follow the file's order. After the 536-byte header come a 264-byte car name and
    // three 20-byte laps, so the driver is at 860. His 32 bytes and 8 reserved ones put the
    // samples at 900, the timestamps at 980 and the events at 996, for a file of 1380 bytes.
    const size_t ulCar = 536, ulDriver = ulCar + 264 + 3 * 20, ulSamples = ulDriver + 32 + 8;
    const size_t ulStamps = ulSamples + 4 * 20, ulEvents = ulStamps + 4 * 4;
    ASSERT_EQ(a_uc.size(), ulEvents + 8 * 48);
    // The magic is spelled out instead of using k_ulGhostMagic, so changing the constant, which
    // would lock out existing files, fails here.
    EXPECT_EQ(uint32_t(S32(a_uc, 0)), 0xB6B6B6B6u);
    EXPECT_EQ(a_uc[4], 3);
    EXPECT_EQ(a_uc[5], 1);
    EXPECT_EQ(S32(a_uc, 8), 1);                 // saved ghosts carry flags 1
    EXPECT_EQ(S32(a_uc, 12), 60 << 16);
    EXPECT_EQ(S32(a_uc, 16), 4);
    EXPECT_EQ(Text(a_uc, 20), "HOLLY");
    EXPECT_EQ(Text(a_uc, 276), szName);
    // This is the last word of the header, the one that the 532-byte old form does not have.
    EXPECT_EQ(S32(a_uc, 532), 0);
    EXPECT_EQ(Text(a_uc, ulCar), "coupe");
    EXPECT_EQ(S32(a_uc, ulCar + 264), 10 << 16);
    EXPECT_EQ(S32(a_uc, ulCar + 264 + 16), 70 << 16);
    EXPECT_EQ(Text(a_uc, ulDriver), "Ann");
    EXPECT_EQ(S32(a_uc, ulSamples + 20 * 3), 3000);
    EXPECT_EQ(S32(a_uc, ulStamps + 4 * 3), 3 << 14);
    EXPECT_EQ(S32(a_uc, ulEvents), 5 << 16);
    EXPECT_EQ(a_uc[ulEvents + 4], 0x21);
    EXPECT_EQ(a_uc[ulEvents + 5], 14);

    // Loaded back: everything as saved, participant 1 a ghost, the block valid.
    Table_Joueurs.a_stRacer[1].ucKind = RACER_AI | 0x40;
    // Cleared first, so that finding it true afterwards is the work of the load.
    g_bShowGhostCar = false;
    fn_vLoadGhost(szName);
    EXPECT_TRUE(g_bShowGhostCar) << "the ghost car is drawn";
    const tdstReplayBlock& st = g_stReplayPlayback;
    EXPECT_EQ(st.stHeader.lNbSamples, 4);
    EXPECT_EQ(st.stHeader.ulFlags, REPLAY_FLAG_SINGLE_GHOST | REPLAY_FLAG_VALID);
    EXPECT_EQ(st.a_stSamples[2].lX, 2000);
    EXPECT_EQ(st.a_lTimestamps[3], 3 << 14);
    EXPECT_EQ(st.a_stCars[0].a_stLaps[0].lEnd, 70 << 16);
    EXPECT_STREQ(st.szDriverName, "Ann");
    EXPECT_EQ(st.a_stEvents[0].ucPart, 14);
    // The load replaces the kind but keeps the slot's 0x40 bit, and the human in slot 0 is left
    // alone.
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].ucKind, RACER_GHOST | 0x40);
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucKind, RACER_HUMAN);
}

TEST_F(RecordsTest, GhostNotSavedWithoutKeptLapOrSingleGhostFlag)
{
    fn_vRecordOneLap(2);
    g_bNewGhostLap = false;
    fn_vSaveGhost(nullptr, nullptr);
    g_bNewGhostLap = true;
    g_stReplayPlayback.stHeader.ulFlags = REPLAY_FLAG_ALL_CARS;
    fn_vSaveGhost(nullptr, nullptr);
    // Looks for the directory rather than a file: a refused save must stop before it creates
    // anything.
    EXPECT_FALSE(std::filesystem::exists("Databin/Tracks/holly"));
}

TEST_F(RecordsTest, GhostFileNameAndTimeTexts)
{
    tdstGhostHeader st{};
    // The name takes the first five letters of the track, so HOLLYWOOD becomes HOLLY.
    std::strcpy(st.szTrackName, "HOLLYWOOD");
    st.ucCars = 1;
    st.lTotalTime = 3932160;
    char sz[64];
    fn_vFormatGhostFileName(st, false, sz, sizeof sz);
    EXPECT_STREQ(sz, "HOLLY103932160n.gst");
    fn_vFormatGhostFileName(st, true, sz, sizeof sz);
    EXPECT_STREQ(sz, "HOLLY103932160r.gst");
    // The text is minutes, seconds and hundredths: 83.5 s is 1 minute, 23 seconds and 50
    // hundredths. A reversed ghost gets " r" appended.
    const struct {
        int32_t lTime;
        bool bReverse;
        const char* szText;
    } a_stTimes[] = {
        {int32_t(83.5 * 65536), false, "01:23:50"},
        {int32_t(83.5 * 65536), true, "01:23:50 r"},
        {600 << 16, false, "10:00:00"},
        {0, false, "00:00:00"},
    };
    for (const auto& c : a_stTimes) {
        fn_vFormatGhostTime(c.lTime, c.bReverse, sz, sizeof sz);
        EXPECT_STREQ(sz, c.szText);
    }
    // The letter right before the four-character extension decides, in either case. "r.g" is too
    // short to have one there and must count as not reversed.
    EXPECT_TRUE(fn_bIsReverseGhostName("HOLLYR.gst"));
    EXPECT_TRUE(fn_bIsReverseGhostName("abcr.gst"));
    EXPECT_FALSE(fn_bIsReverseGhostName("abcn.gst"));
    EXPECT_FALSE(fn_bIsReverseGhostName("r.g"));

    tdstGhostHeader stLoaded{};
    stLoaded.ucLaps = 3, stLoaded.ucCars = 1, stLoaded.ulFlags = 1, stLoaded.lTotalTime = 99, stLoaded.lNbSamples = 7;
    // ulReverse stays 0 in this header, so the 1 expected in the copied entry has to come from the
    // R before the label's extension.
    std::strcpy(stLoaded.szLabel, "XR.rcg");
    std::strcpy(stLoaded.szTrackName, "HOLLY");
    tdstGhostHeader stEntry{};
    fn_vCopyGhostListEntry(stLoaded, &stEntry);
    EXPECT_EQ(stEntry.lTotalTime, 99);
    EXPECT_EQ(stEntry.lNbSamples, 7);
    EXPECT_EQ(stEntry.ulReverse, 1u);
    EXPECT_STREQ(stEntry.szTrackName, "HOLLY");
}

namespace {

// A ghost file written byte by byte: the header (current or old form), one
// car, the driver name (current form), reserved words, samples, timestamps
// and events.
void fn_vWriteGhost(const char* szName, uint32_t ulMagic, uint8_t ucLaps, uint8_t ucCars, int32_t lSamples,
                    int32_t lTime, const char* szLabel)
{
    std::filesystem::create_directories("Databin/Tracks/holly");
    fn_vSetDataDirectory("Databin\\Tracks\\holly\\");
    // ASSERT_TRUE returns from the enclosing function, which must therefore be void. A failure
    // here ends the helper, not the test that called it.
    ASSERT_TRUE(fn_bCreateDataFileByName(szName, k_ulGhostKey));
    tdstGhostHeader st{};
    st.ulMagic = ulMagic;
    st.ucLaps = ucLaps;
    st.ucCars = ucCars;
    st.ulFlags = 1;
    st.lTotalTime = lTime;
    st.lNbSamples = lSamples;
    std::strcpy(st.szTrackName, "HOLLY");
    std::strcpy(st.szLabel, szLabel);
    // The old header lacks the final four-byte word, and the old form has no driver name either;
    // both differences hang on this flag.
    const bool bOld = ulMagic == k_ulGhostMagicOld;
    fn_lWriteDataFile(&st, bOld ? 532 : 536);
    // A count of zero still writes one car block, so such a file is refused for its count and not
    // for being too short.
    for (int c = 0; c < std::max<int>(ucCars, 1); ++c) {
        char a_cCar[264] = "racer";
        fn_lWriteDataFile(a_cCar, sizeof a_cCar);
        const std::vector<uint8_t> a_ucLaps(size_t(20 * ucLaps), 0);
        fn_lWriteDataFile(a_ucLaps.data(), long(a_ucLaps.size()));
    }
    if (!bOld) fn_lWriteDataFile("Zed\0............................", 32);
    // Covers 8 reserved bytes, 24 bytes per sample (20 of data and 4 of timestamp) and the events.
    // One car's events take 48 * 8 = 384 bytes, so a one-car file ends with surplus bytes, which
    // the load accepts.
    const std::vector<uint8_t> a_ucRest(8 + 20 * size_t(std::max(lSamples, 0)) + 4 * size_t(std::max(lSamples, 0)) + 384 * 2, 0);
    fn_lWriteDataFile(a_ucRest.data(), long(a_ucRest.size()));
    fn_vCloseDataFile();
}

} // namespace

TEST_F(RecordsTest, OldGhostFormTakesReverseFromLabelAndLocalDriver)
{
    // The old form stores neither direction nor driver. The R before the label's extension
    // supplies the first and the local driver's name, Ann, the second.
    fn_vWriteGhost("old.gst", k_ulGhostMagicOld, 3, 1, 5, 70 << 16, "HOLLY103932160R.gst");
    fn_vLoadGhost("old.gst");
    const tdstReplayBlock& st = g_stReplayPlayback;
    EXPECT_EQ(st.stHeader.ulReverse, 1u);
    EXPECT_EQ(st.stHeader.lNbSamples, 5);
    EXPECT_EQ(st.stHeader.lTotalTime, 70 << 16);
    EXPECT_STREQ(st.szDriverName, "Ann");
    EXPECT_STREQ(st.a_stCars[0].szCarName, "racer");
    EXPECT_TRUE(st.stHeader.ulFlags & REPLAY_FLAG_VALID);
}

TEST_F(RecordsTest, GhostsThatDoNotFitLoadAsAnEmptyGhost)
{
    // The files written below leave ulReverse at 0, so the 1 expected after loading shows that the
    // empty ghost takes its direction from the game mode.
    g_stGameMode.bReverse = 1;
    struct Case {
        const char* szName;
        uint8_t ucLaps, ucCars;
        int32_t lSamples;
    } a_stCases[] = {
        {"big.gst", 3, 1, 12001},       // more samples than the buffer
        {"laps.gst", 5, 1, 4},          // another lap count than the track's
        {"none.gst", 3, 0, 4},          // no car
    };
    for (const Case& c : a_stCases) {
        fn_vWriteGhost(c.szName, k_ulGhostMagic, c.ucLaps, c.ucCars, c.lSamples, 1 << 16, c.szName);
        // Set again for each case, because the previous refused load has just cleared it.
        g_bShowGhostCar = true;
        fn_vLoadGhost(c.szName);
        EXPECT_FALSE(g_bShowGhostCar) << c.szName << ": no ghost car to draw";
        const tdstReplayBlock& st = g_stReplayPlayback;
        EXPECT_EQ(st.stHeader.lNbSamples, 0) << c.szName;
        // The refused header must not leak through: the file with no car still ends as one car,
        // and the file with five laps as the track's three.
        EXPECT_EQ(st.stHeader.ucCars, 1) << c.szName;
        EXPECT_EQ(st.stHeader.ucLaps, 3) << c.szName;
        EXPECT_EQ(st.stHeader.ulFlags, 5u) << c.szName;
        EXPECT_EQ(st.stHeader.ulReverse, 1u) << c.szName;
        EXPECT_EQ(st.a_stCars.size(), 1u);
        // Even an empty ghost keeps sample storage of full size, so code that indexes up to the
        // limit stays in bounds.
        EXPECT_EQ(st.a_stSamples.size(), size_t(k_lGhostMaxSamples));
    }
    g_bShowGhostCar = true;
    fn_vLoadGhost("missing.gst");
    EXPECT_EQ(g_stReplayPlayback.stHeader.ulFlags, 5u);
    EXPECT_FALSE(g_bShowGhostCar);
}

TEST_F(RecordsTest, ListingKeepsFiveFastestPerListAndDeletesTheRest)
{
    // Seven normal ghosts of 61..67 s, one reversed, one with another magic.
    for (int i = 0; i < 7; ++i) {
        // The times fall as i rises: g0 takes 67 s and g6 takes 61 s. The five fastest are thus g2
        // to g6, g6 heads the list, and g0 and g1 are deleted.
        char sz[32];
        std::snprintf(sz, sizeof sz, "g%d.gst", i);
        fn_vWriteGhost(sz, k_ulGhostMagic, 3, 1, 1, (67 - i) << 16, sz);
    }
    // Faster than the others, but its label marks it as reversed, so it goes to the second list
    // and takes no place from the normal ghosts.
    fn_vWriteGhost("Ann.rcg", k_ulGhostMagicOld, 3, 1, 1, 50 << 16, "AnnRr.rcg");
    fn_vWriteGhost("junk.gst", 0x12345678u, 3, 1, 1, 1, "junk");
    // The filler shows which bytes the listing leaves alone, such as byte 147 just before the
    // first list and the unused second reversed entry.
    std::vector<uint8_t> a_ucRecord(5380, 0xEE);
    EXPECT_EQ(fn_vListGhostFiles(a_ucRecord.data(), 0), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(std::filesystem::exists("Databin/Tracks/holly/g" + std::to_string(i) + ".gst")) << i;
    for (int i = 2; i < 7; ++i)
        EXPECT_TRUE(std::filesystem::exists("Databin/Tracks/holly/g" + std::to_string(i) + ".gst")) << i;
    EXPECT_TRUE(std::filesystem::exists("Databin/Tracks/holly/junk.gst")) << "not a ghost, yet not ours to delete";
    auto Entry = [&](size_t ulList, int i) {
        // Entries are 523 bytes apart with five to a list, so the normal list at 148 ends at 148 +
        // 5 * 523 = 2763, where the reversed one begins.
        return reinterpret_cast<const tdstGhostListEntry*>(a_ucRecord.data() + ulList + size_t(i) * 523);
    };
    EXPECT_STREQ(Entry(148, 0)->szTime, "01:01:00");
    EXPECT_STREQ(Entry(148, 0)->szFileName, "g6.gst");
    EXPECT_STREQ(Entry(148, 0)->szCarName, "racer");
    EXPECT_STREQ(Entry(148, 4)->szTime, "01:05:00");
    EXPECT_STREQ(Entry(2763, 0)->szTime, "00:50:00 r");
    EXPECT_STREQ(Entry(2763, 0)->szFileName, "Ann.rcg");
    EXPECT_EQ(a_ucRecord[2763 + 523], 0xEE);   // one reversed entry only
    EXPECT_EQ(a_ucRecord[147], 0xEE);
}

TEST_F(RecordsTest, TimeAttackRecordSavesTheGhostBesideTheTracksGhosts)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_vRecordOneLap(3);
    tdstPilot& P = g_a_stPilots.a_stPilots[0];
    // The record is loaded before it is saved, so the save updates an image that has been set up.
    // In time attack, saving also writes the ghost, named after the driver with the extension
    // .rcg.
    fn_vLoadRecordFile(&P);
    fn_vSaveRecordFile(&P, 0);
    EXPECT_TRUE(std::filesystem::exists("Databin/Tracks/holly/Ann.rcg"));
    auto& stImage = *reinterpret_cast<tdstRecordFile*>(P.a_ucRecordImage);
    // The best lap comes from the recorded lap: 70 s minus 10 s.
    EXPECT_EQ(stImage.lTimeAttackBestLap, 60 << 16);
    std::vector<uint8_t> a_ucRecord(5380, 0);
    fn_vListGhostFiles(a_ucRecord.data(), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(a_ucRecord.data() + 148 + 13), "Ann.rcg");
}

// The menus' track record holds the two lists where the listing writes
// them, and the menus' ghost choice names the file of its entry.
TEST_F(RecordsTest, MenuTrackRecordHoldsTheListsAndTheChoiceNamesItsFile)
{
    fn_vWriteGhost("a.gst", k_ulGhostMagic, 3, 1, 1, 62 << 16, "a.gst");
    fn_vWriteGhost("b.gst", k_ulGhostMagic, 3, 1, 1, 61 << 16, "b.gst");
    fn_vWriteGhost("Ann.rcg", k_ulGhostMagicOld, 3, 1, 1, 50 << 16, "AnnRr.rcg");
    // make_unique value-initialises the record, so list entries that the listing does not fill
    // have empty names; choice 2 below relies on this.
    auto p_stTrack = std::make_unique<tdstMenuTrack>();
    auto* p_ucRecord = reinterpret_cast<uint8_t*>(p_stTrack.get());
    EXPECT_EQ(fn_vListGhostFiles(p_ucRecord, 0), 1);
    const auto Text = [](const uint8_t* p_uc) { return std::string(reinterpret_cast<const char*>(p_uc)); };
    // Golden offsets into the 5380-byte record: time at 0, file at 13, car at 268.
    EXPECT_EQ(Text(p_ucRecord + 148), "01:01:00");
    EXPECT_EQ(Text(p_ucRecord + 148 + 13), "b.gst");
    EXPECT_EQ(Text(p_ucRecord + 148 + 268), "racer");
    EXPECT_EQ(Text(p_ucRecord + 148 + 523 + 13), "a.gst");
    EXPECT_EQ(Text(p_ucRecord + 2763), "00:50:00 r");
    EXPECT_EQ(Text(p_ucRecord + 2763 + 13), "Ann.rcg");
    EXPECT_EQ(Text(p_stTrack->a_ucGhosts + 13), "b.gst") << "the record's own fields see the same lists";
    EXPECT_EQ(Text(p_stTrack->a_ucReversedGhosts + 13), "Ann.rcg");

    struct Case {
        int32_t lChoice;
        bool bReverse;
        const char* szFile;
    };
    // Choice 2 is an unused entry; -1 and 5 lie outside the list. Without a bound, choice 5 would
    // land on 148 + 5 * 523 = 2763 and name the first reversed ghost.
    const Case a_stCases[] = {{0, false, "b.gst"}, {1, false, "a.gst"}, {2, false, ""}, {0, true, "Ann.rcg"},
                              {1, true, ""},        {-1, false, ""},     {5, false, ""}};
    for (const Case& c : a_stCases) {
        // The old text has to be overwritten, so a choice that finds no ghost must clear the name
        // and not just return.
        std::snprintf(g_szChosenGhostFile, sizeof g_szChosenGhostFile, "stale");
        fn_vChooseMenuGhost(p_ucRecord, c.lChoice, c.bReverse);
        EXPECT_STREQ(g_szChosenGhostFile, c.szFile) << c.lChoice << " " << c.bReverse;
    }
    fn_vChooseMenuGhost(nullptr, 0, false);
    EXPECT_STREQ(g_szChosenGhostFile, "");
}

TEST_F(RecordsTest, EveryPrefixOfAGhostIsRefusedOnLoadAndKeptByTheListing)
{
    // 400 samples make a file of 900 + 400 * 24 + 384 = 10884 bytes. Steps of 301 then cut it
    // inside the header, the car, the samples, the timestamps and the events.
    fn_vRecordOneLap(400);
    fn_vSaveGhost("whole.gst", nullptr);
    const std::string szWhole = fn_szReadWholeFile("Databin/Tracks/holly/whole.gst");
    // The complete file must go, or the listing would find a valid ghost beside the cut one.
    std::filesystem::remove("Databin/Tracks/holly/whole.gst");
    for (size_t n = 0; n < szWhole.size(); n += 301) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before the load opens it.
        std::ofstream("Databin/Tracks/holly/cut.gst", std::ios::binary | std::ios::trunc) << szWhole.substr(0, n);
        fn_vLoadGhost("cut.gst");
        EXPECT_EQ(g_stReplayPlayback.stHeader.lNbSamples, 0) << "an empty ghost instead";
        std::vector<uint8_t> a_ucRecord(5380);
        fn_vListGhostFiles(a_ucRecord.data(), 0);
        // The listing deletes surplus ghosts, but a file it cannot read must stay, byte for byte.
        ASSERT_EQ(fn_szReadWholeFile("Databin/Tracks/holly/cut.gst"), szWhole.substr(0, n));
    }
}

TEST_F(RecordsTest, KeptLapTimesThatDoNotFitAreNoLap)
{
    // Lap start and end as a swapped ghost file may hold them.
    const struct {
        // The difference needs more than 32 bits: INT32_MIN - INT32_MAX would wrap to 1 and pass
        // for a tiny lap. From -5 to INT32_MAX - 5 is exactly INT32_MAX, the longest lap that
        // still counts.
        int32_t lStart, lEnd, lLap;
    } a_stCases[] = {
        {10 << 16, 70 << 16, 60 << 16},
        {INT32_MIN, INT32_MAX, 0},                      // wider than any lap
        {INT32_MAX, INT32_MIN, 0},
        {70 << 16, 10 << 16, 0},                        // ends before it starts
        {-5, INT32_MAX - 5, INT32_MAX},
    };
    for (const auto& c : a_stCases) {
        // Recorded anew for each case, because the load at the end of the previous one replaced
        // the block.
        fn_vRecordOneLap(4);
        g_stReplayPlayback.a_stCars[0].a_stLaps[0].lStart = c.lStart;
        g_stReplayPlayback.a_stCars[0].a_stLaps[0].lEnd = c.lEnd;
        fn_vSaveGhost("odd.gst", nullptr);
        fn_vLoadGhost("odd.gst");
        EXPECT_EQ(fn_lKeptGhostLapTime(), c.lLap) << c.lStart << ".." << c.lEnd;
    }
}
