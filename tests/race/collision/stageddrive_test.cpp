// tests/race/collision/stageddrive_test.cpp — the game's loaders, the car library and
// the dynamics together on the staged data set: the default car, read from
// its Mecanic.Bin and bound like a race participant, driven on the default
// track's start straight by held keys through the library's control and
// physics handlers.
#include "carbhv.h"
#include "carmodel_rig.h"
#include "penetration.h"
#include "sector.h"
#include "standing_wall.h"
#include "carparams_writer.h"
#include "controls.h"
#include "keypad.h"
#include "datafile.h"
#include "drivers.h"
#include "dynamics.h"
#include "frametime.h"
#include "fixture_tree.h"
#include "loaders_fixture.h"
#include "physics_ground.h"
#include "surfaces.h"
#include "track_generator.h"
#include "trackgeom.h"
#include "win32_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A keyboard whose keys the test holds down.
using HeldKeys = KeyPad;

class StagedDriveTest : public TrackLoaderTest {
protected:
    void TearDown() override
    {
        SetCurrentDirectoryA(m_szSavedDir.c_str());
        CAR_fn_vShutdownLibrary();
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vSetSurfaceTable(nullptr, 0);
        TrackLoaderTest::TearDown();
    }
    // The staged default track's geometry and ground kinds; the working
    // directory at the staged install tree for the cars' files.
    void LoadTrack()
    {
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / fn_stOvalTrack().szName);
        ASSERT_TRUE(fn_vReadTrackGeometry());
        fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
        char szDir[1024] = "";
        GetCurrentDirectoryA(sizeof szDir, szDir);
        m_szSavedDir = szDir;
        ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str()));
    }
    // Default car lCar bound to participant 0, a local human on the keys
    // with the automatic gearbox, at the start of the track's centre line
    // facing along it.
    tdstJoueur* BindDefaultCar(size_t lCar = 0)
    {
        CAR_fn_vShutdownLibrary();
        CAR_fn_vAllocateBehaviours(k_lMaxCars);
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        const std::string szCar = fn_a_stDefaultCarParams()[lCar].szCar;
        tdstRacer& stRacer = Table_Joueurs.a_stRacer[0];
        stRacer.ucKind = k_ucRacerHuman;
        Table_Joueurs.ucTotal = 1;
        tdstJoueur* p = &g_a_stJoueurs[0];
        p->p_stCar = &g_a_stCars.a_stCar[0];
        p->p_stCar->lCarIndex = 0;
        p->ulFlags = p->ulInitialFlags = k_ulParticipantHuman;
        CAR_fn_vSetParameterSource(0);
        CAR_fn_vLoadBehaviourParameters(szCar.c_str(), 0, &stRacer);
        CAR_fn_vInitCarBehaviour(p);
        p->eControlMode = CONTROL_MODE_LOCAL;
        p->p_tdstGCDPlayer = &m_stKeys.stPlayer;
        p->p_stCarBehaviour->p_stLink->p_stDriveState->ucAutomatic = 1;
        PlaceOnStraight(p->p_stCar->stDynamics, 0, 0);
        tdstCarDynamics& D = p->p_stCar->stDynamics;
        fn_vComputeBodyAngles(&D);
        fn_vComputeWheelPositions(&D);
        p->p_stCar->bSearchAllSectors = 1;
        return p;
    }
    // The staged oval's start straight as built (its corners rounded): where
    // it begins and its way along.
    struct tdstStraight {
        tdstVector3D stFrom{};
        tdstVector3D stAxis{};
    };
    static tdstStraight StartStraight()
    {
        const std::vector<tdstCentreSample> a_stCentre = fn_a_stCentreLine(fn_stOvalTrack());
        const size_t ulStart = fn_ulStartSegment(a_stCentre);
        const tdstCentreSample& A = a_stCentre[ulStart];
        const tdstCentreSample& B = a_stCentre[(ulStart + 1) % a_stCentre.size()];
        tdstStraight st;
        st.stFrom = {int32_t(A.x), int32_t(A.y), int32_t(A.z)};
        st.stAxis = {int32_t(B.x - A.x), int32_t(B.y - A.y), 0};
        fn_lNormalizeVectorSafe(st.stAxis);
        return st;
    }
    // A car lAlong metres down the start straight and lLeft metres left of
    // its centre line, a metre up, facing along it.
    static void PlaceOnStraight(tdstCarDynamics& D, int32_t lAlong, int32_t lLeft)
    {
        const tdstStraight st = StartStraight();
        D.stAxisX = st.stAxis;
        D.stAxisY = {-st.stAxis.y, st.stAxis.x, 0};
        D.stAxisZ = {0, 0, k_lOne};
        D.stPosition = {st.stFrom.x + lAlong * st.stAxis.x + lLeft * D.stAxisY.x,
                        st.stFrom.y + lAlong * st.stAxis.y + lLeft * D.stAxisY.y, st.stFrom.z + k_lOne};
    }
    void Step(tdstJoueur* p)
    {
        CAR_g_a_pfnFrameHandlers[0](p, k_lStep);
        fn_vCarPhysicsCallback(p, k_lStep);
        fn_vUpdateCarWorldTransform(p->p_stCar);
    }
    static constexpr int32_t k_lOne = 65536;
    static constexpr int32_t k_lStep = 1092;   // one base physics step
    HeldKeys m_stKeys;
    std::string m_szSavedDir;
};

} // namespace

TEST_F(StagedDriveTest, TheDefaultCarDrivesUpThroughItsGearsAndBrakesToRest)
{
    LoadTrack();
    tdstJoueur* p = BindDefaultCar();
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    const tdstVector3D stStart = D.stPosition;
    // Settled on its four wheels.
    m_stKeys.Hold(0);
    for (int s = 0; s < 120; ++s) Step(p);
    for (int w = 0; w < 4; ++w) EXPECT_TRUE(D.a_stWheel[w].bContact) << w;
    // Full throttle down the straight: the automatic gearbox goes up.
    m_stKeys.Hold(k_ulCarAccelerate);
    uint8_t ucTopGear = 0;
    int32_t lTopSpeed = 0;
    for (int s = 0; s < 60 * 8; ++s) {
        Step(p);
        if (D.ucGear != 8) ucTopGear = std::max(ucTopGear, D.ucGear);
        lTopSpeed = std::max(lTopSpeed, D.lSpeed);
    }
    EXPECT_GE(ucTopGear, 3) << "up through the gears";
    EXPECT_GT(lTopSpeed, 20 * k_lOne);
    // Forward along the straight, still on the road's ground.
    const int64_t llAlong = fn_lDotProduct({D.stPosition.x - stStart.x, D.stPosition.y - stStart.y, 0}, D.stAxisX);
    EXPECT_GT(llAlong, 50 * k_lOne);
    int32_t lOnGround = 0;
    for (int w = 0; w < 4; ++w) lOnGround += D.a_stWheel[w].bContact;
    EXPECT_GE(lOnGround, 3);
    // The brake key held: the car comes to rest.
    m_stKeys.Hold(k_ulCarBrake);
    int s = 0;
    for (; s < 60 * 20 && std::abs(D.lSpeed) > k_lOne / 10; ++s) Step(p);
    EXPECT_LT(s, 60 * 20) << "stopped within 20 s";
    EXPECT_LE(std::abs(D.lSpeed), k_lOne / 10);
}

TEST_F(StagedDriveTest, EveryDefaultCarReaches150To250KmhThroughAllItsGears)
{
    // A long flat road: the car is carried back 300 m whenever it nears the
    // end, keeping its motion.
    fn_vSetPhysicsGroundKinds();
    fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
    tdstPhysicsGround stGround;
    stGround.Build(fn_stPhysicsGround(ePhysicsGround::Flat));
    char szDir[1024] = "";
    GetCurrentDirectoryA(sizeof szDir, szDir);
    m_szSavedDir = szDir;
    ASSERT_TRUE(SetCurrentDirectoryA(fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str()));
    const size_t lCars = fn_a_stDefaultCarParams().size();
    for (size_t c = 0; c < lCars; ++c) {
        tdstJoueur* p = BindDefaultCar(c);
        tdstCarDynamics& D = p->p_stCar->stDynamics;
        D.stAxisX = {k_lOne, 0, 0}, D.stAxisY = {0, k_lOne, 0}, D.stAxisZ = {0, 0, k_lOne};
        D.stPosition = {0, 0, k_lOne};
        fn_vComputeBodyAngles(&D);
        fn_vComputeWheelPositions(&D);
        m_stKeys.Hold(k_ulCarAccelerate);
        int32_t lTop = 0;
        uint8_t ucTopGear = 0;
        for (int s = 0; s < 60 * 60; ++s) {
            Step(p);
            if (D.stPosition.x > 350 * k_lOne) {
                D.stPosition.x -= 300 * k_lOne;
                fn_vComputeWheelPositions(&D);
                p->p_stCar->bSearchAllSectors = 1;
            }
            lTop = std::max(lTop, D.lSpeed);
            if (D.ucGear != 8) ucTopGear = std::max(ucTopGear, D.ucGear);
        }
        const double dKmh = lTop * 3.6 / 65536.0;
        const tdstEngineParameters& E = p->p_stCarBehaviour->p_stSetup->stMechanics.a_stEngine[0];
        EXPECT_GE(dKmh, 150.0) << c;
        EXPECT_LE(dKmh, 250.0) << c;
        EXPECT_EQ(ucTopGear, E.lGearCount) << c;
        EXPECT_LT(std::abs(D.stPosition.y), k_lOne) << c << ": straight on";
    }
}

TEST_F(StagedDriveTest, TheDefaultCarDrivenIntoTheTracksWallStopsAtIt)
{
    LoadTrack();
    // A collidable wall face of a road sector, standing up.
    const tdstSector* p_stSector = nullptr;
    const tdstQuadrilatere* p_stWall = nullptr;
    fn_bFindStandingWall(p_stSector, p_stWall);
    ASSERT_NE(p_stWall, nullptr);
    const tdstVertex3D* a_stV = p_stSector->p_stObject->p_stVertices;
    tdstVector3D C = {0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int a = 0; a < 3; ++a) C[a] += a_stV[p_stWall->a_uwVertex[i]][a] / 4;
    const tdstVector3D N = p_stWall->stNormal;

    // The bound default car with a body model, 8.0 out from the wall's
    // middle, nose towards it, dropped on the road.
    tdstJoueur* p = BindDefaultCar();
    const tdstCarDynamics stBound = p->p_stCar->stDynamics;
    CarModelRig stRig;
    fn_stPlaceRigCar(stRig, 0, {0, 0, 0}, {0, 0, 0}, p->p_stCarBehaviour);
    tdstCarDynamics& D = p->p_stCar->stDynamics;
    D = stBound;
    D.stAxisX = {-N.x, -N.y, 0};
    fn_lNormalizeVectorSafe(D.stAxisX);
    D.stAxisY = {-D.stAxisX.y, D.stAxisX.x, 0};
    D.stAxisZ = {0, 0, k_lOne};
    D.stPosition = {C.x + fn_lFixMul(N.x, 8 * k_lOne), C.y + fn_lFixMul(N.y, 8 * k_lOne), k_lOne};
    fn_vComputeBodyAngles(&D);
    fn_vComputeWheelPositions(&D);
    p->p_stCar->bSearchAllSectors = 1;
    fn_vUpdateCarWorldTransform(p->p_stCar);
    m_stKeys.Hold(0);
    for (int s = 0; s < 60; ++s) Step(p);

    const tdstCarBodyBox stBody = fn_stCarBodyBox(&stRig.stModel);
    auto fn_lFrontDepth = [&] {
        int32_t lDeepest = INT32_MIN;
        for (int32_t lSide : {-1, 1}) {
            tdstVector3D stPoint;
            fn_vTransformPoint(p->p_stCar->a_lWorldMatrix, p->p_stCar->stWorldPosition,
                               {stBody.lHalfX - k_lOne * 4 / 10, lSide * (stBody.lHalfY - k_lOne * 4 / 10),
                                stBody.stCentre.z},
                               stPoint);
            lDeepest = std::max(lDeepest, -fn_lDotProduct({stPoint.x - C.x, stPoint.y - C.y, 0}, N));
        }
        return lDeepest;
    };
    // Full throttle into the wall for 5 s: no step leaves the nose more than
    // 0.4 inside it, and the car ends in front of it.
    m_stKeys.Hold(k_ulCarAccelerate);
    int32_t lDeepest = INT32_MIN, lTop = 0;
    for (int s = 0; s < 60 * 5; ++s) {
        Step(p);
        lDeepest = std::max(lDeepest, fn_lFrontDepth());
        lTop = std::max(lTop, D.lSpeed);
    }
    EXPECT_GT(lTop, 2 * k_lOne) << "it drove at the wall";
    EXPECT_GT(lDeepest, -k_lOne) << "it reached the wall";
    EXPECT_LE(lDeepest, k_lOne * 4 / 10);
    EXPECT_GT(fn_lDotProduct({D.stPosition.x - C.x, D.stPosition.y - C.y, 0}, N), k_lOne);
    // Released, it rests there.
    m_stKeys.Hold(k_ulCarBrake);
    for (int s = 0; s < 60 * 3; ++s) Step(p);
    EXPECT_LT(std::abs(D.lSpeed), k_lOne / 2);
    EXPECT_GT(fn_lDotProduct({D.stPosition.x - C.x, D.stPosition.y - C.y, 0}, N), k_lOne);
}

TEST_F(StagedDriveTest, EightScriptedCarsRunTwiceFromAResetGiveTheSameBytes)
{
    LoadTrack();
    const size_t lModels = fn_a_stDefaultCarParams().size();
    const uint32_t a_ulScript[] = {k_ulCarAccelerate, k_ulCarAccelerate | k_ulCarLeft, k_ulCarAccelerate | k_ulCarRight,
                                   k_ulCarBrake, k_ulCarAccelerate | k_ulCarNitro, 0};
    // The reset: the library's records allocated afresh in place (the same
    // addresses, so the pointers they hold compare too), the car records cleared.
    auto fn_vRun = [&](std::vector<uint8_t>* p_a_ucOut) {
        CAR_fn_vAllocateBehaviours(k_lMaxCars);
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        Table_Joueurs.ucTotal = 8;
        for (int32_t i = 0; i < 8; ++i) {
            tdstRacer& stRacer = Table_Joueurs.a_stRacer[i];
            stRacer.ucKind = k_ucRacerHuman;
            tdstJoueur* p = &g_a_stJoueurs[i];
            p->p_stCar = &g_a_stCars.a_stCar[i];
            p->p_stCar->lCarIndex = i;
            p->ulFlags = p->ulInitialFlags = i == 0 ? k_ulParticipantHuman : k_ulParticipantAI;
            CAR_fn_vSetParameterSource(0);
            CAR_fn_vLoadBehaviourParameters(fn_a_stDefaultCarParams()[size_t(i) % lModels].szCar.c_str(), i, &stRacer);
            CAR_fn_vInitCarBehaviour(p);
            p->eControlMode = CONTROL_MODE_LOCAL;
            p->p_tdstGCDPlayer = &m_stKeys.stPlayer;
            tdstCarDynamics& D = p->p_stCar->stDynamics;
            // Two columns along the start straight, 20 m apart.
            PlaceOnStraight(D, 10 + 20 * (i / 2), i % 2 ? 3 : -3);
            fn_vComputeBodyAngles(&D);
            fn_vComputeWheelPositions(&D);
            p->p_stCar->bSearchAllSectors = 1;
        }
        for (int s = 0; s < 60 * 10; ++s) {
            m_stKeys.Hold(a_ulScript[(s / 40) % 6]);
            for (int32_t i = 0; i < 8; ++i) Step(&g_a_stJoueurs[i]);
        }
        p_a_ucOut->clear();
        for (int32_t i = 0; i < 8; ++i) {
            const tdstJoueur* p = &g_a_stJoueurs[i];
            const auto fn_vAppend = [&](const void* p_v, size_t ulSize) {
                const uint8_t* p_uc = static_cast<const uint8_t*>(p_v);
                p_a_ucOut->insert(p_a_ucOut->end(), p_uc, p_uc + ulSize);
            };
            fn_vAppend(&p->p_stCar->stDynamics, sizeof p->p_stCar->stDynamics);
            fn_vAppend(p->p_stCarBehaviour, sizeof *p->p_stCarBehaviour);
            fn_vAppend(p->p_stCarBehaviour->p_stLink->p_stDriveState, sizeof(tdstCarDriveState));
        }
        return g_a_stJoueurs[0].p_stCar->stDynamics.stPosition;
    };
    std::vector<uint8_t> a_ucFirst, a_ucSecond;
    const tdstVector3D stEnd = fn_vRun(&a_ucFirst);
    fn_vRun(&a_ucSecond);
    ASSERT_EQ(a_ucFirst.size(), a_ucSecond.size());
    EXPECT_TRUE(a_ucFirst == a_ucSecond);
    tdstCarDynamics stFirstPlace{};
    PlaceOnStraight(stFirstPlace, 10, -3);
    EXPECT_GT(std::hypot(double(stEnd.x - stFirstPlace.stPosition.x), double(stEnd.y - stFirstPlace.stPosition.y)),
              10.0 * k_lOne)
        << "they drove";
}
