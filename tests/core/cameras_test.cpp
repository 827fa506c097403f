// tests/core/cameras_test.cpp — the race's cameras: the mode setter and the
// mode table, the viewports' requests and their processing, the height
// limits of the track events, the car-relative behaviours and the
// trackside cameras.
#include "cameras.h"
#include "fixed_one.h"
#include "car.h"
#include "car3d.h"
#include "drivers.h"
#include "events.h"

#include "blockfile.h"
#include "datafile_writer.h"
#include "datapath.h"
#include "tempdir.h"

#include "eventactions.h"
#include "fixmath.h"
#include "routes.h"
#include "sector.h"
#include "records.h"
#include "raceinit.h"
#include "racecore.h"
#include "options.h"
#include "cheats.h"
#include "timing.h"
#include "viewport.h"
#include "world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Cars at the origin with unit axes, in no sector.
void fn_vClearCameraCars()
{
    // The records are cleared first; the loop then writes the two values a cleared record lacks,
    // the unit axes and the sector number -1. A sector of 0 would name a real one.
    fn_vClearCarRecords();
    for (tdstCar& st : g_a_stCars.a_stCar) {
        st.stOrientation = k_stIdentityMatrix;
        st.lSector = -1;
    }
}

// Times are 16.16 seconds: 65536 / 60 = 1092.27, cut to 1092.
constexpr int32_t k_lFrame60 = 1092;   // 1/60 s

// Turns a 16.16 value into a double, for checks that need a tolerance.
double fn_dF(int32_t l) { return l / 65536.0; }

// The camera code keeps its state in globals, so this fixture brings them to a known start before
// each test and drops pointers to test data afterwards. The helpers write camera records and
// trackside sets directly, without going through the mode setter or the requests.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fn_vInitWorld();
        fn_vBuildFixedTables();
        fn_vResetNetParticipants();
        fn_vClearCameraCars();
        fn_vClearRoutes();
        fn_vInitCarCameraPresets();
        for (tdstChaseCameraState& st : g_a_stChaseCamera) st = tdstChaseCameraState{};
        for (tdstInCarSmoothing& st : g_a_stInCarSmoothing) st = tdstInCarSmoothing{};
        g_stFlyby = tdstFlybyState{};
        // Freeing first makes the two new viewports numbers 0 and 1 whatever an earlier test left;
        // the calls below then work on viewport 0.
        fn_vFreeAllViewports();
        fn_lAllocViewport();
        fn_lAllocViewport();
        fn_p_stSelectViewport(0);
        g_lFrameDelta = k_lFrame60;
        fn_vSetDefaultCameraModes();
        // Both viewports start in the car set. The value -1 means nothing saved and nothing
        // requested.
        for (tdstViewportCameraControl& st : g_stCameraControl.a_stViewport) {
            st.lCurrentSet = k_lCameraSetCar;
            st.lSavedClass = st.lSavedType = -1;
            st.lRequestedSet = st.lRequestedClass = st.lRequestedType = -1;
        }
        fn_vResetRacerTable();
        Table_Joueurs.ucTotal = 1;
    }
    void TearDown() override
    {
        // A test may have pointed this at a sector on its own stack, which is gone by now.
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        fn_vClearRoutes();
        fn_vCloseWorld();
        fn_vResetRacerTable();
        fn_vClearCarRecords();
    }

    // A camera record following car 0 in a mode.
    static void Follow(int32_t lCamera, int32_t lClass, int32_t lType, int32_t lDistance = 268691,
                       int32_t lHeight = 52436)
    {
        // Writes the record only. The working camera g_stCurrentCamera and the record's saved
        // distance and height stay as they are, so a test that needs the working camera loads it
        // afterwards. The default distance is about 4.1 and the default height about 0.8.
        tdstCamera& st = g_a_stCameras[lCamera];
        st.lFollowedCar = 0;
        st.lClass = lClass;
        st.lType = lType;
        st.lDistance = lDistance;
        st.lHeight = lHeight;
        st.stFrame.stOrientation = k_stIdentityMatrix;
    }

    // Adds a trackside camera record looking along +x and a set entry for it.
    static int32_t AddTVCamera(int32_t lSet, tdstVector3D stPosition, int16_t wClass, int16_t wType,
                               int16_t wForward = 1, int16_t wBackward = 1, int32_t lReference = 10 * k_lOne,
                               int32_t lFov = 100000)
    {
        // The axes form a level camera: view along +x, up along +z and right along -y, which is
        // view x up.
        tdstTVCamera st{};
        st.stPosition = stPosition;
        st.stRight = {0, -k_lOne, 0};
        st.stUp = {0, 0, k_lOne};
        st.stView = {k_lOne, 0, 0};
        st.lReferenceDistance = lReference;
        st.lFieldOfView = lFov;
        // Growing this vector can move its records, so cameras are added before a call that stores
        // pointers to them.
        g_a_stTVCameras.push_back(st);
        tdstTVCameraSet& stSet = g_a_stTVCameraSets[lSet];
        const int16_t j = stSet.wCount++;
        // The set refers to the record by its index in the global list, while the returned j is
        // the entry's place within the set. The two differ as soon as more than one set is filled.
        stSet.a_wCamera[j] = int16_t(g_a_stTVCameras.size() - 1);
        stSet.a_wClass[j] = wClass;
        stSet.a_wType[j] = wType;
        stSet.a_wForward[j] = wForward;
        stSet.a_wBackward[j] = wBackward;
        return j;
    }

    // Gives a reference into the global table, so writing through it changes the car the camera
    // code sees.
    static tdstCar& Car(int32_t lCar = 0) { return g_a_stCars.a_stCar[lCar]; }
};

// ---- Mode setter and mode table ----

TEST_F(CameraTest, ModeSetterPresetsByTypeAndViewportFieldOfView)
{
    // Distances and heights are 16.16: type 4 sits about 4.8 back and 0.8 up, type 5 about 9.0 and
    // 1.2, type 7 about 3.5 and 0.5.
    struct Row {
        int32_t lType, lDistance, lHeight;
    } const a_stRows[] = {
        {0, 268691, 52436}, {4, 314574, 52430}, {5, 589800, 78654},
        {7, 229373, 32771}, {8, 268691, 52436}, {15, 268691, 52436},
    };
    for (const Row& r : a_stRows) {
        SCOPED_TRACE(r.lType);
        // The 77 and the field of view of 1 are markers that no preset gives, so finding 0 and
        // 110000 afterwards proves that the setter wrote them.
        g_stCurrentCamera = tdstCurrentCamera{};
        g_stCurrentCamera.lThird = 77;
        fn_vSetViewportFov(1);
        fn_vSetCameraMode(0, r.lType, 0);
        EXPECT_EQ(g_stCurrentCamera.lClass, 0);
        EXPECT_EQ(g_stCurrentCamera.lType, r.lType);
        EXPECT_EQ(g_stCurrentCamera.lDistance, r.lDistance);
        EXPECT_EQ(g_stCurrentCamera.lHeight, r.lHeight);
        EXPECT_EQ(g_stCurrentCamera.lThird, 0);
        EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 110000);
        EXPECT_EQ(fn_lGetViewportFov(), 110000);
    }
    // Type 2 keeps distance and height.
    g_stCurrentCamera.lDistance = 5;
    // 5 and 6 match no preset either, so they survive only if type 2 leaves both fields alone,
    // while the field of view is still set.
    g_stCurrentCamera.lHeight = 6;
    fn_vSetCameraMode(0, 2, 0);
    EXPECT_EQ(g_stCurrentCamera.lDistance, 5);
    EXPECT_EQ(g_stCurrentCamera.lHeight, 6);
    EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 110000);
    // Classes 1, 2 and above change class and type only.
    for (int32_t lClass : {1, 2, 5}) {
        // Markers again: 9, 123 and 1 have to come through unchanged, including the viewport's own
        // field of view.
        g_stCurrentCamera.lDistance = 9;
        g_stCurrentCamera.lFieldOfView = 123;
        fn_vSetViewportFov(1);
        fn_vSetCameraMode(lClass, 4, 0);
        EXPECT_EQ(g_stCurrentCamera.lClass, lClass);
        EXPECT_EQ(g_stCurrentCamera.lType, 4);
        EXPECT_EQ(g_stCurrentCamera.lDistance, 9);
        EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 123);
        EXPECT_EQ(fn_lGetViewportFov(), 1);
    }
}

// A scripted type steps the table index on by one and then takes that record, wrapping at the end.
// Starting from -1, three records give 100, 200, 300 and again 100.
TEST_F(CameraTest, ScriptedTypesCycleTheModeTableAndARecordMayChangeClass)
{
    g_a_stCameraModes = {{100, 10, 0, 0, 1, 1000, 0}, {200, 20, 0, 0, 1, 2000, 1}, {300, 30, 0, 1, 0, 3000, 0}};
    g_lCameraModeIndex = -1;
    const int32_t a_lExpected[] = {100, 200, 300, 100};
    for (int32_t lDistance : a_lExpected) {
        // Cleared on each pass, so the 1 found below comes from this call and not from the one
        // before.
        g_bCameraModeChanged = 0;
        fn_vSetCameraMode(0, 1, 0);
        EXPECT_EQ(g_stCurrentCamera.lDistance, lDistance);
        EXPECT_EQ(g_bCameraModeChanged, 1);
    }
    EXPECT_EQ(g_stCurrentCamera.lSpeedZoom, 0);
    // The third record puts the camera into class 1.
    g_lCameraModeIndex = 1;
    // The index steps from 1 to 2, whose record has class 1 and type 0. These replace the class 0
    // and type 6 asked for, so a caller cannot count on getting the mode it named.
    fn_vSetCameraMode(0, 6, 0);
    EXPECT_EQ(g_stCurrentCamera.lClass, 1);
    EXPECT_EQ(g_stCurrentCamera.lType, 0);
    EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 3000);
    // An index left out of range, or an empty table, starts again safely.
    g_lCameraModeIndex = 99;
    fn_vSetCameraMode(0, 3, 0);
    EXPECT_EQ(g_lCameraModeIndex, 0);
    // With no record to step to, the setter puts one into the table itself, which is why the size
    // is 1 afterwards.
    g_a_stCameraModes.clear();
    fn_vSetCameraMode(0, 3, 0);
    EXPECT_EQ(g_stCurrentCamera.lType, 3);
    EXPECT_EQ(g_a_stCameraModes.size(), 1u);
}

// ---- Requests ----

TEST_F(CameraTest, TracksideRequestsRefusedAndTaken)
{
    // No trackside camera on the track at all.
    EXPECT_EQ(fn_lRequestViewportCamera(0, 1, 0), -1);
    // Only set 1 gets a camera, so set 2 stays empty for the refusals here and further down.
    AddTVCamera(1, {0, 0, 0}, 1, 0);
    // A set without cameras.
    EXPECT_EQ(fn_lRequestViewportCamera(0, 2, 0), -1);
    // While the first viewport shows set 0 nothing trackside is taken.
    g_stCameraControl.a_stViewport[0].lCurrentSet = 0;
    // The mode index shows whether a request was taken. A refusal leaves it at 2, while the
    // accepted request below puts it back one step to 1, the opposite of the mode setter's step
    // forward.
    g_lCameraModeIndex = 2;
    EXPECT_EQ(fn_lRequestViewportCamera(0, 1, 0), -1);
    EXPECT_EQ(g_lCameraModeIndex, 2);
    g_stCameraControl.a_stViewport[0].lCurrentSet = k_lCameraSetCar;
    EXPECT_EQ(fn_lRequestViewportCamera(1, 1, 0), 1);
    EXPECT_EQ(g_lCameraModeIndex, 1);
    EXPECT_EQ(g_stCameraControl.a_stViewport[1].bRequestPending, 1);
    // Taking a request only notes it in the viewport's control data. The camera itself changes at
    // the next fn_vUpdateCameras.
    EXPECT_EQ(g_stCameraControl.a_stViewport[1].lRequestedSet, 1);
    // A request for a set alone names no mode, so the requested class keeps its -1.
    EXPECT_EQ(g_stCameraControl.a_stViewport[1].lRequestedClass, -1);
    // Sets and viewports the game does not have.
    EXPECT_EQ(fn_lRequestViewportCamera(0, 4, 0), -1);
    EXPECT_EQ(fn_lRequestViewportCamera(2, 3, 0), -1);
    EXPECT_EQ(fn_lRequestViewportCameraMode(0, -1, 0, 1, 0), -1);
    // Class 0 is taken without checks, class 1 only with the set's checks.
    EXPECT_EQ(fn_lRequestViewportCameraMode(0, 3, 0, 6, 0), 3);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedType, 6);
    // Set 2 has no camera, so class 1 is refused there, while the same request for set 1 goes
    // through. The answer is the set number when taken and -1 when refused.
    EXPECT_EQ(fn_lRequestViewportCameraMode(0, 2, 1, 1, 0), -1);
    EXPECT_EQ(fn_lRequestViewportCameraMode(0, 1, 1, 1, 0), 1);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedClass, 1);
}

TEST_F(CameraTest, TracksideSetAndBackReturnsToTheSavedMode)
{
    // The field of view of 150000 differs from the car preset's 110000, so each switch below can
    // be seen in it.
    AddTVCamera(1, {10 * k_lOne, 0, 5 * k_lOne}, 1, 0, 1, 1, 10 * k_lOne, 150000);
    Follow(0, 0, 0);
    // This first update notes the running class and type as the saved mode. Without it there would
    // be nothing but -1 to come back to.
    fn_vUpdateCameras();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lSavedClass, 0);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lSavedType, 0);

    ASSERT_EQ(fn_lRequestViewportCamera(0, 1, 0), 1);
    fn_vUpdateCameras();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lCurrentSet, 1);
    EXPECT_EQ(g_a_stCameras[0].lClass, 1);
    EXPECT_EQ(g_a_stCameras[0].lType, 0);
    // The switch is a cut: after a single update the camera stands exactly at the trackside
    // record's position.
    EXPECT_EQ(g_a_stCameras[0].stFrame.stPosition, (tdstVector3D{10 * k_lOne, 0, 5 * k_lOne}));
    EXPECT_EQ(g_a_stCameras[0].lFieldOfView, 150000);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][1], 0);

    // Asking for set 3 names no mode, so the saved class 0 and type 0 are used. They go through
    // the preset again, which is what brings the field of view back to 110000.
    ASSERT_EQ(fn_lRequestViewportCamera(0, 3, 0), 3);
    fn_vUpdateCameras();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lCurrentSet, 3);
    EXPECT_EQ(g_a_stCameras[0].lClass, 0);
    EXPECT_EQ(g_a_stCameras[0].lType, 0);
    EXPECT_EQ(g_a_stCameras[0].lFieldOfView, 110000);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].bRequestPending, 0);
}

TEST_F(CameraTest, ASetWithoutTracksideCameraFreezesTheView)
{
    // Set 2 holds only a car-relative entry: the nearest search finds none.
    AddTVCamera(2, {0, 0, 0}, 0, 1);
    Follow(0, 0, 7);
    // Tiny raw values, used only to recognise the frame again after the updates.
    g_a_stCameras[0].stFrame.stPosition = {3, 4, 5};
    fn_vUpdateCameras();
    EXPECT_EQ(fn_lFindNearestTVCamera(2, 0), -1);
    ASSERT_EQ(fn_lRequestViewportCamera(0, 2, 0), 2);
    fn_vUpdateCameras();
    // Class and type -1 match no behaviour, so the frame is no longer written: even with the car
    // 50.0 away the eye stays at {3, 4, 5}.
    EXPECT_EQ(g_a_stCameras[0].lClass, -1);
    EXPECT_EQ(g_a_stCameras[0].lType, -1);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][2], k_ucNoTVCamera);
    EXPECT_EQ(g_a_a_p_stTVCamera[0][2], nullptr);
    Car().stPosition = {50 * k_lOne, 0, 0};
    fn_vUpdateCameras();
    EXPECT_EQ(g_a_stCameras[0].stFrame.stPosition, (tdstVector3D{3, 4, 5}));
}

// ---- Height limits and the camera events ----

TEST_F(CameraTest, StoringUnderAHeightLimitCapsTheHeight)
{
    Follow(0, 0, 1);
    fn_vLoadWorkingCamera(&g_a_stCameras[0]);
    g_stCurrentCamera.lHeight = 5 * k_lOne;
    g_stCurrentCamera.lDistance = 4 * k_lOne;
    // k_ulStoreMode copies the mode fields, distance and height among them, from the working
    // camera into the record. With no limit in force it also refreshes the saved pair.
    fn_vStoreWorkingCamera(&g_a_stCameras[0], k_ulStoreMode);
    EXPECT_EQ(g_a_stCameras[0].lHeight, 5 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lSavedHeight, 5 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lSavedDistance, 4 * k_lOne);
    g_a_stCarTrackState[0].lCameraHeightLimit = k_lOne;
    g_stCurrentCamera.lHeight = 7 * k_lOne;
    g_stCurrentCamera.lDistance = 6 * k_lOne;
    // Under a limit of 1.0 the height of 7.0 is stored as 1.0 and the distance of 6.0 as it is.
    // The saved pair keeps 5.0 and 4.0 from the unlimited store, so the values to come back to are
    // not overwritten by capped ones.
    fn_vStoreWorkingCamera(&g_a_stCameras[0], k_ulStoreMode);
    EXPECT_EQ(g_a_stCameras[0].lHeight, k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lDistance, 6 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lSavedHeight, 5 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lSavedDistance, 4 * k_lOne);
}

TEST_F(CameraTest, HeightLimitEventsThroughTheActionTable)
{
    fn_vRegisterEventActions();
    // Looks a handler up by its event name, as the actions are registered by name. The last return
    // builds a null of the handler type, because both returns of a lambda without a declared
    // result must have the same type.
    auto fn_pfnHandler = [](const char* szName) {
        for (int32_t i = 0; i < g_lNbEventActions; ++i)
            if (std::string(g_a_stEventActions[i].szName) == szName) return g_a_stEventActions[i].pfnHandler;
        return tdfn_p_stEventHandler(nullptr);
    };
    const tdfn_p_stEventHandler pfnLimit = fn_pfnHandler("Camera Plafond");
    const tdfn_p_stEventHandler pfnFree = fn_pfnHandler("Camera Libre");
    ASSERT_EQ(pfnLimit, &fn_lEventCameraHeightLimit);
    ASSERT_EQ(pfnFree, &fn_lEventCameraHeightLimitEnd);
    ASSERT_EQ(fn_pfnHandler("Camera Vue"), &fn_lEventTVCamera);

    Follow(0, 0, 1, 4 * k_lOne, 3 * k_lOne);
    g_a_stCars.a_stCar[0].lCarIndex = 0;
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[0];
    tdstEventNode stNext{};
    // The third member is the following node, which the handlers return so that the event chain
    // goes on.
    tdstEventNode stNode{nullptr, nullptr, &stNext};
    // The parameter is in whole units and is turned into 16.16, so 2 becomes a limit of 2 * 65536.
    int32_t n = 2;
    EXPECT_EQ(pfnLimit(&n, &stContext, &stNode), &stNext);
    EXPECT_EQ(g_a_stCarTrackState[0].lCameraHeightLimit, 2 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lHeight, 2 * k_lOne);
    // The behaviour may change the distance meanwhile; the end restores both.
    g_a_stCameras[0].lDistance = 9 * k_lOne;
    // Ending the limit needs no parameter, hence the null. It puts back the height 3.0 and the
    // distance 4.0 that the limit event saved, and not the 9.0 written in between.
    EXPECT_EQ(pfnFree(nullptr, &stContext, &stNode), &stNext);
    EXPECT_EQ(g_a_stCarTrackState[0].lCameraHeightLimit, k_lNoCameraHeightLimit);
    EXPECT_EQ(g_a_stCameras[0].lHeight, 3 * k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lDistance, 4 * k_lOne);

    // A limit too large for 16.16 is held at the largest one that fits.
    for (int32_t lHuge : {100000, -100000}) {
        // 32767 * 65536 still fits into 32 bits, but 32768 * 65536 is 2^31 and does not, so both
        // signs stop at 32767.
        n = lHuge;
        pfnLimit(&n, &stContext, &stNode);
        EXPECT_EQ(g_a_stCarTrackState[0].lCameraHeightLimit, (lHuge > 0 ? 32767 : -32767) * k_lOne);
    }
    // A car no camera of this machine follows keeps its cameras as they are.
    g_a_stCars.a_stCar[3].lCarIndex = 3;
    // The limit belongs to the car and is noted even when no camera follows it. Camera 0 follows
    // car 0, so its height of 3.0 stays although the limit is 1.0.
    stContext.p_vOwner = &g_a_stCars.a_stCar[3];
    n = 1;
    g_a_stCameras[0].lHeight = 3 * k_lOne;
    pfnLimit(&n, &stContext, &stNode);
    EXPECT_EQ(g_a_stCarTrackState[3].lCameraHeightLimit, k_lOne);
    EXPECT_EQ(g_a_stCameras[0].lHeight, 3 * k_lOne);
}

TEST_F(CameraTest, CameraVueSwitchesSetZeroByRecordIdAndIgnoresUnknownIds)
{
    AddTVCamera(0, {0, 0, 0}, 1, 0);
    AddTVCamera(0, {9 * k_lOne, 0, 0}, 1, 1);
    // Called after the cameras are added, since it gives the racers their entry and record pointer
    // from the sets as they are now.
    fn_vResetCameraRequests();
    Follow(0, 1, 0);
    g_stCameraControl.a_stViewport[0].lCurrentSet = 0;
    g_stCameraControl.a_stViewport[0].bRequestPending = 0;
    g_a_stCars.a_stCar[0].lCarIndex = 0;
    tdstEventContext stContext{};
    stContext.p_vOwner = &g_a_stCars.a_stCar[0];
    // No record has the id 7, so the first call has to leave entry 0 and type 0 in place.
    int32_t a_lParameters[2] = {7, 0};
    fn_lEventTVCamera(a_lParameters, &stContext, nullptr);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 0);
    EXPECT_EQ(g_a_stCameras[0].lType, 0);
    a_lParameters[0] = 1;
    // Record 1 exists in set 0, so the racer's entry and pointer move to it. Viewport 0 shows set
    // 0, so its camera takes over the entry's class and type in the same call.
    fn_lEventTVCamera(a_lParameters, &stContext, nullptr);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 1);
    EXPECT_EQ(g_a_a_p_stTVCamera[0][0], &g_a_stTVCameras[1]);
    EXPECT_EQ(g_a_stCameras[0].lClass, 1);
    EXPECT_EQ(g_a_stCameras[0].lType, 1);
}

// ---- Behaviours that ride with a car ----

TEST_F(CameraTest, RigidFollowWithANegativeDistanceLooksBackAtTheCar)
{
    Car().stPosition = {10 * k_lOne, 0, 0};
    // The eye goes to the car minus twice the distance along forward and plus twice the height
    // along up: x = 10 + 4 = 14 and z = 2 * 0.5 = 1.0. The negative distance puts it ahead of the
    // car, so the view turns back to -x.
    g_stCurrentCamera.lDistance = -2 * k_lOne;
    g_stCurrentCamera.lHeight = k_lOne / 2;
    tdstCameraFrame stFrame{};
    // Row 0 is the car's forward axis, row 1 its side and row 2 its up axis. In a camera frame row
    // 2 is the view direction instead.
    const tdstMatrix3D& M = Car().stOrientation;
    for (int i = 0; i < 200; ++i)
        fn_vCameraFollowRigid(&stFrame, Car().stPosition, M.a_stRow[0], M.a_stRow[1], M.a_stRow[2], 16384);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.x), 14.0, 0.01);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.z), 1.0, 0.01);
    EXPECT_EQ(stFrame.stOrientation.a_stRow[2], (tdstVector3D{-k_lOne, 0, 0}));
    // A distance of 0 has no direction: the previous one stays.
    g_stCurrentCamera.lDistance = 0;
    fn_vCameraFollowRigid(&stFrame, Car().stPosition, M.a_stRow[0], M.a_stRow[1], M.a_stRow[2], 16384);
    EXPECT_EQ(stFrame.stOrientation.a_stRow[2], (tdstVector3D{-k_lOne, 0, 0}));
}

// Smoothing in fixed point could creep or flicker by a few units for ever. The test waits for the
// first frame equal to the one before and then demands a hundred more without a single bit
// changing.
TEST_F(CameraTest, ChaseBehindACarAtRestSettlesThenStaysBitIdentical)
{
    for (int32_t lType : {1, 4, 5}) {
        SCOPED_TRACE(lType);
        g_a_stChaseCamera[0] = tdstChaseCameraState{};
        // Type 1 is scripted and takes its values from this table, so the table gets one record
        // with an ordinary distance, height and field of view.
        g_a_stCameraModes = {{268691, 52436, 0, 0, 1, 110000, 0}};
        Follow(0, 0, lType);
        Car().stPosition = {k_lOne, 2 * k_lOne, 0};
        g_stCurrentCamera = tdstCurrentCamera{};
        g_stCurrentCamera.lType = lType;
        // The order matters: the setter fills in distance and height, the placement uses them to
        // position the eye, and the store then writes mode and frame into the record that the
        // updates work on.
        fn_vSetCameraMode(0, lType, 0);
        fn_vPlaceCameraOnCar(&Car());
        fn_vStoreWorkingCamera(&g_a_stCameras[0], k_ulStoreMode | k_ulStoreFrame);
        tdstCameraFrame stPrevious = g_a_stCameras[0].stFrame;
        int iSteady = -1;
        // Stops at the first frame that repeats its predecessor; 2000 frames bound the wait, and
        // iSteady stays -1 if that never happens.
        for (int i = 0; i < 2000 && iSteady < 0; ++i) {
            fn_vUpdateCameras();
            if (g_a_stCameras[0].stFrame.stPosition == stPrevious.stPosition &&
                g_a_stCameras[0].stFrame.stOrientation == stPrevious.stOrientation)
                iSteady = i;
            stPrevious = g_a_stCameras[0].stFrame;
        }
        ASSERT_GE(iSteady, 0);
        for (int i = 0; i < 100; ++i) {
            fn_vUpdateCameras();
            ASSERT_EQ(g_a_stCameras[0].stFrame.stPosition, stPrevious.stPosition);
            ASSERT_EQ(g_a_stCameras[0].stFrame.stOrientation, stPrevious.stOrientation);
        }
        // Behind the car and above it, looking forward.
        EXPECT_LT(stPrevious.stPosition.x, Car().stPosition.x);
        EXPECT_GT(stPrevious.stPosition.z, 0);
        // 60000 is about 0.92 of a unit vector, so the view points mainly forward and only
        // slightly down.
        EXPECT_GT(stPrevious.stOrientation.a_stRow[2].x, 60000);
    }
}

TEST_F(CameraTest, SpeedZoomDriftsOutAboveTwentyFiveAndBackNearRest)
{
    Follow(0, 0, 1);
    fn_vLoadWorkingCamera(&g_a_stCameras[0]);
    g_stCurrentCamera.lSpeedZoom = 1;
    tdstCameraFrame stFrame = g_stCurrentCamera.stFrame;
    stFrame.stPosition = {-8 * k_lOne, 0, 2 * k_lOne};
    Car().stVelocity = {30 * k_lOne, 0, 0};
    int32_t& e = g_a_stChaseCamera[0].lExtraDistance;
    // The extra distance changes by 32000 * 1092 / 65536, about 533, each frame. Reaching 2.0,
    // which is 131072, takes about 246 frames, so the 400 below are enough.
    const int32_t lStep = fn_lFixMul(32000, k_lFrame60);
    for (int i = 0; i < 400; ++i) {
        // Half a unit a frame matches the velocity of 30.0 at 60 frames a second.
        Car().stPosition.x += k_lOne / 2;
        fn_vCameraChase(&stFrame, &Car());
        // The last step may carry the value past 2.0, but by less than one step.
        ASSERT_LT(e, 2 * k_lOne + lStep);
    }
    EXPECT_GE(e, 2 * k_lOne);
    // Below 25.0 but moving: it stays out.
    Car().stVelocity = {20 * k_lOne, 0, 0};
    // 20.0 lies between rest and the 25.0 threshold. In that band the extra distance is kept, so
    // the camera does not pump in and out when the speed hovers around the threshold.
    fn_vCameraChase(&stFrame, &Car());
    EXPECT_GE(e, 2 * k_lOne);
    Car().stVelocity = {0, 0, 0};
    for (int i = 0; i < 400; ++i) fn_vCameraChase(&stFrame, &Car());
    // Exactly 0, not merely near it: the way back must not run below zero.
    EXPECT_EQ(e, 0);
    // Without the flag there is no extra distance at any speed.
    Car().stVelocity = {30 * k_lOne, 0, 0};
    // Turning the zoom off while the car is fast shows that the flag is checked and not only the
    // speed.
    g_stCurrentCamera.lSpeedZoom = 0;
    fn_vCameraChase(&stFrame, &Car());
    EXPECT_EQ(e, 0);
}

// On a mode change an eye nearer the look point than the car's model is long
// (twice the body box's first half size) is moved out to that distance.
TEST_F(CameraTest, ChaseAfterAModeChangeMovesTheEyeOutOfTheCarsBodyBox)
{
    std::vector<uint8_t> a_ucData(k_lCarDataBlockSize);
    const int32_t lHalfX = 2 * k_lOne;
    // The body box is read from the car's raw data block, so the half size is copied in as bytes
    // at its offset and the rest of the block stays zero.
    std::memcpy(&a_ucData[k_lCarBodyBoxOffset], &lHalfX, 4);
    tdst3DCar st3DCar{};
    st3DCar.p_ucData = a_ucData.data();
    for (const bool bModel : {true, false}) {
        SCOPED_TRACE(bModel);
        Car().p_st3DCar = bModel ? &st3DCar : nullptr;
        Follow(0, 0, 1);
        fn_vLoadWorkingCamera(&g_a_stCameras[0]);
        g_a_stChaseCamera[0] = tdstChaseCameraState{};
        // This flag asks for the correction. It is cleared once the correction has been made, and
        // stays 1 without a model, because there is then no length to move out by.
        g_bCameraModeChanged = 1;
        // The look point is 1.0 ahead of the car; the eye starts at the car.
        tdstCameraFrame stFrame{};
        stFrame.stOrientation = k_stIdentityMatrix;
        // With the model the least distance is 2 * 2.0 = 4.0, measured from the look point at x =
        // 1.0, which puts the eye at 1.0 - 4.0 = -3.0.
        fn_vCameraChase(&stFrame, &Car());
        // Without a model only this frame's small step back.
        EXPECT_NEAR(fn_dF(stFrame.stPosition.x), bModel ? -3.0 : -0.2, 0.15);
        EXPECT_EQ(g_bCameraModeChanged, bModel ? 0 : 1);
    }
    // The model lives on this test's stack, so the global car must not keep pointing at it.
    Car().p_st3DCar = nullptr;
}

// The band holds the eye's offset from the look point across the chase's up
// axis; the height part (2h to 4h) comes on top of it.
TEST_F(CameraTest, ChaseEyeNeverEndsFartherThanTwiceDistancePlusExtra)
{
    // A fixed seed repeats the same sequence on each run with the same library, so the car and
    // frame printed with a failure lead back to the same case.
    std::mt19937 stRandom(27);
    std::uniform_int_distribution<int32_t> stCoordinate(-200 * k_lOne, 200 * k_lOne);
    std::uniform_int_distribution<int32_t> stAngle(-205887, 205887);   // +-pi
    // Up to about 0.3 radians, some 17 degrees, up or down.
    std::uniform_int_distribution<int32_t> stPitch(-20000, 20000);
    // Frame times from about 1.5 ms to a quarter of a second, so very long frames are covered as
    // well.
    std::uniform_int_distribution<int32_t> stDelta(100, 16384);
    std::uniform_int_distribution<int32_t> stSpeed(-40 * k_lOne, 40 * k_lOne);
    for (int iCar = 0; iCar < 40; ++iCar) {
        g_a_stChaseCamera[0] = tdstChaseCameraState{};
        Follow(0, 0, 1, std::uniform_int_distribution<int32_t>(k_lOne, 8 * k_lOne)(stRandom),
               std::uniform_int_distribution<int32_t>(k_lOne / 4, 2 * k_lOne)(stRandom));
        fn_vLoadWorkingCamera(&g_a_stCameras[0]);
        // Every second car has the speed zoom on, so the limit is checked with and without extra
        // distance.
        g_stCurrentCamera.lSpeedZoom = iCar & 1;
        tdstCameraFrame stFrame{};
        stFrame.stOrientation = k_stIdentityMatrix;
        stFrame.stPosition = {stCoordinate(stRandom), stCoordinate(stRandom), stCoordinate(stRandom) / 10};
        Car().stPosition = {stCoordinate(stRandom), stCoordinate(stRandom), stCoordinate(stRandom) / 10};
        Car().stHeadOffset = {0, 0, k_lOne / 2};
        for (int iFrame = 0; iFrame < 60; ++iFrame) {
            g_lFrameDelta = stDelta(stRandom);
            tdstMatrix3D M = k_stIdentityMatrix;
            fn_vRotateMatrixRowsXY(M, stAngle(stRandom));
            fn_vRotateMatrixColumnsXZ(M, stPitch(stRandom));
            Car().stOrientation = M;
            // The transposed matrix takes the speed along the car's own forward axis into world
            // axes. The position below moves along x whatever the heading, so the car also slides
            // sideways.
            Car().stVelocity = fn_vMulTransposeMatrixVector(M, {stSpeed(stRandom), 0, 0}, Car().stVelocity);
            Car().stPosition.x += stSpeed(stRandom) / 30;
            fn_vCameraChase(&stFrame, &Car());
            const tdstVector3D& F = M.a_stRow[0];
            // The look point: the car's position plus its head offset plus one unit along forward.
            const tdstVector3D L = {Car().stPosition.x + Car().stHeadOffset.x + F.x,
                                    Car().stPosition.y + Car().stHeadOffset.y + F.y,
                                    Car().stPosition.z + Car().stHeadOffset.z + F.z};
            // Worked out after the call, since the call itself changes the extra distance.
            const double dLimit = 2.0 * fn_dF(g_stCurrentCamera.lDistance + g_a_stChaseCamera[0].lExtraDistance);
            // A forward axis that points uphill is flattened to the horizontal and one that points
            // downhill keeps its slope. The vector therefore has to be brought to unit length
            // again.
            double a_dFh[3] = {fn_dF(F.x), fn_dF(F.y), F.z >= 0 ? 0.0 : fn_dF(F.z)};
            const double dFh = std::sqrt(a_dFh[0] * a_dFh[0] + a_dFh[1] * a_dFh[1] + a_dFh[2] * a_dFh[2]);
            for (double& d : a_dFh) d /= dFh;
            // R = (0, 0, -1) x Fh, U = R x Fh.
            const double a_dR[3] = {a_dFh[1], -a_dFh[0], 0.0};
            double a_dU[3] = {a_dR[1] * a_dFh[2] - a_dR[2] * a_dFh[1], a_dR[2] * a_dFh[0] - a_dR[0] * a_dFh[2],
                              a_dR[0] * a_dFh[1] - a_dR[1] * a_dFh[0]};
            const double dU = std::sqrt(a_dU[0] * a_dU[0] + a_dU[1] * a_dU[1] + a_dU[2] * a_dU[2]);
            double a_dD[3] = {fn_dF(stFrame.stPosition.x) - fn_dF(L.x), fn_dF(stFrame.stPosition.y) - fn_dF(L.y),
                              fn_dF(stFrame.stPosition.z) - fn_dF(L.z)};
            double dUp = 0;
            // Measures the part of the offset that lies along the up axis. Taking it away below
            // leaves only the part across it, to which the limit applies.
            for (int i = 0; i < 3; ++i) dUp += a_dD[i] * a_dU[i] / dU;
            double dAcross = 0;
            for (int i = 0; i < 3; ++i) {
                const double d = a_dD[i] - dUp * a_dU[i] / dU;
                dAcross += d * d;
            }
            // The 0.01 allows for the rounding of the fixed-point routine against these doubles.
            ASSERT_LE(std::sqrt(dAcross), dLimit + 0.01) << "car " << iCar << " frame " << iFrame;
        }
    }
}

TEST_F(CameraTest, PushOutOfFacesAlongTheNormalAndAWallKeepsTheChaseEyesXY)
{
    // A wall x = -6.5 facing +x, 10.0 wide and high, and a ground quad.
    tdstVertex3D a_stV[8] = {
        {-6 * k_lOne - k_lOne / 2, -5 * k_lOne, -5 * k_lOne}, {-6 * k_lOne - k_lOne / 2, 5 * k_lOne, -5 * k_lOne},
        {-6 * k_lOne - k_lOne / 2, 5 * k_lOne, 5 * k_lOne},   {-6 * k_lOne - k_lOne / 2, -5 * k_lOne, 5 * k_lOne},
    };
    tdstQuadrilatere stWall{};
    stWall.stNormal = {k_lOne, 0, 0};
    stWall.a_uwVertex[0] = 0;
    stWall.a_uwVertex[1] = 1;
    stWall.a_uwVertex[2] = 2;
    stWall.a_uwVertex[3] = 3;
    tdstObject3D stObject{};
    stObject.wNbVertices = 4;
    stObject.p_stVertices = a_stV;
    stObject.wNbQuads = 1;
    stObject.p_stQuads = &stWall;

    // The eye is 0.5 in front of the wall at x = -6.5, closer than the radius of 1.0, so it is
    // pushed along the normal: x grows while y and z stay.
    tdstVector3D stEye = {-6 * k_lOne, 0, k_lOne};
    EXPECT_EQ(fn_lPushCameraOutOfFaces(stEye, k_lOne, &stObject, 0), 1);
    EXPECT_GT(stEye.x, -6 * k_lOne);
    EXPECT_EQ(stEye.y, 0);
    EXPECT_EQ(stEye.z, k_lOne);
    // At x = -2.0 the eye is 4.5 from the wall, out of reach of the radius, so neither the counter
    // nor the point changes.
    tdstVector3D stFar = {-2 * k_lOne, 0, k_lOne};
    EXPECT_EQ(fn_lPushCameraOutOfFaces(stFar, k_lOne, &stObject, 0), 0);
    EXPECT_EQ(stFar, (tdstVector3D{-2 * k_lOne, 0, k_lOne}));
    // The counter stops at three.
    EXPECT_EQ(fn_lPushCameraOutOfFaces(stEye = {-6 * k_lOne, 0, k_lOne}, k_lOne, &stObject, 2), 3);

    // The chase finds faces through the sector the car is in, so the object is put into sector 0
    // and the car into that sector.
    tdstSector stSector{};
    stSector.p_stObject = &stObject;
    g_a_stSectors = &stSector;
    g_lNbSectors = 1;
    Car().lSector = 0;
    Follow(0, 0, 1);
    fn_vLoadWorkingCamera(&g_a_stCameras[0]);
    const tdstVector3D stStart = {-6 * k_lOne, k_lOne / 4, k_lOne};
    tdstCameraFrame stFrame{};
    stFrame.stOrientation = k_stIdentityMatrix;
    stFrame.stPosition = stStart;
    fn_vCameraChase(&stFrame, &Car());
    // With the wall touched, the chase gives up its movement in the plane altogether: x and y are
    // exactly those at the start.
    EXPECT_EQ(stFrame.stPosition.x, stStart.x);
    EXPECT_EQ(stFrame.stPosition.y, stStart.y);
    // Without the wall the eye moves back.
    Car().lSector = -1;
    // The chase state is reset so that the second run differs from the first only in the missing
    // sector; the eye now moves back.
    g_a_stChaseCamera[0] = tdstChaseCameraState{};
    stFrame.stPosition = stStart;
    fn_vCameraChase(&stFrame, &Car());
    EXPECT_LT(stFrame.stPosition.x, stStart.x);
}

TEST_F(CameraTest, CarPresetTwoSitsAheadOfTheCarLookingForward)
{
    g_stCameraControl.a_stViewport[0].ucCarPreset = 2;
    Car().stPosition = {5 * k_lOne, 0, 0};
    tdstCameraFrame stFrame{};
    const tdstMatrix3D& M = Car().stOrientation;
    // Class 2 with type 0 takes the preset number from the viewport's control data, which is why
    // ucCarPreset is set first.
    fn_vRunCameraBehaviour(&Car(), M.a_stRow[0], M.a_stRow[1], M.a_stRow[2], Car().stPosition, 2, 0, &stFrame,
                           Car().stVelocity, 0);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.x), 5.0 + 1.89, 0.005);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.y), 0.0, 0.01);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.z), 0.18, 0.005);
    EXPECT_NEAR(fn_dF(stFrame.stOrientation.a_stRow[2].x), 0.98, 0.01);
    EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 106892);
    // The car turned a quarter to the left: ahead is now +y.
    Car().stOrientation = {{{0, k_lOne, 0}, {-k_lOne, 0, 0}, {0, 0, k_lOne}}};
    // The preset's offset is in the car's own axes: the 1.89 that lay along x before now lies
    // along +y, and the view turns with it.
    fn_vCameraCarPreset(2, &Car(), &stFrame);
    EXPECT_NEAR(fn_dF(stFrame.stPosition.y), 1.89, 0.005);
    EXPECT_NEAR(fn_dF(stFrame.stOrientation.a_stRow[2].y), 0.98, 0.01);
    // The table holds all fifteen.
    EXPECT_EQ(g_a_stCarCameraPresets[14].stOffset, (tdstVector3D{-547794, -561340, 201187}));
    EXPECT_EQ(g_a_stCarCameraPresets[0].lFieldOfView, 234656);
}

TEST_F(CameraTest, RearAndTopViewsFromTheWheelMidpoint)
{
    // Wheels 0 and 2 lie diagonally, and the midpoint of (2, 1, 0) and (0, -1, 0) is (1, 0, 0).
    // Both views start from there, 1.5 (98304) back along forward.
    Car().stDynamics.a_stWheel[0].stAnchorWorld = {2 * k_lOne, k_lOne, 0};
    Car().stDynamics.a_stWheel[2].stAnchorWorld = {0, -k_lOne, 0};
    const tdstVector3D F = {k_lOne, 0, 0}, S = {0, k_lOne, 0}, T = {0, 0, k_lOne};
    tdstCameraFrame stFrame{};
    fn_vCameraRearView(&stFrame, &Car(), F, S, T);
    EXPECT_EQ(stFrame.stPosition, (tdstVector3D{k_lOne - 98304, 0, 98304}));
    EXPECT_EQ(stFrame.stOrientation.a_stRow[2], (tdstVector3D{-k_lOne, 0, 0}));
    fn_vCameraTopView(&stFrame, &Car(), F, S, T);
    // The same point behind the midpoint, but 50.5 up. The picture's up axis is the car's forward
    // axis, so the car always drives towards the top of the view.
    EXPECT_EQ(stFrame.stPosition, (tdstVector3D{k_lOne - 98304, 0, 50 * k_lOne + k_lOne / 2}));
    EXPECT_EQ(stFrame.stOrientation.a_stRow[2], (tdstVector3D{0, 0, -k_lOne}));
    EXPECT_EQ(stFrame.stOrientation.a_stRow[1], F);
}

TEST_F(CameraTest, InCarEyeAtTheHeadWithItsFieldOfView)
{
    // Loads the in-car eye offsets and the field of view that this behaviour reads; the type is
    // set afterwards.
    fn_vInitCameras();
    Follow(0, 0, 3);
    Car().stHeadOffset = {0, 0, k_lOne};
    fn_vSetViewportFov(1);
    fn_vLoadWorkingCamera(&g_a_stCameras[0]);
    const tdstMatrix3D& M = Car().stOrientation;
    // The in-car view is smoothed, so thirty frames let it settle before the position is compared.
    for (int i = 0; i < 30; ++i)
        fn_vRunCameraBehaviour(&Car(), M.a_stRow[0], M.a_stRow[1], M.a_stRow[2], Car().stPosition, 0, 3,
                               &g_stCurrentCamera.stFrame, Car().stVelocity, 0);
    EXPECT_EQ(fn_lGetViewportFov(), 158611);
    EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 158611);
    // The forward offset of -56174 is -0.857 in 16.16, so the eye sits slightly behind the car's
    // origin. Its height includes the head offset of 1.0.
    EXPECT_NEAR(fn_dF(g_stCurrentCamera.stFrame.stPosition.x), -0.857, 0.01);
    EXPECT_NEAR(fn_dF(g_stCurrentCamera.stFrame.stPosition.y), 0.107, 0.01);
    EXPECT_NEAR(fn_dF(g_stCurrentCamera.stFrame.stPosition.z), 1.964, 0.01);
    EXPECT_NEAR(fn_dF(g_stCurrentCamera.stFrame.stOrientation.a_stRow[2].x), 1.0, 0.01);
}

// ---- Trackside cameras ----

TEST_F(CameraTest, ForwardCamerasSwitchInOrderAsTheCarDrivesPastAndWrap)
{
    for (int32_t x : {0, 20, 40}) AddTVCamera(0, {x * k_lOne, 0, 0}, 1, 0);
    fn_vResetCameraRequests();
    Follow(0, 1, 0);
    g_stCameraControl.a_stViewport[0].lCurrentSet = 0;
    std::vector<int32_t> a_lSeen;
    // Drives past the three cameras in steps of 2.0 and notes the entry only when it changes, so a
    // skipped camera or a jump back would show in the list.
    for (int32_t x = 0; x <= 48; x += 2) {
        Car().stPosition = {x * k_lOne, k_lOne, 0};
        fn_vUpdateTVCameras();
        if (a_lSeen.empty() || a_lSeen.back() != g_a_a_ucTVCameraEntry[0][0])
            a_lSeen.push_back(g_a_a_ucTVCameraEntry[0][0]);
    }
    EXPECT_EQ(a_lSeen, (std::vector<int32_t>{0, 1, 2}));
    // The viewport showing set 0 looks through the racer's camera.
    EXPECT_EQ(g_a_stCameras[0].lClass, 1);
    // A new lap comes back to the first camera.
    Car().stPosition = {k_lOne, 0, 0};
    // The answer tells the direction: 1 for a step forward, here from the last entry round to the
    // first, -1 for a step back and 0 when no step was made.
    EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), 1);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 0);
    // Driving the wrong way from the first camera: the nearest one.
    g_a_stJoueurs[0].lWrongWay = 1;
    // From entry 0 there is none before it, so the nearest camera is taken: at x = 39 that is
    // entry 2 at 40. This choice is not a step, hence the 0.
    Car().stPosition = {39 * k_lOne, 0, 0};
    EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), 0);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 2);
    // Still the wrong way, but now from entry 2, so the entry before it is taken and the answer is
    // -1.
    Car().stPosition = {19 * k_lOne, 0, 0};
    EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), -1);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 1);
}

TEST_F(CameraTest, ACameraWithoutTheForwardFlagIsNeverSteppedInto)
{
    AddTVCamera(0, {0, 0, 0}, 1, 0);
    // The middle camera has forward 0 and backward 1.
    AddTVCamera(0, {20 * k_lOne, 0, 0}, 1, 0, 0, 1);
    AddTVCamera(0, {40 * k_lOne, 0, 0}, 1, 0);
    fn_vResetCameraRequests();
    // At x = 30 the car is far past the middle camera and nearer to the one at 40 than to the
    // first, yet entry 0 stays. The switch does not jump over a camera that refuses forward steps.
    for (int32_t x = 0; x <= 30; x += 2) {
        Car().stPosition = {x * k_lOne, 0, 0};
        EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), 0);
        EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 0);
    }
    // Repeating stops when the camera does not change.
    EXPECT_EQ(fn_lStepTVCameraRepeat(-1, 0, 0, 0), 0);
    // A racer entry the set does not hold is no camera: nothing steps.
    g_a_a_ucTVCameraEntry[0][0] = 200;
    EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), 0);
    g_a_a_ucTVCameraEntry[0][0] = k_ucNoTVCamera;
    EXPECT_EQ(fn_lStepTVCamera(-1, 0, 0, 0), 0);
}

// Entry 0 is as near as the others but of class 0, so it does not count. Entries 1, 2 and 3 are
// all 5.0 from the car, and the first of them wins.
TEST_F(CameraTest, NearestCameraFirstOnTiesAndClassOneOnly)
{
    AddTVCamera(0, {0, 5 * k_lOne, 0}, 0, 1);
    AddTVCamera(0, {0, -5 * k_lOne, 0}, 1, 0);
    AddTVCamera(0, {0, 5 * k_lOne, 0}, 1, 1);
    AddTVCamera(0, {5 * k_lOne, 0, 0}, 1, 0);
    EXPECT_EQ(fn_lFindNearestTVCamera(0, 0), 1);
    EXPECT_EQ(fn_lFindNearestTVCamera(1, 0), -1);
    // Set 3 is not a trackside set, and 22 in the next line is a number outside the racers; both
    // give -1 and not a camera.
    EXPECT_EQ(fn_lFindNearestTVCamera(3, 0), -1);
    EXPECT_EQ(fn_lFindNearestTVCamera(0, 22), -1);
}

// A car put back on the road keeps a trackside view: the camera selected
// for it is one only while its set entry is of class 1, and the switch
// takes the set's nearest trackside camera to the car.
TEST_F(CameraTest, TheNearestTracksideCameraReplacesASelectedTracksideOne)
{
    AddTVCamera(0, {0, 0, 0}, 0, 1);
    AddTVCamera(0, {0, -5 * k_lOne, 0}, 1, 0);
    AddTVCamera(0, {40 * k_lOne, 0, 0}, 1, 0);
    struct Case { uint8_t ucEntry; bool bTrackside; };
    // Having an entry is not enough: entry 0 exists but is of class 0, so the car's view counts as
    // not trackside.
    constexpr Case k_a_stCases[] = {{k_ucNoTVCamera, false}, {0, false}, {1, true}, {2, true}};
    for (const Case& c : k_a_stCases) {
        g_a_a_ucTVCameraEntry[0][0] = c.ucEntry;
        EXPECT_EQ(fn_bTracksideCameraSelected(0, 0), c.bTrackside) << int(c.ucEntry);
    }
    EXPECT_FALSE(fn_bTracksideCameraSelected(3, 0));
    EXPECT_FALSE(fn_bTracksideCameraSelected(0, 22));
    // Starts from the camera 40.0 away. Entry 0 lies right at the car but is of class 0, so the
    // switch goes to entry 1 at 5.0.
    g_a_a_ucTVCameraEntry[0][0] = 2;
    fn_vSwitchToNearestTVCamera(0, 0, 0);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[0][0], 1) << "the camera beside the car";
    EXPECT_EQ(g_a_a_p_stTVCamera[0][0], &g_a_stTVCameras[1]);
}

// The field of view grows with distance: 100000 at the reference 10.0 gives 200000 at 20. At 50 it
// would be 500000 and is held at 400000, which belongs to 40, so the eye moves 10 towards the car.
// At 2 it would be 20000 and is held at 30000, which belongs to 3, so the eye moves back to -1.
TEST_F(CameraTest, TrackingZoomFollowsDistanceWithinItsLimits)
{
    AddTVCamera(0, {0, 0, 0}, 1, 1, 1, 1, 10 * k_lOne, 100000);
    fn_vResetCameraRequests();
    g_stCameraControl.a_stViewport[0].lCurrentSet = 0;
    tdstCameraFrame stFrame{};
    struct Row {
        int32_t lDistance, lFov;
        double dEyeX;
    } const a_stRows[] = {{20, 200000, 0.0}, {50, 400000, 10.0}, {2, 30000, -1.0}};
    for (const Row& r : a_stRows) {
        SCOPED_TRACE(r.lDistance);
        Car().stPosition = {r.lDistance * k_lOne, 0, 0};
        fn_vSetViewportFov(1);
        fn_vCameraTVTracking(&Car(), &stFrame, 0);
        EXPECT_EQ(fn_lGetViewportFov(), r.lFov);
        EXPECT_EQ(g_stCurrentCamera.lFieldOfView, r.lFov);
        EXPECT_NEAR(fn_dF(stFrame.stPosition.x), r.dEyeX, 0.01);
        EXPECT_NEAR(fn_dF(stFrame.stOrientation.a_stRow[2].x), 1.0, 0.001);
        EXPECT_EQ(stFrame.stOrientation.a_stRow[2].y, 0);
    }
    // Equal fields of view are not written again.
    g_stCurrentCamera.lFieldOfView = 5;
    Car().stPosition = {20 * k_lOne, 0, 0};
    // The viewport already has the value that distance 20 asks for, so nothing is written and the
    // marker 5 survives in the working camera.
    fn_vSetViewportFov(200000);
    fn_vCameraTVTracking(&Car(), &stFrame, 0);
    EXPECT_EQ(g_stCurrentCamera.lFieldOfView, 5);
    // Without a reference distance or field of view it is a fixed camera.
    for (int32_t lZero : {0, 1}) {
        // The two passes clear one of the two values each. With either at 0 no zoom can be worked
        // out, so the record's own position and field of view are used as they are.
        g_a_stTVCameras[0].lReferenceDistance = lZero ? 0 : 10 * k_lOne;
        g_a_stTVCameras[0].lFieldOfView = lZero ? 100000 : 0;
        fn_vCameraTVTracking(&Car(), &stFrame, 0);
        EXPECT_EQ(g_stCurrentCamera.lFieldOfView, g_a_stTVCameras[0].lFieldOfView);
        EXPECT_EQ(stFrame.stPosition, (tdstVector3D{0, 0, 0}));
    }
}

TEST_F(CameraTest, FlybyStepsOnePointAFrameWrapsAndStaysWithinTheTrajectory)
{
    // Points at x = 0, 1 and 2, so the x of the frame tells which point was used.
    tdstRoutePoint a_stPoints[3] = {};
    for (int i = 0; i < 3; ++i) a_stPoints[i].stPosition = {i * k_lOne, 0, k_lOne};
    g_a_stRoutes[0].p_stPoints = a_stPoints;
    g_a_stRoutes[0].lNbPoints = 3;
    g_bRoutesLoaded = true;
    Follow(0, 1, 2);
    std::vector<int32_t> a_lX;
    for (int i = 0; i < 5; ++i) {
        // The axes and positions can stay empty, since the flyby takes its eye from the route
        // alone.
        fn_vRunCameraBehaviour(&Car(), {}, {}, {}, {}, 1, 2, &g_stCurrentCamera.stFrame, {}, 0);
        a_lX.push_back(g_stCurrentCamera.stFrame.stPosition.x / k_lOne);
    }
    EXPECT_EQ(a_lX, (std::vector<int32_t>{0, 1, 2, 0, 1}));
    // A car no camera follows moves no flyby.
    fn_vRunCameraBehaviour(&Car(5), {}, {}, {}, {}, 1, 2, &g_stCurrentCamera.stFrame, {}, 5);
    // Five frames used the points 0, 1, 2, 0, 1, so the next one is 2; the call for car 5 must not
    // have moved it.
    EXPECT_EQ(g_stFlyby.lPoint, 2);
    // A shorter trajectory next race: the place is bounded by it.
    g_stFlyby.lPoint = 40;
    // Neither route 25 nor point 40 exists in the data set up here, so the flyby has to fall back
    // within the loaded route, to the point at x = 0.
    g_stFlyby.lRoute = 25;
    fn_vCameraTrajectoryFlyby(0);
    EXPECT_EQ(g_stCurrentCamera.stFrame.stPosition.x, 0);
    // The race start starts it again.
    fn_vResetCameraRequests();
    EXPECT_EQ(g_stFlyby.lPoint, 0);
    // The route points into this test's stack, so it is cleared here, before the array goes;
    // TearDown would come too late for that.
    g_a_stRoutes[0] = tdstRoute{};
    g_bRoutesLoaded = false;
}

// ---- Set-up and the routines the game keeps without calling ----

TEST_F(CameraTest, InitialisationAndPlacementOnACar)
{
    AddTVCamera(1, {0, 0, 0}, 1, 0);
    fn_vInitCameras();
    EXPECT_EQ(g_stCurrentCamera.stFrame.stOrientation.a_stRow[2], (tdstVector3D{-k_lOne, 0, 0}));
    EXPECT_EQ(g_stCameraControl.stInCar.lEyeForward, -56174);
    EXPECT_EQ(g_stCameraControl.stInCar.lFieldOfView, 158611);
    for (const tdstViewportCameraControl& st : g_stCameraControl.a_stViewport) {
        EXPECT_EQ(st.lRequestedSet, 3);
        // A car view is requested at once for both viewports, so the first update sets them up
        // through the normal request path.
        EXPECT_EQ(st.bRequestPending, 1);
        EXPECT_EQ(st.lSavedClass, -1);
    }
    // Racer 5 is checked although only one takes part: the entries are filled for the others too.
    // Set 0 has no camera and so gets the marker for none.
    EXPECT_EQ(g_a_a_ucTVCameraEntry[5][1], 0);
    EXPECT_EQ(g_a_a_p_stTVCamera[5][1], &g_a_stTVCameras[0]);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[5][0], k_ucNoTVCamera);

    Car().stPosition = {10 * k_lOne, 0, 0};
    g_stCurrentCamera.lDistance = k_lOne;
    g_stCurrentCamera.lHeight = k_lOne;
    g_stCurrentCamera.lType = 1;
    g_stCameraControl.a_stViewport[1].ucCarPreset = 9;
    fn_vPlaceCameraOnCar(&Car());
    // The same doubling as in the rigid follow: 10 - 2 * 1 = 8 along x and 2 * 1 = 2 up.
    EXPECT_EQ(g_a_stCameras[0].stFrame.stPosition, (tdstVector3D{8 * k_lOne, 0, 2 * k_lOne}));
    EXPECT_EQ(g_a_stCameras[0].stFrame.stOrientation.a_stRow[2], (tdstVector3D{k_lOne, 0, 0}));
    EXPECT_EQ(g_stCurrentCamera.stTarget, Car().stPosition);
    // The placement also takes a car preset left over from before back to 0, and does so for the
    // other viewport as well.
    EXPECT_EQ(g_stCameraControl.a_stViewport[1].ucCarPreset, 0);
}

TEST_F(CameraTest, KeptRoutinesWithoutCaller)
{
    // Shortcuts and the set cycle go through the first viewport's requests.
    fn_vCameraShortcutType6();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedType, 6);
    fn_vCameraShortcutChase();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedType, 1);
    fn_vCameraShortcutInCar();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedType, 3);
    // The cycle goes from the car set round to set 0, and a request for a trackside set is refused
    // without a camera, so one is added first.
    AddTVCamera(0, {0, 0, 0}, 1, 0);
    fn_vCycleFirstViewportCameraSet();
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lRequestedSet, 0);

    // Following: camera 1 counts only with two local players.
    Follow(0, 0, 0);
    Follow(1, 0, 0);
    EXPECT_EQ(fn_ulCarFollowedByCameras(0), 1u);
    // The answer has one bit per camera: 1 is camera 0 alone, 3 is cameras 0 and 1. Bit 0 of the
    // local flags turns the second camera on.
    g_stNetParticipants.stLocal.ucFlags |= 1;
    EXPECT_EQ(fn_ulCarFollowedByCameras(0), 3u);
    EXPECT_EQ(fn_ulCarFollowedByCameras(1), 0u);
    g_stNetParticipants.stLocal.ucFlags &= uint8_t(~1u);

    // Watching another racer of three, racer 1 finished: -1 steps back round
    // to racer 2, E skips the finished racer 1 on to racer 2, 1 steps to 0.
    const uint8_t ucSavedTotal = Table_Joueurs.ucTotal;
    Table_Joueurs.ucTotal = 3;
    g_a_stJoueurs[1].ulDriveFlags |= k_ulDriveFinished;
    g_a_stCameras[0].lFollowedCar = 0;
    fn_vCameraWatchRacer(-1);
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 2);
    fn_vCameraWatchRacer(0);
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 2) << "no key, no step";
    fn_vCameraWatchRacer(1);
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 0);
    // E held: the step waits until the key is let go on the keyboard (the
    // window's path; the frames' view keeps it down until the next step).
    fn_vSetKeyState(18, 1);
    // fn_vCameraWatchRacer does not return while E is down, so another thread has to let the key
    // go; without it the call below would wait for ever.
    std::thread stRelease([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        fn_vSetKeyState(18, 0);
    });
    fn_vCameraWatchRacer(0);
    EXPECT_FALSE(fn_bKeyHeldNow(18)) << "returns once E is let go";
    // Joined before the key state is cleared, so that the thread is no longer writing to it.
    stRelease.join();
    fn_vClearKeyState();
    EXPECT_EQ(g_a_stCameras[0].lFollowedCar, 2);
    // The finished flag and the racer count are put back, as the checks below use the same
    // globals.
    g_a_stJoueurs[1].ulDriveFlags &= ~k_ulDriveFinished;
    Table_Joueurs.ucTotal = ucSavedTotal;
    g_a_stCameras[0].lFollowedCar = 0;

    // Frames and small geometry.
    tdstCameraFrame stFrame{};
    fn_vCameraFixedOffset(&stFrame, {0, 0, 0}, {k_lOne, 0, 0}, {0, k_lOne, 0}, {0, 0, k_lOne});
    EXPECT_EQ(stFrame.stPosition, (tdstVector3D{3 * k_lOne, 0, 3 * k_lOne}));
    fn_vCameraStraightDown(&stFrame, {k_lOne, 0, 0}, 20 * k_lOne);
    EXPECT_EQ(stFrame.stOrientation.a_stRow[2], (tdstVector3D{0, 0, -65336}));
    EXPECT_EQ(stFrame.stPosition.z, 20 * k_lOne);
    // A car straight up keeps the previous up axis.
    fn_vCameraStraightDownAlong(&stFrame, {0, 0, 0}, {0, k_lOne, 0}, k_lOne);
    EXPECT_EQ(stFrame.stOrientation.a_stRow[1], (tdstVector3D{0, 65336, 0}));
    const tdstMatrix3D stAxes = stFrame.stOrientation;
    // With forward along the up axis there is no direction left in the plane, so the axes from the
    // call before must stay bit for bit.
    fn_vCameraStraightDownAlong(&stFrame, {0, 0, 0}, {0, 0, k_lOne}, k_lOne);
    EXPECT_EQ(stFrame.stOrientation, stAxes);
    EXPECT_TRUE(fn_bPointsCloserThan({0, 0, 0}, {k_lOne, 0, 0}, 2 * k_lOne));
    EXPECT_FALSE(fn_bPointsCloserThan({0, 0, 0}, {k_lOne, 0, 0}, k_lOne + 256));
    tdstVector3D stPoint = {10 * k_lOne, 0, 0};
    // 51472 is pi / 4 in 16.16. At a distance of 10.0 the tangent of 1 gives a height of 10.0.
    fn_vCorrectHeightFromElevation(stPoint, {0, 0, 0}, 51472);   // 45 degrees
    EXPECT_NEAR(fn_dF(stPoint.z), 10.0, 0.05);
    tdstCameraFrame stTarget{};
    stFrame = tdstCameraFrame{};
    stFrame.stPosition = {10 * k_lOne, 0, 0};
    // Counts frames until the smoothing reports arrival. The bound turns a smoothing that never
    // arrives into a failed check and not an endless loop.
    int i = 0;
    while (!fn_bSmoothFrameToward(&stFrame, stTarget) && i < 10000) ++i;
    EXPECT_LT(i, 10000);
    tdstVector3D stOrbit = {2 * k_lOne, 0, 0};
    // Puts the car back to zeros at the origin, as the orbit is taken around it; the sector has to
    // be -1 again, because 0 would name a real one.
    Car() = tdstCar{};
    Car().lSector = -1;
    // 102944 is pi / 2 in 16.16, so the point (2, 0) goes to (0, 2).
    fn_vCameraOrbit(stOrbit, &Car(), 102944);   // a quarter turn
    EXPECT_NEAR(fn_dF(stOrbit.y), 2.0, 0.01);
}

TEST_F(CameraTest, CameraStateSavedAndLoadedThroughABlockFile)
{
    AddTVCamera(0, {0, 0, 0}, 1, 0);
    AddTVCamera(0, {9 * k_lOne, 0, 0}, 1, 1);
    AddTVCamera(1, {0, 0, 0}, 2, 0);
    fn_vResetCameraRequests();
    // Racer 3 gets an entry other than the one the reset gives, so a load that merely reset the
    // cameras would be noticed.
    g_a_a_ucTVCameraEntry[3][0] = 1;
    Follow(0, 1, 1);
    g_a_stCameras[0].stFrame.stPosition = {1, 2, 3};
    g_stCameraControl.a_stViewport[0].lCurrentSet = 0;
    g_stCameraControl.a_stViewport[1].lSavedClass = 0;
    g_stCameraControl.a_stViewport[1].lSavedType = 4;

    TempDir stDir("dm-cameras");
    // File names are resolved against the install directory, so it is pointed at the temporary one
    // for both saving and loading.
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s", fn_szDataDirectoryOf(stDir.path()).c_str());
    ZBDF stFile;
    ASSERT_TRUE(ZBDF_fn_bCreate("c.sav", 1, 0x1234, 64, 0, &stFile));
    fn_vSaveCameraState(&stFile);
    ZBDF_fn_vClose(&stFile);

    // Keeps a copy and then spoils what was saved, pointers included, so that a load that leaves
    // something out cannot pass.
    const tdstCamera stSaved = g_a_stCameras[0];
    g_a_stCameras[0] = tdstCamera{};
    g_stCameraControl.a_stViewport[0].lCurrentSet = 3;
    g_stCameraControl.a_stViewport[0].bRequestPending = 1;
    g_stCameraControl.a_stViewport[1].lSavedType = -1;
    g_a_a_ucTVCameraEntry[3][0] = 0;
    g_a_a_p_stTVCamera[3][0] = nullptr;
    ASSERT_TRUE(ZBDF_fn_bOpen("c.sav", 0x1234, 64, 0, &stFile));
    fn_vLoadCameraState(&stFile);
    ZBDF_fn_vClose(&stFile);
    // Put back before the checks, so the later tests find the usual directory even if one of them
    // fails.
    std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");

    // Compares every byte of the record, padding too, so no field can be forgotten.
    EXPECT_EQ(std::memcmp(&g_a_stCameras[0], &stSaved, sizeof stSaved), 0);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].lCurrentSet, 0);
    EXPECT_EQ(g_stCameraControl.a_stViewport[0].bRequestPending, 0);
    EXPECT_EQ(g_stCameraControl.a_stViewport[1].lSavedType, 4);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[3][0], 1);
    // The pointer was nulled above, so the load has to set it again to the record that the loaded
    // entry names.
    EXPECT_EQ(g_a_a_p_stTVCamera[3][0], &g_a_stTVCameras[1]);
    // A class-2 entry has no record to look through.
    EXPECT_EQ(g_a_a_p_stTVCamera[3][1], nullptr);
    EXPECT_EQ(g_a_a_ucTVCameraEntry[3][2], k_ucNoTVCamera);
}

TEST_F(CameraTest, TextModeTableMissingGivesTheInCarMode)
{
    // Two records stand in the table beforehand, so finding exactly one shows that the failed read
    // replaces the old table and does not add to it or keep it.
    g_a_stCameraModes = {{1, 2, 3, 0, 1, 4, 5}, {1, 2, 3, 0, 1, 4, 5}};
    EXPECT_FALSE(fn_bReadCameraModeScript());
    ASSERT_EQ(g_a_stCameraModes.size(), 1u);
    EXPECT_EQ(g_a_stCameraModes[0].lType, 3);
    EXPECT_EQ(g_a_stCameraModes[0].lClass, 0);
}

} // namespace
