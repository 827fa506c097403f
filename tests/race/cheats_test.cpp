// Cheat codes: typed keys toggle options and back, repeats and releases do
// not enter, network races and the menus have their own codes, keys may
// come from another thread.
#include "cheatcodes.h"
#include "cheats.h"
#include "championship.h"
#include "drivers.h"

#include "car.h"
#include "gamethread.h"
#include "menusettings.h"
#include "options.h"
#include "startup.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "racenet.h"
#include "raceevents.h"
#include "laps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The cheats are globals shared by the whole program, so each test starts from the race state with
// no network game and clears the cheats afterwards. Without that, a code left on would be toggled
// off by the next test that types it.
class CheatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitCheatCodes();
        g_stGameMode = tdstGameMode{};
        g_ucGameState = GAME_STATE_RACE;
        g_bDebugDisplay = false;
    }
    void TearDown() override
    {
        fn_vClearCheats();
        g_stGameMode = tdstGameMode{};
        g_ucGameState = 0;
        g_bDebugDisplay = false;
    }
    // Types code c (its plain keys), then checks once as a frame does.
    static void Type(int32_t c)
    {
        const tdstCheatSequence& st = k_a_stCheatSequences[c];
        // The table holds each key XORed with k_ucCheatHistoryKey, and applying the same XOR again
        // gives back the plain key that the typing function expects. Typing only records keys; the
        // toggle happens in fn_vCheckCheatCodes.
        for (int32_t i = 0; i < st.ucLength; ++i) fn_vCheatKeyTyped(uint8_t(st.a_ucKeys[i] ^ k_ucCheatHistoryKey));
        fn_vCheckCheatCodes();
    }
};

} // namespace

TEST(CheatCodeTable, NoRepeatedKeyAndNoCodeInsideAnother)
{
    for (int32_t c = 0; c < k_lNbCheatCodes; ++c) {
        const tdstCheatSequence& a = k_a_stCheatSequences[c];
        ASSERT_GE(a.ucLength, 4);
        ASSERT_LE(a.ucLength, 10);
        // A held key that repeats counts once, so a code must not rely on the same key twice
        // running. Comparing the stored bytes is enough, because XOR with one fixed value keeps
        // different keys different.
        for (int32_t i = 1; i < a.ucLength; ++i) EXPECT_NE(a.a_ucKeys[i], a.a_ucKeys[i - 1]) << "code " << c;
        for (int32_t d = 0; d < k_lNbCheatCodes; ++d) {
            const tdstCheatSequence& b = k_a_stCheatSequences[d];
            // A longer code cannot lie inside a shorter one, so that direction is skipped. Codes
            // of equal length, such as 4 and 5 with 7 keys each, are still compared, which catches
            // duplicates.
            if (d == c || b.ucLength > a.ucLength) continue;
            // The strings are built from pointer ranges rather than as C strings, so a zero byte
            // among the stored keys would not cut them short.
            const std::string szA(a.a_ucKeys, a.a_ucKeys + a.ucLength), szB(b.a_ucKeys, b.a_ucKeys + b.ucLength);
            EXPECT_EQ(szA.find(szB), std::string::npos) << "code " << d << " inside code " << c;
        }
    }
    // The table has 21 entries and the loop below runs to k_lNbCheatCodes, so adding a code means
    // adding its length here as well.
    const int32_t a_lLengths[] = {6, 5, 9, 8, 7, 7, 4, 10, 4, 6, 6, 6, 8, 9, 8, 7, 5, 10, 5, 7, 5};
    for (int32_t c = 0; c < k_lNbCheatCodes; ++c) EXPECT_EQ(k_a_stCheatSequences[c].ucLength, a_lLengths[c]) << c;
}

TEST_F(CheatsTest, CodesToggleAndBack)
{
    struct Case {
        int32_t lCode;
        const uint8_t* p_uc;
    } a_stCases[] = {
        {1, &g_ucCheatHudDisplay},   {2, &g_ucCheatNoTimeOut},    {3, &g_ucCheatCollisionReturn},
        {4, &g_ucCheatInfiniteNitro}, {7, &g_ucCheatRearViewMirror}, {12, &g_ucCheatReducedForces},
        {13, &g_ucCheatFullThrottle}, {14, &g_ucCheatDemoKey},
    };
    for (const Case& c : a_stCases) {
        Type(c.lCode);
        EXPECT_EQ(*c.p_uc, 1) << "code " << c.lCode;
        Type(c.lCode);
        EXPECT_EQ(*c.p_uc, 0) << "code " << c.lCode;
    }
    Type(0);
    EXPECT_TRUE(g_bDebugDisplay);
    Type(5);
    Type(6);
    // Codes 5 and 6 set different bits of one word, 1024 and 1, so the sum of 1025 shows that the
    // second code left the first one's bit alone.
    EXPECT_EQ(g_ulCheatViewportFlags, (1u << 10) | 1u);
    Type(8);
    EXPECT_EQ(g_a_ulCheatDisplayOptions[0], 1u << 9);
    // The two-bit value steps 1, 2, 3, 0 across the low and high words.
    const uint32_t a_ulLow[] = {8, 0, 8, 0}, a_ulHigh[] = {0, 8, 8, 0};
    for (int i = 0; i < 4; ++i) {
        Type(9);
        // The mask picks out bit 3 only, since code 8 has just left bit 9 set in the same word.
        // Word 0 carries the low bit of the value and word 1 the high bit: 0 and 8 read as 2.
        EXPECT_EQ(g_a_ulCheatDisplayOptions[0] & 8u, a_ulLow[i]) << i;
        EXPECT_EQ(g_a_ulCheatDisplayOptions[1] & 8u, a_ulHigh[i]) << i;
    }
    // The remote-car codes ask network play for its drive modes 1 to 3.
    fn_vClearRaceNetEvents();
    // The event list was emptied just before, so the modes collected below come from these three
    // codes alone, in the order typed.
    for (int32_t lCode : {16, 17, 18}) Type(lCode);
    std::vector<int32_t> a_lModes;
    for (const tdstRaceNetEvent& st : fn_stRaceEvents().stNet.a_stEvents)
        if (st.eKind == RACE_NET_REMOTE_CONTROL_MODE) a_lModes.push_back(st.lValue);
    fn_vClearRaceNetEvents();
    EXPECT_EQ(a_lModes, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(fn_bCheatFullThrottle() == false && fn_bCheatInfiniteNitro() == false);
}

TEST_F(CheatsTest, RepeatsAndReleasesNeverEnter)
{
    const tdstCheatSequence& st = k_a_stCheatSequences[4];
    for (int32_t i = 0; i < st.ucLength; ++i) {
        // Each key goes in as a press, a repeat and a release, the release being the key with its
        // top bit set. If either extra event entered the history, the sequence would no longer
        // match.
        const uint8_t ucKey = uint8_t(st.a_ucKeys[i] ^ k_ucCheatHistoryKey);
        fn_vCheatKeyTyped(ucKey);
        fn_vCheatKeyTyped(ucKey);                   // held: counts once
        fn_vCheatKeyTyped(uint8_t(ucKey | 0x80));   // released
    }
    fn_vCheckCheatCodes();
    EXPECT_EQ(g_ucCheatInfiniteNitro, 1);
    // A stray key in the middle spoils the code.
    for (int32_t i = 0; i < st.ucLength; ++i) {
        // The nitro cheat is already on, so a second complete code would switch it off. It staying
        // at 1 is what proves that the stray key after the third one broke the sequence.
        fn_vCheatKeyTyped(uint8_t(st.a_ucKeys[i] ^ k_ucCheatHistoryKey));
        if (i == 2) fn_vCheatKeyTyped(cheatkeys::Q);
    }
    fn_vCheckCheatCodes();
    EXPECT_EQ(g_ucCheatInfiniteNitro, 1);
    // Race start clears the nitro and time-out cheats.
    g_ucCheatNoTimeOut = 1;
    // Both flags are 1 at this point, nitro from the typed code and the time-out cheat set by
    // hand, so the zeros below are the work of this call.
    fn_vClearRaceCheats();
    EXPECT_EQ(g_ucCheatInfiniteNitro, 0);
    EXPECT_EQ(g_ucCheatNoTimeOut, 0);
}

TEST_F(CheatsTest, ForbiddenCodesInertInNetworkRaces)
{
    g_stGameMode.bNetwork = 1;
    for (int32_t c : {2, 4, 15}) Type(c);
    EXPECT_EQ(g_ucCheatNoTimeOut, 0);
    EXPECT_EQ(g_ucCheatInfiniteNitro, 0);
    // Code 3 is allowed in network races. It also shows that typing still works there, so the
    // zeros above come from the ban and not from lost keys.
    Type(3);
    EXPECT_EQ(g_ucCheatCollisionReturn, 1);
}

TEST_F(CheatsTest, MenuAndRaceCodesApart)
{
    tdstMenuSettings* p_stOld = g_p_stMenuSettings;
    auto p_stSettings = std::make_unique<tdstMenuSettings>();
    // The global only borrows these settings; the unique_ptr frees them when the test returns. The
    // old pointer must be put back before then, or the global would dangle.
    g_p_stMenuSettings = p_stSettings.get();
    p_stSettings->lMoney = 100;
    Type(19);
    Type(20);
    EXPECT_EQ(p_stSettings->lMoney, 100);
    EXPECT_FALSE(g_bCheatAllRacesOpen);

    // State 0 stands for the menus here. The roles now swap: race code 13 does nothing, while 19
    // and 20, ignored during the race, take effect.
    g_ucGameState = 0;
    Type(13);
    EXPECT_EQ(g_ucCheatFullThrottle, 0);
    Type(19);
    // The code adds 50000 to the 100 already there, so the money is raised and not replaced.
    EXPECT_EQ(p_stSettings->lMoney, 50100);
    Type(20);
    EXPECT_EQ(p_stSettings->lHighestCup, 7);
    EXPECT_EQ(p_stSettings->lEveryRaceOpen, 1);
    EXPECT_TRUE(g_bCheatAllRacesOpen);
    g_p_stMenuSettings = p_stOld;
}

TEST_F(CheatsTest, KeysTypedFromAnotherThread)
{
    std::thread stWindow([] {
        const tdstCheatSequence& st = k_a_stCheatSequences[13];
        for (int32_t i = 0; i < st.ucLength; ++i) fn_vCheatKeyTyped(uint8_t(st.a_ucKeys[i] ^ k_ucCheatHistoryKey));
    });
    // The game thread checks while keys arrive; the last check sees them all.
    for (int i = 0; i < 1000; ++i) fn_vCheckCheatCodes();
    // The loop may run out before the last key arrives, so one more check follows the join. If the
    // loop already found the code, that check must not fire it again, as a second toggle would
    // bring the flag back to 0.
    stWindow.join();
    fn_vCheckCheatCodes();
    EXPECT_EQ(g_ucCheatFullThrottle, 1);
}

TEST_F(CheatsTest, ToggleAllUpgradesFlipsEveryRacersParts)
{
    Table_Joueurs = tdstRacerTable{};
    Table_Joueurs.ucTotal = 2;
    // One part of racer 1 starts fitted and the other parts start at 0, so the call must show both
    // directions: 0 becomes 1 for racer 0, and this 1 becomes 0.
    Table_Joueurs.a_stRacer[1].a_ucUpgradeLevels[2] = 1;
    fn_vToggleAllUpgrades();
    EXPECT_EQ(Table_Joueurs.a_stRacer[0].a_ucUpgradeLevels[0], 1);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].a_ucUpgradeLevels[2], 0);
    EXPECT_EQ(Table_Joueurs.a_stRacer[1].ucTyresAboveLevel1, 1);
    // The parts were applied again: the blower shows on car 0, not on car 1,
    // both with the enlarged trunk's twins.
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[0].wVariant, 4);
    EXPECT_EQ(g_a_stCarDamage[1].a_stPart[0].wVariant, 3);
    // The racer table and the car damage are globals that the fixture's TearDown does not reset
    // itself, so the test empties them here.
    Table_Joueurs = tdstRacerTable{};
    g_a_stCarDamage[0] = g_a_stCarDamage[1] = tdstCarDamage{};
}

// The repair code: every racer's damage states go, and a racer taken out of
// the race (a wreck) races again, while a finished one stays finished.
TEST_F(CheatsTest, RepairCodeReadmitsRacersOutOfTheRaceOnly)
{
    Table_Joueurs = tdstRacerTable{};
    Table_Joueurs.ucTotal = 3;
    const int32_t a_lState[3] = {k_lStateOut, k_lStateFinished, k_lStateRacing};
    for (int r = 0; r < 3; ++r) {
        g_a_stRaceProgress[r] = tdstRaceProgress{};
        g_a_stRaceProgress[r].lState = a_lState[r];
        g_a_stJoueurs[r].a_a_ucDamageState[0][0] = 7;
    }
    // The count starts at 1 to match the single racer in the racing state. Readmitting racer 0
    // must raise it to 2, keeping it in step with the states; counting the finished racer too
    // would give 3.
    g_lRacersRacing = 1;
    Type(15);
    EXPECT_EQ(g_a_stRaceProgress[0].lState, k_lStateRacing);
    EXPECT_EQ(g_a_stRaceProgress[1].lState, k_lStateFinished);
    EXPECT_EQ(g_a_stRaceProgress[2].lState, k_lStateRacing);
    EXPECT_EQ(g_lRacersRacing, 2);
    // Repair reaches the finished racer as well: his state stays finished, but his damage is
    // cleared like the others'.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(g_a_stJoueurs[r].a_a_ucDamageState[0][0], 0) << r;
    for (int r = 0; r < 3; ++r) g_a_stRaceProgress[r] = tdstRaceProgress{};
    g_lRacersRacing = 0;
    Table_Joueurs = tdstRacerTable{};
}
