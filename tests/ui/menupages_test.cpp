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
#include "menupages.h"
#include "options.h"

#include <filesystem>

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
    TempDir m_stData;
};

TEST_F(MenuPageTest, MainPageShowsItsLabelsAndTheHighlightFollowsDown)
{
    fn_vMenuStart();   // the game mode is a single race: its settings page
    Key(0x01);         // Escape: back to the main page
    Menu_PreparePage();
    for (int32_t lRow = 0; lRow < 6; ++lRow) EXPECT_GT(RowPixels(lRow, k_uwText), 20) << "label of row " << lRow;
    EXPECT_EQ(RowPixels(6, k_uwText), 0) << "six items";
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
    Key(0x01);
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
        Key(0x01);   // main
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
    const std::vector<int> a_iStates = Run("key escape\nkey enter\nwait 1\ntext Ada\nkey enter\nwait 1\n"
                                           "key escape\nkey enter\n");
    EXPECT_EQ(a_iStates.back(), GAME_STATE_QUIT);
    EXPECT_STREQ(g_p_stMenuSettings->szPlayerName, "Ada");
}

TEST_F(MenuPageTest, KeyPressesAloneTakeTheMenusIntoARaceWithTheChoices)
{
    g_bWindowHasFocus = true;
    const std::vector<int> a_iStates = Run(
        "key escape\nwait 1\n"                      // main page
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
    EXPECT_EQ(g_p_stMenuSettings->lChosenCar, int32_t(g_stCarCatalogue.a_stCars[1].ulCarId)) << "handed on as its id";
    EXPECT_EQ(g_p_stMenuSettings->lChosenSkin, 1);
    EXPECT_STREQ(Table_Joueurs.a_stRacer[0].szSkinName, "Comet_blue");
    EXPECT_GT(s_lPagesCopied, 5);
}

} // namespace
