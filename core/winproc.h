// core/winproc.h — the main window's procedure (window thread): key state,
// event rings, focus and priority, cursor clipping, the game thread's pause,
// the game thread's private requests and the lobby messages.
#pragma once
#include "win32.h"

// Requests the game thread sends or posts to the main window.
constexpr UINT WM_NETMODEM_INIT = 0x438;
constexpr UINT WM_NETLIB_INIT = 0x439;
constexpr UINT WM_ONLINE_START = 0x43B;
constexpr UINT WM_NETMODEM_CLOSE = 0x43C;
constexpr UINT WM_VIDEO_CLOSE = 0x43D;
constexpr UINT WM_VIDEO_OPEN = 0x43E;
constexpr UINT_PTR k_ulNetReceiveTimer = 66;

LRESULT CALLBACK fn_lMainWindowProc(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam);
// True when the system command is swallowed.
bool fn_bFilterSysCommand(WPARAM wCommand, LPARAM lParam);

// Window thread only: hold the game thread still, after any menu drawing in
// progress, and let it go again.
void fn_vPauseGameThread();
void fn_vResumeGameThread();
