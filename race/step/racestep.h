// race/step/racestep.h — the race's physics once a frame: the frame cut
// into sub-steps, each running every participant through the same passes,
// opponents' time scaled by their distance to the human (catch-up), and the
// network race clock's smoothing.
#pragma once
#include <cstdint>

extern int32_t g_lPhysicsStepBase;    // 16.16 s, 1/60 s from the race initialisation
extern int32_t g_lMaxPhysicsStep;     // twice the base
extern int32_t g_bCatchUp;            // opponents' catch-up scaling, on from start
extern int32_t g_lSmoothedFrameMs;    // the network clock's applied frame time
extern int32_t g_lNetRaceClock;       // 16.16 s
void fn_vSetNetRaceClock(int32_t lClock);

// The base step (1/60 s) and the longest sub-step (twice it).
void fn_vSetPhysicsStep();
// The longest sub-step made twice the base step again.
void fn_vUpdateMaxPhysicsStep();

// How one frame is cut: the sub-step count and length, and the simplified
// simulation request for lParticipants participants of which lSimplified
// run the simplified simulation now.
struct tdstFrameSplit {
    int32_t lNbSteps;
    int32_t lStep;
    int32_t lSimplifiedRequest;
};
tdstFrameSplit fn_stSplitFrame(int32_t lFrameDelta, int32_t lSimplified, int32_t lParticipants);

void fn_vStepRaceSimulation(bool bHold);
// One sub-step of lStep (16.16 seconds).
void fn_vRunPhysicsStep(bool bHold, int32_t lStepIndex, int32_t lSimplifiedRequest, int32_t lStep);
void fn_vTransformAllCars();
// Opponent lPlayer's time for a sub-step of lStep.
int32_t fn_lCatchUpTimeStep(int32_t lPlayer, int32_t lStep);

void fn_vSmoothNetClock(int32_t lFrameMs);
void fn_vResetNetClockSmoothing();
// A frame's duration in whole milliseconds, halves away from zero.
int32_t fn_lFrameMs(int32_t lFrameDelta);
