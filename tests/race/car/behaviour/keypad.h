// tests/race/car/behaviour/keypad.h — a keyboard control player for the car tests:
// one key per car action, held on demand.
#pragma once
#include "controls.h"

#include <array>
#include <cstddef>
#include <cstdint>

// Fakes a keyboard for code that reads car controls: each of ten actions gets its own key object
// and key state, tied together by index in the constructor. The device, keys, actions and player
// point into this same object, so use it in place; a copy would still point at the original.
struct KeyPad {
    static constexpr std::array<uint32_t, 10> k_a_ulBits = {k_ulCarAccelerate, k_ulCarReverseKey, k_ulCarLeft,
                                                            k_ulCarRight, k_ulCarBrake, k_ulCarGearUp,
                                                            k_ulCarGearDown, k_ulCarNitro, k_ulCarHorn, k_ulCarKey400};
    tdstDInputDeviceInfo stInfo{};
    tdstDInputDevice stDevice{};
    std::array<tdstDInputKeyState, 10> a_stKeyState{};
    std::array<tdstDInputObject, 10> a_stKey{};
    std::array<tdstControlAction, 10> a_stAction{};
    tdstGCDPlayer stPlayer{};
    KeyPad()
    {
        stDevice.lPresent = 1;
        stDevice.lDeviceType = k_lDInputKeyboard;
        stDevice.p_stInfo = &stInfo;
        for (size_t i = 0; i < 10; ++i) {
            a_stKey[i] = {&stDevice, 1, "key", k_lDInputObjKey, &a_stKeyState[i]};
            a_stAction[i].ulActionBit = k_a_ulBits[i];
            a_stAction[i].ulFlags = k_ulActionKeyBound;
            a_stAction[i].p_stKeyObj = &a_stKey[i];
        }
        stPlayer.lDeviceKind = 2;
        stPlayer.p_stActions = a_stAction.data();
    }
    void Hold(uint32_t ulBits)
    {
        // Every key is rewritten on each call, so bits left out of ulBits are released and Hold(0)
        // lets go of all ten.
        for (size_t i = 0; i < 10; ++i) a_stKeyState[i].lHeld = (ulBits & k_a_ulBits[i]) ? 1 : 0;
    }
};
