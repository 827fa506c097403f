// multiplayer/netracehooks.cpp — the race's news taken into this layer (the
// events it queues for the other machines, the session's moments) and the
// hooks through which the race asks the session: the racers it binds, the
// start it agrees and the remote cars' received state.
#include "multiplayer_internal.h"
#include "netcar.h"
#include "netevent.h"
#include "netgame.h"
#include "netkqserver.h"
#include "netlobbydata.h"
#include "netstartsync.h"
#include "racenet.h"
#include "raceevents.h"

#include <vector>

namespace {

void fn_vActOnRaceNews(const tdstRaceNetEvent& st)
{
    switch (st.eKind) {
    case RACE_NET_CHECKPOINT: NetEvent_QueueCheckpoint(st); break;
    case RACE_NET_FINISH: NetEvent_QueueFinish(st); break;
    case RACE_NET_AUTOPILOT: NetEvent_QueueAutopilot(st.lRacer, st.lValue); break;
    case RACE_NET_CAR_DAMAGE: NetEvent_QueueCarDamage(st); break;
    case RACE_NET_RADAR_RESULT: NetEvent_QueueRadarResult(st.lRacer, st.lValue, st.lSpeed, st.lBonus, st.bAbove); break;
    case RACE_NET_GRID_WAIT: NetGame_ResetForRaceStart(); break;
    case RACE_NET_RACING: NetGame_SetPhase(3); break;
    case RACE_NET_RESULTS_RANKED: NetMenu_RacersToOpponents(); break;
    case RACE_NET_CHAMPIONSHIP_RESULTS: NetKQServer_SendRaceResults(); break;
    case RACE_NET_LEFT_RACE: NetGame_SendLeftRace(); break;
    case RACE_NET_LEAVE_SESSION: NetGame_LeaveSession(); break;
    case RACE_NET_APPLY_CAR_SETUPS: NetGame_ApplyCarSetups(); break;
    case RACE_NET_REMOTE_CONTROL_MODE: NetCar_SetRemoteControlMode(st.lValue); break;
    }
}

} // namespace

void NetGame_TakeRaceEvents()
{
    // Taken off the record before acting: what the actions make the race
    // post comes after, and a drain inside one of them finds no news twice.
    while (!fn_stRaceEvents().stNet.a_stEvents.empty()) {
        const std::vector<tdstRaceNetEvent> a_stNews = fn_stRaceEvents().stNet.a_stEvents;
        fn_vClearRaceNetEvents();
        for (const tdstRaceNetEvent& st : a_stNews) fn_vActOnRaceNews(st);
    }
}

void NetGame_InstallRaceHooks()
{
    g_stRaceNetSession = {};
    g_stRaceNetSession.pfnSetupLocalRacer = NetGame_SetupLocalRacer;
    g_stRaceNetSession.pfnAssignRacerSlots = NetGame_AssignRacerSlots;
    g_stRaceNetSession.pfnStartSyncDone = NetGame_IsStartSyncDone;
    g_stRaceNetSession.pfnRefreshDriveKind = NetCar_RefreshDriveKind;
}
