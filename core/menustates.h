// core/menustates.h — the game states through which the menus run: menu start
// (9), menu frame (3), text entry (5, 6), menu results (10) and the
// menu-sound project start (11), and the screen's hand-over between the
// menu frame and the window thread.
#pragma once
#include "racemenu.h"
#include "win32_types.h"

#include <cstdint>

void fn_vMenuStart();
void fn_vMenuFrame();
void fn_vMenuEditStart();
void fn_vMenuEditFrame();
void fn_vApplyMenuResults();
void fn_vMenuSoundProjectStart();

// Loads the menu-sound library and takes its three entries; answers the
// last system error. Nothing in the game calls it.
uint32_t fn_vBindMenuSoundLibrary();
// Reports to the callback whether the menu-sound library or the sound
// driver's set-up is there.
void fn_vTestMenuSoundLibrary(void (*pfnReport)(bool bAvailable));
// Not called by the game: leave the menus for the menu-sound project.
void fn_vLeaveMenusForSoundProject();
// Not called by the game: the page to show after a race from the game
// flags (a pending page wins).
int32_t fn_lNextMenuPage();
// Not called by the game: the LAN lobby launch of the menu start (choose
// the connection, then create or join).
void fn_vLaunchLanLobby();

// Menu frame data set by the start state.
extern POINT g_stMenuLastCursorPos;
extern RECT g_stMenuClientRect;
extern int32_t g_lMenuRequestedPage; // -1 none
// Set while the menu engine is open; the shutdown closes it then.
extern bool g_bMenuEngineOpened;
// 1 at load: the menu catalogues are allocated at the first menu start.
extern bool g_bFirstMenuStart;
// 0 the game's menus, 1 the menu-sound project, 2 leaving it.
extern uint8_t g_ucMenuSoundState;

// The cursor, the page, the engine flag, the saved page stack and the
// results back to their start (the game core's init and close).
void fn_vClearMenuStates();
