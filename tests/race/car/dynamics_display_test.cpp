// tests/race/car/dynamics_display_test.cpp — what the display reads of a car's
// physics: world matrix and drawing point, the lean, the wheel matrices by
// detail level and damage, the launch spin and a wheel's half width.
#include "dynamics_fixture.h"
#include "car3d.h"

#include <cmath>
#include <vector>

using namespace dynfix;

namespace {

// Sets up one settled car with a small hand-built model, then changes single physics values and
// checks what the display functions derive from them. SetUp drops the car on flat ground and runs
// it for a second, so each test starts from a resting car whose wheel and contact data are filled
// in. The tests then write to the car's dynamics, the damage record or the model, call one display
// function directly and read back the matrices, angles or flags. The global car table points into
// this fixture's members, so the model lives only as long as the test.
struct DynamicsDisplay : CarWorld {
    std::vector<uint8_t> a_ucData = std::vector<uint8_t>(k_lCarDataBlockSize, 0);
    tdst3DCar stModel{};
    tdstObject3D stWheelPart{};
    tdstVertex3D a_stWheelVertices[3] = {{0, F(0.1), 0}, {0, 0, 0}, {0, -F(0.05), 0}};
    tdstObject3D* a_p_stParts[2] = {nullptr, &stWheelPart};

    // Stores the value low byte first at a byte offset, so the offset needs no alignment. Nothing
    // checks the range: lOffset + 3 must lie inside the block.
    void Put(int32_t lOffset, int32_t lValue)
    {
        for (int i = 0; i < 4; ++i) a_ucData[lOffset + i] = (uint8_t)((uint32_t)lValue >> (8 * i));
    }
    void SetUp() override
    {
        // Must come first: it clears the global car table, which would wipe the model pointer and
        // factors set below.
        CarWorld::SetUp();
        stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
        MakeCar(0, {F(10), 0, -F(0.5)});
        for (int l = 0; l < 4; ++l) Put(fn_lCarLodRecordOffset(l), 4 << 16);
        // Value 1 in 16.16 leads to a_p_stParts[1], the wheel part; entry 0 is null.
        for (int w = 0; w < 4; ++w) Put(fn_lCarWheelObjectValueOffset(w), 1 << 16);
        stWheelPart.wNbVertices = 3;
        stWheelPart.p_stVertices = a_stWheelVertices;
        stModel.lNbParts = 2;
        stModel.pp_stStructure = a_p_stParts;
        stModel.p_ucData = a_ucData.data();
        stModel.a_lValues[k_lCarPitchLength0Value] = F(1.5);
        stModel.a_lValues[k_lCarPitchLength1Value] = F(0.5);
        Car().p_st3DCar = &stModel;
        Car().lRollFactor = Car().lPitchFactor = F(1);
        Car().lDetailLevel = 1;
        // Runs after the model is attached, because every step ends in
        // fn_vUpdateCarWorldTransform, which reads the pitch lengths.
        Run(1.0);
    }
};

TEST_F(DynamicsDisplay, WorldMatrixHasTheBodyAxesAsColumnsAndTheCopiesFollow)
{
    Dyn().stSmoothedAccel = {};
    fn_vUpdateCarWorldTransform(&Car());
    const tdstMatrix3D& M = Car().a_lWorldMatrix;
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(M.at(r, 0), Dyn().stAxisX[r]);
        EXPECT_EQ(M.at(r, 1), Dyn().stAxisY[r]);
        EXPECT_EQ(M.at(r, 2), Dyn().stAxisZ[r]);
    }
    EXPECT_EQ(Car().a_lDisplayMatrix, M);   // no acceleration, no lean
    // The orientation keeps the axes as rows, the transpose of the world matrix.
    EXPECT_EQ(Car().stOrientation.a_stRow[0], Dyn().stAxisX);
    EXPECT_EQ(Car().stPosition, Car().stWorldPosition);
    EXPECT_EQ(Car().lSector, Dyn().lSectorIndex);
    // Wheel offsets from the drawing point: wheel minus body contact.
    EXPECT_EQ(Car().a_stWheelDisplay[0].stOffset.x,
              Dyn().a_stWheel[0].stAnchorLocal.x - Dyn().a_stWheel[k_lBodyContact].stAnchorLocal.x);
}

TEST_F(DynamicsDisplay, LeanIsClampedByRollLimitAndSuspensionRoom)
{
    // A hard side acceleration: roll at most 5000.
    Dyn().stSmoothedAccel = {0, F(200), 0};
    fn_vUpdateCarWorldTransform(&Car());
    // Angles are 16.16 radians: 5000 is about 0.076, whose sine is about 4995.
    EXPECT_NEAR(Car().a_lDisplayMatrix.at(2, 1), fn_lFixSin(5000), 2);   // leans out of the turn
    // Braking hard: the nose dips no further than the front room allows.
    Dyn().stSmoothedAccel = {-F(200), 0, 0};
    fn_vUpdateCarWorldTransform(&Car());
    const tdstWheelDynamics& W0 = Dyn().a_stWheel[0];
    const int32_t lRoom = W0.lRadius - W0.stAnchorLocal.z - Dyn().lCentreHeight;
    // The divisor is the difference of the two pitch lengths from SetUp, 1.5 - 0.5 = 1.0, so the
    // largest pitch equals the room itself.
    const int32_t lMax = (int32_t)(((int64_t)lRoom << 16) / F(1.0));
    // Element (2, 0) holds minus the sine of the pitch, hence the arcsine with its sign turned.
    const int32_t lPitch = -(int32_t)(std::asin(Car().a_lDisplayMatrix.at(2, 0) / 65536.0) * 65536.0);
    EXPECT_LE(std::abs(lPitch), lMax + 200);
    // A pitch length difference of 0 leaves the pitch unclamped.
    stModel.a_lValues[k_lCarPitchLength1Value] = F(1.5);
    fn_vUpdateCarWorldTransform(&Car());
    const int32_t lFree = -(int32_t)(std::asin(Car().a_lDisplayMatrix.at(2, 0) / 65536.0) * 65536.0);
    EXPECT_GT(std::abs(lFree), lMax + 1000);
}

TEST_F(DynamicsDisplay, WheelMatricesBySteeringDamageAndDetail)
{
    Dyn().a_stWheel[0].lSteerAngle = F(0.3);
    Dyn().a_stWheel[2].lSteerAngle = -F(0.7);   // not used while both are whole
    // With rate and angle at 0 the calls below leave the spin angle at 0, the baseline for the far
    // detail check.
    for (int k = 0; k < 4; ++k) Dyn().a_stWheel[k].lSpinRate = 0, Dyn().a_stWheel[k].lSpinAngle = 0;
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    EXPECT_EQ(Car().a_stWheelDisplay[2].stMatrix.at(0, 1), fn_lFixSin(F(0.3)));
    // Wheel 2 at damage 2: the fixed toe; wheel 0 then its own angle.
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 2;
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    // 25080 and 60547 are the sine and cosine of pi/8 in 16.16, so neither wheel's steering angle
    // enters.
    EXPECT_EQ(Car().a_stWheelDisplay[2].stMatrix.at(0, 1), 25080);
    EXPECT_EQ(Car().a_stWheelDisplay[2].stMatrix.at(1, 1), 60547);
    EXPECT_EQ(Car().a_stWheelDisplay[0].stMatrix.at(0, 1), fn_lFixSin(F(0.3)));
    // Damage 3: drawn unsteered.
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 3;
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    EXPECT_EQ(Car().a_stWheelDisplay[2].stMatrix.at(0, 1), 0);
    stDamage.a_stPart[k_lFirstWheelDamagePart + 2].wLevel = 0;
    // Far detail: matrices and spin angles frozen.
    Dyn().a_stWheel[1].lSpinRate = F(10);
    Car().lDetailLevel = 2;
    const tdstWheelFrame stBefore = Car().a_stWheelDisplay[1];
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    EXPECT_EQ(Dyn().a_stWheel[1].lSpinAngle, 0);
    EXPECT_EQ(Car().a_stWheelDisplay[1].stMatrix, stBefore.stMatrix);
    Car().lDetailLevel = 1;
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    // One frame's turn only, 655360 x 1092 / 65536 = 10920: the frozen frame is not made up for.
    EXPECT_EQ(Dyn().a_stWheel[1].lSpinAngle, (int32_t)(((int64_t)F(10) * g_lFrameDelta) >> 16));
}

TEST_F(DynamicsDisplay, SpinAngleWrapsIntoPlusMinusPi)
{
    Dyn().a_stWheel[1].lSpinAngle = 205000;
    Dyn().a_stWheel[1].lSpinRate = F(100);
    // The frame adds 100 x 1092 = 109200, giving 314200, beyond pi at 205887; taking off a full
    // turn leaves about -97574.
    fn_vComputeWheelDisplayMatrices(&Dyn(), &Car());
    EXPECT_LE(Dyn().a_stWheel[1].lSpinAngle, 205887);
    EXPECT_GE(Dyn().a_stWheel[1].lSpinAngle, -205887);
}

TEST_F(DynamicsDisplay, LaunchSpinsAndSmokesTheDrivenWheels)
{
    Dyn().ucGear = 1;
    Dyn().lTargetEngineSpeed = F(600), Dyn().lEngineSpeed = F(100);
    for (int k = 0; k < 4; ++k) Dyn().a_stWheel[k].lSpinAngle = 0, Dyn().a_stWheel[k].ucWheelFlags = 0;
    fn_vUpdateDrivenWheelSpin(&Dyn(), 0, k_lStep);
    EXPECT_GT(Dyn().a_stWheel[1].lSpinAngle, 0);   // rear drive
    EXPECT_TRUE(Dyn().a_stWheel[3].ucWheelFlags & k_ucWheelSkid);
    EXPECT_EQ(Dyn().a_stWheel[0].lSpinAngle, 0);
    EXPECT_FALSE(Dyn().a_stWheel[0].ucWheelFlags & k_ucWheelSkid);
}

TEST_F(DynamicsDisplay, WheelHalfWidthHasAFloor)
{
    EXPECT_EQ(fn_lWheelHalfWidth(&Car(), 0), 20000);   // 0.15 wide: counts as 0.61
    a_stWheelVertices[2].y = -F(0.2);
    // This gives (6553 + 13107) >> 1 = 9830, less than the 20000 above. So 20000 replaces the
    // result for a too narrow wheel and is not a lower bound on what is returned.
    EXPECT_EQ(fn_lWheelHalfWidth(&Car(), 0), (F(0.1) + F(0.2)) >> 1);
}

}   // namespace
