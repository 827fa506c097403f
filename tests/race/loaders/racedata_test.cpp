// tests/race/loaders/racedata_test.cpp — event definitions, beacons and
// checkpoints, curved road, grid and track sounds: the staged tracks both
// ways, node and checkpoint cases, unknown actions, too many checkpoints,
// cut-short and random files.
#include "loaders_fixture.h"

#include "beacons.h"
#include "byteio.h"
#include "eventactions.h"
#include "fixture_tree.h"
#include "grid.h"
#include "object3d.h"
#include "race_writer.h"
#include "racedata.h"
#include "racesndtables.h"
#include "sector.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "track_generator.h"
#include "win32_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Feeds track data files to the race loaders and compares the global tables they fill with the
// specs the files were written from. The files are either those of the staged tracks or small ones
// written by a test. Beacon nodes point into the parameter blocks that the event definitions fill,
// so fn_bReadEvBin runs before fn_bReadBalBin wherever parameters are checked. The tables outlive
// a test, so the fixture registers the actions and resets the beacons each time. Further tests pin
// the writers to literal bytes and drive a car through the loaded gates.
class RaceDataTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        fn_vRegisterEventActions();
        fn_vResetBeacons();
    }
    void TearDown() override
    {
        // The hook set by a test may capture that test's locals by reference, so it must not stay
        // installed once the test body has returned.
        w32::fn_vSetMessageBoxHook(nullptr);
        TrackLoaderTest::TearDown();
    }
    // Action numbers start at 1 and 0 means unknown, hence the - 1. Pass only names from the
    // vocabulary: an unknown one would index entry -1.
    static const tdstEventAction& Action(const char* szName)
    {
        return g_a_stEventActions[fn_lEventActionNumber(szName) - 1];
    }
};

TEST_F(RaceDataTest, TheVocabularyIsNumberedByCaseInsensitiveNameOrder)
{
    // The names at both ends of the order are included: 1 is the lowest number and 54 equals the
    // count checked below. Order ignores case, but a file's spelling must match exactly, as the
    // test with "sound" shows.
    const std::pair<const char*, int32_t> a_st[] = {
        {"...Sinon...", 1}, {"DEBUT-COND", 20}, {"FIN-COND", 27}, {"}}} (Rupture)", 54}, {"Sound", 47}, {"nope", 0}};
    for (const auto& [szName, lNumber] : a_st) {
        EXPECT_EQ(fn_lEventActionNumber(szName), lNumber) << szName;
        // Number 0 has no table entry to compare with.
        if (lNumber) {
            EXPECT_STREQ(g_a_stEventActions[lNumber - 1].szName, szName);
        }
    }
    EXPECT_EQ(g_lNbEventActions, 54);
    EXPECT_EQ(Action("Copilote").lParameterSize, 556);
}

TEST_F(RaceDataTest, StagedTracksRaceDataForwardAndReversed)
{
    for (const char* szTrack : {"Oval", "Hills"})
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(szTrack) + (r ? " reversed" : ""));
            // The spec the staged files were made from supplies the expected values. Index r
            // selects its forward (0) or reversed (1) half, matching the r == 1 passed to the
            // loaders.
            const tdstRaceData& st = fn_stMadeTrack(szTrack[0] == 'H').stRace;
            // Registered again on every pass, ahead of the check that Sound holds exactly one
            // parameter set.
            fn_vRegisterEventActions();
            UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
            ASSERT_TRUE(fn_bReadEvBin(r == 1));
            const tdstEventAction& stSound = Action("Sound");
            ASSERT_EQ(stSound.lNbParameterSets, 1);
            // A parameter block starts with one zeroed set, and the file's sets follow it. Sound's
            // sets are 20 bytes long, so the first one read lies at bytes 20 to 39.
            EXPECT_EQ(std::vector<uint8_t>(stSound.p_ucParameters, stSound.p_ucParameters + 20), std::vector<uint8_t>(20, 0));
            EXPECT_EQ(std::vector<uint8_t>(stSound.p_ucParameters + 20, stSound.p_ucParameters + 40),
                      st.a_stDefinitions[r][0].a_a_ucSets[0]);

            ASSERT_TRUE(fn_bReadBalBin(r == 1));
            ASSERT_EQ(g_lNbBeacons, int32_t(st.a_stBeacons[r].size()));
            ASSERT_EQ(g_lNbInters, 4);
            for (int32_t b = 0; b < g_lNbBeacons; ++b) {
                const auto& a_l = st.a_stBeacons[r][size_t(b)].a_lGeometry;
                // Of a beacon's geometry values, 0 to 2 give stA and 12 to 14 give stN.
                EXPECT_EQ(g_p_stBeacons[b].stA, (tdstVector3D{a_l[0], a_l[1], a_l[2]}));
                EXPECT_EQ(g_p_stBeacons[b].stN, (tdstVector3D{a_l[12], a_l[13], a_l[14]}));
            }
            // The start line and the checkpoints are the first four beacons.
            for (int32_t b = 0; b < g_lNbInters; ++b) {
                EXPECT_EQ(g_a_stInters[b].p_stBalise, &g_p_stBeacons[b]);
                EXPECT_EQ(g_a_stInters[b].wFlag, 1);
            }
            // The node indices in the file have become pointers into the main event list. Beacon
            // 0's chain runs from node 0 straight to node 3, so links need not follow file order.
            EXPECT_EQ(g_p_stBeacons[0].p_stPositive, &g_stMainEventList.p_stNodes[0]);
            EXPECT_EQ(g_p_stBeacons[0].p_stPositive->p_stNext, &g_stMainEventList.p_stNodes[3]);
            // Set 0 in the file resolves to the block's second set, 20 bytes in, past the zeroed
            // one.
            EXPECT_EQ(g_p_stBeacons[0].p_stPositive->p_stNext->p_vParameters, stSound.p_ucParameters + 20);
            EXPECT_EQ(g_p_stBeacons[1].p_stNegative, nullptr);
            EXPECT_EQ(g_a_stInters[2].a_lFirst[0], 2);
            EXPECT_EQ(g_a_stInters[3].wValue, 3);

            fn_vReadGridBin(r == 1);
            ASSERT_EQ(g_lNbStartPositions, 8);
            // The last of the eight places is checked. Its six values are position then direction,
            // so value 0 is position x and value 4 is direction y.
            EXPECT_EQ(g_a_stStartPositions[7].stPosition.x, st.a_a_lGrid[r][7][0]);
            EXPECT_EQ(g_a_stStartPositions[7].stDirection.y, st.a_a_lGrid[r][7][4]);

            ASSERT_TRUE(fn_bReadTrackSoundPoints());
            ASSERT_EQ(g_lNbTrackSoundPoints, 2);
            EXPECT_STREQ(g_a_szTrackSoundNames[1], "wind");
            // The last of the point's seven values, so a record read with the wrong length would
            // show here.
            EXPECT_EQ(g_a_stTrackSoundPoints[1].a_lValues[6], 70);
            // This loader returns nothing, so only the tables can tell whether it worked.
            fn_vReadTrackSoundEvents();
            EXPECT_EQ(g_a_a_lTrackSoundEvents[5][1], 6);
            ASSERT_EQ(g_lNbTrackSoundEventList, 2);
            EXPECT_EQ(g_a_lTrackSoundEventList[1], 2);
        }
}

TEST_F(RaceDataTest, NodesBeaconsAndCheckpointsAtTheirEdges)
{
    // A node of a parameterless action gets no parameters; set 0 is the
    // file's first set (set 1 of the block); a first node equal to the node
    // count is none; a lower-case 'p' is not a marked checkpoint.
    std::vector<uint8_t> a_ucSet(20, 0x5A);
    ASSERT_TRUE(Write(k_lEventsKind, fn_a_ucEventDefinitionsFile({{"Sound", {a_ucSet}}})));
    ASSERT_TRUE(fn_bReadEvBin(false));
    tdstBeaconSpec stBeacon;
    // With two nodes in the file the valid indices are 0 and 1, so 2 is the first one out of
    // range.
    stBeacon.lPositive = 0, stBeacon.lNegative = 2;
    tdstBeaconSpec stSecond = stBeacon;
    stSecond.lPositive = 1, stSecond.lNegative = -1;
    // A node is an action number, a set and the next node. Set 7 was never written, but Reset Car
    // takes no parameters, so the number must not be turned into a pointer.
    ASSERT_TRUE(Write(k_lBeaconsKind, fn_a_ucBeaconsFile({{fn_lEventActionNumber("Reset Car"), 7, -1},
                                                           {fn_lEventActionNumber("Sound"), 0, -1}},
                                                          {stBeacon, stSecond},
                                                          {{0, 'P'}, {1, 'p'}, {5, 'P'}})));
    ASSERT_TRUE(fn_bReadBalBin(false));
    ASSERT_EQ(g_lNbBeacons, 2);
    ASSERT_NE(g_p_stBeacons[0].p_stPositive, nullptr);
    EXPECT_EQ(g_p_stBeacons[0].p_stPositive->p_vParameters, nullptr);
    EXPECT_EQ(g_p_stBeacons[0].p_stNegative, nullptr);   // index 2 of 2 nodes
    ASSERT_NE(g_p_stBeacons[1].p_stPositive, nullptr);
    EXPECT_EQ(g_p_stBeacons[1].p_stPositive->p_vParameters, Action("Sound").p_ucParameters + 20);
    EXPECT_EQ(static_cast<uint8_t*>(g_p_stBeacons[1].p_stPositive->p_vParameters)[0], 0x5A);
    // The checkpoint naming a missing beacon still counts and keeps its slot, with a null beacon
    // pointer that users of the table must expect.
    ASSERT_EQ(g_lNbInters, 3);
    EXPECT_EQ(g_a_stInters[0].wFlag, 1);
    EXPECT_EQ(g_a_stInters[1].wFlag, 0);
    EXPECT_EQ(g_a_stInters[2].p_stBalise, nullptr);      // beacon 5 of 2
}

TEST_F(RaceDataTest, ActionSpelledOtherwiseShowsTheBoxAndFails)
{
    std::vector<std::string> a_szBoxes;
    // The hook answers in place of a real message box, so the test does not wait for a user and
    // can count what was shown.
    w32::fn_vSetMessageBoxHook([&](const w32::tdstMessageBox& st) {
        a_szBoxes.push_back(st.szCaption + "|" + st.szText);
        return IDOK;
    });
    // The set has the right 20 bytes, which leaves the lower-case name as the only reason to
    // refuse the file.
    ASSERT_TRUE(Write(k_lEventsKind, fn_a_ucEventDefinitionsFile({{"sound", {std::vector<uint8_t>(20)}}})));
    EXPECT_FALSE(fn_bReadEvBin(false));
    ASSERT_EQ(a_szBoxes.size(), 1u);
    // The hook joined caption and text with a bar, so one comparison covers both. The name is
    // quoted as the file spells it.
    EXPECT_EQ(a_szBoxes[0], "Error|Evenement sound non-trouve dans le code.\nRebinariser le ficher!!");
    EXPECT_EQ(g_stDataFile.ucMode, 0);
}

TEST_F(RaceDataTest, FiveCheckpointsAreTheFixedLimitError)
{
    ASSERT_TRUE(Write(k_lBeaconsKind, fn_a_ucBeaconsFile({}, {tdstBeaconSpec{}}, std::vector<tdstCheckpointSpec>(5))));
    // Four checkpoints load in the staged tracks, while a fifth ends the process instead of
    // returning false. EXPECT_EXIT runs the call in a child process, so the test program itself
    // goes on.
    EXPECT_EXIT(fn_bReadBalBin(false), testing::ExitedWithCode(255), "");
}

TEST_F(RaceDataTest, CurvedPatchesHangOnTheirQuadrilateralsByIndex)
{
    tdstQuadrilatere a_stQuads[2] = {};
    a_stQuads[1].lGameWord = 99;   // stale: cleared before reading
    tdstObject3D stObject{};
    stObject.wNbQuads = 2, stObject.p_stQuads = a_stQuads;
    // Sector 0 has no object, so the loader must cope with a null p_stObject before it reaches the
    // quadrilaterals of sector 1.
    tdstSector a_stSectors[2] = {};
    a_stSectors[1].p_stObject = &stObject;
    // The globals are about to point at arrays on this test's stack, so the old values are kept
    // for the end.
    tdstSector* p_stSaved = g_a_stSectors;
    const int32_t lSaved = g_lNbSectors;
    g_a_stSectors = a_stSectors, g_lNbSectors = 2;
    std::array<float, 21> a_f{};
    a_f[0] = 1.5f, a_f[20] = 1.0f;
    // The file holds one patch list per sector: none for sector 0 and three for sector 1. With two
    // quadrilaterals only index 0 is valid; 2 and -1 are dropped, which leaves a count of 1.
    ASSERT_TRUE(Write(k_lCurvedRoadKind, fn_a_ucCurvedRoadFile({{}, {{0, a_f}, {2, a_f}, {-1, a_f}}})));
    EXPECT_TRUE(fn_bReadBezBin());
    EXPECT_EQ(g_lNbCurvedPatches, 1);
    ASSERT_NE(fn_p_stGetQuadPatch(&a_stQuads[0]), nullptr);
    EXPECT_EQ(fn_p_stGetQuadPatch(&a_stQuads[0])->a_fC[0], 1.5f);
    EXPECT_EQ(fn_p_stGetQuadPatch(&a_stQuads[1]), nullptr);
    // Cut short: no quadrilateral keeps a patch.
    std::vector<uint8_t> a_uc = fn_a_ucCurvedRoadFile({{}, {{0, a_f}}});
    // One missing byte makes the last patch incomplete. The patch hung on quadrilateral 0 by the
    // earlier read must go too, not only the new one.
    a_uc.pop_back();
    ASSERT_TRUE(Write(k_lCurvedRoadKind, a_uc));
    EXPECT_FALSE(fn_bReadBezBin());
    EXPECT_EQ(fn_p_stGetQuadPatch(&a_stQuads[0]), nullptr);
    // The local sectors end with this scope, so the globals must stop pointing at them here.
    g_a_stSectors = p_stSaved, g_lNbSectors = lSaved;
}

TEST_F(RaceDataTest, CutShortAndRandomFilesAreRefused)
{
    const tdstRaceData& st = fn_stMadeTrack(false).stRace;
    const std::vector<uint8_t> a_ucEv = fn_a_ucEventDefinitionsFile(st.a_stDefinitions[0]);
    const std::vector<uint8_t> a_ucBal = fn_a_ucBeaconsFile(st.a_stNodes[0], st.a_stBeacons[0], st.a_stCheckpoints[0]);
    const std::vector<uint8_t> a_ucGri = fn_a_ucGridFile(st.a_a_lGrid[0]);
    const std::vector<uint8_t> a_ucHp = fn_a_ucTrackSoundPointsFile(st.a_stSoundPoints);
    const std::vector<uint8_t> a_ucSnd = fn_a_ucTrackSoundEventsFile(st.a_a_lSoundPairs, st.a_lSoundList);
    // A damaged event name may bring up a box; answering it at once keeps the loop running.
    w32::fn_vSetMessageBoxHook([](const w32::tdstMessageBox&) { return IDOK; });
    // Cuts fall at every seventh byte, starting with an empty file and never reaching the full
    // length. A shorter file drops out when n reaches its size.
    for (size_t n = 0; n < a_ucBal.size(); n += 7) {
        if (n < a_ucEv.size()) {
            ASSERT_TRUE(Write(k_lEventsKind, {a_ucEv.begin(), a_ucEv.begin() + long(n)}));
            EXPECT_FALSE(fn_bReadEvBin(false)) << n;
        }
        ASSERT_TRUE(Write(k_lBeaconsKind, {a_ucBal.begin(), a_ucBal.begin() + long(n)}));
        EXPECT_FALSE(fn_bReadBalBin(false)) << n;
        // Beacons read before the cut must not stay counted, or later code would run on half a
        // table.
        EXPECT_EQ(g_lNbBeacons, 0);
        if (n < a_ucGri.size()) {
            ASSERT_TRUE(Write(k_lGridKind, {a_ucGri.begin(), a_ucGri.begin() + long(n)}));
            fn_vReadGridBin(false);
            EXPECT_EQ(g_lNbStartPositions, 0);
        }
        if (n < a_ucHp.size()) {
            ASSERT_TRUE(Write(k_lTrackSoundPointsKind, {a_ucHp.begin(), a_ucHp.begin() + long(n)}));
            EXPECT_FALSE(fn_bReadTrackSoundPoints());
            EXPECT_EQ(g_lNbTrackSoundPoints, 0);
        }
        if (n < a_ucSnd.size()) {
            ASSERT_TRUE(Write(k_lTrackSoundEventsKind, {a_ucSnd.begin(), a_ucSnd.begin() + long(n)}));
            fn_vReadTrackSoundEvents();
            EXPECT_EQ(g_a_a_lTrackSoundEvents[0][1], 0);
        }
    }
    // The fixed seed gives the same files on every run, so a failure can be repeated.
    std::mt19937 stRandom(7);
    for (int i = 0; i < 20; ++i) {
        std::vector<uint8_t> a_uc(size_t(stRandom() % 300));
        for (uint8_t& uc : a_uc) uc = uint8_t(stRandom());
        // The offset lies 24 bytes before the end, so smaller files are left alone: size 24 is
        // written at 0 and size 299 at 275.
        if (a_uc.size() >= 24) fn_vPutU32(a_uc.data(), a_uc.size() - 4 - 20, 3);   // a small checkpoint count somewhere
        for (long lKind : {k_lEventsKind, k_lGridKind, k_lTrackSoundPointsKind, k_lTrackSoundEventsKind}) {
            ASSERT_TRUE(Write(lKind, a_uc));
            // Results are ignored, because random bytes may happen to form an acceptable file.
            // What counts is that each loader returns and that the grid count stays within its
            // table.
            fn_bReadEvBin(false), fn_vReadGridBin(false), fn_bReadTrackSoundPoints(), fn_vReadTrackSoundEvents();
        }
        EXPECT_LE(g_lNbStartPositions, k_lMaxStartPositions);
    }
}

// Expected bytes are spelled out by hand, so a mistake shared by a writer and its loader cannot
// pass unnoticed.
TEST(RaceWriterTest, GoldenBytes)
{
    // A four-byte count and six four-byte values, lowest byte first, make 28 bytes.
    EXPECT_EQ(fn_a_ucGridFile({{1, 2, 3, 4, 5, 6}}),
              (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
    // The single pair given is padded with zero pairs to six, 48 bytes in all. Then come the list
    // count and 0x30019, stored as 19 00 03 00.
    EXPECT_EQ(fn_a_ucTrackSoundEventsFile({{{1, 2}}}, {0x30019}),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x19, 0, 3, 0}));
    // After the definition count and the name length, 'A' is stored plain but 'b' is lowered by
    // 128: 98 - 128 wraps to 226 in a byte. No set size is stored, so a reader must know it from
    // the action.
    EXPECT_EQ(fn_a_ucEventDefinitionsFile({{"Ab", {{9}}}}),
              (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 'A', uint8_t('b' - 128), 1, 0, 0, 0, 9}));
    const std::vector<uint8_t> a_ucBal = fn_a_ucBeaconsFile({{3, 0, -1}}, {}, {{0, 'P', {1, 0, 0}, {0, 0, 2}, 5}});
    // Field widths differ: the node count and the checkpoint's closing value take two bytes, the
    // beacon and checkpoint counts four.
    const std::vector<uint8_t> a_ucBalExpected = {
        1, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // one node: action 3, set 0, no next
        0, 0, 0, 0,                                            // no beacons
        1, 0, 0, 0, 0, 0, 0, 0, 'P',                           // one checkpoint: beacon 0, 'P'
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
        5, 0};
    EXPECT_EQ(a_ucBal, a_ucBalExpected);
    const std::vector<uint8_t> a_ucHp = fn_a_ucTrackSoundPointsFile({{"ab", {1, 2, 3, 4, 5, 6, 7}}});
    // Four bytes of count plus one 80-byte record, which is 52 bytes of name and seven four-byte
    // values. The values therefore run from offset 4 + 52 to 4 + 76.
    ASSERT_EQ(a_ucHp.size(), 84u);
    EXPECT_EQ(a_ucHp[4], 'a');
    EXPECT_EQ(a_ucHp[6], 0);
    EXPECT_EQ(fn_lGetS32(a_ucHp.data(), 4 + 52), 1);
    EXPECT_EQ(fn_lGetS32(a_ucHp.data(), 4 + 76), 7);
}

} // namespace

#include "camera.h"
#include "car.h"
#include "drivers.h"
#include "laps.h"
#include "radars.h"
#include "raceend.h"
#include "replay.h"
#include "forcefeedback.h"
#include "sndobj.h"

namespace {

// A championship car driven through the staged oval's gates in lap order:
// the laps and checkpoints count and the radar records its speed.
TEST_F(RaceDataTest, TheStagedOvalCountsLapsAndItsRadarRecordsASpeed)
{
    UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / "Oval");
    ASSERT_TRUE(fn_bReadEvBin(false));
    ASSERT_TRUE(fn_bReadBalBin(false));
    ASSERT_EQ(g_lNbBeacons, 15);
    Table_Joueurs = tdstRacerTable{};
    Table_Joueurs.ucTotal = 1;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
    tdstPilot stPilot{};
    // The table only borrows this local pilot, which is why it is emptied again at the end of the
    // test.
    Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
    g_stGameMode = {};
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    g_a_stCameras[0].lFollowedCar = 0;
    tdstCar& C = g_a_stCars.a_stCar[0];
    C.lCarIndex = 0;
    // The division truncates 27.78 m/s in 16.16 fixed point to 1820444, a hair under 100 km/h. The
    // added 1 lifts it just over, so a radar that rounds down records 100 and not 99.
    C.stDynamics.lSpeed = 100 * 65536 * 10 / 36 + 1;   // just over 100 km/h
    g_a_stLapRecords[0] = tdstLapRecord{};
    fn_vResetRaceClock();
    fn_vInitRaceRanking();
    // Needs the beacons loaded, since the radar and the pre-radar are two of them.
    fn_vSetupRadars();
    ASSERT_EQ(g_stRadars.lCount, 1);
    ASSERT_EQ(g_stPreRadars.lCount, 1);
    // Start, pre-radar, radar, checkpoint 1, time gate, sound, checkpoint 2,
    // wrong-way stretch, tunnel, checkpoint 3, time gate.
    const int32_t a_lLap[] = {0, 4, 5, 1, 6, 7, 2, 8, 9, 10, 11, 3, 12};
    // Moves the car through the middle of beacon b, from one normal's length behind it to one in
    // front, raised by 65536. The sums are taken in 64 bits because two coordinates could overflow
    // 32. Each crossing first advances the clock by 65536.
    auto Cross = [&](int32_t b) {
        const tdstBalise& B = g_p_stBeacons[b];
        const tdstVector3D M = {int32_t((int64_t(B.stA.x) + B.stB.x) / 2), int32_t((int64_t(B.stA.y) + B.stB.y) / 2), B.stA.z + 65536};
        const tdstVector3D P0 = {M.x - B.stN.x, M.y - B.stN.y, M.z}, P1 = {M.x + B.stN.x, M.y + B.stN.y, M.z};
        g_lRaceClock += 65536;
        fn_vCheckBeaconCrossings(&C, P0, P1);
    };
    for (int32_t lLap = 0; lLap < 3; ++lLap)
        for (int32_t b : a_lLap) Cross(b);
    // A lap closes only when the start line is crossed again, so the third needs this extra
    // crossing.
    Cross(0);
    EXPECT_EQ(g_a_stRaceProgress[0].lLaps, 3);
    EXPECT_EQ(g_a_stRaceProgress[0].lLastCheckpoint, 0);
    EXPECT_EQ(g_a_stLapRecords[0].lCurrentLap, 3);
    // From one start-line crossing to the next there are 13 crossings, each 65536 on the clock.
    EXPECT_EQ(g_a_stRaceProgress[0].a_lBest[0], 13 * 65536);
    EXPECT_EQ(g_stRadars.a_stRecords[0].a_lBest[0], 100);
    EXPECT_EQ(g_a_stLapRecords[0].a_lRadarBonus[0], 1000 + 10 * 50);
    EXPECT_EQ(stPilot.a_lBestRadarSpeeds[0], 100);
    // One pass per lap; the extra start-line crossing does not reach the radar.
    EXPECT_EQ(stPilot.ucRadarPasses, 3);
    EXPECT_EQ(g_stPreRadars.a_stEntries[0].lAnnounced, 0);   // re-armed at the radar
    fn_vEndRadars();
    // Drops the pointer to the local pilot before it goes out of scope.
    Table_Joueurs = tdstRacerTable{};
    g_stGameMode = {};
}

} // namespace
