// The race cameras on the default tracks, drawn on TesselFalcon: a car
// moved along the track's main trajectory stays near the middle of the chase
// camera's picture with the road under it, the eye above the road; the
// flyby's eye runs along the trajectory's points.
#include "ambience_writer.h"
#include "cameras.h"
#include "drivers.h"
#include "routes.h"
#include "scene_fixture.h"
#include "track_generator.h"
#include "trajfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

double fn_dF(int32_t l) { return l / 65536.0; }
double fn_dDot(const tdstVector3D& a, const double (&b)[3])
{
    return fn_dF(a.x) * b[0] + fn_dF(a.y) * b[1] + fn_dF(a.z) * b[2];
}

class CameraPictureTest : public SceneTest {
protected:
    // The track with its main trajectory loaded as the race's start does,
    // one driver on pick 0; camera 0 follows car 0, one local view.
    void LoadTrackAndTrajectory(const std::string& szTrack)
    {
        LoadTrack(szTrack, E_AMBIENCE_DAY);
        g_a_stPilots = tdstPilotTable{};
        g_a_stPilots.a_stPilots[g_a_stPilots.ucCount++].lRoutePickA = 0;
        fn_vLoadTrajectories(szTrack.c_str());
        ASSERT_TRUE(g_bRoutesLoaded);
        ASSERT_GT(g_a_stRoutes[0].lNbPoints, 8);
        fn_vResetNetParticipants();
        fn_vFreeAllViewports();
        fn_lAllocViewport();
        fn_vInitCameras();
        g_a_stCameras[0].lFollowedCar = 0;
        g_ucCurrentCameraCar = 0;
        // The race start's request for the car set is taken: the mode the
        // test sets stays.
        g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;
        g_stCameraControl.a_stViewport[0].bRequestPending = 0;
    }

    // Camera 0 in a mode, placed behind car 0 as the race start places it.
    static void StartCamera(int32_t lClass, int32_t lType)
    {
        tdstCamera& st = g_a_stCameras[0];
        st.lClass = lClass;
        st.lType = lType;
        st.lDistance = 314574;
        st.lHeight = 52430;
        fn_vLoadWorkingCamera(&st);
        fn_vPlaceCameraOnCar(&g_a_stCars.a_stCar[0]);
        fn_vStoreWorkingCamera(&st, k_ulStoreFrame | k_ulStoreMode);
    }

    // Car 0 on a trajectory point, facing along it, its velocity along the
    // trajectory at the point's speed; its ground sector the one the point lies in.
    static void PutCarOn(const tdstRoutePoint& stPoint)
    {
        tdstCar& stCar = g_a_stCars.a_stCar[0];
        const double fx = fn_dF(stPoint.stDirection.x), fy = fn_dF(stPoint.stDirection.y),
                     fz = fn_dF(stPoint.stDirection.z);
        const double dLength = std::sqrt(fx * fx + fy * fy + fz * fz);
        const double F[3] = {fx / dLength, fy / dLength, fz / dLength};
        const double dSide = std::hypot(F[0], F[1]);
        const double S[3] = {-F[1] / dSide, F[0] / dSide, 0.0};
        const double T[3] = {F[1] * S[2] - F[2] * S[1], F[2] * S[0] - F[0] * S[2], F[0] * S[1] - F[1] * S[0]};
        const auto fn_stFixed = [](const double (&v)[3], double k) {
            return tdstVector3D{int32_t(std::lround(v[0] * k * FIX_ONE)), int32_t(std::lround(v[1] * k * FIX_ONE)),
                                int32_t(std::lround(v[2] * k * FIX_ONE))};
        };
        stCar.stPosition = stPoint.stPosition;
        stCar.stOrientation.a_stRow[0] = fn_stFixed(F, 1.0);
        stCar.stOrientation.a_stRow[1] = fn_stFixed(S, 1.0);
        stCar.stOrientation.a_stRow[2] = fn_stFixed(T, 1.0);
        stCar.stVelocity = fn_stFixed(F, fn_dF(stPoint.lSpeed));
        stCar.stHeadOffset = fn_stFixed(T, 0.6);
        const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stPoint.stPosition);
        stCar.lSector = p_stSector ? int32_t(p_stSector - g_a_stSectors) : -1;
    }
};

TEST_F(CameraPictureTest, ChaseKeepsACarOnTheMainTrajectoryMidPictureWithTheEyeAboveTheRoad)
{
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        LoadTrackAndTrajectory(stTrack.szName);
        const tdstRoute& stRoute = g_a_stRoutes[0];
        PutCarOn(stRoute.p_stPoints[0]);
        StartCamera(0, 4);
        // A frame per trajectory point, once round the lap; a picture at a
        // handful of them.
        const int32_t lPictureEvery = std::max(1, stRoute.lNbPoints / 4);
        int32_t lPictures = 0;
        for (int32_t p = 1; p <= stRoute.lNbPoints; ++p) {
            SCOPED_TRACE(p);
            const tdstRoutePoint& stPoint = stRoute.p_stPoints[p % stRoute.lNbPoints];
            PutCarOn(stPoint);
            ASSERT_GE(g_a_stCars.a_stCar[0].lSector, 0) << "trajectory point in no sector";
            ASSERT_EQ(fn_vUpdateCameras(), 1);
            fn_vLoadWorkingCamera(&g_a_stCameras[0]);
            const tdstCameraFrame& stFrame = g_stCurrentCamera.stFrame;
            // The car in the eye's frame: ahead, within about 15 degrees of
            // the view's middle.
            const double d[3] = {fn_dF(stPoint.stPosition.x - stFrame.stPosition.x),
                                 fn_dF(stPoint.stPosition.y - stFrame.stPosition.y),
                                 fn_dF(stPoint.stPosition.z - stFrame.stPosition.z)};
            const double dAhead = fn_dDot(stFrame.stOrientation.a_stRow[2], d);
            ASSERT_GT(dAhead, 0.5);
            EXPECT_LT(std::abs(fn_dDot(stFrame.stOrientation.a_stRow[0], d) / dAhead), 0.27);
            EXPECT_LT(std::abs(fn_dDot(stFrame.stOrientation.a_stRow[1], d) / dAhead), 0.27);
            // Above the road the car stands on.
            EXPECT_GT(stFrame.stPosition.z, stPoint.stPosition.z + FIX_ONE / 2);
            if (p % lPictureEvery) continue;
            // The car is not drawn: the road it stands on shows below the
            // middle of the picture, seen from above.
            const tdstPicture stPicture = Draw();
            ++lPictures;
            const int32_t x = k_lSceneWidth / 2, y = k_lSceneHeight / 2;
            const tdstRgb stBelow = stPicture.Mean(x - 16, y + 20, x + 16, y + 44);
            EXPECT_TRUE(fn_bRoadLike(stBelow)) << stBelow.r << " " << stBelow.g << " " << stBelow.b;
        }
        EXPECT_GE(lPictures, 4);
    }
}

TEST_F(CameraPictureTest, FlybyEyeRunsAlongTheMainTrajectoryPoints)
{
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        LoadTrackAndTrajectory(stTrack.szName);
        const tdstRoute& stRoute = g_a_stRoutes[0];
        PutCarOn(stRoute.p_stPoints[0]);
        StartCamera(1, 2);
        // From the race start's first point, and across the wrap at the
        // trajectory's end.
        for (const int32_t lStart : {0, stRoute.lNbPoints - 3}) {
            g_stFlyby.lPoint = lStart;
            for (int32_t f = 0; f < 6; ++f) {
                fn_vUpdateCameras();
                const int32_t lPoint = (lStart + f) % stRoute.lNbPoints;
                EXPECT_EQ(g_a_stCameras[0].stFrame.stPosition, stRoute.p_stPoints[lPoint].stPosition)
                    << "frame " << f << " from " << lStart;
            }
        }
        // Drawn from a trajectory point the eye sees the track round it.
        fn_vLoadWorkingCamera(&g_a_stCameras[0]);
        const tdstPicture stPicture = Draw();
        const tdstRgb stMean = stPicture.Mean(0, 0, k_lSceneWidth, k_lSceneHeight);
        EXPECT_GT(stMean.Luma(), 10.0);
    }
}

} // namespace
