// Race end: the finish countdown, the local end rules, result positions,
// the results lines of the HUD.
#include "records_fixture.h"

#include "cheats.h"
#include "dictionary.h"
#include "laps.h"
#include "records.h"
#include "raceend.h"
#include "racenet.h"
#include "raceevents.h"
#include "resultpages.h"
#include "timing.h"
#include "raceoverlay.h"
#include "car.h"

namespace {

class RaceEndTest : public RecordsTest {
protected:
    void SetUp() override
    {
        RecordsTest::SetUp();
        fn_vClearTransitions();
        // One transition per HUD variable the results use: names 8-13, texts 14-19, countdown 65.
        for (int32_t lKind : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 65}) {
            tdstTransition& st = g_a_stTransitions[g_lNbTransitions++];
            st = tdstTransition{};
            st.ucKind = uint8_t(lKind);
        }
        Table_Joueurs.ucTotal = 3;
        Table_Joueurs.a_stRacer[2].p_stPilot = &g_a_stPilots.a_stPilots[2];
        Table_Joueurs.a_stRacer[2].ucKind = RACER_AI;
        std::strcpy(g_a_stPilots.a_stPilots[2].szName, "Cid");
        for (int r = 0; r < 3; ++r) g_a_stRaceProgress[r].lPosition = r;
    }
    void TearDown() override
    {
        fn_vClearTransitions();
        g_lFrameDelta = 0;
        RecordsTest::TearDown();
    }
    static std::string Variable(int32_t lKind)
    {
        const tdstTransition* p_st = fn_p_stFindTransitionByVariable(lKind);
        return p_st ? p_st->szText : "";
    }
    static void Finish(int32_t r, int32_t lTime)
    {
        SetRaceTime(r, lTime);
        fn_vPlayerFinished(r, RESULT_FINISHED);
    }
    // Cid (racer 2) is home first, in 1:40.
    static void CidHomeFirst()
    {
        SetRaceTime(2, 100 << 16);
        fn_vResortRanking(2);
        fn_vPlayerFinished(2, RESULT_FINISHED);
    }
};

} // namespace

TEST_F(RaceEndTest, CountdownStartsWithTheLocalFinishOnly)
{
    Finish(1, 100 << 16);                       // an opponent alone starts none
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
    EXPECT_EQ(g_stRaceEnd.lFirstFinishTime, 100 << 16);
    Finish(0, 110 << 16);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 60 << 16);
    EXPECT_EQ(g_stRaceEnd.lLocalFinished, 1);
    EXPECT_EQ(fn_p_stCurrentResult(0)->lPosition, 0);
    fn_vPlayerFinished(0, RESULT_GAME_OVER);    // a second end is ignored
    EXPECT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_FINISHED);

    // The countdown runs out: the last racer is timed out and the race ends.
    g_lFrameDelta = 30 << 16;
    fn_vUpdateFinishCountdown();
    EXPECT_EQ(Variable(65), "30");
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 0);
    fn_vUpdateFinishCountdown();
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(fn_p_stCurrentResult(2)->lPosition, 2);
}

TEST_F(RaceEndTest, RunningCountdownKeptAndNetworkFinisherShortensIt)
{
    g_stRaceEnd.lFinishCountdown = 20 << 16;
    Finish(0, 110 << 16);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 20 << 16);

    fn_vResetRaceResults();
    g_stGameMode.bNetwork = 1;
    // A fourth racer still racing keeps the network race going.
    Table_Joueurs.ucTotal = 4;
    g_a_stRaceProgress[3].lPosition = 3;
    Finish(1, 100 << 16);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 60 << 16);
    Finish(2, 90 << 16);                        // an earlier time: first finish 90, 60 s from it
    EXPECT_EQ(g_stRaceEnd.lFirstFinishTime, 90 << 16);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 60 << 16);
    Finish(0, 120 << 16);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 30 << 16);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 0);
    // The last one ends the race for this machine: no countdown any more.
    Finish(3, 130 << 16);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
}

TEST_F(RaceEndTest, LocalEndRules)
{
    struct Case {
        const char* szWhat;
        uint8_t eMode;
        int32_t lTrackId;
        tdstLocalEndState st;
        bool bCheat;
        bool bDue;
    } a_stCases[] = {
        {"no clock", GAMEMODE_ARCADE, 4, {-1, 0, 100 << 16, true, false, false}, false, false},
        {"clock out, slow", GAMEMODE_ARCADE, 4, {65535, 10 << 16, 100 << 16, true, false, false}, false, true},
        {"clock out, fast", GAMEMODE_ARCADE, 4, {0, (10 << 16) + 1, 100 << 16, true, false, false}, false, false},
        {"clock out, fast, championship", GAMEMODE_CHAMPIONSHIP, 4, {0, 50 << 16, 100 << 16, true, false, false}, false, true},
        {"clock, a second left", GAMEMODE_ARCADE, 4, {65536, 0, 100 << 16, true, false, false}, false, false},
        {"clock out, cheat", GAMEMODE_ARCADE, 4, {0, 0, 100 << 16, true, false, false}, true, false},
        {"clock out, replay", GAMEMODE_ARCADE, 4, {0, 0, 100 << 16, true, false, true}, false, false},
        {"wreck", GAMEMODE_ARCADE, 4, {-1, 0, 100 << 16, true, true, false}, false, true},
        {"wreck in the overlay", GAMEMODE_ARCADE, 4, {-1, 0, 100 << 16, false, true, false}, false, false},
        {"two hours", GAMEMODE_ARCADE, 4, {-1, 0, (7200 << 16) + 1, true, false, false}, false, true},
        {"track 7 after 80 s", GAMEMODE_CHAMPIONSHIP, 7, {-1, 0, (80 << 16) + 1, true, false, false}, false, true},
        {"track 7 at 80 s", GAMEMODE_CHAMPIONSHIP, 7, {-1, 0, 80 << 16, true, false, false}, false, false},
        {"track 7, single race", GAMEMODE_ARCADE, 7, {-1, 0, 90 << 16, true, false, false}, false, false},
    };
    for (const Case& c : a_stCases) {
        g_stGameMode.eGameMode = int8_t(c.eMode) & 7;
        g_a_stTracks.a_stTracks[0].lId = c.lTrackId;
        g_ucCheatNoTimeOut = c.bCheat;
        fn_vResetRaceEndState();
        EXPECT_EQ(fn_bLocalRaceEndDue(c.st), c.bDue) << c.szWhat;
    }
    g_ucCheatNoTimeOut = 0;
    // None once the local racer has a result.
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_stRaceEnd.lLocalFinished = 1;
    EXPECT_FALSE(fn_bLocalRaceEndDue({-1, 0, 0, true, true, false}));
    g_stRaceEnd.lLocalFinished = 0;
    fn_vCheckLocalEndRules({-1, 0, 0, true, true, false});
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(g_stRaceEnd.lLocalRaceOver, 1);
}

// A single race whose clock ran out for the player: the others have the
// minute a finish gives them, the player's car times out, and the results
// follow as after any finish. A championship counts its standings when the
// clock runs out and starts no countdown.
TEST_F(RaceEndTest, AClockRunOutForThePlayerEndsInTheResults)
{
    const tdstLocalEndState stClockOut{0, 0, 50 << 16, true, false, false};
    for (const uint8_t eMode : {uint8_t(GAMEMODE_ARCADE), uint8_t(GAMEMODE_CHAMPIONSHIP)}) {
        SCOPED_TRACE(eMode == GAMEMODE_ARCADE ? "single race" : "championship");
        fn_vResetRaceResults();
        g_stResultPages.lPage = -1;
        g_stGameMode.eGameMode = int8_t(eMode) & 7;
        fn_vInitRaceRanking();
        fn_vCheckLocalEndRules(stClockOut);
        ASSERT_EQ(g_stRaceEnd.lLocalRaceOver, 1);
        if (eMode == GAMEMODE_CHAMPIONSHIP) {
            EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
            continue;
        }
        EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 60 << 16);
        CidHomeFirst();
        EXPECT_EQ(g_stResultPages.lPage, -1) << "the others still have their minute";
        g_lFrameDelta = 61 << 16;
        fn_vUpdateFinishCountdown();
        EXPECT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_TIME_OUT);
        EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, RESULT_FINISHED);
        EXPECT_GE(g_stResultPages.lPage, 0) << "the results are shown";
    }
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_lFrameDelta = 0;
}

TEST_F(RaceEndTest, ResultRowsGapsAndTimeOut)
{
    Finish(1, (62 << 16) + 32768);              // ranked first
    g_a_stRaceProgress[0].lPosition = 1;
    g_a_stRaceProgress[1].lPosition = 0;
    Finish(0, (64 << 16) + 16384);
    fn_vPlayerFinished(2, RESULT_TIME_OUT);
    fn_vShowResults(0, false);
    EXPECT_EQ(Variable(8), "1 Bob");
    EXPECT_EQ(Variable(14), "1:02:500");
    EXPECT_EQ(Variable(9), "2 Ann");
    EXPECT_EQ(Variable(15), "+1:750");
    EXPECT_EQ(Variable(10), "3 Cid");
    EXPECT_EQ(Variable(16), fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", "TIMEOUT"));
    EXPECT_NE(Variable(16), "+0:000");
    char sz[32];
    fn_vFormatRaceTime(59 << 16, "", sz, sizeof sz);
    EXPECT_STREQ(sz, "59:000");
}

// Racers level at a network race's end (timed out side by side on the
// grid) whose ends came last to first: once all are done the list shows
// them in slot order, as every other machine does, not as they came.
TEST_F(RaceEndTest, NetworkListRowsFollowTheRankingOnceAllAreDone)
{
    g_stGameMode.bNetwork = 1;
    fn_vInitRaceRanking();
    for (int32_t r : {2, 1, 0}) {
        g_a_stRaceProgress[r].lFinishKey = 10;
        fn_vResortRanking(r);
        fn_vPlayerFinished(r, RESULT_TIME_OUT);
    }
    ASSERT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(Variable(8), "1 Ann");
    EXPECT_EQ(Variable(9), "2 Bob");
    EXPECT_EQ(Variable(10), "3 Cid");
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(fn_p_stCurrentResult(r)->lPosition, r);
}

namespace raceend_test {

// The list's rows: names (8-10), with their times or statuses (14-16).
std::string fn_szList(bool bTexts = true)
{
    std::string sz;
    for (int32_t lRow = 0; lRow < 3; ++lRow) {
        const tdstTransition* p_stName = fn_p_stFindTransitionByVariable(8 + lRow);
        const tdstTransition* p_stText = fn_p_stFindTransitionByVariable(14 + lRow);
        sz += std::string(p_stName ? p_stName->szText : "");
        if (bTexts) sz += std::string(" ") + (p_stText ? p_stText->szText : "");
        sz += "|";
    }
    return sz;
}

// The finish countdown runs out on this machine.
void fn_vCountdownRunsOut()
{
    g_lFrameDelta = 61 << 16;
    fn_vUpdateFinishCountdown();
}

// The other machine reports its player timed out on the grid, keyed by its
// route progress as this machine keys its own.
void fn_vOtherMachineTimesOut(int32_t lRacer)
{
    g_a_stRaceProgress[lRacer].lFinishKey = fn_lGetRouteProgress(lRacer);
    fn_vResortRanking(lRacer);
    fn_vPlayerFinished(lRacer, RESULT_TIME_OUT);
}

} // namespace raceend_test

// Ann and Bob, each on a machine of their own, stand level on the grid when
// the countdown runs out; Cid finished. Each machine times out its own
// player, then hears of the other's time-out. Whatever came first, both
// machines list the two alike at every step, and the list stays as it is
// under every results page and the summary.
TEST_F(RaceEndTest, TimedOutRacersListedAlikeOnEitherMachineAndEveryPage)
{
    using namespace raceend_test;
    const std::string szTimeOut = fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", "TIMEOUT");
    std::string a_szOwnEnd[2], a_szFinal[2];
    for (int32_t lLocal : {0, 1}) {
        SCOPED_TRACE(lLocal ? "Bob's machine" : "Ann's machine");
        const int32_t lOther = 1 - lLocal;
        fn_vResetRaceResults();
        g_stGameMode.bNetwork = 1;
        g_stGameMode.eGameMode = GAMEMODE_ARCADE;
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[lLocal];
        Table_Joueurs.a_stRacer[lLocal].ucKind = RACER_HUMAN;
        Table_Joueurs.a_stRacer[lOther].ucKind = uint8_t(RACER_HUMAN | RACER_REMOTE);
        g_stResultPages = {-1, k_lResultSummaryPage, false};
        fn_vInitRaceRanking();
        CidHomeFirst();
        fn_vCountdownRunsOut();
        ASSERT_EQ(fn_p_stCurrentResult(lLocal)->ucFinished, RESULT_TIME_OUT);
        ASSERT_EQ(g_stRaceEnd.lRaceOver, 0);
        a_szOwnEnd[lLocal] = fn_szList(false);
        fn_vOtherMachineTimesOut(lOther);
        ASSERT_EQ(g_stRaceEnd.lRaceOver, 1);
        a_szFinal[lLocal] = fn_szList();
        EXPECT_EQ(a_szFinal[lLocal], "1 Cid 1:40:000|2 Ann " + szTimeOut + "|3 Bob " + szTimeOut + "|");
        // The pages, racer by racer in result order, then the summary.
        for (int32_t lPage = 0; lPage <= k_lResultSummaryPage; ++lPage) {
            const int32_t lShown = g_stResultPages.lPage;
            EXPECT_EQ(fn_szList(), a_szFinal[lLocal]) << "page " << lShown;
            if (lShown >= 0 && lShown < 3) {
                EXPECT_EQ(fn_p_stCurrentResult(fn_lFindRacerByPosition(lShown))->lPosition, lShown);
            }
            fn_vShowRaceResults(false, 1);
        }
    }
    // Before the other's report each machine knows its own player's status
    // only; the places are the same.
    EXPECT_EQ(a_szOwnEnd[0], a_szOwnEnd[1]);
    EXPECT_EQ(a_szFinal[0], a_szFinal[1]);
    fn_vClearRaceNetEvents();
    g_lFrameDelta = 0;
}

// The list's rows on the screen: those whose name (8-10) and text (14-16)
// are both shown; -1 for a row shown by half.
namespace raceend_test {
int32_t fn_lRowsShown()
{
    int32_t lRows = 0;
    for (int32_t lRow = 0; lRow < 3; ++lRow) {
        const tdstTransition* p_stName = fn_p_stFindTransitionByVariable(8 + lRow);
        const tdstTransition* p_stText = fn_p_stFindTransitionByVariable(14 + lRow);
        if (p_stName->bActive != p_stText->bActive) return -1;
        lRows += p_stName->bActive;
    }
    return lRows;
}
} // namespace raceend_test

// The list is written at every end but shows only once this machine's own
// racer is done, on either side of a network race and outside one: before
// that the ends still to come move the places (the machine that shows its
// list first has the others' reports in flight).
TEST_F(RaceEndTest, ListShowsOnceTheLocalRacerIsDone)
{
    using namespace raceend_test;
    for (const bool bNetwork : {true, false}) {
        SCOPED_TRACE(bNetwork ? "network race" : "single race");
        fn_vResetRaceResults();
        fn_vClearTransitions();
        for (int32_t lKind : {8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 65}) {
            tdstTransition& st = g_a_stTransitions[g_lNbTransitions++];
            st = tdstTransition{};
            st.ucKind = uint8_t(lKind);
        }
        g_stGameMode.bNetwork = bNetwork;
        Table_Joueurs.a_stRacer[1].ucKind = uint8_t(RACER_HUMAN | (bNetwork ? RACER_REMOTE : 0));
        fn_vInitRaceRanking();
        // Cid is home first: the list has his row, not yet on the screen.
        CidHomeFirst();
        EXPECT_EQ(Variable(8), "1 Cid");
        EXPECT_EQ(fn_lRowsShown(), 0);
        // Ann, the local racer, is done: her list shows, a row for every
        // racer in a network race, for those with a result outside one.
        if (bNetwork) {
            fn_vCountdownRunsOut();
            ASSERT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_TIME_OUT);
        } else {
            Finish(0, 110 << 16);
        }
        EXPECT_EQ(fn_lRowsShown(), bNetwork ? 3 : 2);
        // A later end (the other machine's report) keeps it on the screen.
        if (bNetwork) {
            fn_vOtherMachineTimesOut(1);
            EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
            EXPECT_EQ(fn_lRowsShown(), 3);
            EXPECT_EQ(Variable(16), fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", "TIMEOUT"));
        }
    }
    fn_vClearRaceNetEvents();
    g_lFrameDelta = 0;
}

// A car of this machine taken out of the race before the countdown ran out
// (parked, no result) is in the time-outs this machine reports: it times
// out here too, so that this machine's race ends once the others' reports
// are in.
TEST_F(RaceEndTest, NetworkCountdownTimesOutAnOwnCarTakenOutOfTheRace)
{
    g_stGameMode.bNetwork = 1;
    Table_Joueurs.a_stRacer[1].ucKind = uint8_t(RACER_HUMAN | RACER_REMOTE);
    fn_vInitRaceRanking();
    fn_vRacerOut(2);
    ASSERT_EQ(g_a_stRaceProgress[2].lState, k_lStateOut);
    g_stRaceEnd.lFinishCountdown = 1 << 16;
    g_lFrameDelta = 2 << 16;
    fn_vUpdateFinishCountdown();
    EXPECT_EQ(fn_p_stCurrentResult(0)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_NONE) << "another machine's racer waits for its report";
    EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(g_a_stRaceProgress[2].lState, k_lStateOut);
    fn_vResortRanking(1);
    fn_vPlayerFinished(1, RESULT_TIME_OUT);
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    g_lFrameDelta = 0;
}

TEST_F(RaceEndTest, SevenRacersSixRows)
{
    Table_Joueurs.ucTotal = 7;
    for (int r = 0; r < 7; ++r) {
        Table_Joueurs.a_stRacer[r].p_stPilot = &g_a_stPilots.a_stPilots[r];
        std::snprintf(g_a_stPilots.a_stPilots[r].szName, 32, "P%d", r);
        g_a_stRaceProgress[r].lPosition = r;
        fn_p_stCurrentResult(r)->ucFinished = RESULT_TIME_OUT;
    }
    // A transition of the variable the seventh row would have written.
    tdstTransition& stRecord = g_a_stTransitions[g_lNbTransitions++];
    stRecord = tdstTransition{};
    stRecord.ucKind = 20;
    fn_vShowResults(0, false);
    EXPECT_EQ(Variable(13), "6 P5");
    EXPECT_EQ(Variable(20), "");
    for (int32_t lRow = 6; lRow < 7; ++lRow) fn_vShowResultLine(lRow, 6, false);
    EXPECT_EQ(Variable(20), "");
}

TEST_F(RaceEndTest, LapWordsBestLapAndTheLastLapFinishes)
{
    tdstRaceProgress& stLaps = g_a_stRaceProgress[1];
    const int32_t* a_lLapWords = g_a_stLapRecords[1].a_lLapEnd;
    tdstPilot& P = g_a_stPilots.a_stPilots[1];
    const int32_t a_lEnds[4] = {0, 60 << 16, 115 << 16, 175 << 16};
    for (int32_t lLap = 1; lLap <= 3; ++lLap) stLaps.a_lPass[lLap][0] = a_lEnds[lLap];
    stLaps.lLaps = 0;
    fn_vOnLapCompleted(1);                      // first crossing
    EXPECT_EQ(P.lBestLap, 0x7FFFFFFF);
    stLaps.lLaps = 1;
    fn_vOnLapCompleted(1);
    EXPECT_EQ(a_lLapWords[0], 60 << 16);  // lap 0: its cumulative time
    EXPECT_EQ(P.lBestLap, 60 << 16);
    EXPECT_EQ(P.lLapsLed, 1);
    stLaps.lLaps = 2;
    fn_vOnLapCompleted(1);
    fn_vOnLapCompleted(1);                      // the same lap twice counts once
    EXPECT_EQ(P.lBestLap, 55 << 16);
    EXPECT_EQ(P.lLapsLed, 2);
    auto* a_stLapTable = reinterpret_cast<tdstRecordEntry*>(g_a_stTracks.a_stTracks[0].a_ucRecordTables + 360);
    EXPECT_EQ(a_stLapTable[0].lValue, 55 << 16);   // the lap records, second in the file
    stLaps.lLaps = 3;
    fn_vOnLapCompleted(1);
    EXPECT_EQ(fn_lRacerRaceTime(1), 175 << 16) << "the race time is the last lap's end";
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_FINISHED);

    // Past eight laps no lap word is written.
    stLaps.lLaps = 9;
    stLaps.a_lPass[9][0] = 999;
    fn_vOnLapCompleted(1);
    for (int32_t L = 0; L < 8; ++L) EXPECT_NE(a_lLapWords[L], 999);
}

// When the race ends for everyone, each car still racing stops where it is
// (out of collisions and the on-road order), one that had finished keeps
// what it had, and in a network race another machine's car is left to it.
TEST_F(RaceEndTest, CarsStillRacingStopWhenTheRaceEndsForAll)
{
    struct Case {
        const char* szWhat;
        bool bNetwork;
        uint8_t ucKind2;
        bool bParked2;
    };
    const Case a_stCases[] = {
        {"single race, an opponent still racing", false, RACER_AI, true},
        {"network race, this machine's opponent", true, RACER_AI, true},
        {"network race, another machine's racer", true, uint8_t(RACER_HUMAN | RACER_REMOTE), false},
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szWhat);
        fn_vResetRaceEndState();
        g_stGameMode.bNetwork = c.bNetwork;
        Table_Joueurs.a_stRacer[2].ucKind = c.ucKind2;
        const int32_t a_lState[3] = {k_lStateFinished, k_lStateRacing, k_lStateRacing};
        for (int r = 0; r < 3; ++r) {
            g_a_stRaceProgress[r].lState = a_lState[r];
            g_a_stJoueurs[r].ulDriveFlags = k_ulDriveAutopilot;
            g_a_stJoueurs[r].ulLeftFlags = 0;
        }
        g_lRacersRacing = 2;
        fn_vEndRaceForAll();
        EXPECT_EQ(g_a_stJoueurs[0].ulDriveFlags, k_ulDriveAutopilot) << "finished before: left alone";
        EXPECT_EQ(g_a_stJoueurs[1].ulDriveFlags, k_ulDriveFinished);
        EXPECT_EQ(g_a_stJoueurs[1].ulLeftFlags & 3u, 3u);
        EXPECT_EQ(g_a_stJoueurs[2].ulDriveFlags, c.bParked2 ? k_ulDriveFinished : k_ulDriveAutopilot);
        EXPECT_EQ(g_lRacersRacing, 0);
    }
    for (int r = 0; r < 3; ++r) g_a_stJoueurs[r] = tdstJoueur{};
    fn_vResetRaceEndState();
}

// The single race's countdown running out is what ends it for the others.
TEST_F(RaceEndTest, CountdownRunningOutStopsTheCarsStillRacing)
{
    Finish(0, 100 << 16);
    for (int r = 0; r < 3; ++r) g_a_stRaceProgress[r].lState = r == 0 ? k_lStateFinished : k_lStateRacing;
    g_a_stJoueurs[2].ulDriveFlags = 0;
    g_lRacersRacing = 2;
    g_lFrameDelta = 61 << 16;
    fn_vUpdateFinishCountdown();
    EXPECT_EQ(g_stRaceEnd.lRaceOver, 1);
    EXPECT_EQ(g_a_stJoueurs[2].ulDriveFlags, k_ulDriveFinished);
    for (int r = 0; r < 3; ++r) g_a_stJoueurs[r] = tdstJoueur{};
}
