// multiplayer/netsetup.h — the network set-up without the menus: the set-up
// record read from "DMR.ini" [PNET] (also the network menus' connection
// choice), its start and per-step routines.
#pragma once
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

constexpr const char* k_szNetSetupIni = ".\\DMR.ini";

// Set by the set-up dialogs (window thread), read by the set-up steps.
extern bool g_bNetSetupCancel;
extern bool g_bNetSetupStartPressed;
// The protocol core's start request arrived (the master may enter the race
// once every player is synchronised).
extern bool g_bNetStartRequested;

void NetSetup_Reset(tdstNetGameSetup* p_stSetup);
void NetSetup_ApplyDefaults(tdstNetGameSetup* p_stSetup);
void NetSetup_ToUpper(char* szText, int iLength);
long NetSetup_Start(tdstNetGameSetup* p_stSetup);
long NetSetup_StartNoDialog(tdstNetGameSetup* p_stSetup);
long NetSetup_StartKQ(tdstNetGameSetup* p_stSetup);
long NetSetup_StartMaster(tdstNetGameSetup* p_stSetup);
long NetSetup_StartJoiner(tdstNetGameSetup* p_stSetup);
void NetSetup_StepNoDialog();
void NetSetup_StepMaster();
void NetSetup_StepJoiner();
void NetSetup_StepKQ();
void NetSetup_WaitStart();
// Ends the program with exit code -1 (a cancelled set-up): game state 0,
// the quit flag, and the exit code the program returns.
void NetSetup_Quit();
bool NetSetup_QuitRequested();
