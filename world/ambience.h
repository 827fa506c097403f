// world/ambience.h — the lighting and weather of a track: the seven
// ambience records of amb.bin, the current one with its timed transition
// towards another (dusk falling, fog rolling in and back), and the fog
// switches through which the game talks to the renderer.
#pragma once
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lAmbienceCount = 7;
constexpr int32_t k_lAmbienceRecordSize = 136;
constexpr long k_lAmbienceFileKind = 23;          // amb.bin
constexpr int32_t k_lTransitionEnd = 512;         // whole positions of a transition
constexpr int32_t k_lMaxTransitionDelay = 32767;  // seconds; more would not fit 16.16
constexpr int32_t k_lMaxLightLevel = 1023;

struct tdstAmbience {
    tdstVertexColor a_stLight[3];   // objects without vertex light, vertex-light base, background
    uint8_t ucFog;
    int32_t lFogStart, lFogEnd;     // the renderer's units
    tdstFogColor stFogColour;
    int32_t lVertexLightSet;        // 0 sh2Day.bin, 1 sh2Night.bin
    int32_t lNight;                 // 0 day variants, 1 night variants
    int32_t lPrecipitationRate;     // particles per second, 0 none
    int32_t lPrecipitationTexture;  // slot resolved by the game, -1 not found
    char szPrecipitationTexture[33];
    float fFallSpeed;               // units per second
    float fParticleWidth, fParticleHeight;
    uint8_t ucLightTransition;
    uint8_t ucFogTransition;
    uint8_t ucBackAndForth;         // 1: run back after reaching the end, and so on
    int32_t lTarget;                // 0..6
    int32_t lDelay;                 // whole seconds before each run
    int32_t lDuration;              // whole seconds a run lasts
};

extern tdstAmbience g_a_stAmbiences[k_lAmbienceCount];   // owned by ambience.cpp

// The ambience state; written by this module only. The applied light
// colours go to the object display's g_a_stLightColours.
struct tdstAmbienceState {
    int32_t lCurrentIndex;          // chosen by the race set-up
    tdstAmbience* p_stCurrent;
    tdstAmbience* p_stTarget;       // null: no transition
    tdstFogColor stFogColour;       // applied fog
    int32_t lFogStart, lFogEnd;
    int32_t lPrecipitationRate;     // blended rate while the fog runs a transition
    bool bLightTransition, bFogTransition;
    int32_t lDelay;                 // 16.16 seconds left before the run
    int32_t lRate;                  // 16.16 positions per second; 0: the run is instant
    int32_t lAccumulator;           // 16.16, 0 to 512.0
    int32_t lPosition;              // its whole part
    bool bBackward;
    int32_t lLastLightPosition, lLastFogPosition; // -1: none applied
    bool bFogOn;                    // the renderer's fog is on
};
extern tdstAmbienceState g_stAmbience;   // owned by ambience.cpp

// One 136-byte record of amb.bin, field by field.
bool fn_bDecodeAmbience(const uint8_t* p_ucRecord, tdstAmbience& stAmbience);

// Reads the seven records of the current data directory's amb.bin and
// resolves their precipitation textures; a missing or short file leaves the
// table as it was.
void fn_vReadAmbiences();
// Makes record lIndex (0..6) current; the transition position is kept.
void fn_vSelectAmbience(int32_t lIndex);
// Once a race frame: the transition and the weather. lFrameDelta: 16.16 s.
void fn_vUpdateAmbience(int32_t lFrameDelta);
void fn_vResolvePrecipitationTexture();

// Fog switches; each acts only through the renderer and only while the
// fog option allows it.
void fn_vSwitchFog(int32_t lOn);
void fn_vEnableFogIfAllowed(int32_t lOn);
void fn_vSetFogRange(int32_t lStart, int32_t lEnd, const tdstFogColor* p_stColour);
void fn_vSetFogColour(const tdstFogColor* p_stColour);
