// tests/race/car/prisme_test.cpp — object boxes and the centre of mass of a
// movable object.
#include "car.h"
#include "car3d.h"
#include "fatal.h"
#include "gamememory.h"
#include "menudll_fixture.h"
#include "movable.h"
#include "object3d.h"
#include "prisme.h"

#include "fixed_one.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

// Checks the boxes built around single objects and whole car models, and the shift that puts an
// object's origin at its centre of mass. A box holds the centre and half extents of the vertices'
// range plus a radius, and it is allocated once, then reused by later calls. The fixture therefore
// sets up the memory manager first and gives each test a fresh object over three vertices, which
// the centring test changes in place.
class CarObjectTest : public MenuDllTest {
protected:
    void SetUp() override
    {
        MenuDllTest::SetUp();
        fn_vInitMemoryManager(nullptr);
        fn_vInitCarObjects();
        m_stObject = tdstObject3D{};
        m_stObject.wNbVertices = 3;
        m_stObject.p_stVertices = m_a_stVertices;
    }
    // The ranges are x -1..3, y 0..2 and z -4..4, which gives centre (1, 1, 0) and half extents
    // (2, 1, 4). No single vertex holds all the minima or all the maxima, so each axis has to be
    // searched separately.
    tdstVertex3D m_a_stVertices[3] = {{-k_lOne, 2 * k_lOne, 0}, {3 * k_lOne, 0, -4 * k_lOne}, {k_lOne, k_lOne, 4 * k_lOne}};
    tdstObject3D m_stObject;
};

} // namespace

TEST_F(CarObjectTest, BoxComesFromTheVerticesOnceAndIsKept)
{
    fn_vCreatePrisme(&m_stObject);
    Prisme* p_stBox = m_stObject.p_stPrisme;
    ASSERT_NE(p_stBox, nullptr);
    EXPECT_EQ((std::array<int32_t, 3>{p_stBox->lCentreX, p_stBox->lCentreY, p_stBox->lCentreZ}),
              (std::array<int32_t, 3>{k_lOne, k_lOne, 0}));
    EXPECT_EQ((std::array<int32_t, 3>{p_stBox->lHalfX, p_stBox->lHalfY, p_stBox->lHalfZ}),
              (std::array<int32_t, 3>{2 * k_lOne, k_lOne, 4 * k_lOne}));
    EXPECT_EQ(p_stBox->lRadius, Norme({2 * k_lOne, k_lOne, 4 * k_lOne}));
    // A rebuild would now see x from -50 to 3 and give a half extent of 26.5, so the unchanged 2.0
    // below proves that the second call did not read the vertices again.
    m_a_stVertices[0].x = -50 * k_lOne;
    fn_vCreatePrisme(&m_stObject);
    EXPECT_EQ(m_stObject.p_stPrisme, p_stBox);
    EXPECT_EQ(p_stBox->lHalfX, 2 * k_lOne);

    // A box spanning nearly the whole range does not wrap.
    tdstVertex3D a_stFar[2] = {{INT32_MIN, 0, 0}, {INT32_MAX, 0, 0}};
    tdstObject3D stFar{};
    stFar.wNbVertices = 2;
    stFar.p_stVertices = a_stFar;
    fn_vCreatePrisme(&stFar);
    // The two ends add up to -1, and half of that rounded down is -1. Their difference,
    // 4294967295, does not fit in 32 bits signed, but its half rounded down is exactly INT32_MAX.
    EXPECT_EQ(stFar.p_stPrisme->lCentreX, -1);
    EXPECT_EQ(stFar.p_stPrisme->lHalfX, INT32_MAX);
}

TEST_F(CarObjectTest, CentreOfMassMovesVerticesContactsAndBox)
{
    tdstMovableContact a_stContacts[2] = {};
    a_stContacts[0].stLocal = {k_lOne, 0, 0};
    a_stContacts[0].lMassShare = 3 * k_lOne;
    a_stContacts[1].stLocal = {5 * k_lOne, 0, 2 * k_lOne};
    a_stContacts[1].lMassShare = k_lOne;
    m_stObject.p_stContacts = a_stContacts;
    m_stObject.lNbContacts = 2;
    // The box is built before the centring so that the test can see its centre move by the same -G
    // as the vertices and contacts: x from 1.0 to -1.0, z from 0 to -0.5.
    fn_vCreatePrisme(&m_stObject);
    // No mass: nothing moves (and nothing divides by zero).
    fn_vCentreObjectMass(&m_stObject);
    EXPECT_EQ(a_stContacts[0].stLocal.x, k_lOne);
    // G = (3 x 1.0 + 1 x 5.0, 0, 1 x 2.0) / 4.0 = (2.0, 0, 0.5).
    m_stObject.a_lMovable[k_iMovableMass] = 4 * k_lOne;
    fn_vCentreObjectMass(&m_stObject);
    EXPECT_EQ(a_stContacts[0].stLocal, (tdstVector3D{-k_lOne, 0, -k_lOne / 2}));
    EXPECT_EQ(a_stContacts[1].stLocal, (tdstVector3D{3 * k_lOne, 0, 3 * k_lOne / 2}));
    EXPECT_EQ(m_a_stVertices[2], (tdstVertex3D{-k_lOne, k_lOne, 7 * k_lOne / 2}));
    EXPECT_EQ(m_stObject.p_stPrisme->lCentreX, -k_lOne);
    EXPECT_EQ(m_stObject.p_stPrisme->lCentreZ, -k_lOne / 2);
}

TEST_F(CarObjectTest, CarBoxTakesEveryPartWithItsWheelsSeatedOncePerModel)
{
    fn_vBuildFixedTables();
    tdstVertex3D a_stBody[2] = {{-2 * k_lOne, -k_lOne, 0}, {2 * k_lOne, k_lOne, k_lOne}};
    tdstVertex3D a_stWheel[2] = {{-k_lOne * 3 / 10, -k_lOne / 10, -k_lOne * 3 / 10},
                                 {k_lOne * 3 / 10, k_lOne / 10, k_lOne * 3 / 10}};
    tdstObject3D stBody{}, stWheel{};
    // A zeroed orientation would collapse the part's corners to one point when they are
    // transformed, so both parts need the identity matrix.
    stBody.wNbVertices = 2, stBody.p_stVertices = a_stBody, stBody.stOrientation = k_stIdentityMatrix;
    stWheel.wNbVertices = 2, stWheel.p_stVertices = a_stWheel, stWheel.stOrientation = k_stIdentityMatrix;
    tdstObject3D* a_p_stParts[2] = {&stBody, &stWheel};
    std::vector<uint8_t> a_ucData(k_lCarDataBlockSize, 0);
    a_ucData[k_lCarDamageWheelCount] = 1;                       // one wheel...
    // The index is stored as a little-endian 16.16 value, so byte 2 is the lowest byte of its
    // whole part. Part 1 is the second entry of a_p_stParts, the wheel.
    a_ucData[fn_lCarWheelObjectValueOffset(0) + 2] = 1;         // ...part 1 (value 1.0)
    tdst3DCar stModel{};
    stModel.lNbParts = 2;
    stModel.pp_stStructure = a_p_stParts;
    stModel.p_ucData = a_ucData.data();
    tdstCar stCar{};
    stCar.p_st3DCar = &stModel;
    // Seated here the wheel spans x 1.2..1.8, y 1.1..1.3 and z -0.5..0.1, so it sticks out of the
    // body in y and z but not in x. Without the seating the y and z checks below would fail.
    stCar.stDynamics.a_stWheel[0].stAnchorLocal = {3 * k_lOne / 2, 6 * k_lOne / 5, -k_lOne / 5};

    fn_vCreateCarPrisme(&stCar);
    const Prisme* p_stBox = stModel.p_stPrisme;
    ASSERT_NE(p_stBox, nullptr);
    EXPECT_EQ(stWheel.stPosition, stCar.stDynamics.a_stWheel[0].stAnchorLocal);
    ASSERT_NE(stBody.p_stPrisme, nullptr);
    ASSERT_NE(stWheel.p_stPrisme, nullptr);
    // x: the body's -2..2; y: -1 to the wheel's 1.3; z: the wheel's -0.5 to 1
    // (the transforms land one unit low).
    EXPECT_NEAR(p_stBox->lHalfX, 2 * k_lOne, 2);
    // With y from -1 to 1.3 the centre is 0.15 and the half extent 1.15.
    EXPECT_NEAR(p_stBox->lCentreY, (13 * k_lOne / 10 - k_lOne) / 2, 2);
    EXPECT_NEAR(p_stBox->lHalfY, (13 * k_lOne / 10 + k_lOne) / 2, 2);
    EXPECT_NEAR(p_stBox->lCentreZ, k_lOne / 4, 2);
    EXPECT_EQ(p_stBox->lRadius, Norme({p_stBox->lHalfX, p_stBox->lHalfY, p_stBox->lHalfZ}));

    // A second car of the same model keeps the model's box.
    const Prisme stFirst = *p_stBox;
    // This car's wheel anchor is left at zero. A rebuild would seat the shared wheel at the origin
    // and shrink the half extent in y from 1.15 to 1.0, which the checks below would catch.
    tdstCar stOther{};
    stOther.p_st3DCar = &stModel;
    fn_vCreateCarPrisme(&stOther);
    EXPECT_EQ(stModel.p_stPrisme, p_stBox);
    EXPECT_EQ(p_stBox->lHalfY, stFirst.lHalfY);
    EXPECT_EQ(stWheel.stPosition, stCar.stDynamics.a_stWheel[0].stAnchorLocal);
}

namespace {

// The fatal box shows the section, key and argument it was given.
void fn_vSectionKeyText(const char*, const char* szSection, const char* szKey, va_list* p_stArgs, char* szText,
                        size_t ulText, char*, size_t, bool*)
{
    // Reads one string from the caller's argument list, so it suits only messages whose first
    // argument is a string, such as the Prisme expected below.
    std::snprintf(szText, ulText, "%s/%s/%s", szSection, szKey, va_arg(*p_stArgs, const char*));
}

} // namespace

TEST_F(CarObjectTest, NoMemoryForABoxIsFatal)
{
    // Each EXPECT_EXIT body runs in a child process, so the memory it uses up is still free for
    // the next one. The 4096-byte loop takes the large blocks and the 8-byte loop the remaining
    // gaps, so the request for a box has to fail.
    fn_vSetGameMemoryMode();
    EXPECT_EXIT(
        {
            fn_vSetFatalTextSource(fn_vSectionKeyText);
            while (fn_p_vAlloc(4096)) {
            }
            while (fn_p_vAlloc(8)) {
            }
            fn_vCreatePrisme(&m_stObject);
        },
        ::testing::ExitedWithCode(255), "MEMORY/ALLOC/Prisme");
    // The car's model box likewise.
    EXPECT_EXIT(
        {
            fn_vSetFatalTextSource(fn_vSectionKeyText);
            tdst3DCar stModel{};
            tdstCar stCar{};
            stCar.p_st3DCar = &stModel;
            while (fn_p_vAlloc(4096)) {
            }
            while (fn_p_vAlloc(8)) {
            }
            fn_vCreateCarPrisme(&stCar);
        },
        ::testing::ExitedWithCode(255), "MEMORY/ALLOC/Prisme");
}
