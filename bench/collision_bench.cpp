// bench/collision_bench.cpp — physics sub-steps per second, on one core, for
// eight cars packed within 7.0 of each other: the broad phase and the
// collision pass (car pairs, cars against knockable cones and the cones'
// own steps) with a plain body move standing in for the dynamics; then the
// same pack of full-physics cars on the synthetic flat ground, each sub-step
// the collision pass and every car's dynamics step. Prints figures, asserts
// nothing.
#include "carbhv.h"
#include "carcollide.h"
#include "carmodel_rig.h"
#include "movable.h"
#include "physics_ground.h"
#include "surfaces.h"
#include "trackgeom.h"

#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    fn_vBuildFixedTables();
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vInitCarObjects();
    constexpr int32_t k_lStep = 1092;   // one base sub-step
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
            fn_vMoveRigCars(k_lStep);
            fn_vUpdateCarNeighbours();
            fn_vCollideCars(k_lStep);
        }
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double dRate = k_lSteps / dSeconds;
        if (dRate > dBest) dBest = dRate;
    }
    std::printf("collision pass, 8 cars within 7.0 and 8 cones: %.0f sub-steps per second (best of %d runs of %d)\n",
                dBest, k_lRuns, k_lSteps);

    // Full physics with collisions: the pack on the flat ground, closing in.
    fn_vSetPhysicsGroundKinds();
    fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
    tdstPhysicsGround stGround;
    stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
    static tdstCarSetup s_stSetup = fn_stPhysicsSetup();
    const auto fn_vPlacePhysics = [&] {
        for (int32_t i = 0; i < 8; ++i) {
            const tdstVector3D p = {Fx(20) + (i / 4) * Fx(4.5), (i % 4) * Fx(1.9), -Fx(0.3)};
            fn_vMakePhysicsCar(i, p, 0, &s_stSetup, &g_a_stCarDamage[i]);
            tdstCar& C = g_a_stCars.a_stCar[i];
            C.p_st3DCar = &stRig.stModel;
            tdstCarDamage& stDamage = g_a_stCarDamage[i];
            for (int32_t k = 0; k < k_lDamageParts; ++k) stDamage.a_stPart[k] = {{-1, -1, -1, -1}, 0, 0, 0, 0, 0};
            for (int32_t k = 0; k < 3; ++k) stDamage.a_stPart[k].a_wObject[0] = int16_t(k);
            for (int32_t w = 0; w < 4; ++w) stDamage.a_stPart[k_lFirstWheelDamagePart + w].a_wObject[0] = int16_t(3 + w);
            tdstCarDynamics& D = C.stDynamics;
            D.stVelocity = {(i / 4) ? -Fx(2) : Fx(2), ((i % 4) - 2) * Fx(0.3), 0};
            fn_vUpdateCarWorldTransform(&C);
        }
    };
    tdstPhysicsInputs stInputs{};
    dBest = 0;
    for (int32_t r = 0; r < k_lRuns; ++r) {
        fn_vPlacePhysics();
        fn_vCones();
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t n = 0; n < k_lSteps; ++n) {
            if (n % 60 == 0) fn_vPlacePhysics();
            fn_vUpdateCarNeighbours();
            fn_vCollideCars(k_lStep);
            for (int32_t i = 0; i < 8; ++i) {
                tdstJoueur* P = &g_a_stJoueurs[i];
                fn_vComputeWheelFrames(P);
                fn_vFillPhysicsInputs(P, stInputs, k_lStep);
                fn_vStepCarDynamics(P, k_lStep);
                fn_vClearPhysicsInputs();
                fn_vUpdateCarWorldTransform(P->p_stCar);
            }
        }
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double dRate = k_lSteps / dSeconds;
        if (dRate > dBest) dBest = dRate;
    }
    std::printf("full physics and collisions, 8 cars within 7.0 and 8 cones: %.0f sub-steps per second (best of %d "
                "runs of %d)\n",
                dBest, k_lRuns, k_lSteps);
    fn_vSetSurfaceTable(nullptr, 0);
    return 0;
}
