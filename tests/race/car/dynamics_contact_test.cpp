// tests/race/car/dynamics_contact_test.cpp — the ground under the contacts: the
// face of the last step kept while hovering, steep faces not seated, remote
// cars searching the sectors, the body contact skipped when upright, curved
// faces measured on their patches.
#include "dynamics_fixture.h"
#include "dinput_records.h"
#include "ffbblock.h"
#include "racedata.h"

using namespace dynfix;

namespace {

struct GroundContact : SettledCar {
    void Lift(int32_t lBy)
    {
        Dyn().stPosition.z += lBy;
        fn_vComputeWheelPositions(&Dyn());
    }
};

TEST_F(GroundContact, AHoveringWheelKeepsItsFaceWithoutASectorSearch)
{
    const tdstWheelDynamics stBefore = Dyn().a_stWheel[0];
    Lift(F(1.0));
    // Without a sector the fast path still serves: a search would find one.
    for (int k = 0; k < 4; ++k) Dyn().a_stWheel[k].p_stSector = nullptr;
    fn_vFindWheelContacts(&Car(), k_lStep);
    const tdstWheelDynamics& W = Dyn().a_stWheel[0];
    EXPECT_EQ(W.bContact, 0);
    EXPECT_EQ(W.p_stGroundObject, stBefore.p_stGroundObject);
    EXPECT_EQ(W.lFaceIndex, stBefore.lFaceIndex);
    EXPECT_EQ(W.p_stSector, nullptr);
}

// A curved road face carries the wheel on its patch (here 0.1 above the
// flat face); the same face without a patch is measured on its plane.
TEST_F(GroundContact, ACurvedFaceSeatsTheWheelOnItsPatch)
{
    tdstCarDynamics& D = Dyn();
    const tdstCarDynamics stSettled = D;
    const int32_t lPlaneZ = stGround.a_stVertices[stGround.a_stQuads[0].a_uwVertex[0]].z;
    // Linear mapping, a level height: the surface stands at c12 everywhere.
    tdstCurvedPatch stPatch{};
    stPatch.a_fC[10] = 1.0e9f;
    stPatch.a_fC[12] = float(lPlaneZ) / 65536.0f + 0.1f;
    stPatch.a_fC[20] = 2.0f;
    for (tdstQuadrilatere& Q : stGround.a_stQuads) {
        ASSERT_TRUE(Q.ulFlags & k_ulFaceGround);
        Q.ulFlags |= k_ulFaceCurved;
        Q.lGameWord = 1;
    }
    g_a_stCurvedPatches = &stPatch;
    for (const int32_t lPatches : {1, 0}) {
        SCOPED_TRACE(lPatches ? "patch" : "no patch");
        g_lNbCurvedPatches = lPatches;
        D = stSettled;
        fn_vComputeWheelPositions(&D);
        const int32_t lTravel = D.a_stWheel[0].stAnchorLocal.z;
        fn_vFindWheelContacts(&Car(), k_lStep);
        const int32_t lRise = D.a_stWheel[0].stAnchorLocal.z - lTravel;
        if (lPatches) {
            EXPECT_EQ(D.a_stWheel[0].bContact, 1);
            EXPECT_GT(lRise, F(0.08));
        } else {
            EXPECT_LT(lRise, F(0.02));
        }
    }
    g_a_stCurvedPatches = nullptr;
    g_lNbCurvedPatches = 0;
}

TEST_F(GroundContact, ARemoteCarAlwaysSearchesTheSectors)
{
    Player().eControlMode = CONTROL_MODE_SAMPLES;
    Lift(F(1.0));
    for (int k = 0; k < 4; ++k) Dyn().a_stWheel[k].p_stSector = nullptr;
    fn_vFindWheelContacts(&Car(), k_lStep);
    EXPECT_EQ(Dyn().a_stWheel[0].p_stSector, &stGround.stSector);
    EXPECT_EQ(Dyn().a_stWheel[0].bContact, 0);
}

TEST_F(GroundContact, AFaceUnderAnUprightWheelSeatsIt)
{
    tdstCarDynamics& D = Dyn();
    D.stPosition.z -= F(0.05);
    fn_vComputeWheelPositions(&D);
    const int32_t lTravel = D.a_stWheel[0].stAnchorLocal.z;
    fn_vFindWheelContacts(&Car(), k_lStep);
    EXPECT_GT(D.a_stWheel[0].stAnchorLocal.z, lTravel + F(0.04));
    EXPECT_EQ(D.a_stWheel[0].bContact, 1);
}

// The player's device feels a front wheel seated hard on the ground as a
// bump jolt and reads the wheels' surfaces once per search; without a device
// nothing is asked.
TEST_F(GroundContact, ADeviceFeelsAFrontWheelSeatedHardAndTheSurface)
{
    tdstGCDPlayer stPad{};
    tdstFFBEffectBlock stBlock{};
    stBlock.fImpactGain = 1.0f;
    stPad.p_vFFEffect = &stBlock;
    Player().p_tdstGCDPlayer = &stPad;
    CAR_g_tdstCmptVariables.pJoueur = &Player();
    tdstCarDynamics& D = Dyn();
    const tdstCarDynamics stSettled = D;
    for (const int32_t lFFActive : {0, 1}) {
        stPad.lFFActive = lFFActive;
        stBlock.stBumpEffect = {};
        stBlock.a_stSurface[0] = {};
        D = stSettled;
        D.stPosition.z -= F(0.07);
        fn_vComputeWheelPositions(&D);
        fn_vFindWheelContacts(&Car(), k_lStep);
        ASSERT_EQ(D.a_stWheel[0].bContact, 1);
        EXPECT_EQ((stBlock.stBumpEffect.ulFlags & k_ulFFBRequest) != 0, lFFActive != 0) << lFFActive;
        if (lFFActive) {
            EXPECT_GT(stBlock.stBumpEffect.ulMagnitude, 1000u);
        }
        EXPECT_EQ(stBlock.a_stSurface[0].ucValid, lFFActive ? 1 : 0);
    }
    CAR_g_tdstCmptVariables.pJoueur = nullptr;
    Player().p_tdstGCDPlayer = nullptr;
}

TEST_F(GroundContact, ASteepFaceIsNotSeated)
{
    // The body tilted 50 degrees about its forward axis: the flat ground is
    // steep for it (up axis . normal below 0.653).
    tdstCarDynamics& D = Dyn();
    const int32_t c = fn_lFixCos(F(0.8727)), s = fn_lFixSin(F(0.8727));
    D.stAxisY = {0, c, s};
    D.stAxisZ = {0, -s, c};
    fn_vComputeWheelPositions(&D);
    Dyn().stPosition.z -= F(0.1);
    fn_vComputeWheelPositions(&D);
    const int32_t a_lTravel[4] = {D.a_stWheel[0].stAnchorLocal.z, D.a_stWheel[1].stAnchorLocal.z,
                                  D.a_stWheel[2].stAnchorLocal.z, D.a_stWheel[3].stAnchorLocal.z};
    fn_vFindWheelContacts(&Car(), k_lStep);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(D.a_stWheel[k].stAnchorLocal.z, a_lTravel[k]) << k;
}

TEST_F(GroundContact, AnUprightCarOnFourWheelsSkipsTheBodyContact)
{
    EXPECT_FALSE(fn_bBodyContactNeeded(&Dyn()));
    EXPECT_EQ(Dyn().a_stWheel[k_lBodyContact].p_stSector, Dyn().a_stWheel[0].p_stSector);
    EXPECT_EQ(Dyn().a_stWheel[k_lBodyContact].bContact, 0);
    Dyn().a_stWheel[3].bContact = 0;
    EXPECT_FALSE(fn_bBodyContactNeeded(&Dyn()));   // still upright
    Dyn().stAxisZ.z = 50000;
    EXPECT_TRUE(fn_bBodyContactNeeded(&Dyn()));
}

TEST_F(GroundContact, AWheelWithoutSectorKeepsTheSectorIndex)
{
    Dyn().lSectorIndex = 0;
    // Far off the ground: no sector anywhere, no face.
    for (tdstWheelDynamics& W : Dyn().a_stWheel) W.p_stGroundObject = nullptr, W.p_stSector = nullptr;
    Dyn().stPosition = {F(5000), F(5000), F(50)};
    fn_vComputeWheelPositions(&Dyn());
    fn_vClearPhysicsInputs();
    Player().ulFlags = k_ulParticipantGhost;   // no put-back
    fn_vFindWheelContacts(&Car(), k_lStep);
    EXPECT_EQ(Dyn().lSectorIndex, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(Dyn().a_stWheel[k].bContact, 0);
    EXPECT_EQ(Car().bSearchAllSectors, 1);   // a ghost with nothing found looks everywhere next
}

// The flat ground's quads linked along +x, as the race initialisation links
// a track's ground faces along its route.
struct LinkedGround : CarWorld {
    void SetUp() override
    {
        CarWorld::SetUp();
        stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
        fn_vComputeNextFaces(&stGround.stSector, [](const tdstVector3D&, tdstVector3D* p_st) {
            *p_st = {FIX_ONE, 0, 0};
            return true;
        });
    }
    const tdstQuadrilatere& Quad(int32_t f) const { return stGround.a_stQuads[size_t(f)]; }
    int32_t MaxX(int32_t f) const
    {
        int32_t x = INT32_MIN;
        for (uint16_t v : Quad(f).a_uwVertex) x = std::max(x, stGround.a_stVertices[v].x);
        return x;
    }
};

// Dropped from half a metre, the car comes down on the same faces and to the
// same state bit for bit whether the faces are linked or not: the links only
// shorten the search.
TEST_F(LinkedGround, ACarDroppedOnLinkedFacesSettlesAsOnUnlinkedOnes)
{
    ASSERT_NE(Quad(0).wNextFace, k_wNoNextFace);
    MakeCar(0, {F(10), F(2), F(0.5)});
    Run(1.0);
    const tdstCarDynamics stLinked = Dyn();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(stLinked.a_stWheel[k].bContact, 1) << k;
    EXPECT_LT(stLinked.stPosition.z, F(0.5));

    for (tdstQuadrilatere& q : stGround.a_stQuads) q.wNextFace = k_wNoNextFace;
    MakeCar(0, {F(10), F(2), F(0.5)});
    Run(1.0);
    EXPECT_EQ(std::memcmp(&stLinked.stPosition, &Dyn().stPosition, sizeof stLinked.stPosition), 0);
    EXPECT_EQ(std::memcmp(&stLinked.stVelocity, &Dyn().stVelocity, sizeof stLinked.stVelocity), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(stLinked.a_stWheel[k].lFaceIndex, Dyn().a_stWheel[k].lFaceIndex) << k;
        EXPECT_EQ(stLinked.a_stWheel[k].stAnchorLocal.z, Dyn().a_stWheel[k].stAnchorLocal.z) << k;
    }
}

// A wheel rolled off the end of its face onto the face linked after it finds
// that face without a sector search, touching or hovering above it.
TEST_F(LinkedGround, AWheelLeavingItsFaceFindsTheLinkedNextFace)
{
    MakeCar(0, {F(10), F(2), F(0.5)});
    Run(1.0);
    const int32_t lFirst = Dyn().a_stWheel[0].lFaceIndex;
    ASSERT_EQ(Dyn().a_stWheel[0].bContact, 1);
    ASSERT_EQ(Dyn().a_stWheel[0].bQuadFace, 1);
    const int16_t wNext = Quad(lFirst).wNextFace;
    ASSERT_NE(wNext, k_wNoNextFace);
    // Forward until the front wheel stands half a metre onto the next face.
    const struct {
        int32_t lLift;
        uint8_t ucContact;
    } a_stCase[] = {{-F(0.05), 1}, {F(1.0), 0}};   // pressed into it, hovering a metre above
    for (const auto& c : a_stCase) {
        SCOPED_TRACE(c.lLift);
        MakeCar(0, {F(10), F(2), F(0.5)});
        Run(1.0);
        tdstCarDynamics& D = Dyn();
        D.stPosition.x += MaxX(lFirst) - D.a_stWheel[0].stAnchorWorld.x + F(0.5);
        D.stPosition.z += c.lLift;
        fn_vComputeWheelPositions(&D);
        for (int k = 0; k < 4; ++k) D.a_stWheel[k].p_stSector = nullptr;   // a search would set it
        fn_vFindWheelContacts(&Car(), k_lStep);
        const tdstWheelDynamics& W = D.a_stWheel[0];
        EXPECT_EQ(W.lFaceIndex, wNext);
        EXPECT_EQ(W.bQuadFace, 1);
        EXPECT_EQ(W.bContact, c.ucContact);
        EXPECT_EQ(W.p_stSector, nullptr) << "found by the link";
        EXPECT_EQ(W.stGroundNormal, Quad(wNext).stNormal);
        EXPECT_EQ(W.p_stSurface, fn_p_stSurfaceOfFace(Quad(wNext).ulFlags));
    }
}

TEST_F(GroundContact, SurfaceKindsPastTheTableUseTheFirstRecord)
{
    EXPECT_EQ(fn_p_stSurfaceOfFace(12u << 23), &g_a_stGroundKinds[0]);
    EXPECT_EQ(fn_p_stSurfaceOfFace(1u << 23), &g_a_stGroundKinds[1]);
    fn_vSetSurfaceTable(nullptr, 0);
    EXPECT_EQ(fn_p_stSurfaceOfFace(1u << 23), nullptr);
}

}   // namespace
