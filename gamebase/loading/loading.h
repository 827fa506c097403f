// gamebase/loading/loading.h — the two full-screen pictures that cover the
// waits: the loading picture at start-up and, while a track loads, its
// progress screen with an animation running from cell to cell.
#pragma once
#include <cstdint>

#include "render_interface.h"

// Pictures reach the screen through the bound renderer's page copy; with no
// renderer bound nothing is shown.
// Pictures: 640x480 pixels of RGB565, 1280 bytes a line.
constexpr int32_t k_lPictureWidth = 640;
constexpr int32_t k_lPictureHeight = 480;
constexpr uint32_t k_ulPictureBytes = k_lPictureWidth * k_lPictureHeight * 2;
constexpr long k_lProgressDataKind = 32; // "loading.bin"
constexpr int32_t k_lMaxProgressBitmaps = 16;
constexpr int32_t k_lMaxProgressRows = 8;
constexpr int32_t k_lMaxProgressCells = 16;

struct tdstProgressScreen {
    bool bLoaded;
    int32_t lProgress;                        // 0..65535
    uint16_t* p_stBitmaps[k_lMaxProgressBitmaps];
    int32_t lBitmapCount;                     // N
    int32_t lBitmapWidth, lBitmapHeight;      // w, h
    int32_t lRows, lCellsPerRow;              // R, K
    int32_t a_lPosition[k_lMaxProgressRows][k_lMaxProgressCells][2]; // x, y in the background
    int32_t lLastCell, lLastStep;             // -1: nothing drawn yet
};
extern tdstProgressScreen g_stProgressScreen; // owned by loading.cpp
extern uint16_t* g_p_stProgressBackground;     // owned by loading.cpp

// The start-up picture, install folder "databin\textures\loading.img";
// a missing file shows nothing.
void fn_vShowLoadingImage();
// Reads the track's progress screen and shows its background. A missing
// or damaged file gives a black screen and no progress drawing.
void fn_vLoadProgressScreen();
// Adds n to the progress (-1: complete) and repaints when the cell or its
// animation step changes.
void fn_vShowLoadingProgress(int32_t n);
void fn_vFreeProgressScreen();

// The loading screens' life: init forgets the background and the progress
// bitmaps and the progress; the game core's close runs it again.
void fn_vInitLoading();
