// race/ai/recovery.h — an opponent that stops making progress steers back to
// its line, backs up, and after three failed attempts is put back on the
// track.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;

// Recovery states in ulDriveFlags.
constexpr uint32_t k_ulRecoverSteerBack = 0x400;
constexpr uint32_t k_ulRecoverPrepareReverse = 8;
constexpr uint32_t k_ulRecoverReverse = 0x402;

// The stuck check, once per control step of lStep, with the car's reference
// position at the previous check and now.
void fn_vAIUnstick(tdstJoueur* p_stPlayer, const tdstVector3D& stPrevious, const tdstVector3D& stCurrent,
                   int32_t lStep);
// The recovery step; may replace the steering the driving step chose.
void fn_vAIRecoveryTarget(tdstJoueur* p_stPlayer, int32_t* p_lSteer);

// Kept, not called by the race.
// Room for lDistance ahead among the near cars in the cone and the road
// room on one side (bLeft) of the car.
bool fn_bAIClearAhead(tdstJoueur* p_stPlayer, int32_t lDistance, bool bLeft);
// No car behind within the braking distance (at least 8.0) overlapping
// sideways by less than about 2.03.
bool fn_bAIClearBehind(tdstJoueur* p_stPlayer);
