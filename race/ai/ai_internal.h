// race/ai/ai_internal.h — what the opponent modules share among themselves
// and with their tests: the car being driven, vector helpers on 16.16
// values, the road-relation flag bytes.
#pragma once
#include "aidriver.h"
#include "car.h"
#include "vector3d.h"

#include <cstdint>

constexpr int32_t k_lAIOne = 0x10000;

// tdstJoueur::a_ucRoadFlags
constexpr int k_iOnRoad = 0, k_iAligned = 1, k_iAcross = 2, k_iEdgeSectorsDone = 3;

inline tdstCarDynamics& fn_stAICarDynamics(tdstJoueur* p_stPlayer) { return p_stPlayer->p_stCar->stDynamics; }

inline int32_t fn_lAIAbs(int32_t l) { return l < 0 ? fn_lWrapNeg(l) : l; }
inline tdstVector3D fn_stAISub(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapSub(a.x, b.x), fn_lWrapSub(a.y, b.y), fn_lWrapSub(a.z, b.z)};
}
inline tdstVector3D fn_stAIAdd(const tdstVector3D& a, const tdstVector3D& b)
{
    return {fn_lWrapAdd(a.x, b.x), fn_lWrapAdd(a.y, b.y), fn_lWrapAdd(a.z, b.z)};
}
// v x s (16.16 products).
inline tdstVector3D fn_stAIScaled(const tdstVector3D& v, int32_t s)
{
    return {fn_lFixMul(v.x, s), fn_lFixMul(v.y, s), fn_lFixMul(v.z, s)};
}
// A route point's side vector (-dir.y, dir.x, 0): to the left.
inline tdstVector3D fn_stAISide(const tdstVector3D& stDirection) { return {fn_lWrapNeg(stDirection.y), stDirection.x, 0}; }
// Manhattan distance in x and y, saturated.
inline int32_t fn_lAIManhattan(const tdstVector3D& a, const tdstVector3D& b)
{
    const int64_t ll = (a.x > b.x ? int64_t(a.x) - b.x : int64_t(b.x) - a.x) + (a.y > b.y ? int64_t(a.y) - b.y : int64_t(b.y) - a.y);
    return ll > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(ll);
}

// The participant being driven by the current driving step.
extern tdstJoueur* g_p_stAIPlayer;
