// core/standins/stub_camerarace.h — what the cameras ask of the race rules,
// until the race rules are complete: the split screen and the keyboard.
#pragma once
#include <cstdint>

struct tdstCameraRaceView {
    bool bTwoLocalPlayers;              // a split screen of two humans
    bool bTwoViews;                     // the race-type word's two-view bits
    uint8_t a_ucKeyDown[256];           // keyboard state by scan code
};
extern tdstCameraRaceView g_stCameraRaceView;

// One view, no key down.
void fn_vClearCameraRaceView();
