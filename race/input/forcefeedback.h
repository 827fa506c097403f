// race/input/forcefeedback.h — force feedback of a local car: the effect
// block (ffbblock.h) set up at race start, the car's and track's effect data
// (FFBCar.bin, FFBTrack.bin), and the effect routines the car simulation
// calls in its physics steps for a car whose control player has force
// feedback running. The input wrapper plays what is posted.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>

#include "ffbblock.h"
#include "vector3d.h"

struct tdstJoueur;

constexpr uint32_t k_ulFFBCarFileSize = 4524;
constexpr uint32_t k_ulFFBTrackFileSize = 404;
constexpr long k_lFFBCarKind = 51;
constexpr long k_lFFBTrackKind = 52;

// Set-up at race start for a local human player (switch on, a joystick
// with force feedback): the block, its gains, the data, then the wrapper's
// PlayEffect and StartAllFF when both data are there.
void fn_vInitCarForceFeedback(tdstJoueur* p_stPlayer);
// The block goes with the race.
void fn_vReleaseCarForceFeedback(tdstJoueur* p_stPlayer);
void FFB_fn_vLoadCarFFB(tdstJoueur* p_stPlayer);
// Read whole into the buffer (its first 16-bit word 1), else the word is 0.
bool FFB_fn_bReadCarFFB(const char* szCar, tdstFFBCarData* p_stBuffer);
bool FFB_fn_bReadTrackFFB(const char* szTrack, tdstFFBTrackData* p_stBuffer);
// The file images decoded field by field; false when too short.
bool FFB_fn_bDecodeCarFFB(const uint8_t* p_ucFile, uint32_t ulSize, tdstFFBCarData* p_stData);
bool FFB_fn_bDecodeTrackFFB(const uint8_t* p_ucFile, uint32_t ulSize, tdstFFBTrackData* p_stData);

// The effect routines (nothing without a block).
void FFB_fn_vUpdateSurfaceEffect(tdstJoueur* p_stPlayer);
void FFB_fn_vUpdateSteeringEffect(tdstJoueur* p_stPlayer, int32_t lLoad0, int32_t lLoad2, float fInput0,
                                  float fInput2, float fMultiplier0, float fMultiplier2);
void FFB_fn_vSetGearShiftEffect(tdstJoueur* p_stPlayer, int32_t lKind);
void FFB_fn_vSetImpactEffects(tdstJoueur* p_stPlayer, int32_t lFront, const tdstVector3D& stFront, int32_t lRear,
                              const tdstVector3D& stRear);
void FFB_fn_vSetCollisionEffect(tdstJoueur* p_stPlayer, int32_t lKind, const tdstVector3D& stImpulse);
void FFB_fn_vCommitImpactEffects(tdstJoueur* p_stPlayer);
void FFB_fn_vUpdateCrashEffect(tdstJoueur* p_stPlayer);
void FFB_fn_vSetEffectKind(tdstJoueur* p_stPlayer, int32_t lKind);
void FFB_fn_vSyncEffectToggles(tdstJoueur* p_stPlayer);
void FFB_fn_vUpdateWheelBumpEffect(tdstJoueur* p_stPlayer, int32_t lImpact, int32_t lWheel);
void FFB_fn_vSuspendCentring(tdstJoueur* p_stPlayer, int32_t lValue);
void FFB_fn_vUpdateCentringEffect(tdstJoueur* p_stPlayer, int32_t lSteering);

// What the effect routines read of the car (filled from the car's records).
struct tdstFFBCarInputs {
    int32_t lDeviceKind;                 // the control player's: 3 a wheel
    bool a_bGround[4];                   // by wheel
    int32_t a_lSurfaceKind[4];           // bits 23-26 of the ground face's flags
    int32_t a_lWheelSpeed[4];            // 16.16
    int32_t a_lContactCounter[4];
    tdstVector3D stVelocity;
    tdstVector3D a_stRows[3];            // the car's axes
    tdstVector3D a_stContactDirection[4];
    int32_t lSteeringDivisor;            // 16.16
    int32_t a_lContactImpact[5];         // four wheels and the body
    uint8_t a_ucEffectFlags[2];
};

// The block-level steps (the routines above gather the inputs and call these).
void FFB_fn_vResetBlock(tdstFFBEffectBlock* p_stBlock);
int32_t FFB_fn_lLoadClass(const tdstFFBCarData* p_stCar, int32_t lRow, int32_t lLoad);
float FFB_fn_fCurveValue(const tdstFFBSteeringCurve* p_stCurve, float fInput);
int32_t FFB_fn_lImpactKindIndex(int32_t lKind);
int32_t FFB_fn_lImpactClass(const tdstFFBCarData* p_stCar, int32_t lKind, int32_t lGroup, uint32_t ulValue);
int32_t FFB_fn_lImpactDirection(int32_t lFirst, int32_t lSecond, float fAngle);
bool FFB_fn_bSurfaceRecordUsable(const tdstFFBTrackData* p_stTrack, int32_t lKind, uint32_t ulSpeed);
uint32_t FFB_fn_ulSurfaceMagnitude(const tdstFFBSurfaceRecord& stRecord, uint32_t ulSpeed);
float FFB_fn_fSurfaceFrequency(const tdstFFBSurfaceRecord& stRecord, uint32_t ulSpeed);
void FFB_fn_vSurfaceStep(tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn);
void FFB_fn_vSteeringStep(tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn, int32_t lLoad0,
                          int32_t lLoad2, float fInput0, float fInput2, float fMultiplier0, float fMultiplier2);
void FFB_fn_vImpactStep(tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn, int32_t lFront,
                        const tdstVector3D& stFront, int32_t lRear, const tdstVector3D& stRear);
void FFB_fn_vCollisionStep(tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn, int32_t lKind,
                           const tdstVector3D& stImpulse);
void FFB_fn_vCommitImpactStep(tdstFFBEffectBlock* p_stBlock);
void FFB_fn_vCrashStep(tdstFFBEffectBlock* p_stBlock, const tdstFFBCarInputs& stIn);
void FFB_fn_vBumpStep(tdstFFBEffectBlock* p_stBlock, int32_t lImpact, int32_t lWheel);
void FFB_fn_vCommitEffect(tdstFFBEffectBlock* p_stBlock);
void FFB_fn_vCentringStep(tdstFFBEffectBlock* p_stBlock, int32_t lSteering);
void FFB_fn_vPostGearEffect(tdstFFBEffectBlock* p_stBlock, int32_t lKind);
void FFB_fn_vPostSuspendedEffect(tdstFFBEffectBlock* p_stBlock, int32_t lValue);
void FFB_fn_vPostSpecialKind(tdstFFBEffectBlock* p_stBlock, int32_t lKind);
void FFB_fn_vSyncToggles(tdstFFBEffectBlock* p_stBlock, const uint8_t a_ucFlags[2]);

// The car's inputs (from its dynamics) and the race's track folder.
void fn_vGetFFBCarInputs(const tdstJoueur* p_stPlayer, tdstFFBCarInputs* p_stInputs);
const char* fn_szFFBTrackFolder();
