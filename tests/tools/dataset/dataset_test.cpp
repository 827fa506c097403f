// tests/tools/dataset/dataset_test.cpp — the data set tool: its writers' bytes
// field by field, the track generator, the staged default set read back
// through the game's data layer, and repeatable runs of dmdataset.
#include "byteio.h"
#include "car_writer.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "dataconst.h"
#include "dictionary.h"
#include "fixture_tree.h"
#include "hud_writer.h"
#include "run_program.h"
#include "tempdir.h"
#include "track_generator.h"
#include "world_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> fn_a_ucWords(std::initializer_list<int32_t> a_l)
{
    ByteWriter st;
    for (int32_t l : a_l) st.s32(l);
    return st.take_buffer();
}

// Every file below root, relative path -> bytes.
std::map<std::string, std::string> fn_mTree(const fs::path& root)
{
    std::map<std::string, std::string> m;
    for (const auto& stEntry : fs::recursive_directory_iterator(root))
        if (stEntry.is_regular_file()) m[fs::relative(stEntry.path(), root).string()] = fn_szReadWholeFile(stEntry.path());
    return m;
}

} // namespace

TEST(DatasetWriters, GoldenBytes)
{
    struct Case {
        const char* szWhat;
        std::vector<uint8_t> a_ucWritten, a_ucExpected;
    };
    ByteWriter stNodes;
    fn_vPutEventNodeList(stNodes, {{1, 0, 1}, {2, 3, -1}});
    const Case k_a_stCases[] = {
        {"zones", fn_a_ucZonesFile({{2, 1, 5, {1, 3}, {4}}, {0, 0, 7, {9}, {9}}}),
         fn_a_ucWords({2, 2, 1, 5, 2, 1, 3, 1, 4, 0, 0, 7})},
        {"event nodes", stNodes.take_buffer(),
         [] { std::vector<uint8_t> a = {2, 0}; auto b = fn_a_ucWords({1, 0, 1, 2, 3, -1}); a.insert(a.end(), b.begin(), b.end()); return a; }()},
        {"lighting", fn_a_ucVertexLightingFile({1, 2, 3}, {{{1, 2, 3, 4, 5, 6, 7, 8}}, {}}),
         [] { auto a = fn_a_ucWords({1, 2, 3, 2}); for (uint8_t i = 1; i <= 8; ++i) a.push_back(i); return a; }()},
        {"halo block outside every sector", fn_a_ucHaloFile({{-1, {tdstHaloSpec{}, tdstHaloSpec{}}}}),
         fn_a_ucWords({2, -1, 2})},
        {"camera modes", fn_a_ucCameraModesFile({std::array<uint8_t, 28>{}}),
         [] { auto a = fn_a_ucWords({1}); a.resize(4 + 28, 0); return a; }()},
    };
    for (const Case& st : k_a_stCases) EXPECT_EQ(st.a_ucWritten, st.a_ucExpected) << st.szWhat;
}

// The HUD, shop and driver writers, byte for byte.
TEST(DatasetWriters, HudShopAndDriverGoldenBytes)
{
    auto Stored = [](const std::string& sz) {
        ByteWriter st;
        fn_vPutDataString(st, sz);
        return st.take_buffer();
    };
    auto Join = [](std::initializer_list<std::vector<uint8_t>> a_a) {
        std::vector<uint8_t> a;
        for (const auto& b : a_a) a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A sprite set: name, texture set, count, then id byte and texture per sprite.
    tdstHabilleSpec stHabille;
    stHabille.a_stSets = {{"T", "h", {{65, "a"}}}};
    EXPECT_EQ(fn_a_ucHabilleFile(stHabille),
              Join({fn_a_ucWords({0, 1}), Stored("T"), Stored("h"), fn_a_ucWords({1}), {65}, Stored("a"),
                    fn_a_ucWords({0, 0, 0, 0, 0, 0})}));
    // A rectangle has 12 + 8 words; a text 12 + 11 and its font and key.
    tdstTransitionSpec stRect;
    stRect.a_lHead[0] = 1;
    stRect.a_lBody = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    tdstTransitionSpec stText;
    stText.a_lBody[10] = 7;
    stText.szFont = "F";
    stText.szKey = "K";
    EXPECT_EQ(fn_a_ucTransitionScript({stRect, stText}),
              Join({fn_a_ucWords({2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}),
                    fn_a_ucWords({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}), Stored("F"),
                    Stored("K")}));

    // upg.bin: key, 44 bytes; the object only for kinds 1, 2, 3 and 5.
    tdstUpgradeSpec stItem;
    stItem.szKey = "K";
    stItem.ucKind = 4, stItem.ucLevel = 2, stItem.ucAvailability = 3, stItem.lPrice = 500, stItem.lValue = 7;
    stItem.szDecoration = "DEC";
    stItem.a_fValues = {1.0f, 0, 0, 0};
    std::vector<uint8_t> a_ucRecord(44, 0);
    a_ucRecord[0] = 4, a_ucRecord[8] = 3, a_ucRecord[21] = 2;
    fn_vPutU32(a_ucRecord.data(), 4, 500);
    a_ucRecord[9] = 'D', a_ucRecord[10] = 'E', a_ucRecord[11] = 'C';
    fn_vPutU32(a_ucRecord.data(), 24, 7);
    fn_vPutF32(a_ucRecord.data(), 28, 1.0f);
    EXPECT_EQ(fn_a_ucUpgradeFile({stItem}), Join({fn_a_ucWords({1}), Stored("K"), a_ucRecord}));
    stItem.ucKind = 5;
    EXPECT_EQ(fn_a_ucUpgradeFile({stItem}).size(), 4 + Stored("K").size() + 44 + fn_a_ucObject3D(stItem.stObject).size());

    // trkinfo.bin: 168 bytes.
    tdstTrackInfoSpec stInfo{"Full", "Land", 1, 2, 3, 4, {5, 6, 7, 8, 9, 10}};
    std::vector<uint8_t> a_ucInfo(168, 0);
    std::memcpy(a_ucInfo.data(), "Full", 4);
    std::memcpy(a_ucInfo.data() + 68, "Land", 4);
    for (auto [ulAt, lValue] : std::initializer_list<std::pair<size_t, int32_t>>{
             {64, 1}, {132, 2}, {136, 3}, {140, 4}, {144, 5}, {148, 6}, {152, 7}, {156, 8}, {160, 9}, {164, 10}})
        fn_vPutU32(a_ucInfo.data(), ulAt, uint32_t(lValue));
    EXPECT_EQ(fn_a_ucTrackInfoFile(stInfo), a_ucInfo);

    // comp.bin: 588-byte records.
    const std::vector<uint8_t> a_ucComp = fn_a_ucCompetitorFile({{"Car", "One", "Two", 3, 4, 500, 0x21}});
    ASSERT_EQ(a_ucComp.size(), 4u + 588u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a_ucComp.data() + 4), "Car");
    EXPECT_STREQ(reinterpret_cast<const char*>(a_ucComp.data() + 4 + 32), "One");
    EXPECT_STREQ(reinterpret_cast<const char*>(a_ucComp.data() + 4 + 64), "Two");
    EXPECT_EQ(a_ucComp[4 + 576], 3);
    EXPECT_EQ(a_ucComp[4 + 577], 4);
    EXPECT_EQ(fn_lGetS32(a_ucComp.data(), 4 + 580), 500);
    EXPECT_EQ(a_ucComp[4 + 584], 0x21);

    // pilot*.bin: 364-byte records, list counts as bytes.
    tdstPilotSpec stPilot;
    stPilot.szName = "N", stPilot.szSecondName = "S", stPilot.lId = 9;
    stPilot.a_lListA = {4, 5}, stPilot.a_lListB = {6};
    stPilot.a_lVectors[5] = -3;
    const std::vector<uint8_t> a_ucPilot = fn_a_ucPilotFile({stPilot});
    ASSERT_EQ(a_ucPilot.size(), 4u + 364u);
    const uint8_t* p = a_ucPilot.data() + 4;
    EXPECT_EQ(p[0], 'N');
    EXPECT_EQ(p[32], 'S');
    EXPECT_EQ(fn_lGetS32(p, 288), 9);
    EXPECT_EQ(p[292], 12);
    EXPECT_EQ(p[293], 1);
    EXPECT_EQ(p[294], 12);
    EXPECT_EQ(fn_lGetS32(p, 296), 50);
    EXPECT_EQ(p[301], 50);
    EXPECT_EQ(fn_lGetS32(p, 304), 2000);
    EXPECT_EQ(p[308], 2);
    EXPECT_EQ(fn_lGetS32(p, 316), 5);
    EXPECT_EQ(p[324], 1);
    EXPECT_EQ(fn_lGetS32(p, 328), 6);
    EXPECT_EQ(fn_lGetS32(p, 360), -3);

    // The default shop has its 19 items, one per place.
    std::set<std::pair<int, int>> stPlaces;
    for (const tdstUpgradeSpec& st : fn_a_stDefaultUpgrades()) stPlaces.insert({st.ucKind, st.ucLevel});
    EXPECT_EQ(stPlaces.size(), 19u);
}

TEST(DatasetWriters, RecordsHaveTheirFieldsAtTheirPlaces)
{
    // An object record: name, vertices, counts (markers among the
    // triangles), the 100-byte face, the radius word.
    tdstObjectSpec stObject;
    stObject.szName = "ab";
    stObject.a_a_lVertices = {{1, 2, 3}};
    tdstFaceSpec stFace;
    stFace.szText = "ff8000";
    stFace.lKind = 4;
    stFace.a_lVertex = {0, 0, 0, 0};
    stFace.a_a_lUV[3] = {7, 8};
    stFace.ulFlags = k_ulShadeFlat | fn_ulGroundKindFlags(3);
    tdstFaceSpec stMarker;
    stMarker.szText = "smoke";
    stMarker.lKind = 2;
    stObject.a_stFaces = {stFace, stMarker};
    stObject.ulRadius = 99;
    stObject.uwQuadSpare = 5;
    const std::vector<uint8_t> a_uc = fn_a_ucObject3D(stObject);
    const size_t ulHead = 4 + 2;   // the name's stored form
    ASSERT_EQ(a_uc.size(), ulHead + 4 + 12 + 12 + 2 * 100 + 4);
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), 0), 2u);
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), ulHead), 1u);
    EXPECT_EQ(fn_lGetS32(a_uc.data(), ulHead + 12), 3);
    const size_t ulCounts = ulHead + 16;
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), ulCounts), 2u);        // face records
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), ulCounts + 4), 1u);    // triangles: the marker
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), ulCounts + 8), 0x50001u);
    const uint8_t* p_ucFace = a_uc.data() + ulCounts + 12;
    EXPECT_STREQ(reinterpret_cast<const char*>(p_ucFace), "ff8000");
    EXPECT_EQ(fn_lGetS32(p_ucFace, 32), 4);
    EXPECT_EQ(fn_lGetS32(p_ucFace, 88), 7);
    EXPECT_EQ(fn_lGetS32(p_ucFace, 92), 8);
    EXPECT_EQ(fn_ulGetU32(p_ucFace, 96), 1u | 3u << 23);
    EXPECT_EQ(fn_lGetS32(p_ucFace + 100, 32), 2);
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), a_uc.size() - 4), 99u);

    // Descriptors are 166 bytes on disc; ground kinds exactly ten of 44.
    ByteWriter stDescriptor;
    fn_vPutTextureDescriptor(stDescriptor, {"road.tga", "road.bmp", "", 1, 2, 3, 4, 5, -1});
    const std::vector<uint8_t> a_ucDescriptor = stDescriptor.take_buffer();
    ASSERT_EQ(a_ucDescriptor.size(), k_ulTextureDescriptorSize);
    EXPECT_EQ(fn_lGetS32(a_ucDescriptor.data(), 128), 1);
    EXPECT_EQ(fn_lGetS32(a_ucDescriptor.data(), 140), 4);
    EXPECT_EQ(fn_lGetS32(a_ucDescriptor.data(), 144), 5);
    EXPECT_EQ(fn_wGetS16(a_ucDescriptor.data(), 164), -1);
    EXPECT_EQ(fn_a_ucGroundKindsFile({{{1, 2, 3, 4}, 9, {}}}).size(), 440u);

    // memstats.bin: 256 characters of name, then the size.
    const std::vector<uint8_t> a_ucStats = fn_a_ucMemStatsFile({{"RTE.Bin", 1234}});
    ASSERT_EQ(a_ucStats.size(), 4u + 260u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a_ucStats.data() + 4), "RTE.Bin");
    EXPECT_EQ(fn_ulGetU32(a_ucStats.data(), 4 + 256), 1234u);

    // A camera list ends with a whole entry of negative index.
    tdstCameraListSpec stList;
    stList.a_a_uwArrays = {{{1}, {2}, {3}, {4}, {5}}};
    const std::vector<uint8_t> a_ucCameras = fn_a_ucTrackCamerasFile({}, {stList});
    ASSERT_EQ(a_ucCameras.size(), 4u + 4u + 4u + 2u + 10u + 4u + 13u);
    EXPECT_EQ(fn_lGetS32(a_ucCameras.data(), a_ucCameras.size() - 13), -1);
}

// A three-sector track from a three-point description: the sectors join,
// the zones see their neighbours, the backdrop closes the set.
TEST(TrackGenerator, ThreeSectorTrackFromAShortDescription)
{
    tdstTrackDescription stTrack;
    stTrack.szName = "Tri";
    stTrack.a_stCentre = {{0, 0, 0}, {60, 0, 0}, {30, 50, 4}};
    stTrack.lSectorLength = 100;
    const tdstGeneratedTrack st = fn_stGenerateTrack(stTrack);
    ASSERT_EQ(st.lRoadSectors, 3);
    ASSERT_EQ(st.a_stSectors.size(), 6u);
    EXPECT_EQ(st.a_stSectors[3].szName, "ground");
    EXPECT_EQ(st.a_stSectors[5].szName, "sky");
    for (int32_t s = 0; s < 3; ++s) {
        const auto& a_stEnd = st.a_stSectors[size_t(s)].a_a_lVertices;
        const auto& a_stNext = st.a_stSectors[size_t((s + 1) % 3)].a_a_lVertices;
        for (size_t v = 0; v < 6; ++v) EXPECT_EQ(a_stEnd[6 + v], a_stNext[v]) << "sector " << s << " vertex " << v;
        EXPECT_EQ(st.a_stZones[size_t(s)].a_lNeighbours, (std::vector<int32_t>{(s + 2) % 3, (s + 1) % 3}));
    }
    // The third point's height reaches the road.
    EXPECT_EQ(st.a_stSectors[1].a_a_lVertices[8][2], 4 * 0x10000);
    EXPECT_EQ(st.a_stSectors[0].a_stFaces.back().szText, "smoke");
    EXPECT_EQ(st.a_a_stLights[0].size(), st.a_stSectors.size());
}

// The staged tree holds both tracks, read back through the game's data
// layer: loose files in the oval's folder, the hilly lap's in its Data.Bin.
TEST(DefaultDataSet, StagedTracksReadBackThroughTheDataLayer)
{
    fn_vInitDataLayer();
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        const tdstGeneratedTrack st = fn_stGenerateTrack(stTrack);
        fn_vSetDataDirectory(fn_szDataDirectoryOf(fn_GetStagedGameDir() / "Databin" / "Tracks" / stTrack.szName).c_str());
        for (long lKind : {4L, 5L, 12L, 13L, 14L, 17L, 18L, 24L, 25L, 28L, 29L, 30L, 31L, 34L, 35L, 56L}) {
            EXPECT_TRUE(fn_bOpenDataFile(lKind, fn_ulDataKindKey(lKind))) << stTrack.szName << " " << lKind;
            fn_vCloseDataFile();
        }
        ASSERT_TRUE(fn_bOpenDataFile(4, fn_ulDataKindKey(4)));
        const std::vector<uint8_t> a_ucExpected = fn_a_ucSectorsFile(st.a_stSectors);
        std::vector<uint8_t> a_ucRead(a_ucExpected.size());
        EXPECT_TRUE(fn_bReadDataFile(a_ucRead.data(), long(a_ucRead.size())));
        uint8_t ucMore;
        if (!stTrack.bPacked) {   // a packed file runs on into the next
            EXPECT_FALSE(fn_bReadDataFile(&ucMore, 1));
        }
        EXPECT_EQ(a_ucRead, a_ucExpected) << stTrack.szName;
        fn_vCloseDataFile();
    }
    fn_vCloseDataLayer();
}

// The second run is given a folder relative to its working folder, with a
// player's folder set: the tool writes only the folder it is given.
TEST(DefaultDataSet, TwoRunsAreByteIdenticalAndMatchTheStagedTree)
{
    TempDir stA("dm-set-a"), stB("dm-set-b"), stPlayer("dm-set-player");
    for (const TempDir* p_stDir : {&stA, &stB}) {
        tdstRunOptions stOptions;
        stOptions.a_szArgs = {p_stDir->path().string()};
        if (p_stDir == &stB) {
            stOptions.workingDir = stB.path();
            stOptions.a_szArgs = {"set"};
            stOptions.mEnvSet["DASHMOOR_USER_DIR"] = stPlayer.path().string();
        }
        // A sanitised build writes the whole set in about half the default
        // limit; on a busy machine it took longer and was cut off.
        stOptions.timeLimit = std::chrono::milliseconds(90000);
        const tdstRunResult stResult = fn_stRunProgram(DM_DATASET_PROGRAM, stOptions);
        ASSERT_FALSE(stResult.bTimedOut) << "the data set writer was cut off";
        ASSERT_EQ(stResult.iExitCode, 0) << stResult.szStderr;
    }
    const auto mA = fn_mTree(stA.path());
    EXPECT_GT(mA.size(), 20u);
    EXPECT_TRUE(mA == fn_mTree(stB.path() / "set"));
    EXPECT_TRUE(fs::is_empty(stPlayer.path())) << "the tool wrote into the player's folder";
    EXPECT_EQ(std::distance(fs::directory_iterator(stB.path()), fs::directory_iterator()), 1);
    for (const auto& [szRel, szBytes] : mA)
        EXPECT_TRUE(fn_szReadWholeFile(fn_GetStagedGameDir() / szRel) == szBytes) << szRel;
}

// Options are answered or refused, never taken for the folder: nothing is
// written, not even a folder named after the option.
TEST(DefaultDataSet, OptionsAreAnsweredOrRefusedAndNeverWrittenInto)
{
    struct tdstArgs {
        std::vector<std::string> a_szArgs;
        int iExit;
        bool bUsageOnStdout;
    };
    const tdstArgs a_stCases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"--version"}, 2, false},
        {{"-v"}, 2, false},
        {{"tree", "--bogus"}, 2, false},
        {{}, 2, false},
        {{"one", "two"}, 2, false},
    };
    for (const tdstArgs& stCase : a_stCases) {
        std::string szArgs;
        for (const std::string& sz : stCase.a_szArgs) szArgs += sz + " ";
        SCOPED_TRACE(szArgs);
        TempDir stDir("dm-set-args");
        tdstRunOptions stOptions;
        stOptions.a_szArgs = stCase.a_szArgs;
        stOptions.workingDir = stDir.path();
        const tdstRunResult stResult = fn_stRunProgram(DM_DATASET_PROGRAM, stOptions);
        EXPECT_EQ(stResult.iExitCode, stCase.iExit) << stResult.szStderr;
        const std::string& szUsage = stCase.bUsageOnStdout ? stResult.szStdout : stResult.szStderr;
        EXPECT_NE(szUsage.find("usage: dmdataset"), std::string::npos) << szUsage;
        EXPECT_TRUE(fs::is_empty(stDir.path()));
    }
}

// The menu pages show for each row the menu dictionary's text of its key;
// a key the data set lacks answers the section's default, so every such row
// would read "Menu". The rows of the championship page, the shop, the
// options page and the car, track and time attack pages' information.
TEST(DefaultDataSet, TheMenuDictionaryLabelsTheRowsOfEveryMenuPage)
{
    fn_vInitDataLayer();
    const fs::path stHere = fs::current_path();
    fs::current_path(fn_GetStagedGameDir());
    tdstDictionnary stMenu{};
    const bool bRead = fn_bReadDictionnaryBin(&stMenu, "DIC_MNU");
    fs::current_path(stHere);
    ASSERT_TRUE(bRead);
    const std::string szDefault = fn_szGetDictionnaryText(&stMenu, "MENU", "NOTAKEY");
    for (const char* szKey : {"NEW_CHAMPIONSHIP", "NEXT_RACE", "NEXT_TRACK", "SHOP", "MONEY", "TYRES", "PREPARATION",
                              "NITRO_BOTTLE", "PARTS", "ASSISTANCE", "NITRO", "REPAIRS", "PRESET", "VOICES", "SOUND_3D",
                              "PLAYER_SOUND", "PLAY_SOUND", "GHOST", "BEST_LAP", "BEST_RACE", "PRICE", "PERFORMANCE",
                              "SINGLE_RACE", "OPPONENTS", "QUIT_GAME"})
        EXPECT_NE(fn_szGetDictionnaryText(&stMenu, "MENU", szKey), szDefault) << szKey;
    fn_vFreeDictionnary(&stMenu);
    fn_vCloseDataLayer();
}

// Every message box, chat line and overlay the game fills from its game and
// error dictionaries: a key the data set lacks shows the section's default
// ("Options", "Network", "Error"), so each must have a text of its own.
TEST(DefaultDataSet, EveryDialogAndMessageHasItsText)
{
    struct Case {
        const char* szDictionary;
        const char* szSection;
        std::vector<const char*> a_szKeys;
    };
    const Case a_stCases[] = {
        {"DIC_GAM", "GROPTDG", {"TITLE", "OK", "CANCEL", "DRIVER", "DRVMSG", "RESOL", "GRDET", "LOW", "MEDIUM",
                                "HIGH", "VISOPT", "GENSETT", "PLAYCAR", "OPPOCAR", "CLIPDIS", "TEXQUAL", "NEAR",
                                "FAR", "CUSTOM", "ADVANC", "SHOWPSY", "SHOWFOG", "SHOWANI", "SHOWREF", "SHOESPR",
                                "SHOWNIT", "SHOWSMO", "SHOWSKI", "SHOWCHR", "SHOWLIG", "SHOWTRS", "SIMPL", "SHOWTEX",
                                "SEIZN", "VIDEO"}},
        {"DIC_GAM", "NETWORK", {"CHATSYS", "CHGSET", "IPAMSG", "MDMSPD", "LEFTRCE", "LFTSESS", "DGAMOVR", "LOSTAC",
                                "KQTRSAC", "KQTRSRF", "KQRESAC", "KQRESRF", "DISCNBM", "DISCNAL", "DISCNWV",
                                "DISCNTK", "DISCUDP", "NEWRVER", "OLDRVER"}},
        {"DIC_GAM", "TRANSIT", {"GAMEOVR", "TIMEOUT", "LFTRACE", "NEWRCER", "NEWLAPR", "SYNCF", "WPLYRS"}},
        {"DIC_GAM", "HABIL", {"PAUSE", "KEYS0", "KEYS1", "KEYS2", "KEYS3"}},
        {"DIC_ERR", "ERROR", {"RUNNING", "FATAL"}},
        {"DIC_ERR", "WARNING", {"KQNINST"}},
        {"DIC_ERR", "FILEIO", {"OPEN", "READ"}},
        {"DIC_ERR", "CONC", {"WHEEL", "DEPART"}},
    };
    fn_vInitDataLayer();
    const fs::path stHere = fs::current_path();
    fs::current_path(fn_GetStagedGameDir());
    std::map<std::string, tdstDictionnary> mDictionaries;
    for (const char* szName : {"DIC_GAM", "DIC_ERR"})
        EXPECT_TRUE(fn_bReadDictionnaryBin(&mDictionaries[szName], szName)) << szName;
    fs::current_path(stHere);
    for (const Case& stCase : a_stCases) {
        const tdstDictionnary* p_stDic = &mDictionaries[stCase.szDictionary];
        const std::string szDefault = fn_szGetDictionnaryText(p_stDic, stCase.szSection, "NOTAKEY");
        for (const char* szKey : stCase.a_szKeys) {
            const char* szText = fn_szGetDictionnaryText(p_stDic, stCase.szSection, szKey);
            ASSERT_NE(szText, nullptr) << stCase.szSection << " " << szKey;
            EXPECT_NE(szText, szDefault) << stCase.szSection << " " << szKey << " shows the placeholder";
            EXPECT_STRNE(szText, "") << stCase.szSection << " " << szKey;
        }
    }
    for (auto& [szName, stDic] : mDictionaries) fn_vFreeDictionnary(&stDic);
    fn_vCloseDataLayer();
}

// Each skin paints the car its own colour: the model's body faces take the
// texture "body" from the set the model is read with, and each skin's
// project holds that texture, solid in the skin's paint, with a darker
// "body_hit" for the damaged body; no two skins of the data set alike.
TEST(DefaultDataSet, EachSkinPaintsTheBodyItsOwnColour)
{
    std::set<uint32_t> stPaints;
    for (const tdstDefaultCar& stCar : fn_a_stDefaultCars()) {
        const tdstCarModelSpec stModel = fn_stDefaultCarModel(stCar);
        for (const char* szPart : {"body", "body_hit"}) {
            const auto it = std::find_if(stModel.a_stParts.begin(), stModel.a_stParts.end(),
                                         [&](const tdstObjectSpec& st) { return st.szName == szPart; });
            ASSERT_NE(it, stModel.a_stParts.end()) << szPart;
            for (const tdstFaceSpec& stFace : it->a_stFaces) {
                EXPECT_EQ(stFace.szText, szPart);
                EXPECT_EQ(stFace.ulFlags & 7u, k_ulShadeTextured);
            }
        }
        for (int32_t s = 0; s < 2; ++s) {
            SCOPED_TRACE(stCar.a_szSkins[size_t(s)]);
            const tdstTextureProjectSpec stProject = fn_stDefaultSkinProject(stCar, s);
            ASSERT_EQ(stProject.a_stPages.size(), 1u);
            const tdstPageSpec& stPage = stProject.a_stPages[0];
            auto fn_ulPixel = [&](const char* szTexture, int32_t dx, int32_t dy) {
                const auto it = std::find_if(stPage.a_stTextures.begin(), stPage.a_stTextures.end(),
                                             [&](const tdstTextureSpec& st) { return st.szName == szTexture; });
                EXPECT_NE(it, stPage.a_stTextures.end()) << szTexture;
                if (it == stPage.a_stTextures.end()) return 0u;
                const size_t ul = size_t((it->y0 + dy) * 256 + it->x0 + dx) * 3;
                return uint32_t(stPage.a_ucPixels[ul]) << 16 | uint32_t(stPage.a_ucPixels[ul + 1]) << 8 | stPage.a_ucPixels[ul + 2];
            };
            const uint32_t ulPaint = fn_ulSkinPaint(stCar.a_szSkins[size_t(s)]);
            EXPECT_EQ(fn_ulPixel("body.tga", 0, 0), ulPaint);
            EXPECT_EQ(fn_ulPixel("body.tga", 63, 63), ulPaint);
            const uint32_t ulHit = fn_ulPixel("body_hit.tga", 10, 10);
            EXPECT_NE(ulHit, ulPaint);
            for (int32_t lShift : {0, 8, 16}) EXPECT_LE(ulHit >> lShift & 0xFF, ulPaint >> lShift & 0xFF) << "darker";
            EXPECT_TRUE(stPaints.insert(ulPaint).second) << "a paint of its own";
        }
    }
}

// The menu's track map is the road's own shape: its ribbon follows the
// centre line (the oval's length and width differ, the hills' loop is no
// box), lies flat within the map's radius, filling it, and shows the start
// in red.
TEST(DefaultDataSet, TrackMapsFollowTheirRoadWithinTheMapRadius)
{
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        const tdstObjectSpec st = fn_stTrackMapObject(stTrack);
        const size_t ulSamples = fn_a_stCentreLine(stTrack).size();
        ASSERT_EQ(st.a_a_lVertices.size(), 2 * ulSamples);
        EXPECT_EQ(st.a_stFaces.size(), 2 * ulSamples) << "a quad each way per stretch";
        const int32_t lRadius = k_lTrackMapRadius * 0x10000;
        int32_t lReach = 0;
        for (const auto& a_l : st.a_a_lVertices) {
            EXPECT_LE(std::abs(a_l[0]), lRadius);
            EXPECT_LE(std::abs(a_l[1]), lRadius);
            EXPECT_EQ(a_l[2], 0);
            lReach = std::max({lReach, std::abs(a_l[0]), std::abs(a_l[1])});
        }
        EXPECT_GT(lReach, lRadius * 9 / 10) << "scaled to fill the map";
        // Every road edge pair is the road's width apart (scaled): a ribbon,
        // not a filled block.
        const double dWidth = std::hypot(double(st.a_a_lVertices[0][0] - st.a_a_lVertices[1][0]),
                                         double(st.a_a_lVertices[0][1] - st.a_a_lVertices[1][1]));
        EXPECT_LT(dWidth, lRadius / 4.0);
        EXPECT_EQ(std::count_if(st.a_stFaces.begin(), st.a_stFaces.end(),
                                [](const tdstFaceSpec& f) { return f.szText == "e02020"; }),
                  2);
    }
}
