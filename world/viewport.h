// world/viewport.h — the pool of viewport records the game draws through,
// the current viewport, and the view transforms every display routine uses:
// an object's placement in camera space and the sphere test against the
// view pyramid.
#pragma once
#include "render_interface.h"

#include <cstdint>

constexpr int32_t k_lMaxViewports = 10;

// Records are never cleared by the pool: whoever takes one fills it.
extern tdstViewport g_a_stViewports[k_lMaxViewports];  // owned by viewport.cpp
extern int32_t g_lNbViewports;                         // next free, 0 to 10
extern tdstViewport* g_p_stCurrentViewport;            // null until the first selection

void fn_vFreeAllViewports();
// The next free index, or -1 without change when all ten are taken.
int32_t fn_lAllocViewport();
// Null for an index outside 0 to 9, the current viewport left as it was.
tdstViewport* fn_p_stSelectViewport(int32_t lIndex);
// Field of view of the current viewport (select first).
void fn_vSetViewportFov(int32_t lFieldOfView);
int32_t fn_lGetViewportFov();
void fn_vSetViewportNear(int32_t lNear);

// The main race view as the race start hands it to the renderer: full
// screen (right and bottom inclusive), near 1.0, far the visibility range,
// last view of the frame, mirrored-world bits in mirror mode.
constexpr int32_t k_lRaceViewFieldOfView = 110000;
void fn_vFillRaceViewport(tdstViewport* p_stViewport, int32_t lWidth, int32_t lHeight, int32_t lFar,
                          tdstPolice* p_stOverlayFont);

// The twelve transform values of ComputeProjections: the object's centre in
// camera space, then the camera's rows in the object's axes (row 0 negated
// in mirror mode, so the picture flips left to right).
void fn_vObjectToCameraSpace(const tdstMatrix3D& stOrientation, const tdstVector3D& stPosition,
                             const tdstCameraFrame& stFrame, tdstProjectionParams& stOut);

// Sphere against the working camera's pyramid; (lDx, lDy, lDz) is centre
// minus eye. Bit 0 (asked with flags bit 0): seen forward; bit 1 (flags
// bit 1): seen looking backwards. No far plane.
constexpr uint32_t k_ulSphereForward = 1u << 0;
constexpr uint32_t k_ulSphereBackward = 1u << 1;
uint32_t fn_bSphereInViewPyramid(int32_t lDx, int32_t lDy, int32_t lDz, int32_t lRadius,
                                 const tdstCameraFrame* p_stFrame, uint32_t ulFlags);

// A world point in a frame's axes: transpose(orientation) x (point - origin).
void fn_vPointToFrameAxes(const tdstFrame3D& stFrame, const tdstVector3D& stPoint, tdstVector3D& stOut);
// Midpoint of two six-value vertices: the first two values averaged, the
// other four at t = a[5] / (a[5] + b[5]) from a toward b (0.5 for a zero sum).
void fn_vSplitVertex6(const int32_t a_lA[6], const int32_t a_lB[6], int32_t a_lOut[6]);
