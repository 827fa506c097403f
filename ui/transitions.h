// ui/transitions.h — race overlay transitions: texts and rectangles that
// move, scale, turn and change colour over a time, grouped by message
// (ranking, countdown, game over...), each group described by a script.
#pragma once
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lMaxTransitions = 200;
constexpr int32_t k_lNbTransitionGroups = 18;
constexpr int32_t k_lTransitionTextSize = 256;
constexpr uint8_t k_ucTransitionStatic = 0;       // a plain text
constexpr uint8_t k_ucTransitionRectangle = 1;

// Script names by group: 0 "None", 1 "End", 2 "ranking" ... 17 "debug".
extern const char* const g_a_szTransitionGroupNames[k_lNbTransitionGroups];

// A changing value: where it is, where it starts, its step per second (all 16.16).
struct tdstTransitionValue {
    int32_t lCurrent, lStart, lStep;
};

struct tdstTransition {
    uint8_t ucKind;                     // texts: index of their variable name; 1 rectangle
    uint8_t ucGroup;
    tdstPolice* p_stFont;
    char szText[k_lTransitionTextSize];
    tdstTransitionValue stX, stY;       // position (640 x 480 space)
    tdstTransitionValue stX2, stY2;     // rectangles: the second corner
    int32_t lCentreX, lCentreY;         // texts: the point they turn around, -1 none
    tdstTransitionValue stIntensity, stScale, stAngle, stRed, stGreen, stBlue;
    int32_t lTime, lTimeStart;          // 16.16 s of change
    int32_t lLife, lLifeStart;          // after the change; -1 forever
    int32_t lSleep, lSleepStart;        // before the change
    uint8_t bActive;
};

extern tdstTransition g_a_stTransitions[k_lMaxTransitions];   // owned by transitions.cpp
extern int32_t g_lNbTransitions;

// The table emptied.
void fn_vClearTransitions();
