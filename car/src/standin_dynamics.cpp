// car/src/standin_dynamics.cpp — see standin_dynamics.h.
#include "standin_dynamics.h"
#include "carbhv.h"

// The callback runs frame handler 1 before resetting the shared record; stepping changes nothing.
void fn_vStepCarDynamics(tdstCar*) {}

void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer)
{
    CAR_g_a_pfnFrameHandlers[1](p_stPlayer);
    CAR_g_tdstCmptVariables = {};
}
