// race/collision/objcollide.h — cars against scene objects: movable objects are
// knocked away (and knock each other), animated objects push the car.
#pragma once
#include <cstdint>

struct tdstJoueur;
struct tdstObject3D;
struct tdstAnim3D;

// Counts of the current sub-step and the object sound's delay (300 at
// start, 0 after a sound, up to 301 by each silent test).
extern uint8_t g_ucNbMovingObjects;
extern int32_t g_lObjectSoundDelay;

// Each collision acts over the physics step lStep (16.16 seconds).
// 1 when the two movable objects touched: both pushed apart by half the
// depth, both take the impulse, and one may lend the other its ground.
int32_t fn_bCollideMovables(tdstObject3D* p_stA, tdstObject3D* p_stB, int32_t lStep);
// 1 when the car touched the movable object: the object alone is pushed out,
// both take the impulse, the car its zone damage.
int32_t fn_bCollideCarWithMovable(tdstJoueur* p_stPlayer, tdstObject3D* p_stObject, int32_t lStep);
// 1 when a collidable part of the animated object touched the car; only
// forces act on the car.
int32_t fn_bCollideCarWithAnim(tdstJoueur* p_stPlayer, tdstAnim3D* p_stAnim, int32_t lStep);
// The movable pass of a sub-step: every car against every object, then each
// active object against the others and its step.
void fn_vCollideCarsWithMovables(int32_t lStep);
// Every car against every animated object.
void fn_vCollideCarsWithAnims(int32_t lStep);
// A stopped human car's footprint is clear of collidable faces; the nudge
// moves stopped cars back toward their route over a step of lStep. Kept;
// the game calls neither.
int32_t fn_bCarFootprintClear(tdstJoueur* p_stPlayer);
void fn_vNudgeStoppedCars(int32_t lStep);
