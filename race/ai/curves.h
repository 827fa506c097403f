// race/ai/curves.h — the opponents' speed curves: piecewise-linear tables by
// speed (a value every 4.0), blended by the grip weight and the car's
// rating. Nothing fills them: every count stays 0 and every lookup gives -1
// raw, which the driving is written for.
#pragma once
#include <cstdint>

struct tdstJoueur;

constexpr int32_t k_lCurvePoints = 25;
constexpr int32_t k_lCurveTables = 18;
struct tdstSpeedCurve {
    int32_t lNbPoints;                  // 0..25
    int32_t a_lValues[k_lCurvePoints];  // value k at x = k x 4.0 (16.16)
};
// Sets by their first table: pairs 0-1, braking 2-5, speeds 8-11, spare 14-17.
constexpr int32_t k_lPairCurves = 0, k_lBrakeCurves = 2, k_lSpeedCurves = 8, k_lSpareCurves = 14;
extern tdstSpeedCurve g_a_stSpeedCurves[k_lCurveTables];
extern int32_t g_lCurveGripWeight;      // 16.16; the tyre forces read it too


// One table at |x|: linear between the two values around it; past the
// table's end its last segment carries the fraction; -1 raw below two points.
int32_t fn_lCurveValue(const tdstSpeedCurve& stCurve, int32_t x);
// Four tables from lFirst: the first two blended by w, the last two by w,
// then the pairs by the rating's place between 640.0 and 15360.0.
int32_t fn_lBlendCurveSet(int32_t lFirst, int32_t x, int32_t y, int32_t w);

// Braking distance at speed x for rating y and grip weight w.
int32_t fn_lAIBrakeCurve(tdstJoueur* p_stPlayer, int32_t x, int32_t y, int32_t w);
// Curve speed on the speed set.
int32_t fn_lAICurveSpeed(int32_t x, int32_t y, int32_t w);

// Kept, not called by the race.
// Tables 0 and 1 at |x| blended by w.
int32_t fn_lAIPairCurve(int32_t x, int32_t w);
int32_t fn_lAISpareCurve(int32_t x, int32_t y, int32_t w);
// fn_lAIBrakeCurve raised by a percentage: the opponents' difficulty (10 %
// a step) plus the driver's random level.
int32_t fn_lAIBrakeCurveLevel(tdstJoueur* p_stPlayer, int32_t x, int32_t y, int32_t w);

// A car's pedal measuring run over the curves.
struct tdstCurveMeasure {
    uint8_t ucState;                    // 0 idle, 1..7
    int32_t lSpeed;                     // remembered speed
    int32_t lCopies;                    // samples taken
    int32_t lCopiedSpeed;               // speed of the last sample
};
// One step with the car's speed, a byte of its dynamics, its gear and the
// speed below which state 3 keeps accelerating.
void fn_vAIMeasureStep(tdstCurveMeasure* p_stMeasure, int32_t lSpeed, uint8_t ucByte, uint8_t ucGear,
                       int32_t lLowSpeed);
// The pedal word for a measuring state and a value.
uint32_t fn_ulAIMeasurePedal(uint8_t ucState, int32_t lValue);
