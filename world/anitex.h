// world/anitex.h — the animated textures: up to 256 records naming a
// texture whose faces scroll their coordinates or flip through frames,
// filled by the texture project loader and found by name.
#pragma once
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lAnimatedTextureCount = 256;
constexpr int32_t k_lAnimatedTextureNameSize = 64;

constexpr uint8_t k_ucAnimatedFree = 0;
constexpr uint8_t k_ucAnimatedReserved = 1;   // taken, never animated
constexpr uint8_t k_ucAnimatedInUse = 2;

constexpr uint8_t k_ucAnimatedScroll = 0;
constexpr uint8_t k_ucAnimatedFlip = 1;

// The animation data of a record.
struct tdstAnimatedFrames {
    int32_t lTextureSlot;        // scroll: the texture the faces keep
    int32_t lUStep;              // scroll: 16.16 per step
    int32_t lVStepOrFrameCount;  // scroll: v step; flip: the frame count
    int32_t lCurrentFrame;
    int32_t* p_lFrameSlots;      // flip: one texture slot per frame
    uint8_t ucWaitForOption;     // flip waits for the animated-texture option
};

struct tdstAnimatedTexture {
    uint8_t ucState;             // k_ucAnimated...
    uint8_t ucMode;              // k_ucAnimatedScroll, k_ucAnimatedFlip
    int32_t lPeriod;             // 16.16 s per step
    int32_t lTimer;              // 16.16 s
    char szName[k_lAnimatedTextureNameSize];
    int32_t lTriangleCapacity, lQuadCapacity, lSpriteCapacity;
    int32_t lTriangleCount, lQuadCount, lSpriteCount;
    tdstTriangle** p_p_stTriangles;
    tdstQuadrilatere** p_p_stQuads;
    tdstDesSprite** p_p_stSprites;
    int32_t (*p_a_lTriangleUV)[8];
    int32_t (*p_a_lQuadUV)[8];
    tdstAnimatedFrames* p_stFrames;
};

extern tdstAnimatedTexture g_a_stAnimatedTextures[k_lAnimatedTextureCount];   // owned by anitex.cpp

// Every record free, capacities and counts zero (what a record held is
// released).
void fn_vClearAnimatedTextures();
// Every record that is not free becomes free.
void fn_vFreeAnimatedTextures();
// The first free record, or null when all are in use.
tdstAnimatedTexture* fn_p_stGetFreeAnimatedTexture();
// The first record in use whose name equals szName ignoring case, or null.
tdstAnimatedTexture* fn_p_stFindAnimatedTexture(const char* szName);
// A record's frame data, zero-filled, with lSlots frame slots (null when
// memory runs out); released with the record.
tdstAnimatedFrames* fn_p_stAllocAnimatedFrames(int32_t lSlots);

struct tdstObject3D;
// The faces and sprites of the layers above the world (car models, the HUD
// dressing's sprites): the game registers a visitor that hands each to the
// two callbacks, in the same order every time. None registered: only the
// sectors and the animation models are bound.
using tdfn_vBindObject = void (*)(tdstObject3D* p_stObject);
using tdfn_vBindSprite = void (*)(tdstDesSprite* p_stSprite);
using tdfn_vVisitBindables = void (*)(tdfn_vBindObject pfnObject, tdfn_vBindSprite pfnSprite);
void fn_vSetAnimatedTextureSources(tdfn_vVisitBindables pfnVisit);

// Binds every textured face showing an animated texture (sector objects,
// animation models, then the registered sources) and, for flip records, the
// sprites, to its record; scrolled faces get the renderer's addressing bits
// and their coordinates read into the record.
void fn_vBindAnimatedTextures();
// Advances every animated record by the frame time: flips or scrolls its
// faces. A period of 0 or a flip of no frames is not animated.
void fn_vUpdateAnimatedTextures(int32_t lFrameTime);
