// tests/core/scene/race_effects_test.cpp — a race entered from the menus on
// the staged data set, run in process with TesselFalcon on the software
// board: what the race's own set-up and start make shows in its frames
// (the cars' light halos at night, the banner's animated texture, smoke
// behind a braking car), each compared with the same frame drawn without it.
#include "race_harness.h"

#include "anim3d.h"
#include "anitex.h"
#include "camera.h"
#include "car3d.h"
#include "carbhv.h"
#include "cardamage.h"
#include "controls.h"
#include "flyingparts.h"
#include "movable.h"
#include "enginedll.h"
#include "gamethread.h"
#include "object3d.h"
#include "particles.h"
#include "racescene.h"
#include "racestart.h"
#include "skid.h"
#include "viewport.h"
#include "startintro.h"
#include "swglide.h"
#include "texset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int32_t k_lWidth = 640, k_lHeight = 480;

struct tdstShot {
    std::vector<uint16_t> a_uw;
    int32_t Luma(int32_t x, int32_t y) const
    {
        const uint16_t uw = a_uw[size_t(y * k_lWidth + x)];
        return int32_t(((uw >> 11) & 31) * 8 * 3 + ((uw >> 5) & 63) * 4 * 6 + (uw & 31) * 8) / 10;
    }
};

// A picture to look at (DM_SCENE_DUMP=dir).
void fn_vDump(const tdstShot& st, const std::string& szName)
{
    const char* szDir = std::getenv("DM_SCENE_DUMP");
    if (!szDir) return;
    FILE* p_f = std::fopen((std::string(szDir) + "/" + szName + ".ppm").c_str(), "wb");
    if (!p_f) return;
    std::fprintf(p_f, "P6 %d %d 255\n", k_lWidth, k_lHeight);
    for (uint16_t uw : st.a_uw) {
        const unsigned char a_uc[3] = {(unsigned char)(((uw >> 11) & 31) * 255 / 31), (unsigned char)(((uw >> 5) & 63) * 255 / 63),
                                       (unsigned char)((uw & 31) * 255 / 31)};
        std::fwrite(a_uc, 1, 3, p_f);
    }
    std::fclose(p_f);
}

// Pixels that differ between two pictures, how many of them got brighter,
// and the box they lie in.
struct tdstDiff {
    int32_t lChanged = 0, lBrighter = 0;
    int32_t x0 = k_lWidth, y0 = k_lHeight, x1 = -1, y1 = -1;
    int32_t Width() const { return x1 - x0 + 1; }
    int32_t Height() const { return y1 - y0 + 1; }
};
tdstDiff fn_stDiff(const tdstShot& stWithout, const tdstShot& stWith)
{
    tdstDiff st;
    for (int32_t y = 0; y < k_lHeight; ++y)
        for (int32_t x = 0; x < k_lWidth; ++x) {
            if (stWithout.a_uw[size_t(y * k_lWidth + x)] == stWith.a_uw[size_t(y * k_lWidth + x)]) continue;
            ++st.lChanged;
            st.lBrighter += stWith.Luma(x, y) > stWithout.Luma(x, y) + 4;
            st.x0 = std::min(st.x0, x), st.x1 = std::max(st.x1, x);
            st.y0 = std::min(st.y0, y), st.y1 = std::max(st.y1, y);
        }
    return st;
}

// A race with the renderer the game's engine start opens: TesselFalcon on a
// fresh software board, its texture sets the game's.
class RaceOnTheBoard {
public:
    RaceOnTheBoard()
    {
        if (!m_stRace.ready()) return;
        fn_vLoad3DEngineDll((fn_GetStagedGameDir() / "TesselFalcon.dll").string().c_str());
        if (!g_h3DEngineDll) return;
        fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
        // The game thread's start makes the particle systems.
        fn_vCreateParticleSystems();
        fn_vAllocTextureSets();
        m_bReady = g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                                [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0) != nullptr;
    }
    ~RaceOnTheBoard()
    {
        if (g_ucGameState == GAME_STATE_RACE) RaceHarness::QuitRace();
        if (g_h3DEngineDll) {
            fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
            fn_vFree3DEngineDll();
        }
        for (tdstParticleSystem*& p_stSystem : g_a_p_stParticleSystems) {
            fn_vFreeParticleSystem(p_stSystem);
            p_stSystem = nullptr;
        }
    }
    bool Enter(const std::string& szScript) { return m_bReady && m_stRace.EnterRace(szScript); }
    // The frame as the board presented it.
    static tdstShot Shot()
    {
        tdstSwGlideFrame st = fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER);
        return {std::move(st.a_uwPixels)};
    }
    // The race's view drawn again as its last frame left it, through the
    // scene callbacks, from the same camera: nothing differs but what the
    // test changed.
    static tdstShot Frame()
    {
        tdstViewport* p_stView = fn_p_stSelectViewport(g_lMainViewport);
        if (!p_stView) return {};
        g_st3DEngineDll.Affichage3D(p_stView, &g_stCurrentCamera.stFrame, fn_vDrawSceneSectors, fn_vDrawSceneBackground,
                                    fn_vDrawSceneCars, nullptr, nullptr);
        return Shot();
    }

private:
    RaceHarness m_stRace;
    bool m_bReady = false;
};

// Past the start sequence, the race running.
void fn_vRunPastTheStart()
{
    RaceHarness::RunUntil([] { return g_lStartSequenceState == 0; }, 400);
    RaceHarness::RunUntil([] { return false; }, 5);
}

// Car slot lSlot's carrier parts with halos, and their counts, so that a
// test can take the halos off and put them back.
std::vector<std::pair<tdstObject3D*, int32_t>> fn_a_stCarHalos(int32_t lSlot)
{
    std::vector<std::pair<tdstObject3D*, int32_t>> a_st;
    const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[lSlot].p_st3DCar;
    for (int32_t p = 0; p_st3DCar && p < p_st3DCar->lNbParts; ++p)
        if (tdstObject3D* p_stPart = p_st3DCar->pp_stStructure[p]; p_stPart && p_stPart->lNbHalos > 0)
            a_st.emplace_back(p_stPart, p_stPart->lNbHalos);
    return a_st;
}

// The working camera put dBack metres behind car lSlot and dUp above it,
// looking at the road dAt metres behind the car: the puffs a moving car
// leaves lie behind the chase camera's eye, so they are looked at from
// further back. The old frame is given back.
tdstCameraFrame fn_stLookBehindCar(int32_t lSlot, double dBack, double dUp, double dAt)
{
    const tdstCameraFrame stOld = g_stCurrentCamera.stFrame;
    const tdstCarDynamics& D = g_a_stJoueurs[lSlot].p_stCar->stDynamics;
    const double a_dAxis[2] = {D.stAxisX.x / 65536.0, D.stAxisX.y / 65536.0};
    const double dLength = std::hypot(a_dAxis[0], a_dAxis[1]);
    const double a_dAhead[2] = {a_dAxis[0] / dLength, a_dAxis[1] / dLength};
    const double a_dCar[3] = {D.stPosition.x / 65536.0, D.stPosition.y / 65536.0, D.stPosition.z / 65536.0};
    const double a_dEye[3] = {a_dCar[0] - dBack * a_dAhead[0], a_dCar[1] - dBack * a_dAhead[1], a_dCar[2] + dUp};
    double a_dLook[3] = {a_dCar[0] - dAt * a_dAhead[0] - a_dEye[0], a_dCar[1] - dAt * a_dAhead[1] - a_dEye[1],
                         a_dCar[2] - a_dEye[2]};
    const double dLook = std::hypot(a_dLook[0], a_dLook[1], a_dLook[2]);
    for (double& d : a_dLook) d /= dLook;
    const double dSide = std::hypot(a_dLook[0], a_dLook[1]);
    const double a_dRight[3] = {-a_dLook[1] / dSide, a_dLook[0] / dSide, 0.0};
    // Up = viewing direction x right, so that a level view's is +z.
    const double a_dUp[3] = {a_dLook[1] * a_dRight[2] - a_dLook[2] * a_dRight[1],
                             a_dLook[2] * a_dRight[0] - a_dLook[0] * a_dRight[2],
                             a_dLook[0] * a_dRight[1] - a_dLook[1] * a_dRight[0]};
    auto fn_stFix = [](const double a_d[3]) {
        return tdstVector3D{int32_t(std::lround(a_d[0] * 65536.0)), int32_t(std::lround(a_d[1] * 65536.0)),
                            int32_t(std::lround(a_d[2] * 65536.0))};
    };
    tdstCameraFrame& stFrame = g_stCurrentCamera.stFrame;
    stFrame.stPosition = fn_stFix(a_dEye);
    stFrame.stOrientation.a_stRow[0] = fn_stFix(a_dRight);
    stFrame.stOrientation.a_stRow[1] = fn_stFix(a_dUp);
    stFrame.stOrientation.a_stRow[2] = fn_stFix(a_dLook);
    g_st3DEngineDll.fn_vCalculNormalesPyramideVisionDll(&stFrame, &g_stCurrentCamera.stPyramid);
    return stOld;
}

// How far car b stands ahead of car a along a's heading, in metres.
double fn_dAhead(int32_t a, int32_t b)
{
    const tdstCarDynamics& A = g_a_stJoueurs[a].p_stCar->stDynamics;
    const tdstCarDynamics& B = g_a_stJoueurs[b].p_stCar->stDynamics;
    return (double(B.stPosition.x - A.stPosition.x) * A.stAxisX.x + double(B.stPosition.y - A.stPosition.y) * A.stAxisX.y) /
           65536.0 / 65536.0;
}

} // namespace

// At night the race start gives every car its lamps' halos: the opponent
// that has driven off ahead of the waiting player shows its tail lamps'
// glow; the same frame without them is darker there and nowhere brighter.
TEST(RaceEffectsOnTheBoard, AtNightTheCarsLightHalosGlow)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\nset lWeather 2\npost 100001\nleave\n"));
    fn_vRunPastTheStart();
    const int32_t lLocal = Table_Joueurs.p_stCurrentRacer ? int32_t(Table_Joueurs.p_stCurrentRacer - Table_Joueurs.a_stRacer) : 0;
    const int32_t lOther = 1 - lLocal;
    RaceHarness::RunUntil([&] { return fn_dAhead(lLocal, lOther) > 12.0; }, 800);
    ASSERT_GT(fn_dAhead(lLocal, lOther), 12.0) << "the opponent has driven off ahead";
    const std::vector<std::pair<tdstObject3D*, int32_t>> a_stHalos = fn_a_stCarHalos(lOther);
    ASSERT_FALSE(a_stHalos.empty()) << "the race start made the opponent's halos";
    const tdstShot stLit = stRace.Frame();
    for (auto& [p_st, l] : a_stHalos) p_st->lNbHalos = 0;
    const tdstShot stDark = stRace.Frame();
    for (auto& [p_st, l] : a_stHalos) p_st->lNbHalos = l;
    fn_vDump(stLit, "night-halos");
    fn_vDump(stDark, "night-no-halos");
    const tdstDiff st = fn_stDiff(stDark, stLit);
    EXPECT_GT(st.lChanged, 20);
    EXPECT_GT(st.lBrighter, 10);
    // Two lamps on one car, nothing elsewhere.
    EXPECT_LT(st.Width(), 160) << st.x0 << "," << st.y0 << " to " << st.x1 << "," << st.y1;
    EXPECT_LT(st.Height(), 80) << st.x0 << "," << st.y0 << " to " << st.x1 << "," << st.y1;
}

// The race set-up binds the track's animated textures (the marshal's flag
// shows the scrolling checker): while the start sequence holds the cars,
// the race frames move the flag's texture across its faces, and the flag's
// pixels in the race view change with it.
TEST(RaceEffectsOnTheBoard, TheFlagsCheckerScrollsWhileTheStartHoldsTheCars)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    ASSERT_NE(g_lStartSequenceState, 0);
    const tdstAnimatedTexture* p_stBanner = fn_p_stFindAnimatedTexture("banner");
    ASSERT_NE(p_stBanner, nullptr);
    ASSERT_GT(p_stBanner->lQuadCount, 0) << "the flag's faces are bound";
    // The face's texture block: its slot and four (u, v).
    auto fn_a_lMapping = [&] {
        std::array<int32_t, 9> a_l{};
        std::memcpy(a_l.data(), reinterpret_cast<const void*>(p_stBanner->p_p_stQuads[0]->ulMapping), sizeof a_l);
        return a_l;
    };
    const std::array<int32_t, 9> a_lBefore = fn_a_lMapping();
    // A little over one step of the flag's period (1.0 s).
    RaceHarness::RunUntil([] { return false; }, 55);
    ASSERT_NE(g_lStartSequenceState, 0) << "the cars are still held";
    const std::array<int32_t, 9> a_lAfter = fn_a_lMapping();
    EXPECT_EQ(a_lAfter[0], a_lBefore[0]) << "the same texture";
    EXPECT_NE(a_lAfter, a_lBefore) << "moved across the face";
    // The frame as the race frames left it, and the same frame with the
    // flag's first face mapped as the race began: the flag's pixels differ.
    const tdstShot stMoved = stRace.Frame();
    void* p_vBlock = reinterpret_cast<void*>(p_stBanner->p_p_stQuads[0]->ulMapping);
    std::memcpy(p_vBlock, a_lBefore.data(), sizeof a_lBefore);
    const tdstShot stAsBegun = stRace.Frame();
    std::memcpy(p_vBlock, a_lAfter.data(), sizeof a_lAfter);
    fn_vDump(stMoved, "flag-moved");
    fn_vDump(stAsBegun, "flag-as-begun");
    const tdstDiff stDiff = fn_stDiff(stAsBegun, stMoved);
    EXPECT_GT(stDiff.lChanged, 20) << "the flag shows from the grid and its checker moved";
    RaceHarness::QuitRace();
    EXPECT_EQ(p_stBanner->ucState, k_ucAnimatedFree) << "the race end frees the animated textures";
}

// The race set-up gives the weather the watched car's place: in the rain the
// race frames fill the air around the camera and the streaks show; the same
// view without them has none.
TEST(RaceEffectsOnTheBoard, InTheRainTheRaceFramesFillTheAirWithStreaks)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\nset lWeather 4\npost 100001\nleave\n"));
    RaceHarness::RunUntil([] { return false; }, 10);
    tdstParticleSystem* p_stRain = g_a_p_stParticleSystems[E_PARTICLES_WEATHER];
    ASSERT_NE(p_stRain, nullptr);
    ASSERT_GT(p_stRain->lCount, 20) << "the weather falls in the race";
    const tdstShot stWet = stRace.Frame();
    const int32_t lCount = p_stRain->lCount;
    p_stRain->lCount = 0;
    const tdstShot stDry = stRace.Frame();
    p_stRain->lCount = lCount;
    fn_vDump(stWet, "rain-1");
    fn_vDump(stDry, "rain-0");
    const tdstDiff st = fn_stDiff(stDry, stWet);
    EXPECT_GT(st.lChanged, 200);
    EXPECT_GT(st.Width(), k_lWidth / 2) << "all over the view";
}

// The race set-up gives the cars their chrome and environment maps (the
// interior and the wheels none) and makes the default one-quad object.
TEST(RaceEffectsOnTheBoard, TheRaceCarsGetTheirMapsAndTheDefaultQuadIsMade)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    EXPECT_NE(g_p_stDefaultQuadObject, nullptr);
    for (int32_t i = 0; i < g_a_stCars.lCount; ++i) {
        const tdst3DCar* p_st3DCar = g_a_stCars.a_stCar[i].p_st3DCar;
        ASSERT_NE(p_st3DCar, nullptr);
        const tdstObject3D& stBody = *p_st3DCar->pp_stStructure[0];
        SCOPED_TRACE("car " + std::to_string(i));
        EXPECT_GE(stBody.lChromeTexture, 0);
        EXPECT_GE(stBody.lEnvTexture, 0);
    }
}

// The race start fills the smoke's template: the player's car, driven from
// the grid and then braked hard with the handbrake, slides: its wheels
// smoke, the race's view of it shows the puffs (the same frame without them
// differs), and they lay skid marks.
TEST(RaceEffectsOnTheBoard, ACarBrakingHardSmokesBehindIt)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    fn_vRunPastTheStart();
    const tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[0];
    ASSERT_NE(stPlayer.p_stActions, nullptr);
    tdstDInputKeyState* p_stGo = fn_p_stKeyState(stPlayer.p_stActions[2].p_stKeyObj);
    tdstDInputKeyState* p_stBrake = fn_p_stKeyState(stPlayer.p_stActions[3].p_stKeyObj);
    tdstDInputKeyState* p_stHandbrake = fn_p_stKeyState(stPlayer.p_stActions[7].p_stKeyObj);
    ASSERT_TRUE(p_stGo && p_stBrake && p_stHandbrake);
    tdstParticleSystem* p_stSmoke = g_a_p_stParticleSystems[E_PARTICLES_SMOKE];
    ASSERT_NE(p_stSmoke, nullptr);
    for (int32_t i = 0; i < 150 && g_ucGameState == GAME_STATE_RACE; ++i) {
        p_stGo->lHeld = 1;
        RaceHarness::Step();
    }
    p_stGo->lHeld = 0;
    for (int32_t i = 0; i < 25 && g_ucGameState == GAME_STATE_RACE; ++i) {
        p_stBrake->lHeld = p_stHandbrake->lHeld = 1;
        RaceHarness::Step();
    }
    ASSERT_GT(p_stSmoke->lCount, 0) << "the sliding wheels smoke";
    // The engine start turned skid marks on and the race start made the
    // player's strips: the sliding wheels lay them.
    bool bSkid = false;
    for (int32_t w = 0; w < 4; ++w)
        if (const tdstSkid* p_stSkid = g_a_p_stSkids[4 * fn_lLocalSlot() + w])
            bSkid = bSkid || p_stSkid->lPointIndex > 0;
    EXPECT_TRUE(bSkid) << "the sliding wheels leave skid marks";
    // The puffs lie behind the chase camera's eye: they are looked at from
    // 12 m behind the car and 4 m up.
    const tdstCameraFrame stChase = fn_stLookBehindCar(fn_lLocalSlot(), 12.0, 4.0, 3.0);
    const tdstShot stSmoky = stRace.Frame();
    const int32_t lCount = p_stSmoke->lCount;
    p_stSmoke->lCount = 0;
    const tdstShot stClear = stRace.Frame();
    p_stSmoke->lCount = lCount;
    g_stCurrentCamera.stFrame = stChase;
    p_stBrake->lHeld = p_stHandbrake->lHeld = 0;
    fn_vDump(stSmoky, "brake-smoke");
    fn_vDump(stClear, "brake-no-smoke");
    const tdstDiff st = fn_stDiff(stClear, stSmoky);
    // Grey puffs over the dark road: many pixels change, nearly all of
    // them brighter, and all below the horizon, between the eye and the car.
    EXPECT_GT(st.lChanged, 500) << st.x0 << "," << st.y0 << " to " << st.x1 << "," << st.y1;
    EXPECT_GT(st.lBrighter, st.lChanged * 3 / 4);
    EXPECT_GT(st.y0, k_lHeight / 4) << st.x0 << "," << st.y0 << " to " << st.x1 << "," << st.y1;
}

// The race start builds the shard burst, and the game's own damage path
// fires it: the player's car, driven from the grid head on into the wall
// beside the road, backed off and driven in again, breaks its body to the
// next level, whose look throws the lamps off, and the shards fly.
TEST(RaceEffectsOnTheBoard, HardCrashesIntoTheWallThrowTheLampsOffAndShardsFly)
{
    RaceOnTheBoard stRace;
    ASSERT_TRUE(stRace.Enter("set ucGameKind 4\nset lNbOpponents 1\npost 100001\nleave\n"));
    ASSERT_NE(g_p_stShardObject, nullptr) << "the race start built the burst";
    EXPECT_EQ(g_ucShardBurstActive, 0);
    fn_vRunPastTheStart();
    const int32_t lLocal = fn_lLocalSlot();
    const tdstGCDPlayer& stPlayer = g_a_stGCDPlayers[0];
    ASSERT_NE(stPlayer.p_stActions, nullptr);
    // Left, right, accelerate, gear up, reverse.
    tdstDInputKeyState* p_stLeft = fn_p_stKeyState(stPlayer.p_stActions[0].p_stKeyObj);
    tdstDInputKeyState* p_stRight = fn_p_stKeyState(stPlayer.p_stActions[1].p_stKeyObj);
    tdstDInputKeyState* p_stGo = fn_p_stKeyState(stPlayer.p_stActions[2].p_stKeyObj);
    tdstDInputKeyState* p_stGearUp = fn_p_stKeyState(stPlayer.p_stActions[4].p_stKeyObj);
    tdstDInputKeyState* p_stReverse = fn_p_stKeyState(stPlayer.p_stActions[6].p_stKeyObj);
    ASSERT_TRUE(p_stLeft && p_stRight && p_stGo && p_stGearUp && p_stReverse);
    const tdstCarDynamics& D = g_a_stJoueurs[lLocal].p_stCar->stDynamics;
    // Square to the wall on the grid's left.
    const double dWall = std::atan2(double(D.stAxisX.y), double(D.stAxisX.x)) + M_PI / 2;
    const int32_t lBodyLevel = g_a_stCarDamage[lLocal].a_stPart[0].wLevel;
    int32_t lBacking = 0, lCrashes = 0;
    bool bMoving = false;
    for (int32_t f = 0; f < 1500 && !g_ucShardBurstActive && g_ucGameState == GAME_STATE_RACE; ++f) {
        double d = dWall - std::atan2(double(D.stAxisX.y), double(D.stAxisX.x));
        while (d > M_PI) d -= 2 * M_PI;
        while (d < -M_PI) d += 2 * M_PI;
        const bool bBacking = lBacking > 0;
        // Backing up, the wheels turn the car the other way; out of
        // reverse, the gear goes up to first before the next run.
        const double dSteer = bBacking ? -d : d;
        const bool bShift = !bBacking && D.ucGear == k_ucGearReverse;
        p_stLeft->lHeld = dSteer > 0.05;
        p_stRight->lHeld = dSteer < -0.05;
        p_stGo->lHeld = !bBacking && !bShift;
        p_stGearUp->lHeld = bShift && f % 8 < 4;
        p_stReverse->lHeld = bBacking;
        if (bBacking) --lBacking;
        RaceHarness::Step();
        if (!bBacking && D.lSpeed > 5 * FIX_ONE) bMoving = true;
        if (!bBacking && bMoving && D.lSpeed < FIX_ONE) lBacking = 110, bMoving = false, ++lCrashes;
    }
    p_stLeft->lHeld = p_stRight->lHeld = p_stGo->lHeld = p_stGearUp->lHeld = p_stReverse->lHeld = 0;
    ASSERT_EQ(g_ucShardBurstActive, 1) << "after " << lCrashes << " crashes the body is at level "
                                       << g_a_stCarDamage[lLocal].a_stPart[0].wLevel;
    EXPECT_GT(g_a_stCarDamage[lLocal].a_stPart[0].wLevel, lBodyLevel);
    EXPECT_GT(g_lNbFlyingParts, 0) << "the lamps fly off";
    // The race frames move the shards while the burst lasts.
    ASSERT_EQ(g_p_stShardObject->wNbVertices, 3 * k_lShards);
    const std::vector<tdstVertex3D> a_stBefore(g_p_stShardObject->p_stVertices,
                                               g_p_stShardObject->p_stVertices + g_p_stShardObject->wNbVertices);
    for (int32_t f = 0; f < 45; ++f) RaceHarness::Step();
    EXPECT_GT(g_p_stShardObject->wNbTriangles, 0);
    EXPECT_EQ(g_ucShardBurstActive, 1);
    int32_t lMoved = 0;
    for (int32_t i = 0; i < g_p_stShardObject->wNbVertices; ++i)
        lMoved += std::memcmp(&a_stBefore[size_t(i)], &g_p_stShardObject->p_stVertices[i], sizeof(tdstVertex3D)) != 0;
    EXPECT_GT(lMoved, 3 * k_lShards / 2) << "the shards fly";
    // Each shard took the lamps' glass from a face of the piece.
    for (int32_t i = 0; i < g_p_stShardObject->wNbTriangles; ++i) {
        const tdstFaceUV* p_stUV = reinterpret_cast<const tdstFaceUV*>(g_p_stShardObject->p_stTriangles[i].ulMapping);
        ASSERT_NE(p_stUV, nullptr);
        EXPECT_GE(p_stUV->lTextureSlot, 0) << "shard " << i;
    }
    // And they show: they burst forward from the nose, into the wall, and
    // the quicker ones rise over it within the 45 frames. The race's view,
    // looked at from 3 m behind the car and 8 m up, differs from the same
    // frame without the burst, mostly brighter (pale glass on the sky).
    const tdstCameraFrame stChase = fn_stLookBehindCar(lLocal, 3.0, 8.0, -2.0);
    const tdstShot stShards = stRace.Frame();
    g_ucShardBurstActive = 0;
    const tdstShot stClear = stRace.Frame();
    g_ucShardBurstActive = 1;
    g_stCurrentCamera.stFrame = stChase;
    fn_vDump(stShards, "crash-shards");
    fn_vDump(stClear, "crash-no-shards");
    const tdstDiff st = fn_stDiff(stClear, stShards);
    EXPECT_GT(st.lChanged, 30) << st.x0 << "," << st.y0 << " to " << st.x1 << "," << st.y1;
    EXPECT_GT(st.lBrighter, st.lChanged / 2);
}
