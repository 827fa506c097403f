// tests/race/loaders/hudfiles_test.cpp — the HUD dressing and its fonts, the
// transition scripts, the menu track map, the upgrade shop, track
// information, competitors and drivers: the staged default set for both
// tracks, the faults a file can carry, and cut-short or random files.
#include "byteio.h"
#include "car_writer.h"
#include "carcatalogue.h"
#include "dataconst.h"
#include "datapath.h"
#include "dictionary.h"
#include "drivers.h"
#include "enginedll.h"
#include "fixture_tree.h"
#include "hud_writer.h"
#include "hudlayout_writer.h"
#include "huddressing.h"
#include "hudfiles.h"
#include "hudfonts.h"
#include "loaders_fixture.h"
#include "object3d.h"
#include "racefiles.h"
#include "raceoverlay.h"
#include "random.h"
#include "renderchoice.h"
#include "shop.h"
#include "shopfile.h"
#include "hudscript.h"
#include "hudfonts.h"
#include "menurequests.h"
#include "menustates.h"
#include "racehud.h"
#include "videos.h"
#include "texset.h"
#include "track_generator.h"
#include "racetables.h"
#include "transitions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>

namespace fs = std::filesystem;

namespace {

// What the renderer was asked to build each sprite on.
std::map<const tdstDesSprite*, const tdstTextureDescriptor*> g_mapSpriteBase;
// Serves as the renderer's sprite builder. It notes which descriptor each sprite was built on and
// keeps the rectangle in texels instead of scaled coordinates, so tests can compare whole numbers.
// The edges are inclusive: left 8 and right 23 give a width of 23 - 8 + 1 = 16.
int32_t FakeInitDesSprite(tdstDesSprite* p_stOut, tdstTextureDescriptor* p_stTexture, int32_t lLeft, int32_t lTop,
                          int32_t lRight, int32_t lBottom)
{
    g_mapSpriteBase[p_stOut] = p_stTexture;
    p_stOut->fLeftU = float(lLeft), p_stOut->fTopV = float(lTop);
    p_stOut->fRightU = float(lRight), p_stOut->fBottomV = float(lBottom);
    p_stOut->lWidth = lRight - lLeft + 1;
    p_stOut->lHeight = lBottom - lTop + 1;
    return p_stOut->lHeight;
}

// Holds the global state the HUD readers depend on: texture sets, the renderer's function table,
// the install folder, language, screen width and current directory. Tests switch between the
// staged game tree and a folder of their own, and everything changed is put back afterwards.
class HudFilesTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        fn_vAllocTextureSets();
        // The sprite function must be in place before a test reads HUD fonts, since reading a font
        // builds its sprites through this table.
        g_st3DEngineDll.InitDesSpriteDll = FakeInitDesSprite;
        g_mapSpriteBase.clear();
        // The current directory and the globals below are shared by the whole process, so their
        // values are kept here for TearDown to restore.
        m_stOldDir = fs::current_path();
        std::snprintf(m_szOldInstall, sizeof m_szOldInstall, "%s", g_szInstallDir);
        std::snprintf(m_szOldLanguage, sizeof m_szOldLanguage, "%s", g_szLanguage);
        m_lOldWidth = g_lScreenWidth;
    }
    void TearDown() override
    {
        // Empties the whole function table, so no later test can call the sprite function set
        // here.
        g_st3DEngineDll = {};
        fn_vFreeDictionnary(&g_stGameDictionnary);
        fs::current_path(m_stOldDir);
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", m_szOldInstall);
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "%s", m_szOldLanguage);
        g_lScreenWidth = m_lOldWidth;
        TrackLoaderTest::TearDown();
    }
    // The staged install tree as the game's, with its game dictionary.
    void UseStagedGame()
    {
        fs::current_path(fn_GetStagedGameDir());
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
        std::snprintf(g_szLanguage, sizeof g_szLanguage, "English");
        ASSERT_TRUE(fn_bReadDictionnaryBin(&g_stGameDictionnary, "DIC_GAM"));
    }
    void UseStagedTrack(const char* szTrack)
    {
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
    }
    // The scripts folder of the test's own tree.
    void UseOwnScripts()
    {
        // Points the install folder at the test's own directory, so the script and shop readers
        // find the files written under Scripts(). Call it again after UseStagedGame, which sets
        // the same global.
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stDir.path()).c_str());
    }
    fs::path Scripts() const { return m_stDir.path() / "DataBin" / "Scripts"; }

    fs::path m_stOldDir;
    char m_szOldInstall[512] = {};
    char m_szOldLanguage[512] = {};
    int32_t m_lOldWidth = 0;
};

// The layout tables' counts in file order: fades, frames, focus boxes,
// winclips, langage labels, texts.
int32_t fn_lHudTableCount(int32_t lTable)
{
    // Must keep the order of the counts array in the staged-set test, which compares the two index
    // by index.
    const int32_t a_l[6] = {g_stHudFades.lCount,    g_stHudFrames.lCount,   g_stHudFocusBoxes.lCount,
                            g_stHudWinclips.lCount, g_stHudLangages.lCount, g_stHudTexts.lCount};
    return a_l[lTable];
}

// Looks a font up by name. An unknown name yields the font count as its index, and the lookup of
// that index returns null, so callers get null for a missing font.
const tdstPolice* Font(const char* szName)
{
    return static_cast<const tdstPolice*>(fn_p_vGetFont(fn_lFindFont(szName)));
}

// The staged default set, both tracks: fonts, layout tables, track map,
// information, competitors and the four driver files; the common shop and
// every transition script.
TEST_F(HudFilesTest, StagedSetReadsBackForBothTracks)
{
    UseStagedGame();
    // The expected counts come from the specification the data set is written from, so they follow
    // when the layout gains or loses entries.
    const tdstHudTablesSpec& T = fn_stRaceHudHabille().stTables;
    const int32_t a_lTables[6] = {int32_t(T.a_stFades.size()),     int32_t(T.a_stFrames.size()),
                                  int32_t(T.a_stFocaboxes.size()),  int32_t(T.a_stWinclips.size()),
                                  int32_t(T.a_stLangages.size()),   int32_t(T.a_stTexts.size())};
    for (const char* szTrack : {"Oval", "Hills"}) {
        SCOPED_TRACE(szTrack);
        UseStagedTrack(szTrack);
        fn_vReadHabilleBin();
        ASSERT_EQ(g_lNbHudFonts, 3);
        EXPECT_EQ(fn_lFindFont("TYPO010"), 0);
        // The three names differ in case from one another's style on purpose: the lookup ignores
        // case, and the index is the font's place in the file.
        EXPECT_EQ(fn_lFindFont("typo018"), 1);
        EXPECT_EQ(fn_lFindFont("Typo014"), 2);
        EXPECT_EQ(fn_lFindFont("typo099"), 3);            // the count when none
        // An index equal to the count is already out of range and gives null, which makes the
        // result of a failed search usable without a check.
        EXPECT_EQ(fn_p_vGetFont(3), nullptr);
        const tdstPolice* p_stLarge = Font("Typo018");
        ASSERT_NE(p_stLarge, nullptr);
        EXPECT_EQ(p_stLarge->ucFirst, '!');
        EXPECT_EQ(p_stLarge->ucLast, 'z');
        // Glyphs are stored from the font's first character on, so the index is the character
        // minus ucFirst: 'A' (65) minus '!' (33) is slot 32.
        ASSERT_NE(p_stLarge->a_p_stGlyph['A' - '!'], nullptr);
        EXPECT_EQ(p_stLarge->a_p_stGlyph['A' - '!']->lWidth, 12);
        EXPECT_EQ(p_stLarge->a_p_stGlyph['#' - '!'], nullptr);   // no such sprite
        const tdstPolice* p_stPictures = Font("typo014");
        ASSERT_NE(p_stPictures, nullptr);
        EXPECT_EQ(p_stPictures->a_p_stGlyph['a' - p_stPictures->ucFirst]->lWidth, 128);   // the km/h dial
        EXPECT_EQ(p_stPictures->a_p_stGlyph['c' - p_stPictures->ucFirst]->lWidth, 32);    // the needle
        EXPECT_EQ(p_stPictures->a_p_stGlyph['J' - p_stPictures->ucFirst]->lHeight, 40);   // the player's dot
        for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(fn_lHudTableCount(i), a_lTables[i]) << i;
        EXPECT_GE(fn_lFindHudText("Xst_Commun_Speedometre"), 0);
        EXPECT_GE(fn_lFindHudFade("Fad_TempsFirst_Fade"), 0);

        // Only the folder name is filled in. The same record then receives the track information,
        // and that read must leave the folder name as it was.
        tdstTrack stTrack{};
        std::snprintf(stTrack.szFolderName, sizeof stTrack.szFolderName, "%s", szTrack);
        tdstObject3D* p_stMap = nullptr;
        fn_vReadMap3DBin(&stTrack, &p_stMap);
        ASSERT_NE(p_stMap, nullptr);
        // The road's ribbon as the data set writes it.
        const tdstObjectSpec stMapSpec = fn_stTrackMapObject(std::string(szTrack) == "Oval" ? fn_stOvalTrack() : fn_stHillsTrack());
        EXPECT_GT(stMapSpec.a_a_lVertices.size(), 4u);
        // Compared with an object generated afresh for the same track, so the check follows the
        // track generator and needs no fixed vertex count.
        EXPECT_EQ(size_t(p_stMap->wNbVertices), stMapSpec.a_a_lVertices.size());
        EXPECT_EQ(size_t(p_stMap->wNbQuads), stMapSpec.a_stFaces.size());

        UseStagedTrack(szTrack);
        ASSERT_TRUE(fn_bReadTrkInfoBin(&stTrack));
        const tdstTrackInfoSpec stInfo = fn_stDefaultTrackInfo(szTrack);
        EXPECT_EQ(stTrack.szFullName, stInfo.szFullName);
        EXPECT_EQ(stTrack.szCountry, stInfo.szCountry);
        EXPECT_EQ(stTrack.lId, stInfo.lId);
        EXPECT_EQ(stTrack.lLaps, stInfo.lLaps);
        EXPECT_EQ(stTrack.lInfoValue, stInfo.lInfoValue);
        EXPECT_EQ(stTrack.a_lValues[5], stInfo.a_lValues[5]);
        EXPECT_STREQ(stTrack.szFolderName, szTrack);   // the catalogue's, untouched

        EXPECT_EQ(fn_lReadCompBin(), 4);
        // Every staged car has its competitor record, found by its name.
        const std::vector<tdstCompetitorSpec> a_stComp = fn_a_stDefaultCompetitors();
        const std::vector<tdstDefaultCar> a_stCars = fn_a_stDefaultCars();
        // The loop pairs competitor and car by index, so the two lists must have equal length
        // before it starts.
        ASSERT_EQ(a_stComp.size(), a_stCars.size());
        for (size_t c = 0; c < a_stCars.size(); ++c) {
            // The lookup goes from racer to pilot to car and matches the car's folder name, so
            // this chain of otherwise empty records is all it needs.
            tdstCarCatalogueEntry stCar{};
            std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", a_stCars[c].szFolder.c_str());
            tdstPilot stPilot{};
            stPilot.p_stCar = &stCar;
            tdstRacer stRacer{};
            stRacer.p_stPilot = &stPilot;
            fn_vApplyCompetitorParams(&stRacer);
            EXPECT_EQ(stRacer.stCompetitor.lParam580, a_stComp[c].lValue580) << stCar.szFolder;
            EXPECT_EQ(stRacer.stCompetitor.ucFlags, a_stComp[c].ucFlags) << stCar.szFolder;
        }
        // Runs through the driver kinds one by one. Each has five drivers, and comparing the last,
        // index 4, shows that the records before it were read at their right length.
        for (long lKind = k_lKindPilots; lKind <= k_lKindPilotsHard; ++lKind) {
            ASSERT_EQ(fn_lReadPilotBin(lKind), 5);
            tdstPilot stPilot{};
            fn_vGetPilotRecord(4, &stPilot);
            EXPECT_EQ(stPilot.szName, fn_a_stDefaultPilots(lKind)[4].szName);
        }
    }

    ASSERT_TRUE(fn_bReadUpgradeBin());
    for (const tdstUpgradeSpec& st : fn_a_stDefaultUpgrades()) {
        // The file's order does not matter here: kind and level alone decide an item's place in
        // the shop.
        const tdstUpgrade& stItem = g_a_stUpgrades[fn_lUpgradePlace(st.ucKind, st.ucLevel)];
        EXPECT_EQ(stItem.szName, st.szWords) << "the shop's words, not the key";
        EXPECT_EQ(stItem.lPrice, st.lPrice);
        // Kinds 4, 6 and 7 come without an object; the others must have one.
        EXPECT_EQ(stItem.p_stObject != nullptr, st.ucKind != 4 && st.ucKind != 6 && st.ucKind != 7) << st.szKey;
    }
    // Group 0 is left out because it has no script. Each script adds its transitions to the same
    // array, so the count below is the sum over all groups.
    for (int32_t lGroup = 1; lGroup < k_lNbTransitionGroups; ++lGroup) EXPECT_TRUE(fn_bReadTransitionScript(lGroup));
    // A band and a title per group; the results list's band and its 12
    // texts; a results page's three texts in each of its two groups; each
    // record's message.
    EXPECT_EQ(g_lNbTransitions, 2 * (k_lNbTransitionGroups - 1) + 13 + 2 * 3 + 2);
    const tdstTransition* p_stRow = fn_p_stFindTransitionByVariable(8);
    ASSERT_NE(p_stRow, nullptr) << "the results list's first row";
    EXPECT_EQ(p_stRow->bActive, 0) << "shown only once the race fills it in";
    EXPECT_FALSE(fn_bReadTransitionScript(0));      // "None" has no script
    EXPECT_FALSE(fn_bReadTransitionScript(18));     // past the name table
    EXPECT_FALSE(fn_bReadTransitionScript(-1));
}

// A sprite is built on its own descriptor when the texture has a slot of its
// own, else on the first descriptor of its page; always with the texture's
// rectangle. A texture no set holds leaves its id empty.
TEST_F(HudFilesTest, SpritesBuildOnTheirOwnOrTheirPagesFirstDescriptor)
{
    tdstTextureProjectSpec stProject;
    stProject.szName = "hud";
    tdstPageSpec stPage;
    // Each rectangle is left, top, right and bottom, inclusive. The three textures share one page,
    // so their descriptors are the page's entries 0, 1 and 2.
    stPage.a_stTextures = {{"first.tga", "first.tga", "", 0, 0, 7, 7}, {"own.tga", "own.tga", "", 8, 0, 23, 15},
                           {"shared.tga", "shared.tga", "", 32, 32, 35, 39}};
    stProject.a_stPages = {stPage};
    tdstHabilleSpec stHabille;
    stHabille.a_stProjects = {stProject};
    // Character codes come unsorted, 20, 25, 22, and the last names a texture that does not exist.
    // The font's range must still be 20 to 25, the smallest and largest code.
    stHabille.a_stSets = {{"typo001", "HUD", {{20, "own"}, {25, "shared"}, {22, "missing"}}}};
    ASSERT_TRUE(Write(k_lKindHabille, fn_a_ucHabilleFile(stHabille)));
    fn_vReadHabilleBin();
    ASSERT_EQ(g_lNbHudFonts, 1);
    const tdstPolice& stFont = g_a_stHudFonts[0];
    EXPECT_EQ(stFont.ucFirst, 20);
    EXPECT_EQ(stFont.ucLast, 25);
    const tdstTextureDescriptor* p_D = g_stTextureProjectDirectory.a_stPage[0].p_stDescriptors;
    EXPECT_EQ(g_mapSpriteBase.at(stFont.a_p_stGlyph[0]), &p_D[0]);     // without a slot of its own
    EXPECT_EQ(stFont.a_p_stGlyph[0]->lWidth, 16);
    // Code 25 lies in slot 25 - 20 = 5. Its left edge is that of its own texture, 32, even when
    // the sprite is built on the page's first descriptor.
    EXPECT_EQ(stFont.a_p_stGlyph[5]->fLeftU, 32.0f);
    // Slot 2 is code 22, whose texture is missing. Slot 1 below is code 21, which the set does not
    // list. Both end up null.
    EXPECT_EQ(stFont.a_p_stGlyph[2], nullptr);
    EXPECT_EQ(stFont.a_p_stGlyph[1], nullptr);

    // The slot flag is the renderer's; the project stays loaded, only the set is read again.
    g_stTextureProjectDirectory.a_stPage[0].p_stDescriptors[1].ulFlags |= 1u << 30;
    // Forgets the first read, so an old entry cannot satisfy the check below.
    g_mapSpriteBase.clear();
    ASSERT_TRUE(Write(k_lKindHabille, [&] {
        ByteWriter st;
        // A file with no projects and one sprite set, followed by six zero counts for the empty
        // layout tables. Without projects of its own, the set is resolved against the project
        // already loaded.
        st.u32(0), st.u32(1);
        fn_vPutSpriteSet(st, stHabille.a_stSets[0]);
        for (int i = 0; i < 6; ++i) st.u32(0);
        return st.take_buffer();
    }()));
    fn_vReadHabilleBin();
    ASSERT_EQ(g_lNbHudFonts, 1);
    EXPECT_EQ(g_mapSpriteBase.at(g_a_stHudFonts[0].a_p_stGlyph[0]), &p_D[1]);   // its own
}

// More than eight sets: the ninth is read through and the tables after it
// still come.
TEST_F(HudFilesTest, NinthFontIsReadThroughAndTheTablesStillCome)
{
    tdstHabilleSpec stHabille = fn_stDefaultHabille();
    // Fills the list up to nine sets with copies of the second, so the ninth is a sound record
    // that has to be read to its end to reach the tables.
    stHabille.a_stSets.resize(9, stHabille.a_stSets[1]);
    stHabille.a_stSets[8].szName = "typo009";
    ASSERT_TRUE(Write(k_lKindHabille, fn_a_ucHabilleFile(stHabille)));
    fn_vReadHabilleBin();
    EXPECT_EQ(g_lNbHudFonts, 8);
    // The result 8 is the font count, meaning not found, and not the index of a ninth font.
    EXPECT_EQ(fn_lFindFont("typo009"), 8);
    // The one text stands after the sprite sets in the file, so finding it shows that the extra
    // set was passed over at its exact length.
    EXPECT_EQ(g_stHudTexts.lCount, 1);
}

// Traces each field of a script record to the transition built from it. Start and end values in
// the file become a start and a step per second, while the screen width affects the text scale but
// not the positions.
TEST_F(HudFilesTest, TransitionTextsKeysScalesAndRectangleCorners)
{
    UseStagedGame();            // the game dictionary: "countdo" has "GO", the rest "NONE"
    UseOwnScripts();
    g_lScreenWidth = 1280;      // scale 2.0
    tdstTransitionSpec stText;
    // Kind 0 is a text. Then come the duration (65536 is one second), life, sleep, intensity from
    // 10 to 20, the start colour 1, 2, 3 and the end colour 4, 5, 6. Blue therefore starts at 3
    // with a step of 6 - 3 = 3.
    stText.a_lHead = {0, 65536, -1, 0, 10, 20, 1, 2, 3, 4, 5, 6};
    // After the first word come the start point (100, 200), end point (300, 400), centre (50, 60),
    // scale from 1.0 to 1.5 and angle from 7 to 8.
    stText.a_lBody = {0x1234, 100, 200, 300, 400, 50, 60, 65536, 3 * 32768, 7, 8};
    stText.szFont = "TYPO018";
    stText.szKey = "none-key";
    tdstTransitionSpec stLocalised = stText;
    stLocalised.szKey = "countdown";
    stLocalised.szFont = "typo404";
    tdstTransitionSpec stRectangle;
    stRectangle.a_lHead = {1, 65536, 2, 3, 10, 20, 1, 2, 3, 4, 5, 6};
    // Unlike a text's points, a rectangle's corners come as start and end pairs: left edge 11 to
    // 12, top 21 to 22, right 31 to 32, bottom 41 to 42.
    stRectangle.a_lBody = {11, 12, 21, 22, 31, 32, 41, 42};
    ASSERT_TRUE(fn_bWriteDataFileFixture(Scripts(), "countdown.btr", k_ulTransitionScriptKey,
                                         fn_a_ucTransitionScript({stText, stLocalised, stRectangle})));
    UseStagedTrack("Oval");
    // The fonts must be loaded before the script, because each text's font name is resolved to a
    // pointer while the script is read.
    fn_vReadHabilleBin();
    UseOwnScripts();
    ASSERT_TRUE(fn_bReadTransitionScript(9));
    ASSERT_EQ(g_lNbTransitions, 3);

    const tdstTransition& T = g_a_stTransitions[0];
    EXPECT_STREQ(T.szText, "none-key");            // "NONE" in the dictionary: the key itself
    EXPECT_EQ(T.ucKind, 0x34);                     // t0's low byte
    // The group is the number passed to the reader, not a value from the record.
    EXPECT_EQ(T.ucGroup, 9);
    EXPECT_EQ(T.p_stFont, Font("Typo018"));
    // The file's 1.0 is doubled for the screen width of 1280. The end, 1.5, becomes 3.0 in the
    // same way.
    EXPECT_EQ(T.stScale.lStart, 2 * 65536);
    EXPECT_EQ(T.stScale.lStep, 65536);             // 3.0 - 2.0 over one second
    EXPECT_EQ(T.stX.lStart, 100);
    // 400 - 200 = 200 over one second, with no screen scaling.
    EXPECT_EQ(T.stY.lStep, 200);
    EXPECT_EQ(T.lCentreX, 50);
    EXPECT_EQ(T.stAngle.lStart, 7);
    EXPECT_EQ(T.stIntensity.lStep, 10);
    EXPECT_EQ(T.stBlue.lStart, 3);
    EXPECT_EQ(T.stBlue.lStep, 3);
    EXPECT_EQ(T.lLife, -1);

    EXPECT_STREQ(g_a_stTransitions[1].szText, "GO");
    // An unknown font leaves the pointer null, but the transition itself is kept, text included.
    EXPECT_EQ(g_a_stTransitions[1].p_stFont, nullptr);   // no such font

    const tdstTransition& R = g_a_stTransitions[2];
    EXPECT_EQ(R.ucKind, k_ucTransitionRectangle);
    EXPECT_EQ(R.stX.lStart, 11);
    EXPECT_EQ(R.stX.lStep, 1);      // AX2 - AX1
    EXPECT_EQ(R.stY.lStart, 21);
    EXPECT_EQ(R.stX2.lStart, 31);
    EXPECT_EQ(R.stY2.lStart, 41);
    EXPECT_EQ(R.stY2.lStep, 1);
    EXPECT_EQ(R.lLife, 2);
    EXPECT_EQ(R.lSleep, 3);
}

// Checks the mapping from kind and level to shop place, then a file holding items that have no
// place.
TEST_F(HudFilesTest, UpgradeKindsAndLevelsGoToTheirShopPlaces)
{
    struct Case {
        uint8_t ucKind, ucLevel;
        int32_t lPlace;
    };
    // Most kinds run from the highest level down: kind 1 gives 3 - level, so level 3 is place 0.
    // Kind 4 runs upward as 4 + level, from place 5 to 9. Kinds 6 and 7 have one place whatever
    // the level. Other kinds, and levels out of range, give -1.
    const Case k_a_stCases[] = {
        {1, 3, 0},   {1, 2, 1},   {1, 1, 2},   {2, 2, 3},   {2, 1, 4},   {4, 1, 5},   {4, 5, 9},  {3, 3, 10},
        {3, 1, 12},  {5, 4, 13},  {5, 1, 16},  {6, 0, 17},  {6, 9, 17},  {7, 0, 18},  {1, 0, -1}, {1, 4, -1},
        {2, 3, -1},  {4, 6, -1},  {3, 0, -1},  {5, 5, -1},  {8, 1, -1},  {0, 1, -1},
    };
    for (const Case& c : k_a_stCases) EXPECT_EQ(fn_lUpgradePlace(c.ucKind, c.ucLevel), c.lPlace) << int(c.ucKind) << "/" << int(c.ucLevel);

    // Items left out (kind 8, a wheel of level 4) keep the rest in step.
    std::vector<tdstUpgradeSpec> a_stItems = fn_a_stDefaultUpgrades();
    tdstUpgradeSpec stOdd = a_stItems[0];
    stOdd.ucKind = 8;
    tdstUpgradeSpec stHigh = a_stItems[0];
    stHigh.ucLevel = 4;
    stHigh.szKey = "WHEEL4";
    // Both odd items go in right after the first, so a reader that skipped them by the wrong
    // length would spoil nearly the whole list.
    a_stItems.insert(a_stItems.begin() + 1, {stOdd, stHigh});
    // The two insertions push later items back by two, so index 20 is item 18 of the default list.
    a_stItems[20].lValue = 99;    // the refill's value is dropped
    UseOwnScripts();
    ASSERT_TRUE(fn_bWriteDataFileFixture(Scripts(), k_lKindUpgrades, fn_ulDataKindKey(k_lKindUpgrades),
                                         fn_a_ucUpgradeFile(a_stItems)));
    ASSERT_TRUE(fn_bReadUpgradeBin());
    // A kind other than 0 marks a filled place. Each place must be filled even though two items of
    // the file were left out.
    for (int32_t i = 0; i < k_lNbUpgrades; ++i) EXPECT_NE(g_a_stUpgrades[i].ucKind, 0) << i;
    EXPECT_EQ(g_a_stUpgrades[2].lPrice, 500);       // WHEEL1 at place 2
    EXPECT_EQ(g_a_stUpgrades[2].lValue, 10);
    EXPECT_EQ(g_a_stUpgrades[0].lPrice, 4000);      // WHEEL3 at place 0
    EXPECT_EQ(g_a_stUpgrades[17].lValue, 0);
    EXPECT_EQ(g_a_stUpgrades[13].lValue, 100);      // the largest bottle first
    EXPECT_STREQ(g_a_stUpgrades[5].szDecoration, "NONE");
    EXPECT_EQ(g_a_stUpgrades[9].ucAvailability, 3);
    EXPECT_FLOAT_EQ(g_a_stUpgrades[16].fGrip, 0.1f);
    EXPECT_EQ(g_a_stUpgrades[16].p_stObject->wNbVertices, 4);
    // This table holds the first place of each kind in shop order, not by kind number. Index 2 is
    // the third run, kind 4 starting at place 5, and index 6 is the last, kind 7 at place 18.
    EXPECT_EQ(g_a_p_stUpgradeKinds[2], &g_a_stUpgrades[5]);
    EXPECT_EQ(g_a_p_stUpgradeKinds[6], &g_a_stUpgrades[18]);
}

// A missing or short file makes the reader return false and still fill the record with defaults,
// so callers have usable values either way.
TEST_F(HudFilesTest, TrackInformationDefaultsWithoutAWholeFile)
{
    // Size 0 stands for no file at all and has to come first, since the file of 167 bytes stays in
    // the folder once written.
    for (size_t ulSize : {size_t(0), size_t(167)}) {
        SCOPED_TRACE(ulSize);
        if (ulSize) {
            ASSERT_TRUE(Write(k_lKindTrackInfo, std::vector<uint8_t>(ulSize, 'x')));
        }
        tdstTrack st{};
        // Starts from a value other than the default, so the 1 expected below must have been
        // written by the reader.
        st.lFlag = 5;
        EXPECT_FALSE(fn_bReadTrkInfoBin(&st));
        EXPECT_STREQ(st.szFullName, "Full name not set");
        EXPECT_STREQ(st.szCountry, "Country not set");
        EXPECT_EQ(st.lFlag, 1);
        EXPECT_EQ(st.lInfoValue, 0);
        EXPECT_EQ(st.lId, -1);
        EXPECT_EQ(st.lLaps, 1);
        EXPECT_EQ(st.a_lValues[0], 0);
    }
    // Texts that fill their fields are cut, never run on.
    tdstTrackInfoSpec stInfo;
    stInfo.szFullName = std::string(80, 'N');
    stInfo.szCountry = std::string(80, 'C');
    std::vector<uint8_t> a_uc = fn_a_ucTrackInfoFile(stInfo);
    // Overwrites both 64-byte text fields completely, the name at byte 0 and the country at byte
    // 68, so that neither has a terminating zero left.
    std::memset(a_uc.data(), 'N', 64);
    std::memset(a_uc.data() + 68, 'C', 64);
    ASSERT_TRUE(Write(k_lKindTrackInfo, a_uc));
    tdstTrack st{};
    ASSERT_TRUE(fn_bReadTrkInfoBin(&st));
    // The name is cut to 31 characters in the track record, while the country keeps all 64 of its
    // field. In both cases the reader has to add the terminator itself.
    EXPECT_EQ(std::string(st.szFullName), std::string(31, 'N'));
    EXPECT_EQ(std::string(st.szCountry), std::string(64, 'C'));
}

// Covers the record given past the last driver, the order of the random draws, and when the reader
// has to go back to the file.
TEST_F(HudFilesTest, DriversNullPastTheLastRandomPicksInOrderAndReadAgainPerTrackAndKind)
{
    std::vector<tdstPilotSpec> a_stPilots = fn_a_stDefaultPilots(k_lKindPilots);
    // The lists have different lengths, three and two, so swapped draws or a wrong modulus can
    // show up in the picks.
    a_stPilots[1].a_lListA = {100, 101, 102};
    a_stPilots[1].a_lListB = {200, 201};
    ASSERT_TRUE(Write(k_lKindPilots, fn_a_ucPilotFile(a_stPilots)));
    ASSERT_EQ(fn_lReadPilotBin(k_lKindPilots), 5);

    tdstPilot stPilot{};
    // With five drivers, index 5 is the first past the end. It yields a complete default record
    // instead of leaving the caller's data as it was.
    fn_vGetPilotRecord(5, &stPilot);
    EXPECT_STREQ(stPilot.szName, "NULL");
    EXPECT_STREQ(stPilot.szSecondName, "NULL");
    EXPECT_EQ(stPilot.lId, -1);
    EXPECT_EQ(stPilot.a_ucAILevels[0], 12);
    EXPECT_EQ(stPilot.a_ucAILevels[1], 1);
    EXPECT_EQ(stPilot.a_ucAILevels[2], 12);
    EXPECT_EQ(stPilot.ucTuningByte1, 50);
    EXPECT_EQ(stPilot.lTuningWord1, 2000);
    EXPECT_EQ(stPilot.lTuningWord2, 50);
    EXPECT_EQ(stPilot.ucTuningByte2, 0);
    EXPECT_EQ(stPilot.lRoutePickA, 0);
    EXPECT_EQ(stPilot.a_lAIVectors[5], 0);

    // List B takes the first draw, list A the second.
    uint32_t ulState = 77;
    // Steps a private state from the same seed to predict what the game's generator will draw. The
    // two initialisers run from left to right, so lFirst is the first draw.
    const int32_t lFirst = fn_lRandomStep(&ulState), lSecond = fn_lRandomStep(&ulState);
    fn_vSRand(77);
    fn_vGetPilotRecord(1, &stPilot);
    // The draw modulo the list's length picks the entry: an even first draw gives 200, an odd one
    // 201.
    EXPECT_EQ(stPilot.lRoutePickB, 200 + lFirst % 2);
    EXPECT_EQ(stPilot.lRoutePickA, 100 + lSecond % 3);
    EXPECT_EQ(stPilot.lId, 1);
    EXPECT_EQ(stPilot.a_ucAILevels[0], 11);
    EXPECT_EQ(stPilot.lTuningWord2, 41);
    EXPECT_EQ(stPilot.ucTuningByte2, 1);
    EXPECT_EQ(stPilot.ucTuningByte1, 46);
    EXPECT_EQ(stPilot.lTuningWord1, 1600);
    EXPECT_EQ(stPilot.a_lAIVectors[3], -1);
    fn_vGetPilotRecord(0, &stPilot);
    EXPECT_EQ(stPilot.lId, 0);                     // -1 in the file: the index
    EXPECT_STREQ(stPilot.szName, "Ada");

    // Another difficulty reads its own file; another track its own.
    ASSERT_TRUE(Write(k_lKindPilots + 2, fn_a_ucPilotFile({a_stPilots[3]})));
    EXPECT_EQ(fn_lReadPilotBin(k_lKindPilots + 2), 1);
    fn_vGetPilotRecord(0, &stPilot);
    EXPECT_STREQ(stPilot.szName, "Dmitri");
    TempDir stOther("dm-othertrack");
    UseTrackFolder(stOther.path());
    // The new folder has no driver file, so the answer is 0. Returning 1 would mean the previous
    // track's drivers were still in use.
    EXPECT_EQ(fn_lReadPilotBin(k_lKindPilots + 2), 0);
    UseTrackFolder(m_stDir.path());
    EXPECT_EQ(fn_lReadPilotBin(k_lKindPilots), 5);
    // 45 and 50 are not driver kinds; they give no drivers, although a valid set has just been
    // read.
    EXPECT_EQ(fn_lReadPilotBin(45), 0);
    EXPECT_EQ(fn_lReadPilotBin(50), 0);
}

// Checks that competitor values follow the car's exact name, that a failed match clears old
// values, and that changing the track folder causes a new read.
TEST_F(HudFilesTest, CompetitorsByExactCarNameAndReadAgainForAnotherTrack)
{
    ASSERT_TRUE(Write(k_lKindCompetitors, fn_a_ucCompetitorFile(fn_a_stDefaultCompetitors())));
    EXPECT_EQ(fn_lReadCompBin(), 4);
    // The racer's car is named by its catalogue entry.
    tdstCarCatalogueEntry stCar{};
    tdstPilot stPilot{};
    stPilot.p_stCar = &stCar;
    tdstRacer stRacer{};
    stRacer.p_stPilot = &stPilot;
    std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", "Bolt");
    fn_vApplyCompetitorParams(&stRacer);
    EXPECT_EQ(stRacer.stCompetitor.ucParam576, 2);
    EXPECT_EQ(stRacer.stCompetitor.ucParam577, 5);
    EXPECT_EQ(stRacer.stCompetitor.lParam580, 140);
    EXPECT_EQ(stRacer.stCompetitor.ucFlags, 0x12);
    std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", "bolt");   // exact names only
    fn_vApplyCompetitorParams(&stRacer);
    // The racer still held Bolt's values from the call before, so the zeros show that a miss
    // resets the record.
    EXPECT_EQ(stRacer.stCompetitor.lParam580, 0);
    EXPECT_EQ(stRacer.stCompetitor.ucFlags, 0);
    std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", "Bolt");
    // Fills the record again first, so that the zero expected after the car is removed cannot be
    // left over from the earlier miss.
    fn_vApplyCompetitorParams(&stRacer);
    stPilot.p_stCar = nullptr;          // no car: nothing to match
    fn_vApplyCompetitorParams(&stRacer);
    EXPECT_EQ(stRacer.stCompetitor.lParam580, 0);
    // The car is put back because the last part of the test looks up another name through the same
    // pilot.
    stPilot.p_stCar = &stCar;
    EXPECT_STREQ(fn_szGetCompetitorFirstText("Drifter"), "Yellow");
    EXPECT_STREQ(fn_szGetCompetitorSecondText("Drifter"), "A short-geared rally car");
    // An unknown name and a null pointer both give the text "NULL", so the result can be used as a
    // string at once.
    EXPECT_STREQ(fn_szGetCompetitorFirstText("Tractor"), "NULL");
    EXPECT_STREQ(fn_szGetCompetitorSecondText(nullptr), "NULL");

    tdstCompetitorSpec stFlags = fn_a_stDefaultCompetitors()[0];
    stFlags.ucFlags = 0xFF;             // only six flag bits
    TempDir stOther("dm-othertrack");
    ASSERT_TRUE(fn_bWriteDataFileFixture(stOther.path(), k_lKindCompetitors, fn_ulDataKindKey(k_lKindCompetitors),
                                         fn_a_ucCompetitorFile({stFlags})));
    UseTrackFolder(stOther.path());
    EXPECT_EQ(fn_lReadCompBin(), 1);
    std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", "Arrow");
    fn_vApplyCompetitorParams(&stRacer);
    // The file's 0xFF is reduced to its low six bits, 0x3F.
    EXPECT_EQ(stRacer.stCompetitor.ucFlags, 0x3F);
}

// Every reader, given its file cut short or random bytes, takes nothing and
// leaves its defaults.
TEST_F(HudFilesTest, CutShortAndRandomFilesAreRefused)
{
    UseOwnScripts();
    std::vector<tdstTransitionSpec> a_stTransitions = fn_a_stDefaultTransitions(11);
    const std::vector<uint8_t> a_ucHabille = fn_a_ucHabilleFile(fn_stDefaultHabille());
    const std::vector<uint8_t> a_ucScript = fn_a_ucTransitionScript(a_stTransitions);
    const std::vector<uint8_t> a_ucShop = fn_a_ucUpgradeFile(fn_a_stDefaultUpgrades());
    const std::vector<uint8_t> a_ucPilots = fn_a_ucPilotFile(fn_a_stDefaultPilots(k_lKindPilots));
    const std::vector<uint8_t> a_ucComp = fn_a_ucCompetitorFile(fn_a_stDefaultCompetitors());
    std::mt19937 stRandom(11);
    // Makes seven damaged files from a sound one: cut to 2 bytes, a third, a half and all but the
    // last byte, then random bytes of full, half and third length.
    auto Variants = [&](const std::vector<uint8_t>& a_uc) {
        std::vector<std::vector<uint8_t>> a;
        for (size_t ulCut : {size_t(2), a_uc.size() / 3, a_uc.size() / 2, a_uc.size() - 1})
            a.emplace_back(a_uc.begin(), a_uc.begin() + long(ulCut));
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> r(a_uc.size() / (i + 1));
            for (uint8_t& uc : r) uc = uint8_t(stRandom());
            a.push_back(r);
        }
        return a;
    };
    for (const std::vector<uint8_t>& a_uc : Variants(a_ucHabille)) {
        ASSERT_TRUE(Write(k_lKindHabille, a_uc));
        fn_vReadHabilleBin();
        // The fonts stand before the tables, so in the file that lacks only its last byte they
        // have already been read. They must be given up again when the end turns out to be
        // missing.
        EXPECT_EQ(g_lNbHudFonts, 0);
        EXPECT_EQ(g_stHudTexts.lCount, 0);
    }
    for (const std::vector<uint8_t>& a_uc : Variants(a_ucScript)) {
        ASSERT_TRUE(fn_bWriteDataFileFixture(Scripts(), "gameover.btr", k_ulTransitionScriptKey, a_uc));
        EXPECT_FALSE(fn_bReadTransitionScript(11));
        // A refused script adds nothing, not even the transitions that were whole before the cut.
        EXPECT_EQ(g_lNbTransitions, 0);
    }
    for (const std::vector<uint8_t>& a_uc : Variants(a_ucShop)) {
        ASSERT_TRUE(fn_bWriteDataFileFixture(Scripts(), k_lKindUpgrades, fn_ulDataKindKey(k_lKindUpgrades), a_uc));
        EXPECT_FALSE(fn_bReadUpgradeBin());
        // The first and last shop places stand for the whole table: a partly read file must leave
        // neither filled.
        EXPECT_EQ(g_a_stUpgrades[0].ucKind, 0);
        EXPECT_EQ(g_a_stUpgrades[18].ucKind, 0);
    }
    for (const std::vector<uint8_t>& a_uc : Variants(a_ucPilots)) {
        // The driver and competitor readers keep what they read for a track, so it is cleared
        // before each variant to have the new file really read.
        fn_vClearRaceDataFiles();
        ASSERT_TRUE(Write(k_lKindPilots, a_uc));
        EXPECT_EQ(fn_lReadPilotBin(k_lKindPilots), 0);
    }
    for (const std::vector<uint8_t>& a_uc : Variants(a_ucComp)) {
        fn_vClearRaceDataFiles();
        ASSERT_TRUE(Write(k_lKindCompetitors, a_uc));
        EXPECT_EQ(fn_lReadCompBin(), 0);
    }
    tdstTrack stTrack{};
    std::snprintf(stTrack.szFolderName, sizeof stTrack.szFolderName, "NoSuchTrack");
    // Starts from a pointer that is not null, so the null expected below must have been set by the
    // reader. The address serves only as a marker and is not read through here.
    tdstObject3D* p_stMap = reinterpret_cast<tdstObject3D*>(&stTrack);
    fn_vReadMap3DBin(&stTrack, &p_stMap);
    EXPECT_EQ(p_stMap, nullptr);
}

} // namespace
