// world/camera.h — the camera mode table: the modes a viewport's camera
// steps through, read from modecam.bin, and the current mode index.
#pragma once
#include <cstdint>
#include <vector>

// 28 bytes in modecam.bin, in this order.
struct tdstCameraMode {
    int32_t lDistance;     // 16.16
    int32_t lHeight;       // 16.16
    int32_t lThird;
    int32_t lClass;
    int32_t lType;         // the mode's kind
    int32_t lFieldOfView;  // 16.16
    int32_t lSpeedZoom;
};

extern std::vector<tdstCameraMode> g_a_stCameraModes;   // owned by camera.cpp
extern int32_t g_lCameraModeIndex;                      // -1: the next step starts at the first mode

// The table as it is without modecam.bin: one in-car mode (class 0, type 3).
void fn_vSetDefaultCameraModes();
