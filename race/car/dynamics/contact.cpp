// race/car/dynamics/contact.cpp — the ground under each of a car's five contacts:
// the face of the last step and its stored neighbour first, else a search of
// the sectors at the hub; each wheel seated on its face, steep faces and the
// body handed to the impacts; the car put back when it has left the track.
#include "dynamics.h"
#include "dynamics_internal.h"
#include "carbhv.h"
#include "forcefeedback.h"
#include "dynconst.h"
#include "dynmath.h"
#include "carsimu.h"
#include "penetration.h"
#include "racedata.h"
#include "cameras.h"
#include "drivers.h"
#include "render_interface.h"
#include "sector.h"
#include "frametime.h"
#include "surfaces.h"

#include <algorithm>
#include <cstdlib>

using namespace dyn;

namespace {

// Ties each contact of a car to a ground face that carries over to the next step.
// fn_vFindWheelContacts tries the stored face and its neighbour, and on a miss tests the nearby
// sectors without writing, then tests the chosen one again to store its face. A touching contact
// goes to fn_vSeatContact, which moves it or records an impact. The methods share the contact
// records in stDynamics, whose world anchors and velocities, as fn_vComputeWheelPositions fills
// them, must be current on entry. The sectors gathered on the way feed the body collision and the
// decision to put the car back.
constexpr int32_t k_lMaxCarSectors = 5;

// The distinct sectors met by all contacts of one step. A repeated sector is ignored, and once
// five are held a further one is dropped silently, so the body is not tested against it.
struct tdstSectorSet {
    int32_t lCount = 0;
    tdstSector* a_p_stSector[k_lMaxCarSectors] = {};
    void Merge(tdstSector* p)
    {
        for (int32_t i = 0; i < lCount; ++i)
            if (a_p_stSector[i] == p) return;
        if (lCount < k_lMaxCarSectors) a_p_stSector[lCount++] = p;
    }
};

bool fn_bIsRemoteOrGhostCar(const tdstJoueur* p_stPlayer)
{
    // A car without a participant gives false and is therefore handled like a locally simulated
    // one.
    return p_stPlayer &&
           (p_stPlayer->eControlMode == CONTROL_MODE_SAMPLES || p_stPlayer->eControlMode == CONTROL_MODE_NONE);
}

// A ghost racer in the racer table (slot = participant index).
bool fn_bGhostRacer(int32_t lCar)
{
    return lCar >= 0 && lCar < k_lMaxRacers && fn_bIsGhostRacer(Table_Joueurs.a_stRacer[lCar]);
}

// Looks at the linked neighbours, not at the sector itself. True makes the caller skip the stored
// face and search the sectors; a null sector gives false, so a contact with a face but no sector
// can still take the fast path.
bool fn_bNeighbourAnimated(const tdstSector* p_stSector)
{
    if (!p_stSector) return false;
    const int32_t n = fn_lNeighbourCount(p_stSector);
    for (int32_t i = 0; i < n; ++i) {
        const tdstSector* p = fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]);
        if (p && fn_bSectorAnimated(p)) return true;
    }
    return false;
}

struct tdstContactSearch {
    tdstCar* p_stCar;
    int32_t k;
};

// Seats the contact on a face with normal n, d into it.
void fn_vSeatContact(const tdstContactSearch& S, const tdstVector3D& n, int32_t d)
{
    tdstCarDynamics& D = S.p_stCar->stDynamics;
    tdstWheelDynamics& W = D.a_stWheel[S.k];
    const int32_t b = Dot(D.stAxisZ, n);
    // b is the cosine between the body's up axis and the face normal. At 0.653 or less, about 49
    // degrees or more apart, moving along the up axis would need a large shift for a small depth,
    // so the depth goes to the impacts and the anchor stays where it is. The body contact has no
    // travel and takes this way at any angle.
    if (std::abs(b) <= k_lSteepFaceCos || S.k == k_lBodyContact) {
        fn_vRecordPenetration(&W, d, W.stGroundNormal, S.k == k_lBodyContact ? k_lPenetrationBody : k_lPenetrationWheel);
        return;
    }
    const int32_t i = Inverse(b);
    // The contact may slide only along the body's up axis, so the depth is divided by the cosine.
    // With d = 0.1 and b = 0.8, e is about 0.125, and 0.125 x 0.8 gives back the 0.1 along the
    // normal.
    const int32_t e = Mul(d, i);
    if (tdstJoueur* p_stComputed = CAR_g_tdstCmptVariables.pJoueur; fn_bHasForceFeedback(p_stComputed))
        FFB_fn_vUpdateWheelBumpEffect(p_stComputed, e, S.k);
    W.stAnchorWorld = Add(W.stAnchorWorld, Scale(D.stAxisZ, e));
    // The local height moves by the same amount as the world anchor, so a later
    // fn_vComputeWheelPositions rebuilds the seated position instead of undoing it.
    W.stAnchorLocal.z += e;
    const int32_t vn = Dot(W.stAnchorVelocity, n);
    // Cancels the speed along the normal by changing the speed along the up axis: with vn = -2 and
    // b = 0.8, c is about 2.5, which adds 2 along the normal. lTravelSpeed takes the same change
    // because the anchor velocity is rebuilt from it.
    const int32_t c = Mul(-vn, i);
    W.stAnchorVelocity = Add(W.stAnchorVelocity, Scale(D.stAxisZ, c));
    W.lTravelSpeed += c;
}

tdstGroundFace fn_stGroundFace(tdstTriangle& stFace)
{
    // The result points into the face rather than copying it, so the face must outlive it. The
    // null patch means a triangle has no curved surface to measure on.
    return {&stFace.stNormal, stFace.ulFlags, stFace.a_uwVertex, nullptr};
}
// A curved road face is measured on its patch.
tdstGroundFace fn_stGroundFace(tdstQuadrilatere& stFace)
{
    return {&stFace.stNormal, stFace.ulFlags, stFace.a_uwVertex, fn_p_stGetQuadPatch(&stFace)};
}

// Result shared by the face tests: a positive value is the depth into the face, -1 means the face
// is kept without contact, 0 is a miss. A missing object or an index outside its arrays also gives
// 0, so a stale index leads to a new search instead of a bad read.
int32_t fn_lFaceTest(const tdstObject3D* p_stObject, bool bQuad, int32_t lFace, const tdstVector3D& P, int32_t L)
{
    if (!p_stObject || !p_stObject->p_stVertices || lFace < 0) return 0;
    if (bQuad) {
        if (lFace >= p_stObject->wNbQuads) return 0;
        return fn_lHeightAboveQuad(P, L, fn_stGroundFace(p_stObject->p_stQuads[lFace]), p_stObject->p_stVertices);
    }
    if (lFace >= p_stObject->wNbTriangles) return 0;
    return fn_lHeightAboveTriangle(P, L, fn_stGroundFace(p_stObject->p_stTriangles[lFace]), p_stObject->p_stVertices);
}

// Does not check lFace, so callers must have checked it against the object's counts. The sector is
// not set here either: the neighbour step stays within the same object, and the sector search
// stores its sector first.
void fn_vTakeFace(tdstWheelDynamics& W, tdstObject3D* p_stObject, bool bQuad, int32_t lFace)
{
    const uint32_t ulFlags = bQuad ? p_stObject->p_stQuads[lFace].ulFlags : p_stObject->p_stTriangles[lFace].ulFlags;
    W.stGroundNormal = bQuad ? p_stObject->p_stQuads[lFace].stNormal : p_stObject->p_stTriangles[lFace].stNormal;
    W.p_stGroundObject = p_stObject;
    W.lFaceIndex = lFace;
    W.bQuadFace = bQuad ? 1 : 0;
    W.p_stSurface = fn_p_stSurfaceOfFace(ulFlags);
}

// The fast path's test of the contact's face.
int32_t fn_lTestCurrentFace(const tdstContactSearch& S)
{
    tdstWheelDynamics& W = S.p_stCar->stDynamics.a_stWheel[S.k];
    const int32_t d = fn_lFaceTest(W.p_stGroundObject, W.bQuadFace != 0, W.lFaceIndex, W.stAnchorWorld, W.lRadius);
    // A result of -1 clears the contact but is still returned as non-zero, so the caller keeps
    // this face and does not search.
    if (d > 0) {
        W.bContact = 1;
        fn_vSeatContact(S, W.stGroundNormal, d);
    } else
        W.bContact = 0;
    return d;
}

// One kind of face of a sector's object (quads or triangles), in order.
template <typename tdFace>
int32_t fn_lTestSectorFaces(const tdstContactSearch& S, tdstObject3D* p_stObject, tdFace* a_stFaces, int32_t lCount,
                            bool bQuad, bool bCommit)
{
    // Returns at the first face that gives a depth or -1, so the order of the faces decides
    // between overlapping ones. Without bCommit nothing in the contact is written, which lets the
    // caller compare sectors before choosing one.
    tdstWheelDynamics& W = S.p_stCar->stDynamics.a_stWheel[S.k];
    const tdstVertex3D* a_stV = p_stObject->p_stVertices;
    if (!a_stFaces || !a_stV) return 0;
    // The margin widens the cheap XY test that spares distant faces the height measurement. A
    // wheel of radius 0.3 gets about 2.59.
    const int32_t lMargin = W.lRadius + k_lHoverMargin;
    for (int32_t f = 0; f < lCount; ++f) {
        tdFace& stFace = a_stFaces[f];
        if (!(stFace.ulFlags & k_ulFaceGround)) continue;
        const uint16_t* p_uw = stFace.a_uwVertex;
        // Two 16-bit vertex indices per word, the first in the low half: 5 and 7 pack to
        // 0x00070005. The fourth index is read for quads alone, a triangle getting 0 in its place.
        const uint32_t ul01 = uint32_t(p_uw[0]) | uint32_t(p_uw[1]) << 16;
        const uint32_t ul23 = uint32_t(p_uw[2]) | uint32_t(bQuad ? p_uw[3] : 0) << 16;
        const bool bNear = bQuad ? fn_bPointNearQuadXY(lMargin, W.stAnchorWorld, ul01, ul23, a_stV)
                                 : fn_bPointNearTriangleXY(lMargin, W.stAnchorWorld, ul01, ul23, a_stV);
        if (!bNear) continue;
        const int32_t d = bQuad ? fn_lHeightAboveQuad(W.stAnchorWorld, W.lRadius, fn_stGroundFace(stFace), a_stV)
                                : fn_lHeightAboveTriangle(W.stAnchorWorld, W.lRadius, fn_stGroundFace(stFace), a_stV);
        if (d > 0) {
            if (bCommit) {
                W.bContact = 1;
                fn_vTakeFace(W, p_stObject, bQuad, f);
                fn_vSeatContact(S, W.stGroundNormal, d);
            }
            return d;
        }
        // The face is stored although nothing touches, so the next step can start from it while
        // the wheel is in the air.
        if (d == -1) {
            if (bCommit) {
                W.bContact = 0;
                fn_vTakeFace(W, p_stObject, bQuad, f);
            }
            return -1;
        }
    }
    return 0;
}

int32_t fn_lTestSector(const tdstContactSearch& S, tdstSector* p_stSector, bool bCommit, bool bQuad)
{
    tdstObject3D* p_stObject = p_stSector ? p_stSector->p_stObject : nullptr;
    if (!p_stObject) return 0;
    return bQuad ? fn_lTestSectorFaces(S, p_stObject, p_stObject->p_stQuads, p_stObject->wNbQuads, true, bCommit)
                 : fn_lTestSectorFaces(S, p_stObject, p_stObject->p_stTriangles, p_stObject->wNbTriangles, false,
                                       bCommit);
}

// Gives -1 for a null sector, an unloaded table or a position outside the table; the caller then
// leaves lSectorIndex as it was.
int32_t fn_lSectorIndex(const tdstSector* p_stSector)
{
    if (!p_stSector || !g_a_stSectors) return -1;
    const ptrdiff_t i = p_stSector - g_a_stSectors;
    return i >= 0 && i < g_lNbSectors ? (int32_t)i : -1;
}

}   // namespace

// The body is tested when the car leans more than about 33 degrees from upright and at least one
// wheel is off the ground. At 45 degrees the up axis has z = 46341, below 55000, so three touching
// wheels give true and four give false. The wheels' flags of this step must already be set.
bool fn_bBodyContactNeeded(const tdstCarDynamics* p_stDyn)
{
    const tdstCarDynamics& D = *p_stDyn;
    int32_t lSum = 0;
    for (int k = 0; k < 4; ++k) lSum += D.a_stWheel[k].bContact;
    return !(D.stAxisZ.z > k_lUprightZ || lSum == 4);
}

void fn_vComputeWheelPositions(tdstCarDynamics* p_stDyn)
{
    tdstCarDynamics& D = *p_stDyn;
    for (int k = 0; k < k_lCarContacts; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        W.stAnchorWorld = Add(Add(Add(D.stPosition, Scale(D.stAxisX, W.stAnchorLocal.x)),
                                  Scale(D.stAxisY, W.stAnchorLocal.y)),
                              Scale(D.stAxisZ, W.stAnchorLocal.z));
        // Speed of a point on a turning body: the angular velocity crossed with the arm from the
        // body position, plus the body's own velocity. Wheels add their suspension travel along
        // the up axis; the body contact has none.
        W.stAnchorVelocity = Add(Cross(D.stAngularVelocity, Sub(W.stAnchorWorld, D.stPosition)), D.stVelocity);
        if (k < 4) W.stAnchorVelocity = Add(W.stAnchorVelocity, Scale(D.stAxisZ, W.lTravelSpeed));
    }
}

void fn_vFindWheelContacts(tdstCar* p_stCar, int32_t lStep)
{
    tdstCarDynamics& D = p_stCar->stDynamics;
    tdstJoueur* p_stPlayer = fn_p_stPlayerOfCar(p_stCar);
    const bool bSamples = fn_bIsRemoteOrGhostCar(p_stPlayer);
    tdstSectorSet stCarSectors;
    // bFound means that some contact kept its face or had a sector around it, not that a wheel
    // touches. bWholeTrack is set when a search over all sectors returned at least one.
    bool bFound = false, bWholeTrack = false;
    for (int k = 0; k < k_lCarContacts; ++k) {
        tdstWheelDynamics& W = D.a_stWheel[k];
        if (k == k_lBodyContact && !fn_bBodyContactNeeded(&D)) {
            W.bContact = 0;
            // Wheel 0 has already been handled, so its sector gives the body contact a nearby
            // place to start from when it is needed again.
            W.p_stSector = D.a_stWheel[0].p_stSector;
            continue;
        }
        const tdstContactSearch S{p_stCar, k};
        // Cars driven by samples, or without control, skip the stored face and search the sectors
        // at every step.
        if (!bSamples && W.p_stGroundObject && !fn_bNeighbourAnimated(W.p_stSector)) {
            int32_t d = fn_lTestCurrentFace(S);
            if (d == 0) {
                const tdstObject3D* p_stObject = W.p_stGroundObject;
                const int16_t wNext = W.bQuadFace ? (W.lFaceIndex < p_stObject->wNbQuads
                                                         ? p_stObject->p_stQuads[W.lFaceIndex].wNextFace
                                                         : k_wNoNextFace)
                                                  : (W.lFaceIndex < p_stObject->wNbTriangles
                                                         ? p_stObject->p_stTriangles[W.lFaceIndex].wNextFace
                                                         : k_wNoNextFace);
                const uint16_t uwNext = (uint16_t)wNext;
                // 0xFFFF must be ruled out before decoding, or its low 15 bits would read as face
                // 32767. Just one neighbour is tried; if it misses too, the sector search follows.
                if (uwNext != 0xFFFF) {
                    const bool bQuad = !(uwNext & k_uwNextTriangle);
                    const int32_t lFace = uwNext & 0x7FFF;
                    if ((bQuad && lFace < p_stObject->wNbQuads) || (!bQuad && lFace < p_stObject->wNbTriangles)) {
                        fn_vTakeFace(W, W.p_stGroundObject, bQuad, lFace);
                        d = fn_lTestCurrentFace(S);
                    }
                }
            }
            if (d != 0) {
                if (W.p_stSector) stCarSectors.Merge(W.p_stSector);
                bFound = true;
                continue;
            }
        }
        // Sector search.
        W.bContact = 0;
        // The contact flag is cleared before the search, so a contact that finds no sector or no
        // face ends the step as not touching.
        tdstSectorList stList;
        stList.lCount = 0;
        if (p_stCar->bSearchAllSectors)
            fn_lGetSectorsAtPointAll(W.stAnchorWorld, W.p_stSector, &stList, k_lSectorListSize);
        else if (W.p_stSector)
            fn_lGetSectorsAtPoint(W.stAnchorWorld, W.p_stSector, &stList);
        else if (tdstSector* p = fn_p_stFindSectorAtPoint(W.stAnchorWorld))
            fn_lGetSectorsAtPoint(W.stAnchorWorld, p, &stList);
        // With no sector at this point the contact keeps its old sector and bFound is left alone;
        // if that holds for every contact, the car counts as lost below.
        if (stList.lCount <= 0) continue;
        tdstSector* p_stKept = W.p_stSector;
        W.p_stSector = nullptr;
        bFound = true;
        if (p_stCar->bSearchAllSectors) bWholeTrack = true;
        tdstSector* p_stTaken = nullptr;
        int32_t lBest = 0;
        int32_t lGiven = 0;
        // Trial pass: quads before triangles in each sector, stopping once two sectors have
        // answered. Nothing is written, so both are measured from the same anchor.
        for (int32_t i = 0; i < stList.lCount && lGiven < 2; ++i) {
            tdstSector* p = stList.a_p_stSector[i];
            int32_t v = fn_lTestSector(S, p, false, true);
            if (v == 0) v = fn_lTestSector(S, p, false, false);
            if (v == 0) continue;
            ++lGiven;
            if (!p_stTaken) {
                p_stTaken = p, lBest = v;
                continue;
            }
            const bool bTakenAnimated = fn_bSectorAnimated(p_stTaken);
            // A first answer of -1 gives way to the second whatever that is. A depth in a sector
            // that is not animated gives way to an equal or smaller depth: 3000 is replaced by
            // 1200, but 1200 stays against 3000. A depth in an animated sector is kept.
            if ((lBest == -1 && bTakenAnimated) || (!bTakenAnimated && v > 0 && std::abs(lBest) >= std::abs(v)) ||
                (lBest == -1 && !bTakenAnimated))
                p_stTaken = p, lBest = v;
        }
        if (p_stTaken) {
            W.p_stSector = p_stTaken;
            // Repeats the trial's order, quads then triangles, so the face stored is the one that
            // was measured.
            if (fn_lTestSector(S, p_stTaken, true, true) == 0) fn_lTestSector(S, p_stTaken, true, false);
        } else {
            // No face answered. A sector without the put-back flag is preferred, so overlapping a
            // put-back sector does not by itself send the car back while an ordinary one is also
            // there.
            W.p_stSector = stList.a_p_stSector[0];
            for (int32_t i = 0; i < stList.lCount; ++i)
                if (!(stList.a_p_stSector[i]->ulFlags & k_ulSectorPutBack)) {
                    W.p_stSector = stList.a_p_stSector[i];
                    break;
                }
        }
        if (!W.p_stSector) W.p_stSector = p_stKept;
        for (int32_t i = 0; i < stList.lCount; ++i) stCarSectors.Merge(stList.a_p_stSector[i]);
    }
    // The request lasts one step. It is cleared here, before the ghost branch below may raise it
    // again for the next step.
    p_stCar->bSearchAllSectors = 0;
    const uint32_t ulFlags = p_stPlayer ? p_stPlayer->ulFlags : 0;
    // Ghosts pass through walls: their sectors are gathered but not handed to the body collision.
    if (stCarSectors.lCount > 0 && !(ulFlags & k_ulParticipantGhost) && !fn_bGhostRacer(p_stCar->lCarIndex)) {
        tdstSectorList stList;
        stList.lCount = stCarSectors.lCount;
        for (int32_t i = 0; i < stCarSectors.lCount; ++i) stList.a_p_stSector[i] = stCarSectors.a_p_stSector[i];
        fn_vCollideBodyWithFaces(p_stCar, &stList, fn_bBodyContactNeeded(&D) ? 1 : 0, lStep);
    }
    // A wheel without a sector keeps the index of the last one it had.
    if (const int32_t lIndex = fn_lSectorIndex(D.a_stWheel[1].p_stSector); lIndex >= 0) D.lSectorIndex = lIndex;
    if (ulFlags != k_ulParticipantGhost && !(p_stPlayer && p_stPlayer->eControlMode == CONTROL_MODE_SAMPLES)) {
        bool bPutBack = false;
        const tdstSector* p_stSector0 = D.a_stWheel[0].p_stSector;
        // Lost and fallen: no contact found a sector and the body is more than 10 units under the
        // floor of wheel 0's last one. With a floor at 2.0, that is below -8.0.
        if (!bFound && p_stSector0 && D.stPosition.z < p_stSector0->stMin.z - k_lFallBelowSector) bPutBack = true;
        for (int k = 0; k < 4; ++k)
            if (D.a_stWheel[k].p_stSector && (D.a_stWheel[k].p_stSector->ulFlags & k_ulSectorPutBack)) bPutBack = true;
        if (bPutBack) fn_vReplaceCarOnTrack(p_stCar);
    }
    // A lost ghost is not put back here; the view moves to the nearest TV camera and the next step
    // searches all sectors. This repeats until such a search finds a sector; the camera is then
    // chosen once more and the normal search resumes.
    if ((ulFlags & k_ulParticipantGhost) && (!bFound || bWholeTrack)) {
        fn_vSwitchToNearestTVCamera(-1, 0, p_stCar->lCarIndex);
        if (!bWholeTrack) p_stCar->bSearchAllSectors = 1;
    }
    if (tdstJoueur* p_stComputed = CAR_g_tdstCmptVariables.pJoueur; fn_bHasForceFeedback(p_stComputed))
        FFB_fn_vUpdateSurfaceEffect(p_stComputed);
}
