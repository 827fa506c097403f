// render/glide/glide_font.h — bitmap-font text, rotated text and 2D quads,
// drawn inside a frame's 2D pass.
#pragma once
#include <cstdint>

#include "render_interface.h"

// Returns the pen x after the last character (0 without a font).
int32_t fn_vDisplayForGrndPolice(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lAlign, const char* szText,
                                 float fAlpha, int32_t lSizeShift);
void fn_vDisplayForGrndPoliceRot(tdstPolice* p_stFont, int32_t lX, int32_t lY, int32_t lPivotX, int32_t lPivotY,
                                 const char* szText, int32_t lAngle, int32_t lScale, uint32_t ulColor);
void fn_vDisplayPoliceQuadrilatere(tdstPoliceQuad* p_stQuad);
