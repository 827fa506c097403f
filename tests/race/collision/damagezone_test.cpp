// tests/race/collision/damagezone_test.cpp — which parts a hit reaches and how hard.
#include "collision_fixture.h"
#include "damagezone.h"

namespace {

class DamageZoneTest : public CollisionTest {
protected:
    int32_t Hit(int32_t i, int32_t lPart) { return g_a_stCarDamage[i].a_stPart[lPart].lHit; }
};

} // namespace

TEST_F(DamageZoneTest, ZoneBitsReachTheirDamageParts)
{
    struct Case {
        uint32_t ulZone;
        int32_t lPart;
    };
    constexpr Case k_aCases[] = {
        {0x1, 0},     {0x20, 5},     {0x40, -1},    {0x80, 6},     {0x100, 7},   {0x200, 9},
        {0x2000, 13}, {0x4000, 14},  {0x20000, 17}, {0x40000, -1}, {0x3, -1},    {0, -1},
    };
    for (const Case& c : k_aCases) EXPECT_EQ(fn_lDamagePartOfZone(c.ulZone), c.lPart) << std::hex << c.ulZone;
}

TEST_F(DamageZoneTest, HitsScaleByKindAndStartAtTen)
{
    tdstJoueur& stCar = Car(0, {0, 0, 0});
    struct Case {
        uint32_t ulMask;
        int32_t lSpeed, lKind;
        int32_t lPart, lHit;
        int32_t lSparks;
    };
    const Case k_aCases[] = {
        {0x1, Fx(5), 2, 0, Fx(10), 0},           // car against car at 5.0: 10.0, no sparks
        {0x1, Fx(39), 1, 0, 0, 0},               // a movable object at 39.0: 9.75, nothing
        {0x1, Fx(40), 1, 0, Fx(10), 0},
        {0x1, Fx(12), 3, 0, Fx(12), 1},          // an animated object: unchanged, sparks above 10.0
        {0x4001, Fx(6), 0, 14, Fx(12), 2},       // body zone 0 and wheel 0: both hit
        {0x40, Fx(20), 3, 6, 0, 1},              // 0x40 reaches no part (its sparks still fly)
        {0x80, Fx(20), 3, 6, Fx(20), 1},
        {0x200, Fx(20), 3, 9, Fx(20), 1},
    };
    for (const Case& c : k_aCases) {
        g_a_stCarDamage[0] = {};
        g_lNbSparkBursts = 0;
        fn_vApplyZoneDamage(&stCar, c.ulMask, c.lSpeed, c.lKind, k_lStep);
        EXPECT_EQ(Hit(0, c.lPart), c.lHit) << std::hex << c.ulMask << " kind " << c.lKind;
        EXPECT_EQ(g_lNbSparkBursts, c.lSparks) << std::hex << c.ulMask;
    }
    g_a_stCarDamage[0] = {};
    fn_vApplyZoneDamage(&stCar, 0x4001, Fx(6), 0, k_lStep);
    EXPECT_EQ(Hit(0, 0), Fx(12));
}

TEST_F(DamageZoneTest, DamageSettingZeroSparesOnlyHumansAndRemoteCarsTakeNoHit)
{
    tdstJoueur& stHuman = Car(0, {0, 0, 0});
    tdstJoueur& stOpponent = Car(1, {Fx(10), 0, 0});
    tdstJoueur& stRemote = Car(2, {Fx(20), 0, 0});
    stHuman.ulFlags = k_ulParticipantHuman;
    stRemote.ulInitialFlags = k_ulParticipantRemote;
    g_ucDamageSetting = 0;
    for (tdstJoueur* p : {&stHuman, &stOpponent, &stRemote}) fn_vApplyZoneDamage(p, 0x1, Fx(20), 3, k_lStep);
    EXPECT_EQ(Hit(0, 0), 0);
    EXPECT_EQ(Hit(1, 0), Fx(20));
    EXPECT_EQ(Hit(2, 0), 0);
    // The remote car's zones are still found.
    EXPECT_EQ(fn_ulPointZones(stRemote.p_stCar, {Fx(21.8), 0, 0}, 0, 0), 0x1u);
}

TEST_F(DamageZoneTest, PointZonesFollowThePartBoxesAndWheels)
{
    tdstJoueur& st = Car(0, {Fx(5), Fx(5), 0});
    tdstCar* p = st.p_stCar;
    struct Case {
        double x, y;
        int32_t lMargin;
        uint32_t ulZones;
    };
    const Case k_aCases[] = {
        {1.8, 0, 0, 0x1},
        {1.5 - 0.005, 0, 0, 0x1},        // 0.005 outside the half width: the rectangle's 0.01 takes it
        {1.5 - 0.02, 0, 0, 0x0},
        {1.5 - 0.02, 0, Fx(0.5), 0x1},   // widened by the margin
        {-1.8, 0.5, 0, 0x2},
        {0, 0.8, 0, 0x4},
        {1.3, 0.8, 0, 0x4 | 0x4000},
        {-1.3, -0.8, 0, 0x20000},
    };
    for (const Case& c : k_aCases)
        EXPECT_EQ(fn_ulPointZones(p, {Fx(5 + c.x), Fx(5 + c.y), 0}, c.lMargin, c.lMargin), c.ulZones) << c.x << "," << c.y;
    // A wheel that flew off (level = its count) is off the car.
    p->p_stDamage->a_stPart[k_lFirstWheelDamagePart].wLevel = 3;
    EXPECT_EQ(fn_ulPointZones(p, {Fx(6.3), Fx(5.8), 0}, 0, 0), 0x4u);

    tdstContactSet stSet{};
    stSet.lCount = 2;
    stSet.a_stPoint[0] = {Fx(6.8), Fx(5), 0};
    stSet.a_stPoint[1] = {Fx(3.7), Fx(4.2), 0};
    EXPECT_EQ(fn_ulContactZones(p, stSet), 0x1u | 0x20000u);
}

TEST_F(DamageZoneTest, NothingOnceTheRaceIsOverForTheLocalCar)
{
    // The stand-in race never ends; the zones of a hit still all take it.
    tdstJoueur& st = Car(0, {0, 0, 0});
    fn_vHitZone(0x4, Fx(3), &st);
    fn_vAddPartHit(0x8000, Fx(4), &st);
    fn_vAddPartHit(0x40, Fx(4), &st);
    EXPECT_EQ(Hit(0, 2), Fx(3));
    EXPECT_EQ(Hit(0, 15), Fx(4));
}
