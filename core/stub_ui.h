// core/stub_ui.h — the menus' entry points that the start-up, the window
// procedure, the state machine and the shutdown call: the menu states, the
// video library binding. Stand-ins that do the least their callers need,
// until the menus are built (the HUD is the ui library's).
#pragma once
#include "hudfonts.h"   // the font lookups
#include "racehud.h"    // the HUD's frame-rate and profiler switches
#include "win32_types.h"

#include <cstdint>

// Menu states (9, 3, 5, 6, 10, 11).
void fn_vMenuStart();
void fn_vMenuFrame();
void fn_vMenuEditStart();
void fn_vMenuEditFrame();
void fn_vApplyMenuResults();
void fn_vMenuSoundProjectStart();

// Menu frame data set by the start state.
extern POINT g_stMenuLastCursorPos;
extern RECT g_stMenuClientRect;
extern int32_t g_lMenuRequestedPage; // -1 none
// Set while the menu engine is open; the shutdown closes it then.
extern bool g_bMenuEngineOpened;

// The video library's entries the window thread calls while a video plays;
// null while it is not bound.
struct tdstVideoDll {
    long (*pfnIsVideoReadyToPlay)();
    HANDLE (*pfnGetGraphEventHandle)();
    void (*pfnNotifyGraph)(long lValue);
    LRESULT (*pfnWinProc)(HWND hWnd, UINT ulMessage, WPARAM wParam, LPARAM lParam);
};
extern tdstVideoDll g_stVideoDll;
// True while a bound video library says a video plays.
bool fn_bVideoPlaying();
long fn_vInitVideoLibraryBinding(HINSTANCE hInstance);
long fn_lUnloadVideoLibrary();
void fn_vPlayIntroVideos();


// Exported by the game for the menu engine.
void MnuQ7_ChangeInstanceObject(int32_t lFirst, int32_t lSecond, int32_t lInstance);
