// Opponents' upgrades: the wish test, purchases, the buying walk and the
// damage variants the parts give a car.
#include "records_fixture.h"

#include "cardamage.h"
#include "shop.h"
#include "damagemodel.h"
#include "upgrades.h"

#include <fstream>

namespace {

// Builds a zeroed upgrade and fills in only the fields the tests need. The default availability of
// 1 puts the item on offer from the first race. The name joins kind and level, so a failing row of
// the wish test can be told from its message.
tdstUpgrade fn_stItem(uint8_t ucKind, uint8_t ucLevel, int32_t lPrice, int32_t lValue = 0, uint8_t ucAvailability = 1)
{
    tdstUpgrade st{};
    std::snprintf(st.szName, sizeof st.szName, "item %d/%d", ucKind, ucLevel);
    st.ucKind = ucKind;
    st.ucLevel = ucLevel;
    st.lPrice = lPrice;
    st.lValue = lValue;
    st.ucAvailability = ucAvailability;
    return st;
}

} // namespace

// The function under test returns 1 when the item is not wanted: the racer already has it or
// something better, or it is not on offer yet. The racer's state is set first so that rows fall on
// both sides of each limit.
TEST_F(RecordsTest, WishTestByKind)
{
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    R.ucTyreLevel = 1;                  // level-2 tyres
    // Held as the item's own level, unlike the tyres, which are held one lower: preparation 1 is
    // not wanted here, preparation 2 is.
    R.ucPreparationLevel = 1;
    // This bit makes assistance level 2 an owned item. The bit number is not simply the level:
    // buying level 3 sets bit 1 in the purchase test.
    R.ucOptionBits = 1u << 2;           // radar detector
    // Specials are indexed by level less one, so entry 3 covers the level-4 item and level 5 is
    // still wanted.
    R.a_ucUpgradeLevels[3] = 1;         // back wing
    // Bottles are judged by capacity, not level: both bottle rows are level 4, yet 40 is not
    // wanted and 50 is.
    R.lNitroCapacity = 40;
    const struct {
        tdstUpgrade stItem;
        uint8_t ucNotWanted;
    } a_stCases[] = {
        {fn_stItem(UPGRADE_WHEEL, 1, 10), 1},
        {fn_stItem(UPGRADE_WHEEL, 2, 10), 1},
        {fn_stItem(UPGRADE_WHEEL, 3, 10), 0},
        {fn_stItem(UPGRADE_PREPARATION, 1, 10), 1},
        {fn_stItem(UPGRADE_PREPARATION, 2, 10), 0},
        {fn_stItem(UPGRADE_ASSISTANCE, 2, 10), 1},
        {fn_stItem(UPGRADE_ASSISTANCE, 3, 10), 0},
        {fn_stItem(UPGRADE_SPECIAL, 4, 10), 1},
        {fn_stItem(UPGRADE_SPECIAL, 5, 10), 0},
        {fn_stItem(UPGRADE_NITRO_BOTTLE, 4, 10, 40), 1},
        {fn_stItem(UPGRADE_NITRO_BOTTLE, 4, 10, 50), 0},
        {fn_stItem(UPGRADE_NITRO_REFILL, 0, 10, 10), 1},
        {fn_stItem(UPGRADE_REPAIRS, 0, 10), 0},
        {fn_stItem(UPGRADE_WHEEL, 3, 10, 0, 3), 1},     // offered from the third race
    };
    for (const auto& c : a_stCases)
        EXPECT_EQ(fn_bUpgradeNotWanted(&R, &c.stItem), c.ucNotWanted) << c.stItem.szName;
    // The race counter starts at 0, so 2 is the third race. The item with availability 3, not
    // wanted in the last row above, is wanted now.
    g_stChampionship.ucCurrentRace = 2;
    const tdstUpgrade stLate = fn_stItem(UPGRADE_WHEEL, 3, 10, 0, 3);
    EXPECT_EQ(fn_bUpgradeNotWanted(&R, &stLate), 0);
}

// Buying does not consult the wish test: level-1 tyres replace level-3 ones, and a refill goes
// through. The purchases share one purse, so their order matters to the sums checked: 1000 less
// 300 for the tyres, nothing for the second set, then four items at 100 leave 300.
TEST_F(RecordsTest, PurchasesPayAndApply)
{
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    tdstPilot& P = *R.p_stPilot;
    P.lMoney = 1000;
    const tdstUpgrade stTyres3 = fn_stItem(UPGRADE_WHEEL, 3, 300);
    fn_vBuyUpgrade(&R, &stTyres3);
    EXPECT_EQ(R.ucTyreLevel, 2);
    EXPECT_EQ(R.ucTyresAboveLevel1, 1);
    EXPECT_EQ(P.lMoney, 700);
    // A free downgrade. The level drops to 0, while the flag set by the earlier tyres is not
    // cleared.
    const tdstUpgrade stTyres1 = fn_stItem(UPGRADE_WHEEL, 1, 0);
    fn_vBuyUpgrade(&R, &stTyres1);
    EXPECT_EQ(R.ucTyreLevel, 0);
    EXPECT_EQ(R.ucTyresAboveLevel1, 1);   // left as it was

    const tdstUpgrade stInsurance = fn_stItem(UPGRADE_ASSISTANCE, 3, 100);
    fn_vBuyUpgrade(&R, &stInsurance);
    EXPECT_EQ(R.ucOptionBits, 1u << 1);
    const tdstUpgrade stBlower = fn_stItem(UPGRADE_SPECIAL, 3, 100);
    fn_vBuyUpgrade(&R, &stBlower);
    EXPECT_EQ(R.a_ucUpgradeLevels[2], 1);
    // A bottle writes two fields: its value becomes the capacity and its level is stored
    // unshifted. The refill below adds to the amount and leaves the capacity alone.
    const tdstUpgrade stBottle = fn_stItem(UPGRADE_NITRO_BOTTLE, 2, 100, 30);
    fn_vBuyUpgrade(&R, &stBottle);
    EXPECT_EQ(R.lNitroCapacity, 30);
    EXPECT_EQ(R.ucNitroLevel, 2);
    const tdstUpgrade stRefill = fn_stItem(UPGRADE_NITRO_REFILL, 0, 100, 10);
    fn_vBuyUpgrade(&R, &stRefill);
    EXPECT_EQ(R.lNitroAmount, 10);
    EXPECT_EQ(P.lMoney, 300);

    // Exact money buys; repairs and too little money change nothing.
    const tdstUpgrade stRepairs = fn_stItem(UPGRADE_REPAIRS, 0, 50);
    fn_vBuyUpgrade(&R, &stRepairs);
    EXPECT_EQ(P.lMoney, 300);
    // One more than the 300 left, so neither the level nor the money may move; the next item, at
    // exactly 300, must go through and leave 0.
    const tdstUpgrade stDear = fn_stItem(UPGRADE_PREPARATION, 2, 301);
    fn_vBuyUpgrade(&R, &stDear);
    EXPECT_EQ(R.ucPreparationLevel, 0);
    const tdstUpgrade stExact = fn_stItem(UPGRADE_PREPARATION, 2, 300);
    fn_vBuyUpgrade(&R, &stExact);
    EXPECT_EQ(R.ucPreparationLevel, 2);
    EXPECT_EQ(P.lMoney, 0);
}

TEST_F(RecordsTest, BuyingWalkStopsAtTheMoneyKeptBack)
{
    tdstRacer& R = Table_Joueurs.a_stRacer[1];
    tdstPilot& P = *R.p_stPilot;
    P.lMoney = 1000;
    // This word holds the money the opponent keeps back. The walk goes on only while he has more
    // than that, and equality stops it.
    P.lTuningWord1 = 550;
    // The order is the test: the first four items are each passed over for a different reason
    // without ending the walk. The tyres then take 1000 down to 550, which ends it before the last
    // item, though that costs only 10.
    const tdstUpgrade a_st[] = {
        fn_stItem(UPGRADE_NITRO_REFILL, 0, 10, 10),    // never wanted
        fn_stItem(UPGRADE_REPAIRS, 0, 10),             // wanted but refused
        fn_stItem(UPGRADE_WHEEL, 3, 2000),             // too dear
        fn_stItem(UPGRADE_PREPARATION, 1, 100, 0, 2),  // not offered in race 1
        fn_stItem(UPGRADE_WHEEL, 2, 450),
        fn_stItem(UPGRADE_SPECIAL, 1, 10),             // money no longer above 550
    };
    // The walk takes a table of 20 pointers; the six items fill its start and the other 14 stay
    // null.
    const tdstUpgrade* a_p[20] = {};
    for (size_t i = 0; i < std::size(a_st); ++i) a_p[i] = &a_st[i];
    fn_vBuyOpponentUpgrades(&R, a_p, 1);
    EXPECT_EQ(P.lMoney, 550);
    EXPECT_EQ(R.ucTyreLevel, 1);
    EXPECT_EQ(R.ucPreparationLevel, 0);
    EXPECT_EQ(R.a_ucUpgradeLevels[0], 0);
    EXPECT_EQ(R.lNitroAmount, 0);
}

TEST_F(RecordsTest, UpgradeVariantsAndEnlargedTrunkTwins)
{
    tdstCarDamage stDamage{};
    stDamage.a_stPart[6].wVariant = 2;
    // Part 8 starts at 1 and must end at 0, which shows that the call overwrites it. Part 6 keeps
    // the 2 it was given.
    stDamage.a_stPart[8].wVariant = 1;
    tdstUpgradeBytes stBytes{{1, 0, 1, 2, 1}, 1};
    // Without a model a refreshed part shows nothing (-1): the parts left
    // at 7 were not refreshed.
    for (tdstDamagePart& P : stDamage.a_stPart)
        for (int16_t& w : P.a_wObject) w = 7;
    fn_vSetUpgradeVariants(stBytes, nullptr, &stDamage);
    const int16_t a_wPlain[18] = {1, 1, 1, 1, 2, 2, 2, 0, 0, 1, 1, 2, 2, 2, 1, 1, 1, 1};
    for (int k = 0; k < 18; ++k) EXPECT_EQ(stDamage.a_stPart[k].wVariant, a_wPlain[k]) << "part " << k;
    EXPECT_EQ(stDamage.ucHasLightParts, 1);
    EXPECT_EQ(stDamage.ucEnlargedTrunk, 0);
    // Parts 8, 3, 2, 1, 0, 5, 4 and the wheels are refreshed.
    for (int k = 0; k < 18; ++k) {
        // Variant and refresh are separate: parts 9 to 13 get new variants above, yet their
        // objects keep the 7.
        const bool bRefreshed = k <= 5 || k == 8 || k >= 14;
        for (int16_t w : stDamage.a_stPart[k].a_wObject) EXPECT_EQ(w, bRefreshed ? -1 : 7) << "part " << k;
    }

    // Special 1 is the enlarged trunk. It moves every part to a twin variant 3 higher, for example
    // part 4 from 2 to 5 and part 7 from 0 to 3, including the parts that the upgrade bytes do not
    // otherwise set.
    stBytes.a_ucSpecial[1] = 1;
    fn_vSetUpgradeVariants(stBytes, nullptr, &stDamage);
    for (int k = 0; k < 18; ++k) EXPECT_EQ(stDamage.a_stPart[k].wVariant, a_wPlain[k] + 3) << "part " << k;
    EXPECT_EQ(stDamage.ucEnlargedTrunk, 1);

    stBytes.a_ucSpecial[1] = 0;
    // Part 7 takes its variant from the damage record, so removing the trunk must bring 5 back to
    // 2, while the other parts return to the plain table.
    stDamage.a_stPart[7].wVariant = 5;
    fn_vSetUpgradeVariants(stBytes, nullptr, &stDamage);
    for (int k = 0; k < 18; ++k) EXPECT_EQ(stDamage.a_stPart[k].wVariant, k == 7 ? 2 : a_wPlain[k]) << "part " << k;
}

TEST_F(RecordsTest, InventoryTextFormSkipsBadSections)
{
    std::filesystem::create_directories("Data/Scripts");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the reader opens it. The lower-case type in the first section checks that case
    // does not matter.
    std::ofstream("Data/Scripts/Inventory.inf") << "[Slicks]\nType=wheel\nLevel=3\nPrice=900\nTraces=4\nAvailability=2\n"
                                                  "DEC=SLK\nGrip=1.5\n"
                                                  "[Odd]\nType=rocket\nLevel=1\n"
                                                  "[NoLevel]\nType=PREPARATION\n"
                                                  "[TooHigh]\nType=WHEEL\nLevel=9\n"
                                                  "[Refill]\nType=NITRO_REFILL\nPrice=40\n"
                                                  "[Tank]\nType=NITRO_BOTTLE\nLevel=4\nCapacity=40\n";
    fn_vReadInventoryFile();
    const tdstUpgrade& stSlicks = g_a_stUpgrades[0];
    EXPECT_STREQ(stSlicks.szName, "Slicks");
    EXPECT_EQ(stSlicks.ucKind, UPGRADE_WHEEL);
    EXPECT_EQ(stSlicks.ucLevel, 3);
    EXPECT_EQ(stSlicks.lPrice, 900);
    // The value field depends on the kind: it comes from Traces for tyres and from Capacity for a
    // bottle.
    EXPECT_EQ(stSlicks.lValue, 4);
    EXPECT_EQ(stSlicks.ucAvailability, 2);
    EXPECT_STREQ(stSlicks.szDecoration, "SLK");
    EXPECT_FLOAT_EQ(stSlicks.fGrip, 1.5f);
    EXPECT_EQ(g_a_stUpgrades[17].lPrice, 40);
    // The refill gives no availability and gets 1. It has no level either and is still accepted,
    // whereas the preparation without one is dropped.
    EXPECT_EQ(g_a_stUpgrades[17].ucAvailability, 1);
    EXPECT_EQ(g_a_stUpgrades[13].lValue, 40);
    EXPECT_STREQ(g_a_stUpgrades[13].szDecoration, "NONE");
    // An unknown type, a missing level and a level of 9 each drop their section; nothing is
    // clamped into a neighbouring slot.
    for (int i : {1, 2, 3, 4}) EXPECT_EQ(g_a_stUpgrades[i].ucKind, 0) << i;
    EXPECT_EQ(g_a_p_stUpgradeKinds[5], &g_a_stUpgrades[17]);
}
