// tests/ui/menupages_test.cpp — the pages of our menu engine library: what
// the page buffer shows (labels, the highlight band moving with Down),
// Enter, Escape and clicks, the name's edit box, and a script of key
// presses alone taking the game from the menus into a race with the
// player's choices.
#include "menu_fixture.h"
#include "records.h"
#include "carcatalogue.h"
#include "datafile_writer.h"
#include "drivers.h"
#include "menucatalogue.h"
#include "menufont.h"
#include "menupages.h"
#include "menuviews.h"
#include "options.h"
#include "championship.h"
#include "shop.h"
#include "win32_file.h"
#include "lobby_fixture.h"
#include "netgame.h"
#include "participants.h"
#include "netlaunch.h"
#include "netmenu.h"
#include "netkqserver.h"
#include "startup.h"
#include "winproc.h"
#include "racetables.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <functional>

namespace {

constexpr uint16_t k_uwBand = uint16_t(((200 >> 3) << 11) | ((120 >> 2) << 5) | (24 >> 3));
constexpr uint16_t k_uwText = uint16_t(((220 >> 3) << 11) | ((220 >> 2) << 5) | (230 >> 3));

class MenuPageTest : public MenuEngineTest {
protected:
    void SetUp() override
    {
        MenuEngineTest::SetUp();
        g_stCarCatalogue = {};
        g_stCarCatalogue.ucNbCars = 2;
        const char* const a_szCars[2] = {"Bolt", "Comet"};
        for (int i = 0; i < 2; ++i) {
            tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[i];
            stCar.ulCarId = uint32_t(10 + i);
            std::snprintf(stCar.szFolder, sizeof stCar.szFolder, "%s", a_szCars[i]);
            std::snprintf(stCar.szTextA, sizeof stCar.szTextA, "%s", a_szCars[i]);
            stCar.ucNbSkins = 2;
            std::snprintf(stCar.a_stSkins[0].szFile, 32, "%s_red", a_szCars[i]);
            std::snprintf(stCar.a_stSkins[1].szFile, 32, "%s_blue", a_szCars[i]);
        }
        std::filesystem::create_directories(m_stData.path() / "Databin" / "Tracks" / "Alpha");
        std::filesystem::create_directories(m_stData.path() / "Databin" / "Tracks" / "Beta");
        // The menus list the track catalogue's tracks.
        g_a_stTracks = tdstTrackCatalogue{};
        g_a_stTracks.ucCount = 2;
        std::snprintf(g_a_stTracks.a_stTracks[0].szFolderName, 16, "Alpha");
        std::snprintf(g_a_stTracks.a_stTracks[1].szFolderName, 16, "Beta");
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(m_stData.path()).c_str());
    }
    void TearDown() override
    {
        g_stCarCatalogue = {};
        g_a_stTracks = tdstTrackCatalogue{};
        MenuEngineTest::TearDown();
    }
    static const uint16_t* Page() { return reinterpret_cast<const uint16_t*>(Zelt_fn_lGetZeltEngineRenderBufferAdr()); }
    // Pixels of a colour in an item's row.
    static int32_t RowPixels(int32_t lRow, uint16_t uwColour)
    {
        int32_t lCount = 0;
        const int32_t lTop = k_lMenuItemTop + lRow * k_lMenuItemPitch;
        for (int32_t y = lTop; y < lTop + k_lMenuItemHeight; ++y)
            for (int32_t x = 0; x < k_lMenuPageWidth; ++x) lCount += Page()[y * k_lMenuPageWidth + x] == uwColour;
        return lCount;
    }
    static void Key(int32_t lCode)
    {
        int32_t a_lMessage[9] = {};
        a_lMessage[8] = lCode;
        Menu_fn_vProcessInputMessages(a_lMessage);
    }
    static void Keys(std::initializer_list<int32_t> a_lCodes)
    {
        for (int32_t lCode : a_lCodes) Key(lCode);
    }
    // Codes posted since the queue held lFrom records.
    static std::vector<int32_t> PostedSince(int32_t lFrom)
    {
        std::vector<int32_t> a_lCodes;
        const tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
        for (int32_t i = lFrom; i < fn_lMenuRequestQueueCount(p_stQueue); ++i) a_lCodes.push_back(p_stQueue->a_stRequests[i].lCode);
        return a_lCodes;
    }
    // The highlighted row: the one under the band, -1 none.
    static int32_t Highlight()
    {
        Menu_PreparePage();
        for (int32_t lRow = 0; lRow < 12; ++lRow)
            if (RowPixels(lRow, k_uwBand) > 5000) return lRow;
        return -1;
    }
    // The rows showing a label.
    static int32_t Items()
    {
        Menu_PreparePage();
        int32_t lRow = 0;
        while (lRow < 12 && RowPixels(lRow, k_uwText) > 20) ++lRow;
        return lRow;
    }
    // The value right of row lRow's label reads szText, glyph for glyph.
    static bool ValueReads(int32_t lRow, const char* szText)
    {
        Menu_PreparePage();
        std::vector<uint16_t> a_uwExpected(size_t(k_lMenuPageWidth) * k_lMenuPageHeight, 0);
        const int32_t lTop = k_lMenuItemTop + lRow * k_lMenuItemPitch;
        fn_vDrawMenuText(a_uwExpected.data(), 300, lTop + 5, szText, k_uwText, 2);
        for (int32_t y = lTop; y < lTop + k_lMenuItemHeight; ++y)
            for (int32_t x = 300; x < k_lMenuPageWidth; ++x)
                if ((Page()[y * k_lMenuPageWidth + x] == k_uwText) != (a_uwExpected[size_t(y) * k_lMenuPageWidth + x] == k_uwText))
                    return false;
        return true;
    }
    static int32_t Posted() { return fn_lMenuRequestQueueCount(Menu_fn_pstGetMenuToGameRequestsQueue()); }
    static const tdstMenuRequest& LastPosted()
    {
        const tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
        return p_stQueue->a_stRequests[fn_lMenuRequestQueueCount(p_stQueue) - 1];
    }
    TempDir m_stData;
};

TEST_F(MenuPageTest, MainPageShowsItsLabelsAndTheHighlightFollowsDown)
{
    fn_vMenuStart();   // the game opens on the main page whatever its game mode
    Menu_PreparePage();
    for (int32_t lRow = 0; lRow < 7; ++lRow) EXPECT_GT(RowPixels(lRow, k_uwText), 20) << "label of row " << lRow;
    EXPECT_EQ(RowPixels(7, k_uwText), 0) << "seven items";
    EXPECT_GT(RowPixels(0, k_uwBand), 5000);
    EXPECT_EQ(RowPixels(1, k_uwBand), 0);

    Key(0xD0);   // Down
    Menu_PreparePage();
    EXPECT_EQ(RowPixels(0, k_uwBand), 0);
    EXPECT_GT(RowPixels(1, k_uwBand), 5000);

    Key(0x1C);   // Enter on "single race": the race settings page
    Menu_PreparePage();
    EXPECT_EQ(g_p_stMenuSettings->ucGameKind, 4);
    EXPECT_GT(RowPixels(8, k_uwText), 20) << "nine items on the race page";
}

const char* fn_szDotLabels(void*, const char* szSection, const char* szKey)
{
    return std::string(szSection) == "MENU" && std::string(szKey) == "NAME" ? "." : nullptr;
}

TEST_F(MenuPageTest, LabelsComeFromTheMenuDictionaryWhenItHasThem)
{
    fn_vMenuStart();
    Menu_PreparePage();
    const int32_t lOwnName = RowPixels(0, k_uwText), lOwnSingle = RowPixels(1, k_uwText);
    Menu_fn_vSetDictionnaryAccess(fn_szDotLabels, nullptr);
    Menu_PreparePage();
    EXPECT_LT(RowPixels(0, k_uwText), lOwnName) << "the dictionary's label";
    EXPECT_EQ(RowPixels(1, k_uwText), lOwnSingle) << "a key the dictionary lacks keeps the page's own";
    Menu_fn_vSetDictionnaryAccess(nullptr, nullptr);
}

TEST_F(MenuPageTest, QuitPagePostsTheQuitAndLeavesWithMouseOrKeys)
{
    struct Case { const char* szWay; bool bClick; };
    for (const Case& stCase : {Case{"keys", false}, Case{"mouse", true}}) {
        SCOPED_TRACE(stCase.szWay);
        TearDown();
        SetUp();
        fn_vMenuStart();
        Key(0x01);   // Escape on the main page: the quit page
        if (stCase.bClick) {
            Menu_fn_vProcessButtonDownMessage(200, k_lMenuItemTop + 10, 1);
            Menu_fn_vProcessButtonUpMessage(200, k_lMenuItemTop + 10, 1);
        } else {
            Key(0x1C);
        }
        const tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
        ASSERT_EQ(p_stQueue->lCount, 1);
        EXPECT_EQ(p_stQueue->a_stRequests[0].lCode, 100002);
        EXPECT_NE(Zelt_fn_eGetZeltEngineStatus(), 0);
    }
}

TEST_F(MenuPageTest, ClicksOutsideTheItemsDoNothing)
{
    fn_vMenuStart();
    for (auto [x, y] : {std::pair{10, 130}, {600, 130}, {200, 100}, {200, k_lMenuItemTop + 25}, {200, 470}}) {
        Menu_fn_vProcessButtonUpMessage(x, y, 1);
        EXPECT_EQ(Menu_fn_pstGetMenuToGameRequestsQueue()->lCount, 0) << x << "," << y;
    }
}

TEST_F(MenuPageTest, CursorIsDrawnWhileTheMouseIsOverTheWindow)
{
    fn_vMenuStart();
    TDE_vChangeSuperObjetCoordinates(Menu_fn_pstGetCursorSO(), 300, 420);
    for (int32_t bInside : {0, 1}) {
        Zelt_fn_vSetZeltEngineMouseInClientArea(bInside);
        Menu_PreparePage();
        EXPECT_EQ(Page()[421 * k_lMenuPageWidth + 300] == 0xFFFF, bInside != 0) << bInside;
    }
}

TEST_F(MenuPageTest, NameIsTypedInItsEditBox)
{
    g_bWindowHasFocus = true;   // the edit box is looked at only while the window is active
    const std::vector<int> a_iStates = Run("key enter\nwait 1\ntext Ada\nkey enter\nwait 1\n"
                                           "key escape\nkey enter\n");
    EXPECT_EQ(a_iStates.back(), GAME_STATE_QUIT);
    EXPECT_STREQ(g_p_stMenuSettings->szPlayerName, "Ada");
}

// What is typed shows on the line whose box is open, as it is typed; Escape
// drops it and the line shows the name kept.
TEST_F(MenuPageTest, TheOpenEditBoxShowsWhatIsTypedOnItsLine)
{
    fn_vMenuStart();
    std::snprintf(g_p_stMenuSettings->szPlayerName, sizeof g_p_stMenuSettings->szPlayerName, "BO");
    Key(0x1C);   // Enter on NAME
    ASSERT_NE(Menu_fn_pstGetEditBox(), nullptr);
    for (char c : std::string("Ada")) Menu_fn_vProcessKeyInEditBox(c, 1);
    EXPECT_TRUE(ValueReads(0, "BOADA_")) << "the box opens on the name kept";
    for (char c : std::string("-is-typing-a-long-name")) Menu_fn_vProcessKeyInEditBox(c, 1);
    EXPECT_TRUE(ValueReads(0, "S-TYPING-A-LONG-NAME_")) << "the end of a long one";
    Menu_fn_vProcessKeyInEditBox(0x1B, 0);
    EXPECT_TRUE(ValueReads(0, "BO"));
}

TEST_F(MenuPageTest, KeyPressesAloneTakeTheMenusIntoARaceWithTheChoices)
{
    g_bWindowHasFocus = true;
    const std::vector<int> a_iStates = Run(
        "wait 1\n"                                 // the main page comes first
        "key down\nkey enter\nwait 1\n"             // single race
        "key enter\nwait 1\nkey right\nwait 1\n"    // track page: the second track
        "key down\nkey enter\nwait 1\n"             // OK
        "key down\nkey enter\nwait 1\n"             // car page
        "key right\nwait 1\nkey down\nkey right\nwait 1\n"   // the second car, its second skin
        "key down\nkey enter\nwait 1\n"             // OK
        "key up\nkey enter\nwait 1\n"               // start page
        "key enter\n");                             // go
    EXPECT_EQ(a_iStates.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_ARCADE);
    EXPECT_EQ(g_stMenuRaceChoice.lTrack, 1);
    ASSERT_GT(g_stCarCatalogue.ucNbCars, 1);
    EXPECT_EQ(g_p_stMenuSettings->lChosenCar, 1) << "handed on as its catalogue index";
    EXPECT_EQ(g_p_stMenuSettings->lChosenSkin, 1);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].szSkinName, "Comet_blue");
    EXPECT_GT(s_lPagesCopied, 5);
}

// Copied pages whose first row's value read "< Bolt >" (the car page with
// the first car chosen).
int32_t s_lBoltPages = 0;
void fn_vCountBoltPages(const uint16_t* p_uwPage, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    std::vector<uint16_t> a_uwExpected(size_t(k_lMenuPageWidth) * k_lMenuPageHeight, 0);
    fn_vDrawMenuText(a_uwExpected.data(), 300, k_lMenuItemTop + 5, "< Bolt >", k_uwText, 2);
    for (int32_t y = k_lMenuItemTop; y < k_lMenuItemTop + k_lMenuItemHeight; ++y)
        for (int32_t x = 300; x < k_lMenuPageWidth; ++x)
            if ((p_uwPage[y * k_lMenuPageWidth + x] == k_uwText) != (a_uwExpected[size_t(y) * k_lMenuPageWidth + x] == k_uwText))
                return;
    ++s_lBoltPages;
}

// Two single races from the menus on the first car: the second race is on
// it too, and between them the car page shows it.
TEST_F(MenuPageTest, TwoSingleRacesKeepTheChosenCarAndTheCarPageShowsItBetween)
{
    g_bWindowHasFocus = true;
    // One script over both sessions: the menus go on with it after the race.
    const std::vector<int> a_iFirst = Run("wait 1\nkey down\nkey enter\nwait 1\n"      // single race
                                          "key up\nkey enter\nwait 1\nkey enter\n"      // start, go
                                          "wait 2\nkey down\nkey enter\nwait 2\n"       // the car page
                                          "key down\nkey down\nkey enter\nwait 1\n"     // OK
                                          "key up\nkey enter\nwait 1\nkey enter\n");   // start, go
    ASSERT_EQ(a_iFirst.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_p_stMenuSettings->lChosenCar, 0);
    EXPECT_EQ(fn_p_stPlayerChosenCar(), &g_stCarCatalogue.a_stCars[0]);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].szSkinName, "Bolt_red");

    s_lBoltPages = 0;
    g_st3DEngineDll.AffichePageEcran = fn_vCountBoltPages;
    const std::vector<int> a_iSecond = Run("");
    ASSERT_EQ(a_iSecond.back(), GAME_STATE_RACE_ENTER);
    EXPECT_GT(s_lBoltPages, 0) << "the car page shows the first car";
    EXPECT_EQ(g_p_stMenuSettings->lChosenCar, 0);
    EXPECT_EQ(fn_p_stPlayerChosenCar(), &g_stCarCatalogue.a_stCars[0]);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].szSkinName, "Bolt_red");
}

// Every race choice stays as chosen for the next race of the run: the
// second race, started without touching a page, is the first one again, and
// the race page after it shows the choices (the game's menu start sets the
// track, weather, opponents and damage back to its defaults each time).
TEST_F(MenuPageTest, RaceChoicesStayAsChosenForTheNextRace)
{
    g_bWindowHasFocus = true;
    const std::vector<int> a_iFirst = Run("wait 1\nkey down\nkey enter\nwait 1\n"           // single race
                                          "key enter\nwait 1\nkey right\nwait 1\n"          // the second track
                                          "key down\nkey enter\nwait 1\n"                   // OK
                                          "key down\nkey down\nkey left\nkey left\n"         // 3 opponents
                                          "key down\nkey right\nkey down\nkey right\n"       // medium, reversed
                                          "key down\nkey right\nkey down\nkey right\nkey right\n"   // mirrored, night
                                          "key down\nkey left\n"                            // no damage
                                          "key down\nkey enter\nwait 1\nkey enter\n"         // start, go
                                          "wait 2\nkey up\nkey enter\nwait 1\nkey enter\n"); // then start, go at once
    ASSERT_EQ(a_iFirst.back(), GAME_STATE_RACE_ENTER);
    const tdstMenuRaceChoice stFirst = g_stMenuRaceChoice;
    EXPECT_EQ(stFirst.lNbRacers, 4);
    EXPECT_EQ(stFirst.lTrack, 1);
    EXPECT_EQ(stFirst.lWeather, 2);
    EXPECT_EQ(stFirst.ucDamageMode, 0);

    const std::vector<int> a_iSecond = Run("");
    ASSERT_EQ(a_iSecond.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_stMenuRaceChoice.lNbRacers, 4);
    EXPECT_EQ(g_stMenuRaceChoice.lTrack, 1);
    EXPECT_EQ(g_stMenuRaceChoice.lWeather, 2);
    EXPECT_EQ(g_stMenuRaceChoice.ucDamageMode, 0);
    EXPECT_EQ(g_stGameMode.ucDifficulty, 1);
    EXPECT_TRUE(g_stGameMode.bReverse);
    EXPECT_TRUE(g_stGameMode.bMirror);

    fn_vMenuStart();
    for (const auto& [lRow, szValue] : std::vector<std::pair<int32_t, const char*>>{
             {2, "3"}, {3, "MEDIUM"}, {4, "ON"}, {5, "ON"}, {6, "NIGHT"}, {7, "OFF"}}) {
        SCOPED_TRACE(szValue);
        EXPECT_TRUE(ValueReads(lRow, szValue));
    }
    EXPECT_EQ(g_p_stMenuSettings->lChosenTrack, 1);
}

// The car page shows the player's car with its fitted parts, tyres and
// damage: the view holds the appearance and part-level bytes it was sent.
// What a car view held while a page was on screen (the page leaves it).
std::vector<uint8_t> s_a_ucShownCarBytes;
void fn_vKeepCarViewBytes(const uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    if (g_lNbMenuViews < 1 || g_a_stMenuViews[0].ucType != 2 || !s_a_ucShownCarBytes.empty()) return;
    const tdstMenuView& stView = g_a_stMenuViews[0];
    s_a_ucShownCarBytes.assign(stView.a_ucAppearance, stView.a_ucAppearance + 8);
    s_a_ucShownCarBytes.insert(s_a_ucShownCarBytes.end(), stView.a_ucPartLevels, stView.a_ucPartLevels + 12);
}

TEST_F(MenuPageTest, TheCarPageShowsTheCarWithItsPartsTyresAndDamage)
{
    g_bWindowHasFocus = true;
    tdstMenuSettings& st = *g_p_stMenuSettings;
    const uint8_t a_ucFitted[5] = {1, 0, 1, 0, 1};
    std::memcpy(st.a_ucFittedParts, a_ucFitted, 5);
    st.ucTyreLevel = 2;
    for (int i = 0; i < 12; ++i) st.a_lDamageLevels[i] = i % 4;
    s_a_ucShownCarBytes.clear();
    g_st3DEngineDll.AffichePageEcran = fn_vKeepCarViewBytes;
    // Main page, single race, the car page, then back to the quit entry.
    const std::vector<int> a_iStates = Run("wait 1\nkey down\nkey enter\nwait 1\nkey down\nkey enter\nwait 2\n"
                                           "key escape\nwait 1\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n");
    EXPECT_EQ(a_iStates.back(), GAME_STATE_QUIT);
    EXPECT_EQ(s_a_ucShownCarBytes, (std::vector<uint8_t>{1, 0, 1, 0, 1, 1, 0, 0,              // parts, tyres
                                                         0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}));   // damage
}

constexpr int32_t k_lUp = 0xC8, k_lDown = 0xD0, k_lLeft = 0xCB, k_lRight = 0xCD, k_lEnter = 0x1C, k_lEscape = 0x01;

// The shop's stock: tyres, preparation, bottles, parts, assistance, a refill
// and repairs, each level with its own price.
void fn_vStockShop()
{
    fn_vClearUpgrades();
    struct Item { uint8_t ucKind; int32_t lLevels, lFirstPrice, lValue; };
    for (const Item& stItem : {Item{UPGRADE_WHEEL, 3, 100, 0}, Item{UPGRADE_PREPARATION, 2, 150, 0},
                               Item{UPGRADE_NITRO_BOTTLE, 4, 400, 50}, Item{UPGRADE_SPECIAL, 5, 1000, 0},
                               Item{UPGRADE_ASSISTANCE, 3, 10, 0}, Item{UPGRADE_NITRO_REFILL, 1, 5, 0},
                               Item{UPGRADE_REPAIRS, 1, 3, 0}})
        for (int32_t lLevel = 1; lLevel <= stItem.lLevels; ++lLevel) {
            const int32_t lPlace = fn_lUpgradePlace(stItem.ucKind, uint8_t(stItem.ucKind == UPGRADE_NITRO_REFILL ? 0 : lLevel));
            const int32_t lAny = lPlace >= 0 ? lPlace : fn_lUpgradePlace(stItem.ucKind, 1);
            ASSERT_GE(lAny, 0) << int(stItem.ucKind);
            tdstUpgrade& stUpgrade = g_a_stUpgrades[lAny];
            stUpgrade.ucKind = stItem.ucKind;
            stUpgrade.ucLevel = uint8_t(lLevel);
            stUpgrade.lPrice = stItem.lFirstPrice * lLevel;
            stUpgrade.lValue = stItem.lValue + 10 * (lLevel - 1);
            std::snprintf(stUpgrade.szName, sizeof stUpgrade.szName, "ITEM %d %d", int(stItem.ucKind), lLevel);
        }
}

// Each new page by keys from the main page: its labels, the band following
// Down, and the code its own keys post.
TEST_F(MenuPageTest, NewPagesShowTheirItemsAndPostTheirCodes)
{
    struct Case {
        const char* szPage;
        std::vector<int32_t> a_lPath;   // from the main page
        int32_t lItems;
        std::vector<int32_t> a_lKeys;   // on the page, from its first item
        int32_t lCode, lArgument;
    };
    const std::vector<int32_t> k_a_lToChampionship = {k_lDown, k_lDown, k_lDown, k_lEnter};
    std::vector<int32_t> a_lToShop = k_a_lToChampionship, a_lToOpponents = k_a_lToChampionship;
    a_lToShop.insert(a_lToShop.end(), {k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});
    a_lToOpponents.insert(a_lToOpponents.end(), {k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});
    const Case k_a_stCases[] = {
        {"championship", k_a_lToChampionship, 8, {k_lEnter}, 100016, 0},
        {"car: price, performance and the online cars", {k_lDown, k_lEnter, k_lDown, k_lEnter}, 6, {k_lRight}, 100007, 0},
        {"track: best lap and race", {k_lDown, k_lEnter, k_lEnter}, 4, {k_lRight}, 100011, 0},
        {"time attack", {k_lDown, k_lDown, k_lEnter}, 7, {k_lUp, k_lEnter, k_lEnter}, 100001, 0},
        {"shop", a_lToShop, 9, {k_lRight}, 100010, 1},            // tyres, level 2
        {"opponents", a_lToOpponents, 6, {k_lUp, k_lEnter}, 0, 0},
        {"options", {k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter}, 12,
         {k_lDown, k_lDown, k_lDown, k_lRight, k_lEnter}, 100312, 2},               // the second preset
        {"speakers", {k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter}, 12,
         {k_lUp, k_lUp, k_lUp, k_lUp, k_lUp, k_lUp, k_lRight, k_lEnter}, 100318, 1},   // four speakers
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szPage);
        TearDown();
        SetUp();
        fn_vStockShop();
        fn_vMenuStart();
        for (int32_t lKey : stCase.a_lPath) Key(lKey);
        ASSERT_EQ(Items(), stCase.lItems);
        EXPECT_GT(RowPixels(0, k_uwBand), 5000);
        Key(k_lDown);
        Menu_PreparePage();
        EXPECT_EQ(RowPixels(0, k_uwBand), 0);
        EXPECT_GT(RowPixels(1, k_uwBand), 5000);
        Key(k_lUp);
        const int32_t lBefore = Posted();
        for (int32_t lKey : stCase.a_lKeys) Key(lKey);
        const std::vector<int32_t> a_lPosted = PostedSince(lBefore);
        if (stCase.lCode == 0) {
            EXPECT_TRUE(a_lPosted.empty());
            EXPECT_EQ(Items(), 8) << "back on the championship page";
            continue;
        }
        ASSERT_FALSE(a_lPosted.empty());
        EXPECT_EQ(a_lPosted.back(), stCase.lCode);
        const tdstMenuRequest& stLast = LastPosted();
        EXPECT_EQ(stCase.lCode == 100010 ? fn_lGetMenuRequestInt(stLast, 8) : stLast.lArgument, stCase.lArgument);
    }
    fn_vClearUpgrades();
}

// The options page asks the game for the 3D driver and the voice levels on
// opening, shows the answers, and lights the lamps the speaker test sends.
TEST_F(MenuPageTest, OptionsPageShowsTheGamesSoundAnswersAndTheSpeakerLamps)
{
    fn_vMenuStart();
    const int32_t lBefore = Posted();
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // options, under network
    EXPECT_EQ(PostedSince(lBefore), (std::vector<int32_t>{100316, 100323, 100323, 100323}));
    auto fn_vAnswer = [](int32_t lCode, int32_t lFirst, int32_t lSecond) {
        tdstMenuRequest st{};
        st.lCode = lCode;
        st.lArgument = lFirst;
        fn_vSetMenuRequestInt(st, 8, lSecond);
        Menu_fn_bAddGameToMenuRequest(&st);
    };
    Menu_PreparePage();
    const int32_t lVoicesAt16 = RowPixels(4, k_uwText);
    fn_vAnswer(100316, 1, 0);
    fn_vAnswer(100323, 0, 0);
    fn_vAnswer(100323, 1, 1);                 // 12 voices; no answer for 16
    fn_vAnswer(100322, 1001475, 1);
    fn_vAnswer(100322, 1001478, 1);
    fn_vAnswer(100322, 1001478, 0);
    fn_vAnswer(100322, 1001480, 1);           // not a lamp
    Menu_fn_vProcessGameToMenuRequests();
    Menu_PreparePage();
    EXPECT_NE(RowPixels(4, k_uwText), lVoicesAt16) << "12 voices shown";
    EXPECT_GT(RowPixels(5, k_uwText), 20 + RowPixels(9, k_uwText)) << "3D sound on shown";
    const int32_t lTop = k_lMenuItemTop + 6 * k_lMenuItemPitch + 8;
    auto fn_uwLamp = [&](int32_t lLamp) { return Page()[lTop * k_lMenuPageWidth + k_lMenuLampLeft + (lLamp - 1001473) * 10 + 2]; };
    for (int32_t lLamp = 1001473; lLamp <= 1001478; ++lLamp)
        EXPECT_EQ(fn_uwLamp(lLamp), lLamp == 1001475 ? k_uwMenuLampOn : k_uwMenuLampOff) << lLamp;
    fn_vAnswer(100325, 0, 0);
    Menu_fn_vProcessGameToMenuRequests();
    Menu_PreparePage();
    EXPECT_EQ(fn_uwLamp(1001475), k_uwMenuLampOff) << "the test's end puts the lamps out";

    // Enter on a volume mutes the line; the player's sound is typed, set and played.
    ASSERT_EQ(Highlight(), 0);
    Key(k_lEnter);                                                // the music
    EXPECT_EQ(LastPosted().lCode, 100303);
    EXPECT_EQ(fn_lGetMenuRequestInt(LastPosted(), 8), 1);
    EXPECT_EQ(g_p_stMenuSettings->lMusicMuted, 1);
    Keys({k_lUp, k_lUp, k_lUp, k_lUp, k_lUp, k_lEnter});          // the player's sound
    ASSERT_NE(Menu_fn_pstGetEditBox(), nullptr);
    for (char c : std::string("horn.wav")) Menu_fn_vProcessKeyInEditBox(c, 1);
    Menu_fn_vProcessKeyInEditBox(0x0D, 0);
    char szText[64];
    fn_vGetMenuRequestText(LastPosted(), 8, szText, sizeof szText);
    EXPECT_EQ(LastPosted().lCode, 100317);
    EXPECT_STREQ(szText, "horn.wav");
    Keys({k_lDown, k_lEnter});
    EXPECT_EQ(LastPosted().lCode, 100311);
}

// What each shop row sells, for how much, and what it sets; an item fitted
// already or dearer than the money is not sold.
TEST_F(MenuPageTest, ShopSellsEachItemOnceForItsPriceAndFitsIt)
{
    fn_vStockShop();
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lEnter, k_lEnter});   // championship, new
    EXPECT_EQ(LastPosted().lCode, 100016);
    ASSERT_EQ(st.lMoney, 36000) << "the starting money";
    Keys({k_lDown, k_lDown, k_lDown, k_lEnter});                          // the shop
    ASSERT_EQ(Items(), 9) << "the shop";
    // Seven damage levels in all: the repair's price is seven levels'.
    st.lDamageValue = 7 * 65536;
    st.a_lDamageLevels[3] = 3;
    st.a_lDamageLevels[10] = 3;
    st.a_lDamageLevels[11] = 1;
    struct Case {
        const char* szItem;
        int32_t lRow, lRights, lPrice;
        std::function<int32_t()> fnField;
        int32_t lValue;
    };
    const Case k_a_stCases[] = {
        {"tyres 2", 0, 1, 200, [&] { return int32_t(st.ucTyreLevel); }, 2},
        {"tyres 2 again", 0, 0, 0, [&] { return int32_t(st.ucTyreLevel); }, 2},
        {"tyres 1 below them", 0, 2, 0, [&] { return int32_t(st.ucTyreLevel); }, 2},
        {"preparation 1", 1, 0, 150, [&] { return int32_t(st.ucPreparationLevel); }, 1},
        {"bottle 3", 2, 2, 1200, [&] { return int32_t(st.ucNitroLevel); }, 3},
        {"part 4", 3, 3, 4000, [&] { return int32_t(st.a_ucFittedParts[3]); }, 1},
        {"radar detector", 4, 1, 20, [&] { return int32_t(st.ucCarOption2); }, 1},
        {"ten nitro", 5, 0, 5, [&] { return st.lNitroReserve; }, 10},
        {"repairs", 6, 0, 21, [&] { return st.lDamageValue + st.a_lDamageLevels[3] + st.a_lDamageLevels[10] + st.a_lDamageLevels[11]; }, 0},
        {"repairs once", 6, 0, 0, [&] { return st.lDamageValue; }, 0},
    };
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szItem);
        // From the first row and level: down to the row, right to the level.
        while (Highlight() != stCase.lRow) Key(k_lDown);
        for (int32_t i = 0; i < stCase.lRights; ++i) Key(k_lRight);
        const int32_t lMoney = st.lMoney;
        Key(k_lEnter);
        EXPECT_EQ(lMoney - st.lMoney, stCase.lPrice);
        EXPECT_EQ(stCase.fnField(), stCase.lValue);
    }
    // The refill stops at the bottle's capacity (level 3: 70 units).
    while (Highlight() != 5) Key(k_lDown);
    for (int32_t i = 0; i < 10; ++i) Key(k_lEnter);
    EXPECT_EQ(st.lNitroReserve, 70);
    // Too dear: the fifth part with 100 left.
    st.lMoney = 100;
    while (Highlight() != 3) Key(k_lDown);
    Key(k_lRight);
    Key(k_lEnter);
    EXPECT_EQ(st.a_ucFittedParts[4], 0);
    EXPECT_EQ(st.lMoney, 100);
    fn_vClearUpgrades();
}

// Every character the pages print has a glyph: a character without one is
// drawn as a blank (the shop's mark of a fitted item, " *", went unseen).
TEST(MenuFont, EveryCharacterThePagesPrintHasAGlyph)
{
    for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$*<>%:-.")) {
        bool bInk = false;
        for (int32_t lRow = 0; lRow < k_lMenuGlyphRows; ++lRow)
            for (int32_t lColumn = 0; lColumn < k_lMenuGlyphColumns; ++lColumn) bInk = bInk || fn_bMenuGlyphPixel(c, lColumn, lRow);
        EXPECT_TRUE(bInk) << c;
    }
}

// The car the library starts with, a new championship's and a repaired one
// have every part's whole resistance: the race start reads the largest word
// as the part's whole, so a fresh car's parts do not break at the first
// touch.
TEST_F(MenuPageTest, ANewChampionshipAndARepairGiveEveryPartItsWholeResistance)
{
    tdstMenuSettings& st = *g_p_stMenuSettings;
    auto fn_bWhole = [&] {
        return std::all_of(std::begin(st.a_uwResistance), std::end(st.a_uwResistance),
                           [](uint16_t uw) { return uw == k_uwWholeResistance; });
    };
    auto fn_vWear = [&] {
        std::fill(std::begin(st.a_uwResistance), std::end(st.a_uwResistance), uint16_t(5));
        st.a_lDamageLevels[2] = 1;
        st.lDamageValue = 3 * 65536;
    };
    EXPECT_TRUE(fn_bWhole()) << "as the library starts";
    fn_vStockShop();
    fn_vMenuStart();
    fn_vWear();
    Keys({k_lDown, k_lDown, k_lDown, k_lEnter, k_lEnter});   // championship, new
    ASSERT_EQ(LastPosted().lCode, 100016);
    EXPECT_TRUE(fn_bWhole()) << "a new championship";
    EXPECT_EQ(st.a_lDamageLevels[2], 0);
    EXPECT_EQ(st.lDamageValue, 0);
    fn_vWear();
    Keys({k_lDown, k_lDown, k_lDown, k_lEnter});                          // the shop
    while (Highlight() != 6) Key(k_lDown);
    const int32_t lMoney = st.lMoney;
    Key(k_lEnter);
    EXPECT_EQ(lMoney - st.lMoney, 3) << "one level at the repair price";
    EXPECT_TRUE(fn_bWhole()) << "a repair";
    EXPECT_EQ(st.a_lDamageLevels[2], 0);
    EXPECT_EQ(st.lDamageValue, 0);
    fn_vClearUpgrades();
}

// The ghost choice steps through the chosen track's ghosts and back to none;
// a ghost makes the time attack's ghost variant.
TEST_F(MenuPageTest, TimeAttackGhostChoiceStepsThroughTheTracksGhosts)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    ASSERT_GT(st.lNbTracks, 0);
    tdstMenuTrack& stTrack = static_cast<tdstMenuTrack*>(st.p_stMenuTracks)[0];
    std::memset(stTrack.a_ucGhosts, 0, sizeof stTrack.a_ucGhosts);
    std::strcpy(reinterpret_cast<char*>(stTrack.a_ucGhosts), "first.ghost");
    std::strcpy(reinterpret_cast<char*>(stTrack.a_ucGhosts + k_lMenuGhostEntrySize), "second.ghost");
    st.lChosenTrack = 0;
    Keys({k_lDown, k_lDown, k_lEnter, k_lDown, k_lDown});
    ASSERT_EQ(Items(), 7) << "the time attack page";
    EXPECT_EQ(st.lNbOpponents, 0) << "a time attack runs alone";
    struct Step { int32_t lKey; uint8_t ucVariant; int32_t lGhost; };
    for (const Step& stStep : {Step{k_lRight, 1, 0}, Step{k_lRight, 1, 1}, Step{k_lRight, 0, 0}, Step{k_lLeft, 1, 1}}) {
        Key(stStep.lKey);
        EXPECT_EQ(st.ucTimeAttackVariant, stStep.ucVariant);
        EXPECT_EQ(st.lChosenGhost, stStep.lGhost);
    }
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter, k_lEnter});   // start, go
    EXPECT_EQ(PostedSince(Posted() - 1).front(), 100001);
    fn_vApplyMenuResults();
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_TIMEATTACK);
    EXPECT_EQ(g_stGameMode.ucTimeAttackKind, 2) << "with the ghost";
    EXPECT_EQ(g_stMenuRaceChoice.lNbRacers, 1);
}

// The network page's opponents are the host's: Right and Left step the
// session's computer opponents round 0 to 6, each change posted as the
// race settings' change; a joiner's keys change nothing and post nothing.
TEST_F(MenuPageTest, NetworkPageOpponentsAreTheHostsChoice)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});
    ASSERT_EQ(Items(), 12) << "the network page";
    Keys({k_lUp, k_lUp, k_lUp, k_lUp, k_lUp});   // BACK, CHAT, RACE SETTINGS, ADDRESS, then OPPONENTS
    struct Step { int32_t lKey; uint8_t ucOpponents; };
    for (const Step& stStep : {Step{k_lRight, 1}, Step{k_lRight, 2}, Step{k_lLeft, 1}, Step{k_lLeft, 0}, Step{k_lLeft, 6},
                               Step{k_lRight, 0}}) {
        const int32_t lBefore = Posted();
        Key(stStep.lKey);
        EXPECT_EQ(st.stSession.ucOpponents, stStep.ucOpponents);
        EXPECT_EQ(PostedSince(lBefore), std::vector<int32_t>{100224});
    }
    st.ucJoiner = 1;
    const int32_t lBefore = Posted();
    Keys({k_lRight, k_lLeft, k_lLeft});
    EXPECT_EQ(st.stSession.ucOpponents, 0);
    EXPECT_TRUE(PostedSince(lBefore).empty());
}

// On the online service the player's cars are the server's: MY CARS on the
// car page lists the five records, and Enter on one has the game race it.
TEST_F(MenuPageTest, TheOnlineServicesCarsShowOnTheirPageAndTheOneChosenIsRaced)
{
    tdstMenuSettings& st = *g_p_stMenuSettings;
    fn_vMenuStart();
    st.ucConnectionKind = 5;   // on the service, joined from the menus
    // The server's records of two of the player's five cars.
    auto fn_vRecord = [](uint8_t ucSlot, uint8_t ucCarId, const char* szSkin, uint8_t ucTyres) {
        uint8_t a[71] = {ucSlot, ucCarId};
        a[1 + 5] = ucTyres;
        std::memcpy(a + 1 + 38, szSkin, std::strlen(szSkin));
        NetKQServer_OnCarRecord(0xFFFE, a, sizeof a);
    };
    fn_vRecord(0, 10, "Bolt_red", 1);
    fn_vRecord(1, 11, "Comet_blue", 3);
    EXPECT_EQ(st.lChosenCar, 0) << "the record raced so far";
    Keys({k_lDown, k_lEnter, k_lDown, k_lEnter});   // SINGLE RACE, CAR
    Keys({k_lUp, k_lEnter});                        // MY CARS, the last row
    ASSERT_EQ(Items(), 6) << "five records and BACK";
    EXPECT_TRUE(ValueReads(0, "BOLT Bolt_red *"));
    EXPECT_TRUE(ValueReads(1, "COMET Comet_blue"));
    EXPECT_TRUE(ValueReads(2, "-"));
    const int32_t lBefore = Posted();
    Keys({k_lDown, k_lEnter});
    EXPECT_EQ(PostedSince(lBefore), std::vector<int32_t>{100012});
    EXPECT_EQ(fn_lGetMenuRequestInt(LastPosted(), 8), 3);
    fn_vMenuFrame();
    EXPECT_EQ(st.ucLocalCarRecord, 1);
    EXPECT_EQ(st.lChosenCar, 1) << "the catalogue index of car 11";
    EXPECT_EQ(st.lChosenSkin, 1);
    EXPECT_EQ(st.ucTyreLevel, 2);
    EXPECT_TRUE(ValueReads(1, "COMET Comet_blue *"));
    st.ucConnectionKind = 0;
    g_stKQOwnRecord = tdstKQServiceRecord{};
}

TEST_F(MenuPageTest, KeyPressesAloneRunATimeAttack)
{
    g_bWindowHasFocus = true;
    const std::vector<int> a_iStates = Run("wait 1\nkey down\nkey down\nkey enter\nwait 1\n"   // time attack
                                           "key up\nkey enter\nwait 1\nkey enter\n");                   // start, go
    EXPECT_EQ(a_iStates.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_TIMEATTACK);
    EXPECT_EQ(g_stGameMode.ucTimeAttackKind, 1);
    EXPECT_EQ(g_stMenuRaceChoice.lNbRacers, 1);
}

// A championship by keys: new, the shop's tyres, the first race; after it
// the menus open on the championship page, whose shop sells the
// preparation for the second race. The script runs on across both sessions.
TEST_F(MenuPageTest, KeyPressesAloneRunAChampionshipWithTheShopBetweenRaces)
{
    g_bWindowHasFocus = true;
    fn_vStockShop();
    const bool bOpen = g_bCheatAllRacesOpen;
    g_bCheatAllRacesOpen = false;
    const std::vector<int> a_iFirst = Run(
        "wait 1\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"   // championship
        "key enter\nwait 1\n"                                                          // new
        "key down\nkey down\nkey down\nkey enter\nwait 1\n"                         // shop
        "key right\nkey enter\nwait 1\nkey escape\nwait 1\n"                        // tyres 2, back
        "key down\nkey enter\nwait 1\nkey enter\n"                                   // next race, go
        "wait 2\n"
        "key down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"              // shop
        "key down\nkey enter\nwait 1\nkey escape\nwait 1\n"                         // preparation 1, back
        "key down\nkey enter\nwait 1\nkey enter\n");                                 // next race, go
    EXPECT_EQ(a_iFirst.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_stGameMode.eGameMode, GAMEMODE_CHAMPIONSHIP);
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucTyreLevel, 2);
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucTyresAboveLevel1, 1);
    EXPECT_EQ(g_p_stMenuSettings->lMoney, 36000 - 200);
    const int32_t lRace = g_stChampionship.ucCurrentRace;

    g_stRaceEnd.lLocalFinished = 1;   // the first race finished
    const std::vector<int> a_iSecond = Run("");
    g_stRaceEnd.lLocalFinished = 0;
    g_bCheatAllRacesOpen = bOpen;
    EXPECT_EQ(a_iSecond.back(), GAME_STATE_RACE_ENTER);
    EXPECT_EQ(g_stChampionship.ucCurrentRace, lRace + 1) << "the next race";
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucPreparationLevel, 1);
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].ucTyreLevel, 2) << "the tyres bought before stay";
    EXPECT_EQ(g_p_stMenuSettings->lMoney, 36000 - 200 - 150);
    fn_vClearUpgrades();
}

// The car page's price and performance, the track page's records and the
// opponents' lines show the settings' values, and nothing where there are
// none.
TEST_F(MenuPageTest, CarTrackAndOpponentPagesShowTheirValues)
{
    auto fn_lValuePixels = [](int32_t lRow) {
        Menu_PreparePage();
        int32_t lCount = 0;
        for (int32_t y = k_lMenuItemTop + lRow * k_lMenuItemPitch; y < k_lMenuItemTop + lRow * k_lMenuItemPitch + k_lMenuItemHeight; ++y)
            for (int32_t x = 300; x < k_lMenuPageWidth; ++x) lCount += Page()[y * k_lMenuPageWidth + x] == k_uwText;
        return lCount;
    };
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    auto& stCar = static_cast<tdstMenuCar*>(st.p_stMenuCars)[0];
    auto& stTrack = static_cast<tdstMenuTrack*>(st.p_stMenuTracks)[0];
    st.lChosenCar = 0;
    st.lChosenTrack = 0;
    stTrack.szBestLap[0] = stTrack.szBestRace[0] = '\0';
    Keys({k_lDown, k_lEnter, k_lEnter});              // the track page
    EXPECT_EQ(fn_lValuePixels(2) + fn_lValuePixels(3), 0) << "no records yet";
    std::snprintf(stTrack.szBestLap, sizeof stTrack.szBestLap, "1:02:003");
    std::snprintf(stTrack.szBestRace, sizeof stTrack.szBestRace, "4:05:006");
    EXPECT_GT(fn_lValuePixels(2), 50);
    EXPECT_GT(fn_lValuePixels(3), 50);
    Keys({k_lEscape, k_lDown, k_lEnter});             // the car page
    stCar.lPrice = 0;
    stCar.fPerformance0 = stCar.fPerformance1 = stCar.fPerformance2 = stCar.fPerformance3 = 0.0f;
    const int32_t lZeroPrice = fn_lValuePixels(3), lZeroPerformance = fn_lValuePixels(4);
    stCar.lPrice = 48000;
    stCar.fPerformance0 = 0.85f;
    stCar.fPerformance3 = 0.58f;
    EXPECT_GT(fn_lValuePixels(3), lZeroPrice + 50) << "the price";
    EXPECT_GT(fn_lValuePixels(4), lZeroPerformance + 40) << "the performance";

    // The championship opponents' page: a line for each opponent named.
    std::memset(st.a_stOpponents, 0, sizeof st.a_stOpponents);
    std::snprintf(st.a_stOpponents[1].szName, sizeof st.a_stOpponents[1].szName, "ZED");
    st.a_stOpponents[1].lMoney = 500;
    std::snprintf(st.a_stOpponents[3].szSecondName, sizeof st.a_stOpponents[3].szSecondName, "KIT");
    Keys({k_lEscape, k_lEscape, k_lDown, k_lDown, k_lDown, k_lEnter});              // main, championship
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});                  // opponents
    for (int32_t lRow = 0; lRow < 5; ++lRow)
        EXPECT_EQ(fn_lValuePixels(lRow) > 50, lRow == 1 || lRow == 3) << "opponent " << lRow;
}

// The first session opens on the main page; a session after a race opens
// on the page of the kind raced, whose Escape leads back to the main page.
TEST_F(MenuPageTest, TheGameOpensOnTheMainPageAndARaceReturnsToItsOwnPage)
{
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vMenuStart();
    EXPECT_EQ(Items(), 7) << "the main page";
    char szText[256] = "";
    for (int32_t lCode : {1, 1}) {
        InitGameMenu(szText, "", "", "", lCode);
        EXPECT_EQ(Items(), 9) << "the race page";
        Key(k_lEscape);
        EXPECT_EQ(Items(), 7) << "back to the main page";
    }
}

// Weather and difficulty read as words: the dictionary's text under the
// value's key, the page's own word without one, the number past the names.
TEST_F(MenuPageTest, RacePageShowsWeatherAndDifficultyByName)
{
    fn_vMenuStart();
    Keys({k_lDown, k_lEnter});   // single race
    tdstMenuSettings& st = *g_p_stMenuSettings;
    struct Case { int32_t lWeather, lDifficulty; const char* szWeather; const char* szDifficulty; };
    const Case k_a_stCases[] = {{0, 0, "DAYLIGHT", "EASY"}, {2, 1, "NIGHT", "MEDIUM"}, {4, 2, "RAIN", "HARD"},
                                {6, 2, "WET", "HARD"}, {7, 3, "7", "3"}};
    for (const Case& stCase : k_a_stCases) {
        SCOPED_TRACE(stCase.szWeather);
        st.lWeather = stCase.lWeather;
        st.ucDifficulty = uint8_t(stCase.lDifficulty);
        EXPECT_TRUE(ValueReads(6, stCase.szWeather));
        EXPECT_TRUE(ValueReads(3, stCase.szDifficulty));
    }
    Menu_fn_vSetDictionnaryAccess(
        [](void*, const char*, const char* szKey) -> const char* { return std::string(szKey) == "WTHR_4" ? "SHOWERS" : nullptr; },
        nullptr);
    st.lWeather = 4;
    EXPECT_TRUE(ValueReads(6, "SHOWERS"));
    Menu_fn_vSetDictionnaryAccess(nullptr, nullptr);
}

// The control set-up page: each action shows its binding (the game's own
// keys while the block holds none); Enter waits for a key, an axis move or a
// button; a binding another action holds is swapped, Escape cancels;
// Left and Right invert an axis; DEFAULTS empties the block again.
TEST_F(MenuPageTest, ControlSetUpBindsKeysAxesAndButtons)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // options
    Keys({k_lUp, k_lUp, k_lUp, k_lEnter});                            // controls
    ASSERT_EQ(Items(), 11) << "nine actions, defaults, back";
    EXPECT_TRUE(ValueReads(0, "KEY UP"));
    EXPECT_TRUE(ValueReads(5, "KEY S"));

    auto fn_vInput = [](std::initializer_list<int32_t> a_l) {
        int32_t a_lMessage[9] = {};
        std::copy(a_l.begin(), a_l.end(), a_lMessage);
        Menu_fn_vProcessInputMessages(a_lMessage);
    };
    Key(k_lEnter);                                  // accelerate: waits
    EXPECT_TRUE(ValueReads(0, "PRESS OR MOVE..."));
    Key(0x1F);                                      // S, the handbrake's
    EXPECT_EQ(st.a_stControls[0].lKeyScanCode, 0x1F);
    EXPECT_EQ(st.a_stControls[5].lKeyScanCode, 0xC8) << "the handbrake takes accelerate's Up";
    EXPECT_TRUE(ValueReads(0, "KEY S"));
    EXPECT_TRUE(ValueReads(5, "KEY UP"));
    EXPECT_EQ(Highlight(), 0) << "the key bound, not taken as a menu key";

    Keys({k_lDown, k_lDown, k_lEnter});             // left: the first pad's first axis, its minimum side
    fn_vInput({1, 0, 0, -1, 0, 1, 0, -1, 0});
    EXPECT_TRUE(ValueReads(2, "PAD 1 AXIS 1 -"));
    Key(k_lRight);
    EXPECT_TRUE(ValueReads(2, "PAD 1 AXIS 1 - INV"));
    EXPECT_EQ(st.a_stControls[2].lInverted, 1);
    Keys({k_lDown, k_lEnter});                      // right: the pad's third button, let go first
    fn_vInput({1, 0, 0, 2, 0, 0, -1, 0, 0});
    EXPECT_TRUE(ValueReads(3, "PRESS OR MOVE..."));
    fn_vInput({1, 0, 0, 2, 1, 0, -1, 0, 0});
    EXPECT_TRUE(ValueReads(3, "PAD 1 BUTTON 3"));
    EXPECT_EQ(st.a_stControls[3].lButton, 2);
    EXPECT_EQ(st.a_stControls[3].lDevice, 1);

    Keys({k_lDown, k_lEnter, k_lEscape});           // nitro: Escape cancels
    EXPECT_EQ(Items(), 11) << "still the control page";
    EXPECT_EQ(st.a_stControls[4].lKeyScanCode, 0x39);
    EXPECT_TRUE(ValueReads(4, "KEY SPACE"));

    Keys({k_lUp, k_lUp, k_lUp, k_lUp, k_lUp, k_lUp, k_lEnter});   // DEFAULTS
    for (const tdstMenuControlBinding& stBinding : st.a_stControls) EXPECT_EQ(stBinding.lKeyScanCode, 0);
    EXPECT_TRUE(ValueReads(0, "KEY UP"));
}

// Rebinding from the keyboard as a player types it: the key that started
// the wait repeats while held and is let go (Enter and Space let go come as
// one code); neither is the binding, the next key pressed is. Escape ends
// the wait with the binding as it was, and the page takes keys again.
TEST_F(MenuPageTest, KeyboardRebindingTakesTheNextKeyPressedNotTheStartingKeysRepeatOrRelease)
{
    constexpr int32_t k_lReleased = 0xEF, k_lSpace = 0x39, k_lS = 0x1F, k_lZ = 0x2C;
    struct tdstCase {
        const char* szName;
        std::vector<int32_t> a_lKeys;   // after Down to the line and the start key
        int32_t lStart, lBound;         // 0: the binding unchanged
    };
    const tdstCase a_stCases[] = {
        {"Enter held, let go, then S", {k_lEnter, k_lEnter, k_lReleased, k_lS}, k_lEnter, k_lS},
        {"S while Enter is still held", {k_lS, k_lReleased}, k_lEnter, k_lS},
        {"Enter let go, then Enter again", {k_lReleased, k_lEnter}, k_lEnter, k_lEnter},
        {"Space held, let go, then Z", {k_lSpace, k_lReleased, k_lZ}, k_lSpace, k_lZ},
        {"Escape cancels", {k_lEnter, k_lReleased, k_lEscape}, k_lEnter, 0},
    };
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // options
    Keys({k_lUp, k_lUp, k_lUp, k_lEnter, k_lReleased});              // controls
    ASSERT_EQ(Items(), 11);
    for (const tdstCase& stCase : a_stCases) {
        SCOPED_TRACE(stCase.szName);
        std::memset(st.a_stControls, 0, sizeof st.a_stControls);
        while (Highlight() != 1) Key(k_lUp);
        Key(stCase.lStart);                                           // brake: waits
        EXPECT_TRUE(ValueReads(1, "PRESS OR MOVE..."));
        for (int32_t lKey : stCase.a_lKeys) Key(lKey);
        EXPECT_EQ(st.a_stControls[1].lKeyScanCode, stCase.lBound);
        EXPECT_TRUE(ValueReads(1, stCase.lBound == k_lS   ? "KEY S"
                                  : stCase.lBound == k_lZ ? "KEY Z"
                                  : stCase.lBound         ? "KEY ENTER"
                                                          : "KEY DOWN"));
        Key(k_lDown);
        EXPECT_EQ(Highlight(), 2) << "the wait is over: Down is a menu key again";
    }
}

// The force-feedback page writes the switch, the strength and the four
// gains the race's pad layer reads; switched on from nothing every level
// starts full.
TEST_F(MenuPageTest, ForceFeedbackPageWritesItsChoices)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // options
    Keys({k_lUp, k_lUp, k_lEnter});                                   // force feedback
    ASSERT_EQ(Items(), 7);
    EXPECT_TRUE(ValueReads(0, "OFF"));
    Key(k_lRight);
    EXPECT_EQ(st.ucForceFeedback, 1);
    EXPECT_EQ(st.uwForceFeedbackStrength, 100);
    EXPECT_TRUE(ValueReads(0, "ON"));
    Keys({k_lDown, k_lLeft, k_lLeft, k_lLeft, k_lDown, k_lDown, k_lLeft});
    EXPECT_EQ(st.uwForceFeedbackStrength, 70);
    EXPECT_TRUE(ValueReads(1, "70 %"));
    EXPECT_EQ(st.a_lForceFeedbackGains[1], 90) << "impacts";
    EXPECT_EQ(st.a_lForceFeedbackGains[0], 100);
    Keys({k_lUp, k_lUp, k_lUp, k_lLeft});
    EXPECT_EQ(st.ucForceFeedback, 0);
    EXPECT_EQ(st.uwForceFeedbackStrength, 70) << "the levels kept for the next time on";
}

// The control and force-feedback choices are kept in the game's DMR.ini
// once changed and come back at the next run's first menus (the library
// shut down and started again, as at a restart), unchanged by a race's
// menus in between.
TEST_F(MenuPageTest, ControlChoicesSurviveARestartInTheGamesIni)
{
    const std::filesystem::path ini = m_stData.path() / "DMR.ini";
    g_p_stMenuSettings->p_szInstallDir = g_szInstallDir;
    Run("key down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"   // options
        "key up\nkey up\nkey up\nkey enter\nwait 1\nkey enter\npress 31\nwait 1\n"  // controls: accelerate on S
        "key escape\nwait 1\nkey up\nkey up\nkey enter\nwait 1\nkey right\n"       // force feedback on
        "key down\nkey left\nkey left\nwait 1\n"                                 // strength 80
        "key escape\nwait 1\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n");
    ASSERT_TRUE(std::filesystem::exists(ini));
    const std::string szIni = std::string(g_szInstallDir) + "DMR.ini";
    char sz[128];
    GetPrivateProfileStringA("CONTROLS", "Action1", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "0 0 0 0 0 -1 31");
    GetPrivateProfileStringA("CONTROLS", "Action6", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "0 0 0 0 0 -1 200") << "the handbrake swapped to Up";

    m_pfnShutdown();
    m_pfnInit();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    ASSERT_EQ(st.a_stControls[0].lKeyScanCode, 0) << "a restarted library starts empty";
    st.p_szInstallDir = g_szInstallDir;
    Run("key escape\nwait 1\nkey enter\n");
    EXPECT_EQ(st.a_stControls[0].lKeyScanCode, 0x1F);
    EXPECT_EQ(st.a_stControls[5].lKeyScanCode, 0xC8);
    EXPECT_EQ(st.a_stControls[2].lKeyScanCode, 0xCB) << "the others with the game's own keys they took at the first binding";
    EXPECT_EQ(st.ucForceFeedback, 1);
    EXPECT_EQ(st.uwForceFeedbackStrength, 80);
    EXPECT_EQ(st.a_lForceFeedbackGains[3], 100);
}

// The sound page's levels and the player's name are kept in the game's
// DMR.ini once changed and come back at the next run (the library shut down
// and started again, as at a restart), where the game is told the levels
// as the sound page tells it a changed one. A name a lobby launch gave is
// left as it is.
TEST_F(MenuPageTest, VolumesAndNameSurviveARestartInTheGamesIni)
{
    g_bWindowHasFocus = true;   // the edit box is looked at only while the window is active
    g_p_stMenuSettings->p_szInstallDir = g_szInstallDir;
    Run("key down\nkey down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"   // options
        "key left\nkey left\nkey down\nkey right\nwait 1\n"                        // music 60, engines 120
        "key escape\nwait 1\nkey enter\nwait 1\n"                                  // the name's box
        "text Ann B\nkey enter\nwait 1\n"
        "key escape\nwait 1\nkey enter\n");
    const std::string szIni = std::string(g_szInstallDir) + "DMR.ini";
    char sz[128];
    GetPrivateProfileStringA("SOUND", "Music", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "60 0");
    GetPrivateProfileStringA("SOUND", "Engines", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "120 0");
    GetPrivateProfileStringA("PLAYER", "Name", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "Ann B");

    for (const char* szLobbyName : {"", "RACER7"}) {
        SCOPED_TRACE(szLobbyName);
        m_pfnShutdown();
        m_pfnInit();
        tdstMenuSettings& st = *g_p_stMenuSettings;
        ASSERT_EQ(st.lMusicVolume, 90) << "a restarted library starts with a new player's levels";
        st.p_szInstallDir = g_szInstallDir;
        std::snprintf(st.szPlayerName, sizeof st.szPlayerName, "%s", szLobbyName);
        const std::string szQuit = "key escape\nwait 1\nkey enter\n";
        setenv("DASHMOOR_MENU_SCRIPT", m_stTemp.write("script.txt", szQuit).string().c_str(), 1);
        fn_vMenuStart();
        const tdstMenuRequestQueue* p_stQueue = Menu_fn_pstGetMenuToGameRequestsQueue();
        bool bTold = false;
        for (int32_t i = 0; i < fn_lMenuRequestQueueCount(p_stQueue); ++i)
            bTold = bTold || (p_stQueue->a_stRequests[i].lCode == 100301 && p_stQueue->a_stRequests[i].lArgument == 0);
        EXPECT_TRUE(bTold) << "the game is told the kept levels";
        EXPECT_EQ(st.lMusicVolume, 60);
        EXPECT_EQ(st.lCarVolume, 120);
        EXPECT_EQ(st.lEffectsVolume, 120);
        Run(szQuit);
        EXPECT_STREQ(st.szPlayerName, szLobbyName[0] ? szLobbyName : "Ann B");
    }
    GetPrivateProfileStringA("PLAYER", "Name", "", sz, sizeof sz, szIni.c_str());
    EXPECT_STREQ(sz, "Ann B") << "a lobby's name is not kept";
}

// Kept values that do not read as theirs are left out, each on its own:
// the others still come in.
TEST_F(MenuPageTest, KeptLinesThatDoNotReadKeepTheirDefaults)
{
    m_stData.write("DMR.ini", "[CONTROLS]\r\n"
                              "Action1=up arrow\r\n"
                              "Action2=0 0 0 0 0 -1 300\r\n"
                              "Action3=0 0 0 0 0 -1 57\r\n"
                              "Action4=1 99 0 1 0 -1 0\r\n"
                              "Action5=1 0 2 -1 1 -1 0\r\n"
                              "Action6=0 0 0 0 0 -1 31 7\r\n"
                              "ForceFeedback=2\r\n"
                              "Strength=70\r\n"
                              "Gains=10 20 30\r\n"
                              "[SOUND]\r\n"
                              "Music=300 0\r\n"
                              "Engines=loud\r\n"
                              "Effects=45 1\r\n"
                              "[PLAYER]\r\n"
                              "Name=A NAME FAR LONGER THAN THIRTY ONE SIGNS\r\n");
    tdstMenuSettings& st = *g_p_stMenuSettings;
    st.p_szInstallDir = g_szInstallDir;
    Run("key escape\nwait 1\nkey enter\n");
    struct tdstCase {
        int32_t lSlot, lDevice, lKey, lAxis;
    };
    for (const tdstCase& c : {tdstCase{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 57, 0}, {3, 0, 0, 0}, {4, 1, 0, 2}, {5, 0, 0, 0}}) {
        SCOPED_TRACE(c.lSlot);
        EXPECT_EQ(st.a_stControls[c.lSlot].lDevice, c.lDevice);
        EXPECT_EQ(st.a_stControls[c.lSlot].lKeyScanCode, c.lKey);
        EXPECT_EQ(st.a_stControls[c.lSlot].lAxis, c.lAxis);
    }
    EXPECT_EQ(st.a_stControls[4].lInverted, 1);
    EXPECT_EQ(st.ucForceFeedback, 0);
    EXPECT_EQ(st.uwForceFeedbackStrength, 70);
    EXPECT_EQ(st.a_lForceFeedbackGains[0], 0);
    EXPECT_EQ(st.lMusicVolume, 90) << "a level past 255 is not read";
    EXPECT_EQ(st.lCarVolume, 105);
    EXPECT_EQ(st.lEffectsVolume, 45);
    EXPECT_EQ(st.lEffectsMuted, 1);
    EXPECT_STREQ(st.szPlayerName, "PLAYER") << "a name too long for the block is not cut";
}

// A player who never typed a name races under the default one, so the
// results and records name them; the name's box opens empty on it, so a
// typed name replaces it (as the edit box test above shows).
TEST_F(MenuPageTest, APlayerWithoutANameRacesAsPlayer)
{
    tdstMenuSettings& st = *g_p_stMenuSettings;
    ASSERT_EQ(st.szPlayerName[0], '\0');
    fn_vMenuStart();
    EXPECT_STREQ(st.szPlayerName, "PLAYER");
}

// The network page: the address typed in its box; the race settings the
// host steps, each change posted, which a joiner sees and cannot change;
// the chat line sent through the settings and received lines shown with
// their sender.
TEST_F(MenuPageTest, NetworkPageTypesTheAddressChoosesTheRaceAndChats)
{
    g_bWindowHasFocus = true;
    const std::vector<int> a_iStates = Run(
        "set lChosenTrack 0\n"
        "key down\nkey down\nkey down\nkey down\nkey enter\nwait 1\n"    // network
        "key up\nkey up\nkey up\nkey up\nkey enter\nwait 1\ntext 10.0.0.7\nkey enter\nwait 1\n"   // address
        "key down\nkey enter\nwait 1\n"                                   // race settings
        "key down\nkey right\n"                                          // the second track
        "key down\nkey down\nkey down\nkey down\nkey right\nwait 1\n"   // championship rules
        "key escape\nwait 1\nkey up\nkey up\nkey enter\nwait 1\n"      // chat
        "key enter\nwait 1\ntext hello\nkey enter\nwait 1\n"
        "key escape\nwait 1\nkey escape\nwait 1\nkey escape\nwait 1\nkey enter\n");
    EXPECT_EQ(a_iStates.back(), GAME_STATE_QUIT);
    tdstMenuSettings& st = *g_p_stMenuSettings;
    EXPECT_STREQ(st.szHostAddress, "10.0.0.7");
    EXPECT_EQ(st.lChosenTrack, 1);
    EXPECT_EQ(st.lNetChosenTrack, 1);
    EXPECT_EQ(st.stSession.ucGameMode, 1);
    EXPECT_STREQ(st.szChatLine, "hello");
}

TEST_F(MenuPageTest, NetworkRaceSettingsAreTheHostsAndChatLinesShowTheirSender)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // network
    Keys({k_lUp, k_lUp, k_lUp, k_lEnter});                  // race settings
    ASSERT_EQ(Items(), 8);
    st.lWeather = 3;
    st.stSession.ucGameMode = 0;
    EXPECT_TRUE(ValueReads(2, "DUSK"));
    EXPECT_TRUE(ValueReads(5, "SINGLE RACE"));
    st.ucJoiner = 1;
    const int32_t lBefore = Posted();
    Keys({k_lDown, k_lRight, k_lDown, k_lRight, k_lDown, k_lDown, k_lDown, k_lRight, k_lLeft});
    EXPECT_EQ(st.lChosenTrack, 0);
    EXPECT_EQ(st.lWeather, 3);
    EXPECT_EQ(st.stSession.ucGameMode, 0);
    EXPECT_TRUE(PostedSince(lBefore).empty()) << "a joiner changes nothing";
    st.ucJoiner = 0;
    Keys({k_lRight, k_lUp, k_lUp, k_lUp, k_lRight});
    EXPECT_EQ(PostedSince(lBefore), (std::vector<int32_t>{100224, 100224}));
    EXPECT_TRUE(ValueReads(5, "CHAMPIONSHIP"));
    EXPECT_TRUE(ValueReads(2, "RAIN"));
    EXPECT_EQ(st.lWeather, 4);

    // Received lines, oldest first, under the chat page's items.
    Keys({k_lEscape, k_lUp, k_lUp, k_lEnter});   // chat
    ASSERT_EQ(Items(), 2);
    for (const char* szLine : {"FIRST", "SECOND"}) {
        tdstMenuRequest stChat{};
        stChat.lCode = 100107;
        std::snprintf(reinterpret_cast<char*>(stChat.a_ucArguments), 32, "ZED");
        std::snprintf(reinterpret_cast<char*>(stChat.a_ucArguments) + 32, 64, "%s", szLine);
        Menu_fn_bAddGameToMenuRequest(&stChat);
    }
    Menu_fn_vProcessGameToMenuRequests();
    Menu_PreparePage();
    for (auto [lLine, szText] : {std::pair{0, "ZED: FIRST"}, {1, "ZED: SECOND"}}) {
        std::vector<uint16_t> a_uwExpected(size_t(k_lMenuPageWidth) * k_lMenuPageHeight, 0);
        const int32_t lTop = k_lMenuItemTop + 2 * k_lMenuItemPitch + 8 + lLine * 20;
        fn_vDrawMenuText(a_uwExpected.data(), 40, lTop, szText, k_uwText, 2);
        int32_t lDiffer = 0, lInk = 0;
        for (int32_t y = lTop; y < lTop + 16; ++y)
            for (int32_t x = 0; x < k_lMenuPageWidth; ++x) {
                lInk += a_uwExpected[size_t(y) * k_lMenuPageWidth + x] == k_uwText;
                lDiffer += (Page()[y * k_lMenuPageWidth + x] == k_uwText) != (a_uwExpected[size_t(y) * k_lMenuPageWidth + x] == k_uwText);
            }
        EXPECT_GT(lInk, 100);
        EXPECT_EQ(lDiffer, 0) << szText;
    }
}

// The host's side of a three-player session (10 the master, this machine)
// over the recording transport, on the menus' own settings block.
class HostSession : public LobbyTest {
public:
    using MpTest::fn_a_stSentWithId;
    void TestBody() override {}
    void Open(tdstMenuSettings* p_stMenu)
    {
        m_bWasOpen = g_bNetOpen;
        m_stTransport = g_stNetGameTransport;
        m_pfnClock = g_pfnGetTimeMs;
        SetUp();
        g_p_stMenuSettings = p_stMenu;
    }
    void Close()
    {
        TearDown();
        g_bNetOpen = m_bWasOpen;
        g_stNetGameTransport = m_stTransport;
        g_pfnGetTimeMs = m_pfnClock;
    }

private:
    bool m_bWasOpen = false;
    tdstNetGameTransport m_stTransport{};
    tdfn_ulGetTimeMs m_pfnClock = nullptr;
};

// The host steps the weather to NIGHT on the race-settings page, the game's
// menu frame (the lobby's frame, then the requests) running between the
// key presses, and marks ready: a single race keeps the chosen weather, on
// the page and in what the start check sends, whatever game kind was played
// before; a championship draws one that is never night.
TEST_F(MenuPageTest, HostsNetworkWeatherSurvivesTheLobbyFramesAndTheReadyMark)
{
    struct Case { const char* szKind; bool bChampionship; uint8_t ucGameKind; };
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    for (const Case& c : {Case{"SINGLE RACE", false, 4}, Case{"CHAMPIONSHIP", true, 3}}) {
        SCOPED_TRACE(c.szKind);
        HostSession stNet;
        stNet.Open(&st);
        st.ucGameKind = 6;   // a time attack raced before
        st.lWeather = 0;
        st.stSession = tdstMenuSession{};
        st.stSavedSession = tdstMenuSession{};
        auto fn_vFrame = [] { fn_vMenuFrame(); };
        Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // network
        Keys({k_lUp, k_lUp, k_lUp, k_lEnter});                  // race settings
        Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lDown});
        if (c.bChampionship) Key(k_lRight);
        fn_vFrame();
        EXPECT_TRUE(ValueReads(5, c.szKind));
        Keys({k_lUp, k_lUp, k_lUp});
        for (int i = 0; i < 2; ++i) {
            Key(k_lRight);
            for (int f = 0; f < 3; ++f) fn_vFrame();
        }
        EXPECT_TRUE(ValueReads(2, "NIGHT"));
        EXPECT_EQ(g_stRaceValues.ucWeather, 2) << "the settings change applied";
        const auto a_stSent = HostSession::fn_a_stSentWithId(NETMSG_RACESETTINGS);
        ASSERT_FALSE(a_stSent.empty());
        EXPECT_EQ(a_stSent.back().a_ucWire[5 + 10], 2) << "the joiners were sent night";

        Keys({k_lEscape, k_lDown, k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // READY
        for (int f = 0; f < 3; ++f) fn_vFrame();
        EXPECT_EQ(st.ucGameKind, c.ucGameKind);
        EXPECT_EQ(g_stRaceValues.ucWeather, st.lWeather) << "the start check sends the page's weather";
        Keys({k_lDown, k_lDown, k_lDown, k_lDown, k_lEnter});   // race settings again
        if (c.bChampionship) {
            EXPECT_NE(st.lWeather, 2);
            EXPECT_FALSE(ValueReads(2, "NIGHT"));
        } else {
            EXPECT_EQ(st.lWeather, 2);
            EXPECT_TRUE(ValueReads(2, "NIGHT"));
        }
        stNet.Close();
        Keys({k_lEscape, k_lEscape});   // back to the main page
    }
}

} // namespace

namespace {

// An outside lobby's "WONStart" reaches the window procedure while the menus
// run: the next menu frame starts the lobby launch, a joiner's connection
// chosen and its master's address typed.
TEST_F(MenuPageTest, AWONStartMessageInTheMenusStartsTheLobbyLaunch)
{
    fn_vMenuStart();
    tdstMenuSettings& st = *g_p_stMenuSettings;
    HostSession stNet;
    stNet.Open(&st);
    const UINT uiOld = g_uiWONStartMsg;
    g_uiWONStartMsg = RegisterWindowMessageA("WONStart");
    st.lLobbyLaunched = 0;
    fn_lMainWindowProc(nullptr, g_uiWONStartMsg, 0, 0);   // bit 0 clear: join
    EXPECT_EQ(st.lLobbyLaunched, 0) << "the window thread only notes it";
    fn_vMenuFrame();
    EXPECT_EQ(st.lLobbyLaunched, 1);
    EXPECT_EQ(g_ucNetLobbyLaunchState, 2) << "the joiner goes on to its master";
    EXPECT_STREQ(st.szHostAddress, k_szNetLaunchAddress);
    EXPECT_STREQ(g_szNetPlayerName, k_szNetLaunchName);
    g_ucNetLobbyLaunchState = 0;
    g_lNetLaunchJoiner = 0;
    g_szNetLaunchAddress[0] = '\0';
    g_uiWONStartMsg = uiOld;
    stNet.Close();
}

} // namespace
