// core/standins/stub_camerarace.cpp — the race state the cameras read.
#include "stub_camerarace.h"

tdstCameraRaceView g_stCameraRaceView;

void fn_vClearCameraRaceView()
{
    g_stCameraRaceView = tdstCameraRaceView{};
}
