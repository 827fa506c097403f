// world/camera.cpp — the camera mode table.
#include "camera.h"

std::vector<tdstCameraMode> g_a_stCameraModes;
int32_t g_lCameraModeIndex = 0;

void fn_vSetDefaultCameraModes()
{
    tdstCameraMode st{};
    st.lType = 3;
    g_a_stCameraModes.assign(1, st);
    g_lCameraModeIndex = 0;
}
