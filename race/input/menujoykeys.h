// race/input/menujoykeys.h — joysticks, pads and wheels turned into input
// messages for the menus, which get no window messages from them: button
// presses and releases and strong axis deflections, at most one event per
// 300 ms window.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

constexpr int k_lMenuJoysticksMax = 15;
constexpr int k_lMenuAxesMax = 10;
constexpr int32_t k_lMenuGateCode = 250;
constexpr uint32_t k_ulMenuGateWindowMs = 300;

// Axis references per joystick, taken at the first look at each joystick.
extern int32_t g_a_lMenuAxisRef[k_lMenuJoysticksMax][k_lMenuAxesMax]; // owned by menujoykeys.cpp
extern bool g_a_bMenuAxisCapture[k_lMenuJoysticksMax];
// Buttons reported pressed and not yet released, per joystick.
extern uint32_t g_a_ulMenuHeldButtons[k_lMenuJoysticksMax];
extern bool g_bMenuKeyAllowed;

// The 300 ms gate; sets g_bMenuKeyAllowed.
void fn_vMenuKeyGate(int32_t lCode);

// Where the nine-word input messages go: the menu engine's
// Menu_fn_vProcessInputMessages, or (tests) a recorder; null restores it.
typedef void (*tdfn_vMenuInputSink)(const int32_t* a_lMessage);
void fn_vSetMenuInputSink(tdfn_vMenuInputSink pfnSink);
