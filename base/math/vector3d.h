// base/math/vector3d.h — the shared geometric records and the vector
// library on 16.16 values: dot and cross products, matrix products, lengths,
// normalisation, scaling and matrix-vector transforms, each with its own
// fixed rounding (see vector3d.cpp).
#pragma once
#include <cstdint>

#include "fixmath.h"

// z is up. The same record serves as point, direction and vertex.
struct tdstVector3D {
    int32_t x, y, z;

    constexpr int32_t& operator[](int i) { return i == 0 ? x : i == 1 ? y : z; }
    constexpr int32_t operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr bool operator==(const tdstVector3D&) const = default;
};
using tdstVertex3D = tdstVector3D;

// Nine values row by row; M.v takes row i . v for component i. An
// orientation keeps the body's unit axes as its rows.
struct tdstMatrix3D {
    tdstVector3D a_stRow[3];

    constexpr int32_t& at(int i, int j) { return a_stRow[i][j]; }
    constexpr int32_t at(int i, int j) const { return a_stRow[i][j]; }
    constexpr bool operator==(const tdstMatrix3D&) const = default;
};

// Position then orientation: the car placement and the camera frame.
struct tdstFrame3D {
    tdstVector3D stPosition;
    tdstMatrix3D stOrientation;
};

constexpr tdstMatrix3D k_stIdentityMatrix = {{{FIX_ONE, 0, 0}, {0, FIX_ONE, 0}, {0, 0, FIX_ONE}}};

int32_t fn_lDotProduct(const tdstVector3D& a, const tdstVector3D& b);
int32_t fn_lDotProduct2(const tdstVector3D& a, const tdstVector3D& b);
// out may be a or b.
void fn_vCrossProduct(const tdstVector3D& a, const tdstVector3D& b, tdstVector3D& out);
// out = A x B; out may be A or B.
void fn_vMatrixProduct(const tdstMatrix3D& A, const tdstMatrix3D& B, tdstMatrix3D& out);
int32_t Norme(const tdstVector3D& v);
void fn_vScaleVector(tdstVector3D& v, int32_t lFactor);
// out may be v.
void fn_vScaleVectorTo(int32_t lFactor, const tdstVector3D& v, tdstVector3D& out);
int32_t fn_lPointDistance(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2);
// Length from the square table; components must lie in [-4096.0, 4096.0).
int32_t fn_lVectorNormFast(const tdstVector3D& v);
int32_t fn_lNorm2D(int32_t x, int32_t y);
// These three return the length before normalisation; a length of 0 leaves a
// unit axis instead.
int32_t fn_lNormalizeVector(tdstVector3D& v);
int32_t fn_lNormalizeVectorFast(tdstVector3D& v);
// Scales tiny or huge vectors first, so the result is a unit vector whatever
// the length. A zero vector is a fatal error ("3D" / "NORM"): if the handler
// returns, v is left as it was and 0 is returned.
int32_t fn_lNormalizeVectorSafe(tdstVector3D& v);
// out = v - (v.a) a for a unit axis a; out may be v.
void fn_vRemoveAxisComponent(const tdstVector3D& v, const tdstVector3D& a, tdstVector3D& out);
// The three transforms give one unit (1/65536) below the nearest value per
// component; out may be v.
tdstVector3D& fn_vTransformPoint(const tdstMatrix3D& M, const tdstVector3D& t, const tdstVector3D& v,
                                 tdstVector3D& out);
tdstVector3D& fn_vMulMatrixVector(const tdstMatrix3D& M, const tdstVector3D& v, tdstVector3D& out);
tdstVector3D& fn_vMulTransposeMatrixVector(const tdstMatrix3D& M, const tdstVector3D& v, tdstVector3D& out);
void fn_vOrthonormalizeFrame(tdstFrame3D& stFrame);

// Kept in the library, not called by the game.
// out = M.v + t, each component the nearest value (bias with the row's first
// product, no one-unit offset); out may be v.
tdstVector3D& fn_vTransformPointRounded(const tdstMatrix3D& M, const tdstVector3D& v, const tdstVector3D& t,
                                        tdstVector3D& out);
// Non-zero when ((p1 - p0) x (p2 - p0)) . q > 0, in floating point.
int32_t fn_bTriangleFacesAlong(const tdstVector3D& p0, const tdstVector3D& p1, const tdstVector3D& p2,
                               const tdstVector3D& q);
// a_lOut[i] = nearest of n . v[i] + c for i = 0..lCount-1 (16.16).
void fn_vPlaneDistances(const tdstVector3D& n, int32_t c, const tdstVertex3D* a_stVertices, int32_t lCount,
                        int32_t* a_lOut);
// The same, two vertices a step; an odd count still gives lCount results.
void fn_vPlaneDistancesPairs(const tdstVector3D& n, int32_t c, const tdstVertex3D* a_stVertices, int32_t lCount,
                             int32_t* a_lOut);
// Orientation := orientation x R(axis, angle); the position is unchanged.
void fn_vRotateFrameAroundAxis(tdstFrame3D& stFrame, const tdstVector3D& stAxis, int32_t lAngle);

// The game's fatal-error routine, installed at start-up; until then a fatal
// error of this library writes its section and key to stderr and exits.
using tdfnMathFatalError = void (*)(const char* szSection, const char* szKey);
void fn_vSetMathFatalErrorHandler(tdfnMathFatalError pfnHandler);
