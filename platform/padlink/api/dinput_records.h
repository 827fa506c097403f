// platform/padlink/api/dinput_records.h — the input wrapper library's records and
// entry points, shared by the game (which binds the entries by name and
// reads the records) and our wrapper libraries (which own the records).
// Fields are in the wrapper's order; the ones the game never touches are
// the wrapper's own.
#pragma once
#include "win32_types.h"

#include <cstdint>

struct tdstDInputObject;
struct tdstControlAction;

// A control player: the game fills it, the wrapper reads its effect block
// (ffbblock.h) and marks force feedback running.
struct tdstGCDPlayer {
    int32_t lDeviceKind;              // 1 analog joystick, 2 digital pad, 3 wheel; 0 until chosen
    int32_t lFFActive;                // set by the wrapper while its effects run
    int32_t lFFStrength;
    void* p_vFFEffect;                // the car's effect block, null when off
    tdstControlAction* p_stActions;   // ten, between input Init and Shutdown
};

// Device types.
constexpr int32_t k_lDInputKeyboard = 1;
constexpr int32_t k_lDInputMouse = 2;
constexpr int32_t k_lDInputJoystick = 3;

// Object kinds. Keys are neither axes nor buttons: their state block is laid
// out differently, so nothing may read it as a button's.
constexpr int32_t k_lDInputObjAxis = 0;
constexpr int32_t k_lDInputObjButton = 1;
constexpr int32_t k_lDInputObjKey = 2;

constexpr int32_t k_lDInputMaxKeyObjects = 256;

struct tdstDInputDeviceInfo {
    int32_t lCategory;        // 1, 2, 3 (wheel) or 4
    int32_t lFFKind;          // 1 or 2
    int32_t lFFSupported;
    int32_t lFFRunning;       // effects started
    int32_t lFFLoaded;        // an effect set up
    int32_t lAnalogAxes;      // default bindings take the axes centred
    int32_t lUnused24;
    int32_t lUnused28;
    uint32_t ulHeldButtons;   // bit b: button b held now
    // The wrapper's own: the control player of the effect set up, and how
    // many effects were set up on this device.
    tdstGCDPlayer* p_stEffectPlayer;
    int32_t lEffectsSetUp;
    // The log of the effects played from the effect block: how many requests
    // of each effect (k_lFFBLog...) were taken, and the last magnitude.
    uint32_t a_ulEffectsPlayed[9];
    int32_t a_lLastMagnitude[9];
};

struct tdstDInputDevice {
    int32_t lWrapperSlot;     // the wrapper's own
    int32_t lPresent;         // non-zero when the device can be read
    int32_t lWrapperHostId;   // the wrapper's own
    int32_t lDeviceType;      // k_lDInput...
    const char* szName;
    tdstDInputDeviceInfo* p_stInfo;
    int32_t lUnused24;
    int32_t lNbAxes;
    int32_t lNbButtons;
    int32_t lNbKeyObjects;    // keyboard: key objects in use, at most 256
    tdstDInputObject* a_stObjects; // axes, then buttons, then key objects
};

struct tdstDInputObject {
    tdstDInputDevice* p_stDevice;
    int32_t lEnabled;         // buttons and keys: usable; axes: fired mark
    const char* szName;
    int32_t lKind;            // k_lDInputObj...
    void* p_vState;           // one of the three state blocks below
};

struct tdstDInputAxisState {
    int32_t lAxisNumber;      // 1 for X, 2 for Y, ...
    int32_t lUnused4;
    int32_t lUnused8;
    int32_t lCentre;
    int32_t lLowerThreshold;
    int32_t lUpperThreshold;
    int32_t lMin;
    int32_t lMax;
    int32_t lUnused32;
    int32_t lUnused36;
    int32_t lUnused40;
    int32_t lValue;
};

struct tdstDInputButtonState {
    int32_t lUnused0;
    int32_t lMode;            // 1 for a plain button
    int32_t lHeld;
};

struct tdstDInputKeyState {
    int32_t lHeld;
    int32_t lScanCode;        // DirectInput scan code
};

// One buffered key change.
struct tdstDInputKeyEvent {
    int32_t lScanCode;
    int32_t lDown;
    uint32_t ulTimeMs;
    uint32_t ulSequence;
};

inline tdstDInputAxisState* fn_p_stAxisState(const tdstDInputObject* p_stObj)
{
    return p_stObj && p_stObj->lKind == k_lDInputObjAxis ? static_cast<tdstDInputAxisState*>(p_stObj->p_vState)
                                                          : nullptr;
}
inline tdstDInputButtonState* fn_p_stButtonState(const tdstDInputObject* p_stObj)
{
    return p_stObj && p_stObj->lKind == k_lDInputObjButton ? static_cast<tdstDInputButtonState*>(p_stObj->p_vState)
                                                            : nullptr;
}
inline tdstDInputKeyState* fn_p_stKeyState(const tdstDInputObject* p_stObj)
{
    return p_stObj && p_stObj->lKind == k_lDInputObjKey ? static_cast<tdstDInputKeyState*>(p_stObj->p_vState)
                                                         : nullptr;
}

// The wrapper's entry points: name, result, parameters. The version-3
// library has only the base entries.
#define DM_DINPUT_BASE_ENTRIES(X)                                                       \
    X(DINPUT_Init, LONG, (HWND hWindow))                                                \
    X(DINPUT_Reset, LONG, ())                                                           \
    X(DINPUT_ReadKeyboardState, LONG, ())                                               \
    X(DINPUT_ReadKeyboardBuffer, LONG, (tdstDInputKeyEvent * a_stEvents, LONG lMax))    \
    X(DINPUT_ReadJoysticks, LONG, ())                                                   \
    X(DINPUT_ReadMouse, LONG, ())                                                       \
    X(DINPUT_GetKeyboardDev, LONG, (tdstDInputDevice * *pp_stDevice))                   \
    X(DINPUT_GetMouseDev, LONG, (tdstDInputDevice * *pp_stDevice))                      \
    X(DINPUT_GetJoysticksDev, LONG, (uint32_t * p_ulCount, tdstDInputDevice * **ppp_stList)) \
    X(DINPUT_AddKeyObj, LONG, (LONG lScanCode, tdstDInputObject * p_stObject))          \
    X(DINPUT_StartReadJoysticks, LONG, ())                                              \
    X(DINPUT_StopReadJoysticks, LONG, ())                                               \
    X(DINPUT_DetectJoysticks, LONG, ())

#define DM_DINPUT_FF_ENTRIES(X)                                                         \
    X(DINPUT_InitFF, LONG, (tdstDInputDevice * p_stJoystick, tdstGCDPlayer * p_stPlayer)) \
    X(DINPUT_ResetFF, LONG, (tdstDInputDevice * p_stJoystick))                          \
    X(DINPUT_StopFF, LONG, (tdstDInputDevice * p_stJoystick))                           \
    X(DINPUT_StartFF, LONG, (tdstDInputDevice * p_stJoystick))

#define DM_DINPUT_ENTRY_TYPE(name, tdRet, params) typedef tdRet(*tdfn_##name) params;
DM_DINPUT_BASE_ENTRIES(DM_DINPUT_ENTRY_TYPE)
DM_DINPUT_FF_ENTRIES(DM_DINPUT_ENTRY_TYPE)
#undef DM_DINPUT_ENTRY_TYPE
