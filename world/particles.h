// world/particles.h — particles and the emitters attached to objects (a
// tdstObject3D's count and array); the emitters are read from PtcDay.bin or
// PtcNight.bin.
#pragma once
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
// Runs the object's emitters once per frame tag. Nothing yet: particles come
// with the effects.
void fn_vRunObjectEmitters(tdstObject3D* p_stObject, int32_t lFrameDelta, const tdstFrame3D* p_stFrame,
                           uint8_t ucFrameTag);

// Rain or snow around the first camera at lRate particles a second, from
// the ambience's fall speed, particle size and texture.
struct tdstAmbience;
void fn_vEmitWeather(const tdstAmbience* p_stAmbience, int32_t lRate);
