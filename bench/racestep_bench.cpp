// bench/racestep_bench.cpp — eight cars through the whole race stepping
// (simulation choice, pre-steps, control, physics, collisions, display
// preparation) for a run of 5000-unit frames (three sub-steps each); prints
// sub-steps a second on this core. The cars are not bound to the car library
// here: its control handler is the library's do-nothing one and the physics
// the empty step, so this measures the stepping itself (bench/cardyn_bench
// measures the library and the dynamics).
#include "car.h"
#include "carbhv.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "racestep.h"

#include <chrono>
#include <cstdio>

int main()
{
    fn_vBuildFixedTables();
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    fn_vSetPhysicsStep();
    constexpr int32_t k_lCars = 8;
    g_a_stCars.lCount = k_lCars;
    Table_Joueurs.ucTotal = k_lCars;
    for (int32_t i = 0; i < k_lCars; ++i) {
        g_a_stJoueurs[i].p_stCar = &g_a_stCars.a_stCar[i];
        g_a_stJoueurs[i].pfnPhysicsStep = fn_vEmptyPhysicsStep;
        g_a_stJoueurs[i].ulFlags = i == 0 ? k_ulParticipantHuman : k_ulParticipantAI;
    }
    CAR_g_a_pfnFrameHandlers[0] = CAR_g_a_pfnFrameHandlers[2];
    constexpr int32_t k_lFrames = 20000;
    const auto stStart = std::chrono::steady_clock::now();
    for (int32_t f = 0; f < k_lFrames; ++f) {
        g_lFrameDelta = 5000;
        fn_vStepRaceSimulation(false);
    }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stStart).count();
    const double dSubSteps = double(k_lFrames) * 3;
    std::printf("racestep: %d cars, %.0f sub-steps in %.3f s: %.0f sub-steps/s\n", int(k_lCars), dSubSteps, dSeconds,
                dSubSteps / dSeconds);
    return 0;
}
