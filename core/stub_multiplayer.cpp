// core/stub_multiplayer.cpp — stand-ins for the network set-up without menus
// and the online service: the set-up record exists with its request flag but
// never gets a player type, so no network start happens; the online-service
// client is absent (its start fails).
#include "stub_multiplayer.h"
#include "core_internal.h"
#include "gamethread.h"
#include "stub_netrace.h"
#include "timing.h"

namespace {
tdstNetGameSetup s_stSetup;
// While this is false NetSetup_Get answers null, whatever s_stSetup holds.
bool s_bSetupCreated = false;
// Remembers a request made before the record exists, so NetSetup_SetRequested and NetSetup_Create
// work in either order.
bool s_bRequested = false;

tdstNetGameSetup fn_stDefaultSetup()
{
    tdstNetGameSetup st{};
    st.lTimeBetweenMsgs = -1;
    return st;
}
} // namespace

void NetKQ_ResetState() {}
void NetKQ_Shutdown() {}

void NetSetup_SetRequested(bool bRequested)
{
    s_bRequested = bRequested;
    // A live record is updated at once. Before creation the flag alone is enough, since
    // NetSetup_Create overwrites the record with defaults and then copies the flag in.
    if (s_bSetupCreated)
        s_stSetup.lStartWithoutMenus = bRequested;
}

// The record is static storage, so callers must not free it; a pointer kept across
// fn_vClearNetGame stays valid but reads defaults.
tdstNetGameSetup* NetSetup_Get()
{
    return s_bSetupCreated ? &s_stSetup : nullptr;
}

// Succeeds once: a second call returns null, not the existing record, which NetSetup_Get hands
// out. fn_vClearNetGame makes creation possible again.
tdstNetGameSetup* NetSetup_Create()
{
    if (s_bSetupCreated)
        return nullptr;
    s_bSetupCreated = true;
    s_stSetup = fn_stDefaultSetup();
    // Must follow the defaults, which would wipe it.
    s_stSetup.lStartWithoutMenus = s_bRequested;
    return &s_stSetup;
}

void NetSetup_ReadIni(tdstNetGameSetup*) {}

void NetSetup_Step()
{
    // One call settles the step, whether or not a record was created.
    g_ucGameState = GAME_STATE_NONE;
}

long KQ_StartLodestarInterface() { return 0; }
LRESULT NetMenu_OnKQServiceStart(UINT, WPARAM, LPARAM) { return 1; }
void NetMenu_OnWONStart(bool) {}

// Forgets the request too, so a request must come after this call: NetSetup_SetRequested(true),
// then this, then NetSetup_Create gives a record with lStartWithoutMenus false. The clock lambda
// looks up g_pfnGetTimeMs on each call, so a clock swapped in later is followed.
void fn_vClearNetGame()
{
    NetGame_ClearSession();
    // The session's waits and time-outs read the game's own clock.
    g_pfnNetTimeMs = [] { return g_pfnGetTimeMs(); };
    fn_vClearNetRaceStandins();
    fn_vClearNetMenuStandInCalls();
    s_stSetup = fn_stDefaultSetup();
    s_bSetupCreated = false;
    s_bRequested = false;
}

#include "car.h"

void fn_vShareRacerSlots() {}
// Overwrites the mode whatever it was; the player must not be null.
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer) { p_stPlayer->eControlMode = CONTROL_MODE_SAMPLES; }


tdstNetMenuStandInCall g_stNetMenuStandInCall = {};

namespace {
// Each note replaces the last one and only lCalls accumulates. After a clear,
// NetMenu_SetSessionPolling(1) then NetMenu_SetReady() leaves the second name, argument 0, null
// text and lCalls 2.
void fn_vNoteNetMenuCall(const char* szName, int32_t lArgument = 0, const char* szText = nullptr)
{
    g_stNetMenuStandInCall.szName = szName;
    g_stNetMenuStandInCall.lArgument = lArgument;
    g_stNetMenuStandInCall.szText = szText;
    ++g_stNetMenuStandInCall.lCalls;
}
} // namespace

// Resets the call count as well, so the next note brings lCalls to 1.
void fn_vClearNetMenuStandInCalls() { g_stNetMenuStandInCall = {}; }
// Only lCode is noted; the second argument is dropped.
int32_t NetMenu_ChooseConnection(int32_t lCode, int32_t) { fn_vNoteNetMenuCall("NetMenu_ChooseConnection", lCode); return 0; }
void NetMenu_StartKQSession() { fn_vNoteNetMenuCall("NetMenu_StartKQSession"); }
void NetMenu_ChooseCreateSession() { fn_vNoteNetMenuCall("NetMenu_ChooseCreateSession"); }
void NetMenu_HostSession() { fn_vNoteNetMenuCall("NetMenu_HostSession"); }
void NetMenuJoinSession() { fn_vNoteNetMenuCall("NetMenuJoinSession"); }
void NetMenu_LeaveSession() { fn_vNoteNetMenuCall("NetMenu_LeaveSession"); }
void NetMenu_KickPlayer() { fn_vNoteNetMenuCall("NetMenu_KickPlayer"); }
void NetMenu_SendChat() { fn_vNoteNetMenuCall("NetMenu_SendChat"); }
void NetMenu_Nothing() { fn_vNoteNetMenuCall("NetMenu_Nothing"); }
void NetMenu_SetSessionPolling(int32_t lOn) { fn_vNoteNetMenuCall("NetMenu_SetSessionPolling", lOn); }
void NetMenu_SetPlayerListRefresh(int32_t lOn) { fn_vNoteNetMenuCall("NetMenu_SetPlayerListRefresh", lOn); }
void NetMenu_SetReady() { fn_vNoteNetMenuCall("NetMenu_SetReady"); }
void NetMenu_ClearReady(int32_t lValue) { fn_vNoteNetMenuCall("NetMenu_ClearReady", lValue); }
void NetMenu_CloseNetwork() { fn_vNoteNetMenuCall("NetMenu_CloseNetwork"); }
void NetMenu_RechooseConnection() { fn_vNoteNetMenuCall("NetMenu_RechooseConnection"); }
void NetMenu_ApplyRaceSettings(int32_t lChanged, const char* szChange) { fn_vNoteNetMenuCall("NetMenu_ApplyRaceSettings", lChanged, szChange); }
void NetMenu_JoinInternetSession() { fn_vNoteNetMenuCall("NetMenu_JoinInternetSession"); }
void NetMenu_QuitGame() { fn_vNoteNetMenuCall("NetMenu_QuitGame"); }
void NetMenu_ResetLobbyLaunch() { fn_vNoteNetMenuCall("NetMenu_ResetLobbyLaunch"); }
void NetMenu_JoinFirstSession() { fn_vNoteNetMenuCall("NetMenu_JoinFirstSession"); }
void NetMenu_ShowModemSpeed() { fn_vNoteNetMenuCall("NetMenu_ShowModemSpeed"); }
void NetMenu_CopyPlayerName() { fn_vNoteNetMenuCall("NetMenu_CopyPlayerName"); }
// Notes nothing, so calling it leaves the last noted call and the count intact.
void NetMenu_LobbyFrame() {}
void NetMenu_ResetLobby(int32_t lStartPage) { fn_vNoteNetMenuCall("NetMenu_ResetLobby", lStartPage); }
void NetKQServer_ApplyCarRecords() { fn_vNoteNetMenuCall("NetKQServer_ApplyCarRecords"); }
// The request is not noted: the argument stays 0 and the text null.
void NetKQServer_SendSettingChange(const tdstMenuRequest*) { fn_vNoteNetMenuCall("NetKQServer_SendSettingChange"); }
bool NetMenu_LaunchedByKQClient() { return false; }
int32_t NetMenu_LobbyLaunchWaiting() { return 0; }
void NetMenu_SetLobbyLaunchState(int32_t lState) { fn_vNoteNetMenuCall("NetMenu_SetLobbyLaunchState", lState); }
void NetMenu_StartKQClient() { fn_vNoteNetMenuCall("NetMenu_StartKQClient"); }
bool NetMenu_InSession() { return false; }
void NetMenu_PrepareMenuSession() { fn_vNoteNetMenuCall("NetMenu_PrepareMenuSession"); }
void NetMenu_MasterAfterRace() { fn_vNoteNetMenuCall("NetMenu_MasterAfterRace"); }
// Agrees with NetMenu_PlayerCount below: with one player, slot 0 is the only slot.
int32_t NetMenu_LocalRacerSlot() { return 0; }
int32_t NetMenu_PlayerCount() { return 1; }
