// race/car/boxoverlap.h — the overlap tests every collision rests on: a point in
// a rectangle, a corner against a rectangle, two oriented rectangles in plan
// view and two oriented boxes in 3D. All values 16.16; x and y span the
// ground, z is up.
#pragma once
#include "object3d.h"
#include "vector3d.h"

#include <cstdint>

// Two boxes give at most their sixteen corners.
constexpr int32_t k_lMaxContactPoints = 16;

struct tdstContactSet {
    tdstVector3D stSeparation;          // unit after a contact: the way box B leaves
    int32_t lCount;
    tdstVector3D a_stPoint[k_lMaxContactPoints];   // world points
};

// Outcode bits of a point against a centred rectangle (0: inside).
constexpr uint16_t k_uwOutLeft = 0x1, k_uwOutRight = 0x2, k_uwOutAbove = 0x4, k_uwOutBelow = 0x8;

// 1 when (x, y) lies strictly inside the rectangle widened by 0.01.
int32_t fn_bPointInRectXY(int32_t x, int32_t y, int32_t z, int32_t hx, int32_t hy);

// A corner (x, y) of the rectangle centred at (rx, ry) against the centred
// rectangle (hx, hy): its outcode and the push-outs; 1 when both are non-zero.
int32_t fn_bClassifyCornerInRect(int32_t x, int32_t y, int32_t rx, int32_t ry, int32_t hx, int32_t hy, int32_t& dx,
                                 int32_t& dy, uint16_t& uwOutcode);

// Displacement and contact point of two rectangles from their extents.
void fn_vOverlapByExtents(int32_t x, int32_t y, int32_t ex, int32_t ey, int32_t hx, int32_t hy, int32_t& dx,
                          int32_t& dy, int32_t& px, int32_t& py);

// Rectangle B (centre (x, y), half extents hxB, hyB, x axis (c, s)) against
// the centred axis-aligned rectangle A, in A's frame: the displacement moving
// A out of B and the contact point. 1 on contact.
int32_t fn_bOverlapOrientedRects(int32_t x, int32_t y, int32_t hxB, int32_t hyB, int32_t c, int32_t s, int32_t hxA,
                                 int32_t hyA, int32_t& dx, int32_t& dy, int32_t& px, int32_t& py);

// Two oriented boxes (world point = orientation . local + position): the
// depth (> 0) with the set holding the contact points and the unit direction
// B must move; 0 for no contact (the set's direction and count then untouched
// unless the push-outs cancel out). Planar ignores heights.
int32_t fn_lCollideBoxes(const Prisme& stBoxA, const tdstMatrix3D& stOrientA, const tdstVector3D& stPosA,
                         const Prisme& stBoxB, const tdstMatrix3D& stOrientB, const tdstVector3D& stPosB,
                         tdstContactSet& stSet, int32_t bPlanar);

// Point 0 becomes the mean of the set's points.
void fn_vMeanContactPoint(tdstContactSet& stSet);

// A point inside an oriented rectangle, with its distance from the back edge.
// Kept in the library; the game does not call it.
int32_t fn_bPointInOrientedRect(int32_t px, int32_t py, int32_t cx, int32_t cy, int32_t c, int32_t s, int32_t hx,
                                int32_t hy, int32_t& lDistance);
