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

// The race frame's network steps: the remote cars driven before the
// physics, the network pump after it; the race rules report a counted
// crossing of a car simulated here (multiplayer library).
void NetCar_UpdateRemoteCars();
void NetGame_RaceFramePump();
void NetEvent_QueueCheckpoint(int32_t lRacer);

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

// The network menus' commands that the menu requests and the menu start run.
// Stand-ins until the network menus are built: each does nothing but note
// its name and arguments, so the menus can be checked to reach them; the
// connection choice fails.
struct tdstMenuRequest;
struct tdstNetMenuStandInCall {
    const char* szName;                 // the last routine called, null none
    int32_t lArgument;
    const char* szText;                 // its text argument, null none
    int32_t lCalls;
};
extern tdstNetMenuStandInCall g_stNetMenuStandInCall;   // multiplayer/netmenustandins.cpp
void fn_vClearNetMenuStandInCalls();
int32_t NetMenu_ChooseConnection(int32_t lCode, int32_t lKind);   // 1 success
void NetMenu_StartKQSession();
int32_t NetMenu_ChooseCreateSession();
int32_t NetMenu_HostSession();
int32_t NetMenuJoinSession();
void NetMenu_LeaveSession();
void NetMenu_KickPlayer();
void NetMenu_SendChat();
void NetMenu_Nothing();
void NetMenu_SetSessionPolling(int32_t lOn);
void NetMenu_SetPlayerListRefresh(int32_t lOn);
void NetMenu_SetReady();
void NetMenu_ClearReady(int32_t lValue);
void NetMenu_CloseNetwork();
void NetMenu_RechooseConnection();
void NetMenu_ApplyRaceSettings(int32_t lChanged, const char* szChange);
int32_t NetMenu_JoinInternetSession();
void NetMenu_QuitGame();
void NetMenu_ResetLobbyLaunch();
void NetMenu_JoinFirstSession();
void NetMenu_ShowModemSpeed();
void NetMenu_CopyPlayerName();
void NetMenu_LobbyFrame();
void NetMenu_ResetLobby(int32_t lStartPage);
void NetKQServer_ApplyCarRecords();
void NetKQServer_SendSettingChange(const tdstMenuRequest* p_stRequest);
// What the menu start asks of the session: launched by the online-service
// client, a lobby launch waiting (host or joiner), in a session, master.
bool NetMenu_LaunchedByKQClient();
int32_t NetMenu_LobbyLaunchWaiting();   // 0 none, 1 host, 2 joiner
void NetMenu_SetLobbyLaunchState(int32_t lState);
void NetMenu_StartKQClient();
bool NetMenu_InSession();
void NetMenu_PrepareMenuSession();      // own player refreshed, player list rebuilt, phase 1
void NetMenu_MasterAfterRace();         // acknowledgements reset and own marked, end of race sent
int32_t NetMenu_LocalRacerSlot();
int32_t NetMenu_PlayerCount();
