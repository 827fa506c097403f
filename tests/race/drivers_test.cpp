// tests/race/drivers_test.cpp — the racer table, the driver records and
// their cars, the network participants.
#include "carbhv.h"
#include "participants.h"

#include "car.h"
#include "carcatalogue.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Shared ground for tests that work on process-wide tables rather than on objects of their own.
// Clear runs both before and after a test, so records, modes and links left by one test cannot
// decide the next. It covers the racer table, driver table, game mode, car catalogue and the
// players' behaviour pointers; the network participants are outside it, so the test that uses them
// resets them itself.
class DriversTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        fn_vResetRacerTable();
        g_a_stPilots = tdstPilotTable{};
        g_stGameMode = {};
        for (tdstCarCatalogueEntry& st : g_stCarCatalogue.a_stCars) st = tdstCarCatalogueEntry{};
        // The nitro test stores the address of a local behaviour here. Nulling the pointer keeps
        // it from outliving that object.
        for (tdstJoueur& st : g_a_stJoueurs) st.p_stCarBehaviour = nullptr;
    }
};

TEST_F(DriversTest, AddingTakesFreeSlotsAndAHumanEvictsTheFirstOpponentFromAFullTable)
{
    tdstPilot stPilot{};
    // Humans take slots 0 and 1, so slot 2 holds the first opponent. The eviction checks below
    // depend on that order.
    for (int32_t i = 0; i < k_lMaxRacers; ++i)
        ASSERT_TRUE(fn_bAddRacer(i < 2 ? RACER_HUMAN : RACER_AI, &stPilot));
    EXPECT_EQ(Table_Joueurs.ucTotal, 22);
    EXPECT_EQ(Table_Joueurs.ucHumans, 2);
    EXPECT_EQ(Table_Joueurs.ucComputers, 20);
    // Full: another opponent has no room, a ghost replaces the first opponent.
    EXPECT_FALSE(fn_bAddRacer(RACER_AI, &stPilot));
    tdstPilot stGhost{};
    // If the eviction merged the new kind into the old byte, these two bits would survive and the
    // comparison with plain RACER_GHOST would fail.
    Table_Joueurs.a_stRacer[2].ucKind |= 0xC0;   // the bits above the kind are the slot's own
    EXPECT_TRUE(fn_bAddRacer(RACER_GHOST, &stGhost));
    EXPECT_EQ(Table_Joueurs.a_stRacer[2].p_stPilot, &stGhost);
    EXPECT_EQ(Table_Joueurs.a_stRacer[2].ucKind, RACER_GHOST) << "the evicted slot is cleared whole";
    // One racer is swapped for another, so the total stays 22. The opponents drop from 20 to 19,
    // and the ghost is counted under ucHumans, which rises from 2 to 3.
    EXPECT_EQ(Table_Joueurs.ucTotal, 22);
    EXPECT_EQ(Table_Joueurs.ucComputers, 19);
    EXPECT_EQ(Table_Joueurs.ucHumans, 3);

    // Removal leaves a hole instead of shifting later racers down, and the next add fills that
    // hole, so the slot numbers of the others stay valid.
    EXPECT_TRUE(fn_bRemoveRacer(5));
    EXPECT_EQ(Table_Joueurs.a_stRacer[5].ucKind, 0);
    EXPECT_EQ(Table_Joueurs.ucComputers, 18);
    EXPECT_EQ(Table_Joueurs.ucTotal, 21);
    EXPECT_TRUE(fn_bAddRacer(RACER_AI, &stPilot));
    EXPECT_EQ(Table_Joueurs.a_stRacer[5].p_stPilot, &stPilot);
    EXPECT_FALSE(fn_bRemoveRacer(22));
}

TEST_F(DriversTest, ResetClearsEverySlotAndPointsTheCurrentRacerAtSlotZero)
{
    // The last slot and the current-racer pointer are dirtied along with the count, so a reset
    // that merely zeroed the count would fail.
    Table_Joueurs.ucTotal = 3;
    Table_Joueurs.a_stRacer[21].ucKind = RACER_AI;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[4];
    fn_vResetRacerTable();
    EXPECT_EQ(Table_Joueurs.ucTotal, 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[21].ucKind, 0);
    EXPECT_EQ(Table_Joueurs.p_stCurrentRacer, &Table_Joueurs.a_stRacer[0]);
}

TEST_F(DriversTest, DriverFileFollowsModeAndDifficulty)
{
    struct Case { int8_t eMode; int8_t cDifficulty; long lKind; };
    // Arcade gives 47 plus the difficulty for 0 to 2, and 0 for a difficulty outside that range.
    // The other two modes give 46 whatever the difficulty.
    constexpr Case k_a_stCases[] = {
        {GAMEMODE_ARCADE, 0, 47},        {GAMEMODE_ARCADE, 1, 48},     {GAMEMODE_ARCADE, 2, 49},
        {GAMEMODE_ARCADE, 3, 0},         {GAMEMODE_ARCADE, -1, 0},     {GAMEMODE_TIMEATTACK, 0, 46},
        {GAMEMODE_TIMEATTACK, 2, 46},    {GAMEMODE_CHAMPIONSHIP, 1, 46}, {GAMEMODE_CHAMPIONSHIP, 3, 46},
    };
    for (const Case& c : k_a_stCases) {
        g_stGameMode.eGameMode = c.eMode;
        g_stGameMode.ucDifficulty = c.cDifficulty;
        EXPECT_EQ(fn_lPilotFileKind(), c.lKind) << int(c.eMode) << " " << int(c.cDifficulty);
    }
}

TEST_F(DriversTest, GameModeFieldsSitInTheirBytesAndReadSigned)
{
    struct Case { void (*pfnSet)(); int iByte; uint8_t ucBits; };
    // The fields share bytes and a bit-field has no address, so each case sets its own through a
    // captureless lambda. The expected bits give the position: ucDifficulty = 2 appears as 0x10 in
    // byte 2, so the field starts at bit 3.
    const Case k_a_stCases[] = {
        {[] { g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP; }, 0, 0x03},
        {[] { g_stGameMode.ucTimeAttackKind = 2; }, 0, 0x10},
        {[] { g_stGameMode.ucStartStyle = 1; }, 1, 0x08},
        {[] { g_stGameMode.ucDifficulty = 2; }, 2, 0x10},
        {[] { g_stGameMode.bGhostRacer = 1; }, 2, 0x40},
        {[] { g_stGameMode.bReverse = 1; }, 2, 0x80},
        {[] { g_stGameMode.bMirror = 1; }, 3, 0x01},
        {[] { g_stGameMode.bNetwork = 1; }, 3, 0x02},
        {[] { g_stGameMode.bWrongWayOption = 1; }, 3, 0x08},
        {[] { g_stGameMode.bNoCarCollisions = 1; }, 3, 0x10},
        {[] { g_stGameMode.bNoObjectCollisions = 1; }, 3, 0x20},
        {[] { g_stGameMode.bMph = 1; }, 3, 0x40},
    };
    for (const Case& c : k_a_stCases) {
        // Starting from zero means that a set bit can come only from this case's setter. A field
        // spilling into a neighbouring byte then shows up as a non-zero byte.
        g_stGameMode = {};
        c.pfnSet();
        uint8_t a_uc[4];
        std::memcpy(a_uc, &g_stGameMode, 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a_uc[i], i == c.iByte ? c.ucBits : 0) << c.iByte << " " << i;
    }
    // Fills the four fields with ones. ucDifficulty occupies bits 3 to 5 of byte 2, mask 0x38; as
    // a signed field it reads -1, where an unsigned one would read 7.
    const uint8_t a_ucAll[4] = {0x3F, 0x38, 0x38, 0};
    std::memcpy(&g_stGameMode, a_ucAll, 4);
    EXPECT_EQ(g_stGameMode.eGameMode, -1);
    EXPECT_EQ(g_stGameMode.ucTimeAttackKind, -1);
    EXPECT_EQ(g_stGameMode.ucStartStyle, -1);
    EXPECT_EQ(g_stGameMode.ucDifficulty, -1);
}

TEST_F(DriversTest, LinkingListsDriversOnTheCarAndUnlinkingMovesTheLastIntoTheGap)
{
    tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[0];
    tdstPilot a_st[3]{};
    for (tdstPilot& st : a_st) fn_vLinkPilotToCar(&stCar, &st);
    ASSERT_EQ(stCar.ucNbPilots, 3);
    EXPECT_EQ(a_st[1].p_stCar, &stCar);
    // The list {0, 1, 2} becomes {2, 1}: the last driver fills the gap, so a driver's index in the
    // list can change when another one leaves.
    fn_vUnlinkPilotFromCar(&a_st[0]);
    EXPECT_EQ(stCar.ucNbPilots, 2);
    EXPECT_EQ(stCar.a_p_stPilots[0], &a_st[2]);
    EXPECT_EQ(stCar.a_p_stPilots[1], &a_st[1]);
    EXPECT_EQ(a_st[0].p_stCar, nullptr);
    // Without a car nothing changes; a driver missing from the list only
    // loses its car.
    fn_vUnlinkPilotFromCar(&a_st[0]);
    EXPECT_EQ(stCar.ucNbPilots, 2);
    // This driver names the car but is not on its list. Lowering the count for it would cut off a
    // driver who is still linked.
    tdstPilot stStray{};
    stStray.p_stCar = &stCar;
    fn_vUnlinkPilotFromCar(&stStray);
    EXPECT_EQ(stCar.ucNbPilots, 2);
    EXPECT_EQ(stStray.p_stCar, nullptr);
    // a_st[1] is now the last entry, so this covers removal with nothing to move; the next call
    // empties a list of one.
    fn_vUnlinkPilotFromCar(&a_st[1]);
    fn_vUnlinkPilotFromCar(&a_st[2]);
    EXPECT_EQ(stCar.ucNbPilots, 0);
}

TEST_F(DriversTest, ASkinOfAnotherCarBecomesTheOwnCarsFirstSkin)
{
    tdstCarCatalogueEntry& stCar = g_stCarCatalogue.a_stCars[0];
    stCar.ucNbSkins = 2;
    std::strcpy(stCar.a_stSkins[0].szFile, "red");
    std::strcpy(stCar.a_stSkins[1].szFile, "blue");
    tdstPilot stPilot{};
    stPilot.p_stCar = &stCar;
    tdstRacer stRacer{};
    stRacer.p_stPilot = &stPilot;
    std::strcpy(stRacer.szSkinName, "blue");
    fn_vCheckRacerSkin(&stRacer);
    EXPECT_STREQ(stRacer.szSkinName, "blue");
    // "blue" was kept although it is the second skin, so the whole list is searched. "green"
    // matches neither entry and falls back to skin 0.
    std::strcpy(stRacer.szSkinName, "green");
    fn_vCheckRacerSkin(&stRacer);
    EXPECT_STREQ(stRacer.szSkinName, "red");
    stCar.ucNbSkins = 0;
    std::strcpy(stRacer.szSkinName, "green");
    fn_vCheckRacerSkin(&stRacer);
    EXPECT_STREQ(stRacer.szSkinName, "green") << "a car without skins leaves the name";
}

TEST_F(DriversTest, NitroIsOverdrawnWhenTheCarHoldsOrHasUsedMoreThanAtTheStart)
{
    struct Case { int32_t lCarUnits; int32_t lUsed; int32_t lAtStart; bool bOver; };
    // Used nitro is 16.16 fixed point and the start amount is in whole units. 30 held plus 30 used
    // equals 60 and passes, while 31 used makes 61 and is over. With 65535/65536 of a unit on top
    // of 30 it still passes, so the fraction of the used amount is dropped.
    constexpr Case k_a_stCases[] = {
        {60, 0, 60, false}, {61, 0, 60, true}, {30, 30 * 65536, 60, false},
        {30, 31 * 65536, 60, true}, {30, 30 * 65536 + 65535, 60, false},
    };
    tdstCarDriveState stDrive{};
    tdstCarLink stLink{};
    stLink.p_stDriveState = &stDrive;
    tdstCarBehaviour stBehaviour{};
    stBehaviour.p_stLink = &stLink;
    tdstPilot stPilot{};
    // The check reads the tank through player 0's behaviour, link and drive state, and the used
    // and starting amounts through racer slot 0, so both chains must be set up.
    g_a_stJoueurs[0].p_stCarBehaviour = &stBehaviour;
    Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
    for (const Case& c : k_a_stCases) {
        stDrive.lNitroAmount = c.lCarUnits << 16;
        stPilot.lNitroUsed = c.lUsed;
        Table_Joueurs.a_stRacer[0].lNitroAtStart = c.lAtStart;
        EXPECT_EQ(fn_bLocalNitroOverdrawn(), c.bOver) << c.lCarUnits << " " << c.lUsed;
    }
}

TEST_F(DriversTest, NetworkParticipantsResetAndAreFoundByPlayerId)
{
    g_eNetGameMode = eNetGameMode::Modem;
    g_lNetGameWord = 5;
    g_stNetParticipants.stLocal.ucFlags = 0xFF;
    g_stNetParticipants.lNbRemote = 3;
    fn_vResetNetParticipants();
    EXPECT_EQ(g_eNetGameMode, eNetGameMode::None);
    EXPECT_EQ(g_lNetGameWord, 0);
    EXPECT_EQ(g_stNetParticipants.stLocal.uwPlayerId, 255);
    EXPECT_EQ(g_stNetParticipants.stLocal.ucFlags, 0xFC) << "only bits 0 and 1 are cleared";
    EXPECT_EQ(g_stNetParticipants.a_lAfterLocal[0], -1);
    EXPECT_EQ(g_stNetParticipants.a_lAfterLocal[1], -1);
    EXPECT_EQ(g_stNetParticipants.lNbRemote, 0);
    EXPECT_EQ(g_stNetParticipants.a_stRemote[6].uwPlayerId, 255);

    g_stNetParticipants.stLocal.uwPlayerId = 4;
    g_stNetParticipants.a_stRemote[0].uwPlayerId = 7;
    g_stNetParticipants.a_stRemote[1].uwPlayerId = 9;
    // Entry 1 already holds id 9, but a count of 1 keeps the search from reaching it.
    g_stNetParticipants.lNbRemote = 1;
    EXPECT_EQ(fn_p_stFindNetPlayer(4), &g_stNetParticipants.stLocal);
    EXPECT_EQ(fn_p_stFindNetPlayer(7), &g_stNetParticipants.a_stRemote[0]);
    EXPECT_EQ(fn_p_stFindNetPlayer(9), nullptr) << "beyond the count in use";
    // No entry has id 1, so the search runs to its limit; that limit must be the table size, not
    // the count.
    g_stNetParticipants.lNbRemote = 1000;
    EXPECT_EQ(fn_p_stFindNetPlayer(1), nullptr) << "a wild count stays inside the table";
    fn_vResetNetParticipants();

    struct Case { int32_t lPlayer; uint8_t ucSlot; };
    // Players 0 to 7 map to 14 plus the player number, so 7 gives 21. Numbers on either side of
    // that range give 0.
    constexpr Case k_a_stSlots[] = {{0, 14}, {7, 21}, {8, 0}, {-1, 0}};
    for (const Case& c : k_a_stSlots) EXPECT_EQ(fn_ucNetPlayerPilotSlot(c.lPlayer), c.ucSlot) << c.lPlayer;
}

TEST_F(DriversTest, DriverFoundByIdAmongTheLoadedRecordsOnly)
{
    // The third record is filled in but lies past ucCount, so its id 9 must not be found.
    g_a_stPilots.ucCount = 2;
    g_a_stPilots.a_stPilots[0].lId = 5;
    g_a_stPilots.a_stPilots[1].lId = 8;
    g_a_stPilots.a_stPilots[2].lId = 9;
    EXPECT_EQ(fn_p_stFindPilotById(8), &g_a_stPilots.a_stPilots[1]);
    EXPECT_EQ(fn_p_stFindPilotById(9), nullptr);
}

} // namespace
