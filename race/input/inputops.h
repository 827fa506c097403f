// race/input/inputops.h — the input layer: the choice and binding of the
// input wrapper library, and the twelve input operations through which the
// rest of the game reaches keyboard, mouse, joysticks and force feedback.
#pragma once
#include "dinput_records.h"
#include "win32_types.h"

#include <cstdint>

// Every operation answers 0 on success, 1 on failure.
struct tdstInputOps {
    LONG (*p_fn_lInit)();
    LONG (*p_fn_lShutdown)();
    LONG (*p_fn_lRedetectJoysticks)();
    LONG (*p_fn_lReset)();
    LONG (*p_fn_lReadAll)();
    LONG (*p_fn_lReadJoysticks)();
    LONG (*p_fn_lReadKeyboard)();
    LONG (*p_fn_lReadMouse)();
    LONG (*p_fn_lPlayEffect)(tdstDInputDevice* p_stJoystick, LONG lStrength, LONG lControlPlayer);
    LONG (*p_fn_lStopEffect)(tdstDInputDevice* p_stJoystick);
    LONG (*p_fn_lStartAllFF)();
    LONG (*p_fn_lStopAllFF)();
};
extern tdstInputOps g_stInputOps; // owned by inputops.cpp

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

// Fills the operations and clears every reference; loads nothing.
void fn_vInstallInputOps(HWND hMainWindow);

// The error text for the fatal stop when Init failed ("" when none).
const char* fn_szInputErrorText();

// The input layer's life: init puts the wrapper binding, the operations,
// the control players and bindings and the menus' joystick keys back to
// their start (the wrapper reset and forgotten, so the next Init loads and
// binds afresh). The game core's close runs it as the layer's close. The
// fatal handler is installed after init.
void fn_vInitInputLayer();
