// core/stub_multiplayer.cpp — stand-ins for multiplayer: the set-up record
// exists with its request flag but never gets a player type, so no network
// start happens; the online-service client is absent (its start fails).
#include "stub_multiplayer.h"
#include "core_internal.h"
#include "gamethread.h"

bool g_bNetworkActive = false;
bool g_bNetSessionActive = false;

namespace {
tdstNetGameSetup s_stSetup;
bool s_bSetupCreated = false;
bool s_bRequested = false;
} // namespace

void NetKQ_ResetState() {}
void NetKQ_Shutdown() {}

void NetSetup_SetRequested(bool bRequested)
{
    s_bRequested = bRequested;
    if (s_bSetupCreated)
        s_stSetup.lStartWithoutMenus = bRequested;
}

tdstNetGameSetup* NetSetup_Get()
{
    return s_bSetupCreated ? &s_stSetup : nullptr;
}

tdstNetGameSetup* NetSetup_Create()
{
    if (s_bSetupCreated)
        return nullptr;
    s_bSetupCreated = true;
    s_stSetup = tdstNetGameSetup{};
    s_stSetup.lStartWithoutMenus = s_bRequested;
    return &s_stSetup;
}

void NetSetup_ReadIni(tdstNetGameSetup*) {}

void NetSetup_Step()
{
    g_ucGameState = GAME_STATE_NONE;
}

void NetGame_Pump(uint8_t) {}
void NetGame_LeaveSession() { g_bNetSessionActive = false; }
void NetConn_InstallSerialLink() {}
void NetInit() {}
void NetConn_HangUpModem() {}
long KQ_StartLodestarInterface() { return 0; }
LRESULT NetMenu_OnKQServiceStart(UINT, WPARAM, LPARAM) { return 1; }
void NetMenu_OnWONStart(bool) {}
void NetMsg_ReceiveTimer() {}

void fn_vClearNetGame()
{
    g_bNetworkActive = false;
    g_bNetSessionActive = false;
    s_stSetup = tdstNetGameSetup{};
    s_bSetupCreated = false;
    s_bRequested = false;
}

#include "car.h"

void fn_vShareRacerSlots() {}
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer) { p_stPlayer->eControlMode = CONTROL_MODE_SAMPLES; }
