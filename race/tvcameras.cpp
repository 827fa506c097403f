// race/tvcameras.cpp — the trackside cameras in a race: each racer's
// current camera per set, its stepping as the racer drives past, and the
// fixed, tracking and flyby behaviours of class 1.
#include "cameras.h"

#include "drivers.h"
#include "viewport.h"

#include <algorithm>

// Keeps a trackside camera for each racer in each set and turns it into the picture of the views
// that show it. fn_lSwitchToTVCamera writes the entry number and the record pointer together, and
// the stepping and nearest-camera functions change cameras through it. fn_vUpdateTVCameras steps
// the racers whether or not a view follows them. The fixed and tracking behaviours then read the
// pointer for the set their viewport shows, and do nothing when it is null. The flyby is separate:
// it walks a route's points with its own state, held here.
tdstFlybyState g_stFlyby;

namespace {

bool fn_bSetIndex(int32_t lSet) { return lSet >= 0 && lSet < k_lTVCameraSetCount; }
bool fn_bRacerIndex(int32_t lRacer) { return lRacer >= 0 && lRacer < k_lTVCameraRacers; }

// The record of a set entry, null when the entry or its record is out of range.
const tdstTVCamera* fn_p_stEntryRecord(const tdstTVCameraSet& stSet, int32_t lEntry)
{
    if (lEntry < 0 || lEntry >= stSet.wCount) return nullptr;
    // The record number is signed, so a negative one has to be ruled out before the cast to
    // size_t.
    const int16_t wRecord = stSet.a_wCamera[lEntry];
    return wRecord >= 0 && size_t(wRecord) < g_a_stTVCameras.size() ? &g_a_stTVCameras[size_t(wRecord)] : nullptr;
}

// Distance from a car to a camera: the table-based length where the
// offset fits its table, else the exact one.
int32_t fn_lDistance(const tdstVector3D& a, const tdstVector3D& b)
{
    // The differences are taken in 64 bits because two 32-bit coordinates can lie further apart
    // than an int32_t holds. One axis out of range sends the whole distance to the exact function;
    // past the loop, narrowing back to 32 bits loses nothing.
    const int64_t a_ll[3] = {int64_t(a.x) - b.x, int64_t(a.y) - b.y, int64_t(a.z) - b.z};
    for (int64_t ll : a_ll)
        if (ll < -4096 * int64_t(FIX_ONE) || ll >= 4096 * int64_t(FIX_ONE))
            return fn_lPointDistance(a.x, a.y, a.z, b.x, b.y, b.z);
    return fn_lVectorNormFast({int32_t(a_ll[0]), int32_t(a_ll[1]), int32_t(a_ll[2])});
}

int32_t fn_lViewportSet(int32_t lViewport)
{
    return g_stCameraControl.a_stViewport[lViewport == 1 ? 1 : 0].lCurrentSet;
}

} // namespace

int32_t fn_lSwitchToTVCamera(int32_t lViewport, int32_t lSet, int32_t lEntry, int32_t lRacer, int32_t lValue)
{
    if (!fn_bSetIndex(lSet) || !fn_bRacerIndex(lRacer)) return 0;
    const tdstTVCameraSet& stSet = g_a_stTVCameraSets[lSet];
    // Outside the set's entries stands for no camera.
    if (lEntry < 0 || lEntry >= stSet.wCount) lEntry = -1;
    const int32_t lClass = lEntry >= 0 ? stSet.a_wClass[lEntry] : -1;
    const int32_t lType = lEntry >= 0 ? stSet.a_wType[lEntry] : -1;
    // The racer's entry and pointer are written before the viewports are looked at, so they are
    // kept up to date even for a racer no view follows, and also when lViewport is invalid.
    g_a_a_ucTVCameraEntry[lRacer][lSet] = lEntry >= 0 ? uint8_t(lEntry) : k_ucNoTVCamera;
    g_a_a_p_stTVCamera[lRacer][lSet] =
        (lClass == 0 || lClass == 1) ? const_cast<tdstTVCamera*>(fn_p_stEntryRecord(stSet, lEntry)) : nullptr;

    int32_t lFirst = lViewport, lLast = lViewport;
    // -1 stands for the local views: viewport 0, and viewport 1 as well with two local players.
    if (lViewport == -1) {
        lFirst = 0;
        lLast = fn_bTwoLocalPlayers() ? 1 : 0;
    } else if (lViewport < 0 || lViewport > 1) {
        return 0;
    }
    for (int32_t v = lFirst; v <= lLast; ++v) {
        // A view changes only if it shows this set and follows this racer; otherwise the new
        // camera waits in the tables.
        if (g_stCameraControl.a_stViewport[v].lCurrentSet != lSet || g_a_stCameras[v].lFollowedCar != lRacer) continue;
        if (lClass == 0) g_lCameraModeIndex = -1;
        // fn_vSetCameraMode is given no camera, so the view's own is loaded first, then stored
        // back with its mode and frame. The three calls must stay in this order.
        fn_vLoadWorkingCamera(&g_a_stCameras[v]);
        fn_vSetCameraMode(lClass, lType, lValue);
        fn_vStoreWorkingCamera(&g_a_stCameras[v], k_ulStoreMode | k_ulStoreFrame);
    }
    return 0;
}

bool fn_bTracksideCameraSelected(int32_t lSet, int32_t lRacer)
{
    if (!fn_bSetIndex(lSet) || !fn_bRacerIndex(lRacer)) return false;
    const tdstTVCameraSet& stSet = g_a_stTVCameraSets[lSet];
    const int32_t i = g_a_a_ucTVCameraEntry[lRacer][lSet];
    // The record is looked up first, so an entry outside the set, such as the mark for no camera,
    // does not reach a_wClass.
    return fn_p_stEntryRecord(stSet, i) && stSet.a_wClass[i] == 1;
}

void fn_vSwitchToNearestTVCamera(int32_t lViewport, int32_t lSet, int32_t lRacer)
{
    fn_lSwitchToTVCamera(lViewport, lSet, fn_lFindNearestTVCamera(lSet, lRacer), lRacer, 0);
}

// Only class 1 entries with a valid record compete, and on equal distances the lower entry stays.
// A result of -1, passed on to fn_lSwitchToTVCamera, selects no camera.
int32_t fn_lFindNearestTVCamera(int32_t lSet, int32_t lCar)
{
    const tdstCar* p_stCar = fn_p_stCameraCar(lCar);
    if (!fn_bSetIndex(lSet) || !p_stCar) return -1;
    const tdstTVCameraSet& stSet = g_a_stTVCameraSets[lSet];
    int32_t lBest = -1, lBestDistance = 0;
    for (int32_t j = 0; j < stSet.wCount; ++j) {
        const tdstTVCamera* p_st = fn_p_stEntryRecord(stSet, j);
        if (stSet.a_wClass[j] != 1 || !p_st) continue;
        const int32_t l = fn_lDistance(p_stCar->stPosition, p_st->stPosition);
        if (lBest < 0 || l < lBestDistance) {
            lBest = j;
            lBestDistance = l;
        }
    }
    return lBest;
}

// Compares the current camera with a single neighbour, the next one in the right direction or the
// previous one when driving the wrong way, and moves if the neighbour is strictly nearer. Returns
// 1 for forward, -1 for backward and 0 when the neighbour may not be entered or there is nothing
// to step from.
int32_t fn_lStepTVCamera(int32_t lViewport, int32_t lSet, int32_t lRacer, int32_t lValue)
{
    const tdstCar* p_stCar = fn_p_stCameraCar(lRacer);
    if (!fn_bSetIndex(lSet) || !p_stCar) return 0;
    const tdstTVCameraSet& stSet = g_a_stTVCameraSets[lSet];
    const int32_t i = g_a_a_ucTVCameraEntry[lRacer][lSet];
    const tdstTVCamera* p_stCurrent = fn_p_stEntryRecord(stSet, i);
    // Stepping needs a class 1 camera to start from; a racer without one must first get it through
    // a switch.
    if (!p_stCurrent || stSet.a_wClass[i] != 1) return 0;
    const int32_t l = fn_lDistance(p_stCar->stPosition, p_stCurrent->stPosition);
    auto fn_bNearer = [&](int32_t m) {
        const tdstTVCamera* p_st = fn_p_stEntryRecord(stSet, m);
        return p_st && fn_lDistance(p_stCar->stPosition, p_st->stPosition) < l;
    };
    if (g_a_stJoueurs[lRacer].lWrongWay == 0) {
        // The last entry leads back to 0: with five entries, entry 4 is compared with entry 0. The
        // neighbour's own a_wForward mark decides whether it may be entered.
        const int32_t m = i + 1 >= stSet.wCount ? 0 : i + 1;
        if (stSet.a_wForward[m] != 1) return 0;
        fn_lSwitchToTVCamera(lViewport, lSet, fn_bNearer(m) ? m : i, lRacer, lValue);
        return 1;
    }
    if (i == 0) {
        fn_lSwitchToTVCamera(0, 0, fn_lFindNearestTVCamera(0, lRacer), lRacer, lValue);
        return 0;
    }
    const int32_t m = i - 1;
    if (stSet.a_wBackward[m] != 1) return 0;
    fn_lSwitchToTVCamera(lViewport, lSet, fn_bNearer(m) ? m : i, lRacer, lValue);
    return -1;
}

int32_t fn_lStepTVCameraRepeat(int32_t lViewport, int32_t lSet, int32_t lRacer, int32_t lValue)
{
    // A step that stays on its camera still reports its direction: repeat
    // only while the camera changes, and never more than the set holds.
    if (!fn_bSetIndex(lSet) || !fn_bRacerIndex(lRacer)) return 0;
    int32_t lResult = 0;
    for (int32_t n = 0; n < k_lTVCameraSetSize; ++n) {
        const uint8_t ucBefore = g_a_a_ucTVCameraEntry[lRacer][lSet];
        const int32_t lStep = fn_lStepTVCamera(lViewport, lSet, lRacer, lValue);
        // The direction is recorded only after the entry has changed, so a step that stayed put
        // does not count in the result.
        if (lStep == 0 || g_a_a_ucTVCameraEntry[lRacer][lSet] == ucBefore) break;
        lResult = lStep;
    }
    return lResult;
}

void fn_vUpdateTVCameras()
{
    const int32_t lRacers = std::min<int32_t>(Table_Joueurs.ucTotal, k_lTVCameraRacers);
    for (int32_t k = 0; k < lRacers; ++k) {
        fn_lStepTVCamera(-1, 0, k, 0);
        fn_lStepTVCamera(-1, 1, k, 0);
    }
}

void fn_vCameraTVFixed(const tdstCar*, tdstCameraFrame* p_stFrame, int32_t lCar)
{
    const int32_t lSet = fn_lViewportSet(g_stCurrentCamera.lCameraIndex);
    if (!fn_bSetIndex(lSet) || !fn_bRacerIndex(lCar)) return;
    const tdstTVCamera* p_st = g_a_a_p_stTVCamera[lCar][lSet];
    if (!p_st) return;
    p_stFrame->stPosition = p_st->stPosition;
    p_stFrame->stOrientation.a_stRow[0] = p_st->stRight;
    p_stFrame->stOrientation.a_stRow[1] = p_st->stUp;
    p_stFrame->stOrientation.a_stRow[2] = p_st->stView;
    g_stCurrentCamera.lFieldOfView = p_st->lFieldOfView;
    if (fn_lGetViewportFov() != p_st->lFieldOfView) fn_vSetViewportFov(p_st->lFieldOfView);
}

// Turns the camera towards the car and scales its field of view with the distance: f0 at the
// reference distance r, twice f0 at 2r. Where that leaves the range 30000 to 400000, the value is
// held at the limit and the camera itself moves along its view line instead.
void fn_vCameraTVTracking(const tdstCar* p_stCar, tdstCameraFrame* p_stFrame, int32_t lCar)
{
    const int32_t lSet = fn_lViewportSet(g_stCurrentCamera.lCameraIndex);
    if (!fn_bSetIndex(lSet) || !fn_bRacerIndex(lCar) || !p_stCar) return;
    const tdstTVCamera* p_st = g_a_a_p_stTVCamera[lCar][lSet];
    if (!p_st) return;
    const int32_t r = p_st->lReferenceDistance, f0 = p_st->lFieldOfView;
    // Without a reference distance or field of view there is no zoom.
    if (r == 0 || f0 == 0) {
        fn_vCameraTVFixed(p_stCar, p_stFrame, lCar);
        return;
    }
    tdstVector3D& stView = p_stFrame->stOrientation.a_stRow[2];
    tdstVector3D& stRight = p_stFrame->stOrientation.a_stRow[0];
    tdstVector3D& stUp = p_stFrame->stOrientation.a_stRow[1];
    p_stFrame->stPosition = p_st->stPosition;
    tdstVector3D w = {fn_lWrapSub(p_stCar->stPosition.x, p_st->stPosition.x),
                      fn_lWrapSub(p_stCar->stPosition.y, p_st->stPosition.y),
                      fn_lWrapSub(p_stCar->stPosition.z, p_st->stPosition.z)};
    // With the car exactly at the camera there is no direction to take, so L stays 0 and the
    // frame's previous view row is kept.
    int32_t L = 0;
    if (w.x || w.y || w.z) {
        L = fn_lNormalizeVectorSafe(w);
        if (L) stView = w;
    }
    tdstVector3D stAxis;
    // Right comes from the new view row and up from the new right row, so the order matters. When
    // the view is vertical the product is zero and the old right row stays.
    fn_vCrossProduct(stView, {0, 0, -FIX_ONE}, stAxis);
    if ((stAxis.x || stAxis.y || stAxis.z) && fn_lNormalizeVectorSafe(stAxis)) stRight = stAxis;
    fn_vCrossProduct(stView, stRight, stAxis);
    if ((stAxis.x || stAxis.y || stAxis.z) && fn_lNormalizeVectorSafe(stAxis)) stUp = stAxis;

    const int32_t z = fn_lFixDiv(L, r);
    int64_t f = (int64_t(f0) * z) >> 16;
    int32_t lLimit = 0;
    if (f > 400000) lLimit = 400000;
    if (f < 30000) lLimit = 30000;
    if (lLimit) {
        f = lLimit;
        // r * lLimit / f0 is the distance at which the limit would be reached exactly. With f0 =
        // 100000 and r = 10 units, a car 50 units away would need 500000; 400000 belongs to 40
        // units, so the camera moves 10 units forward. At 2 units the limit 30000 belongs to 3,
        // and it moves back by 1.
        const int64_t llMove = int64_t(L) - int64_t(r) * lLimit / f0;
        const int32_t lMove = int32_t(std::clamp<int64_t>(llMove, INT32_MIN, INT32_MAX));
        for (int i = 0; i < 3; ++i)
            p_stFrame->stPosition[i] = fn_lWrapAdd(p_stFrame->stPosition[i], fn_lFixMul(stView[i], lMove));
    }
    if (fn_lGetViewportFov() != int32_t(f)) {
        fn_vSetViewportFov(int32_t(f));
        g_stCurrentCamera.lFieldOfView = int32_t(f);
    }
}

void fn_vCameraTrajectoryFlyby(int32_t)
{
    // Bounded by the current trajectory every frame: the trajectories of
    // another race may be shorter or fewer.
    if (g_stFlyby.lRoute < 0 || g_stFlyby.lRoute >= k_lMaxRoutes ||
        g_a_stRoutes[g_stFlyby.lRoute].lNbPoints <= 0 || !g_a_stRoutes[g_stFlyby.lRoute].p_stPoints)
        g_stFlyby = tdstFlybyState{};
    const tdstRoute& stRoute = g_a_stRoutes[g_stFlyby.lRoute];
    // The route chosen by the reset may be empty as well, so it is tested again before a point is
    // read.
    if (stRoute.lNbPoints <= 0 || !stRoute.p_stPoints) return;
    if (g_stFlyby.lPoint < 0 || g_stFlyby.lPoint >= stRoute.lNbPoints) g_stFlyby.lPoint = 0;
    g_stCurrentCamera.stFrame.stPosition = stRoute.p_stPoints[g_stFlyby.lPoint].stPosition;
    // One point is used per call, so the speed of the flight depends on the spacing of the points
    // and on how often this runs. After the last point it starts again at 0.
    g_stFlyby.lPoint = g_stFlyby.lPoint + 1 >= stRoute.lNbPoints ? 0 : g_stFlyby.lPoint + 1;
}
