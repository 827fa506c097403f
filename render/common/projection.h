// render/common/projection.h — vertex lists into camera space and onto the
// screen with per-vertex clip codes, and the view pyramid's side planes.
// Pure functions: each renderer library passes its own frame values and
// owns its own arrays.
#pragma once
#include <cstdint>

#include "render_interface.h"

// What the last viewport set-up left for the projection.
struct tdstProjectionFrame {
    float fClipLeft, fClipTop, fClipRight, fClipBottom; // inclusive
    int32_t lNear, lFar;                                // 16.16
    float fCentreX, fCentreY;
    float fFocalX, fFocalY;                             // pixels
    int32_t lFocal;                                     // 16.16; 0 until a view was set up
    // Added to every Z3D entry between the transform and the projection (the
    // Glide 2 renderer's one unit), whether or not the transform ran.
    int32_t lDepthBias = 0;                             // 16.16
};

struct tdstProjectionArrays {
    int32_t a_lX3D[NB_MAX_POINTS];
    int32_t a_lY3D[NB_MAX_POINTS];
    int32_t a_lZ3D[NB_MAX_POINTS];
    float a_fX2D[NB_MAX_POINTS];
    float a_fY2D[NB_MAX_POINTS];
    float a_fInvZ[NB_MAX_POINTS];
    uint32_t a_ulClip[NB_MAX_POINTS];
};

// Flags bit 0 transforms into X3D/Y3D/Z3D; the frame's depth bias is added
// to Z3D; bits 1 and 2 together project them. Counts beyond NB_MAX_POINTS are cut to it.
void fn_vComputeProjections(const tdstProjectionParams& stParams, const tdstProjectionFrame& stFrame,
                            tdstProjectionArrays& stArrays);

// Leaves the pyramid untouched while no view has been set up. fWidth and
// fHeight are the current display mode's.
void fn_vCalculNormalesPyramideVision(const tdstCameraFrame& stCamera, const tdstProjectionFrame& stFrame,
                                      float fWidth, float fHeight, tdstViewPyramid& stPyramid);

// Scales a 16.16 normal to length 65536; returns its former length (0
// leaves it unchanged).
int32_t fn_vNormalizePlane(tdstVector3D& stNormal);
