// race/carcameras.cpp — the camera behaviours that ride with a car: rigid
// follow, chase with speed zoom, height band and push-out, sector overview,
// in-car eye, mirror and top views, and the car-mounted presets.
#include "cameras.h"
#include "car3d.h"

#include "geometry.h"
#include "object3d.h"
#include "sector.h"
#include "frametime.h"
#include "viewport.h"


#include <algorithm>
#include <cstdlib>

// What the chase camera remembers between frames, one entry per camera slot: the extra zoom
// distance and the car position at the last frame that was not settled.
tdstChaseCameraState g_a_stChaseCamera[2];
// One entry per camera slot, so two in-car views do not smooth into each other.
tdstInCarSmoothing g_a_stInCarSmoothing[2];
// Zero until fn_vInitCarCameraPresets has run, which must come before a preset is shown: a zero
// entry would give empty axes and a field of view of 0.
tdstCarCameraPreset g_a_stCarCameraPresets[k_lCarCameraPresets];

namespace {

// Offset (F, S, T), right, up, viewing direction, field of view.
constexpr int32_t k_a_a_lPresets[k_lCarCameraPresets][13] = {
    {43367, -119293, 28416, -65530, -1067, -329, -196, -8007, 65047, -1099, 65038, 8002, 234656},
    {-19263, 498, 91775, 635, 65530, 765, 1792, -783, 65508, 65510, -614, -1800, 90512},
    {123857, 416, 11945, 10, 65537, 33, -12939, -31, 64248, 64248, -17, 12938, 106892},
    {7276, -43284, 25915, -9343, 64863, 822, 1031, -683, 65527, 64860, 9354, -924, 314824},
    {-111732, -31211, 40703, 3988, 65407, 1056, -1993, -937, 65500, 65386, -4019, 1932, 209992},
    {94803, -45788, 40434, -2925, -65471, -467, 5908, -730, 65267, -65205, 2871, 5935, 188792},
    {295823, -210, 41357, 1, -65537, 0, -5224, 0, 65329, -65330, -2, -5224, 167404},
    {350199, -2896, 70007, 585, -65535, -458, 6773, -395, 65186, -65184, -630, 6770, 72588},
    {-110337, 22646, 39541, 2858, -65474, -443, -1393, -504, 65521, -65462, -2849, -1413, 172412},
    {226610, -65478, 14530, -20688, -62187, 28, 4879, -1593, 65336, -61994, 20626, 5133, 215000},
    {263429, 97120, 10866, 30586, -54641, -19341, 12488, -15143, 62529, -56601, -32868, 3345, 215000},
    {-181157, 115937, 39983, 37701, 51174, -15964, 9853, 12568, 63561, 52694, -38966, -464, 142928},
    {-128790, -244168, 34851, -56402, 33245, -2971, -4580, -1930, 65348, 33062, 56446, 3984, 136376},
    {-345626, -129768, 102523, -24273, 60829, 2396, 13578, 2894, 64049, 59343, 24219, -13675, 215000},
    {-547794, -561340, 201187, -45078, 46313, 10873, 16616, 1293, 63383, 44575, 46353, -12633, 215000},
};

// The world's z axis points up. The cross products below take this vector to derive sideways axes
// that stay horizontal.
constexpr tdstVector3D k_stDown = {0, 0, -FIX_ONE};

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
// The factor k is 16.16: FIX_ONE keeps the vector, 32768 halves it.
tdstVector3D fn_stScale(const tdstVector3D& v, int32_t k)
{
    return {fn_lFixMul(v.x, k), fn_lFixMul(v.y, k), fn_lFixMul(v.z, k)};
}
tdstVector3D fn_stNeg(const tdstVector3D& v) { return {fn_lWrapNeg(v.x), fn_lWrapNeg(v.y), fn_lWrapNeg(v.z)}; }
tdstVector3D fn_stCross(const tdstVector3D& a, const tdstVector3D& b)
{
    tdstVector3D st;
    fn_vCrossProduct(a, b, st);
    return st;
}

// A zero vector has no direction: the axis keeps its previous value.
void fn_vNormaliseInto(const tdstVector3D& v, tdstVector3D& stAxis)
{
    if (v.x == 0 && v.y == 0 && v.z == 0) return;
    tdstVector3D st = v;
    if (fn_lNormalizeVectorSafe(st) != 0) stAxis = st;
}

// A camera frame holds right, up and view in rows 0, 1 and 2, whereas a car's orientation holds
// forward in row 0, so the two matrices cannot be copied into each other. These helpers return
// references, and assigning to them changes the frame.
tdstVector3D& fn_rRight(tdstCameraFrame* p) { return p->stOrientation.a_stRow[0]; }
tdstVector3D& fn_rUp(tdstCameraFrame* p) { return p->stOrientation.a_stRow[1]; }
tdstVector3D& fn_rView(tdstCameraFrame* p) { return p->stOrientation.a_stRow[2]; }

// Viewing direction toward a point, right and up from it with the world's
// down axis.
void fn_vLookAlong(tdstCameraFrame* p_stFrame, const tdstVector3D& stDirection, bool bNormaliseUp)
{
    // The order matters: right is built from the new view, and up from both. A view along (1, 0,
    // 0) crossed with down gives right (0, 1, 0), and view crossed with right gives up (0, 0, 1).
    // A view straight up or down makes the first product zero, and right keeps its previous value.
    fn_vNormaliseInto(stDirection, fn_rView(p_stFrame));
    fn_vNormaliseInto(fn_stCross(fn_rView(p_stFrame), k_stDown), fn_rRight(p_stFrame));
    const tdstVector3D stUp = fn_stCross(fn_rView(p_stFrame), fn_rRight(p_stFrame));
    // Up is near unit length already when right was freshly derived, as the two factors are then
    // perpendicular units. The flag adds a rescale for the callers that want it; in both branches
    // a zero product leaves the old up axis.
    if (bNormaliseUp)
        fn_vNormaliseInto(stUp, fn_rUp(p_stFrame));
    else if (stUp.x || stUp.y || stUp.z)
        fn_rUp(p_stFrame) = stUp;
}

// Midpoint of the anchors of wheels 0 and 2. The sums are 64 bits wide because two coordinates of
// 20000.0 add up to 40000.0, past the 16.16 range.
tdstVector3D fn_stWheelMidpoint(const tdstCar* p_stCar)
{
    const tdstVector3D& a = p_stCar->stDynamics.a_stWheel[0].stAnchorWorld;
    const tdstVector3D& b = p_stCar->stDynamics.a_stWheel[2].stAnchorWorld;
    return {int32_t((int64_t(a.x) + b.x) >> 1), int32_t((int64_t(a.y) + b.y) >> 1),
            int32_t((int64_t(a.z) + b.z) >> 1)};
}

// Any camera index other than 1 falls back to slot 0, which keeps the result inside the two-entry
// state arrays.
int32_t fn_lCameraSlot()
{
    return g_stCurrentCamera.lCameraIndex == 1 ? 1 : 0;
}

int32_t fn_lLength(const tdstVector3D& v)
{
    return fn_lPointDistance(v.x, v.y, v.z, 0, 0, 0);
}

// Pushes out of the car's ground sector, then of its neighbours until one
// pushes; the number of pushes.
int32_t fn_lPushOutOfCarSectors(tdstVector3D& stEye, const tdstCar* p_stCar)
{
    const tdstSector* p_stSector = fn_p_stGetSector(p_stCar->lSector);
    if (!p_stSector) return 0;
    // The counter starts at 0 here and again for each neighbour, so one sector can push up to
    // three times. A push in the car's own sector does not stop the search; the first neighbour
    // that pushes does.
    int32_t lPushes = fn_lPushCameraOutOfFaces(stEye, FIX_ONE, p_stSector->p_stObject, 0);
    const int32_t lNeighbours = fn_lNeighbourCount(p_stSector);
    for (int32_t i = 0; i < lNeighbours; ++i) {
        const tdstSector* p_stNeighbour = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]);
        if (!p_stNeighbour) continue;
        const int32_t lNow = fn_lPushCameraOutOfFaces(stEye, FIX_ONE, p_stNeighbour->p_stObject, 0);
        lPushes += lNow;
        if (lNow) break;
    }
    return lPushes;
}

} // namespace

// Unpacks the table rows in column order: three values each for offset, right, up and view, then
// the field of view. The values are relative to the car and are turned into world axes later, in
// fn_vCameraCarPreset.
void fn_vInitCarCameraPresets()
{
    for (int32_t i = 0; i < k_lCarCameraPresets; ++i) {
        const int32_t* a_l = k_a_a_lPresets[i];
        tdstCarCameraPreset& st = g_a_stCarCameraPresets[i];
        st.stOffset = {a_l[0], a_l[1], a_l[2]};
        st.stRight = {a_l[3], a_l[4], a_l[5]};
        st.stUp = {a_l[6], a_l[7], a_l[8]};
        st.stView = {a_l[9], a_l[10], a_l[11]};
        st.lFieldOfView = a_l[12];
    }
}

// Picks the behaviour by class, then by type: class 0 rides with the car, class 1 holds the TV
// cameras, class 2 the mounted presets. An unknown class or type leaves the frame as it was. F, S,
// T and P are the axes and position handed in by the caller; the chase camera ignores them and
// reads the car itself.
void fn_vRunCameraBehaviour(const tdstCar* p_stCar, const tdstVector3D& F, const tdstVector3D& S,
                            const tdstVector3D& T, const tdstVector3D& P, int32_t lClass, int32_t lType,
                            tdstCameraFrame* p_stFrame, const tdstVector3D&, int32_t lCar)
{
    if (!p_stCar || !p_stFrame) return;
    if (lClass == 0) {
        switch (lType) {
        // 16384 is a quarter in 16.16, the share of the remaining gap closed per call.
        case 0: fn_vCameraFollowRigid(p_stFrame, P, F, S, T, 16384); break;
        case 1:
        case 4:
        case 5: fn_vCameraChase(p_stFrame, p_stCar); break;
        case 2: fn_vCameraSectorOverview(p_stCar, p_stFrame, P, F); break;
        case 3: fn_vCameraInCar(p_stFrame, p_stCar, F, S, T); break;
        case 15: fn_vCameraRearView(p_stFrame, p_stCar, F, S, T); break;
        case 16: fn_vCameraTopView(p_stFrame, p_stCar, F, S, T); break;
        default: break;
        }
    } else if (lClass == 1) {
        switch (lType) {
        case 0: fn_vCameraTVFixed(p_stCar, p_stFrame, lCar); break;
        case 1: fn_vCameraTVTracking(p_stCar, p_stFrame, lCar); break;
        case 2:
            // Without both conditions nothing runs and the frame keeps its last position and axes.
            if (fn_ulCarFollowedByCameras(lCar) && g_bRoutesLoaded) fn_vCameraTrajectoryFlyby(lCar);
            break;
        default: break;
        }
    } else if (lClass == 2) {
        // The preset is chosen per viewport. A number at or past the table's end changes neither
        // the frame nor the field of view.
        const int32_t lPreset = g_stCameraControl.a_stViewport[fn_lCameraSlot()].ucCarPreset;
        if (lPreset < k_lCarCameraPresets) {
            fn_vCameraCarPreset(lPreset, p_stCar, p_stFrame);
            g_stCurrentCamera.lFieldOfView = g_a_stCarCameraPresets[lPreset].lFieldOfView;
        }
    }
}

// Distance and height are doubled: the wanted eye is P - 2d·F + 2h·T, so a distance of 3.0 puts it
// 6 units behind P. The axes are taken over at once, and just the position is eased.
void fn_vCameraFollowRigid(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                           const tdstVector3D& S, const tdstVector3D& T, int32_t lFactor)
{
    const int32_t d = g_stCurrentCamera.lDistance, h = g_stCurrentCamera.lHeight;
    // A distance of 0 gives no viewing direction: the previous one stays.
    if (d > 0) fn_rView(p_stFrame) = F;
    // A negative distance puts the eye ahead of the car, so the view is reversed to look back at
    // it.
    if (d < 0) fn_rView(p_stFrame) = fn_stNeg(F);
    fn_rRight(p_stFrame) = S;
    fn_rUp(p_stFrame) = T;
    const tdstVector3D stWanted =
        fn_stAdd(fn_stSub(P, fn_stScale(F, fn_lWrapShl(d, 1))), fn_stScale(T, fn_lWrapShl(h, 1)));
    // Moves by lFactor of the gap per call, whatever the frame time. With a quarter, a gap of 8
    // units becomes 6, then 4.5.
    p_stFrame->stPosition =
        fn_stAdd(p_stFrame->stPosition, fn_stScale(fn_stSub(stWanted, p_stFrame->stPosition), lFactor));
}

// Tests the quads, then the triangles, and moves stEye along the normal of a face it is too close
// to. The eye changes as it goes, so later faces are tested against the moved point. The returned
// counter is lCounter plus the pushes made, and the search stops when it reaches 3; a caller can
// pass it on to share that limit between sectors.
int32_t fn_lPushCameraOutOfFaces(tdstVector3D& stEye, int32_t lLimit, const tdstObject3D* p_stObject,
                                 int32_t lCounter)
{
    if (!p_stObject || !p_stObject->p_stVertices) return lCounter;
    const tdstVertex3D* a_stV = p_stObject->p_stVertices;
    // The exponential of -1.5 times the frame delta: a delta of 0.04 gives about 0.94, and a
    // longer frame gives less. It scales the push below.
    const int32_t c = fn_lFixExpApprox(fn_lFixMul(-98304, g_lFrameDelta));
    // How far around a face the plan test still accepts the eye: the limit plus about 2.29 units.
    // The sum is made in 64 bits and capped so a large limit cannot wrap.
    const int32_t lMargin = int32_t(std::min<int64_t>(int64_t(lLimit) + 150000, INT32_MAX));
    auto fn_bPush = [&](const tdstVector3D& stNormal, uint32_t ulFlags, const uint16_t* p_uw, int iCorners) {
        // The tests below index the vertex table with these numbers, so a face naming a vertex
        // past the count is skipped. A negative count is read as 0, which rejects all faces.
        for (int i = 0; i < iCorners; ++i)
            if (p_uw[i] >= uint16_t(std::max<int16_t>(p_stObject->wNbVertices, 0))) return false;
        const tdstGroundFace stFace{const_cast<tdstVector3D*>(&stNormal), ulFlags, p_uw, nullptr};
        // The plan tests take the indices packed in pairs, the first in the low half: vertices 5
        // and 9 become 0x00090005. A triangle leaves the upper half of the second word at 0.
        const uint32_t ul01 = uint32_t(p_uw[0]) | uint32_t(p_uw[1]) << 16;
        const uint32_t ul23 = uint32_t(p_uw[2]) | uint32_t(iCorners == 4 ? p_uw[3] : 0) << 16;
        const bool bNear = iCorners == 4 ? fn_bPointNearQuadXY(lMargin, stEye, ul01, ul23, a_stV)
                                         : fn_bPointNearTriangleXY(lMargin, stEye, ul01, ul23, a_stV);
        if (!bNear) return false;
        int32_t v = iCorners == 4 ? fn_lHeightAboveQuad(stEye, lLimit, stFace, a_stV)
                                  : fn_lHeightAboveTriangle(stEye, lLimit, stFace, a_stV);
        // Zero or less means no push from this face. The cap keeps one face from moving the eye by
        // more than lLimit times the normal.
        if (v <= 0) return false;
        if (v > lLimit) v = lLimit;
        tdstVector3D stPush = fn_stScale(stNormal, fn_lFixMul(c, v));
        // A face without the ground flag keeps just the share 1 - c of its vertical push, about 6%
        // when c is 0.94, so walls move the eye mostly sideways.
        if (!(ulFlags & k_ulFaceGround)) stPush.z = fn_lFixMul(stPush.z, FIX_ONE - c);
        stEye = fn_stAdd(stEye, stPush);
        return true;
    };
    // The counter goes up for faces that pushed, not for faces tested, because && evaluates the
    // increment after a successful push. The table pointer is part of the loop condition, so a
    // count without a table runs no pass.
    for (int16_t i = 0; i < p_stObject->wNbQuads && p_stObject->p_stQuads; ++i) {
        const tdstQuadrilatere& st = p_stObject->p_stQuads[i];
        if (fn_bPush(st.stNormal, st.ulFlags, st.a_uwVertex, 4) && ++lCounter >= 3) return lCounter;
    }
    for (int16_t i = 0; i < p_stObject->wNbTriangles && p_stObject->p_stTriangles; ++i) {
        const tdstTriangle& st = p_stObject->p_stTriangles[i];
        if (fn_bPush(st.stNormal, st.ulFlags, st.a_uwVertex, 3) && ++lCounter >= 3) return lCounter;
    }
    return lCounter;
}

// Splits the offset from look point to eye into parts along, across and above the car, eases each
// toward its wanted value and puts the eye together again. Distance and height limits follow, then
// the track's faces. The zoom and the last car position live in the slot's chase state, so they
// carry over to the next frame.
void fn_vCameraChase(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar)
{
    tdstCurrentCamera& w = g_stCurrentCamera;
    tdstChaseCameraState& st = g_a_stChaseCamera[fn_lCameraSlot()];
    const tdstVector3D& P = p_stCar->stPosition;
    const tdstVector3D& F = p_stCar->stOrientation.a_stRow[0];
    const int32_t d = w.lDistance, h = w.lHeight;

    // 1. Look point and the horizontal axes; a forward row straight up has
    // no horizontal part, and the previous viewing direction serves.
    const tdstVector3D H = fn_stAdd(P, p_stCar->stHeadOffset);
    // The look point is the head point moved forward by one length of the car's forward row.
    const tdstVector3D L = fn_stAdd(H, F);
    tdstVector3D Fh = fn_rView(p_stFrame);
    Fh.z = Fh.z >= 0 ? 0 : Fh.z;
    {
        tdstVector3D stForward = F;
        // Only an upward slope is flattened. Forward (0.8, 0, 0.6) ends as (1, 0, 0) after
        // normalising, while (0.8, 0, -0.6) keeps its dip, so the axes below tilt when the car
        // points downhill.
        if (stForward.z >= 0) stForward.z = 0;
        fn_vNormaliseInto(stForward, Fh);
        // Last resort when neither the car nor the previous view gives a direction: the world's x
        // axis, so that R and U do not collapse to zero.
        if (Fh.x == 0 && Fh.y == 0 && Fh.z == 0) Fh = {FIX_ONE, 0, 0};
    }
    // With a level Fh these are unit axes across and above the car. U comes out pointing up
    // because down enters the double product through R.
    const tdstVector3D R = fn_stCross(k_stDown, Fh);
    const tdstVector3D U = fn_stCross(R, Fh);

    // 2. Speed zoom.
    const int32_t s = fn_lDotProduct(Fh, p_stCar->stVelocity);
    int32_t& e = st.lExtraDistance;
    const int32_t lZoomStep = fn_lFixMul(32000, g_lFrameDelta);
    // The extra distance grows above a speed of 25 along Fh until it reaches 2 units, and shrinks
    // again at about 0.24 or less. Between those speeds it holds its value, so the camera does not
    // pump in and out around one threshold.
    if (w.lSpeedZoom == 0) {
        e = 0;
    } else if (e < 2 * FIX_ONE && s > 25 * FIX_ONE) {
        e += lZoomStep;
    } else if (e > 0 && s <= 16000) {
        e -= lZoomStep;
    }
    // Clears the small or negative remainder of the last subtraction. The settled test below needs
    // exactly 0.
    if (e < 5) e = 0;

    // 3. Where the eye is against where it should be.
    const tdstVector3D D = fn_stSub(p_stFrame->stPosition, L);
    // The eye's offset in the car's axes. An eye behind the look point has a negative a.
    const int32_t a = fn_lDotProduct(Fh, D), r = fn_lDotProduct(R, D), u = fn_lDotProduct(U, D);
    // The wanted distance is twice the setting plus the zoom: 2.5 with an extra 1.0 gives 7 units.
    const int32_t m = fn_lWrapShl(fn_lWrapAdd(d, e), 1);
    // An eye within 3 units along the axis is asked to rise to 3h instead of 2h, so it passes
    // higher over the car. The 64-bit abs also covers the lowest 32-bit value.
    const int32_t lWantedUp = std::abs(int64_t(a)) < 3 * FIX_ONE ? fn_lFixMul(3 * FIX_ONE, h) : fn_lWrapShl(h, 1);

    // 4. The corrections this frame.
    const int32_t g = fn_lFixDiv(g_lFrameDelta, 43840);
    // The wanted place along Fh is -m. With m at 6 and the eye at -5 the difference is -1, which
    // moves the eye back.
    const int32_t ca = fn_lFixMul(fn_lWrapSub(fn_lWrapNeg(m), a), g);
    // The doubled difference makes the height correct twice as fast as the distance.
    const int32_t cu = fn_lFixMul(fn_lWrapShl(fn_lWrapSub(lWantedUp, u), 1), g);
    const int32_t cr = fn_lFixMul(fn_lWrapNeg(r), g);

    const tdstVector3D stStart = p_stFrame->stPosition;
    tdstVector3D stEye = stStart;
    bool bPushAllowed = true;
    // With the car unmoved, no zoom and corrections under 100, about 0.0015 units, the eye is left
    // exactly where it is, so a parked car gets a still picture. The face test in step 9 still
    // runs.
    const bool bSettled = P == st.stLastCarPosition && std::abs(ca) < 100 && std::abs(cu) < 100 &&
                          std::abs(cr) < 100 && e == 0;
    if (!bSettled) {
        // 6. Along and across the car; the up part is built again below.
        st.stLastCarPosition = P;
        stEye = fn_stAdd(stEye, fn_stAdd(fn_stScale(Fh, ca), fn_stScale(R, cr)));
        // Takes out the whole up part, not just its correction, so that step 7 measures the
        // distance without height.
        stEye = fn_stSub(stEye, fn_stScale(U, u));

        // 7. Distance band.
        const tdstVector3D stOut = fn_stSub(stEye, L);
        const int32_t l = fn_lLength(stOut);
        // Twice the half extent along the body's x axis, which is the full extent of the box on
        // that axis.
        const int32_t lBound = fn_lWrapShl(fn_stCarBodyBox(p_stCar->p_st3DCar).lHalfX, 1);
        // Too far out: the offset is scaled down to m, so l of 8 and m of 6 give a factor of 0.75.
        // As l exceeds a non-negative m here, the divisor is above zero. The face pushes are then
        // skipped for this frame.
        if (l > m && m >= 0) {
            stEye = fn_stAdd(L, fn_stScale(stOut, fn_lFixDiv(m, l)));
            bPushAllowed = false;
        } else if (g_bCameraModeChanged && l > 0 && l < lBound) {
            // After a change of mode an eye closer than the body's extent is moved out to it. The
            // flag is cleared here, so it stays pending until a frame takes this branch.
            stEye = fn_stAdd(L, fn_stScale(stOut, fn_lFixDiv(lBound, l)));
            fn_vSetCameraModeChanged(0);
        }
        // 8. Height band, added back after the distance band: the band
        // bounds the eye's distance across the up axis.
        const bool bDown = fn_lFixMul(u, U.z) < 0 && fn_lFixMul(cu, U.z) < 0;
        if (!bDown) {
            const int32_t lHigh = fn_lWrapShl(h, 2), lLow = fn_lWrapShl(h, 1);
            // Outside the band from 2h to 4h the height jumps to the nearer end; inside it moves
            // by cu. With h at 1.0, a height of 5 becomes 4, 1 becomes 2, and 3 becomes 3 + cu.
            const int32_t lUp = u > lHigh ? lHigh : u < lLow ? lLow : fn_lWrapAdd(u, cu);
            stEye = fn_stAdd(stEye, fn_stScale(U, lUp));
        }
    }

    // 9. Out of the track's faces; a push keeps this frame's x and y.
    if (bPushAllowed && fn_lPushOutOfCarSectors(stEye, p_stCar)) {
        stEye.x = stStart.x;
        stEye.y = stStart.y;
    }

    // 10. Orientation when the eye moved.
    if (!(stEye == stStart)) {
        p_stFrame->stPosition = stEye;
        fn_vLookAlong(p_stFrame, fn_stAdd(fn_stSub(L, stEye), F), false);
    }
}

// Turns toward P from the position of the previous call and then moves the eye, so the orientation
// trails the position by one call. If the sector or its mesh cannot be used, the turn is kept and
// the position stays.
void fn_vCameraSectorOverview(const tdstCar* p_stCar, tdstCameraFrame* p_stFrame, const tdstVector3D& P,
                              const tdstVector3D&)
{
    fn_vLookAlong(p_stFrame, fn_stSub(P, p_stFrame->stPosition), true);
    const tdstSector* p_stSector = fn_p_stGetSector(p_stCar->lSector);
    if (!p_stSector || !p_stSector->p_stObject || !p_stSector->p_stObject->p_stVertices ||
        p_stSector->p_stObject->wNbVertices <= 0)
        return;
    // The middle of the sector's bounds in x and y, and 10 units above the mesh's first vertex in
    // z.
    const tdstVector3D stTarget = {int32_t((int64_t(p_stSector->stMin.x) + p_stSector->stMax.x) >> 1),
                                   int32_t((int64_t(p_stSector->stMin.y) + p_stSector->stMax.y) >> 1),
                                   fn_lWrapAdd(p_stSector->p_stObject->p_stVertices[0].z, 10 * FIX_ONE)};
    // Straight up is the fallback when target and car leave no direction; fn_vNormaliseInto then
    // keeps this start value.
    tdstVector3D stW = {0, 0, FIX_ONE};
    fn_vNormaliseInto(fn_stAdd(fn_stSub(stTarget, P), {0, 0, FIX_ONE}), stW);
    // The eye sits 10 units from the car toward that target, however far the target is.
    p_stFrame->stPosition = fn_stAdd(P, fn_stScale(stW, 10 * FIX_ONE));
}

// Eases the car's axes, places the eye along them, then turns the frame by the look angles. The
// smoothed axes belong to the camera slot, while the look angles in stInCar are shared by both
// slots.
void fn_vCameraInCar(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                     const tdstVector3D& S, const tdstVector3D& T)
{
    tdstInCarCameraSettings& stIn = g_stCameraControl.stInCar;
    tdstInCarSmoothing& stSmooth = g_a_stInCarSmoothing[fn_lCameraSlot()];
    fn_vSetViewportFov(stIn.lFieldOfView);
    g_stCurrentCamera.lFieldOfView = stIn.lFieldOfView;
    stSmooth.a_stStage1[0] = F;
    stSmooth.a_stStage1[1] = S;
    stSmooth.a_stStage1[2] = T;
    // The second stage closes half of the gap per call, independent of the frame time: from 0
    // toward 1.0 it goes 0.5, 0.75, 0.875.
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 3; ++i)
            stSmooth.a_stStage2[a][i] += fn_lWrapSub(stSmooth.a_stStage1[a][i], stSmooth.a_stStage2[a][i]) >> 1;
    // The look angles close an eighth of the gap per call, so a gap of 800 shrinks by 100. A
    // positive gap under 8 shifts to 0, and the angle rests there.
    stIn.lSmoothYaw += fn_lWrapSub(stIn.lTargetYaw, stIn.lSmoothYaw) >> 3;
    stIn.lSmoothPitch += fn_lWrapSub(stIn.lTargetPitch, stIn.lSmoothPitch) >> 3;
    fn_rView(p_stFrame) = stSmooth.a_stStage2[0];
    fn_rRight(p_stFrame) = stSmooth.a_stStage2[1];
    fn_rUp(p_stFrame) = stSmooth.a_stStage2[2];
    tdstVector3D stEye = fn_stAdd(p_stCar->stPosition, p_stCar->stHeadOffset);
    // The eye is placed before the look rotation, so turning the head changes the view without
    // swinging the eye around the car.
    stEye = fn_stAdd(stEye, fn_stScale(fn_rView(p_stFrame), stIn.lEyeForward));
    stEye = fn_stAdd(stEye, fn_stScale(fn_rRight(p_stFrame), stIn.lEyeRight));
    stEye = fn_stAdd(stEye, fn_stScale(fn_rUp(p_stFrame), stIn.lEyeUp));
    p_stFrame->stPosition = stEye;
    // Yaw comes first and turns the right axis with it; the pitch then uses that turned axis.
    fn_vRotateFrameAroundAxis(*p_stFrame, fn_rUp(p_stFrame), stIn.lSmoothYaw);
    fn_vRotateFrameAroundAxis(*p_stFrame, fn_rRight(p_stFrame), fn_lWrapAdd(stIn.lSmoothPitch, stIn.lPitchOffset));
    // Averaging axes shortens them and spoils their right angles: halfway between two
    // perpendicular units the length is about 0.71. The frame is squared up again before it is
    // used.
    fn_vOrthonormalizeFrame(*p_stFrame);
}

// Looks backward from 1.5 units above and 1.5 behind the wheel midpoint. S stays the right axis
// although the view is reversed, which swaps left and right in the picture as a mirror does.
void fn_vCameraRearView(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                        const tdstVector3D& S, const tdstVector3D& T)
{
    fn_rView(p_stFrame) = fn_stNeg(F);
    fn_rRight(p_stFrame) = S;
    fn_rUp(p_stFrame) = T;
    p_stFrame->stPosition = fn_stSub(fn_stAdd(fn_stWheelMidpoint(p_stCar), fn_stScale(T, 98304)),
                                     fn_stScale(F, 98304));
}

// Looks down the car's own up axis from 50.5 units above and 1.5 behind the wheel midpoint, with
// the car's forward at the top of the picture. The axes are the car's, so the view tilts and turns
// with it.
void fn_vCameraTopView(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                       const tdstVector3D& S, const tdstVector3D& T)
{
    fn_rView(p_stFrame) = fn_stNeg(T);
    fn_rRight(p_stFrame) = S;
    fn_rUp(p_stFrame) = F;
    p_stFrame->stPosition = fn_stSub(fn_stAdd(fn_stWheelMidpoint(p_stCar), fn_stScale(T, 50 * FIX_ONE + 32768)),
                                     fn_stScale(F, 98304));
}

void fn_vCameraCarPreset(int32_t lPreset, const tdstCar* p_stCar, tdstCameraFrame* p_stFrame)
{
    if (lPreset < 0 || lPreset >= k_lCarCameraPresets) return;
    const tdstCarCameraPreset& st = g_a_stCarCameraPresets[lPreset];
    // The car's orientation holds F, S and T as rows: its transpose has
    // them as columns.
    const tdstMatrix3D& M = p_stCar->stOrientation;
    tdstVector3D stOut;
    // The transpose turns car coordinates into x·F + y·S + z·T. Preset 1, with the offset (-19263,
    // 498, 91775), therefore sits about 0.29 units behind and 1.4 above the car's position.
    p_stFrame->stPosition = fn_stAdd(p_stCar->stPosition, fn_vMulTransposeMatrixVector(M, st.stOffset, stOut));
    fn_vMulTransposeMatrixVector(M, st.stRight, fn_rRight(p_stFrame));
    fn_vMulTransposeMatrixVector(M, st.stUp, fn_rUp(p_stFrame));
    fn_vMulTransposeMatrixVector(M, st.stView, fn_rView(p_stFrame));
    g_stCurrentCamera.lFieldOfView = st.lFieldOfView;
}

// ---- Kept in the module, not called by the game ----

void fn_vCameraFixedOffset(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                           const tdstVector3D& S, const tdstVector3D& T)
{
    fn_rRight(p_stFrame) = S;
    fn_rUp(p_stFrame) = T;
    fn_rView(p_stFrame) = F;
    // Three units ahead of P and three above it, looking along F with no easing.
    p_stFrame->stPosition = fn_stAdd(P, fn_stAdd(fn_stScale(T, 3 * FIX_ONE), fn_stScale(F, 3 * FIX_ONE)));
}

// Takes the same eye offsets as fn_vCameraInCar but applies the car's axes directly. The look
// angles are ignored and the field of view is left alone.
void fn_vCameraInCarUnsmoothed(tdstCameraFrame* p_stFrame, const tdstCar* p_stCar, const tdstVector3D& F,
                               const tdstVector3D& S, const tdstVector3D& T)
{
    const tdstInCarCameraSettings& stIn = g_stCameraControl.stInCar;
    fn_rView(p_stFrame) = F;
    fn_rRight(p_stFrame) = S;
    fn_rUp(p_stFrame) = T;
    tdstVector3D stEye = fn_stAdd(p_stCar->stPosition, p_stCar->stHeadOffset);
    stEye = fn_stAdd(stEye, fn_stScale(F, stIn.lEyeForward));
    stEye = fn_stAdd(stEye, fn_stScale(S, stIn.lEyeRight));
    p_stFrame->stPosition = fn_stAdd(stEye, fn_stScale(T, stIn.lEyeUp));
}

// The world's y axis is at the top of the picture whatever the car's heading. The height is added
// to P as it is, not doubled as in the follow camera.
void fn_vCameraStraightDown(tdstCameraFrame* p_stFrame, const tdstVector3D& P, int32_t lHeight)
{
    fn_rView(p_stFrame) = {0, 0, -65336};
    fn_rRight(p_stFrame) = {65336, 0, 0};
    fn_rUp(p_stFrame) = {0, 65336, 0};
    p_stFrame->stPosition = {P.x, P.y, fn_lWrapAdd(P.z, lHeight)};
}

void fn_vCameraStraightDownAlong(tdstCameraFrame* p_stFrame, const tdstVector3D& P, const tdstVector3D& F,
                                 int32_t lHeight)
{
    // Up along the car's horizontal forward axis; a car pointing straight
    // up or down keeps the previous axes.
    p_stFrame->stPosition = {P.x, P.y, fn_lWrapAdd(P.z, lHeight)};
    tdstVector3D stUp = {F.x, F.y, 0};
    // The position was set before this test, so the camera still follows a car whose axes give no
    // heading.
    if ((stUp.x == 0 && stUp.y == 0) || fn_lNormalizeVectorSafe(stUp) == 0) return;
    fn_rView(p_stFrame) = {0, 0, -65336};
    fn_rUp(p_stFrame) = fn_stScale(stUp, 65336);
    // Up crossed with the world's up gives right: heading (0, 1, 0) yields (1, 0, 0), the same
    // layout as fn_vCameraStraightDown.
    fn_rRight(p_stFrame) = fn_stScale(fn_stCross(stUp, {0, 0, FIX_ONE}), 65336);
}

// Sets the height so that the point is seen from the origin at elevation lAngle; x and y stay. The
// rise is the plan distance times sine over cosine: offsets 3 and 4 give a distance of 5, and at
// 45 degrees z ends 5 above the origin. A zero cosine leaves the point unchanged.
void fn_vCorrectHeightFromElevation(tdstVector3D& stPoint, const tdstVector3D& stOrigin, int32_t lAngle)
{
    const int32_t lCos = fn_lFixCos(lAngle);
    if (lCos == 0) return;
    const int32_t lAcross = fn_lNorm2D(fn_lWrapSub(stPoint.x, stOrigin.x), fn_lWrapSub(stPoint.y, stOrigin.y));
    stPoint.z = fn_lWrapAdd(stOrigin.z, fn_lFixDiv(fn_lFixMul(lAcross, fn_lFixSin(lAngle)), lCos));
}

bool fn_bPointsCloserThan(const tdstVector3D& a, const tdstVector3D& b, int32_t lLimit)
{
    // The margin of 256 is 1/256 of a unit: with a limit of 1.0 the distance must be below 65280.
    return fn_lLength(fn_stSub(a, b)) < lLimit - 256;
}

// Turns the point around the car's head in plan and keeps its height until a face pushes it. A
// point 5 units along x lands 5 units along y after a quarter turn. The push counter is carried
// from sector to sector, so all of them together make at most three pushes.
void fn_vCameraOrbit(tdstVector3D& stPoint, const tdstCar* p_stCar, int32_t lAngle)
{
    const tdstVector3D H = fn_stAdd(p_stCar->stPosition, p_stCar->stHeadOffset);
    const int32_t dx = fn_lWrapSub(stPoint.x, H.x), dy = fn_lWrapSub(stPoint.y, H.y);
    const int32_t c = fn_lFixCos(lAngle), s = fn_lFixSin(lAngle);
    stPoint.x = fn_lWrapAdd(H.x, fn_lWrapSub(fn_lFixMul(dx, c), fn_lFixMul(dy, s)));
    stPoint.y = fn_lWrapAdd(H.y, fn_lWrapAdd(fn_lFixMul(dx, s), fn_lFixMul(dy, c)));
    const tdstSector* p_stSector = fn_p_stGetSector(p_stCar->lSector);
    if (!p_stSector) return;
    int32_t lPushes = fn_lPushCameraOutOfFaces(stPoint, FIX_ONE, p_stSector->p_stObject, 0);
    const int32_t lNeighbours = fn_lNeighbourCount(p_stSector);
    for (int32_t i = 0; i < lNeighbours && lPushes < 3; ++i)
        if (const tdstSector* p_stNeighbour = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]))
            lPushes = fn_lPushCameraOutOfFaces(stPoint, FIX_ONE, p_stNeighbour->p_stObject, lPushes);
}

// Returns true once the position is within 4000, about 0.06 units, and then leaves the frame
// untouched. The orientation is not part of that test, so a caller that needs the exact axes must
// copy them itself.
bool fn_bSmoothFrameToward(tdstCameraFrame* p_stFrame, const tdstCameraFrame& stTarget)
{
    if (fn_lLength(fn_stSub(p_stFrame->stPosition, stTarget.stPosition)) < 4000) return true;
    // The share of the gap that remains after this frame, from the exponential of -2.35 times the
    // frame delta: a delta of 0.1 keeps about 79%. Tying it to the frame time makes the easing
    // much the same at different frame rates.
    const int32_t f = fn_lFixExpApprox(fn_lFixMul(-154010, g_lFrameDelta));
    auto fn_vToward = [f](tdstVector3D& v, const tdstVector3D& t) { v = fn_stAdd(t, fn_stScale(fn_stSub(v, t), f)); };
    fn_vToward(p_stFrame->stPosition, stTarget.stPosition);
    // The three rows are blended separately and not normalised afterwards.
    for (int i = 0; i < 3; ++i)
        fn_vToward(p_stFrame->stOrientation.a_stRow[i], stTarget.stOrientation.a_stRow[i]);
    return false;
}
