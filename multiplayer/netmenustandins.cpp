// multiplayer/netmenustandins.cpp — stand-ins for the network menus'
// commands not built yet (the online service's lobby, the race
// settings, the lobby data and the race start): each only notes its name
// and arguments, so the menus can be checked to reach them.
#include "netmenulobby.h"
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
void NetMenu_StartKQSession() { fn_vNoteNetMenuCall("NetMenu_StartKQSession"); }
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
void NetMenu_SendLobbyData(uint16_t) {}
void NetMenu_RunLobbyLaunchStep() {}
