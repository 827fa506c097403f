// race/rbhv/objcollide.h — cars against scene objects: movable objects are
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

// 1 when the two movable objects touched: both pushed apart by half the
// depth, both take the impulse, and one may lend the other its ground.
int32_t fn_bCollideMovables(tdstObject3D* p_stA, tdstObject3D* p_stB);
// 1 when the car touched the movable object: the object alone is pushed out,
// both take the impulse, the car its zone damage.
int32_t fn_bCollideCarWithMovable(tdstJoueur* p_stPlayer, tdstObject3D* p_stObject);
// 1 when a collidable part of the animated object touched the car; only
// forces act on the car.
int32_t fn_bCollideCarWithAnim(tdstJoueur* p_stPlayer, tdstAnim3D* p_stAnim);
// The movable pass of a sub-step: every car against every object, then each
// active object against the others and its step.
void fn_vCollideCarsWithMovables();
// Every car against every animated object.
void fn_vCollideCarsWithAnims();
// A stopped human car's footprint is clear of collidable faces; the nudge
// moves stopped cars back toward their route. Kept; the game calls neither.
int32_t fn_bCarFootprintClear(tdstJoueur* p_stPlayer);
void fn_vNudgeStoppedCars();
