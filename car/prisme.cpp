// car/prisme.cpp — object boxes.
#include "prisme.h"

#include "car.h"
#include "car3d.h"
#include <climits>

#include "fatal.h"
#include "gamememory.h"
#include "object3d.h"
#include "vector3d.h"

namespace {

// Centre and half extent in 64 bits: a box spanning most of the 16.16 range
// must not wrap.
int32_t fn_lMiddle(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMin) + lMax) >> 1); }
// The shift rounds down: 0 to 5 gives middle 2 and half 2, covering 0 to 4. The widest span, 2^32
// - 1, still gives a half that fits.
int32_t fn_lHalf(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMax) - lMin) >> 1); }

} // namespace

void fn_vCreatePrisme(tdstObject3D* p_stObject)
{
    // An existing box is kept even if the vertices have changed since.
    if (!p_stObject || p_stObject->p_stPrisme) return;
    Prisme* p_stBox = static_cast<Prisme*>(fn_p_vAlloc(sizeof(Prisme)));
    if (!p_stBox) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Prisme");
    tdstVector3D stMin, stMax;
    fn_vGetObjectBoundingBox(p_stObject, &stMin, &stMax);
    p_stBox->lCentreX = fn_lMiddle(stMin.x, stMax.x);
    p_stBox->lCentreY = fn_lMiddle(stMin.y, stMax.y);
    p_stBox->lCentreZ = fn_lMiddle(stMin.z, stMax.z);
    p_stBox->lHalfX = fn_lHalf(stMin.x, stMax.x);
    p_stBox->lHalfY = fn_lHalf(stMin.y, stMax.y);
    p_stBox->lHalfZ = fn_lHalf(stMin.z, stMax.z);
    // The half diagonal, so a sphere of this radius about the centre reaches the corners: halves
    // 3, 4 and 12 give 13.
    p_stBox->lRadius = Norme({p_stBox->lHalfX, p_stBox->lHalfY, p_stBox->lHalfZ});
    p_stObject->p_stPrisme = p_stBox;
}

// Unlike an object's box, this one is rebuilt on each call and lives inside the car, so nothing is
// allocated.
void fn_vCreateCarPrisme(tdstCar* p_stCar)
{
    if (!p_stCar) return;
    // The car's points in its own axes: the five contact records, and the
    // vertices of its model's parts so a car not yet placed has a size.
    tdstVector3D stMin = {INT32_MAX, INT32_MAX, INT32_MAX}, stMax = {-INT32_MAX, -INT32_MAX, -INT32_MAX};
    bool bAny = false;
    // Widens the running limits axis by axis; they start inverted, so the first point sets both.
    const auto fn_vTake = [&](const tdstVector3D& v) {
        for (int i = 0; i < 3; ++i) {
            if (v[i] < stMin[i]) stMin[i] = v[i];
            if (v[i] > stMax[i]) stMax[i] = v[i];
        }
        bAny = true;
    };
    for (const tdstWheelDynamics& stWheel : p_stCar->stDynamics.a_stWheel) {
        // The anchors are world positions: the car's position comes off first, then the
        // orientation turns the offset into the car's axes.
        const tdstVector3D stOffset = {stWheel.stAnchorWorld.x - p_stCar->stPosition.x,
                                       stWheel.stAnchorWorld.y - p_stCar->stPosition.y,
                                       stWheel.stAnchorWorld.z - p_stCar->stPosition.z};
        tdstVector3D stLocal;
        fn_vMulMatrixVector(p_stCar->stOrientation, stOffset, stLocal);
        fn_vTake(stLocal);
    }
    if (const tdst3DCar* p_st3DCar = p_stCar->p_st3DCar; p_st3DCar && p_st3DCar->pp_stStructure)
        for (int32_t p = 0; p < p_st3DCar->lNbParts; ++p)
            if (const tdstObject3D* p_stPart = p_st3DCar->pp_stStructure[p]; p_stPart && p_stPart->wNbVertices > 0) {
                // Two opposite corners do the work of all the vertices, because each axis is
                // limited separately. They are taken without any transform, so part vertices must
                // already be in the car's axes.
                tdstVector3D stPartMin, stPartMax;
                fn_vGetObjectBoundingBox(p_stPart, &stPartMin, &stPartMax);
                fn_vTake(stPartMin);
                fn_vTake(stPartMax);
            }
    Prisme& stBox = p_stCar->stPrisme;
    // Cleared before the test, so a car without points gets a zero box, not an old one.
    stBox = {};
    if (!bAny) return;
    stBox.lCentreX = fn_lMiddle(stMin.x, stMax.x);
    stBox.lCentreY = fn_lMiddle(stMin.y, stMax.y);
    stBox.lCentreZ = fn_lMiddle(stMin.z, stMax.z);
    stBox.lHalfX = fn_lHalf(stMin.x, stMax.x);
    stBox.lHalfY = fn_lHalf(stMin.y, stMax.y);
    stBox.lHalfZ = fn_lHalf(stMin.z, stMax.z);
    stBox.lRadius = Norme({stBox.lHalfX, stBox.lHalfY, stBox.lHalfZ});
}
