// tests/race/collision/collscenario_test.cpp — collisions over many sub-steps: cars
// meeting head-on separate, a pack of cars among knockable cones runs the
// same twice. The car bodies move by a plain integrator here (velocity from
// the collision force, position from velocity) so the collisions are what is
// exercised.
#include "carcollide.h"
#include "collision_fixture.h"
#include "movstep.h"
#include "objcollide.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

class CollisionScenarioTest : public CollisionTest {
protected:
    // One sub-step: the cars move, then the broad phase and the collision
    // pass.
    void Step()
    {
        fn_vMoveRigCars(k_lStep);
        fn_vUpdateCarNeighbours();
        fn_vCollideCars(k_lStep);
    }

    // A pack of eight cars in two rows closing on each other, among cones.
    void Pack()
    {
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t lRow = i / 4, lCol = i % 4;
            const tdstVector3D p = {lRow * Fx(6) + (lCol & 1) * Fx(0.3), lCol * Fx(2.3), 0};
            const tdstVector3D v = {lRow ? -Fx(4 + lCol) : Fx(3 + lCol), (lCol - 1) * Fx(0.5), 0};
            Car(i, p, v);
        }
        m_a_stCones.assign(6, tdstObject3D{});
        m_a_stContacts.assign(6 * 4, tdstMovableContact{});
        for (size_t c = 0; c < m_a_stCones.size(); ++c)
            fn_vMakeRigCone(m_a_stCones[c], &m_a_stContacts[c * 4], &m_stConeBox,
                            {Fx(3) + int32_t(c % 3) * Fx(1.1), int32_t(c / 3) * Fx(4) + Fx(1.1), Fx(0.3)});
        g_p_stMovableObjects = m_a_stCones.data();
        g_lNbMovableObjects = int32_t(m_a_stCones.size());
    }

    std::vector<uint8_t> Snapshot() const
    {
        std::vector<uint8_t> a;
        const auto fn_vAdd = [&](const void* p, size_t n) {
            const uint8_t* pb = static_cast<const uint8_t*>(p);
            a.insert(a.end(), pb, pb + n);
        };
        for (int32_t i = 0; i < 8; ++i) {
            const tdstCarDynamics& D = g_a_stCars.a_stCar[i].stDynamics;
            fn_vAdd(&D.stPosition, sizeof D.stPosition);
            fn_vAdd(&D.stVelocity, sizeof D.stVelocity);
            for (const tdstWheelDynamics& W : D.a_stWheel) {
                fn_vAdd(&W.stImpulse, sizeof W.stImpulse);
                fn_vAdd(&W.lPenetration, sizeof W.lPenetration);
            }
            for (const tdstDamagePart& p : g_a_stCarDamage[i].a_stPart) fn_vAdd(&p.lHit, sizeof p.lHit);
        }
        for (const tdstObject3D& st : m_a_stCones) {
            fn_vAdd(&st.stPosition, sizeof st.stPosition);
            fn_vAdd(&st.stVelocity, sizeof st.stVelocity);
            fn_vAdd(&st.stAngularVelocity, sizeof st.stAngularVelocity);
            fn_vAdd(&st.stOrientation, sizeof st.stOrientation);
            fn_vAdd(&st.lHitPoints, sizeof st.lHitPoints);
        }
        fn_vAdd(g_a_bMovableActive, sizeof g_a_bMovableActive);
        return a;
    }

    Prisme m_stConeBox{Fx(0.25), Fx(0.25), Fx(0.25), Norme({Fx(0.25), Fx(0.25), Fx(0.25)}), 0, 0, 0};
    std::vector<tdstObject3D> m_a_stCones;
    std::vector<tdstMovableContact> m_a_stContacts;
};

} // namespace

TEST_F(CollisionScenarioTest, CarsMeetingHeadOnSeparateWithinAFewSubSteps)
{
    Car(0, {0, 0, 0}, {Fx(10), 0, 0});
    Car(1, {Fx(4.3), 0, 0}, {-Fx(10), 0, 0});
    g_a_stCars.a_stCar[1].stDynamics.stAxisX = {-k_lOne, 0, 0};
    g_a_stCars.a_stCar[1].stDynamics.stAxisY = {0, -k_lOne, 0};
    int32_t lOverlapSteps = 0;
    for (int32_t n = 0; n < 60; ++n) {
        Step();
        const int32_t lGap = g_a_stCars.a_stCar[1].stDynamics.stPosition.x - g_a_stCars.a_stCar[0].stDynamics.stPosition.x;
        if (lGap < Fx(4.2)) ++lOverlapSteps;
    }
    EXPECT_LE(lOverlapSteps, 5);
    // The collision forces took the closing speed of 20 away.
    EXPECT_LT(g_a_stCars.a_stCar[0].stDynamics.stVelocity.x - g_a_stCars.a_stCar[1].stDynamics.stVelocity.x, Fx(0.05));
}

TEST_F(CollisionScenarioTest, APackRunsTheSameTwiceFromAReset)
{
    std::vector<uint8_t> a_ucRuns[2];
    for (auto& a_ucRun : a_ucRuns) {
        SetUp();
        Pack();
        for (int32_t n = 0; n < 30 * 60; ++n) Step();
        a_ucRun = Snapshot();
    }
    ASSERT_EQ(a_ucRuns[0].size(), a_ucRuns[1].size());
    EXPECT_TRUE(a_ucRuns[0] == a_ucRuns[1]);
    // Something did happen: the cones were knocked.
    bool bMoved = false;
    for (const tdstObject3D& st : m_a_stCones) bMoved = bMoved || st.stPosition.z != Fx(0.3) || st.stPosition.x % Fx(1.1) != 0;
    EXPECT_TRUE(bMoved);
}
