// Particle systems: filling and retiring, motion and the ground, the
// object emitters, the weather around camera 0, the drawing through the
// recording renderer and the emitter-script reader.
#include "ambience.h"
#include "camera.h"
#include "object3d.h"
#include "particles.h"
#include "recorder_fixture.h"
#include "sector.h"
#include "texset.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace {

// Converts to 16.16 fixed point and cuts toward zero, so F(0.1) is 6553 and not 6554. Expected
// values below are built from the same cut numbers, since 2 * F(0.1) and F(0.2) differ by one
// unit.
constexpr int32_t F(double d) { return int32_t(d * 65536.0); }

// Builds a particle that nothing but its life can end: full alpha, no fade or growth, and a ground
// 1000 units down. The texture slot doubles as an identity, so a test can tell which particles are
// still in the array after slots have moved.
tdstParticle fn_stParticle(int32_t lLife, int32_t lId = 0)
{
    tdstParticle st{};
    st.lLife = lLife;
    st.fSizeX = st.fSizeY = st.fMaxSizeX = st.fMaxSizeY = 1.0f;
    st.fAlpha = 255.0f;
    st.lTextureSlot = lId;
    st.lGroundHeight = F(-1000);
    return st;
}

// Gives each test a fresh world with every particle system created and empty. Most tests work on
// the spark system through p_stSystem; the derived fixtures read the emitter and weather systems
// from the same global array.
class ParticleTest : public RecorderTest {
protected:
    tdstParticleSystem* p_stSystem = nullptr;
    void SetUp() override
    {
        RecorderTest::SetUp();
        fn_vBuildFixedTables();
        for (tdstParticleSystem*& p : g_a_p_stParticleSystems) p = fn_p_stCreateParticleSystem(0);
        p_stSystem = g_a_p_stParticleSystems[E_PARTICLES_SPARKS];
        ASSERT_NE(p_stSystem, nullptr);
    }
};

TEST_F(ParticleTest, AFullSystemIgnoresNewParticlesUntilAnUpdateFreesSlots)
{
    // The first ten get a life of one fixed-point unit, the rest five seconds. Identities run from
    // 0 to k_lMaxParticles - 1, which leaves 9999 to mark the particle that must be turned away.
    for (int32_t i = 0; i < k_lMaxParticles; ++i) fn_vAddParticle(p_stSystem, fn_stParticle(i < 10 ? 1 : F(5), i));
    ASSERT_EQ(p_stSystem->lCount, k_lMaxParticles);
    fn_vAddParticle(p_stSystem, fn_stParticle(F(5), 9999));
    // Emitting into a full system returns null, so a caller has to test the pointer before filling
    // in more fields.
    EXPECT_EQ(fn_p_stEmitParticle(p_stSystem, {}, {}, 0, 0, 0xFF000000, 0, 1, 1, 1, 1, 0, 0, F(1), 0, 1), nullptr);
    EXPECT_EQ(p_stSystem->lCount, k_lMaxParticles);
    for (int32_t i = 0; i < p_stSystem->lCount; ++i) EXPECT_NE(p_stSystem->p_stParticles[i].lTextureSlot, 9999);
    // A step of 0.01 s is 655 units, more than the single unit the first ten have left and far
    // less than the others' five seconds.
    fn_vUpdateParticleSystem(p_stSystem, F(0.01));
    EXPECT_EQ(p_stSystem->lCount, k_lMaxParticles - 10);
    EXPECT_NE(fn_p_stEmitParticle(p_stSystem, {}, {}, 0, 0, 0xFF000000, 0, 1, 1, 1, 1, 0, 0, F(1), 0, 1), nullptr);
}

// Retiring moves particles between slots, so order can't be compared. The test predicts the
// survivors by identity and compares them with what the array holds, over twenty rounds from a
// fixed seed that makes a failure repeatable.
TEST_F(ParticleTest, SwapWithLastKeepsEveryLiveParticleOnce)
{
    std::mt19937 stRandom(1234);
    for (int lRound = 0; lRound < 20; ++lRound) {
        fn_vClearParticleSystem(p_stSystem);
        // Lives start as low as -1 s, so some particles are already spent when added and must go
        // at the first update.
        std::uniform_int_distribution<int32_t> stLife(-F(1), F(2));
        // Both ends are included: an empty system and an exactly full one are possible, but no add
        // is refused, which would spoil the prediction.
        std::uniform_int_distribution<int32_t> stCount(0, k_lMaxParticles);
        const int32_t lCount = stCount(stRandom);
        const int32_t lStep = F(0.5);
        std::set<int32_t> a_lSurvivors;
        for (int32_t i = 0; i < lCount; ++i) {
            const int32_t lLife = stLife(stRandom);
            fn_vAddParticle(p_stSystem, fn_stParticle(lLife, i));
            // A life that reaches exactly zero counts as dead. With the half-second step of 32768
            // units, 32768 dies and 32769 lives on with one unit left.
            if (lLife - lStep > 0) a_lSurvivors.insert(i);
        }
        fn_vUpdateParticleSystem(p_stSystem, lStep);
        // A multiset keeps repeats. A particle copied into a freed slot but also left in its old
        // one would show up twice here, where a plain set would hide it.
        std::multiset<int32_t> a_lLive;
        for (int32_t i = 0; i < p_stSystem->lCount; ++i) a_lLive.insert(p_stSystem->p_stParticles[i].lTextureSlot);
        EXPECT_EQ(a_lLive, std::multiset<int32_t>(a_lSurvivors.begin(), a_lSurvivors.end())) << lRound;
    }
}

TEST_F(ParticleTest, ParticlesDieByLifeAlphaOrSizeAndGrowPastTheMaximumByOneStep)
{
    struct Case {
        const char* szWhat;
        float fFade, fSize, fGrowth;
        int32_t lLife;
        bool bAlive;
    };
    // One step of a second decides each row: alpha 255 - 300 falls below zero, size 0.25 - 1 falls
    // below zero, and life 0.5 - 1 runs out. The largest life there is must survive, so the
    // subtraction may not wrap.
    const Case k_a_stCases[] = {
        {"fades out", 300.0f, 1.0f, 0.0f, F(10), false},
        {"no fade, long life", 0.0f, 1.0f, 0.0f, 0x7FFFFFFF, true},
        {"shrinks away", 0.0f, 0.25f, -1.0f, F(10), false},
        {"life ends", 0.0f, 1.0f, 0.0f, F(0.5), false},
    };
    for (const Case& c : k_a_stCases) {
        fn_vClearParticleSystem(p_stSystem);
        tdstParticle st = fn_stParticle(c.lLife);
        st.fFade = c.fFade;
        st.fSizeX = st.fSizeY = c.fSize;
        st.fGrowth = c.fGrowth;
        fn_vAddParticle(p_stSystem, st);
        fn_vUpdateParticleSystem(p_stSystem, F(1));
        EXPECT_EQ(p_stSystem->lCount, c.bAlive ? 1 : 0) << c.szWhat;
    }
    fn_vClearParticleSystem(p_stSystem);
    tdstParticle st = fn_stParticle(F(10));
    // Growth stops once the size has passed the maximum, but the step that passes it is not cut
    // back. The first half second gives 0.9 + 0.5 * 0.5 = 1.15; the second adds nothing. Clamping
    // would give 1.0, and unchecked growth 1.4.
    st.fSizeX = st.fSizeY = 0.9f;
    st.fMaxSizeX = st.fMaxSizeY = 1.0f;
    st.fGrowth = 0.5f;
    fn_vAddParticle(p_stSystem, st);
    fn_vUpdateParticleSystem(p_stSystem, F(0.5));
    fn_vUpdateParticleSystem(p_stSystem, F(0.5));
    EXPECT_FLOAT_EQ(p_stSystem->p_stParticles[0].fSizeX, 1.15f);
}

TEST_F(ParticleTest, GroundBouncesHalveTheFallOrKill)
{
    // A bouncing spark falling at 8.0 leaves the ground at 4.0.
    tdstParticle st = fn_stParticle(F(5));
    st.lGroundHeight = 0;
    // The step carries the spark through the ground: 8 units a second over 1/64 s is 0.125, more
    // than the 0.05 it has below it.
    st.stPosition = {0, 0, F(0.05)};
    st.stSpeed = {0, 0, F(-8)};
    st.ulFlags = 0x101;
    fn_vAddParticle(p_stSystem, st);
    fn_vUpdateParticleSystem(p_stSystem, F(1.0 / 64));
    // The upward speed is half the fall, the height is put back on the ground, and the previous
    // position keeps the point from before the step, which streak drawing uses as its tail.
    EXPECT_EQ(p_stSystem->p_stParticles[0].stSpeed.z, F(4));
    EXPECT_EQ(p_stSystem->p_stParticles[0].stPosition.z, 0);
    EXPECT_EQ(p_stSystem->p_stParticles[0].stPreviousPosition.z, F(0.05));

    struct Case {
        uint32_t ulFlags;
        int32_t lCountAfterTwoSteps;
        int32_t lZ;   // after the first step
    };
    // In raw units this is 3276 - 8192 = -4916: the height reached when the step is neither
    // bounced nor clamped to the ground.
    const int32_t lBelow = F(0.05) + fn_lFixMul(F(-8), F(1.0 / 64));
    // Bit 0x200 alone removes the particle, but one update late: it is still there below the
    // ground after the first step and gone after the second. With both 0x100 and 0x200, or with
    // neither, it falls on through.
    const Case k_a_stCases[] = {{0x201, 0, lBelow}, {0x301, 1, lBelow}, {0x001, 1, lBelow}};
    for (const Case& c : k_a_stCases) {
        fn_vClearParticleSystem(p_stSystem);
        st.ulFlags = c.ulFlags;
        fn_vAddParticle(p_stSystem, st);
        fn_vUpdateParticleSystem(p_stSystem, F(1.0 / 64));
        EXPECT_EQ(p_stSystem->p_stParticles[0].stPosition.z, c.lZ) << c.ulFlags;
        fn_vUpdateParticleSystem(p_stSystem, F(1.0 / 64));
        EXPECT_EQ(p_stSystem->lCount, c.lCountAfterTwoSteps) << c.ulFlags;
    }

    // Gravity: about 0.125 x gravity x dt off the vertical speed a step.
    fn_vClearParticleSystem(p_stSystem);
    st = fn_stParticle(F(5));
    // Positive gravity pulls down, and the rising smoke template uses a negative one. Here 0.125 *
    // 50 * 0.25 is 1.5625, or 102400 units, which fixed point holds exactly.
    st.fGravity = 50.0f;
    fn_vAddParticle(p_stSystem, st);
    fn_vUpdateParticleSystem(p_stSystem, F(0.25));
    EXPECT_EQ(p_stSystem->p_stParticles[0].stSpeed.z, -F(0.125 * 50 * 0.25));
}

// The template set-up looks its textures up by set and name, so the set list and the renderer's
// table must both be filled before it runs.
TEST_F(ParticleTest, TemplatesTakeTheirTexturesAndEmptyTheCarSystems)
{
    std::strcpy(g_stTextureSetList.a_stSet[0].szName, "track");
    g_stTextureSetList.lCount = 1;
    Textures({{"track", "smoke", 3}, {"track", "spark", 4}, {"track", "flare", 5}});
    // One particle goes into every system, to show which ones the set-up empties. The emitters'
    // particle has to survive it, while sparks, smoke and weather are cleared.
    for (tdstParticleSystem* p : g_a_p_stParticleSystems) fn_vAddParticle(p, fn_stParticle(F(1)));
    fn_vInitParticleTemplates();
    EXPECT_EQ(g_a_p_stParticleSystems[E_PARTICLES_SPARKS]->lCount, 0);
    EXPECT_EQ(g_a_p_stParticleSystems[E_PARTICLES_SMOKE]->lCount, 0);
    EXPECT_EQ(g_a_p_stParticleSystems[E_PARTICLES_WEATHER]->lCount, 0);
    EXPECT_EQ(g_a_p_stParticleSystems[E_PARTICLES_EMITTERS]->lCount, 1);
    EXPECT_EQ(g_lFlareTextureSlot, 5);
    // The table has no row for this texture, and a failed look-up leaves -1 in the slot.
    EXPECT_EQ(g_lSmokeInvTextureSlot, -1);
    const tdstParticle* t = g_a_stParticleTemplates;
    EXPECT_EQ(t[E_TEMPLATE_RISING_SMOKE].lTextureSlot, 3);
    EXPECT_EQ(t[E_TEMPLATE_RISING_SMOKE].fGravity, -6.0f);
    EXPECT_EQ(t[E_TEMPLATE_RISING_SMOKE].lLife, F(1.5));
    EXPECT_EQ(t[E_TEMPLATE_RISING_SMOKE].fAlpha, 32.0f);
    EXPECT_EQ(t[E_TEMPLATE_RISING_SMOKE].lGroundHeight, -1);
    EXPECT_EQ(t[E_TEMPLATE_DRIFTING_SMOKE].fFade, 512.0f);
    EXPECT_EQ(t[E_TEMPLATE_DRIFTING_SMOKE].fRed, 144.0f);
    EXPECT_EQ(t[E_TEMPLATE_SPARK].lTextureSlot, 4);
    EXPECT_EQ(t[E_TEMPLATE_SPARK].ulFlags, 0x101u);
    EXPECT_EQ(t[E_TEMPLATE_SPARK].fSizeX, 0.075f);
    EXPECT_EQ(t[E_TEMPLATE_WEATHER].ulFlags, 0x201u);
    EXPECT_EQ(t[E_TEMPLATE_WEATHER].lLife, F(4));
    // Every template has to carry the same sprite flags, so the loop runs over the whole table
    // rather than the ones named above.
    for (int i = 0; i < E_TEMPLATE_COUNT; ++i) EXPECT_EQ(t[i].ulSpriteFlags, 0x800A6u);
}

// A puff copied from either smoke template, as the car effects copy it,
// shows (alpha above 0) until near its end and is retired by it: stepped at
// 60 frames a second, alive at the first time, gone by the second.
TEST_F(ParticleTest, ASmokePuffShowsThroughItsLifeAndIsRetiredAtItsEnd)
{
    fn_vInitParticleTemplates();
    // Each row brackets the end of a puff. Rising smoke has lost 28.8 of its 32 alpha at 1.2 s and
    // reaches zero at about 1.33 s; drifting smoke has lost about 230 at 0.45 s.
    struct {
        int32_t lTemplate;
        double dAlive, dGone;
    } const a_stCases[] = {
        {E_TEMPLATE_RISING_SMOKE, 1.2, 1.5},     // alpha 32 fading 24 a second
        {E_TEMPLATE_DRIFTING_SMOKE, 0.45, 0.55}, // fading 512 a second over its 0.5 s
    };
    for (const auto& c : a_stCases) {
        SCOPED_TRACE(c.lTemplate);
        fn_vClearParticleSystem(p_stSystem);
        fn_vAddParticle(p_stSystem, g_a_stParticleTemplates[c.lTemplate]);
        int32_t lFrames = 0;
        for (; lFrames < int32_t(c.dAlive * 60); ++lFrames) fn_vUpdateParticleSystem(p_stSystem, F(1.0 / 60));
        // Stops the test here if the puff went early, since the next line reads slot 0.
        ASSERT_EQ(p_stSystem->lCount, 1) << "still alive after " << lFrames << " frames";
        EXPECT_GT(p_stSystem->p_stParticles[0].fAlpha, 0.0f);
        // Goes on from the frame already reached. The 1/60 s step is cut to 1092 units, so ninety
        // steps take 98280 off the rising puff's life of 98304 and leave 24: it is the fade, not
        // the life, that has retired it by 1.5 s.
        for (; lFrames < int32_t(c.dGone * 60); ++lFrames) fn_vUpdateParticleSystem(p_stSystem, F(1.0 / 60));
        EXPECT_EQ(p_stSystem->lCount, 0);
    }
}

TEST_F(ParticleTest, EmitParticlePacksTheColourAndStartsWhereItIs)
{
    // The colour is packed with alpha in the top byte, then blue, green and red: 0x80403020 must
    // unpack to alpha 0x80, blue 0x40, green 0x30 and red 0x20.
    tdstParticle* p = fn_p_stEmitParticle(p_stSystem, {F(1), F(2), F(3)}, {0, 0, F(1)}, 0x800A6, 9, 0x80403020u,
                                          2.0f, 0.5f, 0.6f, 1.0f, 1.2f, 0.1f, 10.0f, F(2), F(-1), 0x101);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->fRed, float(0x20));
    EXPECT_EQ(p->fGreen, float(0x30));
    EXPECT_EQ(p->fBlue, float(0x40));
    EXPECT_EQ(p->fAlpha, float(0x80));
    // Previous and current position start out equal, so a new particle has no trail until its
    // first update.
    EXPECT_EQ(p->stPreviousPosition, p->stPosition);
    EXPECT_EQ(p->fAngle, 0.0f);
    EXPECT_EQ(p->fSpin, 0.0f);
    EXPECT_EQ(p->lTextureSlot, 9);
}

// Adds an object 100 units along x that carries one emitter with one point. The point is due every
// 0.1 s, and the emitter is switched on with 100 s on its timer, so a test sees no switching
// unless it sets the timers itself.
class EmitterTest : public ParticleTest {
protected:
    tdstObject3D stObject{};
    tdstParticleEmitter stEmitter{};
    void SetUp() override
    {
        ParticleTest::SetUp();
        stObject.stOrientation = k_stIdentityMatrix;
        stObject.stPosition = {F(100), 0, 0};
        stEmitter.lPointCount = 1;
        tdstEmissionPoint& stPoint = stEmitter.a_stPoint[0];
        stPoint.stTemplate = fn_stParticle(F(10));
        stPoint.stTemplate.stPosition = {0, 0, F(1)};
        stPoint.stTemplate.stSpeed = {0, 0, F(2)};
        stPoint.stTemplate.ulFlags = 0x301;
        stPoint.lInterval = F(0.1);
        stPoint.lSpeedScale = F(0.5);
        stEmitter.lOnDuration = F(100);
        stEmitter.lTimer = F(100);
        stEmitter.lEmitting = 1;
        // The tag of the last frame handled. It must differ from the first tag a test passes, or
        // the first run would be taken for a repeat of the same frame and emit nothing.
        stEmitter.ucFrameTag = 0xFF;
        stObject.lNbEmitters = 1;
        stObject.p_stEmitters = &stEmitter;
    }
    const tdstParticleSystem& Emitted() const { return *g_a_p_stParticleSystems[E_PARTICLES_EMITTERS]; }
};

// An object may be run once for each view of a frame. The frame tag lets the first run emit and
// makes later runs with the same tag do nothing, so time is not counted twice.
TEST_F(EmitterTest, EmitsOncePerFrameTagAcrossTwoViews)
{
    fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, 1);
    ASSERT_EQ(Emitted().lCount, 2);
    // Time left over stays on the point's timer: 16384 - 2 * 6553 = 3278 units.
    EXPECT_EQ(stEmitter.a_stPoint[0].lTimer, F(0.25) - 2 * F(0.1));
    const tdstParticle& st = Emitted().p_stParticles[0];
    EXPECT_EQ(st.stPosition, (tdstVector3D{F(100), 0, F(1)}));   // no spread: the point, placed
    EXPECT_EQ(st.stSpeed, (tdstVector3D{0, 0, F(1)}));           // scaled by 0.5
    // The point's template holds 0x301, but the emitted particle comes out with the low bit alone.
    EXPECT_EQ(st.ulFlags, 1u);
    fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, 1);      // the second view of the frame
    EXPECT_EQ(Emitted().lCount, 2);
    fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, 2);
    // The remainder counts: 3278 + 16384 = 19662 units hold three intervals of 6553, so this frame
    // adds three particles where the first added two.
    EXPECT_EQ(Emitted().lCount, 5);
}

TEST_F(EmitterTest, SpreadsStayWithinTheirRangeAndTheObjectTurnsThem)
{
    // The point at (1, 0, 0) turns to (0, 1, 0) and is then moved to the object, so each particle
    // must have x = 100 and y = 1. An unturned point would give x = 101 and y = 0.
    stObject.stOrientation = {{{0, -FIX_ONE, 0}, {FIX_ONE, 0, 0}, {0, 0, FIX_ONE}}};   // a quarter turn
    stEmitter.a_stPoint[0].stTemplate.stPosition = {F(1), 0, 0};
    stEmitter.a_stPoint[0].stPositionSpread = {0, 0, F(2)};
    // The interval is cut to 65 units, so half a second has some five hundred emissions due,
    // plenty of samples for the range check.
    stEmitter.a_stPoint[0].lInterval = F(0.001);
    fn_vRunObjectEmitters(&stObject, F(0.5), nullptr, 1);
    ASSERT_GT(Emitted().lCount, 100);
    for (int32_t i = 0; i < Emitted().lCount; ++i) {
        const tdstParticle& st = Emitted().p_stParticles[i];
        EXPECT_EQ(st.stPosition.x, F(100));
        EXPECT_EQ(st.stPosition.y, F(1));
        // The spread runs one way from the point, from zero up to but not including the given
        // value; it is not centred on the point.
        EXPECT_GE(st.stPosition.z, 0);
        EXPECT_LT(st.stPosition.z, F(2));
    }
}

TEST_F(EmitterTest, PointsWithoutAnIntervalNeverEmit)
{
    // An interval of zero means switched off, not emission without pause; the run must still come
    // to an end.
    stEmitter.a_stPoint[0].lInterval = 0;
    fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, 1);
    EXPECT_EQ(Emitted().lCount, 0);
}

TEST_F(EmitterTest, OnAndOffTimers)
{
    stEmitter.lOnDuration = F(1);
    stEmitter.lOffDuration = F(0.5);
    stEmitter.lTimer = F(1);
    // An interval of 1000 s never comes due in the few seconds run here.
    stEmitter.a_stPoint[0].lInterval = F(1000);   // the timers only
    // In steps of 0.25 s, one second on gives four readings of 1 and half a second off gives two
    // of 0, then the cycle starts again. The switch shows in the call after the time is used up,
    // so the first 0 is the fifth reading.
    const int32_t a_lExpected[] = {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0};
    // Every call gets a new tag; a repeated one would be skipped and its time lost. Starting at 0
    // also keeps clear of the fixture's 0xFF.
    uint8_t ucTag = 0;
    for (int32_t lExpected : a_lExpected) {
        fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, ucTag++);
        EXPECT_EQ(stEmitter.lEmitting, lExpected) << int(ucTag);
    }
    // With no off duration the emitter never turns itself off.
    stEmitter.lOffDuration = 0;
    // The sequence above ended with the emitter off, so it is put on by hand. Twelve steps make
    // three seconds, three times the on duration.
    stEmitter.lEmitting = 1;
    for (int i = 0; i < 12; ++i) {
        fn_vRunObjectEmitters(&stObject, F(0.25), nullptr, ucTag++);
        EXPECT_EQ(stEmitter.lEmitting, 1);
    }
}

// Sets up untextured rain around camera 0 and a weather source that answers from s_stView. Tests
// change the view or the camera, emit, and then count what the weather system holds.
class WeatherTest : public ParticleTest {
protected:
    // Static because the source callback is a lambda without captures, which can't reach members
    // of the fixture. It outlives each test, so SetUp has to fill it anew and point it at the
    // current test's sector.
    static inline tdstWeatherView s_stView{};
    tdstAmbience stRain{};
    tdstSector stSector{};
    void SetUp() override
    {
        ParticleTest::SetUp();
        fn_vInitParticleTemplates();
        // At the view's frame time of 1/64 s, a rate of 640 comes to 10 new particles a frame.
        stRain.lPrecipitationRate = 640;
        // No texture: this rain is drawn as streaks, not sprites.
        stRain.lPrecipitationTexture = -1;
        stRain.fFallSpeed = 10.0f;
        stRain.fParticleWidth = 0.05f;
        stRain.fParticleHeight = 0.4f;
        s_stView = {true, F(1.0 / 64), F(-2), &stSector};
        fn_vSetWeatherSource([](tdstWeatherView* p) {
            *p = s_stView;
            return true;
        });
        g_a_stCameras[0].stFrame.stOrientation = k_stIdentityMatrix;
        g_a_stCameras[0].stFrame.stPosition = {F(50), F(50), F(1)};
    }
    const tdstParticleSystem& Weather() const { return *g_a_p_stParticleSystems[E_PARTICLES_WEATHER]; }
};

// Follows the three cases in turn: a first frame with no earlier camera position fills the air, a
// small move adds one frame's share, and a jump throws the old rain away and fills again.
TEST_F(WeatherTest, ACameraJumpRefillsTheWeatherAroundTheNewPlace)
{
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    ASSERT_EQ(Weather().lCount, 512);
    // The first frame fills the air around the eye.
    for (int32_t i = 0; i < Weather().lCount; ++i) {
        const tdstVector3D& p = Weather().p_stParticles[i].stPosition;
        // Differences are taken in 64 bits, so a coordinate far from the eye can't wrap and pass
        // by accident.
        EXPECT_LE(std::abs(int64_t(p.x) - F(50)), F(4));
        EXPECT_GE(int64_t(p.z) - F(1), 0);
        EXPECT_LE(int64_t(p.z) - F(1), F(16));
    }
    const tdstParticle& st = Weather().p_stParticles[0];
    EXPECT_EQ(st.stSpeed, (tdstVector3D{0, 0, F(-10)}));
    // Fall speed and height come from the ambience, the ground from the view. Flags 0x201 make a
    // drop vanish at the ground instead of bouncing.
    EXPECT_EQ(st.lGroundHeight, F(-2));
    EXPECT_EQ(st.ulFlags, 0x201u);
    EXPECT_EQ(st.fSizeY, 0.4f);
    g_a_stCameras[0].stFrame.stPosition.x += F(0.5);   // a small move: rate x frame time
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    EXPECT_EQ(Weather().lCount, 512 + 10);
    // A moving camera's rain is laid four moves ahead.
    for (int32_t i = 512; i < Weather().lCount; ++i) {
        const int64_t x = Weather().p_stParticles[i].stPosition.x;
        // The move was 0.5, so four moves ahead is 2 units, and the usual 4 to either side gives
        // -2 to 6 from the eye.
        EXPECT_GE(x - g_a_stCameras[0].stFrame.stPosition.x, F(2) - F(4));
        EXPECT_LE(x - g_a_stCameras[0].stFrame.stPosition.x, F(2) + F(4));
    }
    g_a_stCameras[0].stFrame.stPosition.x += F(200);   // a replay cut
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    // Exactly 512 again: the 522 from before the jump are gone, not added to.
    ASSERT_EQ(Weather().lCount, 512);
    const tdstVector3D& stEye = g_a_stCameras[0].stFrame.stPosition;
    for (int32_t i = 0; i < Weather().lCount; ++i) {
        // Ahead of the eye (camera axis z), within 16 along, 4 across, 4 up;
        // the cut itself is no lead.
        const tdstVector3D& p = Weather().p_stParticles[i].stPosition;
        EXPECT_GE(int64_t(p.x) - stEye.x, -F(4));
        EXPECT_LE(int64_t(p.x) - stEye.x, F(4));
        EXPECT_GE(int64_t(p.z) - stEye.z, 0);
        EXPECT_LE(int64_t(p.z) - stEye.z, F(16));
    }
}

TEST_F(WeatherTest, ARaceStartRefillsTheWeatherWhereverTheCameraStands)
{
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    ASSERT_EQ(Weather().lCount, 512);
    // The next race starts with the camera where the last one left it.
    fn_vInitParticleTemplates();
    EXPECT_EQ(Weather().lCount, 0);
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    // The camera has not moved, so distance can't have caused this. Without the reset in the
    // template set-up, the emission would add one frame's 10 particles.
    EXPECT_EQ(Weather().lCount, 512);
}

// Three separate reasons for no rain. Each is undone before the next is tried, so every zero has a
// single cause; as no rain has fallen yet, a first fill would show as 512.
TEST_F(WeatherTest, NoRainInACoveredSectorNorOutsideTheRace)
{
    stSector.ulFlags = k_ulSectorCovered;
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    EXPECT_EQ(Weather().lCount, 0);
    stSector.ulFlags = 0;
    s_stView.bRaceRunning = false;
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    EXPECT_EQ(Weather().lCount, 0);
    s_stView.bRaceRunning = true;
    // Without a source there is no view to read, and emission has to cope with that by doing
    // nothing.
    fn_vSetWeatherSource(nullptr);
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    EXPECT_EQ(Weather().lCount, 0);
}

TEST_F(WeatherTest, StreaksRunFromThePreviousToTheCurrentPosition)
{
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    // Moves the rain down 10/32 of a unit, so previous and current positions differ and a swapped
    // pair would be noticed.
    fn_vUpdateParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_WEATHER], F(1.0 / 32));
    const int32_t lCount = Weather().lCount;
    ClearLog();
    fn_vDisplayParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_WEATHER], &g_a_stCameras[0].stFrame);
    const auto a_pProjection = Named("ComputeProjections");
    const auto a_pSprites = Named("fn_vDisplaySprites3D");
    ASSERT_EQ(a_pProjection.size(), 1u);
    ASSERT_EQ(a_pSprites.size(), 1u);
    // A streak needs two projected points, so the vertex list is twice the particle count, tail
    // first and head second for each particle.
    EXPECT_EQ(a_pProjection[0]->stProjection->lCount, 2 * lCount);
    EXPECT_EQ(a_pProjection[0]->stProjection->lFlags, 7);
    ASSERT_EQ(a_pProjection[0]->a_stVertices.size(), size_t(2 * lCount));
    for (int32_t j = 0; j < lCount; ++j) {
        EXPECT_EQ(a_pProjection[0]->a_stVertices[2 * j], Weather().p_stParticles[j].stPreviousPosition);
        EXPECT_EQ(a_pProjection[0]->a_stVertices[2 * j + 1], Weather().p_stParticles[j].stPosition);
    }
    // The display call is still made, but with an empty sprite list; the number of streaks goes in
    // the last integer but one.
    EXPECT_TRUE(a_pSprites[0]->a_stSprites.empty());
    EXPECT_EQ(a_pSprites[0]->a_lInts.at(a_pSprites[0]->a_lInts.size() - 2), lCount);

    // With a texture the weather is sprites like the others.
    stRain.lPrecipitationTexture = 12;
    // Drawing receives just the system and the camera frame, so a new texture has to reach the
    // system through another emission.
    fn_vEmitWeather(&stRain, stRain.lPrecipitationRate);
    ClearLog();
    fn_vDisplayParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_WEATHER], &g_a_stCameras[0].stFrame);
    const auto a_pTextured = Named("fn_vDisplaySprites3D");
    ASSERT_EQ(a_pTextured.size(), 1u);
    EXPECT_FALSE(a_pTextured[0]->a_stSprites.empty());
}

TEST_F(ParticleTest, OneSpriteListPerSystemWithTheDrawnBitAndTheSystemsKind)
{
    p_stSystem->lKind = 3;
    tdstParticle st = fn_stParticle(F(1), 21);
    st.fRed = 10.0f;
    st.fAlpha = 99.0f;
    st.fAngle = 45.0f;
    // Clears bit 0x80, leaving 0x80026. Drawing must set it again, which the 0x800A6 expected
    // below confirms.
    st.ulSpriteFlags = 0x800A6 & ~0x80u;
    st.stPosition = {F(1), F(2), F(3)};
    fn_vAddParticle(p_stSystem, st);
    fn_vAddParticle(p_stSystem, st);
    tdstCameraFrame stFrame{};
    stFrame.stOrientation = k_stIdentityMatrix;
    ClearLog();
    // An empty system must make no renderer call at all, not even one with an empty list.
    fn_vDisplayParticleSystem(g_a_p_stParticleSystems[E_PARTICLES_SMOKE], &stFrame);   // empty: nothing
    EXPECT_TRUE(Calls().empty());
    fn_vDisplayParticleSystem(p_stSystem, &stFrame);
    const auto a_p = Named("fn_vDisplaySprites3D");
    ASSERT_EQ(a_p.size(), 1u);
    ASSERT_EQ(a_p[0]->a_stSprites.size(), 2u);
    // The second sprite is checked, so an error in stepping from one particle to the next would
    // show.
    const tdstSprite3D& s = a_p[0]->a_stSprites[1];
    EXPECT_EQ(s.lTextureSlot, 21);
    EXPECT_EQ(s.ulFlags, 0x800A6u);
    EXPECT_EQ(s.a_fRed[4], 10.0f);
    EXPECT_EQ(s.a_fAlpha[0], 99.0f);
    EXPECT_EQ(s.fAngle, 45.0f);
    // The system's kind travels as the last integer of the call.
    EXPECT_EQ(a_p[0]->a_lInts.back(), 3);
    ASSERT_EQ(Named("ComputeProjections").size(), 1u);
    // Sprites project one point per particle, unlike the streaks' two, so entry 1 belongs to the
    // second particle.
    EXPECT_EQ(Named("ComputeProjections")[0]->a_stVertices[1], st.stPosition);
}

TEST_F(ParticleTest, UnusedHelpersBurstAndFillTheRandomValues)
{
    tdstParticle st = fn_stParticle(F(1));
    // Twenty copies start at one point with the same speed of 2 in differing directions; the
    // tolerance below allows for fixed-point rounding of the length.
    fn_vEmitParticleBurst(p_stSystem, st, {F(5), 0, 0}, F(2), 20);
    ASSERT_EQ(p_stSystem->lCount, 20);
    for (int32_t i = 0; i < 20; ++i) {
        EXPECT_EQ(p_stSystem->p_stParticles[i].stPosition, (tdstVector3D{F(5), 0, 0}));
        EXPECT_NEAR(double(Norme(p_stSystem->p_stParticles[i].stSpeed)) / 65536.0, 2.0, 0.01);
    }
    int32_t a_l[512];
    fn_vFillRandomTable512(a_l);
    EXPECT_TRUE(std::all_of(std::begin(a_l), std::end(a_l), [](int32_t l) { return l >= -FIX_ONE && l < FIX_ONE; }));
    // A table filled with one constant would pass the range check above, so at least two values
    // must differ.
    EXPECT_FALSE(std::all_of(std::begin(a_l), std::end(a_l), [&](int32_t l) { return l == a_l[0]; }));
}

tdstObject3D s_stYard{}, s_stFlagPole{};
// Resolves a single name and returns null for the rest, which lets a script name an owner that
// does not exist.
tdstObject3D* fn_p_stSectorNamed(const char* sz)
{
    return std::strcmp(sz, "yard") == 0 ? &s_stYard : nullptr;
}
// Both the model and the object name must match; either one wrong gives null.
tdstObject3D* fn_p_stAnimObjectNamed(const char* szModel, const char* szObject)
{
    return std::strcmp(szModel, "marshal") == 0 && std::strcmp(szObject, "pole") == 0 ? &s_stFlagPole : nullptr;
}

TEST(EmitterScript, ReadsOwnersEmittersAndPoints)
{
    s_stYard = {};
    s_stFlagPole = {};
    // Four emitter lines, but the one under "nowhere" has no object to go to. It is skipped
    // without failing the script, which leaves two for the yard and one for the pole: 3.
    const char* szScript =
        "# chimney smoke\n"
        "sector yard\n"
        "emitter 2.0 0.5 1.0 0\n"
        "point 1 2 3  0 0 1.5  0.25 3.0 0.5 1.0 0.2 10 -1.0 90 90 90 128 6\n"
        "spread 0.5 0.5 0 0.1 0.1 0.2 2.0\n"
        "emitter 1 0 0 1\n"
        "sector nowhere\n"
        "emitter 1 0 0 0\n"
        "anim marshal objet pole\n"
        "emitter 1 0 0 0\n";
    EXPECT_EQ(fn_lReadEmitterScript(szScript, fn_p_stSectorNamed, fn_p_stAnimObjectNamed), 3);
    ASSERT_EQ(s_stYard.lNbEmitters, 2);
    const tdstParticleEmitter& st = s_stYard.p_stEmitters[0];
    EXPECT_EQ(st.lOnDuration, F(2));
    EXPECT_EQ(st.lOffDuration, F(0.5));
    EXPECT_EQ(st.lTimer, F(1));
    // The last number of an emitter line works the other way round from the field: 0 starts it
    // emitting, 1 starts it off.
    EXPECT_EQ(st.lEmitting, 1);
    EXPECT_EQ(s_stYard.p_stEmitters[1].lEmitting, 0);
    ASSERT_EQ(st.lPointCount, 1);
    EXPECT_EQ(st.a_stPoint[0].stTemplate.stPosition, (tdstVector3D{F(1), F(2), F(3)}));
    EXPECT_EQ(st.a_stPoint[0].lInterval, F(0.25));
    EXPECT_EQ(st.a_stPoint[0].stTemplate.lTextureSlot, 6);
    EXPECT_EQ(st.a_stPoint[0].stSpeedSpread.z, F(0.2));
    EXPECT_EQ(st.a_stPoint[0].lSpeedScale, F(2));
    EXPECT_EQ(s_stFlagPole.lNbEmitters, 1);

    // An emitter before any owner, a point cut short, an anim line without its "objet" word, and
    // an unknown word after a good emitter.
    const char* a_szBad[] = {"emitter 1 0 0 0\n", "sector yard\npoint 1 2\n", "anim marshal pole\n",
                             "sector yard\nemitter 1 0 0 0\nwind 3\n"};
    for (const char* sz : a_szBad) {
        s_stYard = {};
        EXPECT_EQ(fn_lReadEmitterScript(sz, fn_p_stSectorNamed, fn_p_stAnimObjectNamed), -1) << sz;
        // A failed script attaches nothing. The last case matters most: its emitter line was good,
        // yet the yard must stay without emitters.
        EXPECT_EQ(s_stYard.lNbEmitters, 0) << sz;
    }
    fn_vInitWorld();   // frees the script's arrays
}

} // namespace
