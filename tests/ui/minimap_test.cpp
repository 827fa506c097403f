// tests/ui/minimap_test.cpp — the mini-map's texture and dots, the map
// picture's lines, and the road signs' fades.
#include "file_size_limit.h"
#include "hud_fixture.h"
#include "minimap.h"
#include "renderchoice.h"
#include "roadsigns.h"
#include "hudrace.h"
#include "shown_boxes.h"
#include "timing.h"

#include <vector>

namespace {

class MiniMapTest : public HudTest {
protected:
    void SetUp() override
    {
        HudTest::SetUp();
        InstallFonts();
        g_lScreenWidth = 640, g_lScreenHeight = 480;
        std::snprintf(g_stHudRace.szTrackFile, sizeof g_stHudRace.szTrackFile, "%s", "oval.trk");
        g_stHudRace.ulDisplayOptions = 1u << 4;
        g_stHudRace.p_lRoutePoints = m_a_lRoute.data();
        g_stHudRace.lRoutePointCount = int32_t(m_a_lRoute.size() / 2);
    }
    void TearDown() override
    {
        g_lFrameDelta = 0;
        HudTest::TearDown();
    }
    // A square route of 200 m sides around (1000, 500): scale 100 + 100 m.
    std::vector<int32_t> m_a_lRoute = {900 << 16, 400 << 16, 1100 << 16, 400 << 16, 1100 << 16, 600 << 16,
                                       900 << 16, 600 << 16};
};

TEST_F(MiniMapTest, NoDummymapNoMapAndNoDots)
{
    fn_vBuildMiniMap(nullptr);
    EXPECT_EQ(g_stMiniMap.lTexture, -1);
    g_stHudRace.lDotCount = 1;
    g_stHudRace.a_stDots[0] = {1000 << 16, 500 << 16, true, false};
    fn_vDisplayMiniMap(0, 0, 65536, 0, 65536);
    EXPECT_TRUE(Named("fn_vDisplayPoliceQuadrilatere").empty());

    // The texture there but no route point: no map either.
    Textures({{"oval", "dummymap", 7}});
    g_stHudRace.lRoutePointCount = 0;
    fn_vBuildMiniMap(nullptr);
    EXPECT_EQ(g_stMiniMap.lTexture, -1);
}

TEST_F(MiniMapTest, DotsInsideTheRangeAndMirrored)
{
    Textures({{"oval", "dummymap", 7}});
    fn_vBuildMiniMap(nullptr);
    ASSERT_EQ(g_stMiniMap.lTexture, 7);
    EXPECT_EQ(g_stMiniMap.lCentreX, 1000 << 16);
    EXPECT_EQ(g_stMiniMap.lScale, 200 << 16);
    g_stHudRace.lDotCount = 3;
    g_stHudRace.a_stDots[0] = {1100 << 16, 500 << 16, true, false};   // the player, half the scale right
    g_stHudRace.a_stDots[1] = {1000 << 16, 500 << 16, false, false};  // at the centre
    g_stHudRace.a_stDots[2] = {1300 << 16, 500 << 16, false, false};  // outside the square
    ClearLog();
    fn_vDisplayMiniMap(0, 0, 65536, 0, -65536);   // heading along -y: no turn
    auto a_q = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_EQ(a_q.size(), 3u);                     // the map, one other, the player last
    EXPECT_EQ(a_q[0]->stPoliceQuad->lTextureSlot, 7);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lX, 13);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lY, 480 - 85 - 49);
    EXPECT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].lRed, 0);
    EXPECT_FLOAT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].fS, 0.0f);
    EXPECT_EQ(a_q[1]->stPoliceQuad->lTextureSlot, 21);        // "K": 40 wide, centred on (61, 395)
    EXPECT_EQ(a_q[1]->stPoliceQuad->a_stCorner[0].lX, 61 - 20);
    EXPECT_EQ(a_q[2]->stPoliceQuad->a_stCorner[0].lX, 61 - 24 - 20);   // "J", x negated
    g_stHudRace.bMirrorTrack = true;
    ClearLog();
    fn_vDisplayMiniMap(0, 0, 65536, 0, -65536);
    a_q = Named("fn_vDisplayPoliceQuadrilatere");
    ASSERT_EQ(a_q.size(), 3u);
    EXPECT_EQ(a_q[2]->stPoliceQuad->a_stCorner[0].lX, 61 + 24 - 20);
    EXPECT_FLOAT_EQ(a_q[0]->stPoliceQuad->a_stCorner[0].fS, 1.0f);   // corners in mirrored order

    // Hidden cars and the ghost variant of time attack show only the player.
    g_stHudRace.a_stDots[1].bHidden = true;
    ClearLog();
    fn_vDisplayMiniMap(0, 0, 65536, 0, -65536);
    EXPECT_EQ(Named("fn_vDisplayPoliceQuadrilatere").size(), 2u);
}

TEST_F(MiniMapTest, MapPictureLinesSkipPointsOutside)
{
    std::vector<uint8_t> a_uc(256 * 256, 0);
    fn_vDrawMapLine(250, 10, 260, 10, 255, a_uc.data());
    EXPECT_EQ(a_uc[10 * 256 + 250], 255);
    EXPECT_EQ(a_uc[10 * 256 + 255], 255);
    EXPECT_EQ(a_uc[11 * 256 + 0], 0);              // nothing wrapped into the next row
    fn_vDrawMapLine(-5, -5, 3, 3, 9, a_uc.data());
    EXPECT_EQ(a_uc[0], 9);
    EXPECT_EQ(a_uc[3 * 256 + 3], 9);
    fn_vDrawMapLine(20, 0, 22, 100, 7, a_uc.data());   // steps along y
    EXPECT_EQ(a_uc[100 * 256 + 22], 7);
    EXPECT_EQ(a_uc[50 * 256 + 21], 7);
    fn_vDrawMapLine(0, 0, 5, 5, 1, nullptr);

    Textures({{"oval", "dummymap", 7}});
    fn_vBuildMiniMap("map.raw");
    EXPECT_EQ(std::filesystem::file_size(m_stDir / "map.raw"), 65536u);

    // A full disk keeps the last picture whole, and the player is told.
    ShownBoxes stBoxes;
    g_stHudRace.lRoutePointCount = 2;
    {
        FileSizeLimit stFull(4096);
        fn_vBuildMiniMap("map.raw");
    }
    EXPECT_EQ(std::filesystem::file_size(m_stDir / "map.raw"), 65536u);
    EXPECT_FALSE(stBoxes.boxes().empty());
}

TEST_F(MiniMapTest, RoadSignsFadeInAndOut)
{
    g_stHudRace.bRacerSignsOn = true;
    fn_vSetupSignGlyphs();
    ASSERT_TRUE(g_stRoadSigns.bOn);
    fn_vSetRoadSign(3);
    g_lFrameDelta = 65536;
    std::vector<int32_t> a_lAlpha;
    for (int32_t i = 0; i < 8; ++i) {
        fn_vDrawRoadSigns(255.0f);
        a_lAlpha.push_back(g_stRoadSigns.lAlpha);
    }
    EXPECT_EQ(a_lAlpha, (std::vector<int32_t>{16, 32, 48, 64, 80, 64, 48, 32}));
    fn_vStopRoadSign();
    EXPECT_EQ(g_stRoadSigns.lShown, 0);
    // A font without the sign glyphs: no road signs.
    InstallFonts("5");
    fn_vSetupSignGlyphs();
    EXPECT_FALSE(g_stRoadSigns.bOn);
}

} // namespace
