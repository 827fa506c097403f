// A stand-in for a renderer library: its own copy of the math library, whose
// square-root table it builds when its engine starts.
#include "fixmath.h"

extern "C" __attribute__((visibility("default"))) int32_t DM_ProbeBuildAndReadSqrt(int32_t lIndex)
{
    fn_vBuildSqrtTable();
    return g_a_lSqrtTable[lIndex];
}
