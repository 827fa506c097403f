// race/cameras.cpp — the cameras' per-frame update, the requests'
// processing, the race set-up of the cameras, the camera events and the
// views placed on and watching the racers.
#include "cameras.h"

#include "blockfile.h"
#include "camfiles.h"
#include "win32_file.h"
#include "fatal.h"
#include "viewport.h"
#include "watch.h"
#include "drivers.h"
#include "framestate.h"
#include "options.h"
#include "racesound.h"
#include "zoneactions.h"

#include <cstdio>
#include <cstring>

namespace {

const tdstCar* fn_p_stFollowedCar(int32_t lCamera)
{
    return fn_p_stCameraCar(g_a_stCameras[lCamera].lFollowedCar);
}

// Sets the viewport's field of view from the working camera.
void fn_vViewportFovFromWorking(int32_t lViewport)
{
    if (fn_p_stSelectViewport(lViewport)) fn_vSetViewportFov(g_stCurrentCamera.lFieldOfView);
}

// The camera that shows a car on this machine: camera 0, or camera 1 with
// two local players; -1 none.
int32_t fn_lCameraOfCar(int32_t lCar)
{
    // Camera 0 wins when both views follow the car: a mask of 3 gives 0, a mask of 2 gives 1 and a
    // mask of 0 gives -1.
    const uint32_t ulFollowed = fn_ulCarFollowedByCameras(lCar);
    return (ulFollowed & 1) ? 0 : (ulFollowed & 2) ? 1 : -1;
}

} // namespace

// The range check lets callers pass a camera's lFollowedCar as it stands: -1 or an index past the
// table gives null, which the callers here test before use.
const tdstCar* fn_p_stCameraCar(int32_t lCar)
{
    return lCar >= 0 && lCar < k_lMaxCars ? &g_a_stCars.a_stCar[lCar] : nullptr;
}

// Camera 1 counts only with two local players, so whatever car it holds in a one-player race
// leaves bit 1 clear. The camera events reach this through fn_lCameraOfCar to find the view they
// must change.
uint32_t fn_ulCarFollowedByCameras(int32_t lCar)
{
    uint32_t ul = 0;
    if (g_a_stCameras[0].lFollowedCar == lCar) ul |= 1;
    if (fn_bTwoLocalPlayers() && g_a_stCameras[1].lFollowedCar == lCar) ul |= 2;
    return ul;
}

// Reads the mode table, then gives the working camera, both viewports' controls and the smoothing
// states their starting values. The pending flags are cleared before fn_vResetCameraRequests runs,
// because that call posts a request for each viewport; clearing them after it could drop those
// requests.
void fn_vInitCameras()
{
    fn_bReadModeCamBin();
    tdstCameraFrame& stFrame = g_stCurrentCamera.stFrame;
    stFrame.stPosition = {0, 0, 0};
    // The rows are right, up and view, so the camera starts at the origin looking along -x with z
    // up.
    stFrame.stOrientation.a_stRow[0] = {0, -FIX_ONE, 0};
    stFrame.stOrientation.a_stRow[1] = {0, 0, FIX_ONE};
    stFrame.stOrientation.a_stRow[2] = {-FIX_ONE, 0, 0};
    for (tdstViewportCameraControl& st : g_stCameraControl.a_stViewport) {
        // A class of -1 means no mode is saved. When fn_vProcessCameraRequest ends up with a
        // negative class on the way back to the car set, it falls back to class 0, type 3.
        st.lSavedClass = -1;
        st.lSavedType = -1;
        st.bRequestPending = 0;
    }
    fn_vResetCameraRequests();
    tdstInCarCameraSettings& stInCar = g_stCameraControl.stInCar;
    stInCar = tdstInCarCameraSettings{};
    stInCar.lEyeForward = -56174;
    stInCar.lEyeRight = 7022;
    stInCar.lEyeUp = 63195;
    stInCar.lFieldOfView = 158611;
    for (int32_t i = 0; i < 2; ++i) {
        g_a_stChaseCamera[i] = tdstChaseCameraState{};
        g_a_stInCarSmoothing[i] = tdstInCarSmoothing{};
    }
}

// Posts a request for the car set in both viewports, then puts each racer on entry 0 of every
// trackside set that has entries. The trackside sets and records must already be loaded, since the
// entries and pointers are derived from them here.
void fn_vResetCameraRequests()
{
    for (int32_t v = 0; v < 2; ++v) {
        tdstViewportCameraControl& st = g_stCameraControl.a_stViewport[v];
        // Cleared before the request below, so that it starts with no set, class or type left over
        // from an earlier one.
        st.lRequestedSet = -1;
        st.lRequestedClass = -1;
        st.lRequestedType = -1;
        fn_lRequestViewportCamera(v, k_lCameraSetCar, 0);
    }
    for (int32_t k = 0; k < k_lTVCameraRacers; ++k)
        for (int32_t s = 0; s < k_lTVCameraSetCount; ++s) {
            // Entry 0 is read only when the set has entries; an empty set gives k_ucNoTVCamera and
            // a null camera.
            const bool bAny = g_a_stTVCameraSets[s].wCount > 0;
            g_a_a_ucTVCameraEntry[k][s] = bAny ? 0 : k_ucNoTVCamera;
            const int16_t wClass = bAny ? g_a_stTVCameraSets[s].a_wClass[0] : -1;
            const int16_t wRecord = bAny ? g_a_stTVCameraSets[s].a_wCamera[0] : -1;
            // Only classes 0 and 1 get a record, and only when the index lies inside
            // g_a_stTVCameras. The pointer goes straight into that array, so it holds good only
            // while the array's storage stays where it is.
            g_a_a_p_stTVCamera[k][s] = (wClass == 0 || wClass == 1) && wRecord >= 0 &&
                                               size_t(wRecord) < g_a_stTVCameras.size()
                                           ? &g_a_stTVCameras[size_t(wRecord)]
                                           : nullptr;
        }
    g_stFlyby = tdstFlybyState{};
}

// Works on the working camera, whose distance, height and type must already be set. The eye goes
// back along the car's own forward axis and up along its own up axis, so it tilts with the car.
// With a distance of 4.0 and a height of 1.0, a level car at the origin facing +x puts the eye at
// (-8.0, 0, 2.0).
void fn_vPlaceCameraOnCar(const tdstCar* p_stCar)
{
    if (!p_stCar) return;
    tdstCurrentCamera& w = g_stCurrentCamera;
    const tdstVector3D& F = p_stCar->stOrientation.a_stRow[0];
    const tdstVector3D& S = p_stCar->stOrientation.a_stRow[1];
    const tdstVector3D& T = p_stCar->stOrientation.a_stRow[2];
    const int32_t lBack = fn_lWrapShl(w.lDistance, 1), lUp = fn_lWrapShl(w.lHeight, 1);
    for (int i = 0; i < 3; ++i)
        w.stFrame.stPosition[i] = p_stCar->stPosition[i] - fn_lFixMul(lBack, F[i]) + fn_lFixMul(lUp, T[i]);
    // The car's rows are forward, side and up, while a camera frame's are right, up and view,
    // hence the changed order.
    w.stFrame.stOrientation.a_stRow[0] = S;
    w.stFrame.stOrientation.a_stRow[1] = T;
    w.stFrame.stOrientation.a_stRow[2] = F;
    // stTarget has two meanings: a direction for types 0, 2 and 3, and a point in the world for
    // the others.
    w.stTarget = (w.lType == 0 || w.lType == 2 || w.lType == 3) ? F : p_stCar->stPosition;
    fn_vComputeViewPyramid(&w.stFrame);
    fn_vInitCarCameraPresets();
    g_stCameraControl.a_stViewport[0].ucCarPreset = 0;
    g_stCameraControl.a_stViewport[1].ucCarPreset = 0;
    g_a_stCameras[0].stFrame = w.stFrame;
}

// Carries out the viewport's pending request on the working camera, which fn_vUpdateCameras has
// loaded from the same viewport. There are three cases: a mode change within the car set, a return
// from a trackside set to the car set, and a move to a trackside set. Each takes effect only if
// the viewport follows lCar.
void fn_vProcessCameraRequest(int32_t lViewport, const tdstCar*, tdstCameraFrame* p_stFrame, int32_t lCar)
{
    tdstCurrentCamera& w = g_stCurrentCamera;
    if (lViewport < 0 || lViewport > 1) return;
    // Returns before the pending flag is cleared, so a request made while class 1, type 2 runs
    // waits until that mode has ended.
    if (w.lClass == 1 && w.lType == 2) return;
    tdstViewportCameraControl& st = g_stCameraControl.a_stViewport[lViewport];
    tdstCamera& stCamera = g_a_stCameras[lViewport];
    const bool bFollowed = stCamera.lFollowedCar == lCar;
    if (st.bRequestPending) {
        const int32_t e = st.lRequestedSet, g = st.lCurrentSet;
        if (e == g && e == k_lCameraSetCar) {
            int32_t c = st.lRequestedClass, t = st.lRequestedType;
            // True only when the camera leaves class 2 for another class. The saved mode is then
            // asked for in place of the requested one, so a class 2 view gives way to the mode
            // used before it.
            if (!(w.lClass != 2 || w.lClass == st.lRequestedClass)) fn_vTakeSavedCameraMode(lViewport, &c, &t);
            // A class or type still at -1 changes nothing here, yet the request counts as handled
            // below.
            if (c >= 0 && t >= 0 && bFollowed) {
                fn_vSetCameraMode(c, t, st.lRequestValue);
                fn_vStoreWorkingCamera(&stCamera, k_ulStoreMode);
                fn_vViewportFovFromWorking(lViewport);
            }
        } else if (e == k_lCameraSetCar && bFollowed) {
            int32_t c = 0, t = 0;
            // The saved mode is only the starting point: a class or type named in the request
            // replaces it, each on its own. A request for class 2 skips the saved mode altogether.
            if (st.lRequestedClass != 2) fn_vTakeSavedCameraMode(lViewport, &c, &t);
            if (st.lRequestedClass != -1) c = st.lRequestedClass;
            if (st.lRequestedType != -1) t = st.lRequestedType;
            st.lCurrentSet = k_lCameraSetCar;
            if (c < 0) {
                c = 0;
                t = 3;
            }
            fn_vSetCameraMode(c, t, st.lRequestValue);
            fn_vViewportFovFromWorking(lViewport);
            fn_vStoreWorkingCamera(&stCamera, k_ulStoreMode);
        } else if (e >= 0 && e < k_lTVCameraSetCount && bFollowed) {
            // The car mode is kept before the trackside one overwrites it, so that a later return
            // to the car set can take it up again. Class 2 is left out, so the mode saved earlier
            // stays.
            if (g == k_lCameraSetCar && w.lClass != 2) fn_vSaveViewportCameraMode(lViewport, w.lClass, w.lType);
            st.lCurrentSet = e;
            const int32_t j = fn_lFindNearestTVCamera(e, lCar);
            // Must come before the record is read below, because the switch selects the racer's
            // camera in this set.
            fn_lSwitchToTVCamera(lViewport, e, j, lCar, st.lRequestValue);
            const tdstTVCameraSet& stSet = g_a_stTVCameraSets[e];
            // With no entry found both stay -1, and neither of the placing cases below runs.
            const int32_t c = j >= 0 ? stSet.a_wClass[j] : -1, t = j >= 0 ? stSet.a_wType[j] : -1;
            if (c == 0) {
                w.lFieldOfView = g_stCameraControl.stInCar.lFieldOfView;
            } else if (c == 1) {
                const tdstTVCamera* p_stTV = g_a_a_p_stTVCamera[lCar][e];
                if (p_stTV) {
                    // Copying the record's place and axes now means the frame stored below is
                    // already the new camera's, not the last view from the car.
                    p_stFrame->stPosition = p_stTV->stPosition;
                    p_stFrame->stOrientation.a_stRow[0] = p_stTV->stRight;
                    p_stFrame->stOrientation.a_stRow[1] = p_stTV->stUp;
                    p_stFrame->stOrientation.a_stRow[2] = p_stTV->stView;
                    w.lFieldOfView = p_stTV->lFieldOfView;
                }
            }
            fn_vSetCameraMode(c, t, st.lRequestValue);
            fn_vStoreWorkingCamera(&stCamera, k_ulStoreMode | k_ulStoreFrame);
        }
        // Cleared even when no case applied, so an unusable request is dropped instead of being
        // tried every frame. The class and type go back to -1 so that they do not carry over into
        // a later request.
        st.bRequestPending = 0;
        st.lRequestedClass = -1;
        st.lRequestedType = -1;
    }
    // Runs with or without a request, so the saved mode follows the car camera from call to call.
    // Class 2 never replaces it.
    if (st.lCurrentSet == k_lCameraSetCar && w.lClass != 2) fn_vSaveViewportCameraMode(lViewport, w.lClass, w.lType);
}

// Updates each shown view in turn and returns how many there were. Both views share the one
// working camera, so each must be loaded, processed and stored before the next is loaded.
int32_t fn_vUpdateCameras()
{
    const int32_t lViews = fn_bSplitScreen() ? 2 : 1;
    for (int32_t i = 0; i < lViews; ++i) {
        fn_p_stSelectViewport(i);
        fn_vLoadWorkingCamera(&g_a_stCameras[i]);
        const int32_t lCar = g_a_stCameras[i].lFollowedCar;
        const tdstCar* p_stCar = fn_p_stFollowedCar(i);
        tdstCameraFrame* p_stFrame = &g_stCurrentCamera.stFrame;
        // Comes before the behaviour, which reads the class and type from the working camera
        // afterwards; a new mode therefore shows in the same frame.
        fn_vProcessCameraRequest(i, p_stCar, p_stFrame, lCar);
        if (p_stCar) {
            const tdstMatrix3D& M = p_stCar->stOrientation;
            fn_vRunCameraBehaviour(p_stCar, M.a_stRow[0], M.a_stRow[1], M.a_stRow[2], p_stCar->stPosition,
                                   g_stCurrentCamera.lClass, g_stCurrentCamera.lType, p_stFrame,
                                   p_stCar->stVelocity, lCar);
        }
        // Needs the final frame, so it follows the behaviour. Without a followed car the behaviour
        // is skipped and the pyramid is computed from the frame as it stands.
        fn_vComputeViewPyramid(p_stFrame);
        fn_vStoreWorkingCamera(&g_a_stCameras[i], k_ulStoreFrame | k_ulStoreMode);
    }
    return lViews;
}

namespace {

// The car an event chain runs for: its place in the car table, -1 when none.
int32_t fn_lEventCar(const tdstEventContext* p_stContext)
{
    if (!p_stContext || !p_stContext->p_vOwner) return -1;
    // The owner is taken to be a car without a check, so the camera events belong only in chains
    // run with a car as owner.
    return static_cast<const tdstCar*>(p_stContext->p_vOwner)->lCarIndex;
}

} // namespace

// Sets a camera ceiling for the car and, if a view follows it, lowers that view's camera at once.
// The height and distance are saved first so that fn_lEventCameraHeightLimitEnd can put them back.
// The next node is returned on every path, so a missing parameter or car does not stop the chain.
tdstEventNode* fn_lEventCameraHeightLimit(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    tdstCarTrackState* p_stState = fn_p_stCarTrackState(fn_lEventCar(p_stContext));
    if (!p_vParameters || !p_stState) return p_stNext;
    int32_t n = 0;
    std::memcpy(&n, p_vParameters, sizeof n);
    // The product must fit 16.16.
    n = n > 32767 ? 32767 : n < -32767 ? -32767 : n;
    // Whole units become 16.16: 3 gives 196608. The clamp keeps the product in 32 bits, as 32767
    // gives 2147418112 while 40000 would overflow.
    p_stState->lCameraHeightLimit = n * 65536;
    const int32_t lCamera = fn_lCameraOfCar(fn_lEventCar(p_stContext));
    if (lCamera >= 0) {
        tdstCamera& st = g_a_stCameras[lCamera];
        st.lSavedHeight = st.lHeight;
        st.lSavedDistance = st.lDistance;
        if (st.lHeight > p_stState->lCameraHeightLimit) st.lHeight = p_stState->lCameraHeightLimit;
    }
    return p_stNext;
}

// Lifts the car's ceiling and gives the view that follows it the height and distance saved when
// the ceiling was set.
tdstEventNode* fn_lEventCameraHeightLimitEnd(void*, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    tdstCarTrackState* p_stState = fn_p_stCarTrackState(fn_lEventCar(p_stContext));
    if (!p_stState) return p_stNext;
    p_stState->lCameraHeightLimit = k_lNoCameraHeightLimit;
    const int32_t lCamera = fn_lCameraOfCar(fn_lEventCar(p_stContext));
    if (lCamera >= 0) {
        tdstCamera& st = g_a_stCameras[lCamera];
        st.lHeight = st.lSavedHeight;
        st.lDistance = st.lSavedDistance;
    }
    return p_stNext;
}

// Looks the parameter up among the camera numbers of set 0 and switches the racer to the first
// entry that holds it. An id the set does not hold changes nothing, and the chain goes on either
// way.
tdstEventNode* fn_lEventTVCamera(void* p_vParameters, tdstEventContext* p_stContext, tdstEventNode* p_stNode)
{
    tdstEventNode* p_stNext = p_stNode ? p_stNode->p_stNext : nullptr;
    const int32_t lCar = fn_lEventCar(p_stContext);
    if (!p_vParameters || lCar < 0 || lCar >= k_lTVCameraRacers)
        return p_stNext;
    int32_t lId = 0;
    std::memcpy(&lId, p_vParameters, sizeof lId);
    const tdstTVCameraSet& stSet = g_a_stTVCameraSets[0];
    for (int32_t j = 0; j < stSet.wCount; ++j)
        if (stSet.a_wCamera[j] == lId) {
            fn_lSwitchToTVCamera(-1, 0, j, lCar, 0);
            break;
        }
    return p_stNext;
}

// The file holds a count from 1 to 4096, then seven whole numbers for each mode. The modes are
// gathered in a local list that replaces the table only once all are read. A count of 3 followed
// by two full rows therefore gives the default modes and false, never a table of two.
bool fn_bReadCameraModeScript()
{
    fn_p_vDebugTrace("Reading camera scripts");
    FILE* p_stFile = w32_fopen("Data\\Scripts\\mode.cam", "r");
    std::vector<tdstCameraMode> a_stModes;
    bool bRead = false;
    if (p_stFile) {
        int iCount = 0;
        if (std::fscanf(p_stFile, "%d", &iCount) == 1 && iCount > 0 && iCount <= 4096) {
            bRead = true;
            for (int i = 0; i < iCount && bRead; ++i) {
                int a_i[7];
                if (std::fscanf(p_stFile, "%d %d %d %d %d %d %d", &a_i[0], &a_i[1], &a_i[2], &a_i[3], &a_i[4],
                                &a_i[5], &a_i[6]) != 7) {
                    bRead = false;
                    break;
                }
                tdstCameraMode st{};
                st.lDistance = a_i[0];
                st.lHeight = a_i[1];
                st.lFieldOfView = a_i[2];
                st.lThird = a_i[3];
                // In the file the type comes before the class, the reverse of the order
                // fn_vSetCameraMode takes them in.
                st.lType = a_i[4];
                st.lClass = a_i[5];
                st.lSpeedZoom = a_i[6];
                a_stModes.push_back(st);
            }
        }
        std::fclose(p_stFile);
    } else {
        fn_p_vDebugTrace("Pas de fichier de mode de camera");
    }
    if (!bRead) {
        fn_vSetDefaultCameraModes();
        return false;
    }
    g_a_stCameraModes = std::move(a_stModes);
    return true;
}

// The key takes priority over lDelta; without it, a value other than -1 or 1 does nothing. Nothing
// happens either when camera 0 follows no racer.
void fn_vCameraWatchRacer(int32_t lDelta)
{
    constexpr uint8_t k_ucKeyE = 18;
    const int32_t lFollowed = g_a_stCameras[0].lFollowedCar;
    if (lFollowed < 0 || lFollowed >= k_lMaxRacers) return;
    const uint8_t ucFollowed = uint8_t(lFollowed);
    // E watches the next racer once it is let go; -1 and 1 step either way.
    if (g_a_ucKeyState[k_ucKeyE])
        fn_vWatchRacer(fn_ucNextRacerToWatch(ucFollowed), 0, k_ucKeyE);
    else if (lDelta == -1)
        fn_vWatchRacer(fn_ucPreviousRacerToWatch(ucFollowed), 0, 0);
    else if (lDelta == 1)
        fn_vWatchRacer(fn_ucNextRacerToWatch(ucFollowed), 0, 0);
}

// Moves a view to another racer and carries over what depends on the one watched. A finished racer
// who is not a local human is passed over for the next one.
void fn_vWatchRacer(uint8_t ucSlot, int32_t lRow, uint8_t ucKey)
{
    if (lRow < 0 || lRow > 1 || ucSlot >= k_lMaxRacers) return;
    const bool bFinished = (g_a_stJoueurs[ucSlot].ulDriveFlags & k_ulDriveFinished) != 0;
    if (bFinished && !fn_bIsLocalHumanRacer(Table_Joueurs.a_stRacer[ucSlot])) ucSlot = fn_ucNextRacerToWatch(ucSlot);
    tdstCamera& stCamera = g_a_stCameras[lRow];
    // Read before the camera is moved, since the reverb and ceiling steps below compare the old
    // racer with the new.
    const int32_t lOld = stCamera.lFollowedCar;
    fn_vWaitKeyRelease(ucKey);
    stCamera.lFollowedCar = ucSlot;
    if (stCamera.lClass == 2) {
        uint8_t& ucPreset = g_stCameraControl.a_stViewport[lRow].ucCarPreset;
        // Each change of racer also steps the car-mounted preset, and 14 wraps to 0. The change is
        // only requested here; fn_vProcessCameraRequest applies it.
        ucPreset = uint8_t((ucPreset + 1) % 15);
        fn_lRequestViewportCameraMode(lRow, k_lCameraSetCar, 2, ucPreset, 2);
    }
    // The view takes on the watched racer's zone: its reverb, its
    // environment maps and its camera ceiling.
    const tdstPlayerZoneState& stNew = g_a_stPlayerZones[ucSlot];
    const bool bOld = lOld >= 0 && lOld < k_lMaxRacers;
    // g_bViewEnvironmentMaps is one flag for both views, so with a split screen neither racer's
    // zone sets it.
    if (!fn_bSplitScreen()) {
        if (stNew.lReverbSound != 0 && (!bOld || stNew.lReverbSound != g_a_stPlayerZones[lOld].lReverbSound))
            fn_lRequestSoundId(-1, 0, stNew.lReverbSound);
        g_bViewEnvironmentMaps = (stNew.ucFlags & 0x02) ? 1 : 0;
    }
    const tdstCarTrackState* p_stOld = bOld ? fn_p_stCarTrackState(lOld) : nullptr;
    const tdstCarTrackState* p_stNew = fn_p_stCarTrackState(ucSlot);
    const int32_t lOldLimit = p_stOld ? p_stOld->lCameraHeightLimit : k_lNoCameraHeightLimit;
    const int32_t lNewLimit = p_stNew ? p_stNew->lCameraHeightLimit : k_lNoCameraHeightLimit;
    if (stCamera.lHeight > lNewLimit) stCamera.lHeight = lNewLimit;
    // The saved pair changes hands only between limited and unlimited racers. Going from a 3.0
    // ceiling with 5.0 saved to a 2.0 ceiling lowers the height to 2.0 but keeps the 5.0, which
    // comes back with the next racer who has no ceiling.
    if (lOldLimit == k_lNoCameraHeightLimit && lNewLimit != k_lNoCameraHeightLimit) {
        stCamera.lSavedHeight = stCamera.lHeight;
        stCamera.lSavedDistance = stCamera.lDistance;
    } else if (lOldLimit != k_lNoCameraHeightLimit && lNewLimit == k_lNoCameraHeightLimit) {
        stCamera.lHeight = stCamera.lSavedHeight;
        stCamera.lDistance = stCamera.lSavedDistance;
    }
}

void fn_vPlaceViewCamera(int32_t lRow)
{
    if (lRow < 0 || lRow > 1) return;
    const int32_t lCar = g_a_stCameras[lRow].lFollowedCar;
    if (lCar >= 0 && lCar < k_lMaxCars) fn_vPlaceCameraOnCar(&g_a_stCars.a_stCar[lCar]);
}

void fn_vPlaceViewCameras()
{
    fn_vPlaceViewCamera(0);
    fn_vPlaceViewCamera(1);
}

// fn_vLoadCameraState reads the same fields in the same order, so the two must change together.
// The cameras are written as they lie in memory, which makes the layout of tdstCamera part of the
// saved format. The trackside camera pointers are not written; loading rebuilds them from the
// entries.
void fn_vSaveCameraState(ZBDF* p_stFile)
{
    ZBDF_fn_vWrite(g_a_a_ucTVCameraEntry, long(sizeof g_a_a_ucTVCameraEntry), p_stFile);
    for (const tdstViewportCameraControl& st : g_stCameraControl.a_stViewport)
        ZBDF_fn_vWrite(&st.lSavedClass, 4, p_stFile);
    for (const tdstViewportCameraControl& st : g_stCameraControl.a_stViewport)
        ZBDF_fn_vWrite(&st.lSavedType, 4, p_stFile);
    ZBDF_fn_vWrite(g_a_stCameras, long(sizeof g_a_stCameras), p_stFile);
    for (const tdstViewportCameraControl& st : g_stCameraControl.a_stViewport)
        ZBDF_fn_vWrite(&st.lCurrentSet, 4, p_stFile);
}

// The trackside sets and records must be loaded first, as the stored entries are checked against
// them.
void fn_vLoadCameraState(ZBDF* p_stFile)
{
    ZBDF_fn_vRead(g_a_a_ucTVCameraEntry, long(sizeof g_a_a_ucTVCameraEntry), p_stFile);
    for (tdstViewportCameraControl& st : g_stCameraControl.a_stViewport)
        ZBDF_fn_vRead(&st.lSavedClass, 4, p_stFile);
    for (tdstViewportCameraControl& st : g_stCameraControl.a_stViewport)
        ZBDF_fn_vRead(&st.lSavedType, 4, p_stFile);
    ZBDF_fn_vRead(g_a_stCameras, long(sizeof g_a_stCameras), p_stFile);
    for (tdstViewportCameraControl& st : g_stCameraControl.a_stViewport) {
        ZBDF_fn_vRead(&st.lCurrentSet, 4, p_stFile);
        // A set number outside the known range falls back to the car set.
        if (st.lCurrentSet < 0 || st.lCurrentSet > k_lCameraSetCar) st.lCurrentSet = k_lCameraSetCar;
        // A request still pending belongs to the state before the load and is dropped.
        st.bRequestPending = 0;
    }
    // Each racer's current camera again from its entry; an entry the set
    // does not hold is none.
    for (int32_t k = 0; k < k_lTVCameraRacers; ++k)
        for (int32_t s = 0; s < k_lTVCameraSetCount; ++s) {
            uint8_t& ucEntry = g_a_a_ucTVCameraEntry[k][s];
            const tdstTVCameraSet& stSet = g_a_stTVCameraSets[s];
            // In a set of 4 entries, 0 to 3 are kept and a stored 4 becomes none. This must
            // precede the lookups below, which use the entry as an index.
            if (ucEntry >= stSet.wCount) ucEntry = k_ucNoTVCamera;
            g_a_a_p_stTVCamera[k][s] = nullptr;
            if (ucEntry == k_ucNoTVCamera) continue;
            const int16_t wRecord = stSet.a_wCamera[ucEntry];
            if ((stSet.a_wClass[ucEntry] == 0 || stSet.a_wClass[ucEntry] == 1) && wRecord >= 0 &&
                size_t(wRecord) < g_a_stTVCameras.size())
                g_a_a_p_stTVCamera[k][s] = &g_a_stTVCameras[size_t(wRecord)];
        }
}
