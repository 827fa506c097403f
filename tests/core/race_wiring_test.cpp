// tests/core/race_wiring_test.cpp — what the race's set-up, start, restart
// and end make of the track and the cars, run in process through the game's
// states on the staged default data: mirrored cars and steering, the
// particle templates, the per-race resets and a restart's movable objects
// (the shard burst a crash fires is shown on the board, race_effects_test).
#include "race_harness.h"

#include "car3d.h"
#include "controls.h"
#include "flyingparts.h"
#include "hudelements.h"
#include "hudhooks.h"
#include "raceevents.h"
#include "racehud.h"
#include "movable.h"
#include "particles.h"
#include "startintro.h"
#include "racekeys.h"
#include "radars.h"
#include "shortcuts.h"
#include "zoneactions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* k_szOneRace = "set ucGameKind 4\nset lNbOpponents 1\n";

// The first vertex of every part of car 0's model.
std::vector<tdstVertex3D> fn_a_stFirstVertices()
{
    std::vector<tdstVertex3D> a_st;
    const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[0].p_st3DCar;
    for (int32_t p = 0; p_st3DCar && p < p_st3DCar->lNbParts; ++p) {
        const tdstObject3D* p_stPart = p_st3DCar->pp_stStructure[p];
        a_st.push_back(p_stPart && p_stPart->wNbVertices > 0 ? p_stPart->p_stVertices[0] : tdstVertex3D{});
    }
    return a_st;
}

std::array<uint32_t, 2> fn_a_ulSteeringBits()
{
    const tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[0];
    if (!stPlayer.p_stActions) return {0, 0};
    return {stPlayer.p_stActions[0].ulActionBit, stPlayer.p_stActions[1].ulActionBit};
}

// The local car's turn, in radians to its left in the world, while the
// keyboard keys of action 0 (Left) and action 2 (accelerate) are held for
// three seconds after the start sequence.
double fn_dTurnHoldingLeft()
{
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    const tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[0];
    if (!stPlayer.p_stActions) return 0.0;
    tdstDInputKeyState* p_stLeft = fn_p_stKeyState(stPlayer.p_stActions[0].p_stKeyObj);
    tdstDInputKeyState* p_stGo = fn_p_stKeyState(stPlayer.p_stActions[2].p_stKeyObj);
    const tdstCar* p_stCar = g_a_stJoueurs[fn_lLocalSlot()].p_stCar;
    if (!p_stLeft || !p_stGo || !p_stCar) return 0.0;
    const tdstCarDynamics& D = p_stCar->stDynamics;
    const double dFrom = std::atan2(double(D.stAxisX.y), double(D.stAxisX.x));
    for (int32_t i = 0; i < 150 && g_ucGameState == GAME_STATE_RACE; ++i) {
        p_stLeft->lHeld = p_stGo->lHeld = 1;
        RaceHarness::Step();
    }
    p_stLeft->lHeld = p_stGo->lHeld = 0;
    double d = std::atan2(double(D.stAxisX.y), double(D.stAxisX.x)) - dFrom;
    while (d > M_PI) d -= 2 * M_PI;
    while (d < -M_PI) d += 2 * M_PI;
    return d;
}

} // namespace

// Left turns the car left on a plain track; on a mirrored one the view
// mirrors the world, so Left must turn the car to the world's right, which
// the view shows as left.
TEST(RaceWiring, LeftTurnsTheCarLeftOnScreenOnAMirroredTrackToo)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "set ucAutomaticGearbox 1\npost 100001\nleave\n"
                                 "set lMirrored 1\npost 100001\nleave\n"));
    const double dPlain = fn_dTurnHoldingLeft();
    EXPECT_GT(dPlain, 0.1);
    RaceHarness::QuitRace();
    ASSERT_TRUE(stRace.EnterRace());
    ASSERT_TRUE(fn_bMirrorMode()) << "the view mirrors the world";
    const double dMirrored = fn_dTurnHoldingLeft();
    EXPECT_LT(dMirrored, -0.1);
    RaceHarness::QuitRace();
}

// A plain race, then a mirrored one: the mirrored race swaps the keyboard's
// left and right and mirrors every part of the cars (the view mirrors the
// world, so they look as they are); its end puts both back.
TEST(RaceWiring, AMirroredRaceSwapsSteeringAndMirrorsTheCarsUntilItEnds)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "post 100001\nleave\nset lMirrored 1\npost 100001\nleave\n"));
    ASSERT_FALSE(g_stGameMode.bMirror);
    const std::array<uint32_t, 2> a_ulPlain = fn_a_ulSteeringBits();
    const std::vector<tdstVertex3D> a_stPlain = fn_a_stFirstVertices();
    ASSERT_NE(a_ulPlain[0], a_ulPlain[1]);
    ASSERT_GT(a_stPlain.size(), 5u);
    RaceHarness::QuitRace();
    EXPECT_EQ(fn_a_ulSteeringBits(), a_ulPlain) << "an unmirrored race leaves the steering alone";

    ASSERT_TRUE(stRace.EnterRace());
    ASSERT_TRUE(g_stGameMode.bMirror);
    EXPECT_EQ(fn_a_ulSteeringBits(), (std::array<uint32_t, 2>{a_ulPlain[1], a_ulPlain[0]})) << "left steers right";
    const std::vector<tdstVertex3D> a_stMirrored = fn_a_stFirstVertices();
    ASSERT_EQ(a_stMirrored.size(), a_stPlain.size());
    for (size_t p = 0; p < a_stPlain.size(); ++p) {
        SCOPED_TRACE("part " + std::to_string(p));
        EXPECT_EQ(a_stMirrored[p].x, a_stPlain[p].x);
        EXPECT_EQ(a_stMirrored[p].y, -a_stPlain[p].y) << "bodies and wheels alike";
    }
    RaceHarness::QuitRace();
    EXPECT_EQ(fn_a_ulSteeringBits(), a_ulPlain) << "the race end mirrors the steering back";
}

// The race start fills the four particle templates, which smoke, sparks,
// flames and the weather copy, and a restart fills them again.
TEST(RaceWiring, TheRaceStartAndARestartSetUpTheParticleTemplates)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "post 100001\nleave\n"));
    auto fn_vExpectSet = [] {
        for (int32_t t = 0; t < E_TEMPLATE_COUNT; ++t) {
            SCOPED_TRACE("template " + std::to_string(t));
            EXPECT_GT(g_a_stParticleTemplates[t].lLife, 0);
            EXPECT_NE(g_a_stParticleTemplates[t].ulFlags, 0u);
        }
    };
    fn_vExpectSet();
    for (tdstParticle& st : g_a_stParticleTemplates) st = tdstParticle{};
    g_bRestartRequested = 1;
    RaceHarness::Step();
    SCOPED_TRACE("restart");
    fn_vExpectSet();
    RaceHarness::QuitRace();
}

// Every race and every restart starts with no checkpoint bonus collected,
// no shortcut return route and the zones at rest; a restart puts a pushed
// cone back where the track stands it.
TEST(RaceWiring, ARestartAndASecondRaceStartWithoutTheLastOnesBonusesZonesAndPushedCones)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "post 100001\nleave\npost 100001\nleave\n"));
    auto fn_vDirty = [] {
        for (tdstCheckpointBonus& st : g_a_stCheckpointBonuses) {
            st.bInitialised = 1;
            st.a_lCurrent[0] = 7;
        }
        std::memset(g_a_cReturnRoute, 3, sizeof g_a_cReturnRoute);
        g_a_stPlayerZones[0].ucFlags = 0x04;
        g_a_stPlayerZones[0].lReverbSound = 5;
    };
    auto fn_vExpectClean = [] {
        for (const tdstCheckpointBonus& st : g_a_stCheckpointBonuses) EXPECT_EQ(st.bInitialised, 0);
        for (int8_t c : g_a_cReturnRoute) EXPECT_EQ(c, -1);
        EXPECT_EQ(g_a_stPlayerZones[0].ucFlags & 0x0F, 0x0B);
        EXPECT_EQ(g_a_stPlayerZones[0].lReverbSound, 0);
    };
    // A cone knocked aside.
    ASSERT_GT(g_lNbCollidables, 0);
    ASSERT_NE(g_p_stMovableObjects, nullptr);
    const tdstVector3D stStands = g_p_stMovableObjects[0].stPosition;
    g_p_stMovableObjects[0].stPosition.x += 3 * 65536;
    g_a_bMovableActive[0] = 1;
    fn_vDirty();
    g_bRestartRequested = 1;
    RaceHarness::Step();
    {
        SCOPED_TRACE("restart");
        fn_vExpectClean();
        EXPECT_EQ(g_p_stMovableObjects[0].stPosition, stStands);
        EXPECT_EQ(g_a_bMovableActive[0], 0);
    }
    fn_vDirty();
    RaceHarness::QuitRace();
    ASSERT_TRUE(stRace.EnterRace());
    SCOPED_TRACE("second race");
    fn_vExpectClean();
}

// Every race frame advances the HUD's fades once, of both
// views in a split-screen race.
TEST(RaceWiring, EachRaceFrameAdvancesTheHudFadesOfItsViews)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "post 100001\nleave\n"));
    ASSERT_GT(g_stHudFades.lCount, 0);
    const int32_t lFade = g_stHudFades.lCount - 1;
    // A fade that keeps counting for as long as the test runs.
    auto fn_vArm = [lFade] {
        for (int32_t v = 0; v < 2; ++v) {
            tdstHudFade& st = g_stHudFades.a_stView[v][lFade];
            st = tdstHudFade{};
            st.lDelay = 1000 << 16;
            st.lFadeIn = 1 << 16;
            st.fMaxAlpha = 255.0f;
        }
    };
    auto fn_a_lClocks = [lFade] {
        return std::vector<int32_t>{g_stHudFades.a_stView[0][lFade].lClock, g_stHudFades.a_stView[1][lFade].lClock};
    };
    fn_vArm();
    RaceHarness::Step();
    const int32_t lFirst = g_lFrameDelta;
    RaceHarness::Step();
    ASSERT_GT(lFirst, 0);
    EXPECT_EQ(fn_a_lClocks(), (std::vector<int32_t>{lFirst + g_lFrameDelta, 0}));
    const uint32_t ulRaceType = g_a_ulRaceType[0];
    g_a_ulRaceType[0] |= 1u << 17;   // two viewports
    fn_vArm();
    RaceHarness::Step();
    g_a_ulRaceType[0] = ulRaceType;
    EXPECT_EQ(fn_a_lClocks(), (std::vector<int32_t>{g_lFrameDelta, g_lFrameDelta}));
    RaceHarness::QuitRace();
}

// What a race step and a restart tell the HUD is on it before the frame
// is drawn, and the news are gone from the race's record.
TEST(RaceWiring, TheHudShowsTheRacesNewsOfTheSameFrame)
{
    RaceHarness stRace;
    ASSERT_TRUE(stRace.ready());
    ASSERT_TRUE(stRace.EnterRace(std::string(k_szOneRace) + "post 100001\nleave\n"));
    const int32_t lText = g_stRaceHudElements.lLastRadarSpeed;
    ASSERT_GE(lText, 0);
    // As a radar crossed in the step would.
    fn_vShowRadarHudTexts(0, 123, 45, 0, 0);
    fn_vFlashRaceCheckpointHud();
    RaceHarness::Step();
    EXPECT_STREQ(fn_pGetHudTextBuffer(lText, 0), "123");
    EXPECT_FALSE(fn_stRaceEvents().stHud.bRadarTexts);
    EXPECT_EQ(fn_stRaceEvents().stHud.lCheckpointFlashes, 0);
    // The restart's radar set-up clears the texts.
    g_bRestartRequested = 1;
    RaceHarness::Step();
    EXPECT_STREQ(fn_pGetHudTextBuffer(lText, 0), "0");
    EXPECT_FALSE(fn_stRaceEvents().stHud.bRaceStarted);
    RaceHarness::QuitRace();
}
