// render/glide/glide_overlay.h — the debug texts the frame routine draws
// when the viewport asks: the board's pixel statistics of the frame (flag
// bit 9, in the 2D pass) and, on Glide 3, the board information (flag bit
// 10, at the end of the last view).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t k_lOverlayX = 20;
constexpr uint32_t k_ulOverlayColour = 0xFFA0A0A0u;
constexpr size_t k_ulOverlayLine = 96;       // every line fits, numbers and all
constexpr int32_t k_lStatisticsLines = 11;

// The statistics as numbers, and the lines they make (empty line 6; line
// 10 only on Glide 2). Kept apart from the drawing so the text is testable.
struct tdstPixelStatistics {
    uint32_t ulIn, ulChromaFail, ulDepthFail, ulAlphaFail, ulOut;
    uint32_t ulScreenPixels;     // the Glide viewport's (or screen's) width x height
    int32_t lSlotCount;
    uint32_t ulNextFree;         // of texture unit 0
    uint32_t ulDownloadBytes;
    int32_t lTransparent;
    int32_t lSprites;
    uint32_t ulPaletteDownloads;
};
void fn_vFormatStatistics(const tdstPixelStatistics& st, char a_szLines[k_lStatisticsLines][k_ulOverlayLine]);
// "GOOD" below 20 palette downloads in the frame, "OK" to 39, "BAD" from 40.
const char* fn_szPaletteVerdict(uint32_t ulDownloads);

// Reads the board's counters, draws the lines with the overlay font and
// starts the counters again (also without a font).
void fn_vDrawPixelStatistics();
// Glide 3 only: the board's strings, units and memory (chroma range on
// around it).
void fn_vDrawBoardInformation();
