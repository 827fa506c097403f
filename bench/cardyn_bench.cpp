// bench/cardyn_bench.cpp — physics sub-steps per second on one core for eight
// cars on the synthetic flat ground: full physics driving and steering, the
// same cars parked, the empty step of a car out of the simulation as the
// reference, and the default cars of the staged install tree bound through
// the car library, each sub-step running the library's control handler and
// the full physics callback. Not a test: prints its measures and asserts
// nothing.
#include "physics_ground.h"
#include "carparams_writer.h"
#include "datafile.h"
#include "datafile_writer.h"
#include "drivers.h"
#include "win32_file.h"
#include "fixmath.h"
#include "frametime.h"
#include "surfaces.h"
#include "trackgeom.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int32_t k_lCars = 8;
constexpr int32_t k_lStep = 1092;   // one base sub-step

tdstPhysicsInputs s_stInputs{};

void fn_vScriptInputs(int32_t i, int32_t s)
{
    tdstCarDynamics& D = g_a_stCars.a_stCar[i].stDynamics;
    D.a_stWheel[0].lSteerAngle = D.a_stWheel[2].lSteerAngle = ((s / 90 + i) % 3 - 1) * 6000;
    s_stInputs = {};
    if ((s / 240 + i) % 4 == 3) {
        s_stInputs.ulActions = 0x10;
        s_stInputs.lBrake = 52428;
    } else
        s_stInputs.a_lWheelDrive[1] = s_stInputs.a_lWheelDrive[3] = 1200;
}

double fn_dMeasure(const char* szName, int32_t lSteps, bool bDrive, tdfn_vPhysicsStep pfnStep)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t s = 0; s < lSteps; ++s)
        for (int32_t i = 0; i < k_lCars; ++i) {
            if (bDrive) fn_vScriptInputs(i, s);
            tdstJoueur* P = &g_a_stJoueurs[i];
            if (pfnStep == fn_vEmptyPhysicsStep)
                pfnStep(P, k_lStep);
            else {
                // The callback's work with the script's inputs kept.
                fn_vComputeWheelFrames(P);
                fn_vFillPhysicsInputs(P, s_stInputs, k_lStep);
                fn_vStepCarDynamics(P, k_lStep);
                fn_vClearPhysicsInputs();
                fn_vUpdateCarWorldTransform(P->p_stCar);
            }
        }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double dRate = (double)lSteps / dSeconds;
    std::printf("%-34s %10.0f sub-steps/s for %d cars (%.1f us per car step)\n", szName, dRate, k_lCars,
                1e6 * dSeconds / ((double)lSteps * k_lCars));
    return dRate;
}

// The default cars bound to participants 0..7 from the staged install tree,
// autopilot-free: scripted actions written straight into the behaviours'
// action bits each sub-step, then control handler and physics callback.
double fn_dMeasureLibraryCars(int32_t lSteps)
{
    fn_vInitDataLayer();
    if (!SetCurrentDirectoryA(fn_szDataDirectoryOf(DM_GAME_DIR).c_str())) {
        std::printf("control + full physics: no staged install tree at %s\n", DM_GAME_DIR);
        return 0.0;
    }
    const std::vector<tdstCarParamsSpec> a_stCars = fn_a_stDefaultCarParams();
    CAR_fn_vAllocateBehaviours(k_lMaxCars);
    fn_vClearCarRecords();
    fn_vResetRacerTable();
    Table_Joueurs.ucTotal = uint8_t(k_lCars);
    for (int32_t i = 0; i < k_lCars; ++i) {
        tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
        stRacer.ucKind = i == 0 ? k_ucRacerHuman : RACER_AI;
        tdstJoueur* p = &g_a_stJoueurs[i];
        p->p_stCar = &g_a_stCars.a_stCar[i];
        p->p_stCar->lCarIndex = i;
        p->ulFlags = p->ulInitialFlags = i == 0 ? k_ulParticipantHuman : k_ulParticipantAI;
        p->eControlMode = CONTROL_MODE_SAMPLES;
        CAR_fn_vSetParameterSource(0);
        CAR_fn_vLoadBehaviourParameters(a_stCars[size_t(i) % a_stCars.size()].szCar.c_str(), i, &stRacer);
        CAR_fn_vInitCarBehaviour(p);
        tdstCarDynamics& D = p->p_stCar->stDynamics;
        D.stPosition = {(10 + 40 * (i % 2)) * 65536, (-12 + 3 * i) * 65536, 65536};
        fn_vComputeBodyAngles(&D);
        fn_vComputeWheelPositions(&D);
        p->p_stCar->bSearchAllSectors = 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t s = 0; s < lSteps; ++s)
        for (int32_t i = 0; i < k_lCars; ++i) {
            tdstJoueur* p = &g_a_stJoueurs[i];
            CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
            tdstCarBehaviour* b = p->p_stCarBehaviour;
            b->ulActions = (s / 240 + i) % 4 == 3 ? k_ulCarBrake : k_ulCarAccelerate;
            b->lThrottle = b->ulActions == k_ulCarAccelerate ? 65536 : 0;
            b->lBrake = b->ulActions == k_ulCarBrake ? 52428 : 0;
            b->lSteer = ((s / 90 + i) % 3 - 1) * 6000;
            CAR_fn_vBehaviourToDynamics(b, &p->p_stCar->stDynamics);
            fn_vCarPhysicsCallback(p, k_lStep);
            fn_vUpdateCarWorldTransform(p->p_stCar);
        }
    const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double dRate = (double)lSteps / dSeconds;
    std::printf("%-34s %10.0f sub-steps/s for %d cars (%.1f us per car step)\n", "control + full physics, library cars",
                dRate, k_lCars, 1e6 * dSeconds / ((double)lSteps * k_lCars));
    CAR_fn_vShutdownLibrary();
    fn_vCloseDataLayer();
    return dRate;
}

}   // namespace

int main()
{
    fn_vBuildFixedTables();
    fn_vSetPhysicsGroundKinds();
    fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
    tdstPhysicsGround stGround;
    stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
    static tdstCarSetup stSetup = fn_stPhysicsSetup();
    static tdstCarDamage stDamage{};
    for (int32_t i = 0; i < k_lCars; ++i)
        fn_vMakePhysicsCar(i, {(10 + 40 * (i % 2)) * 65536, (-12 + 3 * i) * 65536, -32768}, 0, &stSetup, &stDamage);
    fn_dMeasure("full physics, settling and parked", 600, false, nullptr);
    fn_dMeasure("full physics, driving", 6000, true, nullptr);
    fn_dMeasure("control: empty step", 600000, false, fn_vEmptyPhysicsStep);
    fn_dMeasureLibraryCars(6000);
    return 0;
}
