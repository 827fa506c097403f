// core/standins/stub_camerarace.h — what the cameras ask of the race rules,
// until the race rules are complete: the split screen, the racers' wrong-way
// state, the keyboard and the watching of another racer.
#pragma once
#include <cstdint>

constexpr int32_t k_lCameraRacers = 22;

struct tdstCameraRaceView {
    bool bTwoLocalPlayers;              // a split screen of two humans
    bool bTwoViews;                     // the race-type word's two-view bits
    int32_t lNbRacers;
    int32_t a_lWrongWay[k_lCameraRacers]; // 0: driving the right way
    uint8_t a_ucKeyDown[256];           // keyboard state by scan code
    int32_t lWatchRacerCalls;           // fn_vWatchRacer's last call
    int32_t lWatchRacerDelta, lWatchRacerFlag;
};
extern tdstCameraRaceView g_stCameraRaceView;

// The race rules' watching of another racer by the first viewport.
void fn_vWatchRacer(int32_t lDelta, int32_t lFlag);

// No racer, one view.
void fn_vClearCameraRaceView();
