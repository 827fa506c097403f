// core/stub_ui.h — the menus' entry points that the start-up, the window
// procedure, the state machine and the shutdown call: the video library
// binding and the race set-up's hand-over. Stand-ins that do the least their
// callers need, until the videos and the race set-up are built (the menus
// and the HUD are the ui library's).
#pragma once
#include "hudfonts.h"   // the font lookups
#include "racehud.h"    // the HUD's frame-rate and profiler switches
#include "win32_types.h"

#include <cstdint>

// The menu states and requests are the ui library's.
#include "menurequests.h"
#include "menustates.h"

// The race set-up's side of leaving the menus for a race: what the menu
// results chose goes into the racer table, the car id and the track name.
// Run by the race request after the menu results.
void fn_vHandOverRace();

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

