// Ambiences: amb.bin's layout, reading and texture look-up, the fog
// switches and the timed transition with its blends.
#include "ambience.h"
#include "fixed_one.h"
#include "ambience_writer.h"
#include "byteio.h"
#include "dataconst.h"
#include "datafile.h"
#include "folders.h"
#include "lighting.h"
#include "objdisplay.h"
#include "options.h"
#include "recorder_fixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills ambience records in memory, selects one with fn_vSelectAmbience, advances it with
// fn_vUpdateAmbience, then checks the global light colours, g_stAmbience and the renderer calls
// that the recorder logged. Records must be in g_a_stAmbiences before the selection, which applies
// their lights and fog at once and arms the transition that later updates run. Time steps are
// 16.16 seconds, while a blend runs over positions 0 to 512, so the expected colours follow from
// position / 512. The two AmbienceFile tests stay below this and check the 136-byte records and
// the default table.
constexpr uint32_t k_ulFogOption = 1u << 3;

// Gives the three channels of each light the same level and leaves all other fields zero, so there
// is no fog, transition, delay or precipitation until a test sets them.
tdstAmbience fn_stLights(int32_t lLevel)
{
    tdstAmbience st{};
    for (tdstVertexColor& stLight : st.a_stLight)
        stLight = {lLevel, lLevel, lLevel};
    return st;
}

class AmbienceTest : public RecorderTest {
protected:
    void SetUp() override
    {
        RecorderTest::SetUp();
        // Without this bit the fog calls do not reach the renderer, so the tests that expect fog
        // calls depend on it.
        g_ulTrackOptions = k_ulFogOption;
    }
    void TearDown() override
    {
        // The options are a global that outlives the test, so the bit is taken back here.
        g_ulTrackOptions = 0;
        RecorderTest::TearDown();
    }
    // Runs frames of lStep (16.16 s) until lUntil seconds (16.16) have passed.
    void RunFrames(int32_t lFrames, int32_t lStep)
    {
        // The steps stay separate because a blend that passes its end is put right by the
        // following update; one long step would show just the overshoot.
        for (int32_t i = 0; i < lFrames; ++i)
            fn_vUpdateAmbience(lStep);
    }
    // One channel of light 0 is enough to follow a blend, because fn_stLights gives a light equal
    // channels.
    static int32_t Red() { return g_a_stLightColours[0].lRed; }
};

TEST(AmbienceFile, RecordFieldsAtTheirOffsets)
{
    tdstAmbience st{};
    st.a_stLight[0] = {1, 2, 3};
    st.a_stLight[1] = {4, 5, 6};
    st.a_stLight[2] = {7, 8, 9};
    st.ucFog = 1;
    st.lFogStart = 280;
    st.lFogEnd = 1000;
    st.stFogColour = {128, 129, 160};
    st.lVertexLightSet = 1;
    st.lNight = 1;
    st.lPrecipitationRate = 300;
    st.lPrecipitationTexture = 55;   // never stored: the game looks the name up
    std::strcpy(st.szPrecipitationTexture, "rain");
    st.fFallSpeed = 40.0f;
    st.fParticleWidth = 0.25f;
    st.fParticleHeight = 0.5f;
    st.ucLightTransition = 1;
    st.ucFogTransition = 2;
    st.ucBackAndForth = 1;
    st.lTarget = 6;
    st.lDelay = 5;
    st.lDuration = 10;
    tdstAmbienceTable a_st{};
    // The record goes into slot 1, not 0, so that its place in the file also checks the record
    // size: it must begin at 1 * 136.
    a_st[1] = st;
    const std::vector<uint8_t> a_uc = fn_a_ucAmbienceFile(a_st);
    // Seven records of 136 bytes make 952.
    ASSERT_EQ(a_uc.size(), 952u);
    const uint8_t* p = a_uc.data() + 136;
    struct Field {
        size_t ulOffset;
        uint32_t ulValue;
    };
    // Nearly every value differs, so swapped fields show up. Each light takes three 32-bit
    // channels: light 1 starts at 12 and the blue of light 2 sits at 24 + 8 = 32. The ~0u at 72 is
    // the texture index -1, written in place of the 55 set above.
    const Field a_stFields[] = {{0, 1},    {8, 3},     {12, 4},   {24, 7},   {32, 9},   {40, 280},  {44, 1000},
                                {48, 128}, {56, 160},  {60, 1},   {64, 1},   {68, 300}, {72, ~0u},  {124, 6},
                                {128, 5},  {132, 10}};
    for (const Field& f : a_stFields)
        EXPECT_EQ(fn_ulGetU32(p, f.ulOffset), f.ulValue) << f.ulOffset;
    // The fog switch is one byte; three zero bytes follow it, so that the fog start falls on the
    // 4-byte boundary at 40.
    EXPECT_EQ(p[36], 1);
    EXPECT_EQ(p[37] | p[38] | p[39], 0);
    // The string is built up to its terminator, so the name must end with a zero within the 32
    // bytes between 76 and the fall speed at 108.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 76)), "rain");
    // 40, 0.25 and 0.5 have exact binary forms, so the floats can be compared with plain equality.
    EXPECT_EQ(fn_fGetF32(p, 108), 40.0f);
    EXPECT_EQ(fn_fGetF32(p, 112), 0.25f);
    EXPECT_EQ(fn_fGetF32(p, 116), 0.5f);
    EXPECT_EQ(p[120], 1);
    EXPECT_EQ(p[121], 2);
    EXPECT_EQ(p[122], 1);
    EXPECT_EQ(p[123], 0);

    tdstAmbience stBack{};
    // Decodes the same bytes again, so the reader and the writer have to agree on the offsets
    // checked above.
    ASSERT_TRUE(fn_bDecodeAmbience(p, stBack));
    EXPECT_EQ(stBack.lFogEnd, 1000);
    EXPECT_EQ(stBack.stFogColour.lBlue, 160);
    EXPECT_STREQ(stBack.szPrecipitationTexture, "rain");
    EXPECT_EQ(stBack.ucFogTransition, 2);
    EXPECT_EQ(stBack.lDuration, 10);
}

TEST(AmbienceFile, DefaultSetHasSevenKindsWithValidTransitions)
{
    const tdstAmbienceTable a_st = fn_a_stDefaultAmbiences();
    EXPECT_EQ(a_st[E_AMBIENCE_DAY].lNight, 0);
    EXPECT_EQ(a_st[E_AMBIENCE_NIGHT].lNight, 1);
    EXPECT_EQ(a_st[E_AMBIENCE_NIGHT].lVertexLightSet, 1);
    EXPECT_LT(a_st[E_AMBIENCE_NIGHT].a_stLight[0].lRed, a_st[E_AMBIENCE_DAY].a_stLight[0].lRed);
    EXPECT_EQ(a_st[E_AMBIENCE_DUSK].lTarget, E_AMBIENCE_NIGHT);
    EXPECT_TRUE(a_st[E_AMBIENCE_DUSK].ucLightTransition);
    EXPECT_TRUE(a_st[E_AMBIENCE_CLOUDY].ucFog);
    EXPECT_GT(a_st[E_AMBIENCE_RAIN].lPrecipitationRate, 0);
    EXPECT_EQ(a_st[E_AMBIENCE_PASSING_FOG].ucBackAndForth, 1);
    EXPECT_TRUE(a_st[E_AMBIENCE_PASSING_FOG].ucFogTransition);
    EXPECT_GT(a_st[E_AMBIENCE_WET].lPrecipitationRate, 0);
    // A record with either transition switch needs a positive duration and a target from 0 to
    // k_lAmbienceCount - 1; selection drops the transition when the target lies outside the table.
    for (const tdstAmbience& st : a_st)
        if (st.ucLightTransition || st.ucFogTransition) {
            EXPECT_GT(st.lDuration, 0);
            EXPECT_GE(st.lTarget, 0);
            EXPECT_LT(st.lTarget, k_lAmbienceCount);
        }
}

TEST_F(AmbienceTest, ReadResolvesTexturesAndAShortFileChangesNothing)
{
    TempDir stDir("dm-amb");
    fn_vInitDataLayer();
    // The directory has to be set before fn_vReadAmbiences, and it must belong to the same
    // temporary folder the fixture file is written to.
    std::snprintf(g_szTrackDataDir, sizeof g_szTrackDataDir, "%s", fn_szDataDirectoryOf(stDir.path()).c_str());
    // The table knows "rain" as texture 7 and has no "snow", which gives one name that resolves
    // and one that does not.
    Textures({{"day", "rain", 7}});
    tdstAmbienceTable a_st = fn_a_stDefaultAmbiences();
    std::strcpy(a_st[3].szPrecipitationTexture, "snow");   // not in the table
    ASSERT_TRUE(fn_bWriteDataFileFixture(stDir.path(), k_lAmbienceFileKind, fn_ulDataKindKey(k_lAmbienceFileKind),
                                         fn_a_ucAmbienceFile(a_st)));
    fn_vReadAmbiences();
    EXPECT_EQ(g_a_stAmbiences[E_AMBIENCE_RAIN].lPrecipitationTexture, 7);
    // An unknown name gives -1, and the rest of the table is still read.
    EXPECT_EQ(g_a_stAmbiences[3].lPrecipitationTexture, -1);
    EXPECT_EQ(g_a_stAmbiences[E_AMBIENCE_NIGHT].lNight, 1);

    std::vector<uint8_t> a_ucShort = fn_a_ucAmbienceFile(fn_a_stDefaultAmbiences());
    // One byte short of the 952 needed. The 0x11 filling would turn lNight into 0x11111111, so
    // even a partial load would show in the checks below.
    a_ucShort.resize(951);
    for (uint8_t& uc : a_ucShort) uc = 0x11;
    ASSERT_TRUE(fn_bWriteDataFileFixture(stDir.path(), k_lAmbienceFileKind, fn_ulDataKindKey(k_lAmbienceFileKind),
                                         a_ucShort));
    fn_vReadAmbiences();
    EXPECT_EQ(g_a_stAmbiences[E_AMBIENCE_RAIN].lPrecipitationTexture, 7);
    EXPECT_EQ(g_a_stAmbiences[E_AMBIENCE_NIGHT].lNight, 1);
    fn_vCloseDataLayer();
}

TEST_F(AmbienceTest, SelectionAppliesLightsNightSwitchesAndFog)
{
    g_a_stAmbiences[2] = fn_stLights(300);
    g_a_stAmbiences[2].lNight = 1;
    g_a_stAmbiences[2].lVertexLightSet = 1;
    g_a_stAmbiences[2].ucFog = 1;
    g_a_stAmbiences[2].lFogStart = 280;
    g_a_stAmbiences[2].lFogEnd = 1000;
    g_a_stAmbiences[2].stFogColour = {128, 128, 160};
    fn_vSelectAmbience(2);
    // The current ambience is a pointer into the table, not a copy of the record.
    EXPECT_EQ(g_stAmbience.p_stCurrent, &g_a_stAmbiences[2]);
    EXPECT_EQ(g_lNightSwitch, 1);
    EXPECT_EQ(g_lVertexLightSet, 1);
    EXPECT_EQ(g_a_stLightColours[2].lBlue, 300);
    const auto a_p_stEnable = Named("fn_vEnableFog");
    ASSERT_EQ(a_p_stEnable.size(), 1u);
    EXPECT_EQ(a_p_stEnable[0]->a_lInts, std::vector<int64_t>{1});
    // The range and the colour travel in one call: start and end as integers, the colour as a
    // separate argument.
    const auto a_p_stRange = Named("fn_vSetFogSettings");
    ASSERT_EQ(a_p_stRange.size(), 1u);
    EXPECT_EQ(a_p_stRange[0]->a_lInts, (std::vector<int64_t>{280, 1000}));
    ASSERT_TRUE(a_p_stRange[0]->stFogColour);
    EXPECT_EQ(a_p_stRange[0]->stFogColour->lBlue, 160);
}

TEST_F(AmbienceTest, FogFollowsTheOptionAndTheFogState)
{
    tdstAmbience stFog = fn_stLights(500);
    stFog.ucFog = 1;
    g_a_stAmbiences[0] = stFog;
    g_a_stAmbiences[1] = fn_stLights(500);
    const tdstFogColor stColour = {1, 2, 3};

    // Option off: the fog never comes on, so nothing reaches the renderer.
    g_ulTrackOptions = 0;
    fn_vSelectAmbience(0);
    fn_vEnableFogIfAllowed(1);
    fn_vSetFogRange(1, 2, &stColour);
    fn_vSetFogColour(&stColour);
    for (const char* szFog : {"fn_vEnableFog", "fn_vSetFogSettings", "fn_vFogSetColor"})
        EXPECT_TRUE(Named(szFog).empty()) << szFog;
    EXPECT_FALSE(g_stAmbience.bFogOn);

    // Option on: switched once, the range and colour pass while it is on.
    g_ulTrackOptions = k_ulFogOption;
    fn_vSelectAmbience(0);
    fn_vSelectAmbience(0);
    // The second selection finds the fog already on and does not switch it again, but it sends the
    // range once more: one enable call against two range calls.
    EXPECT_EQ(Named("fn_vEnableFog").size(), 1u);
    EXPECT_EQ(Named("fn_vSetFogSettings").size(), 2u);
    fn_vSetFogColour(&stColour);
    ASSERT_EQ(Named("fn_vFogSetColor").size(), 1u);
    EXPECT_EQ(Named("fn_vFogSetColor")[0]->stFogColour->lGreen, 2);
    ClearLog();
    // This call switches the renderer's fog off without touching bFogOn, so the ambience's own fog
    // state and what the renderer was last told can differ.
    fn_vEnableFogIfAllowed(0);
    ASSERT_EQ(Named("fn_vEnableFog").size(), 1u);
    EXPECT_EQ(Named("fn_vEnableFog")[0]->a_lInts[0], 0);
    EXPECT_TRUE(g_stAmbience.bFogOn);   // the state is kept

    // A clear ambience switches it off; no range follows.
    ClearLog();
    fn_vSelectAmbience(1);
    ASSERT_EQ(Named("fn_vEnableFog").size(), 1u);
    EXPECT_EQ(Named("fn_vEnableFog")[0]->a_lInts[0], 0);
    EXPECT_TRUE(Named("fn_vSetFogSettings").empty());
    // With the fog state now off, a request to enable is dropped. The count of 1 below is still
    // the call made by the selection.
    fn_vEnableFogIfAllowed(1);
    fn_vSetFogColour(&stColour);
    EXPECT_EQ(Named("fn_vEnableFog").size(), 1u);
    EXPECT_TRUE(Named("fn_vFogSetColor").empty());
}

TEST_F(AmbienceTest, BackAndForthWaitsBlendsWaitsAndRunsBack)
{
    g_a_stAmbiences[0] = fn_stLights(0);
    g_a_stAmbiences[0].ucLightTransition = 1;
    g_a_stAmbiences[0].ucBackAndForth = 1;
    g_a_stAmbiences[0].lTarget = 1;
    g_a_stAmbiences[0].lDelay = 5;
    g_a_stAmbiences[0].lDuration = 10;
    g_a_stAmbiences[1] = fn_stLights(1000);
    fn_vSelectAmbience(0);
    // Quarter-second frames: 20 to a 5 s wait, 40 to a 10 s run; sampled in
    // the middle of each phase (each turn may take a frame more).
    constexpr int32_t k_lQuarter = k_lOne / 4;
    // The bounds are wide because a change of phase may cost a frame. At frame 40, 10 s have
    // passed: 5 s of waiting and 5 s of a 10 s run, so about 500 of 1000, well inside 300 to 700.
    struct Sample {
        int32_t lFrame;
        int32_t lLow, lHigh;
        bool bBackward;
    };
    const Sample a_stTimeline[] = {
        {10, 0, 0, false},        // 2.5 s: the start record
        {40, 300, 700, false},    // 10 s: half way
        {70, 1000, 1000, true},   // 17.5 s: waiting at the target
        {100, 300, 700, true},    // 25 s: half way back
        {130, 0, 0, false},       // 32.5 s: waiting at the start
        {160, 300, 700, false},   // 40 s: half way forward again
    };
    int32_t lFrame = 0;
    for (const Sample& s : a_stTimeline) {
        // Timeline frames count from the selection, so just the difference is run: from frame 10
        // to frame 40 that is 30 updates.
        RunFrames(s.lFrame - lFrame, k_lQuarter);
        lFrame = s.lFrame;
        EXPECT_GE(Red(), s.lLow) << "frame " << lFrame;
        EXPECT_LE(Red(), s.lHigh) << "frame " << lFrame;
        EXPECT_EQ(g_stAmbience.bBackward, s.bBackward) << "frame " << lFrame;
        // A back-and-forth transition stays active through its waits and turns, unlike a one-way
        // one, which ends at its target.
        EXPECT_TRUE(g_stAmbience.bLightTransition);
    }
}

TEST_F(AmbienceTest, LightsCapAt1023WithNoLowerBound)
{
    g_a_stAmbiences[0] = fn_stLights(500);
    g_a_stAmbiences[0].ucLightTransition = 1;
    g_a_stAmbiences[0].lTarget = 1;
    g_a_stAmbiences[0].lDuration = 1;
    g_a_stAmbiences[1] = fn_stLights(1100);
    g_a_stAmbiences[1].a_stLight[2] = {-10, -10, -10};
    fn_vSelectAmbience(0);
    RunFrames(10, k_lOne / 8);   // eight steps of exactly 64 positions
    // The blend reaches position 512, where it would give 1100, and the cap brings it to 1023. The
    // two updates after the eighth leave that result standing.
    EXPECT_EQ(g_a_stLightColours[0].lRed, 1023);
    EXPECT_EQ(g_a_stLightColours[1].lBlue, 1023);
    // The negative target passes through unchanged, since the limit works at the top end only.
    EXPECT_EQ(g_a_stLightColours[2].lGreen, -10);
}

TEST_F(AmbienceTest, OvershootFrameBlendsPastTheTargetThenSettles)
{
    // 0.3 s frames at 512 positions a second: 153, 307, 460, then 614.
    // Light 1 runs from 0 to 1000, so 614 would give 1199.
    for (uint8_t ucBackAndForth : {0, 1}) {
        SCOPED_TRACE(int(ucBackAndForth));
        g_a_stAmbiences[0] = fn_stLights(0);

        g_a_stAmbiences[0].ucLightTransition = 1;
        g_a_stAmbiences[0].ucBackAndForth = ucBackAndForth;
        g_a_stAmbiences[0].lTarget = 1;
        g_a_stAmbiences[0].lDelay = 1;
        g_a_stAmbiences[0].lDuration = 1;
        g_a_stAmbiences[1] = fn_stLights(512);
        // Light 0 runs from 0 to 512 over 512 positions, so its red equals the position itself.
        // Light 1 runs to 1000 to reach the cap during the overshoot.
        g_a_stAmbiences[1].a_stLight[1] = {1000, 1000, 1000};
        // The first pass leaves its progress in these globals, so the second has to start from
        // cleared values to meet the same positions.
        g_stAmbience.lAccumulator = 0;
        g_stAmbience.lPosition = 0;
        g_stAmbience.bBackward = false;
        fn_vSelectAmbience(0);
        const int32_t lFrame = 19661;   // 0.3 s
        // Three frames make 58983, less than the 65536 of the one-second delay; the fourth makes
        // 78644 and ends the wait.
        RunFrames(4, lFrame);           // the wait
        RunFrames(4, lFrame);
        EXPECT_GT(g_stAmbience.lPosition, 512);
        EXPECT_EQ(Red(), g_stAmbience.lPosition);            // past the target
        EXPECT_EQ(g_a_stLightColours[1].lRed, 1023);     // still capped
        RunFrames(1, lFrame);
        // The position is pulled back to 512 one update after the overshoot. Whether the lights
        // follow depends on the mode, as the two branches check.
        EXPECT_EQ(g_stAmbience.lPosition, 512);
        if (ucBackAndForth) {
            EXPECT_EQ(Red(), 512);                            // blended again at the end
            EXPECT_TRUE(g_stAmbience.bLightTransition);
        } else {
            EXPECT_GT(Red(), 512);                            // the last blend stays
            EXPECT_FALSE(g_stAmbience.bLightTransition);
        }
    }
}

TEST_F(AmbienceTest, UnsoundTransitionsAreTamed)
{
    g_a_stAmbiences[1] = fn_stLights(800);
    struct Case {
        const char* szWhat;
        int32_t lTarget, lDelay, lDuration;
        bool bTransition;
        int32_t lDelayLeft;      // 16.16 after selection
    };
    // Targets run from 0 to 6, so 7 and -1 lie just outside on either side. The delay is capped
    // before it becomes 16.16, as 100000 * 65536 would not fit in 32 bits.
    const Case a_stCases[] = {
        {"duration 0 switches at once", 1, 0, 0, true, 0},
        {"target 7 is none", 7, 0, 10, false, 0},
        {"target -1 is none", -1, 0, 10, false, 0},
        {"delay capped", 1, 100000, 10, true, k_lMaxTransitionDelay * k_lOne},
    };
    for (const Case& c : a_stCases) {
        SCOPED_TRACE(c.szWhat);
        g_a_stAmbiences[0] = fn_stLights(100);
        g_a_stAmbiences[0].ucLightTransition = 1;
        g_a_stAmbiences[0].lTarget = c.lTarget;
        g_a_stAmbiences[0].lDelay = c.lDelay;
        g_a_stAmbiences[0].lDuration = c.lDuration;
        g_stAmbience.lAccumulator = g_stAmbience.lPosition = 0;
        // -1 lies outside the positions 0 to 512, so no position counts as already blended when a
        // case starts.
        g_stAmbience.lLastLightPosition = -1;
        fn_vSelectAmbience(0);
        EXPECT_EQ(g_stAmbience.bLightTransition, c.bTransition);
        EXPECT_EQ(g_stAmbience.lDelay, c.lDelayLeft);
        if (c.lDuration == 0) {
            // With duration 0 even the smallest step, 1/65536 s, is enough to reach the target's
            // lights.
            fn_vUpdateAmbience(1);
            EXPECT_EQ(Red(), 800);
        }
        if (!c.bTransition) {
            fn_vUpdateAmbience(k_lOne);
            EXPECT_EQ(Red(), 100);
        }
    }
}

TEST_F(AmbienceTest, ReselectionAfterAOneWayTransitionKeepsTheEndAndTheRecordsLights)
{
    g_a_stAmbiences[0] = fn_stLights(100);
    g_a_stAmbiences[0].ucLightTransition = 1;
    g_a_stAmbiences[0].lTarget = 1;
    g_a_stAmbiences[0].lDuration = 1;
    g_a_stAmbiences[1] = fn_stLights(700);
    fn_vSelectAmbience(0);
    RunFrames(10, k_lOne / 2);
    EXPECT_EQ(Red(), 700);
    EXPECT_FALSE(g_stAmbience.bLightTransition);
    fn_vSelectAmbience(0);   // the race restarts
    EXPECT_EQ(Red(), 100);
    RunFrames(3, k_lOne / 2);
    // Selection puts the record's lights back but keeps the finished position. The transition then
    // ends again without a new blend, so red stays at 100 and not 700.
    EXPECT_EQ(g_stAmbience.lPosition, 512);
    EXPECT_FALSE(g_stAmbience.bLightTransition);
    EXPECT_EQ(Red(), 100);
}

TEST_F(AmbienceTest, FogTransitionBlendsTheRangeAndColour)
{
    g_a_stAmbiences[0] = fn_stLights(500);
    g_a_stAmbiences[0].ucFog = 1;
    g_a_stAmbiences[0].lFogStart = 4000;
    g_a_stAmbiences[0].lFogEnd = 12000;
    g_a_stAmbiences[0].stFogColour = {200, 200, 200};
    g_a_stAmbiences[0].ucFogTransition = 1;
    g_a_stAmbiences[0].lTarget = 1;
    g_a_stAmbiences[0].lDuration = 2;
    // The target starts as a full copy, so the range and colour set below are what differs between
    // the two.
    g_a_stAmbiences[1] = g_a_stAmbiences[0];
    g_a_stAmbiences[1].lFogStart = 0;
    g_a_stAmbiences[1].lFogEnd = 2000;
    g_a_stAmbiences[1].stFogColour = {100, 100, 100};
    fn_vSelectAmbience(0);
    ClearLog();
    RunFrames(2, k_lOne / 2);   // half way
    const auto a_p = Named("fn_vSetFogSettings");
    ASSERT_EQ(a_p.size(), 2u);
    // Two half-second frames of a 2 s run give position 256 of 512: the start goes from 4000 to
    // 2000, the end from 12000 to 7000, and the colour from 200 to 150.
    EXPECT_EQ(a_p[1]->a_lInts, (std::vector<int64_t>{2000, 7000}));
    EXPECT_EQ(a_p[1]->stFogColour->lRed, 150);
    EXPECT_EQ(Red(), 500);   // lights untouched without their switch
}

} // namespace
