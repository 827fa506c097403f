// world/camera.h — the cameras of a race: the two camera records, the
// working copy every display routine reads, the per-viewport camera
// control, and the mode table read from modecam.bin.
#pragma once
#include "render_interface.h"

#include <cstdint>
#include <vector>

// Camera 0 serves the first viewport, camera 1 the second of a split screen.
struct tdstCamera {
    int32_t lFollowedCar;          // index into the cars
    tdstCameraFrame stFrame;       // eye, then rows right, up, viewing direction
    int32_t lType;
    int32_t lClass;
    int32_t lFieldOfView;          // 16.16
    int32_t lDistance, lHeight, lThird; // 16.16 mode parameters
    tdstVector3D stTarget;
    tdstViewPyramid stPyramid;
    int32_t lSavedHeight, lSavedDistance; // kept for the end of a height limit
};
extern tdstCamera g_a_stCameras[2];     // owned by camera.cpp
// The car the first viewport's camera follows: the car the sounds, the
// damage display and the effects of the watched car go with.
int32_t fn_lCameraFollowedCar();
// Viewport lViewport's camera (0 or 1) shows the in-car view (type 3).
bool fn_bViewportCameraInMode3(int32_t lViewport);

// The working copy: the camera being updated or drawn.
struct tdstCurrentCamera {
    tdstCameraFrame stFrame;
    tdstVector3D stTarget;
    int32_t lDistance, lHeight, lThird;
    int32_t lClass;
    int32_t lType;
    int32_t lFieldOfView;
    int32_t lSpeedZoom;            // seventh word of a mode record
    tdstViewPyramid stPyramid;     // side planes, normals pointing out
    int32_t lCameraIndex;          // 0 or 1: the record it was loaded from
};
extern tdstCurrentCamera g_stCurrentCamera;   // owned by camera.cpp
extern uint8_t g_ucCurrentCameraCar;          // the working camera's followed car

// Camera sets a viewport shows: 0 to 2 the trackside sets, 3 the cameras
// that ride with a car.
constexpr int32_t k_lCameraSetCar = 3;

struct tdstViewportCameraControl {
    int32_t lCurrentSet;
    int32_t bRequestPending;
    int32_t lRequestedSet;         // -1 none
    int32_t lRequestedClass;       // -1 none
    int32_t lRequestedType;        // -1 none
    int32_t lRequestValue;         // handed to the mode setter with the request
    int32_t lSavedClass;           // -1 none: the car mode to return to
    int32_t lSavedType;            // -1 none
    uint8_t ucCarPreset;           // 0 to 14, for class 2
};

// The in-car eye, shared by both viewports.
struct tdstInCarCameraSettings {
    int32_t lEyeForward, lEyeRight, lEyeUp; // 16.16 offsets along the car's axes
    int32_t lPitchOffset;
    int32_t lFieldOfView;
    int32_t lTargetYaw, lTargetPitch;
    int32_t lSmoothYaw, lSmoothPitch;
};

struct tdstCameraControl {
    tdstViewportCameraControl a_stViewport[2];
    tdstInCarCameraSettings stInCar;
};
extern tdstCameraControl g_stCameraControl;   // owned by camera.cpp

// Cameras, working copy, control and the cars' track state zeroed; the
// mode table left alone.
void fn_vClearCameraRecords();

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
extern int32_t g_bCameraModeChanged;   // set by a scripted mode, cleared by the chase camera
void fn_vSetCameraModeChanged(int32_t bChanged);
// The chase camera's speed pull-back, inverted by the race's F3 key.
extern int32_t g_bCameraPullBack;
void fn_vToggleCameraPullBack();

// Per car (by car index): what the track events set for it.
constexpr int32_t k_lCarTrackStates = 22;
constexpr int32_t k_lNoCameraHeightLimit = 2147483647;
struct tdstCarTrackState {
    int32_t lEventValue;
    int32_t lCameraHeightLimit;    // 16.16, k_lNoCameraHeightLimit for none
    uint8_t ucFlags;
};
extern tdstCarTrackState g_a_stCarTrackState[k_lCarTrackStates];   // owned by camera.cpp
// Null outside the cars.
tdstCarTrackState* fn_p_stCarTrackState(int32_t lCar);
// Those flags of the car's state off (none outside the cars).
void fn_vClearCarTrackFlags(int32_t lCar, uint8_t ucFlags);
// The watched view shows the cars' environment maps (the track's zones
// switch it for the watched racer); 1 at rest.
extern int32_t g_bViewEnvironmentMaps;

// Copies a camera into the working copy; returns its index (0 or 1).
int32_t fn_vLoadWorkingCamera(const tdstCamera* p_stCamera);
// Flags bit 0: frame, target and pyramid. Bit 1: the mode fields, the
// height capped by the followed car's camera height limit; without a limit
// the stored height and distance are also the saved ones.
constexpr uint32_t k_ulStoreFrame = 1u << 0;
constexpr uint32_t k_ulStoreMode = 1u << 1;
void fn_vStoreWorkingCamera(tdstCamera* p_stCamera, uint32_t ulFlags);
// The renderer fills the working camera's view pyramid from the frame.
void fn_vComputeViewPyramid(const tdstCameraFrame* p_stFrame);

// Field of view of the fixed class-0 modes.
constexpr int32_t k_lCameraModeFieldOfView = 110000;
// Sets the working class and type and applies the presets (value unused).
void fn_vSetCameraMode(int32_t lClass, int32_t lType, int32_t lValue);

// Requests of a viewport (0 or 1) for a camera set (0 to 2 trackside, 3
// the car's cameras): the set, or -1 when refused.
int32_t fn_lRequestViewportCamera(int32_t lViewport, int32_t lSet, int32_t lValue);
int32_t fn_lRequestViewportCameraMode(int32_t lViewport, int32_t lSet, int32_t lClass, int32_t lType,
                                      int32_t lValue);
void fn_vSaveViewportCameraMode(int32_t lViewport, int32_t lClass, int32_t lType);
// Returns the remembered mode (-1, -1 for none) and forgets it.
void fn_vTakeSavedCameraMode(int32_t lViewport, int32_t* p_lClass, int32_t* p_lType);

// Kept in the module, not called by the game: the first viewport's
// shortcuts to the in-car, type-6 and chase modes, and its set cycle
// (0 to 1, 1 to 0, 2 to 3, 3 to 0).
void fn_vCameraShortcutInCar();
void fn_vCameraShortcutType6();
void fn_vCameraShortcutChase();
void fn_vCycleFirstViewportCameraSet();
