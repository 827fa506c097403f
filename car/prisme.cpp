// car/prisme.cpp — object boxes.
#include "prisme.h"

#include "fatal.h"
#include "gamememory.h"
#include "object3d.h"
#include "vector3d.h"

namespace {

// Centre and half extent in 64 bits: a box spanning most of the 16.16 range
// must not wrap.
int32_t fn_lMiddle(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMin) + lMax) >> 1); }
int32_t fn_lHalf(int32_t lMin, int32_t lMax) { return int32_t((int64_t(lMax) - lMin) >> 1); }

} // namespace

void fn_vCreatePrisme(tdstObject3D* p_stObject)
{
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
    p_stBox->lRadius = Norme({p_stBox->lHalfX, p_stBox->lHalfY, p_stBox->lHalfZ});
    p_stObject->p_stPrisme = p_stBox;
}
