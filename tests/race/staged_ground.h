// tests/race/staged_ground.h — staged cars on one of the physics test
// grounds: the fixed tables built once, the grounds' kinds as the surface
// table, and every race global forgotten after each test.
#pragma once
#include "one_sector_race.h"
#include "physics_ground.h"
#include "surfaces.h"
#include "trackgeom.h"

#include <gtest/gtest.h>

template <ePhysicsGround eGround>
class StagedGroundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override
    {
        fn_vSetPhysicsGroundKinds();
        fn_vSetSurfaceTable(g_a_stGroundKinds, k_lNbGroundKinds);
        m_stGround.Build(fn_stPhysicsGround(eGround));
    }
    void TearDown() override
    {
        fn_vForgetTestRace();
        for (tdstGroundKind& k : g_a_stGroundKinds) k = {};
        fn_vSetSurfaceTable(nullptr, 0);
    }
    tdstPhysicsGround m_stGround;
};
