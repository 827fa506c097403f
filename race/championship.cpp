// race/championship.cpp — results, standings, prizes and points of a
// championship, which race opens next, and the block's savegame.
#include "championship.h"
#include "drivers.h"
#include "records.h"
#include "carcatalogue.h"

#include "blockfile.h"
#include "dataconst.h"
#include "datafile.h"
#include "datapath.h"
#include "folders.h"
#include "fatal.h"
#include "options.h"
#include "raceend.h"
#include "raceoverlay.h"
#include "win32_file.h"

#include <cstdio>
#include <cstring>

tdstChampionship g_stChampionship = {};
tdstRaceEnd g_stRaceEnd = {};
bool g_bCheatAllRacesOpen = false;

namespace {

// Points by finishing position, counted from 0: the winner gets 10, the sixth 1.
constexpr int32_t k_a_lPoints[] = {10, 6, 4, 3, 2, 1};
constexpr int32_t k_lFinishCountdownGroup = 9;
constexpr long k_lSavegameEntries = 16;
constexpr uint32_t k_ulSavegameBlockSize = 8012;

bool fn_bValidRacer(int32_t lRacer)
{
    return lRacer >= 0 && lRacer < k_lChampionshipSlots;
}

// The results row in use. A current race past the table falls back to row 0, so callers can index
// without their own test.
uint8_t fn_ucResultRace()
{
    return g_stChampionship.ucCurrentRace < k_lChampionshipRaces ? g_stChampionship.ucCurrentRace : 0;
}

tdstPilot* fn_p_stPilotOf(int32_t lRacer)
{
    return fn_bValidRacer(lRacer) ? Table_Joueurs.a_stRacer[lRacer].p_stPilot : nullptr;
}

// The index comes from the pointer's place in the racer table; without a current racer it is 0.
int32_t fn_lLocalRacer()
{
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

// Positions count from 0, so below 3 means the first three. The second test keeps a race without a
// result from counting on its stored position. A racer placed by time-out does count here.
bool fn_bPodium(int32_t lRace)
{
    const tdstChampionshipResult& st = g_stChampionship.a_a_stResults[lRace][fn_lLocalRacer()];
    return st.lPosition < 3 && st.ucFinished != RESULT_NONE;
}

bool fn_bWon(int32_t lRace)
{
    const tdstChampionshipResult& st = g_stChampionship.a_a_stResults[lRace][fn_lLocalRacer()];
    return st.lPosition == 0 && st.ucFinished != RESULT_NONE;
}

void fn_vResetPilotRaceValues()
{
    for (tdstPilot& st : g_a_stPilots.a_stPilots) {
        st.lLapsLed = 0;
        // The largest value, so that the first lap driven is an improvement.
        st.lBestLap = 0x7FFFFFFF;
        st.lNitroUsed = 0;
        st.lRaceEarnings = 0;
        st.lAverageSpeed = 0;
        st.ucRadarPasses = 0;
        std::memset(st.a_lBestRadarSpeeds, 0, sizeof st.a_lBestRadarSpeeds);
        std::memset(st.a_lBestRadarBonuses, 0, sizeof st.a_lBestRadarBonuses);
    }
}

} // namespace

// The cash factors and points are copied into the block because they are saved and loaded with it.
// A loaded savegame therefore brings its own values.
void fn_vNewChampionship()
{
    g_stChampionship = tdstChampionship{};
    for (size_t i = 0; i < std::size(k_a_fChampionshipCashFactors); ++i) g_stChampionship.a_fCashFactors[i] = k_a_fChampionshipCashFactors[i];
    for (size_t i = 0; i < std::size(k_a_lPoints); ++i) g_stChampionship.a_lPoints[i] = k_a_lPoints[i];
}

void fn_vResetRaceEndState()
{
    g_stRaceEnd = tdstRaceEnd{};
    // The largest value, so a real finish time compares as earlier.
    g_stRaceEnd.lFirstFinishTime = 0x7FFFFFFF;
}

void fn_vResetRaceResults()
{
    // The race number is settled first because fn_ucResultRace picks the row to clear from it. In
    // a local championship the rows of the other races survive, which the opening rules in
    // fn_bIsNextRaceOpen depend on.
    if (g_stGameMode.eGameMode != GAMEMODE_CHAMPIONSHIP || g_stGameMode.bNetwork) g_stChampionship.ucCurrentRace = 0;
    for (tdstChampionshipResult& st : g_stChampionship.a_a_stResults[fn_ucResultRace()]) st = tdstChampionshipResult{};
    fn_vResetPilotRaceValues();
    fn_vResetRaceEndState();
    fn_vResetPilotRaceValues();
}

// Moves on only when the local player has finished and a further race exists. It reads
// g_stRaceEnd, so it must run before fn_vResetRaceEndState replaces that. It does not ask whether
// the next race is open; fn_bIsNextRaceOpen answers that separately. A network game stays on race
// 0 and counts its races instead.
void fn_vNextChampionshipRace()
{
    if (g_stGameMode.bNetwork) {
        g_stChampionship.ucCurrentRace = 0;
        ++g_stChampionship.ucNetworkRaces;
        return;
    }
    if (g_stRaceEnd.lLocalFinished && g_stChampionship.ucCurrentRace + 1 < k_lChampionshipRaces)
        ++g_stChampionship.ucCurrentRace;
}

// Decides from the race just driven, counted from 0, and the stored results of the local racer.
// Finishing is enough after races 0 and 1; later steps ask for podiums, then wins. Past race 6
// nothing opens. The cheat is tested first and needs no finish.
bool fn_bIsNextRaceOpen()
{
    if (g_bCheatAllRacesOpen) return true;
    if (!g_stRaceEnd.lLocalFinished) return false;
    const int32_t c = g_stChampionship.ucCurrentRace;
    if (c <= 1) return true;
    // Example: after race 3 the next opens with a place in the first three in races 0, 1, 2 and 3.
    if (c >= 2 && c <= 4) return fn_bPodium(0) && fn_bPodium(1) && fn_bPodium(2) && fn_bPodium(c);
    if (c == 5) {
        // Passing race 5 takes a win in all six races from 0 to 5.
        for (int32_t k = 0; k <= 5; ++k)
            if (!fn_bWon(k)) return false;
        return true;
    }
    if (c == 6) return fn_bWon(6);
    return false;
}

uint8_t fn_ucGetChampionshipRace()
{
    return g_stChampionship.ucCurrentRace;
}

// Points into the shared block, so writes through it change the stored result. A racer number out
// of range gives null.
tdstChampionshipResult* fn_p_stCurrentResult(int32_t lRacer)
{
    return fn_bValidRacer(lRacer) ? &g_stChampionship.a_a_stResults[fn_ucResultRace()][lRacer] : nullptr;
}

bool fn_bChampionshipResultSet(int32_t lRacer)
{
    const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    return p_stResult && p_stResult->ucFinished == RESULT_FINISHED;
}

// The prize is the racer's bonus total times the cash factor of the stored position, cut to a
// whole number: a total of 1001 at a factor of 0.5 pays 500. The position must be in the result
// before this runs. The money is added to the pilot on each call, so it belongs once after a race.
void fn_vComputeRacePrize(int32_t lRacer)
{
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    tdstPilot* p_stPilot = fn_p_stPilotOf(lRacer);
    if (!p_stResult) return;
    // A racer who did not finish, including one placed by time-out, earns nothing, and any earlier
    // prize in the result is cleared.
    if (p_stResult->ucFinished != RESULT_FINISHED) {
        p_stResult->lPrize = 0;
        if (p_stPilot) p_stPilot->lRaceEarnings = 0;
        return;
    }
    const int32_t lBonus = fn_lRacerBonusTotal(lRacer);
    const int32_t lPosition = p_stResult->lPosition;
    const float fFactor =
        lPosition >= 0 && lPosition < k_lChampionshipSlots ? g_stChampionship.a_fCashFactors[lPosition] : 0.0f;
    const int32_t lPrize = int32_t(float(lBonus) * fFactor);
    if (p_stPilot) {
        p_stPilot->lMoney += lPrize;
        p_stPilot->lRaceEarnings = lPrize;
    }
    p_stResult->lPrize = lPrize;
}

void fn_vComputeRacePoints(int32_t lRacer)
{
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    if (!p_stResult) return;
    // Points go by the live ranking, while the prize uses the position stored in the result.
    const int32_t lPosition = fn_lRacerRanking(lRacer);
    p_stResult->lPoints = p_stResult->ucFinished == RESULT_FINISHED && lPosition >= 0 && lPosition < k_lChampionshipSlots
                              ? g_stChampionship.a_lPoints[lPosition]
                              : 0;
}

// Copies the pilot's race values into the result, so it must run before fn_vResetPilotRaceValues
// clears them. Position, prize and points are not touched here.
void fn_vFillRaceResult(int32_t lRacer)
{
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    const tdstPilot* p_stPilot = fn_p_stPilotOf(lRacer);
    if (!p_stResult || !p_stPilot) return;
    const int32_t lRaceTime = fn_lRacerRaceTime(lRacer);
    p_stResult->lRaceTime = lRaceTime;
    p_stResult->lBestLap = p_stPilot->lBestLap;
    p_stResult->lNitroUsed = p_stPilot->lNitroUsed;
    p_stResult->lRadarPasses = p_stPilot->ucRadarPasses;
    p_stResult->lCarId = p_stPilot->p_stCar ? int32_t(p_stPilot->p_stCar->ulCarId) : 0;
    p_stResult->lLapsLed = p_stPilot->lLapsLed;
    // A race time of 0 would divide by zero; the stored speed then stays as it was.
    if (lRaceTime >= 1) {
        const int64_t llMetres = int64_t(fn_lGetCourseLength(0)) * fn_lRacerLapsDone(lRacer);
        // 235930 / 65536 is 3.6, the factor from metres per second to km/h: 3000 metres in 100
        // seconds give 30, then 108. The 64-bit steps hold the shifted distance.
        p_stResult->lAverageSpeed = int32_t(((llMetres << 16) / lRaceTime * 235930) >> 16);
    }
}

// Adds to running totals, so calling it twice for one race counts that race twice.
// fn_vRemoveRaceFromStandings is its counterpart.
void fn_vAddResultToStandings(int32_t lRacer)
{
    const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    if (!p_stResult) return;
    tdstStanding& st = g_stChampionship.a_stStandings[lRacer];
    st.lPoints += p_stResult->lPoints;
    st.lPrize += p_stResult->lPrize;
    st.lRadarPasses += p_stResult->lRadarPasses;
    st.lLapsLed += p_stResult->lLapsLed;
    const int32_t lOld = st.lRaces++;
    // The mean is weighted by the races before this one: a mean of 100 over 2 races and a new 130
    // give (130 + 200) / 3 = 110.
    st.lMeanSpeed = int32_t((int64_t(p_stResult->lAverageSpeed) + int64_t(st.lMeanSpeed) * lOld) / st.lRaces);
    if (p_stResult->lPosition == 0) ++st.lFirsts;
    else if (p_stResult->lPosition == 1) ++st.lSeconds;
    else if (p_stResult->lPosition == 2) ++st.lThirds;
}

// Subtracts the current race's stored results again, so it must run before fn_vResetRaceResults
// clears them. Slots without a result are skipped because they have nothing to take back.
void fn_vRemoveRaceFromStandings()
{
    for (int32_t r = 0; r < k_lChampionshipSlots; ++r) {
        const tdstChampionshipResult& stResult = g_stChampionship.a_a_stResults[fn_ucResultRace()][r];
        if (stResult.ucFinished == RESULT_NONE) continue;
        tdstStanding& st = g_stChampionship.a_stStandings[r];
        st.lPoints -= stResult.lPoints;
        st.lPrize -= stResult.lPrize;
        st.lRadarPasses -= stResult.lRadarPasses;
        st.lLapsLed -= stResult.lLapsLed;
        const int32_t lOld = st.lRaces--;
        // Undoes the weighted mean: 110 over 3 races less 130 gives (330 - 130) / 2 = 100. With no
        // race left the mean is 0, which also avoids a division by zero.
        st.lMeanSpeed = st.lRaces < 1 ? 0
                                      : int32_t((int64_t(st.lMeanSpeed) * lOld - stResult.lAverageSpeed) / st.lRaces);
        if (stResult.lPosition == 0) --st.lFirsts;
        else if (stResult.lPosition == 1) --st.lSeconds;
        else if (stResult.lPosition == 2) --st.lThirds;
    }
}

// Each round gives the next rank to the unranked slot with the most points. Because of >=, a tie
// goes to the higher slot: if slots 0 and 3 lead with 10 points each, slot 3 gets rank 0 and slot
// 0 rank 1.
void fn_vRankStandings()
{
    bool a_bRanked[k_lChampionshipSlots] = {};
    for (int32_t lRank = 0; lRank < k_lChampionshipSlots; ++lRank) {
        int32_t lBest = -1;
        for (int32_t r = 0; r < k_lChampionshipSlots; ++r)
            if (!a_bRanked[r] && (lBest < 0 || g_stChampionship.a_stStandings[r].lPoints >= g_stChampionship.a_stStandings[lBest].lPoints))
                lBest = r;
        a_bRanked[lBest] = true;
        g_stChampionship.a_stStandings[lBest].lRank = lRank;
    }
}

// Returns the lowest slot holding that position, or -1, which callers must test before using it as
// an index.
int32_t fn_lFindRacerByPosition(int32_t lPosition)
{
    for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lChampionshipSlots; ++r)
        if (g_stChampionship.a_a_stResults[fn_ucResultRace()][r].lPosition == lPosition) return r;
    return -1;
}

void fn_vStartFinishCountdown(int32_t lValue)
{
    g_stRaceEnd.lFinishCountdown = lValue;
    fn_vStartTransitionGroup(k_lFinishCountdownGroup);
}

// Gives racers with no race time and no result their live ranking as final position, marked as a
// time-out. Racers with a result keep it. A network game returns at once and leaves the countdown
// running as well.
void fn_vPlaceUnfinishedRacers()
{
    if (g_stGameMode.bNetwork) return;
    const int32_t lTotal = std::min<int32_t>(Table_Joueurs.ucTotal, k_lChampionshipSlots);
    for (int32_t lPosition = 0; lPosition < lTotal; ++lPosition) {
        for (int32_t r = 0; r < lTotal; ++r) {
            if (fn_lRacerRaceTime(r) != 0 || fn_lRacerRanking(r) != lPosition) continue;
            tdstChampionshipResult& st = *fn_p_stCurrentResult(r);
            if (st.ucFinished != RESULT_NONE) continue;
            st.lPosition = lPosition;
            st.ucFinished = RESULT_TIME_OUT;
            ++g_stRaceEnd.lFinishedCount;
        }
    }
    g_stRaceEnd.lFinishCountdown = 0;
}

bool fn_bSaveChampionship(const char* szPath)
{
    if (!szPath) szPath = "DataBin\\savegame1.sav";
    char szFull[1024], szFolder[1024];
    fn_vBuildDataFilePath(szPath, szFull, sizeof szFull, 0);
    fn_vGetDirectoryPart(szFolder, sizeof szFolder, szFull);
    // The folder must exist before the file can be created in it.
    fn_bCreateDirectoryPath(szFolder);
    ZBDF stFile{};
    if (!ZBDF_fn_bCreate(szPath, k_lSavegameEntries, k_ulSavegameKey,
                         k_ulSavegameBlockSize, 0, &stFile))
        return false;
    const uint8_t* p_uc = reinterpret_cast<const uint8_t*>(&g_stChampionship);
    // The block is written as it lies in memory, so its layout is the file format: changing a
    // member makes older savegames unreadable. The extra byte repeats the block's first one, which
    // the loader compares with ucCurrentRace, so that member must stay first.
    ZBDF_fn_vWrite(p_uc, sizeof g_stChampionship, &stFile);
    ZBDF_fn_vWrite(p_uc, 1, &stFile);
    ZBDF_fn_vClose(&stFile);
    // The writes are not tested one by one; the failure flag is read once after the close.
    return !stFile.bFailed;
}

// Reads into a local copy and replaces g_stChampionship after the checks have passed, so a refused
// file leaves the running championship unchanged.
bool fn_bLoadChampionship(const char* szPath)
{
    ZBDF stFile{};
    if (!szPath) szPath = "DataBin\\savegame1.sav";
    // A savegame is the player's file: damage refuses it, the game goes on.
    auto fn_bRefused = [&] {
        w32::fn_vSayFileOnce(szPath, "is damaged; the game keeps it as it is and goes on without the saved championship");
        return false;
    };
    if (!ZBDF_fn_bTryOpen(szPath, k_ulSavegameKey, k_ulSavegameBlockSize, 0, &stFile)) {
        // No savegame is no word; one that opens but whose header or first
        // block is refused is damaged (one that cannot be read is said by the
        // file layer).
        FILE* p_stThere = w32_fopen(szPath, "rb");
        if (!p_stThere) return false;
        std::fclose(p_stThere);
        return fn_bRefused();
    }
    tdstChampionship st{};
    uint8_t ucCheck = 0;
    // The check byte is read only if the block came through whole.
    const bool bRead = ZBDF_fn_bTryRead(&st, sizeof st, &stFile) && ZBDF_fn_bTryRead(&ucCheck, 1, &stFile);
    ZBDF_fn_vClose(&stFile);
    // The repeated first byte tells a whole block from a damaged one.
    if (!bRead || ucCheck != st.ucCurrentRace || st.ucCurrentRace >= k_lChampionshipRaces) return fn_bRefused();
    g_stChampionship = st;
    return true;
}

void fn_vDumpChampionship()
{
    char szLine[128];
    fn_p_vDebugTrace("CHAMPIONSHIP INFO");
    std::snprintf(szLine, sizeof szLine, "Current Race: %d", g_stChampionship.ucCurrentRace);
    fn_p_vDebugTrace(szLine);
    // Lists the races up to and including the current one. Positions are printed as stored, so the
    // winner shows 0.
    for (int32_t k = 0; k <= fn_ucResultRace(); ++k) {
        fn_p_vDebugTrace("PLAYERS TRIALS FOR TRACK ");
        fn_p_vDebugTrace("Name      Rank    Points  Cash");
        for (int32_t r = 0; r < Table_Joueurs.ucTotal && r < k_lChampionshipSlots; ++r) {
            const tdstChampionshipResult& st = g_stChampionship.a_a_stResults[k][r];
            const tdstPilot* p_stPilot = fn_p_stPilotOf(r);
            std::snprintf(szLine, sizeof szLine, "%-10s%-8d%-8d%-8d", p_stPilot ? p_stPilot->szName : "",
                          st.lPosition, st.lPoints, st.lPrize);
            fn_p_vDebugTrace(szLine);
        }
    }
}
