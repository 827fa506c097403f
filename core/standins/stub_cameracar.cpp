// core/standins/stub_cameracar.cpp — the cars and race state the cameras read.
#include "stub_cameracar.h"

namespace {
// Keeps one view record per car index and a single race view, both filled from outside; clear them
// before use, as the static car records don't start with unit axes.
tdstCameraCarView s_a_stCars[k_lCameraCars];
}

tdstCameraRaceView g_stCameraRaceView;

tdstCameraCarView* fn_p_stCameraCarView(int32_t lCar)
{
    return lCar >= 0 && lCar < k_lCameraCars ? &s_a_stCars[lCar] : nullptr;
}

void fn_vWatchRacer(int32_t lDelta, int32_t lFlag)
{
    ++g_stCameraRaceView.lWatchRacerCalls;
    g_stCameraRaceView.lWatchRacerDelta = lDelta;
    g_stCameraRaceView.lWatchRacerFlag = lFlag;
}

void fn_vClearCameraCarViews()
{
    for (tdstCameraCarView& st : s_a_stCars) {
        st = tdstCameraCarView{};
        st.stOrientation = k_stIdentityMatrix;
        // Set after the reset, because 0 would name a real sector.
        st.lGroundSector = -1;
    }
    g_stCameraRaceView = tdstCameraRaceView{};
}
