// core/startup.h — the window thread's life: WinMain's start-up, the main
// window, the message loop and the ordered shutdown.
#pragma once
#include "race.h"
#include "win32.h"

struct tdstMenuSettings;

extern UINT g_uiWONStartMsg;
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

// Kept in this module, not called by the game.
// Clears the display-busy flag, pauses the game thread and shuts the online
// service's client down.
void fn_vStopGameForLobby();
// Sets *p_stRect after shrinking a right or bottom edge that reaches the
// full-screen size to that size less twice the border and twice the
// dialog-frame widths.
void fn_vClampRectToScreen(RECT* p_stRect, int32_t lLeft, int32_t lTop, int32_t lRight, int32_t lBottom);
// The six language names: whether g_szLanguage is one of them, and the index
// (0 to 5) of a name, -1 for any other.
bool fn_bIsKnownLanguage();
int32_t fn_lLanguageIndex(const char* szName);

// The game core's life: init puts every module of the core (command line,
// events, game thread, clocks, stand-ins, the start-up's own handles) and
// the input layer, the loading screens, the menu engine binding, the world
// and the ui back to their start; close leaves the same, so an init after a
// close is a first init. WinMain runs init first and close last.
void fn_vInitGameCore();
void fn_vCloseGameCore();
