// The race scene's movable-object draw distance.
#include "sectordraw.h"
#include "fixed_one.h"

#include <gtest/gtest.h>

namespace {

// The eye sits off the origin on each axis, so a right answer has to come from the difference of
// the two positions, and a distance of exactly 175 already counts as far.
TEST(SceneDistance, MovableObjectsNearerThan175AreDrawnAndFarOnesNeverWrapIn)
{
    const tdstVector3D stEye = {1000 * k_lOne, -50 * k_lOne, 3 * k_lOne};
    struct Case {
        const char* szWhat;
        tdstVector3D stOffset;
        bool bNear;
    };
    // At 150 along two axes neither part reaches 175, but the distance is about 212, so the axes
    // must be combined.
    const Case a_stCases[] = {
        {"174.99 ahead", {int32_t(174.99 * k_lOne), 0, 0}, true},
        {"175.0 ahead", {175 * k_lOne, 0, 0}, false},
        {"175.0 below", {0, 0, -175 * k_lOne}, false},
        {"at the eye", {0, 0, 0}, true},
        // A 32-bit sum of these squares would wrap round to a small value.
        {"150 along two axes", {150 * k_lOne, 150 * k_lOne, 0}, false},
        {"300 ahead", {300 * k_lOne, 0, 0}, false},
        {"far across the map", {-30000 * k_lOne, 30000 * k_lOne, 0}, false},
    };
    for (const Case& c : a_stCases) {
        const tdstVector3D stAt = {stEye.x + c.stOffset.x, stEye.y + c.stOffset.y, stEye.z + c.stOffset.z};
        EXPECT_EQ(fn_bWithinMovableDrawDistance(stAt, stEye), c.bNear) << c.szWhat;
    }
}

} // namespace
