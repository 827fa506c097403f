// tests/race/collision/carcollide_test.cpp — the broad phase and car pairs resolved
// part by part, as rectangles and as boxes.
#include "carcollide.h"
#include "collision_fixture.h"
#include "grid.h"

#include <cstdlib>

namespace {

class CarPairTest : public CollisionTest {
protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        g_bHitReturnsToStart = 0;
    }
    // Neighbours at their true distance, as the broad phase leaves them.
    void Near(int32_t i, int32_t j)
    {
        fn_vUpdateCarNeighbours();
        ASSERT_TRUE(g_a_stJoueurs[i].ulNeighbourMask & (1u << j));
    }
    const tdstVector3D& Pos(int32_t i) { return g_a_stCars.a_stCar[i].stDynamics.stPosition; }
};

} // namespace

TEST_F(CarPairTest, NeighboursWithinTheManhattanReach)
{
    Car(0, {0, 0, 0});
    Car(1, {k_lNeighbourReach - 2 * k_lOne, k_lOne, k_lOne});
    fn_vUpdateCarNeighbours();
    EXPECT_EQ(g_a_stJoueurs[0].ulNeighbourMask, 2u);
    EXPECT_EQ(g_a_stJoueurs[1].ulNeighbourMask, 1u);
    EXPECT_EQ(g_a_stJoueurs[0].a_lNeighbourDistance[1], g_a_stJoueurs[1].a_lNeighbourDistance[0]);
    EXPECT_GT(g_a_stJoueurs[0].a_lNeighbourDistance[1], 100 * k_lOne);

    Car(1, {k_lNeighbourReach - 2 * k_lOne + 1, k_lOne, k_lOne});
    fn_vUpdateCarNeighbours();
    EXPECT_EQ(g_a_stJoueurs[0].ulNeighbourMask, 0u);
    EXPECT_EQ(g_a_stJoueurs[1].ulNeighbourMask, 0u);

    // A participant out of the race is skipped: its bits stay as they were.
    Car(1, {k_lOne, 0, 0});
    g_a_stJoueurs[1].ulDriveFlags = k_ulDriveFinished;
    fn_vUpdateCarNeighbours();
    EXPECT_EQ(g_a_stJoueurs[0].ulNeighbourMask, 0u);
    fn_vClearCarNeighbourMasks();
    EXPECT_EQ(g_a_stJoueurs[1].ulNeighbourMask, 0u);
}

TEST_F(CarPairTest, PairsAtSevenOrMoreAreNotResolved)
{
    Car(0, {0, 0, 0});
    Car(1, {Fx(3.8), 0, 0});
    fn_vUpdateCarNeighbours();
    g_a_stJoueurs[0].a_lNeighbourDistance[1] = k_lPairReach;
    fn_vCollideCars(k_lStep);
    EXPECT_EQ(Pos(0), (tdstVector3D{0, 0, 0}));
    g_a_stJoueurs[0].a_lNeighbourDistance[1] = k_lPairReach - 1;
    fn_vCollideCars(k_lStep);
    EXPECT_LT(Pos(0).x, 0);
    EXPECT_GT(Pos(1).x, Fx(3.8));
}

TEST_F(CarPairTest, SlowLevelPairsCollidePartByPartFastOnesAsRectangles)
{
    // Nose to tail, closing at 10 units/s: 0.167 in a 1/60 s step.
    tdstJoueur& A = Car(0, {0, 0, 0}, {Fx(5), 0, 0});
    tdstJoueur& B = Car(1, {Fx(3.8), 0, 0}, {-Fx(5), 0, 0});
    const int32_t lSlow = fn_lCollideCarPair(&A, &B, k_lStep);
    EXPECT_GT(lSlow, 0);
    EXPECT_NE(lSlow, fn_lVectorNormFast({Fx(10), 0, 0}));
    // Part contacts: A's front part takes the hits as they are; B's parts by
    // the side codes of its rear part (0x1 or 0x2).
    EXPECT_GT(g_a_stCarDamage[0].a_stPart[0].lHit, 0);
    EXPECT_GT(g_a_stCarDamage[1].a_stPart[0].lHit + g_a_stCarDamage[1].a_stPart[1].lHit, 0);
    EXPECT_LT(A.p_stCar->stDynamics.stExternalForce.x, 0);
    EXPECT_EQ(A.p_stCar->stDynamics.stExternalForce.x, -B.p_stCar->stDynamics.stExternalForce.x);
    EXPECT_LT(Pos(0).x, 0);

    // Closing at 20: 0.333 in the step, one rectangle each.
    tdstJoueur& A2 = Car(0, {0, 0, 0}, {Fx(10), 0, 0});
    tdstJoueur& B2 = Car(1, {Fx(3.8), 0, 0}, {-Fx(10), 0, 0});
    g_a_stCarDamage[0] = g_a_stCarDamage[1] = {};
    EXPECT_EQ(fn_lCollideCarPair(&A2, &B2, k_lStep), fn_lVectorNormFast({Fx(20), 0, 0}));
    EXPECT_LT(Pos(0).x, 0);
    EXPECT_GT(Pos(1).x, Fx(3.8));
    // The zone damage doubles a car-car speed: 40.0 on A's front.
    EXPECT_EQ(g_a_stCarDamage[0].a_stPart[0].lHit, 2 * fn_lVectorNormFast({Fx(20), 0, 0}));
}

TEST_F(CarPairTest, ACarOnItsSideMeetsAnUprightOneAsBoxes)
{
    tdstJoueur& A = Car(0, {0, 0, 0}, {Fx(3), 0, 0});
    tdstJoueur& B = Car(1, {Fx(3.9), 0, 0});
    tdstCar& stB = *B.p_stCar;
    // Rolled a quarter turn: its up axis lies along y.
    stB.stDynamics.stAxisY = {0, 0, -k_lOne};
    stB.stDynamics.stAxisZ = {0, k_lOne, 0};
    fn_vUpdateCarWorldTransform(&stB);
    fn_vUpdateCarWorldTransform(A.p_stCar);
    const int32_t lClosing = fn_lCollideCarPair(&A, &B, k_lStep);
    EXPECT_NEAR(lClosing, Fx(3), 8);
    EXPECT_LT(Pos(0).x, 0);
    EXPECT_GT(Pos(1).x, Fx(3.9));
    EXPECT_GT(B.p_stCar->stDynamics.stExternalForce.x, 0);
    EXPECT_EQ(A.lLastHitTime, g_lRaceClock);
}

TEST_F(CarPairTest, SeparatingSlowPairIsStillPushedApart)
{
    tdstJoueur& A = Car(0, {0, 0, 0}, {-k_lOne, 0, 0});
    tdstJoueur& B = Car(1, {Fx(3.8), 0, 0}, {k_lOne, 0, 0});
    EXPECT_EQ(fn_lCollideCarPair(&A, &B, k_lStep), 0);
    EXPECT_LT(Pos(0).x, 0);
    EXPECT_GT(Pos(1).x, Fx(3.8));
    EXPECT_EQ(A.p_stCar->stDynamics.stExternalForce, (tdstVector3D{0, 0, 0}));
    for (const tdstDamagePart& p : g_a_stCarDamage[0].a_stPart) EXPECT_EQ(p.lHit, 0);
}

TEST_F(CarPairTest, APartContactListHoldsThirty)
{
    tdstJoueur& A = Car(0, {0, 0, 0});
    Car(1, {0, 0, 0});
    tdstPartContact a_st[k_lMaxPartContacts];
    int32_t lCount = k_lMaxPartContacts - 2;
    // A's big side part over the whole of B: more than two contacts offered.
    const tdstObject3D* p_stPart = m_stRig.a_p_stParts[2];
    fn_vCollideCarPartWithCar(g_a_stJoueurs[1].p_stCar, p_stPart, k_lOne, 0, 0, 0, k_stIdentityMatrix,
                              {0, -Fx(0.8), 0}, lCount, a_st, 0x4);
    EXPECT_EQ(lCount, k_lMaxPartContacts);
    (void)A;
}

TEST_F(CarPairTest, TheWheelOfTheCarBehindClimbs)
{
    // Side by side, both driving along +x: A's front left wheel against B's
    // front right wheel, B a little ahead.
    tdstJoueur& A = Car(0, {0, 0, 0}, {Fx(5), 0, 0});
    tdstJoueur& B = Car(1, {Fx(0.2), Fx(1.55), 0}, {Fx(5), 0, 0});
    static tdstWheelBlock stTyre{};
    stTyre.a_lValue[5] = Fx(1.2);
    for (tdstJoueur* p : {&A, &B})
        for (int w = 0; w < 4; ++w) {
            tdstWheelDynamics& W = p->p_stCar->stDynamics.a_stWheel[w];
            W.bContact = 1;
            W.lSpinRate = Fx(16);
            W.p_stTyre = &stTyre;
        }
    fn_lCollideCarPair(&A, &B, k_lStep);
    const tdstWheelDynamics& WA = A.p_stCar->stDynamics.a_stWheel[0];
    const tdstWheelDynamics& WB = B.p_stCar->stDynamics.a_stWheel[2];
    EXPECT_GT(WA.stImpulse.z, 0);
    EXPECT_EQ(WA.lPenetration, 1);
    EXPECT_EQ(WB.stImpulse, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(fn_ucWheelOfZone(0x8000), 1);
    EXPECT_EQ(fn_ucWheelOfZone(0x4001), 0);
}

TEST_F(CarPairTest, TimeAttackSkipsPairsAndTheCheatSendsCarsBack)
{
    Car(0, {0, 0, 0});
    Car(1, {Fx(3.8), 0, 0});
    Near(0, 1);
    g_stGameMode.eGameMode = GAMEMODE_TIMEATTACK;
    fn_vCollideCars(k_lStep);
    EXPECT_EQ(Pos(0), (tdstVector3D{0, 0, 0}));
    g_stGameMode.eGameMode = GAMEMODE_ARCADE;
    g_stGameMode.bNoCarCollisions = 1;
    fn_vCollideCars(k_lStep);
    EXPECT_EQ(Pos(0), (tdstVector3D{0, 0, 0}));
    g_stGameMode.bNoCarCollisions = 0;

    // Side by side: B's rear part meets A on its 0x8 side; a car hit on a
    // side goes back onto its own start position, 1.0 above it.
    tdstSector stGround{};
    stGround.stMin = {-1000 * FIX_ONE, -1000 * FIX_ONE, -100 * FIX_ONE};
    stGround.stMax = {1000 * FIX_ONE, 1000 * FIX_ONE, 100 * FIX_ONE};
    g_a_stSectors = &stGround;
    g_lNbSectors = 1;
    g_lNbStartPositions = 2;
    g_a_stStartPositions[0] = {{Fx(100), Fx(50), 0}, {FIX_ONE, 0, 0}, {}};
    g_a_stStartPositions[1] = {{Fx(200), Fx(50), 0}, {FIX_ONE, 0, 0}, {}};
    g_bHitReturnsToStart = 1;
    tdstJoueur& A = Car(0, {0, 0, 0});
    tdstJoueur& B = Car(1, {Fx(0.5), Fx(1.7), 0});
    fn_lCollideCarPair(&A, &B, k_lStep);
    const bool bABack = Pos(0).y > Fx(40), bBBack = Pos(1).y > Fx(40);
    EXPECT_TRUE(bABack || bBBack) << "no car went back to its start";
    for (int32_t i : {0, 1}) {
        if (!(i == 0 ? bABack : bBBack)) continue;
        EXPECT_NEAR(Pos(i).x, g_a_stStartPositions[i].stPosition.x, Fx(1)) << i;
        EXPECT_NEAR(Pos(i).y, Fx(50), Fx(1)) << i;
        EXPECT_NEAR(Pos(i).z, FIX_ONE, Fx(1)) << i;
    }
    g_a_stSectors = nullptr;
    g_lNbSectors = 0;
    g_lNbStartPositions = 0;
}

TEST_F(CarPairTest, CrashSoundOnceWhileThePairStaysNear)
{
    SoundRequestProbe stSound;
    ASSERT_TRUE(stSound.ready());
    Car(0, {0, 0, 0}, {Fx(10), 0, 0});
    Car(1, {Fx(3.8), 0, 0}, {-Fx(10), 0, 0});
    stSound.audible(&g_a_stJoueurs[0]);
    g_a_stCameras[0].lFollowedCar = 0;
    Near(0, 1);
    fn_vCollideCars(k_lStep);
    EXPECT_EQ(stSound.lastId(g_lSndTypeAmbience), 105);
    EXPECT_EQ(stSound.plays(105), 1);
    EXPECT_TRUE(m_a_stBehaviour[1].ucSoundState & 0x20);
    const int32_t lSounds = stSound.plays();
    Car(0, {0, 0, 0}, {Fx(10), 0, 0});
    Car(1, {Fx(3.8), 0, 0}, {-Fx(10), 0, 0});
    fn_vCollideCars(k_lStep);
    EXPECT_EQ(stSound.plays(), lSounds);
    // A pair found not near clears the flags (car 0 keeps a neighbour, so
    // its pairs are looked at).
    Car(1, {Fx(50), 0, 0});
    Car(2, {-Fx(8), 0, 0});
    fn_vUpdateCarNeighbours();
    fn_vCollideCars(k_lStep);
    EXPECT_FALSE(m_a_stBehaviour[0].ucSoundState & 0x20);
}
