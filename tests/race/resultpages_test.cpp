// The results pages: racers without a result are passed over, the page's
// lines (time, best lap, record, radar speeds in either unit, prize share,
// standings), the record messages and the damage condition on the HUD.
#include "records_fixture.h"

#include "car.h"
#include "laps.h"
#include "raceend.h"
#include "resultpages.h"
#include "raceoverlay.h"

#include <string>

namespace {

// Drives the results pages and the car condition display through global race state and checks the
// texts they leave in the transition table. The fixture registers a transition for each variable
// kind from 2 to 70, so Variable can read a drawn line back by its kind. Racers are numbered Ann
// 0, Bob 1, Cid 2, while pages follow the result order Bob, Ann, Cid. Tests fill in results,
// records and standings before the show call, because that call writes the texts.
class ResultPagesTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        fn_vClearTransitions();
        fn_vClearCarRecords();
        for (int32_t lKind = 2; lKind <= 70; ++lKind) {
            tdstTransition& st = g_a_stTransitions[g_lNbTransitions++];
            st = tdstTransition{};
            st.ucKind = uint8_t(lKind);
            st.ucGroup = lKind == 67 || lKind == 68 ? 12 : 1;
        }
        Table_Joueurs.ucTotal = 3;
        Table_Joueurs.a_stRacer[2].p_stPilot = &g_a_stPilots.a_stPilots[2];
        Table_Joueurs.a_stRacer[2].ucKind = RACER_AI;
        std::strcpy(g_a_stPilots.a_stPilots[2].szName, "Cid");
        // Result order: Bob, Ann, Cid.
        const int32_t a_lPositions[3] = {1, 0, 2};
        // Positions count from 0: racer 0 (Ann) gets 1 and is second, racer 1 (Bob) gets 0 and is
        // first.
        for (int r = 0; r < 3; ++r) fn_p_stCurrentResult(r)->lPosition = a_lPositions[r];
        g_stResultPages = {-1, k_lResultSummaryPage, false};
    }
    void TearDown() override
    {
        fn_vClearTransitions();
        fn_vClearCarRecords();
        g_stResultPages = {-1, k_lResultSummaryPage, false};
        RecordsTest::TearDown();
    }
    static std::string Variable(int32_t lKind)
    {
        const tdstTransition* p_st = fn_p_stFindTransitionByVariable(lKind);
        // A missing transition also reads as empty; with kinds 2 to 70 registered, an empty answer
        // for those means a blank line.
        return p_st ? p_st->szText : "";
    }
};

} // namespace

TEST_F(ResultPagesTest, RacersWithoutAResultArePassedOver)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_p_stCurrentResult(0)->ucFinished = RESULT_FINISHED;
    SetRaceTime(0, 100 << 16);
    // Only Ann (second place) has a result: her page and the summary alternate.
    fn_vShowRaceResults(true, 1);
    EXPECT_EQ(g_stResultPages.lPage, 1);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(Variable(3), "Ann");
    fn_vShowRaceResults(false, 1);
    EXPECT_EQ(g_stResultPages.lPage, k_lResultSummaryPage);
    // Stepping on from the summary wraps round to page 0, but Bob has no result yet, so it lands
    // on 1.
    fn_vShowRaceResults(false, 1);
    EXPECT_EQ(g_stResultPages.lPage, 1);
    fn_vShowRaceResults(false, -1);
    EXPECT_EQ(g_stResultPages.lPage, k_lResultSummaryPage);
    // A timed-out racer has a page; a racer who left the race has none.
    fn_p_stCurrentResult(1)->ucFinished = RESULT_TIME_OUT;
    fn_p_stCurrentResult(2)->ucFinished = RESULT_LEFT;
    fn_vShowRaceResults(false, 1);
    EXPECT_EQ(g_stResultPages.lPage, 0);
    EXPECT_EQ(Variable(3), "Bob");
    EXPECT_EQ(Variable(5), "TIME OUT");
    // The first step reaches Ann's page 1; the second passes over Cid's page 2 and stops at the
    // summary.
    fn_vShowRaceResults(false, 1);
    fn_vShowRaceResults(false, 1);
    EXPECT_EQ(g_stResultPages.lPage, k_lResultSummaryPage);
}

TEST_F(ResultPagesTest, ARacerPageShowsTimesRecordRadarsPrizeAndStandings)
{
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    tdstChampionshipResult& st = *fn_p_stCurrentResult(0);
    st.ucFinished = RESULT_FINISHED;
    SetRaceTime(0, 100 << 16);
    const int32_t a_lWords[3] = {30 << 16, 62 << 16, 100 << 16};   // laps of 30, 32 and 38 s
    // Lap ends are running race times, so a lap is the difference of neighbours: 62 - 30 = 32 s.
    // The best is the first, 30 s.
    for (int i = 0; i < 3; ++i) g_a_stLapRecords[0].a_lLapEnd[i] = a_lWords[i];
    auto* a_stLapTable = reinterpret_cast<tdstRecordEntry*>(g_a_stTracks.a_stTracks[0].a_ucRecordTables + fn_lRecordTableOffset(0));
    // 16384 / 65536 is a quarter second, hence 1:05:250. Ann's 30 s lap is quicker, yet the page
    // reports the stored entry and its holder.
    a_stLapTable[0] = {(65 << 16) + 16384, "Zed"};
    g_a_stLapRecords[0].a_lRadarSpeed[0] = 1820445;      // 100 km/h in m/s
    g_a_stLapRecords[0].a_lRadarBonus[0] = 250;
    // The factor is picked by finishing position: Ann's 1 takes 0.5, shown as 50%.
    g_stChampionship.a_fCashFactors[1] = 0.5f;
    g_a_stPilots.a_stPilots[0].lRaceEarnings = 1200;
    // Entries are indexed by racer; the first field is the place from 0, the second the points.
    g_stChampionship.a_stStandings[1] = {0, 18, 0, 0, 0, 0, 0, 0, 0, 0};
    g_stChampionship.a_stStandings[0] = {1, 12, 0, 0, 0, 0, 0, 0, 0, 0};
    g_stChampionship.a_stStandings[2] = {2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    fn_vShowRaceResults(true, 1);
    EXPECT_EQ(Variable(2), "PLAYER : Ann");
    EXPECT_EQ(Variable(4), "2");
    EXPECT_EQ(Variable(5), "1:40:000");
    EXPECT_EQ(Variable(6), "30:000");
    EXPECT_EQ(Variable(7), "1:05:250");
    EXPECT_EQ(Variable(70), "Zed");
    EXPECT_EQ(Variable(24), "100 Kmh");
    EXPECT_EQ(Variable(27), "250C");
    EXPECT_EQ(Variable(30), "X 50%");
    EXPECT_EQ(Variable(31), "1200C");
    EXPECT_EQ(Variable(38), "1 Bob");
    EXPECT_EQ(Variable(32), "18");
    EXPECT_EQ(Variable(39), "2 Ann");
    EXPECT_EQ(Variable(40), "3 Cid");
    EXPECT_EQ(Variable(34), "3");
    g_stGameMode.bMph = 1;
    // Page 0 in the result order would be Bob's, but this 0 brings up Ann's radar speed: it is not
    // a place in that order.
    fn_vShowResultPage(0);
    EXPECT_EQ(Variable(24), "62 Mph");
    g_stChampionship = tdstChampionship{};
}

TEST(ResultSpeeds, KilometresOrMilesAnHour)
{
    // 1820445 / 65536 is 27.7778 m/s, times 3.6 gives 100. Fractions are dropped (65536 is 3.6
    // km/h, shown as 3) and the sign is ignored.
    const struct {
        int32_t lSpeed;
        bool bMph;
        int32_t lShown;
    } a_stCases[] = {{1820445, false, 100}, {1820445, true, 62}, {-1820445, false, 100}, {0, true, 0}, {65536, false, 3}};
    for (const auto& c : a_stCases) EXPECT_EQ(fn_lResultSpeed(c.lSpeed, c.bMph), c.lShown) << c.lSpeed << c.bMph;
}

TEST_F(ResultPagesTest, RecordMessagesNameTheDriverAndTheTime)
{
    // The first argument picks the line, 0 for kind 20 and 1 for kind 21; the second is the racer.
    fn_vShowRecordMessage(0, 1, (65 << 16) + 16384);
    EXPECT_NE(Variable(20).find(": Bob: 1:05:250"), std::string::npos) << Variable(20);
    EXPECT_EQ(Variable(21), "");
    fn_vShowRecordMessage(1, 0, 42 << 16);
    EXPECT_NE(Variable(21).find(": Ann: 42:000"), std::string::npos) << Variable(21);
}

TEST_F(ResultPagesTest, TheFollowedCarsConditionAndTyres)
{
    Table_Joueurs.a_stRacer[0].lDamageCapacity = 200 << 16;
    Table_Joueurs.a_stRacer[0].lDamageRemaining = 80 << 16;
    g_a_stJoueurs[0].p_stCar = &g_a_stCars.a_stCar[0];
    // 655 is about a hundredth of 65536, so each tyre is 30% worn and the display shows the 70%
    // left.
    for (auto& W : g_a_stCars.a_stCar[0].stDynamics.a_stWheel) W.lTyreWear = 30 * 655;
    fn_vDisplayDamagePercent();
    EXPECT_EQ(Variable(67), "40%");
    EXPECT_EQ(Variable(68), "70%");
    EXPECT_TRUE(fn_p_stFindTransitionByVariable(67)->bActive);
    // Once the local race is over the condition is no longer updated.
    Table_Joueurs.a_stRacer[0].lDamageRemaining = 20 << 16;
    // An update would now read 20 / 200 = 10%, so the old 40% proves the call left the text alone.
    g_stRaceEnd.lLocalRaceOver = 1;
    fn_vDisplayDamagePercent();
    EXPECT_EQ(Variable(67), "40%");
}
