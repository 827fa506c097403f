// tools/dataset/ambience_writer.cpp — amb.bin and its default records.
#include "ambience_writer.h"
#include "byteio.h"

#include <cstring>

namespace {

void fn_vPutColour(ByteWriter& stOut, int32_t lRed, int32_t lGreen, int32_t lBlue)
{
    stOut.s32(lRed);
    stOut.s32(lGreen);
    stOut.s32(lBlue);
}

tdstAmbience fn_stLit(tdstVertexColor stObjects, tdstVertexColor stBase, tdstVertexColor stBackground)
{
    tdstAmbience st{};
    st.a_stLight[0] = stObjects;
    st.a_stLight[1] = stBase;
    st.a_stLight[2] = stBackground;
    st.lTarget = 0;
    st.lPrecipitationTexture = -1;
    return st;
}

void fn_vSetFog(tdstAmbience& st, int32_t lStart, int32_t lEnd, tdstFogColor stColour)
{
    st.ucFog = 1;
    st.lFogStart = lStart;
    st.lFogEnd = lEnd;
    st.stFogColour = stColour;
}

void fn_vSetRain(tdstAmbience& st, int32_t lRate)
{
    st.lPrecipitationRate = lRate;
    std::strcpy(st.szPrecipitationTexture, "rain");
    st.fFallSpeed = 40.0f;
    st.fParticleWidth = 0.05f;
    st.fParticleHeight = 0.6f;
}

} // namespace

void fn_vPutAmbience(ByteWriter& stOut, const tdstAmbience& st)
{
    for (const tdstVertexColor& stLight : st.a_stLight)
        fn_vPutColour(stOut, stLight.lRed, stLight.lGreen, stLight.lBlue);
    stOut.u8(st.ucFog);
    stOut.zeros(3);
    stOut.s32(st.lFogStart);
    stOut.s32(st.lFogEnd);
    fn_vPutColour(stOut, st.stFogColour.lRed, st.stFogColour.lGreen, st.stFogColour.lBlue);
    stOut.s32(st.lVertexLightSet);
    stOut.s32(st.lNight);
    stOut.s32(st.lPrecipitationRate);
    stOut.s32(-1);
    char szName[32] = {};
    std::memcpy(szName, st.szPrecipitationTexture, strnlen(st.szPrecipitationTexture, sizeof szName - 1));
    stOut.bytes(szName, sizeof szName);
    stOut.f32(st.fFallSpeed);
    stOut.f32(st.fParticleWidth);
    stOut.f32(st.fParticleHeight);
    stOut.u8(st.ucLightTransition);
    stOut.u8(st.ucFogTransition);
    stOut.u8(st.ucBackAndForth);
    stOut.zeros(1);
    stOut.s32(st.lTarget);
    stOut.s32(st.lDelay);
    stOut.s32(st.lDuration);
}

std::vector<uint8_t> fn_a_ucAmbienceFile(const tdstAmbienceTable& a_stAmbiences)
{
    ByteWriter stOut;
    for (const tdstAmbience& st : a_stAmbiences)
        fn_vPutAmbience(stOut, st);
    return stOut.take_buffer();
}

tdstAmbienceTable fn_a_stDefaultAmbiences()
{
    // Levels 0..1023: objects, vertex-light base, background. The renderers
    // draw a colour as it is at 510 and brighten it towards white above: the
    // background (the sky) is the day's at 510, a deep blue by night.
    const tdstAmbience stDay = fn_stLit({900, 900, 880}, {600, 600, 580}, {510, 510, 510});
    tdstAmbience stNight = fn_stLit({220, 220, 300}, {120, 120, 170}, {60, 60, 130});
    stNight.lVertexLightSet = 1;
    stNight.lNight = 1;

    tdstAmbienceTable a_st{};
    a_st[E_AMBIENCE_DAY] = stDay;
    a_st[E_AMBIENCE_NIGHT] = stNight;

    // Dusk: a warm evening light that falls to the night's over two minutes.
    tdstAmbience& stDusk = a_st[E_AMBIENCE_DUSK];
    stDusk = fn_stLit({820, 600, 480}, {520, 380, 300}, {510, 330, 230});
    stDusk.ucLightTransition = 1;
    stDusk.lTarget = E_AMBIENCE_NIGHT;
    stDusk.lDelay = 20;
    stDusk.lDuration = 120;

    // Cloudy: a grey light under low cloud, with mist.
    tdstAmbience& stFog = a_st[E_AMBIENCE_CLOUDY];
    stFog = fn_stLit({760, 760, 760}, {520, 520, 520}, {420, 420, 430});
    fn_vSetFog(stFog, 300, 2500, {160, 160, 168});

    tdstAmbience& stRain = a_st[E_AMBIENCE_RAIN];
    stRain = fn_stLit({600, 600, 640}, {400, 400, 440}, {300, 300, 340});
    fn_vSetFog(stRain, 800, 5000, {110, 115, 125});
    fn_vSetRain(stRain, 400);

    // A fog bank that rolls in from the day's clear air and out again.
    tdstAmbience& stPassing = a_st[E_AMBIENCE_PASSING_FOG];
    stPassing = stDay;
    fn_vSetFog(stPassing, 4000, 12000, {180, 180, 190});
    stPassing.ucFogTransition = 1;
    stPassing.ucLightTransition = 1;
    stPassing.ucBackAndForth = 1;
    stPassing.lTarget = E_AMBIENCE_CLOUDY;
    stPassing.lDelay = 15;
    stPassing.lDuration = 30;

    // Wet: the rain has stopped; darker ground, light drizzle, no fog.
    tdstAmbience& stWet = a_st[E_AMBIENCE_WET];
    stWet = fn_stLit({700, 700, 720}, {420, 420, 450}, {430, 430, 460});
    fn_vSetRain(stWet, 40);
    return a_st;
}
