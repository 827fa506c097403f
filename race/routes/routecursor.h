// race/routes/routecursor.h — seating a route cursor near a point, and the
// main-trajectory distance of a cursor's point.
#pragma once
#include "racecars.h"   // the part the rooms above use
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

void fn_vSeatCursorOnRoute(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute);
// fn_lFindNearestRoutePoint on route lRoute's blocks, loaded or not: false
// for a route index out of range or a route without points.
bool fn_bFindNearestRoutePoint(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute);
// The nearest point of every point of the route (below 10000).
void fn_vSeatCursorFullScan(const tdstVector3D& P, tdstRouteCursor* p_stCursor, int32_t lRoute);
// Within three blocks from the hint (which becomes the block chosen).
void fn_vSeatCursorNearBlock(tdstRouteCursor* p_stCursor, int32_t x, int32_t y, tdstRouteBlock** p_p_stHint, int32_t lRoute);
// The distance index of the main-trajectory point a cursor point is linked to.
int32_t fn_lMainDistanceOf(const tdstRoutePoint* p_stPoint);
