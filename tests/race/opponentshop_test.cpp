// Opponents' shopping between championship races (seeded draws).
#include "records_fixture.h"

#include "carcatalogue.h"
#include "menusettings.h"
#include "opponentshop.h"
#include "random.h"
#include "shop.h"
#include "startup.h"

#include <memory>

namespace {

// Stages an opponent's purchases between championship races and checks the money, car, nitro,
// damage and skin they leave. The fixture swaps in its own menu settings with round prices, seeds
// the draws and fills a catalogue of two cars; the tests write racer and driver records directly,
// then call the shop. Everything passes through shared globals, so SetUp runs the base fixture
// first and TearDown undoes its own changes before the base's.
class ShopTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        m_p_stOld = g_p_stMenuSettings;
        m_p_stSettings = std::make_unique<tdstMenuSettings>();
        g_p_stMenuSettings = m_p_stSettings.get();
        g_p_stMenuSettings->lRepairPrice = 100;
        g_p_stMenuSettings->lNitroPrice = 50;
        fn_vClearUpgrades();
        fn_vSRand(7);
        // Two cars: class 1 at 5000 and class 2 at 12000 (from race 2).
        g_stCarCatalogue.ucNbCars = 2;
        std::strcpy(g_stCarCatalogue.a_stCars[0].szFolder, "Coupe");
        std::strcpy(g_stCarCatalogue.a_stCars[1].szFolder, "Truck");
        g_stCarCatalogue.a_stCars[1].ucNbSkins = 2;
        std::strcpy(g_stCarCatalogue.a_stCars[1].a_stSkins[0].szFile, "red");
        std::strcpy(g_stCarCatalogue.a_stCars[1].a_stSkins[1].szFile, "blue");
        // Price, class, first race of sale and one driver already in the coupe.
        fn_vSetSale(0, 5000, 1, 1);
        fn_vSetSale(1, 12000, 2, 2);
        g_stCarCatalogue.a_stCars[0].ucNbPilots = 1;
        g_a_stPilots.a_stPilots[1].p_stCar = &g_stCarCatalogue.a_stCars[0];
    }
    void TearDown() override
    {
        // The global must let go of m_p_stSettings here: the fixture frees it when it is
        // destroyed, after TearDown.
        g_p_stMenuSettings = m_p_stOld;
        g_stCarCatalogue = tdstCarCatalogue{};
        fn_vClearUpgrades();
        RecordsTest::TearDown();
    }
    // Byte 1 holds the class and byte 0 the first race of sale, the reverse of the argument order.
    static void fn_vSetSale(int32_t lCar, int32_t lPrice, uint8_t ucClass, uint8_t ucFirstRace)
    {
        tdstCarCatalogueEntry& st = g_stCarCatalogue.a_stCars[lCar];
        st.a_lValues[0] = lPrice;
        st.a_ucBytes[1] = ucClass;
        st.a_ucBytes[0] = ucFirstRace;
    }
    tdstMenuSettings* m_p_stOld = nullptr;
    std::unique_ptr<tdstMenuSettings> m_p_stSettings;
};

} // namespace

TEST_F(ShopTest, NoPayBeforeTheSecondRaceAndExactMoneyBuysACar)
{
    tdstPilot& P = g_a_stPilots.a_stPilots[1];
    P.lMoney = 100;
    P.lTuningWord1 = 1000000;           // keeps every upgrade back
    EXPECT_FALSE(fn_vAIChampionshipShopping(1));
    // No pay in the first race: the 100 buy two lots of nitro, no car.
    EXPECT_EQ(P.lMoney, 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].lNitroAmount, 20);
    // Race 2: 10000 paid; the trade-in of 3000 (0.6 of 5000) and 9000 buy the truck.
    g_stChampionship.ucCurrentRace = 1;
    // A debt counts against the pay: -1000 + 10000 leaves 9000, and the trade-in of 3000 makes it
    // 12000, the truck's exact price.
    P.lMoney = -1000;
    P.p_stCar = &g_stCarCatalogue.a_stCars[0];
    EXPECT_EQ(fn_lOpponentCarValue(1), 3000);
    EXPECT_TRUE(fn_vAIChampionshipShopping(1));
    EXPECT_EQ(P.lMoney, 0);
    EXPECT_EQ(P.p_stCar, &g_stCarCatalogue.a_stCars[1]);
    // No money was left for nitro, so the rise from 20 to 40 comes with the change of car;
    // fn_vResetOpponentCar fills in the same 40.
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].lNitroAmount, 40);
    ASSERT_EQ(g_stCarCatalogue.a_stCars[1].ucNbPilots, 1) << "the driver is linked to the truck";
    EXPECT_EQ(g_stCarCatalogue.a_stCars[1].a_p_stPilots[0], &P);
}

TEST_F(ShopTest, RepairsFromTheFourthWheelBackAndNitroByTen)
{
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    tdstPilot& P = *R.p_stPilot;
    R.a_ucStoredDamage[11] = 2;
    R.a_ucStoredDamage[10] = 2;
    R.a_ucStoredDamage[0] = 1;
    P.lMoney = 350;                     // three levels' worth
    fn_vRepairOpponentCar(1);
    EXPECT_EQ(P.lMoney, 50);
    // Entry 11 is repaired fully for 200, the third 100 takes one level off entry 10, and the 50
    // left pays for no more, so entry 0 keeps its damage.
    EXPECT_EQ(R.a_ucStoredDamage[11], 0);
    EXPECT_EQ(R.a_ucStoredDamage[10], 1);
    EXPECT_EQ(R.a_ucStoredDamage[0], 1);

    P.lMoney = 1000;
    R.lNitroAmount = 5;
    fn_vBuyOpponentNitro(1);
    EXPECT_EQ(R.lNitroAmount, 45);
    EXPECT_EQ(P.lMoney, 800);
    R.ucNitroLevel = 2;
    R.lNitroCapacity = 60;
    fn_vBuyOpponentNitro(1);
    // A lot is bought while the amount is below the capacity, so the last one may overshoot: with
    // 60, 45 goes to 55 and then to 65.
    EXPECT_EQ(R.lNitroAmount, 65);
}

TEST_F(ShopTest, SkinsFreeFirstThenTheLeastUsed)
{
    Table_Joueurs.ucTotal = 3;
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    R.p_stPilot->p_stCar = &g_stCarCatalogue.a_stCars[1];
    std::strcpy(Table_Joueurs.a_stRacer[0].szSkinName, "red");
    fn_vSRand(3);
    fn_vPickNewCarSkin(1);
    EXPECT_STREQ(R.szSkinName, "blue");
    // The comparison ignores case and leaves out the racer given: red is worn by racer 0 alone, so
    // asking for racer 0 finds nobody.
    EXPECT_TRUE(fn_bSkinUsedByOtherRacer("RED", 1));
    EXPECT_FALSE(fn_bSkinUsedByOtherRacer("red", 0));
    // Every skin taken: the one used least (blue once, red twice).
    std::strcpy(Table_Joueurs.a_stRacer[2].szSkinName, "red");
    std::strcpy(Table_Joueurs.a_stRacer[0].szSkinName, "blue");
    // Racer 3 counts only with the total at 4; without him red and blue would tie at one each.
    Table_Joueurs.ucTotal = 4;
    std::strcpy(Table_Joueurs.a_stRacer[3].szSkinName, "red");
    fn_vPickNewCarSkin(1);
    EXPECT_STREQ(R.szSkinName, "blue");
}

TEST_F(ShopTest, ResetAndPreferredGroups)
{
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    R.a_ucStoredDamage[3] = 2;
    R.ucTyreLevel = 2;
    R.a_ucUpgradeLevels[1] = 1;
    R.ucOptionBits = 0xFF;
    fn_vResetOpponentCar(1);
    EXPECT_EQ(R.a_ucStoredDamage[3], 0);
    EXPECT_EQ(R.ucTyreLevel, 0);
    EXPECT_EQ(R.a_ucUpgradeLevels[1], 0);
    EXPECT_EQ(R.lNitroCapacity, 40);
    EXPECT_EQ(R.lNitroAmount, 40);
    EXPECT_EQ(R.ucOptionBits, 0xF8);
    for (int32_t g = 1; g <= 7; ++g) EXPECT_EQ(fn_bIsPreferredUpgradeGroup(g), g == 1 || g == 4) << g;
}
