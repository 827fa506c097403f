// multiplayer/netsetupdlg.h — the set-up dialogs of the set-up without menus.
// The procedures run on the window thread and leave a request; the game
// thread's set-up step carries it out (NetSetup_RunDialogRequest).
#pragma once
#include "netgame.h"
#include "win32_user.h"

constexpr int k_iNetDlgPlayers = 222;
constexpr int k_iNetDlgSettings = 224;
constexpr int k_iNetDlgIpx = 225;
constexpr int k_iNetDlgTcp = 226;

enum class eNetSetupRequest : uint8_t { None, SettingsOk, IpxJoin, TcpJoin, Create };

INT_PTR CALLBACK NetSetup_SettingsDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NetSetup_IpxDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NetSetup_TcpDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK NetSetup_PlayersDlgProc(HWND hDlg, UINT ulMessage, WPARAM wParam, LPARAM lParam);
void NetSetup_FillSessionList(HWND hDlg);
void NetSetup_FillPlayersList(HWND hDlg);
// Dialogs flag set: the players dialog for a master of kinds 1, 2, 4, 5;
// clear: the settings dialog. Returns the dialog opened, if any.
HWND NetSetup_ShowDialogs();
HWND NetSetup_ShowPlayersDialog();

eNetSetupRequest NetSetup_PendingRequest();
void NetSetup_RunDialogRequest();
void NetSetup_StepIpxDialog();
void NetSetup_StepTcpDialog();
long NetSetup_StartIpxDialog(tdstNetGameSetup* p_stSetup);
long NetSetup_StartTcpDialog(tdstNetGameSetup* p_stSetup);
long NetSetup_StartKQDialog(tdstNetGameSetup* p_stSetup);
// The master's connection variants: start and host at once.
long NetSetup_StartMasterIpx(tdstNetGameSetup* p_stSetup);
long NetSetup_StartMasterTcp(tdstNetGameSetup* p_stSetup);
void NetSetup_ClearDialogs();
