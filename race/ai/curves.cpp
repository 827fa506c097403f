// race/ai/curves.cpp — lookups and blends of the speed curves.
#include "curves.h"
#include "aidriver.h"

#include "fixmath.h"

#include <cstdlib>

// Looks up values in speed curve tables and blends them into braking and cornering figures for the
// AI. A lookup interpolates within one table; a set blends four tables by two weights, and a pair
// blends two by one. The measuring functions are separate: one steps a small state machine, the
// other gives the pedal for each state.
tdstSpeedCurve g_a_stSpeedCurves[k_lCurveTables] = {};
int32_t g_lCurveGripWeight = 0;

int32_t fn_lCurveValue(const tdstSpeedCurve& stCurve, int32_t x)
{
    const int32_t n = stCurve.lNbPoints > k_lCurvePoints ? k_lCurvePoints : stCurve.lNbPoints;
    if (n < 2) return -1;
    // Widened before taking the absolute value, so the lowest 32-bit x is handled too. For x =
    // 10.0, i is 2 and f is 0x8000, halfway between points 2 and 3. A table with fewer than two
    // points gives -1.
    const int64_t llX = std::llabs(int64_t(x));
    const int64_t i = llX >> 18;
    const int32_t f = int32_t(((llX - (i << 18)) << 16) / 0x40000);
    // Points every 4.0 of |x|: point i and the next, or the last two past the end.
    const int32_t* T = stCurve.a_lValues;
    if (i + 2 <= n) return T[i] + fn_lFixMul(T[i + 1] - T[i], f);
    return T[n - 2] + fn_lFixMul(T[n - 1] - T[n - 2], f);
}

int32_t fn_lBlendCurveSet(int32_t lFirst, int32_t x, int32_t y, int32_t w)
{
    const int32_t P = fn_lCurveValue(g_a_stSpeedCurves[lFirst], x), Q = fn_lCurveValue(g_a_stSpeedCurves[lFirst + 1], x);
    const int32_t R = fn_lCurveValue(g_a_stSpeedCurves[lFirst + 2], x), S = fn_lCurveValue(g_a_stSpeedCurves[lFirst + 3], x);
    const int32_t p = P + fn_lFixMul(Q - P, w), r = R + fn_lFixMul(S - R, w);
    // y = 640.0 selects the second pair of tables, 15360.0 the first, and 8000.0 lies halfway.
    // There is no clamp, so values outside extrapolate.
    const int32_t s = fn_lFixDiv(y - 0x2800000, 0x39800000);
    return r + fn_lFixMul(p - r, s);
}

int32_t fn_lAIBrakeCurve(tdstJoueur*, int32_t x, int32_t y, int32_t w) { return fn_lBlendCurveSet(k_lBrakeCurves, x, y, w); }

int32_t fn_lAICurveSpeed(int32_t x, int32_t y, int32_t w) { return fn_lBlendCurveSet(k_lSpeedCurves, x, y, w); }

int32_t fn_lAIPairCurve(int32_t x, int32_t w)
{
    const int32_t P = fn_lCurveValue(g_a_stSpeedCurves[k_lPairCurves], x);
    const int32_t Q = fn_lCurveValue(g_a_stSpeedCurves[k_lPairCurves + 1], x);
    return P + fn_lFixMul(Q - P, w);
}

int32_t fn_lAISpareCurve(int32_t x, int32_t y, int32_t w) { return fn_lBlendCurveSet(k_lSpareCurves, x, y, w); }

int32_t fn_lAIBrakeCurveLevel(tdstJoueur* p_stPlayer, int32_t x, int32_t y, int32_t w)
{
    const int32_t b = fn_lAIBrakeCurve(p_stPlayer, x, y, w);
    // Difficulty 2 with a drawn level of 6 adds 26 percent, turning 100 into 126. The draw makes
    // repeated calls differ.
    const int32_t lPercent = 10 * fn_ucAIDifficulty() + fn_lAIRandomLevel(p_stPlayer);
    return b + int32_t(int64_t(b) * lPercent / 100);
}

// The caller starts a run by setting state 1. States 1 and 2 last one call each, and 3 accelerates
// until the speed drops or reaches lLowSpeed. The run ends in 0 or 7, which later calls leave
// alone.
void fn_vAIMeasureStep(tdstCurveMeasure* p_stMeasure, int32_t lSpeed, uint8_t ucByte, uint8_t ucGear, int32_t lLowSpeed)
{
    tdstCurveMeasure& st = *p_stMeasure;
    const auto fn_vCopy = [&] {
        ++st.lCopies;
        st.lCopiedSpeed = lSpeed;
    };
    switch (st.ucState) {
    case 1: st.ucState = 2; break;
    case 2: st.ucState = 3; break;
    case 3:
        if (lSpeed < st.lSpeed && ucByte < 32 && ucGear != 0) {
            st.ucState = 6;
        } else if (lSpeed < lLowSpeed) {
            st.lSpeed = lSpeed;
        } else {
            fn_vCopy();
            st.ucState = 4;
        }
        break;
    case 4:
        fn_vCopy();
        st.lSpeed = lSpeed;
        if (lSpeed <= 250) st.ucState = 5;
        break;
    case 5:
        fn_vCopy();
        st.ucState = 0;
        break;
    case 6:
        fn_vCopy();
        if (lSpeed <= 0) st.ucState = 7;
        break;
    default: break;
    }
}

uint32_t fn_ulAIMeasurePedal(uint8_t ucState, int32_t lValue)
{
    if (ucState == 1 || ucState == 2) return k_ulPedalFullBrake;
    if (ucState == 3) return k_ulPedalFullThrottle;
    // Value 0x8000 gives 0x80010, half brake; zero leaves just the brake bit, which is the coast
    // word.
    return ((uint32_t(lValue) & 0xFFF0) << 4) | 0x10;   // brake amount (value & 0xFFFF) >> 4
}
