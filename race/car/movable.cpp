// race/car/movable.cpp — the movable-object globals and the centre of mass.
#include "movable.h"

#include "fatal.h"
#include "geometry.h"
#include "object3d.h"
#include "prisme.h"
#include "racedata.h"
#include "sector.h"

#include <algorithm>

// This and g_p_stMovableObjects are set to the same array. The collidable count stays as loaded,
// while the movable count changes as objects leave the array.
tdstObject3D* Objets_Collisionnables = nullptr;
tdstCollisionSummary* g_p_stCollisionSummaries = nullptr;
int32_t g_lNbCollidables = 0;
tdstObject3D* g_p_stMovableObjects = nullptr;
int32_t g_lNbMovableObjects = 0;
// Flying parts are the last places of the movable array, so this count alone tells where they
// begin.
int32_t g_lNbFlyingParts = 0;

// Keeps the pointers without copying, so both arrays must outlive their use here. The activity
// bytes are not touched; fn_vInitCarObjects clears them.
void fn_vSetCollidables(tdstObject3D* a_stPlaces, tdstCollisionSummary* a_stSummaries, int32_t lCount)
{
    Objets_Collisionnables = g_p_stMovableObjects = a_stPlaces;
    g_p_stCollisionSummaries = a_stSummaries;
    g_lNbCollidables = g_lNbMovableObjects = lCount;
    g_lNbFlyingParts = 0;
}

void fn_vEmptyMovableObjects()
{
    // Only the counts drop to zero. The array pointers stay set, so the places can be filled
    // again.
    g_lNbMovableObjects = 0;
    g_lNbFlyingParts = 0;
}

void fn_vInitCarObjects()
{
    Objets_Collisionnables = nullptr;
    g_p_stCollisionSummaries = nullptr;
    g_lNbCollidables = 0;
    g_p_stMovableObjects = nullptr;
    g_lNbMovableObjects = 0;
    g_lNbFlyingParts = 0;
    // The bytes go by array place, not by object, so old ones would mark whatever is placed there
    // next as moving.
    std::fill(std::begin(g_a_bMovableActive), std::end(g_a_bMovableActive), 0);
}

// The centre is the sum of share times position over the mass. Shares 1.0 at x = 0 and 3.0 at x =
// 2.0 with mass 4.0 give 1.5, and the points move to -1.5 and 0.5. The object's stPosition is not
// adjusted here.
void fn_vCentreObjectMass(tdstObject3D* p_stObject)
{
    if (!p_stObject || !p_stObject->p_stContacts || p_stObject->lNbContacts <= 0) return;
    const int64_t xMass = p_stObject->a_lMovable[k_iMovableMass];
    if (xMass <= 0) {
        // A massless model would divide by zero: it keeps its own origin.
        fn_p_vDebugTrace("Movable object without mass: centre of mass not moved");
        return;
    }
    int64_t a_xSum[3] = {0, 0, 0};
    for (int32_t i = 0; i < p_stObject->lNbContacts; ++i) {
        const tdstMovableContact& st = p_stObject->p_stContacts[i];
        for (int a = 0; a < 3; ++a) a_xSum[a] += (int64_t(st.lMassShare) * st.stLocal[a]) >> 16;
    }
    tdstVector3D stG;
    for (int a = 0; a < 3; ++a) {
        // Each term can reach 2^46, and the factor of 65536 brings that to 2^62, so a few contacts
        // could overflow 64 bits. The quotient is then clamped to the 32-bit range.
        const __int128 xG = (__int128)a_xSum[a] * 65536 / xMass;
        stG[a] = int32_t(xG < INT32_MIN ? INT32_MIN : xG > INT32_MAX ? INT32_MAX : int64_t(xG));
    }
    auto fn_lMinus = [](int32_t a, int32_t b) { return fn_lWrapSub(a, b); };
    // Vertices, contacts and box must all move by the same stG, or the drawn shape, the contact
    // points and the collision box would drift apart.
    for (int32_t v = 0; p_stObject->p_stVertices && v < p_stObject->wNbVertices; ++v)
        for (int a = 0; a < 3; ++a) p_stObject->p_stVertices[v][a] = fn_lMinus(p_stObject->p_stVertices[v][a], stG[a]);
    for (int32_t i = 0; i < p_stObject->lNbContacts; ++i)
        for (int a = 0; a < 3; ++a)
            p_stObject->p_stContacts[i].stLocal[a] = fn_lMinus(p_stObject->p_stContacts[i].stLocal[a], stG[a]);
    if (Prisme* p_stBox = p_stObject->p_stPrisme) {
        p_stBox->lCentreX = fn_lMinus(p_stBox->lCentreX, stG.x);
        p_stBox->lCentreY = fn_lMinus(p_stBox->lCentreY, stG.y);
        p_stBox->lCentreZ = fn_lMinus(p_stBox->lCentreZ, stG.z);
    }
}

// ---------------------------------------------------------------------------
// The activity of moving objects, the sectors and faces around an object,
// and removal from the array.

uint8_t g_a_bMovableActive[k_lMovableActiveBytes] = {};

bool fn_bPointInSectorBox(const tdstSector* p_stSector, const tdstVector3D& stPoint, int32_t lMargin)
{
    if (!p_stSector) return false;
    for (int a = 0; a < 3; ++a) {
        // The comparison is made in 64 bits, because a bound near the 32-bit limit would overflow
        // once the margin is applied.
        const int64_t v = stPoint[a];
        if (v < int64_t(p_stSector->stMin[a]) - lMargin || v > int64_t(p_stSector->stMax[a]) + lMargin) return false;
    }
    return true;
}

// The order matters to fn_ucFindObjectGroundAndWall, which searches the list from the front and
// stops once it has both faces. The starting sector is therefore searched first. A null sector
// gives an empty list.
int32_t fn_lCollectSectorsAtPoint(const tdstVector3D& stPoint, int32_t lMargin, tdstSector* p_stSector,
                                  tdstSectorsAtPoint& stList)
{
    stList.lCount = 0;
    if (!p_stSector) return 0;
    const auto fn_vTake = [&](tdstSector* p_st) {
        if (!p_st || stList.lCount >= k_lMaxSectorsAtPoint) return;
        if (fn_bSectorExcluded(p_st) || !fn_bPointInSectorBox(p_st, stPoint, lMargin)) return;
        stList.a_p_stSector[stList.lCount++] = p_st;
    };
    fn_vTake(p_stSector);
    const int32_t lNeighbours = fn_lNeighbourCount(p_stSector);
    for (int32_t i = 0; i < lNeighbours; ++i) fn_vTake(fn_p_stLinkedSector(p_stSector->p_stNeighbours[i]));
    return stList.lCount;
}

// Searches each listed sector's quads, then its triangles if a face is still missing, and goes on
// to the next sector until both are found. The returned normals point into the sector's own face
// data, so they are valid only as long as that data is.
uint8_t fn_ucFindObjectGroundAndWall(tdstObject3D* p_stObject, const tdstSectorsAtPoint& stList,
                                     tdstObjectFaceContact& stGround, tdstObjectFaceContact& stWall)
{
    stGround = {{0, 0, 0}, nullptr};
    stWall = {{0, 0, 0}, nullptr};
    if (!p_stObject) return 0;
    uint8_t ucKind = 0;
    const tdstVector3D& P = p_stObject->stPosition;
    // An object without a box is treated as a point.
    const int32_t r = p_stObject->p_stPrisme ? p_stObject->p_stPrisme->lRadius : 0;
    for (int32_t s = 0; s < stList.lCount && s < k_lMaxSectorsAtPoint; ++s) {
        tdstSector* p_stSector = stList.a_p_stSector[s];
        const tdstObject3D* p_stGround = p_stSector ? p_stSector->p_stObject : nullptr;
        if (!p_stGround || !p_stGround->p_stVertices) continue;
        const tdstVertex3D* a_stV = p_stGround->p_stVertices;
        // A negative vertex count becomes zero, which makes every index check fail and skips the
        // sector's faces.
        const uint16_t uwNbVertices = uint16_t(std::max<int16_t>(p_stGround->wNbVertices, 0));
        const auto fn_bIndicesOk = [&](const uint16_t* p_uw, int n) {
            for (int i = 0; i < n; ++i)
                if (p_uw[i] >= uwNbVertices) return false;
            return true;
        };
        for (int32_t q = 0; p_stGround->p_stQuads && q < p_stGround->wNbQuads; ++q) {
            const tdstQuadrilatere& stQuad = p_stGround->p_stQuads[q];
            if (!fn_bIndicesOk(stQuad.a_uwVertex, 4)) continue;
            const tdstGroundFace stFace{const_cast<tdstVector3D*>(&stQuad.stNormal), stQuad.ulFlags, stQuad.a_uwVertex,
                                        fn_p_stGetQuadPatch(&stQuad)};
            // Only a positive height counts as being over the face.
            if (fn_lHeightAboveQuad(P, r, stFace, a_stV) <= 0) continue;
            // Any quad under the object updates its current sector, even one that is neither
            // ground nor wall.
            if (p_stObject->p_stContacts && p_stObject->lNbContacts > 0) p_stObject->p_stContacts[0].p_stSector = p_stSector;
            // Ground is tested first, so a face with both flags counts as ground. The quad loop
            // does not stop at a hit, so a later matching quad replaces an earlier one.
            if (stQuad.ulFlags & k_ulFaceGround) {
                stGround = {a_stV[stQuad.a_uwVertex[0]], &stQuad.stNormal};
                ucKind = uint8_t(fn_lFaceSurfaceKind(stQuad.ulFlags));
            } else if (stQuad.ulFlags & k_ulFaceCollision) {
                stWall = {a_stV[stQuad.a_uwVertex[0]], &stQuad.stNormal};
            }
        }
        if (!(stGround.p_stNormal && stWall.p_stNormal))
            for (int32_t t = 0; p_stGround->p_stTriangles && t < p_stGround->wNbTriangles; ++t) {
                const tdstTriangle& stTri = p_stGround->p_stTriangles[t];
                if (!fn_bIndicesOk(stTri.a_uwVertex, 3)) continue;
                const tdstGroundFace stFace{const_cast<tdstVector3D*>(&stTri.stNormal), stTri.ulFlags,
                                            stTri.a_uwVertex, nullptr};
                if (fn_lHeightAboveTriangle(P, r, stFace, a_stV) <= 0) continue;
                if (stTri.ulFlags & k_ulFaceGround) {
                    stGround = {a_stV[stTri.a_uwVertex[0]], &stTri.stNormal};
                    ucKind = uint8_t(fn_lFaceSurfaceKind(stTri.ulFlags));
                    // Unlike the quads, the triangles end at the first ground or wall hit, so one
                    // sector's triangles supply at most one of the two faces.
                    break;
                }
                if (stTri.ulFlags & k_ulFaceCollision) {
                    stWall = {a_stV[stTri.a_uwVertex[0]], &stTri.stNormal};
                    break;
                }
            }
        if (stGround.p_stNormal && stWall.p_stNormal) break;
    }
    return ucKind;
}

// Closes the gap by moving every later record down one place. Pointers to later objects then refer
// to their successors, and a loop over the array must visit index i again after a removal.
void fn_vRemoveMovableObject(tdstObject3D* p_stObject)
{
    if (!g_p_stMovableObjects || !p_stObject) return;
    const ptrdiff_t i = p_stObject - g_p_stMovableObjects;
    if (i < 0 || i >= g_lNbMovableObjects) return;
    // Decided before the counts change. With 12 objects and 3 flying parts, places 9 to 11 are
    // flying.
    const bool bFlying = i >= g_lNbMovableObjects - g_lNbFlyingParts;
    // The contact array of the removed object stays with the array's last
    // place, so every place keeps its physics records.
    tdstMovableContact* p_stContacts = p_stObject->p_stContacts;
    // The move overwrites the removed record, including its contact pointer, which is why that
    // pointer was saved first. Without handing it to the last place, two places would share one
    // contact array.
    std::move(p_stObject + 1, g_p_stMovableObjects + g_lNbMovableObjects, p_stObject);
    g_p_stMovableObjects[g_lNbMovableObjects - 1].p_stContacts = p_stContacts;
    for (ptrdiff_t k = i; k + 1 < g_lNbMovableObjects && k + 1 < k_lMovableActiveBytes; ++k)
        g_a_bMovableActive[k] = g_a_bMovableActive[k + 1];
    // The vacated place is marked still, so an object put there later does not inherit the
    // activity of the one that moved down.
    if (g_lNbMovableObjects - 1 < k_lMovableActiveBytes) g_a_bMovableActive[g_lNbMovableObjects - 1] = 0;
    if (bFlying) --g_lNbFlyingParts;
    --g_lNbMovableObjects;
}

// Overwrites the whole record, then puts back the motion, contact points and box from a saved
// copy. Contacts and box are restored as pointers, so the two objects never end up sharing them
// through this copy.
void fn_vCopyObjectKeepMotion(tdstObject3D* p_stTarget, const tdstObject3D* p_stSource)
{
    if (!p_stTarget || !p_stSource || p_stTarget == p_stSource) return;
    const tdstObject3D stKept = *p_stTarget;
    *p_stTarget = *p_stSource;
    p_stTarget->stOrientation = stKept.stOrientation;
    p_stTarget->stVelocity = stKept.stVelocity;
    p_stTarget->stPosition = stKept.stPosition;
    p_stTarget->stAngularVelocity = stKept.stAngularVelocity;
    p_stTarget->p_stContacts = stKept.p_stContacts;
    p_stTarget->p_stPrisme = stKept.p_stPrisme;
    // The copied pointer may refer to the normal stored inside the source record. It is turned to
    // the target's own copy, or the target would follow later changes in the source.
    if (p_stTarget->p_stGroundNormal == &p_stSource->stHandedGroundNormal)
        p_stTarget->p_stGroundNormal = &p_stTarget->stHandedGroundNormal;
}
