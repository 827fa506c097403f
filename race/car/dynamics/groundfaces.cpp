// race/car/dynamics/groundfaces.cpp — the ground-face search for a car and its
// placement on the face.
#include "groundfaces.h"

#include "dynamics.h"
#include "object3d.h"
#include "sector.h"
#include "camera.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Finds the ground face under a car and derives from it a contact point, a ground matrix and, for
// simplified and sample-driven cars, the height of the body. fn_vFindWheelGroundFaces tries the
// faces under the wheels, then the given sector, then its neighbours, and leaves the result in the
// car's slot record, p_stGroundSector and lGroundFace. fn_vPlaceCarOnGroundFace reads these, so
// the search must come first. For a simplified car it ends with fn_vSettleSimplifiedBody, which
// adds the aerodynamic squat and pitch. The ride height must have been set beforehand, as it stays
// 0 until then.
int32_t g_a_lCarRideHeight[22];

// lCar indexes the table directly and must lie between 0 and 21.
void fn_vSetCarRideHeight(int32_t lCar, int32_t lHeight) { g_a_lCarRideHeight[lCar] = lHeight; }
// Filled by the search and read by the placement. A negative index means no face of that kind, and
// a quad takes precedence over a triangle.
tdstGroundFaceSlots g_a_stCarGroundSlots[22];

namespace {

constexpr int32_t k_lAboveFace = 1300;   // about 0.02 above the face plane
// About 0.012: below this the face is almost vertical, and dividing by its normal's z would throw
// the height far off.
constexpr int32_t k_lMinNormalZ = 768;

bool fn_bValidCar(const tdstCar* p_stCar) { return p_stCar && p_stCar->lCarIndex >= 0 && p_stCar->lCarIndex < k_lMaxCars; }
// The car index also selects the participant, so fn_bValidCar has to be checked first.
tdstJoueur& fn_stPlayerOf(const tdstCar& stCar) { return g_a_stJoueurs[stCar.lCarIndex]; }
bool fn_bSampleOrGhost(const tdstJoueur& st)
{
    return st.eControlMode == CONTROL_MODE_SAMPLES || st.eControlMode == CONTROL_MODE_NONE;
}

tdstVector3D fn_stColumn(const tdstMatrix3D& M, int c) { return {M.at(0, c), M.at(1, c), M.at(2, c)}; }

// The faces under the touching wheels, searched in a small mesh sharing the
// ground object's vertices; true with the slots mapped back.
bool fn_bSearchWheelFaces(const tdstCar& stCar, tdstGroundFaceSlots& stSlots, tdstSector*& p_stGround)
{
    tdstSector* p_stShared = nullptr;
    bool bAny = false;
    for (int32_t w = 0; w < k_lWheels; ++w) {
        const tdstWheelDynamics& W = stCar.stDynamics.a_stWheel[w];
        if (!W.bContact) continue;
        // Face indices count within one sector's object, so faces from two sectors cannot share a
        // list. The caller then searches the whole sector.
        if (bAny && W.p_stSector != p_stShared) return false;   // two sectors: no shortcut
        p_stShared = W.p_stSector;
        bAny = true;
    }
    if (!bAny || !p_stShared || !p_stShared->p_stObject) return false;
    const tdstObject3D& G = *p_stShared->p_stObject;
    std::vector<int32_t> a_lQuads, a_lTris;
    for (int32_t w = 0; w < k_lWheels; ++w) {
        const tdstWheelDynamics& W = stCar.stDynamics.a_stWheel[w];
        if (!W.bContact) continue;
        const int32_t f = W.lFaceIndex & 0xFFFF;
        std::vector<int32_t>& a = W.bQuadFace ? a_lQuads : a_lTris;
        const int32_t n = W.bQuadFace ? G.wNbQuads : G.wNbTriangles;
        // Wheels on the same face add it once, and an index beyond the object's count is passed
        // over.
        if (f < n && std::find(a.begin(), a.end(), f) == a.end()) a.push_back(f);
    }
    std::vector<tdstQuadrilatere> a_stQ;
    std::vector<tdstTriangle> a_stT;
    for (int32_t f : a_lQuads) a_stQ.push_back(G.p_stQuads[f]);
    for (int32_t f : a_lTris) a_stT.push_back(G.p_stTriangles[f]);
    // The faces are copied but the vertices are shared, so the copied vertex indices stay valid.
    // The mesh points into local vectors and must not be kept after this call.
    tdstObject3D stMesh{};
    stMesh.p_stVertices = G.p_stVertices;
    stMesh.wNbVertices = G.wNbVertices;
    stMesh.p_stQuads = a_stQ.data();
    stMesh.wNbQuads = int16_t(a_stQ.size());
    stMesh.p_stTriangles = a_stT.data();
    stMesh.wNbTriangles = int16_t(a_stT.size());
    tdstGroundFaceSlots stFound;
    fn_vFindGroundFaceUnderObject(stCar.stWorldPosition, &stMesh, &stFound);
    // The search answers with a position in the small mesh, while the placement reads the sector's
    // own arrays. With a_lQuads holding 12 and 57, a found quad 1 becomes 57.
    if (stFound.lQuad >= 0) stSlots.lQuad = a_lQuads[size_t(stFound.lQuad)];
    else if (stFound.lTriangle >= 0) stSlots.lTriangle = a_lTris[size_t(stFound.lTriangle)];
    else return false;
    p_stGround = p_stShared;
    return true;
}

} // namespace

void fn_vFindWheelGroundFaces(tdstCar* p_stCar, tdstSector* p_stSector)
{
    if (!fn_bValidCar(p_stCar) || !p_stSector) return;
    tdstJoueur& stPlayer = fn_stPlayerOf(*p_stCar);
    const bool bSimplified = fn_bIsSimplified(&stPlayer), bSample = fn_bSampleOrGhost(stPlayer);
    tdstGroundFaceSlots& stSlots = g_a_stCarGroundSlots[p_stCar->lCarIndex];
    stSlots = {};
    p_stCar->p_stGroundSector = p_stSector;
    bool bFound = false;
    // Simplified and sample-driven cars skip the wheel shortcut, since their wheel faces are
    // written by the placement from an earlier result and would lead back to the old face.
    if (!bSimplified && !bSample) bFound = fn_bSearchWheelFaces(*p_stCar, stSlots, p_stCar->p_stGroundSector);
    if (!bFound) {
        stSlots = {};
        p_stCar->p_stGroundSector = p_stSector;
        fn_vFindGroundFaceUnderObject(p_stCar->stWorldPosition, p_stSector->p_stObject, &stSlots);
        bFound = stSlots.lQuad >= 0 || stSlots.lTriangle >= 0;
    }
    const int32_t n = fn_lNeighbourCount(p_stSector);
    // Neighbours are filtered by their X and Y bounds, edges excluded and height ignored. The
    // first one that yields a face wins.
    for (int32_t i = 0; !bFound && i < n; ++i) {
        tdstSector* p_stN = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]);
        if (!p_stN || fn_bSectorExcluded(p_stN)) continue;
        const tdstVector3D& P = p_stCar->stWorldPosition;
        if (!(P.x > p_stN->stMin.x && P.x < p_stN->stMax.x && P.y > p_stN->stMin.y && P.y < p_stN->stMax.y)) continue;
        fn_vFindGroundFaceUnderObject(P, p_stN->p_stObject, &stSlots);
        if (stSlots.lQuad >= 0 || stSlots.lTriangle >= 0) {
            p_stCar->p_stGroundSector = p_stN;
            bFound = true;
        }
    }
    if (!bFound) {
        // Without a face the point follows the car in X and Y but keeps its last height, and the
        // car's own matrix stands in for the ground's.
        p_stCar->stGroundContact.x = p_stCar->stWorldPosition.x;
        p_stCar->stGroundContact.y = p_stCar->stWorldPosition.y;
        p_stCar->stGroundMatrix = p_stCar->a_lWorldMatrix;
        return;
    }
    // The quad marker shares the word with the index; the placement masks it off again with
    // 0xFFFF.
    p_stCar->lGroundFace = stSlots.lQuad >= 0 ? (stSlots.lQuad | k_lGroundFaceQuad) : stSlots.lTriangle;
    fn_vPlaceCarOnGroundFace(p_stCar);
}

void fn_vPlaceCarOnGroundFace(tdstCar* p_stCar)
{
    if (!fn_bValidCar(p_stCar)) return;
    const tdstGroundFaceSlots& S = g_a_stCarGroundSlots[p_stCar->lCarIndex];
    const tdstObject3D* G = p_stCar->p_stGroundSector ? p_stCar->p_stGroundSector->p_stObject : nullptr;
    const bool bQuad = S.lQuad >= 0;
    if ((!bQuad && S.lTriangle < 0) || !G || !G->p_stVertices) {
        p_stCar->stGroundContact.x = p_stCar->stWorldPosition.x;
        p_stCar->stGroundContact.y = p_stCar->stWorldPosition.y;
        p_stCar->stGroundMatrix = p_stCar->a_lWorldMatrix;
        return;
    }
    const tdstVector3D N = bQuad ? G->p_stQuads[S.lQuad].stNormal : G->p_stTriangles[S.lTriangle].stNormal;
    const tdstVector3D A = G->p_stVertices[bQuad ? G->p_stQuads[S.lQuad].a_uwVertex[0] : G->p_stTriangles[S.lTriangle].a_uwVertex[0]];
    tdstJoueur& stPlayer = fn_stPlayerOf(*p_stCar);
    const bool bSimplified = fn_bIsSimplified(&stPlayer), bSample = fn_bSampleOrGhost(stPlayer);
    tdstVector3D P = p_stCar->stWorldPosition;
    tdstVector3D stForward;
    if (bSimplified || bSample) {
        const tdstVector3D d{P.x - A.x, P.y - A.y, P.z - A.z};
        // h is the signed distance from the face plane, and the point moves along the normal until
        // it is k_lAboveFace away. On flat ground with h = 5000, lift is -3700 and 1300 remains.
        const int32_t h = fn_lDotProduct(d, N);
        const int64_t lift = int64_t(k_lAboveFace) - h;
        for (int a = 0; a < 3; ++a) P[a] += int32_t((int64_t(N[a]) * lift) >> 16);
        // Taking out the part along the normal lays the forward axis in the face, so the matrix
        // follows the slope.
        fn_vRemoveAxisComponent(p_stCar->stDynamics.stAxisX, N, stForward);
        // A body standing on its nose keeps the world's forward axis.
        if (stForward == tdstVector3D{0, 0, 0}) stForward = fn_stColumn(p_stCar->a_lWorldMatrix, 0);
        else fn_lNormalizeVectorSafe(stForward);
        for (int32_t w = 0; w < k_lWheels; ++w) {
            tdstWheelDynamics& W = p_stCar->stDynamics.a_stWheel[w];
            W.p_stGroundObject = p_stCar->p_stGroundSector->p_stObject;
            W.bQuadFace = bQuad ? 1 : 0;
            W.bContact = 1;
            W.lFaceIndex = p_stCar->lGroundFace & 0xFFFF;
        }
    } else {
        int64_t z = A.z;
        // Height of the face plane straight above or below the car, with X and Y unchanged. For a
        // normal of (-0.6, 0, 0.8) and a point 4 units along X from A, the result is A.z + 3. The
        // 64-bit sum and the clamp keep a shallow normal from overflowing.
        if (N.z > k_lMinNormalZ)
            z = A.z - ((int64_t(P.x) - A.x) * N.x + (int64_t(P.y) - A.y) * N.y) / N.z;
        P.z = int32_t(std::clamp<int64_t>(z + k_lAboveFace, INT32_MIN, INT32_MAX));
        stForward = fn_stColumn(p_stCar->a_lWorldMatrix, 0);
    }
    p_stCar->stGroundContact = P;
    tdstVector3D stSide;
    // Normal cross forward gives the side axis: on flat ground Z x X = Y. The three become the
    // columns of the matrix.
    fn_vCrossProduct(N, stForward, stSide);
    for (int r = 0; r < 3; ++r) {
        p_stCar->stGroundMatrix.at(r, 0) = stForward[r];
        p_stCar->stGroundMatrix.at(r, 1) = stSide[r];
        p_stCar->stGroundMatrix.at(r, 2) = N[r];
    }
    // A fully simulated car stops here: it gets its ground point and matrix, while its body stays
    // under the control of the physics.
    if (!bSimplified && !bSample) return;
    tdstCarDynamics& D = p_stCar->stDynamics;
    const int32_t lRide = g_a_lCarRideHeight[p_stCar->lCarIndex];
    if (bSample) {
        // The body is lifted when it would sink below the contact point, but a higher one, as in a
        // jump, is left alone. The small offset is taken off again so that the body rests on the
        // face itself: with P.z = 1300 and a ride height of 30000 it is set to 30000.
        if (D.stPosition.z - lRide < P.z) D.stPosition.z = P.z + lRide - k_lAboveFace;
        for (int32_t w = 0; w < k_lWheels; ++w) D.a_stWheel[w].stAnchorLocal.z = D.a_stWheel[w].lRadius - lRide;
    } else {
        D.stAxisX = stForward;
        D.stAxisY = stSide;
        D.stAxisZ = N;
        // The height is set afresh before settling, which adds to it; otherwise the squat would
        // build up from call to call.
        D.stPosition.z = P.z + lRide - k_lAboveFace;
        fn_vSettleSimplifiedBody(p_stCar);
    }
    fn_vUpdateCarWorldTransform(p_stCar);
    p_stCar->bGroundPlaced = 1;
}

void fn_vSettleSimplifiedBody(tdstCar* p_stCar)
{
    if (!fn_bValidCar(p_stCar)) return;
    tdstCarDynamics& D = p_stCar->stDynamics;
    const float V = float(D.lSpeed) / 65536.0f, q = -V * V;
    const tdstWheelDynamics* W = D.a_stWheel;
    // The vertical shift is aerodynamic force over total spring rate. At V = 50, with the three
    // coefficients summing to 0.5 and K = 100000, l is -0.0125, so lLift is -819 and the body
    // sinks. A zero rate gives no shift.
    const float K = float(W[0].lSpringRate) + float(W[1].lSpringRate) + float(W[2].lSpringRate) + float(W[3].lSpringRate);
    const float l = K != 0.0f ? q * (0.03f + D.fLiftCoef + D.fWingLiftCoef) / K : 0.0f;
    const int64_t x0 = W[0].stAnchorLocal.x, x1 = W[1].stAnchorLocal.x;
    // Pitch stiffness, the spring rate times the squared lever arm. Wheels 0 and 2 share the arm
    // of wheel 0, wheels 1 and 3 that of wheel 1. Two rates of 25000 at 1.5 units give 112500.
    const float S = float((int64_t(W[0].lSpringRate) + W[2].lSpringRate) * ((x0 * x0) >> 16) >> 16) +
                    float((int64_t(W[1].lSpringRate) + W[3].lSpringRate) * ((x1 * x1) >> 16) >> 16);
    const float p = S != 0.0f ? -q * (D.fLiftCoef * D.fLiftArm + D.fWingLiftCoef * D.fWingLiftArm) / S : 0.0f;
    // Turns NaN into 0 and clamps to the largest float below 2^31, because converting a value out
    // of range to int32_t is undefined.
    auto fn_lTrunc = [](float f) { return std::isnan(f) ? 0 : int32_t(std::clamp(f, -2147483520.0f, 2147483520.0f)); };
    const int32_t lLift = fn_lTrunc(65536.0f * l), lPitch = fn_lTrunc(65536.0f * p);
    D.stPosition.z += lLift;
    // Tilts the up axis toward the forward axis by a small angle. The side axis stays fixed, and
    // the forward axis is rebuilt from the other two to stay perpendicular.
    for (int a = 0; a < 3; ++a) D.stAxisZ[a] += fn_lFixMul(D.stAxisX[a], lPitch);
    if (D.stAxisZ == tdstVector3D{0, 0, 0}) D.stAxisZ = {0, 0, FIX_ONE};
    else fn_lNormalizeVectorSafe(D.stAxisZ);
    fn_vCrossProduct(D.stAxisY, D.stAxisZ, D.stAxisX);
    const int32_t lRide = g_a_lCarRideHeight[p_stCar->lCarIndex];
    // The anchors move against the squat and the pitch so that the wheels stay on the face while
    // the body moves. They are computed anew from the radius, so repeated calls do not drift.
    for (int32_t w = 0; w < k_lWheels; ++w)
        D.a_stWheel[w].stAnchorLocal.z = D.a_stWheel[w].lRadius - lRide - lLift + fn_lTrunc(float(D.a_stWheel[w].stAnchorLocal.x) * p);
}
