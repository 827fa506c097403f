// base/math/geometry.h — rotations of orientation matrices about one body
// axis, face normals, the road-surface bump, the candidate-face tests and the
// ground-contact heights the car simulation and the cameras stand on.
#pragma once
#include <cstdint>

#include "vector3d.h"

// Face flag bits read here.
constexpr uint32_t k_ulFaceGround = 1u << 27;    // vertical test: heights along z
constexpr uint32_t k_ulFaceCurved = 1u << 29;    // with the ground bit: curved road face
constexpr uint32_t k_ulFaceCollision = 1u << 31;
constexpr int32_t fn_lFaceSurfaceKind(uint32_t ulFlags) { return (int32_t)((ulFlags >> 23) & 15); }

// A curved face's patch: coefficients c0..c19 and the flag word c20 (a float
// read by truncation).
struct tdstCurvedPatch {
    float a_fC[21];
};

// What the geometry reads of a triangle or four-sided face record: its normal
// (written by the normal routines), flags, vertex indices in order and, for a
// four-sided face, its patch (null when none).
struct tdstGroundFace {
    tdstVector3D* p_stNormal;
    uint32_t ulFlags;
    const uint16_t* p_uwVertex;   // 3 or 4 indices into the vertex array
    const tdstCurvedPatch* p_stPatch;
};

// In place, angle in 16.16 radians; the third row or column is untouched.
void fn_vRotateMatrixRowsYZ(tdstMatrix3D& M, int32_t lAngle);   // not called by the game
void fn_vRotateMatrixRowsXZ(tdstMatrix3D& M, int32_t lAngle);
void fn_vRotateMatrixRowsXY(tdstMatrix3D& M, int32_t lAngle);
void fn_vRotateMatrixColumnsYZ(tdstMatrix3D& M, int32_t lAngle);
void fn_vRotateMatrixColumnsXZ(tdstMatrix3D& M, int32_t lAngle);
void fn_vRotateMatrixColumnsXY(tdstMatrix3D& M, int32_t lAngle);

// 1 with a unit normal in out; 0 with out zero when the points are nearly
// collinear. Two coincident points are the fatal error of the safe
// normalisation.
int32_t fn_bTriangleNormal(tdstVector3D& out, const tdstVector3D& p1, const tdstVector3D& p2, const tdstVector3D& p3);
int32_t fn_bFaceNormal(const tdstGroundFace& stTriangle, const tdstVertex3D* a_stVertices);
// Non-zero (the length of the summed normals) when at least three of the
// four corner triangles have a normal; else the normal is zero and 0.
int32_t fn_bQuadFaceNormal(const tdstGroundFace& stQuad, const tdstVertex3D* a_stVertices);
// The same for four points given directly (not called by the game).
int32_t fn_bQuadNormal(tdstVector3D& out, const tdstVector3D& p1, const tdstVector3D& p2, const tdstVector3D& p3,
                       const tdstVector3D& p4);

int32_t fn_lGroundBumpNoise(int32_t x, int32_t y);
int32_t fn_lSurfaceBumpOffset(int32_t lSurfaceKind, const tdstVector3D& stPosition);
// The ground-kind table's bump amplitude (16.16) for a surface kind, supplied
// by whoever owns that table; without one every amplitude is 0.
using tdfnBumpAmplitude = int32_t (*)(int32_t lSurfaceKind);
void fn_vSetBumpAmplitudeSource(tdfnBumpAmplitude pfnSource);

// 0 when all vertices lie beyond point +- margin on one side in x or in y.
// Indices packed two per word, the lower index in the low half.
int32_t fn_bPointNearQuadXY(int32_t lMargin, const tdstVector3D& stPoint, uint32_t ulIndices01, uint32_t ulIndices23,
                            const tdstVertex3D* a_stVertices);
int32_t fn_bPointNearTriangleXY(int32_t lMargin, const tdstVector3D& stPoint, uint32_t ulIndices01,
                                uint32_t ulIndices23, const tdstVertex3D* a_stVertices);

// One range (minimum, maximum) of a box list.
struct tdstBoxRange {
    int32_t lMin, lMax;
};
// Scans the parallel x and y range lists from the cursors for the first box
// holding (x, y) within the margin: non-zero, with lRemaining := the boxes
// after it and both cursors past it; 0 with all three unchanged when none
// does (at most lRemaining boxes are looked at). Not called by the game.
int32_t fn_bFindContainingBox(int32_t& lRemaining, const tdstBoxRange*& p_stX, const tdstBoxRange*& p_stY, int32_t x,
                              int32_t y, int32_t lMargin);

// Contact of point P with probe length L: L - height (> 0) in contact, -1
// over the face but not in contact, 0 not over the face.
int32_t fn_lHeightAboveQuad(const tdstVector3D& P, int32_t L, const tdstGroundFace& stQuad,
                            const tdstVertex3D* a_stVertices);
int32_t fn_lHeightAboveTriangle(const tdstVector3D& P, int32_t L, const tdstGroundFace& stTriangle,
                                const tdstVertex3D* a_stVertices);
int32_t fn_bIsCurvedPolygon(const tdstGroundFace& stQuad);
// Height z of the curved face's surface at (x, y); the face needs its patch.
int32_t fn_lCurvedPolygonHeight(const tdstVertex3D* a_stVertices, const tdstGroundFace& stQuad, int32_t x, int32_t y);
