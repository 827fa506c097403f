// race/resultpages.cpp — the results pages after a race: one page per racer
// with a result, in result order, and a summary page; the local car's
// damage condition on the HUD.
#include "resultpages.h"
#include "championship.h"
#include "cursors.h"
#include "drivers.h"
#include "laps.h"
#include "raceend.h"
#include "records.h"

#include "aidriver.h"
#include "carbhv.h"
#include "damagemodel.h"
#include "options.h"
#include "cameras.h"
#include "laps.h"
#include "raceend.h"
#include "raceoverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Steps through the result pages after a race and keeps the damage readout current while it runs.
// A page number below the last page is a finishing position, looked up to find its racer, and the
// last page is the summary. fn_vShowRaceResults picks the next page that has something to show,
// resets the transition groups of the other pages, and has a racer page fill numbered text
// variables and start its groups. The page number and the all-won mark persist between calls, so a
// call with bShow set must come first to reset them.
tdstResultPages g_stResultPages = {-1, k_lResultSummaryPage, false};

namespace {

constexpr int32_t k_lStandingRows = 6;

int32_t fn_lRaceIndex()
{
    // Outside a championship this is 0, so tests for race 5 or 6 are paired with the championship
    // flag.
    return g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP ? g_stChampionship.ucCurrentRace : 0;
}

int32_t fn_lLocalSlot()
{
    // The slot is the distance from the start of the racer table, with slot 0 when no current
    // racer is set.
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

int32_t fn_lTotal()
{
    // Capped so that loops over racers stay inside the championship's standings.
    return std::min<int32_t>(Table_Joueurs.ucTotal, k_lChampionshipSlots);
}

void fn_vClearOverlayFlags()
{
    fn_vSetHudOverlay(false);
}

void fn_vSet(int32_t lVariable, const char* szText)
{
    fn_p_stSetTransitionVariable(lVariable, szText, true);
}

const char* fn_szDriverName(int32_t lRacer)
{
    const tdstPilot* p_st = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    return p_st ? p_st->szName : "";
}

// The smallest lap among the cumulative lap words; 0 without a lap.
int32_t fn_lBestLapOfWords(const int32_t a_lWords[8])
{
    int32_t lBest = 0, lPrevious = 0;
    // The words are running totals, so a lap is the difference from the word before. Totals of 60,
    // 125 and 183 are laps of 60, 65 and 58, and the best is 58. The first word that is not
    // positive ends the list.
    for (int32_t i = 0; i < 8 && a_lWords[i] > 0; ++i) {
        const int32_t lLap = a_lWords[i] - lPrevious;
        if (lBest == 0 || lLap < lBest) lBest = lLap;
        lPrevious = a_lWords[i];
    }
    return lBest;
}

// The page lines every racer page carries: name, place, time, best lap,
// the track's lap record and its holder; the car handed to the computer.
void fn_vShowCommonLines(int32_t lRacer)
{
    char sz[300];
    std::snprintf(sz, sizeof sz, "PLAYER : %s", fn_szDriverName(lRacer));
    fn_vSet(2, sz);
    fn_vSet(3, fn_szDriverName(lRacer));
    const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    // Positions are stored from 0 and shown from 1; a racer without a result shows 0.
    std::snprintf(sz, sizeof sz, "%d", int(p_stResult ? p_stResult->lPosition + 1 : 0));
    fn_vSet(4, sz);
    const int32_t lRaceTime = fn_lRacerRaceTime(lRacer);
    if (lRaceTime > 0) fn_vFormatRaceTime(lRaceTime, "", sz, sizeof sz);
    else std::snprintf(sz, sizeof sz, "TIME OUT");
    fn_vSet(5, sz);
    const int32_t lBest = lRacer >= 0 && lRacer < k_lProgressRacers ? fn_lBestLapOfWords(g_a_stLapRecords[lRacer].a_lLapEnd) : 0;
    if (lBest > 0) fn_vFormatRaceTime(lBest, "", sz, sizeof sz);
    else std::snprintf(sz, sizeof sz, "TIME OUT");
    fn_vSet(6, sz);
    const tdstRecordEntry* p_stRecord = nullptr;
    // The tables are raw bytes in the track, so the entry is reached by offset and cast. Without a
    // current track the pointer stays null and the lines below fall back.
    if (const tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack)
        p_stRecord = reinterpret_cast<const tdstRecordEntry*>(p_stTrack->a_ucRecordTables + fn_lRecordTableOffset(0));
    fn_vFormatRaceTime(p_stRecord ? p_stRecord->lValue : 0, "", sz, sizeof sz);
    fn_vSet(7, sz);
    // The precision stops the print at the end of the field even if the name fills it. Taking
    // sizeof does not read through the pointer, so it may be null here.
    std::snprintf(sz, sizeof sz, "%.*s", int(sizeof p_stRecord->szName), p_stRecord ? p_stRecord->szName : "");
    fn_vSet(70, sz);
    // The index test comes first because the participant array is read right after it. Just a
    // human car under local control is handed over; the others keep their control.
    if (lRacer < k_lMaxCars && (g_a_stJoueurs[lRacer].ulFlags & k_ulParticipantHuman) &&
        g_a_stJoueurs[lRacer].eControlMode == CONTROL_MODE_LOCAL)
        fn_vGiveCarToAI(&g_a_stJoueurs[lRacer]);
}

} // namespace

int32_t fn_lResultSpeed(int32_t lSpeed, bool bMph)
{
    // Widened to 64 bits before the multiplication, so a high speed does not overflow. A speed of
    // 50.0 gives 180 km/h, and 180 / 1.609 is cut down to 111 mph.
    const int32_t lKmh = int32_t(std::llabs(int64_t(lSpeed)) * 36 / 10 >> 16);
    return bMph ? int32_t(lKmh / 1.609) : lKmh;
}

void fn_vShowResultPage(int32_t lRacer)
{
    // A racer outside the table shows nothing and starts no group.
    if (lRacer < 0 || lRacer >= fn_lTotal()) return;
    for (int32_t lGroup : {1, 6, 2, 3}) fn_vStartTransitionGroup(lGroup);
    fn_vShowCommonLines(lRacer);
    char sz[64];
    const bool bMph = g_stGameMode.bMph != 0;
    const tdstLapRecord& stLaps = g_a_stLapRecords[lRacer];
    // Three radar readings: speeds go to variables 24 to 26 and their bonuses to 27 to 29.
    for (int32_t i = 0; i < 3; ++i) {
        std::snprintf(sz, sizeof sz, "%d %s", int(fn_lResultSpeed(stLaps.a_lRadarSpeed[i], bMph)), bMph ? "Mph" : "Kmh");
        fn_vSet(24 + i, sz);
        std::snprintf(sz, sizeof sz, "%dC", int(stLaps.a_lRadarBonus[i]));
        fn_vSet(27 + i, sz);
    }
    fn_vSet(22, "3");
    fn_vSet(23, "0");
    const tdstChampionshipResult* p_stResult = fn_p_stCurrentResult(lRacer);
    // Clamped because it indexes the cash factors; a racer without a result gets the first place's
    // factor.
    const int32_t lPosition = p_stResult ? std::clamp<int32_t>(p_stResult->lPosition, 0, k_lChampionshipSlots - 1) : 0;
    std::snprintf(sz, sizeof sz, "X %d%%", int(g_stChampionship.a_fCashFactors[lPosition] * 100.0f));
    fn_vSet(30, sz);
    const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot;
    std::snprintf(sz, sizeof sz, "%dC", int(p_stPilot ? p_stPilot->lRaceEarnings : 0));
    fn_vSet(31, sz);
    // The standings, leader first; six rows have their variables.
    for (int32_t i = 0; i < k_lStandingRows; ++i) {
        for (int32_t r = 0; r < fn_lTotal(); ++r) {
            // Ranks count from 0, so rank 0 fills the first row, variables 38 and 32. The first
            // racer with the rank takes the row, and a rank nobody holds leaves its row untouched.
            if (g_stChampionship.a_stStandings[r].lRank != i) continue;
            char szLine[64];
            std::snprintf(szLine, sizeof szLine, "%ld %s", long(i + 1), fn_szDriverName(r));
            fn_vSet(38 + i, szLine);
            std::snprintf(szLine, sizeof szLine, "%ld", long(g_stChampionship.a_stStandings[r].lPoints));
            fn_vSet(32 + i, szLine);
            break;
        }
    }
}

void fn_vShowArcadeResultPage(int32_t lRacer)
{
    if (lRacer < 0 || lRacer >= fn_lTotal()) return;
    fn_vStartTransitionGroup(1);
    fn_vShowCommonLines(lRacer);
}

void fn_vShowRaceResults(bool bShow, int32_t lDirection)
{
    tdstResultPages& st = g_stResultPages;
    const int32_t lRace = fn_lRaceIndex();
    const bool bChampionship = g_stGameMode.eGameMode == GAMEMODE_CHAMPIONSHIP;
    const int32_t lLocal = fn_lLocalSlot();
    // Set when the opening page is already chosen, so that the first pass of the loop does not
    // step away from it.
    bool bHold = false;
    fn_vClearOverlayFlags();
    if (bShow) {
        st.bAllWon = false;
        // One before the first page, so a forward step of 1 lands on page 0.
        st.lPage = -1;
        if (bChampionship && lRace == 5) {
            bool bAllWon = true;
            // All six races must be won and finished; a first place with another finish status
            // does not count.
            for (int32_t r = 0; r <= 5; ++r)
                bAllWon = bAllWon && g_stChampionship.a_a_stResults[r][lLocal].lPosition == 0 &&
                          g_stChampionship.a_a_stResults[r][lLocal].ucFinished == RESULT_FINISHED;
            const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lLocal);
            // A place among the first three, or six wins, opens the summary at once instead of the
            // racer pages.
            if (bAllWon || (p_st && p_st->lPosition >= 0 && p_st->lPosition <= 2)) {
                st.bAllWon = bAllWon;
                st.lPage = st.lLastPage;
                bHold = true;
            }
        } else if (bChampionship && lRace == 6) {
            const tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack;
            // The final race opens normally if the local racer has a race time and has done all
            // the track's laps; otherwise group 16 is started.
            if (p_stTrack && fn_lRacerRaceTime(lLocal) > 0 && fn_lRacerLapsDone(lLocal) >= p_stTrack->lLaps) {
                st.lPage = st.lLastPage;
                bHold = true;
            } else {
                fn_vStartTransitionGroup(16);
            }
        }
        g_stRaceEnd.lRaceOver = 1;
    }
    // Pages without a shown racer are passed over; one lap round at most.
    for (int32_t lTries = 0; lTries <= st.lLastPage + 1; ++lTries) {
        // In race 6 of a championship the page is never stepped, whatever the direction.
        if (!bHold && !(bChampionship && lRace == 6)) {
            st.lPage += lDirection;
            // Paging wraps at both ends: past the last page comes page 0, and before page 0 comes
            // the last page.
            if (st.lPage > st.lLastPage) st.lPage = 0;
            if (st.lPage < 0) st.lPage = st.lLastPage;
        }
        bHold = false;
        // Catches the -1 left when race 6 skips the step, so that race opens on the summary.
        if (st.lPage < 0) st.lPage = st.lLastPage;
        if (st.lPage == st.lLastPage) {
            fn_vResetTransitionGroup(6);
            fn_vResetTransitionGroup(1);
            if (bChampionship && lRace == 5) {
                fn_vResetTransitionGroup(3);
                // Group 15 is for six wins, 13 for any other result.
                const int32_t lGroup = st.bAllWon ? 15 : 13;
                fn_vResetTransitionGroup(lGroup);
                fn_vStartTransitionGroup(lGroup);
            } else if (bChampionship && lRace == 6) {
                const tdstChampionshipResult* p_st = fn_p_stCurrentResult(lLocal);
                // Winning the final race replaces its other groups, 16 included, with group 14.
                if (p_st && p_st->lPosition == 0) {
                    fn_vClearOverlayFlags();
                    for (int32_t lGroup : {3, 14, 16}) fn_vResetTransitionGroup(lGroup);
                    fn_vStartTransitionGroup(14);
                }
            }
            return;
        }
        const int32_t lRacer = st.lPage < fn_lTotal() ? fn_lFindRacerByPosition(st.lPage) : -1;
        const tdstChampionshipResult* p_st = lRacer >= 0 ? fn_p_stCurrentResult(lRacer) : nullptr;
        // A racer whose finish status lies outside the range from finished to timed out has no
        // page, so the loop tries the next one.
        if (!p_st || p_st->ucFinished < RESULT_FINISHED || p_st->ucFinished > RESULT_TIME_OUT) {
            // The page does not move in this race, so another try would meet the same racer again.
            if (bChampionship && lRace == 6) return;
            continue;
        }
        // Both the racer groups and the summary groups are reset, since paging can arrive here
        // from either.
        for (int32_t lGroup : {6, 1, 13, 14, 15}) fn_vResetTransitionGroup(lGroup);
        fn_vWatchRacer(uint8_t(lRacer), 0, 0);
        if (g_stGameMode.eGameMode == GAMEMODE_ARCADE) fn_vShowArcadeResultPage(lRacer);
        else fn_vShowResultPage(lRacer);
        return;
    }
}

void fn_vDisplayDamagePercent()
{
    const tdstTransition* p_stTransition = fn_p_stFindTransitionByVariable(67);
    if (!p_stTransition || g_stRaceEnd.lLocalRaceOver || g_stRaceEnd.lLocalFinished) return;
    // The readout follows whichever racer viewport 0 is watching.
    const int32_t lRacer = fn_lViewportFollowedRacer(0);
    if (lRacer < 0 || lRacer >= k_lMaxCars) return;
    const tdstJoueur& stPlayer = g_a_stJoueurs[lRacer];
    const int32_t lPercent = fn_lGetCarDamagePercent(&stPlayer);
    int32_t lWear = 0;
    if (stPlayer.p_stCar) {
        int64_t llSum = 0;
        for (int32_t w = 0; w < k_lWheels; ++w) llSum += stPlayer.p_stCar->stDynamics.a_stWheel[w].lTyreWear;
        // Wear is averaged over the wheels and turned from 16.16 into percent, as 65536 / 655 is
        // about 100. An average of 0.5 gives 50, shown below as 50% left.
        lWear = int32_t(llSum / k_lWheels / 655);
    }
    // Nothing is started or updated while the car is at 100% and the average wear is below 1%.
    if (lPercent >= 100 && lWear < 1) return;
    // Started just when inactive; doing it each frame would keep restarting the group.
    if (!p_stTransition->bActive) {
        fn_vResetTransitionGroup(12);
        fn_vStartTransitionGroup(12);
    }
    char sz[16];
    std::snprintf(sz, sizeof sz, "%i%%", int(lPercent));
    fn_vSet(67, sz);
    std::snprintf(sz, sizeof sz, "%i%%", int(100 - lWear));
    fn_vSet(68, sz);
    // The condition stays up while it is shown: the group's life is held.
    for (int32_t i = 0; i < g_lNbTransitions; ++i)
        if (g_a_stTransitions[i].ucGroup == 12) g_a_stTransitions[i].lLife = g_a_stTransitions[i].lLifeStart;
}
