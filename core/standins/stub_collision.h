// core/standins/stub_collision.h — what the collisions call of subsystems
// not built yet (race clock and end, replays, cameras, menus' spark
// options, sparks, sounds, force feedback, beacons, the grid, the car's world
// transform). Stand-ins that do the least: no race over, no replay, no
// camera following any car, sparks on, nothing played, nothing felt.
#pragma once
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;
struct tdstCar;

// Race clock and the local race's end.
extern int32_t g_lRaceClock;
bool fn_bLocalRaceOver();
// A recording plays back (the flag is the replay's, race/replay.h); a whole
// race is shown from its recording.
extern bool g_bReplayActive;
bool fn_bReplayingWholeRace();
// The car index the first viewport's camera (or the current camera)
// follows (g_lCameraFollowedCar, -1 for none); whether local viewport
// lCar's camera is in mode 3.
extern int32_t g_lCameraFollowedCar;
int32_t fn_lCameraFollowedCar();
bool fn_bViewportCameraInMode3(int32_t lCar);
// The menus' spark option byte: one for the local human racers, one for
// every other car (bit 0: sparks).
uint8_t fn_ucSparkOption(bool bLocalHuman);
// A spark burst at a point with a size and the car's velocity; the
// stand-in counts them.
void fn_vEmitSparks(const tdstVector3D& stPoint, int32_t lSize, const tdstVector3D& stVelocity);
extern int32_t g_lNbSparkBursts;
// Sounds: a car's sound event if audible (the sound's id when one starts,
// else 0: the stand-in starts every one, counting them and keeping the last
// event); an object collision sound (counted); the voices in use; the
// effects line.
extern int32_t g_lNbCarSounds, g_lLastCarSoundEvent, g_lNbObjectSounds;
int32_t fn_lPlayCarSoundIfAudible(int32_t lCar, int32_t lObjectId, int32_t lType, int32_t lEvent);
int32_t fn_lPlayObjectCollisionSound(int32_t lObjectIndex, int32_t lModelIndex);
extern int32_t g_lSndVoiceCount;
bool fn_bEffectsMuted();
// Force feedback on a participant with a device.
void FFB_fn_vSetCollisionEffect(tdstJoueur* p_stPlayer, int32_t lKind, const tdstVector3D& stForce);
void FFB_fn_vSetImpactEffects(tdstJoueur* p_stPlayer, int32_t lFront, const tdstVector3D& stFront, int32_t lRear,
                              const tdstVector3D& stRear);
// Beacons crossed by a car moved from one point to another.
void fn_vCheckBeaconsOnSegment(tdstJoueur* p_stPlayer, const tdstVector3D& stFrom, const tdstVector3D& stTo);
// A car back on the start position of its participant index (the stand-in
// counts the placements).
void fn_vPlaceCarOnGrid(tdstJoueur* p_stPlayer, int32_t lIndex, int32_t lHeight);
extern int32_t g_lNbGridPlacements;

// Sound objects: a car's (with its index) and a collidable object's (with
// its place in the movable list); the ambience sound type.
constexpr int32_t SNDOBJ_CAR = 0x10000;
constexpr int32_t SNDOBJ_COLLIDABLE = 0x20000;
extern int32_t g_lSndTypeAmbience;


// The car's world transform: the dynamics' own once linked in; until then a
// weak stand-in of the game core (core/stub_car.cpp) puts the body axes in
// the world matrix's columns and the drawing point at the centre of gravity.
void fn_vUpdateCarWorldTransform(tdstCar* p_stCar);
