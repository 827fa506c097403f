// base/math/mathlib.cpp — the math library's reset.
#include "fixmath.h"
#include "geometry.h"
#include "math_internal.h"
#include "vector3d.h"

// Resets process-wide state through four calls; the null handler makes the vector library
// reinstall its default.
void Math_vResetLibrary()
{
    fn_vClearFixedTables();
    fn_vRestartGameRandom();
    fn_vSetBumpAmplitudeSource(nullptr);
    fn_vSetMathFatalErrorHandler(nullptr);
}
