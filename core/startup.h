// core/startup.h — the window thread's life: WinMain's start-up, the main
// window, the message loop and the ordered shutdown.
#pragma once
#include "win32.h"

struct tdstMenuSettings;

extern HINSTANCE g_hInstance;
extern UINT g_uiLodestarStartMsg;
extern UINT g_uiWONStartMsg;
extern HANDLE g_hOpenCloseVideoEvent;
extern HMODULE g_hMenuDll;
extern HANDLE g_hSingleInstanceMutex;
extern HACCEL g_hAccelerators; // always null
extern tdstMenuSettings* g_p_stMenuSettings;

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

// The install directory from the maker's INI (default the current
// directory, always ending with a backslash), made the current directory;
// the language is always "English".
void fn_vReadInstallSettings(const char* szCommandLine);
// False when a mutex of that name exists already.
bool fn_bCreateSingleInstanceMutex(const char* szName, HANDLE* p_hMutex);
void fn_vCloseSingleInstanceMutex(const char* szName, HANDLE hMutex);
void fn_vSetHighPriority();
bool fn_bCreateMainWindow(HINSTANCE hInstance, HINSTANCE hPrevInstance, int nCmdShow, const char* szCommandLine);
long fn_lMessageLoop();
// Ends a game thread that still runs, never inside one of its state steps.
void fn_vEndGameThread();
void fn_vShutdown();
