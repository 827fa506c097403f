// tools/dataset/physics_ground.cpp — the synthetic grounds of the car
// scenarios: strips of quadrilaterals along x.
#include "physics_ground.h"
#include "track_generator.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racestart.h"
#include "startgrid.h"
#include "grid.h"

#include "fixmath.h"
#include "geometry.h"
#include "trackgeom.h"
#include "frametime.h"

#include <algorithm>
#include <cmath>

namespace {

// Builds grounds and cars in memory so that car physics can run without track files. A height
// function and a list of stations give a mesh of strips, which a Build turns into sectors and
// publishes through the global sector table. The car maker fills one slot of the global car and
// participant tables and places the car, and the input filler prepares the shared working record
// for a step. The globals point into the built objects, so these must stay alive and in place
// while the physics runs.
constexpr int32_t k_lOne = 65536;
// Truncates towards zero: F(0.5) is 32768 and F(-0.3) is -19660. The argument must stay within
// about 32767 either way to fit 16.16.
constexpr int32_t F(double x) { return (int32_t)(x * 65536.0); }
constexpr uint32_t k_ulGroundBit = 1u << 27;
constexpr int32_t k_lHalfWidth = 20;
// The ramp: flat to 100 m, rising to 2.5 m at 120 m, then the ground at -2 m.
constexpr int32_t k_lRampStart = 100, k_lRampEnd = 120;

// tan 20 degrees in 16.16.
constexpr int32_t k_lSlope20 = 23853;

// Stations are whole metres. The even grounds get 21 of them, 25 m apart; the ramp has its own
// list, with 120 and 121 on the two sides of the drop.
std::vector<int32_t> fn_a_lStations(ePhysicsGround eKind)
{
    if (eKind == ePhysicsGround::Ramp) return {-50, 0, 50, 100, 110, 120, 121, 200, 300, 450};
    std::vector<int32_t> a;
    for (int32_t x = -50; x <= 450; x += 25) a.push_back(x);
    return a;
}

}   // namespace

int32_t fn_lPhysicsGroundHeight(ePhysicsGround eKind, int32_t x)
{
    switch (eKind) {
    case ePhysicsGround::Flat: return 0;
    // The product needs 64 bits: at x = 100 m it is 6553600 * 23853, which shifts down to 2385300,
    // about 36.4 m.
    case ePhysicsGround::Slope20: return (int32_t)(((int64_t)x * k_lSlope20) >> 16);
    case ePhysicsGround::Ramp:
        if (x <= k_lRampStart * k_lOne) return 0;
        // The factor is 5 / 40, a rise of one in eight: 110 m gives 1.25 m and 120 m gives 2.5 m.
        if (x <= k_lRampEnd * k_lOne)
            return (int32_t)((int64_t)(x - k_lRampStart * k_lOne) * 5 / (2 * (k_lRampEnd - k_lRampStart)));
        return -2 * k_lOne;
    }
    return 0;
}

tdstObjectSpec fn_stPhysicsGround(ePhysicsGround eKind)
{
    tdstObjectSpec st;
    st.szName = eKind == ePhysicsGround::Flat ? "flat" : eKind == ePhysicsGround::Slope20 ? "slope" : "ramp";
    const std::vector<int32_t> a_lX = fn_a_lStations(eKind);
    // Three lateral lines: verge, road, road, verge at -20, -8, 8, 20 m.
    const int32_t a_lY[4] = {-k_lHalfWidth, -8, 8, k_lHalfWidth};
    for (size_t i = 0; i < a_lX.size(); ++i) {
        int32_t z = fn_lPhysicsGroundHeight(eKind, a_lX[i] * k_lOne);
        // The ramp's lip and the ground beyond it share a station a metre apart.
        if (eKind == ePhysicsGround::Ramp && a_lX[i] == k_lRampEnd) z = fn_lPhysicsGroundHeight(eKind, k_lRampEnd * k_lOne - 1);
        // Each station adds exactly four vertices, which is what lets the faces below find line j
        // of station i at 4 * i + j.
        for (int32_t y : a_lY) st.a_a_lVertices.push_back({a_lX[i] * k_lOne, y * k_lOne, z});
    }
    for (size_t i = 0; i + 1 < a_lX.size(); ++i) {
        // A strip here would join the lip at 2.5 m to the ground at -2 m with a steep face instead
        // of leaving a drop.
        if (eKind == ePhysicsGround::Ramp && a_lX[i] == k_lRampEnd) continue;   // the gap of the drop
        for (int j = 0; j < 3; ++j) {
            // For i = 1 and j = 2 this gives a = 6 and b = 10, so the face is 6, 10, 11, 7.
            const int32_t a = (int32_t)(4 * i + j), b = (int32_t)(4 * (i + 1) + j);
            tdstFaceSpec f;
            f.szText = "00808080";
            f.lKind = 4;
            // Counter-clockwise seen from above: +x then +y.
            f.a_lVertex = {a, b, b + 1, a + 1};
            // Strip 1 lies between -8 and 8 m and is the road; strips 0 and 2 are the verges.
            f.ulFlags = k_ulGroundBit | fn_ulGroundKindFlags(j == 1 ? k_lPhysicsRoadKind : k_lPhysicsVergeKind);
            st.a_stFaces.push_back(f);
        }
    }
    // The vertex farthest from the origin is on the slope at 450 m, about 479 m away, so 500 m
    // holds all three grounds.
    st.ulRadius = 500 * k_lOne;
    return st;
}

// The position in the list is the kind's number, so the order must match k_lPhysicsRoadKind and
// k_lPhysicsVergeKind.
std::vector<tdstGroundKindSpec> fn_a_stPhysicsGroundKinds()
{
    std::vector<tdstGroundKindSpec> a(2);
    a[0].a_lValues = {65536, 0, 0, 0};          // road: full grip
    a[1].a_lValues = {45875, 3000, 0, 0};       // verge: 0.7 grip, rolling resistance
    return a;
}

// The object and sector point into this struct's own vectors and members, so a copy of the struct
// would still point at the one it came from.
void tdstPhysicsGround::Build(const tdstObjectSpec& stSpec)
{
    a_stVertices.clear();
    a_stQuads.clear();
    for (const auto& v : stSpec.a_a_lVertices) a_stVertices.push_back({v[0], v[1], v[2]});
    for (const tdstFaceSpec& f : stSpec.a_stFaces) {
        tdstQuadrilatere q{};
        // Reads four corners whatever the face's kind, so the caller must pass quadrilaterals
        // only.
        for (int i = 0; i < 4; ++i) q.a_uwVertex[i] = (uint16_t)f.a_lVertex[i];
        q.ulFlags = f.ulFlags;
        q.wNextFace = -1;
        a_stQuads.push_back(q);
    }
    // The loop goes by reference because the view carries a pointer to the quadrilateral's own
    // normal; the vertices must already be in place.
    for (tdstQuadrilatere& q : a_stQuads) {
        const tdstGroundFace g{&q.stNormal, q.ulFlags, q.a_uwVertex, nullptr};
        fn_bQuadFaceNormal(g, a_stVertices.data());
    }
    stObject = {};
    stObject.wNbVertices = (int16_t)a_stVertices.size();
    stObject.wNbQuads = (int16_t)a_stQuads.size();
    stObject.p_stVertices = a_stVertices.data();
    stObject.p_stQuads = a_stQuads.data();
    stSector = {};
    stSector.p_stObject = &stObject;
    // Starting inside out makes the first vertex set both corners of the box.
    stSector.stMin = {INT32_MAX, INT32_MAX, INT32_MAX};
    stSector.stMax = {INT32_MIN, INT32_MIN, INT32_MIN};
    for (const tdstVertex3D& v : a_stVertices)
        for (int i = 0; i < 3; ++i) {
            stSector.stMin[i] = std::min(stSector.stMin[i], v[i]);
            stSector.stMax[i] = std::max(stSector.stMax[i], v[i]);
        }
    // Flat ground would otherwise have a box without height; with this it reaches from -2 to 10 m.
    stSector.stMin.z -= 2 * k_lOne, stSector.stMax.z += 10 * k_lOne;
    g_a_stSectors = &stSector;
    g_lNbSectors = 1;
}

void tdstPhysicsTrack::Build(const tdstGeneratedTrack& stTrack)
{
    const size_t n = stTrack.a_stSectors.size();
    // All three lists get their full size first, because pointers to their elements are kept and
    // growth would move them.
    a_stGrounds.assign(n, tdstPhysicsGround{});
    a_stSectors.assign(n, tdstSector{});
    a_a_stNeighbours.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        // Works on a copy, so dropping the faces that are not quadrilaterals leaves the generated
        // track whole.
        tdstObjectSpec stQuads = stTrack.a_stSectors[i];
        std::erase_if(stQuads.a_stFaces, [](const tdstFaceSpec& f) { return f.lKind != 4; });
        a_stGrounds[i].Build(stQuads);
        a_stSectors[i] = a_stGrounds[i].stSector;
        a_stSectors[i].p_stObject = &a_stGrounds[i].stObject;
    }
    for (const tdstZoneSpec& z : stTrack.a_stZones) {
        if (z.lSector < 0 || (size_t)z.lSector >= n) continue;
        a_stSectors[(size_t)z.lSector].ulFlags = z.ulFlags;
        for (int32_t lNext : z.a_lNeighbours)
            if (lNext >= 0 && (size_t)lNext < n) a_a_stNeighbours[(size_t)z.lSector].push_back({&a_stSectors[(size_t)lNext], lNext});
    }
    // The list addresses are taken only after all links are in, since a push_back may move a
    // list's storage.
    for (size_t i = 0; i < n; ++i) {
        a_stSectors[i].lNbNeighbours = (int32_t)a_a_stNeighbours[i].size();
        a_stSectors[i].p_stNeighbours = a_a_stNeighbours[i].empty() ? nullptr : a_a_stNeighbours[i].data();
    }
    // Must follow the ground builds, each of which sets these globals to its own single sector.
    g_a_stSectors = a_stSectors.data();
    g_lNbSectors = (int32_t)n;
    // Kinds beyond the track's own list keep whatever values they had before.
    for (size_t k = 0; k < stTrack.a_stGroundKinds.size() && k < (size_t)k_lNbGroundKinds; ++k) {
        g_a_stGroundKinds[k].lGrip = stTrack.a_stGroundKinds[k].a_lValues[0];
        g_a_stGroundKinds[k].lRollingResistance = stTrack.a_stGroundKinds[k].a_lValues[1];
    }
}

void fn_vSetPhysicsGroundKinds()
{
    // Clears the whole table first, so kinds left by an earlier track do not linger behind the two
    // set here.
    for (tdstGroundKind& k : g_a_stGroundKinds) k = {};
    const auto a = fn_a_stPhysicsGroundKinds();
    for (size_t i = 0; i < a.size(); ++i) {
        g_a_stGroundKinds[i].lGrip = a[i].a_lValues[0];
        g_a_stGroundKinds[i].lRollingResistance = a[i].a_lValues[1];
    }
}

tdstCarSetup fn_stPhysicsSetup()
{
    tdstCarSetup S{};
    tdstWheelBlock& T = S.stWheels.stWheel;
    T.a_lValue[1] = F(0.5);     // wear per second while sliding
    T.a_lValue[2] = F(0.9);     // grip of a new tyre
    T.a_lValue[3] = F(5.0);     // full grip from
    T.a_lValue[4] = F(60.0);    // full grip to
    T.a_lValue[5] = F(0.7);     // grip at 100
    T.a_lValueC[0] = F(50.0);
    for (tdstCarCurve* p_stCurve : {&T.stCurve1, &T.stCurve2, &T.stCurve3, &T.stCurve4}) {
        // With every entry at 1.0 the curves have no slope or peak, so grip does not vary with
        // slip.
        for (float& f : p_stCurve->a_fEntry) f = 1.0f;
        p_stCurve->fStart = -1.6f;
        p_stCurve->fScale = 64.0f / 3.2f;
    }
    T.lSineEnd1 = T.lSineEnd2 = F(0.3);
    T.lMaxCurve13 = T.lMaxCurve24 = F(1.0);
    return S;
}

namespace {
// Each physics car's behaviour, link and drive state in the library's shapes.
tdstCarBehaviour s_a_stBehaviour[k_lMaxCars];
tdstCarLink s_a_stLink[k_lMaxCars];
tdstCarDriveState s_a_stDrive[k_lMaxCars];
}

void fn_vFillPhysicsInputs(tdstJoueur* p_stPlayer, const tdstPhysicsInputs& st, int32_t lStep)
{
    const int32_t i = std::clamp(int32_t(p_stPlayer - g_a_stJoueurs), 0, k_lMaxCars - 1);
    tdstCarBehaviour& B = p_stPlayer->p_stCarBehaviour ? *p_stPlayer->p_stCarBehaviour : s_a_stBehaviour[i];
    // A link that is already there is kept, and must then have a drive state, as it is followed
    // without a check.
    if (!B.p_stLink) {
        s_a_stLink[i].p_stDriveState = &s_a_stDrive[i];
        B.p_stLink = &s_a_stLink[i];
    }
    tdstCarDriveState& R = *B.p_stLink->p_stDriveState;
    B.ulActions = st.ulActions;
    B.lBrake = st.lBrake;
    B.ulNitroFlags = st.ulNitroFlags;
    R.lHandbrakeGripFront = st.lHandbrakeGripFront;
    R.lHandbrakeGripRear = st.lHandbrakeGripRear;
    R.lHandbrakeTorque = st.lHandbrakeTorque;
    // Emptied first, so fields not set below do not carry over from the previous step.
    CAR_g_tdstCmptVariables = {};
    CAR_g_tdstCmptVariables.lTime = lStep;
    CAR_g_tdstCmptVariables.pJoueur = p_stPlayer;
    CAR_g_tdstCmptVariables.p_stBehaviour = CAR_g_tdstCmptVariables.p_stControlBehaviour = &B;
    CAR_g_tdstCmptVariables.p_stFirstWheel = &B.a_stWheel[0];
    CAR_g_tdstCmptVariables.lPostBoostDrag = st.lPostBoostDrag;
    for (int k = 0; k < 4; ++k) CAR_g_tdstCmptVariables.a_lWheelDrive[k] = st.a_lWheelDrive[k];
}

// Also drops the record's pointers to the participant and its behaviour.
void fn_vClearPhysicsInputs() { CAR_g_tdstCmptVariables = {}; }

void fn_vMakePhysicsCar(int32_t i, const tdstVector3D& stAt, int32_t lHeading, const tdstCarSetup* p_stSetup,
                        tdstCarDamage* p_stDamage)
{
    tdstCar& C = g_a_stCars.a_stCar[i];
    // The slot is reset whole, so a car can be made again in the same place; i must be a valid
    // index, as nothing checks it here.
    C = {};
    C.lCarIndex = i;
    C.p_stDamage = p_stDamage;
    tdstJoueur& P = g_a_stJoueurs[i];
    P = {};
    P.p_stCar = &C;
    P.ulFlags = k_ulParticipantHuman;
    P.lBehindDistance = 0x7FFFFFFF;   // no car ahead to draft
    P.eControlMode = CONTROL_MODE_LOCAL;
    P.pfnPhysicsStep = fn_vCarPhysicsCallback;
    s_a_stBehaviour[i] = {};
    s_a_stLink[i] = {};
    s_a_stDrive[i] = {};
    // The links are joined after the resets above, which would wipe them.
    s_a_stLink[i].p_stDriveState = &s_a_stDrive[i];
    s_a_stBehaviour[i].p_stLink = &s_a_stLink[i];
    s_a_stBehaviour[i].lCarIndex = i;
    P.p_stCarBehaviour = &s_a_stBehaviour[i];
    // The count only grows: making car 2 first gives 3, and making car 0 afterwards leaves it at
    // 3.
    if (g_a_stCars.lCount <= i) g_a_stCars.lCount = i + 1;
    tdstCarDynamics& D = C.stDynamics;
    D.lMass = F(1200);
    D.lBaseMass = D.lMass;
    // The body is the 1200 kg less four wheels of 20 kg. This weight is in whole newtons, -10987,
    // while the wheels' weight below is in 16.16.
    D.lBodyWeight = -(int32_t)(1120 * 9.81);
    D.lInertiaX = F(500), D.lInertiaY = F(1800), D.lInertiaZ = F(2000);
    D.lBaseInertiaZ = D.lInertiaZ;
    D.lInertiaXZ = 0;
    D.lWheelInertia = F(3.0);
    D.lCentreHeight = F(0.25);
    D.lMaxEngineSpeed = F(733);
    D.lUpshiftSpeed = F(650);
    D.lTargetEngineSpeed = D.lEngineSpeed = F(100);
    // Slots 1 to 6 are the forward gears, the negative ratio in slot 8 is reverse, and slots 0 and
    // 7 have no ratio.
    const double a_dRatio[k_lGearSlots] = {0, 12.0, 8.0, 6.0, 4.6, 3.7, 3.0, 0, -11.0};
    for (int g = 0; g < k_lGearSlots; ++g) D.a_lGearRatio[g] = F(a_dRatio[g]);
    D.ucGear = 1;
    D.ucGearboxKind = 4;
    D.ucDriveLayout = 3;
    D.lBrakeSlopeLow = 3000, D.lBrakeSlopeHigh = 3000, D.lBrakeKnee = F(0.5), D.lBrakeMax = 3000;
    D.lBrakeFrontShare = F(0.6);
    D.ucTyreModelFlags = 7;
    D.fDragCoef = 0.15f, D.fLiftCoef = 0.05f, D.fLiftArm = 0.1f;
    D.lAntiRollFront = F(1), D.lAntiRollFrontGain = 8000, D.lAntiRollRear = F(1), D.lAntiRollRearGain = 5000;
    D.lGravityScale = F(1);
    D.p_stCarSetup = p_stSetup;
    // Even wheels are at the front and odd ones at the rear; 0 and 1 have negative y, the right
    // side.
    const double a_dX[4] = {1.3, -1.3, 1.3, -1.3}, a_dY[4] = {-0.8, -0.8, 0.8, 0.8};
    for (int k = 0; k < k_lCarContacts; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        W.bQuadFace = 1;
        W.lImpactFactor = F(1);
        // The body contact gets only an anchor and a radius and leaves the loop before the wheel
        // values.
        if (k == k_lBodyContact) {
            W.stAnchorLocal = {0, 0, F(-0.2)};
            W.lRadius = F(0.1);
            continue;
        }
        W.stAnchorLocal = {F(a_dX[k]), F(a_dY[k]), F(-0.1)};
        W.lRadius = F(0.33);
        W.lMass = F(20);
        W.lWeight = -(int32_t)(20 * 9.81 * 65536);
        W.lSpringRate = 40000, W.lSpringRest = F(0.05);
        D.a_lRestLength[k] = W.lSpringRest;   // what the placement's reset puts back
        W.lTravelMin = F(-0.3), W.lTravelMax = F(0.1), W.lBumpLength = F(0.05), W.lBumpRate = 200000;
        W.lDampBump = 6000, W.lDampBumpHigh = 3000, W.lDampRebound = 7000, W.lDampReboundHigh = 4000;
        W.lBumpKnee = F(0.3), W.lReboundKnee = F(-0.3), W.lBumpSpeedMax = F(2), W.lReboundSpeedMax = F(-2);
        // Points into the caller's set-up, which must therefore outlive the car; without a set-up
        // the wheel has no tyre.
        W.p_stTyre = p_stSetup ? &p_stSetup->stWheels.stWheel : nullptr;
        W.lTyreBaseValue = F(50);
    }
    // Comes after the wheel loop because the placement takes the rest lengths stored there. The
    // heading becomes the direction (cos, sin, 0).
    fn_vPlaceCarOnGrid(&C, tdstStartPosition{stAt, {fn_lFixCos(lHeading), fn_lFixSin(lHeading), 0}, {}}, false, F(1));
    D.ucGear = 1;   // the placement leaves neutral; the test drives start in first
    C.bSearchAllSectors = 1;
}
