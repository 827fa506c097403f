// race/raceoverlay.h — what the race shows over its view: the HUD overlay
// switches, and the table of overlay transitions whose groups and texts the
// race's end and results pages drive. The HUD reads the transitions' scripts
// into the table, steps and draws them (ui/transitions, ui/racehud).
#pragma once
#include <cstddef>
#include <cstdint>

struct tdstPolice;

// The HUD overlay (32-bit flags): the panel and the mirror shown, and
// whether a HUD key may switch them; the race's camera and end rules set
// both through fn_vSetHudOverlay.
extern uint32_t g_bHudOverlay;   // owned by raceoverlay.cpp
extern uint32_t g_bHudOverlayToggle;
void fn_vSetHudOverlay(bool bOn);

constexpr int32_t k_lMaxTransitions = 200;
constexpr int32_t k_lTransitionTextSize = 256;
constexpr uint8_t k_ucTransitionStatic = 0;       // a plain text
constexpr uint8_t k_ucTransitionRectangle = 1;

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

extern tdstTransition g_a_stTransitions[k_lMaxTransitions];
extern int32_t g_lNbTransitions;
extern int32_t g_lTransitionResultsTimer;                     // 16.16 s since the race ended

// The table emptied.
void fn_vClearTransitions();
// Plain texts and rectangles of the group (0: every group) become active.
void fn_vStartTransitionGroup(int32_t lGroup);
// Every transition of the group (0: all) back to its start, inactive.
void fn_vResetTransitionGroup(int32_t lGroup);
tdstTransition* fn_p_stFindTransitionByVariable(int32_t lKind);
// Copies the text into the first transition of that kind and sets its
// active flag; nothing when none has that kind.
tdstTransition* fn_p_stSetTransitionVariable(int32_t lKind, const char* szText, bool bActive);

// Overlay time texts (16.16 seconds). The split of the absolute time into
// minutes, seconds and thousandths (rounded, with carries); the text with
// minutes, seconds and thousandths in the first format, or seconds and
// thousandths in the second below a minute.
void fn_vSplitTime(int64_t llTime, uint32_t& ulMinutes, uint32_t& ulSeconds, uint32_t& ulThousandths);
void fn_vFormatTime(char* szOut, size_t ulSize, const char* szMinutesFormat, const char* szSecondsFormat,
                    int32_t lTime);
