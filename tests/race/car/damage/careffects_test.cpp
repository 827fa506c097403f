// Sparks and the dust under the local racer's wheels, counted in the scene's
// particle systems: sparks scale with the frame's length, dust puffs follow
// the wheel every 0.25 with a midpoint after a jump, other cars raise none.
#include "careffects.h"

#include "car.h"
#include "drivers.h"
#include "fixmath.h"
#include "frametime.h"
#include "options.h"
#include "particles.h"
#include "racepause.h"
#include "skid.h"
#include "trackgeom.h"

#include "fixed_values.h"

#include <gtest/gtest.h>

namespace {

// No wheel has an emission point yet, as at program start.
void ClearWheelEffects()
{
    for (auto& a : g_a_a_stWheelEffects)
        for (tdstWheelEffects& st : a) st = {};
}

// The two slots differ because sparks and glows share one particle system; the texture slot is
// what lets Count tell them apart.
constexpr int32_t k_lSparkSlot = 3, k_lFlareSlot = 7;

struct EffectsFixture : ::testing::Test {
    // These initialisers run when the fixture is constructed, before SetUp writes to the same
    // globals, so they hold the values TearDown must put back.
    uint32_t ulSavedOptions = g_ulTrackOptions;
    int32_t lSavedFlare = g_lFlareTextureSlot;
    tdstParticle a_stSavedTemplates[E_TEMPLATE_COUNT];
    tdstCar stCar{};
    tdstGroundKind stDust{};

    void SetUp() override
    {
        fn_vBuildFixedTables();
        // The templates must be copied before the spark's slot is overwritten below, or TearDown
        // would restore the test's own value.
        for (int i = 0; i < E_TEMPLATE_COUNT; ++i) a_stSavedTemplates[i] = g_a_stParticleTemplates[i];
        for (tdstParticleSystem*& p : g_a_p_stParticleSystems) p = fn_p_stCreateParticleSystem(0);
        g_a_stParticleTemplates[E_TEMPLATE_SPARK].lTextureSlot = k_lSparkSlot;
        g_lFlareTextureSlot = k_lFlareSlot;
        ClearWheelEffects();
        // Bit 1 makes the surface raise dust; the skid test replaces it with 4.
        stDust.lEffectBits = 1;
        stDust.lColour = 0x204060;
        stCar.lCarIndex = 0;
        for (int w = 0; w < 4; ++w) {
            tdstWheelDynamics& W = stCar.stDynamics.a_stWheel[w];
            // Only wheel 1 touches the ground, so the dust totals in the tests are those of a
            // single wheel.
            W.bContact = w == 1;
            W.p_stSurface = &stDust;
            W.stGroundNormal = {0, 0, F(1)};
            W.lRadius = F(0.3);
        }
        // Participant 0 holds the car with index 0 and the current racer is entry 0. Dust needs
        // this match: pointing the current racer at entry 1 stops it.
        g_a_stJoueurs[0].p_stCar = &stCar;
        Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[0];
        g_ulTrackOptions |= 1;
    }
    void TearDown() override
    {
        // The loop variable is a reference to the global pointer, so clearing it leaves no freed
        // system behind in the array.
        for (tdstParticleSystem*& p : g_a_p_stParticleSystems) {
            fn_vFreeParticleSystem(p);
            p = nullptr;
        }
        for (int i = 0; i < E_TEMPLATE_COUNT; ++i) g_a_stParticleTemplates[i] = a_stSavedTemplates[i];
        g_ulTrackOptions = ulSavedOptions;
        g_lFlareTextureSlot = lSavedFlare;
        g_a_stJoueurs[0].p_stCar = nullptr;
        Table_Joueurs.p_stCurrentRacer = nullptr;
        ClearWheelEffects();
    }
    // Counts the particles of one system that carry a given texture slot. The default of -2 counts
    // them all; -1 could not serve for that, as it marks a template without a texture.
    int32_t Count(eParticleSystem e, int32_t lSlot = -2)
    {
        const tdstParticleSystem* p = g_a_p_stParticleSystems[e];
        int32_t n = 0;
        for (int32_t i = 0; i < p->lCount; ++i) n += lSlot == -2 || p->p_stParticles[i].lTextureSlot == lSlot;
        return n;
    }
};

TEST_F(EffectsFixture, SparksPerCallFollowTheStepLength)
{
    struct Case {
        // Twice the step gives twice the sparks: 1092 yields 4 a call and 2184 yields 8, so the
        // eight calls below leave 32 and then 64.
        int32_t lDelta;
        int32_t lSparks;
    } a_stCases[] = {{1092, 4}, {2184, 8}};
    for (const Case& c : a_stCases) {
        fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SPARKS]);
        int32_t lGlows = 0;
        for (int k = 0; k < 8; ++k) fn_vEmitSparks({F(1), F(2), F(3)}, F(0.1), {F(5), 0, 0}, c.lDelta);
        lGlows = Count(E_PARTICLES_SPARKS, k_lFlareSlot);
        EXPECT_EQ(Count(E_PARTICLES_SPARKS, k_lSparkSlot), 8 * c.lSparks) << c.lDelta;
        // Glows are only bounded, at no more than one per call on average, while the spark count
        // must be exact.
        EXPECT_LE(lGlows, 8);
    }
    // Sparks land within a quarter unit of the point.
    const tdstParticleSystem* p = g_a_p_stParticleSystems[E_PARTICLES_SPARKS];
    // The system is cleared at the start of each case, so this loop sees the particles of the 2184
    // case alone. Glows are skipped; the distance is checked along x only.
    for (int32_t i = 0; i < p->lCount; ++i)
        if (p->p_stParticles[i].lTextureSlot == k_lSparkSlot) {
            EXPECT_LE(std::abs(p->p_stParticles[i].stPosition.x - F(1)), F(0.25));
        }
    // Without a spark texture nothing is emitted.
    fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SPARKS]);
    g_a_stParticleTemplates[E_TEMPLATE_SPARK].lTextureSlot = -1;
    fn_vEmitSparks({0, 0, 0}, F(0.1), {0, 0, 0}, k_lStep);
    // Counting without a slot also covers the glow, which must not appear on its own when the
    // spark has no texture.
    EXPECT_EQ(Count(E_PARTICLES_SPARKS), 0);
}

TEST_F(EffectsFixture, DustFollowsTheWheelEveryQuarterUnitWithAMidpointAfterAJump)
{
    const uint8_t a_bBack[4] = {};
    struct Step {
        // Totals accumulate, and distance is measured from the last puff, not the last call. The
        // first contact puffs at 0.0; 0.2 is too near; 0.3 puffs; 0.5 is only 0.2 past that; 1.0
        // is 0.7 on and adds one; 1.9 is 0.9 on and adds two, the puff and its midpoint.
        double x;
        int32_t lTotal;
    } a_stSteps[] = {{0.0, 1}, {0.2, 1}, {0.3, 2}, {0.5, 2}, {1.0, 3}, {1.9, 5}};
    for (const Step& s : a_stSteps) {
        stCar.stDynamics.a_stWheel[1].stAnchorWorld = {F(s.x), 0, F(0.3)};
        fn_vUpdateSurfaceEffects(&g_a_stJoueurs[0], a_bBack, k_lStep);
        EXPECT_EQ(Count(E_PARTICLES_SMOKE), s.lTotal) << s.x;
    }
    // The dust takes the surface's colour.
    EXPECT_EQ(g_a_p_stParticleSystems[E_PARTICLES_SMOKE]->p_stParticles[0].fRed, float(0x60));
    // Another racer's car, or the particles option off: no dust.
    g_ulTrackOptions &= ~1u;
    // The wheel moves far beyond 0.25 before each of these calls, so distance cannot be what holds
    // the dust back.
    stCar.stDynamics.a_stWheel[1].stAnchorWorld = {F(5), 0, 0};
    fn_vUpdateSurfaceEffects(&g_a_stJoueurs[0], a_bBack, k_lStep);
    // The option comes back on first, so that only the change of racer can suppress the next puff.
    g_ulTrackOptions |= 1;
    Table_Joueurs.p_stCurrentRacer = &Table_Joueurs.a_stRacer[1];
    stCar.stDynamics.a_stWheel[1].stAnchorWorld = {F(9), 0, 0};
    fn_vUpdateSurfaceEffects(&g_a_stJoueurs[0], a_bBack, k_lStep);
    EXPECT_EQ(Count(E_PARTICLES_SMOKE), 5);
}

// The paused race and a participant with its no-effects bit raise no dust;
// the wheel's contact is still followed, so the next dust after them is a
// fresh puff, not a midpoint of the jump.
TEST_F(EffectsFixture, PauseAndNoEffectsBitRaiseNoDust)
{
    const uint8_t a_bBack[4] = {};
    struct Case {
        const char* szWhat;
        bool bPaused;
        uint32_t ulFlags;
        int32_t lDust;
    } a_stCases[] = {
        {"racing", false, 0, 1},
        {"paused", true, 0, 0},
        {"no-effects bit", false, k_ulParticipantNoEffects, 0},
        {"other bits", false, k_ulParticipantHuman, 1},
    };
    for (const Case& c : a_stCases) {
        // Forgetting the last emission point makes every case a first contact, which puffs
        // whatever the distance; the wheel stands at the same place each time.
        ClearWheelEffects();
        fn_vClearParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SMOKE]);
        g_stPause.bPaused = c.bPaused;
        g_a_stJoueurs[0].ulFlags = c.ulFlags;
        stCar.stDynamics.a_stWheel[1].stAnchorWorld = {F(3), 0, F(0.3)};
        fn_vUpdateSurfaceEffects(&g_a_stJoueurs[0], a_bBack, k_lStep);
        EXPECT_EQ(Count(E_PARTICLES_SMOKE), c.lDust) << c.szWhat;
    }
    // TearDown does not reset the pause or the participant's flags, so they are put back here for
    // the tests that follow.
    g_stPause.bPaused = false;
    g_a_stJoueurs[0].ulFlags = 0;
}

} // namespace

// The nitro glow's sprites, drawn through a fake renderer entry.
#include "carcatalogue.h"
#include "enginedll.h"
#include "texset.h"

#include <cstring>
#include <vector>

namespace {

// The renderer entry is a plain function pointer and cannot carry state, so the fake collects into
// a global. It keeps growing until cleared.
std::vector<tdstSprite3D> g_a_stDrawnSprites;
// Copies the sprites by value, so they stay readable after the caller's array is gone.
void fn_vFakeSprites(tdstSprite3D* p, int32_t n, int32_t)
{
    if (p) g_a_stDrawnSprites.insert(g_a_stDrawnSprites.end(), p, p + n);
}
// Only the name "glow" resolves, to slot 5; other names get -1.
int32_t fn_lFakeTextureId(const char*, const char* szName) { return std::strcmp(szName, "glow") == 0 ? 5 : -1; }

TEST_F(EffectsFixture, NitroGlowTrailsInTheCarsColoursThenWhiteAtMostThirtyTwo)
{
    const tdst3DEngineDll stSavedDll = g_st3DEngineDll;
    const tdstTextureSetList stSavedSets = g_stTextureSetList;
    g_st3DEngineDll.fn_vDisplaySprites3D = fn_vFakeSprites;
    g_st3DEngineDll.Material2IdTextureDll = fn_lFakeTextureId;
    g_stTextureSetList.lCount = 1;
    tdstCarCatalogueEntry stEntry{};
    tdstPilot stPilot{};
    stPilot.p_stCar = &stEntry;
    // The glow's colours and texture name are reached from the racer through its pilot to the
    // catalogue entry. Both are locals here, so the link is cut again before the test ends.
    Table_Joueurs.a_stRacer[0].p_stPilot = &stPilot;
    const uint32_t a_ulColours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    // The three colours sit at the start of the entry's block, red in the low byte, so the first
    // sprite of a trail has red 255 and the next two have 0.
    std::memcpy(stEntry.a_ucBlock, a_ulColours, sizeof a_ulColours);
    stCar.lSector = -1;
    const tdstVector3D a_stPoints[20] = {{F(1), 0, 0}, {F(-1), 0, 0}};
    tdstSprite3D a_st[k_lMaxGlowSprites];
    tdstVector3D a_stAt[k_lMaxGlowSprites];
    // No glow texture named: nothing.
    EXPECT_EQ(fn_lNitroGlowSprites(0, stCar, a_stPoints, 2, 40, a_st, a_stAt), 0);
    std::strcpy(stEntry.szFinalText, "glow");
    struct Case {
        // Each point makes a trail of four sprites, three coloured and one white: 2 points give 8,
        // while 20 would give 80 and are cut to 32.
        int32_t lPoints, lSprites;
    } a_stCases[] = {{2, 8}, {20, 32}};
    for (const Case& c : a_stCases) {
        ASSERT_EQ(fn_lNitroGlowSprites(0, stCar, a_stPoints, c.lPoints, 40, a_st, a_stAt), c.lSprites) << c.lPoints;
    }
    // The last case above filled the arrays for 20 points; they are refilled for the two points
    // examined here.
    fn_lNitroGlowSprites(0, stCar, a_stPoints, 2, 40, a_st, a_stAt);
    for (int32_t i = 0; i < 8; ++i) {
        // Indices 3 and 7 close the two trails; these white sprites are twice the size of the
        // coloured ones.
        const bool bWhite = i % 4 == 3;
        EXPECT_EQ(a_st[i].fSizeX, bWhite ? 0.5f : 0.25f) << i;
        EXPECT_EQ(a_st[i].a_fAlpha[0], 80.0f) << i;
        EXPECT_EQ(a_st[i].lTextureSlot, 5);
        EXPECT_EQ(a_st[i].ulFlags, 0x900A6u);
        EXPECT_EQ(a_st[i].a_fRed[0], bWhite ? 128.0f : i % 4 == 0 ? 255.0f : 0.0f) << i;
    }
    // Each next sprite of a trail lies further back along the car.
    stCar.stDynamics.stAxisX = {F(1), 0, 0};
    // With a single point, entries 0 to 3 are one trail, so neighbouring positions can be compared
    // directly.
    fn_lNitroGlowSprites(0, stCar, a_stPoints, 1, 40, a_st, a_stAt);
    EXPECT_LT(a_stAt[1].x, a_stAt[0].x);
    EXPECT_LT(a_stAt[3].x, a_stAt[2].x);
    g_a_stDrawnSprites.clear();
    fn_vDisplayNitroGlow(0, stCar, a_stPoints, 2, 40);
    EXPECT_EQ(g_a_stDrawnSprites.size(), 8u);
    // The fixture saves neither the renderer table nor the texture sets, so the test restores them
    // itself.
    g_st3DEngineDll = stSavedDll;
    g_stTextureSetList = stSavedSets;
    Table_Joueurs.a_stRacer[0].p_stPilot = nullptr;
}

} // namespace

// A sliding wheel's skid strip is as wide as the wheel's model, not a
// share of its radius; a car without one takes the 0.61 floor.
TEST_F(EffectsFixture, ASkidStripIsAsWideAsTheWheelModel)
{
    const uint8_t a_bBack[4] = {};
    fn_vEnableSkidMarks();
    tdstSkid* p_stSkid = Create_Skid(nullptr, "");
    ASSERT_NE(p_stSkid, nullptr);
    // Wheel 1 of car 0 draws into skid slot 1.
    g_a_p_stSkids[1] = p_stSkid;
    stDust.lEffectBits = 4;
    // The strip is spread along the car's y axis, so its two edge vertices differ in y and share
    // the wheel's x of 2.0.
    stCar.stDynamics.stAxisY = {0, F(1), 0};
    tdstWheelDynamics& W = stCar.stDynamics.a_stWheel[1];
    W.ucSlideFlags = k_ucWheelSliding;
    W.stAnchorWorld = {F(2), 0, F(0.3)};
    fn_vUpdateSurfaceEffects(&g_a_stJoueurs[0], a_bBack, k_lStep);
    const tdstVertex3D* a_st = p_stSkid->stObject.p_stVertices;
    // 40000 in 16.16 is about 0.61, the floor. Twice the 0.3 radius would come to about 39322, so
    // the exact comparison tells the two apart.
    EXPECT_EQ(a_st[1].y - a_st[0].y, 2 * 20000);
    EXPECT_EQ(a_st[0].x, F(2));
    // The vertices belong to the skid and are read before it is freed; the global slot is then
    // cleared so it does not dangle.
    fn_vFreeSkid(p_stSkid);
    g_a_p_stSkids[1] = nullptr;
}
