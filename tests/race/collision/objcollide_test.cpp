// tests/race/collision/objcollide_test.cpp — cars knocking movable objects away,
// objects knocking each other, and animated parts pushing cars.
#include "anim3d.h"
#include "collision_fixture.h"
#include "objcollide.h"
#include "sector.h"
#include "racesndtables.h"

#include <utility>

#include <array>

namespace {

// Checks contacts between cars, movable objects and animated parts: who is moved, who only
// receives a force, and which sounds, damage and activity flags follow. SetUp parks three decor
// objects far from the origin and publishes them through the movable-object globals; a test then
// moves the ones it needs into reach of a car or of each other. Objects, sound delay, replay flag
// and sector list are shared state, so tests put objects back between hits and unhook local data
// before it goes out of scope.
class ObjectCollisionTest : public CollisionTest {
protected:
    void SetUp() override
    {
        // The base setup comes first because it resets the car records and the shared globals that
        // the objects are then added to.
        CollisionTest::SetUp();
        // A delay of 300 is the last silent value: a hit sounds only once the counter is above it.
        g_lObjectSoundDelay = 300;
        m_a_stObjects = {};
        for (size_t i = 0; i < m_a_stObjects.size(); ++i) {
            tdstObject3D& st = m_a_stObjects[i];
            st.stOrientation = k_stIdentityMatrix;
            st.lKind = k_lObjectDecor;
            st.a_lMovable[k_iMovableMass] = Fx(50);
            st.a_lMovable[k_iMovableFriction] = Fx(0.1);
            for (int k = 2; k < 5; ++k) st.a_lMovable[k] = Fx(5);
            st.p_stPrisme = &m_stBox;
            // At x = 40, 45 and 50, boxes of half size 0.25 touch neither each other nor a car at
            // the origin.
            st.stPosition = {Fx(40) + int32_t(i) * Fx(5), 0, Fx(0.3)};
        }
        // The globals borrow the fixture's array, so it must keep its place and size while a test
        // runs.
        g_p_stMovableObjects = m_a_stObjects.data();
        g_lNbMovableObjects = int32_t(m_a_stObjects.size());
    }
    Prisme m_stBox{Fx(0.25), Fx(0.25), Fx(0.25), Norme({Fx(0.25), Fx(0.25), Fx(0.25)}), 0, 0, 0};
    std::array<tdstObject3D, 3> m_a_stObjects{};
};

} // namespace

TEST_F(ObjectCollisionTest, TheObjectMovesOutTheCarOnlyTakesTheForce)
{
    tdstJoueur& st = Car(0, {0, 0, 0}, {Fx(4), 0, 0});
    tdstObject3D& stCone = m_a_stObjects[0];
    // The object's near face is at 2.2 - 0.25 = 1.95, which is 0.15 inside the car's front at 2.1;
    // clearing it takes the centre to about 2.35.
    stCone.stPosition = {Fx(2.2), 0, Fx(0.3)};
    EXPECT_EQ(fn_bCollideCarWithMovable(&st, &stCone, k_lStep), 1);
    EXPECT_GT(stCone.stPosition.x, Fx(2.3));
    EXPECT_EQ(st.p_stCar->stDynamics.stPosition, (tdstVector3D{0, 0, 0}));
    EXPECT_LT(st.p_stCar->stDynamics.stExternalForce.x, 0);
    EXPECT_GT(stCone.stForceSum.x, 0);
    // Far away: nothing.
    EXPECT_EQ(fn_bCollideCarWithMovable(&st, &m_a_stObjects[2], k_lStep), 0);
}

TEST_F(ObjectCollisionTest, ObjectSoundWaitsForTheDelay)
{
    // The decor model's collision event is the track's event list entry.
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    int32_t a_lEvents[1] = {50};
    // The list is a local array, so the global has to be cleared before this test returns.
    g_a_lTrackSoundEventList = a_lEvents;
    g_lNbTrackSoundEventList = 1;
    tdstJoueur& st = Car(0, {0, 0, 0}, {Fx(4), 0, 0});
    g_a_stCameras[0].lFollowedCar = 0;
    tdstObject3D& stCone = m_a_stObjects[0];
    const auto fn_vHit = [&] {
        // Each hit pushes the object out of the car, so it must be put back for the next one to
        // touch.
        stCone.stPosition = {Fx(2.2), 0, Fx(0.3)};
        ASSERT_EQ(fn_bCollideCarWithMovable(&st, &stCone, k_lStep), 1);
    };
    // 300 is not past the delay: no sound, the counter rises to 301.
    fn_vHit();
    EXPECT_EQ(stSound.plays(50), 0);
    EXPECT_EQ(g_lObjectSoundDelay, 301);
    // The counter now stands at 301, past 300, so this hit plays and sets it back to 0; the one
    // after it is silent and counts to 1.
    fn_vHit();
    EXPECT_EQ(stSound.plays(50), 1);
    EXPECT_EQ(g_lObjectSoundDelay, 0);
    fn_vHit();
    EXPECT_EQ(stSound.plays(50), 1);
    EXPECT_EQ(g_lObjectSoundDelay, 1);
    // A silent test far away counts too, up to 301.
    g_lObjectSoundDelay = 301;
    fn_bCollideCarWithMovable(&st, &m_a_stObjects[2], k_lStep);
    // The counter stops at 301, so long quiet spells cannot make it grow without end.
    EXPECT_EQ(g_lObjectSoundDelay, 301);

    // A flying part (not a decor object) is silent and resets nothing.
    stCone.lKind = k_lObjectCarPart;
    g_lObjectSoundDelay = 301;
    fn_vHit();
    EXPECT_EQ(stSound.plays(50), 1);
    EXPECT_EQ(g_lObjectSoundDelay, 301);
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 50);
    fn_vClearTrackSoundEvents();
}

TEST_F(ObjectCollisionTest, NoZoneDamageFromObjectsDuringAReplay)
{
    tdstJoueur& st = Car(0, {0, 0, 0}, {Fx(200), 0, 0});
    tdstObject3D& stCone = m_a_stObjects[0];
    // The hit has to be hard: object hits count a quarter and do nothing below 10.0, so a light
    // knock would leave lHit at 0 even without a replay.
    stCone.a_lMovable[k_iMovableMass] = Fx(1000);
    stCone.stPosition = {Fx(2.2), 0, Fx(0.3)};
    g_bReplayActive = true;
    ASSERT_EQ(fn_bCollideCarWithMovable(&st, &stCone, k_lStep), 1);
    for (const tdstDamagePart& p : g_a_stCarDamage[0].a_stPart) EXPECT_EQ(p.lHit, 0);
    // The replay holds back only the damage; the push on the car still happens.
    EXPECT_NE(st.p_stCar->stDynamics.stExternalForce, (tdstVector3D{0, 0, 0}));
    g_bReplayActive = false;
    Car(0, {0, 0, 0}, {Fx(200), 0, 0});
    stCone.stPosition = {Fx(2.2), 0, Fx(0.3)};
    // The first hit left the object moving, which would lower the closing speed of the second.
    stCone.stVelocity = {0, 0, 0};
    ASSERT_EQ(fn_bCollideCarWithMovable(&st, &stCone, k_lStep), 1);
    EXPECT_GT(g_a_stCarDamage[0].a_stPart[0].lHit, 0);
}

TEST_F(ObjectCollisionTest, KnockedObjectsKnockOthersAndMasslessOnesNeverMove)
{
    Car(0, {0, 0, 0}, {Fx(4), 0, 0});
    m_a_stObjects[0].stPosition = {Fx(2.2), 0, Fx(0.3)};
    // The near face at 2.35 is beyond the car's front at 2.1, so this object can only be reached
    // through object 0, whose centre is 0.4 away where 0.5 is needed to clear.
    m_a_stObjects[1].stPosition = {Fx(2.6), 0, Fx(0.3)};
    m_a_stObjects[2].stPosition = {Fx(2.2), Fx(0.6), Fx(0.3)};
    m_a_stObjects[2].a_lMovable[k_iMovableInertiaX + 1] = 0;   // an inertia of 0: it stays put
    fn_vCollideCarsWithMovables(k_lStep);
    EXPECT_EQ(g_a_bMovableActive[0], 1);
    EXPECT_EQ(g_a_bMovableActive[1], 1);
    EXPECT_EQ(g_a_bMovableActive[2], 0);
    EXPECT_EQ(g_ucNbMovingObjects, 2);
}

TEST_F(ObjectCollisionTest, ObjectsOnTheGroundKeepTheirOwnGround)
{
    // Two vectors with equal values let the pointer checks tell whose ground an object holds.
    tdstVector3D stNormalA = {0, 0, k_lOne}, stNormalB = {0, 0, k_lOne};
    tdstObject3D& A = m_a_stObjects[0];
    tdstObject3D& B = m_a_stObjects[1];
    A.stPosition = {0, 0, 0};
    B.stPosition = {Fx(0.4), 0, 0};
    A.p_stGroundNormal = &stNormalA;
    B.p_stGroundNormal = &stNormalB;
    EXPECT_EQ(fn_bCollideMovables(&A, &B, k_lStep), 1);
    EXPECT_EQ(A.p_stGroundNormal, &stNormalA);
    EXPECT_EQ(B.p_stGroundNormal, &stNormalB);
    EXPECT_LT(A.stPosition.x, 0);
    EXPECT_GT(B.stPosition.x, Fx(0.4));
    // One in the air takes the other's face only when it lies along the
    // contact; else the contact's direction becomes its ground.
    A.stPosition = {0, 0, 0};
    B.stPosition = {Fx(0.4), 0, 0};
    A.p_stGroundNormal = nullptr;
    EXPECT_EQ(fn_bCollideMovables(&A, &B, k_lStep), 1);
    // The contact runs along x and B's ground normal along z, so A points at its own stored copy
    // of the contact direction instead of B's face.
    EXPECT_EQ(A.p_stGroundNormal, &A.stHandedGroundNormal);
    EXPECT_NEAR(A.stHandedGroundNormal.x, -k_lOne, 8);
    A.stPosition = {0, 0, 0};
    // With B straight above, the contact is vertical and matches B's ground normal, so A takes
    // over B's pointer.
    B.stPosition = {0, 0, Fx(0.4)};
    A.p_stGroundNormal = nullptr;
    EXPECT_EQ(fn_bCollideMovables(&A, &B, k_lStep), 1);
    EXPECT_EQ(A.p_stGroundNormal, &stNormalB);
}

TEST_F(ObjectCollisionTest, AMasslessAnimatedPartStopsOnlyFastCars)
{
    tdstJoueur& st = Car(0, {0, 0, 0}, {Fx(12), 0, 0});
    tdstAnimPlacement stPlace{};
    stPlace.stOrientation = k_stIdentityMatrix;
    tdstA3DTransform stCurrent{};
    tdstAnimObjectPoint stPoint{};
    stPoint.a_lOther[0] = Fx(0.5);   // radius
    stPoint.a_lOther[1] = 0;         // immovable
    stPoint.stWorld = {Fx(2.4), 0, Fx(0.4)};
    tdstAnim3D stAnim{};
    stAnim.ulFlags = 0x4;
    stAnim.ucNbObjects = 1;
    stAnim.p_stPoints = &stPoint;
    stAnim.p_stCurrent = &stCurrent;
    stAnim.p_stPlacement = &stPlace;
    stAnim.lAnimation = -1;
    // lSpeed is set by hand to match the velocity; the two runs, at 12.0 and 8.0, lie on either
    // side of the speed from which the part pushes back.
    st.p_stCar->stDynamics.lSpeed = Fx(12);
    EXPECT_EQ(fn_bCollideCarWithAnim(&st, &stAnim, k_lStep), 1);
    const tdstVector3D stFast = st.p_stCar->stDynamics.stExternalForce;
    EXPECT_LT(stFast.x, 0);
    EXPECT_EQ(st.p_stCar->stDynamics.stPosition, (tdstVector3D{0, 0, 0}));

    Car(0, {0, 0, 0}, {Fx(8), 0, 0});
    st.p_stCar->stDynamics.lSpeed = Fx(8);
    // The contact is still reported with 1 at 8.0, though no force is left on the car.
    EXPECT_EQ(fn_bCollideCarWithAnim(&st, &stAnim, k_lStep), 1);
    EXPECT_EQ(st.p_stCar->stDynamics.stExternalForce, (tdstVector3D{0, 0, 0}));

    // Collisions off, or not a colliding object: nothing.
    stAnim.ulFlags = 0x4 | 0x40;
    EXPECT_EQ(fn_bCollideCarWithAnim(&st, &stAnim, k_lStep), 0);
    stAnim.ulFlags = 0;
    EXPECT_EQ(fn_bCollideCarWithAnim(&st, &stAnim, k_lStep), 0);
}

TEST_F(ObjectCollisionTest, FootprintNearAWallIsNotClearAndStoppedCarsAreNudged)
{
    WallSector stWallSector(Fx(1.8), 0, {Fx(1.7), Fx(0.6), Fx(0.4)});
    g_a_stSectors = &stWallSector.stSector;
    g_lNbSectors = 1;

    tdstJoueur& st = Car(0, {0, 0, 0});
    // The front at 2.1 reaches past the wall at 1.8; from x = -2.0 it ends at 0.1, well short of
    // it.
    EXPECT_EQ(fn_bCarFootprintClear(&st), 0);
    Car(0, {-Fx(2), 0, 0});
    EXPECT_EQ(fn_bCarFootprintClear(&st), 1);

    // A stopped human car right of its route moves back toward it, at most
    // 10.0 x dt a step.
    tdstRoutePoint stPoint{};
    stPoint.stDirection = {k_lOne, 0, 0};
    st.ulFlags = k_ulParticipantHuman;
    st.stRouteCursor.p_stPoint = &stPoint;
    st.lLateralOffset = -k_lOne;
    st.p_stCar->stDynamics.stAxisX = {k_lOne, 0, 0};
    fn_vNudgeStoppedCars(k_lStep);
    // 10.0 x 1092 / 65536 is about 0.167, less than the 1.0 offset, so the step limit decides the
    // move.
    EXPECT_EQ(st.p_stCar->stDynamics.stPosition.y, fn_lFixMul(10 * k_lOne, k_lStep));
    // The sector lives on this test's stack, so the global must not outlast it.
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
}
