// core/standins/stub_collision.h — what the collisions call of subsystems
// not built yet (race clock and end, replays, cameras, menus' spark
// options, sounds, force feedback, beacons, the car's world
// transform). Stand-ins that do the least: no race over, no replay, no
// camera following any car, sparks on, nothing played.
#pragma once
#include "sndobj.h"
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstCar;

// The race clock (race/laps.h) and the local race's end.
extern int32_t g_lRaceClock;
#include "raceend.h"
// A recording plays back; a whole race is shown from its recording.
#include "replay.h"
// The car index the first viewport's camera (or the current camera)
// follows (g_lCameraFollowedCar, -1 for none); whether local viewport
// lCar's camera is in mode 3.
extern int32_t g_lCameraFollowedCar;
int32_t fn_lCameraFollowedCar();
bool fn_bViewportCameraInMode3(int32_t lCar);
// The menus' spark option byte: one for the local human racers, one for
// every other car (bit 0: sparks).
uint8_t fn_ucSparkOption(bool bLocalHuman);
// Sparks at a point with a size and the car's velocity, counted: the car
// effects' (car/damage/careffects.h).
void fn_vEmitSparks(const tdstVector3D& stPoint, int32_t lSize, const tdstVector3D& stVelocity);
extern int32_t g_lNbSparkBursts;
// Sounds: a car's sound event (an identifier) if audible (the sound's id
// when one starts, else 0: the stand-in starts every one, counting them and
// keeping the last event); an object collision sound (counted); the effects
// line. The voice count is the race sounds' (racesound.h).
extern int32_t g_lNbCarSounds, g_lLastCarSoundEvent, g_lNbObjectSounds;
int32_t fn_lPlayCarSoundIfAudible(int32_t lCar, int32_t lObjectId, int32_t lType, int32_t lEvent);
int32_t fn_lPlayObjectCollisionSound(int32_t lObjectIndex, int32_t lModelIndex);
extern int32_t g_lSndVoiceCount;
bool fn_bEffectsMuted();
// Force feedback: core/input/forcefeedback.h.
#include "forcefeedback.h"
// Beacons crossed by a car moved from one point to another: none.
void fn_vCheckBeaconCrossings(tdstCar* p_stCar, const tdstVector3D& stFrom, const tdstVector3D& stTo);

// Sound objects and the ambience type: snd/game/sndobj.h.
#include "sndobj.h"

