// race/setup/racestart.h — a prepared race made ready to run: the cars
// placed and settled on the grid (also for a restart), the per-race resets,
// and the race's end.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

struct tdstJoueur;

extern int32_t g_bRaceSettling;       // 1 while the start settling runs
extern int32_t g_lRaceTickDeadline;   // 16.16 s on the race time

// The race's effects as each race and each try starts them: the last one's
// nitro effects and skid marks gone, the particle templates filled.
void fn_vResetRaceEffects();
// One settling pass: steps of lStep until 2.0 s have passed, every
// participant's physics once a step (and its world transform when
// bTransform). Returns the number of steps.
int32_t fn_lSettlingPass(bool bTransform, int32_t lStep);
// Championship: the stored damage back on every car; otherwise the local
// racer's tyre condition is 0.
void fn_vRestoreStoredDamage();
// One of the opponents' pair and braking curves (tables 0 to 5) holds fewer
// than two points: the start then settles twice as long.
bool fn_bSpeedCurvesIncomplete();
// One racer's stored damage levels on its car (the local racer's from the
// menu settings, with their resistances, tyres and nitro), its totals again.
void fn_vApplyStoredDamage(int32_t lRacer);
// The two start control values a participant is given before each settling
// step, kept in its record; the first, the brake of the control word, also
// holds its car on its full brake with no throttle through the physics step.
constexpr int32_t k_lStartControlFirst = 16;
constexpr int32_t k_lStartControlSecond = -10 * 65536;
void fn_vSetStartControls(tdstJoueur* p_stPlayer);
// Each local human racer's four skid-mark strips made (or set up again) on
// its car / emptied, while skid marks are on.
void fn_vCreateSkidMarks();
void fn_vResetSkidMarks();
// Every registered event action's parameter block freed in the game's
// memory channel; a failed free is the game module's memory error 8.
void fn_vFreeEventActionParams();
void fn_vResetRaceTick();
void fn_vClearPlayerDamageState(tdstJoueur* p_stPlayer);
// Moves the deadline 10.0 s past the race time once the race time passes it.
void fn_vRaceTick(int32_t lRaceTime);
// The ten shortcut flags closed, after the opponents' start check.
void fn_vResetRaceRouteState();

// A mirrored race's steering, car bodies and wheels mirrored; a second
// call puts them back.
void fn_vMirrorRaceCars();

// The renderer's race mode closed and the race's views released; the game
// core's race end goes on from there.
void fn_vCloseRaceView();
