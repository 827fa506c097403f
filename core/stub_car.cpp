// core/stub_car.cpp — stand-in for the car dynamics' world transform.
#include "car.h"
#include "stub_collision.h"

// Weak linkage lets an ordinary definition of the same function replace this one at link time.
__attribute__((weak)) void fn_vUpdateCarWorldTransform(tdstCar* p_stCar)
{
    if (!p_stCar) return;
    const tdstCarDynamics& D = p_stCar->stDynamics;
    for (int r = 0; r < 3; ++r) {
        // Axes become columns: stAxisX[2] lands at (2, 0).
        p_stCar->a_lWorldMatrix.at(r, 0) = D.stAxisX[r];
        p_stCar->a_lWorldMatrix.at(r, 1) = D.stAxisY[r];
        p_stCar->a_lWorldMatrix.at(r, 2) = D.stAxisZ[r];
    }
    p_stCar->stWorldPosition = D.stPosition;
}
