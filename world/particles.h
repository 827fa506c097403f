// world/particles.h — particles and the emitters attached to objects (a
// tdstObject3D's count and array); the emitters are read from PtcDay.bin or
// PtcNight.bin.
#pragma once
#include "render_interface.h"
#include "vector3d.h"

#include <cstdint>
#include <vector>

constexpr int32_t k_lMaxEmissionPoints = 16;

struct tdstParticle {
    tdstVector3D stPreviousPosition;   // 16.16
    tdstVector3D stPosition;
    tdstVector3D stSpeed;              // 16.16 per second
    int32_t lGroundHeight;
    float fGravity;
    uint32_t ulFlags;                  // 0x100 bounce, 0x200 die at the ground
    int32_t lLife;                     // 16.16 s
    float fSizeX, fSizeY;
    float fMaxSizeX, fMaxSizeY;
    float fGrowth;
    float fRed, fGreen, fBlue;
    float fAlpha;
    float fFade;
    float fAngle;
    float fSpin;
    int32_t lTextureSlot;
    uint32_t ulSpriteFlags;
};
static_assert(sizeof(tdstParticle) == 27 * 4);

struct tdstEmissionPoint {
    tdstParticle stTemplate;           // its position is the point in object space
    int32_t lTimer;                    // 16.16 s
    int32_t lInterval;                 // 16.16 s
    int32_t lValue;
    tdstVector3D stPositionSpread;
    tdstVector3D stSpeedSpread;
    int32_t lSpeedScale;
};
static_assert(sizeof(tdstEmissionPoint) == 37 * 4);

// An animated object's emitter: whether it emits, one byte per frame.
struct tdstEmitterFrameTable {
    int32_t lCount;
    std::vector<uint8_t> a_ucEmitting;
};

struct tdstParticleEmitter {
    int32_t lPointCount;
    tdstEmissionPoint a_stPoint[k_lMaxEmissionPoints];
    int32_t lOnDuration, lOffDuration;   // 16.16 s; off 0: never turns itself off
    int32_t lStartTimer;
    int32_t lTimer;
    int32_t lEmitting;
    int32_t lStartOff;
    uint8_t ucFrameTag;
    tdstEmitterFrameTable* p_stFrameTable;
};

struct tdstObject3D;
struct tdstSector;
struct tdstAmbience;

// A system: its 1024 particles, the live ones first in no order.
constexpr int32_t k_lMaxParticles = 1024;
struct tdstParticleSystem {
    tdstParticle* p_stParticles;
    int32_t lKind;                     // handed to the renderer with the sprites
    int32_t lCount;
};

// The four systems, made at start-up, in this order.
enum eParticleSystem : int32_t {
    E_PARTICLES_SPARKS,
    E_PARTICLES_SMOKE,
    E_PARTICLES_WEATHER,
    E_PARTICLES_EMITTERS,
    E_PARTICLES_COUNT,
};
extern tdstParticleSystem* g_a_p_stParticleSystems[E_PARTICLES_COUNT];   // owned by particles.cpp

// The templates the car effects copy, prepared at race start, and the
// texture slots they keep for them.
enum eParticleTemplate : int32_t {
    E_TEMPLATE_RISING_SMOKE,
    E_TEMPLATE_DRIFTING_SMOKE,
    E_TEMPLATE_SPARK,
    E_TEMPLATE_WEATHER,
    E_TEMPLATE_COUNT,
};
extern tdstParticle g_a_stParticleTemplates[E_TEMPLATE_COUNT];   // owned by particles.cpp
extern int32_t g_lFlareTextureSlot;
extern int32_t g_lSmokeInvTextureSlot;

constexpr uint32_t k_ulParticleBounce = 0x100;
constexpr uint32_t k_ulParticleDieAtGround = 0x200;

// A system of 1024 particles, empty; null when memory runs out.
tdstParticleSystem* fn_p_stCreateParticleSystem(int32_t lKind);
void fn_vFreeParticleSystem(tdstParticleSystem* p_stSystem);
void fn_vClearParticleSystem(tdstParticleSystem* p_stSystem);
// Race start: the templates, and the sparks, smoke and weather emptied.
void fn_vInitParticleTemplates();
// A copy (previous position = position); nothing when 1024 are live.
void fn_vAddParticle(tdstParticleSystem* p_stSystem, const tdstParticle& stParticle);
// A particle built from these; the colour packed red in the low byte, alpha
// in the top one. Null when the system is full.
tdstParticle* fn_p_stEmitParticle(tdstParticleSystem* p_stSystem, const tdstVector3D& stPosition,
                                  const tdstVector3D& stSpeed, uint32_t ulSpriteFlags, int32_t lTextureSlot,
                                  uint32_t ulColour, float fGravity, float fSizeX, float fSizeY, float fMaxSizeX,
                                  float fMaxSizeY, float fGrowth, float fFade, int32_t lLife, int32_t lGroundHeight,
                                  uint32_t ulFlags);
// A burst of lCount particles from the template in random directions
// around a point at lSpeed (16.16 units a second). Not used by the race.
void fn_vEmitParticleBurst(tdstParticleSystem* p_stSystem, const tdstParticle& stTemplate,
                           const tdstVector3D& stCentre, int32_t lSpeed, int32_t lCount);
// 512 values of the random table, -1.0 to 1.0. Not used by the race.
void fn_vFillRandomTable512(int32_t* a_lOut);

// Moves, grows, fades, bounces and retires the particles (16.16 s).
void fn_vUpdateParticleSystem(tdstParticleSystem* p_stSystem, int32_t lFrameDelta);
// One sprite list (or, for the weather without a texture, one streak per
// particle) through the renderer.
void fn_vDisplayParticleSystem(const tdstParticleSystem* p_stSystem, const tdstCameraFrame* p_stFrame);

// Runs the object's emitters once per frame tag, so an object seen in two
// views of one frame emits once.
void fn_vRunObjectEmitters(tdstObject3D* p_stObject, int32_t lFrameDelta, const tdstFrame3D* p_stFrame,
                           uint8_t ucFrameTag);

// What the weather needs of the race: whether it runs, the frame time, the
// ground height under the car camera 0 follows and the sector its first
// wheel lies in. Given by the race layer; without it there is no weather.
struct tdstWeatherView {
    bool bRaceRunning;
    int32_t lFrameDelta;               // 16.16 s
    int32_t lGroundHeight;             // 16.16
    const tdstSector* p_stSector;      // null: not known
};
using tdfn_bWeatherView = bool (*)(tdstWeatherView* p_stView);
void fn_vSetWeatherSource(tdfn_bWeatherView pfnSource);
// Rain or snow around camera 0 at lRate particles a second, from the
// ambience's fall speed, particle size and texture; none in a covered sector.
void fn_vEmitWeather(const tdstAmbience* p_stAmbience, int32_t lRate);

// The text form of the emitter scripts (not used by the game): lines
//   sector <name>                  | anim <model> objet <object>
//   emitter <on s> <off s> <start s> <start off>
//   point <x> <y> <z> <vx> <vy> <vz> <interval s> <life s> <size> <max size>
//         <growth> <fade> <gravity> <red> <green> <blue> <alpha> <texture slot>
//   spread <px> <py> <pz> <sx> <sy> <sz> <speed scale>
// Values in units and seconds; "#" starts a comment. An owner the lookups do
// not know drops its emitters. Answers the emitters attached, -1 for a line
// it cannot read (nothing is attached then).
using tdfn_p_stSectorByName = tdstObject3D* (*)(const char* szName);
using tdfn_p_stAnimObjectByName = tdstObject3D* (*)(const char* szModel, const char* szObject);
int32_t fn_lReadEmitterScript(const char* szText, tdfn_p_stSectorByName pfnSector,
                              tdfn_p_stAnimObjectByName pfnAnimObject);
