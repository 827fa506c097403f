// tests/race/car/movable_test.cpp — the sectors around a movable object and
// removal from the movable array.
#include "movable.h"
#include "object3d.h"
#include "sector.h"

#include "fixed_one.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Checks which sectors are gathered around a point, and how the movable object array behaves when
// an object is removed or copied over. The array is reached through global pointers and counts,
// with the flying parts as its last entries. The removal test points those globals at its own
// local array, and the fixture runs the same initialiser before and after each test.
class MovableArrayTest : public ::testing::Test {
protected:
    void SetUp() override { fn_vInitCarObjects(); }
    void TearDown() override { fn_vInitCarObjects(); }
};

} // namespace

// All seven boxes are identical, so the start sector and its six neighbours all qualify and only
// the list's capacity ends the collection. The start sector comes first, then the neighbours in
// link order. The point at x = 1.0 lies exactly on the upper bound and still counts.
TEST_F(MovableArrayTest, SectorListHoldsFiveAndBoxBoundsAreIncluded)
{
    std::array<tdstSector, 7> a_stSectors{};
    std::array<tdstSectorLink, 6> a_stLinks{};
    for (size_t i = 0; i < a_stSectors.size(); ++i) {
        a_stSectors[i].stMin = {0, 0, 0};
        a_stSectors[i].stMax = {k_lOne, k_lOne, k_lOne};
    }
    for (size_t i = 0; i < a_stLinks.size(); ++i) a_stLinks[i] = {&a_stSectors[i + 1], int32_t(i + 1)};
    a_stSectors[0].lNbNeighbours = 6;
    a_stSectors[0].p_stNeighbours = a_stLinks.data();
    tdstSectorsAtPoint stList{};
    EXPECT_EQ(fn_lCollectSectorsAtPoint({k_lOne, 0, 0}, 0, &a_stSectors[0], stList), k_lMaxSectorsAtPoint);
    EXPECT_EQ(stList.a_p_stSector[0], &a_stSectors[0]);
    EXPECT_EQ(stList.a_p_stSector[4], &a_stSectors[4]);

    // The margin widens the box on both sides, bounds included: with 10, x = 1.0 + 10 and y = -10
    // are inside, while x = 1.0 + 11 is not.
    EXPECT_TRUE(fn_bPointInSectorBox(&a_stSectors[0], {k_lOne + 10, -10, 0}, 10));
    EXPECT_FALSE(fn_bPointInSectorBox(&a_stSectors[0], {k_lOne + 11, 0, 0}, 10));
    EXPECT_EQ(fn_lCollectSectorsAtPoint({5 * k_lOne, 0, 0}, 0, &a_stSectors[0], stList), 0);
}

TEST_F(MovableArrayTest, RemovalMovesLaterObjectsAndKeepsContactArrays)
{
    std::array<tdstObject3D, 4> a_stObjects{};
    std::array<tdstMovableContact, 4> a_stContacts{};
    for (size_t i = 0; i < a_stObjects.size(); ++i) {
        a_stObjects[i].lModelIndex = int32_t(i);
        a_stObjects[i].p_stContacts = &a_stContacts[i];
        g_a_bMovableActive[i] = uint8_t(10 + i);
    }
    g_p_stMovableObjects = a_stObjects.data();
    g_lNbMovableObjects = 4;
    g_lNbFlyingParts = 1;

    fn_vRemoveMovableObject(&a_stObjects[1]);
    EXPECT_EQ(g_lNbMovableObjects, 3);
    // Of four objects only index 3 is a flying part, so removing index 1 leaves this count alone.
    EXPECT_EQ(g_lNbFlyingParts, 1);
    EXPECT_EQ(a_stObjects[1].lModelIndex, 2);
    EXPECT_EQ(a_stObjects[2].lModelIndex, 3);
    // The place freed at the end receives the removed object's contact array, so the shift does
    // not lose it.
    EXPECT_EQ(a_stObjects[3].p_stContacts, &a_stContacts[1]);
    EXPECT_EQ((std::array<uint8_t, 3>{g_a_bMovableActive[0], g_a_bMovableActive[1], g_a_bMovableActive[2]}),
              (std::array<uint8_t, 3>{10, 12, 13}));

    // The last object is the flying part: nothing moves, both counts drop.
    fn_vRemoveMovableObject(&a_stObjects[2]);
    EXPECT_EQ(g_lNbMovableObjects, 2);
    EXPECT_EQ(g_lNbFlyingParts, 0);
    EXPECT_EQ(a_stObjects[1].lModelIndex, 2);

    // Outside the array: nothing.
    fn_vRemoveMovableObject(&a_stObjects[3]);
    EXPECT_EQ(g_lNbMovableObjects, 2);
}

TEST_F(MovableArrayTest, CopyKeepsTheTargetsMotion)
{
    tdstObject3D stSource{}, stTarget{};
    stSource.lModelIndex = 7;
    stSource.lHitPoints = 99;
    stSource.stPosition = {1, 2, 3};
    stSource.stVelocity = {4, 5, 6};
    stTarget.stPosition = {10, 20, 30};
    stTarget.stVelocity = {40, 50, 60};
    stTarget.stAngularVelocity = {7, 8, 9};
    stTarget.stOrientation = k_stIdentityMatrix;
    // The source's orientation and angular velocity are zero, so the values set in the target show
    // a wrongly copied field.
    fn_vCopyObjectKeepMotion(&stTarget, &stSource);
    EXPECT_EQ(stTarget.lModelIndex, 7);
    EXPECT_EQ(stTarget.lHitPoints, 99);
    EXPECT_EQ(stTarget.stPosition, (tdstVector3D{10, 20, 30}));
    EXPECT_EQ(stTarget.stVelocity, (tdstVector3D{40, 50, 60}));
    EXPECT_EQ(stTarget.stAngularVelocity, (tdstVector3D{7, 8, 9}));
    EXPECT_EQ(stTarget.stOrientation, k_stIdentityMatrix);
}
