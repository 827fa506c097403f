// world/tvcamera.h — the trackside cameras of a track and their three
// camera sets, filled from Cam.Bin, and each racer's current camera per set.
#pragma once
#include "vector3d.h"

#include <cstdint>
#include <vector>

constexpr int32_t k_lTVCameraSetCount = 3;
constexpr int32_t k_lTVCameraSetSize = 100;
constexpr int32_t k_lTVCameraRacers = 22;
constexpr uint8_t k_ucNoTVCamera = 255;

// 60 bytes in Cam.Bin, in this order.
struct tdstTVCamera {
    tdstVector3D stPosition;      // 16.16
    tdstVector3D stRight, stUp, stView;
    int32_t lReferenceDistance;   // 16.16
    int32_t lFieldOfView;         // 16.16
    int32_t lValue;
};

struct tdstTVCameraSet {
    int16_t wCount;
    int16_t a_wCamera[k_lTVCameraSetSize];     // index into g_a_stTVCameras
    int16_t a_wClass[k_lTVCameraSetSize];
    int16_t a_wType[k_lTVCameraSetSize];
    int16_t a_wForward[k_lTVCameraSetSize];    // 1: reached by stepping forward
    int16_t a_wBackward[k_lTVCameraSetSize];   // 1: reached by stepping backward
    int16_t a_wFirst[k_lTVCameraSetSize];
    int16_t a_wSecond[k_lTVCameraSetSize];
    uint8_t a_ucByte[k_lTVCameraSetSize];
};

// Owned by tvcamera.cpp.
extern std::vector<tdstTVCamera> g_a_stTVCameras;   // its size is the camera count
extern tdstTVCameraSet g_a_stTVCameraSets[k_lTVCameraSetCount];
extern uint8_t g_a_a_ucTVCameraEntry[k_lTVCameraRacers][k_lTVCameraSetCount];
extern tdstTVCamera* g_a_a_p_stTVCamera[k_lTVCameraRacers][k_lTVCameraSetCount];

// No camera; every set empty with its entries -1; every racer's entry none.
void fn_vResetTVCameraSets();
// Builds record lRecord's axes from its angles about x, y and z (16.16
// radians); a record outside the table is left alone.
void fn_vSetTVCameraOrientation(int32_t lAngleX, int32_t lAngleY, int32_t lAngleZ, int32_t lRecord);
