// core/stub_multiplayer.h — the multiplayer entry points that the start-up,
// the window procedure, the state machine and the shutdown call, all in the
// multiplayer library: the set-up without menus, the online service, the
// session, its pumps and the NetLib start-up.
#pragma once
#include "win32_types.h"

#include <cstdint>

// The set-up record's connection kind (distinct from the menus' kind, the
// game's network mode and the open connection's kind).
enum class eNetSetupKind : uint8_t { None = 0, Ipx = 1, Udp = 2, OnlineService = 3, Serial = 4, Modem = 5 };

// The network set-up: read from "DMR.ini" [PNET] when "net" is on the
// command line, and the connection choice of the network menus. Texts are
// owned, bounded copies.
constexpr int k_iNetSetupTextSize = 128;
struct tdstNetGameSetup {
    char szSessionName[k_iNetSetupTextSize];
    char szPlayerName[k_iNetSetupTextSize];
    char szMasterAddress[32];
    uint8_t ucComPort;        // 0-3
    char szPhoneNumber[32];
    int32_t lJoined;          // the set-up step joined or started the session
    uint8_t ucPlayerType;     // 0 not set, 1 slave, 2 master
    eNetSetupKind eKind;
    int32_t lPlayers;
    int32_t lPilots;
    int32_t lOpponents;
    uint8_t ucGameMode;
    uint8_t ucSimulateLatency;
    uint32_t ulLatency;
    uint32_t ulLatencyVariation;
    char szCarName[k_iNetSetupTextSize];
    int32_t lSimulationType;  // 0 "plaquage", else 1
    int32_t lTimeBetweenMsgs; // below 0: the connection's default
    int32_t lStartWithoutMenus;
    int32_t lDemoNumber;
    int32_t lDialogs;
    int32_t lReserved;
    void (*pfnEnd)(tdstNetGameSetup* p_stSetup);
    long (*pfnStart)(tdstNetGameSetup* p_stSetup);
    void (*pfnStep)();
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
void NetSetup_Release(tdstNetGameSetup* p_stSetup);
// Forgets the record and the set-up's flags (a new game run starts afresh).
void NetSetup_ClearSetup();
// The program's exit code: -1 once a set-up was cancelled, else 0.
int NetSetup_ExitCode();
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

// What the car library asks of the network code (core/stub_netrace.cpp). Stand-ins: slots stay
// where they are, a remote car is driven from its samples.
struct tdstJoueur;
void fn_vShareRacerSlots();
void fn_vChooseRemoteControlMode(tdstJoueur* p_stPlayer);
