// race/racenet.cpp — the network session flag and hooks the race reads, what
// it keeps for the session, and the news it posts for the other machines.
#include "racenet.h"
#include "racenetnews.h"
#include "raceevents_fill.h"

#include <algorithm>

#include "car.h"
#include "cardamage.h"
#include "drivers.h"
#include "laps.h"
#include "raceend.h"

// Turns what happens in a race into news for network play and holds the session state shared with
// the race. Posting routines build a record, fill in what is known at that moment and append it to
// the network part of the event record, so the order of calls is the order of the news. Remote car
// states and steers go into separate records, where an index outside the car table is ignored.
bool g_bNetSessionActive = false;
tdstRaceNetOut g_stRaceNetOut = {};
tdstRaceNetIn g_stRaceNetIn = {};
tdstRaceNetSession g_stRaceNetSession = {};

void fn_vSetRaceNetRemoteCar(int32_t lCar, const tdstRaceNetRemoteCar& stCar)
{
    if (lCar >= 0 && lCar < k_lMaxCars) g_stRaceNetIn.a_stCar[lCar] = stCar;
}

void fn_vSetRemoteSteer(int32_t lCar, int32_t lSteer)
{
    if (lCar >= 0 && lCar < k_lMaxCars) g_stRaceNetOut.a_lRemoteSteer[lCar] = lSteer;
}

void fn_vClearRemoteSteers() { g_stRaceNetOut = {}; }

static_assert(k_lRaceNetDamageParts == k_lDamageParts);

namespace {

tdstRaceNetEvent fn_stNews(tdeRaceNetNews eKind, int32_t lRacer, int32_t lValue)
{
    tdstRaceNetEvent st{};
    st.eKind = eKind;
    st.lRacer = lRacer;
    st.lValue = lValue;
    return st;
}

void fn_vPost(const tdstRaceNetEvent& st) { fn_rRaceEventsToFill().stNet.a_stEvents.push_back(st); }

void fn_vReadProgress(tdstRaceNetEvent& st)
{
    // Laps and checkpoint start at -1, which the news carries if the progress lookup leaves them
    // unwritten.
    st.lLaps = st.lCheckpoint = -1;
    st.lProgress = fn_lGetRaceProgress(st.lRacer, &st.lLaps, &st.lCheckpoint, &st.lTime, &st.lFinished);
}

// A racer of this race that network play can name.
bool fn_bNetRacer(int32_t lRacer)
{
    // The slot must lie within the racer count and both table limits, because callers index the
    // racer and progress tables with it.
    return lRacer >= 0 && lRacer < Table_Joueurs.ucTotal && lRacer < k_lMaxRacers && lRacer < k_lProgressRacers;
}

void fn_vPostFinishOf(int32_t lRacer, int32_t lKind)
{
    tdstRaceNetEvent st = fn_stNews(RACE_NET_FINISH, lRacer, lKind);
    fn_vReadProgress(st);
    st.lResultTime = fn_lGetRouteProgress(lRacer);
    // The news and the local progress table get the same finish key. Callers have already passed
    // the index through fn_bNetRacer.
    g_a_stRaceProgress[lRacer].lFinishKey = st.lResultTime;
    fn_vPost(st);
}

} // namespace

void fn_vPostNetCheckpoint(int32_t lRacer)
{
    tdstRaceNetEvent st = fn_stNews(RACE_NET_CHECKPOINT, lRacer, 0);
    fn_vReadProgress(st);
    if (fn_bNetRacer(lRacer))
        if (const tdstPilot* p_stPilot = Table_Joueurs.a_stRacer[lRacer].p_stPilot) st.lResultTime = p_stPilot->lCheckpointTime;
    fn_vPost(st);
}

void fn_vPostNetFinish(bool bLocal)
{
    if (bLocal) {
        if (fn_bNetRacer(g_lLocalRacer)) fn_vPostFinishOf(g_lLocalRacer, k_lRaceNetLocalOver);
        return;
    }
    // The slot check also ends the loop, at the smallest of its three limits.
    for (int32_t i = 0; fn_bNetRacer(i); ++i) {
        if (g_a_stJoueurs[i].ulFlags & k_ulParticipantRemote) continue;
        int32_t lLaps, lCheckpoint, lTime, lFinished;
        fn_lGetRaceProgress(i, &lLaps, &lCheckpoint, &lTime, &lFinished);
        if (!lFinished) fn_vPostFinishOf(i, k_lRaceNetRetired);
    }
}

void fn_vPostNetAutopilot(int32_t lCar, int32_t lValue) { fn_vPost(fn_stNews(RACE_NET_AUTOPILOT, lCar, lValue)); }

void fn_vPostNetCarDamage(int32_t lCar)
{
    if (lCar < 0 || lCar >= k_lMaxCars || lCar >= k_lMaxRacers) return;
    tdstCarDamage& stDamage = g_a_stCarDamage[lCar];
    tdstRaceNetEvent st = fn_stNews(RACE_NET_CAR_DAMAGE, lCar, 0);
    bool bChanged = false;
    for (int32_t i = 0; i < k_lDamageParts; ++i) {
        // One marked part is enough to send the levels of all parts, each limited to 0..3, so 5
        // goes out as 3. The marks are cleared in the same pass, so a second call without new
        // marks posts nothing.
        bChanged |= stDamage.a_stPart[i].lSendFlag != 0;
        st.a_ucDamageLevels[i] = uint8_t(std::clamp<int32_t>(stDamage.a_stPart[i].wLevel, 0, 3));
        stDamage.a_stPart[i].lSendFlag = 0;
    }
    if (bChanged) fn_vPost(st);
}

void fn_vPostNetRadarResult(int32_t lRacer, int32_t lRadar, int32_t lSpeed, int32_t lBonus, bool bAbove)
{
    tdstRaceNetEvent st = fn_stNews(RACE_NET_RADAR_RESULT, lRacer, lRadar);
    st.lSpeed = lSpeed;
    st.lBonus = lBonus;
    st.bAbove = bAbove;
    fn_vPost(st);
}

// Racer -1 marks news that belongs to no single racer.
void fn_vPostNetMoment(tdeRaceNetNews eKind, int32_t lValue) { fn_vPost(fn_stNews(eKind, -1, lValue)); }
