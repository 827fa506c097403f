// world/camera.cpp — the camera records, the working camera and the mode table.
#include "camera.h"

tdstCamera g_a_stCameras[2] = {};
tdstCurrentCamera g_stCurrentCamera = {};
uint8_t g_ucCurrentCameraCar = 0;
tdstCameraControl g_stCameraControl = {};
tdstCarTrackState g_a_stCarTrackState[k_lCarTrackStates] = {};

std::vector<tdstCameraMode> g_a_stCameraModes;
int32_t g_lCameraModeIndex = 0;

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
    g_stCurrentCamera = tdstCurrentCamera{};
    g_ucCurrentCameraCar = 0;
    g_stCameraControl = tdstCameraControl{};
    for (tdstCarTrackState& stState : g_a_stCarTrackState)
        stState = tdstCarTrackState{};
}
