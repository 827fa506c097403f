// race/routes/routewidth.h — the route's narrowest half-widths ahead of a
// cursor, and the lateral offset held inside them.
#pragma once
#include "routes.h"
#include "vector3d.h"

#include <cstdint>

// The narrowest distance from a point to its left (right) border over the
// points within lWindow distance units ahead of the cursor on route lRoute;
// 0x7FFFFFFF for a cursor not seated.
int32_t fn_lMinLeftHalfWidth(const tdstRouteCursor* p_stCursor, int32_t lWindow, int32_t lRoute);
int32_t fn_lMinRightHalfWidth(const tdstRouteCursor* p_stCursor, int32_t lWindow, int32_t lRoute);
// Where a car aims beside its route: the offset behind p_lOffset (positive
// left) held inside the narrowest half-width on its side within lWindow of
// the look-ahead cursor (the route cursor while the look-ahead is not
// seated), less 1.0 and a margin (60000, 100000 beside a hard edge); out =
// the point that far beside the cursor's point. False, with out =
// stFallback and the offset untouched, when neither cursor is seated.
bool fn_bClampedLateralTarget(const tdstRouteCursor& stLookAhead, const tdstRouteCursor& stRoute, int32_t lRoute,
                              int32_t lWindow, const tdstVector3D& stFallback, int32_t* p_lOffset, tdstVector3D* p_stOut);
