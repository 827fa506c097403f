// core/loaders/stub_hud.h — what the HUD dressing and transition readers hand their
// data to before the HUD is built: the transition adders and the HUD layout
// table readers. Stand-ins that do the least their callers need.
#pragma once
#include "render_interface.h"

#include <cstdint>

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

// The HUD layout tables of the open HUD dressing file, in file order, each a
// count and its records. Each reads its records whole and answers how many
// it took, -1 when the file ends first or a count is negative. The reset
// empties every table.
void fn_vResetHudTables();
int32_t fn_lReadHudFadesBinary();
int32_t fn_lReadHudFramesBinary();
int32_t fn_lReadHudFocaboxesBinary();
int32_t fn_lReadHudWinclipsBinary();
int32_t fn_lReadHudLangagesBinary();
int32_t fn_lReadHudTextsBinary();
// The record counts the readers took, by table in the order above.
extern int32_t g_a_lHudTableCounts[6];

