// race/car/cardisplay.h — a car on screen: its level of detail, the ground light
// it takes from the face under it, the part passes (ground shadow, body,
// lights, wheels), its mirrored drawing over reflective ground and the close
// view of the followed car; and the race-wide work on the car models
// (mirrored bodies, display set-up of a car record).
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "car.h"
#include "render_interface.h"

#include <cstdint>

// Bits of the player-car and other-cars option words the display reads.
constexpr uint32_t k_ulCarShowTurbo = 1u << 1;      // the nitro flames
constexpr uint32_t k_ulCarShowReflections = 1u << 6;
constexpr uint32_t k_ulCarShowSimplified = 1u << 7;   // other cars only

// Levels of detail.
constexpr uint8_t k_ucCarDetailInCar = 0;
constexpr uint8_t k_ucCarDetailFull = 1;
constexpr uint8_t k_ucCarDetailReduced = 2;
constexpr uint8_t k_ucCarDetailLowest = 3;
// Manhattan distances (16.16) from the eye where the detail drops.
constexpr int64_t k_xCarDetailReducedFrom = 30 * 65536;
constexpr int64_t k_xCarDetailLowestFrom = 60 * 65536;

// A part object index of the model's detail block: level 0-4, slot 0-8,
// damage level 0-3, variant; -1 for none or outside the block.
int32_t fn_lCarDetailPart(const tdst3DCar* p_st3DCar, int32_t lDetail, int32_t lSlot, int32_t lDamageLevel,
                          int32_t lVariant);
// The part count at the head of a detail block (0 without a block).
int32_t fn_lCarDetailPartCount(const tdst3DCar* p_st3DCar, int32_t lDetail);

// The option word of a car: the player car's for this machine's human
// racer, the other cars' for every other.
uint32_t fn_ulCarDisplayOptions(const tdstCar* p_stCar);

// The baked light of the ground face under the car becomes its light colour
// and g_stCarLightColour. With the car in the air (wheels 0 and 3 both off
// the ground), over an excluded sector, or a face that cannot be read, the
// car keeps its stored colour.
void fn_vComputeCarGroundLight(tdstCar* p_stCar);

// One car seen from the camera of the followed car's sector lSector: 1 when
// drawn, 0 when outside that sector's view or the view pyramid.
int32_t fn_vDisplayCar(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame* p_stFrame, uint32_t ulFlags);
// The car's mirror image at a given detail level; the caller has mirrored
// its frames about the ground. Chrome off, transparent parts left out.
int32_t fn_vDisplayCarReflection(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame* p_stFrame,
                                 uint32_t ulFlags, int32_t lDetail);
// The followed car seen from inside: damage, shards and its light; the body
// is not drawn.
int32_t fn_vDisplayCarCloseView(int32_t lSector, tdstCar* p_stCar, const tdstCameraFrame* p_stFrame);

// Whether a drawn car gets its reflection this frame: its own sector has
// reflective ground, the renderer draws car effects and its option word
// shows reflections.
bool fn_bCarReflectionWanted(const tdstCar* p_stCar);
// The reflection step of the race's car drawing: the car's position, up row
// and body matrix mirrored about its ground, drawn, and put back exactly.
void fn_vDisplayCarWithReflection(tdstCar* p_stCar, const tdstCameraFrame* p_stFrame);

// Every part of every race car's model mirrored left to right except the
// wheels, and the marker points' y negated; a second call restores both.
void fn_vMirrorCarBodies();
// The wheels the body mirror leaves alone, of every car model: with it, a
// whole car mirrored; a second call restores them.
void fn_vMirrorWheelObjects();
// Display side of car slot i: its index, the two set-up words cleared, a
// registered model instance, its box and its damage block.
void fn_vInitCarObjectInstance(int32_t lCarIndex);
// The car's model instance registered from its 3D model (block head and
// first frame).
void fn_vSetUpCarModelInstance(int32_t lCarIndex);
