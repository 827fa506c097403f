// race/input/inputops.h — the input layer: the choice and binding of the
// input wrapper library, and the twelve input operations through which the
// rest of the game reaches keyboard, mouse, joysticks and force feedback.
#pragma once
#include "race.h"   // the part the rooms above use
#include "dinput_records.h"
#include "win32_types.h"

#include <cstdint>

// The wrapper's entry points, null until bound.
struct tdstDInputEntries {
#define DM_DINPUT_ENTRY_SLOT(name, tdRet, params) tdfn_##name name;
    DM_DINPUT_BASE_ENTRIES(DM_DINPUT_ENTRY_SLOT)
    DM_DINPUT_FF_ENTRIES(DM_DINPUT_ENTRY_SLOT)
#undef DM_DINPUT_ENTRY_SLOT
    // Initialise, reset, stop, start for force-feedback kind 2: no wrapper
    // build has them, so such devices get no force feedback.
    void* a_p_vFFKind2[4];
};
extern tdstDInputEntries g_stDInputEntries; // owned by inputops.cpp

// What the wrapper handed back, and the layer's own state.
struct tdstInputLayer {
    HWND hMainWindow;
    HMODULE hWrapper;              // kept loaded once loaded
    bool bNotInitialised;
    char* szErrorText;             // system text of the last load failure, or null
    tdstDInputDevice* p_stKeyboard;
    tdstDInputDevice* p_stMouse;
    uint32_t ulNbJoysticks;
    tdstDInputDevice** a_p_stJoysticks;
};
extern tdstInputLayer g_stInputLayer; // owned by inputops.cpp

#define DM_PADLINK5_PATH "KVX\\DLL\\Padlink5.dll"
#define DM_PADLINK3_PATH "KVX\\DLL\\Padlink3.dll"

// The error text for the fatal stop when Init failed ("" when none).
const char* fn_szInputErrorText();
