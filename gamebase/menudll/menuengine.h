// gamebase/menudll/menuengine.h — starting the menu engine at every menu start:
// the engine start record with the menu master file and the menu-sound
// files, and closing the engine again.
#pragma once
#include "menurecords.h"
#include "win32_types.h"

// What the record is built from; start-up fills it.
struct tdstMenuEngineSources {
    const char* szInstallDir;   // ends with a backslash
    const char* szDiscDir;      // the game disc's root; ends with a backslash
    const char* szLanguage;     // language folder name
    const char* szMenuSoundDir; // the menu-sound data folder; ends with a backslash
    void (*pfnGetDriverLabel)(char* szLabel); // the sound driver's short code, 8 characters at most
    HWND hWindow;
    HINSTANCE hInstance;
};
extern tdstMenuEngineSources g_stMenuEngineSources; // the start-up's, through the routine below
void fn_vSetMenuEngineSources(const tdstMenuEngineSources& stSources);
extern tdstMenuEngineInit g_stMenuEngineInit;       // owned by menuengine.cpp

// Builds the record; its paths stay valid until the next build or close.
void fn_vBuildMenuEngineInit();
// Builds the record and starts the engine with it (result not checked).
void fn_vInitMenuEngine();
// Closes the engine and gives back the record's master path.
void fn_vCloseMenuEngine();
