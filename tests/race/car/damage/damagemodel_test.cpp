// Car damage: hits to resistance and levels, carry-over, the last level,
// wheels flying off, the wreck rules, packed levels; detached pieces as
// movable objects, the shard burst and the restart of the movable objects.
#include "netevent.h"
#include "netgame.h"
#include "damagemodel.h"
#include "flyingparts.h"

#include "carcatalogue.h"
#include "carmodel_rig.h"
#include "drivers.h"
#include "racemenu.h"
#include "movable.h"
#include "options.h"
#include "sectordraw.h"
#include "laps.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "netevent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr int32_t k_lLevels = 3;

// Resistance of every part: level L holds (L + 1) x 10.0, in every variant.
float fn_fResistance(int32_t lLevel) { return float(10 * (lLevel + 1)); }

struct DamageFixture : ::testing::Test {
    CarModelRig stRig;
    tdstCarCatalogueEntry stEntry{};
    tdstPilot stPilot{};
    std::vector<tdstObject3D> a_stPlaces = std::vector<tdstObject3D>(size_t(1 + k_lSpareCollidables));
    std::vector<tdstMovableContact> a_stContacts = std::vector<tdstMovableContact>(size_t(11 * k_lSpareContacts));

    static void Put16(std::vector<uint8_t>& a, int32_t lOffset, int16_t v) { std::memcpy(&a[size_t(lOffset)], &v, 2); }

    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vInitCarObjects();
        g_stGameMode = {};
        g_ucDamageSetting = 1;
        g_lRaceClock = 0;
        g_a_stCameras[0].lFollowedCar = -1;
        // Level looks: body part k shows object k at every level but its
        // last, which shows 10 + k; wheels show their own object until lost.
        // Body part 2's level 2 throws off piece 2.
        Put16(stRig.a_ucData, k_lCarDamageBodyCount, 8);
        for (int32_t e = 0; e < k_lDamageParts; ++e) {
            const bool bWheel = e >= k_lFirstWheelDamagePart;
            const int32_t lEntry = bWheel ? k_lCarDamageWheelEntries + (e - 14) * k_lCarPartSlotSize
                                          : k_lCarDamageBodyEntries + e * k_lCarPartSlotSize;
            CarModelRig::Put32(stRig.a_ucData, lEntry + 8, 6);
            for (int32_t v = 0; v < 6; ++v)
                for (int32_t L = 0; L < 4; ++L) {
                    const int32_t r = lEntry + 16 + 52 * v + 12 * L;
                    const int16_t wObject = bWheel ? int16_t(3 + e - 14) : int16_t(L == k_lLevels - 1 ? 10 + e : e);
                    Put16(stRig.a_ucData, r, wObject);
                    Put16(stRig.a_ucData, r + 4, int16_t(-1));
                    Put16(stRig.a_ucData, r + 8, int16_t(e == 2 && L == 2 ? 2 : -1));
                }
        }
        for (int32_t k = 0; k < k_lDamageParts; ++k)
            for (int32_t L = 0; L < 4; ++L)
                for (int32_t v = 0; v < 6; ++v) {
                    const float f = fn_fResistance(L);
                    std::memcpy(stEntry.a_ucDescription + 4 * ((k * 4 + L) * 6 + v), &f, 4);
                }
        fn_stPlaceRigCar(stRig, 0, {Fx(5), 0, 0}, {Fx(4), 0, 0}, nullptr);
        Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
        stPilot.p_stCar = &stEntry;
        // One placed object, then the spare places for flying pieces.
        for (size_t i = 0; i < a_stPlaces.size(); ++i) a_stPlaces[i].p_stContacts = &a_stContacts[i * k_lSpareContacts];
        g_p_stMovableObjects = Objets_Collisionnables = a_stPlaces.data();
        g_lNbCollidables = g_lNbMovableObjects = 1;
        fn_vResetAllCarsDamage();
    }
    void TearDown() override
    {
        fn_vClearShards();
        fn_vClearFlyingPartBuffers();
        fn_vInitCarObjects();
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        g_a_stCameras[0].lFollowedCar = -1;
        g_stGameMode = {};
    }

    tdstJoueur* Player() { return &g_a_stJoueurs[0]; }
    tdstDamagePart& Part(int32_t k) { return g_a_stCarDamage[0].a_stPart[k]; }
    tdstRacer& Racer() { return Table_Joueurs.a_stRacer[0]; }
    void Hit(int32_t k, double dHit)
    {
        Part(k).lHit = Fx(dHit);
        fn_vCarDamageStep(Player(), 0);
    }
    // The condition set to a percentage of the capacity.
    void SetCondition(int32_t lPercent) { Racer().lDamageRemaining = int32_t(int64_t(Racer().lDamageCapacity) * lPercent / 100); }
};

TEST_F(DamageFixture, ResetGivesEveryPartItsFirstLevelAndTheRacerItsCapacity)
{
    for (int32_t k : {0, 1, 2, 14, 17}) {
        EXPECT_EQ(Part(k).wLevel, 0) << k;
        EXPECT_EQ(Part(k).lResistance, Fx(10)) << k;
    }
    EXPECT_EQ(Part(0).a_wObject[k_iDamageBody], 0);
    EXPECT_EQ(Part(15).a_wObject[k_iDamageBody], 4);
    // 12 parts x (10 + 20 + 30).
    EXPECT_EQ(Racer().lDamageCapacity, Fx(12 * 60));
    EXPECT_EQ(Racer().lDamageRemaining, Fx(12 * 60));
    EXPECT_EQ(fn_lGetCarDamagePercent(Player()), 100);
    EXPECT_EQ(fn_lCarConditionPercent(0), 100);
}

TEST_F(DamageFixture, SmallHitsAreScratchesAndAQuarterOfALargerHitIsLost)
{
    // Part 3 receives nothing from the spreading.
    Hit(3, 1.99);
    EXPECT_EQ(Part(3).lResistance, Fx(10));
    EXPECT_EQ(Part(3).lHit, 0);
    Hit(3, 2.0);
    EXPECT_EQ(Part(3).lResistance, Fx(9.5));
    EXPECT_EQ(Racer().lDamageRemaining, Fx(12 * 60) - Fx(0.5));
    // Damage off: the hit is dropped.
    g_ucDamageSetting = 0;
    Hit(3, 40.0);
    EXPECT_EQ(Part(3).lResistance, Fx(9.5));
}

TEST_F(DamageFixture, ExcessDamageCarriesIntoTheNextLevelAndTheLookChanges)
{
    Hit(3, 48.0);   // 12.0 of damage: 10.0 uses level 0 up, 2.0 comes off level 1's 20.0
    EXPECT_EQ(Part(3).wLevel, 1);
    EXPECT_EQ(Part(3).lResistance, Fx(18));
    EXPECT_EQ(Racer().lDamageRemaining, Fx(12 * 60 - 12));
    Hit(3, 80.0);   // 20.0: level 2, the last, shows its damaged object
    EXPECT_EQ(Part(3).wLevel, 2);
    EXPECT_EQ(Part(3).lResistance, Fx(28));
    EXPECT_EQ(Part(3).a_wObject[k_iDamageBody], 13);
    EXPECT_EQ(Part(3).lSendFlag, 0);   // not a network race
}

TEST_F(DamageFixture, TheLastLevelAbsorbsUntilItsResistanceIsGoneThenIgnoresHits)
{
    Part(3).wLevel = 2;
    Part(3).lResistance = Fx(1);
    fn_vComputeCarDamageTotals(0, &g_a_stCarDamage[0]);
    const int32_t lBefore = Racer().lDamageRemaining;
    Hit(3, 20.0);   // 5.0 against 1.0 left: only 1.0 counted
    EXPECT_EQ(Part(3).wLevel, 2);
    EXPECT_EQ(Part(3).lResistance, 0);
    EXPECT_EQ(Racer().lDamageRemaining, lBefore - Fx(1));
    Hit(3, 20.0);
    EXPECT_EQ(Racer().lDamageRemaining, lBefore - Fx(1));
}

TEST_F(DamageFixture, HitsSpreadToNeighbouringBodyParts)
{
    Part(0).lHit = Fx(8);
    Part(4).lHit = Fx(16);
    Part(5).lHit = Fx(32);
    fn_vSpreadBodyHits(&g_a_stCarDamage[0]);
    EXPECT_EQ(Part(6).lHit, Fx(4));
    EXPECT_EQ(Part(1).lHit, Fx(16));
    EXPECT_EQ(Part(3).lHit, Fx(8));
    EXPECT_EQ(Part(7).lHit, Fx(8 + 16));
    // With a ghost as racer 1 nothing spreads.
    for (tdstDamagePart& P : g_a_stCarDamage[0].a_stPart) P.lHit = 0;
    Table_Joueurs.a_stRacer[1].ucKind = RACER_GHOST;
    Hit(0, 8.0);
    EXPECT_EQ(Part(6).lResistance, Fx(10));
}

TEST_F(DamageFixture, AWheelFliesOffOnlyBelowThirtyFivePercent)
{
    tdstDamagePart& W = Part(15);
    W.wLevel = k_lLevels - 1;
    W.lResistance = Fx(1);
    SetCondition(35);
    Hit(15, 40.0);
    EXPECT_EQ(W.wLevel, k_lLevels - 1);
    EXPECT_EQ(W.lResistance, 0);
    EXPECT_EQ(g_lNbFlyingParts, 0);
    SetCondition(34);
    const tdstVector3D stWheelAt = g_a_stCars.a_stCar[0].stDynamics.a_stWheel[1].stAnchorLocal;
    Hit(15, 40.0);
    EXPECT_EQ(W.wLevel, k_lLevels);
    EXPECT_EQ(W.a_wObject[k_iDamageBody], -1);   // no longer drawn on the car
    ASSERT_EQ(g_lNbFlyingParts, 1);
    ASSERT_EQ(g_lNbMovableObjects, 2);
    const tdstObject3D& O = g_p_stMovableObjects[1];
    // Beside the car: its wheel 1 place, half a unit inward, half a unit up.
    EXPECT_EQ(O.stPosition.x, Fx(5) + stWheelAt.x);
    EXPECT_EQ(O.stPosition.y, stWheelAt.y - Fx(0.5));
    EXPECT_EQ(O.stPosition.z, stWheelAt.z + Fx(0.5));
    EXPECT_EQ(O.lNbContacts, k_lFlyingPartContacts);
    EXPECT_EQ(O.a_lMovable[2], 14000);
    EXPECT_TRUE(g_a_bMovableActive[1]);
    EXPECT_EQ(g_a_stFlyingParts[0].wParticipant, 0);
    EXPECT_EQ(g_a_stFlyingParts[0].wModelPart, 4);
    EXPECT_EQ(g_a_stFlyingParts[0].lWheel, 1);
    // A lost wheel takes no more damage.
    Hit(15, 40.0);
    EXPECT_EQ(g_lNbFlyingParts, 1);
}

TEST_F(DamageFixture, WreckRules)
{
    struct Case {
        int32_t a_lWheelLevels[4];
        int32_t lCondition;
        bool bWreck;
    } a_stCases[] = {
        {{2, 2, 0, 0}, 90, true}, {{2, 0, 0, 0}, 90, false}, {{0, 0, 0, 0}, 0, true},
        {{0, 0, 0, 0}, 2, false}, {{3, 0, 2, 1}, 50, true},
    };
    for (const Case& c : a_stCases) {
        for (int w = 0; w < 4; ++w) Part(14 + w).wLevel = int16_t(c.a_lWheelLevels[w]);
        SetCondition(c.lCondition);
        EXPECT_EQ(fn_bIsCarWrecked(Player()), c.bWreck) << c.lCondition << " " << c.a_lWheelLevels[0];
    }
}

TEST_F(DamageFixture, PackedLevelsRoundTripWithALostWheelStoredAsThree)
{
    const uint8_t a_ucIn[12] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 0, 2, 1};
    const uint32_t ul = fn_ulPackDamageLevels(a_ucIn);
    EXPECT_LT(ul, 1u << 24);
    uint8_t a_ucOut[12];
    fn_vUnpackDamageLevels(ul, a_ucOut);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a_ucOut[i], i == 8 ? 3 : a_ucIn[i]) << i;
    // The block's levels through the same packing.
    fn_vSetCarDamageLevels(&g_a_stCarDamage[0], ul);
    EXPECT_EQ(Part(14).wLevel, 3);
    EXPECT_EQ(Part(7).wLevel, 3);
    EXPECT_EQ(fn_ulGetCarDamageLevels(&g_a_stCarDamage[0]), ul);
    // The body-only and wheel-only packings.
    uint8_t a_ucBody[8], a_ucWheels[4];
    fn_vUnpackBodyDamageLevels(fn_uwPackBodyDamageLevels(a_ucIn), a_ucBody);
    EXPECT_EQ(0, std::memcmp(a_ucBody, a_ucIn, 8));
    const uint32_t ulW = fn_ulPackWheelDamageLevels(a_ucIn + 8);
    EXPECT_EQ(ulW & 0xFFFFu, 0u);
    fn_vUnpackWheelDamageLevels(ulW, a_ucWheels);
    EXPECT_EQ(a_ucWheels[0], 3);
    EXPECT_EQ(a_ucWheels[2], 2);
    // Seven levels in 16 bits.
    uint8_t a_ucSeven[7];
    fn_vUnpackSevenDamageLevels(fn_uwPackSevenDamageLevels(&g_a_stCarDamage[0]), a_ucSeven);
    EXPECT_EQ(a_ucSeven[0], 1);   // part 1
    EXPECT_EQ(a_ucSeven[3], 2);   // wheel 2
    EXPECT_EQ(a_ucSeven[6], 0);   // wheel 1
}

TEST_F(DamageFixture, MenuViewStatusZonesAndStepsOfOneLevel)
{
    Part(2).wLevel = 1;
    Part(2).lResistance = Fx(7.5);
    Part(16).wVariant = 3;
    uint8_t a_uc[k_lDamageViewBytes];
    fn_vGetCarDamageLevels(Player(), a_uc);
    EXPECT_EQ(a_uc[2], 1);
    EXPECT_EQ(a_uc[12 + 10], 3);
    int16_t w;
    std::memcpy(&w, a_uc + 24 + 2 * 2, 2);
    EXPECT_EQ(w, 7);
    uint8_t a_ucStatus[8];
    Part(14).wLevel = 3;   // lost
    Part(15).wLevel = 1;
    fn_vGetDamageStatus(&g_a_stCarDamage[0], 0, a_ucStatus);
    EXPECT_EQ(a_ucStatus[2], 2);
    EXPECT_EQ(a_ucStatus[3], 1);
    EXPECT_EQ(a_ucStatus[4], 0);
    const tdstDamageEntry e = fn_stDamageEntry(0, 2);
    fn_vLowerDamagePartLevel(e, &Part(2));
    fn_vLowerDamagePartLevel(e, &Part(2));
    EXPECT_EQ(Part(2).wLevel, 0);
    for (int i = 0; i < 8; ++i) fn_vRaiseDamagePartVariant(e, &Part(2));
    EXPECT_EQ(Part(2).wVariant, 5);
    EXPECT_EQ(fn_lDamagePartOfZoneBit(0x80), 6);
    EXPECT_EQ(fn_lDamagePartOfZoneBit(0x20000), 17);
    EXPECT_EQ(fn_lDamagePartOfZoneBit(0x40), -1);
}

TEST_F(DamageFixture, BadLevelsAndIndicesFromOutsideAreIgnored)
{
    // Level counts beyond 1..4 are clamped; a variant outside 0..5 raises nothing.
    std::vector<uint8_t> a(324, 0);
    CarModelRig::Put32(a, 12, 99);
    CarModelRig::Put32(a, 12 + 52, -7);
    const tdstDamageEntry e{a.data()};
    EXPECT_EQ(e.fn_lLevelCount(0), 4);
    EXPECT_EQ(e.fn_lLevelCount(1), 1);
    tdstDamagePart P{};
    P.wVariant = 9;
    EXPECT_EQ(fn_lRaiseDamagePartLevel(e, &P), -1);
    EXPECT_EQ(P.wLevel, 0);
    P.wVariant = 0;
    P.wLevel = -3;
    EXPECT_EQ(fn_lRaiseDamagePartLevel(e, &P), -1);
    // Pieces the model lacks and wheels outside 0-3.
    fn_vDetachCarPart(Player(), 99, 0, false);
    fn_vDetachCarPart(Player(), -1, 0, false);
    fn_vDetachCarPart(Player(), 7, 0, true);
    fn_vDetachCarPart(nullptr, 0, 0, false);
    EXPECT_EQ(g_lNbFlyingParts, 0);
    EXPECT_EQ(g_lNbMovableObjects, 1);
    // A resistance that is not a number counts as none.
    const uint32_t ulNaN = 0x7FC00000u;
    std::memcpy(stEntry.a_ucDescription, &ulNaN, 4);
    EXPECT_EQ(fn_lCatalogueResistance(&stEntry, 0, 0, 0), 0);
    EXPECT_EQ(fn_lCatalogueResistance(&stEntry, 18, 0, 0), 0);
}

TEST_F(DamageFixture, TooLargeAPartStaysOnTheCar)
{
    std::vector<tdstVertex3D> a_stV(501);
    tdstObject3D* p_stPart = stRig.a_p_stParts[1];
    p_stPart->p_stVertices = a_stV.data();
    p_stPart->wNbVertices = 501;
    fn_vDetachCarPart(Player(), 1, 0, false);
    EXPECT_EQ(g_lNbFlyingParts, 0);
    p_stPart->wNbVertices = 500;
    fn_vDetachCarPart(Player(), 1, 0, false);
    EXPECT_EQ(g_lNbFlyingParts, 1);
}

TEST_F(DamageFixture, TheEleventhPieceRecyclesTheOldest)
{
    for (int32_t i = 0; i < 11; ++i) {
        g_a_stCars.a_stCar[0].stWorldPosition.x = Fx(100 * i);
        g_lRaceClock = i << 16;
        fn_vDetachCarPart(Player(), i % 3, 0, false);
    }
    EXPECT_EQ(g_lNbFlyingParts, 10);
    EXPECT_EQ(g_lNbMovableObjects, 11);
    // The first detached (x 0) is gone; the second is now the oldest (each
    // piece lies within 2 of its car, at its place on it).
    const int32_t lFirst = g_lNbMovableObjects - g_lNbFlyingParts;
    EXPECT_EQ((g_p_stMovableObjects[lFirst].stPosition.x + Fx(50)) / Fx(100), 1);
    EXPECT_EQ((g_p_stMovableObjects[g_lNbMovableObjects - 1].stPosition.x + Fx(50)) / Fx(100), 10);
    // A body piece leaves upward with half the car's speed.
    EXPECT_EQ(g_p_stMovableObjects[lFirst].stVelocity.x, Fx(2));
    EXPECT_EQ(g_p_stMovableObjects[lFirst].stVelocity.z, Fx(5));
    // The world's view sees all ten.
    tdstFlyingPartsView stView;
    ASSERT_TRUE(fn_bGetFlyingPartsView(&stView));
    EXPECT_EQ(stView.lCount, 10);
    EXPECT_EQ(stView.a_stParts, g_p_stMovableObjects + 1);
    EXPECT_TRUE(stView.bDamageOn);
}

// The car display leaves each part object's position where it last drew
// it in the world: a piece that comes off starts beside the car all the
// same, at its place in the model, half a unit up.
TEST_F(DamageFixture, APieceComesOffWhereItSatOnTheCar)
{
    tdstCar& stCar = g_a_stCars.a_stCar[0];
    stCar.stWorldPosition = {Fx(40), Fx(-25), Fx(3)};
    // The rear piece: its box centre 1.8 back and 0.3 up in the model.
    stRig.a_p_stParts[1]->stPosition = {Fx(900), Fx(900), Fx(50)};
    fn_vDetachCarPart(Player(), 1, 0, false);
    ASSERT_EQ(g_lNbFlyingParts, 1);
    const tdstVector3D& stAt = g_p_stMovableObjects[g_lNbMovableObjects - 1].stPosition;
    EXPECT_EQ(stAt, (tdstVector3D{Fx(40) - Fx(1.8), Fx(-25), Fx(3) + Fx(0.3) + Fx(0.5)}));
}

TEST_F(DamageFixture, ABodyPieceLostAtALevelFliesOff)
{
    Part(2).wLevel = 1;
    Part(2).lResistance = Fx(1);
    Hit(2, 40.0);
    EXPECT_EQ(Part(2).wLevel, 2);
    ASSERT_EQ(g_lNbFlyingParts, 1);
    EXPECT_EQ(g_a_stFlyingParts[0].wModelPart, 2);
    EXPECT_EQ(g_a_stFlyingParts[0].lWheel, 0);
    EXPECT_EQ(g_p_stMovableObjects[1].lKind, k_lObjectCarPart);
}

TEST_F(DamageFixture, OneShardBurstAtATimeAndOnlyForTheFollowedCar)
{
    fn_vInitShards();
    ASSERT_NE(g_p_stShardObject, nullptr);
    EXPECT_EQ(g_p_stShardObject->wNbTriangles, k_lShards);
    fn_vDetachCarPart(Player(), 0, 0, false);
    EXPECT_FALSE(g_ucShardBurstActive);
    g_a_stCameras[0].lFollowedCar = 0;
    fn_vDetachCarPart(Player(), 0, 0, true);   // a wheel throws no shards
    EXPECT_FALSE(g_ucShardBurstActive);
    fn_vDetachCarPart(Player(), 1, 0, false);
    EXPECT_TRUE(g_ucShardBurstActive);
    const tdstVertex3D stCorner = g_p_stShardObject->p_stVertices[0];
    fn_vDetachCarPart(Player(), 2, 0, false);   // no second burst over the first
    EXPECT_EQ(g_p_stShardObject->p_stVertices[0], stCorner);
    // The shards move with the clock and the burst ends after 3 s.
    g_lRaceClock = Fx(0.5);
    EXPECT_EQ(fn_vAnimateShards(), 1);
    EXPECT_NE(g_p_stShardObject->p_stVertices[0], stCorner);
    g_lRaceClock = Fx(3.1);
    EXPECT_EQ(fn_vAnimateShards(), 1);
    EXPECT_EQ(fn_vAnimateShards(), 0);
    EXPECT_FALSE(g_ucShardBurstActive);
}

// The followed car not drawn for ten minutes, then drawn again: the burst
// takes one step of at most a second past its end, the shards stay near the
// car, and the burst is over.
TEST_F(DamageFixture, AShardBurstSeenAgainLongAfterItsEndStepsOnceAndEnds)
{
    fn_vInitShards();
    g_a_stCameras[0].lFollowedCar = 0;
    g_lRaceClock = Fx(2);
    fn_vDetachCarPart(Player(), 1, 0, false);
    ASSERT_TRUE(g_ucShardBurstActive);
    g_lRaceClock = Fx(2.5);
    EXPECT_EQ(fn_vAnimateShards(), 1);
    g_lRaceClock = Fx(600);
    EXPECT_EQ(fn_vAnimateShards(), 1);
    for (int32_t v = 0; v < 3 * k_lShards; ++v)
        for (int a = 0; a < 3; ++a) EXPECT_LT(std::abs(g_p_stShardObject->p_stVertices[v][a]), Fx(200)) << v;
    EXPECT_EQ(fn_vAnimateShards(), 0);
    EXPECT_FALSE(g_ucShardBurstActive);
}

TEST_F(DamageFixture, ARestartPutsTheObjectsBack)
{
    tdstCollisionSummary stSummary{};
    stSummary.lModelIndex = -1;
    stSummary.stPosition = {Fx(1), Fx(2), Fx(3)};
    stSummary.stOrientation = k_stIdentityMatrix;
    stSummary.lHitPoints = 77;
    g_p_stCollisionSummaries = &stSummary;
    g_p_stMovableObjects[0].stPosition = {Fx(9), 0, 0};
    g_p_stMovableObjects[0].stVelocity = {Fx(3), 0, 0};
    g_p_stMovableObjects[0].lHitPoints = 5;
    fn_vDetachCarPart(Player(), 0, 0, false);
    fn_vDetachCarPart(Player(), 1, 0, true);
    ASSERT_EQ(g_lNbMovableObjects, 3);
    fn_vRestoreMovableObjects();
    EXPECT_EQ(g_lNbMovableObjects, 1);
    EXPECT_EQ(g_lNbFlyingParts, 0);
    EXPECT_EQ(g_p_stMovableObjects[0].stPosition, stSummary.stPosition);
    EXPECT_EQ(g_p_stMovableObjects[0].stVelocity, (tdstVector3D{0, 0, 0}));
    EXPECT_EQ(g_p_stMovableObjects[0].lHitPoints, 77);
    for (int i = 0; i < k_lMovableActiveBytes; ++i) EXPECT_FALSE(g_a_bMovableActive[i]);
    g_p_stCollisionSummaries = nullptr;
}

TEST_F(DamageFixture, TheSameCrashesGiveTheSameDamageAndPieces)
{
    auto fn_vRun = [&](std::vector<uint8_t>& a_ucDamage, std::vector<tdstVector3D>& a_stPieces) {
        SetUp();
        const double a_dHits[] = {30.0, 55.0, 12.0, 90.0, 2.5, 140.0, 60.0, 33.0};
        for (int32_t round = 0; round < 6; ++round) {
            g_lRaceClock = round << 16;
            for (int32_t k = 0; k < 8; ++k) Part(k).lHit = Fx(a_dHits[(k + round) % 8]);
            for (int32_t w = 0; w < 4; ++w) Part(14 + w).lHit = Fx(a_dHits[(w * 3 + round) % 8]);
            fn_vCarDamageStep(Player(), 0);
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(g_a_stCarDamage[0].a_stPart);
        a_ucDamage.assign(p, p + sizeof g_a_stCarDamage[0].a_stPart);
        for (int32_t i = 0; i < g_lNbMovableObjects; ++i) a_stPieces.push_back(g_p_stMovableObjects[i].stPosition);
    };
    std::vector<uint8_t> a1, a2;
    std::vector<tdstVector3D> p1, p2;
    fn_vRun(a1, p1);
    fn_vRun(a2, p2);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(p1, p2);
    EXPECT_GT(p1.size(), 1u);   // the sequence does break pieces off
    EXPECT_LT(fn_lGetCarDamagePercent(Player()), 100);
}

TEST_F(DamageFixture, NetworkRacesSendChangedLevels)
{
    NetGame_ClearSession();   // the network layer started: it hears of the damage
    g_stGameMode.bNetwork = 1;
    g_stMenuRaceChoice.ucDamageMode = 2;   // a race with damage
    NetEvent_ClearQueue();
    Hit(3, 48.0);
    EXPECT_EQ(Part(3).lSendFlag, 0) << "its send flag taken with the news";
    // Network play takes the step's news once the step returns.
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 1) << "the new level queued for the other machines";
    Player()->ulFlags = k_ulParticipantRemote;
    Hit(3, 4.0);
    NetGame_TakeRaceEvents();
    EXPECT_EQ(g_lNetEventCount, 1) << "a remote car's damage is its owner's to send";
    NetEvent_ClearQueue();
    g_stMenuRaceChoice.ucDamageMode = 0;
}

TEST_F(DamageFixture, LevelsFromAnotherMachineCatchUpStepByStepAndNeverGoDown)
{
    uint8_t a_ucLevels[k_lDamageParts];
    uint8_t a_ucMessage[6] = {0};   // car 0, then the packed levels
    auto fn_vReceive = [&] {
        NetEvent_PackDamageLevels(a_ucLevels, a_ucMessage + 1);
        NetEvent_ApplyDamage(a_ucMessage);
    };
    std::fill(std::begin(a_ucLevels), std::end(a_ucLevels), uint8_t(1));
    fn_vReceive();
    for (int32_t k = 0; k < k_lDamageParts; ++k) EXPECT_EQ(Part(k).wLevel, 1) << k;
    EXPECT_EQ(g_lNbFlyingParts, 0);
    // The next message (one lost between): part 2 at its last level throws
    // its piece, wheel 17 two steps on, part 0 lower than the car's.
    a_ucLevels[2] = 2;
    a_ucLevels[17] = 2;
    a_ucLevels[0] = 0;
    fn_vReceive();
    EXPECT_EQ(Part(2).wLevel, 2);
    EXPECT_EQ(g_lNbFlyingParts, 1) << "the last level's piece came off";
    EXPECT_EQ(Part(17).wLevel, 2);
    EXPECT_EQ(Part(0).wLevel, 1) << "levels never go down";
    // The same levels again change nothing.
    fn_vReceive();
    EXPECT_EQ(Part(2).wLevel, 2);
    EXPECT_EQ(g_lNbFlyingParts, 1);
    // Past its last level the wheel leaves the car, once.
    a_ucLevels[17] = 3;
    fn_vReceive();
    EXPECT_EQ(Part(17).wLevel, k_lLevels);
    fn_vReceive();
    EXPECT_EQ(Part(17).wLevel, k_lLevels);
}

} // namespace

// The nitro exhaust.
#include "carbhv.h"
#include "careffects.h"
#include "sound_request_probe.h"

namespace {

struct NitroFixture : ::testing::Test {
    SoundRequestProbe stSound;
    tdstCarBehaviour stB{};
    int32_t a_lSounds[17] = {};
    tdstCar stCar{};
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vClearNitroEffects();
        for (int32_t i = 0; i < 17; ++i) a_lSounds[i] = 100 + i;
        stB.p_stCarSounds = a_lSounds;
        g_a_stJoueurs[0].p_stCarBehaviour = &stB;
        g_a_stJoueurs[0].p_stCar = &stCar;
        stCar.ucDrawn = 1;
        stSound.audible(&g_a_stJoueurs[0]);   // the car's engine voice: its own play
        lPlays = stSound.plays();
    }
    int32_t lPlays = 0;
    void TearDown() override { fn_vClearCarRecords(); }
    void Frames(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) fn_vDisplayNitroEffect(&g_a_stJoueurs[0]);
    }
};

TEST_F(NitroFixture, TheSoundStartsOnceAndTheFlameAndGlowFade)
{
    const tdstCarNitroEffect& E = g_a_stNitroEffects[0];
    stB.ucDisplayFlags = k_ucDisplayNitro;
    ASSERT_TRUE(stSound.ready());
    Frames(1);
    EXPECT_EQ(stSound.plays() - lPlays, 1);
    EXPECT_EQ(stSound.lastId(g_lSndTypeCar), 113);
    EXPECT_EQ(E.ucFlameDisplay, 63);
    Frames(300);   // held for seconds: still the one sound
    EXPECT_EQ(stSound.plays() - lPlays, 1);
    EXPECT_EQ(E.lFlame, 63);
    EXPECT_EQ(E.lGlow, 127);
    stB.ucDisplayFlags = 0;
    Frames(62);
    EXPECT_EQ(E.lFlame, 1);
    EXPECT_EQ(stSound.plays() - lPlays, 2);   // the off event on the counter's last step
    EXPECT_EQ(stSound.lastId(g_lSndTypeCar), 116);
    Frames(1);
    EXPECT_EQ(E.lFlame, 0);
    EXPECT_EQ(E.ucFlameDisplay, 0);
    EXPECT_EQ(E.lGlow, 1);   // 127 - 2 x 63
    Frames(1);
    EXPECT_EQ(E.lGlow, 0);   // gone after 64 frames
    EXPECT_EQ(stSound.plays() - lPlays, 2);
    EXPECT_EQ(stSound.plays(113), 1);
    EXPECT_EQ(stSound.plays(116), 1);
}

} // namespace

// The default data set's car.
#include "car_writer.h"

namespace {

TEST_F(DamageFixture, TheDefaultCarBreaksInAFewHardHitsAndEndsAWreck)
{
    const tdstDefaultCar stDefault = fn_a_stDefaultCars().at(0);
    tdstCarModelSpec stModel = fn_stDefaultCarModel(stDefault);
    const tdstCarInfoSpec stInfo = fn_stDefaultCarInfo(stDefault);
    std::memcpy(stEntry.a_ucDescription, stInfo.a_ucDescription.data(), sizeof stEntry.a_ucDescription);
    stRig.a_ucData = stModel.a_ucData;
    stRig.stModel.p_ucData = stRig.a_ucData.data();
    // The rig's model has seven parts; the default car's lights are part 6.
    fn_vResetAllCarsDamage();
    EXPECT_EQ(Part(0).a_wObject[k_iDamageBody], 0);
    EXPECT_EQ(Part(0).a_wObject[k_iDamageGround], 8);
    EXPECT_EQ(Part(14).a_wObject[k_iDamageBody], 2);
    EXPECT_EQ(Part(15).a_wObject[k_iDamageBody], 4);
    EXPECT_EQ(fn_lGetCarDamagePercent(Player()), 100);
    int32_t lHits = 0;
    while (!fn_bIsCarWrecked(Player()) && lHits < 100) {
        for (int32_t k : {0, 1, 4, 5}) Part(k).lHit = Fx(120);
        for (int32_t w = 0; w < 4; ++w) Part(14 + w).lHit = Fx(120);
        fn_vCarDamageStep(Player(), 0);
        ++lHits;
    }
    EXPECT_LE(lHits, 5);
    EXPECT_EQ(Part(0).wLevel, 2);
    // Driven on, the worn car loses its wheels.
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t w = 0; w < 4; ++w) Part(14 + w).lHit = Fx(120);
        fn_vCarDamageStep(Player(), 0);
    }
    // The lights came off with the body's last level, and wheels flew.
    bool bLights = false, bWheel = false;
    for (int32_t i = 0; i < g_lNbFlyingParts; ++i) {
        bLights = bLights || (g_a_stFlyingParts[i].wModelPart == 6 && !g_a_stFlyingParts[i].lWheel);
        bWheel = bWheel || g_a_stFlyingParts[i].lWheel;
    }
    EXPECT_TRUE(bLights);
    EXPECT_TRUE(bWheel);
}

} // namespace
