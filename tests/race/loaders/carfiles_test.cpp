// tests/race/loaders/carfiles_test.cpp — car models, car sound events and
// the car catalogue: the staged cars, twelve parts, bank and event to an
// identifier, missing and damaged models, catalogue limits and look-ups;
// the menu sound events.
#include "loaders_fixture.h"

#include "byteio.h"
#include "car3d.h"
#include "car_writer.h"
#include "carcatalogue.h"
#include "cargraphic.h"
#include "drivers.h"
#include "fixture_tree.h"
#include "folders.h"
#include "hudfiles.h"
#include "race.h"
#include "memstats.h"
#include "records.h"
#include "menusndevents.h"
#include "win32_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using CarFilesTest = CarFolderTest;

// Loads each staged car and compares it with the spec that its files were generated from, so the
// writer and the reader must agree on the layout. The model comes first, then the sound
// identifiers, then the memory sizes.
TEST_F(CarFilesTest, StagedCarsModelsAndSounds)
{
    RunFrom(fn_GetStagedGameDir());
    for (const tdstDefaultCar& stCar : fn_a_stDefaultCars()) {
        SCOPED_TRACE(stCar.szFolder);
        const tdstCarModelSpec stSpec = fn_stDefaultCarModel(stCar);
        tdst3DCar* p_stCar = nullptr;
        ASSERT_TRUE(fn_vReadCarGraphicBin(stCar.szFolder.c_str(), &p_stCar, stCar.a_szSkins[0].c_str()));
        ASSERT_NE(p_stCar, nullptr);
        // The loop below indexes both lists by part, so a wrong count has to stop the test here.
        ASSERT_EQ(p_stCar->lNbParts, int32_t(stSpec.a_stParts.size()));
        ASSERT_EQ(p_stCar->lNbParts, 14);   // nine parts, the body's damaged look and four lamps
        for (int32_t i = 0; i < p_stCar->lNbParts; ++i) EXPECT_STREQ(p_stCar->pp_stStructure[i]->szName, stSpec.a_stParts[size_t(i)].szName.c_str());
        EXPECT_EQ(std::vector<uint8_t>(p_stCar->p_ucData, p_stCar->p_ucData + k_lCarDataBlockSize), stSpec.a_ucData);
        EXPECT_EQ(p_stCar->lDataValue, stSpec.lDataValue);
        EXPECT_EQ(p_stCar->a_p_stFrames[1]->stPosition.z, 2 * 0x10000);
        EXPECT_EQ(p_stCar->a_lValues[4], stSpec.a_lValues[4]);
        // The records the display and the collisions read, where the header
        // places them: four wheels at every level, the wheel entries naming
        // the four "roue" parts front left, rear left, front right, rear
        // right, the pitch lengths ahead and behind, the body part's box.
        for (int32_t l = 0; l < k_lCarDetailLevels; ++l) EXPECT_EQ(fn_lCarLodWheelCount(p_stCar, l), 4) << l;
        // The wheel entries run down the left side and then down the right, so the part names are
        // not in numeric order.
        const char* const a_szWheels[4] = {"roue1", "roue3", "roue2", "roue4"};
        // The part index sits in the upper 16 bits of the wheel's object value: 0x20000 gives part
        // 2.
        for (int32_t w = 0; w < 4; ++w)
            EXPECT_STREQ(p_stCar->pp_stStructure[fn_lCarWheelObjectValue(p_stCar, w) >> 16]->szName, a_szWheels[w]);
        EXPECT_EQ(fn_lCarPitchLength0(p_stCar), 3 * 0x8000);
        // One tenth in 16.16 is cut to a whole number: 65536 / 10 gives 6553, or 0x1999.
        EXPECT_EQ(fn_lCarPitchLength1(p_stCar), 0x10000 / 10);
        const tdstCarBodyBox stBox = fn_stCarBodyBox(p_stCar);
        EXPECT_EQ(stBox.lHalfX, 2 * 0x10000);
        EXPECT_EQ(stBox.lHalfY, 0x10000);
        // In 16.16 this is 24576, or 0.375. The centre's z is 40960, or 0.625, and the depth
        // 163840, or 2.5.
        EXPECT_EQ(stBox.lHalfZ, 3 * 0x8000 / 4);
        EXPECT_EQ(stBox.stCentre.z, 5 * 0x8000 / 4);
        EXPECT_EQ(stBox.lDepth, 5 * 0x8000);
        EXPECT_EQ(p_stCar->ucByte, 1);
        EXPECT_EQ(p_stCar->a_lMoreValues[2], 8);

        int32_t a_lIds[k_lCarSounds] = {};
        // The return value is the bank of the car's own sound file. Entries 0 to 6 come from the
        // common bank and 7 to 16 from the car's, so the two checks below look at the last entry
        // of each range.
        EXPECT_EQ(fn_vReadCarSoundBanks(a_lIds, stCar.szFolder.c_str()), stCar.lBank);
        EXPECT_EQ(a_lIds[6], fn_lCarSoundId(k_lCommonCarBank, 6));
        EXPECT_EQ(a_lIds[16], fn_lCarSoundId(stCar.lBank, stCar.lBank * 100 + 9));

        // The car's memory sizes list its model and both skins as written.
        fn_vSetCarFolders(stCar.szFolder.c_str());
        // g_szCarDataDir has to name this car's folder by now, which is why the car folders are
        // set first. The sizes are then read from there.
        fn_vSetDataDirectory(g_szCarDataDir);
        fn_vReadMemStats();
        EXPECT_EQ(fn_lGetMemStat("Graphic.Bin"), int32_t(fn_a_ucCarModelFile(stSpec).size()));
        for (int32_t k = 0; k < 2; ++k) {
            const std::string& szSkin = stCar.a_szSkins[size_t(k)];
            // Memory sizes are looked up by full file name, so the extension is added to the
            // skin's name. The expected size comes from building the same skin again with the
            // numbers 1 and 10 for the first and 2 and 20 for the second.
            EXPECT_EQ(fn_lGetMemStat((szSkin + ".skn").c_str()),
                      int32_t(fn_a_ucCarSkinFile(k + 1, 10 * (k + 1), uint8_t(k), stCar.szFolder + " " + szSkin,
                                                 fn_stDefaultSkinProject(stCar, k)).size()));
        }
        // The list is freed before the next car's is read.
        fn_vFreeMemStats();
    }
}

// Loads a model of twelve parts and checks the object fields that each part must start with: the
// car part kind, 1000000 hit points and no event chain.
TEST_F(CarFilesTest, TwelvePartsAreTwelveCarPartObjects)
{
    RunFrom(m_stDir.path());
    tdstCarModelSpec stModel = fn_stDefaultCarModel(fn_a_stDefaultCars()[0]);
    // The default model has 14 parts, so this drops the last two and the fill value is not used.
    stModel.a_stParts.resize(12, stModel.a_stParts[0]);
    ASSERT_TRUE(fn_bWriteDataFileFixture(CarFolder("Twelve"), 0L, fn_ulDataKindKey(0), fn_a_ucCarModelFile(stModel)));
    tdst3DCar* p_stCar = nullptr;
    // No skin file is written to this folder, so the model must load without the skin it is asked
    // for.
    ASSERT_TRUE(fn_vReadCarGraphicBin("Twelve", &p_stCar, "red"));
    ASSERT_EQ(p_stCar->lNbParts, 12);
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(p_stCar->pp_stStructure[i]->lKind, k_lObjectCarPart);
        EXPECT_EQ(p_stCar->pp_stStructure[i]->lHitPoints, 1000000);
        EXPECT_EQ(p_stCar->pp_stStructure[i]->p_stEventChain, nullptr);
    }
}

// A model that cannot be read in full must give false and leave the caller's pointer null, not
// hand back a car filled with zeros.
TEST_F(CarFilesTest, MissingOrDamagedModelIsReportedNotZeros)
{
    RunFrom(m_stDir.path());
    tdst3DCar* p_stCar = nullptr;
    EXPECT_FALSE(fn_vReadCarGraphicBin("Nowhere", &p_stCar, "red"));
    EXPECT_EQ(p_stCar, nullptr);
    const std::vector<uint8_t> a_uc = fn_a_ucCarModelFile(fn_stDefaultCarModel(fn_a_stDefaultCars()[0]));
    std::vector<std::vector<uint8_t>> a_a_ucBad;
    // The part count is the first word of the file. Zero, a negative number and one more than the
    // maximum must each be refused although the rest of the file is intact.
    for (int32_t lParts : {0, -1, k_lMaxCarParts + 1}) {
        a_a_ucBad.push_back(a_uc);
        fn_vPutS32(a_a_ucBad.back().data(), 0, lParts);
    }
    // The cuts fall in different stretches: 3 bytes end inside the part count, and size - 29200
    // ends 113 bytes into the data block, which starts 29313 bytes before the end. With size - 100
    // the block is whole but the values after it are not, and the last cut loses a single byte.
    for (size_t n : {size_t(3), size_t(200), a_uc.size() - 29200, a_uc.size() - 100, a_uc.size() - 1})
        a_a_ucBad.emplace_back(a_uc.begin(), a_uc.begin() + long(n));
    for (const auto& a_ucBad : a_a_ucBad) {
        ASSERT_TRUE(fn_bWriteDataFileFixture(CarFolder("Bad"), 0L, fn_ulDataKindKey(0), a_ucBad));
        EXPECT_FALSE(fn_vReadCarGraphicBin("Bad", &p_stCar, "red")) << a_ucBad.size();
        EXPECT_EQ(p_stCar, nullptr);
        // g_stDataFile is shared by the loaders, so a refused model must leave it back in mode 0
        // for the next read.
        EXPECT_EQ(g_stDataFile.ucMode, 0);
    }
}

// An identifier holds the bank in its upper 16 bits and the event in the lower ones: 3 * 65536 +
// 25 = 196633 = 0x30019. The common file has seven events and the car's ten, and the car's follow
// the common ones in the result.
TEST_F(CarFilesTest, BankThreeEventTwentyFiveIsTheIdentifier0x30019)
{
    RunFrom(m_stDir.path());
    EXPECT_EQ(fn_lCarSoundId(3, 25), 0x30019);
    // Bank 3 is the common one. Its seventh event is 1, so entry 6 becomes 0x30001.
    ASSERT_TRUE(fn_bWriteDataFileFixture(m_stDir.path() / "Databin" / "Resson", 3L, fn_ulDataKindKey(3),
                                         fn_a_ucSoundEventsFile(3, {25, 0, 0, 0, 0, 0, 1})));
    // The car's events start at entry 7: bank 4 with event 25 gives 0x40019 there, and the tenth
    // event, 9, gives 0x40009 in entry 16.
    ASSERT_TRUE(fn_bWriteDataFileFixture(CarFolder("Car"), 2L, fn_ulDataKindKey(2),
                                         fn_a_ucSoundEventsFile(4, {25, 1, 2, 3, 4, 5, 6, 7, 8, 9})));
    int32_t a_lIds[k_lCarSounds] = {};
    EXPECT_EQ(fn_vReadCarSoundBanks(a_lIds, "Car"), 4);
    EXPECT_EQ(a_lIds[0], 196633);
    EXPECT_EQ(a_lIds[6], 0x30001);
    EXPECT_EQ(a_lIds[7], 0x40019);
    EXPECT_EQ(a_lIds[16], 0x40009);
    // Without the car's file its ten entries are 0.
    for (int32_t& l : a_lIds) l = -5;
    // The -5 put in before the call tells a written 0 from an entry left alone. The result is -1
    // because there is no bank, yet the common entries are still filled.
    EXPECT_EQ(fn_vReadCarSoundBanks(a_lIds, "None"), -1);
    EXPECT_EQ(a_lIds[0], 196633);
    EXPECT_EQ(a_lIds[7], 0);
}

// Reads the staged menu events first, then small files of its own, and last files that must be
// refused.
TEST_F(CarFilesTest, MenuSoundEventsSplitIntoBankAndEvent)
{
    RunFrom(fn_GetStagedGameDir());
    ASSERT_TRUE(fn_bReadMenuEvtBin());
    const std::vector<int32_t> a_lStaged = fn_a_lDefaultMenuEvents();
    ASSERT_EQ(g_lNbMenuSoundEvents, int32_t(a_lStaged.size()));
    for (size_t i = 0; i < a_lStaged.size(); ++i) {
        // The cast to unsigned comes before the shift, so the bank is the plain upper half with no
        // sign carried into it.
        EXPECT_EQ(g_a_stMenuSoundEvents[i].uwBank, uint32_t(a_lStaged[i]) >> 16);
        EXPECT_EQ(g_a_stMenuSoundEvents[i].uwEvent, a_lStaged[i] & 0xFFFF);
    }

    RunFrom(m_stDir.path());
    const std::filesystem::path resson = m_stDir.path() / "Databin" / "Resson";
    // The second event has all its lower 16 bits set, which shows that the full range of an event
    // number is kept and does not spill into the bank.
    ASSERT_TRUE(fn_bWriteDataFileFixture(resson, 61L, fn_ulDataKindKey(61), fn_a_ucMenuEventsFile({0x30019, 0x1FFFF})));
    ASSERT_TRUE(fn_bReadMenuEvtBin());
    ASSERT_EQ(g_lNbMenuSoundEvents, 2);
    EXPECT_EQ(g_a_stMenuSoundEvents[0].uwBank, 3);
    EXPECT_EQ(g_a_stMenuSoundEvents[0].uwEvent, 25);
    EXPECT_EQ(g_a_stMenuSoundEvents[1].uwBank, 1);
    EXPECT_EQ(g_a_stMenuSoundEvents[1].uwEvent, 0xFFFF);
    // Initialising the loaders must also empty the table that was just filled.
    fn_vInitLoaders();
    EXPECT_EQ(g_lNbMenuSoundEvents, 0);

    // Cut short, a negative count or more than the table holds: no event.
    std::vector<uint8_t> a_ucShort = fn_a_ucMenuEventsFile({1, 2, 3});
    // The count and three events take 16 bytes. With 15 left the third event is incomplete, and
    // the first two must not be kept either.
    a_ucShort.resize(a_ucShort.size() - 1);
    std::vector<uint8_t> a_ucNegative = fn_a_ucMenuEventsFile({1});
    fn_vPutS32(a_ucNegative.data(), 0, -1);
    const std::vector<uint8_t> a_ucTooMany = fn_a_ucMenuEventsFile(std::vector<int32_t>(k_lMaxMenuSoundEvents + 1, 7));
    for (const auto& a_uc : {a_ucShort, a_ucNegative, a_ucTooMany}) {
        // A good file with one event is read before each bad one, so the table has something in it
        // and the zeros below prove that the failed read cleared it.
        ASSERT_TRUE(fn_bWriteDataFileFixture(resson, 61L, fn_ulDataKindKey(61), fn_a_ucMenuEventsFile({5})));
        ASSERT_TRUE(fn_bReadMenuEvtBin());
        ASSERT_TRUE(fn_bWriteDataFileFixture(resson, 61L, fn_ulDataKindKey(61), a_uc));
        EXPECT_FALSE(fn_bReadMenuEvtBin()) << a_uc.size();
        EXPECT_EQ(g_lNbMenuSoundEvents, 0);
        EXPECT_EQ(g_a_stMenuSoundEvents[0].uwEvent, 0);
        EXPECT_EQ(g_stDataFile.ucMode, 0);
    }
    std::filesystem::remove_all(resson);
    EXPECT_FALSE(fn_bReadMenuEvtBin());
    EXPECT_EQ(g_lNbMenuSoundEvents, 0);
}

// Loads the catalogue from the staged folder, compares each entry with the car's spec, then tries
// the look-ups by name and by id.
TEST_F(CarFilesTest, StagedCatalogueFourCarsTwoSkinsEachSorted)
{
    RunFrom(fn_GetStagedGameDir());
    fn_vLoadCarCatalogue();
    const auto a_stCars = fn_a_stDefaultCars();
    ASSERT_EQ(g_stCarCatalogue.ucNbCars, 4);
    // The same index is used for both lists, so the default cars must be listed in the catalogue's
    // order.
    for (size_t c = 0; c < 4; ++c) {
        const tdstCarCatalogueEntry& st = g_stCarCatalogue.a_stCars[c];
        const tdstCarInfoSpec stInfo = fn_stDefaultCarInfo(a_stCars[c]);
        EXPECT_STREQ(st.szFolder, a_stCars[c].szFolder.c_str());
        EXPECT_EQ(st.ulCarId, a_stCars[c].ulCarId);
        EXPECT_STREQ(st.szTextA, stInfo.szTextA.c_str());
        EXPECT_STREQ(st.szTextB, stInfo.szTextB.c_str());
        EXPECT_STREQ(st.szFinalText, stInfo.szFinalText.c_str());
        EXPECT_EQ(st.lValueAfterTextB, 200);
        EXPECT_EQ(st.lValueBeforeBytes, 100);
        EXPECT_EQ(st.a_lValues[0], 1);
        EXPECT_EQ(st.a_lValues[2], 3);
        EXPECT_EQ(st.a_ucBytes[1], 2);
        EXPECT_EQ(st.a_ucBlock[31], 31);
        EXPECT_FLOAT_EQ(st.a_fPerformance[11], 1.6f);
        EXPECT_EQ(std::vector<uint8_t>(st.a_ucDescription, st.a_ucDescription + 1728), stInfo.a_ucDescription);
        ASSERT_EQ(st.ucNbSkins, 2);
        // Listed in name order.
        const bool bSwap = a_stCars[c].a_szSkins[1] < a_stCars[c].a_szSkins[0];
        // The spec's skins may be in another order than the catalogue's. When its second skin
        // sorts before its first, the first one is found in slot 1.
        const tdstCarSkinSlot& stSkin = st.a_stSkins[bSwap ? 1 : 0];
        EXPECT_STREQ(stSkin.szFile, a_stCars[c].a_szSkins[0].c_str());
        EXPECT_EQ(stSkin.lSecond, 1);
        EXPECT_EQ(stSkin.lFirst, 10);
        EXPECT_EQ(std::string(stSkin.szName), a_stCars[c].szFolder + " " + a_stCars[c].a_szSkins[0]);
    }
    EXPECT_EQ(fn_lFindCarByName("comet"), 2);
    // An unknown name gives 0 here, which is also the first car's index. Code that has to tell the
    // two apart needs fn_lFindCarIndexByName, which gives -1.
    EXPECT_EQ(fn_lFindCarByName("Nothing"), 0);
    EXPECT_EQ(fn_lFindCarIndexByName("Nothing"), -1);
    EXPECT_EQ(fn_lFindCarIndexById(a_stCars[3].ulCarId), 3);
    EXPECT_EQ(fn_p_stFindCarById(a_stCars[1].ulCarId), &g_stCarCatalogue.a_stCars[1]);
    EXPECT_EQ(fn_p_stFindCarById(1), nullptr);
    // Skin names match whatever their case and with or without the extension, though the catalogue
    // stores them without it.
    EXPECT_EQ(fn_lFindSkinByName(0, "RED.skn"), 0);
    EXPECT_EQ(fn_lFindSkinByName(0, "silver"), 1);
    EXPECT_EQ(fn_lFindSkinByName(-1, "red"), -1);
    EXPECT_EQ(fn_lFindSkinByName(0, "gold"), -1);
    EXPECT_EQ(fn_lFindSkinByCarId(a_stCars[1].ulCarId, "white.skn"), 1);
    // An unknown car gives -1 here and does not fall back to the first car, whose skins do include
    // "red".
    EXPECT_EQ(fn_lFindSkinByCarName("Nothing", "red"), -1);
}

TEST_F(CarFilesTest, CatalogueLimitsCaseAndDamagedFiles)
{
    RunFrom(m_stDir.path());
    // 30 folders give the first 22 in name order, "car05" and "CAR05" one
    // entry; 60 skins give 50; a missing carinfo.bin leaves zeros and a skin
    // that does not open keeps its slot.
    for (int i = 0; i < 30; ++i) {
        char szName[16];
        std::snprintf(szName, sizeof szName, "car%02d", i);
        std::filesystem::create_directories(CarFolder(szName));
    }
    // Where file names ignore case this is the existing "car05" folder, elsewhere it is a second
    // one. The catalogue must come out the same in both cases.
    std::filesystem::create_directories(CarFolder("CAR05"));
    for (int s = 0; s < 60; ++s) {
        char szName[16];
        std::snprintf(szName, sizeof szName, "s%02d.skn", s);
        // Skin 3 gets only two bytes, too few for a skin file. The others carry s and 2 * s, which
        // lets the checks below tell the slots apart.
        ASSERT_TRUE(fn_bWriteDataFileFixture(CarFolder("car00"), szName, 0, s == 3 ? std::vector<uint8_t>{1, 2} :
            fn_a_ucCarSkinFile(s, 2 * s, 1, "Skin", tdstTextureProjectSpec{})));
    }
    fn_vLoadCarCatalogue();
    ASSERT_EQ(g_stCarCatalogue.ucNbCars, 22);
    EXPECT_STREQ(g_stCarCatalogue.a_stCars[21].szFolder, "car21");   // CAR05 took no place
    EXPECT_EQ(fn_lFindCarByName("Car05"), 5);
    EXPECT_EQ(g_stCarCatalogue.a_stCars[1].ulCarId, 0u);
    const tdstCarCatalogueEntry& st = g_stCarCatalogue.a_stCars[0];
    ASSERT_EQ(st.ucNbSkins, 50);
    EXPECT_STREQ(st.a_stSkins[49].szFile, "s49");
    // Slot 49 is the last one kept: 2 * 49 = 98.
    EXPECT_EQ(st.a_stSkins[49].lFirst, 98);
    EXPECT_STREQ(st.a_stSkins[3].szFile, "s03");
    // A readable skin 3 would give 6 here. Its slot keeps the file name with a zero value, so the
    // slots after it do not move and it can still be found by name.
    EXPECT_EQ(st.a_stSkins[3].lFirst, 0);
    EXPECT_EQ(fn_lFindSkinByName(0, "s03"), 3);
}

// A car whose information file is incomplete stays in the catalogue, but none of the values read
// before the cut may remain in its entry.
TEST_F(CarFilesTest, CutShortCarInfoLeavesTheEntryEmpty)
{
    RunFrom(m_stDir.path());
    const std::vector<uint8_t> a_uc = fn_a_ucCarInfoFile(fn_stDefaultCarInfo(fn_a_stDefaultCars()[0]));
    // The file is 1912 bytes long and its car id ends at byte 13. From the second cut on, at 97,
    // the id is in the file and must still come out as 0. The last cut, at 1843, falls inside the
    // description.
    for (size_t n = 0; n < a_uc.size(); n += 97) {
        ASSERT_TRUE(fn_bWriteDataFileFixture(CarFolder("A"), 50L, fn_ulDataKindKey(50), {a_uc.begin(), a_uc.begin() + long(n)}));
        fn_vLoadCarCatalogue();
        ASSERT_EQ(g_stCarCatalogue.ucNbCars, 1);
        EXPECT_EQ(g_stCarCatalogue.a_stCars[0].ulCarId, 0u) << n;
        EXPECT_EQ(g_stCarCatalogue.a_stCars[0].szTextA[0], '\0');
    }
}

// DMR.ini's preferences: their track becomes the current one with its
// folders (an unknown one gives the first track), the racer count is kept
// to 22 at most.
TEST_F(CarFilesTest, PreferencesChooseTheCurrentTrackAndTheRacerCount)
{
    const FixtureTree stTree;
    RunFrom(stTree.root());
    // The cases cover a folder name in another case, a player count above the limit (30 becomes
    // 22) and an unknown track, for which a null szCurrent stands for the first track in the
    // catalogue.
    struct Case {
        const char* szTrack;
        const char* szPlayers;
        const char* szCurrent;
        uint8_t ucTotal;
    } const a_stCases[] = {{"oval", "4", "Oval", 4}, {"Hills", "30", "Hills", 22}, {"Nowhere", "6", nullptr, 6}};
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szTrack);
        stTree.write("DMR.ini", std::string("[PREFERENCES]\r\nTRACK=") + c.szTrack + "\r\nNUMBER OF PLAYERS=" +
                                    c.szPlayers + "\r\n");
        // The track named in the preferences is looked up in the catalogue, so the catalogue has
        // to be loaded first.
        fn_vLoadTrackCatalogue();
        ASSERT_GE(g_a_stTracks.ucCount, 2);
        // Cleared so that the check below sees the track chosen by the preferences and not one
        // left by the previous case.
        g_a_stTracks.p_stCurrentTrack = nullptr;
        fn_vReadPreferences();
        const tdstTrack* p_stExpected =
            c.szCurrent ? fn_p_stGetTrackByFolder(c.szCurrent) : &g_a_stTracks.a_stTracks[0];
        EXPECT_EQ(g_a_stTracks.p_stCurrentTrack, p_stExpected);
        ASSERT_NE(p_stExpected, nullptr);
        EXPECT_NE(std::string(g_szTrackDataDir).find(p_stExpected->szFolderName), std::string::npos) << g_szTrackDataDir;
        EXPECT_EQ(Table_Joueurs.ucTotal, c.ucTotal);
    }
}

// One line of 14 numbers fills the row [1][2], its last number landing at index 13. Rows that the
// ini does not give get defaults, from 100 in the first value checked to 300 in the last.
TEST_F(CarFilesTest, DamageSettingsFromTheIniOrTheirDefault)
{
    const std::filesystem::path ini = m_stDir.path() / "damage.ini";
    FILE* p_st = std::fopen(ini.string().c_str(), "w");
    std::fputs("[LIFE UPGRADE]\nDam2=1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", p_st);
    std::fclose(p_st);
    float a_a_a_f[4][4][k_lDamageSettingValues] = {};
    fn_vReadCarDamageSettings((fn_szDataDirectoryOf(m_stDir.path()) + "damage.ini").c_str(), a_a_a_f);
    EXPECT_EQ(a_a_a_f[1][2][13], 14.0f);
    EXPECT_EQ(a_a_a_f[0][0][0], 100.0f);
    EXPECT_EQ(a_a_a_f[3][3][13], 300.0f);
}

// Fixes the writers' output byte by byte. The other tests write and read with the same layout in
// mind, so an error shared by writer and reader would pass there but not here.
TEST(CarWriterTest, GoldenBytes)
{
    EXPECT_EQ(fn_a_ucSoundEventsFile(3, {25}), (std::vector<uint8_t>{3, 0, 0, 0, 25, 0, 0, 0}));
    // A count of 1 comes first, then the identifier 0x30019 with its lowest byte first.
    EXPECT_EQ(fn_a_ucMenuEventsFile({0x30019}), (std::vector<uint8_t>{1, 0, 0, 0, 0x19, 0, 3, 0}));
    const std::vector<uint8_t> a_uc = fn_a_ucCarInfoFile(fn_stDefaultCarInfo(fn_a_stDefaultCars()[0]));
    // "Arrow" (4 + 5), id, "Arrow GT" (4 + 8), 32 bytes, "Arr" (4 + 3), 8 words, 40 bytes, 12 words, 1728 bytes.
    ASSERT_EQ(a_uc.size(), 9u + 4 + 12 + 32 + 7 + 32 + 40 + 48 + 1728);
    EXPECT_EQ(fn_ulGetU32(a_uc.data(), 9), fn_a_stDefaultCars()[0].ulCarId);
    // Two words, 8 bytes, stand between the short text and the car's values, hence the last term
    // of the offset.
    EXPECT_EQ(fn_lGetS32(a_uc.data(), 9 + 4 + 12 + 32 + 7 + 8), 3);   // the entry's third value first
    const std::vector<uint8_t> a_ucModel = fn_a_ucCarModelFile(tdstCarModelSpec{});
    // With no parts and empty texts the fixed fields remain. The last five terms add up to the 133
    // bytes that follow the data block, and the last three to 33.
    ASSERT_EQ(a_ucModel.size(), 4u + 4 + 29180 + 4 + 96 + 20 + 1 + 12);
    EXPECT_EQ(fn_ulGetU32(a_ucModel.data(), 0), 0u);

    // The default car's placed records, at their byte positions: the block
    // ends 133 bytes before the file does, the five values 33 bytes.
    const std::vector<uint8_t> a_ucCar = fn_a_ucCarModelFile(fn_stDefaultCarModel(fn_a_stDefaultCars()[0]));
    // Both positions are counted back from the end, because the parts ahead of the block vary in
    // length while what follows it does not.
    const size_t ulBlock = a_ucCar.size() - 133 - 29180, ulValues = a_ucCar.size() - 33;
    const auto fn_a_ucAt = [&](size_t ul) { return std::vector<uint8_t>(a_ucCar.begin() + long(ul), a_ucCar.begin() + long(ul) + 4); };
    EXPECT_EQ(fn_a_ucAt(ulBlock), (std::vector<uint8_t>{14, 0, 4, 0}));           // level 0: 14 parts, 4 wheels
    EXPECT_EQ(fn_a_ucAt(ulBlock + 5836), (std::vector<uint8_t>{8, 0, 4, 0}));     // level 1: the damage counts
    // The levels are 5836 bytes apart, so level 4 starts at 4 * 5836 = 23344.
    EXPECT_EQ(fn_a_ucAt(ulBlock + 23344), (std::vector<uint8_t>{14, 0, 4, 0}));   // level 4
    EXPECT_EQ(fn_a_ucAt(ulBlock + 10376), (std::vector<uint8_t>{0, 0, 2, 0}));    // wheel 0: its object, 2.0
    EXPECT_EQ(fn_a_ucAt(ulBlock + 10376 + 324), (std::vector<uint8_t>{0, 0, 4, 0}));
    EXPECT_EQ(fn_a_ucAt(ulBlock + 2920), (std::vector<uint8_t>{0, 0, 2, 0}));     // body box: half x 2.0
    EXPECT_EQ(fn_a_ucAt(ulBlock + 2920 + 24), (std::vector<uint8_t>{0, 0xA0, 0, 0}));   // centre z 0.625
    EXPECT_EQ(fn_a_ucAt(ulValues), (std::vector<uint8_t>{0, 0x80, 1, 0}));         // L0 1.5
    EXPECT_EQ(fn_a_ucAt(ulValues + 16), (std::vector<uint8_t>{0x99, 0x19, 0, 0})); // L1 0.1
}

} // namespace
