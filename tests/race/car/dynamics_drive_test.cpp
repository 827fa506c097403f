// tests/race/car/dynamics_drive_test.cpp — many cars driven by scripted inputs:
// the same run twice gives the same bytes, and the body stays a rotation,
// its spin bounded and the tyre wear in range.
#include "dynamics_fixture.h"

#include <vector>

using namespace dynfix;

namespace {

struct ScriptedDrives : CarWorld {
    // The inputs of car i at step s: throttle, brake and steering from a
    // small integer generator (no host random numbers).
    uint32_t ulSeed = 0;
    uint32_t Next()
    {
        ulSeed = ulSeed * 1664525u + 1013904223u;
        return ulSeed >> 8;
    }
    void Script(int i, int s)
    {
        tdstCarDynamics& D = Dyn(i);
        const int32_t lPhase = (s / 120 + i) % 4;
        const int32_t lSteer = (int32_t)(Next() % 20000) - 10000;
        D.a_stWheel[0].lSteerAngle = D.a_stWheel[2].lSteerAngle = lSteer;
        stInputs = {};
        if (lPhase == 3) {
            stInputs.ulActions = k_ulActionBrake;
            stInputs.lBrake = F(0.8);
        } else {
            SetDrive(i, 300, F(250));
        }
    }
    void Start()
    {
        stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
        for (int i = 0; i < 8; ++i) MakeCar(i, {F(10 + 40 * (i % 2)), F(-12 + 3.4 * i), -F(0.5)}, 0);
        ulSeed = 12345;
    }
};

TEST_F(ScriptedDrives, EightScriptedCarsRunTwiceGiveTheSameBytes)
{
    std::vector<uint8_t> a_ucFirst;
    for (int iRun = 0; iRun < 2; ++iRun) {
        Start();
        for (int s = 0; s < 60 * 60; ++s)
            for (int i = 0; i < 8; ++i) {
                Script(i, s);
                Step(i);
            }
        std::vector<uint8_t> a_uc;
        for (int i = 0; i < 8; ++i) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&Dyn(i));
            a_uc.insert(a_uc.end(), p, p + sizeof(tdstCarDynamics));
        }
        if (iRun == 0)
            a_ucFirst = a_uc;
        else
            EXPECT_TRUE(a_uc == a_ucFirst);
    }
    // They did drive.
    EXPECT_GT(std::abs(Dyn(0).stPosition.x - F(10)) + std::abs(Dyn(0).stPosition.y), F(20));
}

TEST_F(ScriptedDrives, RandomDrivesKeepTheBodyARotationAndItsSpinAndWearInRange)
{
    Start();
    stSetup.stWheels.stWheel.a_lValue[1] = F(5);   // wear fast enough to reach the cap
    for (int s = 0; s < 60 * 40; ++s)
        for (int i = 0; i < 8; ++i) {
            Script(i, s);
            // Now and then a kick, as a collision would give.
            if (Next() % 500 == 0) Dyn(i).stAngularVelocity.x += F(6);
            Step(i);
            const tdstCarDynamics& D = Dyn(i);
            const auto Dot = [](const tdstVector3D& a, const tdstVector3D& b) {
                return (int32_t)(((int64_t)a.x * b.x + (int64_t)a.y * b.y + (int64_t)a.z * b.z) >> 16);
            };
            ASSERT_NEAR(Dot(D.stAxisX, D.stAxisX), F(1), 100) << s << " " << i;
            ASSERT_NEAR(Dot(D.stAxisY, D.stAxisY), F(1), 100) << s << " " << i;
            ASSERT_NEAR(Dot(D.stAxisZ, D.stAxisZ), F(1), 100) << s << " " << i;
            ASSERT_NEAR(Dot(D.stAxisX, D.stAxisY), 0, 100) << s << " " << i;
            ASSERT_NEAR(Dot(D.stAxisX, D.stAxisZ), 0, 100) << s << " " << i;
            ASSERT_NEAR(Dot(D.stAxisY, D.stAxisZ), 0, 100) << s << " " << i;
            for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(D.stAngularVelocity[c]), 2000000) << s << " " << i;
            for (const tdstWheelDynamics& W : D.a_stWheel) {
                ASSERT_GE(W.lTyreWear, 0);
                ASSERT_LE(W.lTyreWear, F(100));
                ASSERT_LE(std::abs(W.lContactCounter), 16);
            }
        }
}

}   // namespace
