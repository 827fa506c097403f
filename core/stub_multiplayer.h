// core/stub_multiplayer.h — the multiplayer entry points that the start-up,
// the window procedure, the state machine and the shutdown call. Stand-ins
// that do the least their callers need, until multiplayer is built.
#pragma once
#include "win32_types.h"

#include <cstdint>

struct tdstNetGameSetup {
    int32_t lStartWithoutMenus;
    uint8_t ucPlayerType; // 0 not set, 1 slave, 2 master
    long (*pfnStart)(tdstNetGameSetup* p_stSetup);
    void (*pfnEnd)(tdstNetGameSetup* p_stSetup);
};

extern bool g_bNetworkActive;
extern bool g_bNetSessionActive;

void NetKQ_ResetState();
void NetKQ_Shutdown();
void NetSetup_SetRequested(bool bRequested);
tdstNetGameSetup* NetSetup_Get();
tdstNetGameSetup* NetSetup_Create();
void NetSetup_ReadIni(tdstNetGameSetup* p_stSetup);
void NetSetup_Step();
void NetGame_Pump(uint8_t ucState);
void NetGame_LeaveSession();

// Window-thread requests.
void NetConn_InstallSerialLink();
void NetInit();
void NetConn_HangUpModem();
long KQ_StartLodestarInterface();
LRESULT NetMenu_OnKQServiceStart(UINT ulMessage, WPARAM wParam, LPARAM lParam);
void NetMenu_OnWONStart(bool bHost);
void NetMsg_ReceiveTimer();

// What the car library asks of the network code. Stand-ins: slots stay
// where they are, a remote car is driven from its samples.
struct tdstJoueur;
void fn_vShareRacerSlots();
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer);
