// race/cameras.h — the race's cameras, where they read the cars: the
// per-frame update and the requests' processing, the camera
// events of the track, the behaviours that ride with a car (follow, chase,
// in-car, mirror and top views, car-mounted presets) and the trackside
// cameras' switching, stepping and class-1 behaviours; the views placed
// behind the cars they follow and the racer a view watches. The records, the
// mode setter and the requests themselves are the world's (camera.h,
// tvcamera.h).
#pragma once
#include "race.h"   // the part the rooms above use
#include "camera.h"
#include "car.h"
#include "eventactions.h"
#include "tvcamera.h"

#include <cstdint>

struct tdstEventNode;
struct tdstObject3D;
struct ZBDF;

// ---- Records, modes and update ----
void fn_vInitCameras();
void fn_vResetCameraRequests();
void fn_vPlaceCameraOnCar(const tdstCar* p_stCar);
void fn_vProcessCameraRequest(int32_t lViewport, const tdstCar* p_stCar, tdstCameraFrame* p_stFrame,
                              int32_t lCar);
// "Camera Plafond" (one 32-bit whole number), "Camera Libre", "Camera Vue"
// (a trackside camera id, then a word not read).
tdstEventNode* fn_lEventCameraHeightLimit(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);
tdstEventNode* fn_lEventCameraHeightLimitEnd(void* p_vParameters, tdstEventContext* p_stContext,
                                             tdstEventNode* p_stNode);
tdstEventNode* fn_lEventTVCamera(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode);

// Both views' cameras put behind the cars they follow.
void fn_vPlaceViewCameras();
void fn_vPlaceViewCamera(int32_t lRow);

// Kept in the module, not called by the game.
// Bit 0: camera 0 follows the car; bit 1: camera 1 does, two local players.
uint32_t fn_ulCarFollowedByCameras(int32_t lCar);
// The text mode table Data\Scripts\mode.cam; false and the one in-car mode
// without a usable file.
bool fn_bReadCameraModeScript();
// The first viewport watches another racer: the next one while scan code 18
// is down (lDelta 0), else the previous or next for -1 or 1.
void fn_vCameraWatchRacer(int32_t lDelta);
void fn_vSaveCameraState(ZBDF* p_stFile);
void fn_vLoadCameraState(ZBDF* p_stFile);

// ---- Behaviours that ride with a car ----
constexpr int32_t k_lCarCameraPresets = 15;
struct tdstCarCameraPreset {
    tdstVector3D stOffset;          // along F, S and T
    tdstVector3D stRight, stUp, stView;
    int32_t lFieldOfView;
};
extern tdstCarCameraPreset g_a_stCarCameraPresets[k_lCarCameraPresets];
void fn_vInitCarCameraPresets();

// Chase and in-car smoothing state, one per camera (the working camera's
// index picks it).
struct tdstChaseCameraState {
    tdstVector3D stLastCarPosition;
    int32_t lExtraDistance;         // e, 16.16
};
struct tdstInCarSmoothing {
    tdstVector3D a_stStage1[3];     // viewing direction, right, up
    tdstVector3D a_stStage2[3];
};
extern tdstChaseCameraState g_a_stChaseCamera[2];
extern tdstInCarSmoothing g_a_stInCarSmoothing[2];

void fn_vRunCameraBehaviour(const tdstCar* p_stCar, const tdstVector3D& F, const tdstVector3D& S,
                            const tdstVector3D& T, const tdstVector3D& P, int32_t lClass, int32_t lType,
                            tdstCameraFrame* p_stFrame, const tdstVector3D& W, int32_t lCar);
void fn_vCameraFollowRigid(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                           const tdstVector3D& S, const tdstVector3D& T, int32_t lFactor);
void fn_vCameraChase(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar);
int32_t fn_lPushCameraOutOfFaces(tdstVector3D& stEye, int32_t lLimit, const tdstObject3D* p_stObject,
                                 int32_t lCounter);
void fn_vCameraSectorOverview(const tdstCar* p_stCar, tdstCameraFrame* p_stFrame, const tdstVector3D& P,
                              const tdstVector3D& F);
void fn_vCameraInCar(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                     const tdstVector3D& S, const tdstVector3D& T);
void fn_vCameraRearView(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                        const tdstVector3D& S, const tdstVector3D& T);
void fn_vCameraTopView(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                       const tdstVector3D& S, const tdstVector3D& T);
void fn_vCameraCarPreset(int32_t lPreset, const tdstCar* p_stCar, tdstCameraFrame* p_stFrame);

// Kept in the module, not called by the game.
void fn_vCameraFixedOffset(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                           const tdstVector3D& S, const tdstVector3D& T);
void fn_vCameraInCarUnsmoothed(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                               const tdstVector3D& S, const tdstVector3D& T);
void fn_vCameraStraightDown(tdstCameraFrame* p_stFrame, const tdstVector3D& P, int32_t lHeight);
void fn_vCameraStraightDownAlong(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                                 int32_t lHeight);
// Height of a point seen from an origin at an elevation angle (16.16 radians).
void fn_vCorrectHeightFromElevation(tdstVector3D& stPoint, const tdstVector3D& stOrigin, int32_t lAngle);
bool fn_bPointsCloserThan(const tdstVector3D& a, const tdstVector3D& b, int32_t lLimit);
void fn_vCameraOrbit(tdstVector3D& stPoint, const tdstCar* p_stCar, int32_t lAngle);
// True once the frame is within 4000 (raw) of the target.
bool fn_bSmoothFrameToward(tdstCameraFrame* p_stFrame, const tdstCameraFrame& stTarget);

// ---- Trackside cameras ----
int32_t fn_lSwitchToTVCamera(int32_t lViewport, int32_t lSet, int32_t lEntry, int32_t lRacer, int32_t lValue);
int32_t fn_lFindNearestTVCamera(int32_t lSet, int32_t lCar);
// The camera selected for the racer in a set is a trackside one (class 1).
bool fn_bTracksideCameraSelected(int32_t lSet, int32_t lRacer);
// The set's nearest active trackside camera to the racer's car made its
// current one, for viewport lViewport (-1: every viewport following it).
void fn_vSwitchToNearestTVCamera(int32_t lViewport, int32_t lSet, int32_t lRacer);
int32_t fn_lStepTVCamera(int32_t lViewport, int32_t lSet, int32_t lRacer, int32_t lValue);
void fn_vUpdateTVCameras();
void fn_vCameraTVFixed(const tdstCar* p_stCar, tdstCameraFrame* p_stFrame, int32_t lCar);
void fn_vCameraTVTracking(const tdstCar* p_stCar, tdstCameraFrame* p_stFrame, int32_t lCar);
void fn_vCameraTrajectoryFlyby(int32_t lCar);
// The flyby's place: 0, 0 at race start.
struct tdstFlybyState {
    int32_t lRoute;
    int32_t lPoint;
};
extern tdstFlybyState g_stFlyby;
// Kept in the module, not called by the game: steps while a step moves.
int32_t fn_lStepTVCameraRepeat(int32_t lViewport, int32_t lSet, int32_t lRacer, int32_t lValue);
