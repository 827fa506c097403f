// render/glide/glide_sprite.h — camera-facing sprites (particles, halos,
// sparks) and the streaks drawn between pairs of projected points.
#pragma once
#include <cstdint>

#include "glide_device.h"
#include "render_interface.h"

// Sprite flag bits.
constexpr uint32_t k_ulSpriteKindMask = 0x7;
constexpr uint32_t k_ulSpriteDepthBias = 1u << 3;
constexpr uint32_t k_ulSpriteTransparent = 1u << 5;
constexpr uint32_t k_ulSpriteAtOnce = 1u << 7;
constexpr uint32_t k_ulSpriteSubdivided = 1u << 16;
constexpr uint32_t k_ulSpriteNoDepthWrite = 1u << 19;
constexpr uint32_t k_ulSpriteMultiply = 1u << 21;
constexpr uint32_t k_ulSpriteScreenUnits = 1u << 22;

constexpr int32_t k_lSpriteVertices = 8;

// Sprite i at projected point i; with no sprites, lCount pairs of points
// drawn as streaks.
void fn_vDisplaySprites3D(tdstSprite3D* p_stSprites, int32_t lCount, int32_t lUnused);
// Defers a transparent sprite polygon, or clips and draws it; also the
// replay routine of the deferred ones. p_stVertices holds 8 vertices.
void fn_vSubmitSpritePolygon(tdstRenderVertex* p_stVertices, int32_t lSlot, int32_t lCount, uint32_t ulFlags);
// Clips in place to the clip window; returns the count left (at most 8).
int32_t fn_lClipSpritePolygon(tdstRenderVertex* p_stVertices, int32_t lCount);
// One pass against a line: 0 left, 1 bottom, 2 right, 3 top.
int32_t fn_lClipSpriteEdge(const tdstRenderVertex* p_stIn, int32_t lCount, tdstRenderVertex* p_stOut, int32_t lLine);
bool fn_bSpriteVertexInside(const tdstRenderVertex& stVertex, int32_t lLine);
void fn_vSpriteEdgeIntersect(const tdstRenderVertex& stFrom, const tdstRenderVertex& stTo, int32_t lLine,
                             tdstRenderVertex& stOut);
