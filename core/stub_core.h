// core/stub_core.h — entry points of the game core that other work builds:
// the race frame with its entry and exit, the loading picture, the
// catalogues, the keyboard layout and default controls, the input layer's
// window binding and reset. Stand-ins that do the least their callers need.
#pragma once
#include "win32_types.h"

void fn_vEnterRace();    // state 7
void fn_vRaceFrame();    // state 4
void fn_vEndOfRace();    // state 8
void fn_vShowLoadingPicture();
void fn_vLoadCatalogues();
void fn_vInitKeyboardLayout();
void fn_vSetDefaultControls();
void fn_vBindInputToWindow(HWND hWindow);
void fn_vResetInput();
