// render/glide/glide_2d.h — 2D drawing outside polygons: lines, rectangle
// outlines, whole 16-bit pictures copied to the screen, and the screenshot.
#pragma once
#include <cstdint>

#include "render_interface.h"

constexpr int32_t k_lTgaHeaderSize = 18;

void TraceLigne(int32_t lX1, int32_t lY1, int32_t lX2, int32_t lY2, uint32_t ulColor1, uint32_t ulColor2,
                int32_t lAntialias);
void TraceRectangle(int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight, uint32_t ulColor);
// Circles are not drawn by this board's library.
void Trace_Cercle(int32_t lA, int32_t lB, int32_t lC, int32_t lD);
// Copies the picture to the back buffer (clipped to it) and swaps; a NULL
// source only asks for the next two copies and frame ends to clear first.
void AffichePageEcran(const uint16_t* p_uwSource, int32_t lX, int32_t lY, int32_t lWidth, int32_t lHeight,
                      int32_t lMode, int32_t lFlip, int32_t lSwapInterval);
// The back buffer as an uncompressed 32-bit TGA file, bottom row first.
void fn_vScreenCapture(const char* szFile);
