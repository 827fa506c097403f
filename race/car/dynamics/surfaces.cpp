// race/car/dynamics/surfaces.cpp — the ground-kind table of the track, and the
// grip and damage values the force laws share.
#include "surfaces.h"
#include "dynamics_internal.h"
#include "cheats.h"
#include "geometry.h"
#include "trackgeom.h"

namespace {
const tdstGroundKind* s_a_stKinds = nullptr;
int32_t s_lCount = 0;
}   // namespace

void fn_vSetSurfaceTable(const tdstGroundKind* a_stKinds, int32_t lCount)
{
    // The table is kept by pointer and must outlive its use. Pointer and count change together, so
    // an empty table reads as none.
    s_a_stKinds = lCount > 0 ? a_stKinds : nullptr;
    s_lCount = s_a_stKinds ? lCount : 0;
}

const tdstGroundKind* fn_p_stSurfaceOfFace(uint32_t ulFaceFlags)
{
    if (!s_a_stKinds) return nullptr;
    const int32_t lKind = fn_lFaceSurfaceKind(ulFaceFlags);
    return &s_a_stKinds[lKind < s_lCount ? lKind : 0];
}

int32_t fn_lSurfaceGrip(const tdstWheelDynamics& W)
{
    const int32_t lGrip = W.p_stSurface ? W.p_stSurface->lGrip : 0;
    // On slippery roads 6553/65536 leaves about a tenth of the grip: 65536 becomes 6553. The
    // product needs 64 bits.
    return g_bSlipperyRoads ? (int32_t)(((int64_t)lGrip * 6553) >> 16) : lGrip;
}

int32_t fn_lWheelDamageLevel(const tdstCar* p_stCar, int32_t k)
{
    // A car without a damage record counts as undamaged.
    return p_stCar->p_stDamage ? p_stCar->p_stDamage->a_stPart[k_lFirstWheelDamagePart + k].wLevel : 0;
}
