// core/standins/stub_camerarace.h — what the cameras ask of the race rules,
// until the race rules are complete: the split screen, the keyboard and the
// watching of another racer.
#pragma once
#include <cstdint>

struct tdstCameraRaceView {
    bool bTwoLocalPlayers;              // a split screen of two humans
    bool bTwoViews;                     // the race-type word's two-view bits
    uint8_t a_ucKeyDown[256];           // keyboard state by scan code
    int32_t lWatchRacerCalls;           // fn_vWatchRacer's last call
    int32_t lWatchRacerDelta, lWatchRacerFlag;
};
extern tdstCameraRaceView g_stCameraRaceView;

// The race rules' watching of another racer by the first viewport.
void fn_vWatchRacer(int32_t lDelta, int32_t lFlag);

// One view, no key down.
void fn_vClearCameraRaceView();
