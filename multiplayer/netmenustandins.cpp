// multiplayer/netmenustandins.cpp — stand-ins for the network menus'
// commands that the menu requests and the menu start run, until those are
// built: each only notes its name and arguments, so the menus can be checked
// to reach them; the connection choice fails.
#include "stub_multiplayer.h"

tdstNetMenuStandInCall g_stNetMenuStandInCall = {};

namespace {
void fn_vNoteNetMenuCall(const char* szName, int32_t lArgument = 0, const char* szText = nullptr)
{
    g_stNetMenuStandInCall.szName = szName;
    g_stNetMenuStandInCall.lArgument = lArgument;
    g_stNetMenuStandInCall.szText = szText;
    ++g_stNetMenuStandInCall.lCalls;
}
} // namespace

void fn_vClearNetMenuStandInCalls() { g_stNetMenuStandInCall = {}; }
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
void NetMenu_LobbyFrame() {}
void NetMenu_ResetLobby(int32_t lStartPage) { fn_vNoteNetMenuCall("NetMenu_ResetLobby", lStartPage); }
void NetKQServer_ApplyCarRecords() { fn_vNoteNetMenuCall("NetKQServer_ApplyCarRecords"); }
void NetKQServer_SendSettingChange(const tdstMenuRequest*) { fn_vNoteNetMenuCall("NetKQServer_SendSettingChange"); }
bool NetMenu_LaunchedByKQClient() { return false; }
int32_t NetMenu_LobbyLaunchWaiting() { return 0; }
void NetMenu_SetLobbyLaunchState(int32_t lState) { fn_vNoteNetMenuCall("NetMenu_SetLobbyLaunchState", lState); }
void NetMenu_StartKQClient() { fn_vNoteNetMenuCall("NetMenu_StartKQClient"); }
bool NetMenu_InSession() { return false; }
void NetMenu_PrepareMenuSession() { fn_vNoteNetMenuCall("NetMenu_PrepareMenuSession"); }
void NetMenu_MasterAfterRace() { fn_vNoteNetMenuCall("NetMenu_MasterAfterRace"); }
int32_t NetMenu_LocalRacerSlot() { return 0; }
int32_t NetMenu_PlayerCount() { return 1; }
