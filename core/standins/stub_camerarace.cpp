// core/standins/stub_camerarace.cpp — the race state the cameras read.
#include "stub_camerarace.h"

tdstCameraRaceView g_stCameraRaceView;

void fn_vWatchRacer(int32_t lDelta, int32_t lFlag)
{
    ++g_stCameraRaceView.lWatchRacerCalls;
    g_stCameraRaceView.lWatchRacerDelta = lDelta;
    g_stCameraRaceView.lWatchRacerFlag = lFlag;
}

void fn_vClearCameraRaceView()
{
    g_stCameraRaceView = tdstCameraRaceView{};
}
