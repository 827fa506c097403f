// bench/collision_bench.cpp — physics sub-steps per second, on one core, for
// eight cars packed within 7.0 of each other: the broad phase and the
// collision pass (car pairs, cars against knockable cones and the cones'
// own steps) with a plain body move standing in for the dynamics. Prints
// figures, asserts nothing.
#include "carbhv.h"
#include "carcollide.h"
#include "carmodel_rig.h"
#include "movable.h"

#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    fn_vBuildFixedTables();
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vInitCarObjects();
    g_lFrameDelta = 1092;
    CarModelRig stRig;
    std::vector<tdstCarBehaviour> a_stBehaviour(8);
    const auto fn_vPlace = [&] {
        for (int32_t i = 0; i < 8; ++i) {
            // Two rows of four, half a car apart, all closing in.
            const tdstVector3D p = {(i / 4) * Fx(4.5), (i % 4) * Fx(1.9), 0};
            const tdstVector3D v = {(i / 4) ? -Fx(2) : Fx(2), ((i % 4) - 2) * Fx(0.3), 0};
            fn_stPlaceRigCar(stRig, i, p, v, &a_stBehaviour[size_t(i)]);
        }
    };
    // Eight knockable cones among them.
    Prisme stConeBox = {Fx(0.25), Fx(0.25), Fx(0.25), Norme({Fx(0.25), Fx(0.25), Fx(0.25)}), 0, 0, 0};
    std::vector<tdstObject3D> a_stCones(8);
    std::vector<tdstMovableContact> a_stContacts(8 * 4);
    const auto fn_vCones = [&] {
        for (size_t c = 0; c < a_stCones.size(); ++c)
            fn_vMakeRigCone(a_stCones[c], &a_stContacts[c * 4], &stConeBox, {Fx(2.2), int32_t(c) * Fx(0.9), Fx(0.3)});
        g_p_stMovableObjects = a_stCones.data();
        g_lNbMovableObjects = int32_t(a_stCones.size());
    };

    constexpr int32_t k_lRuns = 5, k_lSteps = 2000;
    double dBest = 0;
    for (int32_t r = 0; r < k_lRuns; ++r) {
        fn_vPlace();
        fn_vCones();
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t n = 0; n < k_lSteps; ++n) {
            // Keep the pack together: every 60 sub-steps it starts again.
            if (n % 60 == 0) fn_vPlace();
            fn_vMoveRigCars();
            fn_vUpdateCarNeighbours();
            fn_vCollideCars();
        }
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double dRate = k_lSteps / dSeconds;
        if (dRate > dBest) dBest = dRate;
    }
    std::printf("collision pass, 8 cars within 7.0 and 8 cones: %.0f sub-steps per second (best of %d runs of %d)\n",
                dBest, k_lRuns, k_lSteps);
    return 0;
}
