// race/car/dynamics/dynmath.h — the dynamics' vector arithmetic: 16.16 products
// floored (64-bit), dot and cross products summed before the shift.
#pragma once
#include "fixmath.h"
#include "vector3d.h"

#include <cstdint>
#include <cstdlib>

namespace dyn {

inline int32_t Mul(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }
inline int32_t Div(int32_t a, int32_t b) { return b == 0 ? 0 : (int32_t)(((int64_t)a << 16) / b); }
inline int32_t Dot(const tdstVector3D& a, const tdstVector3D& b)
{
    return (int32_t)(((int64_t)a.x * b.x + (int64_t)a.y * b.y + (int64_t)a.z * b.z) >> 16);
}
inline tdstVector3D Cross(const tdstVector3D& a, const tdstVector3D& b)
{
    return {(int32_t)(((int64_t)a.y * b.z - (int64_t)a.z * b.y) >> 16),
            (int32_t)(((int64_t)a.z * b.x - (int64_t)a.x * b.z) >> 16),
            (int32_t)(((int64_t)a.x * b.y - (int64_t)a.y * b.x) >> 16)};
}
inline tdstVector3D Scale(const tdstVector3D& v, int32_t f) { return {Mul(v.x, f), Mul(v.y, f), Mul(v.z, f)}; }
// An integer count times a unit vector (a force in newtons along an axis).
inline tdstVector3D Times(int32_t n, const tdstVector3D& v) { return {Mul(n, v.x), Mul(n, v.y), Mul(n, v.z)}; }
inline tdstVector3D Add(const tdstVector3D& a, const tdstVector3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline tdstVector3D Sub(const tdstVector3D& a, const tdstVector3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline bool IsZero(const tdstVector3D& v) { return v.x == 0 && v.y == 0 && v.z == 0; }
// Exact length (double root, truncated).
int32_t Length(const tdstVector3D& v);
// Normalised in place unless zero (a zero vector stays as it is).
void Normalize(tdstVector3D& v);
// Reciprocal entry of a 16.16 value.
inline int32_t Inverse(int32_t v) { return fn_lInverseOf(v); }

}   // namespace dyn
