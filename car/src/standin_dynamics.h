// car/src/standin_dynamics.h — stand-ins for the car dynamics the car
// library calls (the full physics is built in car/dynamics): the dynamics
// step does nothing; the full-physics callback runs the library's physics
// frame handler and clears the working record, as the real one does around
// its step.
#pragma once

struct tdstCar;
struct tdstJoueur;

void fn_vStepCarDynamics(tdstCar* p_stCar);
void fn_vCarPhysicsCallback(tdstJoueur* p_stPlayer);
