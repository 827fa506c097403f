// race/raceend.cpp — racers' results, the finish countdown, the local end
// rules and the results lines.
#include "raceend.h"
#include "championship.h"
#include "cheats.h"
#include "drivers.h"
#include "records.h"

#include "dictionary.h"
#include "options.h"
#include "stub_laprecord.h"
#include "timing.h"
#include "transitions.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t k_lCountdownGroup = 9;
constexpr int32_t k_lHudCountdownVariable = 65;
constexpr int32_t k_lHudResultNames = 8;
constexpr int32_t k_lHudResultTexts = 14;

int32_t fn_lTotal()
{
    return std::min<int32_t>(Table_Joueurs.ucTotal, k_lChampionshipSlots);
}

int32_t fn_lLocalSlot()
{
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

int32_t fn_lRaceTimeOf(int32_t lRacer)
{
    const tdstLapRecordStandIn* p_st = fn_p_stGetLapRecord(lRacer);
    return p_st ? p_st->lRaceTime : 0;
}

int32_t fn_lRankingOf(int32_t lRacer)
{
    const tdstLapRecordStandIn* p_st = fn_p_stGetLapRecord(lRacer);
    return p_st ? p_st->lRankingPosition : lRacer;
}

void fn_vSetCountdown(int32_t lValue)
{
    fn_vStartFinishCountdown(lValue);
}

void fn_vShowCountdown(int32_t lValue)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%ld", long(lValue >> 16));
    fn_p_stSetTransitionVariable(k_lHudCountdownVariable, sz, true);
}

// The countdown ran out: unfinished racers timed out, then the race ends.
void fn_vCountdownOver()
{
    fn_vPlaceUnfinishedRacers();
    fn_vEndRaceForAll();
}

} // namespace

void fn_vPlayerFinished(int32_t lRacer, uint8_t ucStatus)
{
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    if (!p_stResult || p_stResult->ucFinished != RESULT_NONE) return;
    const bool bLocal = lRacer == fn_lLocalSlot();
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    const bool bChampionship = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP;
    if (bChampionship && bLocal && g_stChampionship.ucCurrentRace == 6 && fn_lRankingOf(lRacer) != 0)
        fn_vLocalRaceOver();
    p_stResult->ucFinished = ucStatus;
    ++g_stRaceEnd.lFinishedCount;
    tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    if (bLocal && p_stPilot) fn_vSaveRecordFile(p_stPilot, lRacer);
    if (bNetwork) {
        fn_vStoreRacePositions();
    } else {
        p_stResult->lPosition = fn_lRankingOf(lRacer);
        fn_vComputeRacePrize(lRacer);
        fn_vComputeRacePoints(lRacer);
    }
    const int32_t lRaceTime = fn_lRaceTimeOf(lRacer);
    if (bNetwork) {
        if (lRaceTime > 0) {
            if (g_stRaceEnd.lFinishedCount == 1 || lRaceTime < g_stRaceEnd.lFirstFinishTime)
                g_stRaceEnd.lFirstFinishTime = lRaceTime;
            fn_vSetCountdown(g_stRaceEnd.lFirstFinishTime + k_lFinishCountdown - lRaceTime);
        }
    } else {
        if (g_stRaceEnd.lFirstFinishTime == 0x7FFFFFFF || g_stRaceEnd.lFirstFinishTime == 0)
            g_stRaceEnd.lFirstFinishTime = lRaceTime;
        if (bLocal && g_stRaceEnd.lFinishCountdown == 0) fn_vSetCountdown(k_lFinishCountdown);
    }
    if (bLocal) g_stRaceEnd.lLocalFinished = 1;
    fn_vShowResults(lRacer, g_stRaceEnd.lLocalFinished != 0);
    if (!bNetwork && !g_stRaceEnd.lRaceOver &&
        (g_stRaceEnd.lFinishedCount >= fn_lTotal() || (bChampionship && g_stChampionship.ucCurrentRace == 6)))
        fn_vEndRaceForAll();
}

void fn_vUpdateFinishCountdown()
{
    if (g_stRaceEnd.lFinishCountdown > 0) {
        g_stRaceEnd.lFinishCountdown = std::max(g_stRaceEnd.lFinishCountdown - g_lFrameDelta, 0);
        fn_vShowCountdown(g_stRaceEnd.lFinishCountdown);
        if (g_stRaceEnd.lFinishCountdown == 0) fn_vCountdownOver();
    } else if (g_stRaceEnd.lFinishCountdown < 0 && !g_stRaceEnd.lRaceOver) {
        g_stRaceEnd.lFinishCountdown = 0;
        fn_p_stSetTransitionVariable(k_lHudCountdownVariable, "0", true);
        fn_vCountdownOver();
    }
}

void fn_vLocalRaceOver()
{
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    if (!bNetwork) g_stRaceEnd.lRaceOver = 1;
    g_stRaceEnd.lLocalRaceOver = 1;
    fn_vResetTransitionGroup(12);
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && !bNetwork) {
        for (int32_t r = 0; r < fn_lTotal(); ++r) {
            fn_vAddResultToStandings(r);
            fn_vFillRaceResult(r);
        }
        fn_vRankStandings();
    }
    fn_vStartTransitionGroup(g_stChampionship.ucCurrentRace == 6 ? 16 : 11);
    if (bNetwork) fn_vPlayerFinished(fn_lLocalSlot(), RESULT_GAME_OVER);
}

void fn_vEndRaceForAll()
{
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    g_stRaceEnd.lRaceOver = 1;
    fn_vResetTransitionGroup(12);
    if (!bNetwork) {
        if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP) {
            for (int32_t r = 0; r < fn_lTotal(); ++r) fn_vAddResultToStandings(r);
            fn_vRankStandings();
        } else {
            fn_vStoreRacePositions();
        }
    }
    fn_vResetTransitionGroup(k_lCountdownGroup);
    g_stRaceEnd.lFinishCountdown = 0;
    for (int32_t r = 0; r < fn_lTotal(); ++r)
        if ((Table_Joueurs.a_stRacer[r].ucKind & k_ucRacerKindMask) == RACER_HUMAN)
            fn_vUpdateTrackResults(r, g_a_stTracks.p_stCurrentTrack);
}

void fn_vStoreRacePositions()
{
    for (int32_t r = 0; r < fn_lTotal(); ++r) fn_p_stCurrentResult(r)->lPosition = fn_lRankingOf(r);
}

void fn_vCloseRaceResults()
{
    for (int32_t r = 0; r < fn_lTotal(); ++r) {
        tdstChampionshipResult& st = *fn_p_stCurrentResult(r);
        if (st.ucFinished != RESULT_NONE) continue;
        st.ucFinished = RESULT_FINISHED;
        st.lPosition = fn_lRankingOf(r);
        fn_vComputeRacePrize(r);
        fn_vComputeRacePoints(r);
    }
}

bool fn_bRacerGameOver(int32_t lRacer)
{
    const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lRacer);
    return g_stRaceEnd.lRaceOver && p_st && p_st->ucFinished == RESULT_GAME_OVER;
}

bool fn_bLocalRaceEndDue(const tdstLocalEndState& st)
{
    if (g_stRaceEnd.lRaceOver || g_stRaceEnd.lLocalFinished || g_stRaceEnd.lLocalRaceOver) return false;
    // Clock: under one whole second left, unless the cheat or a replay keeps
    // it going; a single race also waits for the car to slow down.
    if (st.lArcadeTimeLeft >= 0 && (st.lArcadeTimeLeft >> 16) == 0 && !fn_bCheatNoTimeOut() && !st.bReplayPlaying &&
        (g_stGameMode.eGameMode != GAMEMODE_ARCADE || st.lSpeed <= k_lArcadeCrawlSpeed))
        return true;
    if (st.bStartSequenceOver && (st.bWrecked || st.lRaceTime > k_lTwoHours)) return true;
    const tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
    return p_stTrack && p_stTrack->lId == k_lShortTrackId && g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP &&
           st.lRaceTime > k_lShortTrackTime;
}

void fn_vCheckLocalEndRules(const tdstLocalEndState& st)
{
    if (fn_bLocalRaceEndDue(st)) fn_vLocalRaceOver();
}

void fn_vFormatRaceTime(int32_t lTime, const char* szPrefix, char* szDestination, size_t ulSize)
{
    const uint32_t ulMs = uint32_t((int64_t(lTime < 0 ? 0 : lTime) * 1000) >> 16);
    const uint32_t ulMinutes = ulMs / 60000, ulSeconds = ulMs / 1000 % 60, ulRest = ulMs % 1000;
    if (ulMinutes) std::snprintf(szDestination, ulSize, "%s%u:%02u:%03u", szPrefix, ulMinutes, ulSeconds, ulRest);
    else std::snprintf(szDestination, ulSize, "%s%u:%03u", szPrefix, ulSeconds, ulRest);
}

void fn_vShowResultLine(int32_t lRow, int32_t lRacer, bool)
{
    // Six rows of HUD variables: a seventh would write over other texts.
    if (lRow < 0 || lRow >= k_lMaxResultRows) return;
    const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lRacer);
    if (!p_st) return;
    if (!g_stGameMode.bNetwork && p_st->ucFinished == RESULT_NONE) return;
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    char szName[64], szText[64];
    std::snprintf(szName, sizeof szName, "%ld %s", long(lRow + 1), p_stPilot ? p_stPilot->szName : "");
    fn_p_stSetTransitionVariable(k_lHudResultNames + lRow, szName, true);
    static const char* const k_a_szKeys[] = {nullptr, nullptr, "GAMEOVR", "TIMEOUT", "LFTRACE"};
    if (p_st->ucFinished == RESULT_FINISHED) {
        const int32_t lTime = fn_lRaceTimeOf(lRacer);
        const int32_t lFirst = fn_lRaceTimeOf(std::max(fn_lFindRacerByPosition(0), 0));
        if (lRow == 0) fn_vFormatRaceTime(lTime, "", szText, sizeof szText);
        else fn_vFormatRaceTime(lTime - lFirst, "+", szText, sizeof szText);
    } else if (p_st->ucFinished < 5 && k_a_szKeys[p_st->ucFinished]) {
        std::snprintf(szText, sizeof szText, "%s",
                      fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", k_a_szKeys[p_st->ucFinished]));
    } else {
        std::snprintf(szText, sizeof szText, " ");
    }
    fn_p_stSetTransitionVariable(k_lHudResultTexts + lRow, szText, true);
}

void fn_vShowResults(int32_t, bool bSound)
{
    if (bSound) fn_vStartTransitionGroup(2);
    // Racers in ranking order, one row each.
    int32_t lRow = 0;
    for (int32_t lPosition = 0; lPosition < fn_lTotal() && lRow < k_lMaxResultRows; ++lPosition)
        for (int32_t r = 0; r < fn_lTotal(); ++r)
            if (fn_lRankingOf(r) == lPosition) fn_vShowResultLine(lRow++, r, bSound);
}

void fn_vOnLapCompleted(int32_t lRacer)
{
    tdstLapRecordStandIn* p_stLaps = fn_p_stGetLapRecord(lRacer);
    tdstPilot* p_stPilot = lRacer >= 0 && lRacer < k_lMaxRacers ? Table_Joueurs.a_stRacer[lRacer].p_stPilot : nullptr;
    if (!p_stLaps || !p_stPilot || g_stRaceEnd.lRaceOver) return;
    const int32_t L = p_stLaps->lLapsDone - 1;
    // Eight lap words and 90 pass-time rows: later laps are not written.
    if (L >= 8 || L + 1 >= 90) return;
    if (L >= 0 && p_stLaps->a_lLapWords[L] != 0) return;
    if (L < 0) {
        p_stPilot->lBestLap = 0x7FFFFFFF;
        return;
    }
    const int32_t lCumulative = p_stLaps->a_a_lPassTimes[L + 1][0];
    p_stLaps->a_lLapWords[L] = lCumulative;
    if (!g_stGameMode.bNetwork && p_stLaps->lRoadPosition == 0) ++p_stPilot->lLapsLed;
    const int32_t lLapTime = L == 0 ? lCumulative : lCumulative - p_stLaps->a_lLapWords[L - 1];
    if (p_stPilot->lBestLap == 0 || lLapTime < p_stPilot->lBestLap) p_stPilot->lBestLap = lLapTime;
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) return;
    tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
    if (p_stTrack) {
        auto* a_stTable = reinterpret_cast<tdstRecordEntry*>(p_stTrack->a_ucRecordTables + fn_lRecordTableOffset(0));
        fn_bInsertRecordEntry(p_stPilot->szName, lLapTime, a_stTable, 0);
        if (L + 1 == p_stTrack->lLaps) fn_vPlayerFinished(lRacer, RESULT_FINISHED);
    }
}
