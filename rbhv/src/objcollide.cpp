// rbhv/src/objcollide.cpp — cars against movable and animated objects, and
// movable objects against each other.
#include "objcollide.h"

#include "boxoverlap.h"
#include "collimpulse.h"
#include "movable.h"
#include "object3d.h"

// Separates two movable objects whose boxes overlap and makes them bounce. The box test fills a
// contact set; from it come one push vector and one impulse, applied to both objects in opposite
// directions. Afterwards an object without ground may take over the other's, which needs the
// contact points still in the set.
uint8_t g_ucNbMovingObjects = 0;
int32_t g_lObjectSoundDelay = 300;

namespace {

constexpr int32_t k_lSameGroundCos = 58001;   // 0.885: the other's ground within about 27.7 degrees

tdstVector3D fn_stAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
tdstVector3D fn_stSub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
tdstVector3D fn_stNeg(const tdstVector3D& a) { return {fn_lWrapNeg(a.x), fn_lWrapNeg(a.y), fn_lWrapNeg(a.z)}; }

// An object without ground takes the other's: its face when it lies nearly
// along the contact, else the contact's own direction as a face.
void fn_vHandOverGround(tdstObject3D& stTo, const tdstObject3D& stFrom, const tdstContactSet& stSet)
{
    if (stTo.p_stGroundNormal || !stFrom.p_stGroundNormal) return;
    const int32_t lCos = fn_lDotProduct(*stFrom.p_stGroundNormal, stSet.stSeparation);
    // Either sign counts as along the contact. The negation is done in 64 bits because the lowest
    // 32-bit value has no positive counterpart.
    if ((lCos < 0 ? -int64_t(lCos) : lCos) >= k_lSameGroundCos) {
        stTo.p_stGroundNormal = stFrom.p_stGroundNormal;
    } else {
        // The direction is copied into the object itself, since a pointer into the contact set
        // would dangle once the collision call returns.
        stTo.stHandedGroundNormal = stSet.stSeparation;
        stTo.p_stGroundNormal = &stTo.stHandedGroundNormal;
    }
    stTo.stGroundPoint = stSet.a_stPoint[0];
}

} // namespace

int32_t fn_bCollideMovables(tdstObject3D* p_stA, tdstObject3D* p_stB)
{
    if (!p_stA || !p_stB || !p_stA->p_stPrisme || !p_stB->p_stPrisme) return 0;
    tdstContactSet stSet{};
    const int32_t lDepth = fn_lCollideBoxes(*p_stA->p_stPrisme, p_stA->stOrientation, p_stA->stPosition,
                                            *p_stB->p_stPrisme, p_stB->stOrientation, p_stB->stPosition, stSet, 0);
    if (lDepth <= 0) return 0;
    int32_t lClosing = 0;
    const int32_t k = fn_lContactImpulse(p_stA->stVelocity, p_stA->a_lMovable[k_iMovableMass], p_stB->stVelocity,
                                         p_stB->a_lMovable[k_iMovableMass], stSet, lClosing) >> 2;
    fn_vMeanContactPoint(stSet);
    tdstVector3D P;
    // Each object moves half the depth: at 100 both move 50 and the overlap is gone.
    fn_vScaleVectorTo(lDepth >> 1, stSet.stSeparation, P);
    p_stB->stPosition = fn_stAdd(p_stB->stPosition, P);
    fn_vApplyObjectContactForce(p_stB, stSet, k);
    // The second object took the direction as it was, the first needs it reversed. P was computed
    // before the flip, so it is still subtracted.
    stSet.stSeparation = fn_stNeg(stSet.stSeparation);
    p_stA->stPosition = fn_stSub(p_stA->stPosition, P);
    fn_vApplyObjectContactForce(p_stA, stSet, k);
    // At most one of these calls changes anything: an object that has ground keeps it, and two
    // without ground have nothing to give.
    fn_vHandOverGround(*p_stA, *p_stB, stSet);
    fn_vHandOverGround(*p_stB, *p_stA, stSet);
    return 1;
}
