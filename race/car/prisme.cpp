// race/car/prisme.cpp — object boxes.
#include "prisme.h"

#include "car.h"
#include "car3d.h"
#include <algorithm>
#include <climits>

#include "fatal.h"
#include "gamememory.h"
#include "object3d.h"
#include "vector3d.h"

namespace {

// Centre and half extent in 64 bits: a box spanning most of the 16.16 range
// must not wrap.
int32_t fn_lMiddle(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMin) + lMax) >> 1); }
// Both shifts round down, so bounds 0 and 5 give centre 2 and half extent 2.
int32_t fn_lHalf(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMax) - lMin) >> 1); }

// The half extents must be filled before the radius, which is computed from them.
void fn_vBoxFromBounds(Prisme& stBox, const tdstVector3D& stMin, const tdstVector3D& stMax)
{
    stBox.lCentreX = fn_lMiddle(stMin.x, stMax.x);
    stBox.lCentreY = fn_lMiddle(stMin.y, stMax.y);
    stBox.lCentreZ = fn_lMiddle(stMin.z, stMax.z);
    stBox.lHalfX = fn_lHalf(stMin.x, stMax.x);
    stBox.lHalfY = fn_lHalf(stMin.y, stMax.y);
    stBox.lHalfZ = fn_lHalf(stMin.z, stMax.z);
    stBox.lRadius = Norme({stBox.lHalfX, stBox.lHalfY, stBox.lHalfZ});
}

} // namespace

// An object that already has a box returns at the first test, so repeated calls cost nothing, but
// a later change to the vertices does not refresh the box.
void fn_vCreatePrisme(tdstObject3D* p_stObject)
{
    if (!p_stObject || p_stObject->p_stPrisme) return;
    Prisme* p_stBox = static_cast<Prisme*>(fn_p_vAlloc(sizeof(Prisme)));
    // The lines below use the pointer without another test, so they rely on this error not
    // returning.
    if (!p_stBox) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Prisme");
    tdstVector3D stMin, stMax;
    fn_vGetObjectBoundingBox(p_stObject, &stMin, &stMax);
    fn_vBoxFromBounds(*p_stBox, stMin, stMax);
    p_stObject->p_stPrisme = p_stBox;
}

// Turns the vertices of the parts into the model's axes and keeps a running minimum and maximum.
// Once the model has a box the function returns before the wheel loop, so a later car with the
// same model does not reseat the wheels.
void fn_vCreateCarPrisme(tdstCar* p_stCar)
{
    tdst3DCar* p_stModel = p_stCar ? p_stCar->p_st3DCar : nullptr;
    if (!p_stModel || p_stModel->p_stPrisme) return;
    Prisme* p_stBox = static_cast<Prisme*>(fn_p_vAlloc(sizeof(Prisme)));
    if (!p_stBox) fn_vLocalizedFatalError("MEMORY", "ALLOC", "Prisme");
    *p_stBox = {};
    tdstObject3D** pp_stParts = p_stModel->pp_stStructure;
    // Without a part table the count is 0 and neither loop below touches the null pointer.
    const int32_t lNbParts = pp_stParts ? p_stModel->lNbParts : 0;
    // The wheels seated where the car's wheel records hold them, so the box
    // takes them in their place.
    const int32_t lWheels = std::min(fn_lCarDamageWheelCount(p_stModel), k_lWheels);
    for (int32_t w = 0; w < lWheels; ++w) {
        // The part index is in the upper 16 bits: 0x00050002 gives part 5. A negative value stays
        // negative through the shift and is dropped by the range test.
        const int32_t lPart = fn_lCarWheelObjectValue(p_stModel, w) >> 16;
        if (lPart >= 0 && lPart < lNbParts && pp_stParts[lPart])
            pp_stParts[lPart]->stPosition = p_stCar->stDynamics.a_stWheel[w].stAnchorLocal;
    }
    // The ends start at opposite extremes so that the first vertex replaces both.
    tdstVector3D stMin = {INT32_MAX, INT32_MAX, INT32_MAX}, stMax = {-INT32_MAX, -INT32_MAX, -INT32_MAX};
    for (int32_t p = 0; p < lNbParts; ++p) {
        tdstObject3D* p_stPart = pp_stParts[p];
        if (!p_stPart) continue;
        fn_vCreatePrisme(p_stPart);
        for (int32_t v = 0; p_stPart->p_stVertices && v < p_stPart->wNbVertices; ++v) {
            tdstVector3D stPoint;
            fn_vTransformPoint(p_stPart->stOrientation, p_stPart->stPosition, p_stPart->p_stVertices[v], stPoint);
            for (int a = 0; a < 3; ++a) {
                stMin[a] = std::min(stMin[a], stPoint[a]);
                stMax[a] = std::max(stMax[a], stPoint[a]);
            }
        }
    }
    fn_vBoxFromBounds(*p_stBox, stMin, stMax);
    p_stModel->p_stPrisme = p_stBox;
}
