// race/input/controls.h — control players: ten driving actions per player,
// each bound to an axis, a button and a key of the input wrapper's devices;
// the default controls, the bindings from the menus' controls pages, the
// mirror-track swap and the keyboard layout.
#pragma once
#include "race.h"   // the part the rooms above use
#include "dinput_records.h"

#include <cstdint>

struct tdstMenuSettings;
struct tdstMenuControlBinding;

constexpr int k_lNbControlActions = 10;
constexpr int k_lNbControlPlayers = 2;

// Active input of an action.
constexpr int32_t k_lActiveNone = -1;
constexpr int32_t k_lActiveAxis = 0;
constexpr int32_t k_lActiveButton = 1;
constexpr int32_t k_lActiveKey = 2;

// Action flags.
constexpr uint32_t k_ulActionAxisBound = 0x01;
constexpr uint32_t k_ulActionButtonBound = 0x02;
constexpr uint32_t k_ulActionKeyBound = 0x04;
constexpr uint32_t k_ulActionAxisReversed = 0x08;
constexpr uint32_t k_ulActionAxisInverted = 0x10;

// Input modes: an axis taken centred (analog), above its upper or below its
// lower threshold; a button bound as held or released.
constexpr int32_t k_lModeAnalog = 0;
constexpr int32_t k_lModeAbove = 1;
constexpr int32_t k_lModeBelow = 2;
constexpr int32_t k_lModeButtonHeld = 3;
constexpr int32_t k_lModeButtonReleased = 4;

struct tdstControlAction {
    int32_t lActiveInput;             // k_lActive...
    uint32_t ulActionBit;
    uint32_t ulFlags;                 // k_ulAction...
    int32_t lAxisMode;
    tdstDInputObject* p_stAxisObj;
    int32_t lButtonMode;
    tdstDInputObject* p_stButtonObj;
    int32_t lKeyMode;
    tdstDInputObject* p_stKeyObj;
};

// tdstGCDPlayer, the control player, is shared with the wrapper (dinput_records.h).
extern tdstGCDPlayer g_a_stGCDPlayers[k_lNbControlPlayers]; // owned by controls.cpp

// The scan codes of the keys labelled A, Q, Z, M, W and Y.
enum { k_lLayoutA, k_lLayoutQ, k_lLayoutZ, k_lLayoutM, k_lLayoutW, k_lLayoutY, k_lNbLayoutKeys };
extern uint8_t g_a_ucLayoutKeys[k_lNbLayoutKeys]; // owned by controls.cpp

// Binding request.
constexpr uint8_t k_ucBindAxis = 0x01;
constexpr uint8_t k_ucBindButton = 0x02;
constexpr uint8_t k_ucBindKey = 0x04;
constexpr uint8_t k_ucBindReversed = 0x08;   // copied when the axis is taken centred
constexpr uint8_t k_ucBindInverted = 0x10;
constexpr int32_t k_lClassMouse = 2;
constexpr int32_t k_lClassJoystick = 3;
constexpr uint32_t k_ulAxisMaxSide = 0x100;
constexpr uint32_t k_ulAxisMinSide = 0x200;

struct tdstInputBinding {
    uint8_t ucFlags;
    struct {
        int32_t lClass;
        int32_t lIndex;
        uint32_t ulObject;            // low byte axis number, 0x100 / 0x200 side
    } stAxis;
    struct {
        int32_t lClass;
        int32_t lIndex;
        uint32_t ulButton;            // low byte
    } stButton;
    uint32_t ulKey;                   // low byte: scan code
};

// Evaluates the ten actions: the mask of the active ones.
uint32_t fn_ulGetActiveActions(tdstGCDPlayer* p_stPlayer);
void fn_vBindAction(tdstGCDPlayer* p_stPlayer, int lAction, const tdstInputBinding& stRequest);
void fn_vSetActionInputs(tdstControlAction* a_stActions, int lAction, tdstDInputObject* p_stAxisObj,
                         tdstDInputObject* p_stButtonObj, tdstDInputObject* p_stKeyObj);
// A fresh table of the default actions; false (pointer null) when out of
// memory.
bool fn_bCreateActionTable(tdstControlAction** pp_stActions);
void fn_vReleaseActionTable(tdstControlAction** pp_stActions);

// Race set-up of the local player: device kind and nine bindings from the
// menu settings. Called with the player object's control player.
void fn_vApplyControlSettings(tdstGCDPlayer* p_stPlayer, const tdstMenuSettings& stSettings);
// The menus have stored the bindings: a block whose nine records are all
// zero holds none (applying it would unbind every action), so the race
// set-up keeps the player's bindings then.
bool fn_bMenuHoldsControlSettings(const tdstMenuSettings& stSettings);
void fn_vBindActionFromSettings(int lAction, const tdstMenuControlBinding& stRecord, tdstGCDPlayer* p_stPlayer);
// Left and right steering swapped; running it again undoes it.
void fn_vMirrorSteeringActions();
