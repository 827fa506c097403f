// world/camera.cpp — the camera records, the working camera and the mode table.
#include "camera.h"

#include "enginedll.h"
#include "fatal.h"
#include "tvcamera.h"
#include "viewport.h"

#include <cstdio>

// Keeps the two race cameras, one shared working copy and each viewport's pending camera request.
// A camera is changed by loading its record into g_stCurrentCamera, setting the mode or pyramid
// there, and storing it back with flags that choose which fields return; until the store, the
// record keeps its old values. Requests only fill g_stCameraControl and raise a pending flag,
// without touching a camera. The mode table and g_lCameraModeIndex link both sides:
// fn_vSetCameraMode steps the index forward and a trackside request can step it back.
tdstCamera g_a_stCameras[2] = {};
tdstCurrentCamera g_stCurrentCamera = {};
uint8_t g_ucCurrentCameraCar = 0;
tdstCameraControl g_stCameraControl = {};

std::vector<tdstCameraMode> g_a_stCameraModes;
int32_t g_lCameraModeIndex = 0;

int32_t fn_lCameraFollowedCar() { return g_a_stCameras[0].lFollowedCar; }

// Reads the stored record, so a type set on the working copy counts here only after a store with
// k_ulStoreMode.
bool fn_bViewportCameraInMode3(int32_t lViewport)
{
    return lViewport >= 0 && lViewport < 2 && g_a_stCameras[lViewport].lType == 3;
}

void fn_vSetDefaultCameraModes()
{
    tdstCameraMode st{};
    st.lType = 3;
    g_a_stCameraModes.assign(1, st);
    g_lCameraModeIndex = 0;
}

void fn_vClearCameraRecords()
{
    for (tdstCamera& stCamera : g_a_stCameras)
        stCamera = tdstCamera{};
    // The working copy goes with the records, so a later store cannot bring back a frame from
    // before the clear.
    g_stCurrentCamera = tdstCurrentCamera{};
    g_ucCurrentCameraCar = 0;
    g_stCameraControl = tdstCameraControl{};
    g_bCameraModeChanged = 0;
    g_bCameraPullBack = 0;
    g_bViewEnvironmentMaps = 1;
    // The height limit must be the no-limit value and not 0, because fn_vStoreWorkingCamera would
    // cap positive heights to 0.
    for (tdstCarTrackState& st : g_a_stCarTrackState)
        st = tdstCarTrackState{0, k_lNoCameraHeightLimit, 0};
}

int32_t g_bViewEnvironmentMaps = 1;
int32_t g_bCameraModeChanged = 0;
int32_t g_bCameraPullBack = 0;

void fn_vToggleCameraPullBack() { g_bCameraPullBack = !g_bCameraPullBack; }
void fn_vSetCameraModeChanged(int32_t bChanged) { g_bCameraModeChanged = bChanged; }

namespace {
// Gives the track states their no-limit value at program start, before any call to
// fn_vClearCameraRecords; plain zero initialisation would leave a height limit of 0.
struct tdstNoLimitFill {
    tdstNoLimitFill()
    {
        for (tdstCarTrackState& st : g_a_stCarTrackState)
            st = tdstCarTrackState{0, k_lNoCameraHeightLimit, 0};
    }
};
} // namespace
tdstCarTrackState g_a_stCarTrackState[k_lCarTrackStates];
static tdstNoLimitFill s_stNoLimitFill;

tdstCarTrackState* fn_p_stCarTrackState(int32_t lCar)
{
    return lCar >= 0 && lCar < k_lCarTrackStates ? &g_a_stCarTrackState[lCar] : nullptr;
}

void fn_vClearCarTrackFlags(int32_t lCar, uint8_t ucFlags)
{
    if (tdstCarTrackState* p_st = fn_p_stCarTrackState(lCar)) p_st->ucFlags &= uint8_t(~ucFlags);
}

// lSpeedZoom has no field in the record, so the working copy keeps its earlier value. A pointer to
// anything but the second record gives index 0.
int32_t fn_vLoadWorkingCamera(const tdstCamera* p_stCamera)
{
    tdstCurrentCamera& w = g_stCurrentCamera;
    w.stFrame = p_stCamera->stFrame;
    w.stTarget = p_stCamera->stTarget;
    w.lDistance = p_stCamera->lDistance;
    w.lHeight = p_stCamera->lHeight;
    w.lThird = p_stCamera->lThird;
    w.lClass = p_stCamera->lClass;
    w.lType = p_stCamera->lType;
    w.lFieldOfView = p_stCamera->lFieldOfView;
    w.stPyramid = p_stCamera->stPyramid;
    w.lCameraIndex = p_stCamera == &g_a_stCameras[1] ? 1 : 0;
    g_ucCurrentCameraCar = uint8_t(p_stCamera->lFollowedCar);
    return w.lCameraIndex;
}

void fn_vStoreWorkingCamera(tdstCamera* p_stCamera, uint32_t ulFlags)
{
    const tdstCurrentCamera& w = g_stCurrentCamera;
    if (ulFlags & k_ulStoreFrame) {
        p_stCamera->stFrame = w.stFrame;
        p_stCamera->stTarget = w.stTarget;
        p_stCamera->stPyramid = w.stPyramid;
    }
    if (ulFlags & k_ulStoreMode) {
        p_stCamera->lType = w.lType;
        p_stCamera->lClass = w.lClass;
        p_stCamera->lFieldOfView = w.lFieldOfView;
        p_stCamera->lDistance = w.lDistance;
        p_stCamera->lThird = w.lThird;
        // A followed car outside 0 to 21 has no track state and counts as having no limit.
        const tdstCarTrackState* p_stState = fn_p_stCarTrackState(p_stCamera->lFollowedCar);
        const int32_t lLimit = p_stState ? p_stState->lCameraHeightLimit : k_lNoCameraHeightLimit;
        // With a limit of 65536 and a working height of 131072, the record gets 65536 and the
        // saved height and distance stay as last stored without a limit.
        p_stCamera->lHeight = w.lHeight < lLimit ? w.lHeight : lLimit;
        if (lLimit == k_lNoCameraHeightLimit) {
            p_stCamera->lSavedHeight = p_stCamera->lHeight;
            p_stCamera->lSavedDistance = p_stCamera->lDistance;
        }
    }
}

// The result lands in the working copy; a record receives it through a store with k_ulStoreFrame.
// If the renderer entry is empty, the old pyramid stays.
void fn_vComputeViewPyramid(const tdstCameraFrame* p_stFrame)
{
    fn_xCall3DEngine(g_st3DEngineDll.fn_vCalculNormalesPyramideVisionDll, p_stFrame, &g_stCurrentCamera.stPyramid);
}

namespace {

void fn_vSetModePreset(int32_t lDistance, int32_t lHeight)
{
    g_stCurrentCamera.lDistance = lDistance;
    g_stCurrentCamera.lHeight = lHeight;
}

} // namespace

void fn_vSetCameraMode(int32_t lClass, int32_t lType, int32_t)
{
    tdstCurrentCamera& w = g_stCurrentCamera;
    w.lClass = lClass;
    w.lType = lType;
    // Other classes take only the class and type; distance, height and field of view stay as they
    // were.
    if (lClass != 0) return;
    switch (lType) {
    case 1:
    case 3:
    // Types 1, 3 and 6 all step to the next table mode, whose own class and type then replace the
    // ones passed in.
    case 6: {
        if (g_a_stCameraModes.empty()) fn_vSetDefaultCameraModes();
        ++g_lCameraModeIndex;
        // Wraps past the end: with three modes, index 2 becomes 3 and then 0. An index of -1 has
        // already become 0 by the increment.
        if (g_lCameraModeIndex < 0 || g_lCameraModeIndex >= int32_t(g_a_stCameraModes.size())) g_lCameraModeIndex = 0;
        g_bCameraModeChanged = 1;
        const tdstCameraMode& st = g_a_stCameraModes[size_t(g_lCameraModeIndex)];
        w.lDistance = st.lDistance;
        w.lHeight = st.lHeight;
        w.lThird = st.lThird;
        w.lClass = st.lClass;
        w.lType = st.lType;
        w.lFieldOfView = st.lFieldOfView;
        w.lSpeedZoom = st.lSpeedZoom;
        char szTrace[48];
        std::snprintf(szTrace, sizeof szTrace, "Changing camera to mode %d", int(g_lCameraModeIndex));
        fn_p_vDebugTrace(szTrace);
        return;
    }
    // Keeps the current distance and height, but still takes the shared third value and field of
    // view below.
    case 2: break;
    case 4: fn_vSetModePreset(314574, 52430); break;
    case 5: fn_vSetModePreset(589800, 78654); break;
    case 7: fn_vSetModePreset(229373, 32771); break;
    default: fn_vSetModePreset(268691, 52436); break;
    }
    w.lThird = 0;
    w.lFieldOfView = k_lCameraModeFieldOfView;
    fn_vSetViewportFov(k_lCameraModeFieldOfView);
}

int32_t fn_lRequestViewportCamera(int32_t lViewport, int32_t lSet, int32_t lValue)
{
    if (lViewport < 0 || lViewport > 1) return -1;
    tdstViewportCameraControl& st = g_stCameraControl.a_stViewport[lViewport];
    // A plain set request carries no class or type; fn_lRequestViewportCameraMode fills them in
    // after this call has succeeded.
    st.lRequestedClass = -1;
    st.lRequestedType = -1;
    if (lSet == k_lCameraSetCar) {
        st.lRequestedSet = k_lCameraSetCar;
        st.lRequestValue = lValue;
        st.bRequestPending = 1;
        return lSet;
    }
    if (lSet < 0 || lSet >= k_lTVCameraSetCount) return -1;
    bool bTaken = false;
    if (g_stCameraControl.a_stViewport[0].lCurrentSet != 0) {
        bTaken = g_a_stTVCameraSets[lSet].wCount > 0 && !g_a_stTVCameras.empty();
        // Offsets the step a later table mode makes in fn_vSetCameraMode: 2 becomes 1 here and the
        // next step lands on 2 again; 0 becomes -1 and steps to 0.
        if (g_lCameraModeIndex >= 0) --g_lCameraModeIndex;
    }
    if (!bTaken) return -1;
    st.lRequestedSet = lSet;
    st.lRequestValue = lValue;
    st.bRequestPending = 1;
    return lSet;
}

int32_t fn_lRequestViewportCameraMode(int32_t lViewport, int32_t lSet, int32_t lClass, int32_t lType,
                                      int32_t lValue)
{
    if (lClass != 0) {
        const int32_t lTaken = fn_lRequestViewportCamera(lViewport, lSet, lValue);
        // A result other than -1 also proves lViewport is 0 or 1, so indexing the control is valid
        // here.
        if (lTaken != -1) {
            g_stCameraControl.a_stViewport[lViewport].lRequestedClass = lClass;
            g_stCameraControl.a_stViewport[lViewport].lRequestedType = lType;
        }
        return lTaken;
    }
    // Class 0 skips the trackside checks of fn_lRequestViewportCamera and accepts any set from 0
    // to 3.
    if (lViewport < 0 || lViewport > 1 || lSet < 0 || lSet > k_lCameraSetCar) return -1;
    tdstViewportCameraControl& st = g_stCameraControl.a_stViewport[lViewport];
    st.lRequestedClass = 0;
    st.lRequestedType = lType;
    st.lRequestedSet = lSet;
    st.lRequestValue = lValue;
    st.bRequestPending = 1;
    return lSet;
}

void fn_vSaveViewportCameraMode(int32_t lViewport, int32_t lClass, int32_t lType)
{
    if (lViewport < 0 || lViewport > 1) return;
    g_stCameraControl.a_stViewport[lViewport].lSavedClass = lClass;
    g_stCameraControl.a_stViewport[lViewport].lSavedType = lType;
}

// Both outputs are set before the range check, so a bad viewport also yields -1, -1. A second take
// without a save in between gives -1, -1 too.
void fn_vTakeSavedCameraMode(int32_t lViewport, int32_t* p_lClass, int32_t* p_lType)
{
    *p_lClass = -1;
    *p_lType = -1;
    if (lViewport < 0 || lViewport > 1) return;
    tdstViewportCameraControl& st = g_stCameraControl.a_stViewport[lViewport];
    *p_lClass = st.lSavedClass;
    *p_lType = st.lSavedType;
    st.lSavedClass = -1;
    st.lSavedType = -1;
}

void fn_vCameraShortcutInCar() { fn_lRequestViewportCameraMode(0, k_lCameraSetCar, 0, 3, 0); }
void fn_vCameraShortcutType6() { fn_lRequestViewportCameraMode(0, k_lCameraSetCar, 0, 6, 0); }
void fn_vCameraShortcutChase() { fn_lRequestViewportCameraMode(0, k_lCameraSetCar, 0, 1, 0); }

void fn_vCycleFirstViewportCameraSet()
{
    static constexpr int32_t a_lNext[4] = {1, 0, 3, 0};
    const int32_t lSet = g_stCameraControl.a_stViewport[0].lCurrentSet;
    // The range check keeps the set inside the four entries of a_lNext.
    if (lSet >= 0 && lSet <= k_lCameraSetCar) fn_lRequestViewportCamera(0, a_lNext[lSet], 0);
}
