// The living track in the race view of both default tracks on TesselFalcon:
// the banner scrolls, the marshal waves and is back where it began after one
// loop, lamp halos light the night, rain falls as streaks, a skid strip
// darkens the road. Each check compares pictures drawn through the scene
// callbacks with the effect stepped, made or taken away.
#include "ambience_writer.h"
#include "scene_fixture.h"
#include "track_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int32_t k_lHorizon = k_lSceneHeight / 2;   // the camera looks level

const std::vector<tdstTrackDescription>& fn_a_stDefaultTracks()
{
    static const std::vector<tdstTrackDescription> a_st = {fn_stOvalTrack(), fn_stHillsTrack()};
    return a_st;
}

// A picture as a file to look at when a check fails (DM_SCENE_DUMP=dir).
void fn_vDump(const tdstPicture& st, const std::string& szName)
{
    const char* szDir = std::getenv("DM_SCENE_DUMP");
    if (!szDir) return;
    FILE* p_f = std::fopen((std::string(szDir) + "/" + szName + ".ppm").c_str(), "wb");
    if (!p_f) return;
    std::fprintf(p_f, "P6 %d %d 255\n", st.stFrame.lWidth, st.stFrame.lHeight);
    for (int32_t y = 0; y < st.stFrame.lHeight; ++y)
        for (int32_t x = 0; x < st.stFrame.lWidth; ++x) {
            const tdstRgb c = st.At(x, y);
            const unsigned char a_uc[3] = {(unsigned char)c.r, (unsigned char)c.g, (unsigned char)c.b};
            std::fwrite(a_uc, 1, 3, p_f);
        }
    std::fclose(p_f);
}

// Pixels where two pictures differ, with what each shows there.
struct tdstChange {
    int32_t x, y;
    tdstRgb stBefore, stAfter;
};
std::vector<tdstChange> fn_a_stChanges(const tdstPicture& stBefore, const tdstPicture& stAfter)
{
    std::vector<tdstChange> a_st;
    for (int32_t y = 0; y < k_lSceneHeight; ++y)
        for (int32_t x = 0; x < k_lSceneWidth; ++x) {
            const size_t i = size_t(y * k_lSceneWidth + x);
            if (stBefore.stFrame.a_uwPixels[i] != stAfter.stFrame.a_uwPixels[i])
                a_st.push_back({x, y, stBefore.At(x, y), stAfter.At(x, y)});
        }
    return a_st;
}

// The banner texture: a red checker, little green or blue.
bool fn_bBannerLike(const tdstRgb& c)
{
    return c.r > 60 && c.g < 0.35 * c.r && c.b < 0.35 * c.r;
}

// The road texture: a dull grey.
bool fn_bGreyRoad(const tdstRgb& c)
{
    return std::abs(c.r - c.g) < 30 && std::abs(c.b - c.g) < 40;
}

class EffectsSceneTest : public SceneTest {
protected:
    // Each default track loaded in the ambience, the camera behind the first
    // grid place, looking at the start line where the marshal, a lamp post
    // and the banner stand, and the effects started.
    void ForEachTrack(int32_t lAmbience, const std::function<void(const std::string&)>& fnCheck)
    {
        for (const tdstTrackDescription& stTrack : fn_a_stDefaultTracks()) {
            SCOPED_TRACE(stTrack.szName);
            // Each track on a fresh engine and texture sets, as each race
            // reads its texture projects anew.
            if (&stTrack != &fn_a_stDefaultTracks().front()) UseRenderer(m_bPrism);
            LoadTrack(stTrack.szName, lAmbience);
            PlaceCamera(0);
            StartEffects();
            if (HasFatalFailure()) return;
            fnCheck(stTrack.szName);
        }
    }
};

TEST_F(EffectsSceneTest, TheBannerScrollsBetweenFrames)
{
    ForEachTrack(E_AMBIENCE_DAY, [&](const std::string& szTrack) {
        tdstAnimatedTexture* p_stBanner = fn_p_stFindAnimatedTexture("banner");
        ASSERT_NE(p_stBanner, nullptr);
        ASSERT_GT(p_stBanner->lQuadCount + p_stBanner->lTriangleCount, 0) << "the banner's faces are bound";
        // The marshal waves the banner: the camera 3.0 behind him at the
        // flag's height, looking along the road.
        const tdstAnimPlacement& stPlace = *g_a_stAnims3D[0].p_stPlacement;
        const tdstVector3D& stAhead = g_stCurrentCamera.stFrame.stOrientation.a_stRow[2];
        AimCamera({stPlace.stPosition.x - 3 * stAhead.x, stPlace.stPosition.y - 3 * stAhead.y,
                   stPlace.stPosition.z + FIX_ONE * 5 / 2},
                  tdstVector3D(stAhead));
        fn_vUpdateAnims3D(0);
        const tdstPicture stBefore = Draw();
        // One step of the banner's period.
        fn_vUpdateAnimatedTextures(p_stBanner->lPeriod);
        const tdstPicture stAfter = Draw();
        fn_vDump(stBefore, szTrack + "-banner-0");
        fn_vDump(stAfter, szTrack + "-banner-1");
        // Only the banner's checker moves: every changed pixel shows the
        // banner before and after.
        int32_t lBanner = 0, lOther = 0;
        for (const tdstChange& c : fn_a_stChanges(stBefore, stAfter)) {
            const bool bBanner = fn_bBannerLike(c.stBefore) && fn_bBannerLike(c.stAfter);
            lBanner += bBanner;
            lOther += !bBanner;
        }
        EXPECT_GT(lBanner, 200);
        EXPECT_EQ(lOther, 0);
    });
}

TEST_F(EffectsSceneTest, TheMarshalWavesAndRepeatsAfterOneLoop)
{
    ForEachTrack(E_AMBIENCE_DAY, [&](const std::string& szTrack) {
        tdstAnim3D& stMarshal = g_a_stAnims3D[0];
        const int32_t lFrames = g_a_st3DAnimations[stMarshal.lAnimation].p_stA3D->wNbFrames;
        const int32_t lStep = g_a_st3DAnimations[stMarshal.lAnimation].lFrameDuration + 1;
        ASSERT_GT(lFrames, 2);
        fn_vUpdateAnims3D(0);
        ASSERT_TRUE(stMarshal.ulFlags & (1u << 2)) << "seen from the followed car's sector";
        // The camera 3.0 behind him at the flag's height, looking along the road.
        const tdstAnimPlacement& stPlace = *stMarshal.p_stPlacement;
        const tdstVector3D& stAhead = g_stCurrentCamera.stFrame.stOrientation.a_stRow[2];
        AimCamera({stPlace.stPosition.x - 3 * stAhead.x, stPlace.stPosition.y - 3 * stAhead.y,
                   stPlace.stPosition.z + FIX_ONE * 5 / 2},
                  tdstVector3D(stAhead));
        const tdstPicture stStart = Draw();
        ASSERT_GT(fn_lAnimCopyCount(), 0);
        std::vector<tdstPicture> a_stLoop;
        for (int32_t f = 1; f <= lFrames; ++f) {
            fn_vUpdateAnims3D(lStep);
            a_stLoop.push_back(Draw());
        }
        fn_vDump(stStart, szTrack + "-marshal-0");
        fn_vDump(a_stLoop[size_t(lFrames / 2 - 1)], szTrack + "-marshal-half");
        EXPECT_EQ(stMarshal.wCurrentFrame, 0);
        // The flag moves within the loop ...
        EXPECT_GT(fn_a_stChanges(stStart, a_stLoop[size_t(lFrames / 2 - 1)]).size(), 20u);
        // ... and after one loop every pixel is back.
        EXPECT_EQ(fn_a_stChanges(stStart, a_stLoop.back()).size(), 0u);
    });
}

TEST_F(EffectsSceneTest, LampHalosBrightenTheNightAroundTheLamps)
{
    // The halos are drawn after the opaque scene on either library.
    for (bool bPrism : {false, true}) {
        SCOPED_TRACE(bPrism ? "TesselPrism" : "TesselFalcon");
        UseRenderer(bPrism);
        ForEachTrack(E_AMBIENCE_NIGHT, [&](const std::string& szTrack) {
            fn_vUpdateAnims3D(0);
            // The lamp posts line the run-off's far edge: the camera 12.0
            // behind the nearest halo ahead of the grid, 4.5 below it,
            // looking along the road.
            const tdstVector3D stGrid = g_stCurrentCamera.stFrame.stPosition;
            const tdstVector3D stAhead = g_stCurrentCamera.stFrame.stOrientation.a_stRow[2];
            const tdstVector3D* p_stNearest = nullptr;
            double dNearest = 1e30;
            for (int32_t s = 0; s < g_lNbSectors; ++s)
                if (const tdstObject3D* p_st = g_a_stSectors[s].p_stObject; p_st && p_st->p_stHaloPositions)
                    for (int32_t h = 0; h < p_st->lNbHalos; ++h) {
                        const tdstVector3D& stHalo = p_st->p_stHaloPositions[h];
                        const double dx = double(stHalo.x - stGrid.x), dy = double(stHalo.y - stGrid.y);
                        if (dx * stAhead.x + dy * stAhead.y <= 0 || std::hypot(dx, dy) >= dNearest) continue;
                        dNearest = std::hypot(dx, dy);
                        p_stNearest = &stHalo;
                    }
            ASSERT_NE(p_stNearest, nullptr) << "a lamp ahead of the grid";
            AimCamera({p_stNearest->x - 12 * stAhead.x, p_stNearest->y - 12 * stAhead.y, p_stNearest->z - FIX_ONE * 9 / 2},
                      stAhead);
            const tdstPicture stLit = Draw();
            // The same view with the lamps' halos taken off their sectors.
            std::vector<std::pair<tdstObject3D*, int32_t>> a_stSaved;
            for (int32_t s = 0; s < g_lNbSectors; ++s)
                if (tdstObject3D* p_st = g_a_stSectors[s].p_stObject; p_st && p_st->lNbHalos > 0) {
                    a_stSaved.emplace_back(p_st, p_st->lNbHalos);
                    p_st->lNbHalos = 0;
                }
            ASSERT_FALSE(a_stSaved.empty());
            const tdstPicture stDark = Draw();
            for (auto& [p_st, lCount] : a_stSaved) p_st->lNbHalos = lCount;
            fn_vDump(stLit, szTrack + (bPrism ? "-prism" : "") + "-halo-lit");
            fn_vDump(stDark, szTrack + (bPrism ? "-prism" : "") + "-halo-dark");
            int32_t lBrighter = 0, lDarker = 0, lBelowEye = 0;
            for (const tdstChange& c : fn_a_stChanges(stDark, stLit)) {
                const double dGain = c.stAfter.Luma() - c.stBefore.Luma();
                lBrighter += dGain > 4.0;
                lDarker += dGain < -4.0;
                // The lamp heads stand 4.5 above the eye: their halos lie above
                // the horizon, off the road.
                lBelowEye += dGain > 4.0 && c.y > k_lHorizon + 4;
            }
            EXPECT_GT(lBrighter, 100);
            EXPECT_EQ(lDarker, 0);
            EXPECT_EQ(lBelowEye, 0);
        });
    }
}


// The race's side of the weather: running, a 30th of a second, the ground
// under the camera and the followed car's sector (open to the sky on the
// default tracks).
constexpr int32_t k_lFrameTime = FIX_ONE / 30;
bool fn_bRaceWeatherView(tdstWeatherView* p_stView)
{
    p_stView->bRaceRunning = true;
    p_stView->lFrameDelta = k_lFrameTime;
    p_stView->lGroundHeight = g_stCurrentCamera.stFrame.stPosition.z - FIX_ONE * 3 / 2;
    p_stView->p_stSector = fn_p_stFollowedSector();
    return true;
}

TEST_F(EffectsSceneTest, RainFallsAsStreaksInTheRainAmbience)
{
    ForEachTrack(E_AMBIENCE_RAIN, [&](const std::string& szTrack) {
        fn_vSetWeatherSource(fn_bRaceWeatherView);
        fn_vUpdateAnims3D(0);
        const tdstPicture stDry = Draw();
        // The ambience's update brings the rain; the particles fall one frame.
        tdstParticleSystem* p_stRain = g_a_p_stParticleSystems[E_PARTICLES_WEATHER];
        fn_vUpdateAmbience(k_lFrameTime);
        EXPECT_GT(p_stRain->lCount, 400) << "the first frame fills the air around the camera";
        fn_vUpdateParticleSystem(p_stRain, k_lFrameTime);
        const tdstPicture stWet = Draw();
        fn_vDump(stDry, szTrack + "-rain-0");
        fn_vDump(stWet, szTrack + "-rain-1");
        // Streaks all over the view: above and below the horizon, in most
        // eighths of its width, and thin: no row changes across its width.
        const std::vector<tdstChange> a_stChanges = fn_a_stChanges(stDry, stWet);
        int32_t lAbove = 0, lBelow = 0;
        std::vector<int32_t> a_lBands(8, 0), a_lRows(k_lSceneHeight, 0);
        for (const tdstChange& c : a_stChanges) {
            (c.y < k_lHorizon ? lAbove : lBelow) += 1;
            ++a_lBands[size_t(c.x * 8 / k_lSceneWidth)];
            ++a_lRows[size_t(c.y)];
        }
        EXPECT_GT(lAbove, 50);
        EXPECT_GT(lBelow, 50);
        EXPECT_GE(std::count_if(a_lBands.begin(), a_lBands.end(), [](int32_t n) { return n > 0; }), 6);
        EXPECT_LT(*std::max_element(a_lRows.begin(), a_lRows.end()), k_lSceneWidth / 2);
        fn_vSetWeatherSource(nullptr);
    });
}

TEST_F(EffectsSceneTest, ASkidStripDarkensTheRoad)
{
    ForEachTrack(E_AMBIENCE_DAY, [&](const std::string& szTrack) {
        // The race set-up makes the skid once and sets it up again for each
        // track, empty.
        tdstSkid* p_stSkid = Create_Skid(g_a_p_stSkids[0], fn_szLightingName());
        ASSERT_NE(p_stSkid, nullptr);
        g_a_p_stSkids[0] = p_stSkid;
        fn_vUpdateAnims3D(0);
        const tdstPicture stClean = Draw();
        // A wheel sliding straight ahead for ten units from the road 4.0
        // ahead of the camera.
        const tdstVector3D& stEye = g_stCurrentCamera.stFrame.stPosition;
        const tdstVector3D& stAhead = g_stCurrentCamera.stFrame.stOrientation.a_stRow[2];
        const tdstVector3D& stSide = g_stCurrentCamera.stFrame.stOrientation.a_stRow[0];
        const tdstVector3D stFrom = {stEye.x + 4 * stAhead.x, stEye.y + 4 * stAhead.y, stEye.z - FIX_ONE * 3 / 2};
        for (int32_t lHalf = 2; lHalf <= 20; ++lHalf) {
            const tdstVector3D stCentre = {stFrom.x + lHalf * stAhead.x / 2, stFrom.y + lHalf * stAhead.y / 2, stFrom.z};
            fn_vAddSkidPoint(p_stSkid, stCentre, stSide, {0, 0, FIX_ONE}, FIX_ONE / 4);
        }
        fn_vEndSkid(p_stSkid);
        const tdstPicture stSkidded = Draw();
        fn_vDump(stClean, szTrack + "-skid-0");
        fn_vDump(stSkidded, szTrack + "-skid-1");
        int32_t lDarker = 0, lBrighter = 0, lOnRoad = 0, lAboveEye = 0;
        for (const tdstChange& c : fn_a_stChanges(stClean, stSkidded)) {
            const double dGain = c.stAfter.Luma() - c.stBefore.Luma();
            lDarker += dGain < -4.0;
            lBrighter += dGain > 4.0;
            lOnRoad += dGain < -4.0 && fn_bGreyRoad(c.stBefore);
            lAboveEye += c.y < k_lHorizon;
        }
        EXPECT_GT(lDarker, 200);
        EXPECT_EQ(lBrighter, 0);
        EXPECT_GT(lOnRoad, lDarker * 9 / 10) << "the strip lies on the road";
        EXPECT_EQ(lAboveEye, 0);
    });
}

// The engine's sprite entry, wrapped to note which calls of the device log
// the sectors' lamp halos made (other sprites go through the same entry).
decltype(tdst3DEngineDll::fn_vDisplaySprites3D) s_pfnEngineSprites = nullptr;
std::vector<const tdstSprite3D*> s_a_p_stSectorHalos;
std::vector<std::pair<size_t, size_t>> s_a_stHaloSpans;
void fn_vNoteHaloSprites(tdstSprite3D* p_stSprites, int32_t lCount, int32_t lUnused)
{
    const size_t ulFrom = fn_rSwDDrawLog().size();
    s_pfnEngineSprites(p_stSprites, lCount, lUnused);
    if (std::find(s_a_p_stSectorHalos.begin(), s_a_p_stSectorHalos.end(), p_stSprites) != s_a_p_stSectorHalos.end())
        s_a_stHaloSpans.emplace_back(ulFrom, fn_rSwDDrawLog().size());
}

} // namespace

// On TesselPrism the night frame's lamp halos come after the whole opaque
// scene: every draw made with blending on follows the last opaque one, and
// the halos write no depth (so nothing drawn later is hidden by a halo).
TEST_F(EffectsSceneTest, OnTesselPrismTheHalosAreDrawnAfterTheOpaqueScene)
{
    constexpr const char* k_szBlendOn = "SetRenderState(27,1)", *k_szBlendOff = "SetRenderState(27,0)";
    constexpr const char* k_szDepthWriteOn = "SetRenderState(14,1)", *k_szDepthWriteOff = "SetRenderState(14,0)";
    UseRenderer(true);
    ForEachTrack(E_AMBIENCE_NIGHT, [&](const std::string&) {
        fn_vUpdateAnims3D(0);
        s_a_p_stSectorHalos.clear();
        s_a_stHaloSpans.clear();
        for (int32_t s = 0; s < g_lNbSectors; ++s)
            if (const tdstObject3D* p_st = g_a_stSectors[s].p_stObject; p_st && p_st->lNbHalos > 0)
                s_a_p_stSectorHalos.push_back(p_st->p_stHaloSprites);
        ASSERT_FALSE(s_a_p_stSectorHalos.empty());
        s_pfnEngineSprites = g_st3DEngineDll.fn_vDisplaySprites3D;
        g_st3DEngineDll.fn_vDisplaySprites3D = fn_vNoteHaloSprites;
        fn_vSwDDrawEnableLog(true);
        fn_vSwDDrawClearLog();
        Draw();
        fn_vSwDDrawEnableLog(false);
        g_st3DEngineDll.fn_vDisplaySprites3D = s_pfnEngineSprites;
        auto fn_bInHalo = [](size_t ulCall) {
            return std::any_of(s_a_stHaloSpans.begin(), s_a_stHaloSpans.end(),
                               [ulCall](const std::pair<size_t, size_t>& st) {
                                   return ulCall >= st.first && ulCall < st.second;
                               });
        };
        // States go through the library's cache, so a frame sends only what
        // changed; each frame here sends blending and depth writes before its
        // first draw (the last frame ended with a halo's).
        int32_t lBlend = -1, lDepthWrite = -1;
        // The track's transparent faces (the start line's glass) are blended
        // too and keep their depth; the halos write none.
        int32_t lDraw = 0, lLastOpaque = -1, lFirstBlended = -1, lHalos = 0, lHalosWritingDepth = 0, lOpaqueHalos = 0;
        const std::vector<std::string>& a_szLog = fn_rSwDDrawLog();
        for (size_t ulCall = 0; ulCall < a_szLog.size(); ++ulCall) {
            const std::string& szCall = a_szLog[ulCall];
            if (szCall == k_szBlendOn) lBlend = 1;
            if (szCall == k_szBlendOff) lBlend = 0;
            if (szCall == k_szDepthWriteOn) lDepthWrite = 1;
            if (szCall == k_szDepthWriteOff) lDepthWrite = 0;
            if (szCall.rfind("DrawIndexedPrimitive", 0) != 0 && szCall.rfind("DrawPrimitive", 0) != 0) continue;
            ASSERT_GE(lBlend, 0) << "draw " << lDraw << " before the frame set its blending";
            ASSERT_GE(lDepthWrite, 0) << "draw " << lDraw << " before the frame set its depth writes";
            if (lBlend == 0) lLastOpaque = lDraw;
            else if (lFirstBlended < 0) lFirstBlended = lDraw;
            if (fn_bInHalo(ulCall)) {
                ++lHalos;
                lHalosWritingDepth += lDepthWrite;
                lOpaqueHalos += lBlend == 0;
            }
            ++lDraw;
        }
        EXPECT_GT(lLastOpaque, 0);
        ASSERT_GT(lHalos, 0) << "no halo drawn";
        EXPECT_GT(lFirstBlended, lLastOpaque);
        EXPECT_EQ(lOpaqueHalos, 0) << "a halo drawn without blending";
        EXPECT_EQ(lHalosWritingDepth, 0) << "a halo writing depth";
    });
}
