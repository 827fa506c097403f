// race/car/dynamics/carsimu.h — the prediction behind a remote car in the
// mechanical drive mode: the newest received state advanced to the network
// time along the route, both it and the local car projected to a meeting
// point, and from the comparison a time factor for the car's physics step,
// a steering target and the shortcut decision.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "simplifiedparams.h"

#include <cstdint>

// Return codes.
constexpr int32_t k_lCarSimuOk = 0;
constexpr int32_t k_lCarSimuNoState = 0x8001;
constexpr int32_t k_lCarSimuMissingArgument = 0x8003;
constexpr int32_t k_lCarSimuUnused = 0x8005;

// Steering-target parameters: look-ahead scale (16.16), two cone
// half-angles (16.16 radians), obstacle test on or off.
struct tdstCarSimuSteerParams {
    int32_t lLookAheadScale;
    int32_t lConeToReceived;
    int32_t lConeHeading;
    int32_t bObstacleTest;
};

// Network milliseconds to 16.16 seconds (x 65.536, truncated).
int32_t fn_lNetMsToTime(int64_t llMs);

// Whether the car's network drive record has it passing to the plaqued mode
// (false without a network session).
bool fn_bPlaquedTransition(int32_t lParticipant);
// False (nothing taken) when the sample names a route block or point the
// loaded routes do not hold.
bool fn_vCarSimuTakeReceived(tdstCarSimu* p_stSimu, const tdstCarSimuSample& stSample);
// The received state is brought to lNow plus the step lStep.
int32_t fn_lCarSimuPredict(int32_t lParticipant, int32_t lNow, int32_t* p_lRatio, int32_t lStep);
void fn_vCarSimuAdvanceReceived(tdstCarSimu* p_stSimu, int32_t lNow, int32_t lStep);
void fn_vCarSimuMeasureOffsets(tdstCarSimu* p_stSimu);
int32_t fn_lCarSimuTimeRatio(tdstCarSimu* p_stSimu);
int32_t fn_lProjectReceivedToMeeting(int32_t lRoute, const tdstRouteCursor* p_stCursor,
                                     const tdstCarSimuState* p_stReceived, tdstCarSimuState* p_stOut);
int32_t fn_lProjectCarToMeeting(int32_t lRoute, const tdstRouteCursor* p_stMeeting, const tdstJoueur* p_stPlayer,
                                int32_t lNow, tdstCarSimuState* p_stOut);
// The time factor and the car's adjusted step for a step of lStep.
void fn_vCarSimuTimeFactor(tdstCarSimu* p_stSimu, int32_t lStep);
int32_t fn_lExtrapolateReceived(tdstCarSimuState* p_stState, int32_t lNow, int32_t lHorizon, int32_t lStep);
int32_t fn_lStepReceivedAlongRoute(tdstCarSimuState* p_stState, int32_t lNow, int32_t lStep);
// The look-ahead for a step of lStep.
int32_t fn_lCarSimuLookAhead(const tdstCarSimuState* p_stState, tdstRouteCursor* p_stOut, int32_t lStep);
int32_t fn_lCarSimuSteerTarget(int32_t lParticipant, const tdstVector3D& stOwn, tdstVector3D* p_stOut,
                               const tdstCarSimuSteerParams& stParams, int32_t lStep);
void fn_vCarSimuTargetPoint(tdstCarSimu* p_stSimu, const tdstVector3D& stOwn, tdstVector3D* p_stOut,
                            const tdstCarSimuSteerParams& stParams, int32_t lStep);
// The point beside the route the target choice works out for straight
// blocks; it moves the record's lateral offset toward its goal.
tdstVector3D fn_lCarSimuLateralPoint(tdstCarSimu* p_stSimu);
bool fn_bCarSimuShortcutStep(tdstCarSimu* p_stSimu);
// The built-in speed-up for a route gap when the DELTA_T table is empty.
double fn_dBuiltInSpeedUp(int32_t lGap);

// Kept in the library; the game does not call these.
bool fn_bCarSimuShortcutStepByIndex(int32_t lParticipant);
int32_t fn_lProjectFromState(const tdstCarSimuState* p_stFrom, const tdstCarSimuState* p_stReceived,
                             tdstCarSimuState* p_stOut);
bool fn_lClampTargetToHeading(const tdstJoueur* p_stPlayer, tdstVector3D* p_stTarget);
void fn_vSetTimeFactorFromFloat(float fFactor);
extern int32_t g_lCarSimuSharedTimeFactor;
int32_t fn_lCarSimuUnused();
