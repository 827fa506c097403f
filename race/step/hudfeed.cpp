// race/step/hudfeed.cpp — fills the HUD's record from the race; see the header.
#include "hudfeed.h"

#include "camera.h"
#include "carbhv.h"
#include "laps.h"
#include "options.h"
#include "championship.h"
#include "raceinit.h"
#include "records.h"
#include "replay.h"
#include "racescreen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Copies what the HUD needs out of the race's own tables into the single record g_stHudRace.
// fn_vFeedHudTrackState sets the mode, units and track, and keeps the mini-map route in a vector
// that the record points into. fn_vFeedHudRaceState refreshes the watched racer's progress, gaps
// and instruments, and the dots of the field. The watched racer is the one the first camera
// follows, so these values change over when the camera does.
constexpr uint32_t k_ulMirrorAllowed = 1u << 3;
constexpr uint32_t k_ulMiniMap = 1u << 4;
constexpr uint32_t k_ulSplit = 1u << 5;

// The first main trajectory's points, x and y, for the mini-map.
std::vector<int32_t> g_a_lRoutePoints;

int32_t fn_lRacerCount()
{
    return std::min<int32_t>(Table_Joueurs.ucTotal, std::min(k_lHudRaceMaxRacers, k_lMaxCars));
}

// The racer the first view follows; the local racer when none is set.
int32_t fn_lWatchedRacer()
{
    // A followed car outside the field, such as -1, falls back to the local racer, clamped to the
    // rows of the progress table.
    const int32_t l = g_a_stCameras[0].lFollowedCar;
    return l >= 0 && l < fn_lRacerCount() ? l : std::clamp(g_lLocalRacer, 0, k_lProgressRacers - 1);
}

} // namespace

void fn_vFeedLapTimes(const tdstRaceProgress& stProgress, int32_t a_lLapTimes[k_lHudRaceLapTimes])
{
    // Lap n ends at its start-line pass n; its time runs from pass n - 1.
    const int32_t lFinished = std::clamp(stProgress.lLaps, 0, std::min(k_lHudRaceLapTimes, k_lProgressPassRows - 1));
    // With two laps done and passes at 0, 90 and 178 s, the times are 90 and 88 s. The limit of
    // pass rows less one keeps row i + 1 inside the table; a missing pass (-1) gives 0.
    for (int32_t i = 0; i < k_lHudRaceLapTimes; ++i) {
        const int32_t lStart = i < lFinished ? stProgress.a_lPass[i][0] : -1;
        const int32_t lEnd = i < lFinished ? stProgress.a_lPass[i + 1][0] : -1;
        a_lLapTimes[i] = lStart >= 0 && lEnd >= lStart ? lEnd - lStart : 0;
    }
}

void fn_vFeedHudTrackState()
{
    tdstHudRaceState& R = g_stHudRace;
    R.lGameMode = g_stGameMode.eGameMode;
    R.bNetwork = g_stGameMode.bNetwork;
    R.bMirrorTrack = g_stGameMode.bMirror;
    R.bMiles = g_stGameMode.bMph;
    R.ulDisplayOptions |= k_ulMirrorAllowed | k_ulMiniMap;
    // The split bit is cleared as well as set, since the record keeps its options between calls.
    R.ulDisplayOptions = fn_bSplitScreen() ? R.ulDisplayOptions | k_ulSplit : R.ulDisplayOptions & ~k_ulSplit;
    R.bTwoLocalPlayers = fn_bTwoLocalPlayers();
    std::snprintf(R.szTrackFile, sizeof R.szTrackFile, "%s", g_szRaceTrackName);
    g_a_lRoutePoints.clear();
    const tdstRoute& stRoute = g_a_stRoutes[0];
    for (int32_t i = 0; stRoute.p_stPoints && i < stRoute.lNbPoints; ++i) {
        g_a_lRoutePoints.push_back(stRoute.p_stPoints[i].stPosition.x);
        g_a_lRoutePoints.push_back(stRoute.p_stPoints[i].stPosition.y);
    }
    // Taken after the loop, since push_back can move the storage. The pointer holds only until the
    // next call rebuilds the vector.
    R.p_lRoutePoints = g_a_lRoutePoints.empty() ? nullptr : g_a_lRoutePoints.data();
    R.lRoutePointCount = int32_t(g_a_lRoutePoints.size() / 2);
}

void fn_vFeedHudRaceState()
{
    tdstHudRaceState& R = g_stHudRace;
    const int32_t lCount = fn_lRacerCount();
    R.lRacerCount = std::max(lCount, 1);
    // The ranking sets the race's laps; before it, the track's own.
    R.lTrackLaps = g_lRaceLaps > 0 ? g_lRaceLaps : (g_a_stTracks.p_stCurrentTrack ? g_a_stTracks.p_stCurrentTrack->lLaps : 0);
    R.lRaceTime = g_lRaceClock;
    R.bRaceOver = g_a_p_stRanking.bRaceOver != 0;
    // The race is over for this machine: its results are on the screen.
    R.bResultsShown = g_stRaceEnd.lRaceOver != 0;
    const int32_t lWatched = fn_lWatchedRacer();
    const tdstRaceProgress& stProgress = g_a_stRaceProgress[lWatched];
    R.lPosition = stProgress.lPosition;
    R.lLap = stProgress.lLaps;
    R.lLapStartTime = stProgress.lLapStart;
    // The checkpoint gaps: the same lap and checkpoint in the others' rows.
    const int32_t L = stProgress.lLaps, k = stProgress.lLastCheckpoint;
    // Both values index a_lPass; when either is out of range, each time asked for below comes out
    // as -1.
    const bool bPassed = L >= 0 && L < k_lProgressPassRows && k >= 0 && k < k_lLapCheckpoints;
    auto fn_lPassOf = [&](const tdstRaceProgress* p) { return p && bPassed ? p->a_lPass[L][k] : -1; };
    R.lCheckpointTime = fn_lPassOf(&stProgress);
    // Without a leader the racer's own time stands in, which makes the gap 0.
    R.lLeaderTime = g_a_p_stRanking.p_stLeader ? fn_lPassOf(g_a_p_stRanking.p_stLeader) : R.lCheckpointTime;
    R.lAheadTime = fn_lPassOf(stProgress.p_stAhead);
    R.lBehindTime = fn_lPassOf(stProgress.p_stBehind);
    fn_vFeedLapTimes(stProgress, R.a_lLapTimes);
    const tdstJoueur& stPlayer = g_a_stJoueurs[lWatched];
    // Without a behaviour the instruments keep the values last fed.
    if (const tdstCarBehaviour* p_stB = stPlayer.p_stCarBehaviour) {
        R.lSpeed = p_stB->lDisplaySpeed;
        R.lEngineSpeed = p_stB->lDisplayEngineSpeed;
        R.lEngineMax = p_stB->lDisplayMaxEngineSpeed;
        R.lGear = p_stB->lDisplayGear;
        R.lNitroAmount = p_stB->lDisplayNitroAmount;
        // The full amount is worked back from the filled share in 16.16: amount 50 at fill 32768,
        // one half, gives 50 * 65536 / 32768 = 100. A very small fill could pass 32 bits, hence
        // the cap.
        R.lNitroCapacity = p_stB->lDisplayNitroAmount > 0 && p_stB->lDisplayNitroFill > 0
                               ? int32_t(std::min<int64_t>(int64_t(p_stB->lDisplayNitroAmount) * 65536 / p_stB->lDisplayNitroFill,
                                                           INT32_MAX))
                               : 0;
    }
    if (const tdstCar* p_stCar = stPlayer.p_stCar) {
        R.lPlayerX = p_stCar->stWorldPosition.x;
        R.lPlayerY = p_stCar->stWorldPosition.y;
        // The body's forward axis is the world matrix's first column.
        R.lForwardX = p_stCar->a_lWorldMatrix.at(0, 0);
        R.lForwardY = p_stCar->a_lWorldMatrix.at(1, 0);
    }
    R.lDotCount = 0;
    // Racers without a car take no entry, so a dot's index is not the racer's. One out of the
    // simulation keeps its dot, marked hidden.
    for (int32_t i = 0; i < lCount; ++i) {
        const tdstJoueur& P = g_a_stJoueurs[i];
        if (!P.p_stCar) continue;
        tdstHudRacerDot& stDot = R.a_stDots[R.lDotCount++];
        stDot.lX = P.p_stCar->stWorldPosition.x;
        stDot.lY = P.p_stCar->stWorldPosition.y;
        stDot.bLocal = (P.ulFlags & k_ulParticipantHuman) && !(P.ulFlags & k_ulParticipantRemote);
        stDot.bHidden = (P.ulFlags & k_ulParticipantOutOfSimulation) != 0;
    }
}
