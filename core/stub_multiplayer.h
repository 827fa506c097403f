// core/stub_multiplayer.h — the multiplayer entry points that the start-up,
// the window procedure, the state machine and the shutdown call. The
// session, its pumps and the NetLib start-up are the multiplayer library's;
// the set-up without menus and the online-service entries are stand-ins
// here until the network menus are built.
#pragma once
#include "win32_types.h"

#include <cstdint>

// The set-up record's connection kind (distinct from the menus' kind, the
// game's network mode and the open connection's kind).
enum class eNetSetupKind : uint8_t { None = 0, Ipx = 1, Udp = 2, OnlineService = 3, Serial = 4, Modem = 5 };

struct tdstNetGameSetup {
    int32_t lStartWithoutMenus;
    uint8_t ucPlayerType; // 0 not set, 1 slave, 2 master
    long (*pfnStart)(tdstNetGameSetup* p_stSetup);
    void (*pfnEnd)(tdstNetGameSetup* p_stSetup);
    eNetSetupKind eKind;
    char szMasterAddress[32];
    uint8_t ucComPort;        // 0-3
    char szPhoneNumber[32];
    int32_t lTimeBetweenMsgs; // below 0: the connection's default
    uint8_t ucSimulateLatency;
    uint32_t ulLatency;
    uint32_t ulLatencyVariation;
};

// Multiplayer library: the layer is open, a session is active.
extern bool g_bNetOpen;
extern bool g_bNetSessionActive;

void NetKQ_ResetState();
void NetKQ_Shutdown();
void NetSetup_SetRequested(bool bRequested);
tdstNetGameSetup* NetSetup_Get();
tdstNetGameSetup* NetSetup_Create();
void NetSetup_ReadIni(tdstNetGameSetup* p_stSetup);
void NetSetup_Step();
int NetGame_Pump(uint8_t ucState);          // multiplayer library
void NetGame_LeaveSession();                // multiplayer library
// Closes the layer and puts the session state back to its start values.
void NetGame_ClearSession();                // multiplayer library
// The millisecond clock the session reads (multiplayer library).
extern uint32_t (*g_pfnNetTimeMs)();

// Window-thread requests.
void NetConn_InstallSerialLink();           // multiplayer library
void NetInit();                             // multiplayer library
void NetConn_HangUpModem();                 // multiplayer library
long KQ_StartLodestarInterface();
LRESULT NetMenu_OnKQServiceStart(UINT ulMessage, WPARAM wParam, LPARAM lParam);
void NetMenu_OnWONStart(bool bHost);
void NetMsg_ReceiveTimer();                 // multiplayer library

// What the car library asks of the network code. Stand-ins: slots stay
// where they are, a remote car is driven from its samples.
struct tdstJoueur;
void fn_vShareRacerSlots();
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer);
