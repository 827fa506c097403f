// tests/race/collision/collimpulse_test.cpp — impulses from closing speeds and the
// forces and moments collisions leave for the next step.
#include "collimpulse.h"
#include "collision_fixture.h"
#include "eventactions.h"
#include "object3d.h"

namespace {

// Checks the path from a contact to its effects: closing speed and masses give an impulse, and a
// force at a contact point gives sums of force and moment on a car or a movable object. fn_stSet
// builds the one-point contacts the tests feed in. fn_p_stCountRun stands in an object's event
// chain and counts its runs in a global, which a test must zero first.
class ImpulseTest : public CollisionTest {};

tdstContactSet fn_stSet(const tdstVector3D& n, const tdstVector3D& p)
{
    tdstContactSet st{};
    st.stSeparation = n;
    st.lCount = 1;
    st.a_stPoint[0] = p;
    return st;
}

int g_iChainRuns = 0;
tdstEventNode* fn_p_stCountRun(void*, tdstEventContext* p_stContext, tdstEventNode*)
{
    ++g_iChainRuns;
    // These are EXPECTs because a fatal ASSERT needs a void function, and this one returns a node
    // pointer.
    EXPECT_NE(p_stContext->p_vSource, nullptr);
    EXPECT_EQ(p_stContext->p_stObject, nullptr);
    EXPECT_EQ(p_stContext->p_vOwner, nullptr);
    return nullptr;
}

} // namespace

TEST_F(ImpulseTest, ClosingSpeedAndReducedMass)
{
    const tdstContactSet stSet = fn_stSet({k_lOne, 0, 0}, {0, 0, 0});
    // Starting from 99 shows that the call itself writes the 0.
    int32_t lClosing = 99;
    // Separating, and exactly not closing: nothing.
    EXPECT_EQ(fn_lContactImpulse({-k_lOne, 0, 0}, Fx(1000), {0, 0, 0}, Fx(1000), stSet, lClosing, k_lStep), 0);
    EXPECT_EQ(lClosing, 0);
    lClosing = 99;
    EXPECT_EQ(fn_lContactImpulse({0, k_lOne, 0}, Fx(1000), {0, 0, 0}, Fx(1000), stSet, lClosing, k_lStep), 0);
    EXPECT_EQ(lClosing, 0);
    // Equal masses: half the mass, then the shift by 9, over the step.
    const int64_t xReduced = int64_t(Fx(1000)) / 2 >> 9;
    // 131072 x 64000 = 8388608000 needs 64 bits; divided by 1092 x 256 = 279552 it gives 30007,
    // which fits the cast.
    EXPECT_EQ(fn_lContactImpulse({2 * k_lOne, 0, 0}, Fx(1000), {0, 0, 0}, Fx(1000), stSet, lClosing, k_lStep),
              int32_t(2 * k_lOne * xReduced / (1092 * 256)));
    EXPECT_EQ(lClosing, 2 * k_lOne);

    tdstVector3D stOut;
    fn_vRelativeVelocityImpulse(k_lOne, 0, -k_lOne, Fx(1000), Fx(1000), stOut, k_lStep);
    const int32_t lFactor = int32_t((xReduced << 16) / (1092 * 256));
    EXPECT_NEAR(stOut.x, lFactor, 1);
    EXPECT_NEAR(stOut.z, -lFactor, 1);
}

TEST_F(ImpulseTest, CarForcesAndTheirMoments)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    tdstCarDynamics& D = st.p_stCar->stDynamics;
    // Through the centre: no turn.
    fn_vApplyCarContactForce(&st, fn_stSet({k_lOne, 0, 0}, {Fx(2), 0, 0}), 1000);
    EXPECT_EQ(D.stExternalForce, (tdstVector3D{1000, 0, 0}));
    EXPECT_EQ(D.stExternalTorque, (tdstVector3D{0, 0, 0}));

    // A sideways push at the front, above the centre: the full moment is a
    // quarter of r x F, the yaw variants keep half its turn about z.
    D.stExternalForce = D.stExternalTorque = {0, 0, 0};
    // r x F = (2, 0, 1) x (0, 1000, 0) = (-1000, 0, 2000), so a quarter is (-250, 0, 500) and half
    // of z alone is 1000.
    const tdstContactSet stSide = fn_stSet({0, k_lOne, 0}, {Fx(2), 0, Fx(1)});
    fn_vApplyCarContactForce(&st, stSide, 1000);
    EXPECT_EQ(D.stExternalTorque, (tdstVector3D{-250, 0, 500}));
    D.stExternalForce = D.stExternalTorque = {0, 0, 0};
    tdstVector3D F;
    fn_vApplyCarContactForceYaw(&st, stSide, 1000, F);
    EXPECT_EQ(F, (tdstVector3D{0, 1000, 0}));
    EXPECT_EQ(D.stExternalForce, F);
    EXPECT_EQ(D.stExternalTorque, (tdstVector3D{0, 0, 1000}));
    D.stExternalTorque = {0, 0, 0};
    fn_vApplyCarForceAtPoint(&st, {0, 1000, 0}, {Fx(2), 0, Fx(1)});
    EXPECT_EQ(D.stExternalTorque, (tdstVector3D{0, 0, 1000}));
    D.stExternalTorque = {0, 0, 0};
    // Unlike the two calls before it, this one keeps the whole turn about z: 2 x 1000 = 2000.
    fn_vApplyCarForceYaw(&st, 1000, {0, k_lOne, 0}, {Fx(2), 0, Fx(1)});
    EXPECT_EQ(D.stExternalTorque, (tdstVector3D{0, 0, 2000}));
}

TEST_F(ImpulseTest, BrokenObjectRunsItsChainAtEveryFurtherHit)
{
    tdstObject3D stObject{};
    stObject.lHitPoints = Fx(10);
    tdstEventNode stNode{fn_p_stCountRun, nullptr, nullptr};
    stObject.p_stEventChain = &stNode;
    g_iChainRuns = 0;
    const tdstContactSet stSet = fn_stSet({0, 0, k_lOne}, {k_lOne, 0, 0});
    fn_vApplyObjectContactForce(&stObject, stSet, Fx(25));
    // Half the force comes off, 10 - 25 / 2 = -2.5, and the result is not held at 0.
    EXPECT_EQ(stObject.lHitPoints, -Fx(2.5));
    EXPECT_EQ(g_iChainRuns, 1);
    EXPECT_EQ(stObject.stForceSum, (tdstVector3D{0, 0, Fx(25)}));
    // (1, 0, 0) x (0, 0, 25) = (0, -25, 0): an object takes the full moment, not the car's
    // quarter.
    EXPECT_EQ(stObject.stTorqueSum, (tdstVector3D{0, -Fx(25), 0}));
    fn_vApplyObjectContactForce(&stObject, stSet, Fx(1));
    EXPECT_EQ(g_iChainRuns, 2);
}
