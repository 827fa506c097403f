// core/standins/dynamics/stub_dynamics.cpp — stand-ins for the dynamics'
// wheel positions, world transform, upside-down check and ground faces,
// the simulation choice and stored damage.
#include "stub_dynamics.h"

#include "car.h"
#include "cardynamics.h"
#include "drivers.h"
#include "car3d.h"
#include "cardisplay.h"

#include <algorithm>
#include <cstring>
#include "sector.h"
#include "fixmath.h"

void fn_vComputeWheelPositions(tdstCarDynamics* p_stDynamics)
{
    if (!p_stDynamics) return;
    tdstCarDynamics& D = *p_stDynamics;
    for (tdstWheelDynamics& W : D.a_stWheel) {
        const tdstVector3D& L = W.stAnchorLocal;
        W.stAnchorWorld.x = D.stPosition.x + fn_lFixMul(L.x, D.stAxisX.x) + fn_lFixMul(L.y, D.stAxisY.x) + fn_lFixMul(L.z, D.stAxisZ.x);
        W.stAnchorWorld.y = D.stPosition.y + fn_lFixMul(L.x, D.stAxisX.y) + fn_lFixMul(L.y, D.stAxisY.y) + fn_lFixMul(L.z, D.stAxisZ.y);
        W.stAnchorWorld.z = D.stPosition.z + fn_lFixMul(L.x, D.stAxisX.z) + fn_lFixMul(L.y, D.stAxisY.z) + fn_lFixMul(L.z, D.stAxisZ.z);
    }
}

int32_t g_lNbSimplifiedCars = 0;
void fn_vSelectFullSimulationCars(int32_t) { g_lNbSimplifiedCars = 0; }

void fn_vCheckCarUpsideDown(tdstCar*) {}
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar)
{
    // Until the display lean is built: the body as the dynamics hold it.
    if (!p_stCar) return;
    const tdstCarDynamics& D = p_stCar->stDynamics;
    p_stCar->stPosition = D.stPosition;
    p_stCar->stWorldPosition = D.stPosition;
    p_stCar->lHeading = D.lHeading;
    p_stCar->stOrientation.a_stRow[0] = D.stAxisX;
    p_stCar->stOrientation.a_stRow[1] = D.stAxisY;
    p_stCar->stOrientation.a_stRow[2] = D.stAxisZ;
    const tdstVector3D* a_p_stAxis[3] = {&D.stAxisX, &D.stAxisY, &D.stAxisZ};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) p_stCar->a_lWorldMatrix.at(i, j) = (*a_p_stAxis[j])[i];
    p_stCar->a_lDisplayMatrix = p_stCar->a_lWorldMatrix;
    const tdstSector* p_stSector = D.a_stWheel[k_lBodyContact].p_stSector;
    if (p_stSector && g_a_stSectors && p_stSector >= g_a_stSectors && p_stSector < g_a_stSectors + g_lNbSectors)
        p_stCar->lSector = int32_t(p_stSector - g_a_stSectors);
}
void fn_vComputeWheelDisplayMatrices(tdstCarDynamics*, tdstCar*) {}
void fn_vFindWheelGroundFaces(tdstCar*, int32_t) {}

void fn_vSetStartControls(tdstJoueur*) {}
void fn_vResetCarDamage() {}
void fn_vApplyStoredDamage(int32_t) {}

