// core/standins/stub_cameracar.h — what the cameras read of a car and of the
// race rules, until the car records and the race rules are complete. Each
// accessor hands out one table the tests (and later the real records) fill.
#pragma once
#include "vector3d.h"

#include <cstdint>

constexpr int32_t k_lCameraCars = 22;

// Stand-in for the car's physics part: the fields the camera behaviours read.
struct tdstCameraCarView {
    tdstVector3D stPosition;            // P, 16.16
    tdstMatrix3D stOrientation;         // rows: forward F, second S, up T
    tdstVector3D stVelocity;            // W
    tdstVector3D stHeadOffset;          // P + this = the driver's head
    tdstVector3D a_stWheelPosition[4];  // world positions
    int32_t lGroundSector;              // -1 none
    int32_t lBoundHalfSize;             // the model's first bounding half size
};
// Null outside 0 to 21.
tdstCameraCarView* fn_p_stCameraCarView(int32_t lCar);

// Stand-in for what the cameras ask of the race rules.
struct tdstCameraRaceView {
    bool bTwoLocalPlayers;              // a split screen of two humans
    bool bTwoViews;                     // the race-type word's two-view bits
    int32_t lNbRacers;
    int32_t a_lWrongWay[k_lCameraCars]; // 0: driving the right way
    uint8_t a_ucKeyDown[256];           // keyboard state by scan code
    int32_t lWatchRacerCalls;           // fn_vWatchRacer's last call
    int32_t lWatchRacerDelta, lWatchRacerFlag;
};
extern tdstCameraRaceView g_stCameraRaceView;

// The race rules' watching of another racer by the first viewport.
void fn_vWatchRacer(int32_t lDelta, int32_t lFlag);

// Cars at the origin with unit axes, no racer, one view.
void fn_vClearCameraCarViews();

