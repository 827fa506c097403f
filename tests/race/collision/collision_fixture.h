// tests/race/collision/collision_fixture.h — cars built in the test for the collision
// tests: a small model (three body parts, four wheels, each with its box),
// its damage table, and participants placed level on the ground.
#pragma once
#include "car.h"
#include "carbhv.h"
#include "carmodel_rig.h"
#include "car3d.h"
#include "drivers.h"
#include "fixmath.h"
#include "geometry.h"
#include "sector.h"
#include "movable.h"
#include "options.h"
#include "laps.h"
#include "raceend.h"
#include "replay.h"
#include "camera.h"
#include "forcefeedback.h"
#include "sndobj.h"
#include "careffects.h"
#include "racesound.h"
#include "sound_request_probe.h"
#include "timing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

// A collidable wall across x = lX (y from -3 to 3, z from -1 to 2) facing -x,
// alone in a sector, wound so that the face test holds a probe point in
// front of it.
struct WallSector {
    tdstVertex3D a_stV[4];
    tdstQuadrilatere stWall{};
    tdstObject3D stObject{};
    tdstSector stSector{};
    WallSector(int32_t lX, uint32_t ulExtraFlags, const tdstVector3D& stProbe)
    {
        a_stV[0] = {lX, -Fx(3), -Fx(1)}, a_stV[1] = {lX, Fx(3), -Fx(1)}, a_stV[2] = {lX, Fx(3), Fx(2)},
        a_stV[3] = {lX, -Fx(3), Fx(2)};
        stWall.stNormal = {-k_lOne, 0, 0};
        stWall.ulFlags = k_ulFaceCollision | ulExtraFlags;
        for (uint16_t i = 0; i < 4; ++i) stWall.a_uwVertex[i] = i;
        const tdstGroundFace stFace{&stWall.stNormal, stWall.ulFlags, stWall.a_uwVertex, nullptr};
        if (fn_lHeightAboveQuad(stProbe, 26214, stFace, a_stV) <= 0) std::swap(stWall.a_uwVertex[1], stWall.a_uwVertex[3]);
        stObject.wNbVertices = 4;
        stObject.p_stVertices = a_stV;
        stObject.wNbQuads = 1;
        stObject.p_stQuads = &stWall;
        stSector.p_stObject = &stObject;
    }
    WallSector(const WallSector&) = delete;
};

class CollisionTest : public ::testing::Test {
protected:
    static constexpr int32_t k_lStep = 1092;   // the physics sub-step the collisions act over
    static void SetUpTestSuite() { fn_vBuildFixedTables(); }
    void SetUp() override
    {
        fn_vClearCarRecords();
        fn_vResetRacerTable();
        fn_vInitCarObjects();
        g_stGameMode = {};
        g_ucDamageSetting = 1;
        g_lRaceClock = 0;
        g_bReplayActive = false;
        g_a_stCameras[0].lFollowedCar = -1;
        g_lNbSparkBursts = 0;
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
