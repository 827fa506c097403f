// world/tvcamera.cpp — the trackside camera records and sets.
#include "tvcamera.h"

#include "geometry.h"

#include <algorithm>

// Holds the trackside cameras, the three sets that refer to them by index, and each racer's
// current entry and camera pointer per set. fn_vResetTVCameraSets empties all of it together, and
// fn_vSetTVCameraOrientation works on records already in the table.
std::vector<tdstTVCamera> g_a_stTVCameras;
tdstTVCameraSet g_a_stTVCameraSets[k_lTVCameraSetCount];
uint8_t g_a_a_ucTVCameraEntry[k_lTVCameraRacers][k_lTVCameraSetCount];
tdstTVCamera* g_a_a_p_stTVCamera[k_lTVCameraRacers][k_lTVCameraSetCount];

void fn_vResetTVCameraSets()
{
    g_a_stTVCameras.clear();
    for (tdstTVCameraSet& st : g_a_stTVCameraSets) {
        st.wCount = 0;
        for (int16_t* p_w : {st.a_wCamera, st.a_wClass, st.a_wType, st.a_wForward, st.a_wBackward, st.a_wFirst,
                             st.a_wSecond})
            std::fill(p_w, p_w + k_lTVCameraSetSize, int16_t(-1));
        std::fill(std::begin(st.a_ucByte), std::end(st.a_ucByte), uint8_t(0));
    }
    for (int32_t k = 0; k < k_lTVCameraRacers; ++k)
        for (int32_t s = 0; s < k_lTVCameraSetCount; ++s) {
            g_a_a_ucTVCameraEntry[k][s] = k_ucNoTVCamera;
            // A pointer into g_a_stTVCameras would dangle once the vector is cleared, so these go
            // null in the same reset.
            g_a_a_p_stTVCamera[k][s] = nullptr;
        }
}

void fn_vSetTVCameraOrientation(int32_t lAngleX, int32_t lAngleY, int32_t lAngleZ, int32_t lRecord)
{
    if (lRecord < 0 || size_t(lRecord) >= g_a_stTVCameras.size()) return;
    tdstMatrix3D M = k_stIdentityMatrix;
    fn_vRotateMatrixRowsXY(M, lAngleX);
    fn_vRotateMatrixColumnsYZ(M, lAngleY);
    fn_vRotateMatrixColumnsXZ(M, lAngleZ);
    tdstTVCamera& st = g_a_stTVCameras[size_t(lRecord)];
    // The axes are the matrix columns, with the view along minus column 1. Angles of zero give
    // right (1, 0, 0), up (0, 0, 1) and view (0, -1, 0).
    for (int i = 0; i < 3; ++i) {
        st.stRight[i] = M.at(i, 0);
        st.stUp[i] = M.at(i, 2);
        st.stView[i] = -M.at(i, 1);
    }
}
