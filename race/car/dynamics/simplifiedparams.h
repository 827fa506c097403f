// race/car/dynamics/simplifiedparams.h — the simplified simulation's records:
// per participant the received state of a remote car advanced to now, the
// local car's projection to the meeting point and the factors between them;
// and its parameters, read from simuparam.ini with their defaults.
#pragma once
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

struct tdstJoueur;

struct tdstCarSimuState {
    tdstVector3D stPosition;
    tdstVector3D stDirection;
    int32_t lSpeed;
    tdstRouteCursor stCursor;
    int32_t lRoute;
    int32_t lTime;                      // network time of the state
    int32_t lBaseTime;                  // network time of the sample it came from
    int32_t lRouteDistance;
    uint8_t ucStateFlags;               // bit 1: own heading at the next step; 0x40 from the sample
};

// tdstCarSimu::uwFlags
constexpr uint16_t k_uwSimuOnShortcut = 0x0001;
constexpr uint16_t k_uwSimuNearShortcutEntry = 0x0002;
constexpr uint16_t k_uwSimuShortcutTwin = 0x0004;
constexpr uint16_t k_uwSimuKeptFlags = 0xE000;   // survive a reset

struct tdstCarSimu {
    tdstJoueur* p_stJoueur;
    tdstCarSimuState stReceived;
    tdstCarSimuState stMeeting;
    int32_t bActive;
    int32_t bSteerToReceived;
    int32_t lDistance;
    tdstVector3D stToReceived;
    int32_t lCosToReceived;
    int32_t lCosHeading;
    int32_t bCarBehind;
    tdstVector3D stLastTarget;
    int32_t lTimeFactor;
    int32_t lAdjustedStep;
    int32_t lTimeRatio;
    int32_t lNow;
    uint32_t ulLastSampleTime;
    int32_t bChasingOwnTarget;
    int32_t lLateralOffset;
    uint16_t uwFlags;
};
extern tdstCarSimu g_a_stCarSimu[22];

struct tdstDeltaTSegment {
    float fX1, fX2, fY1, fY2, fSlope, fIntercept;
};
constexpr int32_t k_lMaxDeltaTSegments = 8;

struct tdstCarSimuParams {
    int32_t lLateralStep;
    int32_t lLateralGranularity;
    uint8_t ucMinimumCurveType;
    int32_t lOverTimedTrigger;
    int32_t lOverTimedCounter;
    int32_t lDummyAccel;
    int32_t lMaxLatMarginPdst;
    int32_t lMaxDistForLatTarget;
    int32_t lTypeOfSimu;
    int32_t lDistanceTest;
    int32_t lDotProdTest;
    int32_t lMecaToPlaqStabCounter;
    int32_t lTakeDirToTargetLoose;
    int32_t lMecaToPlaqMsgPeriodTolerance;
    int32_t lPdstTimeHack;
    int32_t lPlaqToMecaMsgPeriodTolerance;
    int32_t lPlaq2MecaExtrapolTolerance;
    int32_t lBrakeTime;
    int32_t lTakeShortcut;
    int32_t lShortcutDistTest1;
    int32_t lShortcutDistTest2;
    int32_t lShortcutDotProdTest;
    uint8_t ucForceDynamicDecision;
    int32_t lCoherenceAdjustLimit;
    uint8_t ucSimuDynamicDecision;
    int32_t lMaxAdjustedDeltaT;
    int32_t lEndOfRaceCorrection;
    tdstDeltaTSegment a_stDeltaT[k_lMaxDeltaTSegments];
    uint8_t ucNbDeltaT;
};
extern tdstCarSimuParams g_stCarSimuParams;

// The parameter file, in the current folder (the install folder).
constexpr const char* k_szSimuParamFile = ".\\simuparam.ini";

void fn_vResetCarSimuState(tdstCarSimuState* p_stState);
void fn_vResetCarSimu(tdstCarSimu* p_stSimu);
// Every participant's record reset and tied to it, then the parameters.
int32_t fn_vInitCarSimu();
void fn_vSetCarSimuDefaults();
void fn_vReadSimuParamIni();
// The DELTA_T segments from a "Functions" value (its case lowered first):
// four numbers a segment, at most 8 kept, a segment with x1 = x2 skipped.
void fn_vParseDeltaTFunctions(const char* szFunctions, tdstCarSimuParams* p_stParams);
// The table's factor for a route gap: the first segment whose x2 exceeds
// it, else 1.0.
float fn_fDeltaTTableFactor(const tdstCarSimuParams& stParams, float fGap);
void fn_vInitCarSimuFromCar(tdstCarSimuState* p_stState, const tdstJoueur* p_stPlayer);

// Kept in the library; the game does not call these.
tdstCarSimu* fn_p_stAllocCarSimu();
void fn_vFreeCarSimu(tdstCarSimu* p_stSimu);
tdstCarSimuState* fn_p_stAllocCarSimuState();
void fn_vFreeCarSimuState(tdstCarSimuState* p_stState);
void fn_vLowerCaseBuffer(char* szBuffer, int32_t lLength);
