// tests/ui/menudata_test.cpp — the menu data fill: the saved-car list held
// to 30, the menus' time texts, the catalogue records with and without
// skins, the fresh selections of every menu start and the online service's
// car records kept.
#include "menu_fixture.h"
#include "carcatalogue.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "menudata.h"

#include <fstream>

namespace {

using MenuDataTest = MenuEngineTest;

TEST_F(MenuDataTest, SavedCarsListHoldsThirtyPlainFiles)
{
    TempDir stTemp;
    std::filesystem::create_directories(stTemp.path() / "PlayerData" / "Cars" / "folder.saved car");
    for (int i = 0; i < 31; ++i)
        std::ofstream(stTemp.path() / "PlayerData" / "Cars" / ("car" + std::to_string(i) + ".saved car")) << "x";
    std::ofstream(stTemp.path() / "PlayerData" / "Cars" / "other.txt") << "x";
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stTemp.path()).c_str());
    fn_vListSavedCars();
    EXPECT_EQ(g_p_stMenuSettings->lNbSavedCars, 30);
    for (int i = 0; i < 30; ++i) {
        const std::string szName = g_p_stMenuSettings->a_szSavedCars[i];
        EXPECT_EQ(szName.rfind("car", 0), 0u) << szName;
    }
}

TEST_F(MenuDataTest, TimesReadAsTheMenusShowThem)
{
    struct Case { uint32_t ulMs; const char* szText; };
    const Case k_a_stCases[] = {{0, "0:000"}, {59999, "59:999"}, {60000, "1:00:000"}, {83456, "1:23:456"},
                                {3600000, "60:00:000"}};
    for (const Case& stCase : k_a_stCases) {
        char sz[13];
        fn_vFormatMenuTime(stCase.ulMs, sz, sizeof sz);
        EXPECT_STREQ(sz, stCase.szText) << stCase.ulMs;
    }
}

TEST_F(MenuDataTest, FillGivesEveryCarItsRecordAndFreshSelections)
{
    g_stCarCatalogue = {};
    g_stCarCatalogue.ucNbCars = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].szFolder, 32, "Bolt");
    std::snprintf(g_stCarCatalogue.a_stCars[0].szTextA, 14, "Bolt gt");
    g_stCarCatalogue.a_stCars[0].a_lValues[0] = 12000;
    g_stCarCatalogue.a_stCars[0].ucNbSkins = 2;
    std::snprintf(g_stCarCatalogue.a_stCars[0].a_stSkins[1].szFile, 32, "blue");
    std::snprintf(g_stCarCatalogue.a_stCars[1].szFolder, 32, "Plain");   // no skins
    g_p_stMenuSettings->ucConnectionKind = 5;
    g_p_stMenuSettings->a_ucKQCarRecords[2][3] = 9;
    g_p_stMenuSettings->lChosenTrack = 7;
    g_p_stMenuSettings->lNbOpponents = 1;

    fn_vInitGameMemoryBlock(k_ucGameMemoryMenu, 0);
    g_p_stMenuSettings->lLobbyLaunched = 1;   // the connection kind stays
    fn_vAllocMenuCatalogues();
    fn_vFillMenuData();

    const auto* a_stCars = static_cast<const tdstMenuCar*>(g_p_stMenuSettings->p_stMenuCars);
    ASSERT_NE(a_stCars, nullptr);
    EXPECT_STREQ(a_stCars[0].szName, "BOLT GT");
    EXPECT_STREQ(a_stCars[0].szPictureC, "Data\\Cars\\Bolt\\Bolt_CImg.MBM");
    EXPECT_EQ(a_stCars[0].lValue64, 40);
    EXPECT_EQ(a_stCars[0].lNbSkins, 2);
    ASSERT_NE(a_stCars[0].p_stSkins, nullptr);
    EXPECT_STREQ(a_stCars[0].p_stSkins[1].szName, "blue");
    EXPECT_EQ(a_stCars[1].lNbSkins, 0);
    EXPECT_EQ(a_stCars[1].p_stSkins, nullptr);
    EXPECT_EQ(g_p_stMenuSettings->lChosenTrack, 0);
    EXPECT_EQ(g_p_stMenuSettings->lNbOpponents, 5);
    EXPECT_EQ(g_p_stMenuSettings->lMenuSelection0, -1);
    EXPECT_EQ(g_p_stMenuSettings->a_ucKQCarRecords[2][3], 9) << "the online service's records are left";
    fn_vFreeMenuCatalogues();
    EXPECT_EQ(a_stCars[0].p_stSkins, nullptr);
    g_stCarCatalogue = {};
}

} // namespace
