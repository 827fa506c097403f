// Championship results: prize and points, standings and ranking, the next
// race's opening, the countdown's placing, the savegame round trip.
#include "records_fixture.h"

#include "blockfile.h"
#include <fstream>

namespace {

// Fills only racer 0's result for race lRace. Positions count from zero, so 0 is a win and 2 is
// third place. Other fields keep what they held, so callers start from a new championship.
void fn_vSetPodium(int32_t lRace, int32_t lPosition)
{
    tdstChampionshipResult& st = g_stChampionship.a_a_stResults[lRace][0];
    st.lPosition = lPosition;
    st.ucFinished = RESULT_FINISHED;
}

} // namespace

TEST_F(RecordsTest, NextRaceOpensByEarlierResults)
{
    // The rows pin the rule by race number: race 3 stays open with third places (2) in races 0 to
    // 2 but closes on one fourth place (3), race 5 needs a win in races 0 to 5, race 6 needs only
    // its own win, and race 7 stays closed even when won.
    struct Case {
        int32_t lCurrent;
        std::vector<std::pair<int32_t, int32_t>> a_stResults;   // race, position
        bool bOpen;
    } a_stCases[] = {
        {0, {}, true},
        {1, {}, true},
        {3, {{0, 2}, {1, 2}, {2, 2}, {3, 1}}, true},
        {3, {{0, 2}, {1, 3}, {2, 2}, {3, 1}}, false},
        {4, {{0, 0}, {1, 0}, {2, 0}}, false},
        {5, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, true},
        {5, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 0}}, false},
        {6, {{6, 0}}, true},
        {6, {{6, 1}}, false},
        {7, {{7, 0}}, false},
    };
    for (const Case& c : a_stCases) {
        // Each row needs a fresh championship, or the results of the row before would still count
        // towards this one.
        fn_vNewChampionship();
        g_stChampionship.ucCurrentRace = uint8_t(c.lCurrent);
        for (auto [lRace, lPosition] : c.a_stResults) fn_vSetPodium(lRace, lPosition);
        // The local player's finish is a gate of its own: while it is 0 the answer is no, even for
        // rows whose results would open the race.
        g_stRaceEnd.lLocalFinished = 0;
        EXPECT_FALSE(fn_bIsNextRaceOpen()) << "race " << c.lCurrent << ": not finished";
        g_stRaceEnd.lLocalFinished = 1;
        EXPECT_EQ(fn_bIsNextRaceOpen(), c.bOpen) << "race " << c.lCurrent;
    }
    g_stRaceEnd.lLocalFinished = 0;
    // The championship is still the last row's, race 7, which was refused even when finished. The
    // cheat must therefore override both the results and the unfinished race.
    g_bCheatAllRacesOpen = true;
    EXPECT_TRUE(fn_bIsNextRaceOpen());
}

TEST_F(RecordsTest, PrizeAndPointsByPlaceSeventhGetsNothing)
{
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    const struct {
        int32_t lPosition;
        int32_t lPrize, lPoints;
    } a_stCases[] = {{0, 1000, 10}, {1, 600, 6}, {2, 400, 4}, {3, 200, 3}, {4, 0, 2}, {5, 0, 1}, {6, 0, 0}};
    for (const auto& c : a_stCases) {
        // Money is put back to 50 for each row, because the prize is added to it: second place
        // must give 50 + 600 = 650, not a running total.
        g_a_stPilots.a_stPilots[0].lMoney = 50;
        tdstChampionshipResult& st = *fn_p_stCurrentResult(0);
        // Prize and points from the previous row must go, so that a zero expected for a low place
        // cannot be hidden or faked by old values.
        st = tdstChampionshipResult{};
        st.ucFinished = RESULT_FINISHED;
        st.lPosition = c.lPosition;
        // The radar bonuses add up to 1000, yet place 4 must still pay 0 and place 1 exactly 600:
        // they are no part of the prize.
        g_a_stLapRecords[0].a_lRadarBonus[0] = 500;
        g_a_stLapRecords[0].a_lRadarBonus[1] = 300;
        g_a_stLapRecords[0].a_lRadarBonus[2] = 200;
        g_a_stRaceProgress[0].lPosition = c.lPosition;
        fn_vComputeRacePrize(0);
        fn_vComputeRacePoints(0);
        EXPECT_EQ(st.lPrize, c.lPrize) << c.lPosition;
        EXPECT_EQ(g_a_stPilots.a_stPilots[0].lMoney, 50 + c.lPrize);
        EXPECT_EQ(st.lPoints, c.lPoints) << c.lPosition;
    }
    // Not finished: no prize, no points.
    tdstChampionshipResult& st = *fn_p_stCurrentResult(1);
    // A racer who timed out gets nothing, whatever place or radar bonus is recorded for him.
    st.ucFinished = RESULT_TIME_OUT;
    g_a_stLapRecords[1].a_lRadarBonus[0] = 900;
    fn_vComputeRacePrize(1);
    fn_vComputeRacePoints(1);
    EXPECT_EQ(st.lPrize, 0);
    EXPECT_EQ(st.lPoints, 0);
}

TEST_F(RecordsTest, StandingsAddRankWithTiesBySlotAndRestartRemovesTheRace)
{
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    Table_Joueurs.ucTotal = 3;
    Table_Joueurs.a_stRacer[2].p_stPilot = &g_a_stPilots.a_stPilots[2];
    const int32_t a_lPoints[3] = {6, 10, 6};
    for (int32_t r = 0; r < 3; ++r) {
        tdstChampionshipResult& st = *fn_p_stCurrentResult(r);
        st.ucFinished = RESULT_FINISHED;
        st.lPoints = a_lPoints[r];
        st.lPrize = 100 * r;
        // Racer 0 comes second, racer 1 first and racer 2 third. Racers 0 and 2 have equal points,
        // so racer 2 ranking ahead shows that the tie goes by slot and not by the better finish.
        st.lPosition = r == 0 ? 1 : r == 1 ? 0 : 2;
        st.lAverageSpeed = 100 << 16;
        fn_vAddResultToStandings(r);
    }
    // Ranking compares the accumulated points, so it has to run after every racer's result has
    // been added.
    fn_vRankStandings();
    EXPECT_EQ(g_stChampionship.a_stStandings[1].lRank, 0);
    EXPECT_EQ(g_stChampionship.a_stStandings[2].lRank, 1);   // equal points: the later slot first
    EXPECT_EQ(g_stChampionship.a_stStandings[0].lRank, 2);
    EXPECT_EQ(g_stChampionship.a_stStandings[1].lFirsts, 1);
    EXPECT_EQ(g_stChampionship.a_stStandings[0].lSeconds, 1);
    EXPECT_EQ(g_stChampionship.a_stStandings[2].lThirds, 1);
    EXPECT_EQ(g_stChampionship.a_stStandings[0].lMeanSpeed, 100 << 16);
    EXPECT_EQ(fn_lFindRacerByPosition(0), 1);
    EXPECT_EQ(fn_lFindRacerByPosition(9), -1);

    // Only one race was added, so taking it out must bring every total back to zero. The mean
    // speed needs care here: with no races left there is nothing to divide by, and it must read 0.
    fn_vRemoveRaceFromStandings();
    for (int32_t r = 0; r < 3; ++r) {
        const tdstStanding& st = g_stChampionship.a_stStandings[r];
        EXPECT_EQ(st.lPoints, 0);
        EXPECT_EQ(st.lPrize, 0);
        EXPECT_EQ(st.lRaces, 0);
        EXPECT_EQ(st.lMeanSpeed, 0);
        EXPECT_EQ(st.lFirsts + st.lSeconds + st.lThirds, 0);
    }
}

TEST_F(RecordsTest, ResetAndNextRace)
{
    g_stGameMode.eGameMode = GAMEMODE_CHAMPIONSHIP;
    g_stChampionship.ucCurrentRace = 2;
    fn_p_stCurrentResult(0)->lPoints = 5;
    g_a_stPilots.a_stPilots[0].lBestLap = 3;
    fn_vResetRaceResults();
    EXPECT_EQ(g_stChampionship.ucCurrentRace, 2);
    EXPECT_EQ(fn_p_stCurrentResult(0)->lPoints, 0);
    // The largest 32-bit value stands for no lap yet, so that any real lap time compares as
    // better. The first finish time below uses the same convention.
    EXPECT_EQ(g_a_stPilots.a_stPilots[0].lBestLap, 0x7FFFFFFF);
    EXPECT_EQ(g_stRaceEnd.lFirstFinishTime, 0x7FFFFFFF);
    fn_vNextChampionshipRace();
    EXPECT_EQ(g_stChampionship.ucCurrentRace, 2);   // not finished
    // Advancing depends on the local player having finished: the call above left race 2 in place,
    // and the same call now moves on to race 3.
    g_stRaceEnd.lLocalFinished = 1;
    fn_vNextChampionshipRace();
    EXPECT_EQ(fn_ucGetChampionshipRace(), 3);
    // Outside a championship a reset also returns the race number to 0, whereas the reset in
    // championship mode above kept race 2.
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    fn_vResetRaceResults();
    EXPECT_EQ(g_stChampionship.ucCurrentRace, 0);
    // In a network game the advance is counted in ucNetworkRaces, and the championship's race
    // number does not move.
    g_stGameMode.bNetwork = 1;
    fn_vNextChampionshipRace();
    EXPECT_EQ(g_stChampionship.ucCurrentRace, 0);
    EXPECT_EQ(g_stChampionship.ucNetworkRaces, 1);
}

TEST_F(RecordsTest, CountdownPlacesUnfinishedRacersByRanking)
{
    Table_Joueurs.ucTotal = 3;
    fn_p_stCurrentResult(1)->ucFinished = RESULT_FINISHED;
    fn_p_stCurrentResult(1)->lPosition = 0;
    SetRaceTime(1, 100 << 16);
    g_a_stRaceProgress[1].lPosition = 0;
    // Racer 2 is ahead of racer 0 on the track, the reverse of slot order, so handing out the
    // remaining places by slot would give the wrong result. Racer 1 has finished and must keep
    // place 0.
    g_a_stRaceProgress[0].lPosition = 2;
    g_a_stRaceProgress[2].lPosition = 1;
    g_stRaceEnd.lFinishCountdown = 5 << 16;
    fn_vPlaceUnfinishedRacers();
    EXPECT_EQ(fn_p_stCurrentResult(2)->lPosition, 1);
    EXPECT_EQ(fn_p_stCurrentResult(2)->ucFinished, RESULT_TIME_OUT);
    EXPECT_EQ(fn_p_stCurrentResult(0)->lPosition, 2);
    EXPECT_EQ(fn_p_stCurrentResult(1)->ucFinished, RESULT_FINISHED);
    EXPECT_EQ(g_stRaceEnd.lFinishCountdown, 0);
}

TEST_F(RecordsTest, SavegameRoundTripAndMissingFileLeavesTheBlock)
{
    fn_vNewChampionship();
    g_stChampionship.ucCurrentRace = 4;
    g_stChampionship.a_a_stResults[3][7].lPrize = 1234;
    g_stChampionship.a_stStandings[21].lThirds = 2;
    g_stChampionship.lLastValue = -9;
    // The copy is the reference for the comparison. The championship is then started anew, so that
    // a load which did nothing could not pass on values still in memory.
    const tdstChampionship stSaved = g_stChampionship;
    ASSERT_TRUE(fn_bSaveChampionship(nullptr));
    ASSERT_TRUE(std::filesystem::exists("DataBin/savegame1.sav"));
    fn_vNewChampionship();
    ASSERT_TRUE(fn_bLoadChampionship(nullptr));
    EXPECT_EQ(std::memcmp(&g_stChampionship, &stSaved, sizeof stSaved), 0);

    // The block's first byte follows it: 15629 bytes in the block file.
    ZBDF stFile{};
    ASSERT_TRUE(ZBDF_fn_bOpen("DataBin\\savegame1.sav", k_ulSavegameKey, 8012, 0, &stFile));
    std::vector<uint8_t> a_uc(15629);
    ZBDF_fn_vRead(a_uc.data(), long(a_uc.size()), &stFile);
    ZBDF_fn_vClose(&stFile);
    EXPECT_EQ(a_uc[0], 4);
    // Byte 15628 lies just past the 15628-byte block and repeats byte 0, the current race, which
    // was set to 4 above.
    EXPECT_EQ(a_uc[15628], 4);
    int32_t l;
    // The last four bytes of the block, 15624 to 15627, hold lLastValue. The -9 shows that the
    // layout has not shifted between the first field and the last.
    std::memcpy(&l, a_uc.data() + 15624, 4);
    EXPECT_EQ(l, -9);

    std::filesystem::remove("DataBin/savegame1.sav");
    g_stChampionship.ucCurrentRace = 9;
    EXPECT_FALSE(fn_bLoadChampionship(nullptr));
    EXPECT_EQ(g_stChampionship.ucCurrentRace, 9);
}

TEST_F(RecordsTest, DamagedSavegameIsRefusedAndTheGameGoesOn)
{
    g_stChampionship.ucCurrentRace = 4;
    ASSERT_TRUE(fn_bSaveChampionship(nullptr));
    const std::string szWhole = fn_szReadWholeFile("DataBin/savegame1.sav");
    std::vector<std::string> a_szCases = {std::string("\x01\x02\x03\x04", 4)};
    // Cuts start at 0, an empty file, and go on in steps of 1001 bytes. The cut at 8008 ends 4
    // bytes short of the first 8012-byte block, so blocks broken off near their end are tried too.
    for (size_t n = 0; n < szWhole.size(); n += 1001) a_szCases.push_back(szWhole.substr(0, n));
    std::string szSum = szWhole;
    // Flipping one bit leaves the file at its full length, so only a check of the contents can
    // refuse it.
    szSum[8012 + 100] ^= 0x20;                          // a payload word of block 1
    a_szCases.push_back(szSum);
    for (const std::string& szBytes : a_szCases) {
        SCOPED_TRACE(std::to_string(szBytes.size()) + " bytes");
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before the load opens it. Truncating keeps the tail of a longer earlier case out.
        std::ofstream("DataBin/savegame1.sav", std::ios::binary | std::ios::trunc) << szBytes;
        // The saved race is 4, so 6 tells a championship left alone from one partly overwritten by
        // the load.
        g_stChampionship.ucCurrentRace = 6;
        EXPECT_FALSE(fn_bLoadChampionship(nullptr));
        EXPECT_EQ(g_stChampionship.ucCurrentRace, 6) << "the championship in play is kept";
    }
}

TEST_F(RecordsTest, ASavegameThatCannotBeReadIsNotSavedOver)
{
    // A link to itself: there, but no one can open it (root neither).
    std::filesystem::create_directories("DataBin");
    // The target is resolved from the link's own directory, so the name leads back to the link
    // itself and opening it fails.
    std::filesystem::create_symlink("savegame1.sav", "DataBin/savegame1.sav");
    EXPECT_FALSE(fn_bLoadChampionship(nullptr));
    g_stChampionship.ucCurrentRace = 2;
    EXPECT_FALSE(fn_bSaveChampionship(nullptr));
    // is_symlink looks at the link without following it. Finding it still there shows that the
    // refused save neither removed nor replaced it.
    EXPECT_TRUE(std::filesystem::is_symlink("DataBin/savegame1.sav"));
}
