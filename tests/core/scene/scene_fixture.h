// tests/core/scene/scene_fixture.h — a default track loaded as a level load
// reads it, on TesselFalcon in a 640x480 mode on the software board (or on
// TesselPrism on the software DirectDraw device); the working camera put on
// a grid place and one race view drawn through the scene callbacks.
// Pictures are read back from the device.
#pragma once
#include "ambience.h"
#include "anim3d.h"
#include "animfiles.h"
#include "anitex.h"
#include "beacons.h"
#include "camera.h"
#include "camfiles.h"
#include "datapath.h"
#include "enginedll.h"
#include "envfile.h"
#include "fixture_tree.h"
#include "gamethread.h"
#include "grid.h"
#include "lighting.h"
#include "loaders_fixture.h"
#include "options.h"
#include "particles.h"
#include "racedata.h"
#include "racelevel.h"
#include "menudll.h"
#include "menusettings.h"
#include "racescene.h"
#include "sector.h"
#include "skid.h"
#include "car.h"
#include "eventactions.h"
#include "records.h"
#include "raceinit.h"
#include "racestart.h"
#include "racecore.h"
#include "cheats.h"
#include "drivers.h"
#include "swddraw.h"
#include "swglide.h"
#include "texset.h"
#include "trackfx.h"
#include "trackgeom.h"
#include "tvcamera.h"
#include "viewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

constexpr int32_t k_lSceneWidth = 640, k_lSceneHeight = 480;

struct tdstRgb {
    double r, g, b;
    double Luma() const { return 0.3 * r + 0.59 * g + 0.11 * b; }
    double DistanceTo(const tdstRgb& o) const { return std::abs(r - o.r) + std::abs(g - o.g) + std::abs(b - o.b); }
};

inline tdstRgb fn_stRgb(uint16_t uw)
{
    return {double((uw >> 11) & 31) * 255.0 / 31.0, double((uw >> 5) & 63) * 255.0 / 63.0,
            double(uw & 31) * 255.0 / 31.0};
}

// The road texture is a dull grey; the verges and the ground are green.
inline bool fn_bRoadLike(const tdstRgb& c)
{
    return std::abs(c.r - c.g) < 30 && std::abs(c.b - c.g) < 40 && c.g < c.r + 25;
}

// A picture as the board presented it.
struct tdstPicture {
    tdstSwGlideFrame stFrame;
    tdstRgb At(int32_t x, int32_t y) const
    {
        return fn_stRgb(stFrame.a_uwPixels[size_t(y * stFrame.lWidth + x)]);
    }
    // Mean colour of a rectangle, right and bottom excluded.
    tdstRgb Mean(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const
    {
        tdstRgb s{0, 0, 0};
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) {
                const tdstRgb c = At(x, y);
                s.r += c.r, s.g += c.g, s.b += c.b;
            }
        const double n = double((x1 - x0) * (y1 - y0));
        return {s.r / n, s.g / n, s.b / n};
    }
};

class SceneTest : public TrackLoaderTest {
protected:
    void SetUp() override
    {
        TrackLoaderTest::SetUp();
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, "%s",
                      fn_szDataDirectoryOf(fn_GetStagedGameDir()).c_str());
        UseRenderer(m_bPrism);
    }

    // The renderer library loaded and its engine opened on a fresh device:
    // TesselPrism on the software DirectDraw, else TesselFalcon on the board.
    // A track is loaded again after a change.
    void UseRenderer(bool bPrism)
    {
        if (g_h3DEngineDll) {
            fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
            fn_vFree3DEngineDll();
            // The new engine starts without fog, whatever the old one had.
            g_stAmbience.bFogOn = false;
        }
        m_bPrism = bPrism;
        fn_vLoad3DEngineDll((fn_GetStagedGameDir() / (bPrism ? "TesselPrism.dll" : "TesselFalcon.dll")).string().c_str());
        ASSERT_NE(g_h3DEngineDll, nullptr);
        if (bPrism) fn_vSwDDrawSetMachine(fn_stSwDDrawDefaultMachine());
        else fn_vSwGlideSetBoard(fn_stSwGlideDefaultBoard());
        fn_vClearTextureSets();
        ASSERT_NE(g_st3DEngineDll.Init3DEngine(nullptr, &g_stTextureProjectDirectory, &g_stTextureSetList,
                                               [](uint32_t ul) { return std::calloc(1, ul); }, std::free, 0),
                  nullptr);
    }
    void TearDown() override
    {
        g_stGameMode = {};
        fn_xCall3DEngine(g_st3DEngineDll.ShutDown3DEngine);
        std::snprintf(g_szInstallDir, sizeof g_szInstallDir, ".\\");
        TrackLoaderTest::TearDown();
    }

    // The level load's readers in its order, forward, by day.
    void LoadTrack(const std::string& szTrack, int32_t lAmbience)
    {
        fn_vFreeGameMemoryBlock(k_ucGameMemoryRace);
        g_lNightSwitch = g_lVertexLightSet = 0;
        fn_vRegisterEventActions();
        fn_vResetBeacons();
        UseTrackFolder(fn_GetStagedGameDir() / "Databin" / "Tracks" / szTrack);
        // The race's level load, in the weather the menus chose.
        g_stGameMode.eGameMode = GAMEMODE_ARCADE;
        g_stGameMode.bReverse = 0;
        static tdstMenuSettings s_stSettings{};
        if (!g_p_stMenuSettings) g_p_stMenuSettings = &s_stSettings;
        g_p_stMenuSettings->lWeather = lAmbience;
        ASSERT_EQ(fn_lLoadTrackLevel(szTrack.c_str()), 1);
        ASSERT_GT(g_lNbStartPositions, 0);
        // The race's mode starts on the loaded textures.
        fn_vFillRaceViewport(&m_stView, k_lSceneWidth, k_lSceneHeight, k_lFar, nullptr);
        g_st3DEngineDll.Start3DEngine(&m_stView);
        if (!m_bPrism) {
            ASSERT_TRUE(fn_bSwGlideWindowOpen());
        }
    }

    // The working camera 4.0 behind grid place lPlace and 1.5 above it,
    // looking level along the place's direction; car 0 stands there and the
    // camera follows it.
    void PlaceCamera(int32_t lPlace)
    {
        const tdstStartPosition& stPlace = g_a_stStartPositions[lPlace];
        const double dx = stPlace.stDirection.x, dy = stPlace.stDirection.y, dLength = std::hypot(dx, dy);
        ASSERT_GT(dLength, 0.0);
        const tdstVector3D stAhead = {int32_t(std::lround(dx / dLength * FIX_ONE)),
                                      int32_t(std::lround(dy / dLength * FIX_ONE)), 0};
        AimCamera({stPlace.stPosition.x - 4 * stAhead.x, stPlace.stPosition.y - 4 * stAhead.y,
                   stPlace.stPosition.z + FIX_ONE * 3 / 2},
                  stAhead);
        const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stPlace.stPosition);
        ASSERT_NE(p_stSector, nullptr) << "grid place " << lPlace << " lies in no sector";
        g_ucCurrentCameraCar = 0;
        g_a_stCars.a_stCar[0].lSector = int32_t(p_stSector - g_a_stSectors);
    }

    // The working camera 10.0 before the first road sector, 2.5 left of its
    // middle and 1.5 above the road, looking level along the sector's road
    // face (a forward track's sectors follow the road from there): the
    // marshal, the first lamp post and the banner stand ahead. Car 0 stands
    // there and the camera follows it.
    void PlaceCameraBeforeTheFirstSector()
    {
        ASSERT_GT(g_lNbSectors, 0);
        const tdstObject3D* p_stRoad = g_a_stSectors[0].p_stObject;
        ASSERT_TRUE(p_stRoad && p_stRoad->wNbQuads > 0);
        const tdstQuadrilatere& F = p_stRoad->p_stQuads[0];
        const tdstVertex3D& a = p_stRoad->p_stVertices[F.a_uwVertex[0]];
        const tdstVertex3D& b = p_stRoad->p_stVertices[F.a_uwVertex[1]];
        const tdstVertex3D& c = p_stRoad->p_stVertices[F.a_uwVertex[2]];
        const tdstVertex3D& d = p_stRoad->p_stVertices[F.a_uwVertex[3]];
        const double dx = double(d.x) - a.x + double(c.x) - b.x, dy = double(d.y) - a.y + double(c.y) - b.y;
        const double dLength = std::hypot(dx, dy);
        ASSERT_GT(dLength, 0.0);
        const tdstVector3D stAhead = {int32_t(std::lround(dx / dLength * FIX_ONE)),
                                      int32_t(std::lround(dy / dLength * FIX_ONE)), 0};
        const tdstVector3D stStart = {int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2),
                                      int32_t((int64_t(a.z) + b.z) / 2)};
        const tdstVector3D stGround = {stStart.x - 10 * stAhead.x - 5 * stAhead.y / 2,
                                       stStart.y - 10 * stAhead.y + 5 * stAhead.x / 2, stStart.z};
        AimCamera({stGround.x, stGround.y, stGround.z + FIX_ONE * 3 / 2}, stAhead);
        const tdstSector* p_stSector = fn_p_stFindSectorAtPoint(stStart);
        ASSERT_NE(p_stSector, nullptr) << "the first sector's start lies in no sector";
        g_ucCurrentCameraCar = 0;
        g_a_stCars.a_stCar[0].lSector = int32_t(p_stSector - g_a_stSectors);
    }

    // The working camera (and camera 0, which the weather follows) at stEye,
    // looking level along the unit horizontal stAhead.
    static void AimCamera(const tdstVector3D& stEye, const tdstVector3D& stAhead)
    {
        tdstCameraFrame& stFrame = g_stCurrentCamera.stFrame;
        stFrame.stPosition = stEye;
        // Rows: right = up x ahead, up, viewing direction.
        stFrame.stOrientation.a_stRow[0] = {-stAhead.y, stAhead.x, 0};
        stFrame.stOrientation.a_stRow[1] = {0, 0, FIX_ONE};
        stFrame.stOrientation.a_stRow[2] = stAhead;
        g_a_stCameras[0].stFrame = stFrame;
    }

    // The track's effects as the level load and the race start make them:
    // the animation files read and the animated objects placed, the
    // animated textures bound, the four particle systems, skid marks on.
    // The animated objects are seen from the sector of the followed car, in
    // race mode 0.
    // Two of these the game does elsewhere, where this fixture cannot reach:
    // it binds the animated textures at the end of its race set-up, once the
    // racers' cars are loaded, and this fixture loads the track alone (no
    // race choice, racers, HUD or race cameras); skid marks go on at the
    // engine start, which binds the keys through the game's input layer
    // and stops fatally without it. Both are shown through the game's own
    // path by the races run on the board (race_effects_test.cpp: the
    // marshal's flag scrolling, the braking car's skid marks and smoke).
    void StartEffects()
    {
        ASSERT_GT(g_lNbAnims3D, 0) << "the level load read the animations";
        fn_vBindAnimatedTextures();
        fn_vSetAnimRaceView(
            [](int32_t* a_lSectors) {
                a_lSectors[0] = g_a_stCars.a_stCar[g_ucCurrentCameraCar].lSector;
                return int32_t(1);
            },
            [] { return int32_t(0); });
        fn_vCreateParticleSystems();
        for (tdstParticleSystem* p_stSystem : g_a_p_stParticleSystems) ASSERT_NE(p_stSystem, nullptr);
        // The engine start's skid marks; the race start resets the effects.
        fn_vEnableSkidMarks();
        fn_vResetRaceEffects();
    }

    // One race view through the three callbacks, the view as the race start
    // filled it; the picture as presented.
    tdstPicture Draw()
    {
        m_stView.ulFlags |= k_ulViewClearColour;
        g_st3DEngineDll.fn_vCalculNormalesPyramideVisionDll(&g_stCurrentCamera.stFrame, &g_stCurrentCamera.stPyramid);
        g_st3DEngineDll.Affichage3D(&m_stView, &g_stCurrentCamera.stFrame, fn_vDrawSceneSectors,
                                    fn_vDrawSceneBackground, fn_vDrawSceneCars, nullptr, nullptr);
        if (!m_bPrism) return {fn_stSwGlideReadBuffer(GR_BUFFER_FRONTBUFFER)};
        tdstSwDDrawPicture stShown = fn_stSwDDrawFront();
        return {{stShown.lWidth, stShown.lHeight, std::move(stShown.a_uwPixels)}};
    }

    static constexpr int32_t k_lFar = 4000 * FIX_ONE;
    tdstViewport m_stView{};
    bool m_bPrism = false; // set before SetUp by a fixture that draws on TesselPrism
};
