// world/ambience.cpp — ambience records, selection, the timed transition and
// the fog switches.
#include "ambience.h"
#include "byteio.h"
#include "datafile.h"
#include "dataconst.h"
#include "enginedll.h"
#include "folders.h"
#include "lighting.h"
#include "objdisplay.h"
#include "options.h"
#include "particles.h"
#include "world_internal.h"

#include <cstring>

// Holds the table of ambiences and the state of the one in force: light colours, fog and
// precipitation. fn_vReadAmbiences fills the table, fn_vSelectAmbience applies one entry and
// prepares its transition, and fn_vUpdateAmbience then steps that transition once a frame,
// blending from the current entry to its target. g_stAmbience is shared by all of these and points
// into the table. The fog setters pass values to the engine only while bFogOn is set, so fog must
// be switched on before its range or colour.
tdstAmbience g_a_stAmbiences[k_lAmbienceCount] = {};
namespace {
// Nothing applied yet: the first position of a transition always blends.
constexpr tdstAmbienceState fn_stStartState()
{
    tdstAmbienceState st{};
    st.lLastLightPosition = -1;
    st.lLastFogPosition = -1;
    return st;
}
constexpr tdstAmbienceState k_stStartState = fn_stStartState();
} // namespace
tdstAmbienceState g_stAmbience = k_stStartState;

namespace {

constexpr uint32_t k_ulTrackOptionFog = 1u << 3;
// The end position in 16.16: 512 x 65536 = 33554432.
constexpr int32_t k_lTransitionEndFix = k_lTransitionEnd * FIX_ONE;

tdstVertexColor fn_stReadColour(ByteReader& r)
{
    tdstVertexColor st;
    st.lRed = r.s32();
    st.lGreen = r.s32();
    st.lBlue = r.s32();
    return st;
}

// Blend in single precision, as every machine computes it alike: the value
// truncated toward zero.
int32_t fn_lBlend(int32_t lFrom, int32_t lTo, float fT)
{
    // From 100 to 201 at 0.5 the sum is 150.5, which gives 150. The difference is taken in
    // integers, so it has to fit 32 bits.
    const float fDelta = float(lTo - lFrom) * fT;
    return int32_t(float(lFrom) + fDelta);
}

// Caps the result from above only; fog and precipitation values are blended without a cap.
int32_t fn_lBlendLight(int32_t lFrom, int32_t lTo, float fT)
{
    const int32_t lValue = fn_lBlend(lFrom, lTo, fT);
    return lValue > k_lMaxLightLevel ? k_lMaxLightLevel : lValue;
}

float fn_fTransitionT(int32_t lPosition)
{
    // Position 128 gives 0.25. The result can leave 0..1 slightly for one step, as
    // fn_bStepTransition may overshoot either end before it settles.
    return float(lPosition) * (1.0f / float(k_lTransitionEnd));
}

// Needs both a current and a target ambience; fn_vUpdateAmbience has checked them by then.
void fn_vBlendLights()
{
    const float fT = fn_fTransitionT(g_stAmbience.lPosition);
    const tdstAmbience& stFrom = *g_stAmbience.p_stCurrent;
    const tdstAmbience& stTo = *g_stAmbience.p_stTarget;
    for (int i = 0; i < 3; ++i) {
        tdstVertexColor& st = g_a_stLightColours[i];
        st.lRed = fn_lBlendLight(stFrom.a_stLight[i].lRed, stTo.a_stLight[i].lRed, fT);
        st.lGreen = fn_lBlendLight(stFrom.a_stLight[i].lGreen, stTo.a_stLight[i].lGreen, fT);
        st.lBlue = fn_lBlendLight(stFrom.a_stLight[i].lBlue, stTo.a_stLight[i].lBlue, fT);
    }
}

void fn_vBlendFog()
{
    const float fT = fn_fTransitionT(g_stAmbience.lPosition);
    const tdstAmbience& stFrom = *g_stAmbience.p_stCurrent;
    const tdstAmbience& stTo = *g_stAmbience.p_stTarget;
    g_stAmbience.stFogColour.lRed = fn_lBlend(stFrom.stFogColour.lRed, stTo.stFogColour.lRed, fT);
    g_stAmbience.stFogColour.lGreen = fn_lBlend(stFrom.stFogColour.lGreen, stTo.stFogColour.lGreen, fT);
    g_stAmbience.stFogColour.lBlue = fn_lBlend(stFrom.stFogColour.lBlue, stTo.stFogColour.lBlue, fT);
    g_stAmbience.lFogStart = fn_lBlend(stFrom.lFogStart, stTo.lFogStart, fT);
    g_stAmbience.lFogEnd = fn_lBlend(stFrom.lFogEnd, stTo.lFogEnd, fT);
    fn_vSetFogRange(g_stAmbience.lFogStart, g_stAmbience.lFogEnd, &g_stAmbience.stFogColour);
    // Precipitation travels with the fog, so a transition of the lights alone leaves this rate as
    // it was selected.
    g_stAmbience.lPrecipitationRate = fn_lBlend(stFrom.lPrecipitationRate, stTo.lPrecipitationRate, fT);
}

// Called when a run has reached its end. With ucBackAndForth at 1 the direction flips and a new
// wait begins; otherwise both flags drop, which also stops fn_vUpdateAmbience from stepping any
// further.
void fn_vEndTransitionRun()
{
    const tdstAmbience& stCurrent = *g_stAmbience.p_stCurrent;
    if (stCurrent.ucBackAndForth == 1) {
        g_stAmbience.lDelay = stCurrent.lDelay * FIX_ONE;
        g_stAmbience.bBackward = !g_stAmbience.bBackward;
    } else {
        g_stAmbience.bLightTransition = false;
        g_stAmbience.bFogTransition = false;
    }
}

// One step of the transition position; true when it moved on.
bool fn_bStepTransition(int32_t lFrameDelta)
{
    // The wait is counted in 16.16 seconds. The frame that uses it up does not move the position,
    // and what it overran is not carried over.
    if (g_stAmbience.lDelay > 0) {
        g_stAmbience.lDelay -= lFrameDelta;
        return false;
    }
    // At a rate of 128.0 a second, a frame of 1/32 s (2048) moves the position by 4.0.
    const int32_t lStep = fn_lFixMul(g_stAmbience.lRate, lFrameDelta);
    if (!g_stAmbience.bBackward) {
        if (g_stAmbience.lPosition < k_lTransitionEnd) {
            // Grows past 512.0 by at most one step; a run of no duration
            // arrives at once.
            g_stAmbience.lAccumulator = g_stAmbience.lRate == 0
                                            ? k_lTransitionEndFix
                                            : fn_lWrapAdd(g_stAmbience.lAccumulator, lStep);
        } else {
            fn_vEndTransitionRun();
            // Drops the overshoot, so a backward run starts from exactly 512.0.
            g_stAmbience.lAccumulator = k_lTransitionEndFix;
        }
    } else {
        // Tests the accumulator and not the whole position, because a position of 0 may still hide
        // a fraction left to run.
        if (g_stAmbience.lAccumulator > 0) {
            g_stAmbience.lAccumulator =
                g_stAmbience.lRate == 0 ? 0 : fn_lWrapSub(g_stAmbience.lAccumulator, lStep);
        } else {
            fn_vEndTransitionRun();
            g_stAmbience.lAccumulator = 0;
        }
    }
    // The fraction is dropped, so several short frames can share one position; the caller then
    // skips the blend.
    g_stAmbience.lPosition = g_stAmbience.lAccumulator >> 16;
    return true;
}

} // namespace

void fn_vClearAmbience()
{
    for (tdstAmbience& st : g_a_stAmbiences)
        st = tdstAmbience{};
    // Nulls the pointers into the table as well, which leaves fn_vUpdateAmbience idle until the
    // next selection.
    g_stAmbience = k_stStartState;
}

// Reads the fields in file order, so the sequence of calls is the record's layout. On false st may
// be partly filled, and callers should decode into a spare record.
bool fn_bDecodeAmbience(const uint8_t* p_ucRecord, tdstAmbience& st)
{
    ByteReader r(p_ucRecord, k_lAmbienceRecordSize);
    for (tdstVertexColor& stLight : st.a_stLight)
        stLight = fn_stReadColour(r);
    st.ucFog = r.u8();
    // Padding after the one-byte switch, which puts the next 32-bit field back on a multiple of
    // four.
    r.skip(3);
    st.lFogStart = r.s32();
    st.lFogEnd = r.s32();
    const tdstVertexColor stFog = fn_stReadColour(r);
    st.stFogColour = {stFog.lRed, stFog.lGreen, stFog.lBlue};
    st.lVertexLightSet = r.s32();
    st.lNight = r.s32();
    st.lPrecipitationRate = r.s32();
    st.lPrecipitationTexture = r.s32();   // replaced by the game's lookup
    r.bytes(st.szPrecipitationTexture, 32);
    // The name can fill all 32 bytes of its field without a terminator, so one is added here.
    st.szPrecipitationTexture[32] = '\0';
    st.fFallSpeed = r.f32();
    st.fParticleWidth = r.f32();
    st.fParticleHeight = r.f32();
    st.ucLightTransition = r.u8();
    st.ucFogTransition = r.u8();
    st.ucBackAndForth = r.u8();
    r.skip(1);
    st.lTarget = r.s32();
    st.lDelay = r.s32();
    st.lDuration = r.s32();
    // The exact end position is checked too, so a field added or dropped above makes every record
    // fail instead of shifting the values.
    return r.ok() && r.pos() == size_t(k_lAmbienceRecordSize);
}

void fn_vReadAmbiences()
{
    fn_vSetDataDirectory(g_szTrackDataDir);
    if (!fn_bOpenDataFile(k_lAmbienceFileKind, fn_ulDataKindKey(k_lAmbienceFileKind))) return;
    uint8_t a_ucFile[k_lAmbienceCount * k_lAmbienceRecordSize];
    const bool bWhole = fn_bReadDataFile(a_ucFile, sizeof a_ucFile);
    // Closed before the result is looked at, so the cut-short path leaves no file open either.
    fn_vCloseDataFile();
    constexpr const char* k_szInstead = "the race keeps the ambiences it had (empty ones at the first race)";
    if (!bWhole) {
        fn_bRefuseDataFile("ambiences cut short", k_szInstead);
        return;
    }
    // All records are decoded aside first: one bad record then leaves the whole existing table
    // untouched.
    tdstAmbience a_stRead[k_lAmbienceCount];
    for (int32_t i = 0; i < k_lAmbienceCount; ++i)
        if (!fn_bDecodeAmbience(a_ucFile + i * k_lAmbienceRecordSize, a_stRead[i])) {
            fn_bRefuseDataFile("an ambience out of range", k_szInstead);
            return;
        }
    for (int32_t i = 0; i < k_lAmbienceCount; ++i) {
        // Entries are overwritten in place, so the pointers in g_stAmbience stay valid but see the
        // new values.
        g_a_stAmbiences[i] = a_stRead[i];
        g_a_stAmbiences[i].lPrecipitationTexture = fn_xCall3DEngine(
            g_st3DEngineDll.Material2IdTextureDll, fn_szLightingName(), g_a_stAmbiences[i].szPrecipitationTexture);
    }
}

// Looks up the texture of the current ambience alone, using the present lighting name; the other
// entries keep their ids.
void fn_vResolvePrecipitationTexture()
{
    tdstAmbience* p_st = g_stAmbience.p_stCurrent;
    if (!p_st) return;
    p_st->lPrecipitationTexture =
        fn_xCall3DEngine(g_st3DEngineDll.Material2IdTextureDll, fn_szLightingName(), p_st->szPrecipitationTexture);
}

void fn_vSelectAmbience(int32_t lIndex)
{
    // An index out of range changes nothing, and the ambience in force stays.
    if (lIndex < 0 || lIndex >= k_lAmbienceCount) return;
    g_stAmbience.lCurrentIndex = lIndex;
    tdstAmbience& st = g_a_stAmbiences[lIndex];
    g_stAmbience.p_stCurrent = &st;
    g_lVertexLightSet = st.lVertexLightSet;
    g_lNightSwitch = st.lNight;

    // A target outside the table means no transition; a run of no duration
    // arrives at once; the delay is kept within what 16.16 seconds hold.
    const bool bTransition = (st.ucLightTransition || st.ucFogTransition) && st.lTarget >= 0 &&
                             st.lTarget < k_lAmbienceCount;
    g_stAmbience.p_stTarget = nullptr;
    if (bTransition) {
        int32_t lDelay = st.lDelay < 0 ? 0 : st.lDelay;
        if (lDelay > k_lMaxTransitionDelay) lDelay = k_lMaxTransitionDelay;
        g_stAmbience.lDelay = lDelay * FIX_ONE;
        // Positions per second in 16.16: a duration of 4 gives 33554432 / 4 = 8388608, which is
        // 128.0. Zero is the mark for a run that arrives at once.
        g_stAmbience.lRate = st.lDuration > 0 ? k_lTransitionEndFix / st.lDuration : 0;
        g_stAmbience.p_stTarget = &g_a_stAmbiences[st.lTarget];
    }
    // Both flags include bTransition, so neither can be up without a target.
    g_stAmbience.bLightTransition = bTransition && st.ucLightTransition != 0;
    g_stAmbience.bFogTransition = bTransition && st.ucFogTransition != 0;

    for (int i = 0; i < 3; ++i)
        g_a_stLightColours[i] = st.a_stLight[i];
    // The blended copies begin at the ambience's own values, which also stand when no transition
    // follows.
    g_stAmbience.stFogColour = st.stFogColour;
    g_stAmbience.lFogStart = st.lFogStart;
    g_stAmbience.lFogEnd = st.lFogEnd;
    g_stAmbience.lPrecipitationRate = st.lPrecipitationRate;
    // The switch comes before the range, because fn_vSetFogRange is dropped while fog is off.
    fn_vSwitchFog(st.ucFog != 0 ? 1 : 0);
    fn_vSetFogRange(st.lFogStart, st.lFogEnd, &st.stFogColour);
    fn_vResolvePrecipitationTexture();
}

void fn_vUpdateAmbience(int32_t lFrameDelta)
{
    tdstAmbience* p_stCurrent = g_stAmbience.p_stCurrent;
    if (!p_stCurrent) return;
    // The step changes state, so it stands last in the condition: without a transition and a
    // target the position must not move.
    if ((g_stAmbience.bLightTransition || g_stAmbience.bFogTransition) && g_stAmbience.p_stTarget &&
        fn_bStepTransition(lFrameDelta)) {
        // Lights and fog remember their last position separately, and each blends only when the
        // whole position has changed.
        if (g_stAmbience.bLightTransition && g_stAmbience.lPosition != g_stAmbience.lLastLightPosition) {
            g_stAmbience.lLastLightPosition = g_stAmbience.lPosition;
            fn_vBlendLights();
        }
        if (g_stAmbience.bFogTransition && g_stAmbience.lPosition != g_stAmbience.lLastFogPosition) {
            g_stAmbience.lLastFogPosition = g_stAmbience.lPosition;
            fn_vBlendFog();
        }
    }
    if (p_stCurrent->lPrecipitationRate != 0) {
        // The blended rate is used only while a fog transition runs, since fn_vBlendFog is what
        // keeps it moving.
        const int32_t lRate =
            g_stAmbience.bFogTransition ? g_stAmbience.lPrecipitationRate : p_stCurrent->lPrecipitationRate;
        fn_vEmitWeather(p_stCurrent, lRate);
    }
}

void fn_vSwitchFog(int32_t lOn)
{
    // On a track without the fog option the request is ignored and bFogOn keeps its value.
    if (!(g_ulTrackOptions & k_ulTrackOptionFog)) return;
    const bool bOn = lOn == 1;
    // Only a real change reaches the engine.
    if (bOn == g_stAmbience.bFogOn) return;
    fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, bOn ? 1 : 0);
    g_stAmbience.bFogOn = bOn;
}

void fn_vEnableFogIfAllowed(int32_t lOn)
{
    // Leaves bFogOn alone, so fog can be suspended and resumed without losing the ambience's own
    // setting. Any non-zero value means on here, while fn_vSwitchFog accepts only 1.
    if (g_stAmbience.bFogOn) fn_xCall3DEngine(g_st3DEngineDll.fn_vEnableFog, lOn != 0 ? 1 : 0);
}

void fn_vSetFogRange(int32_t lStart, int32_t lEnd, const tdstFogColor* p_stColour)
{
    // Values given while fog is off are not kept for later; they have to be sent again after
    // switching it on.
    if (g_stAmbience.bFogOn) fn_xCall3DEngine(g_st3DEngineDll.fn_vSetFogSettings, lStart, lEnd, p_stColour);
}

void fn_vSetFogColour(const tdstFogColor* p_stColour)
{
    if (g_stAmbience.bFogOn) fn_xCall3DEngine(g_st3DEngineDll.fn_vFogSetColor, p_stColour);
}
