// tests/rbhv/collision_fixture.h — cars built in the test for the collision
// tests: a small model (three body parts, four wheels, each with its box),
// its damage table, and participants placed level on the ground.
#pragma once
#include "car.h"
#include "carmodel_rig.h"
#include "car3d.h"
#include "drivers.h"
#include "fixmath.h"
#include "movable.h"
#include "options.h"
#include "stub_collision.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

class CollisionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vInitCarObjects();
        g_stGameMode = {};
        g_lFrameDelta = 1092;
        g_ucDamageSetting = 1;
        g_lRaceClock = 0;
        g_bReplayActive = false;
        g_lCameraFollowedCar = -1;
        g_lNbSparkBursts = g_lNbCarSounds = g_lNbObjectSounds = 0;
        g_lLastCarSoundEvent = -1;
        g_lSndVoiceCount = 16;
        for (int32_t i = 0; i < k_lMaxCars; ++i) m_a_stBehaviour[i] = {};
    }
    void TearDown() override
    {
        fn_vClearCarRecords();
        fn_vInitCarObjects();
    }

    // Participant i's car, level at p, heading along +x, moving at v.
    tdstJoueur& Car(int32_t i, const tdstVector3D& p, const tdstVector3D& v = {0, 0, 0})
    {
        tdstJoueur& stPlayer = fn_stPlaceRigCar(m_stRig, i, p, v, &m_a_stBehaviour[i]);
        m_a_stBehaviour[i].p_stCarSounds = k_a_lSounds;
        return stPlayer;
    }

    static constexpr int32_t k_a_lSounds[17] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109,
                                                110, 111, 112, 113, 114, 115, 116};
    CarModelRig m_stRig;
    tdstCarBehaviour m_a_stBehaviour[k_lMaxCars];
};
