// race/replay.h — recording and playing back cars: the packed 20-byte
// samples, the car-sample record a played-back or remote car is placed
// from, the sampling period, interpolation between samples, damage events
// and the time-attack lap kept as the ghost.
#pragma once
#include "race.h"   // the part the rooms above use
#include <cstdint>
#include "drivers.h"
#include "ghostfile.h"

constexpr int32_t k_lNbCarSamples = 23;
constexpr int32_t k_lPi = 205887;               // 16.16
constexpr int32_t k_lTurn = 411775;             // one turn, 16.16
constexpr int32_t k_lMaxReplaySamples = 47999;
constexpr int32_t k_lReplaySpeedLimit = 0x6F0000;   // 111.0

extern tdstCarSample g_a_stCarSamples[k_lNbCarSamples];

extern int32_t g_lReplayRecordClock, g_lReplaySampleTimer, g_lReplayPlayClock;
extern bool g_bReplayActive, g_bReplayEnded;
// No replay plays into the race about to start.
void fn_vStopReplayPlayback();
// The damage levels last recorded, 18 parts per racer.
extern uint8_t g_a_ucRecordedPartLevels[22][18];

// 10-bit angle of -pi..pi and back.
uint32_t fn_ulPackAngle(int32_t lAngle);
int32_t fn_lUnpackAngle(uint32_t ulPacked);
// Steering level 0-15 for a steering value and the car's limit, and back.
uint8_t fn_ucPackSteering(int32_t lSteering, int32_t lLimit);
int32_t fn_lUnpackSteering(uint8_t ucLevel, int32_t lLimit);
// 16.16 s between samples: 0.05 s per three laps times per four cars.
int32_t fn_lReplaySamplePeriod(int32_t lLaps, int32_t lCars);

// What a sample is packed from.
struct tdstSampleSource {
    int32_t a_lPosition[3];             // 16.16
    int32_t a_lForward[3];              // the car's first orientation row, 16.16
    int32_t lSteering, lSteeringLimit;
    int32_t lPitch, lRoll;              // 16.16 radians
    bool bBrakeLights, bNitro;
    uint8_t ucGear;
};
tdstGhostSample fn_stPackGhostSample(const tdstSampleSource& st);
// A stored sample into a car sample: its time from the 16.16 timestamp,
// velocity from the previous car sample.
void fn_vUnpackGhostSample(const tdstGhostSample& stSample, int32_t lTimestamp, int32_t lSteeringLimit,
                           const tdstCarSample& stPrevious, bool bStill, tdstCarSample* p_stOut);
// Between two car samples at time t (16.16 s); steering kept within lLimit.
void fn_vInterpolateCarSamples(int32_t lTime, const tdstCarSample& stEarlier, const tdstCarSample& stLater,
                               const tdstCarSample& stPreviousOut, tdstCarSample* p_stOut, int32_t lSteeringLimit);
// A played-back speed above 111.0 is dropped: the sample velocity zeroed.
int32_t fn_lReplaySampleSpeed(tdstCarSample* p_stSample);

void fn_vStartRecording();
void fn_vRewindReplay(int32_t lWhich);
// Damage levels that changed since the last frame become events.
void fn_vRecordDamageEvents();
// The recorded lap beats the ghost: all three checkpoints, and no ghost lap
// yet or a faster one.
bool fn_bRecordedLapBeatsGhost();
void fn_vKeepLapAsGhost();
// Both blocks' buffers freed and the blocks cleared: race init.
void fn_vClearReplayBlocks();

// What a replay of the finished race changes on every racer, kept to be put
// back: damage levels and resistances and the driver record, for all 22
// racer slots.
struct tdstReplaySnapshotRacer {
    uint8_t a_ucBodyLevels[8];
    uint8_t a_ucWheelLevels[4];
    int32_t a_lBodyResistances[8];
    int32_t a_lWheelResistances[4];
    tdstPilot stPilot;
};
extern tdstReplaySnapshotRacer g_a_stReplaySnapshot[22];
// The saved damage levels and resistances written back on every car.
void fn_vRestoreCarsDamage();

// The race frame's recording and playback.
struct tdstJoueur;
// One packed sample of the car appended (none past 47,999).
void fn_vRecordCarSample(tdstJoueur* p_stPlayer);
// The clocks advanced; samples of every recorded car when one is due; the
// damage events of the frame.
void fn_vRecordReplayFrame();
// The playback clock advanced, samples unpacked up to it, every played-back
// car interpolated and the damage events due applied; lForce also while paused.
void fn_vPlayReplayFrame(int32_t lForce);
// The playback's previous and current samples cleared.
void fn_vClearPlaybackSamples();
// Interpolation for a car: steering clamped to its limit, engine speed and
// smoothed acceleration from its dynamics.
void fn_vInterpolateCarSamples(tdstJoueur* p_stPlayer, int32_t lTime, const tdstCarSample& stEarlier,
                               const tdstCarSample& stLater, const tdstCarSample& stPreviousOut, tdstCarSample* p_stOut,
                               int32_t lFrameTime);
void fn_vClampSampleSteering(const tdstJoueur* p_stPlayer, tdstCarSample* p_stSample);
void fn_vSmoothSampleAcceleration(const tdstJoueur* p_stPlayer, tdstCarSample* p_stSample, int32_t lFrameTime);
// The sample on the car; its wheels turn at lSpeed over a step of lStep.
void fn_vApplySampleToCar(tdstJoueur* p_stPlayer, const tdstCarSample& stSample, int32_t lSpeed, int32_t lStep);
// The pre-step and secondary step of a played-back car.
void fn_vNoReplayStep(tdstJoueur* p_stPlayer);
// Every racer placed from the playback (a replay of the finished race).
void fn_vMakeCarsSampleDriven();
// A racer's start-line (checkpoint 0) or checkpoint crossing into the
// recording's lap slots: race clock outside time attack, recording clock in it.
void fn_vReplayLapCrossing(int32_t lRacer, int32_t lLap, int32_t lCheckpoint, int32_t lRaceClock);
// Time attack, the driver crossed the start line: a finished lap that beats
// the ghost becomes the ghost (true), else both blocks start over.
bool fn_bTimeAttackLapCrossed(bool bLapsRisen);
// Time attack: participant 1's car drawn see-through (every face of its
// parts but the shadow).
void fn_vMakeGhostSeeThrough();
