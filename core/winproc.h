// core/winproc.h — the main window's procedure (window thread): key state,
// event rings, focus and priority, cursor clipping, the game thread's pause,
// the game thread's private requests and the lobby messages.
#pragma once
#include "win32.h"
#include "windowrequests.h"

LRESULT CALLBACK fn_lMainWindowProc(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam);
// True when the system command is swallowed.
bool fn_bFilterSysCommand(WPARAM wCommand, LPARAM lParam);

// Window thread only: hold the game thread still, after any menu drawing in
// progress, and let it go again.
void fn_vPauseGameThread();
void fn_vResumeGameThread();
