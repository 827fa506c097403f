// ui/transitions.h — race overlay transitions: texts and rectangles that
// move, scale, turn and change colour over a time, grouped by message
// (ranking, countdown, game over...), each group described by a script.
// The table and its group operations are the race's (racescreen.h); here
// the scripts that fill it and the frame that steps and draws it.
#pragma once
#include "racescreen.h"
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lNbTransitionGroups = 18;
constexpr int32_t k_lNbTransitionVariables = 71;

// Script names by group: 0 "None", 1 "End", 2 "ranking" ... 17 "debug".
extern const char* const g_a_szTransitionGroupNames[k_lNbTransitionGroups];
// Variable names by text kind: 0 "__Static", 1 "__Rectangle", 2 "vPlayerName" ...
extern const char* const g_a_szTransitionVariableNames[k_lNbTransitionVariables];

// Adds one inactive transition with its start values and steps (end - start
// per second of time); its index, or -1 when the table is full.
int32_t fn_lAddTextTransition(tdstPolice* p_stFont, const char* szText, int32_t lX, int32_t lY, int32_t lX2,
                              int32_t lY2, int32_t lCentreX, int32_t lCentreY, int32_t lIntensity,
                              int32_t lIntensity2, int32_t lScale, int32_t lScale2, int32_t lTime, int32_t lLife,
                              int32_t lSleep, int32_t lAngle, int32_t lAngle2, int32_t lRed, int32_t lGreen,
                              int32_t lBlue, int32_t lRed2, int32_t lGreen2, int32_t lBlue2, int32_t lGroup);
int32_t fn_lAddRectangleTransition(int32_t lAX1, int32_t lAY1, int32_t lBX1, int32_t lBY1, int32_t lAX2,
                                   int32_t lAY2, int32_t lBX2, int32_t lBY2, int32_t lRed, int32_t lGreen,
                                   int32_t lBlue, int32_t lRed2, int32_t lGreen2, int32_t lBlue2,
                                   int32_t lIntensity, int32_t lIntensity2, int32_t lTime, int32_t lLife,
                                   int32_t lSleep, int32_t lGroup);
// The text form "Data\Scripts\<group>.trs" (an INI file, one section a
// transition, 200 at most; places, intensities and colours whole numbers):
// the number added, -1 for a group without a name.
int32_t fn_lReadTransitionText(int32_t lGroup);
// Reads <group name>.btr of Databin\Scripts into the table. The screen
// scale (screen width x 65536 / 640) multiplies the texts' scales; a text's
// words are its "TRANSIT" dictionary entry, or the key itself when that
// entry is "NONE". False, with nothing added, for a group outside the name
// table or a script that is missing, cut short, damaged or of more than 200
// transitions.
bool fn_bReadTransitionScript(int32_t lGroup);
// Race set-up: the binary scripts of the groups the game mode shows.
void fn_vReadTransitions();
// Race start: results timer cleared, HUD shown, checkpoint tables and the
// groups reset.
void fn_vResetTransitions();
// Once a frame: draws what shows and steps every active transition.
void fn_vDisplayTransitions();
