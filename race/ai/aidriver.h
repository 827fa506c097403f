// race/ai/aidriver.h — the driver set-ups that make a car AI- or human-driven,
// the hand-over of a car to the AI, the pedal rule of the AI input step and
// the start-line throttle wander.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "car.h"
#include "vector3d.h"

#include <cstdint>

struct tdstRouteBlock;

// Pedal command words of the car library (throttle amount in bits 20-31
// with bit 0, brake amount in bits 8-19 with bit 4).
constexpr uint32_t k_ulPedalFullBrake = 0xFFF10;
constexpr uint32_t k_ulPedalFullThrottle = 0xFFF00001;
constexpr uint32_t k_ulPedalCoast = 0x10;
// A signed 16.16 pedal value (positive brake, negative throttle, 0 coast)
// as a command word.
constexpr uint32_t fn_ulPackPedal(int32_t v)
{
    return v > 0 ? ((uint32_t(v) & 0xFFF0) << 4) + 0x10
                 : v < 0 ? ((uint32_t(-int64_t(v)) & 0xFFF0) << 16) + 1 : 0;
}

// ulAIFlags bits.
constexpr uint32_t k_ulAINitro = 0x100;
constexpr uint32_t k_ulAIHandbrakeSteps = 0x1E00;   // count in bits 9-12
constexpr uint32_t k_ulAIHorn = 0x2000;

// Share of a level 1..12: 0 at 1, 1.0 at 12 (16.16).
int32_t fn_lLevelShare(uint8_t ucLevel);
// a - b x share(level), 64-bit, truncated toward zero.
int32_t fn_lLessShare(int32_t a, int32_t b, uint8_t ucLevel);

void fn_vInitAIDriver(tdstJoueur* p_stPlayer);
void fn_vInitAIDriverKeepRoute(tdstJoueur* p_stPlayer);
void fn_vInitHumanDriver(tdstJoueur* p_stPlayer);
void fn_vCheckAILevels();
uint32_t fn_ulAIPedalRule(tdstJoueur* p_stPlayer);
int32_t fn_lBlockSpeedLimit(tdstJoueur* p_stPlayer, const tdstRouteBlock* p_stBlock);
void fn_vAIThrottleWander(tdstJoueur* p_stPlayer);
void* fn_p_vNoControl(tdstJoueur* p_stPlayer);
// The trajectory a driver's route pick names: trajectory 0 for a pick that
// is not a loaded main trajectory.
int32_t fn_lRouteOfPick(int32_t lPick);
// The opponents' difficulty of the race (0 easy, 1 medium, 2 hard).
uint8_t fn_ucAIDifficulty();

// Kept, not called by the race.
// The reaction level moved by -2..+2 at random, within 1..12.
int32_t fn_lAIRandomLevel(tdstJoueur* p_stPlayer);
// For a car less than 300.0 ahead: P's overtake speed (its curve speed when
// above the other's and its braking distance fits in the gap), else 0.
void fn_vAIOvertakeDecision(tdstJoueur* p_stPlayer, tdstJoueur* p_stOther);
// A wander ramp toward a throttle level over a duration (16.16 s).
void fn_vAIStartThrottleRamp(tdstJoueur* p_stPlayer, uint16_t uwLevel, int32_t lDuration);
// Throttle of an action word halved in first and second gear.
uint32_t fn_ulAIShapeLowGear(tdstJoueur* p_stPlayer, uint32_t ulActions);
// Throttle of an action word scaled by the route alignment (none backward).
uint32_t fn_ulAIShapeAlignment(tdstJoueur* p_stPlayer, uint32_t ulActions);
// The catch-up scaling switch the overlay toggles.
extern bool g_bAICatchUp;
// Debug overlay of a car's driving state, a line per text, in the font
// "typo018" at x 450 (labels) and 500; bHandOver gives the car to the AI,
// bSwitchCatchUp toggles the catch-up scaling.
using tdfn_vDebugText = void (*)(const char* szFont, int32_t x, int32_t y, const char* szText);
void fn_vAIDebugOverlay(tdstJoueur* p_stPlayer, tdfn_vDebugText pfnText, bool bHandOver, bool bSwitchCatchUp);
