// race/input/ffbcarinputs.cpp — what the force-feedback routines read of the
// local car and the race: the control player's device kind and the car's
// effect flags, its velocity and axes, and per wheel the ground contact,
// the surface kind of the face under it, its speed, contact counter and
// contact direction, and the five contacts' impact values.
#include "forcefeedback.h"

#include "car.h"
#include "controls.h"
#include "object3d.h"
#include "racesound.h"

namespace {

// Bits 23 to 26 of the flags of the face the wheel stands on; 0 without one.
int32_t fn_lFaceSurfaceKind(const tdstWheelDynamics& W)
{
    const tdstObject3D* p_stObject = W.p_stGroundObject;
    if (!p_stObject || W.lFaceIndex < 0) return 0;
    uint32_t ulFlags = 0;
    if (W.bQuadFace) {
        if (!p_stObject->p_stQuads || W.lFaceIndex >= p_stObject->wNbQuads) return 0;
        ulFlags = p_stObject->p_stQuads[W.lFaceIndex].ulFlags;
    } else {
        if (!p_stObject->p_stTriangles || W.lFaceIndex >= p_stObject->wNbTriangles) return 0;
        ulFlags = p_stObject->p_stTriangles[W.lFaceIndex].ulFlags;
    }
    return int32_t((ulFlags >> 23) & 0xF);
}

} // namespace

void fn_vGetFFBCarInputs(const tdstJoueur* p_stPlayer, tdstFFBCarInputs* p_stInputs)
{
    *p_stInputs = {};
    if (!p_stPlayer) return;
    if (p_stPlayer->p_tdstGCDPlayer) p_stInputs->lDeviceKind = p_stPlayer->p_tdstGCDPlayer->lDeviceKind;
    p_stInputs->a_ucEffectFlags[0] = p_stPlayer->a_ucEffectFlags[0];
    p_stInputs->a_ucEffectFlags[1] = p_stPlayer->a_ucEffectFlags[1];
    const tdstCar* c = p_stPlayer->p_stCar;
    if (!c) {
        for (int32_t& l : p_stInputs->a_lContactCounter) l = 2;   // no car: every wheel in the air
        return;
    }
    p_stInputs->stVelocity = c->stVelocity;
    for (int i = 0; i < 3; ++i) p_stInputs->a_stRows[i] = c->stOrientation.a_stRow[i];
    p_stInputs->lSteeringDivisor = c->lSteeringDivisor;
    for (int32_t w = 0; w < k_lWheels; ++w) {
        const tdstWheelDynamics& W = c->stDynamics.a_stWheel[w];
        p_stInputs->a_bGround[w] = W.bContact != 0;
        p_stInputs->a_lSurfaceKind[w] = fn_lFaceSurfaceKind(W);
        p_stInputs->a_lWheelSpeed[w] = Norme(W.stAnchorVelocity);
        p_stInputs->a_lContactCounter[w] = W.lContactCounter;
        p_stInputs->a_stContactDirection[w] = W.stPenetrationNormal;
    }
    for (int32_t i = 0; i < k_lCarContacts; ++i) p_stInputs->a_lContactImpact[i] = c->stDynamics.a_stWheel[i].lImpactFactor;
}

const char* fn_szFFBTrackFolder() { return g_stRaceSoundSetup.szTrackFolder; }
