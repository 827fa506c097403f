// The race view of the default tracks drawn through the scene callbacks on
// TesselFalcon, checked by what the picture shows: sky above the horizon and
// road below (on TesselPrism too, where TesselFalcon shows them), the
// mirrored track flipped left to right, night darker than day, fog pulling
// the far pixels toward its colour (on both libraries).
#include "ambience_writer.h"
#include "scene_fixture.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr uint32_t k_ulFogOption = 1u << 3;   // the track options' fog bit

// The horizon is the middle row: the camera looks level.
constexpr int32_t k_lMidX = k_lSceneWidth / 2, k_lMidY = k_lSceneHeight / 2;

bool fn_bSkyLike(const tdstRgb& c)
{
    return c.b > c.r + 25 && c.b > 120;
}

// What a pixel shows, coarsely: grey (road, walls), or the dominant channel
// (verge and ground green, sky blue). The renderer turns the texels of a
// mirrored track round so writing reads the right way; the classes ignore
// the texture detail that this changes.
int32_t fn_lColourClass(const tdstRgb& c)
{
    const double dMax = std::max({c.r, c.g, c.b}), dMin = std::min({c.r, c.g, c.b});
    if (dMax - dMin < 30.0) return 0;
    return dMax == c.r ? 1 : dMax == c.g ? 2 : 3;
}

TEST_F(SceneTest, EachDefaultTrackFromItsGridShowsSkyAboveAndRoadBelow)
{
    for (const tdstTrackDescription& stTrack : {fn_stOvalTrack(), fn_stHillsTrack()}) {
        SCOPED_TRACE(stTrack.szName);
        tdstPicture a_stShown[2];
        for (bool bPrism : {false, true}) {
            SCOPED_TRACE(bPrism ? "TesselPrism" : "TesselFalcon");
            UseRenderer(bPrism);
            LoadTrack(stTrack.szName, E_AMBIENCE_DAY);
            PlaceCamera(0);
            const tdstPicture stPicture = Draw();
            ASSERT_EQ(stPicture.stFrame.lWidth, k_lSceneWidth);
            const tdstRgb stTop = stPicture.Mean(k_lMidX - 40, 8, k_lMidX + 40, 40);
            const tdstRgb stBottom =
                stPicture.Mean(k_lMidX - 20, k_lSceneHeight - 40, k_lMidX + 20, k_lSceneHeight - 8);
            EXPECT_TRUE(fn_bSkyLike(stTop)) << stTop.r << " " << stTop.g << " " << stTop.b;
            EXPECT_TRUE(fn_bRoadLike(stBottom)) << stBottom.r << " " << stBottom.g << " " << stBottom.b;
            EXPECT_FALSE(fn_bSkyLike(stBottom));
            a_stShown[bPrism] = stPicture;
        }
        // The two libraries colour by their own rules, but show the same
        // things in the same places: sky, road, verges and walls.
        int32_t lDiffering = 0;
        for (int32_t y = 0; y < k_lSceneHeight; ++y)
            for (int32_t x = 0; x < k_lSceneWidth; ++x)
                lDiffering += fn_lColourClass(a_stShown[0].At(x, y)) != fn_lColourClass(a_stShown[1].At(x, y));
        EXPECT_LT(lDiffering, k_lSceneWidth * k_lSceneHeight / 20);
    }
}

TEST_F(SceneTest, MirrorModeFlipsThePictureLeftToRight)
{
    LoadTrack(fn_stHillsTrack().szName, E_AMBIENCE_DAY);
    PlaceCamera(0);
    const tdstPicture stPlain = Draw();
    // The race start fills the race view once, with the mirror bits.
    g_stGameMode.bMirror = 1;
    fn_vFillRaceViewport(&m_stView, k_lSceneWidth, k_lSceneHeight, k_lFar, nullptr);
    ASSERT_TRUE(m_stView.ulFlags & k_ulViewReverseCull);
    const tdstPicture stMirror = Draw();
    // Each mirrored pixel shows what the plain picture shows at the opposite
    // column or one beside it; only polygon edges may differ.
    int32_t lDiffering = 0, lAsymmetric = 0;
    for (int32_t y = 0; y < k_lSceneHeight; ++y)
        for (int32_t x = 1; x < k_lSceneWidth - 1; ++x) {
            const int32_t lClass = fn_lColourClass(stMirror.At(x, y));
            const int32_t xFlip = k_lSceneWidth - 1 - x;
            bool bMatch = false;
            for (int32_t d = -1; d <= 1 && !bMatch; ++d) bMatch = lClass == fn_lColourClass(stPlain.At(xFlip + d, y));
            lDiffering += !bMatch;
            lAsymmetric += fn_lColourClass(stPlain.At(x, y)) != fn_lColourClass(stPlain.At(xFlip, y));
        }
    const int32_t lPixels = k_lSceneWidth * k_lSceneHeight;
    EXPECT_LT(lDiffering, lPixels / 100);
    // The view is not symmetric of itself, or the check would prove nothing.
    EXPECT_GT(lAsymmetric, lPixels / 20);
}

TEST_F(SceneTest, NightIsDarkerThanDay)
{
    // By night the level load reads the night textures and vertex light.
    LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_DAY);
    PlaceCamera(0);
    const double dDay = Draw().Mean(0, 0, k_lSceneWidth, k_lSceneHeight).Luma();
    LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_NIGHT);
    EXPECT_EQ(g_lNightSwitch, 1);
    PlaceCamera(0);
    const double dNight = Draw().Mean(0, 0, k_lSceneWidth, k_lSceneHeight).Luma();
    EXPECT_LT(dNight, dDay * 0.7) << dNight << " against " << dDay;
}

TEST_F(SceneTest, FogPullsFarPixelsTowardTheFogColour)
{
    for (bool bPrism : {false, true}) {
        SCOPED_TRACE(bPrism ? "TesselPrism" : "TesselFalcon");
        UseRenderer(bPrism);
        g_ulTrackOptions &= ~k_ulFogOption;
        LoadTrack(fn_stOvalTrack().szName, E_AMBIENCE_CLOUDY);
        PlaceCamera(0);
        const tdstFogColor& stFog = g_a_stAmbiences[E_AMBIENCE_CLOUDY].stFogColour;
        const tdstRgb stFogColour = {double(stFog.lRed), double(stFog.lGreen), double(stFog.lBlue)};
        // Just below the horizon lies the far road and ground; the bottom rows
        // are a few metres ahead.
        const auto fn_stFar = [](const tdstPicture& st) {
            return st.Mean(k_lMidX - 60, k_lMidY + 2, k_lMidX + 60, k_lMidY + 10);
        };
        const auto fn_stNear = [](const tdstPicture& st) {
            return st.Mean(k_lMidX - 20, k_lSceneHeight - 30, k_lMidX + 20, k_lSceneHeight - 8);
        };
        g_ulTrackOptions &= ~k_ulFogOption;
        fn_vSelectAmbience(E_AMBIENCE_CLOUDY);
        const tdstPicture stClear = Draw();
        g_ulTrackOptions |= k_ulFogOption;
        fn_vSelectAmbience(E_AMBIENCE_CLOUDY);
        const tdstPicture stFogged = Draw();
        const double dFarClear = fn_stFar(stClear).DistanceTo(stFogColour);
        const double dFarFogged = fn_stFar(stFogged).DistanceTo(stFogColour);
        EXPECT_LT(dFarFogged, dFarClear * 0.6) << dFarFogged << " against " << dFarClear;
        // Near pixels move less toward it than far ones.
        const double dNearPull =
            fn_stNear(stClear).DistanceTo(stFogColour) - fn_stNear(stFogged).DistanceTo(stFogColour);
        EXPECT_LT(dNearPull, dFarClear - dFarFogged);
    }
}

} // namespace
