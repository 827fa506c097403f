// race/routes/routehelpers.h — small routines over the route tables that
// the simplified simulation uses to compare, move and look ahead along a
// route. Along the driving direction a point's distance index runs down.
#pragma once
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

uint16_t fn_uwRouteIndexGap(int32_t lRoute, const tdstRoutePoint* p_stP, const tdstRoutePoint* p_stQ);
bool fn_bIsRoutePointBefore(int32_t lRoute, const tdstRoutePoint* p_stP, const tdstRoutePoint* p_stQ);
bool fn_bIsRouteBlockBefore(int32_t lRoute, const tdstRouteBlock* p_stA, const tdstRouteBlock* p_stB);
bool fn_bIsRoutePositionBefore(int32_t lRoute, const tdstRouteCursor* p_stA, const tdstRouteCursor* p_stB);
int32_t fn_lDistanceToRoutePoint(const tdstVector3D& stPosition, const tdstRoutePoint* p_stPoint);
// Mode 1 by the points' directions, mode 0 by plan distance; true when the
// cursor moved. A walk stops after one lap.
bool fn_bAdvanceRouteCursor(tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition, int32_t lMode);
void fn_vRouteCursorAtDistance(const tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition,
                               tdstRouteCursor* p_stOut, int32_t lDistance, bool bForward);
int32_t fn_lStepRouteByGap(int32_t lRoute, const tdstRouteCursor* p_stCursor, tdstRouteCursor* p_stOut,
                           int32_t lDistance, bool bForward);
void fn_vGetRouteLateralRoom(const tdstRouteCursor* p_stCursor, const tdstVector3D& stPosition, int32_t* p_lLeft,
                             int32_t* p_lRight, int32_t* p_lOffset);
// Curve kind of a block: 0 to 3.
inline int32_t fn_lBlockCurveKind(const tdstRouteBlock* p_stBlock) { return p_stBlock ? (p_stBlock->ucKind >> 1) & 3 : 0; }
// The look-ahead of a curve kind at a speed over a step of lStep.
int32_t fn_lCurveLookAheadDistance(int32_t lKind, int32_t lSpeed, bool bOffRoad, int32_t lStep);
int32_t fn_lCursorLookAheadDistance(const tdstRouteCursor* p_stCursor, int32_t lSpeed, bool bOffRoad, int32_t lStep);
int32_t fn_lMaxCurveKindBefore(int32_t lRoute, const tdstRouteCursor* p_stFrom, const tdstRouteCursor* p_stTo);
// The lateral offset limited to the route's narrowest half-width (less
// 1.0) within lWindow distance units of the cursor; out = the point that
// far beside the cursor's point. Returns the limited offset.
int32_t fn_lRouteLateralTarget(int32_t lRoute, const tdstRouteCursor* p_stCursor, int32_t lOffset, tdstVector3D* p_stOut,
                               int32_t lWindow);
// Whether a wall or obstacle face of the track lies within lDistance of
// stPosition along the unit direction stDirection.
bool fn_bWallBetween(const tdstVector3D& stPosition, const tdstVector3D& stDirection, int32_t lDistance);

// Kept in the library; the game does not call these.
int32_t fn_lDifferenceLength(const tdstVector3D& a, const tdstVector3D& b);
// The block of a route holding the point nearest stPosition in
// max(|dx|, |dy|); null without points.
tdstRouteBlock* fn_p_stNearestRouteBlock(int32_t lRoute, const tdstVector3D& stPosition);
inline bool fn_bUnsignedLess(uint32_t a, uint32_t b) { return a < b; }
inline bool fn_bUnsignedLessEqual(uint32_t a, uint32_t b) { return a <= b; }
inline bool fn_bUnsignedGreater(uint32_t a, uint32_t b) { return a > b; }
inline bool fn_bUnsignedGreaterEqual(uint32_t a, uint32_t b) { return a >= b; }
void fn_vRotate2D(const tdstVector3D& stIn, int32_t lAngle, tdstVector3D& stOut);
void fn_vRotate2DInPlace(tdstVector3D& stVector, int32_t lAngle);
bool fn_bIsLeftOf2D(const tdstVector3D& a, const tdstVector3D& b);
