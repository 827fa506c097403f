// world/sector.cpp — the sector array, point location, the ground faces'
// border flags and route links, and the zone tools nothing in a race calls.
#include "sector.h"
#include "world_internal.h"

#include "fatal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

// Holds the current sector array, finds the sectors whose boxes contain a point, and computes
// per-sector data: neighbour lists, border flags and next-face links. Several point queries start
// from a sector the caller already has and walk its neighbour list, while others scan the shared
// array. fn_vSetSectors has to run before anything that scans that array or resolves a link by
// index. The list builder takes its array as a parameter, but reads its distance and name filter
// from file-level settings and keeps the lists it allocates until fn_vClearSectors.
tdstSector* g_a_stSectors = nullptr;
int32_t g_lNbSectors = 0;

namespace {

// The raw value is 19660800; fn_vBuildVisibleSectorLists compares it with the X distance plus the
// Y distance between two sector centres.
constexpr int32_t k_lDefaultVisibleDistance = 300 << 16;
int32_t s_lVisibleSectorDistance = k_lDefaultVisibleDistance;
// While false, the builder makes new lists just for sectors whose name matches s_szRebuildName,
// and the others keep theirs.
bool s_bRebuildAllSectors = true;
char s_szRebuildName[32] = {};
// Neighbour lists the builder made; the data's lists belong to the race block.
std::vector<std::unique_ptr<tdstSectorLink[]>> s_a_p_stBuiltLists;

} // namespace

// Stores the pointer without copying, so the array must outlive its use here. The count is taken
// as given; fn_p_stGetSector checks indices against it.
void fn_vSetSectors(tdstSector* a_stSectors, int32_t lCount)
{
    g_a_stSectors = a_stSectors;
    g_lNbSectors = lCount;
}

void fn_vClearSectors()
{
    // The array lives in the race's memory block, emptied with it.
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
    s_lVisibleSectorDistance = k_lDefaultVisibleDistance;
    s_bRebuildAllSectors = true;
    s_szRebuildName[0] = '\0';
    // This frees the lists the builder made. A sector that received one still points into that
    // storage, so its neighbours must not be read after this.
    s_a_p_stBuiltLists.clear();
}

tdstSector* fn_p_stGetSector(int32_t lIndex)
{
    if (!g_a_stSectors || lIndex < 0 || lIndex >= g_lNbSectors) return nullptr;
    return &g_a_stSectors[lIndex];
}

// A link may carry a direct pointer or just an index. The pointer wins; an index is resolved
// against the current array and gives null when out of range, so callers test the result before
// reading through it.
tdstSector* fn_p_stLinkedSector(const tdstSectorLink& stLink)
{
    return stLink.p_stSector ? stLink.p_stSector : fn_p_stGetSector(stLink.lIndex);
}

int32_t fn_lNeighbourCount(const tdstSector* p_stSector)
{
    if (!p_stSector || !p_stSector->p_stNeighbours) return 0;
    // The stored count is held to 0..NB_MAX_SECTEURS_VISIBLES, so loops over a list made by the
    // builder stay inside its allocation even when the count is negative or too large.
    return std::clamp(p_stSector->lNbNeighbours, 0, NB_MAX_SECTEURS_VISIBLES);
}

bool fn_bSectorBoxHoldsPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    return fn_bSectorBoxHoldsPointMargin(p_stSector, stPoint, 0);
}

// Both comparisons are strict: with bounds 0 and 10 and margin 0, the values 1 to 9 are inside and
// 0 and 10 are not; margin 1 lets 0 and 10 in. The sums are done in 64 bits so that a bound near
// the int32 limit cannot wrap when the margin is applied.
bool fn_bSectorBoxHoldsPointMargin(const tdstSector* p_stSector, const tdstVector3D& stPoint, int32_t lMargin)
{
    if (!p_stSector) return false;
    for (int a = 0; a < 3; ++a)
        if (!(int64_t(p_stSector->stMin[a]) - lMargin < stPoint[a] && stPoint[a] < int64_t(p_stSector->stMax[a]) + lMargin))
            return false;
    return true;
}

// Scans the array from the start, so where boxes overlap the sector with the lowest index wins.
// Excluded sectors are passed over.
tdstSector* fn_p_stFindSectorAtPoint(const tdstVector3D& stPoint)
{
    for (int32_t i = 0; g_a_stSectors && i < g_lNbSectors; ++i) {
        tdstSector* p_stSector = &g_a_stSectors[i];
        if (!fn_bSectorExcluded(p_stSector) && fn_bSectorBoxHoldsPoint(p_stSector, stPoint)) return p_stSector;
    }
    return nullptr;
}

namespace {

void fn_vAppend(tdstSectorList* p_stList, int32_t lCapacity, const tdstSector* p_stSector)
{
    // A full list drops the sector without notice, so the order in which callers append decides
    // what is kept. The cast is needed because the list stores non-const pointers.
    if (p_stList->lCount < lCapacity) p_stList->a_p_stSector[p_stList->lCount++] = const_cast<tdstSector*>(p_stSector);
}

// Compares resolved pointers, so links held by index match too. A null p_stSector has no
// neighbours and gives false.
bool fn_bIsNeighbour(const tdstSector* p_stSector, const tdstSector* p_stOther)
{
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n)
        if (fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]) == p_stOther) return true;
    return false;
}

} // namespace

// Looks no further than the given sector and its neighbours. The result order is animated
// neighbours, then the sector itself, then the other neighbours, so the animated ones keep their
// places if the list fills up.
int32_t fn_lGetSectorsAtPoint(const tdstVector3D& stPoint, const tdstSector* p_stSector, tdstSectorList* p_stList)
{
    if (!p_stList) return 0;
    p_stList->lCount = 0;
    if (!p_stSector) return 0;
    const int32_t lNeighbours = fn_lNeighbourCount(p_stSector);
    for (int32_t n = 0; n < lNeighbours; ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        // Animated sectors get a margin of FIX_ONE around their box, unlike the others, which are
        // tested with none.
        if (p_stNext && fn_bSectorAnimated(p_stNext) && fn_bSectorBoxHoldsPointMargin(p_stNext, stPoint, FIX_ONE))
            fn_vAppend(p_stList, k_lSectorListSize, p_stNext);
    }
    if (!fn_bSectorExcluded(p_stSector) && fn_bSectorBoxHoldsPoint(p_stSector, stPoint))
        fn_vAppend(p_stList, k_lSectorListSize, p_stSector);
    for (int32_t n = 0; n < lNeighbours; ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        // Animated neighbours are left out here because the first pass has dealt with them;
        // otherwise they could be listed twice.
        if (p_stNext && !fn_bSectorExcluded(p_stNext) && !fn_bSectorAnimated(p_stNext) &&
            fn_bSectorBoxHoldsPoint(p_stNext, stPoint))
            fn_vAppend(p_stList, k_lSectorListSize, p_stNext);
    }
    return p_stList->lCount;
}

// Works like fn_lGetSectorsAtPoint but scans the whole array, with the given sector listed first.
// An animated sector counts just when it is a neighbour of p_stSector, so with a null p_stSector
// no animated sector is listed.
int32_t fn_lGetSectorsAtPointAll(const tdstVector3D& stPoint, const tdstSector* p_stSector, tdstSectorList* p_stList,
                                 int32_t lCapacity)
{
    if (!p_stList) return 0;
    p_stList->lCount = 0;
    // Keeps a caller's capacity within the size of the list's own array; a negative one becomes 0
    // and yields an empty list.
    lCapacity = std::clamp(lCapacity, 0, k_lSectorListSize);
    if (p_stSector && !fn_bSectorExcluded(p_stSector) && fn_bSectorBoxHoldsPoint(p_stSector, stPoint))
        fn_vAppend(p_stList, lCapacity, p_stSector);
    for (int32_t i = 0; g_a_stSectors && i < g_lNbSectors && p_stList->lCount < lCapacity; ++i) {
        const tdstSector* p_stOther = &g_a_stSectors[i];
        if (p_stOther == p_stSector || fn_bSectorExcluded(p_stOther)) continue;
        const bool bListed = fn_bSectorAnimated(p_stOther)
                                 ? fn_bSectorBoxHoldsPointMargin(p_stOther, stPoint, FIX_ONE) &&
                                       fn_bIsNeighbour(p_stSector, p_stOther)
                                 : fn_bSectorBoxHoldsPoint(p_stOther, stPoint);
        if (bListed) fn_vAppend(p_stList, lCapacity, p_stOther);
    }
    return p_stList->lCount;
}

// The reverse of the usual filter: returns the first neighbour that is excluded and whose box
// holds the point, or null. The sector itself is not tested.
tdstSector* fn_p_stFindExcludedNeighbourAtPoint(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n) {
        tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        if (p_stNext && fn_bSectorExcluded(p_stNext) && fn_bSectorBoxHoldsPoint(p_stNext, stPoint)) return p_stNext;
    }
    return nullptr;
}

namespace {

// The sector or, failing it, the first neighbour whose box holds the point.
const tdstSector* fn_p_stHoldingSector(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    if (!p_stSector) return nullptr;
    if (fn_bSectorBoxHoldsPoint(p_stSector, stPoint)) return p_stSector;
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        if (p_stNext && fn_bSectorBoxHoldsPoint(p_stNext, stPoint)) return p_stNext;
    }
    return nullptr;
}

// A finer test than the sector box, using the centre and half sizes of the object's p_stPrisme.
// The limits are inclusive: with centre 100 and half size 20, both 80 and 120 are inside and 121
// is not. A sector with no object or no such box passes.
bool fn_bInsidePrismePlanes(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    const Prisme* p_stBox = p_stSector->p_stObject ? p_stSector->p_stObject->p_stPrisme : nullptr;
    if (!p_stBox) return true;
    const int32_t a_lCentre[3] = {p_stBox->lCentreX, p_stBox->lCentreY, p_stBox->lCentreZ};
    const int32_t a_lHalf[3] = {p_stBox->lHalfX, p_stBox->lHalfY, p_stBox->lHalfZ};
    for (int a = 0; a < 3; ++a)
        if (std::llabs(int64_t(stPoint[a]) - a_lCentre[a]) > a_lHalf[a]) return false;
    return true;
}

} // namespace

// The prism test is applied just to the first sector whose box holds the point. If it fails there,
// the remaining neighbours are not tried.
bool fn_bIsPointInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstVector3D& stPoint)
{
    const tdstSector* p_stHolder = fn_p_stHoldingSector(p_stSector, stPoint);
    return p_stHolder && fn_bInsidePrismePlanes(p_stHolder, stPoint);
}

bool fn_bIsObjectInSectorOrNeighbourBox(const tdstSector* p_stSector, const tdstObject3D* p_stObject)
{
    return p_stObject && fn_bIsPointInSectorOrNeighbourBox(p_stSector, p_stObject->stPosition);
}

// Applies the same margin to the sector and its neighbours and does not look at the excluded or
// animated flags. At most k_lNearSectorListMax entries are kept, with the sector itself first.
int32_t fn_lGetSectorsNearPoint(const tdstVector3D& stPoint, const tdstSector* p_stSector, int32_t lMargin,
                                tdstSectorList* p_stList)
{
    if (!p_stList) return 0;
    p_stList->lCount = 0;
    if (!p_stSector) return 0;
    if (fn_bSectorBoxHoldsPointMargin(p_stSector, stPoint, lMargin))
        fn_vAppend(p_stList, k_lNearSectorListMax, p_stSector);
    for (int32_t n = 0; n < fn_lNeighbourCount(p_stSector); ++n) {
        const tdstSector* p_stNext = fn_p_stLinkedSector(p_stSector->p_stNeighbours[n]);
        if (p_stNext && fn_bSectorBoxHoldsPointMargin(p_stNext, stPoint, lMargin))
            fn_vAppend(p_stList, k_lNearSectorListMax, p_stNext);
    }
    return p_stList->lCount;
}

// ---- ground faces --------------------------------------------------------

namespace {

// A common view of a triangle or quadrilateral, so the code below handles both. The pointers lead
// into the object's own face arrays: writes change the real face, and the view is valid while
// those arrays stay in place.
struct FaceRef {
    tdstVector3D* p_stNormal;
    uint32_t* p_ulFlags;
    const uint16_t* p_uwVertex;
    int16_t* p_wNext;
    int iCorners;
};

// Keeps the order of the object's array, so a position in the result is also the face's index;
// fn_vComputeNextFaces stores that position as the link. A missing array gives an empty result.
std::vector<FaceRef> fn_a_stFaces(tdstObject3D* p_stObject, bool bQuads)
{
    std::vector<FaceRef> a_st;
    if (bQuads) {
        for (int32_t f = 0; p_stObject->p_stQuads && f < p_stObject->wNbQuads; ++f) {
            tdstQuadrilatere& st = p_stObject->p_stQuads[f];
            a_st.push_back({&st.stNormal, &st.ulFlags, st.a_uwVertex, &st.wNextFace, 4});
        }
    } else {
        for (int32_t f = 0; p_stObject->p_stTriangles && f < p_stObject->wNbTriangles; ++f) {
            tdstTriangle& st = p_stObject->p_stTriangles[f];
            a_st.push_back({&st.stNormal, &st.ulFlags, st.a_uwVertex, &st.wNextFace, 3});
        }
    }
    return a_st;
}

// Has to pass before the corner indices are used on the vertex array. A negative vertex count is
// treated as 0, which makes every corner invalid.
bool fn_bCornersValid(const FaceRef& stFace, const tdstObject3D* p_stObject)
{
    if (!p_stObject->p_stVertices) return false;
    for (int c = 0; c < stFace.iCorners; ++c)
        if (stFace.p_uwVertex[c] >= uint16_t(std::max<int16_t>(p_stObject->wNbVertices, 0))) return false;
    return true;
}

tdstVector3D fn_stFaceCentre(const FaceRef& stFace, const tdstVertex3D* a_stV)
{
    int64_t a_lSum[3] = {};
    for (int c = 0; c < stFace.iCorners; ++c)
        for (int a = 0; a < 3; ++a) a_lSum[a] += a_stV[stFace.p_uwVertex[c]][a];
    tdstVector3D stCentre;
    // A quadrilateral's sum is divided by 4 with a shift. A triangle's is multiplied by
    // 21845/65536, slightly under one third: a sum of 300 gives 99, not 100. The 64-bit sums leave
    // room for the product.
    for (int a = 0; a < 3; ++a)
        stCentre[a] = stFace.iCorners == 4 ? int32_t(a_lSum[a] >> 2) : int32_t((a_lSum[a] * 21845) >> 16);
    return stCentre;
}

tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {int32_t(int64_t(a.x) - b.x), int32_t(int64_t(a.y) - b.y), int32_t(int64_t(a.z) - b.z)};
}

// True when the centre is near the wall in the XY plane and also in front of it by less than
// lReach. The cheaper-to-state XY condition comes first, and a wall that fails it ends the test.
bool fn_bAgainstCollisionFace(const tdstVector3D& stCentre, int32_t lReach, const FaceRef& stWall,
                              const tdstVertex3D* a_stV)
{
    // The XY margin is lReach plus 150000, capped at INT32_MAX instead of wrapping.
    const int32_t lMargin = int32_t(std::min<int64_t>(int64_t(lReach) + 150000, INT32_MAX));
    const uint16_t* p_uw = stWall.p_uwVertex;
    // Two 16-bit corner indices are packed per word, the earlier one in the low half: corners 1
    // and 2 give 0x00020001. A triangle has 0 in place of the fourth index.
    const uint32_t ulIndices01 = uint32_t(p_uw[0]) | uint32_t(p_uw[1]) << 16;
    const uint32_t ulIndices23 = uint32_t(p_uw[2]) | uint32_t(stWall.iCorners == 4 ? p_uw[3] : 0) << 16;
    const bool bNear = stWall.iCorners == 4 ? fn_bPointNearQuadXY(lMargin, stCentre, ulIndices01, ulIndices23, a_stV)
                                            : fn_bPointNearTriangleXY(lMargin, stCentre, ulIndices01, ulIndices23, a_stV);
    if (!bNear) return false;
    // Projects the offset from the wall's first corner onto the wall's normal. A result of zero or
    // less means the centre lies in the wall's plane or behind it, which does not count as a
    // border.
    const int32_t lHeight = fn_lDotProduct(fn_stSub(stCentre, a_stV[p_uw[0]]), *stWall.p_stNormal);
    return lHeight > 0 && lHeight < lReach;
}

} // namespace

// Collects the collision faces once, then tests each ground face against them and stops at the
// first hit. The flag is set or cleared on each ground face tested, so the function can be run
// again after the geometry changes.
void fn_vFlagSectorBorderFaces(tdstSector* p_stSector)
{
    tdstObject3D* p_stObject = p_stSector ? p_stSector->p_stObject : nullptr;
    if (!p_stObject || !p_stObject->p_stVertices) return;
    const tdstVertex3D* a_stV = p_stObject->p_stVertices;
    std::vector<FaceRef> a_stFaces = fn_a_stFaces(p_stObject, true);
    const std::vector<FaceRef> a_stTriangles = fn_a_stFaces(p_stObject, false);
    a_stFaces.insert(a_stFaces.end(), a_stTriangles.begin(), a_stTriangles.end());
    std::vector<FaceRef> a_stWalls;
    // Corners are checked here because fn_bAgainstCollisionFace indexes the vertices without
    // checking.
    for (const FaceRef& st : a_stFaces)
        if ((*st.p_ulFlags & k_ulFaceCollision) && fn_bCornersValid(st, p_stObject)) a_stWalls.push_back(st);

    for (const FaceRef& stFace : a_stFaces) {
        // Faces skipped here keep whatever border flag they had.
        if (!(*stFace.p_ulFlags & k_ulFaceGround) || !fn_bCornersValid(stFace, p_stObject)) continue;
        const tdstVector3D stCentre = fn_stFaceCentre(stFace, a_stV);
        int32_t lReach = 0;
        // The reach is the distance from the centre to the farthest corner, so larger faces look
        // for walls farther away; FIX_ONE is then added, with the sum capped.
        for (int c = 0; c < stFace.iCorners; ++c)
            lReach = std::max(lReach, Norme(fn_stSub(a_stV[stFace.p_uwVertex[c]], stCentre)));
        lReach = int32_t(std::min<int64_t>(int64_t(lReach) + FIX_ONE, INT32_MAX));
        bool bBorder = false;
        for (const FaceRef& stWall : a_stWalls)
            if ((bBorder = fn_bAgainstCollisionFace(stCentre, lReach, stWall, a_stV))) break;
        if (bBorder)
            *stFace.p_ulFlags |= k_ulFaceBorder;
        else
            *stFace.p_ulFlags &= ~k_ulFaceBorder;
    }
}

// For each ground face, asks the callback for the route direction at the face's centre, picks the
// edge that lies ahead across that direction, and links to another ground face sharing both of the
// edge's corners. Sharing is judged by vertex index, so faces that merely touch at equal
// coordinates are not linked.
void fn_vComputeNextFaces(tdstSector* p_stSector, tdfn_bRouteDirectionAt pfnRouteDirection)
{
    tdstObject3D* p_stObject = p_stSector ? p_stSector->p_stObject : nullptr;
    if (!p_stObject) return;
    const std::vector<FaceRef> a_stQuads = fn_a_stFaces(p_stObject, true);
    const std::vector<FaceRef> a_stTriangles = fn_a_stFaces(p_stObject, false);
    const tdstVertex3D* a_stV = p_stObject->p_stVertices;

    // The first other ground face holding both indices: quadrilaterals
    // first, then triangles with bit 15.
    const auto fn_wFindNext = [&](const FaceRef& stFrom, uint16_t uwA, uint16_t uwB) -> int16_t {
        const auto fn_bHolds = [](const FaceRef& st, uint16_t uw) {
            return std::find(st.p_uwVertex, st.p_uwVertex + st.iCorners, uw) != st.p_uwVertex + st.iCorners;
        };
        // The address of the link field identifies the face, which keeps a face from finding
        // itself. Indices stop at 0x7FFF because bit 15 of the link marks a triangle.
        for (size_t f = 0; f < a_stQuads.size() && f <= 0x7FFF; ++f)
            if (a_stQuads[f].p_wNext != stFrom.p_wNext && (*a_stQuads[f].p_ulFlags & k_ulFaceGround) &&
                fn_bHolds(a_stQuads[f], uwA) && fn_bHolds(a_stQuads[f], uwB))
                return int16_t(f);
        for (size_t f = 0; f < a_stTriangles.size() && f <= 0x7FFF; ++f)
            if (a_stTriangles[f].p_wNext != stFrom.p_wNext && (*a_stTriangles[f].p_ulFlags & k_ulFaceGround) &&
                fn_bHolds(a_stTriangles[f], uwA) && fn_bHolds(a_stTriangles[f], uwB))
                return int16_t(uint16_t(f) | k_uwNextTriangle);
        return k_wNoNextFace;
    };

    for (const std::vector<FaceRef>* p_a_st : {&a_stQuads, &a_stTriangles}) {
        for (const FaceRef& stFace : *p_a_st) {
            *stFace.p_wNext = k_wNoNextFace;
            // The link has already been reset, so a face skipped here or refused by the callback
            // ends with k_wNoNextFace and not a stale link.
            if (!(*stFace.p_ulFlags & k_ulFaceGround) || !fn_bCornersValid(stFace, p_stObject)) continue;
            const tdstVector3D stCentre = fn_stFaceCentre(stFace, a_stV);
            tdstVector3D d;
            if (!pfnRouteDirection || !pfnRouteDirection(stCentre, &d)) continue;

            int iFront = 0;
            int32_t lBest = -10 * FIX_ONE;
            for (int c = 0; c < stFace.iCorners; ++c) {
                // The corner with the largest projection on the route direction, measured from the
                // centre, becomes the front corner; on a tie the earlier one stays.
                const int32_t lAhead = fn_lDotProduct(fn_stSub(a_stV[stFace.p_uwVertex[c]], stCentre), d);
                if (lAhead > lBest) {
                    lBest = lAhead;
                    iFront = c;
                }
            }
            // A negative best means that no corner lies level with or ahead of the centre. It is
            // traced and the computation goes on.
            if (lBest < 0) fn_p_vDebugTrace("Probleme dans le calcul des faces suivantes");

            const int n = stFace.iCorners;
            // The corners on either side of the front one, wrapping round the face: front 0 of a
            // quadrilateral gives 1 and 3, front 2 of a triangle gives 0 and 1. Adding n - 1
            // instead of subtracting 1 keeps the remainder from going negative.
            const int a_iAdjacent[2] = {(iFront + 1) % n, (iFront + n - 1) % n};
            int iEdge = a_iAdjacent[0];
            // Starts above any value two unit vectors can produce, so the first edge is taken and
            // the second has to beat it.
            int32_t lAcross = 2 * FIX_ONE;
            for (int iOther : a_iAdjacent) {
                tdstVector3D stEdge = fn_stSub(a_stV[stFace.p_uwVertex[iOther]], a_stV[stFace.p_uwVertex[iFront]]);
                fn_lNormalizeVector(stEdge);
                // The edge is normalized first so that its length does not matter, just its angle
                // to the route. The smaller absolute value is the edge lying more across the
                // route: 0.1 is chosen over 0.9.
                const int32_t lAlong = std::abs(fn_lDotProduct(stEdge, d));
                if (lAlong < lAcross) {
                    lAcross = lAlong;
                    iEdge = iOther;
                }
            }
            *stFace.p_wNext = fn_wFindNext(stFace, stFace.p_uwVertex[iFront], stFace.p_uwVertex[iEdge]);
        }
    }
}

// ---- zone tools ----------------------------------------------------------

void fn_vGetSectorCentre(const tdstSector* p_stSector, tdstVector3D* p_stCentre)
{
    if (!p_stCentre) return;
    tdstVector3D stMin, stMax;
    fn_vGetObjectBoundingBox(p_stSector ? p_stSector->p_stObject : nullptr, &stMin, &stMax);
    // The sum is taken in 64 bits to avoid overflow, and the shift rounds down: -3 and 0 give -2.
    for (int a = 0; a < 3; ++a) (*p_stCentre)[a] = int32_t((int64_t(stMin[a]) + stMax[a]) >> 1);
}

// Ignores case and returns the first match. The comparison stops at the size of the name field, so
// the length check is needed to reject a longer name that merely begins with a sector's name.
tdstSector* fn_p_stFindSectorByName(const char* szName)
{
    for (int32_t i = 0; szName && g_a_stSectors && i < g_lNbSectors; ++i)
        if (strncasecmp(g_a_stSectors[i].szName, szName, sizeof g_a_stSectors[i].szName) == 0 &&
            std::strlen(szName) < sizeof g_a_stSectors[i].szName)
            return &g_a_stSectors[i];
    return nullptr;
}

namespace {

// One face carrying any one of the bits is enough.
bool fn_bHasFaceWith(const tdstObject3D* p_stObject, uint32_t ulBits)
{
    if (!p_stObject) return false;
    for (int32_t f = 0; p_stObject->p_stTriangles && f < p_stObject->wNbTriangles; ++f)
        if (p_stObject->p_stTriangles[f].ulFlags & ulBits) return true;
    for (int32_t f = 0; p_stObject->p_stQuads && f < p_stObject->wNbQuads; ++f)
        if (p_stObject->p_stQuads[f].ulFlags & ulBits) return true;
    return false;
}

} // namespace

// Excludes sectors that have neither ground nor collision faces and empties their neighbour count.
// Links to them in other sectors' lists stay. Sectors already excluded are left untouched.
void fn_vExcludeGroundlessSectors(tdstSector* a_stSectors, int32_t lCount)
{
    for (int32_t i = 0; a_stSectors && i < lCount; ++i) {
        tdstSector& st = a_stSectors[i];
        if (fn_bSectorExcluded(&st) || fn_bHasFaceWith(st.p_stObject, k_ulFaceGround | k_ulFaceCollision)) continue;
        st.ulFlags |= k_ulSectorExcluded;
        st.lNbNeighbours = 0;
    }
}

// Changes no existing list; the value is read the next time fn_vBuildVisibleSectorLists runs.
void fn_vSetVisibleSectorDistance(int32_t lDistance)
{
    s_lVisibleSectorDistance = lDistance;
}

int32_t fn_lGetVisibleSectorDistance()
{
    return s_lVisibleSectorDistance;
}

// The name matters just when bAll is false. It is copied, so the caller's text need not last, and
// cut to 31 characters.
void fn_vSetVisibleSectorRebuild(bool bAll, const char* szOnlyName)
{
    s_bRebuildAllSectors = bAll;
    std::snprintf(s_szRebuildName, sizeof s_szRebuildName, "%s", szOnlyName ? szOnlyName : "");
}

// Works in three stages: gives each sector to be rebuilt an empty list, links sectors whose
// centres are close enough, then excludes the groundless ones. The last stage comes after linking,
// so it can empty lists that were just filled.
void fn_vBuildVisibleSectorLists(tdstSector* a_stSectors, int32_t lCount)
{
    if (!a_stSectors || lCount <= 0) return;
    std::vector<bool> a_bRebuilt(size_t(lCount), false);
    for (int32_t i = 0; i < lCount; ++i) {
        tdstSector& st = a_stSectors[i];
        if (fn_bSectorExcluded(&st)) continue;
        if (!s_bRebuildAllSectors && strncasecmp(st.szName, s_szRebuildName, sizeof st.szName) != 0) continue;
        a_bRebuilt[size_t(i)] = true;
        // Each list is allocated at full size because its final length is not known yet. The
        // vector may move its unique_ptr objects as it grows, but the arrays they own stay put, so
        // the raw pointer kept in the sector remains valid.
        s_a_p_stBuiltLists.push_back(std::make_unique<tdstSectorLink[]>(NB_MAX_SECTEURS_VISIBLES));
        st.p_stNeighbours = s_a_p_stBuiltLists.back().get();
        st.lNbNeighbours = 0;
    }
    const auto fn_vAppendLink = [a_stSectors](tdstSector& stTo, int32_t lIndex) {
        // A full list is reported as a fatal error, unlike fn_vAppend, which drops the extra
        // entry.
        if (stTo.lNbNeighbours >= NB_MAX_SECTEURS_VISIBLES)
            fn_vLocalizedFatalError("MEMORY", "STATIC", "NB_MAX_SECTEURS_VISIBLES");
        stTo.p_stNeighbours[stTo.lNbNeighbours++] = {&a_stSectors[lIndex], lIndex};
    };
    std::vector<tdstVector3D> a_stCentre(static_cast<size_t>(lCount));
    for (int32_t i = 0; i < lCount; ++i) fn_vGetSectorCentre(&a_stSectors[i], &a_stCentre[size_t(i)]);
    for (int32_t i = 0; i < lCount; ++i) {
        if (fn_bSectorExcluded(&a_stSectors[i])) continue;
        // Each pair is visited once and can fill both lists. A list comes out in ascending index
        // order, since lower indices are added while they are i and higher ones while they are j.
        for (int32_t j = i + 1; j < lCount; ++j) {
            // Distance is the X difference plus the Y difference, with height ignored. At the
            // default limit of 300, centres 200 and 90 apart are linked, while 200 and 150 apart
            // are not.
            const int64_t lApart = std::llabs(int64_t(a_stCentre[size_t(j)].x) - a_stCentre[size_t(i)].x) +
                                   std::llabs(int64_t(a_stCentre[size_t(j)].y) - a_stCentre[size_t(i)].y);
            if (lApart >= s_lVisibleSectorDistance) continue;
            if (a_bRebuilt[size_t(i)]) fn_vAppendLink(a_stSectors[i], j);
            if (a_bRebuilt[size_t(j)]) fn_vAppendLink(a_stSectors[j], i);
        }
    }
    fn_vExcludeGroundlessSectors(a_stSectors, lCount);
}

namespace {

struct KindPrefix {
    const char* szPrefix;
    uint32_t ulKind;
};
// Prefixes are compared from the start of the name, so "bground" does not match "ground" and
// "refsky" does not match "sky"; a name fits at most one entry.
constexpr KindPrefix k_a_stKindPrefixes[] = {{"sky", 1}, {"bground", 2}, {"ground", 3}, {"refsky", 4}};

void fn_vMarkBackdropFaces(tdstObject3D* p_stObject)
{
    if (!p_stObject) return;
    for (int32_t f = 0; p_stObject->p_stTriangles && f < p_stObject->wNbTriangles; ++f)
        p_stObject->p_stTriangles[f].ulFlags |= k_ulFaceBackdrop;
    for (int32_t f = 0; p_stObject->p_stQuads && f < p_stObject->wNbQuads; ++f)
        p_stObject->p_stQuads[f].ulFlags |= k_ulFaceBackdrop;
}

} // namespace

// Reads one sector per line as name, neighbour count and flags, and returns how many lines were
// applied. Sectors are looked up in the shared array, which must be set first. Lines without three
// readable fields or with an unknown name are skipped.
int32_t fn_lReadZoneText(const char* szText)
{
    int32_t lApplied = 0;
    while (szText && *szText) {
        const char* szEnd = std::strchr(szText, '\n');
        const size_t ulLength = szEnd ? size_t(szEnd - szText) : std::strlen(szText);
        char szLine[256];
        // A line longer than 255 characters is cut for parsing, but the read position still moves
        // past the whole line, so the rest is not mistaken for a new one.
        std::snprintf(szLine, sizeof szLine, "%.*s", int(std::min<size_t>(ulLength, sizeof szLine - 1)), szText);
        szText += ulLength + (szEnd ? 1 : 0);

        char szName[32];
        long lNeighbours = 0;
        char szFlags[24];
        // The widths leave room for the terminator in the 32 and 24 byte buffers.
        if (std::sscanf(szLine, "%31s %ld %23s", szName, &lNeighbours, szFlags) != 3) continue;
        tdstSector* p_stSector = fn_p_stFindSectorByName(szName);
        if (!p_stSector) {
            char szTrace[128];
            std::snprintf(szTrace, sizeof szTrace,
                          "ZON> Secteur %s introuvable. Ressauvez le .ZON pour le mettre a jour.", szName);
            fn_p_vDebugTrace(szTrace);
            continue;
        }
        // Base 0 lets the text choose the notation: "16" and "0x10" both give 16, and "010" gives
        // 8.
        uint32_t ulFlags = uint32_t(std::strtoul(szFlags, nullptr, 0));
        for (const KindPrefix& st : k_a_stKindPrefixes) {
            if (strncasecmp(szName, st.szPrefix, std::strlen(st.szPrefix)) != 0) continue;
            // The kind implied by the name replaces the one in the text's flags; the other flag
            // bits are kept.
            ulFlags = (ulFlags & ~k_ulSectorKindMask) | st.ulKind;
            fn_vMarkBackdropFaces(p_stSector->p_stObject);
        }
        // Replaces the whole flag word, so bits set earlier, the excluded bit among them, survive
        // only if the text has them.
        p_stSector->ulFlags = ulFlags;
        // The text carries no list: a count can only shorten the one held.
        p_stSector->lNbNeighbours = int32_t(std::clamp<long>(lNeighbours, 0, fn_lNeighbourCount(p_stSector)));
        ++lApplied;
    }
    return lApplied;
}

// Writes sector indices grouped by kind, 4, 3, 1, 2 and then the rest, keeping array order within
// each group. Kinds 0, 1, 4, 3 give the order 2, 3, 1, 0. Each sector is written once, so a_lOrder
// needs room for lCount entries.
int32_t fn_lOrderSectorsByKind(const tdstSector* a_stSectors, int32_t lCount, int32_t* a_lOrder)
{
    if (!a_stSectors || !a_lOrder || lCount <= 0) return 0;
    int32_t lWritten = 0;
    constexpr uint32_t k_a_ulFirst[] = {4, 3, 1, 2};
    for (uint32_t ulKind : k_a_ulFirst)
        for (int32_t i = 0; i < lCount; ++i)
            if ((a_stSectors[i].ulFlags & k_ulSectorKindMask) == ulKind) a_lOrder[lWritten++] = i;
    for (int32_t i = 0; i < lCount; ++i) {
        const uint32_t ulKind = a_stSectors[i].ulFlags & k_ulSectorKindMask;
        if (std::find(std::begin(k_a_ulFirst), std::end(k_a_ulFirst), ulKind) == std::end(k_a_ulFirst))
            a_lOrder[lWritten++] = i;
    }
    return lWritten;
}

// Sorts the faces of each sector in the shared array in place, reporting after each one. The
// callback receives the increment for one sector, not a running total.
void fn_vSortSectorFaces(void (*pfnProgress)(int32_t lStep))
{
    if (!g_a_stSectors || g_lNbSectors <= 0) return;
    // Integer division can leave the total short of 16384: 100 sectors give steps of 163, or 16300
    // in all. With more than 16384 sectors the step is 0.
    const int32_t lStep = 16384 / g_lNbSectors;
    for (int32_t i = 0; i < g_lNbSectors; ++i) {
        fn_vSortTrianglesForDrawing(g_a_stSectors[i].p_stObject);
        fn_vSortQuadrilateresForDrawing(g_a_stSectors[i].p_stObject);
        if (pfnProgress) pfnProgress(lStep);
    }
}
