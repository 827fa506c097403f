// race/cursors.h — following a car forward and back along its route, the
// on-road order kept between checkpoints, and the wrong-way warning.
#pragma once
#include "race.h"   // the part the rooms above use
#include "routecursor.h"

#include <cstdint>

struct tdstJoueur;

// Forward along the route up to the last point the car has reached (a
// human far from its cursor is seated afresh); the progress cursor, the
// branch choice and the on-road order follow. True when the cursor moved.
bool fn_bStepCursorForward(tdstJoueur* p_stPlayer, tdstRouteCursor* p_stCursor, const tdstVector3D& P);
// The look-ahead walk: a cursor from the participant's, stepped with
// pfnStep until the car's squared planar distance (16.16) to its point
// reaches llDistance2 (or no longer fits), or a shortcut's last point; left
// in stLookAheadCursor, whose point is returned. With the forward stepper
// the AI record's target becomes that point pulled back along the route
// onto the wanted distance.
using tdfn_vStepCursor = void (*)(tdstRouteCursor* p_stCursor);
const tdstVector3D* fn_p_stLookAhead(tdstJoueur* p_stPlayer, tdfn_vStepCursor pfnStep, int64_t llDistance2);
// Back along the route while the car is nearer the point before; true when
// the cursor moved.
bool fn_bStepCursorBackward(tdstJoueur* p_stPlayer, tdstRouteCursor* p_stCursor, const tdstVector3D& P);
// A start-line crossing: the cursor put past (or back before) the line.
void fn_vOnRoadStartLine(int32_t lRacer, bool bForward);
bool fn_bIsAheadOnRoad(int32_t lRacer, int32_t lOther);

// 1 while the wrong-way warning sound is on.
extern int32_t g_bWrongWaySound;
void fn_vCheckWrongWay(int32_t lRacer);
// The racer local viewport lViewport's camera follows (-1 none).
int32_t fn_lViewportFollowedRacer(int32_t lViewport);
