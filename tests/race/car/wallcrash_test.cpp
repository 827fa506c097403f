// The default car (its damage table and resistances) driven again and again
// into the default oval's wall, nose and tail first in turn, with the full
// dynamics and collisions, its damage stepped every frame as the car
// display does: it loses condition, its body takes the next level's look,
// it is reported wrecked, and driven on it loses a wheel that moves as a
// movable object of its own.
#include "dynamics_fixture.h"

#include "car_writer.h"
#include "carcatalogue.h"
#include "carmodel_rig.h"
#include "damagemodel.h"
#include "drivers.h"
#include "flyingparts.h"
#include "movable.h"
#include "movstep.h"
#include "damagezone.h"
#include "laps.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "track_generator.h"

#include <cstring>
#include <vector>

using namespace dynfix;

namespace {

struct WallCrash : CarWorld {
    tdstPhysicsTrack stTrack;
    int32_t lLeftWallY = 0;   // the foot of the start straight's left wall
    CarModelRig stRig;
    tdstCarCatalogueEntry stEntry{};
    tdstPilot stPilot{};
    std::vector<tdstObject3D> a_stPlaces = std::vector<tdstObject3D>(size_t(1 + k_lSpareCollidables));
    std::vector<tdstMovableContact> a_stContacts = std::vector<tdstMovableContact>(size_t(11 * k_lSpareContacts));

    void SetUp() override
    {
        CarWorld::SetUp();
        fn_vResetRacerTable();
        fn_vInitCarObjects();
        g_ucDamageSetting = 1;
        g_lRaceClock = 0;
        g_a_stCameras[0].lFollowedCar = -1;
        const tdstGeneratedTrack stOval = fn_stGenerateTrack(fn_stOvalTrack());
        lLeftWallY = stOval.a_a_lStartLine[1][1];
        stTrack.Build(stOval);
        const tdstDefaultCar stDefault = fn_a_stDefaultCars().at(0);
        stRig.a_ucData = fn_stDefaultCarModel(stDefault).a_ucData;
        stRig.stModel.p_ucData = stRig.a_ucData.data();
        const tdstCarInfoSpec stInfo = fn_stDefaultCarInfo(stDefault);
        std::memcpy(stEntry.a_ucDescription, stInfo.a_ucDescription.data(), sizeof stEntry.a_ucDescription);
        stPilot.p_stCar = &stEntry;
        Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
        Table_Joueurs.ucTotal = 1;
        for (size_t i = 0; i < a_stPlaces.size(); ++i) a_stPlaces[i].p_stContacts = &a_stContacts[i * k_lSpareContacts];
        g_p_stMovableObjects = Objets_Collisionnables = a_stPlaces.data();
        g_lNbCollidables = g_lNbMovableObjects = 0;
        Place();
        fn_vResetAllCarsDamage();
    }
    void TearDown() override
    {
        fn_vClearShards();
        fn_vClearFlyingPartBuffers();
        fn_vInitCarObjects();
        fn_vResetRacerTable();
        g_p_stMovableObjects = Objets_Collisionnables = nullptr;
        g_lNbCollidables = g_lNbMovableObjects = 0;
        g_ucDamageSetting = 0;
        CarWorld::TearDown();
    }
    // On the start straight (it runs along x), 15 from the foot of its left
    // wall, settled, facing the wall (or, to back into it, away from it).
    void Place(bool bBackwards = false)
    {
        MakeCar(0, {F(20), lLeftWallY - F(15), -F(0.5)}, bBackwards ? -FIX_HALF_PI : FIX_HALF_PI);
        Car().p_st3DCar = &stRig.stModel;
        Car().p_stDamage = &g_a_stCarDamage[0];
        Player().ulFlags = k_ulParticipantHuman;
        stInputs = {};
        Run(0.5);
        if (bBackwards) Dyn().ucGear = 8;
    }
    // Full throttle at the wall for four seconds, damage stepped every frame.
    void Charge()
    {
        for (int s = 0; s < 240; ++s) {
            SetDrive(0, 2500);
            Step();
            g_lRaceClock += 1092;
            fn_vCarDamageStep(&Player(), 0);
        }
    }
};

TEST_F(WallCrash, TheCarDrivenIntoTheWallBreaksLosesAWheelAndIsWrecked)
{
    ASSERT_EQ(fn_lGetCarDamagePercent(&Player()), 100);
    int16_t a_wIntactLook[8];
    for (int32_t k = 0; k < 8; ++k) a_wIntactLook[k] = g_a_stCarDamage[0].a_stPart[k].a_wObject[k_iDamageBody];
    int32_t lRuns = 0, lFirstCondition = -1;
    bool bLookChanged = false;
    for (; lRuns < 40 && !fn_bIsCarWrecked(&Player()); ++lRuns) {
        Place(lRuns % 2 == 1);
        Charge();
        if (lFirstCondition < 0) lFirstCondition = fn_lGetCarDamagePercent(&Player());
        for (int32_t k = 0; k < 8; ++k)
            bLookChanged = bLookChanged || (g_a_stCarDamage[0].a_stPart[k].wLevel > 0 &&
                                            g_a_stCarDamage[0].a_stPart[k].a_wObject[k_iDamageBody] != a_wIntactLook[k]);
    }
    EXPECT_LT(lFirstCondition, 100) << "the first crash costs condition";
    EXPECT_TRUE(bLookChanged) << "a damaged part shows its next level's look";
    EXPECT_TRUE(fn_bIsCarWrecked(&Player())) << lRuns << " crashes";
    // Driven on, the worn car throws a wheel, which leaves the car and falls.
    int32_t lWheel = -1;
    for (int32_t r = 0; r < 40 && lWheel < 0; ++r) {
        Place(r % 2 == 1);
        Charge();
        for (int32_t i = 0; i < g_lNbFlyingParts && lWheel < 0; ++i)
            if (g_a_stFlyingParts[i].lWheel) lWheel = i;
    }
    ASSERT_GE(lWheel, 0) << "no wheel came off";
    int32_t lLost = -1;
    for (int32_t w = 0; w < 4; ++w)
        if (g_a_stCarDamage[0].a_stPart[k_lFirstWheelDamagePart + w].a_wObject[k_iDamageBody] == -1) lLost = w;
    EXPECT_GE(lLost, 0) << "the lost wheel is no longer drawn on the car";
    tdstObject3D& stPiece = g_p_stMovableObjects[g_lNbMovableObjects - g_lNbFlyingParts + lWheel];
    const tdstVector3D stFrom = stPiece.stPosition;
    for (int s = 0; s < 60; ++s) fn_vStepMovableObject(&stPiece, k_lStep);
    EXPECT_NE(stPiece.stPosition, stFrom) << "the wheel moves as an object of its own";
}

} // namespace
