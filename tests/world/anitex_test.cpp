// Animated textures and texture sets: binding to faces and sprites, flips,
// scrolls, the option gate, and the set list's lookups and unloading.
#include "anim3d.h"
#include "anitex.h"
#include "mesh_fixture.h"
#include "options.h"
#include "sector.h"
#include "texset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Slots 0-9 are plain, 10 shows "flip", 20 shows "scroll"; -1 and others
// have no descriptor.
tdstTextureDescriptor g_a_stDescriptors[3];
tdstTextureDescriptor* fn_p_stAttr(int32_t lSlot)
{
    if (lSlot >= 0 && lSlot < 10) return &g_a_stDescriptors[0];
    if (lSlot == 10) return &g_a_stDescriptors[1];
    if (lSlot == 20) return &g_a_stDescriptors[2];
    return nullptr;
}
// Converts lCount points, two floats each, to 16.16 fixed point: 10.5 becomes 688128. The slot is
// ignored.
void fn_vGetCoords(int32_t, int32_t lCount, const float* p_fIn, int32_t* p_lOut)
{
    for (int32_t i = 0; i < 2 * lCount; ++i) p_lOut[i] = int32_t(p_fIn[i] * 65536.0f);
}
// One entry per rescale call, holding the fixed-point coordinates as they were passed in. Tests
// use it both to count the calls and to check the values before they become floats.
std::vector<std::vector<int32_t>> g_a_a_lRescaled;
void fn_vRescale(int32_t, int32_t lCount, const int32_t* p_lIn, float* p_fOut)
{
    g_a_a_lRescaled.emplace_back(p_lIn, p_lIn + 2 * lCount);
    for (int32_t i = 0; i < 2 * lCount; ++i) p_fOut[i] = float(p_lIn[i]) / 65536.0f;
}

std::vector<tdstDesSprite*> g_a_p_stExtraSprites;
Mesh* g_p_stCarPart = nullptr;
// Offers the binder what no sector holds: the car part, if one is set, then the sprites. It must
// give the same items on every walk, because bound counts are compared with capacities.
void fn_vVisitExtras(tdfn_vBindObject pfnObject, tdfn_vBindSprite pfnSprite)
{
    if (g_p_stCarPart) pfnObject(&g_p_stCarPart->stObject);
    for (tdstDesSprite* p_st : g_a_p_stExtraSprites) pfnSprite(p_st);
}

class AnimatedTextureTest : public WorldMeshTest {
protected:
    Mesh road, car;
    std::vector<tdstSector> a_stSectors;
    tdstDesSprite stSprite{}, stPlainSprite{};
    tdstAnimatedTexture* p_stFlip = nullptr;
    tdstAnimatedTexture* p_stScroll = nullptr;

    void SetUp() override
    {
        WorldMeshTest::SetUp();
        // The case is deliberately the reverse of the record names below, "FLIP" against "flip"
        // and "scroll" against "SCROLL", so binding works only if names are matched without regard
        // to case.
        std::strcpy(g_a_stDescriptors[1].szAnimationName, "FLIP");
        std::strcpy(g_a_stDescriptors[2].szAnimationName, "scroll");
        g_st3DEngineDll.IdTexture2AttrMapDll = fn_p_stAttr;
        g_st3DEngineDll.fn_vGetTexCoords = fn_vGetCoords;
        g_st3DEngineDll.RescaleTexCoordsDll = fn_vRescale;
        g_a_a_lRescaled.clear();

        road.a_stVertices = {{0, 0, 0}, {F(1), 0, 0}, {0, F(1), 0}, {F(1), F(1), 0}};
        road.Tri(0, 1, 2, TEXTURE, road.UV(10));
        road.Tri(0, 1, 2, TEXTURE, road.UV(-1));   // no descriptor: not bound
        road.Tri(0, 1, 2, FLAT, nullptr);
        tdstFaceUV* p_stUV = road.UV(20);
        // Only the first corner is over 10, which lets the scroll test show that one such corner
        // shifts all four. Corners 0, 1, 3, 2 of the quad go round the square in order.
        p_stUV->a_fUV[0][0] = 10.5f, p_stUV->a_fUV[1][0] = 9.0f, p_stUV->a_fUV[2][0] = 9.5f, p_stUV->a_fUV[3][0] = 9.0f;
        road.Quad(0, 1, 3, 2, TEXTURE, p_stUV);
        // Slot 3 has a descriptor, but no animation name is written to it, so this quad must stay
        // unbound.
        road.Quad(0, 1, 3, 2, TEXTURE, road.UV(3));
        road.Bind(k_lObjectSector);
        car.a_stVertices = road.a_stVertices;
        car.Quad(0, 1, 3, 2, TEXTURE, car.UV(10));
        car.Bind(k_lObjectCarPart);
        a_stSectors.resize(1);
        a_stSectors[0].p_stObject = &road.stObject;
        g_a_stSectors = a_stSectors.data();
        g_lNbSectors = 1;

        stSprite.lTextureSlot = 10;
        stPlainSprite.lTextureSlot = 4;
        g_a_p_stExtraSprites = {&stSprite, &stPlainSprite};
        g_p_stCarPart = &car;
        fn_vSetAnimatedTextureSources(fn_vVisitExtras);

        p_stFlip = fn_p_stGetFreeAnimatedTexture();
        // Marked in use before the next free record is requested, so that the scroll does not get
        // the same one.
        p_stFlip->ucState = k_ucAnimatedInUse;
        std::strcpy(p_stFlip->szName, "flip");
        p_stFlip->ucMode = k_ucAnimatedFlip;
        p_stFlip->lPeriod = F(0.25);
        p_stFlip->p_stFrames = fn_p_stAllocAnimatedFrames(4);
        // The field has two meanings: the number of frames for a flip, and the v step for a
        // scroll, where 0 below keeps v still. The frames are slots 100 to 103, so a shown slot
        // tells the frame directly.
        p_stFlip->p_stFrames->lVStepOrFrameCount = 4;
        for (int32_t i = 0; i < 4; ++i) p_stFlip->p_stFrames->p_lFrameSlots[i] = 100 + i;
        p_stScroll = fn_p_stGetFreeAnimatedTexture();
        p_stScroll->ucState = k_ucAnimatedInUse;
        std::strcpy(p_stScroll->szName, "SCROLL");
        p_stScroll->ucMode = k_ucAnimatedScroll;
        p_stScroll->lPeriod = F(0.5);
        // A scroll keeps its one texture and moves the coordinates, so it needs no frame slots.
        p_stScroll->p_stFrames = fn_p_stAllocAnimatedFrames(0);
        p_stScroll->p_stFrames->lTextureSlot = 20;
        p_stScroll->p_stFrames->lUStep = F(0.25);
        p_stScroll->p_stFrames->lVStepOrFrameCount = 0;
        // Bit 1 is the option that waiting flips look at. It is on by default, so only the gate
        // test has to deal with it.
        g_ulTrackOptions = 1u << 1;
    }
    void TearDown() override
    {
        g_p_stCarPart = nullptr;
        g_a_p_stExtraSprites.clear();
        g_a_stSectors = nullptr;
        g_lNbSectors = 0;
        g_ulTrackOptions = 0;
        WorldMeshTest::TearDown();
    }
    // Reads the slot through the face's own mapping, so it sees what an update wrote to the face
    // and not what the record claims.
    int32_t Slot(Mesh& m, bool bQuad, size_t i) const
    {
        const uintptr_t ul = bQuad ? m.a_stQuads[i].ulMapping : m.a_stTriangles[i].ulMapping;
        return fn_p_stFaceUV(ul)->lTextureSlot;
    }
};

} // namespace

// The flip gets one triangle from the road, one quad from the car part and one sprite; the scroll
// gets the road's first quad. Equal counts and capacities show that sizing and filling the lists
// agree on which faces match.
TEST_F(AnimatedTextureTest, BindingCountsEqualTheBoundListsAcrossSectorsSourcesAndSprites)
{
    fn_vBindAnimatedTextures();
    EXPECT_EQ(p_stFlip->lTriangleCapacity, 1);
    EXPECT_EQ(p_stFlip->lQuadCapacity, 1) << "the car part";
    EXPECT_EQ(p_stFlip->lSpriteCapacity, 1);
    EXPECT_EQ(p_stFlip->lTriangleCount, p_stFlip->lTriangleCapacity);
    EXPECT_EQ(p_stFlip->lQuadCount, p_stFlip->lQuadCapacity);
    EXPECT_EQ(p_stFlip->lSpriteCount, p_stFlip->lSpriteCapacity);
    EXPECT_EQ(p_stFlip->p_p_stTriangles[0], &road.a_stTriangles[0]);
    EXPECT_EQ(p_stFlip->p_p_stQuads[0], &car.a_stQuads[0]);
    EXPECT_EQ(p_stFlip->p_p_stSprites[0], &stSprite);
    EXPECT_EQ(p_stScroll->lQuadCount, 1);
    EXPECT_EQ(p_stScroll->lTriangleCount, 0);
    // Bits 17 and 18 are tested together, and both must be set.
    EXPECT_EQ(road.a_stQuads[0].ulFlags & (3u << 17), 3u << 17) << "scrolled faces get the addressing bits";
    EXPECT_EQ(road.a_stTriangles[0].ulFlags & (3u << 17), 0u) << "flipped faces do not";
    EXPECT_EQ(p_stScroll->p_a_lQuadUV[0][0], F(10.5)) << "the face's coordinates read into the record";

    // Binding again (a second race) counts afresh.
    fn_vBindAnimatedTextures();
    EXPECT_EQ(p_stFlip->lQuadCount, 1);
    EXPECT_EQ(p_stFlip->lQuadCapacity, 1);
}

// Steps are the elapsed time divided by the 0.25 s period, and the remainder stays in the timer.
// From frame 3, 0.5 s is 2 steps: (3 + 2) mod 4 = 1. From frame 0, 1.75 s plus 5 units is 7 steps:
// 7 mod 4 = 3, with 5 units left. Half a period makes no step and keeps its 0.125 s.
TEST_F(AnimatedTextureTest, FlipsAdvanceByWholeStepsModuloTheFrameCount)
{
    fn_vBindAnimatedTextures();
    struct Case {
        int32_t lFrom, lTime, lShown, lTimerLeft;
    };
    // A 4-frame flip at frame 3 advanced 2 steps shows frame 1; a long
    // frame (after a pause) makes several steps; a short one none.
    for (const Case& c : {Case{3, F(0.5), 1, 0}, Case{0, F(1.75) + 5, 3, 5}, Case{2, F(0.125), 2, F(0.125)}}) {
        p_stFlip->p_stFrames->lCurrentFrame = c.lFrom;
        p_stFlip->lTimer = 0;
        fn_vUpdateAnimatedTextures(c.lTime);
        EXPECT_EQ(p_stFlip->p_stFrames->lCurrentFrame, c.lShown) << c.lFrom;
        EXPECT_EQ(p_stFlip->lTimer, c.lTimerLeft);
        // With no step the faces are not rewritten. In the last row the frame was set to 2 by hand
        // while the faces still show 103 from the row before, so comparing slots there would fail.
        if (c.lShown != c.lFrom) {
            EXPECT_EQ(Slot(road, false, 0), 100 + c.lShown);
            EXPECT_EQ(Slot(car, true, 0), 100 + c.lShown);
            EXPECT_EQ(stSprite.lTextureSlot, 100 + c.lShown);
        }
    }
    EXPECT_EQ(stPlainSprite.lTextureSlot, 4);
    EXPECT_EQ(Slot(road, false, 1), -1);
}

// Each update lasts one period. The first moves the hidden frame to 1 and leaves slot 10 on the
// face. Once the option is on, the next one shows frame 2, slot 102, and not 101, so a waiting
// flip resumes where its count has got to.
TEST_F(AnimatedTextureTest, TheOptionGatesFlipsThatWaitForIt)
{
    fn_vBindAnimatedTextures();
    p_stFlip->p_stFrames->ucWaitForOption = 1;
    g_ulTrackOptions = 0;
    fn_vUpdateAnimatedTextures(F(0.25));
    EXPECT_EQ(p_stFlip->p_stFrames->lCurrentFrame, 1) << "the frame still counts";
    EXPECT_EQ(Slot(road, false, 0), 10) << "the faces are left alone";
    g_ulTrackOptions = 1u << 1;
    fn_vUpdateAnimatedTextures(F(0.25));
    EXPECT_EQ(Slot(road, false, 0), 102);
    p_stFlip->p_stFrames->ucWaitForOption = 0;
    g_ulTrackOptions = 0;
    fn_vUpdateAnimatedTextures(F(0.25));
    EXPECT_EQ(Slot(road, false, 0), 103) << "a flip that does not wait ignores the option";
}

// One period gives one step of 0.25 in u. The corners 10.5, 9.0, 9.5, 9.0 become 8.5, 7.0, 7.5,
// 7.0 and then 8.75, 7.25, 7.75, 7.25. All corners must shift together, or the texture would
// stretch across the face; a shift by a whole number looks the same on a repeating texture.
TEST_F(AnimatedTextureTest, ScrollsKeepCoordinatesBelowTenPlusOneStep)
{
    fn_vBindAnimatedTextures();
    fn_vUpdateAnimatedTextures(F(0.5));
    ASSERT_EQ(g_a_a_lRescaled.size(), 1u);
    // u of 10.5 is over 10: all four u lose 2.0, then gain the step.
    EXPECT_EQ(g_a_a_lRescaled[0], (std::vector<int32_t>{F(8.75), 0, F(7.25), 0, F(7.75), 0, F(7.25), 0}));
    EXPECT_FLOAT_EQ(fn_p_stFaceUV(road.a_stQuads[0].ulMapping)->a_fUV[0][0], 8.75f);
    EXPECT_EQ(Slot(road, true, 0), 20);
}

// The zero period and the zero frame count are both divisors, so these records have to be skipped
// before any step is worked out. The flip keeps its valid period, which leaves the frame count as
// the one thing stopping it.
TEST_F(AnimatedTextureTest, AZeroPeriodOrAFlipOfNoFramesIsNotAnimated)
{
    fn_vBindAnimatedTextures();
    p_stScroll->lPeriod = 0;
    p_stFlip->p_stFrames->lVStepOrFrameCount = 0;
    fn_vUpdateAnimatedTextures(F(1));
    EXPECT_TRUE(g_a_a_lRescaled.empty());
    EXPECT_EQ(Slot(road, false, 0), 10);
    p_stFlip->p_stFrames->lVStepOrFrameCount = 4;
    // The frame count is valid again by now, so the state alone has to hold the flip back.
    p_stFlip->ucState = k_ucAnimatedReserved;
    fn_vUpdateAnimatedTextures(F(1));
    EXPECT_EQ(Slot(road, false, 0), 10) << "a reserved record is never animated";
}

namespace {

std::vector<std::string> g_a_szFreed;
void fn_vFreeProject(const char* szSet) { g_a_szFreed.emplace_back(szSet); }
// Knows a single pair and compares case exactly. "cars" is the second set added, so finding 42
// requires the search to go on after "track" answers -1.
int32_t fn_lMaterial(const char* szSet, const char* szTexture)
{
    return std::string(szSet) == "cars" && std::string(szTexture) == "paint" ? 42 : -1;
}

class TextureSetTest : public WorldMeshTest {
protected:
    // Appends a set whose pages start where the directory currently ends, then raises the page and
    // palette totals. Order matters: with "track" of 2 pages first, the next set starts at page 2.
    // Every page gets one descriptor with the same name, so a lookup should return the set's first
    // page. The tests call fn_vAllocTextureSets before this.
    void AddSet(const char* szName, int32_t lPages, int32_t lPalettes, const char* szTexture)
    {
        tdstTextureSet& st = g_stTextureSetList.a_stSet[g_stTextureSetList.lCount++];
        std::strcpy(st.szName, szName);
        st.lFirstPage = g_stTextureProjectDirectory.lPageCount;
        st.lPageCount = lPages;
        st.lPaletteCount = lPalettes;
        for (int32_t p = st.lFirstPage; p < st.lFirstPage + lPages; ++p) {
            tdstTexturePage& stPage = g_stTextureProjectDirectory.a_stPage[p];
            stPage.lTextureCount = 1;
            stPage.p_stDescriptors = fn_p_stAllocTextureDescriptors(1);
            std::strcpy(stPage.p_stDescriptors[0].szName, szTexture);
        }
        g_stTextureProjectDirectory.lPageCount += lPages;
        g_stTextureProjectDirectory.lPaletteBase += lPalettes;
    }
};

} // namespace

TEST_F(TextureSetTest, LookupsBySetAndTextureName)
{
    fn_vAllocTextureSets();
    AddSet("track", 2, 3, "road.tga");
    AddSet("cars", 1, 1, "paint");
    // Starts at a value that neither lookup gives, so both the 0 for a hit and the -1 for a miss
    // prove that the page was written.
    int32_t lPage = 7;
    EXPECT_EQ(fn_p_stFindTexture("TRACK", "ROAD.TGA", &lPage), g_stTextureProjectDirectory.a_stPage[0].p_stDescriptors);
    EXPECT_EQ(lPage, 0);
    // The texture exists in "track" but not in "cars", so the search must stay within the named
    // set.
    EXPECT_EQ(fn_p_stFindTexture("cars", "road.tga", &lPage), nullptr);
    EXPECT_EQ(lPage, -1);
    EXPECT_EQ(fn_lFindTextureSlot("paint"), -1) << "no renderer bound: no set has it";
    g_st3DEngineDll.Material2IdTextureDll = fn_lMaterial;
    EXPECT_EQ(fn_lFindTextureSlot("paint"), 42);
    EXPECT_EQ(fn_lFindTextureSlot("sky"), -1);
}

// Pages and palettes are stacked set on set, so removing the last one just lowers the totals: 3
// pages become 2 and 4 palettes become 3.
TEST_F(TextureSetTest, OnlyTheLastSetUnloadsAndASecondUnloadDoesNothing)
{
    fn_vAllocTextureSets();
    g_a_szFreed.clear();
    g_st3DEngineDll.fn_vFreeTextureProject = fn_vFreeProject;
    AddSet("track", 2, 3, "road");
    AddSet("menu", 1, 1, "button");
    fn_vUnloadTextureSet("track");
    EXPECT_EQ(g_stTextureSetList.lCount, 2) << "a set below the last stays: its hole would be lost";
    EXPECT_TRUE(g_a_szFreed.empty());
    fn_vUnloadTextureSet("MENU");
    EXPECT_EQ(g_stTextureSetList.lCount, 1);
    EXPECT_EQ(g_stTextureProjectDirectory.lPageCount, 2);
    EXPECT_EQ(g_stTextureProjectDirectory.lPaletteBase, 3);
    EXPECT_EQ(g_stTextureSetList.a_stSet[1].szName[0], '\0');
    // The renderer receives the name as stored in the list, "menu", and not the caller's "MENU".
    EXPECT_EQ(g_a_szFreed, (std::vector<std::string>{"menu"}));
    // The name was cleared above, so nothing matches now. The set that has become last, "track",
    // must not be taken in its place.
    fn_vUnloadTextureSet("menu");
    EXPECT_EQ(g_stTextureSetList.lCount, 1);
    EXPECT_EQ(g_a_szFreed.size(), 1u);
    // The remaining set can still be searched, and a caller that does not want the page may pass
    // null.
    EXPECT_NE(fn_p_stFindTexture("track", "road", nullptr), nullptr);
}
