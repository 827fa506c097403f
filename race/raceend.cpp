// race/raceend.cpp — racers' results, the finish countdown, the local end
// rules and the results lines.
#include "raceend.h"
#include "announcer.h"
#include "championship.h"
#include "cheats.h"
#include "drivers.h"
#include "laps.h"
#include "records.h"
#include "replay.h"
#include "resultpages.h"
#include "routes.h"

#include "aidriver.h"
#include "autopilot.h"
#include "carbhv.h"
#include "inputops.h"
#include "raceoverlay.h"
#include "racenetnews.h"

#include "dictionary.h"
#include "options.h"
#include "frametime.h"

#include <algorithm>
#include <cstdio>

namespace {

// The transition group that is reset where an end routine stops the finish countdown.
constexpr int32_t k_lCountdownGroup = 9;
constexpr int32_t k_lHudCountdownVariable = 65;
// Row r writes its name to variable 8 + r and its text to 14 + r. Six rows fill 8 to 13 and 14 to
// 19, just under the 20 and 21 of the record messages.
constexpr int32_t k_lHudResultNames = 8;
constexpr int32_t k_lHudResultTexts = 14;

// Capped at the result slots, so loops up to this count stay inside the championship results.
int32_t fn_lTotal()
{
    return std::min<int32_t>(Table_Joueurs.ucTotal, k_lChampionshipSlots);
}

// The current racer's place in the table, by pointer distance; 0 when there is no current racer.
int32_t fn_lLocalSlot()
{
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

// Tests an index against the progress table; the getters below fall back to a default for racers
// outside it.
bool fn_bHasProgress(int32_t lRacer)
{
    return lRacer >= 0 && lRacer < k_lProgressRacers;
}

// The current track's lap count goes before the global one.
int32_t fn_lRaceLaps()
{
    return g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->lLaps : g_lRaceLaps;
}


void fn_vSetCountdown(int32_t lValue)
{
    fn_vStartFinishCountdown(lValue);
}

// Times are seconds in 16.16, so the shift leaves whole seconds: 360448, which is 5.5 s, shows 5.
void fn_vShowCountdown(int32_t lValue)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%ld", long(lValue >> 16));
    fn_p_stSetTransitionVariable(k_lHudCountdownVariable, sz, true);
}

void fn_vClearOverlay()
{
    fn_vSetHudOverlay(false);
}

// A car a human drives goes to the computer driver.
void fn_vGiveHumanCarToAI(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= k_lMaxCars) return;
    tdstJoueur& st = g_a_stJoueurs[lRacer];
    // Racers without the human flag, under another control mode or without a car are left alone,
    // so the end routines can call this for each racer.
    if ((st.ulFlags & k_ulParticipantHuman) && st.eControlMode == CONTROL_MODE_LOCAL && st.p_stCar) fn_vGiveCarToAI(&st);
}

// The record tables share one byte array on the track and are found by kind: 0 for laps, 1 for
// race times, 2 for earnings, 3 to 5 for the radar speeds. Null without a track.
tdstRecordEntry* fn_p_stRecordTable(int32_t lKind)
{
    tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
    return p_stTrack ? reinterpret_cast<tdstRecordEntry*>(p_stTrack->a_ucRecordTables + fn_lRecordTableOffset(lKind))
                     : nullptr;
}

// Offers a value to one of the track's record tables; true for a new first.
bool fn_bOfferRecord(int32_t lRacer, int32_t lValue, int32_t lKind)
{
    // A value of 0 or less is not offered, such as the race time of a racer who has not done all
    // the laps.
    tdstRecordEntry* a_st = fn_p_stRecordTable(lKind);
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    return a_st && p_stPilot && lValue > 0 && fn_bInsertRecordEntry(p_stPilot->szName, lValue, a_st, lKind);
}

// Both callers work out the racer's prize before this.
void fn_vOfferEarnings(int32_t lRacer)
{
    if (const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot)
        fn_bOfferRecord(lRacer, p_stPilot->lRaceEarnings, 2);
}

// The countdown ran out: unfinished racers timed out, then the race ends.
void fn_vCountdownOver()
{
    // A network race times out only this machine's racers; the others report
    // theirs. Without the report no other machine would ever count them done.
    if (g_stGameMode.bNetwork) {
        // The report goes out before the local racers are timed out; fn_vNetworkCountdownOver then
        // gives them here the results it announced.
        fn_vPostNetFinish(false);
        fn_vNetworkCountdownOver();
        return;
    }
    // Unfinished racers are dealt with before the end adds the results to the standings.
    fn_vPlaceUnfinishedRacers();
    fn_vEndRaceForAll();
}

void fn_vStopForceFeedback()
{
    // The operation may be absent from the input table.
    if (g_stInputOps.p_fn_lStopAllFF) g_stInputOps.p_fn_lStopAllFF();
}

} // namespace

// The cumulative time of the pass that ended the last lap, row 3 in a 3-lap race. 0 stands for no
// time: a racer short of its laps or without progress, or a race with more laps than there are
// pass rows.
int32_t fn_lRacerRaceTime(int32_t lRacer)
{
    if (!fn_bHasProgress(lRacer)) return 0;
    const tdstRaceProgress& st = g_a_stRaceProgress[lRacer];
    const int32_t lLaps = fn_lRaceLaps();
    if (lLaps < 1 || lLaps >= k_lProgressPassRows || st.lLaps < lLaps) return 0;
    return std::max(st.a_lPass[lLaps][0], 0);
}

// Negative lap counts read as 0.
int32_t fn_lRacerLapsDone(int32_t lRacer)
{
    return fn_bHasProgress(lRacer) ? std::max(g_a_stRaceProgress[lRacer].lLaps, 0) : 0;
}

// The leader ranks 0; a racer without progress ranks by its own index.
int32_t fn_lRacerRanking(int32_t lRacer)
{
    return fn_bHasProgress(lRacer) ? g_a_stRaceProgress[lRacer].lPosition : lRacer;
}

int32_t fn_lRacerBonusTotal(int32_t lRacer)
{
    if (!fn_bHasProgress(lRacer)) return 0;
    const int32_t* a_l = g_a_stLapRecords[lRacer].a_lRadarBonus;
    return a_l[0] + a_l[1] + a_l[2];
}

// Stores a racer's result and what hangs on it: records, countdown, result lines and, with the
// last racer in, the end of the race. Offline, prize and points are worked out here; in a network
// race they wait for fn_vAllRacersDone, because later finishes can still change the ranking.
void fn_vPlayerFinished(int32_t lRacer, uint8_t ucStatus)
{
    tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    // A racer's first result stands: later calls return here, so it is counted and paid once.
    if (!p_stResult || p_stResult->ucFinished != RESULT_NONE) return;
    const bool bLocal = lRacer == fn_lLocalSlot();
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    const bool bChampionship = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP;
    // Offline, fn_vLocalRaceOver sets lRaceOver, which keeps the test at the end of this method
    // from closing the race again.
    if (bChampionship && bLocal && g_stChampionship.ucCurrentRace == 6 && fn_lRacerRanking(lRacer) != 0)
        fn_vLocalRaceOver();
    p_stResult->ucFinished = ucStatus;
    ++g_stRaceEnd.lFinishedCount;
    tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    if (bLocal && p_stPilot) fn_vSaveRecordFile(p_stPilot, lRacer);
    if (bNetwork) {
        // One finish can shift other racers, so the positions of all of them are stored anew.
        fn_vStoreRacePositions();
    } else {
        // Position first, then prize and points, the order fn_vCloseRaceResults keeps too.
        p_stResult->lPosition = fn_lRacerRanking(lRacer);
        fn_vComputeRacePrize(lRacer);
        fn_vComputeRacePoints(lRacer);
        fn_vOfferEarnings(lRacer);
        // The result keeps its race time, best lap, car and speed from the
        // finish on: the standings' mean speed reads it.
        fn_vFillRaceResult(lRacer);
    }
    if (lRacer < k_lMaxCars && g_a_stJoueurs[lRacer].p_stCarBehaviour) {
        const tdstCarBehaviour* p_stBehaviour = g_a_stJoueurs[lRacer].p_stCarBehaviour;
        // Keeps the nitro left in the car in whole units: 2621440 in 16.16 becomes 40.
        if (p_stBehaviour->p_stLink && p_stBehaviour->p_stLink->p_stDriveState)
            Table_Joueurs.a_stRacer[lRacer].lNitroKept = p_stBehaviour->p_stLink->p_stDriveState->lNitroAmount / 65536;
    }
    const int32_t lRaceTime = fn_lRacerRaceTime(lRacer);
    // Time and radar speeds are offered for a racer who finished, not for one timed out or out of
    // the game; radar i goes to table 3 + i.
    if (ucStatus == RESULT_FINISHED) {
        if (fn_bOfferRecord(lRacer, lRaceTime, 1)) fn_vShowRecordMessage(1, lRacer, lRaceTime);
        for (int32_t i = 0; i < 3; ++i) fn_bOfferRecord(lRacer, g_a_stLapRecords[lRacer].a_lRadarSpeed[i], 3 + i);
    }
    if (bNetwork) {
        // The countdown is worked out from the best finish time, not from the moment of this call.
        // With a first time of 120 s and 60 s allowed, a finish at 130 s sets it to 50 s. A racer
        // with time 0 leaves it alone.
        if (lRaceTime > 0) {
            if (g_stRaceEnd.lFinishedCount == 1 || lRaceTime < g_stRaceEnd.lFirstFinishTime)
                g_stRaceEnd.lFirstFinishTime = lRaceTime;
            fn_vSetCountdown(g_stRaceEnd.lFirstFinishTime + k_lFinishCountdown - lRaceTime);
        }
    } else {
        // Both 0 and 0x7FFFFFFF mean that no first time is stored yet.
        if (g_stRaceEnd.lFirstFinishTime == 0x7FFFFFFF || g_stRaceEnd.lFirstFinishTime == 0)
            g_stRaceEnd.lFirstFinishTime = lRaceTime;
        // Offline, the local racer's finish starts the countdown and a rival's does not; one
        // already running is not restarted.
        if (bLocal && g_stRaceEnd.lFinishCountdown == 0) fn_vSetCountdown(k_lFinishCountdown);
    }
    if (bLocal) {
        // Set before fn_vShowResults below, which takes this flag as the sign to bring up the
        // result rows.
        g_stRaceEnd.lLocalFinished = 1;
        fn_vClearOverlay();
        fn_vStopForceFeedback();
    }
    fn_vShowResults(lRacer, g_stRaceEnd.lLocalFinished != 0);
    // A network race is over once every machine's racers have a result; a
    // championship race then reports them to the online service.
    if (bNetwork && !g_stRaceEnd.lRaceOver && g_stRaceEnd.lFinishedCount >= fn_lTotal()) {
        g_stRaceEnd.lRaceOver = 1;
        fn_vAllRacersDone();
        if (bChampionship) fn_vPostNetMoment(RACE_NET_CHAMPIONSHIP_RESULTS);
    }
    // Offline the race ends with the last racer's result or, when ucCurrentRace is 6 in a
    // championship, with the first one stored.
    if (!bNetwork && !g_stRaceEnd.lRaceOver &&
        (g_stRaceEnd.lFinishedCount >= fn_lTotal() || (bChampionship && g_stChampionship.ucCurrentRace == 6)))
        fn_vEndRaceForAll();
}

// Takes the frame time off the countdown and fires its end once: the value stops at 0, where
// neither branch acts on the next call.
void fn_vUpdateFinishCountdown()
{
    if (g_stRaceEnd.lFinishCountdown > 0) {
        g_stRaceEnd.lFinishCountdown = std::max(g_stRaceEnd.lFinishCountdown - g_lFrameDelta, 0);
        fn_vShowCountdown(g_stRaceEnd.lFinishCountdown);
        if (g_stRaceEnd.lFinishCountdown == 0) fn_vCountdownOver();
    } else if (g_stRaceEnd.lFinishCountdown < 0 && !g_stRaceEnd.lRaceOver) {
        // A count below 0 had already run out when it was set, as the network sum gives for a
        // finish later than the first time plus the allowance. It shows as 0 and ends at once.
        g_stRaceEnd.lFinishCountdown = 0;
        fn_p_stSetTransitionVariable(k_lHudCountdownVariable, "0", true);
        fn_vCountdownOver();
    }
}

// Ends the race for the local player, as on a lapsed clock or a wreck. Offline that marks the
// whole race over; in a network race lRaceOver is left as it is, because the other machines may
// still be racing.
void fn_vLocalRaceOver()
{
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    if (!bNetwork) g_stRaceEnd.lRaceOver = 1;
    g_stRaceEnd.lLocalRaceOver = 1;
    fn_vClearOverlay();
    fn_vResetTransitionGroup(12);
    fn_lPlayAnnouncer(ANNOUNCER_RACE_OVER);
    fn_vEndCarEngineSounds(fn_lLocalSlot());
    if (g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP && !bNetwork) {
        for (int32_t r = 0; r < fn_lTotal(); ++r) {
            fn_vAddResultToStandings(r);
            fn_vFillRaceResult(r);
        }
        // Ranked after the last result is added, so the order comes from complete totals.
        fn_vRankStandings();
    } else if (!bNetwork && fn_lLocalSlot() < k_lProgressRacers) {
        // Outside a championship, the distance the player reached along the route is kept as the
        // finish key.
        g_a_stRaceProgress[fn_lLocalSlot()].lFinishKey = fn_lGetRouteProgress(fn_lLocalSlot());
    }
    fn_vStartTransitionGroup(g_stChampionship.ucCurrentRace == 6 ? 16 : 11);
    if (bNetwork) {
        // This machine's result is stored first and then reported; the car goes to the computer
        // driver after both.
        fn_vPlayerFinished(fn_lLocalSlot(), RESULT_GAME_OVER);
        fn_vPostNetFinish(true);
        fn_vGiveHumanCarToAI(fn_lLocalSlot());
        if (fn_lLocalSlot() < k_lMaxCars) fn_vAIStartSideTarget(&g_a_stJoueurs[fn_lLocalSlot()]);
    } else {
        // Covers the rivals as well: each car gets a side target, while fn_vGiveHumanCarToAI picks
        // out the human ones itself.
        for (int32_t r = 0; r < std::min<int32_t>(fn_lTotal(), k_lMaxCars); ++r) {
            fn_vGiveHumanCarToAI(r);
            fn_vAIStartSideTarget(&g_a_stJoueurs[r]);
        }
        // The race is over for this machine, so neither the last finish nor
        // the end for all ever comes: without a countdown the player's car
        // would stand there for good, the results never shown. The others
        // get the minute a finish gives them, then the results follow. A
        // championship has its standings counted already, and its pause
        // menu closes the race.
        if (g_stGameMode.eGameMode != GAMEMODE_CHAMPIONSHIP && g_stRaceEnd.lFinishCountdown == 0)
            fn_vSetCountdown(k_lFinishCountdown);
    }
    fn_vStopForceFeedback();
}

// Closes the race for all racers at once: standings or positions, the results display, the
// countdown and the racers still driving. Offline it is reached from the last finish or from an
// expired countdown.
void fn_vEndRaceForAll()
{
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    fn_vClearOverlay();
    // Raised before the loop below, so a fn_vPlayerFinished called from there does not close the
    // race again.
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
    if (!bNetwork) fn_vShowRaceResults(true, 1);
    fn_vResetTransitionGroup(k_lCountdownGroup);
    // At 0, fn_vUpdateFinishCountdown does nothing, so no second end follows from an old
    // countdown.
    g_stRaceEnd.lFinishCountdown = 0;
    for (int32_t r = 0; r < fn_lTotal(); ++r) {
        const bool bRemote = (Table_Joueurs.a_stRacer[r].ucKind & RACER_REMOTE) != 0;
        // Read before the state changes, since the parking further down needs to know who was
        // still driving.
        const bool bWasRacing = r < k_lProgressRacers && g_a_stRaceProgress[r].lState == k_lStateRacing;
        if (bWasRacing) {
            g_a_stRaceProgress[r].lState = k_lStateFinished;
            // Goes down together with the state change, so a racer leaves the count once.
            --g_lRacersRacing;
            if (bNetwork && !bRemote) {
                // The ranking is sorted first because the result stored next takes its position
                // from it.
                fn_vResortRanking(r);
                fn_vPlayerFinished(r, RESULT_TIME_OUT);
            }
        }
        fn_vGiveHumanCarToAI(r);
        // A car still on the track stops where it is; another machine's car
        // is that machine's to stop.
        if (bWasRacing && !(bNetwork && bRemote) && r < k_lMaxCars) fn_vParkCarAtEnd(&g_a_stJoueurs[r]);
        // Track results are updated for human racers, and not while the replay header is marked
        // valid.
        if ((Table_Joueurs.a_stRacer[r].ucKind & k_ucRacerKindMask) == RACER_HUMAN &&
            !(g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_VALID))
            fn_vUpdateTrackResults(r, g_a_stTracks.p_stCurrentTrack);
    }
}

void fn_vStoreRacePositions()
{
    // fn_lTotal keeps r inside the results, so the pointer is used without a test.
    for (int32_t r = 0; r < fn_lTotal(); ++r) fn_p_stCurrentResult(r)->lPosition = fn_lRacerRanking(r);
}

// Gives racers still without a result one, as finished at their present rank. Those that have one
// are skipped, so their prize and points are not worked out twice.
void fn_vCloseRaceResults()
{
    for (int32_t r = 0; r < fn_lTotal(); ++r) {
        tdstChampionshipResult& st = *fn_p_stCurrentResult(r);
        if (st.ucFinished != RESULT_NONE) continue;
        st.ucFinished = RESULT_FINISHED;
        st.lPosition = fn_lRacerRanking(r);
        fn_vComputeRacePrize(r);
        fn_vComputeRacePoints(r);
    }
}

bool fn_bRacerGameOver(int32_t lRacer)
{
    const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lRacer);
    // Both have to hold: a stored game over does not count while the race is still running for
    // others.
    return g_stRaceEnd.lRaceOver && p_st && p_st->ucFinished == RESULT_GAME_OVER;
}

bool fn_bRaceEndBegun()
{
    // A countdown below 0 counts as begun too.
    return g_stRaceEnd.lFinishCountdown != 0 || g_stRaceEnd.lRaceOver != 0;
}

bool fn_bRaceOver() { return g_stRaceEnd.lRaceOver != 0; }

// Either way out counts: a finish or a race over.
bool fn_bLocalRaceOver() { return g_stRaceEnd.lLocalRaceOver || g_stRaceEnd.lLocalFinished; }

// Tests the rules that end the local player's race and changes nothing itself, so it can be asked
// again and again. A negative lArcadeTimeLeft passes the clock rule by; 65535 is under a second,
// 65536 is not.
bool fn_bLocalRaceEndDue(const tdstLocalEndState& st)
{
    // Once an end is recorded no rule applies, which keeps repeated checks from running
    // fn_vLocalRaceOver a second time.
    if (g_stRaceEnd.lRaceOver || g_stRaceEnd.lLocalFinished || g_stRaceEnd.lLocalRaceOver) return false;
    // Clock: under one whole second left, unless the cheat or a replay keeps
    // it going; a single race also waits for the car to slow down.
    if (st.lArcadeTimeLeft >= 0 && (st.lArcadeTimeLeft >> 16) == 0 && !fn_bCheatNoTimeOut() && !st.bReplayPlaying &&
        (g_stGameMode.eGameMode != GAMEMODE_ARCADE || st.lSpeed <= k_lArcadeCrawlSpeed))
        return true;
    // A wreck and the two-hour limit count once the start sequence is over.
    if (st.bStartSequenceOver && (st.bWrecked || st.lRaceTime > k_lTwoHours)) return true;
    // One track, known by its id, has a time limit of its own, in championships alone.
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
    if (!szDestination || ulSize == 0) return;
    const int iUsed = std::snprintf(szDestination, ulSize, "%s", szPrefix);
    // A prefix that fills the buffer is left cut to size, without a time after it.
    if (iUsed < 0 || size_t(iUsed) >= ulSize) return;
    fn_vFormatTime(szDestination + iUsed, ulSize - size_t(iUsed), "%u:%02u:%03u", "%u:%03u", lTime < 0 ? 0 : lTime);
}

void fn_vShowResultLine(int32_t lRow, int32_t lRacer, bool bRun)
{
    // Six rows of HUD variables: a seventh would write over other texts.
    if (lRow < 0 || lRow >= k_lMaxResultRows) return;
    const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lRacer);
    if (!p_st) return;
    // Offline, a racer without a result leaves its row alone; in a network race its name is shown
    // regardless.
    if (!g_stGameMode.bNetwork && p_st->ucFinished == RESULT_NONE) return;
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    char szName[64], szText[64];
    std::snprintf(szName, sizeof szName, "%ld %s", long(lRow + 1), p_stPilot ? p_stPilot->szName : "");
    // The row shows only once this machine's own racer is done: before that
    // the others' ends still move the places, and a list on the screen would
    // name drivers in places they do not keep.
    fn_p_stSetTransitionVariable(k_lHudResultNames + lRow, szName, bRun);
    // Indexed by ucFinished, once RESULT_FINISHED is dealt with; the null places and values from 5
    // up end in the blank text.
    static const char* const k_a_szKeys[] = {nullptr, nullptr, "GAMEOVR", "TIMEOUT", "LFTRACE"};
    if (p_st->ucFinished == RESULT_FINISHED) {
        const int32_t lTime = fn_lRacerRaceTime(lRacer);
        // When no racer is found at position 0, racer 0 stands in. The first row shows its own
        // time and the others their gap: 130 s against a first time of 120 s gives +10 s.
        const int32_t lFirst = fn_lRacerRaceTime(std::max(fn_lFindRacerByPosition(0), 0));
        if (lRow == 0) fn_vFormatRaceTime(lTime, "", szText, sizeof szText);
        else fn_vFormatRaceTime(lTime - lFirst, "+", szText, sizeof szText);
    } else if (p_st->ucFinished < 5 && k_a_szKeys[p_st->ucFinished]) {
        std::snprintf(szText, sizeof szText, "%s",
                      fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", k_a_szKeys[p_st->ucFinished]));
    } else {
        std::snprintf(szText, sizeof szText, " ");
    }
    fn_p_stSetTransitionVariable(k_lHudResultTexts + lRow, szText, bRun);
}

// Rewrites the whole list at each finish, since one result can move several rows; the racer who
// caused it is not needed.
void fn_vShowResults(int32_t, bool bSound)
{
    // The racers' ends come in a different order on each machine, and racers
    // level in the ranking (timed out side by side) stand as theirs came: the
    // ranking is built anew, so every machine lists them alike at every end,
    // and the results pages follow the list.
    if (g_stGameMode.bNetwork) {
        fn_vRebuildRanking();
        fn_vStoreRacePositions();
    }
    if (bSound) {
        fn_lPlayAnnouncer(ANNOUNCER_RESULTS);
        fn_vStartTransitionGroup(2);
    }
    // Racers in ranking order, one row each.
    int32_t lRow = 0;
    // Searching all racers for each position gives those that share a ranking a row each instead
    // of dropping one.
    for (int32_t lPosition = 0; lPosition < fn_lTotal() && lRow < k_lMaxResultRows; ++lPosition)
        for (int32_t r = 0; r < fn_lTotal(); ++r)
            if (fn_lRacerRanking(r) == lPosition) fn_vShowResultLine(lRow++, r, bSound);
}

// Books a lap: its end time, the laps led, the best lap, the lap record and, on the last lap, the
// finish. Calls after the race is over, or for a racer without a driver or progress, change
// nothing.
void fn_vOnLapCompleted(int32_t lRacer)
{
    tdstPilot* p_stPilot = lRacer >= 0 && lRacer < k_lMaxRacers ? Table_Joueurs.a_stRacer[lRacer].p_stPilot : nullptr;
    if (!fn_bHasProgress(lRacer) || !p_stPilot || g_stRaceEnd.lRaceOver) return;
    const tdstRaceProgress& stProgress = g_a_stRaceProgress[lRacer];
    int32_t* a_lLapWords = g_a_stLapRecords[lRacer].a_lLapEnd;
    // Index of the lap just ended, from 0; -1 while no lap is complete.
    const int32_t L = stProgress.lLaps - 1;
    // Eight lap words and 90 pass-time rows: later laps are not written.
    if (L >= 8 || L + 1 >= k_lProgressPassRows) return;
    // A lap already booked is not booked again, so its led lap and record count once.
    if (L >= 0 && a_lLapWords[L] != 0) return;
    if (L < 0) {
        // Starting from the highest value lets the first lap time replace it.
        p_stPilot->lBestLap = 0x7FFFFFFF;
        return;
    }
    const int32_t lCumulative = stProgress.a_lPass[L + 1][0];
    a_lLapWords[L] = lCumulative;
    // Offline, a led lap is counted here by road position; network races settle it from the lap
    // times in fn_vAllRacersDone.
    if (!g_stGameMode.bNetwork && stProgress.lOnRoadPosition == 0) ++p_stPilot->lLapsLed;
    // Pass times are cumulative, so the end of the lap before is taken off: 130 s after 66 s makes
    // a lap of 64 s.
    const int32_t lLapTime = L == 0 ? lCumulative : lCumulative - a_lLapWords[L - 1];
    // A best lap of 0 also means none yet.
    if (p_stPilot->lBestLap == 0 || lLapTime < p_stPilot->lBestLap) p_stPilot->lBestLap = lLapTime;
    // Time attack stops here: this method gives it neither a lap record nor a finish.
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) return;
    tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
    if (p_stTrack) {
        auto* a_stTable = reinterpret_cast<tdstRecordEntry*>(p_stTrack->a_ucRecordTables + fn_lRecordTableOffset(0));
        // The insertion stands first in the test and so is made in simplified mode too; just the
        // message is held back there.
        if (fn_bInsertRecordEntry(p_stPilot->szName, lLapTime, a_stTable, 0) &&
            g_a_stJoueurs[lRacer].eControlMode != CONTROL_MODE_SIMPLIFIED)
            fn_vShowRecordMessage(0, lRacer, lLapTime);
        // Tests for equality, so a lap beyond the last does not report a finish again.
        if (L + 1 == p_stTrack->lLaps) fn_vPlayerFinished(lRacer, RESULT_FINISHED);
    }
}

// Kind 1 is a race record, with group 5 and variable 21. Other kinds show as a lap record in group
// 4 and variable 20, so one message does not overwrite the other.
void fn_vShowRecordMessage(int32_t lKind, int32_t lRacer, int32_t lTime)
{
    char szTime[32], szText[160];
    fn_vFormatRaceTime(lTime, "", szTime, sizeof szTime);
    const int32_t lGroup = lKind == 1 ? 5 : 4;
    fn_vResetTransitionGroup(lGroup);
    fn_vStartTransitionGroup(lGroup);
    const tdstPilot* p_stPilot = lRacer >= 0 && lRacer < k_lMaxRacers ? Table_Joueurs.a_stRacer[lRacer].p_stPilot : nullptr;
    std::snprintf(szText, sizeof szText, "%s: %.32s: %s",
                  fn_szGetDictionnaryText(&g_stGameDictionnary, "TRANSIT", lKind == 1 ? "NEWRCER" : "NEWLAPR"),
                  p_stPilot ? p_stPilot->szName : "", szTime);
    fn_p_stSetTransitionVariable(lKind == 1 ? 21 : 20, szText, true);
}

// Closes a network race once its racers have their results. Laps led, prizes, points and standings
// are worked out now, when the ranking is complete.
void fn_vAllRacersDone()
{
    g_stRaceEnd.lRaceOver = 1;
    fn_vResetTransitionGroup(12);
    fn_vClearOverlay();
    const int32_t lTotal = fn_lTotal();
    // Capped at the eight laps that a_lLapEnd holds; without a track no lap is counted.
    const int32_t lLaps = g_a_stTracks.p_stCurrentTrack ? std::min(g_a_stTracks.p_stCurrentTrack->lLaps, 8) : 0;
    // Each lap's leader: the smallest cumulative time at its end.
    for (int32_t L = 0; L < lLaps; ++L) {
        int32_t lLeader = -1, lBest = 0;
        for (int32_t r = 0; r < lTotal; ++r) {
            const int32_t lTime = r < k_lProgressRacers ? g_a_stLapRecords[r].a_lLapEnd[L] : 0;
            // A time of 0 is a lap not completed and is passed over: ends at 65 s, 63 s and 0 make
            // the second racer the leader. On equal times the earlier racer stays.
            if (lTime > 0 && (lLeader < 0 || lTime < lBest)) lLeader = r, lBest = lTime;
        }
        if (lLeader >= 0 && Table_Joueurs.a_stRacer[lLeader].p_stPilot) ++Table_Joueurs.a_stRacer[lLeader].p_stPilot->lLapsLed;
    }
    tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
    for (int32_t r = 0; r < lTotal; ++r) {
        // Prize and points are worked out before the result joins the standings, and the ranking
        // waits until the loop has added the last one.
        fn_vComputeRacePrize(r);
        fn_vComputeRacePoints(r);
        fn_vFillRaceResult(r);
        fn_vAddResultToStandings(r);
        fn_vOfferEarnings(r);
        if ((Table_Joueurs.a_stRacer[r].ucKind & k_ucRacerKindMask) == RACER_HUMAN &&
            !(g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_VALID))
            fn_vUpdateTrackResults(r, p_stTrack);
    }
    fn_vRankStandings();
    fn_vPostNetMoment(RACE_NET_RESULTS_RANKED);
    fn_vShowRaceResults(true, 1);
    fn_vResetTransitionGroup(k_lCountdownGroup);
    g_stRaceEnd.lFinishCountdown = 0;
}

// Times out this machine's unfinished racers. Being short of their laps they have race time 0, so
// fn_vPlayerFinished does not start again the countdown stopped here.
void fn_vNetworkCountdownOver()
{
    fn_vResetTransitionGroup(12);
    fn_vResetTransitionGroup(k_lCountdownGroup);
    g_stRaceEnd.lFinishCountdown = 0;
    for (int32_t r = 0; r < fn_lTotal(); ++r) {
        if (Table_Joueurs.a_stRacer[r].ucKind & RACER_REMOTE) continue;
        if (r >= k_lProgressRacers || g_a_stRaceProgress[r].lState == k_lStateFinished) continue;
        // The report just sent timed out every racer of this machine that had
        // not finished, a car taken out of the race without a result among
        // them: it times out here too, or this machine's race never ends.
        if (g_a_stRaceProgress[r].lState == k_lStateRacing) {
            g_a_stRaceProgress[r].lState = k_lStateFinished;
            --g_lRacersRacing;
        } else if (fn_p_stCurrentResult(r)->ucFinished != RESULT_NONE) {
            // Already out of the race with a result, which is kept.
            continue;
        }
        // Sorted before the result is stored, as in fn_vEndRaceForAll.
        fn_vResortRanking(r);
        fn_vPlayerFinished(r, RESULT_TIME_OUT);
        fn_vGiveHumanCarToAI(r);
    }
}

// Projects a point on the segment from A to B in the x-y plane. Returns 0 within the segment, 1
// before A and 2 past B, and gives the place as a 16.16 fraction held between 0 and 65536. For A
// (0, 0), B (10, 0) and the point (2.5, 3) that is 16384, a quarter.
int32_t fn_lProjectOnSegment(const tdstVector3D& stPoint, const tdstVector3D& stA, const tdstVector3D& stB,
                             int32_t* p_lParameter)
{
    // Taken in 64 bits, as two 32-bit positions can lie further apart than 32 bits can hold.
    const int64_t dx = int64_t(stB.x) - stA.x, dy = int64_t(stB.y) - stA.y;
    const int64_t px = int64_t(stPoint.x) - stA.x, py = int64_t(stPoint.y) - stA.y;
    // The product of two 16.16 values has 32 fraction bits; the shift brings it back to 16.
    const int64_t llLength2 = (dx * dx + dy * dy) >> 16;
    const int64_t llDot = (px * dx + py * dy) >> 16;
    // A segment too short to measure gives fraction 0 and flag 0 instead of a division by zero.
    int64_t llT = llLength2 > 0 ? (llDot << 16) / llLength2 : 0;
    int32_t lFlag = 0;
    if (llT < 0) lFlag = 1, llT = 0;
    else if (llT > 65536) lFlag = 2, llT = 65536;
    if (p_lParameter) *p_lParameter = int32_t(llT);
    return lFlag;
}

// A car's distance along route 0, worked out on the stretch between two neighbouring route points.
// 0 also stands for no usable route, no car, or a cursor point without an index on that route.
int32_t fn_lGetRouteProgress(int32_t lRacer)
{
    const tdstRoute& stRoute = g_a_stRoutes[0];
    if (lRacer < 0 || lRacer >= k_lMaxCars || !stRoute.p_stPoints || stRoute.lNbPoints < 2) return 0;
    const tdstJoueur& stPlayer = g_a_stJoueurs[lRacer];
    const int32_t lIndex = fn_lRoutePointIndex(0, stPlayer.stRouteCursor.p_stPoint);
    if (lIndex < 0 || !stPlayer.p_stCar) return 0;
    const tdstRoutePoint* a_stPoints = stRoute.p_stPoints;
    const int32_t lLast = stRoute.lNbPoints - 1;
    const tdstVector3D& stCar = stPlayer.p_stCar->stDynamics.stPosition;
    const tdstRoutePoint& stHere = a_stPoints[lIndex];
    // Height is left out; the sign of the product with the route's direction tells whether the car
    // is past the point.
    const tdstVector3D stOffset = {stCar.x - stHere.stPosition.x, stCar.y - stHere.stPosition.y, 0};
    const bool bAhead = fn_lDotProduct(stOffset, stHere.stDirection) >= 0;
    int32_t lFrom, lTo;
    // The stretch starts at the cursor's point when the car is ahead of it and ends there when the
    // car is behind. Behind the first point it is the closing stretch from the last point; at the
    // last point it is the one leading up to it either way.
    if (lIndex == 0) lFrom = bAhead ? 0 : lLast, lTo = bAhead ? 1 : 0;
    else if (lIndex == lLast) lFrom = lLast - 1, lTo = lLast;
    else lFrom = bAhead ? lIndex : lIndex - 1, lTo = bAhead ? lIndex + 1 : lIndex;
    const tdstRoutePoint& stA = a_stPoints[lFrom];
    const tdstRoutePoint& stB = a_stPoints[lTo];
    int32_t lT = 0;
    const int32_t lFlag = fn_lProjectOnSegment(stCar, stA.stPosition, stB.stPosition, &lT);
    // Stored distances gain eight fraction bits: 100 becomes 25600.
    const int32_t lDistA = int32_t(stA.uwDistance) << 8, lDistB = int32_t(stB.uwDistance) << 8;
    if (lFlag == 1) return lDistA;
    if (lFlag == 2) return lDistB;
    // Between 25600 and 51200 a fraction of 16384 adds 6400, giving 32000; the product is taken in
    // 64 bits to keep it from overflowing.
    return lDistA + int32_t((int64_t(lDistB - lDistA) * lT) >> 16);
}
