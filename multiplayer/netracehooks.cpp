// multiplayer/netracehooks.cpp — the race's network hooks led to this layer:
// the events it queues for the other machines, the racers it binds, the
// start it agrees and the remote cars' received state.
#include "multiplayer_internal.h"
#include "netcar.h"
#include "netevent.h"
#include "netgame.h"
#include "netkqserver.h"
#include "netlobbydata.h"
#include "netstartsync.h"
#include "racenet.h"

void NetGame_InstallRaceHooks()
{
    g_stRaceNetEvents = {};
    g_stRaceNetEvents.pfnCheckpoint = NetEvent_QueueCheckpoint;
    g_stRaceNetEvents.pfnFinish = NetEvent_QueueFinish;
    g_stRaceNetEvents.pfnAutopilot = NetEvent_QueueAutopilot;
    g_stRaceNetEvents.pfnCarDamage = NetEvent_QueueCarDamage;
    g_stRaceNetEvents.pfnRemoteSteer = NetCar_SetRemoteAiValue;
    g_stRaceNetEvents.pfnRemoteCarry = NetCar_GetRemoteAiValue;
    g_stRaceNetEvents.pfnGridWait = NetGame_ResetForRaceStart;
    g_stRaceNetEvents.pfnRacing = [] { NetGame_SetPhase(3); };
    g_stRaceNetEvents.pfnResultsRanked = NetMenu_RacersToOpponents;
    g_stRaceNetEvents.pfnChampionshipResults = NetKQServer_SendRaceResults;
    g_stRaceNetEvents.pfnRadarResult = NetEvent_QueueRadarResult;
    g_stRaceNetEvents.pfnFinishLocalRace = NetEvent_FinishLocalRace;
    g_stRaceNetEvents.pfnRemoteControlMode = NetCar_SetRemoteControlMode;
    g_stRaceNetEvents.pfnLeftRace = NetGame_SendLeftRace;
    g_stRaceNetEvents.pfnLeaveSession = NetGame_LeaveSession;
    g_stRaceNetEvents.pfnApplyCarSetups = NetGame_ApplyCarSetups;

    g_stRaceNetSession = {};
    g_stRaceNetSession.pfnSetupLocalRacer = NetGame_SetupLocalRacer;
    g_stRaceNetSession.pfnAssignRacerSlots = NetGame_AssignRacerSlots;
    g_stRaceNetSession.pfnStartSyncDone = NetGame_IsStartSyncDone;
    g_stRaceNetSession.pfnRefreshDriveKind = NetCar_RefreshDriveKind;
    g_stRaceNetSession.pfnLatestSample = fn_p_stCarSimuLatestSample;
    g_stRaceNetSession.pfnPlaquedTransition = fn_bCarSimuPlaquedTransition;
    g_stRaceNetSession.pfnLatency = fn_lCarSimuLatency;
}
