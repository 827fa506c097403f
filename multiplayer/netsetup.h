// multiplayer/netsetup.h — the network set-up without the menus (the record
// itself is declared with the game's multiplayer entry points).
#pragma once
#include "stub_multiplayer.h"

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
