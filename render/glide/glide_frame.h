// render/glide/glide_frame.h — the frame routine and the frame values it
// leaves for the projection, the polygon code and the 2D calls.
#pragma once
#include <cstdint>

#include "projection.h"
#include "render_interface.h"

struct tdstFalconFrame {
    tdstProjectionFrame stProjection; // clip window, near, far, centre, focal
    double dFocalOverNearX = 0.0, dFocalOverNearY = 0.0;
    bool bLargeTextures = false;
    bool bReverseCull = false;
    bool bLetterbox = false;          // as of the end of the last finished frame
    float fLetterboxScale = 1.0f;
    int32_t lOwedClears = 0;          // complete clears still owed
    int32_t lTransparentCount = 0;    // per view, filled by the polygon code
    int32_t lAdditiveCount = 0;
    int32_t a_lPassCounters[2] = {0, 0};
    uint32_t ulSplashFrame = 1;
    int32_t lDeferredSprites = 0;     // sprites deferred since the last statistics overlay
};
extern tdstFalconFrame g_stFalconFrame;
// What the second texture unit does: 1 nothing, 2 detail blend, 4 detail
// multiply, 8 second map; 0 at the start of a view (nothing chosen yet).
extern int32_t g_lTexturePassMode;
extern tdstProjectionArrays g_stFalconArrays;

// The projection exports on the frame's projection and arrays.
int32_t* GetBufferX3D();
int32_t* GetBufferY3D();
int32_t* GetBufferZ3D();
float* GetBufferX2D();
float* GetBufferY2D();
void ComputeProjections(tdstProjectionParams stParams);
void fn_vCalculNormalesPyramideVisionDll(const tdstCameraFrame* p_stFrame, tdstViewPyramid* p_stPyramid);

void Affichage3D(tdstViewport* p_stViewport, void* p_vContext, tdfn_vViewCallback pfnScene,
                 tdfn_vViewCallback pfnBackground, tdfn_vViewCallback pfnObjects, tdfn_vViewCallback pfnOverlay,
                 tdfn_v2DCallback pfn2D);
