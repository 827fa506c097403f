// race/racerecords.cpp — what the race frame runs of the start overlay, the
// race end, the records and the replays: their start with each race and
// their step once a frame.
#include "racerecords.h"
#include "announcer.h"
#include "championship.h"
#include "drivers.h"
#include "ghostfile.h"
#include "laps.h"
#include "raceend.h"
#include "records.h"
#include "replay.h"
#include "startintro.h"

#include "car.h"
#include "damagemodel.h"
#include "frametime.h"
#include "options.h"
#include "racepause.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Does the race's bookkeeping around the physics step. Replay playback and the start intro run
// before the step, the ghost recording runs after it, and once a frame the crossings, the finish
// countdown and the local end rules are handled. Crossings are found by comparing the track
// logic's progress with the values last seen, so fn_vStartRaceRecords has to reset those at every
// start before fn_vRaceRecordsFrame runs. Recording and ghost playback hang on
// g_stGameMode.bGhostRacer. While a finished race is replayed, neither new samples nor new
// crossings are taken.
extern const tdstTrack* g_p_stCurrentTrack;
extern int32_t g_lRaceClock;

namespace {

// The laps value last handled for each racer. It is kept apart from the checkpoint because only a
// change of laps can complete a lap.
int32_t g_a_lSeenLaps[k_lProgressRacers];
int32_t g_a_lSeenCheckpoint[k_lProgressRacers];
int32_t g_lSeenTimeAttackLaps = -1, g_lSeenTimeAttackCheckpoint = -1;

int32_t fn_lLocalSlot()
{
    // The subtraction turns the racer's address into its index in the table. Without a current
    // racer, slot 0 stands in.
    return Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
}

int32_t fn_lRacers()
{
    // Capped so that the loops never index past the seen arrays, whatever the table's total says.
    return std::min<int32_t>(Table_Joueurs.ucTotal, k_lProgressRacers);
}

// The time-attack ghost: participant 1, placed from the playback.
void fn_vBindGhostCar()
{
    // With fewer than two participants there is no slot 1 to turn into the ghost.
    if (Table_Joueurs.ucTotal < 2) return;
    tdstJoueur& st = g_a_stJoueurs[1];
    st.pfnPhysicsStep = fn_vReplayCarControl;
    st.pfnPreStep = st.pfnSecondary = fn_vNoReplayStep;
    st.eControlMode = CONTROL_MODE_NONE;
    st.ulInitialFlags = st.ulFlags = k_ulParticipantGhost;
}

// Time attack: the driver's crossings into the ghost's lap slots.
void fn_vFollowTimeAttack()
{
    const tdstTimeAttackState& T = g_stTimeAttack;
    if (T.lLaps == g_lSeenTimeAttackLaps && T.lLastCheckpoint == g_lSeenTimeAttackCheckpoint) return;
    // Compared before the seen value is overwritten below. With 2 seen, a count of 3 has risen,
    // while a count reset to 0 has not.
    const bool bRisen = T.lLaps > g_lSeenTimeAttackLaps;
    g_lSeenTimeAttackLaps = T.lLaps;
    g_lSeenTimeAttackCheckpoint = T.lLastCheckpoint;
    if (!g_stGameMode.bGhostRacer) return;
    // Checkpoint 0 is handled as the lap's end, the others only mark a crossing in slot 0's
    // samples.
    if (T.lLastCheckpoint == 0) fn_bTimeAttackLapCrossed(bRisen);
    else fn_vReplayLapCrossing(0, T.lLaps, T.lLastCheckpoint, g_lRaceClock);
    // The track whose laps restart the driver resets the count.
    g_lSeenTimeAttackLaps = g_stTimeAttack.lLaps;
    g_lSeenTimeAttackCheckpoint = g_stTimeAttack.lLastCheckpoint;
}

} // namespace

bool fn_bReplayingFinishedRace()
{
    // A lone ghost playing in time attack does not count, because its header lacks the all-cars
    // flag.
    return g_bReplayActive && (g_stReplayPlayback.stHeader.ulFlags & REPLAY_FLAG_ALL_CARS);
}

char g_szChosenGhostFile[256] = "";

void fn_vChooseMenuGhost(const uint8_t* p_ucMenuTrackRecord, int32_t lChoice, bool bReverse)
{
    // Emptied first, so a missing record or a choice out of range leaves no ghost chosen.
    g_szChosenGhostFile[0] = '\0';
    if (!p_ucMenuTrackRecord || lChoice < 0 || lChoice >= k_lMenuGhostEntries) return;
    tdstGhostListEntry stEntry;
    std::memcpy(&stEntry, p_ucMenuTrackRecord + (bReverse ? k_ulMenuGhostListReverse : k_ulMenuGhostListNormal) +
                              size_t(lChoice) * k_ulMenuGhostEntrySize, sizeof stEntry);
    // The precision stops the read at the field's end, so a name that fills it without a
    // terminator is still copied correctly.
    std::snprintf(g_szChosenGhostFile, sizeof g_szChosenGhostFile, "%.*s", int(sizeof stEntry.szFileName), stEntry.szFileName);
}

void fn_vSelectRaceTrack(const char* szFolder)
{
    // Runs before the folder is looked up, so the last race's replay goes even when the folder
    // proves unknown.
    fn_vClearReplayBlocks();
    tdstTrack* p_stTrack = szFolder && *szFolder ? fn_p_stGetTrackByFolder(szFolder) : nullptr;
    if (p_stTrack && std::strncmp(p_stTrack->szFolderName, szFolder, sizeof p_stTrack->szFolderName) != 0 &&
        !fn_bTrackFolderExists(szFolder))
        p_stTrack = nullptr;
    if (!p_stTrack) return;
    // Two pointers name the current track, the catalogue's and the race's own. They are set
    // together so that both sides work on the same track.
    g_a_stTracks.p_stCurrentTrack = p_stTrack;
    g_p_stCurrentTrack = p_stTrack;
    fn_vLoadTrackRecords(p_stTrack);
}

void fn_vStartRaceRecords()
{
    fn_vResetRaceEndState();
    fn_vClearAnnouncerSounds();
    // A replayed race keeps its results, since no crossings are followed that could build them
    // again.
    if (!fn_bReplayingFinishedRace()) fn_vResetRaceResults();
    // Bytes of 0xFF make every entry -1, so a first progress value of 0 already counts as a
    // change.
    std::memset(g_a_lSeenLaps, 0xFF, sizeof g_a_lSeenLaps);
    std::memset(g_a_lSeenCheckpoint, 0xFF, sizeof g_a_lSeenCheckpoint);
    g_lSeenTimeAttackLaps = g_lSeenTimeAttackCheckpoint = -1;
    // No ghost car is drawn until a ghost is loaded, kept or replayed.
    g_bShowGhostCar = false;
    if (fn_bReplayingFinishedRace()) {
        // The replay's restart: every car back under its samples, from the start.
        fn_vMakeCarsSampleDriven();
        fn_vRewindReplay(1);
    } else if (g_stGameMode.bGhostRacer) {
        if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
            // Only the ghost variant races the ghost the menus chose.
            if (g_stGameMode.ucTimeAttackKind == 2)
                fn_vLoadGhost(g_szChosenGhostFile[0] ? g_szChosenGhostFile : nullptr);
            // Bound whether or not a file was loaded, so every ghost time attack with a second
            // participant has its car set up.
            fn_vBindGhostCar();
            // A loaded ghost plays from the race's start.
            if (!g_stReplayPlayback.a_lTimestamps.empty()) g_bReplayActive = true;
        }
        fn_vStartRecording();
        fn_vRewindReplay(0);
        fn_vRewindReplay(1);
    }
    // Without an intro texture the state goes straight to 0, which the end rules read as the start
    // sequence being over.
    fn_vStartIntroSequence();
    if (g_lStartIntroTexture >= 0) fn_vArmStartIntro();
    else g_lStartSequenceState = 0;
}

void fn_vFollowTrackLogic()
{
    if (g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK) {
        fn_vFollowTimeAttack();
        return;
    }
    for (int32_t r = 0; r < fn_lRacers(); ++r) {
        const tdstRaceProgress& R = g_a_stRaceProgress[r];
        // Either change is a crossing. The seen laps are left alone here, because the lap test
        // below still needs the old value.
        if (R.lLastCheckpoint != g_a_lSeenCheckpoint[r] || R.lLaps != g_a_lSeenLaps[r]) {
            g_a_lSeenCheckpoint[r] = R.lLastCheckpoint;
            fn_vReplayLapCrossing(r, R.lLaps, R.lLastCheckpoint, g_lRaceClock);
        }
        if (R.lLaps == g_a_lSeenLaps[r]) continue;
        // A start-line crossing ends a lap.
        g_a_lSeenLaps[r] = R.lLaps;
        // A negative count is remembered but completes no lap.
        if (R.lLaps >= 0) fn_vOnLapCompleted(r);
    }
}

tdstLocalEndState fn_stLocalEndState()
{
    tdstLocalEndState st{};
    const int32_t lLocal = fn_lLocalSlot();
    // The arcade clock the race's watch counts down (-1: none).
    const int32_t* p_lTimeLeft = fn_p_lArcadeTimeLeft(lLocal);
    st.lArcadeTimeLeft = p_lTimeLeft ? *p_lTimeLeft : -1;
    st.lRaceTime = g_lRaceClock;
    st.bStartSequenceOver = g_lStartSequenceState == 0;
    st.bReplayPlaying = g_bReplayActive;
    // Without a car in the local slot, speed and wreck state keep their cleared values.
    if (lLocal < k_lMaxCars && g_a_stJoueurs[lLocal].p_stCar) {
        const tdstJoueur& stPlayer = g_a_stJoueurs[lLocal];
        st.lSpeed = std::abs(stPlayer.p_stCar->stDynamics.lSpeed);
        st.bWrecked = fn_bIsCarWrecked(&stPlayer);
    }
    return st;
}

void fn_vRaceRecordsBeforeStep()
{
    const bool bPaused = g_stPause.bPaused;
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    if (!bNetwork && g_stGameMode.bGhostRacer && g_bReplayActive) fn_vPlayReplayFrame(0);
    // The pause holds the intro only outside network races, where the race runs on behind the
    // menu.
    if (g_lStartSequenceState == 1 && (!bPaused || bNetwork)) fn_vUpdateStartIntro();
}

void fn_vRaceRecordsAfterStep()
{
    if (g_stGameMode.bGhostRacer && !fn_bReplayingFinishedRace() && !g_stPause.bPaused) fn_vRecordReplayFrame();
}

void fn_vRaceRecordsFrame()
{
    const bool bPaused = g_stPause.bPaused;
    const bool bNetwork = g_stGameMode.bNetwork != 0;
    // A network race goes on during a pause, so its crossings and end rules must too.
    if (bPaused && !bNetwork) return;
    if (!fn_bReplayingFinishedRace()) fn_vFollowTrackLogic();
    fn_vUpdateFinishCountdown();
    // Once the local race is over the rules are not asked again, so it cannot end twice.
    if (!g_stRaceEnd.lLocalRaceOver) fn_vCheckLocalEndRules(fn_stLocalEndState());
}

void fn_vEndRaceRecords()
{
    // The ghost is saved for offline time attack alone, the track's records for every mode.
    if (!g_stGameMode.bNetwork && g_stGameMode.bGhostRacer && g_stGameMode.eGameMode == GAMEMODE_TIMEATTACK)
        fn_vSaveGhost(nullptr, nullptr);
    if (tdstTrack* p_stTrack = g_a_stTracks.p_stCurrentTrack) fn_vSaveTrackRecords(p_stTrack);
}
