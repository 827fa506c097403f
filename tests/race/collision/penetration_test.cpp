// tests/race/collision/penetration_test.cpp — penetrations kept per contact, the impact
// forces they become, the push out, the wheels' impact damage and sounds, and
// the body points against walls.
#include "collision_fixture.h"
#include "penetration.h"
#include "sector.h"

namespace penetration_test {

namespace {

class PenetrationTest : public CollisionTest {
protected:
    // Contacts pressing into the ground at 1.0 along -z.
    tdstCarDynamics& Pressing(tdstJoueur& st, std::initializer_list<int> a_iContacts, int32_t lSpeed = -k_lOne)
    {
        tdstCarDynamics& D = st.p_stCar->stDynamics;
        for (int k : a_iContacts) {
            tdstWheelDynamics& W = D.a_stWheel[k];
            W.lPenetration = Fx(0.1);
            W.stPenetrationNormal = {0, 0, k_lOne};
            W.stGroundNormal = {0, 0, k_lOne};
            W.lImpactFactor = k_lOne;
            W.stAnchorVelocity = {0, 0, lSpeed};
        }
        return D;
    }
};

} // namespace

TEST_F(PenetrationTest, PenetratingContactsShareTheImpactForce)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    tdstCarDynamics& D = Pressing(st, {0});
    fn_vComputeContactImpulses(&st, nullptr, k_lStep);
    const int32_t lAlone = D.a_stWheel[0].stImpulse.z;
    ASSERT_GT(lAlone, 0);
    for (int n : {2, 3}) {
        tdstJoueur& st2 = Car(0, {0, 0, 0});
        tdstCarDynamics& D2 = n == 2 ? Pressing(st2, {0, 1}) : Pressing(st2, {0, 1, 2});
        fn_vComputeContactImpulses(&st2, nullptr, k_lStep);
        EXPECT_NEAR(D2.a_stWheel[0].stImpulse.z, lAlone / n, 1) << n;
    }
}

TEST_F(PenetrationTest, NoApproachNoForceNoDamage)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    tdstCarDynamics& D = Pressing(st, {0, 2}, 0);
    D.a_stWheel[2].stAnchorVelocity = {0, 0, k_lOne};   // leaving the ground
    fn_vComputeContactImpulses(&st, nullptr, k_lStep);
    EXPECT_EQ(D.a_stWheel[0].stImpulse, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(D.a_stWheel[2].stImpulse, (tdstVector3D{0, 0, 0}));
    for (const tdstDamagePart& p : g_a_stCarDamage[0].a_stPart) EXPECT_EQ(p.lHit, 0);
}

TEST_F(PenetrationTest, WheelImpactsDamageTheWheelAndTheBodyBesideIt)
{
    tdstJoueur& st = Car(0, {0, 0, 0});
    tdstCarDynamics& D = Pressing(st, {2}, -Fx(6));
    fn_vComputeContactImpulses(&st, nullptr, k_lStep);
    // Speed 2 x 6.0, doubled as a wheel impact: 24.0 on wheel 2 and body part 0.
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[16].lHit, Fx(24));
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[0].lHit, Fx(24));
    // The body contact's impact damages nothing.
    g_a_stCarDamage[0] = {};
    Car(0, {0, 0, 0});
    Pressing(st, {4}, -Fx(6));
    fn_vComputeContactImpulses(&st, nullptr, k_lStep);
    for (const tdstDamagePart& p : g_a_stCarDamage[0].a_stPart) EXPECT_EQ(p.lHit, 0);
    (void)D;
}

TEST_F(PenetrationTest, DeeperReplacesShallowerAndTheSumPushesOut)
{
    tdstWheelDynamics W{};
    fn_vRecordPenetration(&W, Fx(0.1), {0, 0, k_lOne}, 1);
    fn_vRecordPenetration(&W, Fx(0.05), {k_lOne, 0, 0}, 2);
    EXPECT_EQ(W.lPenetration, Fx(0.1));
    EXPECT_EQ(W.lImpactFactor, 1);
    fn_vRecordPenetration(&W, Fx(0.2), {k_lOne, 0, 0}, 2);
    EXPECT_EQ(W.lPenetration, Fx(0.2));
    EXPECT_EQ(W.stPenetrationNormal, (tdstVector3D{k_lOne, 0, 0}));

    tdstJoueur& st = Car(0, {0, 0, 0});
    tdstCarDynamics& D = st.p_stCar->stDynamics;
    const tdstVector3D stAnchor = D.a_stWheel[3].stAnchorWorld;
    fn_vApplyPenetrationCorrection(&D);
    EXPECT_EQ(D.stPosition, (tdstVector3D{0, 0, 0}));
    fn_vRecordPenetration(&D.a_stWheel[0], Fx(0.1), {0, 0, k_lOne}, 1);
    fn_vRecordPenetration(&D.a_stWheel[1], Fx(0.2), {k_lOne, 0, 0}, 1);
    fn_vApplyPenetrationCorrection(&D);
    EXPECT_EQ(D.stPosition, (tdstVector3D{Fx(0.2), 0, Fx(0.1)}));
    EXPECT_EQ(D.a_stWheel[3].stAnchorWorld, (tdstVector3D{stAnchor.x + Fx(0.2), stAnchor.y, Fx(0.1)}));
}

TEST_F(PenetrationTest, ImpactSoundsLatchUntilTheKindChanges)
{
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    tdstJoueur& st = Car(0, {0, 0, 0});
    stSound.audible(&st);
    g_a_stCameras[0].lFollowedCar = 0;
    uint8_t& ucState = m_a_stBehaviour[0].ucSoundState;
    const auto fn_vImpact = [&](int32_t lSpeed) {
        Car(0, {0, 0, 0});
        Pressing(st, {4}, lSpeed);
        fn_vComputeContactImpulses(&st, nullptr, k_lStep);
    };
    fn_vImpact(-Fx(12));
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 105);
    EXPECT_EQ(ucState, k_ucHeavyImpactSound);
    const int32_t lSounds = stSound.plays();
    fn_vImpact(-Fx(12));
    EXPECT_EQ(stSound.plays(), lSounds) << "the heavy sound does not restart";
    fn_vImpact(-Fx(5));
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 104);
    EXPECT_EQ(ucState, k_ucLightImpactSound);
    fn_vImpact(-Fx(5));
    EXPECT_EQ(stSound.plays(), lSounds + 1) << "the light sound does not restart";
    fn_vImpact(-Fx(12));
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 105);
    EXPECT_EQ(ucState, k_ucHeavyImpactSound) << "a heavy impact clears the light mark";

    // A human's impact is halved for the sounds unless damage is at 3.
    st.ulFlags = k_ulParticipantHuman;
    ucState = 0;
    fn_vImpact(-Fx(12));
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 104);
    g_ucDamageSetting = 3;
    ucState = 0;
    fn_vImpact(-Fx(12));
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 105);
}

TEST_F(PenetrationTest, BodyCornersDrivenIntoAWallPenetrateIt)
{
    // A collidable wall across x = 1.8 facing the car; the front body points
    // sit at 1.6, 0.2 from it, and move into it.
    tdstJoueur& st = Car(0, {0, 0, 0}, {Fx(5), 0, 0});
    g_lRaceClock = 1234;
    WallSector stWallSector(Fx(1.8), 1u << 20, {Fx(1.6), Fx(0.6), Fx(0.5)});
    const tdstQuadrilatere& stWall = stWallSector.stWall;
    tdstSectorList stList{};
    stList.lCount = 1;
    stList.a_p_stSector[0] = &stWallSector.stSector;

    EXPECT_GE(fn_vCollideBodyWithFaces(st.p_stCar, &stList, 0, k_lStep), 2);
    const tdstCarDynamics& D = st.p_stCar->stDynamics;
    for (int k : {0, 2}) {
        EXPECT_NEAR(D.a_stWheel[k].lPenetration, Fx(0.2), 4) << k;
        EXPECT_EQ(D.a_stWheel[k].lImpactFactor, k_lBodyWallFactor);
        EXPECT_EQ(D.a_stWheel[k].stPenetrationNormal, stWall.stNormal);
    }
    EXPECT_EQ(D.a_stWheel[1].lPenetration, 0);
    EXPECT_EQ(st.lLastHitTime, 1234);
    // The spark face throws sparks at the two penetrating corners only.
    EXPECT_EQ(g_lNbSparkBursts, 2);

    // Backing away from it: no penetration, and the wall cuts the car's
    // plane only at its ends, far outside the footprint: no side contact.
    Car(0, {0, 0, 0}, {-Fx(5), 0, 0});
    g_lNbSparkBursts = 0;
    EXPECT_EQ(fn_vCollideBodyWithFaces(st.p_stCar, &stList, 1, k_lStep), 0);
    EXPECT_EQ(D.a_stWheel[0].lPenetration, 0);
    EXPECT_EQ(g_lNbSparkBursts, 0);
}

} // namespace penetration_test
