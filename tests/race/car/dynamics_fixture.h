// tests/race/car/dynamics_fixture.h — a car on a synthetic ground: the ground's
// sector and object built from the data set's ground description, the
// surface kinds, and a full-physics car with plausible parameters.
#pragma once
#include "car.h"
#include "dynamics.h"
#include "dynconst.h"
#include "carbhv.h"
#include "carsimu.h"
#include "penetration.h"
#include "racestart.h"
#include "startgrid.h"
#include "cheats.h"
#include "fixmath.h"
#include "geometry.h"
#include "physics_ground.h"
#include "render_interface.h"
#include "sector.h"
#include "frametime.h"
#include "surfaces.h"
#include "trackgeom.h"
#include "camera.h"
#include "options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace dynfix {

constexpr int32_t F(double x) { return (int32_t)(x * 65536.0); }
constexpr int32_t k_lStep = 1092;   // one base physics step, 1/60 s

struct CarWorld : ::testing::Test {
    tdstPhysicsGround stGround;
    tdstCarSetup stSetup = fn_stPhysicsSetup();
    tdstCarDamage stDamage{};
    tdstCurrentCamera stSavedCamera{};

    void SetUp() override
    {
        fn_vBuildFixedTables();
        fn_vSetPhysicsGroundKinds();
        g_a_stCars = {};
        for (tdstJoueur& P : g_a_stJoueurs) P = {};
        fn_vClearPhysicsInputs();
        g_bSlipperyRoads = false;
        g_stGameMode = {};
        g_bRaceSettling = 0;
        g_a_stCameras[0].lFollowedCar = 0;
        fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
        g_lFrameDelta = 1092;
    }
    void TearDown() override
    {
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        g_lFrameDelta = 0;
        for (tdstGroundKind& k : g_a_stGroundKinds) k = {};
        fn_vSetSurfaceTable(nullptr, 0);
    }

    tdstCar& Car(int i = 0) { return g_a_stCars.a_stCar[i]; }
    tdstCarDynamics& Dyn(int i = 0) { return Car(i).stDynamics; }
    tdstJoueur& Player(int i = 0) { return g_a_stJoueurs[i]; }

    void MakeCar(int i, const tdstVector3D& stAt, int32_t lHeading = 0)
    {
        fn_vMakePhysicsCar(i, stAt, lHeading, &stSetup, &stDamage);
    }

    void Step(int i = 0, int32_t lDelta = k_lStep) { fn_vCarPhysicsCallbackKeep(i, lDelta); }
    // One callback over lStep with the given step inputs in the car
    // library's working record (cleared after it, as the library's callback
    // does).
    tdstPhysicsInputs stInputs{};
    void fn_vCarPhysicsCallbackKeep(int i, int32_t lStep)
    {
        fn_vComputeWheelFrames(&Player(i));
        fn_vFillPhysicsInputs(&Player(i), stInputs, lStep);
        fn_vStepCarDynamics(&Player(i), lStep);
        fn_vClearPhysicsInputs();
        fn_vUpdateCarWorldTransform(&Car(i));
    }
    void Run(double dSeconds, int i = 0)
    {
        const int n = (int)(dSeconds * 60.0 + 0.5);
        for (int s = 0; s < n; ++s) Step(i);
    }
    // The drive inputs of car i for one step: rear-wheel torque through a
    // simple automatic gearbox (up at 600, down at lDown), none past 720.
    void SetDrive(int i, int32_t lTorque, int32_t lDown = 0)
    {
        tdstCarDynamics& D = Dyn(i);
        const int32_t lSpin = (D.a_stWheel[1].lSpinRate + D.a_stWheel[3].lSpinRate) / 2;
        D.lEngineSpeed = (int32_t)(((int64_t)lSpin * D.a_lGearRatio[D.ucGear]) >> 16);
        if (D.lEngineSpeed > F(600) && D.ucGear < 6) ++D.ucGear;
        if (D.lEngineSpeed < lDown && D.ucGear > 1) --D.ucGear;
        const int32_t lWheel = (int32_t)(((int64_t)lTorque * D.a_lGearRatio[D.ucGear]) >> 16) / 2;
        stInputs.a_lWheelDrive[1] = stInputs.a_lWheelDrive[3] = D.lEngineSpeed < F(720) ? lWheel : 0;
    }
    // Full brake until the car crawls below 0.05: the steps it took (at most 20 s).
    int BrakeToRest(int i = 0)
    {
        stInputs = {};
        stInputs.ulActions = k_ulActionBrake;
        stInputs.lBrake = F(1);
        int s = 0;
        for (; s < 60 * 20 && std::abs(Dyn(i).lSpeed) > F(0.05); ++s) Step(i);
        return s;
    }
};

// A car dropped on the flat ground and left to settle for a second.
struct SettledCar : CarWorld {
    void SetUp() override
    {
        CarWorld::SetUp();
        stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
        MakeCar(0, {F(10), 0, -F(0.5)});
        Run(1.0);
    }
};

}   // namespace dynfix
