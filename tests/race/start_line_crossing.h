// tests/race/start_line_crossing.h — the start-line crossing of a race
// without beacons. The cursor follow-up stops at the start line; on a track
// the line's beacon chain puts the cursor past it. Kinematic races without
// beacons (tests, benches) make the crossing here, once the car is nearer
// the first point after the line.
#pragma once
#include "car.h"
#include "cursors.h"
#include "routes.h"

#include <cstdint>
#include <cstdlib>

inline void fn_vCrossStartLineWithoutBeacons(int32_t lRacer)
{
    const tdstJoueur& J = g_a_stJoueurs[lRacer];
    tdstRouteCursor stNext = J.stRouteCursor;
    fn_vStepRouteCursor(&stNext);
    const tdstVector3D& P = J.p_stCar->stDynamics.stPosition;
    auto fn_llToward = [&](const tdstRoutePoint* p) {
        return std::llabs(int64_t(P.x) - p->stPosition.x) + std::llabs(int64_t(P.y) - p->stPosition.y);
    };
    if (stNext.p_stPoint->uwDistance > J.stRouteCursor.p_stPoint->uwDistance &&
        fn_llToward(stNext.p_stPoint) < fn_llToward(J.stRouteCursor.p_stPoint))
        fn_vOnRoadStartLine(lRacer, true);
}
